// Selector and dispatchers: one table of forty kernels per family, indexed
// by path and mode.
#include "kernels/mix_select.h"

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

#include "kernels/mix_kernels.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using KernelTable = MixKernelFn[kMixPathCount][kMixModeCount];

// The trailing commas here and in the row macro let the entries follow one another as
// initializers.
#define OVIX_TABLE_ENTRY(Family, Path, Step) &MixKernel##Family##Path##_##Step,
#define OVIX_TABLE_ROW(Family, Path) {OVIX_MIX_KERNEL_MODES(OVIX_TABLE_ENTRY, Family, Path)},
// Choose indexes rows by the numeric value of MixKernelPath, so the row order must match that
// enumeration. A swapped pair would still compile, as all entries have one type, but would run the
// wrong kernel.
#define OVIX_TABLE(Family)                       \
    {                                            \
        OVIX_TABLE_ROW(Family, Unit)             \
        OVIX_TABLE_ROW(Family, PerChannelWide)   \
        OVIX_TABLE_ROW(Family, PerChannelNarrow) \
        OVIX_TABLE_ROW(Family, PairedWide)       \
        OVIX_TABLE_ROW(Family, PairedNarrow)     \
    }

constexpr KernelTable kInt16Kernels = OVIX_TABLE(Int16);
constexpr KernelTable kInt24Kernels = OVIX_TABLE(Int24);
constexpr KernelTable kInt32Kernels = OVIX_TABLE(Int32);
constexpr KernelTable kFloatKernels = OVIX_TABLE(Float);
constexpr KernelTable kDoubleKernels = OVIX_TABLE(Double);

#undef OVIX_TABLE
#undef OVIX_TABLE_ROW
#undef OVIX_TABLE_ENTRY

// Indexed by MixSampleFamily; None has no table.
constexpr const KernelTable* kFamilyTables[] = {nullptr,        &kInt16Kernels, &kInt24Kernels,
                                                &kInt32Kernels, &kFloatKernels, &kDoubleKernels};

// None yields null through entry 0, and a value past Double is caught by the bound, so callers
// have one null test for both.
const KernelTable* TableOf(MixSampleFamily family) {
    const auto index = static_cast<uint32_t>(family);
    return index < std::size(kFamilyTables) ? kFamilyTables[index] : nullptr;
}

// Neither index is checked. The mode combines three bits and so stays within 0 to 7; the path must
// stay below kMixPathCount.
MixKernelFn Choose(const KernelTable& table, const SMixBusBlock* render, const SMixParams* params,
                   const SSourceBlock* block) {
    const uint32_t path = static_cast<uint32_t>(MixKernelPathOf(render, params, block));
    return table[path][MixKernelModeOf(params, block)];
}

// The kernel is chosen once, from the records as they stand before it runs; whatever it then
// changes in them cannot switch kernels within the block.
int32_t RunChosen(const KernelTable& table, SMixBusBlock* render, const SMixParams* params,
                  SSourceBlock* block, int32_t* position) {
    return Choose(table, render, params, block)(render, params, block, position);
}

// Non-zero subnormal of the state's type: (bits without sign) - 1 below
// 2^52 - 1 for a double, 2^23 - 1 for a float, unsigned.
inline void FlushWord(bus_sample_t& word) {
    using Bits = std::conditional_t<sizeof(bus_sample_t) == 8, uint64_t, uint32_t>;
    // The digits count includes the implicit leading bit, so 53 gives 52 stored bits for a double
    // and 24 gives 23 for a float.
    constexpr int kFractionBits = std::numeric_limits<bus_sample_t>::digits - 1;
    constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
    const Bits magnitude = std::bit_cast<Bits>(word) & ~kSign;
    // Zero wraps to the largest value and fails the test, so -0.0 keeps its sign. For a float, the
    // largest subnormal 0x7FFFFF becomes 0x7FFFFE and passes, while the smallest normal 0x800000
    // becomes 0x7FFFFF and fails.
    if (static_cast<Bits>(magnitude - 1) < (Bits{1} << kFractionBits) - 1) word = 0;
}

}  // namespace

