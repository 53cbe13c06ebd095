// The WAV stream format ("FMT<wav>"): reads RIFF/WAVE files (plain, extensible
// and codec-compressed sample data, INFO lists and embedded ID3 tags, DTS and
// DoP content probes) and writes PCM, float, extensible or codec-compressed
// files with an INFO list.
//
// Threads: one thread at a time per stream (the sound's loader or the file
// writer); SetPosition and GetStatus from any thread, as for every format.
// Ownership: the stream owns its buffers and codec information; the base
// owns file, codec and tags.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "formats/wav/pcm_container.h"
#include "formats/wav/pcm_reader.h"
#include "formats/wav/sample_converter.h"
#include "formats/wav/wav_chunks.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

struct SWaveFormatDescriptor;

class CStreamFormat_WAV final : public CPcmContainerFormat {
public:
    // `registry`: the engine factory (sources, codecs, tag collection); borrowed.
    explicit CStreamFormat_WAV(IFactory* registry);

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody();
    uint32_t CreateBody();
    // Takes over the samples of this writer's own file, in the record `d`,
    // and places the file behind them; false (nothing taken) for any other
    // content.
    bool ContinueBody(const SWaveFormatDescriptor& d);
    uint32_t WriteInfoList();

    // What the chunk walk found (the writer keeps its format record, data
    // size and offset and frame count there too).
    SWavChunkState chunks_;
    // Writer.
    int64_t factEnd_ = 0;  // file position behind the "fact" value
};

using CStreamFormatFactory_WAV = plugin::CStreamFormatFactory_For<CStreamFormat_WAV>;

// The factory behind "FMT<wav>" (one reference for the caller), registered
// with the started library's factory for the signature "RIFF", the extensions
// "WAV" and "WAVE" and the WAVE codecs of both; null without a library or memory.
IStreamFormatFactory* CreateWavFormatFactory();
// The same against a given registry (tests, plug-in hosts).
IStreamFormatFactory* CreateWavFormatFactoryFor(IFactory* registry);

}  // namespace ovix::OVIX_SFX_NS
