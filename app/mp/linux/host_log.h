// The host's log: one line for every callback the core makes and every
// command the host sends, to standard error or a file of the user's choice.
// Passwords, keys and typed text appear by their length only; the callers
// format them that way.
//
// Threads: any thread may write a line (the core calls back from its
// background updater too); lines never interleave.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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
    // checked for it. Seen answers whether a line since then held it.
    void Watch(const std::string& part);
    bool Seen(const std::string& part) const;

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    mutable std::mutex mutex_;  // guards the writes to out_ (lines never interleave), watched_
    std::unique_ptr<FILE, FileCloser> file_;
    FILE* out_;
    std::map<std::string, bool> watched_;  // each watched text: seen yet
};

}  // namespace ovix::mp::host
