#include "resample/real_fft.h"

#include <cmath>
#include <cstring>
#include <new>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "resample/lane_vector.h"

namespace ovix::OVIX_SFX_NS::r8b {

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

// ---------------------------------------------------------------------------
// Bit-reversal permutation of n/2 complex values; the offsets go into ip.
template <class T, int kN>
inline void BitReverse(int32_t n_, int32_t* ip, T* a) {
    const int32_t n = kN ? kN : n_;
    ip[0] = 0;
    int32_t l = n;
    int32_t m = 1;
    while ((m << 3) < l) {
        l >>= 1;
        for (int32_t j = 0; j < m; j++) ip[m + j] = ip[j] + l;
        m <<= 1;
    }
    const int32_t m2 = 2 * m;
    auto swap = [a](int32_t j1, int32_t k1) {
        T xr = a[j1], xi = a[j1 + 1];
        a[j1] = a[k1];
        a[j1 + 1] = a[k1 + 1];
        a[k1] = xr;
        a[k1 + 1] = xi;
    };
    if ((m << 3) == l) {
        for (int32_t k = 0; k < m; k++) {
            for (int32_t j = 0; j < k; j++) {
                int32_t j1 = 2 * j + ip[k];
                int32_t k1 = 2 * k + ip[j];
                swap(j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap(j1, k1);
                j1 += m2;
                k1 -= m2;
                swap(j1, k1);
                j1 += m2;
                k1 += 2 * m2;
                swap(j1, k1);
            }
            const int32_t j1 = 2 * k + m2 + ip[k];
            swap(j1, j1 + m2);
        }
    } else {
        for (int32_t k = 1; k < m; k++) {
            for (int32_t j = 0; j < k; j++) {
                int32_t j1 = 2 * j + ip[k];
                int32_t k1 = 2 * k + ip[j];
                swap(j1, k1);
                j1 += m2;
                k1 += m2;
                swap(j1, k1);
            }
        }
    }
}

// First radix-4 stage over blocks of 16 values.
template <class T, int kN>
inline void FirstStage(int32_t n_, T* a, const T* w) {
    const int32_t n = kN ? kN : n_;
    const T two = Splat<T>(2.0);
    T x0r = a[0] + a[2];
    T x0i = a[1] + a[3];
    T x1r = a[0] - a[2];
    T x1i = a[1] - a[3];
    T x2r = a[4] + a[6];
    T x2i = a[5] + a[7];
    T x3r = a[4] - a[6];
    T x3i = a[5] - a[7];
    a[0] = x0r + x2r;
    a[1] = x0i + x2i;
    a[4] = x0r - x2r;
    a[5] = x0i - x2i;
    a[2] = x1r - x3i;
    a[3] = x1i + x3r;
    a[6] = x1r + x3i;
    a[7] = x1i - x3r;
    T wk1r = w[2];
    x0r = a[8] + a[10];
    x0i = a[9] + a[11];
    x1r = a[8] - a[10];
    x1i = a[9] - a[11];
    x2r = a[12] + a[14];
    x2i = a[13] + a[15];
    x3r = a[12] - a[14];
    x3i = a[13] - a[15];
    a[8] = x0r + x2r;
    a[9] = x0i + x2i;
    a[12] = x2i - x0i;
    a[13] = x0r - x2r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[10] = wk1r * (x0r - x0i);
    a[11] = wk1r * (x0r + x0i);
    x0r = x3i + x1r;
    x0i = x3r - x1i;
    a[14] = wk1r * (x0i - x0r);
    a[15] = wk1r * (x0i + x0r);
    int32_t k1 = 0;
    for (int32_t j = 16; j < n; j += 16) {
        k1 += 2;
        const int32_t k2 = 2 * k1;
        const T wk2r = w[k1];
        const T wk2i = w[k1 + 1];
        wk1r = w[k2];
        T wk1i = w[k2 + 1];
        T wk3r = wk1r - two * wk2i * wk1i;
        T wk3i = two * wk2i * wk1r - wk1i;
        x0r = a[j] + a[j + 2];
        x0i = a[j + 1] + a[j + 3];
        x1r = a[j] - a[j + 2];
        x1i = a[j + 1] - a[j + 3];
        x2r = a[j + 4] + a[j + 6];
        x2i = a[j + 5] + a[j + 7];
        x3r = a[j + 4] - a[j + 6];
        x3i = a[j + 5] - a[j + 7];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        x0r = x0r - x2r;
        x0i = x0i - x2i;
        a[j + 4] = wk2r * x0r - wk2i * x0i;
        a[j + 5] = wk2r * x0i + wk2i * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j + 2] = wk1r * x0r - wk1i * x0i;
        a[j + 3] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j + 6] = wk3r * x0r - wk3i * x0i;
        a[j + 7] = wk3r * x0i + wk3i * x0r;
        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - two * wk2r * wk1i;
        wk3i = two * wk2r * wk1r - wk1i;
        x0r = a[j + 8] + a[j + 10];
        x0i = a[j + 9] + a[j + 11];
        x1r = a[j + 8] - a[j + 10];
        x1i = a[j + 9] - a[j + 11];
        x2r = a[j + 12] + a[j + 14];
        x2i = a[j + 13] + a[j + 15];
        x3r = a[j + 12] - a[j + 14];
        x3i = a[j + 13] - a[j + 15];
        a[j + 8] = x0r + x2r;
        a[j + 9] = x0i + x2i;
        x0r = x0r - x2r;
        x0i = x0i - x2i;
        a[j + 12] = -wk2i * x0r - wk2r * x0i;
        a[j + 13] = -wk2i * x0i + wk2r * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j + 10] = wk1r * x0r - wk1i * x0i;
        a[j + 11] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j + 14] = wk3r * x0r - wk3i * x0i;
        a[j + 15] = wk3r * x0i + wk3i * x0r;
    }
}

