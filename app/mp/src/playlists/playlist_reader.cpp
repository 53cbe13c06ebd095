#include "playlists/playlist_reader.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fs/file_dispatch.h"
#include "fs/platform_places.h"
#include "fs/source_paths.h"
#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "oxalib/text.h"
#include "util/ids.h"
#include "util/places/net_url.h"
#include "util/places/paths.h"
#include "util/places/source_path.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// Characters that end an extension: the ones names may not hold, and NUL.
bool EndsExtension(uint32_t c) { return c == 0 || util::IsReservedNameChar(c); }

template <typename T>
uint32_t ExtensionOf(const T* text, std::size_t length, char out[16]) {
    out[0] = 0;
    if (text == nullptr || length < 2) return 0;
    std::size_t dot = length;
    std::size_t slash = length;
    for (std::size_t i = length; i-- > 0;) {
        if (dot == length && text[i] == '.') dot = i;
        if (slash == length && text[i] == '/') slash = i;
        if (dot != length && slash != length) break;
    }
    if (dot == length || dot == 0 || dot + 1 >= length) return 0;
    if (slash != length && slash > dot) return 0;
    uint32_t n = 0;
    for (std::size_t i = dot + 1; i < length && n < 15; ++i) {
        const uint32_t c = static_cast<std::make_unsigned_t<T>>(text[i]);
        if (EndsExtension(c)) break;
        uint32_t lower = c;
        if (c >= 'A' && c <= 'Z') {
            lower = c + 32;
        } else if (sizeof(T) > 1 && c >= 0x80) {
            lower = static_cast<uint32_t>(oxa::strings::char_to_lower(static_cast<int32_t>(c)));
        }
        out[n++] = static_cast<char>(lower);
    }
    out[n] = 0;
    return n;
}

