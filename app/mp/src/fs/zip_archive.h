// Backup archives: a folder packed into a ZIP file (deflate level 9, plain
// ZIP: no entry of a backup comes near 4 GiB) and such a file unpacked into
// a folder, over minizip and zlib. The packed folder and the extracted files
// go through the file calls by source kind (fs/file_dispatch.h), so they may
// lie on any source; the archive itself is a local file.
//
// Archives name every file and folder below the packed folder with '/'
// between levels, folders first: a folder's entry ends in '/', carries the
// MS-DOS folder attribute (16) and holds no data. A local folder's entries
// carry the files' local modification times as DOS dates (year from 1980,
// month 1 to 12, seconds halved); extraction gives them back.
//
// Extraction trusts nothing the archive says until it has read it: every
// name, the format and the sizes the central directory declares are checked
// before anything is written, and each entry is unpacked here, so it ends at
// the size it declares and must give exactly that many bytes and its CRC-32.
//
// Failures show only in the result; nothing is logged.
//
// Threads: the caller's (backup and restore work); no shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "util/places/source_kinds.h"

namespace ovix::mp::fs {

// Which entries a packing takes, by the name each would get in the archive
// (without the folder's trailing '/'); a folder left out leaves out all
// below it. Null takes everything.
using ZipEntryFilter = std::function<bool(std::string_view name, bool folder)>;

// What AddFolderToZip packs with.
struct SZipContext {
    void* writer = nullptr;                           // the open minizip archive writer
    const std::set<std::string>* excluded = nullptr;  // full folder paths left out, or null
    const ZipEntryFilter* filter = nullptr;           // the entries taken, or null for all
    ESourceKind kind = kSourceLocal;                  // source kind of the packed folder
    // Set when a file could not be opened or read to its end, or the writer
    // failed: the attempt is then not used.
    bool failed = false;
};

// Packs `folder` into a new archive at `archive` (replacing any file there),
// leaving out the folders in `excluded` (or none) and what `filter` does not
// take. An attempt whose archive does not verify, or that could not read
// every file, is deleted and made again, three times at most. True when a
// verified archive holds at least one entry; a failed creation leaves no
// archive.
bool CreateZipArchive(const std::string& archive, const std::string& folder,
                      const std::set<std::string>* excluded,
                      const ZipEntryFilter& filter = nullptr);
// Writes the entries of `folder` and everything below it, named under
// `prefix` (empty at the top); the number of entries written at this level.
uint32_t AddFolderToZip(SZipContext& context, const std::string& folder, const std::string& prefix);
// Every entry unpacks to the size it declares with its stored CRC-32; an
// archive without entries is valid.
bool VerifyZipArchive(const std::string& archive);

// How many bytes extraction writes at most unless the caller says.
inline constexpr uint64_t kDefaultExtractLimit = uint64_t{4} << 30;

// Unpacks a verified archive into `destination` (made when missing). Before
// anything is written the archive is refused whole when an entry name is
// empty, starts with '/' or '\', has a drive prefix ("C:") or a ".."
// component, so nothing lands outside the destination; when it is a ZIP64
// archive; or when the sizes its entries declare add up past `limit` or past
// the free space of a local destination's file system. True when at least
// one entry was extracted.
bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       uint64_t limit = kDefaultExtractLimit);

// The most bytes one entry may unpack to, and what such an entry is ("a
// settings file"), for the reason given when one is refused.
struct SZipEntryBound {
    uint64_t bytes = UINT64_MAX;
    const char* kind = "an entry";
};

// What an extraction that must explain itself takes and answers.
struct SZipExtractOptions {
    uint64_t limit = kDefaultExtractLimit;
    // The bound of each entry that is not skipped, by its name; null bounds
    // entries by `limit` alone. An entry that declares more is refused
    // before anything is written, and none is written past its bound
    // whatever it declared. Asked once per entry. The kind text must
    // outlive the call.
    std::function<SZipEntryBound(std::string_view name)> entryBound;
    // Entries for which this answers true are passed over unwritten (their
    // names are checked all the same, and their sizes do not count); null
    // extracts every entry. Asked once per entry, before anything is written.
    std::function<bool(std::string_view name)> skip;
    // Why an entry that is not skipped is refused, or null when it is
    // welcome; refusing one refuses the archive before anything is written.
    // Null welcomes every entry. The answer must outlive the call.
    std::function<const char*(std::string_view name)> refuse;
};
struct SZipExtractResult {
    std::string entry;   // the entry that stopped the extraction, when one did
    std::string reason;  // why, in a few words; empty on success
    uint32_t skipped = 0;
};
// As above, with the entry and the reason of a refusal; also false when a
// file cannot be written whole. An entry that unpacks past or short of its
// declared size, or to other bytes than its CRC-32 says, refuses the
// archive; a refusal while writing leaves what was written until then.
// Files named with folders the archive does not list get those folders made
// inside the destination.
bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       const SZipExtractOptions& options, SZipExtractResult& result);

// Whether an entry or relative path lies in the top folder "plugins" (any
// letter case; "." and empty components are passed over): a library planted
// there would be loaded by the next start.
bool IsPluginFolderEntry(std::string_view name);

}  // namespace ovix::mp::fs
