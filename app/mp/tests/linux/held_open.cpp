// A slow disk for one file name, preloaded into the program by a run test:
// every open of a file named KESTROV_HELD_NAME (the last part of its path)
// waits until the file KESTROV_RELEASE_PATH exists, as a disk that takes its
// time to answer holds the thread that opens a file on it; every other open
// goes straight on; the first hold makes the file KESTROV_HELD_MARK, when
// one is named. The program reads only regular files and opens them
// without waiting, so a FIFO no longer holds a thread; this does, where the
// test says.
// Its own open() definitions replace the system's, not a fortified wrapper.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The mode argument, which comes only with a flag that makes a file.
mode_t ModeOf(int flags, va_list& args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

template <typename Fn>
Fn Next(const char* symbol) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

// Whether `path` ends in the held name; then makes the mark (a test then
// knows that a thread is held) and waits for the release.
void HoldIfNamed(const char* path) {
    const char* name = std::getenv("KESTROV_HELD_NAME");
    const char* release = std::getenv("KESTROV_RELEASE_PATH");
    if (path == nullptr || name == nullptr || release == nullptr || *name == '\0') return;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, name) != 0) return;
    if (const char* mark = std::getenv("KESTROV_HELD_MARK"); mark != nullptr && *mark != '\0') {
        static const OpenFn real = Next<OpenFn>("open");
        const int fd = real(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    const timespec pause{0, 10 * 1000 * 1000};
    struct stat st {};
    while (::stat(release, &st) != 0) ::nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    HoldIfNamed(path);
    static const OpenFn next = Next<OpenFn>("open");
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    HoldIfNamed(path);
    static const OpenFn next = Next<OpenFn>("open64");
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    HoldIfNamed(path);
    static const OpenAtFn next = Next<OpenAtFn>("openat");
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    HoldIfNamed(path);
    static const OpenAtFn next = Next<OpenAtFn>("openat64");
    return next(folder, path, flags, mode);
}

}  // extern "C"
