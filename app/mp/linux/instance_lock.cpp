#include "linux/instance_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "linux/host_folders.h"
#include "linux/host_log.h"

namespace ovix::mp::host {
namespace {

constexpr int kRetryMs = 100;

// The process id the holder wrote, or empty: also when no such process runs
// (a holder that wrote none, such as flock(1), left the last player's).
std::string HolderId(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string id;
    for (ssize_t i = 0; i < n && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i) id += text[i];
    const long pid = id.empty() ? 0 : std::stol(id);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return {};
    return id;
}

}  // namespace

std::string InstanceHolderText(const std::string& holder) {
    return holder.empty() ? "another kestrovpx" : "another kestrovpx (pid " + holder + ")";
}

std::string InstanceLockPath(const std::string& documents) {
    return (std::filesystem::path(documents).parent_path() / "kestrovpx.lock").string();
}

EInstanceLock TakeInstanceLock(const std::string& path, int wait_ms, CHostLog* log, CUniqueFd& held,
                               std::string& holder) {
    holder.clear();
    // The data folder's first maker: it is made the user's alone.
    std::string unused;
    MakePrivateFolders(std::filesystem::path(path).parent_path().string(), unused);
    CUniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid()) {
        holder = std::strerror(errno);
        return EInstanceLock::kUnusable;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (int tries = 0;; ++tries) {
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            holder = std::strerror(errno);
            return EInstanceLock::kUnusable;
        }
        holder = HolderId(fd.Get());
        if (std::chrono::steady_clock::now() >= until) return EInstanceLock::kHeld;
        // Said at the second try: a holder that has only just taken the lock
        // writes its id right after it.
        if (tries == 1 && log != nullptr) {
            log->Line("the library is in use by %s; waiting up to %d ms",
                      InstanceHolderText(holder).c_str(), wait_ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
    holder.clear();
    // The holder's id for a later start to name; a file that cannot take it
    // still holds the lock.
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.Get(), 0) != 0 ||
        ::pwrite(fd.Get(), id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        if (log != nullptr) log->Line("instance lock: %s not written", path.c_str());
    }
    held = std::move(fd);
    return EInstanceLock::kTaken;
}

}  // namespace ovix::mp::host
