// The file check before a source is scanned again: what the library lists for
// the source and the disk (or server) no longer holds is deleted; what exists
// is handed back so that the scan only adds new files. Beside it, the tracks
// whose local files were written since their rows, which the scan reads
// again.
//
// A folder that cannot be reached is not proof that its files are gone: an
// unmounted disk or a share that refuses a listing would otherwise purge the
// ratings and statistics of every track on it. So both checks first reach
// every top-level folder of the source and stop, deleting nothing, when one
// cannot be listed; the same holds for any folder that exists but cannot be
// listed. A cancelled scan deletes nothing either.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/files/owned_fd.h"
#include "util/places/paths.h"
#include "util/places/source_path.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

using db::records::FieldId;
using db::records::ForEachRow;
using db::records::Statement;

// The cache is dropped whole rather than evicting single listings.
constexpr std::size_t kMaxListings = 20001;

// An art file or playlist of the source in its folder.
struct SItem {
    std::uint64_t id;
    std::uint64_t folder;
    std::string name;
};
using STrack = CDb::CChangedFiles::SFile;

enum class EVisit { kExists, kMissing, kUnreadable };

// Whether a folder of this device that does not read as an existing,
// readable one is still there: its mode taken away, a folder on its way
// that cannot be passed, or a link on its way that names nothing (into a
// disk that was unplugged). Only a folder the file system says is not there
// below a part that is (or is no folder any more) is gone.
bool LocalFolderStillThere(const fs::SSourcePath& folder) {
    if (folder.path.empty() || folder.IsShare() || folder.IsNetwork() || !folder.IsLocal())
        return false;
    std::string real;
    if (folder.Is(fs::kSourceLocal) || folder.Is(fs::kSourceNone)) {
        real = folder.path;
    } else {
        CUniString<std::string> view(real);
        if (!fs::ResolveVirtualPath(view, folder.c_str())) return false;
    }
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT && errno != ENOTDIR) return true;
    // The deepest part of the path that is there tells.
    for (std::string part = real; part.size() > 1;) {
        while (part.size() > 1 && part.back() == '/') part.pop_back();
        if (::lstat(part.c_str(), &st) == 0)
            return S_ISLNK(st.st_mode) && ::stat(part.c_str(), &st) != 0;
        if (errno != ENOENT && errno != ENOTDIR) return true;
        const std::size_t slash = part.rfind('/');
        if (slash == std::string::npos) break;
        part.resize(slash == 0 ? 1 : slash);
    }
    return false;
}

// One check run: the folders it reads and what it found missing.
class CFileCheck {
public:
    CFileCheck(sql::IDevice* connection, std::uint32_t source_id, CDb::DirListCache& listings)
        : connection_(connection), source_(source_id), listings_(listings) {}

    // Folder ids to paths and parents, read once for the whole check.
    bool ReadFolders() {
        return ForEachRow(connection_, Statement("SELECT guid, parent, path FROM plist_directory"),
                          [&](const sql::Row& row) {
                              folders_[FieldId(row[0])] = {FieldId(row[1]), row[2].GetText()};
                          });
    }

    // Every top-level folder of the source has a path, exists and lists.
    bool ReachTopLevelFolders() {
        bool reached = true;
        const bool read = ForEachRow(
            connection_,
            Statement("SELECT guid, path FROM plist_directory_top_level WHERE plist = ?", source_),
            [&](const sql::Row& row) {
                topFolders_.push_back(FieldId(row[0]));
                const fs::SSourcePath& top = topPaths_.emplace_back(row[1].GetText());
                const std::string& path = top.path;
                oxa::fs::dir_list probe;
                // A listable local folder always holds "." and "..".
                if (path.empty() || !fs::DirectoryExists(path.c_str(), 0, top.kind) ||
                    fs::ListDirectory(probe, path, 0, 0, top.kind) == 0) {
                    Log("top-level folder cannot be reached", path.c_str());
                    reached = false;
                }
            });
        return read && reached;
    }

    bool Cancelled() const { return db::Host().GetActiveScanSource() != source_; }

    // The folder's path as stored, empty when unknown.
    std::string FolderPath(std::uint64_t folder) const {
        const auto found = folders_.find(folder);
        return found != folders_.end() ? found->second.path : std::string();
    }

