/*
 * Filters a stream by overlap-save: inputs gather in one block while the results of the block
 * before are handed out from another, and the two change places when a block is full. Run drives
 * this for the three entry points, drawing inputs from a small source type and sending outputs
 * through Emit, which undoes the circular wrap, swallows the start-up delay and thins out, to
 * Deliver, which copies them or calls the consumer. Run and Emit count positions at the raised
 * rate, before any lowering. State carries over from call to call until Clear.
 */
#include "resample/block_convolver.h"

#include <cmath>
#include <cstring>

#include "resample/lane_vector.h"

namespace ovix::OVIX_SFX_NS::r8b {

namespace {

// The smallest s with 2^s >= v, so exact for powers of two: 1 gives 0 and 8 gives 3.
int32_t Log2(int32_t v) {
    int32_t s = 0;
    while ((int32_t{1} << s) < v) ++s;
    return s;
}

}  // namespace

template <class T>
CDSPBlockConvolver<T>::CDSPBlockConvolver(CLowPassKernel<T>* kernel, int32_t up, int32_t down,
                                          double previousFraction)
    : kernel_(kernel), up_(up), down_(down) {
    // Without a kernel buffer_ stays null, which makes IsValid false.
    if (kernel_ == nullptr) return;
    const int32_t bits = kernel_->bits;
    n_ = int32_t{1} << (bits + 1);
    upShift_ = Log2(up);
    downShift_ = Log2(down);
    kernelDelay_ = kernel_->delay;
    h_ = (kernel_->length - 1) / up;
    // h_ counts inputs but b_ counts raised-rate samples, so one block takes b_ / up new inputs,
    // and together with the h_ old ones they fill the n_ / up points of the forward transform.
    b_ = n_ - h_ * up;
    // Whole samples of delay are dropped here and the rest is passed on in output samples. With up
    // 1, down 2 and both fractions 0.75, x is 1.5: delay_ grows by 1 and fractionalDelay_ becomes
    // 0.5 / 2 = 0.25.
    const double x = up * previousFraction + kernel_->fractionalDelay;
    const double whole = std::trunc(x);
    fractionalDelay_ = (x - whole) / down;
    delay_ = kernelDelay_ + b_ + static_cast<int32_t>(whole);
    if (down >= 2 && up == 1 && delay_ % down != 0) {
        // Rounds delay_ up to a multiple of down: a delay of 1001 with down 4 gives u = 3 and
        // 1004.
        const int32_t u = down - delay_ % down;
        delay_ += u;
        leadingZeros_ = u;
    }
    // The forward transform is shorter by the factor up and the inverse by the factor down; when
    // both lengths agree, one transform serves both ways.
    const int32_t fwdBits = bits + 1 - upShift_;
    const int32_t invBits = bits + 1 - downShift_;
    fwd_.Acquire(fwdBits);
    if (invBits != fwdBits) {
        second_.Acquire(invBits);
        inv_ = &second_;
    } else {
        inv_ = &fwd_;
    }
    // One allocation holds the two blocks of n_ values and, behind them, the history of h_ values.
    const size_t count = static_cast<size_t>(h_) + 2 * static_cast<size_t>(n_);
    // On cache lines (the blocks too, n_ values apart): the 512-bit
    // transforms load a line at a time, and a load across two lines costs
    // twice.
    buffer_ = static_cast<T*>(oxa::memory::sys_aligned_allocate(sizeof(T) * count, 64));
    if (buffer_ == nullptr) return;
    for (size_t i = 0; i < count; ++i) buffer_[i] = T(lane_of_t<T>(0));
    history_ = buffer_ + 2 * n_;
    inBlock_ = buffer_;
    outBlock_ = buffer_ + n_;
    Clear();
}

template <class T>
CDSPBlockConvolver<T>::~CDSPBlockConvolver() {
    if (kernel_ != nullptr) CLowPassKernelCache<T>::Release(kernel_);
    oxa::memory::sys_aligned_free(buffer_);
}

template <class T>
void CDSPBlockConvolver<T>::Clear() {
    if (buffer_ == nullptr) return;
    for (int32_t i = 0; i < h_; ++i) history_[i] = T(lane_of_t<T>(0));
    // outBlock_ need not be zeroed: delay_ contains b_, so the outputs of the first pass, which
    // still come from the old contents, are dropped.
    delayLeft_ = delay_;
    for (int32_t i = 0; i < leadingZeros_; ++i) inBlock_[i] = T(lane_of_t<T>(0));
    spaceLeft_ = b_ - leadingZeros_;
}

template <class T>
void CDSPBlockConvolver<T>::ExtendSpectrum(T* a) {
    // The spectrum of L = N/up points becomes that of N points of the signal
    // with up - 1 zeros after every sample: its images repeat the base band.
    int32_t len = n_ >> upShift_;
    const T zero = T(lane_of_t<T>(0));
    // a[1] holds the real value of the highest bin. In the longer spectrum that bin lies in the
    // middle and needs a pair of its own, with imaginary part 0.
    a[len] = a[1];
    a[len + 1] = zero;
    // The upper half mirrors the lower as conjugates: with len 8, bin 5 is the conjugate of bin 3.
    for (int32_t k = len / 2 + 1; k < len; ++k) {
        a[2 * k] = a[2 * (len - k)];
        a[2 * k + 1] = -a[2 * (len - k) + 1];
    }
    // The new highest bin is an image of bin 0. This has to wait until the old a[1] has been
    // moved.
    a[1] = a[0];
    len *= 2;
    for (int32_t j = 1; j < upShift_; ++j) {
        std::memcpy(static_cast<void*>(a + len), a, sizeof(T) * len);
        // The copy brought the packed highest bin along in a[1]; at this place it is the imaginary
        // part of an image of bin 0, which is 0.
        a[len + 1] = zero;
        len *= 2;
    }
}

template <class T>
void CDSPBlockConvolver<T>::MultiplyKernel(T* data) {
    // Pairs are worked on as register vectors: the same product lane by lane.
    using V = lane_vector_t<T>;
    V* a = AsLanes(data);
    const V* k = AsLanes(static_cast<const T*>(kernel_->spectrum));
    const int32_t ni = n_ >> downShift_;
    a[0] = a[0] * k[0];
    a[1] = a[1] * k[1];
    // Pairs in wider vectors where the processor has them, the same products.
    bool done = false;
    if constexpr (SampleTraits<T>::kLanes == 2) {
        if (RealFFTAvx2Usable()) {
            MultiplySpectrumAvx2<T>(data, kernel_->spectrum, ni, kernel_->zeroPhase);
            done = true;
        }
    }
    if (!done && kernel_->zeroPhase) {
        for (int32_t i = 2; i < ni; i += 2) {
            const V kr = k[i];
            a[i] = a[i] * kr;
            a[i + 1] = a[i + 1] * kr;
        }
    } else if (!done) {
        for (int32_t i = 2; i < ni; i += 2) {
            const V re = a[i] * k[i] - a[i + 1] * k[i + 1];
            const V im = a[i] * k[i + 1] + a[i + 1] * k[i];
            a[i] = re;
            a[i + 1] = im;
        }
    }
    // The shorter inverse expects its highest bin in a[1]. That is bin ni / 2 of the full
    // spectrum, whose real part stands at index ni, where the loops above stop.
    if (down_ > 1) a[1] = a[ni] * k[ni];
}

// Gives out r results from position q of outBlock_. A negative q means the end of the circular
// block: with n_ 16, q -3 and r 5, positions 13 to 15 go first, then 0 and 1.
template <class T>
void CDSPBlockConvolver<T>::Emit(int32_t q, int32_t r, T*& out, int32_t& count) {
    if (q < 0) {
        if (q + r <= 0) {
            q += n_;
        } else {
            Emit(q + n_, -q, out, count);
            r = q + r;
            q = 0;
        }
    }
    if (delayLeft_ > 0) {
        if (delayLeft_ >= r) {
            delayLeft_ -= r;
            return;
        }
        q += delayLeft_;
        r -= delayLeft_;
        delayLeft_ = 0;
    }
    if (down_ == 1) {
        Deliver(outBlock_ + q, r, out, count);
    } else {
        // Only positions divisible by down_ exist in the shortened block. With q 5, r 10 and down_
        // 4, f is 3 and h is 2: positions 8 and 12, stored at 2 and 3.
        const int32_t f = q % down_ == 0 ? 0 : down_ - q % down_;
        if (r - f >= 1) {
            const int32_t h = (r - f + down_ - 1) / down_;
            Deliver(outBlock_ + (q + f) / down_, h, out, count);
        }
    }
}

template <class T>
void CDSPBlockConvolver<T>::Deliver(const T* run, int32_t n, T*& out, int32_t& count) {
    if (consumer_ != nullptr) {
        consumer_(context_, run, n);
    } else {
        std::memmove(static_cast<void*>(out), run, sizeof(T) * n);
        out += n;
    }
    count += n;
}

namespace {

// The inputs of a run, woven already.
template <class T>
struct SWovenSource {
    const T* at;
    void Take(T* to, int32_t count) {
        std::memcpy(static_cast<void*>(to), at, sizeof(T) * static_cast<size_t>(count));
        at += count;
    }
};

// Two channels apart, woven into a pair's lanes on the way in.
template <class T>
struct SApartSource {
    using Lane = lane_of_t<T>;
    static_assert(sizeof(T) == 2 * sizeof(Lane));
    const Lane* left;
    const Lane* right;
    void Take(T* to, int32_t count) {
        Interleave(left, right, reinterpret_cast<Lane*>(to), count);
        left += count;
        right += count;
    }
};

}  // namespace

// Run advances its own copy of the pointer, so op still points at the first output afterwards.
// With an up factor of 1 op may be ip's buffer, since a step takes its s inputs before it writes
// at most s outputs.
template <class T>
int32_t CDSPBlockConvolver<T>::Process(T* ip, int32_t n, T*& op) {
    SWovenSource<T> source{ip};
    return Run(source, n, op);
}

// The consumer must not be null: Deliver would then copy to the null output pointer.
template <class T>
int32_t CDSPBlockConvolver<T>::ProcessTo(T* ip, int32_t n, Consumer consumer, void* context) {
    consumer_ = consumer;
    context_ = context;
    SWovenSource<T> source{ip};
    const int32_t count = Run(source, n, nullptr);
    consumer_ = nullptr;
    context_ = nullptr;
    return count;
}

template <class T>
int32_t CDSPBlockConvolver<T>::ProcessToFrom(const lane_of_t<T>* left, const lane_of_t<T>* right,
                                             int32_t n, Consumer consumer, void* context) {
    if constexpr (SampleTraits<T>::kLanes != 2) {
        return 0;
    } else {
        consumer_ = consumer;
        context_ = context;
        SApartSource<T> source{left, right};
        const int32_t count = Run(source, n, nullptr);
        consumer_ = nullptr;
        context_ = nullptr;
        return count;
    }
}

template <class T>
template <class Source>
int32_t CDSPBlockConvolver<T>::Run(Source& source, int32_t n, T* out) {
    int32_t count = 0;
    int32_t m = up_ * n;
    while (m > 0) {
        const int32_t s = spaceLeft_;
        const int32_t d = b_ - s;
        // A part block is only stored, yet it releases as many results of the block before. A
        // block filled exactly takes the other path, so spaceLeft_ is never left at 0.
        if (m < s) {
            source.Take(inBlock_ + d / up_, m / up_);
            spaceLeft_ = s - m;
            Emit(d - kernelDelay_, m, out, count);
            break;
        }
        source.Take(inBlock_ + d / up_, s / up_);
        spaceLeft_ = b_;
        const int32_t at = b_ / up_;
        // The history goes behind the new samples, which in a circular transform is just before
        // position 0. It must be copied out before the next line replaces it with the last h_
        // inputs of this block.
        std::memcpy(static_cast<void*>(inBlock_ + at), history_, sizeof(T) * h_);
        std::memcpy(static_cast<void*>(history_), inBlock_ + at - h_, sizeof(T) * h_);
        fwd_->Forward(inBlock_);
        // Doubling (if any), product and the inverse's first pass in one
        // pass over the spectrum.
        if (up_ == 2 && down_ == 1 && n_ >= 16) {
            (*inv_)->InverseDoubled(inBlock_, kernel_->spectrum, kernel_->zeroPhase);
        } else if (up_ == 1 && down_ == 1 && n_ >= 16) {
            (*inv_)->InverseProduct(inBlock_, kernel_->spectrum, kernel_->zeroPhase);
        } else {
            if (up_ > 1) ExtendSpectrum(inBlock_);
            MultiplyKernel(inBlock_);
            (*inv_)->Inverse(inBlock_);
        }
        // outBlock_ still holds the results of the block before; the new ones, computed in place,
        // become outBlock_ in the swap below.
        Emit(d - kernelDelay_, s, out, count);
        T* t = inBlock_;
        inBlock_ = outBlock_;
        outBlock_ = t;
        m -= s;
    }
    return count;
}

#define OVIX_R8B_INSTANTIATE_CONVOLVER(T) template class CDSPBlockConvolver<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_INSTANTIATE_CONVOLVER)
#undef OVIX_R8B_INSTANTIATE_CONVOLVER

}  // namespace ovix::OVIX_SFX_NS::r8b
