// The foundation exception and the failed-check report.
#include <execinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxalib/debug.h"

namespace oxa {
namespace {

// Copies at most 255 characters of `src` (null counts as empty) and terminates.
void copy_text(char (&dst)[256], const char* src) noexcept {
    std::size_t n = 0;
    if (src != nullptr) {
        while (n < sizeof(dst) - 1 && src[n] != '\0') ++n;
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

constexpr int kMaxFrames = 2048;

}  // namespace

exception::exception(const char* reason_text, const char* file_name, int line_number) noexcept
    : line(line_number), error(errno) {
    copy_text(reason, reason_text);
    copy_text(file, file_name);
}

exception::~exception() = default;

const char* exception::what() const noexcept { return reason; }

void assert_report(const char* file, int line, const char* expression, const char* reason,
                   int actions, int backtrace) {
    const int last_error = errno;  // before anything below can change it

    // The report goes straight to the standard error stream rather than through the trace
    // output: a check that fails inside the trace's own locking must not recurse.
    std::fprintf(stderr,
                 "\nASSERT_OXA: |=============================================|\n"
                 "ASSERT_OXA: file %s, line %d, assertion failed for '%s'.\n"
                 "ASSERT_OXA: last-error: %d\n",
                 file != nullptr ? file : "", line, expression != nullptr ? expression : "",
                 last_error);
    if (reason != nullptr) std::fprintf(stderr, "ASSERT_OXA: reason: '%s'.\n", reason);
    std::fputs("ASSERT_OXA: |=============================================|\n", stderr);

    if (backtrace != 0) {
        void** frames = static_cast<void**>(std::malloc(sizeof(void*) * kMaxFrames));
        if (frames != nullptr) {
            const int count = ::backtrace(frames, kMaxFrames);
            char** symbols = ::backtrace_symbols(frames, count);
            if (symbols != nullptr) {
                for (int i = 0; i < count; ++i) std::fprintf(stderr, "  %s\n", symbols[i]);
                std::free(symbols);
            }
            std::free(frames);
        }
    }
    std::fflush(stderr);

    if ((actions & 1) != 0) {
        errno = last_error;  // the exception records the error of the failed check
        throw exception(reason, file, line);
    }
    std::abort();
}

namespace detail {

void check_failed(const char* path, int line, const char* expression, const char* reason) {
    // The report names the source file without folders and extension.
    char name[256];
    const char* base = path != nullptr ? path : "";
    if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
    std::size_t n = std::strlen(base);
    if (const char* dot = std::strrchr(base, '.')) n = static_cast<std::size_t>(dot - base);
    if (n > sizeof(name) - 1) n = sizeof(name) - 1;
    std::memcpy(name, base, n);
    name[n] = '\0';
    assert_report(name, line, expression, reason, 1, 1);
}

}  // namespace detail
}  // namespace oxa
