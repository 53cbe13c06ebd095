// The FLAC stream format: reads FLAC through libFLAC's stream decoder and
// writes it through libFLAC's stream encoder, every byte passing through the
// format's stream file. Recognises DTS and DoP carried in 16- and 24-bit PCM
// while opening, and converts DoP to PCM when the output cannot take it.
//
// Threads: as every stream format, one thread at a time runs Open, Read,
// Seek, Create, Write and Finalize; SetPosition and GetStatus may come from
// any thread. The libFLAC objects are touched only by the slot-running thread;
// converted multichannel DSD spreads its channels over the converter's pool
// inside one Read, each worker on its own channel.
#pragma once

#include <FLAC/format.h>
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/base/format_plugin.h"
#include "formats/base/stream_format_base.h"
#include "oxalib/thread_pool.h"
#include "sfx/build.h"
#include "sfx/encoder_params.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS {
class CProcessorDSDToPCM;
}

namespace ovix::OVIX_SFX_NS::plugin {

// The key and the encoder record belong to the engine's interface.
using ::ovix::OVIX_SFX_NS::kFlacFormatKey;
using ::ovix::OVIX_SFX_NS::SFlacEncoderParams;

// Owning holders of libFLAC's objects.
struct FlacDecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using FlacDecoderPtr = std::unique_ptr<FLAC__StreamDecoder, FlacDecoderDeleter>;
struct FlacEncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using FlacEncoderPtr = std::unique_ptr<FLAC__StreamEncoder, FlacEncoderDeleter>;
struct FlacMetadataDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using FlacMetadataPtr = std::unique_ptr<FLAC__StreamMetadata, FlacMetadataDeleter>;

class CStreamFormat_FLAC final : public CStreamFormat_Base {
public:
    explicit CStreamFormat_FLAC(IFactory* registry);
    ~CStreamFormat_FLAC() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    // kIdSource16Samples: a plain 16-bit stream not yet read delivers its
    // integers instead of floats.
    uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) override;

    // Converts one channel of a DoP block on a worker of the converter's pool.
    class DsdDecoderThreadProcessor;

    // Which handler receives decoded blocks.
    enum class Handler { kPcm, kDsd, kProbeDts, kProbeDop };

    // libFLAC callbacks (client data: the format).
    int OnWrite(const FLAC__Frame* frame, const int32_t* const buffer[]);
    // A frame libFLAC found damaged (its CRC, a lost sync).
    void OnDecodeError();
    // Counts bytes read while the stream's start is searched for; false once
    // more were read than a stream can hold before its first header.
    bool TakeSearchBytes(uint32_t bytes);
    void OnMetadata(const FLAC__StreamMetadata* metadata);

private:
    friend class DsdDecoderThreadProcessor;

    int Deliver(const FLAC__Frame* frame, const int32_t* const buffer[]);
    int UnpackPcm(const FLAC__Frame* frame, const int32_t* const buffer[]);
    // The seek libFLAC could not do (a stream without its total, whose
    // search libFLAC bounds by it): true once the frame holding `target`
    // was decoded from there on.
    bool SeekBySearch(uint64_t target);
    // Decodes the first whole frame from byte `at` on without delivering
    // it: the byte after it and the sample that follows it.
    bool ProbeFrameAfter(uint64_t at, uint64_t* nextByte, uint64_t* nextSample);
    int ConvertDsd(const FLAC__Frame* frame, const int32_t* const buffer[]);
    // Pushes the converter's delay out after the last block by feeding it
    // DSD silence, up to the stream's PCM length, already `position` frames
    // in; the frames written (0 once the length is reached).
    uint32_t FlushDsd(int64_t position);
    int ProbeDtsBlock(const FLAC__Frame* frame, const int32_t* const buffer[]);
    int ProbeDopBlock(const FLAC__Frame* frame, const int32_t* const buffer[]);
    // Whether the stream information allows DoP at all (more than 16 bits at
    // a DoP rate); only such a stream's first block is decoded to look.
    bool MayCarryDop() const;
    bool RunProbe(Handler probe, const char* key);
    // Hands out the frames the open's probes decoded from a stream that
    // cannot seek back to them, as far as the read's room allows; the
    // frames given.
    uint32_t ReplayKept(uint32_t blockCount);
    uint32_t OpenBody(const SStreamFormatRequest* request);
    uint32_t CreateBody();
    uint32_t SetUpDsd(const SStreamFormatRequest* request);
    bool FillDsdWords(uint32_t channel, const int32_t* samples, uint32_t frames);
    void EnsureDsdConverter();
    void FreeWriteBuffers();
    void DeleteMetadata();

