/*
 * Maps three place prefixes to real paths and runs file operations on them through the
 * granted-folder connection. The place folders and the sorted roots sit in one structure behind
 * one mutex, and readers take copies. A file operation fetches the connection, turns its path into
 * a real one with RealPath and passes it on; listing and recursive removal are built from the same
 * steps. The setters change just the stored texts and never touch the connection.
 */
#include "fs/platform_places.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "fs/media_connection.h"
#include "fs/mount_table.h"
#include "fs/source_paths.h"
#include "fs/sources_host.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

// ResolveUwpPath cuts this many characters for all three schemes, so their prefixes must keep the
// same length.
constexpr uint32_t kPlacePrefixLength = 7;  // "uwps://", "uwpm://", "uwpd://"
constexpr const char* kFileSystemPrefix = "uwps://";
constexpr const char* kMusicPrefix = "uwpm://";
constexpr uint32_t kAllEntries = 0xFFFFFFFFu;

struct SPlaces {
    std::string music;
    std::string storage;
    std::vector<std::string> roots;  // sorted by util::NaturalLess
};

// Not recursive: code that holds it must not call MusicPlaceFolder or another function here that
// locks it.
std::mutex g_places_mutex;  // guards g_places
SPlaces g_places;

void SortRoots(std::vector<std::string>& roots) {
    std::stable_sort(roots.begin(), roots.end(), util::NaturalLess);
}

// The path to hand the connection: resolved, or as given.
std::string RealPath(const char* path) {
    std::string real;
    CUniString<std::string> view(real);
    return ResolveUwpPath(view, path) ? real : std::string(path);
}

auto_deref_ptr<IMPMediaDBConnection> GrantedFolders() {
    return UsableConnection(kGrantedFoldersConnectionId);
}

// What AddListedItem needs for one listing. `list` is borrowed from the caller, and `folder` is
// the resolved path whose length is cut from each item's path. It lives on UwpListDirectory's
// stack, so it is valid just while Enumerate runs.
struct SListing {
    oxa::fs::dir_list* list;
    std::string folder;
    uint32_t exclude;
    uint32_t include;
};

bool AddListedItem(void* user, const void* item) {
    auto* listing = static_cast<SListing*>(user);
    const auto* entry = static_cast<const SMediaItem*>(item);
    if (listing == nullptr || entry == nullptr || entry->path == nullptr) return true;
    const uint32_t attributes = entry->folder ? oxa::fs::kind_directory : oxa::fs::kind_file;
    if ((attributes & listing->exclude) != 0) return true;
    // An include mask of 0 means no restriction, whereas an exclude mask of 0 excludes nothing.
    // Exclusion is tested first and wins when both masks name the same kind.
    if (listing->include != 0 && (attributes & listing->include) == 0) return true;
    const char* name = entry->path;
    // The cut goes by length alone, so item paths are expected to begin with the folder text. With
    // folder "/media/a", the item "/media/a/b.mp3" loses eight characters and then its '/',
    // leaving "b.mp3".
    if (std::strlen(name) > listing->folder.size()) name += listing->folder.size();
    while (*name == '/') ++name;
    if (*name != '\0') {
        if (uint32_t* word = listing->list->add(name)) *word = attributes;
    }
    return true;
}

}  // namespace

bool ResolveUwpPath(IUniString<char>& out, const char* path) {
    std::string folder;
    if (IsUwpmUrl(path)) {
        // MusicPlaceFolder takes the lock itself, so this branch must not hold it, unlike the next
        // one, which reads the field directly.
        folder = MusicPlaceFolder();
    } else if (IsUwpdUrl(path)) {
        std::lock_guard<std::mutex> lock(g_places_mutex);
        folder = g_places.storage;
    } else if (!IsUwpsUrl(path)) {
        return false;
    }
    // The result is built in a local text and `out` is assigned last, so `path` is no longer
    // needed by the time `out` changes.
    std::string real;
    CUniString<std::string> view(real);
    ReplacePrefixWithFolder(view, path, folder, kPlacePrefixLength);
    // ".." steps resolve when the path exists; otherwise they stay.
    if (real.find("..") != std::string::npos) {
        std::string canonical;
        CUniString<std::string> canonical_view(canonical);
        if (CanonicalizePath(canonical_view, real.c_str())) real = canonical;
    }
    out.Assign(real.data(), static_cast<uint32_t>(real.size()));
    return true;
}

bool MakeMusicPlaceUrl(IUniString<char>& out, const char* path, uint32_t length) {
    if (path == nullptr) return false;
    if (length == 0) length = static_cast<uint32_t>(std::strlen(path));
    // The folder is a copy that lives until this call returns, so a change of the music place on
    // another thread cannot disturb the comparison.
    return MapFolderToPrefix(kMusicPrefix, kPlacePrefixLength, MusicPlaceFolder(), out, path,
                             length);
}

