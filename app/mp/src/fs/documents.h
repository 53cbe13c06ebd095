// The documents scheme: "idoc://" names the application's Documents folder,
// which the start-up entry sets once. Its paths translate to real paths with
// the mounts' shared steps, and its file operations are the resolved-file
// family with kIDocResolver (fs/source_kind_ops.cpp).
//
// Threads: the folder is set on the main thread before other threads use it;
// the translations and operations run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "fs/resolved_files.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

// The player's default playlist folder.
inline constexpr const char* kDocumentsPlaylistFolder = "idoc://KestrovPX/playlists";

// Sets the Documents folder that "idoc://" stands for. The player's own texts
// set with it (the local source roots "idoc://" and the playlist folder
// kDocumentsPlaylistFolder) are the player's to keep.
void SetDocumentsFolder(const std::string& folder);
std::string DocumentsFolder();

// True and the real path for a path with the prefix and no ".." component;
// false and nothing written otherwise.
bool ResolveIDocPath(IUniString<char>& out, const char* path);
// The prefixed form of a real path under the Documents folder.
bool MakeIDocPath(IUniString<char>& out, const char* path, uint32_t length);

extern const SResolver kIDocResolver;

}  // namespace ovix::mp::fs
