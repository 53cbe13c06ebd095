// Writing play lists as M3U8 and PLS files: the queue's export, a new empty
// playlist, and a playlist file saved back in the style it was read in.
//
// Both formats start with the UTF-8 mark, end every line with CR LF and write
// texts as they are, so a text that holds a line end would start a line of
// its own: such characters become spaces in artist, title and album, and an
// entry path holding one stops the export before the file is touched.
#include "playlists/list_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "db/db.h"
#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "fs/platform_places.h"
#include "fs/source_paths.h"
#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "tracks/playlist_record.h"
#include "util/files/owned_fd.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";
constexpr int32_t kPlsVersion = 2;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// CR, LF, TAB, FF and NUL end or split a line of the written file.
bool IsLineBreaking(char c) {
    return c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

bool HoldsLineBreak(std::string_view text) {
    for (char c : text) {
        if (IsLineBreaking(c)) return true;
    }
    return false;
}

std::string TextForLine(const WString& text) {
    std::string utf8 = util::ToUtf8(text);
    for (char& c : utf8) {
        if (IsLineBreaking(c)) c = ' ';
    }
    return utf8;
}

// Cuts `folder` from the front of `path` when a separator follows it (or
// ends it), then the leading backslashes and slashes. False, and no change,
// otherwise.
bool CutFolder(std::string& path, const std::string& folder) {
    if (folder.empty() || folder.size() >= path.size() ||
        path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    if (!IsSeparator(folder.back()) && !IsSeparator(path[folder.size()])) return false;
    std::size_t at = folder.size();
    while (at < path.size() && path[at] == '\\') ++at;
    while (at < path.size() && path[at] == '/') ++at;
    path.erase(0, at);
    return true;
}

bool IsCueEntry(const PLEntry& e) { return e.cueId != 0 && e.cueId != kOtherFileCueId; }

void Line(std::string& out, std::string_view text) {
    out += text;
    out += kLineEnd;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return text;
}

// A local export is written to "NAME.XXXXXXXX.tmp" beside NAME: eight small
// hexadecimal digits, then the suffix. A name of that form whose NAME is a
// kind the player writes is one of its own, left when it was stopped mid-write.
constexpr std::size_t kTempDigits = 8;
constexpr std::string_view kTempSuffix = ".tmp";

// Where an export goes. A local file is written under a new name beside the
// old one and renamed over it only once everything is written and closed, so
// a failure leaves the old file whole; other sources are written through the
// media sources in place.
class CExportTarget {
public:
    ~CExportTarget() {
        file_.reset();
        if (!temp_.empty()) {
            fd_.Close();
            ::unlink(temp_.c_str());
        }
    }

    bool Open(const std::string& path) {
        std::string real;
        const fs::ESourceKind kind = fs::ClassifyUrl(path.c_str());
        if (kind == fs::kSourceLocal || kind == fs::kSourceNone) {
            real = path;
        } else if (fs::IsLocalKind(kind)) {
            CUniString<std::string> view(real);
            if (!fs::ResolveVirtualPath(view, path.c_str())) return false;
        } else {
            file_.reset(fs::OpenFile(path.c_str(), 0, "wb", nullptr, nullptr, kind));
            return static_cast<bool>(file_);
        }
        // Keep a link: the file it names is the one replaced.
        char* resolved = ::realpath(real.c_str(), nullptr);
        if (resolved != nullptr) {
            real = resolved;
            std::free(resolved);
        }
        target_ = real;
        struct stat st;
        const bool exists = ::stat(real.c_str(), &st) == 0;
        std::random_device seed;
        for (int attempt = 0; attempt < 16 && fd_.Get() < 0; ++attempt) {
            temp_ = ExportTempName(real, static_cast<unsigned>(seed()));
            fd_.Reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd_.Get() < 0 && errno != EEXIST) break;
        }
        if (fd_.Get() < 0) {
            temp_.clear();
            return false;
        }
        if (exists) ::fchmod(fd_.Get(), st.st_mode & 07777);
        return true;
    }

    bool Write(const std::string& bytes) {
        if (file_) {
            return file_->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
        }
        return util::WriteAll(fd_.Get(), bytes);
    }

    // Closes the file; a local one then takes the old one's place.
    bool Finish() {
        if (file_) {
            const bool closed = file_->Close() == 0;
            file_.reset();
            return closed;
        }
        if (!fd_.Close()) return false;
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
        temp_.clear();
        return true;
    }

private:
    ovix::auto_deref_ptr<ovix::IFile> file_;
    util::COwnedFd fd_;
    std::string target_;
    std::string temp_;  // while set, removed on the way out
};

// The whole text goes out in one write; the first failure answers false and
// keeps the old file.
bool WriteWhole(const std::string& path, const std::string& text) {
    CExportTarget target;
    if (!target.Open(path)) return false;
    if (!target.Write(text)) return false;
    return target.Finish();
}

// The granted folders the player holds, as real folders, in its order.
std::vector<std::string> GrantedFolders() {
    std::vector<std::string> folders;
    const std::string music = fs::MusicPlaceFolder();
    if (!music.empty()) folders.push_back(music);
    constexpr std::string_view kRootPrefix = "uwps://";
    for (const std::string& root : fs::GrantedPlaceRoots()) {
        if (root.compare(0, kRootPrefix.size(), kRootPrefix) == 0) {
            folders.push_back(root.substr(kRootPrefix.size()));
        }
    }
    return folders;
}

}  // namespace

