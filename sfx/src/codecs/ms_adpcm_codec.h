// The Microsoft ADPCM codec, CCodec_MsAdpcm ("Microsoft ADPCM"), with its
// factory; registered under "WAV" and "WAVE" with the number 2. Codes
// interleaved 16-bit PCM of one or two channels into fixed-size blocks.
//
// A codec belongs to one stream and is used by one thread at a time. Blocks
// are independent, so a reader may seek to any block boundary.
#pragma once

#include <cstdint>

#include "codecs/adpcm_codec.h"
#include "codecs/codec_common.h"
#include "codecs/ms_adpcm_kernels.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CCodec_MsAdpcm final : public CAdpcmCodecT<CCodec_MsAdpcm> {
public:
    CCodec_MsAdpcm() = default;
    ~CCodec_MsAdpcm() override;
    CCodec_MsAdpcm(const CCodec_MsAdpcm&) = delete;
    CCodec_MsAdpcm& operator=(const CCodec_MsAdpcm&) = delete;

    // 3 for a null record or a size other than 48; 34 for a channel count
    // other than 1 or 2, a block align that is smaller than the block headers
    // or does not fit 16 bits, a declared frames-per-block that does not match
    // the block align, or coefficients in the format data that are absent
    // (count 0) or run past its end; 2 when memory runs out.
    uint32_t Setup(const SCodecSetup* setup, uint32_t size) override;
    uint32_t GetInfo(void* out, uint32_t size) override {
        return CopyInfo("Microsoft ADPCM", extension_, extension_size_, out, size);
    }

private:
    friend class CAdpcmCodecT<CCodec_MsAdpcm>;
    void DecodeBlock(int16_t* pcm, const uint8_t* block);
    void EncodeBlock(uint8_t* block, const int16_t* pcm);
    void FreeTables();

    ::ovix::sfx::codecs::MsAdpcmCoefficients* coefficients_ = nullptr;  // owned
    uint16_t coefficient_count_ = 0;
    uint8_t* extension_ = nullptr;  // owned; encoder only
    uint32_t extension_size_ = 0;
    uint32_t analysis_length_ = 0;  // encoder only
};

using CCodecFactory_MsAdpcm = CCodecFactoryT<CCodec_MsAdpcm>;

}  // namespace ovix::OVIX_SFX_NS
