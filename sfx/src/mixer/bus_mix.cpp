/*
 * Adds planar source blocks into planar destination buffers, with optional gains, filters, a
 * channel matrix and linear-interpolation rate conversion. A job is reset, then built for a pair
 * of formats, and then passed to a mix call once per block. The mix calls go through one
 * dispatcher, which picks a kernel specialised for the features in use. The interpolating kernel
 * keeps its read position, its last two samples and a count of samples to skip in the job, so the
 * blocks of one stream must arrive in order with the same job. The remaining functions are
 * stateless copy and add loops, the extrapolator, and a cleaner for filter state.
 */
#include "mixer/bus_mix.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ovix::OVIX_SFX_NS {

namespace {

using real = bus_sample_t;

constexpr real kFractionScale = static_cast<real>(1.0 / 17592186044416.0);  // 2^-44, exact
// The rate-mode tolerance on the fraction of the rate ratio.
constexpr real kModeTolerance = ByBuild(1e-8, 1e-6f);

// out + a x b: fused in the 32-bit build, the product rounded first in the
// 64-bit build.
inline real AddProduct(real out, real a, real b) {
    if constexpr (kWideBuild)
        return out + a * b;
    else
        return std::fma(a, b, out);
}

// Takes the set mask bits in ascending order, then lets `given` replace the first `channels`
// entries. A mask of 0x5 gives 0, 2 and then -1 for the other six.
void FillPositions(int32_t* positions, uint32_t mask, uint32_t channels, const int32_t* given) {
    for (int i = 0; i < 8; ++i) positions[i] = -1;
    uint32_t n = 0;
    for (int32_t bit = 0; bit < 32 && n < 8; ++bit) {
        if (mask & (1u << bit)) positions[n++] = bit;
    }
    if (given) {
        for (uint32_t i = 0; i < channels && i < 8; ++i) positions[i] = given[i];
    }
}

// Per-source filter step (transposed direct form II).
inline double FilterStep(BusFilter* f, double x) {
    // The feedback terms are added, so f1 and f2 already carry their sign. s1 must be updated
    // before s2, because it needs the s2 of the previous sample.
    const double y = f->b0 * x + f->s1;
    f->s1 = f->f1 * y + f->b1 * x + f->s2;
    f->s2 = f->f2 * y + f->b2 * x;
    return y;
}
// The 32-bit build runs the filter in single precision: the sections hold
// float coefficients and state.
inline real FilterSample(BusFilter* f, real x) {
    if constexpr (kWideBuild) {
        return FilterStep(f, x);
    } else {
        const float b0 = f->b0, b1 = f->b1, b2 = f->b2, f1 = f->f1, f2 = f->f2;
        const float s1 = f->s1, s2 = f->s2;
        const float y = b0 * x + s1;
        f->s1 = f1 * y + b1 * x + s2;
        f->s2 = f2 * y + b2 * x;
        return y;
    }
}

// Handles one source channel at a time over the shorter of the two blocks and returns that length.
// The destination is added to, so it must hold valid samples beforehand.
template <bool GAINS, bool FILTERS, bool DIRECT>
uint32_t SameRateKernel(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                        const bus_sample_t* const* s, uint32_t sFrames, const real* gains,
                        BusFilter* const* filters) {
    const uint32_t frames = sFrames < dFrames ? sFrames : dFrames;
    const uint32_t sc = job->sourceFormat.channels;
    const uint32_t dc = job->destinationFormat.channels;
    const bus_sample_t* m = job->matrix.gains;
    for (uint32_t i = 0; i < sc && i < 8; ++i) {
        const bus_sample_t* src = s[i];
        const real g = GAINS ? gains[i] : real{1};
        BusFilter* f = FILTERS ? filters[i] : nullptr;
        for (uint32_t k = 0; k < frames; ++k) {
            if constexpr (DIRECT && GAINS && !FILTERS) {
                // out + in x g, one product into the output.
                if (i < dc) d[i][k] = AddProduct(d[i][k], src[k], g);
                continue;
            }
            real y = src[k];
            if constexpr (GAINS) y = g * y;
            if constexpr (FILTERS) {
                // A null entry leaves that channel unfiltered.
                if (f) y = FilterSample(f, y);
            }
            if constexpr (DIRECT) {
                // A source channel without a destination channel is not written, but its filter
                // has already run, so its state keeps advancing with the stream.
                if (i < dc) d[i][k] = d[i][k] + y;
            } else {
                for (uint32_t j = 0; j < dc && j < 8; ++j)
                    d[j][k] = AddProduct(d[j][k], y, m[job->table[j][i]]);
            }
        }
    }
    return frames;
}

// Reads the source stream of one channel: -2 and -1 are the saved samples,
// 0.. the block (after the skipped samples), beyond it the extrapolated ones.
struct SStream {
    const bus_sample_t* block;
    int32_t available;
    const real* saved;  // [2]
    real ring[6];       // the six newest samples when extrapolating
    int32_t top;        // stream index of ring's newest sample