// The path with "." parts, repeated separators and "name/.." pairs taken
// out (after a scheme's "://" only), so that two spellings of one list meet.
std::string LexicalPath(const std::string& path) {
    std::size_t head = 0;
    const std::size_t scheme = path.find("://");
    if (scheme != std::string::npos) head = scheme + 3;
    const bool absolute = head < path.size() && (path[head] == '/' || path[head] == '\\');
    std::vector<std::string> parts;
    std::size_t at = head;
    while (at <= path.size()) {
        std::size_t end = path.find_first_of("/\\", at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out = path.substr(0, head);
    if (absolute) out += '/';
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

// The spellings under which a list counts as the same list: as given,
// cleaned like a playlist path, and (for a file of this device) its real
// path. All with ASCII letters folded.
std::vector<std::string> ListKeys(const std::string& path) {
    std::vector<std::string> keys;
    keys.push_back(util::LowerAscii(path));
    std::string cleaned = path;
    fs::NormalizePlaylistPath(cleaned);
    keys.push_back(util::LowerAscii(LexicalPath(cleaned)));
    std::string real;
    CUniString<std::string> view(real);
    if (fs::GetCanonicalPath(view, path.c_str())) keys.push_back(util::LowerAscii(real));
    return keys;
}

// The lists this thread is reading, outermost first: what the nesting limit
// and the re-entry test look at.
struct SReadingChain {
    std::vector<reading::SListSource> lists;     // as given to Open
    std::vector<std::vector<std::string>> keys;  // ListKeys of each
};
thread_local SReadingChain t_chain;

// Enters a list into the chain for the time of its Open; refused past the
// nesting limit and for a list already being read.
class CReadingScope {
public:
    explicit CReadingScope(const std::string& path) {
        if (static_cast<int>(t_chain.lists.size()) > kMaxNestedLists) return;
        if (reading::IsBeingRead(path)) return;
        t_chain.lists.emplace_back(path);
        t_chain.keys.push_back(ListKeys(path));
        entered_ = true;
    }
    ~CReadingScope() {
        if (!entered_) return;
        t_chain.lists.pop_back();
        t_chain.keys.pop_back();
    }
    CReadingScope(const CReadingScope&) = delete;
    CReadingScope& operator=(const CReadingScope&) = delete;
    bool Entered() const { return entered_; }
    // The list entered; only while Entered.
    const reading::SListSource& List() const { return t_chain.lists.back(); }

private:
    bool entered_ = false;
};

bool IsDeviceStorage(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\' || util::StartsWithDriveLetter(path)) return true;
    if (util::HasScheme(path.c_str(), "file://")) return true;
    // The schemes of this device's own places, and mail's: every kind but the
    // plain path's and the servers'.
    const int kind = fs::ClassifyUrl(path.c_str());
    return kind != fs::kSourceLocal && !fs::IsNetworkKind(kind);
}

// How many folders `folder` lies below the top of its network source: the
// share of an "smb://" path, the server of the others.
int DepthBelowSourceTop(const std::string& folder, int kind) {
    const std::size_t scheme = folder.find("://");
    if (scheme == std::string::npos) return 0;
    int parts = 0;
    std::size_t at = scheme + 3;
    while (at < folder.size()) {
        std::size_t end = folder.find_first_of("/\\", at);
        if (end == std::string::npos) end = folder.size();
        if (end > at) ++parts;
        at = end + 1;
    }
    const int top = kind == fs::kSourceSmb ? 2 : 1;  // host and share, or host
    return std::max(0, parts - top);
}

// Whether a relative path climbs above the top of its source when it is put
// under a folder `depth` levels below that top.
bool ClimbsAbove(const std::string& relative, int depth) {
    std::size_t at = 0;
    while (at <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", at);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return false;
}

// Drops the entries that would lead out of the list's source (see the
// header). A local list keeps everything: its entries name the device's own
// files.
void DropEntriesOutsideSource(CPlaylistFile& list, const reading::SListSource& source) {
    std::function<bool(const CPlaylistFile::SEntry&)> refused;
    if (source.web) {
        refused = [](const CPlaylistFile::SEntry& e) { return !reading::IsWebEntry(e.path); };
    } else {
        if (!source.path.IsNetwork()) return;
        const int depth = DepthBelowSourceTop(FolderOfPath(source.path.path), source.path.kind);
        refused = [depth](const CPlaylistFile::SEntry& e) {
            if (e.path.empty()) return false;
            if (IsDeviceStorage(e.path)) return true;
            if (e.path.find("://") != std::string::npos) return false;  // a URL of its own
            return ClimbsAbove(e.path, depth);
        };
    }
    auto& entries = list.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::unique_ptr<CPlaylistFile::SEntry>& e) {
                                     return !e || refused(*e);
                                 }),
                  entries.end());
    list.entryCount = static_cast<int32_t>(entries.size());
}

// Splits a taken candidate into folder and file name.
void SplitCandidate(CPlaylistFile::SEntry& entry, const std::string& candidate) {
    const std::size_t cut = candidate.find_last_of("/\\");
    if (cut == std::string::npos) {
        entry.folder.clear();
        entry.path = candidate;
        return;
    }
    if (cut + 1 == candidate.size()) {
        entry.folder.clear();
        entry.path = candidate;
        return;
    }
    // The second "/" of "://" stays with the folder: a bare host's folder is
    // "http://".
    const bool after_scheme = cut >= 2 && candidate[cut - 1] == '/' && candidate[cut - 2] == ':';
    entry.folder = candidate.substr(0, after_scheme ? cut + 1 : cut);
    entry.path = candidate.substr(cut + 1);
}

// The folder's real path, back in its place form when it lies under one.
void MakeFolderCanonical(std::string& folder) {
    std::string real;
    CUniString<std::string> view(real);
    if (!fs::GetCanonicalPath(view, folder.c_str())) return;
    fs::ToPlaceUrl(real);
    folder = real;
}

std::vector<std::string> RootsWithoutDeviceLibrary(std::vector<std::string> roots) {
    roots.erase(std::remove_if(roots.begin(), roots.end(),
                               [](const std::string& r) { return fs::IsITunesUrl(r.c_str()); }),
                roots.end());
    return roots;
}

}  // namespace

