// The null stream format ("FMT<null>"): a sink that takes and discards every
// write and a source of silence that fills every read with zeros. It keeps
// no tags and no state of its own.
//
// Threads: one thread at a time per stream, as every format.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class CStreamFormat_Null final : public plugin::CStreamFormat_Base {
public:
    CStreamFormat_Null() : CStreamFormat_Base("FMT<null>", nullptr) {}

    // `request->format` (required) is the layout of the silence.
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    // `request->target` (required) is the layout written.
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override { return result::kOk; }
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void*, uint32_t bytes) override { return bytes; }
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat*) override {
        return wanted == nullptr ? 3 : 0;
    }
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat*) override {
        return wanted == nullptr ? 3 : 0;
    }
    uint32_t Seek(int64_t, int64_t*) override { return 1; }
};

class CStreamFormatFactory_Null final : public plugin::CStreamFormatFactory_Base {
public:
    CStreamFormatFactory_Null() : CStreamFormatFactory_Base(nullptr, true) {}
    IStreamFormat* CreateFormat() override;
};

// The factory behind "FMT<null>" (one reference for the caller); null without memory.
IStreamFormatFactory* CreateNullFormatFactory();

}  // namespace ovix::OVIX_SFX_NS
