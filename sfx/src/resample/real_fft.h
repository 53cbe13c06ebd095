// In-place real DFT of a power-of-two length (radix-4 split-radix form with
// the classic packed layout), its trigonometric tables, and the per-type pool
// of transform objects that keeps those tables alive between users.
//
// Packing after Forward on n real values: a[0] = R[0], a[1] = R[n/2],
// a[2k] = R[k], a[2k+1] = I[k] (0 < k < n/2), where R[k] = sum x[j]cos(2pi jk/n)
// and I[k] = sum x[j]sin(2pi jk/n): the imaginary parts carry the positive sine.
// Neither direction scales: Inverse(Forward(x)) = (n/2) x; the object's scale
// 2/n restores x.
//
// Threads: a transform object belongs to the one user that acquired it (every
// transform rewrites the scratch part of its work indices and may use its
// scratch array). The pool is shared by every thread and guarded by its
// recursive mutex.
//
// Build-independent: nothing here depends on a build's bus type, so the
// transforms are compiled once, in ovix::sfx::r8b, and both engine builds use
// them (and share the pools); an engine build sees them in its own r8b
// namespace too. Their kernels, instantiated for every size, layout and
// sample type, were two fifths of the resampling area's compile time when
// each build made its own.
#pragma once

#include <cstdint>

#include "resample/sample_traits.h"

namespace ovix::sfx::r8b {

// Bytes a transform's scratch array holds beyond its n values (see RealDFT).
inline constexpr int32_t kRealFFTScratchSlack = 2048;

// Number of 32-bit work indices a transform of n points needs: ceil(sqrt(n/2) + 2).
int32_t RealFFTWorkIndexCount(int32_t n);

// Builds the twiddle table of nw entries into w and records nw in ip[0] (and 1
// in ip[1]); ip from 2 on is scratch.
template <class T>
void MakeTwiddleTable(int32_t nw, int32_t* ip, T* w);

// Builds the cosine table of nc entries into c and records nc in ip[1].
template <class T>
void MakeCosineTable(int32_t nc, int32_t* ip, T* c);

// The transform: direction 1 forward, any negative value inverse. ip and w
// are the work indices and the table (n/2 values: twiddles, then cosines);
// tables are built on first use (ip[0] = 0 asks for them). n = 64 to 8192 run
// kernels compiled for their size. scratch: null, or room for n values and
// kRealFFTScratchSlack bytes more, which some kernels use to save a pass over
// a (the results are the same).
template <class T>
void RealDFT(int32_t n, int32_t direction, T* a, int32_t* ip, T* w, T* scratch = nullptr);

// The inverse transform of n points (n from 16 up) of a spectrum doubled and
// multiplied: a holds, in its first n/2 elements, the packed spectrum of a
// signal of n/2 points; the transform is that of the signal with a zero after
// every sample, times `kernel` (n elements, packed; realKernel: its imaginary
// parts are not used, each part of a value takes its real part) as the block
// convolver's product has it. Same results, bit for bit, as building the
// doubled spectrum in a, multiplying it and calling RealDFT with direction
// -1; ip, w and scratch as for RealDFT on n points.
template <class T>
void RealDFTDoubledInverse(int32_t n, T* a, const T* kernel, bool realKernel, int32_t* ip, T* w,
                           T* scratch = nullptr);

// The same without the doubling: the inverse transform of n points (n from
// 16 up) of the spectrum in a (n elements) times `kernel`, bit for bit as
// multiplying and then calling RealDFT with direction -1.
template <class T>
void RealDFTProductInverse(int32_t n, T* a, const T* kernel, bool realKernel, int32_t* ip, T* w,
                           T* scratch = nullptr);

// True when the transforms' kernels built for AVX2 may run here: an x86-64
// build on a processor with AVX2, the engine's test switches not against
// them (common/processor_features.h). Any thread.
bool RealFFTAvx2Usable();

// The product of a spectrum with a kernel spectrum (both in the packed
// layout) over the elements 2 to count - 1: lane by lane the block
// convolver's own products (real kernel: each part times the kernel's real
// part; otherwise the complex product), for two-channel pairs, built for
// AVX2. Call only where RealFFTAvx2Usable().
template <class T>
void MultiplySpectrumAvx2(T* a, const T* kernel, int32_t count, bool realKernel);

template <class T>
class CRealFFTPool;

template <class T>
class CRealFFT {
public:
    using lane_t = lane_of_t<T>;

