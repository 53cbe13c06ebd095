#include "resample/real_fft.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/processor_features.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/os.h"
#include "resample/lane_vector.h"
#include "resample/real_fft_kernels.h"

namespace ovix::sfx::r8b {

int32_t RealFFTWorkIndexCount(int32_t n) {
    return static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n) / 2.0) + 2.0));
}

namespace {

// ---------------------------------------------------------------------------
// Tables. Double types compute in double; float types round the angle step to
// float and take single-precision cosines and sines of float angles.

template <class L>
struct Trig;

template <>
struct Trig<double> {
    static double Step(int32_t half) { return std::atan(1.0) / half; }
    static double Cos(double step, int32_t j) { return std::cos(step * j); }
    static double Sin(double step, int32_t j) { return std::sin(step * j); }
};

template <>
struct Trig<float> {
    static float Step(int32_t half) { return static_cast<float>(std::atan(1.0) / half); }
    static float Cos(float step, int32_t j) { return std::cos(step * static_cast<float>(j)); }
    static float Sin(float step, int32_t j) { return std::sin(step * static_cast<float>(j)); }
};

// One-lane doubles run the packed layout with runs of two; other types the
// split one on their register view (for one-lane floats it beats the packed
// and the wide layouts of 64- and 128-bit vectors).
template <class T>
struct LayoutFor {
    using type = SplitComplex<T>;
};
template <>
struct LayoutFor<double> {
    using type = PackedComplex<double, 2>;
};

}  // namespace

template <class T>
void MakeTwiddleTable(int32_t nw, int32_t* ip, T* w) {
    using L = lane_of_t<T>;
    ip[0] = nw;
    ip[1] = 1;
    if (nw > 2) {
        const int32_t nwh = nw >> 1;
        const L delta = Trig<L>::Step(nwh);
        w[0] = T(L(1));
        w[1] = T(L(0));
        w[nwh] = T(Trig<L>::Cos(delta, nwh));
        w[nwh + 1] = w[nwh];
        if (nwh > 2) {
            for (int32_t j = 2; j < nwh; j += 2) {
                const T x = T(Trig<L>::Cos(delta, j));
                const T y = T(Trig<L>::Sin(delta, j));
                w[j] = x;
                w[j + 1] = y;
                w[nw - j] = y;
                w[nw - j + 1] = x;
            }
            BitReverse<SplitComplex<T>, 0>(nw, ip + 2, AsLanes(w));
        }
    }
}

template <class T>
void MakeCosineTable(int32_t nc, int32_t* ip, T* c) {
    using L = lane_of_t<T>;
    ip[1] = nc;
    if (nc > 1) {
        const int32_t nch = nc >> 1;
        const L delta = Trig<L>::Step(nch);
        const L c0 = Trig<L>::Cos(delta, nch);
        c[0] = T(c0);
        c[nch] = T(L(0.5) * c0);
        for (int32_t j = 1; j < nch; j++) {
            c[j] = T(L(0.5) * Trig<L>::Cos(delta, j));
            c[nc - j] = T(L(0.5) * Trig<L>::Sin(delta, j));
        }
    }
}

namespace {

// Builds the tables of an n-point transform where they are missing or too
// small, in the sample type itself; gives their sizes.
template <class T>
void EnsureTables(int32_t n, int32_t* ip, T* w, int32_t& nw, int32_t& nc) {
    nw = ip[0];
    if (n > (nw << 2)) {
        nw = n >> 2;
        MakeTwiddleTable<T>(nw, ip, w);
    }
    nc = ip[1];
    if (n > (nc << 2)) {
        nc = n >> 2;
        MakeCosineTable<T>(nc, ip, w + nw);
    }
}

// The scratch array holds kRealFFTScratchSlack bytes beyond n values. Of its
// two starts that far apart, the transform takes the one whose
// distance from a, modulo 4 KiB, is nearer 2 KiB: its first and last stages
// read one array and write the other at equal offsets, and the processor
// would take loads and stores 4 KiB apart for the same address (its store
// forwarding compares the low 12 address bits) and stall.
template <class T>
T* ScratchApartFrom(T* scratch, const T* a) {
    if (scratch == nullptr) return nullptr;
    const uintptr_t d =
        (reinterpret_cast<uintptr_t>(scratch) - reinterpret_cast<uintptr_t>(a)) & 4095;
    if (d >= 1024 && d < 3072) return scratch;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(scratch) + kRealFFTScratchSlack);
}

}  // namespace

