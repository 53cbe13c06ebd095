// The multi-format stream ("FMT<multi>"): plays every file or network stream
// that no dedicated format takes, through the codec library over FFmpeg,
// reached only through its method table. After Open it names itself after the
// codec found ("FMT<aac>", "FMT<mpeg>", ...), fills its tags from the codec
// library's metadata (or from the file's own ID3/APEv2 tags) and sets up
// gapless trimming. Read-only.
//
// It is a built-in plug-in: MULTIPluginInit registers the factory with the
// engine (the builtins' plugins[kPluginMulti] entries), MULTIPluginClose
// releases what the init took. It registers last, so that extensions other
// formats claimed stay theirs.
//
// Threads: one thread at a time per stream (seeks from elsewhere arrive as the
// base's pending seek); the plug-in globals are written only by init, close
// and the factory's destruction.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

struct SMultiDecoder;

class CStreamFormat_MULTI final : public CStreamFormat_ReadOnly {
public:
    explicit CStreamFormat_MULTI(IFactory* registry);
    ~CStreamFormat_MULTI() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody(const SStreamFormatRequest* request, bool url);
    void ReadTagsOf(bool* gotTotal);
    bool ReadOwnFileTags(STagGaplessInfo* gapless);
    bool ReadRiffTags();
    uint32_t Decode(uint8_t* out, uint32_t capacity, bool* atEnd, bool* stoppedShort);
    void DestroyDecoder(bool forgetCallersFile);

    SMultiDecoder* decoder_ = nullptr;  // present while open
};

// The key a codec id names the stream by ("FMT<aac>"); null for ids without
// one (the stream keeps "FMT<multi>").
const char* MultiCodecKey(uint32_t codecId);

// The plug-in entries.
uint32_t MULTIPluginInit(const SPluginInit* init, uint32_t size);
void MULTIPluginClose();

}  // namespace ovix::OVIX_SFX_NS::plugin
