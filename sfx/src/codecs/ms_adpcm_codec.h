// The Microsoft ADPCM codec, CCodec_MsAdpcm ("Microsoft ADPCM"), with its
// factory; registered under "WAV" and "WAVE" with the number 2. Codes
// interleaved 16-bit PCM of one or two channels into fixed-size blocks.
//
// A codec belongs to one stream and is used by one thread at a time. Blocks
// are independent, so a reader may seek to any block boundary.
#pragma once

#include <cstdint>

#include "codecs/codec_common.h"
#include "codecs/ms_adpcm_kernels.h"
#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CCodec_MsAdpcm final : public ICodec, public oxa::memory::class_linker {
public:
    CCodec_MsAdpcm() = default;
    ~CCodec_MsAdpcm() override;
    CCodec_MsAdpcm(const CCodec_MsAdpcm&) = delete;
    CCodec_MsAdpcm& operator=(const CCodec_MsAdpcm&) = delete;

    void Destroy() override { delete this; }
    // 3 for a null record or a size other than 48; 34 for a channel count
    // other than 1 or 2, a block align that is smaller than the block headers
    // or does not fit 16 bits, a declared frames-per-block that does not match
    // the block align, or coefficients in the format data that are absent
    // (count 0) or run past its end; 2 when memory runs out.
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
    void FreeTables();

    ::ovix::sfx::codecs::MsAdpcmCoefficients* coefficients_ = nullptr;  // owned
    uint16_t coefficient_count_ = 0;
    uint16_t block_align_ = 0;
    uint32_t frames_per_block_ = 0;
    uint16_t channels_ = 0;
    uint8_t* extension_ = nullptr;  // owned; encoder only
    uint32_t extension_size_ = 0;
    uint32_t analysis_length_ = 0;  // encoder only
};

class CCodecFactory_MsAdpcm final : public CCodecFactoryT<CCodec_MsAdpcm> {
public:
    // Null when memory runs out.
    static CCodecFactory_MsAdpcm* Create(const char* container, uint32_t codec_id) {
        return MakeFactory<CCodecFactory_MsAdpcm>(container, codec_id);
    }

private:
    friend class CCodecFactoryT<CCodec_MsAdpcm>;
    CCodecFactory_MsAdpcm() = default;
};

}  // namespace ovix::OVIX_SFX_NS