    // A share's or server's folder that reads as gone is gone only while
    // the source's top-level folders still answer: a server that went away
    // in the middle of the check answers nothing for every folder. Once it
    // did not answer, the check ends deleting nothing.
    bool ServerGone(const fs::SSourcePath& path) {
        if (serverGone_) return true;
        if (!path.IsShare()) return false;
        serverGone_ = !TopLevelFoldersAnswer();
        if (serverGone_) Log("the server stopped answering, nothing deleted", path.c_str());
        return serverGone_;
    }
    bool TopLevelFoldersAnswer() const {
        for (const fs::SSourcePath& top : topPaths_) {
            if (!top.IsShare()) continue;
            oxa::fs::dir_list probe;
            if (!fs::DirectoryExists(top.c_str(), 0, top.kind) ||
                fs::ListDirectory(probe, top.path, 0, 0, top.kind) == 0)
                return false;
        }
        return true;
    }
    bool WentAway() const { return serverGone_; }
    // Asked once more just before anything is deleted.
    bool StillAnswers() {
        if (!serverGone_ && TopLevelFoldersAnswer()) return true;
        serverGone_ = true;
        Log("the server stopped answering, nothing deleted",
            topPaths_.empty() ? "" : topPaths_.front().c_str());
        return false;
    }

    // Looks the file up in its folder's listing; a folder is visited once per
    // run of files in it.
    EVisit Visit(std::uint64_t item_folder, const std::string& name, std::string& full_path) {
        if (item_folder != visited_ || !haveVisited_) {
            haveVisited_ = true;
            visited_ = item_folder;
            visitedListing_ = nullptr;
            auto folder = folders_.find(item_folder);
            visitedPath_.Assign(folder != folders_.end() ? folder->second.path : std::string());
            if (visitedPath_.path.empty() ||
                !fs::DirectoryExists(visitedPath_.c_str(), 0, visitedPath_.kind)) {
                if (ServerGone(visitedPath_)) return EVisit::kUnreadable;
                if (LocalFolderStillThere(visitedPath_)) {
                    Log("folder cannot be read", visitedPath_.c_str());
                    return EVisit::kUnreadable;
                }
                missingFolders_.insert(item_folder);
            } else {
                if (listings_.size() >= kMaxListings && listings_.count(item_folder) == 0)
                    listings_.clear();
                CDb::SDirListing& listing = listings_[item_folder];
                if (!listing.read) {
                    listing.read = true;
                    fs::ListDirectory(listing.entries, visitedPath_.path, 0, 0, visitedPath_.kind);
                }
                visitedListing_ = &listing.entries;
            }
        }
        if (missingFolders_.count(item_folder) != 0) return EVisit::kMissing;
        // An existing folder without "." and ".." could not be listed.
        if (visitedListing_ == nullptr || visitedListing_->empty()) {
            Log("folder cannot be listed", visitedPath_.c_str());
            return EVisit::kUnreadable;
        }
        if (!visitedListing_->is_file(name)) return EVisit::kMissing;
        util::JoinPath(full_path, visitedPath_.path, name);
        return EVisit::kExists;
    }

    // Every folder below the source's top-level folders (not those).
    std::unordered_set<std::uint64_t> CollectSourceFolders() const {
        std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;
        for (const auto& [id, folder] : folders_)
            if (folder.parent != id) children[folder.parent].push_back(id);
        std::unordered_set<std::uint64_t> found;
        std::vector<std::uint64_t> pending(topFolders_.begin(), topFolders_.end());
        while (!pending.empty()) {
            const std::uint64_t folder = pending.back();
            pending.pop_back();
            auto kids = children.find(folder);
            if (kids == children.end()) continue;
            // A parent cycle must not keep the walk going.
            for (std::uint64_t kid : kids->second)
                if (found.insert(kid).second) pending.push_back(kid);
        }
        return found;
    }

    // Folders of the set that were not visited: missing when gone from disk.
    void CheckUnvisited(std::unordered_set<std::uint64_t>& folders) {
        for (std::uint64_t id : folders) {
            if (missingFolders_.count(id) != 0 || listings_.count(id) != 0) continue;
            auto folder = folders_.find(id);
            if (folder == folders_.end() || folder->second.path.empty()) {
                missingFolders_.insert(id);
            } else if (const fs::SSourcePath path(folder->second.path);
                       !fs::DirectoryExists(path.c_str(), 0, path.kind)) {
                if (ServerGone(path)) return;
                if (LocalFolderStillThere(path)) {
                    Log("folder cannot be read", path.c_str());
                    continue;
                }
                missingFolders_.insert(id);
            }
        }
    }

    // Deletes the missing folders with their art rows.
    void DeleteMissingFolders(CDb& db) const {
        for (std::uint64_t folder : missingFolders_) {
            db.DeleteFolder(folder, true, false);
            db::records::Run(connection_, "DELETE FROM plist_art WHERE loc = ?", folder);
        }
    }

