#include "sfx/engine_builds.h"

#include <atomic>

namespace ovix::sfx::core {
namespace {

// One slot per build width, filled once during static initialisation. Plain
// constant-initialised storage, so the order in which the builds' initialisers
// run does not matter.
constinit std::atomic<const SEngineBuild*> g_builds[2] = {nullptr, nullptr};
constinit SEngineBuild g_records[2] = {};

int SlotOf(uint32_t bits) { return bits == 64 ? 0 : bits == 32 ? 1 : -1; }

bool HasPrefix64(const char* name) {
    if (name == nullptr) return false;
    return name[0] == '_' && name[1] == '6' && name[2] == '4';  // digits have no case
}

}  // namespace

bool RegisterEngineBuild(const SEngineBuild& build) {
    const int slot = SlotOf(build.bits);
    if (slot < 0 || build.resolve == nullptr || build.export_table == nullptr) return false;
    if (g_builds[slot].load(std::memory_order_acquire) != nullptr) return false;
    g_records[slot] = build;
    g_builds[slot].store(&g_records[slot], std::memory_order_release);
    return true;
}

const SEngineBuild* FindEngineBuild(const char* library_name) {
    return g_builds[HasPrefix64(library_name) ? 0 : 1].load(std::memory_order_acquire);
}

void* ResolveEngineEntry(const char* library_name, const char* entry_name) {
    const SEngineBuild* build = FindEngineBuild(library_name);
    return build != nullptr ? build->resolve(entry_name) : nullptr;
}

}  // namespace ovix::sfx::core
