/*
 * Plans a rate conversion once, in the constructor, then replays that plan for each block. The
 * constructor picks the stages from the ratio of the two rates, carrying the worst-case length and
 * the fractional delay from stage to stage, and sizes the buffers from that length. Processing
 * passes a block through the stages, alternating between two scratch buffers or working in the
 * caller's input where there are none, and ends in the interpolator if the ratio left one. A
 * failure at any step clears the valid flag, and the destructor frees whatever had been built by
 * then.
 */
#include "resample/resampler_chain.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "oxalib/memory.h"
#include "resample/lane_vector.h"

namespace ovix::OVIX_SFX_NS::r8b {

namespace {

// A count of zero or less still asks for one element, so a null result means that memory ran out,
// not that the request was empty. The memory must go back through sys_aligned_free, as the
// destructor does.
template <class T>
T* AllocateSamples(int32_t count) {
    return static_cast<T*>(oxa::memory::sys_aligned_allocate(
        sizeof(T) * static_cast<size_t>(count > 0 ? count : 1), 16));
}

}  // namespace

// Appends one convolver and moves length and fraction on to what the next stage will see. Both are
// left as they were on failure, and once the chain is invalid every later call fails too.
template <class T, class Interpolator>
bool CDSPResampler<T, Interpolator>::AddStage(int32_t phase, double cutoff, double transitionBand,
                                              double attenuation, double gain, int32_t up,
                                              int32_t down, int32_t& length, double& fraction) {
    if (!valid_ || stageCount_ >= kMaxStages) {
        valid_ = false;
        return false;
    }
    CLowPassKernel<T>* kernel = CLowPassKernelCache<T>::Acquire(
        phase, cutoff, transitionBand, attenuation, gain, singleLaneKernels_);
    if (kernel == nullptr) {
        valid_ = false;
        return false;
    }
    auto* stage = new (std::nothrow) CDSPBlockConvolver<T>(kernel, up, down, fraction);
    if (stage == nullptr) {
        // No stage exists to take over the kernel here, so the reference just acquired is given
        // back by hand.
        CLowPassKernelCache<T>::Release(kernel);
        valid_ = false;
        return false;
    }
    // Stored before the validity check so that the destructor also deletes a stage that failed to
    // set itself up.
    stages_[stageCount_++] = stage;
    if (!stage->IsValid()) {
        valid_ = false;
        return false;
    }
    length = stage->GetMaxOutputLength(length);
    fraction = stage->GetFractionalLatency();
    return true;
}

template <class T, class Interpolator>
CDSPResampler<T, Interpolator>::CDSPResampler(double s, double d, int32_t m, double tb, double a,
                                              int32_t ph, bool pw, bool singleLane)
    : singleLaneKernels_(singleLane) {
    // Rates that are not positive and finite would never end the stage loops.
    if (!(s > 0.0) || !(d > 0.0) || !std::isfinite(s) || !std::isfinite(d) || m < 0) {
        valid_ = false;
        return;
    }
    // Equal rates leave a valid chain with no stage and no interpolator; Process then hands the
    // input straight back.
    if (s == d) return;
    int32_t length = m;
    double fraction = 0.0;
    double t = 1.0, h = 1.0;
    int32_t scratchLength = 0;
    if (s < 2.0 * d) {
        // Up-sampling, or down-sampling by less than 2: one doubling stage
        // first, at the requested transition band.
        if (!AddStage(ph, d > s ? 0.5 : d * 0.5 / s, tb, a, 2.0, 2, 1, length, fraction)) return;
        // The first stage's bound sizes scratch_[0] in both branches below.
        const int32_t l0 = length;
        int32_t k = 0;
        // Looks for k with s * 2^k equal to d. ldexp changes just the exponent, so the exact
        // comparison is sound: 48000 to 192000 gives k = 2, while 44100 to 192000 passes 176400
        // without a match and leaves k at 0.
        if (2.0 * s <= d && pw) {
            for (int32_t i = 1; std::ldexp(s, i) <= d; ++i) {
                if (std::ldexp(s, i) == d) {
                    k = i;
                    break;
                }
            }
        }
        if (k == 0) {
            t = 2.0;
            h = 1.0;
            scratchLength = l0;
            scratch_[0] = AllocateSamples<T>(l0);
            if (scratch_[0] == nullptr) {
                valid_ = false;
                return;
            }
        } else {
            // An exact power-of-two ratio: doubling stages only.
            int32_t lengths[2] = {l0, 0};
            // Stage 0 has already doubled once, so k - 1 stages remain. Stage i writes to
            // scratch_[i % 2], and each slot keeps the length of the last stage that uses it,
            // since lengths grow with every doubling.
            for (int32_t i = 1; i < k; ++i) {
                if (!AddStage(ph, 0.5, i == 1 ? 34.0 : 45.0, a, 2.0, 2, 1, length, fraction))
                    return;
                lengths[i % 2] = length;
            }
            for (int32_t i = 0; i < 2; ++i) {
                // With k = 1 there is no second stage, and scratch_[1] stays null.
                if (lengths[i] == 0) continue;
                scratch_[i] = AllocateSamples<T>(lengths[i]);
                if (scratch_[i] == nullptr) valid_ = false;
            }
            return;
        }
    } else {
        // Down-sampling by 2 or more: halving stages, then the band stage.
        h = 1.0;
        // Halves while the rate left is at least 4 * d, so c below ends above 0.25 and at most
        // 0.5. For 384000 to 44100, h becomes 2 (band 45, as another halving follows), then 4
        // (band 34), and c is 0.459375.
        while (4.0 * d * h <= s) {
            h *= 2.0;
            const double band = 4.0 * d * h <= s ? 45.0 : 34.0;
            if (!AddStage(ph, 0.5, band, a, 1.0, 1, 2, length, fraction)) return;
        }
        const double c = h * d / s;
        // At c = 0.5 the band stage can do the last halving itself: 192000 to 48000 halves once in
        // the loop and once here.
        const int32_t down = pw && c == 0.5 ? 2 : 1;
        if (!AddStage(ph, c, tb, a, 1.0, 1, down, length, fraction)) return;
        if (down == 2) return;  // everything in place, no interpolator
        t = 1.0;
        scratchLength = 0;
    }
    // The rate at which samples reach the interpolator: 2 * s after the doubling stage, s / h
    // after the halvings. 384000 to 44100 gives 96000.
    const double r = t * s / h;
    const double outLength = std::ceil(length * d / r);
    // Tested as a double, before the cast to int32_t could overflow.
    if (outLength > double(1 << 28)) {  // an up-sampling ratio no buffer can hold
        valid_ = false;
        return;
    }
    const int32_t n = static_cast<int32_t>(outLength);
    interpolator_ = new (std::nothrow) Interpolator(r, d, fraction);
    if (interpolator_ == nullptr) {
        valid_ = false;
        return;
    }
    // Picks the cheapest place that holds n outputs. From 44100 to 48000, a stage bound of 2000
    // gives n = 1089, which fits scratch_[0]. Null stands for the caller's input, which holds m
    // samples; otherwise the interpolator gets its own buffer.
    if (scratchLength > n) {
        interpolatorOutput_ = scratch_[0];
    } else if (n < m) {
        interpolatorOutput_ = nullptr;
    } else {
        interpolatorBuffer_ = AllocateSamples<T>(n + 1);
        if (interpolatorBuffer_ == nullptr) valid_ = false;
        interpolatorOutput_ = interpolatorBuffer_;
    }
}

template <class T, class Interpolator>
CDSPResampler<T, Interpolator>::~CDSPResampler() {
    // Members start out null, so this also works for a chain whose constructor returned early.
    oxa::memory::sys_aligned_free(interpolatorBuffer_);
    oxa::memory::sys_aligned_free(scratch_[0]);
    oxa::memory::sys_aligned_free(scratch_[1]);
    delete interpolator_;
    for (int32_t i = kMaxStages - 1; i >= 0; --i) delete stages_[i];
}

template <class T, class Interpolator>
int32_t CDSPResampler<T, Interpolator>::GetMaxOutputLength(int32_t n) const {
    int32_t length = n;
    for (int32_t i = 0; i < stageCount_; ++i) length = stages_[i]->GetMaxOutputLength(length);
    return interpolator_ != nullptr ? interpolator_->GetMaxOutputLength(length) : length;
}

template <class T, class Interpolator>
void CDSPResampler<T, Interpolator>::Clear() {
    for (int32_t i = 0; i < stageCount_; ++i) stages_[i]->Clear();
    if (interpolator_ != nullptr) interpolator_->Clear();
}

template <class T, class Interpolator>
int32_t CDSPResampler<T, Interpolator>::Process(T* ip, int32_t n, T*& op) {
    if (stageCount_ == 0 && interpolator_ == nullptr) {
        op = ip;
        return n;
    }
    T* in = ip;
    int32_t count = n;
    // The last stage is kept out of the loop because its outputs may go to the interpolator run by
    // run.
    const int32_t last = stageCount_ - 1;
    for (int32_t i = 0; i < last; ++i) {
        // Alternating buffers keep a stage from writing over the samples it reads. The halving
        // chains have no scratch and work in ip throughout.
        T* out = scratch_[i % 2] != nullptr ? scratch_[i % 2] : ip;
        count = stages_[i]->Process(in, count, out);
        in = out;
    }
    if (interpolator_ != nullptr) {
        T* out = interpolatorOutput_ != nullptr ? interpolatorOutput_ : ip;
        op = out;
        if (last >= 0 && out != in) {
            // The interpolator reads the last stage's outputs straight from
            // its block instead of from a copy; the stage's input lies
            // elsewhere, so the outputs overwrite nothing still to be read.
            struct Feed {
                Interpolator* interpolator;
                T* out;
                int32_t count;
            } feed{interpolator_, out, 0};
            // The callback captures nothing, so its state travels through the context pointer.
            // Each run's outputs are appended after those of the runs before it.
            stages_[last]->ProcessTo(
                in, count,
                [](void* context, const T* run, int32_t length) {
                    auto& f = *static_cast<Feed*>(context);
                    f.count += f.interpolator->Feed(run, length, f.out + f.count);
                },
                &feed);
            return feed.count;
        }
        // Reached when the interpolator writes to the buffer the stage reads, so the stage must
        // finish the whole block before interpolation starts.
        if (last >= 0) {
            T* stageOut = scratch_[last % 2] != nullptr ? scratch_[last % 2] : ip;
            count = stages_[last]->Process(in, count, stageOut);
            in = stageOut;
        }
        return interpolator_->Process(in, count, out);
    }
    if (last >= 0) {
        T* out = scratch_[last % 2] != nullptr ? scratch_[last % 2] : ip;
        count = stages_[last]->Process(in, count, out);
        in = out;
    }
    op = in;
    return count;
}

template <class T, class Interpolator>
int32_t CDSPResampler<T, Interpolator>::ProcessApart(const lane_of_t<T>* left,
                                                     const lane_of_t<T>* right, int32_t n,
                                                     lane_of_t<T>* outLeft, lane_of_t<T>* outRight,
                                                     int32_t room) {
    if constexpr (SampleTraits<T>::kLanes != 2) {
        return -1;
    } else {
        // Refuses before any state changes, so the caller can still pass the same block to
        // Process, as RunChain does on a negative result. A null interpolatorOutput_ means writing
        // over the input, which is const here.
        if (stageCount_ != 1 || interpolator_ == nullptr || interpolatorOutput_ == nullptr)
            return -1;
        // Each run's outputs go to the start of the interpolator's buffer
        // (it holds the most of a whole call) and straight on to the two
        // lanes' buffers, so only one run's worth of it is touched.
        struct Feed {
            Interpolator* interpolator;
            T* scratch;
            lane_of_t<T>* left;
            lane_of_t<T>* right;
            int32_t room;
            int32_t count;
        } feed{interpolator_, interpolatorOutput_, outLeft, outRight, room, 0};
        stages_[0]->ProcessToFrom(
            left, right, n,
            [](void* context, const T* run, int32_t length) {
                auto& f = *static_cast<Feed*>(context);
                // Where the loop stores the lanes apart itself (the double
                // pairs' AVX2 loop) and the run's most outputs fit, they go
                // straight to the channels.
                if constexpr (std::is_same_v<T, oxa::math::vfloat64_x2_t>) {
                    // FeedApart gets no limit, so the run's bound must fit in the room left. If it
                    // does not, or the result is negative, the run goes through the scratch path
                    // below.
                    if (f.interpolator->GetMaxOutputLength(length) <= f.room - f.count) {
                        const int32_t made = f.interpolator->FeedApart(
                            run, length, f.left + f.count, f.right + f.count);
                        if (made >= 0) {
                            f.count += made;
                            return;
                        }
                    }
                }
                int32_t made = f.interpolator->Feed(run, length, f.scratch);
                // Outputs beyond room are dropped, though the interpolator has already moved past
                // them.
                made = std::min(made, f.room - f.count);
                Deinterleave(reinterpret_cast<const lane_of_t<T>*>(f.scratch), f.left + f.count,
                             f.right + f.count, made);
                f.count += made;
            },
            &feed);
        return feed.count;
    }
}

// This list must match the extern declarations in the header: a combination declared there but not
// instantiated here would fail at link time.
#define OVIX_R8B_INSTANTIATE_CHAIN(T, L, P) \
    template class CDSPResampler<T, CDSPFracInterpolator<T, L, P>>;
OVIX_R8B_INSTANTIATE_CHAIN(double, 6, 11)
OVIX_R8B_INSTANTIATE_CHAIN(float, 6, 11)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat_x2_t, 6, 11)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat64_x2_t, 6, 11)
OVIX_R8B_INSTANTIATE_CHAIN(double, 8, 17)
OVIX_R8B_INSTANTIATE_CHAIN(float, 8, 17)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat_x2_t, 8, 17)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat64_x2_t, 8, 17)
OVIX_R8B_INSTANTIATE_CHAIN(double, 14, 67)
OVIX_R8B_INSTANTIATE_CHAIN(float, 14, 67)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat_x2_t, 14, 67)
OVIX_R8B_INSTANTIATE_CHAIN(oxa::math::vfloat64_x2_t, 14, 67)
#undef OVIX_R8B_INSTANTIATE_CHAIN

}  // namespace ovix::OVIX_SFX_NS::r8b
