// The host's log: one line for every callback the core makes and every
// command the host sends, to standard error or a file of the user's choice.
// Passwords, keys and typed text appear by their length only; the callers
// format them that way.
//
// Threads: any thread may write a line (the core calls back from its
// background updater too); lines never interleave.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ovix::mp::host {

class CHostLog {
public:
    // Lines go to standard error until Open succeeds.
    CHostLog();
    ~CHostLog();
    CHostLog(const CHostLog&) = delete;
    CHostLog& operator=(const CHostLog&) = delete;

    // Appends to `path` (created 0600 when missing). False, with `error` set,
    // when it cannot be opened; the log then stays on standard error.
    bool Open(const std::string& path, std::string& error);

    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A text whose lines a script waits for: from now on each line is
    // checked for it. Seen answers whether a line after line `after` (lines
    // count from 1; 0 for all) held it, and which line first did.
    void Watch(const std::string& part);
    bool Seen(const std::string& part, uint64_t after, uint64_t& line) const;
    // Called, from the writing thread and outside the log's lock, after each
    // line that held a watched text: a waiting loop wakes for it instead of
    // looking for the line at every frame. Set before the first thread starts.
    void OnWatchedLine(std::function<void()> wake);

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    mutable std::mutex mutex_;  // guards the writes to out_ (lines never interleave), watched_
    std::unique_ptr<FILE, FileCloser> file_;
    FILE* out_;
    uint64_t lines_ = 0;  // lines written
    // Each watched text: the lines that held it, in order.
    std::map<std::string, std::vector<uint64_t>> watched_;
    std::function<void()> on_watched_;
};

// A URL as the log shows it: a login before the host ("user:password@")
// never appears; any other text as it is.
std::string WithoutLogin(const std::string& url);

}  // namespace ovix::mp::host
