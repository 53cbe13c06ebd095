/*
 * Builds a recording's file name, path and tag texts from the user's prefix and a local time, and
 * reserves the file on disk. The file name uses the prefix cleaned by RecordingNamePrefix, while
 * the title tag takes it unchanged. CreateRecordingFile tries numbered variants of a name, joining
 * each to the folder with JoinRecordingPath, until one can be created.
 */
#include "analysis/recorder/recording_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

constexpr char kReserved[] = "\"/:<>?\\|";

// The output must stay shorter than the buffer, because snprintf returns the untruncated length.
// The file name's pattern takes 25 characters with a four-digit year.
std::string Printed(const char* format, auto... values) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool IsSmbFolder(const std::string& folder) {
    return folder.size() >= 6 &&
           (folder.compare(0, 6, "smb://") == 0 || folder.compare(0, 6, "SMB://") == 0);
}

}  // namespace

SRecordingTime RecordingTimeAt(std::time_t when) { return util::LocalTimeAt(when); }

std::string RecordingNamePrefix(const std::string& prefix) {
    std::string name = prefix;
    if (name.size() > kMaxPrefixBytes) {
        // name[cut] is the first byte dropped. If a three-byte character covers bytes 199 to 201,
        // byte 200 is a continuation byte, so the cut moves to 199 and the character goes as a
        // whole.
        size_t cut = kMaxPrefixBytes;
        // Back to the start of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    // strchr also finds the terminating zero, hence the separate test for '\0'. The reserved
    // characters are all ASCII, so no byte of a multi-byte UTF-8 character is replaced.
    for (char& c : name)
        if (c != '\0' && std::strchr(kReserved, c) != nullptr) c = '_';
    return name;
}

std::string RecordingFileName(const std::string& prefix, const SRecordingTime& t,
                              const char* extension) {
    return RecordingNamePrefix(prefix) +
           Printed("_[%.2d-%.2d-%d]_[%02d_%02d_%02d].", t.day, t.month, t.year, t.hour, t.minute,
                   t.second) +
           (extension != nullptr ? extension : "");
}

std::string JoinRecordingPath(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    if (folder.empty()) return name;
    const char separator = IsSmbFolder(folder) ? '\\' : '/';
    if (folder.back() == separator) {
        size_t skip = 0;
        // Keeps separators from doubling: "music/" and "/a.wav" give "music/a.wav".
        if (separator == '/')
            while (skip < name.size() && (name[skip] == '/' || name[skip] == '\\')) ++skip;
        return folder + name.substr(skip);
    }
    return folder + separator + name;
}

bool CreateRecordingFile(const std::string& realFolder, const std::string& name,
                         std::string& created,
                         const std::function<bool(const std::string&)>& takenElsewhere) {
    // The number goes before the last dot only: "a.b.wav" becomes "a.b_2.wav".
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (uint32_t n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? name : stem + "_" + std::to_string(n) + extension;
        if (takenElsewhere && takenElsewhere(candidate)) continue;
        const std::string path = JoinRecordingPath(realFolder, candidate);
        // O_EXCL makes the existence check and the creation one step, so two callers cannot both
        // get the same name. The empty file stays behind after the close and holds the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            created = candidate;
            return true;
        }
        // Any other error, such as a missing folder, would meet the next names too.
        if (errno != EEXIST) return false;
    }
    // Set here because the last candidates may have been passed over by `takenElsewhere`, without
    // an open that sets errno.
    errno = EEXIST;
    return false;
}

ERecordingTarget RecordingTargetOf(const std::string& folder) {
    const int kind = fs::ClassifyUrl(folder.c_str());
    // The device's own folders; one the capture cannot reach fails as a
    // missing folder does.
    if (!fs::IsNetworkKind(kind)) return ERecordingTarget::kLocal;
    return fs::IsRewritableKind(kind) ? ERecordingTarget::kStaged : ERecordingTarget::kReadOnly;
}

std::string RecordingDateText(const SRecordingTime& t) {
    return Printed("%.2d.%.2d.%d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                   t.second);
}

std::string RecordingTitle(const std::string& prefix, const SRecordingTime& t) {
    return prefix + " " + RecordingDateText(t);
}

std::string RecordingDescription(const SRecordingTime& t) {
    return RecordingDateText(t) + "\nKestrov Audio Recorder";
}

// "Music/Takes" gives "Takes"; a path without a slash is returned whole.
std::string AlbumFromDisplayPath(const std::string& displayPath) {
    const size_t slash = displayPath.rfind('/');
    if (slash == std::string::npos || slash + 1 >= displayPath.size()) return displayPath;
    return displayPath.substr(slash + 1);
}

bool IsTagTextSet(const std::string& text) { return !text.empty() && text != "-/-"; }

}  // namespace ovix::mp