    real Real(int32_t idx) const {
        if (idx >= 0) return block[idx];
        // Indices before the saved pair repeat the oldest saved sample. A block of 3 samples seeds
        // the six-sample ring from -3 to 2, and -3 reads the same value as -2.
        if (idx < -2) idx = -2;
        return saved[idx + 2];
    }
    void StartExtrapolation() {
        for (int32_t q = 0; q < 6; ++q) ring[q] = Real(available - 6 + q);
        top = available - 1;
    }
    // The sample at idx, extrapolating up to it when it lies past the block.
    real At(int32_t idx) {
        // Past the block only the six newest samples can be reached, so indices must not fall far
        // behind the highest one asked for. StartExtrapolation has to run before such an index is
        // used, since it fills the ring.
        if (idx < available) return Real(idx);
        while (top < idx) {
            const real v = PredictNextSample(ring);
            for (int q = 0; q < 5; ++q) ring[q] = ring[q + 1];
            ring[5] = v;
            ++top;
        }
        return ring[5 - (top - idx)];
    }
};

// Walks the source at a fixed-point position and adds one interpolated frame per destination
// frame. Filters run after the interpolation and therefore at the destination rate. The return
// value is the number of frames mixed, or dFrames once the end has been filled.
template <bool GAINS, bool FILTERS, bool DIRECT>
uint32_t InterpolatingKernel(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                             const bus_sample_t* const* s, uint32_t sFrames, const real* gains,
                             BusFilter* const* filters, bool fillToEnd) {
    const uint32_t sc = job->sourceFormat.channels < 8 ? job->sourceFormat.channels : 8;
    const uint32_t dc = job->destinationFormat.channels < 8 ? job->destinationFormat.channels : 8;
    const bus_sample_t* m = job->matrix.gains;
    // Samples are predicted past the block only for ratios that BuildBusMixJob put in mode 1. In
    // mode 2 a requested fill is done by the ramp at the end instead.
    const bool extrapolate = fillToEnd && job->rateMode == 1;
    const int32_t D = static_cast<int32_t>(dFrames);

    // Leading samples stood in for earlier.
    int32_t skip = job->pendingSkip;
    const int32_t S0 = static_cast<int32_t>(sFrames);
    // A skip longer than the block uses it up and leaves the remainder: 3 to skip with 2 frames
    // leaves 1 pending and no samples available.
    const int32_t skipped = skip < S0 ? skip : S0;
    job->pendingSkip = skip - skipped;
    const int32_t Sa = S0 - skipped;

    SStream stream[8];
    for (uint32_t i = 0; i < sc; ++i) {
        stream[i].block = s[i] + skipped;
        stream[i].available = Sa;
        stream[i].saved = job->saved[i];
        stream[i].top = Sa - 1;
    }
    if (extrapolate) {
        for (uint32_t i = 0; i < sc; ++i) stream[i].StartExtrapolation();
    }

    // This job's own contribution to the last two destination samples, per
    // destination channel, for the ramp of the stretching fill.
    real own[8][2] = {};

    int32_t pos = job->position;
    uint64_t frac = job->positionFraction;
    int32_t n = 0;
    int32_t end = Sa;  // stream samples in use (grows while extrapolating)
    for (; n < D; ++n) {
        // Both samples of the pair must exist. At position -1 a single new sample is enough, as
        // the pair is then the newer saved sample and block[0].
        if (pos + 1 >= Sa && !extrapolate) break;
        if (pos + 2 > end) end = pos + 2;
        // The phase converted to the sample type first (exact in double).
        const real t = static_cast<real>(frac) * kFractionScale;
        real add[8] = {};
        for (uint32_t i = 0; i < sc; ++i) {
            const real a = stream[i].At(pos);
            const real b = stream[i].At(pos + 1);
            real y = AddProduct(a, t, b - a);
            if constexpr (GAINS) y = y * gains[i];
            if constexpr (FILTERS) {
                if (filters[i]) y = FilterSample(filters[i], y);
            }
            if constexpr (DIRECT) {
                // Extra source channels are dropped from the output here as well, after their
                // filter has run.
                if (i < dc) {
                    d[i][n] = d[i][n] + y;
                    add[i] += y;
                }
            } else {
                for (uint32_t j = 0; j < dc; ++j) {
                    const real g = m[job->table[j][i]];
                    d[j][n] = AddProduct(d[j][n], y, g);
                    add[j] += y * g;
                }
            }
        }
        // Shifting once per frame leaves this job's last two output values in `own` when the loop
        // ends, which the stretching fill reads.
        for (uint32_t j = 0; j < dc; ++j) {
            own[j][0] = own[j][1];
            own[j][1] = add[j];
        }
        // The carry out of the 44 fraction bits moves the position one more sample. For 48000 to
        // 32000 the step is 1 plus 2^43, so a fraction of 2^43 becomes 2^44: the position moves by
        // 2 and the fraction returns to 0.
        frac += job->stepFraction;
        pos += static_cast<int32_t>(job->stepInteger + (frac >> 44));
        frac &= kStepFractionMask;
    }
    const int32_t produced = n;

    // Carry the interpolation pair into the next block.
    const int32_t virtualCount = end > Sa ? end - Sa : 0;
    // True when the output filled up while the pair at `pos` is still within the samples in use.
    // Position -2 makes that pair the first one read in the next block.
    if (pos <= end - 2) {
        // Input left over (or extrapolated samples): keep the current pair
        // and drop the rest; real samples that extrapolated ones stood in for
        // are passed over in the next block.
        for (uint32_t i = 0; i < sc; ++i) {
            const real a = stream[i].At(pos);
            const real b = stream[i].At(pos + 1);
            job->saved[i][0] = a;
            job->saved[i][1] = b;
        }
        const int32_t next = pos + 2;
        // Only possible after extrapolation. With Sa = 10 and pos = 10 the saved pair stands for
        // stream samples 10 and 11, so the next block's first 2 samples are skipped.
        if (next > Sa) job->pendingSkip += next - Sa;
        job->position = -2;
    } else {
        for (uint32_t i = 0; i < sc; ++i) {
            const real a = stream[i].At(end - 2);
            const real b = stream[i].At(end - 1);
            job->saved[i][0] = a;
            job->saved[i][1] = b;
        }
        // The result counts from the start of the next block: with end = 4, a pos of 3 gives -1,
        // the newer saved sample, and a pos of 6 gives 2, which becomes a skip of 2 at position 0.
        // An empty block rewrites the saved pair with itself.
        int32_t next = pos - end;  // -1 or more
        if (virtualCount > 0) job->pendingSkip += virtualCount;
        if (next > 0) {
            // The step passes over samples of the next block.
            job->pendingSkip += next;
            next = 0;
        }
        job->position = next;
    }
    job->positionFraction = frac;
    job->extrapolated = extrapolate && virtualCount > 0 ? 1 : 0;

    // An extrapolating pass has filled the output already, because its loop does not stop early.
    // Without `fillToEnd` the caller gets the short count and the remaining frames stay untouched.
    if (!fillToEnd || produced >= D || extrapolate) return static_cast<uint32_t>(produced);

    // Stretching fill: a straight line from this job's value at m - 2 to its
    // value at m - 1, which moves to the last sample. Only this job's own
    // contribution is ramped, so what other inputs put there stays.
    const int32_t mm = produced;
    // Nothing was mixed, so there is no value to ramp from; the destination stays as it is, yet
    // the full length is reported.
    if (mm == 0) return static_cast<uint32_t>(D);
    for (uint32_t j = 0; j < dc; ++j) {
        bus_sample_t* out = d[j];
        const real last = own[j][1];
        // A single frame gives no line to follow, so its value is held over the remaining frames.
        if (mm == 1) {
            for (int32_t k = 1; k < D; ++k) out[k] = out[k] + last;
            continue;
        }
        const real first = own[j][0];
        // With D = 8 and mm = 6 the span is 3: frame 4 keeps the first value, frames 5 and 6 lie
        // one and two thirds of the way, and frame 7 gets the last value. As mm is below D here,
        // the span is at least 2.
        const real span = static_cast<real>(D - 1 - (mm - 2));
        for (int32_t k = mm - 1; k <= D - 2; ++k) {
            const real ramp = first + (last - first) * static_cast<real>(k - (mm - 2)) / span;
            // Frame mm - 1 already contains `last` from the main loop, so only the difference to
            // the ramp is added there.
            const real already = k == mm - 1 ? last : real{0};
            out[k] = out[k] + (ramp - already);
        }
        out[D - 1] = out[D - 1] + last;
    }
    return static_cast<uint32_t>(D);
}

template <bool GAINS, bool FILTERS>
uint32_t Dispatch(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                  const bus_sample_t* const* s, uint32_t sFrames, const real* gains,
                  BusFilter* const* filters, bool fillToEnd) {
    // A missing gain table forces the direct path, so the matrix kernels do not dereference a null
    // pointer.
    const bool direct = job->matrix.direct || job->matrix.gains == nullptr;
    // Equal rates ignore `fillToEnd`: a short source then returns its own length and leaves the
    // end of the destination alone.
    if (job->rateMode == 0) {
        return direct ? SameRateKernel<GAINS, FILTERS, true>(job, d, dFrames, s, sFrames, gains,
                                                             filters)
                      : SameRateKernel<GAINS, FILTERS, false>(job, d, dFrames, s, sFrames, gains,
                                                              filters);
    }
    return direct ? InterpolatingKernel<GAINS, FILTERS, true>(job, d, dFrames, s, sFrames, gains,
                                                              filters, fillToEnd)
                  : InterpolatingKernel<GAINS, FILTERS, false>(job, d, dFrames, s, sFrames, gains,
                                                               filters, fillToEnd);
}

}  // namespace

