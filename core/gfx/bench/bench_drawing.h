#pragma once
// What the drawing benchmarks share: the headless context made current, the
// benchmark skipped when none can be made.

#include <benchmark/benchmark.h>

#include <string>

#include "gl_test_context.h"
#include "ovixgfx/module.h"

namespace ovix::gfx::testing {

// The surface every benchmark of a run draws on: one pbuffer for the run.
inline constexpr int kBenchSurface = 480;

// With startModule, the module is started once for the whole run (and left
// running: the process ends with it).
inline bool ReadyToDraw(benchmark::State& state, int size, bool startModule) {
    std::string why;
    if (!MakeCurrentContext(size, size, &why)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    static bool started = false;
    if (startModule && !started) {
        const SInitParams p = {};
        Initialize(&p, sizeof p);
        started = true;
    }
    return true;
}

}  // namespace ovix::gfx::testing
