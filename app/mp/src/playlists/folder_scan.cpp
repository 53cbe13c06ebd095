// The folder walk: sources, contexts, the two passes over each folder's
// listing and the art of its albums.
#include "playlists/folder_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "fs/url_file.h"
#include "kinds/file_kinds.h"
#include "kinds/playlist_file.h"
#include "oxalib/fs.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "shares/web_files.h"
#include "tracks/stream_source.h"
#include "upnp/upnp_files.h"
#include "util/files/art_files.h"
#include "util/files/file_access.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

// File-local helpers live in the scan's own namespace: the area's sources are
// compiled together, where another file's helper may have the same name.
namespace folder_scan {
namespace {

// Listing masks: hidden and system entries stay out; no inclusion limit.
constexpr std::uint32_t kExcludeHiddenSystem = 2 | 4;
constexpr std::uint32_t kIncludeAll = 0;
// Extensions longer than this have no kind.
constexpr std::size_t kMaxExtension = 15;
// Progress on a local or UPnP source: with the path every 25 files, without
// it every 5.
constexpr std::uint32_t kReportWithPathEvery = 25;
constexpr std::uint32_t kReportEvery = 5;

struct SListed {
    std::uint32_t attributes = 0;
    std::string name;
    bool IsFolder() const { return (attributes & oxa::fs::kind_directory) != 0; }
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Linux marks no entry hidden: a name that begins with "." is. "._" files
// (the resource forks other systems leave) are not, since the walk tries
// them as audio.
bool IsHiddenName(const std::string& name) {
    return StartsWith(name, ".") && !StartsWith(name, "._");
}

// The lower-cased text after the last ".", when a "." is there and the text
// after it is not empty nor longer than kMaxExtension.
std::string LowerExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return {};
    std::string ext = name.substr(dot + 1);
    if (ext.size() > kMaxExtension) return {};
    for (char& c : ext) c = static_cast<char>(util::FoldByte(static_cast<unsigned char>(c)));
    return ext;
}

bool IsPictureExtension(const std::string& ext) {
    static constexpr std::string_view kPictures[] = {"png", "jpg", "jpe", "jfi", "jif", "bmp"};
    const std::string_view head = std::string_view(ext).substr(0, 3);
    return std::find(std::begin(kPictures), std::end(kPictures), head) != std::end(kPictures);
}

bool IsLocalKind(int kind) { return !fs::IsNetworkKind(kind) && kind != fs::kSourceDeviceLibrary; }

void Report(const SFolderScanContext& c, const char* path) {
    ListsHost().ReportScanProgress(static_cast<std::int32_t>(c.sourceId), c.filesAdded,
                                   c.foldersDone, path);
}

// The folders above `path` as the file system nests them (its parent first,
// "/" last), whatever links the path went through.
std::vector<std::pair<dev_t, ino_t>> FoldersAbove(const std::string& path) {
    std::vector<std::pair<dev_t, ino_t>> out;
    std::string up = path;
    struct stat st;
    if (::stat(up.c_str(), &st) != 0) return out;
    // Bounded by the deepest path the system opens: "/.." is "/" itself.
    for (int level = 0; level < 2048; ++level) {
        up += "/..";
        struct stat above;
        if (::stat(up.c_str(), &above) != 0) break;
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) break;
        out.emplace_back(above.st_dev, above.st_ino);
        st = above;
    }
    return out;
}

// Notes the folder's device and inode in the context; false when the same
// folder is already on the walk's path, or lies above the top folder (a
// link led back into it or out of the source). The top folder notes what
// lies above it.
bool EnterFolder(SFolderScanContext& c, const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        c.device = 0;
        c.inode = 0;
        return true;
    }
    for (const SFolderScanContext* up = c.parent; up != nullptr; up = up->parent) {
        if (up->inode != 0 && up->device == st.st_dev && up->inode == st.st_ino) return false;
    }
    if (c.parent == nullptr) {
        c.shared->aboveTop = FoldersAbove(path);
    } else {
        for (const auto& [device, inode] : c.shared->aboveTop) {
            if (device != st.st_dev || inode != st.st_ino) continue;
            LogScanSkipped(path, "a link above the source's folder");
            return false;
        }
    }
    c.device = st.st_dev;
    c.inode = st.st_ino;
    return true;
}

