// libFuzzer target over the decoder of received Cast frames: any bytes as a
// frame body. Whatever the bytes, the decoder answers a class from 0 to 6,
// and a device-authentication frame always gives requestId 0 with status
// "OK" or "ERROR" (the check here accepts every response that parses).
//
// Built by CMake as mp_castmessage_fuzz (cmake/KestrovFuzz.cmake) over the
// seed corpus of cast_seeds.py; with the shared replay driver in the ordinary
// builds, with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh.
#include <cstdint>
#include <cstdlib>

#include "deps/libcastmessage/cast_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ovix::mp::cast;
    Json::Value out;
    const int klass = DecodeCastMessage(out, data, size, [](const SAuthResponse& r) {
        return !r.signature.empty() && r.signature_algorithm >= 0;
    });
    if (klass < kCastUndecodable || klass > kCastOther) std::abort();
    if (klass == kCastDeviceAuth) {
        if (out["requestId"].asUInt() != 0) std::abort();
        const std::string status = out["status"].asString();
        if (status != "OK" && status != "ERROR") std::abort();
    }
    return 0;
}
