// The application logger's lines, kept for a test while a CCapturedLog
// lives: the logger (made when there is none) writes to no console, no file
// and no writer thread, and each line's text is kept; at the end it is put
// back to that without the keeping.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace ovix::mp::testing {

class CCapturedLog {
public:
    CCapturedLog();
    ~CCapturedLog();
    CCapturedLog(const CCapturedLog&) = delete;
    CCapturedLog& operator=(const CCapturedLog&) = delete;

    // The lines' texts so far, in order.
    std::vector<std::string> Lines() const;
    // How many lines hold `text`.
    size_t CountHolding(const std::string& text) const;

private:
    static void Keep(int32_t level, int64_t time, const char* category, const char* text,
                     size_t length, uint32_t options, void* self);

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ovix::mp::testing