// The state of one folder while it is scanned.
struct SFolderPass {
    std::uint64_t folderId = 0;
    int kind = 0;
    std::vector<SListed> items;  // what stays for the second pass
    std::vector<std::unique_ptr<CPlaylistFile>> sheets;
    bool multiFileSheet = false;
    std::vector<std::uint64_t> pictures;
    std::vector<std::uint64_t> albums;
};

// First pass over one listed file: cue sheets, playlists, lyrics and
// pictures are handled here and dropped; true when the file stays.
bool SortFileByKind(SFolderScanContext& c, SFolderPass& pass, const std::string& folder,
                    const std::string& name) {
    if (StartsWith(name, "._")) return true;
    CDb& db = *c.shared->db;
    const std::string ext = LowerExtension(name);
    const std::int32_t kind =
        ext.empty() ? kFileKindNone
                    : PlaylistKindOfExtension(ext.c_str(), static_cast<std::uint32_t>(ext.size()));
    std::string full;
    util::JoinPath(full, folder, name);
    switch (kind) {
        case kFileKindIgnore:
            return false;
        case kFileKindAudio:
            return true;
        case kFileKindCueSheet: {
            auto sheet = std::make_unique<CPlaylistFile>();
            sheet->folder = folder;
            if (playlists::PlaylistReader().Open(*sheet, full, name, nullptr)) {
                if (sheet->id == 0) sheet->id = PathId(full);
                if (sheet->name.empty()) sheet->name = name;
                if (folder_scan::CueFileSections(*sheet) > 1) pass.multiFileSheet = true;
                pass.sheets.push_back(std::move(sheet));
            }
            return false;
        }
        case kFileKindLyrics: {
            SLyrics lyrics;
            if (folder_scan::ReadLyricsFile(full, name, lyrics)) {
                db.SetLyrics(lyrics, pass.folderId, name);
            }
            return false;
        }
        default:
            break;
    }
    if (kind >= kFileKindPls && kind <= kFileKindUpnpList) {
        if (c.ignoredPlaylists == nullptr || c.ignoredPlaylists->count(full) == 0) {
            CPlaylistFile reader;
            if (ImportPlaylistFile(reader, c.sourceId, pass.folderId, full, folder, name)) {
                ++c.playlistsAdded;
            }
        }
        return false;
    }
    if (!IsPictureExtension(ext)) return true;
    if (c.ignoredArt == nullptr || c.ignoredArt->count(full) == 0) {
        const std::uint64_t picture = PathId(full);
        db.SetArt(pass.folderId, picture, name);
        pass.pictures.push_back(picture);
    }
    return false;
}

// A sheet with several FILE sections plays its later files through the
// first: of the files it names, only the first one listed stays.
void DropFilesPlayedBySheets(SFolderPass& pass) {
    for (const auto& sheet : pass.sheets) {
        if (folder_scan::CueFileSections(*sheet) < 2) continue;
        std::set<std::string> named;
        for (const auto& entry : sheet->entries) {
            if (!entry->path.empty()) named.insert(entry->path);
        }
        bool first = true;
        for (const std::string& path : named) {
            auto it = std::find_if(pass.items.begin(), pass.items.end(), [&](const SListed& item) {
                return !item.IsFolder() && item.name == path;
            });
            if (it == pass.items.end()) continue;
            if (!first) pass.items.erase(it);
            first = false;
        }
    }
}

