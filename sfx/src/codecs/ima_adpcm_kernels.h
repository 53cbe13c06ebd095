// IMA (DVI) ADPCM blocks of one or two channels, in the WAVE block layout:
// each block opens with a 4-byte header per channel (the sample of frame 0,
// the starting step index, a reserved byte), followed by 4-bit codes of frames
// 1 onwards; stereo codes come in groups of 8 bytes (4 left, 4 right), each
// group covering 8 frames. The same for both engine builds.
//
// Decoding keeps nothing between blocks. The encoder carries each channel's
// step index from one block into the next block's header, in an
// ImaAdpcmEncoderState owned by the caller. Any thread, one state per caller.
#pragma once

#include <cstdint>

namespace ovix::sfx::codecs {

inline constexpr uint32_t kImaAdpcmHeaderBytes = 4;
inline constexpr int32_t kImaAdpcmMaxIndex = 88;

// Frames per block of `block_align` bytes for 1 or 2 channels:
// (2B - 8C) / C + 1. The block must hold at least the headers.
constexpr uint32_t ImaAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels) {
    return (2 * block_align - 8 * channels) / channels + 1;
}

// Decodes one block of `block_align` bytes into ImaAdpcmFramesPerBlock x
// `channels` interleaved samples. Mono blocks need at least 4 bytes; stereo
// blocks 8 plus a whole number of 8-byte groups. A header index above 88 is
// taken as 88; damaged blocks decode to whatever their codes say.
void DecodeImaAdpcmBlock(int16_t* out, const uint8_t* block, uint32_t block_align,
                         uint32_t channels);

struct ImaAdpcmEncoderState {
    int32_t index[2] = {0, 0};  // step index of each channel, 0..88
};

// Encodes ImaAdpcmFramesPerBlock x `channels` interleaved samples into exactly
// `block_align` bytes (same shape rules as decoding), starting each channel
// from its index in `state` and leaving there the index it reached.
void EncodeImaAdpcmBlock(uint8_t* block, const int16_t* in, uint32_t block_align, uint32_t channels,
                         ImaAdpcmEncoderState& state);

}  // namespace ovix::sfx::codecs
