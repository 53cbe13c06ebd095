/*
 * Turns raw inotify records into at most one report per watch and round. Open must come first,
 * since Watch refuses without a descriptor; Watch and Unwatch then edit a map keyed by watch
 * number. Drain empties the descriptor without holding the mutex, gathering only numbers, and
 * takes the mutex afterwards to match them to folders. A number whose entry has been removed by
 * then yields no report.
 */
#include "linux/watchers.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace ovix::mp::host {
namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

// The order matters: an overflow record belongs to no single watch, and the folder's own end
// outranks a change among its entries. Other masks, such as IN_IGNORED after a watch is removed,
// give kNone.
EWatchEvent WatchEventOf(uint32_t mask) {
    if ((mask & IN_Q_OVERFLOW) != 0) return EWatchEvent::kOverflow;
    if ((mask & kSelfEvents) != 0) return EWatchEvent::kDisconnected;
    if ((mask & kEntryEvents) != 0) return EWatchEvent::kChanged;
    return EWatchEvent::kNone;
}

bool CFolderWatchers::Open() {
    fd_ = CUniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    return fd_.Valid();
}

bool CFolderWatchers::Watch(const std::string& folder, EOwner owner) {
    if (!fd_.Valid() || folder.empty()) return false;
    const int wd =
        ::inotify_add_watch(fd_.Get(), folder.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
    if (wd < 0) return false;
    std::lock_guard lock(mutex_);
    // inotify answers the same number for a folder it already watches, so a second name meets the
    // existing entry here instead of adding one.
    auto [it, added] = watches_.try_emplace(wd, SWatch{folder, owner});
    // One folder watched twice (by two names): a grant's watch reports its end.
    if (!added && owner == EOwner::kGrant) it->second = SWatch{folder, owner};
    return true;
}

void CFolderWatchers::Unwatch(const std::string& folder) {
    std::lock_guard lock(mutex_);
    for (auto it = watches_.begin(); it != watches_.end();) {
        // Compares the stored text exactly; another spelling of the same folder does not match.
        if (it->second.folder == folder) {
            ::inotify_rm_watch(fd_.Get(), it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t CFolderWatchers::Count() const {
    std::lock_guard lock(mutex_);
    return watches_.size();
}

std::vector<CFolderWatchers::SReport> CFolderWatchers::Drain() {
    // Sets fold repeats: a hundred files created in one folder still make one report.
    std::set<int> changed, disconnected;
    bool overflow = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so EAGAIN is the normal end: the queue is empty.
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) return {};  // a failed read is no event
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            switch (WatchEventOf(event.mask)) {
                case EWatchEvent::kOverflow:
                    overflow = true;
                    break;
                case EWatchEvent::kDisconnected:
                    disconnected.insert(event.wd);
                    break;
                case EWatchEvent::kChanged:
                    changed.insert(event.wd);
                    break;
                case EWatchEvent::kNone:
                    break;
            }
            // Records vary in length: a 16-byte header with a len of 16 for the padded name moves
            // on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    std::vector<SReport> reports;
    std::lock_guard lock(mutex_);
    for (auto it = watches_.begin(); it != watches_.end();) {
        // After an overflow every watch is reported, but only those whose own end was read count
        // as disconnected.
        const bool gone = disconnected.count(it->first) != 0;
        if (gone || overflow || changed.count(it->first) != 0)
            reports.push_back(SReport{it->second.folder, it->second.owner, gone});
        if (gone) {
            // The kernel ends the watch of a deleted folder itself; a moved
            // one stays watched until it is taken off.
            ::inotify_rm_watch(fd_.Get(), it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    return reports;
}

}  // namespace ovix::mp::host
