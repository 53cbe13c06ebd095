// The null stream format.
#include "formats/null/null_format.h"

#include <cstring>

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

// Produces silence of a requested layout and swallows what is written. Open takes the layout from
// the request and settles the length, and Create keeps its own copy of the target and then goes
// through Open. Read needs neither, as it only clears the caller's buffer.
uint32_t CStreamFormat_Null::Open(const SStreamFormatRequest* request, uint32_t size) {
    const uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    if (request->format == nullptr) return result::kBadArgument;
    info_.decoded = *request->format;
    info_.decoded.blockAlign = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    // Copied before the length is settled, so the stored format keeps the request's own frame
    // count.
    info_.stored = info_.decoded;
    const int64_t limit = Status().totalFrames;
    // A total already in the status wins over the request's; without one, a requested length of 0
    // becomes -1.
    if (limit != 0) {
        info_.decoded.totalFrames = limit;
    } else {
        const int64_t length = request->format->totalFrames;
        info_.decoded.totalFrames = length == 0 ? -1 : length;
    }
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CStreamFormat_Null::Create(const SStreamFormatRequest* request, uint32_t size) {
    uint32_t answer = plugin::CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    if (request->target == nullptr) return result::kBadArgument;
    target_ = *request->target;
    // The copy outlives this call, so it drops the pointer to the caller's parameters.
    target_.encoderParams = nullptr;
    target_.encoderParamsSize = 0;
    SStreamFormatRequest copy = *request;
    copy.format = &target_.format;
    answer = Open(&copy, size);
    if (answer != result::kOk) return answer;
    plugin::ResetStatus(this, 1);
    return result::kOk;
}

uint32_t CStreamFormat_Null::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->buffer == nullptr) return 0;
    std::memset(request->buffer, 0, request->capacity);
    request->delivered = request->capacity;
    return 1;
}

IStreamFormat* CStreamFormatFactory_Null::CreateFormat() {
    return new (std::nothrow) CStreamFormat_Null();
}

IStreamFormatFactory* CreateNullFormatFactory() {
    return new (std::nothrow) CStreamFormatFactory_Null();
}

}  // namespace ovix::OVIX_SFX_NS
