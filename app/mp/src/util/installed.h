// The slot of a service an area above installs: until it is installed (and
// after it is taken back) the interface's own defaults answer, so code below
// that area runs the same without it.
//
// A slot is declared constinit, so that it holds null before any code runs
// and no start-up order can reset what was installed.
//
// Threads: an installed object must outlive every call; it is installed on
// the main thread before other threads start and removed after they stopped.
#pragma once

#include <atomic>

namespace ovix::mp::util {

template <class Interface>
class CInstalled {
public:
    Interface& Get() {
        Interface* installed = installed_.load(std::memory_order_acquire);
        return installed != nullptr ? *installed : defaults_;
    }
    // Null takes the installed object back.
    void Set(Interface* installed) { installed_.store(installed, std::memory_order_release); }

private:
    Interface defaults_;
    std::atomic<Interface*> installed_{nullptr};
};

}  // namespace ovix::mp::util
