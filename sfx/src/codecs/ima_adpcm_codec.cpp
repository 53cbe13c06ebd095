/*
 * Checks the block shape of an IMA ADPCM stream and passes single blocks to the kernels. Setup
 * must succeed before any block is coded, since DecodeBlock and EncodeBlock take the block size
 * and channel count from the layout it stores.
 */
#include "codecs/ima_adpcm_codec.h"

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace kernels = ::ovix::sfx::codecs;

}  // namespace

uint32_t CCodec_ImaAdpcm::Setup(const SCodecSetup* setup, uint32_t size) {
    uint32_t channels = 0;
    const uint32_t checked = CheckCodecSetup(setup, size, &channels);
    if (checked != result::kOk) return checked;
    uint32_t block_align = channels == 1 ? 256 : 2048;
    if (setup->encode == 0) {
        if (setup->blockAlign != 0) block_align = setup->blockAlign;
        const uint32_t header = kernels::kImaAdpcmHeaderBytes * channels;
        // The block must hold the headers, stereo codes come in whole 8-byte
        // groups, and the codec keeps block size and frame count in 16 bits.
        if (block_align < header || block_align > 0xFFFF) return result::kUnsupportedFormat;
        if (channels == 2 && (block_align - header) % 8 != 0) return result::kUnsupportedFormat;
        // The header check has to come first, or this unsigned arithmetic would wrap. Mono reaches
        // the 16-bit limit at 32771 bytes, which hold 65535 frames; one byte more is refused.
        const uint32_t frames = kernels::ImaAdpcmFramesPerBlock(block_align, channels);
        if (frames > 0xFFFF) return result::kUnsupportedFormat;
        if (setup->framesPerBlock != 0 && setup->framesPerBlock != frames) {
            return result::kUnsupportedFormat;
        }
    }
    const uint32_t frames = kernels::ImaAdpcmFramesPerBlock(block_align, channels);
    SetLayout(channels, block_align, frames);
    if (setup->encode != 0) {
        // A mono block of 256 bytes holds 505 frames, 0x01F9, stored as F9 01; a stereo block of
        // 2048 holds 2041.
        extension_[0] = static_cast<uint8_t>(frames);
        extension_[1] = static_cast<uint8_t>(frames >> 8);
    }
    return result::kOk;
}

void CCodec_ImaAdpcm::DecodeBlock(int16_t* pcm, const uint8_t* block) {
    kernels::DecodeImaAdpcmBlock(pcm, block, block_align(), channels());
}

void CCodec_ImaAdpcm::EncodeBlock(uint8_t* block, const int16_t* pcm) {
    kernels::EncodeImaAdpcmBlock(block, pcm, block_align(), channels(), encoder_);
}

}  // namespace ovix::OVIX_SFX_NS