// Opens one file as audio and adds it; true when its track row was written.
bool AddListedFile(SFolderScanContext& c, SFolderPass& pass, const std::string& folder,
                   const std::string& name, util::STrackIds& ids) {
    std::string full;
    util::JoinPath(full, folder, name);
    if (c.ignoredMusic != nullptr && c.ignoredMusic->count(full) != 0) {
        // An ignored track of a server keeps its item id out of this scan.
        if (pass.kind == fs::kSourceUpnp) {
            if (const uint32_t item = fs::UpnpItemChecksum(full)) c.upnpItems.insert(item);
        }
        return false;
    }
    const bool by_file_name =
        c.metaFromFileName ||
        ((c.flags & kScanNoTagWav) != 0 &&
         (util::EndsWithNoCase(full, "wav") || util::EndsWithNoCase(full, "wave")));
    if (pass.kind == fs::kSourceUpnp) {
        return folder_scan::AddUpnpItem(c, ids, full, folder, pass.folderId, name, by_file_name);
    }
    CPlaylistFile* sheet = nullptr;
    for (const auto& s : pass.sheets) {
        if (s->RefersToFile(name)) {
            sheet = s.get();
            break;
        }
    }
    return folder_scan::AddOpenedFile(c, ids, full, folder, pass.folderId, name, sheet,
                                      by_file_name);
}

// A local folder's listing as the refresh's file check read it (every entry),
// less what the walk's own listing leaves out; false when the check read none.
// The check read the folder by its stored path: only that path's is taken.
bool TakeCheckedListing(SFolderScanContext& c, const SFolderPass& pass, const std::string& path,
                        oxa::fs::dir_list& out) {
    if (c.checkedListings == nullptr || c.quietFolders == nullptr || !IsLocalKind(pass.kind))
        return false;
    const auto stored = c.quietFolders->find(pass.folderId);
    if (stored == c.quietFolders->end() || stored->second.path != path) return false;
    const auto found = c.checkedListings->find(pass.folderId);
    // An existing folder lists "." and ".." at least: an empty listing failed.
    if (found == c.checkedListings->end() || !found->second.read || found->second.entries.empty())
        return false;
    out = std::move(found->second.entries);
    c.checkedListings->erase(found);
    std::vector<std::string> excluded;
    for (const oxa::fs::dir_list::entry& e : out)
        if ((e.attributes & kExcludeHiddenSystem) != 0) excluded.push_back(e.name);
    for (const std::string& name : excluded) out.remove(name);
    return true;
}

// The folder's stored row holds what SetFolder would write: a refresh of a
// tree nothing changed in writes no folder row.
bool StoredAsWalked(const SFolderScanContext& c, std::uint64_t folder_id, const std::string& path) {
    if (c.quietFolders == nullptr) return false;
    const auto stored = c.quietFolders->find(folder_id);
    return stored != c.quietFolders->end() && stored->second.asWritten &&
           stored->second.parent == c.parentFolderId && stored->second.path == path;
}

void ReportAfterFile(const SFolderScanContext& c, const SFolderPass& pass,
                     const std::string& path) {
    if (!c.notify) return;
    if (fs::IsNetworkKind(pass.kind) && pass.kind != fs::kSourceUpnp) {
        Report(c, path.c_str());
    } else if (c.batchCount % kReportWithPathEvery == 0) {
        Report(c, path.c_str());
    } else if (c.batchCount % kReportEvery == 0) {
        Report(c, nullptr);
    }
}

// Links the folder's pictures to its albums, to an album already in the
// library, or hands them to the parent when the folder is an art folder.
void LinkFolderArt(SFolderScanContext& c, SFolderPass& pass) {
    if (pass.pictures.empty()) return;
    CDb& db = *c.shared->db;
    auto unique = [](std::vector<std::uint64_t>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    if (!pass.albums.empty()) {
        unique(pass.albums);
        unique(pass.pictures);
        for (std::uint64_t album : pass.albums) db.LinkAlbumArt(album, pass.pictures);
        c.artLinked += static_cast<std::int32_t>(pass.pictures.size());
        return;
    }
    std::vector<std::uint64_t> songs;
    if (c.artForExistingSongs && db.GetFolderTrackIds(pass.folderId, songs, true) != 0) {
        if (const std::uint64_t album = db.GetTrackAlbum(songs.front()); album != 0) {
            db.LinkAlbumArt(album, pass.pictures);
            c.artLinked += static_cast<std::int32_t>(pass.pictures.size());
            return;
        }
    }
    if (util::IsArtworkFolderName(c.folderName.c_str())) c.artList = std::move(pass.pictures);
}

}  // namespace

