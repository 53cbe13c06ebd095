// Reading playlist files: which reader a file gets, and the small path rules
// the readers and their callers share. CPlaylistFile (tracks/playlist_record.h)
// holds what a reader read; its Open, the readers and the resolution of entry
// paths are defined here and in m3u_pls.cpp and xml_playlists.cpp.
//
// Lists from elsewhere stay inside their source: a list read from a web or
// streaming URL keeps only web, streaming and "mms://" entries and opens
// nested lists only on the web; a list on a network share or server keeps its
// relative entries only while they stay on that share or server and drops
// entries naming the device's own storage. Nested lists go at most
// kMaxNestedLists deep and never back into a list being read.
//
// Threads: any thread; a record is used by one thread at a time. Path
// resolution reads the player's folder roots without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "playlists/text_reader.h"
#include "tracks/playlist_record.h"
#include "util/places/source_path.h"

namespace ovix::mp {

// How deep lists named by other lists are followed.
inline constexpr int kMaxNestedLists = 8;
// The longest M3U line read, in characters. Far longer than a path (4,096
// bytes on Linux), a stream URL with its tokens or an "#EXTINF" title, so
// that every real line is read whole; a longer one is no entry, only memory
// taken from the player, and is skipped.
inline constexpr std::size_t kMaxM3uLine = 64 * 1024;

// The kind of a path by its extension (playlists/kinds/file_kinds.h); 1 when
// it has none or the extension is not listed.
int32_t PlaylistKindOfPath(const std::string& path);
// Kinds 3 to 13, the ones with a reader.
bool IsPlaylistFileKind(int32_t kind);
// The text before the last "/" or "\"; a separator right after ":/" stays
// ("http://" for a bare host); empty without a separator.
std::string FolderOfPath(const std::string& path);
// The text after the last "/" or "\"; the whole text without a separator or
// when it ends with one.
std::string FileNameOfPath(const std::string& path);
// The lower-cased extension of a 16-bit line into `out` (at most 15
// characters and a terminator); its length, 0 for none. The extension
// follows the last "." when that is not the first character, no "/" comes
// after it and something follows; it ends at a character names may not hold.
uint32_t ExtensionOfLine(const unsigned short* text, std::size_t length, char out[16]);

// ---- Shared by the readers (m3u_pls.cpp, xml_playlists.cpp).
namespace reading {

// A list's path, classified once when its reading starts: its nested lines
// and its entries are judged by it.
struct SListSource {
    explicit SListSource(const std::string& list_path);
    ovix::mp::fs::SSourcePath path;
    bool web = false;  // read from a web or streaming URL
};
// What a web list may name: web and streaming URLs and "mms://".
bool IsWebEntry(const std::string& path);
// The list this thread is reading now (the innermost), or null.
const SListSource* CurrentList();
// Whether `path` (unchanged or normalised, ASCII case ignored) is a list
// this thread is reading now.
bool IsBeingRead(const std::string& path);
// Whether a list opened now would lie deeper than kMaxNestedLists below the
// outermost one, and so is not read.
bool NestingIsFull();
// Whether the list `list` may open `nested` as a list of its own: not a
// list being read; for web lists only a web address; for lists on a network
// source only a URL that is not of the device's own storage.
bool MayOpenNested(const SListSource& list, const std::string& nested);
// Whether `relative`, put under `folder`, stays on the network source of
// that folder: a plain relative path that does not climb above the share or
// server (always true for other folders).
bool StaysOnSource(const ovix::mp::fs::SSourcePath& folder, const std::string& relative);
// A decoded line as UTF-8, and as an entry path (cleaned like every path
// read from a playlist file).
std::string ToUtf8(const Line16& line);
std::string EntryPath(std::string utf8);
// The path a local file's URI names ("file:///music/a%20b.flac",
// "file://localhost/...", "file:/music/..."), its escapes decoded; any other
// text as it is (a file URI of another host, or one whose escapes give a zero
// byte, names no file here).
std::string FileUriPath(const std::string& text);
// An XSPF location, a URI reference: one without a scheme is a relative path
// with its escapes decoded ("sub%20dir/a.flac"), then as EntryPath.
std::string UriReferencePath(const std::string& utf8);
// Seconds or hours, minutes and seconds to milliseconds; 0 when the result
// does not fit.
int64_t SecondsToMs(int64_t seconds);
int64_t ClockToMs(int64_t hours, int64_t minutes, int64_t seconds, int64_t ms);

}  // namespace reading

}  // namespace ovix::mp
