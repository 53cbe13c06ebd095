#include "codecs/ms_adpcm_kernels.h"

#include "codecs/adpcm_bytes.h"

namespace ovix::sfx::codecs {

const MsAdpcmCoefficients kMsAdpcmStandard[kMsAdpcmStandardCount] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
};

namespace {

// Indexed by the unsigned 4-bit code.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

struct Channel {
    int32_t first;    // coefficient of the latest sample
    int32_t second;   // coefficient of the one before it
    int32_t delta;    // starts as the header's signed 16-bit value
    int32_t sample1;  // latest output
    int32_t sample2;  // the one before it
};

// (s1 x c1 + s2 x c2) >> 8 in 32-bit arithmetic. Coefficients from a file may
// make the sum wrap; it wraps as 32-bit registers do rather than being
// undefined.
inline int32_t Predict(const Channel& c) {
    const uint32_t sum =
        static_cast<uint32_t>(c.sample1 * c.first) + static_cast<uint32_t>(c.sample2 * c.second);
    return static_cast<int32_t>(sum) >> 8;
}

// The adapted delta: (adaptation x delta) >> 8, at least 16. It is a 32-bit
// value, as in the reference decoders: loud passages legitimately drive it past
// 16 bits, and cutting it to 16 bits there would collapse the step size.
// Damaged streams can make the product wrap; it wraps as 32-bit registers do.
inline int32_t NextDelta(int32_t delta, uint32_t code) {
    const uint32_t product =
        static_cast<uint32_t>(kAdaptation[code]) * static_cast<uint32_t>(delta);
    const int32_t next = static_cast<int32_t>(product) >> 8;
    return next < 16 ? 16 : next;
}

inline int16_t DecodeSample(Channel& c, uint32_t code) {
    const int32_t signed_code = static_cast<int32_t>(code ^ 8) - 8;
    const int32_t sample = ClampSample(Predict(c) + signed_code * c.delta);
    c.sample2 = c.sample1;
    c.sample1 = sample;
    c.delta = NextDelta(c.delta, code);
    return static_cast<int16_t>(sample);
}

inline uint32_t EncodeSample(Channel& c, int32_t x) {
    const int32_t prediction = Predict(c);
    int32_t q = (x - prediction) / c.delta;  // truncated toward zero; delta >= 16
    q = q < -8 ? -8 : (q > 7 ? 7 : q);
    const int32_t sample = ClampSample(prediction + q * c.delta);
    c.sample2 = c.sample1;
    c.sample1 = sample;
    const uint32_t code = static_cast<uint32_t>(q) & 0x0F;
    c.delta = NextDelta(c.delta, code);
    return code;
}

Channel ReadHeader(const uint8_t* block, uint32_t channel, uint32_t channels,
                   const MsAdpcmCoefficients* table, uint32_t count) {
    uint32_t predictor = block[channel];
    if (predictor >= count) predictor = count - 1;
    const uint8_t* words = block + channels + 2 * channel;
    Channel c;
    c.first = table[predictor].first;
    c.second = table[predictor].second;
    c.delta = ReadLe16(words);
    c.sample1 = ReadLe16(words + 2 * channels);
    c.sample2 = ReadLe16(words + 4 * channels);
    return c;
}

// Sum of |x[k] - P(k)| over frames 2 .. analysis + 1 for the pair (C1, C2).
// analysis < 32768 keeps the sum inside 32 bits.
template <int32_t C1, int32_t C2, size_t Stride>
uint32_t ErrorSum(const int16_t* x, size_t stride, uint32_t analysis) {
    const size_t step = Stride != 0 ? Stride : stride;
    uint32_t sum = 0;
    for (uint32_t k = 2; k < analysis + 2; ++k) {
        const int32_t x1 = x[(k - 1) * step];
        const int32_t x2 = x[(k - 2) * step];
        const int32_t prediction = (C1 * x1 + C2 * x2) >> 8;
        const int32_t error = x[k * step] - prediction;
        sum += static_cast<uint32_t>(error < 0 ? -error : error);
    }
    return sum;
}

template <size_t Stride>
uint32_t PredictorError(uint32_t predictor, const int16_t* x, size_t stride, uint32_t analysis) {
    switch (predictor) {
        case 0:
            return ErrorSum<256, 0, Stride>(x, stride, analysis);
        case 1:
            return ErrorSum<512, -256, Stride>(x, stride, analysis);
        case 2:
            return ErrorSum<0, 0, Stride>(x, stride, analysis);
        case 3:
            return ErrorSum<192, 64, Stride>(x, stride, analysis);
        case 4:
            return ErrorSum<240, 0, Stride>(x, stride, analysis);
        case 5:
            return ErrorSum<460, -208, Stride>(x, stride, analysis);
        default:
            return ErrorSum<392, -232, Stride>(x, stride, analysis);
    }
}

}  // namespace

