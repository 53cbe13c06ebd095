#include "base/alloc_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "oxalib/format.h"

namespace oxa::memory::detail {

void message(int level, const char* format, ...) {
    static const char* const kLetters[] = {"I", "W", "E", "D"};
    if (level < 0 || level > 2) return;  // debug messages are not printed
    // The text goes into a stack buffer, or a system block when it needs more:
    // the pool cannot be asked for memory while it is reporting its own failure.
    char local[2048];
    char* text = local;
    va_list args;
    va_start(args, format);
    const size_t length = oxa::strings::vformat_length(format, args);
    va_end(args);
    size_t size = sizeof local;
    if (length >= size) {
        char* big = static_cast<char*>(std::malloc(length + 1));
        if (big != nullptr) {
            text = big;
            size = length + 1;
        }
    }
    va_start(args, format);
    oxa::strings::vformat(text, size, format, args);
    va_end(args);
    std::printf("<oxamem> |%s| %s\n", kLetters[level], text);
    std::fflush(stdout);
    if (text != local) std::free(text);
}

}  // namespace oxa::memory::detail
