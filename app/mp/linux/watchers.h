// Folder watchers on one inotify descriptor: the Documents folder and the
// music folders, given or stored as the library's sources (whose changes
// make the core refresh its sources), and one
// watch per granted folder (which also notices that the folder itself went
// away). Only a folder's list of entries is watched: a file made, removed or
// moved in or out counts, a write into a file does not. Every watch that saw
// something in one read round is reported once.
//
// Threads: Watch and Unwatch from any thread (a granted folder resolves on a
// worker too); Drain on the main thread, which polls Fd().
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "linux/unique_fd.h"

namespace ovix::mp::host {

// What one inotify event means for its watch.
enum class EWatchEvent {
    kNone,          // nothing to report (a write into a file, the end of a watch)
    kChanged,       // an entry came, went or moved
    kDisconnected,  // the folder itself was deleted, moved away or unmounted
    kOverflow,      // events were lost: every watch may have changed
};
EWatchEvent WatchEventOf(uint32_t mask);

class CFolderWatchers {
public:
    enum class EOwner { kDocuments, kGrant };
    struct SReport {
        std::string folder;
        EOwner owner = EOwner::kDocuments;
        bool disconnected = false;
    };

    // False when inotify cannot be had (no watch is made then).
    bool Open();
    int Fd() const { return fd_.Get(); }

    // Starts watching `folder`; false when it is no folder or cannot be watched.
    bool Watch(const std::string& folder, EOwner owner);
    void Unwatch(const std::string& folder);
    size_t Count() const;

    // Reads what waits and reports each watch that saw something once; a
    // disconnected folder's watch ends. A failed read reports nothing.
    std::vector<SReport> Drain();

private:
    struct SWatch {
        std::string folder;
        EOwner owner = EOwner::kDocuments;
    };
    mutable std::mutex mutex_;  // guards watches_
    CUniqueFd fd_;
    std::map<int, SWatch> watches_;
};

}  // namespace ovix::mp::host
