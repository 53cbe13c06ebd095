/*
 * Turns a picture, given as a file or as bytes, into a private file and its address. The picture
 * is first read whole into memory, so that it can be compared with the copy made last and its kind
 * told from its first bytes. Only when a new file is fully written does it replace the remembered
 * one, whose file is then removed.
 */
#include "linux/now_playing_art.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "linux/unique_fd.h"

namespace ovix::mp::host {
namespace {

// A picture larger than this is not copied.
constexpr off_t kLargestPicture = 32 << 20;

std::mutex g_art_mutex;                       // guards the two below
std::string g_previous_art;                   // the copy made last
std::vector<unsigned char> g_previous_bytes;  // what it holds
// Atomic because the number is taken between the two locked sections, outside the mutex.
std::atomic<uint64_t> g_art_number{0};

// The kind comes from the leading bytes, whatever the source file is called. Each size test keeps
// the comparison inside the data.
const char* ExtensionOf(const unsigned char* data, size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ".jpg";
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ".png";
    return ".img";
}

bool ReadRegularFile(const char* path, std::vector<unsigned char>& bytes) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. The checks then use the
    // open descriptor, so they describe the very file that is read.
    CUniqueFd in(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!in.Valid() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kLargestPicture)
        return false;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // A file that shrank, or a read that failed midway, leaves fewer bytes than announced; those
    // that came are kept. An empty result counts as no picture.
    bytes.resize(got);
    return got > 0;
}

// The percent-escaped file:// address of an absolute path.
std::string FileUrl(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too.
        // A space (0x20) becomes "%20".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            std::strchr("/-._~", c) != nullptr) {
            url += c;
        } else {
            url += '%';
            url += kHex[u >> 4];
            url += kHex[u & 15];
        }
    }
    return url;
}

}  // namespace

std::string CopyNowPlayingArt(const std::string& caches, const char* path, const void* bytes,
                              size_t count) {
    std::vector<unsigned char> picture;
    if (path != nullptr) {
        // A path takes precedence: when it cannot be read, the bytes are not tried instead.
        if (!ReadRegularFile(path, picture)) return {};
    } else if (bytes != nullptr && count > 0 && count <= static_cast<size_t>(kLargestPicture)) {
        const auto* data = static_cast<const unsigned char*>(bytes);
        picture.assign(data, data + count);
    } else {
        return {};
    }
    {
        // The same picture published again (the same song's record sent
        // anew) keeps its copy and address: a client that read the address a
        // moment ago still finds the file.
        std::lock_guard lock(g_art_mutex);
        // The file is looked for as well, so a copy deleted from the folder is made again under a
        // new name.
        if (!g_previous_art.empty() && picture == g_previous_bytes &&
            ::access(g_previous_art.c_str(), F_OK) == 0)
            return FileUrl(g_previous_art);
    }
    const std::string copy = caches + "/now-playing-" + std::to_string(++g_art_number) +
                             ExtensionOf(picture.data(), picture.size());
    ::mkdir(caches.c_str(), 0700);
    // The numbers start again at 1 with each run, so a file left by an earlier one may have this
    // name; O_TRUNC empties it. O_NOFOLLOW refuses a symbolic link in its place.
    CUniqueFd out(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool ok = out.Valid();
    size_t put = 0;
    while (ok && put < picture.size()) {
        // A write may take only part of the data, so the loop goes on from what was put.
        const ssize_t n = ::write(out.Get(), picture.data() + put, picture.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<size_t>(n);
    }
    // The previous copy and its remembered bytes are untouched here, so its address still works
    // after a failure.
    if (!ok) {
        ::unlink(copy.c_str());
        return {};
    }
    std::lock_guard lock(g_art_mutex);
    if (!g_previous_art.empty()) ::unlink(g_previous_art.c_str());
    g_previous_art = copy;
    g_previous_bytes = std::move(picture);
    return FileUrl(copy);
}

}  // namespace ovix::mp::host