    const std::unordered_set<std::uint64_t>& MissingFolders() const { return missingFolders_; }

    // A check the scan's stop (the quit, or the user's) cut short says
    // nothing of the folders it could not reach.
    void Log(const char* what, const char* path) const {
        if (Cancelled()) return;
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_warning, "DB", "%s: %s", what, path);
    }

private:
    struct SFolder {
        std::uint64_t parent = 0;
        std::string path;
    };
    sql::IDevice* connection_;
    std::uint32_t source_;
    CDb::DirListCache& listings_;
    std::unordered_map<std::uint64_t, SFolder> folders_;
    std::vector<std::uint64_t> topFolders_;
    // Classified as read: the kind says which of them a server answers for.
    std::vector<fs::SSourcePath> topPaths_;
    bool serverGone_ = false;
    std::unordered_set<std::uint64_t> missingFolders_;
    bool haveVisited_ = false;
    std::uint64_t visited_ = 0;
    fs::SSourcePath visitedPath_;
    const oxa::fs::dir_list* visitedListing_ = nullptr;
};

template <class T>
bool ByFolder(const T& a, const T& b) {
    return a.folder < b.folder;
}

// Reads items as {id, folder, name} rows.
bool ReadItems(sql::IDevice* connection, const sql::Query& query, std::vector<SItem>& out) {
    return ForEachRow(connection, query, [&](const sql::Row& row) {
        out.push_back({FieldId(row[0]), FieldId(row[1]), row[2].GetText()});
    });
}

}  // namespace

// ---- files changed in place -------------------------------------------------------

CDb::CChangedFiles::~CChangedFiles() = default;

void CDb::CChangedFiles::Start(std::shared_ptr<const Files> files, std::vector<SRun> runs,
                               std::uint32_t source_id) {
    files_ = std::move(files);
    runs_ = std::move(runs);
    thread_ = std::jthread([this, source_id] {
        pthread_setname_np(pthread_self(), "mp:file-times");
        Look(source_id);
    });
}

void CDb::CChangedFiles::Look(std::uint32_t source_id) {
    const Files& files = *files_;
    std::size_t looked = 0;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        // Folder by folder: each is opened once for its run of files.
        const std::string& path = runs_[run].folder;
        if (path.empty() || fs::ClassifyUrl(path.c_str()) != fs::kSourceLocal) continue;
        const util::COwnedFd folder(
            ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_PATH));
        if (folder.Get() < 0) continue;
        const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1].first : files.size();
        for (std::size_t i = runs_[run].first; i < end; ++i) {
            // A cancelled scan reads no more; what was found stays unused.
            if (++looked % 256 == 0 && db::Host().GetActiveScanSource() != source_id) return;
            const STrack& file = files[i];
            struct stat st {};
            if (::fstatat(folder.Get(), file.name.c_str(), &st, 0) != 0 || st.st_mtime <= 0 ||
                static_cast<std::int64_t>(st.st_mtime) == file.time)
                continue;
            std::string full;
            util::JoinPath(full, path, file.name);
            changed_.emplace(file.id, std::move(full));
        }
    }
}

std::map<std::uint64_t, std::string> CDb::CChangedFiles::Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(changed_);
}

// ---- the checks --------------------------------------------------------------------

