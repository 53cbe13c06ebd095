#include "resample/processor_count.h"

#include <atomic>

#include "oxalib/os.h"

namespace ovix::OVIX_SFX_NS::resample {

namespace {
std::atomic<uint32_t> g_override{0};
std::atomic<bool> g_avx2Off{false};
}  // namespace

uint32_t ProcessorCount() {
    const uint32_t forced = g_override.load(std::memory_order_relaxed);
    return forced != 0 ? forced : oxa::os::cpu_count();
}

void SetProcessorCountForTesting(uint32_t count) {
    g_override.store(count, std::memory_order_relaxed);
}

bool Avx2KernelsUsable() {
#if defined(__x86_64__)
    static const bool present = oxa::os::has_cpu_feature(oxa::os::cpu_avx2);
    return present && !g_avx2Off.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void DisableAvx2KernelsForTesting(bool off) { g_avx2Off.store(off, std::memory_order_relaxed); }

}  // namespace ovix::OVIX_SFX_NS::resample