    FlacDecoderPtr decoder_;
    FlacEncoderPtr encoder_;
    Handler handler_ = Handler::kPcm;

    // The read cursor of the Read in progress.
    uint8_t* destination_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t filled_ = 0;
    uint32_t samplesWritten_ = 0;

    uint32_t selector_ = 0;
    // Floats were asked for at the open, and the source's 16-bit integers
    // since (kIdSource16Samples).
    bool source16_ = false;
    uint32_t maxBlockFrames_ = 0;
    uint32_t maxBlockBytes_ = 0;
    uint32_t flacRate_ = 0;  // the FLAC stream's own sample rate
    int64_t flacTotal_ = 0;  // the FLAC stream's own total samples (0 unknown)
    FLAC__StreamMetadata_StreamInfo streamInfo_ = {};  // as the stream announced it
    uint64_t audioStart_ = 0;                          // the first frame's byte
    // A seek's own search: frames are decoded without delivery while
    // probing; while dropping, the samples before `dropBefore_` are
    // dropped, and a frame past it ends the drop as missed.
    bool probing_ = false;
    bool probeDamaged_ = false;
    uint64_t probedSample_ = 0;  // the sample after the frame the probe decoded
    bool probed_ = false;
    bool dropping_ = false;
    bool dropMissed_ = false;
    uint64_t dropBefore_ = 0;
    // A stream that cannot seek (a web stream of no named length): the
    // frames the open's probes decoded are kept, since the seek to the
    // start before the first read cannot go back to them. While the decoder
    // stands right after them (`atKeptStart_`), a seek to the start replays
    // them instead; any other seek lets them go.
    struct SKeptFrame {
        FLAC__FrameHeader header;
        std::vector<int32_t> samples;  // channel after channel
    };
    std::vector<SKeptFrame> kept_;
    size_t keptNext_ = 0;
    bool keepingProbes_ = false;
    bool atKeptStart_ = false;
    bool replayKept_ = false;
    // Bytes Open may still read before the stream information is found; -1
    // no limit (a stream that cannot seek, or once it was found).
    int64_t searchBudget_ = -1;
    uint32_t dsdMultiple_ = 0;  // 0 for PCM streams
    uint32_t maxDsdBits_ = 0;   // per channel and block
    bool converting_ = false;   // DoP converted to PCM
    // The FLAC sample after the last block converted (the stream's end once
    // libFLAC reports it) and the DSD silence bits fed since then.
    uint64_t dsdEndSample_ = 0;
    uint64_t dsdFlushedBits_ = 0;
    std::unique_ptr<CProcessorDSDToPCM> dsd_;
    std::vector<std::vector<uint16_t>> dsdWords_;

    // Writing.
    int32_t** channelBuffers_ = nullptr;  // one per channel, foundation allocator
    uint32_t channelCount_ = 0;
    uint32_t channelCapacity_ = 0;  // bytes of each buffer
    FlacMetadataPtr comments_;      // borrowed by the encoder until it finishes
    FlacMetadataPtr padding_;
};

using CStreamFormatFactory_FLAC = CStreamFormatFactory_For<CStreamFormat_FLAC>;

// The plug-in's start and close entries.
uint32_t FLACPlugin_Init(const SPluginInit* init, uint32_t size);
void FLACPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
