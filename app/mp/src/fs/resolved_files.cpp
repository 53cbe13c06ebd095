/*
 * Runs local file operations on paths that may carry a resolver's prefix. Listing, existence
 * tests, opening, deleting and renaming first pass the path through ResolveLocalPath, then hand
 * the real path to the file system layer; when resolving fails they answer false, 0 or null
 * without touching the disk. The resolver is passed in by the caller. The state shared between
 * calls is the set of unreadable entries already logged, guarded by its own mutex.
 */
#include "fs/resolved_files.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "fs/mount_table.h"
#include "oxalib/module.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

namespace {

// The entries named so far: a folder listed again (the browser's refresh,
// the next scan) names them no more. Bounded: past it, each is named again.
constexpr size_t kMostNamedEntries = 4096;
std::mutex g_namedMutex;
std::set<std::string> g_namedEntries;

// Handed to the folder read as its callback for entries that fail; the entry is logged and left
// out.
void NameUnreadableEntry(const char* full_path, int error, void*) {
    {
        std::lock_guard<std::mutex> lock(g_namedMutex);
        // With 4096 paths held, the next call empties the set first, so even a path named before
        // is logged once more.
        if (g_namedEntries.size() >= kMostNamedEntries) g_namedEntries.clear();
        // The insert tells whether the path is new, so test and record are one step under the
        // lock; the logging below runs after the lock is released.
        if (!g_namedEntries.insert(full_path).second) return;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "MP", "listing: \"%s\" cannot be read (%s), left out",
                   full_path, std::strerror(error));
}

}  // namespace

uint32_t ReadLocalFolder(oxa::fs::dir_list& out, const char* real, uint32_t exclude,
                         uint32_t include) {
    return out.read(real, exclude, include, &NameUnreadableEntry, nullptr);
}

const SResolver kUsdResolver{&IsUsdUrl, &ResolveUsdPath};

// A path without the resolver's prefix is copied unchanged and counts as resolved. Use `out` only
// when this returns true.
bool ResolveLocalPath(const SResolver& resolver, const char* path, std::string& out) {
    if (path == nullptr) return false;
    if (!resolver.has_prefix(path)) {
        out = path;
        return true;
    }
    CUniString<std::string> view(out);
    return resolver.resolve(view, path);
}

ovix::IFile* OpenLocalFile(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    const SIdRecord id{ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* made = nullptr;
    if (ovixcore::CreateInstance(&id, &made) != 0 || made == nullptr) return nullptr;
    // Owns the new object from here on, so a failed Open releases it; on success detach passes the
    // reference to the caller.
    auto_deref_ptr<ovix::IFile> file(static_cast<ovix::IFile*>(made));
    if (file->Open(path, mode, kFileSeekable | kFileRegularOnly) != 0) return nullptr;
    return file.detach();
}

uint32_t ListResolvedDirectory(const SResolver& resolver, oxa::fs::dir_list& out, const char* path,
                               uint32_t exclude, uint32_t include) {
    // Cleared before resolving, so a path that does not resolve leaves an empty list, not the
    // caller's old entries.
    out.clear();
    std::string real;
    if (!ResolveLocalPath(resolver, path, real)) return 0;
    return ReadLocalFolder(out, real.c_str(), exclude, include);
}

bool ResolvedDirectoryExists(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::dir_exists(real.c_str());
}

bool ResolvedFileExists(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::file_exists(real.c_str());
}

ovix::IFile* OpenResolvedLocalFile(const SResolver& resolver, const char* path, const char* mode) {
    std::string real;
    if (!ResolveLocalPath(resolver, path, real)) return nullptr;
    return OpenLocalFile(real.c_str(), mode);
}

bool DeleteResolvedFile(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && oxa::fs::remove_file(real.c_str()) == 0;
}

bool RemoveResolvedDirectory(const SResolver& resolver, const char* path, bool remove_root) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) &&
           oxa::fs::remove_dir_tree(real.c_str(), remove_root) == 0;
}

bool RenameResolvedFile(const SResolver& resolver, const char* from, const char* to) {
    std::string real_from;
    std::string real_to;
    // Both names must resolve before the rename is tried.
    return ResolveLocalPath(resolver, from, real_from) && ResolveLocalPath(resolver, to, real_to) &&
           oxa::fs::rename(real_from.c_str(), real_to.c_str()) == 0;
}

}  // namespace ovix::mp::fs
