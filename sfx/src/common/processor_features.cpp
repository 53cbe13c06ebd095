/*
 * Answers kernel dispatch queries by combining one processor query, cached on first use, with two
 * process-wide atomic overrides. ProcessorHas ignores both overrides; SimdKernelsUsable applies
 * them first.
 */
#include "common/processor_features.h"

#include <atomic>

namespace ovix::sfx {

namespace {
std::atomic<bool> g_portableOnly{false};
std::atomic<uint32_t> g_withheld{0};

uint32_t ProcessorFlags() {
    static const uint32_t flags = [] {
        oxa::os::cpu_info info;
        oxa::os::query_cpu_info(&info);
        return info.flags;
    }();
    return flags;
}
}  // namespace

bool ProcessorHas(uint32_t features) { return (ProcessorFlags() & features) == features; }

bool SimdKernelsUsable(uint32_t features) {
    return !g_portableOnly.load(std::memory_order_relaxed) &&
           (g_withheld.load(std::memory_order_relaxed) & features) == 0 && ProcessorHas(features);
}

void UsePortableKernelsOnly(bool portableOnly) {
    g_portableOnly.store(portableOnly, std::memory_order_relaxed);
}

void WithholdSimdFeatures(uint32_t features) {
    // Replaces the whole mask: withholding 1 and then 2 leaves only 2 withheld.
    g_withheld.store(features, std::memory_order_relaxed);
}

}  // namespace ovix::sfx
