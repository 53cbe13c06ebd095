/*
 * Designs low-pass FIR kernels, stores them as transformed spectra and shares them through one
 * reference-counted cache per sample type. A request walks the cache's list for a record with
 * identical parameters and, on a miss, builds one: windowed sinc taps, an optional minimum-phase
 * conversion, scaling, then a forward transform in place. Design work stays in double, and taps
 * narrow to the sample type only when written to the spectrum. Releasing a kernel only lowers its
 * use count; memory is freed by a later miss on a full cache or by the teardown, which must come
 * after the last use of any kernel.
 */
#include "resample/lowpass_kernel.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"

namespace ovix::OVIX_SFX_NS::r8b {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 125.0;
// The Bessel value at kKaiserBeta, which makes the window 1 at its centre; the two constants must
// change together.
constexpr double kKaiserI0Beta = 6.91355057666251e52;
// Added to magnitudes before the logarithm, so an empty bin gives about -36 instead of minus
// infinity.
constexpr double kLogFloor = 2.220446049250313e-16;  // 2^-52

// For v > 0, 1 << result is the smallest power of two above v: 7 gives 3 and 8 gives 4. Zero gives
// 0.
int32_t BinaryDigits(uint32_t v) {
    int32_t digits = 0;
    while (v != 0) {
        ++digits;
        v >>= 1;
    }
    return digits;
}

template <class T>
T Broadcast(double v) {
    return T(static_cast<lane_of_t<T>>(v));
}

// The cache of one sample type. Static storage, so it works from program
// start; TeardownStatics empties it.
template <class T>
struct CacheState {
    oxa::threads::recursive_mutex mutex;  // guards head, count and every record's next/users
    CLowPassKernel<T>* head = nullptr;
    int32_t count = 0;
};

template <class T>
CacheState<T>& Cache() {
    // Constructed on the first call, which the language makes thread-safe; each T has its own
    // list, count and lock.
    static CacheState<T> state;
    return state;
}

// Records are raw aligned memory, so no destructor runs. Acquire also calls this after a failed
// Build, when spectrum is null.
template <class T>
void DestroyRecord(CLowPassKernel<T>* k) {
    oxa::memory::sys_aligned_free(k->spectrum);
    oxa::memory::sys_aligned_free(k);
}

}  // namespace

// Stateful: call number c, counted from 0, returns the weight at distance c from the centre, so
// each run of taps needs a fresh state. With halfLength 2.5, the third call has r = 0.8 and q =
// 0.36, giving I0(0.6 beta) / I0(beta).
double KaiserWindow(void* state, int32_t /*selector*/) {
    auto* s = static_cast<SKaiserWindowState*>(state);
    const double r = s->counter / s->halfLength;
    s->counter += 1;
    const double q = 1.0 - r * r;
    // Beyond the half length the root would be NaN; the window is zero there.
    if (q < 0) return 0.0;
    return ovix::sfx::r8b::BesselI0(s->beta * std::sqrt(q)) / s->i0Beta;
}

