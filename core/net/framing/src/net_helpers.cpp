// Small free helpers.

#include "ovixnet/net_helpers.h"

#include <regex>

#include "ovixnet/crypt.h"
#include "ovixnet/framing_creators.h"

namespace ovix::net {

uint16_t HostToNet16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

uint32_t NetToHost32(uint32_t v) { return __builtin_bswap32(v); }

uint64_t SubnetHostCount(const uint8_t mask[16]) {
    uint64_t n = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = uint32_t{mask[4 * i]} << 24 | uint32_t{mask[4 * i + 1]} << 16 |
                              uint32_t{mask[4 * i + 2]} << 8 | uint32_t{mask[4 * i + 3]};
        if (word != 0) n += ~word;
    }
    return n;
}

namespace {

crypt::IStreamCipher* MakeCipher() {
    void* out = nullptr;
    if (detail::CreateStreamCipher(&out) != 0) return nullptr;
    return static_cast<crypt::IStreamCipher*>(out);
}

bool SetupCiphers(int option, IProtocol* protocol, int32_t variant, const void* out_key,
                  uint32_t out_key_length, const void* out_vector, uint32_t out_vector_length,
                  const void* in_key, uint32_t in_key_length, const void* in_vector,
                  uint32_t in_vector_length) {
    if (protocol == nullptr) return false;
    crypt::IStreamCipher* out = MakeCipher();
    if (out == nullptr) return false;
    crypt::IStreamCipher* in = MakeCipher();
    if (in == nullptr) {
        out->Release();
        return false;
    }
    const bool selected =
        variant == 0
            ? out->SetCipher("ARC4", 1) == 0 && in->SetCipher("ARC4", 2) == 0
            : out->SetCipher("OFB:TwoFish", 0) == 0 && in->SetCipher("OFB:TwoFish", 0) == 0;
    if (!selected) {
        out->Release();
        in->Release();
        return false;
    }
    CipherPairSetup s;
    s.incoming = {in, in_key, in_key_length, in_vector, in_vector_length};
    s.outgoing = {out, out_key, out_key_length, out_vector, out_vector_length};
    const int r = protocol->SetOption(option, &s, sizeof s);
    // A framing that reads the set-up takes over every cipher handed with a key, kept or let
    // go, even when it refuses the pair halfway; one handed without a key stays ours, and so
    // do both when the call was refused before the set-up was read (wrong thread, no such
    // option).
    const bool read = r != 21 && r != 7;
    if (!read || in_key == nullptr) in->Release();
    if (!read || out_key == nullptr) out->Release();
    return r == 0;
}

}  // namespace

bool SetupHeaderCiphers(IProtocol* protocol, int32_t variant, const void* out_key,
                        uint32_t out_key_length, const void* out_vector, uint32_t out_vector_length,
                        const void* in_key, uint32_t in_key_length, const void* in_vector,
                        uint32_t in_vector_length) {
    return SetupCiphers(1, protocol, variant, out_key, out_key_length, out_vector,
                        out_vector_length, in_key, in_key_length, in_vector, in_vector_length);
}

bool SetupBodyCiphers(IProtocol* protocol, int32_t variant, const void* out_key,
                      uint32_t out_key_length, const void* out_vector, uint32_t out_vector_length,
                      const void* in_key, uint32_t in_key_length, const void* in_vector,
                      uint32_t in_vector_length) {
    return SetupCiphers(2, protocol, variant, out_key, out_key_length, out_vector,
                        out_vector_length, in_key, in_key_length, in_vector, in_vector_length);
}

bool IsValidEmail(const char* text) {
    if (text == nullptr) return false;
    try {
        const std::regex re(
            R"(^([\w!#$%&'*+/=?^_`{|}~-]+(?:\.[\w!#$%&'*+/=?^_`{|}~-]+)*)@(?:[\w](?:[\w-]*[\w])?\.)+[\w](?:[\w-]*[\w])?$)",
            std::regex::ECMAScript);
        return std::regex_match(text, re);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ovix::net