// Clears the stream state together with the set-up, so the next block starts without saved samples
// or pending skips. The -1 positions and unset formats have to be written after the memset, which
// would otherwise zero them.
void ResetBusMixJob(SBusMixJob* job) {
    std::memset(job, 0, sizeof(*job));
    for (int i = 0; i < 8; ++i) job->sourcePositions[i] = job->destinationPositions[i] = -1;
    job->sourceFormat = kUnsetAudioFormat;
    job->destinationFormat = kUnsetAudioFormat;
    job->position = 0;
}

// Leaves the read position, saved samples and pending skip alone, so a job rebuilt in mid-stream
// carries on from where it was; a new stream needs ResetBusMixJob first. On false the formats and
// matrix have been replaced already, but the tables and step have not.
bool BuildBusMixJob(SBusMixJob* job, const SAudioFormat& source, const SAudioFormat& destination,
                    const SBusMatrixRef& matrix, const int32_t* sourcePositions,
                    const int32_t* destinationPositions) {
    job->sourceFormat = source;
    job->destinationFormat = destination;
    job->matrix = matrix;
    if (source.channels > 8) return false;
    FillPositions(job->sourcePositions, source.channelMask, source.channels, sourcePositions);
    FillPositions(job->destinationPositions, destination.channelMask, destination.channels,
                  destinationPositions);
    std::memset(job->table, 0, sizeof(job->table));
    // Each entry is an index into the gain table, worked out here so that the kernels only look it
    // up. With a row length of 8, destination position 2 and source position 1 give 17.
    for (uint32_t j = 0; j < destination.channels && j < 8; ++j) {
        for (uint32_t i = 0; i < source.channels; ++i) {
            const int32_t dp = job->destinationPositions[j];
            const int32_t sp = job->sourcePositions[i];
            job->table[j][i] =
                static_cast<uint32_t>(dp) * matrix.rowLength + static_cast<uint32_t>(sp);
        }
    }
    // Rates and quotients in the bus sample type (2^44 and the rates are exact).
    const real sr = static_cast<real>(source.sampleRate);
    const real dr = static_cast<real>(destination.sampleRate);
    uint64_t step = kStepOne;
    // A destination rate of 0 would divide by zero, so the step stays at one and the job runs as a
    // same-rate mix.
    if (dr > real{0}) {
        const real v = std::trunc(sr * static_cast<real>(17592186044416.0) / dr);
        // Converting a value of 2^64 or more to uint64_t is undefined, so the step saturates
        // instead.
        step =
            v >= static_cast<real>(18446744073709551615.0) ? UINT64_MAX : static_cast<uint64_t>(v);
    }
    job->stepFraction = step & kStepFractionMask;
    job->stepInteger = static_cast<uint32_t>(step >> 44);
    // The step is compared rather than the rates, since the step is what the kernels follow.
    if (step == kStepOne) {
        job->rateMode = 0;
    } else {
        // The larger rate is divided by the smaller, so both directions are classed alike. 48000
        // and 24000 give 2.0 and 48000 and 32000 give 1.5, both mode 1; 48000 and 44100 give about
        // 1.088, mode 2.
        const real r = dr <= sr ? sr / dr : dr / sr;
        const real f = r - std::floor(r);
        job->rateMode = (f > kModeTolerance && std::fabs(f - real{0.5}) > kModeTolerance) ? 2 : 1;
    }
    return true;
}