// Replaces the taps with minimum-phase ones of the same magnitude response, by way of the
// cepstrum: the log magnitudes determine the phase. The result is cut to the first n taps and
// keeps the inverse transform's gain of m/2, which Build removes when it divides by the sum.
void MakeMinimumPhase(double* taps, int32_t n, int32_t multiplier, double* delay) {
    // The transform holds at least multiplier * n points, the padding that limits wrap-around in
    // the cepstrum. For n = 101 and multiplier 3, 302 has 9 digits, so m = 512.
    const int32_t bits = BinaryDigits(static_cast<uint32_t>(multiplier * n - 1));
    const int32_t m = int32_t{1} << bits;
    CRealFFTHolder<double> fft(bits);
    auto* work = static_cast<double*>(oxa::memory::sys_aligned_allocate(sizeof(double) * m, 16));
    auto* mag =
        static_cast<double*>(oxa::memory::sys_aligned_allocate(sizeof(double) * (m / 2 + 1), 16));
    if (!fft || work == nullptr || mag == nullptr) {
        // Without memory the kernel stays linear phase; its delay is its centre.
        oxa::memory::sys_aligned_free(work);
        oxa::memory::sys_aligned_free(mag);
        if (delay != nullptr) *delay = (n - 1) / 2.0;
        return;
    }
    std::memcpy(work, taps, sizeof(double) * n);
    std::memset(work + n, 0, sizeof(double) * (m - n));

    fft->Forward(work);
    // The first two entries of the packed spectrum are the real bins 0 and m/2. Their signs are
    // kept in mag and return with them below; all magnitudes are saved because work is overwritten
    // with logarithms.
    mag[0] = work[0];
    mag[m / 2] = work[1];
    work[0] = std::log(std::fabs(work[0]) + kLogFloor);
    work[1] = std::log(std::fabs(work[1]) + kLogFloor);
    for (int32_t k = 1; k < m / 2; ++k) {
        const double re = work[2 * k], im = work[2 * k + 1];
        mag[k] = std::sqrt(re * re + im * im);
        work[2 * k] = std::log(mag[k] + kLogFloor);
        work[2 * k + 1] = 0.0;
    }

    fft->Inverse(work);  // the real cepstrum, (m/2) times
    const double scale = fft->scale;
    // The cepstrum is even. Keeping the first half, negating the second and clearing the two
    // self-mirrored points makes it odd, so its transform is purely imaginary and holds each bin's
    // phase.
    work[0] = 0.0;
    for (int32_t i = 1; i < m / 2; ++i) work[i] *= scale;
    work[m / 2] = 0.0;
    for (int32_t i = m / 2 + 1; i < m; ++i) work[i] *= -scale;

    fft->Forward(work);  // odd entries: the minimum-phase phases
    work[0] = mag[0];
    work[1] = mag[m / 2];
    for (int32_t k = 1; k < m / 2; ++k) {
        const double phi = work[2 * k + 1];
        work[2 * k] = mag[k] * std::cos(phi);
        work[2 * k + 1] = mag[k] * std::sin(phi);
    }
    fft->Inverse(work);
    std::memcpy(taps, work, sizeof(double) * n);

    ovix::sfx::r8b::MeasureGroupDelay(taps, n, nullptr, nullptr, delay, 0.0);
    oxa::memory::sys_aligned_free(work);
    oxa::memory::sys_aligned_free(mag);
}

