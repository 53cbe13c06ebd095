// Local file operations on paths of a virtual scheme that stands for a local
// folder: the user mounts ("usd0://" to "usd7://") and the Documents folder
// ("idoc://"). Each operation resolves the path through the scheme's
// resolver first, then does the foundation's local work on the real path.
//
// A path that carries the scheme's prefix but does not resolve (an empty
// mount slot, a ".." component) fails with the operation's failure value and
// touches nothing; a path without the prefix is used as it stands.
//
// Threads: any thread; stateless apart from what the resolvers read.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

// A scheme's prefix test and its translation to a real path.
struct SResolver {
    bool (*has_prefix)(const char* path);
    bool (*resolve)(IUniString<char>& out, const char* path);
};

// The usd scheme's resolver.
extern const SResolver kUsdResolver;

// The real path in `out`: resolved, or the path itself when it lacks the
// prefix. False for a null path and for a prefixed path that does not
// resolve.
bool ResolveLocalPath(const SResolver& resolver, const char* path, std::string& out);

// The core's stdio file opened with `mode` and the seekable flag (one
// reference for the caller), or null. Only a regular file opens: a FIFO,
// device or folder among the music (or named by a list) is refused without
// waiting, as a FIFO's open would wait for a writer for good.
ovix::IFile* OpenLocalFile(const char* path, const char* mode);

// Empties the list, then lists the local folder `real`; the number of
// entries. An entry left out because it cannot be told a file or a folder
// (a dangling link, a link loop) is named in the log, once a process.
uint32_t ReadLocalFolder(oxa::fs::dir_list& out, const char* real, uint32_t exclude,
                         uint32_t include);
// Empties the list, then lists the folder; the number of entries.
uint32_t ListResolvedDirectory(const SResolver& resolver, oxa::fs::dir_list& out, const char* path,
                               uint32_t exclude, uint32_t include);
bool ResolvedDirectoryExists(const SResolver& resolver, const char* path);
bool ResolvedFileExists(const SResolver& resolver, const char* path);
ovix::IFile* OpenResolvedLocalFile(const SResolver& resolver, const char* path, const char* mode);
bool DeleteResolvedFile(const SResolver& resolver, const char* path);
// Deletes the folder's contents, and the folder itself with `remove_root`;
// true also when nothing exists at the path, false for a file.
bool RemoveResolvedDirectory(const SResolver& resolver, const char* path, bool remove_root);
// Both paths resolved.
bool RenameResolvedFile(const SResolver& resolver, const char* from, const char* to);

}  // namespace ovix::mp::fs