std::uint32_t CDb::CheckPlaylistFiles(std::uint32_t source_id, DirListCache& listings,
                                      std::unordered_set<std::string>& track_paths,
                                      std::map<std::string, std::uint64_t>& art_paths,
                                      CChangedFiles* changed_files) {
    sql::IDevice* connection = connection_.get();
    CFileCheck check(connection, source_id, listings);
    if (check.Cancelled() || !check.ReadFolders() || !check.ReachTopLevelFolders()) return 0;

    auto read = std::make_shared<CChangedFiles::Files>();
    if (!ForEachRow(connection,
                    Statement("SELECT md.guid, loc, filename, filetime FROM plist_music_details AS "
                              "md INNER JOIN plist_music AS pm ON md.guid = pm.guid WHERE "
                              "pm.plist = ?",
                              source_id),
                    [&](const sql::Row& row) {
                        read->push_back(
                            {FieldId(row[0]), FieldId(row[1]), row[2].GetText(), row[3].AsInt64()});
                    }))
        return 0;
    std::stable_sort(read->begin(), read->end(), ByFolder<STrack>);
    // From here on the list is only read: by the walk below and by the
    // files' times, read beside the rest of the check (which lists folders
    // and reads no file) and beside what the caller does until it takes them.
    const std::shared_ptr<const CChangedFiles::Files> shared = std::move(read);
    const CChangedFiles::Files& tracks = *shared;
    if (changed_files != nullptr) {
        std::vector<CChangedFiles::SRun> runs;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (i == 0 || tracks[i].folder != tracks[i - 1].folder)
                runs.push_back({i, check.FolderPath(tracks[i].folder)});
        changed_files->Start(shared, std::move(runs), source_id);
    }
    std::unordered_set<std::uint64_t> folder_set = check.CollectSourceFolders();

    std::vector<std::uint64_t> missing_tracks;
    std::string path;
    for (const STrack& track : tracks) {
        if (check.Cancelled()) return 0;
        switch (check.Visit(track.folder, track.name, path)) {
            case EVisit::kExists:
                track_paths.insert(path);
                break;
            case EVisit::kMissing:
                missing_tracks.push_back(track.id);
                break;
            case EVisit::kUnreadable:
                return 0;
        }
    }

    std::vector<SItem> art;
    if (!ReadItems(connection, Statement("SELECT guid, loc, path FROM plist_art ORDER BY loc ASC"),
                   art))
        return 0;
    art.erase(std::remove_if(art.begin(), art.end(),
                             [&](const SItem& a) { return folder_set.count(a.folder) == 0; }),
              art.end());
    std::stable_sort(art.begin(), art.end(), ByFolder<SItem>);
    std::vector<std::uint64_t> missing_art;
    for (const SItem& picture : art) {
        if (check.Cancelled()) return 0;
        switch (check.Visit(picture.folder, picture.name, path)) {
            case EVisit::kExists:
                art_paths[path] = picture.id;
                break;
            case EVisit::kMissing:
                missing_art.push_back(picture.id);
                break;
            case EVisit::kUnreadable:
                return 0;
        }
    }

    check.CheckUnvisited(folder_set);
    const std::size_t missing =
        check.MissingFolders().size() + missing_tracks.size() + missing_art.size();
    if (missing == 0 || check.Cancelled() || check.WentAway()) return 0;
    // What reads as gone from a share is taken out only while its server
    // still answers.
    if (!check.StillAnswers()) return 0;
    {
        TransactionScope scope(connection);
        check.DeleteMissingFolders(*this);
        for (std::uint64_t track : missing_tracks) RemoveTrackFromSource(source_id, track);
        DeleteTrackDetails(missing_tracks, true, false);
        for (std::uint64_t picture : missing_art) {
            db::records::Run(connection, "DELETE FROM plist_art WHERE guid = ?", picture);
            db::records::Run(connection, "DELETE FROM plist_album_art WHERE art = ?", picture);
        }
    }
    return static_cast<std::uint32_t>(missing);
}

std::uint32_t CDb::CheckPlaylistExtFiles(std::uint32_t source_id, DirListCache& listings,
                                         std::unordered_set<std::string>& playlist_paths) {
    sql::IDevice* connection = connection_.get();
    CFileCheck check(connection, source_id, listings);
    if (check.Cancelled() || !check.ReadFolders() || !check.ReachTopLevelFolders()) return 0;

    std::vector<std::uint64_t> ids;
    if (!ForEachRow(connection, Statement("SELECT guid FROM plist_ext WHERE plist = ?", source_id),
                    [&](const sql::Row& row) { ids.push_back(FieldId(row[0])); }))
        return 0;

    std::vector<std::uint64_t> missing_lists;
    std::string path;
    for (std::uint64_t id : ids) {
        if (check.Cancelled()) return 0;
        SItem item{id, 0, std::string()};
        if (!ForEachRow(connection,
                        Statement("SELECT loc, filename FROM plist_ext_details_v2 WHERE guid = ? "
                                  "LIMIT 0,1",
                                  id),
                        [&](const sql::Row& row) {
                            item.folder = FieldId(row[0]);
                            item.name = row[1].GetText();
                        }))
            return 0;
        switch (check.Visit(item.folder, item.name, path)) {
            case EVisit::kExists:
                playlist_paths.insert(path);
                break;
            case EVisit::kMissing:
                missing_lists.push_back(id);
                break;
            case EVisit::kUnreadable:
                return 0;
        }
    }
    const std::size_t missing = check.MissingFolders().size() + missing_lists.size();
    if (missing == 0 || check.Cancelled() || check.WentAway() || !check.StillAnswers()) return 0;
    {
        TransactionScope scope(connection);
        check.DeleteMissingFolders(*this);
        for (std::uint64_t id : missing_lists) {
            RemoveExtPlaylistFromSource(source_id, id);
            DeleteExtPlaylist(id, true, false);
        }
    }
    return static_cast<std::uint32_t>(missing);
}

}  // namespace ovix::mp
