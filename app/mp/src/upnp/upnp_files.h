// The file operations of the UPnP control point on "upnp://" paths, as the
// media sources' dispatchers call them: listings of a server's containers
// (titles escaped so that "/" never splits a name, items with their
// extension) and the existence tests, through the control point's Browse and
// path caches. Each starts the control point when it does not run (unless
// the caller's work starts no network service: then they fail); without
// the control point object they answer false or 0. A track opens as the
// media sources' web file on its first resource (the caller hands in the
// opener, which lives in the file layer); a playlist container (".upls")
// opens as a file whose Write fills the playlist reader's state.
//
// Threads: any thread; the caller waits for the answer.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "util/places/open_failure.h"

namespace ovix::sfx {
class ITagCollection;
}  // namespace ovix::sfx

namespace ovix::mp {
class CUPnP;
}  // namespace ovix::mp

namespace ovix::mp::fs {

// The running control point, started when it is not (except inside a
// util::CNoNetServiceStart scope: only one that runs already), or null.
CUPnP* RunningControlPoint();

// Opens a web file on an http(s) address with the mode: a new open file
// owned by the caller, or null with the reason in `why` (when given). `size`
// is what the server's listing gives of the resource (0 when it names none),
// for a server whose answer names no length.
using WebFileOpener = ovix::IFile* (*)(const char* url, const char* mode, uint64_t size,
                                       util::EOpenFailure* why);

// A new open file owned by the caller, or null, with the reason in `why`
// when given: a server the control point does not know now is not
// reachable; a title its folder does not hold is no such file.
ovix::IFile* UpnpOpenFile(const oxa::strings::fstring<char>& url, const char* mode,
                          WebFileOpener open_web_file, util::EOpenFailure* why = nullptr);
bool UpnpFileExists(const oxa::strings::fstring<char>& url);
bool UpnpDirectoryExists(const oxa::strings::fstring<char>& url);
// Empties the list, lists the container; answers the count.
uint32_t UpnpListDirectory(oxa::fs::dir_list& out, const oxa::strings::fstring<char>& url,
                           uint32_t exclude, uint32_t include);

// 16 a container, 8 an item or playlist container, 0 not found (the path of
// a file names its container and its title with the extension).
uint32_t UpnpPathKind(const std::string& url, bool as_file);
// Whether the control point knows the URL's server. Just started, it may
// not have heard the server yet: it asks for it and gives its answer up to
// 3 s, so that a scan's or an open's first look does not miss a server that
// is there. Waits: never on the main thread.
bool UpnpAwaitServer(const std::string& url);
// True when the server of a source's folder answers and has the folder; its
// cached listings are dropped first so that a scan reads fresh ones. A
// server not known now is searched for, so that it may come back.
bool UpnpSourceAnswers(const std::string& url);
// The checksum of a track's first resource (see didl.h); 0 when not found
// and for playlist containers.
uint32_t UpnpItemChecksum(const std::string& url);
// The track's tags from its container's listing, and its first resource's
// duration (ms), checksum and size (bytes; 0 when the server gives none)
// into the outputs given; false when not found.
bool UpnpReadItemMetadata(const std::string& url, ovix::sfx::ITagCollection* tags,
                          int64_t* duration, uint32_t* checksum, uint64_t* size = nullptr);
// The track's album-art address (http or https only); false when none.
bool UpnpAlbumArtUrl(const std::string& url, std::string& out);

}  // namespace ovix::mp::fs
