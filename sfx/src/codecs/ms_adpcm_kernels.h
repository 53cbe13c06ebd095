// Microsoft ADPCM blocks of one or two channels, in the WAVE block layout: each
// block opens with a header per channel (predictor index, initial delta, the
// samples of frames 1 and 0), followed by 4-bit codes of frames 2 onwards.
// The same for both engine builds.
//
// Blocks are independent: nothing carries from one to the next. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::sfx::codecs {

struct MsAdpcmCoefficients {
    int16_t first;
    int16_t second;
};

// The seven standard predictor pairs, numbered 0 to 6.
inline constexpr uint32_t kMsAdpcmStandardCount = 7;
extern const MsAdpcmCoefficients kMsAdpcmStandard[kMsAdpcmStandardCount];

// Header bytes per channel.
inline constexpr uint32_t kMsAdpcmHeaderBytes = 7;

// Frames per block of `block_align` bytes for 1 or 2 channels:
// ((B - 7C) x 2) / C + 2. The block must hold at least the headers.
constexpr uint32_t MsAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels) {
    return (block_align - kMsAdpcmHeaderBytes * channels) * 2 / channels + 2;
}

// Decodes one block of `block_align` bytes (at least 7 x channels) into
// `frames` x `channels` interleaved samples, `frames` being the value of
// MsAdpcmFramesPerBlock. A predictor index past the table takes its last pair;
// `count` is at least 1. Damaged blocks decode to whatever their codes say.
void DecodeMsAdpcmBlock(int16_t* out, const uint8_t* block, uint32_t block_align, uint32_t channels,
                        const MsAdpcmCoefficients* table, uint32_t count);

// Encodes `frames` x `channels` interleaved samples (frames = the block's
// frames per block, at least 2) into one block of exactly
// 7 x channels + (frames - 2) x channels / 2 bytes, choosing each channel's
// predictor and initial delta from its first `analysis` predicted frames
// (frames 2 to analysis + 1; analysis <= frames - 2). Uses the standard pairs.
void EncodeMsAdpcmBlock(uint8_t* block, const int16_t* in, uint32_t frames, uint32_t channels,
                        uint32_t analysis);

// The predictor and initial delta the encoder picks for one channel whose
// samples lie `stride` apart (exposed for tests and the benchmark).
struct MsAdpcmChoice {
    uint8_t predictor;
    int16_t delta;
};
MsAdpcmChoice ChooseMsAdpcmPredictor(const int16_t* samples, size_t stride, uint32_t analysis);

}  // namespace ovix::sfx::codecs
