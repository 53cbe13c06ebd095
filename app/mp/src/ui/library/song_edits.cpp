/*
 * Checks and converts the texts typed for a song before they reach a file, and turns a stream
 * entry into a station record. Trim is the base of the number, file name and stream text rules, so
 * they all drop the same edge characters. The rename check takes the target's existence and the
 * local paths from its caller, and stat is the one look at the file system. StationOfEntry relies
 * on SplitStreamText to take the artist text apart.
 */
#include "ui/library/song_edits.h"

#include <sys/stat.h>

#include <cstddef>

#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp::songedit {

namespace {

bool IsEdgeSpace(unsigned char c) { return c <= 0x20; }

// An empty path or a failed stat gives false, so CheckRename answers kTargetTaken whenever the two
// files cannot be proved to be one.
bool SameInode(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsEdgeSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsEdgeSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool ParseTagNumber(const std::string& text, uint32_t& out) {
    const std::string t = Trim(text);
    if (t.empty()) {
        out = 0;
        return true;
    }
    uint64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so value is at most 4294967295 when the next digit comes and 64
        // bits cannot overflow. 4294967296 is refused here.
        if (value > 0xFFFFFFFFull) return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

std::string CleanFileName(const std::string& typed) {
    std::string name = Trim(typed);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Replacing instead of dropping keeps the length: "a/b.mp3" becomes "a_b.mp3".
        if (util::IsReservedNameChar(u) || u < 0x20 || u == 0x7F) c = '_';
    }
    if (name == "." || name == "..") return std::string();
    return name;
}

ERenameCheck CheckRename(const std::string& from, const std::string& to, bool exists,
                         const std::string& from_local, const std::string& to_local) {
    if (from == to) return ERenameCheck::kSameFile;
    if (!exists) return ERenameCheck::kAllowed;
    // A file system that ignores case answers "exists" for the file itself;
    // only the same inode proves it is not another file.
    if (util::EqualsNoCase(from, to) && SameInode(from_local, to_local))
        return ERenameCheck::kCaseOnly;
    return ERenameCheck::kTargetTaken;
}

void SplitStreamText(const std::string& text, std::string& format, std::string& bitrate) {
    const size_t slash = text.find('/');
    format = Trim(text.substr(0, slash));
    bitrate.clear();
    if (slash == std::string::npos) return;
    const size_t next = text.find('/', slash + 1);
    // "MP3 / 128 / x" gives "MP3" and "128"; without a second slash npos takes all the rest.
    bitrate = Trim(text.substr(slash + 1, next == std::string::npos ? next : next - slash - 1));
}

SRadioStation StationOfEntry(uint64_t id, const SStationTexts& entry) {
    SRadioStation station;
    station.id = id;
    station.url = entry.address;
    station.info.name = util::WideFromUtf8(entry.title.c_str());
    station.info.genre = util::WideFromUtf8(entry.album.c_str());
    station.info.description = station.info.genre;
    std::string format, bitrate;
    SplitStreamText(entry.artist, format, bitrate);
    format = util::LowerAscii(std::move(format));
    station.info.type = format;
    uint64_t rate = 0;
    // Stops at the first character that is no digit: "128 kbps" gives 128, "kbps" gives 0.
    for (size_t i = 0; i < bitrate.size() && bitrate[i] >= '0' && bitrate[i] <= '9'; ++i) {
        rate = rate * 10 + static_cast<uint64_t>(bitrate[i] - '0');
        // A peer's text: never past what the field holds.
        if (rate > 0x7fffffff) {
            rate = 0;
            break;
        }
    }
    station.info.bitrate = static_cast<int32_t>(rate);
    std::string site = entry.address;
    const size_t scheme = entry.address.find("://");
    if (scheme != std::string::npos && scheme > 0) {
        const size_t host_end = entry.address.find_first_of("/?#", scheme + 3);
        if (host_end != scheme + 3) site = entry.address.substr(0, host_end);
    }
    station.info.webAddress = util::WideFromUtf8(site.c_str());
    return station;
}

}  // namespace ovix::mp::songedit
