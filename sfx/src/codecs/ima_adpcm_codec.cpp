#include "codecs/ima_adpcm_codec.h"

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace kernels = ::ovix::sfx::codecs;

}  // namespace

uint32_t CCodec_ImaAdpcm::Setup(const SCodecSetup* setup, uint32_t size) {
    if (setup == nullptr || size != sizeof(SCodecSetup)) return result::kBadArgument;
    const uint32_t channels = setup->channels & 0xFFFF;
    if (channels != 1 && channels != 2) return result::kUnsupportedFormat;
    uint32_t block_align = channels == 1 ? 256 : 2048;
    if (setup->encode == 0) {
        if (setup->blockAlign != 0) block_align = setup->blockAlign;
        const uint32_t header = kernels::kImaAdpcmHeaderBytes * channels;
        // The block must hold the headers, stereo codes come in whole 8-byte
        // groups, and the codec keeps block size and frame count in 16 bits.
        if (block_align < header || block_align > 0xFFFF) return result::kUnsupportedFormat;
        if (channels == 2 && (block_align - header) % 8 != 0) return result::kUnsupportedFormat;
        const uint32_t frames = kernels::ImaAdpcmFramesPerBlock(block_align, channels);
        if (frames > 0xFFFF) return result::kUnsupportedFormat;
        if (setup->framesPerBlock != 0 && setup->framesPerBlock != frames) {
            return result::kUnsupportedFormat;
        }
    }
    const uint32_t frames = kernels::ImaAdpcmFramesPerBlock(block_align, channels);
    block_align_ = static_cast<uint16_t>(block_align);
    frames_per_block_ = static_cast<uint16_t>(frames);
    channels_ = static_cast<uint16_t>(channels);
    if (setup->encode != 0) {
        extension_[0] = static_cast<uint8_t>(frames);
        extension_[1] = static_cast<uint8_t>(frames >> 8);
    }
    return result::kOk;
}

uint32_t CCodec_ImaAdpcm::GetInfo(void* out, uint32_t size) {
    SCodecInfo info{};
    info.name = "IMA4 ADPCM";
    info.decodeInBits = 4;
    info.decodeOutBits = 16;
    info.decodeHint = 2u * frames_per_block_;
    info.decodeFramesPerBlock = frames_per_block_;
    info.decodeBlockBytes = block_align_;
    info.encodeInBits = 16;
    info.encodeOutBits = 4;
    info.encodeBlockAlign = block_align_;
    info.encodeFramesPerBlock = frames_per_block_;
    info.encodeBlockBytes = block_align_;
    info.extension = extension_;
    info.extensionSize = sizeof(extension_);
    info.wholeBlocks = 1;
    return CopyCodecInfo(info, out, size);
}

uint32_t CCodec_ImaAdpcm::Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) {
    if ((channels_ != 1 && channels_ != 2) || pcm_out == nullptr || coded == nullptr) return 0;
    const uint32_t block_samples = static_cast<uint32_t>(frames_per_block_) * channels_;
    uint32_t blocks = coded_bytes / block_align_;
    // The answer counts bytes in 32 bits; never decode more than it can tell.
    const uint32_t most = UINT32_MAX / (2 * block_samples);
    if (blocks > most) blocks = most;
    auto* out = static_cast<int16_t*>(pcm_out);
    const auto* in = static_cast<const uint8_t*>(coded);
    for (uint32_t b = 0; b < blocks; ++b) {
        kernels::DecodeImaAdpcmBlock(out + static_cast<size_t>(b) * block_samples,
                                     in + static_cast<size_t>(b) * block_align_, block_align_,
                                     channels_);
    }
    return blocks * block_samples * 2;
}

uint32_t CCodec_ImaAdpcm::Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) {
    if ((channels_ != 1 && channels_ != 2) || coded_out == nullptr || pcm_in == nullptr) return 0;
    const uint32_t block_samples = static_cast<uint32_t>(frames_per_block_) * channels_;
    const uint32_t blocks = coded_bytes / block_align_;
    auto* out = static_cast<uint8_t*>(coded_out);
    const auto* in = static_cast<const int16_t*>(pcm_in);
    for (uint32_t b = 0; b < blocks; ++b) {
        kernels::EncodeImaAdpcmBlock(out + static_cast<size_t>(b) * block_align_,
                                     in + static_cast<size_t>(b) * block_samples, block_align_,
                                     channels_, encoder_);
    }
    return blocks * block_align_;
}

}  // namespace ovix::OVIX_SFX_NS