void GetExportFolders(const std::string& playlist_path, std::string& folder,
                      std::string& share_prefix) {
    folder = FolderOfPath(playlist_path);
    share_prefix.clear();
    if (!util::IsSmbUrl(playlist_path.c_str())) return;
    // smb://server/share/rest: the prefix ends after the share's slash.
    constexpr std::size_t kScheme = 6;  // "smb://"
    const std::size_t server_end = playlist_path.find_first_of("/\\", kScheme);
    if (server_end == std::string::npos) return;
    const std::size_t share_end = playlist_path.find_first_of("/\\", server_end + 1);
    if (share_end == std::string::npos || share_end == server_end + 1) return;
    share_prefix = playlist_path.substr(0, share_end + 1);
    if (share_prefix.size() < folder.size() &&
        folder.compare(0, share_prefix.size(), share_prefix) == 0) {
        std::size_t at = share_prefix.size();
        while (at < folder.size() && folder[at] == '\\') ++at;
        while (at < folder.size() && folder[at] == '/') ++at;
        folder.erase(0, at);
    }
}

// A relative path that starts with "#" would read back as an M3U directive,
// and one that starts with a blank would lose it to the readers' trim: it
// is written as a path in its folder ("./#9 Dream.flac").
void KeepRelativePathAnEntry(std::string& path) {
    if (!path.empty() && (path.front() == '#' || path.front() == ' ')) path.insert(0, "./");
}

void MakeExportEntryPath(std::string& path, const std::string& share_prefix,
                         const std::string& folder) {
    bool relative = CutFolder(path, share_prefix);
    relative = CutFolder(path, folder) || relative;
    if (!fs::IsLocalKind(fs::ClassifyUrl(path.c_str()))) {
        if (relative) KeepRelativePathAnEntry(path);
        return;
    }
    std::vector<std::string> bases{fs::DocumentsFolder()};
    const std::vector<std::string> granted = GrantedFolders();
    bases.insert(bases.end(), granted.begin(), granted.end());
    for (const std::string& base : bases) {
        if (CutFolder(path, base)) {
            while (!path.empty() && IsSeparator(path.front())) path.erase(0, 1);
            KeepRelativePathAnEntry(path);
            return;
        }
    }
    if (relative) KeepRelativePathAnEntry(path);
}

std::string WithoutUrlLogin(const std::string& path) {
    const std::size_t scheme = path.find("://");
    if (scheme == std::string::npos) return path;
    const std::size_t host = scheme + 3;
    const std::size_t end = path.find_first_of("/\\?#", host);
    const std::size_t at = path.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < host) return path;
    return path.substr(0, host) + path.substr(at + 1);
}

std::string ExportTempName(const std::string& path, unsigned random) {
    return Format("%s.%0*x%s", path.c_str(), static_cast<int>(kTempDigits), random,
                  kTempSuffix.data());
}

