// Register views of the resampling sample types for the hot loops.
//
// A two-lane pair (oxa::math::vfloat64_x2_t, oxa::math::vfloat_x2_t) is
// operated on as one compiler vector, so that every lane-wise sum and product
// is one vector instruction rather than two scalar ones. Each lane still
// sees exactly the operation the scalar type would: results are the same bits
// as two one-lane computations. One-lane types are their own view.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "resample/sample_traits.h"

namespace ovix::sfx::r8b {

// may_alias: the vectors read and write storage declared as the pair records.
typedef double v2d_t __attribute__((vector_size(16), may_alias));
typedef float v2f_t __attribute__((vector_size(8), may_alias, aligned(8)));

template <class T>
struct LaneVector {
    using type = T;
};
template <>
struct LaneVector<oxa::math::vfloat64_x2_t> {
    using type = v2d_t;
};
template <>
struct LaneVector<oxa::math::vfloat_x2_t> {
    using type = v2f_t;
};

template <class T>
using lane_vector_t = typename LaneVector<T>::type;

static_assert(sizeof(v2d_t) == sizeof(oxa::math::vfloat64_x2_t));
static_assert(sizeof(v2f_t) == sizeof(oxa::math::vfloat_x2_t));

// The views and the splat are inlined at every optimisation level: the units
// built for wider instruction sets use them, and an out-of-line copy there
// would be one the linker may hand to code built for any processor.
template <class T>
[[gnu::always_inline]] inline lane_vector_t<T>* AsLanes(T* p) {
    return reinterpret_cast<lane_vector_t<T>*>(p);
}
template <class T>
[[gnu::always_inline]] inline const lane_vector_t<T>* AsLanes(const T* p) {
    return reinterpret_cast<const lane_vector_t<T>*>(p);
}

// A lane value in every lane of V.
template <class V, class L>
[[gnu::always_inline]] inline V Splat(L v) {
    if constexpr (std::is_arithmetic_v<V>) {
        return static_cast<V>(v);
    } else {
        using E = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
        const E e = static_cast<E>(v);
        return V{e, e};
    }
}

// Two channels' buffers into a two-lane chain's lanes (Interleave) and its
// outputs back apart (Deinterleave), a vector of 16 bytes at a time: four
// floats or two doubles of each channel. Plain copies, the same values either
// way; element by element they cost a load and a store per value.
template <class Lane>
struct SLaneVector {
    typedef Lane type __attribute__((vector_size(16)));
    static constexpr int32_t kWidth = 16 / sizeof(Lane);
};

template <class Lane>
inline typename SLaneVector<Lane>::type LoadLanes(const Lane* p) {
    typename SLaneVector<Lane>::type v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Lane>
inline void StoreLanes(Lane* p, const typename SLaneVector<Lane>::type& v) {
    std::memcpy(p, &v, sizeof v);
}

template <class Lane>
inline void Interleave(const Lane* left, const Lane* right, Lane* lanes, int32_t n) {
    constexpr int32_t kWidth = SLaneVector<Lane>::kWidth;
    int32_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        const auto a = LoadLanes(left + i), b = LoadLanes(right + i);
        if constexpr (kWidth == 4) {
            StoreLanes(lanes + 2 * i, __builtin_shufflevector(a, b, 0, 4, 1, 5));
            StoreLanes(lanes + 2 * i + 4, __builtin_shufflevector(a, b, 2, 6, 3, 7));
        } else {
            StoreLanes(lanes + 2 * i, __builtin_shufflevector(a, b, 0, 2));
            StoreLanes(lanes + 2 * i + 2, __builtin_shufflevector(a, b, 1, 3));
        }
    }
    for (; i < n; ++i) {
        lanes[2 * i] = left[i];
        lanes[2 * i + 1] = right[i];
    }
}

template <class Lane>
inline void Deinterleave(const Lane* lanes, Lane* left, Lane* right, int32_t n) {
    constexpr int32_t kWidth = SLaneVector<Lane>::kWidth;
    int32_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        const auto a = LoadLanes(lanes + 2 * i), b = LoadLanes(lanes + 2 * i + kWidth);
        if constexpr (kWidth == 4) {
            StoreLanes(left + i, __builtin_shufflevector(a, b, 0, 2, 4, 6));
            StoreLanes(right + i, __builtin_shufflevector(a, b, 1, 3, 5, 7));
        } else {
            StoreLanes(left + i, __builtin_shufflevector(a, b, 0, 2));
            StoreLanes(right + i, __builtin_shufflevector(a, b, 1, 3));
        }
    }
    for (; i < n; ++i) {
        left[i] = lanes[2 * i];
        right[i] = lanes[2 * i + 1];
    }
}

}  // namespace ovix::sfx::r8b

#ifdef OVIX_SFX_BITS
namespace ovix::OVIX_SFX_NS::r8b {
using ::ovix::sfx::r8b::AsLanes;
using ::ovix::sfx::r8b::Deinterleave;
using ::ovix::sfx::r8b::Interleave;
using ::ovix::sfx::r8b::lane_vector_t;
using ::ovix::sfx::r8b::LaneVector;
using ::ovix::sfx::r8b::Splat;
using ::ovix::sfx::r8b::v2d_t;
using ::ovix::sfx::r8b::v2f_t;
}  // namespace ovix::OVIX_SFX_NS::r8b
#endif
