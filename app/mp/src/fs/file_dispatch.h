// The player's file calls: every place that reads or writes a file hands its
// path or URL here; the call classifies it (util/places/source_kinds.h) and passes it
// to the table of operations of that source kind (fs/source_kind_ops.h): the
// foundation for local paths (and the mail and empty kinds, which count as
// local paths), the mounts, documents, places and device library of this
// area, the shares, UPnP, FTP and WebDAV layers, and any kind added to the
// table. A kind that does not offer an operation answers null, false or 0 and
// touches nothing.
//
// Paths are UTF-8 C texts; a length argument is the text's length or 0, and
// only the share source reads it. The calls answer plain results, never throw
// and never log.
//
// Threads: any thread (main, background tasks, analysis, the engine and the
// toolkit through the file factory); no lock of their own. Each call waits
// until its source has answered.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "util/places/open_failure.h"
#include "util/places/source_kinds.h"

namespace ovix::mp::fs {

// A new open file owned by the caller (Release), or null. `mode` is a C mode
// text ("rb", "wb", "rb+"); `attached` is kept only by URL files. A server's
// file that cannot be opened tells why in `why` (when given) as its client
// learnt it (kUnknown when nothing more is known).
//
// `kind`, here and below: the path's source kind when the caller carries it
// (util/places/source_path.h), kSourceNone to classify the text here.
ovix::IFile* OpenFile(const char* path, uint32_t length, const char* mode, const char* attached,
                      util::EOpenFailure* why = nullptr, ESourceKind kind = kSourceNone);
bool FileExists(const char* path, uint32_t length, ESourceKind kind = kSourceNone);
bool DirectoryExists(const char* path, uint32_t length, ESourceKind kind = kSourceNone);
// Empties `out`, then lists the folder ("." and ".." included for local
// folders) with the exclude and include masks of oxa::fs::dir_list::read;
// answers the number of entries.
uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& folder, uint32_t exclude,
                       uint32_t include, ESourceKind kind = kSourceNone);
bool DeleteFile(const char* path, uint32_t length);
// Decided by the kind of `from`; `to` is passed as it is. False when either
// text is empty.
bool RenameFile(const oxa::strings::fstring<char>& from, const oxa::strings::fstring<char>& to);
// With the permission bits 0777; mounts and documents through their real path.
bool CreateDirectory(const char* path, uint32_t length);
// Deletes the folder's contents, and the folder itself with `remove_folder`.
bool RemoveDirectory(const char* path, uint32_t length, bool remove_folder);
// Two local paths: the foundation's copy (new files get 0666). Otherwise the
// source is streamed in 4,096-byte blocks into the destination opened "wb";
// an existing destination file without `overwrite`, or an existing folder,
// answers false before the destination is opened. A partly written
// destination stays.
bool CopyFile(const std::string& destination, const std::string& source, bool overwrite);

}  // namespace ovix::mp::fs
