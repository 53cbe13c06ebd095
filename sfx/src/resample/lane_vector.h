// Register views of the resampling sample types for the hot loops.
//
// A two-lane pair (oxa::math::vfloat64_x2_t, oxa::math::vfloat_x2_t) is
// operated on as one compiler vector, so that every lane-wise sum and product
// is one vector instruction rather than two scalar ones. Each lane still
// sees exactly the operation the scalar type would: results are the same bits
// as two one-lane computations. One-lane types are their own view.
#pragma once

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

template <class T>
inline lane_vector_t<T>* AsLanes(T* p) {
    return reinterpret_cast<lane_vector_t<T>*>(p);
}
template <class T>
inline const lane_vector_t<T>* AsLanes(const T* p) {
    return reinterpret_cast<const lane_vector_t<T>*>(p);
}

// A lane value in every lane of V.
template <class V, class L>
inline V Splat(L v) {
    if constexpr (std::is_arithmetic_v<V>) {
        return static_cast<V>(v);
    } else {
        using E = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
        const E e = static_cast<E>(v);
        return V{e, e};
    }
}

}  // namespace ovix::sfx::r8b

#ifdef OVIX_SFX_BITS
namespace ovix::OVIX_SFX_NS::r8b {
using ::ovix::sfx::r8b::AsLanes;
using ::ovix::sfx::r8b::lane_vector_t;
using ::ovix::sfx::r8b::LaneVector;
using ::ovix::sfx::r8b::Splat;
using ::ovix::sfx::r8b::v2d_t;
using ::ovix::sfx::r8b::v2f_t;
}  // namespace ovix::OVIX_SFX_NS::r8b
#endif
