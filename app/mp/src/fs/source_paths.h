// Paths as the user sees them, and small path operations of every source
// kind: the display form of a path or URL, clean-up of paths read from
// playlist files, virtual paths to real ones and back, rebasing and joining, root tests, whether a
// file may be offered for deletion, names made safe for files, the MIME type of a path's extension,
// canonical local paths and "file://" URLs.
//
// Separators are '/', except in "smb://" paths, which use '\'. Scheme tests
// ignore ASCII case in 8-bit texts and fold through the foundation's simple
// lower-case mapping in 16-bit ones. Outputs go through the player's string
// views (util/uni_string.h) where a function writes a new text.
//
// None of these fails loudly: a null or empty input gives "/", false, null
// or an unchanged text, as each says; nothing is logged.
//
// Threads: any thread. MimeTypeFromPath reads the file-kind tables, which
// exist between the player's start and stop; the virtual-path functions read
// the mount, place and documents folders (fs/mount_table.h,
// fs/platform_places.h, fs/documents.h).
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/fstring.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

// The text shown for a path, in place: "/" for an empty text; network paths
// with '/' for '\' and without trailing '/'; "upnp://" URLs percent-decoded;
// the place and mount schemes under their names ("idoc://Music" shows as
// "/Documents/Music", "usd2://" as "/SD3", "uwps:///var/x" as "/var/x");
// every other path as the network paths.
void MakeDisplayPath(oxa::strings::fstring<char>& text);
void MakeDisplayPathW(oxa::strings::fstring<unsigned short>& text);
void MakeDisplayPath(std::string& text);

// Puts `name` in place of a scheme prefix of `prefix_length` characters
// (`use_name`), or drops the prefix and keeps the rest alone (not
// `use_name`; a text that is only the prefix then stays as it is); a '/'
// joins name and rest unless the rest starts with one. A text shorter than
// the prefix is left alone; an empty result becomes "/".
void ReplacePrefixForDisplay(oxa::strings::fstring<char>& text, const char* name,
                             uint32_t prefix_length, bool use_name);
void ReplacePrefixForDisplay(oxa::strings::fstring<unsigned short>& text, const char* name,
                             uint32_t prefix_length, bool use_name);
void ReplacePrefixForDisplay(std::string& text, const char* name, uint32_t prefix_length,
                             bool use_name);

// Removes the '/' characters at the end, keeping the text's first character.
void TrimTrailingSlashes(std::string& text);

// A path read from a playlist file, cleaned by its source kind: local paths
// get '/' for '\' and a drive prefix ("C:\", "C:/") becomes "..", so the
// drive's root is the playlist's parent folder; network and web URLs other
// than "smb://" get '/' for '\'; everything else stays.
void NormalizePlaylistPath(oxa::strings::fstring<char>& text);
void NormalizePlaylistPath(std::string& text);

// The Documents folder's part of a path, in place: when the text starts with
// the folder (ASCII letters without regard to case), what follows it (with
// its leading '/'; "/" when nothing follows). Any other text stays.
void MakeDocumentsRelative(std::string& text);
void MakeDocumentsRelativeW(oxa::strings::fstring<unsigned short>& text);

// The real local path of a mount, place or documents path ("usd0://" to
// "usd7://", "uwp?://", "idoc://"); false, nothing written, for any other
// path and for one whose resolver refuses it.
bool ResolveVirtualPath(IUniString<char>& out, const char* path);
// The reverse, in place: a real path under a live mount folder, the music
// place folder or the Documents folder becomes its prefixed form, tried in
// that order. False leaves the text as it was.
bool ToPlaceUrl(oxa::strings::fstring<char>& text);
bool ToPlaceUrl(std::string& text);

// Real path resolution through the foundation: absolute, symbolic links and
// "." and ".." resolved; the path must exist. False, `out` unchanged, when
// it cannot be resolved.
bool CanonicalizePath(IUniString<char>& out, const char* path);

// CanonicalizePath of the path, resolved first when it is a mount, place or
// documents path.
bool GetCanonicalPath(IUniString<char>& out, const char* path);

// The part of `path` below `base`, put under `new_base` (null or empty: the
// part alone), with one separator between ('\' under an "smb://" new base).
// `base` must be a folder of the path: the path ends right after it or goes
// on with '/' or '\' (a base ending with a separator matches every path it
// prefixes). False for a null path, an empty base, or a path outside it.
bool RebasePath(IUniString<char>& out, const std::string& base, const char* new_base,
                const char* path);

// out = folder, then (unless `name` is null) the folder's separator when the
// folder does not end with it, then the name; after a '/' the name's leading
// '/' and '\' are dropped. An empty folder gives the name alone.
void JoinPath(std::string& out, const std::string& folder, const char* name);

// "/" or a scheme root alone ("usd0://" to "usd7://", "uwps://", "uwpm://",
// "uwpd://", "idoc://", "itunes://", letters in any case).
bool IsRootPath(const std::string& path);

// Whether the player offers to delete the file behind a path: not for UPnP
// items, the device library or streaming URLs; web URLs and all other paths
// yes.
bool CanDeleteFile(const std::string& path);

// Every character that names may not hold (" / : < > ? \ |) becomes
// `replacement`.
void ReplaceForbiddenChars(std::string& text, char replacement);

// The MIME type of the path's extension (the file-kind tables), or null.
// `length` 0 reads up to the terminator. The extension follows the last '.'
// when no '/' comes after it and the '.' is neither first nor last; it ends
// at the text's end or at a character names may not hold, is lower-cased and
// is cut to 15 characters.
const char* MimeTypeFromPath(const char* path, uint32_t length);

// Appends the percent-encoded canonical form of the path (the path itself
// when it has none) to `out`, which `with_scheme` first sets to "file://".
// Always true.
bool MakeFileUrl(IUniString<char>& out, const char* path, bool with_scheme);

}  // namespace ovix::mp::fs
