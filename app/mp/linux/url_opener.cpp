/*
 * Vets an address, hands it to a spawned program and keeps the child's process id until its end is
 * collected. Open adds ids to the shared list; ReapExited drops the ended ones without blocking,
 * while WaitAll takes the whole list and blocks for each.
 */
#include "linux/url_opener.h"

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "linux/spawn_attributes.h"

extern char** environ;

namespace ovix::mp::host {
namespace {

constexpr const char* kSchemes[] = {"http", "https", "mailto"};

}  // namespace

bool IsOpenableUrl(const char* text) {
    if (text == nullptr || text[0] == '-') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall under the 0x20
        // test.
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
    }
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return false;
    // The text before the first colon must be a whole scheme: "HTTPS:" gives 5 and matches https,
    // "htt:" gives 3 and matches none.
    const size_t length = static_cast<size_t>(colon - text);
    for (const char* scheme : kSchemes) {
        if (std::strlen(scheme) == length && ::strncasecmp(text, scheme, length) == 0) return true;
    }
    return false;
}

CUrlOpener::EOpenResult CUrlOpener::Open(const char* text) {
    if (!IsOpenableUrl(text)) return EOpenResult::kRefused;
    CSpawnAttributes attributes;
    if (!attributes.Ok()) return EOpenResult::kFailed;
    char program[] = "xdg-open";
    char* const argv[] = {program, const_cast<char*>(text), nullptr};
    pid_t child = -1;
    if (::posix_spawnp(&child, program, nullptr, attributes.Get(), argv, environ) != 0)
        return EOpenResult::kFailed;
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back(child);
    return EOpenResult::kStarted;
}

void CUrlOpener::ReapExited() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(children_, [](pid_t child) {
        const pid_t done = ::waitpid(child, nullptr, WNOHANG);
        return done == child || (done < 0 && errno == ECHILD);
    });
}

size_t CUrlOpener::WaitAll() {
    std::vector<pid_t> children;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the mutex but waited for outside it, so a long-running child does not
        // hold up Open.
        children.swap(children_);
    }
    for (pid_t child : children) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return children.size();
}

}  // namespace ovix::mp::host