// `gains` is indexed by source channel and must not be null, as the kernels read it without a
// check.
uint32_t BusMixScaled(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                      const bus_sample_t* const* source, uint32_t sourceFrames,
                      const bus_sample_t* gains, bool fillToEnd) {
    return Dispatch<true, false>(job, destination, destinationFrames, source, sourceFrames, gains,
                                 nullptr, fillToEnd);
}

uint32_t BusMix(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                const bus_sample_t* const* source, uint32_t sourceFrames, bool fillToEnd) {
    return Dispatch<false, false>(job, destination, destinationFrames, source, sourceFrames,
                                  nullptr, nullptr, fillToEnd);
}

uint32_t BusMixFiltered(SBusMixJob* job, bus_sample_t* const* destination,
                        uint32_t destinationFrames, const bus_sample_t* const* source,
                        uint32_t sourceFrames, const bus_sample_t* gains, BusFilter* const* filters,
                        bool fillToEnd) {
    // Null gains select the kernels without a gain stage, which never read the pointer. `filters`
    // itself must be valid, though its entries may be null.
    if (gains)
        return Dispatch<true, true>(job, destination, destinationFrames, source, sourceFrames,
                                    gains, filters, fillToEnd);
    return Dispatch<false, true>(job, destination, destinationFrames, source, sourceFrames, nullptr,
                                 filters, fillToEnd);
}

