// What the two ADPCM codecs share: fixed-size blocks of interleaved 16-bit
// PCM in one or two channels, their description, and the loops that run a
// codec's one-block kernels over every whole block of a call.
//
// A codec belongs to one stream and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec_common.h"
#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

// `Codec` derives from CAdpcmCodecT<Codec>, sets the block layout in Setup and
// provides DecodeBlock(int16_t* pcm, const uint8_t* block) and
// EncodeBlock(uint8_t* block, const int16_t* pcm) for one whole block.
template <class Codec>
class CAdpcmCodecT : public ICodec, public oxa::memory::class_linker {
public:
    void Destroy() override { delete this; }
    uint32_t IsFormatSupported(const SAudioFormat* pcm, SAudioFormat* closest) override {
        return CheckEncodableFormat(pcm, closest);
    }

    // Decodes the whole blocks in `coded_bytes` (0 when there is none) and
    // answers the PCM bytes written: frames per block x channels x 2 each.
    uint32_t Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) override {
        if (!IsSetUp() || pcm_out == nullptr || coded == nullptr) return 0;
        const uint32_t block_samples = frames_per_block_ * channels_;
        uint32_t blocks = coded_bytes / block_align_;
        // The answer counts bytes in 32 bits; never decode more than it can tell.
        const uint32_t most = UINT32_MAX / (2 * block_samples);
        if (blocks > most) blocks = most;
        auto* out = static_cast<int16_t*>(pcm_out);
        const auto* in = static_cast<const uint8_t*>(coded);
        for (uint32_t b = 0; b < blocks; ++b) {
            Self().DecodeBlock(out + static_cast<size_t>(b) * block_samples,
                               in + static_cast<size_t>(b) * block_align_);
        }
        return blocks * block_samples * 2;
    }

    // Writes the whole blocks that fit `coded_bytes`, each from frames per
    // block x channels samples; answers the bytes written.
    uint32_t Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) override {
        if (!IsSetUp() || coded_out == nullptr || pcm_in == nullptr) return 0;
        const uint32_t block_samples = frames_per_block_ * channels_;
        const uint32_t blocks = coded_bytes / block_align_;
        auto* out = static_cast<uint8_t*>(coded_out);
        const auto* in = static_cast<const int16_t*>(pcm_in);
        for (uint32_t b = 0; b < blocks; ++b) {
            Self().EncodeBlock(out + static_cast<size_t>(b) * block_align_,
                               in + static_cast<size_t>(b) * block_samples);
        }
        return blocks * block_align_;
    }

protected:
    // Copies out the description: 4-bit codes in whole blocks, with the bytes
    // the writer appends to its format header (null and 0 for none).
    uint32_t CopyInfo(const char* name, const void* extension, uint32_t extension_size, void* out,
                      uint32_t size) const {
        SCodecInfo info = BlockCodecInfo(name, 4, frames_per_block_, block_align_);
        info.decodeHint = 2 * frames_per_block_;
        info.extension = extension;
        info.extensionSize = extension_size;
        info.wholeBlocks = 1;
        return CopyCodecInfo(info, out, size);
    }

    void SetLayout(uint32_t channels, uint32_t block_align, uint32_t frames_per_block) {
        channels_ = channels;
        block_align_ = block_align;
        frames_per_block_ = frames_per_block;
    }

    uint32_t channels() const { return channels_; }
    uint32_t block_align() const { return block_align_; }
    uint32_t frames_per_block() const { return frames_per_block_; }

private:
    // Before a successful Setup there is no block to divide by.
    bool IsSetUp() const { return channels_ == 1 || channels_ == 2; }
    Codec& Self() { return static_cast<Codec&>(*this); }

    uint32_t channels_ = 0;
    uint32_t block_align_ = 0;  // at most 0xFFFF
    uint32_t frames_per_block_ = 0;
};

}  // namespace ovix::OVIX_SFX_NS
