#include "mixer/bus_mix.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace ovix::OVIX_SFX_NS {

namespace {

constexpr double kFractionScale = 1.0 / 17592186044416.0;  // 2^-44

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
    const double y = f->b0 * x + f->s1;
    f->s1 = f->f1 * y + f->b1 * x + f->s2;
    f->s2 = f->f2 * y + f->b2 * x;
    return y;
}

template <bool GAINS, bool FILTERS, bool DIRECT>
uint32_t SameRateKernel(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                        const bus_sample_t* const* s, uint32_t sFrames, const double* gains,
                        BusFilter* const* filters) {
    const uint32_t frames = sFrames < dFrames ? sFrames : dFrames;
    const uint32_t sc = job->sourceFormat.channels;
    const uint32_t dc = job->destinationFormat.channels;
    const bus_sample_t* m = job->matrix.gains;
    for (uint32_t i = 0; i < sc && i < 8; ++i) {
        const bus_sample_t* src = s[i];
        const double g = GAINS ? gains[i] : 1.0;
        BusFilter* f = FILTERS ? filters[i] : nullptr;
        for (uint32_t k = 0; k < frames; ++k) {
            double y = static_cast<double>(src[k]);
            if constexpr (GAINS) y = g * y;
            if constexpr (FILTERS) {
                if (f) y = FilterStep(f, y);
            }
            if constexpr (DIRECT) {
                if (i < dc) d[i][k] = static_cast<bus_sample_t>(d[i][k] + y);
            } else {
                for (uint32_t j = 0; j < dc && j < 8; ++j) {
                    d[j][k] = static_cast<bus_sample_t>(
                        d[j][k] + y * static_cast<double>(m[job->table[j][i]]));
                }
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
    const double* saved;  // [2]
    double ring[6];       // the six newest samples when extrapolating
    int32_t top;          // stream index of ring's newest sample

    double Real(int32_t idx) const {
        if (idx >= 0) return static_cast<double>(block[idx]);
        if (idx < -2) idx = -2;
        return saved[idx + 2];
    }
    void StartExtrapolation() {
        for (int32_t q = 0; q < 6; ++q) ring[q] = Real(available - 6 + q);
        top = available - 1;
    }
    // The sample at idx, extrapolating up to it when it lies past the block.
    double At(int32_t idx) {
        if (idx < available) return Real(idx);
        while (top < idx) {
            const double v = -ring[0] + 6.0 * ring[1] - 15.0 * ring[2] + 20.0 * ring[3] -
                             15.0 * ring[4] + 6.0 * ring[5];
            for (int q = 0; q < 5; ++q) ring[q] = ring[q + 1];
            ring[5] = v;
            ++top;
        }
        return ring[5 - (top - idx)];
    }
};

template <bool GAINS, bool FILTERS, bool DIRECT>
uint32_t InterpolatingKernel(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                             const bus_sample_t* const* s, uint32_t sFrames, const double* gains,
                             BusFilter* const* filters, bool fillToEnd) {
    const uint32_t sc = job->sourceFormat.channels < 8 ? job->sourceFormat.channels : 8;
    const uint32_t dc = job->destinationFormat.channels < 8 ? job->destinationFormat.channels : 8;
    const bus_sample_t* m = job->matrix.gains;
    const bool extrapolate = fillToEnd && job->rateMode == 1;
    const int32_t D = static_cast<int32_t>(dFrames);

    // Leading samples stood in for earlier.
    int32_t skip = job->pendingSkip;
    const int32_t S0 = static_cast<int32_t>(sFrames);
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
    double own[8][2] = {};

    int32_t pos = job->position;
    uint64_t frac = job->positionFraction;
    int32_t n = 0;
    int32_t end = Sa;  // stream samples in use (grows while extrapolating)
    for (; n < D; ++n) {
        if (pos + 1 >= Sa && !extrapolate) break;
        if (pos + 2 > end) end = pos + 2;
        const double t = static_cast<double>(frac) * kFractionScale;
        double add[8] = {};
        for (uint32_t i = 0; i < sc; ++i) {
            const double a = stream[i].At(pos);
            const double b = stream[i].At(pos + 1);
            double y = a + t * (b - a);
            if constexpr (GAINS) y = y * gains[i];
            if constexpr (FILTERS) {
                if (filters[i]) y = FilterStep(filters[i], y);
            }
            if constexpr (DIRECT) {
                if (i < dc) {
                    d[i][n] = static_cast<bus_sample_t>(d[i][n] + y);
                    add[i] += y;
                }
            } else {
                for (uint32_t j = 0; j < dc; ++j) {
                    const double v = y * static_cast<double>(m[job->table[j][i]]);
                    d[j][n] = static_cast<bus_sample_t>(d[j][n] + v);
                    add[j] += v;
                }
            }
        }
        for (uint32_t j = 0; j < dc; ++j) {
            own[j][0] = own[j][1];
            own[j][1] = add[j];
        }
        frac += job->stepFraction;
        pos += static_cast<int32_t>(job->stepInteger + (frac >> 44));
        frac &= kStepFractionMask;
    }
    const int32_t produced = n;

    // Carry the interpolation pair into the next block.
    const int32_t virtualCount = end > Sa ? end - Sa : 0;
    if (pos <= end - 2) {
        // Input left over (or extrapolated samples): keep the current pair
        // and drop the rest; real samples that extrapolated ones stood in for
        // are passed over in the next block.
        for (uint32_t i = 0; i < sc; ++i) {
            const double a = stream[i].At(pos);
            const double b = stream[i].At(pos + 1);
            job->saved[i][0] = a;
            job->saved[i][1] = b;
        }
        const int32_t next = pos + 2;
        if (next > Sa) job->pendingSkip += next - Sa;
        job->position = -2;
    } else {
        for (uint32_t i = 0; i < sc; ++i) {
            const double a = stream[i].At(end - 2);
            const double b = stream[i].At(end - 1);
            job->saved[i][0] = a;
            job->saved[i][1] = b;
        }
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

    if (!fillToEnd || produced >= D || extrapolate) return static_cast<uint32_t>(produced);

    // Stretching fill: a straight line from this job's value at m - 2 to its
    // value at m - 1, which moves to the last sample. Only this job's own
    // contribution is ramped, so what other inputs put there stays.
    const int32_t mm = produced;
    if (mm == 0) return static_cast<uint32_t>(D);
    for (uint32_t j = 0; j < dc; ++j) {
        bus_sample_t* out = d[j];
        const double last = own[j][1];
        if (mm == 1) {
            for (int32_t k = 1; k < D; ++k) out[k] = static_cast<bus_sample_t>(out[k] + last);
            continue;
        }
        const double first = own[j][0];
        const double span = static_cast<double>(D - 1 - (mm - 2));
        for (int32_t k = mm - 1; k <= D - 2; ++k) {
            const double ramp = first + (last - first) * static_cast<double>(k - (mm - 2)) / span;
            const double already = k == mm - 1 ? last : 0.0;
            out[k] = static_cast<bus_sample_t>(out[k] + (ramp - already));
        }
        out[D - 1] = static_cast<bus_sample_t>(out[D - 1] + last);
    }
    return static_cast<uint32_t>(D);
}

template <bool GAINS, bool FILTERS>
uint32_t Dispatch(SBusMixJob* job, bus_sample_t* const* d, uint32_t dFrames,
                  const bus_sample_t* const* s, uint32_t sFrames, const double* gains,
                  BusFilter* const* filters, bool fillToEnd) {
    const bool direct = job->matrix.direct || job->matrix.gains == nullptr;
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

void ResetBusMixJob(SBusMixJob* job) {
    std::memset(job, 0, sizeof(*job));
    for (int i = 0; i < 8; ++i) job->sourcePositions[i] = job->destinationPositions[i] = -1;
    job->sourceFormat = kUnsetAudioFormat;
    job->destinationFormat = kUnsetAudioFormat;
    job->position = 0;
}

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
    for (uint32_t j = 0; j < destination.channels && j < 8; ++j) {
        for (uint32_t i = 0; i < source.channels; ++i) {
            const int32_t dp = job->destinationPositions[j];
            const int32_t sp = job->sourcePositions[i];
            job->table[j][i] =
                static_cast<uint32_t>(dp) * matrix.rowLength + static_cast<uint32_t>(sp);
        }
    }
    const double sr = static_cast<double>(source.sampleRate);
    const double dr = static_cast<double>(destination.sampleRate);
    uint64_t step = kStepOne;
    if (dr > 0.0) {
        const double v = std::trunc(sr * 17592186044416.0 / dr);
        step = v >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(v);
    }
    job->stepFraction = step & kStepFractionMask;
    job->stepInteger = static_cast<uint32_t>(step >> 44);
    if (step == kStepOne) {
        job->rateMode = 0;
    } else {
        const double r = dr <= sr ? sr / dr : dr / sr;
        const double f = r - std::floor(r);
        job->rateMode = (f > 1e-8 && std::fabs(f - 0.5) > 1e-8) ? 2 : 1;
    }
    return true;
}

uint32_t BusMixScaled(SBusMixJob* job, bus_sample_t* const* destination, uint32_t destinationFrames,
                      const bus_sample_t* const* source, uint32_t sourceFrames, const double* gains,
                      bool fillToEnd) {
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
                        uint32_t sourceFrames, const double* gains, BusFilter* const* filters,
                        bool fillToEnd) {
    if (gains)
        return Dispatch<true, true>(job, destination, destinationFrames, source, sourceFrames,
                                    gains, filters, fillToEnd);
    return Dispatch<false, true>(job, destination, destinationFrames, source, sourceFrames, nullptr,
                                 filters, fillToEnd);
}

void BusAddScaled(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
                  uint32_t frames, const double* gains) {
    for (uint32_t i = 0; i < channels; ++i) {
        bus_sample_t* out = d[i];
        const bus_sample_t* in = s[i];
        const double g = gains[i];
        for (uint32_t k = 0; k < frames; ++k)
            out[k] = static_cast<bus_sample_t>(out[k] + static_cast<double>(in[k]) * g);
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
    for (uint32_t i = 0; i < channels; ++i) std::memcpy(d[i], s[i], frames * sizeof(bus_sample_t));
}

void BusCopyScaled(bus_sample_t* const* d, const bus_sample_t* const* s, uint32_t channels,
                   uint32_t frames, const double* gains) {
    for (uint32_t i = 0; i < channels; ++i) {
        bus_sample_t* out = d[i];
        const bus_sample_t* in = s[i];
        const double g = gains[i];
        for (uint32_t k = 0; k < frames; ++k)
            out[k] = static_cast<bus_sample_t>(static_cast<double>(in[k]) * g);
    }
}

void FlushFilterState(BusFilter* f) {
    if (std::fpclassify(f->s1) == FP_SUBNORMAL) f->s1 = 0.0;
    if (std::fpclassify(f->s2) == FP_SUBNORMAL) f->s2 = 0.0;
}

}  // namespace ovix::OVIX_SFX_NS
