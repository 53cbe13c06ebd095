// Mesa's software DRI driver, preloaded into a program under the leak
// checker so that it stays loaded. An EGL display that terminates unloads
// the driver, and allocations that only the driver's own data still pointed
// to then look leaked, with stacks through a module that is gone (no name
// for a suppression to match). With the driver resident its data stays
// visible and nothing is reported. Full stacks on every allocation are no
// way out: they deadlock against llvmpipe, whose JIT registers unwind tables
// that the next stack walk then allocates for inside the unwinder's own lock.
#pragma once

#include <glob.h>

#include <string>

namespace ovix::mp::host::testing {

// The driver's path, or empty when none is installed.
inline std::string SoftwareDriDriver() {
    for (const char* pattern : {"/usr/lib/*/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        glob_t found{};
        const bool any = ::glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        const std::string path = any ? found.gl_pathv[0] : "";
        ::globfree(&found);
        if (any) return path;
    }
    return {};
}

}  // namespace ovix::mp::host::testing