bool IsExportLeftoverName(const std::string& name) {
    const std::size_t tail = 1 + kTempDigits + kTempSuffix.size();
    if (name.size() <= tail) return false;
    const std::size_t dot = name.size() - tail;
    if (name[dot] != '.' ||
        name.compare(name.size() - kTempSuffix.size(), std::string::npos, kTempSuffix) != 0)
        return false;
    for (std::size_t i = dot + 1; i < dot + 1 + kTempDigits; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const std::string target = name.substr(0, dot);
    return util::EndsWithNoCase(target, ".m3u") || util::EndsWithNoCase(target, ".m3u8") ||
           util::EndsWithNoCase(target, ".pls");
}

std::size_t RemoveExportLeftovers(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return 0;
    const int at = ::dirfd(dir.get());
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!IsExportLeftoverName(name)) continue;
        // Only a plain file: the export never leaves a link or a folder.
        struct stat st;
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(at, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

std::string CPlayList::MakeExportPath(const char* base) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name =
        Format("%s-%.2d_%.2d_%.2d-%.2d_%.2d_%d.m3u8", base, local.tm_hour, local.tm_min,
               local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    std::string path;
    util::JoinPath(path, fs::kDocumentsPlaylistFolder, name);
    return path;
}

std::string CPlayList::ReserveExportPath(const char* base) {
    // How many suffixes are tried before the export gives up.
    constexpr int kMaxSuffix = 1000;
    const std::string first = MakeExportPath(base);
    const std::string stem = first.substr(0, first.size() - std::strlen(".m3u8"));
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string path = n == 1 ? first : stem + "-" + std::to_string(n) + ".m3u8";
        std::string real;
        {
            CUniString<std::string> view(real);
            if (!fs::ResolveVirtualPath(view, path.c_str())) real = path;
        }
        const util::COwnedFd fd(
            ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.Get() >= 0) return path;
        if (errno != EEXIST) return {};
    }
    return {};
}

bool CPlayList::ExportQueue() {
    const std::string path = ReserveExportPath("queue");
    if (path.empty()) return false;
    if (WriteM3U8(path, 1)) return true;
    // The name was reserved as an empty file; an export that failed (an
    // entry whose path holds a line break, a full disk) leaves no empty
    // playlist behind for the rescan to bring into the library.
    std::string real;
    {
        CUniString<std::string> view(real);
        if (!fs::ResolveVirtualPath(view, path.c_str())) real = path;
    }
    ::unlink(real.c_str());
    return false;
}

bool CPlayList::WriteM3U8(const std::string& path, uint8_t new_file) {
    std::string folder, share;
    GetExportFolders(path, folder, share);
    bool plain = false, extended = true;
    if (new_file == 0) {
        // Saved back: the file keeps the style it was read in.
        CPlaylistFile existing;
        extended = false;
        if (existing.Open(path, FileNameOfPath(path), nullptr)) {
            const uint32_t seen = existing.flags;
            plain = (seen & (CPlaylistFile::kExtM3uHeader | CPlaylistFile::kExtM3uEntry)) == 0;
            extended = (seen & CPlaylistFile::kExtM3uEntry) != 0;
        }
    }
    std::string text = kMark;
    if (!plain) Line(text, "#EXTM3U");
    for (PLGroup* section : groups) {
        for (PLEntry* e : section->entries) {
            const std::string full = e->FullPath();
            if (HoldsLineBreak(full)) return false;
            bool extras = true;
            if (!extended && !IsCueEntry(*e) &&
                (e->pathIsUrl == 0 || e->entryFlag != 0 || e->duration >= 1)) {
                const int kind = fs::ClassifyUrl(full.c_str());
                extras = fs::IsSchemeKind(kind);
            }
            // A range the user set (a start into the file) is kept whatever
            // the style: dropping it would undo the edit at the next read. A
            // start of 0 is what every plain entry carries, so it is no sign.
            const bool ranged = !extras && e->start > 0 && e->duration != 0;
            if (!plain || extras) {
                if (e->artist.length() != 0 && e->titleText.length() != 0) {
                    const long long seconds = e->duration > 0 ? e->duration / 1000 : e->duration;
                    Line(text,
                         Format("#EXTINF:%lld, %s - %s", seconds, TextForLine(e->artist).c_str(),
                                TextForLine(e->titleText).c_str()));
                }
                if (extras) {
                    if (e->album.length() != 0) {
                        Line(text, "#EXTALB:" + TextForLine(e->album));
                    }
                    if (IsCueEntry(*e)) {
                        Line(text,
                             Format("#EXTTRK:%d", e->cueTrack != 0 ? e->cueTrack : e->trackNumber));
                    }
                    if (e->start >= 0 && e->duration != 0) {
                        Line(text, Format("#EXTPOS:%lld,%lld", static_cast<long long>(e->start),
                                          static_cast<long long>(e->duration)));
                    }
                }
            }
            if (ranged) {
                Line(text, Format("#EXTPOS:%lld,%lld", static_cast<long long>(e->start),
                                  static_cast<long long>(e->duration)));
            }
            std::string written = full;
            MakeExportEntryPath(written, share, folder);
            Line(text, WithoutUrlLogin(written));
        }
    }
    return WriteWhole(path, text);
}

bool CPlayList::WritePLS(const std::string& path) {
    std::string folder, share;
    GetExportFolders(path, folder, share);
    std::string text = kMark;
    Line(text, "[playlist]");
    int32_t n = 0;
    for (PLGroup* section : groups) {
        for (PLEntry* e : section->entries) {
            const std::string full = e->FullPath();
            if (HoldsLineBreak(full)) return false;
            std::string written = full;
            MakeExportEntryPath(written, share, folder);
            Line(text, Format("File%d=%s", n, WithoutUrlLogin(written).c_str()));
            const std::string title = TextForLine(e->titleText);
            if (!title.empty()) Line(text, Format("Title%d=%s", n, title.c_str()));
            if (e->duration >= 1000 || e->duration <= -1000) {
                Line(text, Format("Length%d=%lld", n, static_cast<long long>(e->duration / 1000)));
            }
            ++n;
        }
    }
    Line(text, Format("NumberOfEntries=%d", n));
    Line(text, Format("Version=%d", kPlsVersion));
    return WriteWhole(path, text);
}

bool CPlayList::SaveToPlaylistFile() {
    if (type != kListPlaylistFile) return false;
    bool written = false;
    if (fileKind == static_cast<uint32_t>(kFileKindPls)) {
        written = WritePLS(filePath);
    } else if (fileKind == static_cast<uint32_t>(kFileKindM3u)) {
        written = WriteM3U8(filePath, 0);
    }
    if (!written) return false;
    if (CDb* db = ListsHost().LibraryDatabase()) {
        db->SetExtPlaylistTrackCount(id, static_cast<int32_t>(GetEntryCount()));
    }
    return true;
}

}  // namespace ovix::mp
