/*
 * Writes the log's lines and remembers which of them held a watched text. A line is formatted and
 * escaped on the caller's stack, then written, counted and searched under one lock, so line
 * numbers follow the order of the output. Watch must come before the line it waits for, since
 * earlier lines are not searched again; Seen then answers from the recorded numbers.
 */
#include "linux/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace ovix::mp::host {

CHostLog::CHostLog() : out_(stderr) {}

// Closes the file Open made, through file_. out_ owns nothing, so standard error stays open.
CHostLog::~CHostLog() = default;

bool CHostLog::Open(const std::string& path, std::string& error) {
    // The mode 0600 applies only when this call creates the file. O_CLOEXEC keeps the descriptor
    // out of programs the process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        return false;
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        // The message is built before close, which could overwrite errno.
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // A second Open closes the earlier file in reset; the lock keeps a writer from using out_
    // between that and the new assignment.
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset(file);
    out_ = file;
    return true;
}

void CHostLog::Line(const char* format, ...) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 bytes. Escaping comes afterwards, so the written line can be
    // longer than that.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A line is one line whatever it quotes: a file name may hold a newline
    // or any other control byte, which would start a line of its own that a
    // reader (or a script's await) takes for the log's. A line break that
    // ends the text is the line's own end.
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::string line;
    for (const char* at = text; at != text + length; ++at) {
        // Unsigned, so that bytes from 0x80 up pass the test below and UTF-8 names stay readable,
        // also where char is signed.
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c >= 0x20 && c != 0x7F) {
            line += *at;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            line += "\\x";
            // Two hex digits, high half first: 0x1B becomes "\x1B".
            line += kHex[c >> 4];
            line += kHex[c & 15];
        }
    }
    bool watched = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(out_, "[%lld.%03ld] %s\n", static_cast<long long>(now.tv_sec),
                     now.tv_nsec / 1000000, line.c_str());
        std::fflush(out_);
        ++lines_;
        // The search runs over the escaped text without its time stamp. Numbers are added in
        // rising order, which the binary search in Seen relies on.
        for (auto& [part, seen] : watched_) {
            if (line.find(part) != std::string::npos) {
                seen.push_back(lines_);
                watched = true;
            }
        }
    }
    // The mutex is not recursive: called under it, a callback that used Seen or Line would
    // deadlock.
    if (watched && on_watched_) on_watched_();
}

void CHostLog::OnWatchedLine(std::function<void()> wake) { on_watched_ = std::move(wake); }

void CHostLog::Watch(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves an existing entry alone, so watching a text twice keeps the lines already
    // recorded.
    watched_.emplace(part, false);
}

bool CHostLog::Seen(const std::string& part, uint64_t after, uint64_t& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = watched_.find(part);
    if (found == watched_.end()) return false;
    const auto next = std::upper_bound(found->second.begin(), found->second.end(), after);
    if (next == found->second.end()) return false;
    line = *next;
    return true;
}

std::string WithoutLogin(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const size_t host = scheme + 3;
    const size_t end = url.find_first_of("/?#", host);
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < host) return url;
    return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace ovix::mp::host
