// The multiband equaliser's cache and its cascade entry.
//
// The equaliser packs the coefficients and states of up to 60 bands on up to
// 8 channels into four tables, two or four channels side by side in a row, so
// that one vector operation serves several channels:
//
//   two-channel coefficients / state: rows of 2 doubles
//   four-channel coefficients / state: rows of 4 doubles
//
// Channels go into four-channel groups first (Q = (C + 1) / 4 of them) and
// two-channel groups after (P = ((C + 1) % 4) / 2). A coefficient group is 300
// rows (60 band slots of b0, b1, b2, f1, f2), a state group 120 rows (60 band
// slots of s1, s2); band k of group g starts at row 300g + 5(k-1) or
// 120g + 2(k-1). Idle lanes and unused band slots hold zero after a fill.
//
// The cache is the same for both engine builds. It belongs to the equaliser,
// which fills it and calls the cascade on its processing thread; nothing here
// locks, and a fill must never overlap a cascade call on the same cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "oxalib/reference_counted.h"

namespace ovix::sfx::filter {

inline constexpr uint32_t kEqMaxBands = 60;
inline constexpr uint32_t kEqMaxChannels = 8;
inline constexpr uint32_t kEqCoefficientRowsPerGroup = 5 * kEqMaxBands;  // 300
inline constexpr uint32_t kEqStateRowsPerGroup = 2 * kEqMaxBands;        // 120

// A growable table of rows of W doubles; storage from the foundation pool,
// 16-byte aligned, rows contiguous. Owned by its cache.
template <unsigned W>
class EqTable : private oxa::noncopyable {
public:
    static constexpr unsigned kWidth = W;

    EqTable() = default;
    ~EqTable();

    double* data() { return m_data; }
    const double* data() const { return m_data; }
    uint32_t rows() const { return m_rows; }
    // Whole groups of `rowsPerGroup` the table holds.
    uint32_t groups(uint32_t rowsPerGroup) const { return m_rows / rowsPerGroup; }

    // Makes the table `rows` rows long with every row zero. False, with the
    // table empty, when the pool has no room.
    bool ResizeZeroed(uint32_t rows);
    // Makes the table empty (keeps its storage for the next fill).
    void Clear() { m_rows = 0; }

private:
    double* m_data = nullptr;
    uint32_t m_rows = 0;
    uint32_t m_capacity = 0;
};

class VFloatCache : public oxa::noncopyable {
public:
    VFloatCache() = default;
    // Releases the tables: four-channel state, four-channel coefficients,
    // two-channel state, two-channel coefficients (reverse member order).
    ~VFloatCache() = default;

    EqTable<2> twoCoefficients;
    EqTable<2> twoState;
    EqTable<4> fourCoefficients;
    EqTable<4> fourState;

    // Sizes the tables for `channels` (at most 8) and sets every row to zero.
    // False, with all four tables empty, when the pool has no room.
    bool Shape(uint32_t channels);
    // Empties all four tables (no band in use).
    void Clear();

    // The channel count class the tables are laid out for: 2 (one
    // two-channel group), 4 (one four-channel group), 6 (one of each) or 8
    // (two four-channel groups); 0 for empty or incomplete tables.
    uint32_t LayoutCapacity() const;
};

// Where a channel's values sit in a cache laid out for `channels` channels.
struct SEqLanePosition {
    uint32_t width;  // 2: the two-channel tables, 4: the four-channel tables
    uint32_t group;
    uint32_t lane;
};

// False when channel >= channels or channels > 8.
bool LocateEqChannel(uint32_t channels, uint32_t channel, SEqLanePosition& pos);

// Index of coefficient `which` (0 b0, 1 b1, 2 b2, 3 f1, 4 f2) or of state
// `which` (0 s1, 1 s2) of band `band` (1..60) at `pos`, counted in doubles
// from the start of the matching table.
inline size_t EqCoefficientIndex(const SEqLanePosition& pos, uint32_t band, uint32_t which) {
    return (static_cast<size_t>(pos.group) * kEqCoefficientRowsPerGroup + 5 * (band - 1) + which) *
               pos.width +
           pos.lane;
}
inline size_t EqStateIndex(const SEqLanePosition& pos, uint32_t band, uint32_t which) {
    return (static_cast<size_t>(pos.group) * kEqStateRowsPerGroup + 2 * (band - 1) + which) *
               pos.width +
           pos.lane;
}

// The cascade entry: filters a planar block (block[c] points to channel c's
// `frames` samples) in place through bands 1..`bands` of every channel,
// carrying the state in the cache. Runs on the equaliser's processing
// thread; allocates nothing, takes no lock.
//
// The double form serves the 64-bit engine build, the float form the 32-bit
// one: the cascade runs in double on both, and float samples are widened
// exactly and narrowed once at the end, every step rounding in the caller's
// floating-point rounding mode (the effect host runs toward zero).
//
// Nothing happens for channels = 0, for channels above 8 or bands outside
// 1..60, for a frame count of 0 or less (the state is rewritten unchanged and
// the block is not read), or for a cache that holds no complete layout. A
// block with fewer channels than the cache was filled for is filtered by the
// lanes those channels own in the cache's layout; channels beyond the cache's
// layout are left as they are.
void EqualiserCascade(VFloatCache& cache, uint32_t bands, uint32_t channels, double* const* block,
                      int32_t frames);
void EqualiserCascadeFloat(VFloatCache& cache, uint32_t bands, uint32_t channels,
                           float* const* block, int32_t frames);
// The float form under the common name; a template so that a null block
// still picks the double form.
template <class S>
requires std::is_same_v<S, float>
void EqualiserCascade(VFloatCache& cache, uint32_t bands, uint32_t channels, S* const* block,
                      int32_t frames) {
    EqualiserCascadeFloat(cache, bands, channels, block, frames);
}

// The kernel sets; the entry picks the fastest one the processor runs (the
// portable one while the engine's portable-kernels switch is on).
enum class EqKernelSet {
    kPortable,  // std::fma on any processor
    kFma,       // x86-64 AVX and FMA instructions
};
bool EqKernelSetAvailable(EqKernelSet set);
EqKernelSet ActiveEqKernelSet();
// The entry with a given set; for comparing the sets. Does nothing when the
// set is not available.
void EqualiserCascadeUsing(EqKernelSet set, VFloatCache& cache, uint32_t bands, uint32_t channels,
                           double* const* block, int32_t frames);
void EqualiserCascadeFloatUsing(EqKernelSet set, VFloatCache& cache, uint32_t bands,
                                uint32_t channels, float* const* block, int32_t frames);
template <class S>
requires std::is_same_v<S, float>
void EqualiserCascadeUsing(EqKernelSet set, VFloatCache& cache, uint32_t bands, uint32_t channels,
                           S* const* block, int32_t frames) {
    EqualiserCascadeFloatUsing(set, cache, bands, channels, block, frames);
}

}  // namespace ovix::sfx::filter
