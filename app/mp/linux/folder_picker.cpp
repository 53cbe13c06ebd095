/*
 * Runs zenity as a child process and collects the path it prints, without blocking the caller
 * while the dialog is open. Start spawns the child with its standard output on a pipe and keeps
 * the read end; the caller polls that descriptor and calls Read when it is ready. Read gathers
 * text until the pipe closes, then reaps the child and returns the checked answer. The child's id
 * marks the picker as busy from a successful Start until that reaping.
 */
#include "linux/folder_picker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linux/spawn_attributes.h"

extern char** environ;

namespace ovix::mp::host {
namespace {

// A path is at most PATH_MAX bytes; a longer answer is no path.
constexpr size_t kLongestAnswer = 4096;

// posix_spawn file actions for the picker: its answer into the pipe, nothing
// to read.
class CFileActions {
public:
    explicit CFileActions(int answer) {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        if (!ok_) return;
        ok_ = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_adddup2(&actions_, answer, 1) == 0;
    }
    ~CFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    CFileActions(const CFileActions&) = delete;
    CFileActions& operator=(const CFileActions&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

}  // namespace

CFolderPicker::~CFolderPicker() {
    answer_ = CUniqueFd();
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (child_ > 0) {
        // The program ends: a dialog still open goes with it.
        ::kill(child_, SIGTERM);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

CFolderPicker::EStartResult CFolderPicker::Start(const std::vector<std::string>& options) {
    if (child_ > 0) return EStartResult::kBusy;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return EStartResult::kFailed;
    // The write end must close here when Start returns: while the player held a copy, Read would
    // never see the end of the pipe.
    CUniqueFd read_end(fds[0]), write_end(fds[1]);
    CSpawnAttributes attributes;
    CFileActions actions(write_end.Get());
    if (!attributes.Ok() || !actions.Ok()) return EStartResult::kFailed;
    std::vector<std::string> words = {"zenity", "--file-selection"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `words`, so that vector must stay unchanged until
    // the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed =
        ::posix_spawnp(&child, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (failed == ENOENT) return EStartResult::kNotInstalled;
    if (failed != 0) return EStartResult::kFailed;
    child_ = child;
    answer_ = std::move(read_end);
    text_.clear();
    return EStartResult::kStarted;
}

std::optional<std::string> CFolderPicker::Read() {
    if (!answer_.Valid()) return std::nullopt;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(answer_.Get(), buffer, sizeof buffer);
        if (n > 0) {
            // Text past the limit is read but dropped, so the pipe keeps draining. At 4096 bytes
            // one more full read still fits, giving 4608, which is rejected below as too long.
            if (text_.size() <= kLongestAnswer) text_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return std::nullopt;
        break;  // closed, or a read error
    }
    Finish();
    int status = 0;
    pid_t done = -1;
    while ((done = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    child_ = -1;
    // zenity answers 0 and the folder with a line end when one was chosen.
    const bool chosen = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string folder = chosen && text_.size() <= kLongestAnswer ? text_ : std::string();
    if (!folder.empty() && folder.back() == '\n') folder.pop_back();
    // A line end left inside, as in "/a\n/b\n", makes the answer empty, the same as a cancel.
    if (folder.find('\n') != std::string::npos || folder.find('\0') != std::string::npos)
        folder.clear();
    text_.clear();
    return folder;
}

void CFolderPicker::Finish() { answer_ = CUniqueFd(); }

}  // namespace ovix::mp::host
