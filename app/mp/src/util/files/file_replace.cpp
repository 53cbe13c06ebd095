#include "util/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "util/files/owned_fd.h"

namespace ovix::mp::util {

namespace {

// A new file written beside its target, not yet synced nor renamed.
struct SWritten {
    std::string path;
    std::string folder;
    std::string temp;
    int fd = -1;
};

// The first half of a replacement: the new hidden file, opened, given its
// permission bits and written by `write`. False, with the new file gone, on
// failure. Each writer gets a name of its own (the process and an attempt
// number), so that writers in other processes or threads replacing the same
// file never write into each other's new file.
bool WriteBeside(const std::string& path, const std::function<bool(int)>& write, mode_t mode,
                 EReplaceMode rule, SWritten& out) {
    const size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty()) return false;
    const std::string stem = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                             leaf + ".new-" + std::to_string(::getpid()) + "-";
    // O_EXCL makes sure the new file is ours and no one else's.
    std::string temp;
    int opened = -1;
    for (int attempt = 0; attempt < 100 && opened < 0; ++attempt) {
        temp = stem + std::to_string(attempt);
        opened = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (opened < 0 && errno != EEXIST) return false;
    }
    if (opened < 0) return false;
    bool ok = true;
    struct stat old {};
    if (rule == EReplaceMode::kExactly)
        ok = ::fchmod(opened, mode) == 0;
    else if (::stat(path.c_str(), &old) == 0)
        ok = ::fchmod(opened, old.st_mode & 07777) == 0;
    if (!(ok && write(opened))) {
        ::close(opened);
        ::unlink(temp.c_str());
        return false;
    }
    // The second half closes the descriptor.
    out.path = path;
    out.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    out.temp = std::move(temp);
    out.fd = opened;
    return true;
}

// The second half: the new file synced, closed and renamed over the target,
// then the folder synced. False, with the new file gone, on failure.
bool SyncAndRename(SWritten& written) {
    COwnedFd fd(written.fd);
    written.fd = -1;
    bool ok = ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(written.temp.c_str(), written.path.c_str()) == 0;
    if (!ok) {
        ::unlink(written.temp.c_str());
        return false;
    }
    // The rename itself survives a crash once the folder is on disk.
    COwnedFd dir(::open(written.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
    return true;
}

// Set on the background writer's thread: a `done` that replaces a file
// itself must not wait for the writer it runs on.
thread_local bool t_onWriter = false;

// The second halves, one at a time, in the order handed over. The thread
// runs while there is work; the next hand-over after that starts a new one.
class CBackgroundWriter {
public:
    void Hand(SWritten written, std::function<void(bool)> done) {
        std::lock_guard<std::mutex> hold(mutex_);
        jobs_.push_back({std::move(written), std::move(done)});
        if (running_) return;
        // A thread that ran before has left its loop: it cleared the flag
        // under this lock, and nothing is left for it to do after that.
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

    void Wait() {
        if (t_onWriter) return;
        std::unique_lock<std::mutex> hold(mutex_);
        idle_.wait(hold, [this] { return !running_; });
    }

private:
    struct SJob {
        SWritten written;
        std::function<void(bool)> done;
    };

    void Run() {
        t_onWriter = true;
        std::unique_lock<std::mutex> hold(mutex_);
        while (!jobs_.empty()) {
            SJob job = std::move(jobs_.front());
            jobs_.pop_front();
            hold.unlock();
            const bool replaced = SyncAndRename(job.written);
            if (job.done) job.done(replaced);
            hold.lock();
        }
        running_ = false;
        idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<SJob> jobs_;
    bool running_ = false;
    std::thread thread_;
};

// Never destroyed: a file replaced from another object's destructor at exit
// still finds it. The process does not end before the writer is done.
CBackgroundWriter& Writer() {
    static CBackgroundWriter* const writer = [] {
        auto* made = new CBackgroundWriter;
        std::atexit([] { Writer().Wait(); });
        return made;
    }();
    return *writer;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode,
                         EReplaceMode rule) {
    WaitForBackgroundReplacements();
    SWritten written;
    const auto write = [bytes](int fd) { return WriteAll(fd, bytes); };
    return WriteBeside(path, write, mode, rule, written) && SyncAndRename(written);
}

bool ReplaceFileContentsFrom(const std::string& path, int source, mode_t mode, EReplaceMode rule) {
    WaitForBackgroundReplacements();
    const auto copy = [source](int fd) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(source, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) return false;
        }
    };
    SWritten written;
    return WriteBeside(path, copy, mode, rule, written) && SyncAndRename(written);
}

bool ReplaceFileContentsInBackground(const std::string& path, std::string_view bytes, mode_t mode,
                                     EReplaceMode rule, std::function<void(bool)> done) {
    SWritten written;
    const auto write = [bytes](int fd) { return WriteAll(fd, bytes); };
    if (!WriteBeside(path, write, mode, rule, written)) return false;
    Writer().Hand(std::move(written), std::move(done));
    return true;
}

void WaitForBackgroundReplacements() { Writer().Wait(); }

}  // namespace ovix::mp::util