// Channel i goes to channel i with no matrix and no limit of 8, so both pointer arrays and `gains`
// must have `channels` entries.
void BusAddScaled(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
                  uint32_t frames, const bus_sample_t* gains) {
    for (uint32_t i = 0; i < channels; ++i) {
        bus_sample_t* out = d[i];
        const bus_sample_t* in = s[i];
        const real g = gains[i];
        for (uint32_t k = 0; k < frames; ++k) out[k] = AddProduct(out[k], in[k], g);
    }
}

void BusAdd(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
            uint32_t frames) {
    for (uint32_t i = 0; i < channels; ++i) {
        bus_sample_t* out = d[i];
        const bus_sample_t* in = s[i];
        for (uint32_t k = 0; k < frames; ++k) out[k] = out[k] + in[k];
    }
}

void BusCopy(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
             uint32_t frames) {
    // memcpy requires that source and destination buffers do not overlap.
    for (uint32_t i = 0; i < channels; ++i) std::memcpy(d[i], s[i], frames * sizeof(bus_sample_t));
}

void BusCopyScaled(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
                   uint32_t frames, const bus_sample_t* gains) {
    // Overwrites the destination, so it need not be cleared first, unlike with the adding
    // functions.
    for (uint32_t i = 0; i < channels; ++i) {
        bus_sample_t* out = d[i];
        const bus_sample_t* in = s[i];
        const real g = gains[i];
        for (uint32_t k = 0; k < frames; ++k) out[k] = in[k] * g;
    }
}

