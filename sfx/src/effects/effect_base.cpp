#include "effects/effect_base.h"

#include <atomic>

#include "oxalib/mutex.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

// Guards making, looking up and freeing the three tables; reading a table's
// values needs no lock because a published table never changes.
std::atomic<uint32_t> g_tableLock{0};
lfo_t* g_tables[3] = {nullptr, nullptr, nullptr};

struct STableHold {
    STableHold() { oxa::threads::spin_acquire(g_tableLock); }
    ~STableHold() { oxa::threads::spin_release(g_tableLock); }
};

// The 64-bit build fills its tables in double; the 32-bit build computes
// every entry in single precision: sinf of the float angle, the ramp's step
// rounded to float first.
void FillTable(int32_t kind, lfo_t* t) {
    using T = lfo_t;
    const int32_t n = kWaveTableLength;
    switch (kind) {
        case 0: {
            const T step = ByBuild(6.283185307179586 / 2048.0, 6.2831855f / 2048.0f);
            for (int32_t i = 0; i < n; ++i) t[i] = std::sin(static_cast<T>(i) * step);
            break;
        }
        case 1: {
            const int32_t q = n / 4;
            const T d = T(1) / static_cast<T>(q);
            for (int32_t i = 0; i < q; ++i) {
                const T id = static_cast<T>(i) * d;
                t[i] = id;
                t[q + i] = T(1) - id;
                t[2 * q + i] = -id;
                t[3 * q + i] = T(-1) + id;
            }
            break;
        }
        default: {
            const auto step = static_cast<T>(1.0 / 2047.0);
            for (int32_t i = 0; i < n; ++i) t[i] = static_cast<T>(i) * step;
            break;
        }
    }
}

}  // namespace

const lfo_t* GetWaveTable(int32_t kind) {
    if (kind < 0 || kind > 2) return nullptr;
    STableHold hold;
    if (g_tables[kind] == nullptr) {
        auto* t = static_cast<lfo_t*>(
            oxa::memory::aligned_allocate(sizeof(lfo_t) * kWaveTableLength, 16));
        if (t == nullptr) return nullptr;
        FillTable(kind, t);
        g_tables[kind] = t;
    }
    return g_tables[kind];
}

void InitWaveTables(oxa::os::callback_registry& cleanup) { cleanup.add(&FreeWaveTables); }

void FreeWaveTables(void*) {
    STableHold hold;
    for (lfo_t*& t : g_tables) {
        oxa::memory::aligned_free(t);
        t = nullptr;
    }
}

}  // namespace ovix::OVIX_SFX_NS::effect