// A middle radix-4 stage of span l.
template <class T, int kN>
inline void MiddleStage(int32_t n_, int32_t l, T* a, const T* w) {
    const int32_t n = kN ? kN : n_;
    const T two = Splat<T>(2.0);
    const int32_t m = l << 2;
    for (int32_t j = 0; j < l; j += 2) {
        const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
        const T x0r = a[j] + a[j1];
        const T x0i = a[j + 1] + a[j1 + 1];
        const T x1r = a[j] - a[j1];
        const T x1i = a[j + 1] - a[j1 + 1];
        const T x2r = a[j2] + a[j3];
        const T x2i = a[j2 + 1] + a[j3 + 1];
        const T x3r = a[j2] - a[j3];
        const T x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        a[j2] = x0r - x2r;
        a[j2 + 1] = x0i - x2i;
        a[j1] = x1r - x3i;
        a[j1 + 1] = x1i + x3r;
        a[j3] = x1r + x3i;
        a[j3 + 1] = x1i - x3r;
    }
    T wk1r = w[2];
    for (int32_t j = m; j < l + m; j += 2) {
        const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
        T x0r = a[j] + a[j1];
        T x0i = a[j + 1] + a[j1 + 1];
        const T x1r = a[j] - a[j1];
        const T x1i = a[j + 1] - a[j1 + 1];
        const T x2r = a[j2] + a[j3];
        const T x2i = a[j2 + 1] + a[j3 + 1];
        const T x3r = a[j2] - a[j3];
        const T x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        a[j2] = x2i - x0i;
        a[j2 + 1] = x0r - x2r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j1] = wk1r * (x0r - x0i);
        a[j1 + 1] = wk1r * (x0r + x0i);
        x0r = x3i + x1r;
        x0i = x3r - x1i;
        a[j3] = wk1r * (x0i - x0r);
        a[j3 + 1] = wk1r * (x0i + x0r);
    }
    int32_t k1 = 0;
    const int32_t m2 = 2 * m;
    for (int32_t k = m2; k < n; k += m2) {
        k1 += 2;
        const int32_t k2 = 2 * k1;
        const T wk2r = w[k1];
        const T wk2i = w[k1 + 1];
        wk1r = w[k2];
        T wk1i = w[k2 + 1];
        T wk3r = wk1r - two * wk2i * wk1i;
        T wk3i = two * wk2i * wk1r - wk1i;
        for (int32_t j = k; j < l + k; j += 2) {
            const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            T x0r = a[j] + a[j1];
            T x0i = a[j + 1] + a[j1 + 1];
            const T x1r = a[j] - a[j1];
            const T x1i = a[j + 1] - a[j1 + 1];
            const T x2r = a[j2] + a[j3];
            const T x2i = a[j2 + 1] + a[j3 + 1];
            const T x3r = a[j2] - a[j3];
            const T x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            x0r = x0r - x2r;
            x0i = x0i - x2i;
            a[j2] = wk2r * x0r - wk2i * x0i;
            a[j2 + 1] = wk2r * x0i + wk2i * x0r;
            x0r = x1r - x3i;
            x0i = x1i + x3r;
            a[j1] = wk1r * x0r - wk1i * x0i;
            a[j1 + 1] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;
            x0i = x1i - x3r;
            a[j3] = wk3r * x0r - wk3i * x0i;
            a[j3 + 1] = wk3r * x0i + wk3i * x0r;
        }
        wk1r = w[k2 + 2];
        wk1i = w[k2 + 3];
        wk3r = wk1r - two * wk2r * wk1i;
        wk3i = two * wk2r * wk1r - wk1i;
        for (int32_t j = k + m; j < l + (k + m); j += 2) {
            const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            T x0r = a[j] + a[j1];
            T x0i = a[j + 1] + a[j1 + 1];
            const T x1r = a[j] - a[j1];
            const T x1i = a[j + 1] - a[j1 + 1];
            const T x2r = a[j2] + a[j3];
            const T x2i = a[j2 + 1] + a[j3 + 1];
            const T x3r = a[j2] - a[j3];
            const T x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            x0r = x0r - x2r;
            x0i = x0i - x2i;
            a[j2] = -wk2i * x0r - wk2r * x0i;
            a[j2 + 1] = -wk2i * x0i + wk2r * x0r;
            x0r = x1r - x3i;
            x0i = x1i + x3r;
            a[j1] = wk1r * x0r - wk1i * x0i;
            a[j1 + 1] = wk1r * x0i + wk1i * x0r;
            x0r = x1r + x3i;
            x0i = x1i - x3r;
            a[j3] = wk3r * x0r - wk3i * x0i;
            a[j3 + 1] = wk3r * x0i + wk3i * x0r;
        }
    }
}