// ---- Paths and kinds.

int32_t PlaylistKindOfPath(const std::string& path) {
    char extension[16];
    const uint32_t n = ExtensionOf(path.c_str(), path.size(), extension);
    return n == 0 ? kFileKindNone : PlaylistKindOfExtension(extension, n);
}

bool IsPlaylistFileKind(int32_t kind) {
    return kind >= kFileKindCueSheet && kind <= kFileKindUpnpList;
}

std::string FolderOfPath(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {};
    const bool after_scheme = cut >= 2 && path[cut - 1] == '/' && path[cut - 2] == ':';
    return path.substr(0, after_scheme ? cut + 1 : cut);
}

std::string FileNameOfPath(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || cut + 1 == path.size()) return path;
    return path.substr(cut + 1);
}

uint32_t ExtensionOfLine(const unsigned short* text, std::size_t length, char out[16]) {
    return ExtensionOf(text, length, out);
}

// ---- Shared by the readers.

namespace reading {

SListSource::SListSource(const std::string& list_path)
    : path(list_path), web(util::IsNetStreamUrl(list_path.c_str())) {}

bool IsWebEntry(const std::string& path) {
    return util::IsWebOrStreamUrl(path.c_str()) || util::HasScheme(path.c_str(), "mms://");
}

const SListSource* CurrentList() { return t_chain.lists.empty() ? nullptr : &t_chain.lists.back(); }

bool IsBeingRead(const std::string& path) {
    if (t_chain.keys.empty()) return false;
    const std::vector<std::string> keys = ListKeys(path);
    for (const auto& own : t_chain.keys) {
        for (const std::string& key : keys) {
            if (std::find(own.begin(), own.end(), key) != own.end()) return true;
        }
    }
    return false;
}

bool NestingIsFull() { return static_cast<int>(t_chain.lists.size()) > kMaxNestedLists; }

bool MayOpenNested(const SListSource& list, const std::string& nested) {
    if (nested.empty() || IsBeingRead(nested)) return false;
    if (list.web) return util::IsWebOrStreamUrl(nested.c_str());
    // A list on a share or server names other lists by their URL; a bare path
    // would be one of this device.
    if (list.path.IsNetwork())
        return nested.find("://") != std::string::npos && !IsDeviceStorage(nested);
    return true;
}

bool StaysOnSource(const fs::SSourcePath& folder, const std::string& relative) {
    if (!folder.IsNetwork()) return true;
    // Only a plain relative path lies under the folder.
    if (relative.find("://") != std::string::npos || IsDeviceStorage(relative)) return false;
    return !ClimbsAbove(relative, DepthBelowSourceTop(folder.path, folder.kind));
}

std::string ToUtf8(const Line16& line) {
    std::string out;
    util::AssignUtf16AsUtf8(out, line.data(), static_cast<int>(line.size()));
    return out;
}

namespace {

// The text decoded when it holds no zero byte after decoding; else as it is.
std::string DecodedPath(std::string_view text) {
    std::string decoded;
    util::UrlDecode(decoded, text.data(), text.size(), false);
    return decoded.find('\0') == std::string::npos ? decoded : std::string(text);
}

}  // namespace

std::string FileUriPath(const std::string& text) {
    constexpr std::string_view kScheme = "file:";
    if (text.size() <= kScheme.size() ||
        !oxa::strings::starts_with_nocase(std::string_view(text), kScheme))
        return text;
    std::string_view rest = std::string_view(text).substr(kScheme.size());
    if (rest.starts_with("//")) {
        // The authority: empty or "localhost" is this machine.
        const std::size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos) return text;
        const std::string_view host = rest.substr(2, slash - 2);
        if (!host.empty() && !oxa::strings::equals_nocase(std::string(host).c_str(), "localhost"))
            return text;
        rest = rest.substr(slash);
    }
    if (!rest.starts_with("/")) return text;
    const std::string_view coded = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    util::UrlDecode(path, coded.data(), coded.size(), false);
    if (path.find('\0') != std::string::npos) return text;
    // "file:///C:/Music/a.mp3": a drive's path, without the slash before it.
    if (path.size() >= 3 && path[0] == '/' && util::StartsWithDriveLetter(path.substr(1)))
        path.erase(0, 1);
    return path;
}

