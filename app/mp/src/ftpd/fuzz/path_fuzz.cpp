// libFuzzer target over the FTP server's path normaliser, which every client
// path goes through before it is joined to an account's home: any bytes,
// zeros included. What comes out starts with "/", holds no empty, "." or
// ".." name, no back slash and no trailing "/" (unless it is "/"), so it
// can never climb above the home; normalising it again changes nothing.
//
// Built by CMake as mp_ftpd_path_fuzz (cmake/KestrovFuzz.cmake) over the
// seed corpus of make_seeds.py; with the shared replay driver in the
// ordinary builds, with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ftpd/ftp_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    const bool worked = ftp_srv_impl::CFtpServer::NormalizePath(path);
    if (size == 0) {
        if (worked || !path.empty()) std::abort();
        return 0;
    }
    if (!worked || path.empty() || path[0] != '/') std::abort();
    if (path.find('\\') != std::string::npos) std::abort();
    if (path != "/" && path.back() == '/') std::abort();
    // Every name between slashes: not empty, not "." and not "..".
    size_t start = 1;
    while (path != "/" && start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") std::abort();
        start = end + 1;
    }
    std::string again = path;
    ftp_srv_impl::CFtpServer::NormalizePath(again);
    if (again != path) std::abort();
    return 0;
}
