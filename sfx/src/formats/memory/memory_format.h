// The memory PCM stream format ("FMT<mempcm>"): raw PCM frames without a
// container, read from and written to a caller's IRWCallback.
//
// How the sounds use it:
//  - Decoding into memory: Create with a request whose `object` is the
//    IRWCallback that stores the bytes and whose `format` points to the
//    SAudioFormat of the frames to be written; Write any number of times;
//    Finalize turns the frames written into the stream's length and rewinds
//    it, so the same stream can then be Read.
//  - Playing PCM held in memory: Open with `object` = the callback and
//    `format` = the layout; format->totalFrames is the length in frames
//    (-1 unknown: read until the callback delivers nothing; 0: empty).
//    The mixer reads signed 16-, 24- and 32-bit integers and 32- and 64-bit
//    floats. Open converts the other whole-byte layouts as Read delivers
//    them: signed integers of other widths to signed 16-bit (their top 16
//    bits), unsigned integers and 16-bit floats to 64-bit floats (exact up
//    to 53 bits); the decoded format says so and the stored one keeps the
//    layout. Floats of other widths, widths that are no whole number of
//    bytes and unknown sample kinds are refused (kUnsupportedFormat).
// Ownership: once Open or Create succeeded the stream owns the callback and
// calls its Destroy when the stream goes; after a failed Open the caller keeps it.
// Threads: one thread at a time per stream; the callback does its own locking.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/driver.h"

namespace ovix::OVIX_SFX_NS {

class CStreamFormat_Memory final : public plugin::CStreamFormat_Base {
public:
    // `registry`: supplies the (empty) tag collection; may be null.
    explicit CStreamFormat_Memory(IFactory* registry);
    ~CStreamFormat_Memory() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat*) override {
        return wanted == nullptr ? 3 : 0;
    }
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat*) override {
        return wanted == nullptr ? 3 : 0;
    }
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    // What Read does to the stored samples.
    enum class EConversion : uint8_t { kNone, kToInt16, kUnsignedToDouble, kHalfToDouble };

    uint32_t OpenLayout(const SStreamFormatRequest* request, uint32_t size, bool reading);
    uint32_t ReadConverted(SStreamReadRequest* request);
    uint32_t FrameBytes() const;        // a decoded frame
    uint32_t StoredFrameBytes() const;  // a frame as the callback holds it

    IRWCallback* callback_ = nullptr;  // owned once Open or Create succeeded
    EConversion conversion_ = EConversion::kNone;
    uint8_t scratch_[4096];  // stored frames on their way through the conversion
};

using CStreamFormatFactory_Memory = plugin::CStreamFormatFactory_For<CStreamFormat_Memory>;

// The factory behind "FMT<mempcm>" (one reference for the caller); null without memory.
IStreamFormatFactory* CreateMemoryFormatFactory();

}  // namespace ovix::OVIX_SFX_NS