void SetGrantedFolders(const char* list) {
    std::vector<std::string> elements;
    if (list != nullptr && *list != '\0') {
        const std::string text(list);
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find(';', start);
            if (end == std::string::npos) {
                // A trailing ';' adds no element.
                if (start < text.size()) elements.push_back(text.substr(start));
                break;
            }
            elements.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    // The list is split before the lock is taken, and the music place and roots change under one
    // lock, so no reader sees the new roots half built.
    std::lock_guard<std::mutex> lock(g_places_mutex);
    // The first element is taken even when empty, so a list that begins with ';' clears the music
    // place.
    if (!elements.empty()) g_places.music = elements.front();
    g_places.roots.clear();
    for (std::size_t i = 1; i < elements.size(); ++i) {
        if (!elements[i].empty()) g_places.roots.push_back(kFileSystemPrefix + elements[i]);
    }
    SortRoots(g_places.roots);
}

std::string MusicPlaceFolder() {
    std::lock_guard<std::mutex> lock(g_places_mutex);
    return g_places.music;
}

void SetMusicPlaceFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_places_mutex);
    g_places.music = folder;
}

std::vector<std::string> GrantedPlaceRoots() {
    std::lock_guard<std::mutex> lock(g_places_mutex);
    return g_places.roots;
}

// Roots are compared as plain text, so "/a" and "/a/" count as two different places.
std::string AddGrantedPlace(const std::string& folder) {
    std::string root = kFileSystemPrefix + folder;
    std::lock_guard<std::mutex> lock(g_places_mutex);
    auto& roots = g_places.roots;
    // A folder granted again stays one root.
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
        roots.push_back(root);
        // GrantedPlaceRoots returns the stored order as it is, so the list is sorted again after
        // each insertion.
        SortRoots(roots);
    }
    return root;
}

// The root text is returned whether or not it was in the list.
std::string RemoveGrantedPlace(const std::string& folder) {
    std::string root = kFileSystemPrefix + folder;
    std::lock_guard<std::mutex> lock(g_places_mutex);
    auto& roots = g_places.roots;
    roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
    return root;
}

bool IsUwpPath(const std::string& text) { return IsUwpUrl(text.c_str()); }

ovix::IFile* UwpOpenFile(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    auto connection = GrantedFolders();
    // The resolved path is a temporary that lasts until OpenFile returns, so the pointer is good
    // for that call only.
    return connection ? connection->OpenFile(RealPath(path).c_str(), mode) : nullptr;
}

bool UwpFileExists(const char* path) {
    if (path == nullptr) return false;
    auto connection = GrantedFolders();
    return connection && connection->Exists(RealPath(path).c_str(), kItemFile);
}

bool UwpDirectoryExists(const char* path) {
    if (path == nullptr) return false;
    auto connection = GrantedFolders();
    return connection && connection->Exists(RealPath(path).c_str(), kItemFolder);
}

bool UwpCreateDirectory(const char* path) {
    if (path == nullptr) return false;
    auto connection = GrantedFolders();
    return connection && connection->CreateDirectory(RealPath(path).c_str());
}

bool UwpRemove(const char* path, bool folder) {
    if (path == nullptr) return false;
    auto connection = GrantedFolders();
    return connection &&
           connection->Remove(RealPath(path).c_str(), folder ? kItemFolder : kItemFile);
}

bool UwpDeleteFile(const char* path) { return UwpRemove(path, false); }

bool UwpRename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return false;
    auto connection = GrantedFolders();
    if (!connection) return false;
    // The connection wants to know the kind of item. Whatever is not found as a folder, a missing
    // source included, is moved as a file.
    const uint32_t kind = UwpDirectoryExists(from) ? kItemFolder : kItemFile;
    return connection->Move(RealPath(from).c_str(), RealPath(to).c_str(), kind);
}

uint32_t UwpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& folder,
                          uint32_t exclude, uint32_t include) {
    out.clear();
    auto connection = GrantedFolders();
    if (!connection) return 0;
    // The two dot entries bypass the masks and count in the result, so an empty folder answers 2,
    // while a missing connection answers 0 with an empty list.
    for (const char* dots : {".", ".."}) {
        if (uint32_t* word = out.add(dots)) *word = oxa::fs::kind_directory;
    }
    SListing listing{&out, RealPath(folder.c_str()), exclude, include};
    connection->Enumerate(&AddListedItem, &listing, 0, listing.folder.c_str());
    return static_cast<uint32_t>(out.size());
}

// Works depth first: the listing is complete before the first removal, and each subfolder is
// emptied and removed by a nested call. Child paths are joined onto `path` as given, so each level
// resolves its prefix anew.
bool UwpRemoveDirectory(const char* path, bool remove_folder) {
    if (path == nullptr) return false;
    oxa::fs::dir_list list;
    oxa::strings::fstring<char> folder;
    folder.assign(path, std::strlen(path));
    UwpListDirectory(list, folder, 0, kAllEntries);
    // Without this the loop would descend into "." and "..", recursing without end or removing the
    // parent's contents.
    list.remove_dots();
    bool all_removed = true;
    for (const auto& entry : list) {
        std::string child;
        util::JoinPath(child, path, entry.name, '/');
        const bool removed = (entry.attributes & oxa::fs::kind_directory) != 0
                                 ? UwpRemoveDirectory(child.c_str(), true)
                                 : UwpRemove(child.c_str(), false);
        // The removal has already run by this point, so one failure is remembered but does not
        // stop the remaining entries.
        all_removed = all_removed && removed;
    }
    return remove_folder ? UwpRemove(path, true) : all_removed;
}

}  // namespace ovix::mp::fs
