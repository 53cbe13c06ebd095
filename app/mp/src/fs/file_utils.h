// Whole-file chores on any source kind, through the file calls by source
// kind (fs/file_dispatch.h): the player's XML files loaded and saved, a
// local copy of a remote or virtual file, a local file's CRC-32, and the
// marker that keeps the platform's search index out of a folder.
//
// Failures show only in the result (false, or 0 for the CRC); nothing is
// logged.
//
// Threads: the caller's; no lock of their own. The temporary copy shares the
// foundation's temporary files with every other user of them (see
// CopyToTempFile).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "oxalib/fstring.h"

class TiXmlDocument;

namespace ovix::mp::fs {

// Reads the file up to its end or its first zero byte and parses that text.
// False when the file cannot be opened, holds no text, or does not parse.
bool LoadXmlFile(TiXmlDocument& document, const std::string& path);
// Writes the UTF-8 declaration line, then the document printed with a tab
// indent and line-feed breaks. A local path is replaced whole: the text goes
// to a new file beside it that is renamed over it once completely written
// (util::ReplaceFileContents), so on any failure the old file stays as it
// was. Other source kinds, which have no rename, are written in place. False
// when the document cannot be printed or the file not written.
bool SaveXmlFile(TiXmlDocument& document, const std::string& path);
// The same text, which `text` receives; a local path's new file is written
// here and its syncs and rename left to the background writer
// (util::ReplaceFileContentsInBackground: its readers wait for it), false
// when that new file could not be written. `failed` (may be empty) is then
// called on the writer's thread if the rest fails. Other source kinds are
// written at once, as SaveXmlFile does.
bool SaveXmlFileInBackground(TiXmlDocument& document, const std::string& path, std::string& text,
                             std::function<void()> failed);

// Copies the file into a new temporary file whose path goes to `out` (also
// when the copy then fails: that path no longer exists). Every
// earlier temporary file of the foundation is deleted first, so only one
// such copy exists at a time and a path handed out before stops existing.
// Remote files over 32 MiB are refused. `cancel` (or null) is read before
// each read and after each read that gave bytes; once non-zero the copy
// stops. A cancelled or failed copy leaves no temporary file. Any thread may
// set the flag.
bool CopyToTempFile(const char* path, const std::atomic<int32_t>* cancel, std::string& out);
// The same copy for a caller that keeps its own copies: no other temporary
// file is deleted, so the caller deletes this one when done with it.
bool DownloadToTempFile(const char* path, const std::atomic<int32_t>* cancel, std::string& out);

// A local file for a path or for bytes, to hand to the platform: "LOGO"
// names the application logo in the player's media folder; a network path
// is copied to a temporary file (CopyToTempFile); a mount, place or
// documents path is resolved; with no path, `data` (`length` bytes) is
// written to a new temporary file. The result (or the path as given) goes
// to `out` in its canonical form, or as it is when it has none (a path that
// does not exist). True when `out` is not empty.
bool GetLocalFilePath(const char* path, const void* data, uint32_t length,
                      oxa::strings::fstring<char>& out);

// The CRC-32 of a local file's bytes (opened with `mode`, no source
// classification), or 0 when it cannot be opened.
uint32_t FileCrc32(const char* path, const char* mode);

// Makes sure the folder holds the empty marker file ".metadata_never_index".
void MarkNoIndex(const std::string& folder);

}  // namespace ovix::mp::fs