std::uint64_t PathId(const std::string& path) { return util::Crc64Hash(path.data(), path.size()); }

bool TokenHolds(const SFolderScanContext& context) {
    return ListsHost().GetScanToken() == context.sourceId;
}

bool NamedAsAudio(const std::string& name) {
    const std::string ext = LowerExtension(name);
    return !ext.empty() &&
           PlaylistKindOfExtension(ext.c_str(), static_cast<std::uint32_t>(ext.size())) ==
               kFileKindAudio;
}

void LogScanSkipped(const std::string& path, const char* why) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "MP", "scan: %s, skipped: \"%s\"", why, path.c_str());
}

void LogFolderNotListed(const std::string& path) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "MP",
                   "scan: %s cannot be listed (server not reachable or login refused)",
                   fs::UrlWithoutCredentials(path).c_str());
}

bool ParentStillAnswers(const std::string& path, fs::ESourceKind kind) {
    const size_t separator = path.find_last_of("/\\");
    const size_t authority = path.find("://");
    if (separator == std::string::npos ||
        (authority != std::string::npos && separator < path.find('/', authority + 3)))
        return false;
    const std::string parent = path.substr(0, separator);
    if (!CUrlOpenWanted::Wanted()) return false;
    return fs::DirectoryExists(parent.c_str(), static_cast<uint32_t>(parent.size()), kind);
}

const char* RefusalOf(const std::string& path, int access_mode) {
    if (path.empty() || path[0] != '/') return nullptr;
    const int why = util::EffectiveAccessRefusal(path, access_mode);
    // Only a refusal: a file gone since the listing is no news.
    return why == EACCES || why == EPERM ? std::strerror(why) : nullptr;
}

bool SkippedUnreadable(const char* what, const std::string& path, int access_mode) {
    const char* refusal = RefusalOf(path, access_mode);
    if (refusal == nullptr) return false;
    LogScanSkipped(path, (std::string(what) + " cannot be read (" + refusal + ")").c_str());
    return true;
}

}  // namespace folder_scan

void SScanShared::Commit() {
    if (transaction != nullptr && transaction->End() != 0) commitFailed = true;
    transaction = std::make_unique<CDb::TransactionScope>(db->GetConnection());
}

bool SScanShared::Close() {
    if (transaction != nullptr && transaction->End() != 0) commitFailed = true;
    transaction.reset();
    return !commitFailed;
}

std::uint32_t NextLibrarySourceId() {
    CDb* db = ListsHost().LibraryDatabase();
    return (db != nullptr ? db->GetMaxPlaylistId() : 0) + 1;
}

bool CreateSourceRecord(CPlayList* list, std::uint32_t id, const char* name) {
    CDb* db = ListsHost().LibraryDatabase();
    if (list == nullptr || db == nullptr) return false;
    list->id = id != 0 ? id : NextLibrarySourceId();
    const std::uint32_t source = static_cast<std::uint32_t>(list->id);
    WString text;
    if (name != nullptr) {
        WString raw;
        raw.assign_codepage(name, std::char_traits<char>::length(name));
        util::UrlDecodeWide(text, raw.data, raw.length(), false);
    } else {
        const std::string fallback = "#" + std::to_string(source);
        text.assign_utf8(fallback.data(), fallback.size());
    }
    return db->AddPlaylist(source, text);
}

void InitScanContext(SFolderScanContext& context) {
    context = SFolderScanContext{};
    const IListsHost::SScanSettings settings = ListsHost().GetScanSettings();
    context.flags = settings.scanFlags;
    context.tagOptions = settings.capFlags;
    context.upnpFileFallback = settings.upnpFileFallback;
}

namespace {

bool ScanStillWanted(const void* context) {
    return folder_scan::TokenHolds(*static_cast<const SFolderScanContext*>(context));
}

}  // namespace

