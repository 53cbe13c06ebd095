// Low-pass FIR kernels for the resampler's block convolvers, designed from
// (phase kind, cut-off, transition band, attenuation, gain) as a Kaiser-
// windowed sinc, optionally turned minimum-phase, and kept as the forward
// transform of their zero-padded taps, ready for block convolution.
//
// Kernels are shared through one cache per sample type: a record belongs to
// the cache; its users count only protects it from eviction. The spectrum is
// never written after the record is built, so users on any thread read it
// without a lock.
#pragma once

#include <cstdint>

#include "resample/filter_design.h"
#include "resample/real_fft.h"

namespace ovix::OVIX_SFX_NS::r8b {

template <class T>
struct CLowPassKernel {
    // Keys.
    double cutoff;          // pass-band edge, fraction of the Nyquist frequency (0.5 = rate/4)
    double transitionBand;  // percent
    double attenuation;     // dB
    int32_t phase;          // 0 linear, any other value minimum phase
    double gain;            // gain at zero frequency
    // 1: a two-lane kernel of the 32-bit build scaled as its single-lane
    // kernels are, for channels carried two to a chain that must give each
    // channel's own single-chain bits (0 for every other type).
    uint8_t singleLaneScaling;
    // Cache bookkeeping.
    CLowPassKernel* next;
    int32_t users;
    // Built values.
    uint8_t zeroPhase;       // 1: linear phase stored zero-phase (real spectrum)
    int32_t delay;           // integer part of the kernel's delay, samples
    double fractionalDelay;  // 0 <= x < 1
    int32_t length;          // taps, 2 * half + 1
    int32_t bits;            // the transform length is 2^(bits + 1)
    T* spectrum;             // 2^(bits + 1) values, packed real-DFT layout; owned

    // Fills the built values from the keys. Runs inside the cache's Acquire.
    static void Build(CLowPassKernel* kernel);
};

// One cache per sample type; process-wide, any thread.
template <class T>
class CLowPassKernelCache {
public:
    // The record with exactly these keys (built on a miss); its users count
    // is one higher on return. Null only when memory cannot be had.
    static CLowPassKernel<T>* Acquire(int32_t phase, double cutoff, double transitionBand,
                                      double attenuation, double gain,
                                      bool singleLaneScaling = false);
    // Lowers the users count; the record stays cached.
    static void Release(CLowPassKernel<T>* kernel);
    // Destroys every record, in use or not. Only while no resampler exists.
    static void Teardown();
    // Records in the cache; for tests.
    static int32_t Count();

    static constexpr int32_t kEvictionThreshold = 96;
};

// State of the Kaiser window callback: r = counter / halfLength.
struct SKaiserWindowState {
    int32_t counter;
    double beta;
    double i0Beta;
    double halfLength;
};

// The Kaiser window callback: I0(beta sqrt(1 - r^2)) / I0(beta), 0 beyond the
// window; r = counter / halfLength, the counter advancing by one per call.
double KaiserWindow(void* state, int32_t selector);

// Converts n taps in place to minimum phase by the real cepstrum over a
// transform of 2^(binary digits of multiplier * n - 1) points; reports the
// group delay at zero frequency through `delay`.
void MakeMinimumPhase(double* taps, int32_t n, int32_t multiplier, double* delay);

// Process-wide state of the resampling code (the transform-object pools and
// the kernel caches of the four sample types). The engine library calls
// SetupStatics on its first start and TeardownStatics when its start count
// drops to zero, with no resampler left.
void SetupStatics();
void TeardownStatics();

#define OVIX_R8B_EXTERN_KERNEL(T)             \
    extern template struct CLowPassKernel<T>; \
    extern template class CLowPassKernelCache<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_EXTERN_KERNEL)
#undef OVIX_R8B_EXTERN_KERNEL

}  // namespace ovix::OVIX_SFX_NS::r8b
