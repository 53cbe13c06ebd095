#include "effects/effect_base.h"

#include <atomic>

#include "oxalib/mutex.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

// Guards making, looking up and freeing the three tables; reading a table's
// values needs no lock because a published table never changes.
std::atomic<uint32_t> g_tableLock{0};
double* g_tables[3] = {nullptr, nullptr, nullptr};

struct STableHold {
    STableHold() { oxa::threads::spin_acquire(g_tableLock); }
    ~STableHold() { oxa::threads::spin_release(g_tableLock); }
};

void FillTable(int32_t kind, double* t) {
    const int32_t n = kWaveTableLength;
    switch (kind) {
        case 0:
            for (int32_t i = 0; i < n; ++i)
                t[i] = std::sin(static_cast<double>(i) * (6.283185307179586 / 2048.0));
            break;
        case 1: {
            const int32_t q = n / 4;
            const double d = 1.0 / static_cast<double>(q);
            for (int32_t i = 0; i < q; ++i) {
                const double id = static_cast<double>(i) * d;
                t[i] = id;
                t[q + i] = 1.0 - id;
                t[2 * q + i] = -id;
                t[3 * q + i] = -1.0 + id;
            }
            break;
        }
        default:
            for (int32_t i = 0; i < n; ++i) t[i] = static_cast<double>(i) * (1.0 / 2047.0);
            break;
    }
}

}  // namespace

const double* GetWaveTable(int32_t kind) {
    if (kind < 0 || kind > 2) return nullptr;
    STableHold hold;
    if (g_tables[kind] == nullptr) {
        auto* t = static_cast<double*>(
            oxa::memory::aligned_allocate(sizeof(double) * kWaveTableLength, 16));
        if (t == nullptr) return nullptr;
        FillTable(kind, t);
        g_tables[kind] = t;
    }
    return g_tables[kind];
}

void InitWaveTables(oxa::os::callback_registry& cleanup) { cleanup.add(&FreeWaveTables); }

void FreeWaveTables(void*) {
    STableHold hold;
    for (double*& t : g_tables) {
        oxa::memory::aligned_free(t);
        t = nullptr;
    }
}

}  // namespace ovix::OVIX_SFX_NS::effect
