/*
 * Reads a key file and creates one only when opening it reports that nothing is there; any other
 * trouble ends the call, so an unreadable key is not replaced. CreateKey does not hand its bytes
 * back: it publishes a finished file under the final name, and the loader then reads that name
 * again. The caller thus gets the key that is on disk, whoever put it there.
 */
#include "linux/value_cipher_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "linux/unique_fd.h"
#include "util/files/owned_fd.h"

namespace ovix::mp::host {
namespace {

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool FillRandom(ValueCipherKey& key) {
    size_t filled = 0;
    // A short answer is continued: after 20 of 32 bytes the next call asks for 12 at offset 20. An
    // interrupted call is repeated.
    while (filled < key.size()) {
        const ssize_t n = ::getrandom(key.data() + filled, key.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

enum class EReadResult { kRead, kMissing, kFailed };

EReadResult ReadKey(const std::string& path, ValueCipherKey& key, std::string& error) {
    // With O_NOFOLLOW a symbolic link as the last part of the path fails with ELOOP, which counts
    // as kFailed and so creates nothing.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        if (errno == ENOENT) return EReadResult::kMissing;
        error = Failure("cannot read the value-cipher key", path);
        return EReadResult::kFailed;
    }
    struct stat info {};
    // Checked on the open descriptor, so the file tested is the file read. A size of 31 or 33 is
    // refused as well.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size != static_cast<off_t>(key.size())) {
        error =
            "the value-cipher key " + path + " is damaged (not a file of 32 bytes); left as it is";
        return EReadResult::kFailed;
    }
    size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.Get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Failure("cannot read the value-cipher key", path);
            return EReadResult::kFailed;
        }
        got += static_cast<size_t>(n);
    }
    return EReadResult::kRead;
}

// A new key in a private file beside `path`, linked to `path` unless another
// start linked its own first. False with `error` set on failure.
bool CreateKey(const std::string& path, std::string& error) {
    ValueCipherKey fresh{};
    if (!FillRandom(fresh)) {
        error = Failure("no random bytes for the value-cipher key", path);
        return false;
    }
    // In the same folder as the key, because a hard link cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    // mkostemp opens with O_EXCL and mode 0600.
    CUniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        error = Failure("cannot create the value-cipher key", path);
        return false;
    }
    // The fsync comes before the link, so the final name does not appear for bytes that are still
    // only in the cache.
    const bool written =
        ::fchmod(fd.Get(), 0600) == 0 &&
        util::WriteAll(fd.Get(), std::string_view(reinterpret_cast<const char*>(fresh.data()),
                                                  fresh.size())) &&
        ::fsync(fd.Get()) == 0;
    std::memset(fresh.data(), 0, fresh.size());
    fd.Reset();
    // Stays true when link reports EEXIST: unlike a rename, link leaves an existing file alone,
    // and the other start's key is then the one to use.
    bool ok = written;
    if (!written) {
        error = Failure("cannot write the value-cipher key", path);
    } else if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = Failure("cannot create the value-cipher key", path);
        ok = false;
    }
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

bool LoadOrCreateValueCipherKey(const std::string& path, ValueCipherKey& key, std::string& error) {
    switch (ReadKey(path, key, error)) {
        case EReadResult::kRead:
            return true;
        case EReadResult::kFailed:
            return false;
        case EReadResult::kMissing:
            break;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the folder " + folder.string() + ": " + ec.message();
        return false;
    }
    // Only the user may list the folder that holds the key.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (!CreateKey(path, error)) return false;
    // If two starts both find no key and the other links first, this one's bytes are dropped and
    // both read the other's.
    if (ReadKey(path, key, error) == EReadResult::kRead) return true;
    // kMissing sets no text itself, while a text from kFailed is kept.
    if (error.empty()) error = "the value-cipher key " + path + " vanished";
    return false;
}

}  // namespace ovix::mp::host
