// Current, home and canonical paths, and dynamic libraries.

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "oxalib/fs.h"

namespace oxa::fs {

std::string current_dir() {
    try {
        char stack_buffer[1024];
        if (::getcwd(stack_buffer, sizeof stack_buffer)) return std::string(stack_buffer);
        if (errno != ERANGE && errno != ENAMETOOLONG) return std::string();
        for (std::size_t size = 1024; size <= (std::size_t{4} << 20); size *= 2) {
            std::unique_ptr<char[]> heap(new (std::nothrow) char[size]);
            if (!heap) return std::string();
            if (::getcwd(heap.get(), size)) return std::string(heap.get());
            if (errno != ERANGE && errno != ENAMETOOLONG) return std::string();
        }
    } catch (...) {
        errno = ENOMEM;
    }
    return std::string();
}

bool real_path(real_path_callback callback, void* user, const char* path) {
    if (!callback || !path) {
        errno = EINVAL;
        return false;
    }
    // The system resolves into a buffer of its own choosing (PATH_MAX is larger here than the
    // 1,024 characters callers are promised), and longer results are refused.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
    if (!resolved) return false;
    std::size_t length = std::strlen(resolved.get());
    if (length > 1024) {
        errno = ENAMETOOLONG;
        return false;
    }
    char buffer[1025];
    std::memcpy(buffer, resolved.get(), length + 1);
    callback(user, buffer, static_cast<std::uint32_t>(length));
    return true;
}

}  // namespace oxa::fs

namespace oxa::os {

std::string home_dir() {
    try {
        long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 1024;
        for (; size <= (std::size_t{1} << 20); size *= 2) {
            std::vector<char> buffer(size);
            struct passwd pw;
            struct passwd* result = nullptr;
            int r = ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &result);
            if (r == ERANGE) continue;
            if (r != 0 || !result || !result->pw_dir) return std::string();
            return std::string(result->pw_dir);
        }
    } catch (...) {
        errno = ENOMEM;
    }
    return std::string();
}

void* dl_open(const char* path) {
    // dlopen(null) would hand out the main program rather than a library.
    if (!path) return nullptr;
    return ::dlopen(path, RTLD_LAZY | RTLD_LOCAL);
}

void* dl_sym(void* handle, const char* name) {
    // A null handle would search every loaded object (RTLD_DEFAULT).
    if (!handle || !name) return nullptr;
    return ::dlsym(handle, name);
}

bool dl_close(void* handle) {
    if (!handle || handle == reinterpret_cast<void*>(-1) || handle == reinterpret_cast<void*>(-2))
        return true;
    try {
        return ::dlclose(handle) == 0;
    } catch (...) {
        // A library's destructors may throw while it unloads.
        return false;
    }
}

}  // namespace oxa::os
