// The IMA ADPCM codec, CCodec_ImaAdpcm ("IMA4 ADPCM"), with its factory;
// registered under "WAV" and "WAVE" with the number 17. Codes interleaved
// 16-bit PCM of one or two channels into fixed-size blocks.
//
// A codec belongs to one stream and is used by one thread at a time. Decoding
// keeps nothing between blocks; the encoder carries each channel's step index
// from block to block for the life of the codec.
#pragma once

#include <cstdint>

#include "codecs/adpcm_codec.h"
#include "codecs/codec_common.h"
#include "codecs/ima_adpcm_kernels.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CCodec_ImaAdpcm final : public CAdpcmCodecT<CCodec_ImaAdpcm> {
public:
    // 3 for a null record or a size other than 48; 34 for a channel count
    // other than 1 or 2, a block align smaller than the block headers or (for
    // two channels) not 8 plus a multiple of 8, a block whose size or frame
    // count does not fit 16 bits, or a declared frames-per-block that does
    // not match the block align.
    uint32_t Setup(const SCodecSetup* setup, uint32_t size) override;
    uint32_t GetInfo(void* out, uint32_t size) override {
        return CopyInfo("IMA4 ADPCM", extension_, sizeof(extension_), out, size);
    }

private:
    friend class CAdpcmCodecT<CCodec_ImaAdpcm>;
    void DecodeBlock(int16_t* pcm, const uint8_t* block);
    void EncodeBlock(uint8_t* block, const int16_t* pcm);

    ::ovix::sfx::codecs::ImaAdpcmEncoderState encoder_;
    uint8_t extension_[2] = {0, 0};  // frames per block, little-endian (encoder)
};

using CCodecFactory_ImaAdpcm = CCodecFactoryT<CCodec_ImaAdpcm>;

}  // namespace ovix::OVIX_SFX_NS
