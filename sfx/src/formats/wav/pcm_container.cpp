// Codec steps shared by the PCM container formats.
#include "formats/wav/pcm_container.h"

#include <cstdio>
#include <cstring>

#include "core/services.h"
#include "formats/base/stream_format_base.h"
#include "formats/wav/pcm_format_options.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Encodes the whole blocks among `bytes` and writes them.
bool EncodeWholeBlocks(SPcmReadBuffers* buffers, ICodec* codec, const SCodecInfo& info,
                       uint32_t channels, ovix::IFile* file, const uint8_t* pcm, uint32_t bytes,
                       uint64_t* written, uint64_t* frames) {
    // PCM bytes that go into one coded block: 1024 frames of 2 channels at 16 bits make 4096. A
    // zero field would lead to a division by zero below.
    const uint32_t blockPcm = info.encodeFramesPerBlock * channels * (info.encodeInBits / 8);
    if (blockPcm == 0) return false;
    // Rounds down: with blocks of 4096 bytes, 10000 bytes give 2 blocks and the last 1808 bytes
    // are not encoded. Keeping such a rest is up to the caller.
    const uint32_t blocks = bytes / blockPcm;
    if (blocks == 0) return true;
    // Multiplied in 64 bits so that the product cannot wrap before GrowBuffer gets it.
    const uint64_t coded = uint64_t{blocks} * info.encodeBlockBytes;
    if (!GrowBuffer(&buffers->coded, &buffers->codedCapacity, coded)) return false;
    const uint32_t n = codec->Encode(buffers->coded, pcm, static_cast<uint32_t>(coded));
    const uint32_t stored = file->Write(buffers->coded, n);
    *written += stored;
    // After a short write the stored bytes are already counted in `written`, but `frames` is not
    // advanced for any of these blocks.
    if (stored != n) return false;  // a full disk or a size limit
    *frames += uint64_t{info.encodeFramesPerBlock} * blocks;
    return true;
}

}  // namespace

// Creates the codec, reads its description and checks that it suits the direction asked for.
// Nothing is released on a refusal: a codec or info block already created stays in the caller's
// pointers, and the caller has to clean up after a failure as well. With too many channels both
// pointers are left untouched.
uint32_t OpenContainerCodec(const char* container, uint32_t id, const SCodecSetup& setup,
                            uint32_t writeBits, ICodec** codec, SCodecInfo** info) {
    // A header's channel count reaches the codec's block sizes: bounded first.
    if (setup.channels > plugin::kMaxStreamChannels) return result::kUnsupportedFormat;
    *codec = CreateCodec(container, id, &setup);
    if (*codec == nullptr) return result::kCodecNotFound;
    *info = static_cast<SCodecInfo*>(oxa::memory::aligned_allocate(sizeof(SCodecInfo), 16));
    if (*info == nullptr) return result::kNoMemory;
    SCodecInfo& i = **info;
    // Cleared first, so that a field the codec does not fill in reads as 0 and is caught by the
    // checks below.
    std::memset(&i, 0, sizeof(SCodecInfo));
    (*codec)->GetInfo(&i, sizeof(SCodecInfo));
    if (setup.encode == 0) {
        // The decoding side accepts 16-bit output only, and block sizes of 0 are refused before
        // anything computes with them.
        if (i.decodeBlockBytes == 0 || i.decodeFramesPerBlock == 0 || i.decodeOutBits != 16)
            return result::kUnsupportedFormat;
        return result::kOk;
    }
    if (i.encodeInBits != writeBits) {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "Codec: [%s] accepts %dbit input sample size only!\nUser specified: "
                      "%dbit sized samples instead.",
                      i.name != nullptr ? i.name : "", static_cast<int>(i.encodeInBits),
                      static_cast<int>(writeBits));
        return plugin::CStreamFormat_Base::Fail(result::kBadSampleSize, text);
    }
    // With 0 frames per block EncodeWholeBlocks would have no block size to divide by.
    if (i.encodeFramesPerBlock == 0 || i.encodeBlockBytes == 0) return result::kUnsupportedFormat;
    return result::kOk;
}

