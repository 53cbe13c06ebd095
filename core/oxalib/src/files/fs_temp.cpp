// Temporary files: one facility per process, created on first use and cleaned at exit.
//
// Names are predictable ("__oxa_tempfile_<counter>_<ms>.tmp" in a shared folder), so a file
// is only ever created exclusively, refusing an existing name or a symbolic link, with mode
// 0600; on a taken name the next counter value is tried. The facility records the identity
// (path, device, inode, creating process) of every file it created, and the clean-up deletes
// only those, so files of other processes with the same prefix are never touched.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "files/fs_internal.h"
#include "oxalib/fs.h"
#include "oxalib/mutex.h"
#include "oxalib/os.h"
#include "oxalib/thread.h"

namespace oxa::fs {

namespace {

constexpr char kPrefix[] = "__oxa_tempfile_";
// Bound on names tried in one call, so that a folder full of taken names ends in a failure
// rather than a loop.
constexpr int kMaxNameAttempts = 10000;

struct temp_file_record {
    std::string path;
    dev_t device;
    ino_t inode;
    pid_t creator;  // a child made by fork inherits the records but not the files
};

struct temp_facility {
    std::string folder{"/tmp"};
    std::vector<temp_file_record> created;  // files of this process not yet removed
};

// The name counter. It lives outside the facility so that a caller that has left the lock
// never touches a facility the exit clean-up may be freeing.
std::atomic<std::uint64_t> g_counter{0};

// Guards g_facility (the pointer and the facility's folder and list) and g_shut_down.
oxa::threads::spin_lock g_lock;
temp_facility* g_facility = nullptr;
bool g_shut_down = false;

// Deletes the recorded files that are still the ones this process created; records of files
// that are gone or were replaced are dropped. Called with g_lock held.
std::uint32_t remove_recorded(temp_facility* f) {
    std::uint32_t removed = 0;
    std::vector<temp_file_record> kept;
    for (auto& rec : f->created) {
        struct stat st;
        if (rec.creator != ::getpid()) continue;
        if (::lstat(rec.path.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_dev != rec.device || st.st_ino != rec.inode) continue;
        if (::unlink(rec.path.c_str()) == 0) {
            ++removed;
        } else {
            try {
                kept.push_back(std::move(rec));
            } catch (...) {
            }
        }
    }
    f->created.swap(kept);
    return removed;
}

void exit_cleanup(void*) {
    std::lock_guard<oxa::threads::spin_lock> hold(g_lock);
    if (g_shut_down) return;
    if (g_facility) {
        remove_recorded(g_facility);
        delete g_facility;
        g_facility = nullptr;
    }
    g_shut_down = true;
}

// The facility, created on first use; null after shut-down. Called with g_lock held;
// `created` tells the caller to register the exit clean-up (outside the lock).
temp_facility* facility_locked(bool& created) {
    created = false;
    if (g_shut_down) return nullptr;
    if (!g_facility) {
        g_facility = new (std::nothrow) temp_facility;
        created = g_facility != nullptr;
    }
    return g_facility;
}

std::string make_name(const std::string& folder, std::uint64_t counter) {
    std::string name(folder);
    name += '/';
    name += kPrefix;
    name += std::to_string(counter);
    name += '_';
    name += std::to_string(static_cast<std::int64_t>(oxa::time::monotonic_ms()));
    name += ".tmp";
    return name;
}

}  // namespace

void set_temp_dir(const char* folder) {
    if (!folder) return;
    bool created;
    {
        std::lock_guard<oxa::threads::spin_lock> hold(g_lock);
        temp_facility* f = facility_locked(created);
        if (f) {
            try {
                f->folder = folder;
            } catch (...) {
            }
        }
    }
    if (created) oxa::os::at_exit(&exit_cleanup);
}

FILE* create_temp_file(std::string* out_text, char* buffer, std::size_t buffer_size) {
    try {
        std::string folder;
        temp_facility* f;
        bool created;
        {
            std::lock_guard<oxa::threads::spin_lock> hold(g_lock);
            f = facility_locked(created);
            if (f) folder = f->folder;
        }
        if (created) oxa::os::at_exit(&exit_cleanup);
        if (!f) return nullptr;

        std::string path;
        int fd = -1;
        for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
            // The counter is atomic, so concurrent callers get distinct names.
            path = make_name(folder, g_counter.fetch_add(1));
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (fd >= 0 || errno != EEXIST) break;
        }
        if (fd < 0) return nullptr;

        struct stat st;
        FILE* stream = nullptr;
        if (::fstat(fd, &st) == 0) stream = ::fdopen(fd, "wb+");
        if (!stream) {
            int e = errno;
            detail::close_fd(fd);
            ::unlink(path.c_str());
            errno = e;
            return nullptr;
        }

        bool recorded = false;
        {
            std::lock_guard<oxa::threads::spin_lock> hold(g_lock);
            // The exit clean-up may have run meanwhile; then the file must not outlive it.
            if (!g_shut_down && g_facility == f) {
                try {
                    f->created.push_back(temp_file_record{path, st.st_dev, st.st_ino, ::getpid()});
                    recorded = true;
                } catch (...) {
                }
            }
        }
        if (!recorded) {
            std::fclose(stream);
            ::unlink(path.c_str());
            errno = ENOMEM;
            return nullptr;
        }

        if (out_text) {
            try {
                *out_text = path;
            } catch (...) {
                std::fclose(stream);  // the recorded file goes with the next clean-up
                errno = ENOMEM;
                return nullptr;
            }
        }
        if (buffer && buffer_size > 0) {
            std::size_t n = path.size() < buffer_size - 1 ? path.size() : buffer_size - 1;
            std::memcpy(buffer, path.data(), n);
            buffer[n] = 0;
        }
        return stream;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

std::uint32_t remove_temp_files() {
    bool created;
    std::uint32_t removed = 0;
    {
        std::lock_guard<oxa::threads::spin_lock> hold(g_lock);
        temp_facility* f = facility_locked(created);
        if (f) removed = remove_recorded(f);
    }
    if (created) oxa::os::at_exit(&exit_cleanup);
    return removed;
}

}  // namespace oxa::fs
