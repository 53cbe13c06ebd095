// Diagnostics of the foundation: the one exception type, the failed-check report and the
// minimal trace channel used by code that has no logger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#if defined(__GNUC__) || defined(__clang__)
#define OXA_PRINTF_FORMAT(fmt_index, first_arg) \
    __attribute__((format(printf, fmt_index, first_arg)))
#define OXA_COLD __attribute__((cold, noinline))
#else
#define OXA_PRINTF_FORMAT(fmt_index, first_arg)
#define OXA_COLD
#endif

namespace oxa {

// The foundation's exception: thrown by failed checks. Texts are copied into fixed buffers
// so that throwing never allocates; a null text counts as empty.
class exception : public std::exception {
public:
    exception(const char* reason, const char* file, int line) noexcept;
    ~exception() override;

    // Returns `reason`; valid as long as the exception object lives.
    const char* what() const noexcept override;

    char reason[256];  // cut to at most 255 characters
    char file[256];    // cut to at most 255 characters
    int32_t line;
    int32_t error;  // errno of the thread when the exception was made
};

// Reports a failed check: composes the "ASSERT_OXA:" report (plus the call stack when
// `backtrace` is non-zero) and writes it to the standard error stream. When `actions` holds the
// bit 1 it then throws oxa::exception(reason, file, line); otherwise it ends the process (abort).
// Any thread may call it; it never returns.
[[noreturn]] void assert_report(const char* file, int line, const char* expression,
                                const char* reason, int actions, int backtrace);

namespace detail {
// Used by the check macros: reduces `path` to the source file's name without folders and
// extension, then calls assert_report with actions 1 and backtrace 1.
[[noreturn]] OXA_COLD void check_failed(const char* path, int line, const char* expression,
                                        const char* reason);
}  // namespace detail

namespace trace {

// Receives every trace line. Calls are serialised by the trace mutex, so a sink need not lock.
// `text` is zero-terminated and `length` characters long; both live only during the call.
using sink_t = void (*)(int level, const char* category, const char* text, std::size_t length,
                        void* context);

// Levels: 0 information, 1 warning, 2 error. Levels 3 and 4 reach the sink but the default sink
// prints nothing for them; higher levels are dropped. The format is the foundation's printf
// dialect. Any thread may call it.
void report(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

// Installs a sink (which then receives a null context), or with null restores the default sink
// that writes "category|letter| text" lines to the standard output (level 0) and the standard
// error stream (levels 1 and 2).
void set_sink(sink_t sink);

}  // namespace trace
}  // namespace oxa

// Checks are made unless NDEBUG is defined (or OXA_DISABLE_ASSERTS is). A failed check throws
// oxa::exception with the reason, the source file's name and the line.
#if !defined(NDEBUG) && !defined(OXA_DISABLE_ASSERTS)
#define OXA_ASSERTS_ENABLED 1
#define OXA_ASSERT_MSG(expr, reason)                                          \
    do {                                                                      \
        if (!(expr)) [[unlikely]]                                             \
            ::oxa::detail::check_failed(__FILE__, __LINE__, #expr, (reason)); \
    } while (0)
#else
#define OXA_ASSERTS_ENABLED 0
// The expression is not evaluated, but still named so that variables used only in checks do
// not draw "unused" warnings.
#define OXA_ASSERT_MSG(expr, reason) ((void)sizeof(!(expr)))
#endif

#define OXA_ASSERT(expr) OXA_ASSERT_MSG(expr, nullptr)
