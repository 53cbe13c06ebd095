// The engine's log channel: levelled printf-style lines handed, one at a time,
// to a line callback. Each engine build opens one when its host gives a log
// callback and closes it at the last stop.
//
// Levels 0 information, 1 warning, 2 error, 3 progress notes, 4 passed on;
// levels 5 and above are dropped. Any thread may write; the channel's mutex
// serialises the line callback's calls and its replacement.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "oxalib/debug.h"
#include "oxalib/mutex.h"

namespace ovix::sfx::core {

class CLogChannel {
public:
    // (level, category, text, length, user value); text lives only during the call.
    using LineCallback = void (*)(uint32_t level, const char* category, const char* text,
                                  size_t length, void* user);

    // Starts with the default printer on `out` and `err`, which the channel
    // does not own and never closes.
    CLogChannel(const char* category, std::FILE* out, std::FILE* err) noexcept;
    CLogChannel(const CLogChannel&) = delete;
    CLogChannel& operator=(const CLogChannel&) = delete;

    // Replaces the line callback and its user value under the channel mutex.
    void SetLineCallback(LineCallback callback, void* user) noexcept;

    // Formats (foundation printf dialect) and delivers one line. Lines up to
    // 2047 characters are formatted on the stack; longer ones on the heap.
    void Write(uint32_t level, const char* format, va_list args) noexcept;
    void Print(uint32_t level, const char* format, ...) noexcept OXA_PRINTF_FORMAT(3, 4);

    // The default printer: "%s|%s| %s\n" with the category, the letter I, W or
    // E and the text; level 0 to the output stream, 1 and 2 to the error
    // stream, nothing for other levels. `user` is the channel.
    static void DefaultPrinter(uint32_t level, const char* category, const char* text,
                               size_t length, void* user);

    static constexpr uint32_t kMaxLevel = 4;

private:
    LineCallback callback_;
    const char* category_;
    void* user_;
    oxa::threads::mutex mutex_;  // serialises callback_, user_ and every delivery
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace ovix::sfx::core