std::string EntryPath(std::string utf8) {
    fs::NormalizePlaylistPath(utf8);
    return utf8;
}

std::string UriReferencePath(const std::string& utf8) {
    // A scheme: letters, digits, '+', '-' or '.' after a first letter, then ':'.
    std::size_t at = 0;
    while (at < utf8.size() && (std::isalnum(static_cast<unsigned char>(utf8[at])) != 0 ||
                                utf8[at] == '+' || utf8[at] == '-' || utf8[at] == '.'))
        ++at;
    const bool scheme = at > 1 && at < utf8.size() && utf8[at] == ':' &&
                        std::isalpha(static_cast<unsigned char>(utf8[0])) != 0;
    return EntryPath(scheme ? utf8 : DecodedPath(utf8));
}

int64_t SecondsToMs(int64_t seconds) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
    if (seconds > kLimit || seconds < -kLimit) return 0;
    return seconds * 1000;
}

int64_t ClockToMs(int64_t hours, int64_t minutes, int64_t seconds, int64_t ms) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t parts[4][2] = {{hours, 3600000}, {minutes, 60000}, {seconds, 1000}, {ms, 1}};
    int64_t total = 0;
    for (const auto& part : parts) {
        if (part[0] < 0 || part[0] > kMax / part[1]) return 0;
        const int64_t value = part[0] * part[1];
        if (value > kMax - total) return 0;
        total += value;
    }
    return total;
}

}  // namespace reading

// ---- The record's reading.

bool CPlaylistFile::KeepsChecksum() const {
    if (kind == kFileKindCueSheet) return false;
    const int own = fs::ClassifyUrl(folder.c_str());
    return own != fs::kSourceHttp && own != fs::kSourceUpnp;
}

void CPlaylistFile::FoldLine(const unsigned short* units, std::size_t count) {
    if (KeepsChecksum()) UpdateChecksum(units, count * sizeof(unsigned short));
}

bool CPlaylistFile::Open(const std::string& path, const std::string& display_name,
                         ovix::IFile* file) {
    // 1. Read once.
    if (id != 0 && !entries.empty()) return true;
    // 2.
    if (kind <= kFileKindNone) kind = PlaylistKindOfPath(path);
    CReadingScope scope(path);
    if (!scope.Entered()) return false;
    // 3.
    if (file != nullptr) {
        file->AddRef();
    } else {
        if (!IsPlaylistFileKind(kind)) return false;
        file = util::MediaSources().OpenFile(path.c_str(), "rb");
        if (file == nullptr) return false;
    }
    const ovix::auto_deref_ptr<ovix::IFile> stream(file);  // one reference for the time of Open
    // 4. - 7.
    name = display_name;
    fileName = display_name;
    entryCount = 0;
    if (kind == kFileKindCueSheet && folder.empty()) folder = FolderOfPath(path);
    fs::NormalizePlaylistPath(folder);
    if (id == 0) id = util::Crc64Hash(path.data(), path.size());
    // 8.
    bool ok = false;
    switch (kind) {
        case kFileKindCueSheet:
            ok = ReadCue(file);
            break;
        case kFileKindPls:
            ok = ReadPLS(file);
            break;
        case kFileKindM3u:
            ok = ReadM3U(file, path);
            break;
        case kFileKindAsx:
        case kFileKindWmx:
            ok = ReadAsx(file, path);
            break;
        case kFileKindWebUrlList:
        case kFileKindUrlList:
            ok = ReadUrlList(file);
            break;
        case kFileKindXspf:
            ok = ReadXspf(file);
            break;
        case kFileKindWpl:
            ok = ReadSmil(file);
            break;
        case kFileKindDeviceList:
            ok = ReadDeviceList(file);
            break;
        case kFileKindUpnpList:
            // The container's stream file fills the record itself.
            ok = file->Write(this, 0) != 0;
            if (ok) entryCount = static_cast<int32_t>(entries.size());
            break;
        default:
            return false;
    }
    // 9.
    if (!ok) return false;
    if (kind == kFileKindCueSheet) {
        ComputeCueDurations();
        return true;
    }
    DropEntriesOutsideSource(*this, scope.List());
    for (auto& entry : entries) {
        // A login written in an entry's URL ("smb://user:password@nas/…")
        // serves its server for the run, as an opened URL's does; the entry
        // keeps the URL without it, so that neither the log nor the library
        // ever holds the password.
        entry->path = util::TakeUrlLoginForRun(entry->path);
        if (util::IsWebOrStreamUrl(entry->path.c_str())) {
            if (entry->duration == 0) entry->duration = -1;
        } else if (entry->duration < 0) {
            entry->duration = 0;
        }
    }
    return true;
}

