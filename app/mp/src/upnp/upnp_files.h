// The file operations of the UPnP control point on "upnp://" paths, as the
// media sources' dispatchers call them: listings of a server's containers
// (titles escaped so that "/" never splits a name, items with their
// extension) and the existence tests, through the control point's Browse and
// path caches. Each starts the control point when it does not run; without
// the control point object they answer false or 0. Opening a file waits for
// the media sources' web file.
//
// Threads: any thread; the caller waits for the answer.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"

namespace ovix::mp::fs {

// A new open file owned by the caller, or null.
ovix::IFile* UpnpOpenFile(const oxa::strings::fstring<char>& url, const char* mode);
bool UpnpFileExists(const oxa::strings::fstring<char>& url);
bool UpnpDirectoryExists(const oxa::strings::fstring<char>& url);
// Empties the list, lists the container; answers the count.
uint32_t UpnpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                           uint32_t exclude, uint32_t include);

}  // namespace ovix::mp::fs
