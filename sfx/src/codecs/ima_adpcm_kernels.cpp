/*
 * Converts whole IMA ADPCM blocks to and from interleaved 16-bit samples. Each channel has a
 * predictor and a step index, which every 4-bit code updates; the decoder and encoder must update
 * them identically, or the decoded signal drifts from what the encoder assumed. Each block
 * restarts the predictor from the exact sample in its header, so such drift cannot pass into the
 * next block. Only the encoder's step index outlives a block, in the caller's state.
 */
#include "codecs/ima_adpcm_kernels.h"

#include "codecs/adpcm_bytes.h"

namespace ovix::sfx::codecs {
namespace {

constexpr int32_t kSteps[kImaAdpcmMaxIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Bit 8 of a code is the sign, so the second half repeats the first. Small magnitudes (0 to 3)
// shrink the step by one entry, large ones grow it by up to eight.
constexpr int32_t kIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct Channel {
    int32_t predictor;
    int32_t index;
};

// The clamp keeps every later kSteps lookup inside the table; the code must be 0 to 15.
inline int32_t NextIndex(int32_t index, uint32_t code) {
    index += kIndexMoves[code];
    return index < 0 ? 0 : (index > kImaAdpcmMaxIndex ? kImaAdpcmMaxIndex : index);
}

// The step of a sample is taken before its own index update.
inline int16_t DecodeSample(Channel& c, uint32_t code) {
    const int32_t step = kSteps[c.index];
    // The difference is built from shifted steps, each truncated on its own, so a single
    // multiplication would not give the same values. With step 7, code 5 gives 0 + 1 + 7 = 8.
    int32_t difference = step >> 3;
    if (code & 1) difference += step >> 2;
    if (code & 2) difference += step >> 1;
    if (code & 4) difference += step;
    c.predictor = ClampSample((code & 8) ? c.predictor - difference : c.predictor + difference);
    c.index = NextIndex(c.index, code);
    return static_cast<int16_t>(c.predictor);
}

// The quantiser compares strictly: a difference equal to a step leaves its bit clear.
inline uint32_t EncodeSample(Channel& c, int32_t x) {
    const int32_t step = kSteps[c.index];
    // Worked in 32 bits because two 16-bit samples can differ by up to 65535.
    int32_t difference = x - c.predictor;
    uint32_t code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    // Tracks the difference the decoder will rebuild from the code. From predictor 0 and index 0
    // (step 7), sample 10 sets bit 4 and leaves 3; 3 is not above 3, but it is above 1, so the
    // code is 5. The predictor becomes 8, not 10, and the index moves to 4.
    int32_t reconstructed = step >> 3;
    if (difference > step) {
        code |= 4;
        difference -= step;
        reconstructed += step;
    }
    if (difference > (step >> 1)) {
        code |= 2;
        difference -= step >> 1;
        reconstructed += step >> 1;
    }
    if (difference > (step >> 2)) {
        code |= 1;
        reconstructed += step >> 2;
    }
    // Predicting from the rebuilt value rather than from x lets the next code correct this one's
    // error.
    c.predictor =
        ClampSample((code & 8) ? c.predictor - reconstructed : c.predictor + reconstructed);
    c.index = NextIndex(c.index, code);
    return code;
}

Channel ReadHeader(const uint8_t* header) {
    // The byte is unsigned, so only the upper bound needs a check.
    const int32_t index = header[2];
    return {ReadLe16(header), index > kImaAdpcmMaxIndex ? kImaAdpcmMaxIndex : index};
}

void WriteHeader(uint8_t* header, int32_t sample, int32_t index) {
    WriteLe16(header, sample);
    header[2] = static_cast<uint8_t>(index);
    header[3] = 0;
}

}  // namespace

void DecodeImaAdpcmBlock(int16_t* out, const uint8_t* block, uint32_t block_align,
                         uint32_t channels) {
    if (channels == 1) {
        Channel c = ReadHeader(block);
        out[0] = static_cast<int16_t>(c.predictor);
        // Two frames per byte, the earlier in the low nibble.
        const uint8_t* codes = block + kImaAdpcmHeaderBytes;
        const uint32_t code_bytes = block_align - kImaAdpcmHeaderBytes;
        int16_t* o = out + 1;
        // Each byte yields two frames after the header's one: 252 code bytes give 504 + 1 = 505
        // frames.
        for (uint32_t j = 0; j < code_bytes; ++j) {
            o[2 * j] = DecodeSample(c, codes[j] & 0x0F);
            o[2 * j + 1] = DecodeSample(c, codes[j] >> 4);
        }
        return;
    }
    Channel left = ReadHeader(block);
    Channel right = ReadHeader(block + kImaAdpcmHeaderBytes);
    out[0] = static_cast<int16_t>(left.predictor);
    out[1] = static_cast<int16_t>(right.predictor);
    const uint8_t* codes = block + 2 * kImaAdpcmHeaderBytes;
    // A stereo block of 2048 bytes has 255 groups, so 2040 coded frames plus the one in the
    // headers.
    const uint32_t groups = (block_align - 2 * kImaAdpcmHeaderBytes) / 8;
    int16_t* o = out + 2;
    // Each group: 4 bytes of left codes, then 4 of right codes, 8 frames.
    for (uint32_t g = 0; g < groups; ++g, codes += 8, o += 16) {
        for (uint32_t j = 0; j < 4; ++j) {
            o[4 * j] = DecodeSample(left, codes[j] & 0x0F);
            o[4 * j + 1] = DecodeSample(right, codes[4 + j] & 0x0F);
            o[4 * j + 2] = DecodeSample(left, codes[j] >> 4);
            o[4 * j + 3] = DecodeSample(right, codes[4 + j] >> 4);
        }
    }
}

void EncodeImaAdpcmBlock(uint8_t* block, const int16_t* in, uint32_t block_align, uint32_t channels,
                         ImaAdpcmEncoderState& state) {
    if (channels == 1) {
        Channel c = {in[0], state.index[0]};
        // The header must carry the index as it stands before the first code, because the decoder
        // starts from it.
        WriteHeader(block, in[0], c.index);
        uint8_t* codes = block + kImaAdpcmHeaderBytes;
        const uint32_t code_bytes = block_align - kImaAdpcmHeaderBytes;
        const int16_t* x = in + 1;
        for (uint32_t j = 0; j < code_bytes; ++j) {
            // Each call changes the channel, so the earlier frame must be coded first. Calling
            // both inside one expression would leave their order open.
            const uint32_t low = EncodeSample(c, x[2 * j]);
            const uint32_t high = EncodeSample(c, x[2 * j + 1]);
            codes[j] = static_cast<uint8_t>(low | (high << 4));
        }
        state.index[0] = c.index;
        return;
    }
    Channel left = {in[0], state.index[0]};
    Channel right = {in[1], state.index[1]};
    WriteHeader(block, in[0], left.index);
    WriteHeader(block + kImaAdpcmHeaderBytes, in[1], right.index);
    uint8_t* codes = block + 2 * kImaAdpcmHeaderBytes;
    const uint32_t groups = (block_align - 2 * kImaAdpcmHeaderBytes) / 8;
    const int16_t* x = in + 2;
    for (uint32_t g = 0; g < groups; ++g, codes += 8, x += 16) {
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t left_low = EncodeSample(left, x[4 * j]);
            const uint32_t right_low = EncodeSample(right, x[4 * j + 1]);
            const uint32_t left_high = EncodeSample(left, x[4 * j + 2]);
            const uint32_t right_high = EncodeSample(right, x[4 * j + 3]);
            codes[j] = static_cast<uint8_t>(left_low | (left_high << 4));
            codes[4 + j] = static_cast<uint8_t>(right_low | (right_high << 4));
        }
    }
    // Saved only after the last group, so the next block's headers start from the indexes reached
    // here.
    state.index[0] = left.index;
    state.index[1] = right.index;
}

}  // namespace ovix::sfx::codecs