bool RealFFTAvx2Usable() { return kVectorUnits && SimdKernelsUsable(oxa::os::cpu_avx2); }

namespace {

// The choice of the vector units' kernels, made here: those units are built
// for their instructions and test nothing themselves (real_fft_kernels.h).
bool Avx512Usable() { return kVectorUnits && SimdKernelsUsable(oxa::os::cpu_avx512); }

// Whether the AVX-512 layouts take an n-point transform of pairs T: double
// pairs at every size; float pairs (eight values a vector, whose last stage
// needs runs of eight) from 64 points up, below which the AVX2 kernels run.
template <class T>
bool Avx512Takes(int32_t n) {
    return sizeof(lane_of_t<T>) == 8 || n >= 64;
}

}  // namespace

template <class T>
void RealDFT(int32_t n, int32_t direction, T* a, int32_t* ip, T* w, T* scratch) {
    int32_t nw = 0, nc = 0;
    EnsureTables(n, ip, w, nw, nc);
    if constexpr (std::is_same_v<T, double>) {
        if (RealFFTAvx2Usable()) return RealDFTDoubleAvx2(n, direction, a, ip, w, nw, nc);
    } else if constexpr (SampleTraits<T>::kLanes == 2) {
        if (Avx512Takes<T>(n) && Avx512Usable()) {
            return RealDFTPairAvx512<T>(n, direction, a, ip, w, nw, nc,
                                        ScratchApartFrom(scratch, a));
        }
        if (RealFFTAvx2Usable()) {
            return RealDFTPairAvx2<T>(n, direction, a, ip, w, nw, nc, ScratchApartFrom(scratch, a));
        }
    }
    RealDFTLayout<typename LayoutFor<T>::type>(n, direction, AsLanes(a), ip,
                                               AsLanes(static_cast<const T*>(w)), nw, nc);
}

namespace {

template <class T>
void ProductInverse(int32_t n, T* a, const T* kernel, bool realKernel, bool doubled, int32_t* ip,
                    T* w, T* scratch) {
    int32_t nw = 0, nc = 0;
    EnsureTables(n, ip, w, nw, nc);
    if constexpr (SampleTraits<T>::kLanes == 2) {
        if (Avx512Takes<T>(n) && Avx512Usable()) {
            return RealDFTProductInverseAvx512<T>(n, a, kernel, realKernel, doubled, ip, w, nw, nc,
                                                  ScratchApartFrom(scratch, a));
        }
    }
    if constexpr (std::is_same_v<T, double> || SampleTraits<T>::kLanes == 2) {
        if (RealFFTAvx2Usable()) {
            return RealDFTProductInverseAvx2<T>(n, a, kernel, realKernel, doubled, ip, w, nw, nc,
                                                ScratchApartFrom(scratch, a));
        }
    }
    ProductInverseLayout<typename LayoutFor<T>::type>(n, AsLanes(a), AsLanes(kernel), realKernel,
                                                      doubled, ip,
                                                      AsLanes(static_cast<const T*>(w)), nw, nc);
}

}  // namespace

template <class T>
void RealDFTDoubledInverse(int32_t n, T* a, const T* kernel, bool realKernel, int32_t* ip, T* w,
                           T* scratch) {
    ProductInverse(n, a, kernel, realKernel, true, ip, w, scratch);
}

template <class T>
void RealDFTProductInverse(int32_t n, T* a, const T* kernel, bool realKernel, int32_t* ip, T* w,
                           T* scratch) {
    ProductInverse(n, a, kernel, realKernel, false, ip, w, scratch);
}

// ---------------------------------------------------------------------------
// Objects and pools.

