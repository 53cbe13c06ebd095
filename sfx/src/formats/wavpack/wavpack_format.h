// The WavPack stream format ("FMT<wv>"): decodes lossless and hybrid WavPack
// files through libwavpack, with the correction file beside the main file
// ("track.wv" + "track.wvc") when there is one. DSD content is delivered as
// PCM ("FMT<dsd>", the library's decimation) or, when the open flags ask for
// DoP at its rate, as DoP frames ("FMT<dop>"). Read-only.
//
// It is a built-in plug-in: WavPackPluginInit registers the factory with the
// engine (the builtins' plugins[kPluginWavPack] entries), WavPackPluginClose
// releases what the init took.
//
// Threads: one thread at a time per stream; the plug-in globals are written
// only by init and close.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

struct SWavPackState;

class CStreamFormat_WV final : public CStreamFormat_WithState<SWavPackState> {
public:
    explicit CStreamFormat_WV(IFactory* registry);
    // Out of line: the state is defined with the format's code only.
    ~CStreamFormat_WV() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody(const SStreamFormatRequest* request);
    uint32_t ReadDop(SStreamReadRequest* request);
    uint32_t ReadPcm(SStreamReadRequest* request);
};

// The plug-in entries.
uint32_t WavPackPluginInit(const SPluginInit* init, uint32_t size);
void WavPackPluginClose();

}  // namespace ovix::OVIX_SFX_NS::plugin
