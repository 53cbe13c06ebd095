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
#include <memory>

#include "formats/base/format_plugin.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

struct OggOpusFile;

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kOpusFormatKey[] = "FMT<opus>";

// An owned opusfile handle, freed once with its holder (out of line: only the format's source
// sees opusfile).
struct OpusFileFreer {
    void operator()(OggOpusFile* handle) const;
};
using OpusFilePtr = std::unique_ptr<OggOpusFile, OpusFileFreer>;

// What an open format keeps of opusfile: its owner and the handle (null after a failed open).
struct OpusDecodeState {
    class CStreamFormat_OPUS* owner = nullptr;
    OpusFilePtr handle;
};

class CStreamFormat_OPUS final : public CStreamFormat_ReadOnly {
public:
    explicit CStreamFormat_OPUS(IFactory* registry);
    ~CStreamFormat_OPUS() override;

    uint32_t UpdateTags() override;
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

private:
    uint32_t OpenBody();
    void ReadGains();

    std::unique_ptr<OpusDecodeState> state_;
};

using CStreamFormatFactory_OPUS = CStreamFormatFactory_For<CStreamFormat_OPUS>;

// The plug-in's start and close entries (a built-in plug-in).
uint32_t OPUSPlugin_Init(const SPluginInit* init, uint32_t size);
void OPUSPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
