// The Read of the PCM container formats (WAV and AU): frames from the data
// chunk straight into the caller's buffer, or through the container's sample
// codec in whole coded blocks, with byte-order swapping and the sample
// converter where the layout needs them.
//
// Used on the stream's own thread only.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "formats/wav/sample_converter.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

// Buffers that keep their largest size (foundation allocator, 16-byte aligned).
struct SPcmReadBuffers {
    uint8_t* coded = nullptr;  // coded bytes read from the file (or encoded for writing)
    uint32_t codedCapacity = 0;
    uint8_t* decoded = nullptr;  // whole decoded blocks that do not fit the caller's buffer
    uint32_t decodedCapacity = 0;

    SPcmReadBuffers() = default;
    SPcmReadBuffers(const SPcmReadBuffers&) = delete;
    SPcmReadBuffers& operator=(const SPcmReadBuffers&) = delete;
    ~SPcmReadBuffers();
};

// Grows a buffer to at least `bytes` (at most 4 GiB - 1); false when it cannot
// (the old block stays).
bool GrowBuffer(uint8_t** buffer, uint32_t* capacity, uint64_t bytes);

struct SPcmReadSource {
    ovix::IFile* file;
    ICodec* codec;                   // null: PCM as stored
    const SCodecInfo* codecInfo;     // with the codec
    SSampleConverter* converter;     // set up at open (needed or not)
    const SAudioFormat* swapFormat;  // swap samples of this layout after reading; null: none
    const char* allocFailure;        // reported with code 2 when a buffer cannot grow
};

// The whole Read of such a format: pending seek, end limit, delivery and
// position. 1 when served (also at the end), 0 when nothing could be done.
uint32_t ReadPcmFrames(plugin::CStreamFormat_Base* format, const SAudioFormat& delivered,
                       const SPcmReadSource& source, SPcmReadBuffers* buffers,
                       SStreamReadRequest* request);

class IFactory;

// Whether the container's sample codec `id` can write `wanted`: 0, or 34 with
// the codec's nearest proposal (normalised) in `nearest`; without such a
// codec (23), 2 when none could be made.
uint32_t CheckCodecWriteFormat(IFactory* registry, const char* container, uint32_t id,
                               const SAudioFormat* wanted, SAudioFormat* nearest);

}  // namespace ovix::OVIX_SFX_NS