bool CPlaylistFile::ReadUrlList(ovix::IFile* file) {
    // A web page's list of stream links is short; more lines are noise.
    constexpr int32_t kMaxUrls = 255;
    STextReader reader;
    if (!reader.Start(file)) return false;
    int32_t count = 0;
    while (count < kMaxUrls && reader.ReadLine()) {
        TrimLine(reader.line);
        if (reader.line.size() < 4) continue;
        FoldLine(reader.line.data(), reader.line.size());
        SEntry* entry = GetOrCreateEntry(entries, entries.size());
        if (entry == nullptr) return false;
        entry->number = ++count;
        entry->path = reading::EntryPath(reading::ToUtf8(reader.line));
    }
    entryCount = static_cast<int32_t>(entries.size());
    return true;
}

bool CPlaylistFile::ReadDeviceList(ovix::IFile* file) {
    constexpr int32_t kMaxLines = 16777213;
    STextReader reader;
    reader.zeroEndsText = false;
    if (!reader.Start(file)) return false;
    if (reader.ReadLine()) {
        TrimLine(reader.line);
        FoldLine(reader.line.data(), reader.line.size());
        title = reading::ToUtf8(reader.line);
    }
    int32_t lines = 0;
    int32_t count = 0;
    while (lines < kMaxLines && reader.ReadLine()) {
        ++lines;
        TrimLine(reader.line);
        FoldLine(reader.line.data(), reader.line.size());
        if (reader.line.size() < 4) continue;
        SEntry* entry = GetOrCreateEntry(entries, entries.size());
        if (entry == nullptr) return false;
        entry->number = ++count;
        entry->path = reading::ToUtf8(reader.line);
    }
    entryCount = static_cast<int32_t>(entries.size());
    return true;
}

