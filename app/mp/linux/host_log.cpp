#include "linux/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace ovix::mp::host {

CHostLog::CHostLog() : out_(stderr) {}

CHostLog::~CHostLog() = default;

bool CHostLog::Open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        return false;
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(out_, "[%lld.%03ld] %s\n", static_cast<long long>(now.tv_sec),
                 now.tv_nsec / 1000000, text);
    std::fflush(out_);
    for (auto& [part, seen] : watched_)
        if (!seen && std::strstr(text, part.c_str()) != nullptr) seen = true;
}

void CHostLog::Watch(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.emplace(part, false);
}

bool CHostLog::Seen(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = watched_.find(part);
    return found != watched_.end() && found->second;
}

}  // namespace ovix::mp::host
