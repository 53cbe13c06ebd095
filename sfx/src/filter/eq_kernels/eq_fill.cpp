/*
 * Moves filter values between the separate band sections and the interleaved cache lanes.
 * FillEqualiserCache shapes the cache and copies coefficients and state in;
 * WriteBackEqualiserState copies the state out again. Both find a lane through LocateEqChannel, so
 * a write-back must be given the channel count used for the fill and must come before the next
 * fill, which zeroes the tables.
 */
#include "filter/eq_kernels/eq_fill.h"

namespace ovix::OVIX_SFX_NS::filter {
namespace {

using ovix::sfx::filter::EqCoefficientIndex;
using ovix::sfx::filter::EqStateIndex;
using ovix::sfx::filter::LocateEqChannel;
using ovix::sfx::filter::SEqLanePosition;

uint32_t Clamp(uint32_t v, uint32_t most) { return v < most ? v : most; }

}  // namespace

bool FillEqualiserCache(VFloatCache& cache, uint32_t bands,
                        ISoftwareFilter_BiQuadT<double>* const* sections, uint32_t channels) {
    bands = Clamp(bands, kEqMaxBands);
    channels = Clamp(channels, kEqMaxChannels);
    // An emptied cache has layout capacity 0, so cascade calls on it leave the block unchanged.
    if (bands == 0) {
        cache.Clear();
        return true;
    }
    if (!cache.Shape(channels)) return false;
    for (uint32_t c = 0; c < channels; ++c) {
        SEqLanePosition pos;
        // The result needs no check, because c is below channels and channels is at most 8.
        LocateEqChannel(channels, c, pos);
        double* coefficients =
            pos.width == 2 ? cache.twoCoefficients.data() : cache.fourCoefficients.data();
        double* state = pos.width == 2 ? cache.twoState.data() : cache.fourState.data();
        for (uint32_t k = 1; k <= bands; ++k) {
            const ISoftwareFilter_BiQuadT<double>* s = sections[kEqMaxBands * c + k - 1];
            // With b0 = 1 and the rest zero, the band's output equals its input and its state
            // stays zero.
            const double values[5] = {s ? s->b0 : 1.0, s ? s->b1 : 0.0, s ? s->b2 : 0.0,
                                      s ? s->f1 : 0.0, s ? s->f2 : 0.0};
            // For channel 5 of 6, band 2, b1, the index is (0 + 5 + 1) * 2 + 1 = 13.
            for (uint32_t j = 0; j < 5; ++j)
                coefficients[EqCoefficientIndex(pos, k, j)] = values[j];
            state[EqStateIndex(pos, k, 0)] = s ? s->s1 : 0.0;
            state[EqStateIndex(pos, k, 1)] = s ? s->s2 : 0.0;
        }
    }
    return true;
}

void WriteBackEqualiserState(const VFloatCache& cache, uint32_t bands,
                             ISoftwareFilter_BiQuadT<double>* const* sections, uint32_t channels) {
    bands = Clamp(bands, kEqMaxBands);
    channels = Clamp(channels, kEqMaxChannels);
    for (uint32_t c = 0; c < channels; ++c) {
        SEqLanePosition pos;
        LocateEqChannel(channels, c, pos);
        const uint32_t rows = pos.width == 2 ? cache.twoState.rows() : cache.fourState.rows();
        const double* state = pos.width == 2 ? cache.twoState.data() : cache.fourState.data();
        // Group 1 needs 240 rows. A cleared table reports 0 rows even though its storage still
        // holds old values, so this test also keeps stale state out of the sections.
        if (rows < (pos.group + 1) * ovix::sfx::filter::kEqStateRowsPerGroup) continue;
        for (uint32_t k = 1; k <= bands; ++k) {
            ISoftwareFilter_BiQuadT<double>* s = sections[kEqMaxBands * c + k - 1];
            if (s == nullptr) continue;
            s->s1 = state[EqStateIndex(pos, k, 0)];
            s->s2 = state[EqStateIndex(pos, k, 1)];
        }
    }
}

}  // namespace ovix::OVIX_SFX_NS::filter
