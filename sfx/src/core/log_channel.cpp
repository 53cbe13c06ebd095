/*
 * Formats printf-style lines and hands each to the current callback while holding the channel
 * mutex. Print wraps its arguments for Write, which formats before taking the lock, so slow
 * formatting does not hold up other writers. Until SetLineCallback replaces it, DefaultPrinter
 * receives the lines.
 */
#include "core/log_channel.h"

#include <cstdlib>

#include "oxalib/format.h"
#include "oxalib/memory.h"

namespace ovix::sfx::core {

// The user value starts as the channel itself, because DefaultPrinter casts it back to reach the
// two streams.
CLogChannel::CLogChannel(const char* category, std::FILE* out, std::FILE* err) noexcept
    : callback_(&CLogChannel::DefaultPrinter),
      category_(category),
      user_(this),
      out_(out),
      err_(err) {}

// Both values change under one lock, so no line pairs a new callback with an old user value. A
// null callback silences the channel.
void CLogChannel::SetLineCallback(LineCallback callback, void* user) noexcept {
    oxa::threads::unique_lock<oxa::threads::mutex> g(mutex_);
    callback_ = callback;
    user_ = user;
}

void CLogChannel::Write(uint32_t level, const char* format, va_list args) noexcept {
    if (level > kMaxLevel || format == nullptr) return;
    constexpr size_t kStackText = 2048;
    char stack_text[kStackText];
    // A va_list can be walked only once, so each formatting pass works on its own copy of args.
    va_list first;
    va_copy(first, args);
    const int fitted = oxa::strings::vformat(stack_text, kStackText, format, first);
    va_end(first);
    if (fitted >= 0 && static_cast<size_t>(fitted) < kStackText) {
        oxa::threads::unique_lock<oxa::threads::mutex> g(mutex_);
        if (callback_ != nullptr)
            callback_(level, category_, stack_text, static_cast<size_t>(fitted), user_);
        return;
    }
    va_list measure;
    va_copy(measure, args);
    const size_t length = oxa::strings::vformat_length(format, measure);
    va_end(measure);
    // Drops the line if adding 2 wraps around size_t, which would otherwise allocate a tiny buffer
    // for a huge text.
    if (length + 2 < length) return;
    char* text = static_cast<char*>(oxa::memory::allocate(length + 2));
    if (text == nullptr) return;  // the line is dropped
    va_list second;
    va_copy(second, args);
    oxa::strings::vformat(text, length + 2, format, second);
    va_end(second);
    {
        oxa::threads::unique_lock<oxa::threads::mutex> g(mutex_);
        if (callback_ != nullptr) callback_(level, category_, text, length, user_);
    }
    oxa::memory::free(text);
}

void CLogChannel::Print(uint32_t level, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    Write(level, format, args);
    va_end(args);
}

void CLogChannel::DefaultPrinter(uint32_t level, const char* category, const char* text,
                                 size_t length, void* user) {
    auto* channel = static_cast<CLogChannel*>(user);
    // Levels 3 and 4 pass Write but stop here, which also keeps the index into kLetters in range.
    if (channel == nullptr || level > 2) return;
    static constexpr const char* kLetters[3] = {"I", "W", "E"};
    std::FILE* stream = level == 0 ? channel->out_ : channel->err_;
    if (stream == nullptr) return;
    std::fprintf(stream, "%s|%s| %.*s\n", category, kLetters[level], static_cast<int>(length),
                 text);
}

}  // namespace ovix::sfx::core
