// The steps the PCM container formats (WAV and AU) share around their sample
// codecs: opening the container's codec with its information record, the
// check of a write format against the container's options, and writing PCM
// through the codec in whole coded blocks; and the base both formats derive,
// with what a container stream keeps for reading and writing.
//
// Used on the stream's own thread only.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "formats/wav/pcm_reader.h"
#include "formats/wav/sample_converter.h"
#include "oxalib/file.h"
#include "sfx/build.h"
#include "sfx/codec.h"
#include "sfx/result.h"
#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS {

class IFactory;

// Creates the container's sample codec `id` for `setup` and fetches its
// information into a new record (foundation allocator, 16-byte aligned).
// Both are handed out as soon as they exist, also on failure: the stream
// owns them from then on. Answers 0; 23 without such a codec; 2 without
// memory; reading (setup.encode 0): 34 when the codec cannot frame the stream
// (no block size or frames per block, output other than 16-bit); writing:
// 28, reported with the codec's message, when it takes samples of another
// width than `writeBits`, 34 without block sizes.
uint32_t OpenContainerCodec(const char* container, uint32_t id, const SCodecSetup& setup,
                            uint32_t writeBits, ICodec** codec, SCodecInfo** info);

// Whether the container can write `wanted` with the coding its options in
// `target` name: 3 for a null format or (with `checkName`) options naming
// another format than `name`; 0 when `stored(coding)` says the coding is kept
// as PCM; else the container codec's answer (CheckCodecWriteFormat).
uint32_t CheckContainerWriteFormat(IFactory* registry, const SStreamFormatTarget& target,
                                   const char* name, bool checkName, const char* container,
                                   bool (*stored)(uint32_t coding), const SAudioFormat* wanted,
                                   SAudioFormat* nearest);

// PCM kept back until a whole codec block is complete (codecs that encode
// whole blocks only). Owns its buffer.
struct SPcmBlockEncoder {
    uint8_t* pending = nullptr;
    uint32_t pendingCapacity = 0;
    uint32_t pendingFill = 0;

    SPcmBlockEncoder() = default;
    SPcmBlockEncoder(const SPcmBlockEncoder&) = delete;
    SPcmBlockEncoder& operator=(const SPcmBlockEncoder&) = delete;
    ~SPcmBlockEncoder();
};

// Encodes `bytes` of PCM laid out as `input` through the codec and writes
// the coded blocks to the file (coded bytes in buffers->coded). With a codec
// that needs whole blocks a rest is kept back for the next call; otherwise
// only whole blocks are encoded. Adds the coded bytes written to *written
// and the frames encoded to *frames. False when a buffer cannot grow.
bool EncodePcmBlocks(SPcmBlockEncoder* encoder, SPcmReadBuffers* buffers, ICodec* codec,
                     const SCodecInfo& info, const SAudioFormat& input, ovix::IFile* file,
                     const uint8_t* pcm, uint32_t bytes, uint64_t* written, uint64_t* frames);

// The base of a PCM container format: a stream either read (samples as
// stored, or through the container's codec) or written, with its buffers,
// block encoder, codec information (owned) and sample converter. Any read
// format is taken (the converter delivers it).
class CPcmContainerFormat : public plugin::CStreamFormat_Base {
public:
    using CStreamFormat_Base::CStreamFormat_Base;
    ~CPcmContainerFormat() override { oxa::memory::aligned_free(codecInfo_); }

    uint32_t CheckReadFormat(const SAudioFormat*, SAudioFormat*) override { return result::kOk; }

protected:
    // The end of a successful open once the delivered and stored formats are
    // known: the converter to the delivered samples (unless the open only
    // describes the stream), the bit rate of the stored samples (a codec's
    // input bits), a coded stream's block of whole codec blocks, and the
    // length `length` (frames, -1 unknown) as total and status. Answers 0.
    uint32_t FinishOpen(int64_t length);
    // After `bytes` of PCM were taken by Write: the position moves on by the
    // whole frames among them. Answers `bytes`.
    uint32_t CountWritten(uint32_t bytes);
    // Create's first check: a bad argument without a path or a target; else
    // the target is kept (normalised) and 0 answered.
    uint32_t KeepTarget(const SStreamFormatRequest* request);

    bool writing_ = false;
    SPcmReadBuffers buffers_;   // coded bytes read or to be written, decoded blocks set aside
    SPcmBlockEncoder encoder_;  // PCM waiting for a whole block
    SCodecInfo* codecInfo_ = nullptr;
    SSampleConverter converter_;
    uint32_t pcmFrameBytes_ = 0;  // bytes of one stored PCM frame (no codec)
};

}  // namespace ovix::OVIX_SFX_NS
