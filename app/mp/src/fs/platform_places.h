// The platform places: folders outside the player's own ones that it reaches
// only through folders the user granted, each through the platform's
// granted-folder connection. Three schemes name them:
// - "uwps://" + an absolute path: a granted file-system folder; every granted
//   folder is one root of that form;
// - "uwpm://" + a relative path: under the music place folder ("/Music");
// - "uwpd://" + a relative path: under the storage place folder ("/SD"),
//   which nothing sets, so such paths resolve against an empty folder.
// Every file operation goes through the connection (the Linux host serves
// its granted folders); without one each answers null, false or 0.
//
// Threads: the place texts and the roots are set on the main thread and read
// by whichever thread runs a file operation; each operation fetches and
// releases its own connection reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

// True and the real path for any text with one of the three prefixes: the
// place's folder and the rest, with ".." steps resolved when the path exists.
// False and nothing written for any other text.
bool ResolveUwpPath(IUniString<char>& out, const char* path);
// "uwpm://" and the rest of a real path under the music place folder.
bool MakeMusicPlaceUrl(IUniString<char>& out, const char* path, uint32_t length);

// The start's list of granted folders (joined by ';'): the first becomes the
// music place folder, each further non-empty one a root "uwps://" + folder.
void SetGrantedFolders(const char* list);
std::string MusicPlaceFolder();
void SetMusicPlaceFolder(const std::string& folder);
// The roots in natural order.
std::vector<std::string> GrantedPlaceRoots();
// "uwps://" + the folder, after adding it to the roots (and sorting them) or
// removing every root equal to it.
std::string AddGrantedPlace(const std::string& folder);
std::string RemoveGrantedPlace(const std::string& folder);
bool IsUwpPath(const std::string& text);

ovix::IFile* UwpOpenFile(const char* path, const char* mode);
bool UwpFileExists(const char* path);
bool UwpDirectoryExists(const char* path);
bool UwpCreateDirectory(const char* path);
bool UwpRemove(const char* path, bool folder);
bool UwpDeleteFile(const char* path);
bool UwpRename(const char* from, const char* to);
// Empties the list, adds "." and ".." (always, as folders), then the folder's
// children that pass the masks; the number of entries.
uint32_t UwpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& folder,
                          uint32_t exclude, uint32_t include);
// Removes the folder's contents through the connection, and with
// `remove_folder` the folder itself, whose answer is then the result.
bool UwpRemoveDirectory(const char* path, bool remove_folder);

}  // namespace ovix::mp::fs
