/*
 * Answers from an atomic override or the system's processor count, and reports vector kernels as
 * unusable at compile time on builds that lack them.
 */
#include "resample/processor_count.h"

#include <atomic>

#include "common/processor_features.h"
#include "oxalib/os.h"

namespace ovix::OVIX_SFX_NS::resample {

namespace {
std::atomic<uint32_t> g_override{0};
}  // namespace

uint32_t ProcessorCount() {
    const uint32_t forced = g_override.load(std::memory_order_relaxed);
    // Tests and returns one loaded copy, so a concurrent reset to 0 cannot come back as the count.
    return forced != 0 ? forced : oxa::os::cpu_count();
}

void SetProcessorCountForTesting(uint32_t count) {
    g_override.store(count, std::memory_order_relaxed);
}

bool Avx2KernelsUsable() {
#if defined(__x86_64__) && !defined(OVIX_R8B_PORTABLE_ONLY)
    return sfx::SimdKernelsUsable(oxa::os::cpu_avx2);
#else
    return false;
#endif
}

bool Avx512KernelsUsable() {
#if defined(__x86_64__) && !defined(OVIX_R8B_PORTABLE_ONLY)
    return sfx::SimdKernelsUsable(oxa::os::cpu_avx512 | oxa::os::cpu_avx2);
#else
    return false;
#endif
}

}  // namespace ovix::OVIX_SFX_NS::resample