// Expects a zeroed record with its key fields filled in. Failure is reported only by spectrum
// staying null, which Acquire checks.
template <class T>
void CLowPassKernel<T>::Build(CLowPassKernel* k) {
    const ovix::sfx::r8b::SLowPassDesign d =
        ovix::sfx::r8b::DesignLowPass(k->transitionBand, k->attenuation);
    // The length is always odd, so there is a centre tap. A lengthFactor of 41.4 at cutoff 0.5
    // gives halfLength 20.7, half 20 and 41 taps; the window still uses the unrounded 20.7.
    const double halfLength = d.lengthFactor / (4.0 * k->cutoff);
    const int32_t half = static_cast<int32_t>(std::floor(halfLength));
    k->length = 2 * half + 1;
    const double omega = kPi * (1.0 - d.cutoffShift) * k->cutoff;
    // 2^bits is at least the length, and the transform is twice that, leaving room for a block of
    // 2^bits samples without wrap-around: 41 taps give bits 6 and n = 128. A single tap would give
    // 0 bits, hence the minimum of 1.
    const int32_t bits = half == 0 ? 1 : BinaryDigits(static_cast<uint32_t>(2 * half));
    k->bits = bits;
    const int32_t n = int32_t{1} << (bits + 1);

    auto* taps = static_cast<double*>(oxa::memory::sys_aligned_allocate(sizeof(double) * n, 16));
    if (taps == nullptr) return;
    std::memset(taps, 0, sizeof(double) * n);
    ovix::sfx::r8b::SWindowedSincRecord rec;
    rec.Init(halfLength, half, 0.0, omega, std::fabs(d.power));
    SKaiserWindowState kaiser{0, kKaiserBeta, kKaiserI0Beta, halfLength};
    ovix::sfx::r8b::GenerateWindowedSinc(rec, taps, KaiserWindow, &kaiser, 0);

    if (k->phase != 0) {
        k->zeroPhase = 0;
        double delay = 0.0;
        MakeMinimumPhase(taps, k->length, 3, &delay);
        // Splits the measured delay into whole samples and a remainder: 12.75 becomes 12 and 0.75.
        k->delay = static_cast<int32_t>(delay);
        k->fractionalDelay = delay - k->delay;
    } else {
        k->zeroPhase = 1;
        k->delay = half;
        k->fractionalDelay = 0.0;
    }

    CRealFFTHolder<T> fft(bits + 1);
    // On cache lines: the 512-bit transforms read it a line at a time.
    k->spectrum = static_cast<T*>(oxa::memory::sys_aligned_allocate(sizeof(T) * n, 64));
    if (!fft || k->spectrum == nullptr) {
        oxa::memory::sys_aligned_free(k->spectrum);
        k->spectrum = nullptr;
        oxa::memory::sys_aligned_free(taps);
        return;
    }
    // The sum is the gain at zero frequency; dividing by it makes that gain k->gain. The
    // transform's scale is folded in as well.
    double sum = 0.0;
    for (int32_t i = 0; i < k->length; ++i) sum += taps[i];
    // The branches below are equal in exact arithmetic but round differently, so merging them
    // would change the low bits of the spectra.
    constexpr bool kFloatPairs = !kWideBuild && std::is_same_v<T, oxa::math::vfloat_x2_t>;
    if ((!kWideBuild && std::is_same_v<T, float>) || (kFloatPairs && k->singleLaneScaling)) {
        // The 32-bit build's float kernels: gain and transform scale, then
        // the reciprocal of the sum, each as a double product.
        const double gainScale = k->gain * static_cast<double>(fft->scale);
        const double inverse = 1.0 / sum;
        for (int32_t i = 0; i < k->length; ++i) taps[i] = taps[i] * gainScale * inverse;
    } else if constexpr (kFloatPairs) {
        // Its two-lane kernels form gain x scale in single precision; the
        // linear-phase one divides that by the sum in single precision too.
        const float gainScale = static_cast<float>(k->gain) * fft->scale;
        if (k->zeroPhase) {
            const float factor = gainScale / static_cast<float>(sum);
            for (int32_t i = 0; i < k->length; ++i) taps[i] *= static_cast<double>(factor);
        } else {
            const double inverse = 1.0 / sum;
            for (int32_t i = 0; i < k->length; ++i)
                taps[i] = taps[i] * static_cast<double>(gainScale) * inverse;
        }
    } else {
        const double factor = k->gain * static_cast<double>(fft->scale) / sum;
        for (int32_t i = 0; i < k->length; ++i) taps[i] *= factor;
    }

    if (k->zeroPhase) {
        // Centre tap at 0, the left half wrapped to the end: a real spectrum.
        for (int32_t i = 0; i < n; ++i) k->spectrum[i] = Broadcast<T>(0.0);
        for (int32_t i = 0; i <= half; ++i) k->spectrum[i] = Broadcast<T>(taps[half + i]);
        // The linear-phase taps are symmetric, so the right half serves both sides. With half = 2
        // and n = 16, taps 2, 3, 4 go to 0, 1, 2, and taps 3, 4 again to 15, 14.
        for (int32_t i = 1; i <= half; ++i) k->spectrum[n - i] = Broadcast<T>(taps[half + i]);
    } else {
        for (int32_t i = 0; i < n; ++i)
            k->spectrum[i] = Broadcast<T>(i < k->length ? taps[i] : 0.0);
    }
    fft->Forward(k->spectrum);
    oxa::memory::sys_aligned_free(taps);
}

