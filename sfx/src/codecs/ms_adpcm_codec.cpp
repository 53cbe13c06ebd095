/*
 * Sets up Microsoft ADPCM streams and passes single blocks to the kernels. Setup settles the block
 * layout, then builds the coefficient pairs and, for encoding, the format extension that GetInfo
 * hands out. DecodeBlock and EncodeBlock rely on that state, so Setup must succeed first. The
 * codec owns both tables, and they are replaced together.
 */
#include "codecs/ms_adpcm_codec.h"

#include <cstring>

#include "codecs/adpcm_bytes.h"
#include "oxalib/byte_order.h"
#include "oxalib/memory.h"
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

// Pointers and sizes are cleared together, so GetInfo cannot pair a freed extension with its old
// size, and a later call cannot free the same table twice.
void CCodec_MsAdpcm::FreeTables() {
    oxa::memory::aligned_free(coefficients_);
    oxa::memory::aligned_free(extension_);
    coefficients_ = nullptr;
    extension_ = nullptr;
    coefficient_count_ = 0;
    extension_size_ = 0;
}

uint32_t CCodec_MsAdpcm::Setup(const SCodecSetup* setup, uint32_t size) {
    uint32_t channels = 0;
    const uint32_t checked = CheckCodecSetup(setup, size, &channels);
    if (checked != result::kOk) return checked;
    // 140 bytes (128 frames) for stereo, not 2048.
    uint32_t block_align = channels == 1 ? 2048 : 140;

    // While this stays null, count is the standard count; the two must change together, because
    // the copy loop below picks its source by this pointer and its length by count.
    const uint8_t* table_source = nullptr;  // pairs in the format data
    uint32_t count = kernels::kMsAdpcmStandardCount;
    if (setup->encode == 0) {
        if (setup->blockAlign != 0) block_align = setup->blockAlign;
        // The block must hold the headers, and the codec keeps its size in 16 bits.
        if (block_align < kernels::kMsAdpcmHeaderBytes * channels || block_align > 0xFFFF) {
            return result::kUnsupportedFormat;
        }
        // Safe from unsigned wrap only after the header check above. A stated frame count of 0
        // means unstated.
        const uint32_t frames = kernels::MsAdpcmFramesPerBlock(block_align, channels);
        if (setup->framesPerBlock != 0 && setup->framesPerBlock != frames) {
            return result::kUnsupportedFormat;
        }
        const auto* data = static_cast<const uint8_t*>(setup->formatData);
        if (data != nullptr && setup->formatDataSize >= kMinTableBody) {
            // The count comes from the file: its pairs must lie inside what was read.
            count = oxa::os::load_le16(data + kCountOffset);
            // The body is at least 28 bytes here, so the subtraction cannot wrap. A 50-byte body
            // leaves 28 bytes after offset 22, room for seven pairs; a count of eight is refused.
            if (count == 0 || count > (setup->formatDataSize - kPairsOffset) / 4) {
                return result::kUnsupportedFormat;
            }
            table_source = data + kPairsOffset;
        }
    }

    // New tables are built in locals, so running out of memory leaves the codec's present tables
    // untouched.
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
            // The pairs do not belong to the codec yet, so they must be freed here.
            oxa::memory::aligned_free(pairs);
            return result::kNoMemory;
        }
        // Layout: frame count, pair count, then 4 bytes per pair. The 32 bytes hold at most seven
        // pairs (4 + 7 x 4), so a longer standard table needs a larger kExtensionBytes.
        kernels::WriteLe16(extension, static_cast<int32_t>(frames));
        kernels::WriteLe16(extension + 2, static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            kernels::WriteLe16(extension + 4 + 4 * i, pairs[i].first);
            kernels::WriteLe16(extension + 6 + 4 * i, pairs[i].second);
        }
        // Unsigned arithmetic: the smaller of max(quality x F / 100, 3) and F - 2.
        analysis = setup->quality * frames / 100;
        // With 128 frames, quality 50 gives 64, quality 0 is raised to 3, and quality 100 gives
        // 128, cut to 126.
        if (analysis < 3) analysis = 3;
        if (analysis > frames - 2) analysis = frames - 2;
    }

    // Nothing can fail from here on, so the old tables can go and the new ones take their place.
    FreeTables();
    coefficients_ = pairs;
    coefficient_count_ = static_cast<uint16_t>(count);
    SetLayout(channels, block_align, frames);
    extension_ = extension;
    extension_size_ = extension != nullptr ? kExtensionBytes : 0;
    analysis_length_ = analysis;
    return result::kOk;
}

void CCodec_MsAdpcm::DecodeBlock(int16_t* pcm, const uint8_t* block) {
    kernels::DecodeMsAdpcmBlock(pcm, block, block_align(), channels(), coefficients_,
                                coefficient_count_);
}

void CCodec_MsAdpcm::EncodeBlock(uint8_t* block, const int16_t* pcm) {
    // The encoder is given neither the codec's coefficients nor the block size; it works from the
    // frame count and the analysis length.
    kernels::EncodeMsAdpcmBlock(block, pcm, frames_per_block(), channels(), analysis_length_);
}

}  // namespace ovix::OVIX_SFX_NS