uint32_t CheckContainerWriteFormat(IFactory* registry, const SStreamFormatTarget& target,
                                   const char* name, bool checkName, const char* container,
                                   bool (*stored)(uint32_t coding), const SAudioFormat* wanted,
                                   SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const SStreamFormatOptions options = ReadFormatOptions(target, name);
    if (checkName && !oxa::strings::equals_nocase(options.name, name)) return result::kBadArgument;
    // A coding the container stores directly needs no codec: the wanted format is accepted without
    // a look at its fields, and `nearest` is not written.
    if (stored(options.coding)) return result::kOk;
    return CheckCodecWriteFormat(registry, container, options.coding, wanted, nearest);
}

// Only frees the buffer; a partial block still waiting in it is not encoded.
SPcmBlockEncoder::~SPcmBlockEncoder() { oxa::memory::aligned_free(pending); }

bool EncodePcmBlocks(SPcmBlockEncoder* encoder, SPcmReadBuffers* buffers, ICodec* codec,
                     const SCodecInfo& info, const SAudioFormat& input, ovix::IFile* file,
                     const uint8_t* pcm, uint32_t bytes, uint64_t* written, uint64_t* frames) {
    // With this field 0 nothing is carried over between calls, so bytes beyond the last full block
    // of a call are not encoded.
    if (info.wholeBlocks == 0)
        return EncodeWholeBlocks(buffers, codec, info, input.channels, file, pcm, bytes, written,
                                 frames);
    // Uses the input's sample size, while EncodeWholeBlocks uses the codec's encodeInBits. The two
    // must agree, or `whole` below would not be a whole number of the codec's blocks.
    const uint32_t blockBytes =
        input.channels * input.bitsPerSample / 8 * info.encodeFramesPerBlock;
    SPcmBlockEncoder& e = *encoder;
    if (blockBytes == 0 ||
        !GrowBuffer(&e.pending, &e.pendingCapacity, uint64_t{e.pendingFill} + bytes))
        return false;
    std::memcpy(e.pending + e.pendingFill, pcm, bytes);
    e.pendingFill += bytes;
    if (e.pendingFill >= blockBytes) {
        // With blocks of 4096 bytes, 3000 bytes pending and 6000 new ones make 9000: 8192 are
        // encoded and 808 wait for the next call.
        const uint32_t whole = e.pendingFill / blockBytes * blockBytes;
        if (!EncodeWholeBlocks(buffers, codec, info, input.channels, file, e.pending, whole,
                               written, frames))
            return false;
        // The rest moves to the front because the next call appends its bytes at pendingFill.
        std::memmove(e.pending, e.pending + whole, e.pendingFill - whole);
        e.pendingFill -= whole;
    }
    return true;
}

uint32_t CPcmContainerFormat::FinishOpen(int64_t length) {
    SAudioFormat& delivered = info_.decoded;
    const SAudioFormat& stored = info_.stored;
    delivered.totalFrames = length;
    if ((openFlags_ & kOpenDescribeOnly) == 0) SetupConverter(&converter_, &delivered);
    // Bits per sample as stored in the file: the codec's figure if there is one, else the valid
    // bits, else the container size when no valid bits are given.
    const uint32_t inBits = codecInfo_ != nullptr   ? codecInfo_->decodeInBits
                            : stored.validBits != 0 ? stored.validBits
                                                    : stored.bitsPerSample;
    // For example, 44100 Hz with 2 channels at 16 bits gives 1411200 bits per second.
    info_.bitRate = stored.sampleRate * stored.channels * inBits;
    // Comes after SetupConverter, which is given the same format while blockAlign does not yet
    // include the codec's frames per block.
    if (codecInfo_ != nullptr) delivered.blockAlign *= codecInfo_->decodeFramesPerBlock;
    plugin::SetTotalFrames(this, length);
    plugin::ResetStatus(this, 0);
    return result::kOk;
}

uint32_t CPcmContainerFormat::CountWritten(uint32_t bytes) {
    const uint32_t frameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    // Only whole frames move the position: 10 bytes at 4 bytes per frame advance it by 2. The byte
    // count is still answered in full.
    if (frameBytes != 0) plugin::AdvancePosition(this, bytes / frameBytes, true, false);
    return bytes;
}

uint32_t CPcmContainerFormat::KeepTarget(const SStreamFormatRequest* request) {
    if (request->fileOrPath == nullptr || request->target == nullptr) return result::kBadArgument;
    target_ = *request->target;
    // Normalizes the copy held by this object; the caller's request stays as it was.
    NormalizeAudioFormat(&target_.format, nullptr);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