// Returns a kernel with one use counted for the caller, to be given back through Release, or null
// when memory runs out. The lock is held through Build, so two threads asking for the same new
// kernel build it once.
template <class T>
CLowPassKernel<T>* CLowPassKernelCache<T>::Acquire(int32_t phase, double cutoff,
                                                   double transitionBand, double attenuation,
                                                   double gain, bool singleLaneScaling) {
    // Only the 32-bit build's two-lane kernels scale apart from their lanes.
    if constexpr (kWideBuild || !std::is_same_v<T, oxa::math::vfloat_x2_t>)
        singleLaneScaling = false;
    const uint8_t scaling = singleLaneScaling ? 1 : 0;
    CacheState<T>& c = Cache<T>();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> lock(c.mutex);
    // Exact comparison: parameters that differ in the last bit get their own record.
    auto matches = [&](const CLowPassKernel<T>* k) {
        return k->cutoff == cutoff && k->transitionBand == transitionBand &&
               k->attenuation == attenuation && k->phase == phase && k->gain == gain &&
               k->singleLaneScaling == scaling;
    };
    CLowPassKernel<T>* prev = nullptr;
    CLowPassKernel<T>* k = c.head;
    while (k != nullptr && !matches(k)) {
        // Reached only at the tail without a match. With A, B, C at the threshold, an unused C is
        // freed and the new record takes its place; a C in use moves to the head and the list
        // grows past the threshold. One record at most is dropped per miss.
        if (k->next == nullptr && c.count >= kEvictionThreshold) {
            // The least recently requested record: dropped when unused, else
            // moved to the head so the next miss looks at another one.
            if (prev != nullptr) {
                prev->next = nullptr;
                if (k->users == 0) {
                    DestroyRecord(k);
                    --c.count;
                } else {
                    k->next = c.head;
                    c.head = k;
                }
            }
            k = nullptr;
            break;
        }
        prev = k;
        k = k->next;
    }
    if (k != nullptr) {
        ++k->users;
        // A hit moves to the head, which keeps the list in order of last request; a null prev
        // means it is there already.
        if (prev != nullptr) {
            prev->next = k->next;
            k->next = c.head;
            c.head = k;
        }
        return k;
    }
    auto* rec = static_cast<CLowPassKernel<T>*>(
        oxa::memory::sys_aligned_allocate(sizeof(CLowPassKernel<T>), 16));
    if (rec == nullptr) return nullptr;
    // Clears spectrum and next, which the failure check and the list rely on.
    std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
    rec->cutoff = cutoff;
    rec->transitionBand = transitionBand;
    rec->attenuation = attenuation;
    rec->phase = phase;
    rec->gain = gain;
    rec->singleLaneScaling = scaling;
    rec->users = 1;
    CLowPassKernel<T>::Build(rec);
    // The record is not linked or counted yet, so it can be freed without touching the list.
    if (rec->spectrum == nullptr) {
        DestroyRecord(rec);
        return nullptr;
    }
    ++c.count;
    rec->next = c.head;
    c.head = rec;
    return rec;
}

// The record stays cached for later requests even at zero users. Each Acquire needs exactly one
// Release: an extra one could let a miss free a kernel still in use.
template <class T>
void CLowPassKernelCache<T>::Release(CLowPassKernel<T>* kernel) {
    if (kernel == nullptr) return;
    CacheState<T>& c = Cache<T>();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> lock(c.mutex);
    --kernel->users;
}

// Frees every record whatever its use count, so pointers from Acquire are dangling afterwards. The
// emptied cache can be filled again.
template <class T>
void CLowPassKernelCache<T>::Teardown() {
    CacheState<T>& c = Cache<T>();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> lock(c.mutex);
    while (c.head != nullptr) {
        CLowPassKernel<T>* next = c.head->next;
        DestroyRecord(c.head);
        c.head = next;
    }
    c.count = 0;
}

template <class T>
int32_t CLowPassKernelCache<T>::Count() {
    CacheState<T>& c = Cache<T>();
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> lock(c.mutex);
    return c.count;
}

void SetupStatics() {
    // The pools and caches live in static storage and are usable from
    // program start; a set-up after a teardown finds them empty.
}

// Names each sample type by hand, so a type added to the instantiation list below needs its pool
// and cache emptied here too.
void TeardownStatics() {
    CRealFFTPool<double>::Teardown();
    CLowPassKernelCache<double>::Teardown();
    CRealFFTPool<float>::Teardown();
    CLowPassKernelCache<float>::Teardown();
    CRealFFTPool<oxa::math::vfloat_x2_t>::Teardown();
    CLowPassKernelCache<oxa::math::vfloat_x2_t>::Teardown();
    CRealFFTPool<oxa::math::vfloat64_x2_t>::Teardown();
    CLowPassKernelCache<oxa::math::vfloat64_x2_t>::Teardown();
}

#define OVIX_R8B_INSTANTIATE_KERNEL(T) \
    template struct CLowPassKernel<T>; \
    template class CLowPassKernelCache<T>;
// The template members are defined in this source file, so other units can link only against the
// types instantiated here.
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_INSTANTIATE_KERNEL)
#undef OVIX_R8B_INSTANTIATE_KERNEL

}  // namespace ovix::OVIX_SFX_NS::r8b
