// The IMA ADPCM codec, CCodec_ImaAdpcm ("IMA4 ADPCM"), with its factory;
// registered under "WAV" and "WAVE" with the number 17. Codes interleaved
// 16-bit PCM of one or two channels into fixed-size blocks.
//
// A codec belongs to one stream and is used by one thread at a time. Decoding
// keeps nothing between blocks; the encoder carries each channel's step index
// from block to block for the life of the codec.
#pragma once

#include <cstdint>

#include "codecs/codec_common.h"
#include "codecs/ima_adpcm_kernels.h"
#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CCodec_ImaAdpcm final : public ICodec, public oxa::memory::class_linker {
public:
    void Destroy() override { delete this; }
    // 3 for a null record or a size other than 48; 34 for a channel count
    // other than 1 or 2, a block align smaller than the block headers or (for
    // two channels) not 8 plus a multiple of 8, a block whose size or frame
    // count does not fit 16 bits, or a declared frames-per-block that does
    // not match the block align.
    uint32_t Setup(const SCodecSetup* setup, uint32_t size) override;
    uint32_t IsFormatSupported(const SAudioFormat* pcm, SAudioFormat* closest) override {
        return CheckEncodableFormat(pcm, closest);
    }
    uint32_t GetInfo(void* out, uint32_t size) override;
    // Decodes the whole blocks in `coded_bytes` (0 when there is none) and
    // answers the PCM bytes written: frames per block x channels x 2 each.
    uint32_t Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) override;
    // Writes the whole blocks that fit `coded_bytes`, each from frames per
    // block x channels samples; answers the bytes written.
    uint32_t Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) override;

private:
    ::ovix::sfx::codecs::ImaAdpcmEncoderState encoder_;
    uint16_t block_align_ = 0;
    uint16_t frames_per_block_ = 0;
    uint16_t channels_ = 0;
    uint8_t extension_[2] = {0, 0};  // frames per block, little-endian (encoder)
};

class CCodecFactory_ImaAdpcm final : public CCodecFactoryT<CCodec_ImaAdpcm> {
public:
    // Null when memory runs out.
    static CCodecFactory_ImaAdpcm* Create(const char* container, uint32_t codec_id) {
        return MakeFactory<CCodecFactory_ImaAdpcm>(container, codec_id);
    }

private:
    friend class CCodecFactoryT<CCodec_ImaAdpcm>;
    CCodecFactory_ImaAdpcm() = default;
};

}  // namespace ovix::OVIX_SFX_NS
