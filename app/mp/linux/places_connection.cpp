/*
 * Carries out file work inside the folders the user granted and refuses paths that lead elsewhere.
 * Listing, testing, making, removing, moving and opening all send their path through
 * ResolveGrantedPath, have StartScope confirm that the folder is there, and then make their system
 * call on the resolved target. OpenFile returns a CFileAppleFs, which resolves its own path the
 * same way and lays a CFileLowLevel over the descriptor. The list and its records are guarded by
 * mutex_; the watcher has a mutex of its own, taken inside mutex_ when a lookup resolves a record.
 */
#include "linux/places_connection.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>

#include "oxalib/fs.h"

namespace ovix::mp::host {
namespace {

// CFileAppleFs Open's answers, as ovix::IFile names them.
constexpr uint32_t kOpenOk = 0;
constexpr uint32_t kOpenNoMemory = 2;
constexpr uint32_t kOpenBadArgument = 3;
constexpr uint32_t kOpenNoScope = 5;
constexpr uint32_t kOpenNotFound = 8;
// Enumerate's one listing mode.
constexpr uint32_t kListChildren = 0;
// The descriptor file's open record: its size, and Close leaving the
// descriptor to the handle that owns it.
constexpr uint32_t kDescriptorRecordSize = 24;
constexpr uint8_t kKeepDescriptor = 1;
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; a failed call reads as no
    // folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The real path, or none when it cannot be had.
std::optional<std::string> RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    // On failure errno stays as realpath set it, and RealPathOrParent reads it from there.
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// `path` equals `folder` or lies below it.
bool IsWithin(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    // The general test below would look for '/' at index 1, where "/music" has 'm', so the root
    // needs its own rule.
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // Against the folder "/A/B", "/A/BC" shares the first 4 characters but has 'C' at index 4 and
    // fails, while "/A/B/c" has '/' there and passes.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// A ".." part anywhere in `rest` (which starts with '/' or is empty).
bool HasParentStep(const std::string& rest) {
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        // Whole parts are compared: "/a/../b" is caught at its third part, while "/..a" has the
        // part "..a" and passes.
        if (rest.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// The real path of `path`, or of its nearest existing parent when it is not
// there yet.
std::optional<std::string> RealPathOrParent(std::string path) {
    for (;;) {
        if (std::optional<std::string> real = RealPath(path)) return real;
        // Climbing makes sense for a missing part alone. After another error, such as a denied
        // folder, it is unknown where the path leads, so there is no answer.
        if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return std::nullopt;
        // "/A/new/x" is tried next as "/A/new", then as "/A". A slash at index 0 is kept, so the
        // climb ends at "/" and not at an empty path.
        path.resize(slash == 0 ? 1 : slash);
    }
}

// "Starting the scope": the granted folder must be there.
bool StartScope(const std::string& scope) { return IsDirectory(scope); }

// Removes `name` in the folder `dir`: a folder with its contents, anything
// else (a link too) by unlinking it. Links are never followed.
bool RemoveAt(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0;
    // O_NOFOLLOW makes this fail if a link took the folder's place after fstatat looked.
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the listing owns fd and closedir closes it, so fd is closed by hand in the
    // failure branch alone.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return false;
    }
    // The names are copied before anything is removed: a later readdir may overwrite an entry, and
    // removing during the walk could disturb it.
    std::vector<std::string> children;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            children.emplace_back(entry->d_name);
    }
    bool ok = true;
    // RemoveAt stands left of && so that every child is tried even after one failed; the answer is
    // then false, with the other children already gone. Each level keeps its listing open while it
    // recurses, which costs one descriptor per level of depth.
    for (const std::string& child : children) ok = RemoveAt(::dirfd(listing), child.c_str()) && ok;
    ::closedir(listing);
    return ok && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

// The folder part of a name of a file to write: up to its last '/' or '\',
// keeping the separator of a bare "scheme://".
std::string FolderOfName(const std::string& name, std::string& leaf) {
    const size_t separator = name.find_last_of("/\\");
    if (separator == std::string::npos) {
        // A bare name has no folder. ResolveGrantedPath refuses the empty one returned here, so
        // Open answers kOpenNotFound.
        leaf = name;
        return {};
    }
    leaf = separator + 1 < name.size() ? name.substr(separator + 1) : name;
    const bool scheme_root =
        separator >= 3 && name[separator - 1] == '/' && name[separator - 2] == ':';
    return name.substr(0, scheme_root ? separator + 1 : separator);
}

// The host's watcher of granted folders while it runs.
std::mutex& GrantWatcherMutex() {
    static std::mutex mutex;
    return mutex;
}
// Read and replaced with GrantWatcherMutex held.
std::function<bool(const std::string&)>& GrantWatcher() {
    static std::function<bool(const std::string&)> watch;
    return watch;
}

}  // namespace

// Stores into the record without taking the connection's lock; ResolveGrantedPath calls it with
// mutex_ held exclusively. A bookmark that does not resolve leaves the record as it was, so a
// later call tries again.
void MM_ResolveGrantedFolder(SGrantedFolder& record) {
    if (!record.folder) {
        // The bookmark is the folder's real path; it resolves while that
        // folder is there.
        std::ifstream in(record.bookmark_file, std::ios::binary);
        // The whole file is the path, untrimmed, so a newline at its end would count as part of
        // the name. A file that cannot be opened gives an empty string. The extra parentheses keep
        // this line from declaring a function.
        std::string path((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.bad() && !path.empty() && path[0] == '/' && IsDirectory(path)) record.folder = path;
        if (!record.folder) return;
    }
    if (StartScope(*record.folder) && !record.watched) {
        std::lock_guard lock(GrantWatcherMutex());
        // `watched` takes the watcher's answer, so after a refusal a later call asks again. The
        // watcher runs under this lock, and under mutex_ too when a lookup led here. Neither lock
        // is recursive, so it must not call back into the connection or SetGrantedFolderWatcher.
        if (GrantWatcher()) record.watched = GrantWatcher()(*record.folder);
    }
}

void SetGrantedFolderWatcher(std::function<bool(const std::string& folder)> watch) {
    // Waits for a watcher call in progress to end, so once this function returns the old watcher
    // is neither running nor called again from here.
    std::lock_guard lock(GrantWatcherMutex());
    GrantWatcher() = std::move(watch);
}

bool CMPMediaDBConnectionAppleFs::ForgetFolder(const std::string& folder) {
    std::unique_lock lock(mutex_);
    for (auto& record : folders_) {
        if (record->folder && *record->folder == folder) {
            // A record without a folder counts as pending in ResolveGrantedPath, which reads the
            // bookmark again; with `watched` cleared it also asks for a new watch.
            record->folder.reset();
            record->watched = false;
            return true;
        }
    }
    return false;
}

CMPMediaDBConnectionAppleFs::~CMPMediaDBConnectionAppleFs() {
    std::unique_lock lock(mutex_);
    folders_.clear();
}

void CMPMediaDBConnectionAppleFs::Append(std::unique_ptr<SGrantedFolder> record) {
    std::unique_lock lock(mutex_);
    // Order matters: ResolveGrantedPath takes the first folder that accepts a path, so a new
    // record comes after the older ones.
    folders_.push_back(std::move(record));
}

std::unique_ptr<SGrantedFolder> CMPMediaDBConnectionAppleFs::Unlink(
    const std::function<bool(const SGrantedFolder&)>& match) {
    std::unique_lock lock(mutex_);
    // `match` runs with mutex_ held exclusively, so it must not call the connection.
    auto it = std::find_if(folders_.begin(), folders_.end(),
                           [&](const std::unique_ptr<SGrantedFolder>& r) { return match(*r); });
    if (it == folders_.end()) return nullptr;
    // The pointer is moved out first, as erase would otherwise destroy the record.
    std::unique_ptr<SGrantedFolder> record = std::move(*it);
    folders_.erase(it);
    return record;
}

std::vector<SGrantedFolder> CMPMediaDBConnectionAppleFs::Snapshot() const {
    std::shared_lock lock(mutex_);
    std::vector<SGrantedFolder> copy;
    for (const auto& record : folders_) copy.push_back(*record);
    return copy;
}

// Works in two passes: pending records are resolved under the exclusive lock, then the path is
// matched under the shared one. A folder that fails a test is passed over rather than ending the
// search, since a later record may still hold the path.
std::optional<CMPMediaDBConnectionAppleFs::SResolved>
CMPMediaDBConnectionAppleFs::ResolveGrantedPath(const char* path, bool is_folder) {
    if (path == nullptr || *path == '\0') return std::nullopt;
    {
        // Records not resolved yet are resolved first, alone: resolving
        // stores into them.
        std::shared_lock lock(mutex_);
        const bool pending = std::any_of(folders_.begin(), folders_.end(),
                                         [](const auto& r) { return !r->folder.has_value(); });
        if (pending) {
            // A shared_mutex cannot be upgraded: asking for the exclusive lock while holding the
            // shared one would deadlock.
            lock.unlock();
            std::unique_lock exclusive(mutex_);
            for (auto& record : folders_) {
                // Tested again, because another thread may have resolved the record between the
                // two locks.
                if (!record->folder) MM_ResolveGrantedFolder(*record);
            }
        }
    }
    const std::string text(path);
    std::shared_lock lock(mutex_);
    for (const auto& record : folders_) {
        // Still empty when the bookmark names no folder, or when ForgetFolder cleared it between
        // the two passes.
        if (!record->folder || record->folder->empty()) continue;
        const std::string& folder = *record->folder;
        if (!IsWithin(text, folder)) continue;
        // For "/A/B" and "/A/B/c" this is "/c"; for the folder "/" it has no leading slash, which
        // HasParentStep handles as well.
        const std::string rest = text.substr(folder.size());
        // Refused on the text, because RealPathOrParent cuts missing parts off and a ".." among
        // them would go unjudged.
        if (HasParentStep(rest)) continue;
        // Both sides are compared as real paths. If the folder "/A" is itself a link to "/B", the
        // item "/A/x" is really "/B/x" and would not match "/A".
        const std::optional<std::string> real_folder = RealPath(folder);
        if (!real_folder) continue;
        // An item still to be made is judged by its nearest existing parent.
        // The folder flag changes nothing here: a path names its item alone.
        static_cast<void>(is_folder);
        const std::optional<std::string> real_target = RealPathOrParent(text);
        if (!real_target || !IsWithin(*real_target, *real_folder)) continue;
        // The target stays as written rather than as its real path, so that Remove meets a link
        // itself and not what it points to.
        return SResolved{folder, rest.empty() ? folder : text};
    }
    return std::nullopt;
}

int32_t CMPMediaDBConnectionAppleFs::Enumerate(EnumerateCallback callback, void* user,
                                               uint32_t mode, const char* path) {
    if (callback == nullptr || mode != kListChildren) return 0;
    const std::optional<SResolved> resolved = ResolveGrantedPath(path, true);
    if (!resolved || !StartScope(resolved->scope)) return 0;
    DIR* listing = ::opendir(resolved->target.c_str());
    if (listing == nullptr) return 0;
    // Collected in full and the listing closed before the first callback, so a callback may change
    // the folder without disturbing the walk.
    std::vector<std::pair<std::string, bool>> children;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;  // hidden, "." and ".."
        bool folder = entry->d_type == DT_DIR;
        // Some file systems do not fill in d_type, so the item is looked up. On either way a link
        // to a folder is reported as no folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        children.emplace_back(entry->d_name, folder);
    }
    ::closedir(listing);
    // Sorted by bytes, so "B" comes before "a".
    std::sort(children.begin(), children.end());
    // With "/" as the base, the names would begin with "//".
    const std::string base = resolved->target == "/" ? std::string() : resolved->target;
    int32_t count = 0;
    for (const auto& [name, folder] : children) {
        const std::string full = base + "/" + name;
        // The item points into `full`, which lasts for one turn of the loop; a callback that keeps
        // the path must copy it.
        const SMediaItem item{full.c_str(), folder};
        ++count;
        if (!callback(user, &item)) break;
    }
    return count;
}

ovix::IFile* CMPMediaDBConnectionAppleFs::OpenFile(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    auto* file = new (std::nothrow) CFileAppleFs(*this);
    if (file == nullptr) return nullptr;
    // A null `mode` is not tested above: Open answers kOpenBadArgument to it, and the caller gets
    // null.
    if (file->Open(path, mode, 0) != kOpenOk) {
        file->Release();
        return nullptr;
    }
    return file;
}

bool CMPMediaDBConnectionAppleFs::Exists(const char* path, uint32_t kind) {
    const std::optional<SResolved> resolved = ResolveGrantedPath(path, true);
    if (!resolved || !StartScope(resolved->scope)) return false;
    struct stat st {};
    // Follows links, unlike Enumerate: a link to a folder is a folder here, and a link that leads
    // nowhere does not exist.
    if (::stat(resolved->target.c_str(), &st) != 0) return false;
    return kind == kItemFolder ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

bool CMPMediaDBConnectionAppleFs::CreateDirectory(const char* path) {
    const std::optional<SResolved> resolved = ResolveGrantedPath(path, true);
    if (!resolved || !StartScope(resolved->scope)) return false;
    // mkdir fails on an existing item, so false can also mean that the folder is already there.
    // The umask may narrow the mode.
    return ::mkdir(resolved->target.c_str(), kNewFolderMode) == 0;
}

// `kind` is not compared with the item found: a folder goes with its contents under either kind,
// so a caller that means a file must check first, as MM_HandleUiMessage does.
bool CMPMediaDBConnectionAppleFs::Remove(const char* path, uint32_t kind) {
    const std::optional<SResolved> resolved = ResolveGrantedPath(path, kind == kItemFolder);
    if (!resolved || !StartScope(resolved->scope)) return false;
    const std::string& target = resolved->target;
    const size_t slash = target.find_last_of('/');
    // Refuses "/" and names ending in '/', which leave no last part to remove.
    if (slash == std::string::npos || slash + 1 >= target.size()) return false;
    const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
    // Deletable: the folder holding it can be written.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return false;
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool removed = RemoveAt(dir, target.c_str() + slash + 1);
    ::close(dir);
    return removed;
}

bool CMPMediaDBConnectionAppleFs::Move(const char* from, const char* to, uint32_t kind) {
    if (to == nullptr) return false;
    const bool folder = kind == kItemFolder;
    const std::optional<SResolved> source = ResolveGrantedPath(from, folder);
    const std::optional<SResolved> destination = ResolveGrantedPath(to, folder);
    if (!source || !destination) return false;
    if (!StartScope(source->scope) || !StartScope(destination->scope)) return false;
    // The kernel tests and renames in one step, so an item made at the destination meanwhile is
    // not replaced. A rename cannot cross file systems; such a move answers false and nothing is
    // copied.
    return ::renameat2(AT_FDCWD, source->target.c_str(), AT_FDCWD, destination->target.c_str(),
                       RENAME_NOREPLACE) == 0;
}

CFileAppleFs::CFileAppleFs(CMPMediaDBConnectionAppleFs& connection) : connection_(connection) {
    // Keeps the connection alive for as long as this file refers to it.
    connection_.AddRef();
}

CFileAppleFs::~CFileAppleFs() {
    Close();
    // Comes last, since it may drop the connection's last reference.
    connection_.Release();
}

uint32_t CFileAppleFs::Open(const void* source, const char* mode, uint32_t) {
    const auto* path = static_cast<const char*>(source);
    if (path == nullptr || mode == nullptr) return kOpenBadArgument;
    // Reopening drops the earlier file first, even if the new open then fails.
    Close();
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool update = std::strchr(mode, '+') != nullptr;
    const bool write = append || std::strchr(mode, 'w') != nullptr;
    // Set before the path is resolved and kept by Close, so GetName still answers after a failed
    // open.
    name_.assign(path, std::strlen(path));
    const std::string name(path);

    int flags = O_CLOEXEC;
    // "r" opens read-only here, "r+" and "a" read-write, and none of them creates a file. "w" goes
    // below as write-only and "w+" as read-write, both with O_CREAT.
    if (append || !write) {
        const std::optional<CMPMediaDBConnectionAppleFs::SResolved> resolved =
            connection_.ResolveGrantedPath(path, false);
        if (!resolved) return kOpenNotFound;
        scope_ = resolved->scope;
        path_ = resolved->target;
        if (!StartScope(scope_)) return kOpenNoScope;
        // An append mode updates from position 0, as the update modes do.
        flags |= (append || update) ? O_RDWR : O_RDONLY;
    } else {
        std::string leaf;
        const std::string folder = FolderOfName(name, leaf);
        const std::optional<CMPMediaDBConnectionAppleFs::SResolved> resolved =
            connection_.ResolveGrantedPath(folder.c_str(), true);
        if (!resolved || leaf.empty()) return kOpenNotFound;
        scope_ = resolved->scope;
        path_ = resolved->target + (resolved->target == "/" ? "" : "/") + leaf;
        // The leaf is checked as the folder was: it stays inside. A link that
        // leads nowhere yet would make its file wherever it points.
        if (!connection_.ResolveGrantedPath(path_.c_str(), false)) return kOpenNotFound;
        // ResolveGrantedPath does not catch such a link: realpath reports it as missing, and its
        // parent folder is judged instead.
        struct stat link {};
        struct stat target {};
        if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
            ::stat(path_.c_str(), &target) != 0)
            return kOpenNotFound;
        if (!StartScope(scope_)) return kOpenNoScope;
        // A missing file is made empty; an existing one keeps its bytes.
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT;
    }
    // A regular file only: a FIFO's open would wait for a writer for good.
    handle_ = CUniqueFd(oxa::fs::open_regular(path_.c_str(), flags, kNewFileMode));
    if (!handle_.Valid()) return kOpenNotFound;

    // If either step below fails, the descriptor stays in handle_ until Close or the destructor
    // lets it go.
    auto* inner = new (std::nothrow) ovix::CFileLowLevel();
    if (inner == nullptr) return kOpenNoMemory;
    ovix::SFileDescriptorArgs args{};
    args.size = kDescriptorRecordSize;
    args.fd = handle_.Get();
    // Otherwise the descriptor would be closed twice, and the second close could hit a number
    // reused by another thread.
    args.keep_open = kKeepDescriptor;
    if (inner->Open(&args, mode, ovix::kFileDescriptor | ovix::kFileSeekable) != 0) {
        inner->Release();
        return kOpenNoMemory;
    }
    // Done last, because IsOpen goes by the inner file and must not be true for a half-finished
    // open.
    Hold(inner);
    return kOpenOk;
}

int32_t CFileAppleFs::Close() {
    // The inner file works on the descriptor, so it goes before handle_ closes it. Closing a file
    // that is not open is allowed; Open and the destructor both rely on that.
    Hold(nullptr);
    handle_.Reset();
    scope_.clear();
    path_.clear();
    return 0;
}

}  // namespace ovix::mp::host