// Example: unity 0, filters set and passThrough 1 give 1 | 2 = 3, the GainFilterDirect column. The
// matrix is read in every case, so it must be set even for a direct mix.
uint32_t MixKernelModeOf(const SMixParams* params, const SSourceBlock* block) {
    return (params->unity != 0 ? 0u : kMixModeGain) |
           (block->filters != nullptr ? kMixModeFilter : 0u) |
           (block->matrix->passThrough == 0 ? kMixModeMatrix : 0u);
}

MixKernelPath MixKernelPathOf(const SMixBusBlock* render, const SMixParams* params,
                              const SSourceBlock* block) {
    // Returning here first means a unit-step block never has its resampler read, so it may come
    // without one.
    if (params->stepInteger == 1 && params->stepFraction == 0) return MixKernelPath::Unit;
    // Equal counts are wide: a stereo source on a stereo bus is wide, a mono source on it narrow.
    const bool wide = static_cast<int32_t>(render->format.channels) <=
                      static_cast<int32_t>(block->format->channels);
    if (MixResamplerCore(block)->perChannel != nullptr) {
        return wide ? MixKernelPath::PerChannelWide : MixKernelPath::PerChannelNarrow;
    }
    return wide ? MixKernelPath::PairedWide : MixKernelPath::PairedNarrow;
}

// Shares Choose with the dispatchers, so the answer cannot drift from what they run. It changes no
// record and flushes no filter state.
MixKernelFn SelectedMixKernel(const SMixBusBlock* render, const SMixParams* params,
                              const SSourceBlock* block) {
    const KernelTable* table = TableOf(MixSampleFamilyOf(block->format));
    return table != nullptr ? Choose(*table, render, params, block) : nullptr;
}

void FlushSubnormalFilterState(mix_filter_t* const* filters, uint32_t count) {
    if (filters == nullptr) return;
    // The cap bounds the walk over the pointer array; each of the first n entries must point to a
    // filter.
    const uint32_t n = count < kMixMaxChannels ? count : kMixMaxChannels;
    for (uint32_t s = 0; s < n; ++s) {
        FlushWord(filters[s]->s1);
        FlushWord(filters[s]->s2);
    }
}

// A dispatcher does not flush. Code that calls one directly with filters set has to run
// FlushSubnormalFilterState beforehand, as SelectMixKernel does.
#define OVIX_DISPATCH_DEF(Family)                                                     \
    int32_t DispatchMixKernel##Family(SMixBusBlock* render, const SMixParams* params, \
                                      SSourceBlock* block, int32_t* position) {       \
        return RunChosen(k##Family##Kernels, render, params, block, position);        \
    }
OVIX_DISPATCH_DEF(Int16)
OVIX_DISPATCH_DEF(Int24)
OVIX_DISPATCH_DEF(Int32)
OVIX_DISPATCH_DEF(Float)
OVIX_DISPATCH_DEF(Double)
#undef OVIX_DISPATCH_DEF

int32_t SelectMixKernel(SMixBusBlock* render, const SMixParams* params, SSourceBlock* block,
                        int32_t* position) {
    // This has to precede the kernel, which reads the state without testing it. It also happens
    // for a format that is then refused.
    if (block->filters != nullptr)
        FlushSubnormalFilterState(block->filters, block->format->channels);
    if (const KernelTable* table = TableOf(MixSampleFamilyOf(block->format)))
        return RunChosen(*table, render, params, block, position);
    // No kernel reads this format: mix nothing, take nothing.
    *position = 0;
    block->framesConsumed = 0;
    block->framesLeft = block->frames;
    return 0;
}

}  // namespace ovix::OVIX_SFX_NS
