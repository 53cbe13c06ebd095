// Opens web and mail addresses the core hands the host, with the desktop's
// "xdg-open" started directly (never through a shell), the address as its one
// argument. Only http, https and mailto addresses go out: anything else (a
// script, a local file, an option-like text) starts nothing.
//
// Threads: any thread may open; the children are remembered under a mutex and
// reaped by whoever calls ReapExited or WaitAll.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace ovix::mp::host {

// True for a text whose scheme is http, https or mailto (in any case), that
// does not start with '-' and holds no control character.
bool IsOpenableUrl(const char* text);

class CUrlOpener {
public:
    enum class EOpenResult { kStarted, kRefused, kFailed };

    // Starts "xdg-open <text>" from PATH for an openable text.
    EOpenResult Open(const char* text);

    // Collects children that have ended, without waiting.
    void ReapExited();
    // Waits for every child started and not yet collected; answers how many.
    size_t WaitAll();

private:
    std::mutex mutex_;  // guards children_
    std::vector<pid_t> children_;
};

}  // namespace ovix::mp::host