bool ScanSourceFolder(CPlayList* list, SFolderScanContext& context, const std::string& path,
                      bool notify, const SSourceRecord* options) {
    CDb* db = ListsHost().LibraryDatabase();
    if (list == nullptr || db == nullptr) return false;
    // A server that stops answering holds a file's open up to 45 s: once the
    // scan is no longer wanted (stopped, or the player quits) its opens give
    // up within a second, as an open that got nothing, instead of holding the
    // stop for that server, file after file.
    const CUrlOpenWanted::Scope wanted(&ScanStillWanted, &context);
    const std::uint64_t folder_id = folder_scan::PathId(path);
    auto music = std::make_shared<std::unordered_set<std::string>>();
    auto playlists = std::make_shared<std::unordered_set<std::string>>();
    auto folders = std::make_shared<std::unordered_set<std::uint64_t>>();
    db->GetIgnoredTrackPaths(*music);
    db->GetIgnoredExtPlaylistPaths(*playlists);
    db->GetIgnoredFolderIds(*folders);
    context.ignoredMusic = std::move(music);
    context.ignoredPlaylists = std::move(playlists);
    context.ignoredFolders = std::move(folders);
    context.parentFolderId = folder_id;
    context.notify = notify;
    context.sourceId = static_cast<std::uint32_t>(list->id);
    context.metaFromFileName = options != nullptr && options->MetaFilename;
    if (notify)
        ListsHost().ReportScanProgress(static_cast<std::int32_t>(context.sourceId), 0, 0,
                                       path.c_str());
    db->SetTopLevelFolder(context.sourceId, folder_id, path);

    SScanShared shared;
    shared.db = db;
    shared.transaction = std::make_unique<CDb::TransactionScope>(db->GetConnection());
    context.shared = &shared;
    const bool scanned = ScanFolder(context, path, 0);
    const bool closed = shared.Close();
    context.shared = nullptr;
    if (notify) {
        ListsHost().ReportScanProgress(0, context.filesAdded, context.foldersDone, path.c_str());
    }
    return closed && scanned;
}