// Complex FFT of n/2 values; `conjugate` negates the imaginary part of every
// result of the last stage (the inverse direction).
template <class T, int kN, bool kConjugate>
inline void ComplexFFT(int32_t n_, T* a, const T* w) {
    const int32_t n = kN ? kN : n_;
    int32_t l = 2;
    if (n > 8) {
        FirstStage<T, kN>(n, a, w);
        l = 8;
        while ((l << 2) < n) {
            MiddleStage<T, kN>(n, l, a, w);
            l <<= 2;
        }
    }
    if ((l << 2) == n) {
        for (int32_t j = 0; j < l; j += 2) {
            const int32_t j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            T x0r, x0i, x1r, x1i;
            x0r = a[j] + a[j1];
            x1r = a[j] - a[j1];
            if constexpr (kConjugate) {
                x0i = -a[j + 1] - a[j1 + 1];
                x1i = -a[j + 1] + a[j1 + 1];
            } else {
                x0i = a[j + 1] + a[j1 + 1];
                x1i = a[j + 1] - a[j1 + 1];
            }
            const T x2r = a[j2] + a[j3];
            const T x2i = a[j2 + 1] + a[j3 + 1];
            const T x3r = a[j2] - a[j3];
            const T x3i = a[j2 + 1] - a[j3 + 1];
            a[j] = x0r + x2r;
            a[j2] = x0r - x2r;
            a[j1] = x1r - x3i;
            a[j3] = x1r + x3i;
            if constexpr (kConjugate) {
                a[j + 1] = x0i - x2i;
                a[j2 + 1] = x0i + x2i;
                a[j1 + 1] = x1i - x3r;
                a[j3 + 1] = x1i + x3r;
            } else {
                a[j + 1] = x0i + x2i;
                a[j2 + 1] = x0i - x2i;
                a[j1 + 1] = x1i + x3r;
                a[j3 + 1] = x1i - x3r;
            }
        }
    } else {
        for (int32_t j = 0; j < l; j += 2) {
            const int32_t j1 = j + l;
            const T x0r = a[j] - a[j1];
            if constexpr (kConjugate) {
                const T x0i = -a[j + 1] + a[j1 + 1];
                a[j] = a[j] + a[j1];
                a[j + 1] = -a[j + 1] - a[j1 + 1];
                a[j1] = x0r;
                a[j1 + 1] = x0i;
            } else {
                const T x0i = a[j + 1] - a[j1 + 1];
                a[j] = a[j] + a[j1];
                a[j + 1] = a[j + 1] + a[j1 + 1];
                a[j1] = x0r;
                a[j1 + 1] = x0i;
            }
        }
    }
}

template <class T, int kN>
inline void RealSplitForward(int32_t n_, T* a, int32_t nc, const T* c) {
    const int32_t n = kN ? kN : n_;
    const T half = Splat<T>(0.5);
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2) {
        const int32_t k = n - j;
        kk += ks;
        const T wkr = half - c[nc - kk];
        const T wki = c[kk];
        const T xr = a[j] - a[k];
        const T xi = a[j + 1] + a[k + 1];
        const T yr = wkr * xr - wki * xi;
        const T yi = wkr * xi + wki * xr;
        a[j] = a[j] - yr;
        a[j + 1] = a[j + 1] - yi;
        a[k] = a[k] + yr;
        a[k + 1] = a[k + 1] - yi;
    }
}

