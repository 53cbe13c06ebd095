#include "codecs/ms_adpcm_codec.h"

#include <cstring>

#include "codecs/adpcm_bytes.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace kernels = ::ovix::sfx::codecs;

constexpr uint32_t kExtensionBytes = 32;
// Offsets in the "fmt " body of a WAVE file.
constexpr uint32_t kCountOffset = 20;
constexpr uint32_t kPairsOffset = 22;
// A body this short holds no coefficient table; the standard pairs apply.
constexpr uint32_t kMinTableBody = 28;

kernels::MsAdpcmCoefficients* AllocatePairs(uint32_t count) {
    return static_cast<kernels::MsAdpcmCoefficients*>(
        oxa::memory::aligned_allocate(count * sizeof(kernels::MsAdpcmCoefficients), 16));
}

}  // namespace

CCodec_MsAdpcm::~CCodec_MsAdpcm() { FreeTables(); }

void CCodec_MsAdpcm::FreeTables() {
    oxa::memory::aligned_free(coefficients_);
    oxa::memory::aligned_free(extension_);
    coefficients_ = nullptr;
    extension_ = nullptr;
    coefficient_count_ = 0;
    extension_size_ = 0;
}

uint32_t CCodec_MsAdpcm::Setup(const SCodecSetup* setup, uint32_t size) {
    if (setup == nullptr || size != sizeof(SCodecSetup)) return result::kBadArgument;
    const uint32_t channels = setup->channels & 0xFFFF;
    if (channels != 1 && channels != 2) return result::kUnsupportedFormat;
    // 140 bytes (128 frames) for stereo, not 2048.
    uint32_t block_align = channels == 1 ? 2048 : 140;

    const uint8_t* table_source = nullptr;  // pairs in the format data
    uint32_t count = kernels::kMsAdpcmStandardCount;
    if (setup->encode == 0) {
        if (setup->blockAlign != 0) block_align = setup->blockAlign;
        // The block must hold the headers, and the codec keeps its size in 16 bits.
        if (block_align < kernels::kMsAdpcmHeaderBytes * channels || block_align > 0xFFFF) {
            return result::kUnsupportedFormat;
        }
        const uint32_t frames = kernels::MsAdpcmFramesPerBlock(block_align, channels);
        if (setup->framesPerBlock != 0 && setup->framesPerBlock != frames) {
            return result::kUnsupportedFormat;
        }
        const auto* data = static_cast<const uint8_t*>(setup->formatData);
        if (data != nullptr && setup->formatDataSize >= kMinTableBody) {
            // The count comes from the file: its pairs must lie inside what was read.
            count = static_cast<uint16_t>(data[kCountOffset] | (data[kCountOffset + 1] << 8));
            if (count == 0 || count > (setup->formatDataSize - kPairsOffset) / 4) {
                return result::kUnsupportedFormat;
            }
            table_source = data + kPairsOffset;
        }
    }

    kernels::MsAdpcmCoefficients* pairs = AllocatePairs(count);
    if (pairs == nullptr) return result::kNoMemory;
    for (uint32_t i = 0; i < count; ++i) {
        pairs[i] = table_source == nullptr
                       ? kernels::kMsAdpcmStandard[i]
                       : kernels::MsAdpcmCoefficients{kernels::ReadLe16(table_source + 4 * i),
                                                      kernels::ReadLe16(table_source + 4 * i + 2)};
    }
    const uint32_t frames = kernels::MsAdpcmFramesPerBlock(block_align, channels);
    uint8_t* extension = nullptr;
    uint32_t analysis = 0;
    if (setup->encode != 0) {
        extension = static_cast<uint8_t*>(oxa::memory::aligned_allocate(kExtensionBytes, 16));
        if (extension == nullptr) {
            oxa::memory::aligned_free(pairs);
            return result::kNoMemory;
        }
        kernels::WriteLe16(extension, static_cast<int32_t>(frames));
        kernels::WriteLe16(extension + 2, static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            kernels::WriteLe16(extension + 4 + 4 * i, pairs[i].first);
            kernels::WriteLe16(extension + 6 + 4 * i, pairs[i].second);
        }
        // Unsigned arithmetic: the smaller of max(quality x F / 100, 3) and F - 2.
        analysis = setup->quality * frames / 100;
        if (analysis < 3) analysis = 3;
        if (analysis > frames - 2) analysis = frames - 2;
    }

    FreeTables();
    coefficients_ = pairs;
    coefficient_count_ = static_cast<uint16_t>(count);
    block_align_ = static_cast<uint16_t>(block_align);
    frames_per_block_ = frames;
    channels_ = static_cast<uint16_t>(channels);
    extension_ = extension;
    extension_size_ = extension != nullptr ? kExtensionBytes : 0;
    analysis_length_ = analysis;
    return result::kOk;
}

uint32_t CCodec_MsAdpcm::GetInfo(void* out, uint32_t size) {
    SCodecInfo info{};
    info.name = "Microsoft ADPCM";
    info.decodeInBits = 4;
    info.decodeOutBits = 16;
    info.decodeHint = 2 * frames_per_block_;
    info.decodeFramesPerBlock = frames_per_block_;
    info.decodeBlockBytes = block_align_;
    info.encodeInBits = 16;
    info.encodeOutBits = 4;
    info.encodeBlockAlign = block_align_;
    info.encodeFramesPerBlock = frames_per_block_;
    info.encodeBlockBytes = block_align_;
    info.extension = extension_;
    info.extensionSize = extension_size_;
    info.wholeBlocks = 1;
    return CopyCodecInfo(info, out, size);
}

uint32_t CCodec_MsAdpcm::Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) {
    if ((channels_ != 1 && channels_ != 2) || pcm_out == nullptr || coded == nullptr) return 0;
    const uint32_t block_samples = frames_per_block_ * channels_;
    uint32_t blocks = coded_bytes / block_align_;
    // The answer counts bytes in 32 bits; never decode more than it can tell.
    const uint32_t most = UINT32_MAX / (2 * block_samples);
    if (blocks > most) blocks = most;
    auto* out = static_cast<int16_t*>(pcm_out);
    const auto* in = static_cast<const uint8_t*>(coded);
    for (uint32_t b = 0; b < blocks; ++b) {
        kernels::DecodeMsAdpcmBlock(out + static_cast<size_t>(b) * block_samples,
                                    in + static_cast<size_t>(b) * block_align_, block_align_,
                                    channels_, coefficients_, coefficient_count_);
    }
    return blocks * block_samples * 2;
}

uint32_t CCodec_MsAdpcm::Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) {
    if ((channels_ != 1 && channels_ != 2) || coded_out == nullptr || pcm_in == nullptr) return 0;
    const uint32_t block_samples = frames_per_block_ * channels_;
    const uint32_t blocks = coded_bytes / block_align_;
    auto* out = static_cast<uint8_t*>(coded_out);
    const auto* in = static_cast<const int16_t*>(pcm_in);
    for (uint32_t b = 0; b < blocks; ++b) {
        kernels::EncodeMsAdpcmBlock(out + static_cast<size_t>(b) * block_align_,
                                    in + static_cast<size_t>(b) * block_samples, frames_per_block_,
                                    channels_, analysis_length_);
    }
    return blocks * block_align_;
}

}  // namespace ovix::OVIX_SFX_NS