template <class T>
CRealFFT<T>* CRealFFT<T>::Create(int32_t bits) {
    void* mem = oxa::memory::sys_aligned_allocate(sizeof(CRealFFT), 16);
    if (mem == nullptr) return nullptr;
    auto* f = static_cast<CRealFFT*>(mem);
    f->bits = bits;
    f->n = int32_t{1} << bits;
    f->scale = static_cast<lane_t>(2.0 / f->n);
    f->next = nullptr;
    const int32_t ni = RealFFTWorkIndexCount(f->n);
    const int32_t nt = f->n / 2 > 0 ? f->n / 2 : 1;
    f->workIndices =
        static_cast<int32_t*>(oxa::memory::sys_aligned_allocate(sizeof(int32_t) * ni, 16));
    // Tables and scratch on cache lines, for the 512-bit kernels' loads.
    f->table = static_cast<T*>(oxa::memory::sys_aligned_allocate(sizeof(T) * nt, 64));
    // Only the pairs' kernels take a scratch array (to do the bit reversal
    // on the way rather than in a pass of its own).
    constexpr bool kScratch = SampleTraits<T>::kLanes == 2;
    f->scratch = nullptr;
    if (kScratch) {
        f->scratch = static_cast<T*>(
            oxa::memory::sys_aligned_allocate(sizeof(T) * f->n + kRealFFTScratchSlack, 64));
    }
    if (f->workIndices == nullptr || f->table == nullptr || (kScratch && f->scratch == nullptr)) {
        oxa::memory::sys_aligned_free(f->workIndices);
        oxa::memory::sys_aligned_free(f->table);
        oxa::memory::sys_aligned_free(f->scratch);
        oxa::memory::sys_aligned_free(f);
        return nullptr;
    }
    std::memset(f->workIndices, 0, sizeof(int32_t) * ni);
    return f;
}

template <class T>
void CRealFFT<T>::DestroyChain(CRealFFT* head) {
    while (head != nullptr) {
        CRealFFT* next = head->next;
        oxa::memory::sys_aligned_free(head->table);
        oxa::memory::sys_aligned_free(head->workIndices);
        oxa::memory::sys_aligned_free(head->scratch);
        oxa::memory::sys_aligned_free(head);
        head = next;
    }
}

namespace {

constexpr int kPoolLists = 31;

// Free lists of one sample type. The storage is static, so the pool works
// from program start; TeardownStatics empties it.
template <class T>
struct PoolState {
    oxa::threads::recursive_mutex mutex;  // guards heads
    CRealFFT<T>* heads[kPoolLists] = {};
};

template <class T>
PoolState<T>& Pool() {
    static PoolState<T> state;
    return state;
}

}  // namespace

template <class T>
CRealFFT<T>* CRealFFTPool<T>::Acquire(int32_t bits) {
    if (bits < 0 || bits >= kPoolLists) return nullptr;
    PoolState<T>& p = Pool<T>();
    p.mutex.lock();
    CRealFFT<T>* f = p.heads[bits];
    if (f != nullptr) {
        p.heads[bits] = f->next;
        f->next = nullptr;
    }
    p.mutex.unlock();
    if (f == nullptr) f = CRealFFT<T>::Create(bits);
    return f;
}

template <class T>
void CRealFFTPool<T>::Release(CRealFFT<T>* fft) {
    if (fft == nullptr) return;
    PoolState<T>& p = Pool<T>();
    p.mutex.lock();
    fft->next = p.heads[fft->bits];
    p.heads[fft->bits] = fft;
    p.mutex.unlock();
}

template <class T>
void CRealFFTPool<T>::Teardown() {
    PoolState<T>& p = Pool<T>();
    p.mutex.lock();
    for (auto& head : p.heads) {
        CRealFFT<T>::DestroyChain(head);
        head = nullptr;
    }
    p.mutex.unlock();
}

template <class T>
int32_t CRealFFTPool<T>::FreeCount(int32_t bits) {
    PoolState<T>& p = Pool<T>();
    p.mutex.lock();
    int32_t count = 0;
    for (CRealFFT<T>* f = p.heads[bits]; f != nullptr; f = f->next) ++count;
    p.mutex.unlock();
    return count;
}

#define OVIX_R8B_INSTANTIATE_FFT(T)                                                        \
    template void MakeTwiddleTable<T>(int32_t, int32_t*, T*);                              \
    template void MakeCosineTable<T>(int32_t, int32_t*, T*);                               \
    template void RealDFT<T>(int32_t, int32_t, T*, int32_t*, T*, T*);                      \
    template void RealDFTDoubledInverse<T>(int32_t, T*, const T*, bool, int32_t*, T*, T*); \
    template void RealDFTProductInverse<T>(int32_t, T*, const T*, bool, int32_t*, T*, T*); \
    template class CRealFFT<T>;                                                            \
    template class CRealFFTPool<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_INSTANTIATE_FFT)
#undef OVIX_R8B_INSTANTIATE_FFT

}  // namespace ovix::sfx::r8b