template <class T, int kN>
inline void RealSplitInverse(int32_t n_, T* a, int32_t nc, const T* c) {
    const int32_t n = kN ? kN : n_;
    const T half = Splat<T>(0.5);
    a[1] = -a[1];
    const int32_t m = n >> 1;
    const int32_t ks = 2 * nc / m;
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2) {
        const int32_t k = n - j;
        kk += ks;
        const T wkr = half - c[nc - kk];
        const T wki = c[kk];
        const T xr = a[j] - a[k];
        const T xi = a[j + 1] + a[k + 1];
        const T yr = wkr * xr + wki * xi;
        const T yi = wkr * xi - wki * xr;
        a[j] = a[j] - yr;
        a[j + 1] = yi - a[j + 1];
        a[k] = a[k] + yr;
        a[k + 1] = yi - a[k + 1];
    }
    a[m + 1] = -a[m + 1];
}

// The transform proper, on tables already built; T may be the register view
// of a pair (lane_vector.h), which gives the same bits lane by lane.
template <class T, int kN>
void RealDFTKernel(int32_t n_, int32_t direction, T* a, int32_t* ip, const T* w, int32_t nw,
                   int32_t nc) {
    const int32_t n = kN ? kN : n_;
    if (direction >= 0) {
        if (n > 4) {
            BitReverse<T, kN>(n, ip + 2, a);
            ComplexFFT<T, kN, false>(n, a, w);
            RealSplitForward<T, kN>(n, a, nc, w + nw);
        } else if (n == 4) {
            ComplexFFT<T, kN, false>(n, a, w);
        }
        const T xi = a[0] - a[1];
        a[0] = a[0] + a[1];
        a[1] = xi;
    } else {
        a[1] = Splat<T>(0.5) * (a[0] - a[1]);
        a[0] = a[0] - a[1];
        if (n > 4) {
            RealSplitInverse<T, kN>(n, a, nc, w + nw);
            BitReverse<T, kN>(n, ip + 2, a);
            ComplexFFT<T, kN, true>(n, a, w);
        } else if (n == 4) {
            ComplexFFT<T, kN, false>(n, a, w);
        }
    }
}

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
            BitReverse<T, 0>(nw, ip + 2, w);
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

template <class T>
void RealDFT(int32_t n, int32_t direction, T* a, int32_t* ip, T* w) {
    // Tables first, built lazily in the sample type itself.
    int32_t nw = ip[0];
    if (n > (nw << 2)) {
        nw = n >> 2;
        MakeTwiddleTable<T>(nw, ip, w);
    }
    int32_t nc = ip[1];
    if (n > (nc << 2)) {
        nc = n >> 2;
        MakeCosineTable<T>(nc, ip, w + nw);
    }
    using V = lane_vector_t<T>;
    V* av = AsLanes(a);
    const V* wv = AsLanes(static_cast<const T*>(w));
    switch (n) {
        case 64:
            return RealDFTKernel<V, 64>(n, direction, av, ip, wv, nw, nc);
        case 128:
            return RealDFTKernel<V, 128>(n, direction, av, ip, wv, nw, nc);
        case 256:
            return RealDFTKernel<V, 256>(n, direction, av, ip, wv, nw, nc);
        case 512:
            return RealDFTKernel<V, 512>(n, direction, av, ip, wv, nw, nc);
        case 1024:
            return RealDFTKernel<V, 1024>(n, direction, av, ip, wv, nw, nc);
        case 2048:
            return RealDFTKernel<V, 2048>(n, direction, av, ip, wv, nw, nc);
        case 4096:
            return RealDFTKernel<V, 4096>(n, direction, av, ip, wv, nw, nc);
        case 8192:
            return RealDFTKernel<V, 8192>(n, direction, av, ip, wv, nw, nc);
        default:
            return RealDFTKernel<V, 0>(n, direction, av, ip, wv, nw, nc);
    }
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
    f->table = static_cast<T*>(oxa::memory::sys_aligned_allocate(sizeof(T) * nt, 16));
    if (f->workIndices == nullptr || f->table == nullptr) {
        oxa::memory::sys_aligned_free(f->workIndices);
        oxa::memory::sys_aligned_free(f->table);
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

#define OVIX_R8B_INSTANTIATE_FFT(T)                               \
    template void MakeTwiddleTable<T>(int32_t, int32_t*, T*);     \
    template void MakeCosineTable<T>(int32_t, int32_t*, T*);      \
    template void RealDFT<T>(int32_t, int32_t, T*, int32_t*, T*); \
    template class CRealFFT<T>;                                   \
    template class CRealFFTPool<T>;
OVIX_R8B_FOR_EACH_SAMPLE_TYPE(OVIX_R8B_INSTANTIATE_FFT)
#undef OVIX_R8B_INSTANTIATE_FFT

}  // namespace ovix::OVIX_SFX_NS::r8b