void CPlaylistFile::ResolveEntryPaths() {
    if (kind == kFileKindCueSheet) return;
    const fs::SSourcePath list_folder(folder);
    if (list_folder.Is(fs::kSourceHttp) || list_folder.Is(fs::kSourceUpnp)) return;
    const char separator = list_folder.Separator();
    const bool network_folder = list_folder.IsNetwork();
    const std::vector<std::string> library =
        RootsWithoutDeviceLibrary(util::Player().GetLibraryFolders());
    const std::vector<std::string> granted = RootsWithoutDeviceLibrary(fs::GrantedPlaceRoots());
    auto join = [separator](const std::string& base, const std::string& tail) {
        std::string out;
        util::JoinPath(out, base, tail, separator);
        if (separator == '/') std::replace(out.begin(), out.end(), '\\', '/');
        return out;
    };
    auto exists = [](const std::string& path) {
        return fs::FileExists(path.c_str(), static_cast<uint32_t>(path.size()));
    };
    auto drive_to_place = [](std::string& text) {
        if (text.size() >= 3 && text[1] == ':') text.insert(0, "uwps://");
    };

    // Each folder's canonical form is asked once: resolving it walks every
    // component of the path, and a large list names a few folders many times.
    std::unordered_map<std::string, std::string> canonical;
    auto make_canonical = [&canonical](std::string& text) {
        auto found = canonical.find(text);
        if (found == canonical.end()) {
            std::string made = text;
            MakeFolderCanonical(made);
            found = canonical.emplace(text, std::move(made)).first;
        }
        text = found->second;
    };

    std::string remembered;
    for (auto& owned : entries) {
        if (!owned) continue;
        SEntry& entry = *owned;
        // 1. A stream stays as it is.
        if (entry.duration < 0 && (util::IsWebOrStreamUrl(entry.path.c_str()) ||
                                   util::IsWebOrStreamUrl(entry.folder.c_str()))) {
            continue;
        }
        // A local file's URI names its file, as a path does.
        if (!network_folder) {
            entry.path = reading::FileUriPath(entry.path);
            if (!entry.writtenPath.empty())
                entry.writtenPath = reading::FileUriPath(entry.writtenPath);
        }
        // 2.
        drive_to_place(entry.path);
        drive_to_place(entry.folder);
        drive_to_place(entry.writtenPath);
        // 3.
        if (entry.path.empty()) continue;
        // 4.
        std::string taken;
        bool keep_root = false;
        // The candidates for `path`; with `tested` none is taken without
        // being found.
        auto seek = [&](const std::string& path, bool tested) {
            if (!remembered.empty()) {
                taken = join(remembered, path);
                if (exists(taken)) return keep_root = true;
            }
            const int kind_of_path = fs::ClassifyUrl(path.c_str());
            if (!tested && entry.folder.empty() && fs::IsNetworkKind(kind_of_path)) {
                taken = path;
                return true;
            }
            if (path.compare(0, 2, "..") != 0 && !network_folder && exists(path)) {
                taken = path;
                return true;
            }
            taken = folder.empty() ? path : join(folder, path);
            if ((!tested && network_folder) || exists(taken)) return true;
            for (const std::string& root : library) {
                taken = join(root, path);
                if (exists(taken)) {
                    remembered = root;
                    return keep_root = true;
                }
            }
            const std::size_t slash = path.find('/');
            for (const std::string& root : granted) {
                taken = join(root, path);
                if (!exists(taken) && slash != std::string::npos) {
                    const std::string head = path.substr(0, slash);
                    if (root.size() >= head.size() &&
                        root.compare(root.size() - head.size(), head.size(), head) == 0) {
                        taken = root + "/" + path.substr(slash + 1);
                    }
                }
                if (exists(taken)) {
                    remembered = root;
                    return keep_root = true;
                }
            }
            return false;
        };
        // A name that begins or ends with a blank is found as it was written;
        // a path found only once trimmed is the trimmed one. On a network
        // source paths are taken untested, and so trimmed.
        bool found = !entry.writtenPath.empty() && !network_folder && seek(entry.writtenPath, true);
        if (!found) found = seek(entry.path, false);
        if (!keep_root) remembered.clear();
        // 5. - 7.
        if (found) {
            SplitCandidate(entry, taken);
            if (!entry.folder.empty() && fs::ClassifyUrl(entry.folder.c_str()) == fs::kSourceLocal)
                make_canonical(entry.folder);
        } else if (!entry.folder.empty()) {
            const int own = fs::ClassifyUrl(entry.folder.c_str());
            if (own == fs::kSourceLocal || own == fs::kSourceDocuments || own == fs::kSourceUsb)
                make_canonical(entry.folder);
        }
    }
}

}  // namespace ovix::mp