bool ScanFolder(SFolderScanContext& c, const std::string& path, std::int32_t depth,
                fs::ESourceKind kind) {
    using namespace folder_scan;
    if (depth > kScanMaxDepth || !TokenHolds(c) || c.shared == nullptr) return false;
    SFolderPass pass;
    pass.folderId = PathId(path);
    if (c.ignoredFolders != nullptr && c.ignoredFolders->count(pass.folderId) != 0) return true;
    const std::int32_t files_before = c.filesAdded;
    const std::int32_t art_before = c.artLinked;
    const std::int32_t playlists_before = c.playlistsAdded;
    if (c.notify) Report(c, path.c_str());

    if (kind == fs::kSourceNone) kind = fs::ClassifyUrl(path.c_str());
    pass.kind = kind;
    if (IsLocalKind(pass.kind) && !EnterFolder(c, path)) return true;
    oxa::fs::dir_list listing;
    const bool listed =
        TakeCheckedListing(c, pass, path, listing) ||
        fs::ListDirectory(listing, path, kExcludeHiddenSystem, kIncludeAll, kind) != 0;
    // A listing the scan's stop cut short (the quit, or the user's) says
    // nothing of the folder.
    if (!listed && !TokenHolds(c)) return false;
    if (!listed && fs::IsShareKind(pass.kind) && depth > 0 && ParentStillAnswers(path, kind)) {
        // A folder of its own the server will not list (closed to the login,
        // a link out of what it serves) while the one above it still lists:
        // the rest of the source is read; only that folder is left out.
        if (!CUrlOpenWanted::Wanted()) return false;
        LogScanSkipped(fs::UrlWithoutCredentials(path), "folder cannot be listed");
        return true;
    }
    if (!listed && fs::IsShareKind(pass.kind)) {
        // Said once a scan: a server that refuses the login or stops
        // answering would otherwise leave a source that looks empty.
        if (!c.shared->listingFailed) LogFolderNotListed(path);
        c.shared->listingFailed = true;
        return false;
    }
    // A local folder the system will not list (no permission, a path longer
    // than it opens) is named, so that its songs' absence has a reason.
    // One closed to this user is named below, with the system's reason.
    if (!listed && IsLocalKind(pass.kind) && RefusalOf(path, R_OK | X_OK) == nullptr)
        LogScanSkipped(path, "folder cannot be listed");
    listing.remove_dots();
    if ((c.flags & kScanNoMedia) != 0 && listing.is_file(kNoIndexMarker)) return true;
    CDb& db = *c.shared->db;
    if (!StoredAsWalked(c, pass.folderId, path) &&
        !db.SetFolder(pass.folderId, c.parentFolderId, path))
        return false;
    // The folder stays a row of its own, so that its songs come in at the
    // refresh after its mode is changed; nothing of it can be read now.
    if (IsLocalKind(pass.kind) && SkippedUnreadable("folder", path, R_OK | X_OK)) return true;

    // First pass, in the listing's order.
    for (const oxa::fs::dir_list::entry& e : listing) {
        if (!TokenHolds(c)) return false;
        if (IsHiddenName(e.name)) continue;
        SListed item{e.attributes, e.name};
        if (item.IsFolder()) {
            if (pass.kind == fs::kSourceUpnp && StartsWith(e.name, ">")) continue;
        } else if (!SortFileByKind(c, pass, path, e.name)) {
            continue;
        }
        pass.items.push_back(std::move(item));
    }
    if (pass.multiFileSheet) DropFilesPlayedBySheets(pass);
    std::stable_sort(pass.items.begin(), pass.items.end(), [](const SListed& a, const SListed& b) {
        return oxa::fs::natural_less(a.name.c_str(), b.name.c_str());
    });
    if (!TokenHolds(c)) return false;

    // Second pass, in natural order: sub-folders depth first, audio files.
    std::uint64_t last_album = 0;
    for (const SListed& item : pass.items) {
        std::string full;
        util::JoinPath(full, path, item.name);
        if (item.IsFolder()) {
            if (item.name.empty()) continue;
            SFolderScanContext sub = c;
            sub.parent = &c;
            sub.parentFolderId = pass.folderId;
            sub.folderName = item.name;
            ScanFolder(sub, full, depth + 1, kind);
            const bool holds = TokenHolds(c) && !c.shared->listingFailed;
            if (holds)
                pass.pictures.insert(pass.pictures.end(), sub.artList.begin(), sub.artList.end());
            sub.artList.clear();
            FinishScanContext(sub);
            if (!holds) return false;
            continue;
        }
        // Also after a file that failed: its open may have failed because the
        // scan was stopped.
        if (!TokenHolds(c)) break;
        util::STrackIds ids;
        if (!AddListedFile(c, pass, path, item.name, ids)) {
            // Its server stopped answering: nothing more of it is read.
            if (c.shared->listingFailed) return false;
            continue;
        }
        ++c.filesAdded;
        if (ids.album != 0 && ids.album != last_album) {
            pass.albums.push_back(ids.album);
            last_album = ids.album;
        }
        if (++c.batchCount == kScanBatchSize) {
            c.batchCount = 0;
            c.shared->Commit();
        }
        if (!TokenHolds(c)) break;
        ReportAfterFile(c, pass, full);
    }

    LinkFolderArt(c, pass);
    const bool changed = c.filesAdded != files_before || c.artLinked != art_before ||
                         c.playlistsAdded != playlists_before;
    if (changed || c.quietFolders == nullptr || c.quietFolders->count(pass.folderId) == 0) {
        ++c.foldersDone;
    }
    if (c.notify) Report(c, nullptr);
    return true;
}

void FinishScanContext(SFolderScanContext& context) {
    if (SFolderScanContext* up = context.parent) {
        up->filesAdded = context.filesAdded;
        up->playlistsAdded = context.playlistsAdded;
        up->artLinked = context.artLinked;
        up->foldersDone = context.foldersDone;
        up->batchCount = context.batchCount;
        up->upnpItems = context.upnpItems;
    }
    context.artList.clear();
    context.artList.shrink_to_fit();
}

std::string FileTitleOfPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || dot < slash || dot == slash + 1) return path.substr(0, dot);
    return path.substr(slash + 1, dot - slash - 1);
}

}  // namespace ovix::mp