bus_sample_t PredictNextSample(const bus_sample_t* y) {
    if constexpr (kWideBuild) {
        // Continues the fifth-degree polynomial through the six samples, oldest first. The weights
        // sum to 1, so a constant stays constant, and the samples 0, 1, 2, 3, 4, 5 give 6.
        return -y[0] + 6.0 * y[1] - 15.0 * y[2] + 20.0 * y[3] - 15.0 * y[4] + 6.0 * y[5];
    } else {
        // The fifth-degree Lagrange polynomial through the six samples, its
        // origin midway between y[2] and y[3] (samples at -2.5 .. 2.5), at
        // x = 3.5. Each coefficient from the mirrored sums and differences,
        // each fraction the nearest float; plain (unfused) float steps.
        const float d0 = y[0] - y[5], d1 = y[1] - y[4], d2 = y[2] - y[3];
        const float e0 = y[0] + y[5], e1 = y[1] + y[4], e2 = y[2] + y[3];
        const float c5 = -(d0 * (1.0f / 120.0f)) + d1 * (1.0f / 24.0f) - d2 * (1.0f / 12.0f);
        const float c4 = e0 * (1.0f / 48.0f) - e1 * (1.0f / 16.0f) + e2 * (1.0f / 24.0f);
        const float c3 = d0 * (1.0f / 48.0f) - d1 * (13.0f / 48.0f) + d2 * (17.0f / 24.0f);
        const float c2 = -(e0 * (5.0f / 96.0f)) + e1 * (13.0f / 32.0f) - e2 * (17.0f / 48.0f);
        const float c1 = -(d0 * (3.0f / 640.0f)) + d1 * (25.0f / 384.0f) - d2 * (75.0f / 64.0f);
        const float c0 = e0 * (3.0f / 256.0f) - e1 * (25.0f / 256.0f) + e2 * (75.0f / 128.0f);
        constexpr float x = 3.5f;
        return ((((c5 * x + c4) * x + c3) * x + c2) * x + c1) * x + c0;
    }
}

// After the input falls silent, a decaying filter state can sink into the subnormal range, where
// arithmetic is slow on many processors. Normal values, infinities and NaN are left unchanged.
void FlushFilterState(BusFilter* f) {
    // Subnormal in the precision the filter runs in.
    auto flush = [](bus_sample_t& v) {
        if (std::fpclassify(v) == FP_SUBNORMAL) v = 0;
    };
    flush(f->s1);
    flush(f->s2);
}

}  // namespace ovix::OVIX_SFX_NS
