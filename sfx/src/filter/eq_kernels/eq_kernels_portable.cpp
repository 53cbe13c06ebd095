// The equaliser kernels for any processor: two-lane double vectors, fused
// multiply-adds through std::fma (an instruction where the target has one,
// the C library's exact routine elsewhere).
#include <cmath>
#include <cstring>
#include <type_traits>

#include "filter/eq_kernels/eq_cascade_impl.h"

namespace ovix::sfx::filter::eq_detail {
namespace {

// Supplies the vector operations that MakeEqKernelTable takes as its policy. Arithmetic stays in
// double for float samples too, since LoadLanes widens and StoreLanes narrows.
struct PortableMath {
    typedef double v2 __attribute__((vector_size(16)));
    struct v4 {
        v2 lo, hi;  // first pair, second pair
    };

    template <unsigned W>
    using Pack = std::conditional_t<W == 2, v2, v4>;

    template <unsigned W>
    static Pack<W> Load(const double* p) {
        // memcpy puts no alignment demand on p. For v4 it fills lo from the first two doubles and
        // hi from the next two.
        Pack<W> r;
        std::memcpy(&r, p, sizeof r);
        return r;
    }
    static void Store(double* p, const v2& v) { std::memcpy(p, &v, sizeof v); }
    static void Store(double* p, const v4& v) { std::memcpy(p, &v, sizeof v); }

    static v2 Mul(v2 a, v2 b) { return a * b; }
    static v4 Mul(const v4& a, const v4& b) { return {a.lo * b.lo, a.hi * b.hi}; }
    static v2 Add(v2 a, v2 b) { return a + b; }
    static v4 Add(const v4& a, const v4& b) { return {a.lo + b.lo, a.hi + b.hi}; }
    static v2 Fma(v2 a, v2 b, v2 c) {
        // std::fma rounds once. Writing a * b + c could round twice and break bit equality with
        // the FMA set.
        return v2{std::fma(a[0], b[0], c[0]), std::fma(a[1], b[1], c[1])};
    }
    static v4 Fma(const v4& a, const v4& b, const v4& c) {
        return {Fma(a.lo, b.lo, c.lo), Fma(a.hi, b.hi, c.hi)};
    }

    template <unsigned W, int Live, class S>
    static Pack<W> LoadLanes(S* const* channels, int32_t i) {
        // The zero fill matters when Live < W: with W = 4 and Live = 3, lane 3 computes on 0.0 and
        // channels[3] is never read.
        alignas(32) double lanes[W] = {};
        for (int l = 0; l < Live; ++l) lanes[l] = static_cast<double>(channels[l][i]);
        return Load<W>(lanes);
    }
    template <unsigned W, int Live, class S>
    static void StoreLanes(S* const* channels, int32_t i, const Pack<W>& x) {
        alignas(32) double lanes[W];
        Store(lanes, x);
        // Only the first Live lanes go back, so channels needs just Live valid pointers.
        for (int l = 0; l < Live; ++l) channels[l][i] = static_cast<S>(lanes[l]);
    }
};

constexpr EqKernelTable kPortableKernels = MakeEqKernelTable<PortableMath, double>();
constexpr EqFloatKernelTable kPortableFloatKernels = MakeEqKernelTable<PortableMath, float>();

}  // namespace

EqKernelSetTables PortableEqKernels() { return {&kPortableKernels, &kPortableFloatKernels}; }

}  // namespace ovix::sfx::filter::eq_detail
