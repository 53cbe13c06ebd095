// The G.711 codecs: CCodec_ALaw ("G.711 A-Law") and CCodec_ULaw ("G.711
// U-Law"), one coded byte per 16-bit sample, with their factories. Registered
// under "WAV"/"WAVE" (6 A-law, 7 mu-law) and "AU" (27 A-law, 1 mu-law).
//
// A codec belongs to one stream and is used by one thread at a time. It keeps
// no signal state, so any byte range decodes on its own and seeking needs no
// reset.
#pragma once

#include <cstdint>

#include "codecs/codec_common.h"
#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CCodec_G711 : public ICodec, public oxa::memory::class_linker {
public:
    void Destroy() override { delete this; }
    // 3 for a null record or a size other than 48; 34 for a channel count
    // other than 1 or 2, or a decoding block align that is not one frame.
    uint32_t Setup(const SCodecSetup* setup, uint32_t size) override;
    uint32_t IsFormatSupported(const SAudioFormat* pcm, SAudioFormat* closest) override {
        return CheckEncodableFormat(pcm, closest);
    }
    uint32_t GetInfo(void* out, uint32_t size) override;

protected:
    explicit CCodec_G711(const char* name) : name_(name) {}

private:
    const char* name_;
    uint16_t block_align_ = 0;
    uint16_t frames_per_block_ = 0;
    uint16_t channels_ = 0;
};

class CCodec_ALaw final : public CCodec_G711 {
public:
    CCodec_ALaw() : CCodec_G711("G.711 A-Law") {}
    // Writes 2 x coded_bytes bytes of samples and answers that count.
    uint32_t Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) override;
    // Reads coded_bytes samples, writes and answers coded_bytes bytes.
    uint32_t Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) override;
};

class CCodec_ULaw final : public CCodec_G711 {
public:
    CCodec_ULaw() : CCodec_G711("G.711 U-Law") {}
    uint32_t Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) override;
    uint32_t Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) override;
};

using CCodecFactory_ALaw = CCodecFactoryT<CCodec_ALaw>;
using CCodecFactory_ULaw = CCodecFactoryT<CCodec_ULaw>;

}  // namespace ovix::OVIX_SFX_NS
