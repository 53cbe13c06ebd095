/*
 * Turns a type text into chooser filters and copies a chosen file into a folder of the caller's.
 * The copy runs in a fixed order: the path text is checked, the source opened and judged, the
 * folder made, an older copy removed, then the bytes written and synced. Each refusal logs one
 * line and yields no path, so a returned path means a complete copy.
 */
#include "linux/file_selector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "linux/unique_fd.h"
#include "util/files/owned_fd.h"

namespace ovix::mp::host {
namespace {

// True for well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsUtf8(const std::string& text) {
    // Unsigned bytes keep values from 0x80 up positive for the mask tests and shifts below.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        size_t extra = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // `end - p` still counts the lead byte, so a sequence cut off by the end of the text is
        // refused before `p[i]` could read past it.
        if (static_cast<size_t>(end - p) <= extra) return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Indexed by the number of following bytes, the least value that needs that length. C0 80
        // decodes to 0 with one following byte, below 0x80, so it is refused as overlong.
        constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace

// A null type counts as an empty text and gets no filter; the match is exact, so "12" gets none
// either.
std::vector<std::string> FileSelectorOptions(const char* type) {
    const std::string kind = type != nullptr ? type : "";
    if (kind == "2") return {"--file-filter=XML | *.xml"};
    if (kind == "1") return {"--file-filter=XML and text | *.xml *.txt"};
    return {};
}

std::optional<std::string> CopyPickedFile(const std::string& source, const std::string& temp_folder,
                                          const std::function<void(const std::string&)>& log) {
    auto fail = [&](const std::string& line) -> std::optional<std::string> {
        log(line);
        return std::nullopt;
    };
    if (source.empty() || !IsUtf8(source)) return fail("Error: the chosen path is no UTF-8 text.");
    // "/a/b.xml" gives "b.xml", while "/a/" gives an empty name, refused below. The name holds no
    // slash, so the destination stays directly inside `temp_folder`.
    const size_t slash = source.find_last_of('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return fail("Error: the chosen path names no file: " + source);
    // The source as it is now: opened without waiting (a FIFO would block),
    // then judged by what was opened.
    CUniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in.Valid()) return fail("Error: Source file does not exist at path: " + source);
    struct stat info {};
    if (::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail("Error: Source is no regular file: " + source);
    // Exactly 64 MiB still passes. This spares the existing copy when the size is already too
    // large; the loop below counts again.
    if (info.st_size > kLargestPickedFile)
        return fail("Error: Source file is larger than 64 MiB: " + source);
    std::error_code ec;
    std::filesystem::create_directories(temp_folder, ec);
    if (ec)
        return fail("Error creating destination directory at path " + temp_folder + ": " +
                    ec.message());
    const std::string destination = temp_folder + "/" + name;
    struct stat there {};
    // lstat judges a symbolic link itself rather than its target, so a link at the destination is
    // refused, not followed.
    if (::lstat(destination.c_str(), &there) == 0) {
        if (!S_ISREG(there.st_mode))
            return fail("Error: something other than a file is at destination path: " +
                        destination);
        log("Warning: File already exists at destination path: " + destination +
            ". Attempting to remove existing file.");
        // The source is already open, so its bytes stay readable even if it is the very file
        // unlinked here.
        if (::unlink(destination.c_str()) != 0)
            return fail("Error removing existing file at path " + destination + ": " +
                        std::strerror(errno));
    }
    // O_EXCL makes the open fail if something has taken the name since the check above.
    CUniqueFd out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool ok = out.Valid();
    std::string why = ok ? "" : std::strerror(errno);
    char buffer[65536];
    int64_t copied = 0;
    // Leaves with `ok` still true only at the end of the source; a failed open skips the loop
    // altogether.
    while (ok) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            why = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        copied += n;
        // A file that grew past the bound while it was read is refused too.
        if (copied > kLargestPickedFile) {
            ok = false;
            why = "the file grew past 64 MiB";
            break;
        }
        if (!util::WriteAll(out.Get(), std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = false;
            why = std::strerror(errno);
        }
    }
    // A write error the system reports late can surface here, before success is logged.
    if (ok && ::fsync(out.Get()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        // Without a valid descriptor this call created nothing, so whatever stands at the
        // destination is left alone.
        if (out.Valid()) ::unlink(destination.c_str());
        return fail("Error copying file from '" + source + "' to '" + destination + "': " + why);
    }
    log("Successfully copied file from '" + source + "' to '" + destination + "'");
    return destination;
}

}  // namespace ovix::mp::host
