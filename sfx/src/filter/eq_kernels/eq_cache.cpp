/*
 * Lays out the equaliser's tables and sends a block to the kernel that matches that layout. Shape
 * decides how channels split into groups of four and two, LocateEqChannel repeats the same
 * arithmetic to find a channel's lane, and LayoutCapacity recovers the layout from the row counts
 * alone. The cascade entries pick a kernel set, and Run then checks the arguments before
 * SelectKernel uses them as table indexes. The filter state lives in the cache between calls, so
 * consecutive blocks must use the same cache.
 */
#include "filter/eq_kernels/eq_cache.h"

#include <cstring>
#include <type_traits>

#include "common/processor_features.h"
#include "filter/eq_kernels/eq_kernel_table.h"
#include "oxalib/memory.h"

namespace ovix::sfx::filter {

// Clear keeps the storage, so memory goes back to the pool here or when a larger table is
// requested.
template <unsigned W>
EqTable<W>::~EqTable() {
    oxa::memory::aligned_free(m_data);
}

// Old contents are never carried over. Growing frees the old storage before allocating, so
// pointers taken earlier from data() become invalid, while a request within the capacity reuses
// the storage and only zeroes it.
template <unsigned W>
bool EqTable<W>::ResizeZeroed(uint32_t rows) {
    if (rows > m_capacity) {
        oxa::memory::aligned_free(m_data);
        // Widening rows to size_t first keeps the byte count from being computed in 32 bits.
        m_data = static_cast<double*>(
            oxa::memory::aligned_allocate(size_t{rows} * W * sizeof(double), 16));
        if (m_data == nullptr) {
            // The capacity must drop to zero with the pointer, otherwise a later, smaller request
            // would skip the allocation and write through null.
            m_rows = 0;
            m_capacity = 0;
            return false;
        }
        m_capacity = rows;
    }
    m_rows = rows;
    // A table that was never allocated has a null pointer, which memset must not be given even for
    // zero bytes.
    if (rows != 0) std::memset(m_data, 0, size_t{rows} * W * sizeof(double));
    return true;
}

// The member definitions are in this source file, so another width needs its own instantiation
// here to link.
template class EqTable<2>;
template class EqTable<4>;

// Three channels give (3 + 1) / 4 = 1 four-channel group with one idle lane, five give one group
// of each kind, and seven give two four-channel groups. Zero channels leave all tables empty and
// still succeed.
bool VFloatCache::Shape(uint32_t channels) {
    if (channels > kEqMaxChannels) channels = kEqMaxChannels;
    const uint32_t fourGroups = (channels + 1) / 4;
    const uint32_t twoGroups = ((channels + 1) % 4) / 2;
    // The chain stops at the first failure, which can leave earlier tables sized and later ones
    // with old rows; Clear then empties all four.
    const bool ok = twoCoefficients.ResizeZeroed(twoGroups * kEqCoefficientRowsPerGroup) &&
                    twoState.ResizeZeroed(twoGroups * kEqStateRowsPerGroup) &&
                    fourCoefficients.ResizeZeroed(fourGroups * kEqCoefficientRowsPerGroup) &&
                    fourState.ResizeZeroed(fourGroups * kEqStateRowsPerGroup);
    if (!ok) Clear();
    return ok;
}

void VFloatCache::Clear() {
    twoCoefficients.Clear();
    twoState.Clear();
    fourCoefficients.Clear();
    fourState.Clear();
}

uint32_t VFloatCache::LayoutCapacity() const {
    // Only whole groups count, and a coefficient group needs its state group.
    const uint32_t two = twoCoefficients.groups(kEqCoefficientRowsPerGroup);
    const uint32_t four = fourCoefficients.groups(kEqCoefficientRowsPerGroup);
    if (twoState.groups(kEqStateRowsPerGroup) < two ||
        fourState.groups(kEqStateRowsPerGroup) < four)
        return 0;
    // Two four-channel groups already cover all eight channels, so the two-channel tables no
    // longer matter in that case.
    if (four == 0) return two >= 1 ? 2 : 0;
    if (four == 1) return two >= 1 ? 6 : 4;
    return 8;
}

// The group split must stay the same as in Shape. For 6 channels fourChannels is 4, so channel 5
// gets width 2, group 0, lane 1; for 7 channels it is 8, so channel 6 gets width 4, group 1, lane
// 2. On failure pos is left untouched.
bool LocateEqChannel(uint32_t channels, uint32_t channel, SEqLanePosition& pos) {
    if (channels > kEqMaxChannels || channel >= channels) return false;
    const uint32_t fourChannels = 4 * ((channels + 1) / 4);
    if (channel < fourChannels) {
        pos = {4, channel / 4, channel % 4};
    } else {
        pos = {2, (channel - fourChannels) / 2, (channel - fourChannels) % 2};
    }
    return true;
}

namespace {

using eq_detail::EqKernelSetTables;
using eq_detail::EqKernelTableOf;

EqKernelSetTables KernelsOf(EqKernelSet set) {
    if (set == EqKernelSet::kPortable) return eq_detail::PortableEqKernels();
    return ProcessorHas(oxa::os::cpu_fma | oxa::os::cpu_avx) ? eq_detail::FmaEqKernels()
                                                             : EqKernelSetTables{nullptr, nullptr};
}

// The choice is made again on each call rather than stored. Testing doubles is enough, as a set
// has both tables or neither.
EqKernelSetTables ActiveKernels() {
    const EqKernelSetTables fma = KernelsOf(EqKernelSet::kFma);
    return fma.doubles != nullptr && SimdKernelsUsable(oxa::os::cpu_fma | oxa::os::cpu_avx)
               ? fma
               : eq_detail::PortableEqKernels();
}

template <class S>
const EqKernelTableOf<S>* TableOf(const EqKernelSetTables& set) {
    if constexpr (std::is_same_v<S, float>) {
        return set.floats;
    } else {
        return set.doubles;
    }
}

// Picks the kernel for `channels` channels on the cache's layout. The
// equaliser passes the smaller of the block's and its own channel count, so
// a block may carry fewer channels than the cache was filled for; such
// channels are filtered in the lanes the cache's layout gives them, never
// from a group the cache does not hold.
template <class S>
typename EqKernelTableOf<S>::Fn SelectKernel(const EqKernelTableOf<S>& t, const VFloatCache& cache,
                                             uint32_t bands, uint32_t channels) {
    const uint32_t capacity = cache.LayoutCapacity();
    if (capacity == 0) return nullptr;
    if (channels > capacity) channels = capacity;
    // Run has already rejected bands = 0, which would wrap around here.
    const uint32_t n = bands - 1;
    // Channel counts whose own layout is the cache's.
    const bool native = capacity == 2 || channels >= 3;
    // With capacity 4, two channels sit in four-wide rows and need firstGroupNarrow[1], as the
    // standard kernel would read the two-channel tables. With capacity 8, five channels need
    // secondGroupNarrow[0] for the same reason. Three or four channels use the first four-channel
    // group in any layout that holds them.
    if (native && !(capacity == 8 && (channels == 5 || channels == 6)))
        return t.standard[channels - 1][n];
    if (channels <= 2) return t.firstGroupNarrow[channels - 1][n];
    return t.secondGroupNarrow[channels - 5][n];
}

template <class S>
void Run(const EqKernelTableOf<S>* t, VFloatCache& cache, uint32_t bands, uint32_t channels,
         S* const* block, int32_t frames) {
    if (t == nullptr || channels == 0) return;
    if (channels > kEqMaxChannels || bands == 0 || bands > kEqMaxBands) return;
    const auto kernel = SelectKernel(*t, cache, bands, channels);
    if (kernel != nullptr) kernel(cache, block, frames);
}

}  // namespace

void EqualiserCascade(VFloatCache& cache, uint32_t bands, uint32_t channels, double* const* block,
                      int32_t frames) {
    Run(TableOf<double>(ActiveKernels()), cache, bands, channels, block, frames);
}

void EqualiserCascadeFloat(VFloatCache& cache, uint32_t bands, uint32_t channels,
                           float* const* block, int32_t frames) {
    Run(TableOf<float>(ActiveKernels()), cache, bands, channels, block, frames);
}

bool EqKernelSetAvailable(EqKernelSet set) { return KernelsOf(set).doubles != nullptr; }

// Comparing addresses works only while PortableEqKernels returns the same table on each call.
EqKernelSet ActiveEqKernelSet() {
    return ActiveKernels().doubles == eq_detail::PortableEqKernels().doubles
               ? EqKernelSet::kPortable
               : EqKernelSet::kFma;
}

// Bypasses ActiveKernels, so the portable-kernels switch has no effect here; an unavailable set
// yields a null table and Run returns at once.
void EqualiserCascadeUsing(EqKernelSet set, VFloatCache& cache, uint32_t bands, uint32_t channels,
                           double* const* block, int32_t frames) {
    Run(TableOf<double>(KernelsOf(set)), cache, bands, channels, block, frames);
}

void EqualiserCascadeFloatUsing(EqKernelSet set, VFloatCache& cache, uint32_t bands,
                                uint32_t channels, float* const* block, int32_t frames) {
    Run(TableOf<float>(KernelsOf(set)), cache, bands, channels, block, frames);
}

}  // namespace ovix::sfx::filter
