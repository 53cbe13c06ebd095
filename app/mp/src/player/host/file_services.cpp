// File services the dialogs ask the player for: deleting files and folders
// (in folders the user granted, through the platform when the file layer
// cannot) and sharing a file through the platform.
//
// A link is never followed: deleting a link removes the link, and the
// file or folder it names stays.
#include <sys/stat.h>

#include <string>

#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/fs.h"
#include "oxalib/text.h"
#include "player/host/host_part.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// The real path of a virtual one; the path itself when it does not resolve.
// Only the folder part is resolved (resolving settles links): the last
// component stays as it is, so that a link names itself, not its target.
std::string RealPathOf(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t cut = trimmed.rfind('/');
    if (cut == std::string::npos || cut == 0) return trimmed;
    const std::string folder = trimmed.substr(0, cut);
    std::string real;
    CUniString<std::string> view(real);
    if (!fs::ResolveVirtualPath(view, folder.c_str()) || real.empty()) {
        // The place's root itself ("uwps://" + folder) resolves whole; a
        // root is a folder the user granted, never a link of ours.
        std::string whole;
        CUniString<std::string> wholeView(whole);
        if (fs::ResolveVirtualPath(wholeView, trimmed.c_str()) && !whole.empty()) return whole;
        return trimmed;
    }
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    return real + trimmed.substr(cut);
}

bool InGrantedFolder(const std::vector<std::string>& granted, const std::string& path) {
    for (const std::string& folder : granted)
        if (!folder.empty() && oxa::strings::starts_with_nocase(path, folder)) return true;
    return false;
}

// A local path that is itself a symbolic link.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Asks the platform to delete each entry of the folder; sub-folders (never
// links to folders) first, each removed; the folder itself with `remove`.
void DeleteFolderViaPlatform(const std::string& path, bool remove) {
    oxa::fs::dir_list listing;
    fs::ListDirectory(listing, path, 0, oxa::fs::kind_file | oxa::fs::kind_directory);
    for (const oxa::fs::dir_list::entry& e : listing) {
        if (e.name == "." || e.name == "..") continue;
        std::string child;
        util::JoinPath(child, path, e.name);
        if ((e.attributes & oxa::fs::kind_directory) != 0 && !IsLink(RealPathOf(child)))
            DeleteFolderViaPlatform(child, true);
        else
            platform::PostUiMessage("IO_EXT_DELETE_FILE", RealPathOf(child).c_str());
    }
    if (remove) platform::PostUiMessage("IO_EXT_DELETE_DIR", RealPathOf(path).c_str());
}

}  // namespace

void CPlayerHost::DeleteFileFromStorage(const char* path) {
    if (path == nullptr || *path == 0) return;
    if (fs::DeleteFile(path, 0)) return;
    const std::string text = path;
    if (InGrantedFolder(HostPorts().GrantedFolders(), text))
        platform::PostUiMessage("IO_EXT_DELETE_FILE", RealPathOf(text).c_str());
}

void CPlayerHost::DeleteFolderFromStorage(const char* path, bool removeFolder) {
    if (path == nullptr || *path == 0) return;
    const std::string text = path;
    // A link to a folder goes as a link: its target is never emptied.
    if (IsLink(RealPathOf(text))) {
        DeleteFileFromStorage(path);
        return;
    }
    if (fs::RemoveDirectory(path, 0, removeFolder)) return;
    if (InGrantedFolder(HostPorts().GrantedFolders(), text))
        DeleteFolderViaPlatform(text, removeFolder);
}

void CPlayerHost::RequestFileDeletion(const char* path) { DeleteFileFromStorage(path); }

void CPlayerHost::ShareFile(const char* path, const char* name) {
    if (path == nullptr || *path == 0) return;
    (void)name;
    std::string real;
    CUniString<std::string> view(real);
    if (fs::ResolveVirtualPath(view, path) && !real.empty())
        platform::ShareFiles(real.c_str());
    else if (fs::ClassifyUrl(path) == fs::kSourceLocal)
        platform::ShareFiles(path);
    HostPorts().PostToast(0, "button_done_sel.png");
}

}  // namespace ovix::mp