    void Forward(T* data) { RealDFT<T>(n, 1, data, workIndices, table, scratch); }
    void Inverse(T* data) { RealDFT<T>(n, -1, data, workIndices, table, scratch); }
    // RealDFTDoubledInverse and RealDFTProductInverse on this object's n
    // points.
    void InverseDoubled(T* data, const T* kernel, bool realKernel) {
        RealDFTDoubledInverse<T>(n, data, kernel, realKernel, workIndices, table, scratch);
    }
    void InverseProduct(T* data, const T* kernel, bool realKernel) {
        RealDFTProductInverse<T>(n, data, kernel, realKernel, workIndices, table, scratch);
    }

    int32_t bits;
    int32_t n;
    lane_t scale;    // 2/n
    CRealFFT* next;  // pool link while the object lies in the pool
    int32_t* workIndices;
    T* table;
    // n values and kRealFFTScratchSlack bytes for the types whose kernels
    // use it, else null.
    T* scratch;

private:
    friend class CRealFFTPool<T>;
    // Allocates an object of 2^bits points without tables; null when memory
    // cannot be had.
    static CRealFFT* Create(int32_t bits);
    // Frees the object and every object after it on its pool link.
    static void DestroyChain(CRealFFT* head);
};

// One pool per sample type: free objects by size exponent (0 to 30), handed
// out last in, first out. Process-wide; any thread.
template <class T>
class CRealFFTPool {
public:
    // An object of 2^bits points, from the pool or new. Null only when memory
    // cannot be had.
    static CRealFFT<T>* Acquire(int32_t bits);
    // Returns the object to the pool; its tables stay built.
    static void Release(CRealFFT<T>* fft);
    // Frees every pooled object (objects in use are not affected).
    static void Teardown();
    // Number of free objects of a size; for tests.
    static int32_t FreeCount(int32_t bits);
};

// Scoped owner of one acquired transform object.
template <class T>
class CRealFFTHolder {
public:
    CRealFFTHolder() = default;
    explicit CRealFFTHolder(int32_t bits) : fft_(CRealFFTPool<T>::Acquire(bits)) {}
    ~CRealFFTHolder() { Reset(); }
    CRealFFTHolder(const CRealFFTHolder&) = delete;
    CRealFFTHolder& operator=(const CRealFFTHolder&) = delete;

    void Acquire(int32_t bits) {
        Reset();
        fft_ = CRealFFTPool<T>::Acquire(bits);
    }
    void Reset() {
        if (fft_ != nullptr) CRealFFTPool<T>::Release(fft_);
        fft_ = nullptr;
    }
    CRealFFT<T>* get() const { return fft_; }
    CRealFFT<T>* operator->() const { return fft_; }
    explicit operator bool() const { return fft_ != nullptr; }

private:
    CRealFFT<T>* fft_ = nullptr;
};

#define OVIX_R8B_EXTERN_FFT(T)                                                                    \
    extern template void MakeTwiddleTable<T>(int32_t, int32_t*, T*);                              \
    extern template void MakeCosineTable<T>(int32_t, int32_t*, T*);                               \
    extern template void RealDFT<T>(int32_t, int32_t, T*, int32_t*, T*, T*);                      \
    extern template void RealDFTDoubledInverse<T>(int32_t, T*, const T*, bool, int32_t*, T*, T*); \
    extern template void RealDFTProductInverse<T>(int32_t, T*, const T*, bool, int32_t*, T*, T*); \
    extern template class CRealFFT<T>;                                                            \
    extern template class CRealFFTPool<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_EXTERN_FFT)
#undef OVIX_R8B_EXTERN_FFT

}  // namespace ovix::sfx::r8b

#ifdef OVIX_SFX_BITS
namespace ovix::OVIX_SFX_NS::r8b {
using ::ovix::sfx::r8b::CRealFFT;
using ::ovix::sfx::r8b::CRealFFTHolder;
using ::ovix::sfx::r8b::CRealFFTPool;
using ::ovix::sfx::r8b::kRealFFTScratchSlack;
using ::ovix::sfx::r8b::MakeCosineTable;
using ::ovix::sfx::r8b::MakeTwiddleTable;
using ::ovix::sfx::r8b::MultiplySpectrumAvx2;
using ::ovix::sfx::r8b::RealDFT;
using ::ovix::sfx::r8b::RealDFTDoubledInverse;
using ::ovix::sfx::r8b::RealDFTProductInverse;
using ::ovix::sfx::r8b::RealFFTAvx2Usable;
using ::ovix::sfx::r8b::RealFFTWorkIndexCount;
}  // namespace ovix::OVIX_SFX_NS::r8b
#endif
