// posix_spawn attributes for the host's helper programs (xdg-open, zenity):
// the child gets an empty signal mask and the default handling of the
// signals the host blocks or ignores, since it reads them from its signalfd.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace ovix::mp::host {

class CSpawnAttributes {
public:
    CSpawnAttributes() {
        ok_ = ::posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGXFSZ})
            sigaddset(&defaults, signal);
        ok_ =
            ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
            ::posix_spawnattr_setsigdefault(&attr_, &defaults) == 0 &&
            ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~CSpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawnattr_t* Get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

}  // namespace ovix::mp::host
