// Preloaded into every program a run test starts in the drawing environment
// under the sanitizers (DrawingEnvironment, program_sandbox.h). In a program
// that carries the address sanitizer's runtime (the player) it loads Mesa's
// software DRI driver, named by KESTROV_RESIDENT_DRIVER, for good, before
// the program's own code runs (resident_driver.h says why the driver must
// stay); in every other one (the shell of a client script, its sleep, grep,
// playerctl or xdotool) it does nothing. Preloading the driver itself loaded
// it, with Mesa's and LLVM's libraries, into each of those: some 7 ms of
// processor time for every `sleep 0.05` of a poll.
#include <dlfcn.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LoadResidentDriver() {
    if (::dlsym(RTLD_DEFAULT, "__asan_init") == nullptr) return;
    const char* driver = std::getenv("KESTROV_RESIDENT_DRIVER");
    if (driver == nullptr || *driver == '\0') return;
    ::dlopen(driver, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

}  // namespace
