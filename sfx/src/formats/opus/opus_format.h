// The Ogg Opus stream format: reads through opusfile over the format's stream
// file, delivering interleaved 32-bit float frames at 48000 Hz in WAVE channel
// order. The Opus comments become the stream's tags (refreshable for chained
// live streams); the R128 gain comments and the header's output gain are not
// applied to the samples but reported in the stream's gain record. Read-only.
//
// Threads: one thread at a time runs Open, Read, Seek and UpdateTags (the
// sound's decode lock); SetPosition and GetStatus may come from any thread.
#pragma once

#include <cstdint>

#include "formats/base/format_plugin.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

struct OggOpusFile;

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kOpusFormatKey[] = "FMT<opus>";

// What an open format keeps of opusfile: its owner and the handle (owned,
// released with op_free; null after a failed open).
struct OpusDecodeState {
    class CStreamFormat_OPUS* owner = nullptr;
    OggOpusFile* handle = nullptr;
};

class CStreamFormat_OPUS final : public CStreamFormat_Base {
public:
    explicit CStreamFormat_OPUS(IFactory* registry);
    ~CStreamFormat_OPUS() override;

    uint32_t UpdateTags() override;
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest*, uint32_t) override { return 7; }
    uint32_t Finalize() override { return 7; }
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void*, uint32_t) override { return 0xFFFFFFFFu; }
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat*, SAudioFormat*) override { return 7; }

private:
    void ReadGains();

    IFactory* registry_;
    OpusDecodeState* state_ = nullptr;
};

class CStreamFormatFactory_OPUS final : public CStreamFormatFactory_Base {
public:
    explicit CStreamFormatFactory_OPUS(IFactory* registry)
        : CStreamFormatFactory_Base(registry, true) {}
    IStreamFormat* CreateFormat() override;
};

// The plug-in's start and close entries (a built-in plug-in).
uint32_t OPUSPlugin_Init(const SPluginInit* init, uint32_t size);
void OPUSPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
