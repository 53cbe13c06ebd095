// Mesa's software DRI driver kept loaded for the leak checker. An EGL
// display that terminates unloads the driver, and allocations that only the
// driver's own data still pointed to then look leaked, with stacks through a
// module that is gone (no name for a suppression to match). With the driver
// resident its data stays visible and nothing is reported. Full stacks on
// every allocation are no way out: they deadlock against llvmpipe, whose JIT
// registers unwind tables that the next stack walk then allocates for inside
// the unwinder's own lock.
#pragma once

#include <dlfcn.h>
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

// Loads the driver into this process for good (no-op without one).
inline void KeepSoftwareDriDriverLoaded() {
    const std::string driver = SoftwareDriDriver();
    if (!driver.empty()) ::dlopen(driver.c_str(), RTLD_LAZY | RTLD_NODELETE);
}

}  // namespace ovix::mp::host::testing