MsAdpcmChoice ChooseMsAdpcmPredictor(const int16_t* samples, size_t stride, uint32_t analysis) {
    if (analysis == 0) return {0, 16};
    const uint32_t limit = 4 * analysis;
    uint32_t errors[kMsAdpcmStandardCount];
    // The first predictor that is good enough wins at once with the smallest delta.
    for (uint32_t j = 0; j < kMsAdpcmStandardCount; ++j) {
        errors[j] = stride == 1 ? PredictorError<1>(j, samples, 1, analysis)
                                : PredictorError<0>(j, samples, stride, analysis);
        if (errors[j] < limit) return {static_cast<uint8_t>(j), 16};
    }
    uint32_t best = 0;
    uint32_t best_score = errors[0] / limit;
    for (uint32_t j = 1; j < kMsAdpcmStandardCount; ++j) {
        const uint32_t score = errors[j] / limit;
        if (score < best_score) {
            best = j;
            best_score = score;
        }
    }
    // The score is at most 32767: one error is below 2^17 per analysed frame.
    return {static_cast<uint8_t>(best), static_cast<int16_t>(best_score < 16 ? 16 : best_score)};
}

void DecodeMsAdpcmBlock(int16_t* out, const uint8_t* block, uint32_t block_align, uint32_t channels,
                        const MsAdpcmCoefficients* table, uint32_t count) {
    if (channels == 1) {
        Channel c = ReadHeader(block, 0, 1, table, count);
        out[0] = static_cast<int16_t>(c.sample2);
        out[1] = static_cast<int16_t>(c.sample1);
        // Two frames per byte, the earlier in the high nibble.
        const uint8_t* codes = block + kMsAdpcmHeaderBytes;
        const uint32_t code_bytes = block_align - kMsAdpcmHeaderBytes;
        int16_t* o = out + 2;
        for (uint32_t j = 0; j < code_bytes; ++j) {
            o[2 * j] = DecodeSample(c, codes[j] >> 4);
            o[2 * j + 1] = DecodeSample(c, codes[j] & 0x0F);
        }
        return;
    }
    Channel left = ReadHeader(block, 0, 2, table, count);
    Channel right = ReadHeader(block, 1, 2, table, count);
    out[0] = static_cast<int16_t>(left.sample2);
    out[1] = static_cast<int16_t>(right.sample2);
    out[2] = static_cast<int16_t>(left.sample1);
    out[3] = static_cast<int16_t>(right.sample1);
    // One frame per byte: left in the high nibble, right in the low one.
    const uint8_t* codes = block + 2 * kMsAdpcmHeaderBytes;
    const uint32_t code_bytes = block_align - 2 * kMsAdpcmHeaderBytes;
    int16_t* o = out + 4;
    for (uint32_t j = 0; j < code_bytes; ++j) {
        o[2 * j] = DecodeSample(left, codes[j] >> 4);
        o[2 * j + 1] = DecodeSample(right, codes[j] & 0x0F);
    }
}

void EncodeMsAdpcmBlock(uint8_t* block, const int16_t* in, uint32_t frames, uint32_t channels,
                        uint32_t analysis) {
    Channel state[2];
    for (uint32_t c = 0; c < channels; ++c) {
        const MsAdpcmChoice choice = ChooseMsAdpcmPredictor(in + c, channels, analysis);
        const MsAdpcmCoefficients pair = kMsAdpcmStandard[choice.predictor];
        state[c] = {pair.first, pair.second, choice.delta, in[channels + c], in[c]};
        block[c] = choice.predictor;
        uint8_t* words = block + channels + 2 * c;
        WriteLe16(words, choice.delta);
        WriteLe16(words + 2 * channels, in[channels + c]);  // frame 1
        WriteLe16(words + 4 * channels, in[c]);             // frame 0
    }
    uint8_t* codes = block + kMsAdpcmHeaderBytes * channels;
    const int16_t* x = in + 2 * channels;
    const uint32_t coded_frames = frames - 2;
    if (channels == 1) {
        for (uint32_t k = 0; k + 1 < coded_frames; k += 2) {
            const uint32_t high = EncodeSample(state[0], x[k]);
            const uint32_t low = EncodeSample(state[0], x[k + 1]);
            *codes++ = static_cast<uint8_t>((high << 4) | low);
        }
        return;
    }
    for (uint32_t k = 0; k < coded_frames; ++k) {
        const uint32_t high = EncodeSample(state[0], x[2 * k]);
        const uint32_t low = EncodeSample(state[1], x[2 * k + 1]);
        *codes++ = static_cast<uint8_t>((high << 4) | low);
    }
}

}  // namespace ovix::sfx::codecs
