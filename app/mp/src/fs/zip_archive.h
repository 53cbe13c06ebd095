// Backup archives: a folder packed into a ZIP file (deflate level 9, ZIP64
// entries) and such a file unpacked into a folder, over minizip and zlib.
// The packed folder and the extracted files go through the file calls by
// source kind (fs/file_dispatch.h), so they may lie on any source; the
// archive itself is a local file.
//
// Archives name every file and folder below the packed folder with '/'
// between levels, folders first (external attribute 16, no data, no
// trailing '/'). A local folder's entries carry the files' local
// modification times with the calendar month stored one higher than DOS
// dates count (December as 13); extraction takes it back.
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

namespace ovix::mp::fs {

// What AddFolderToZip packs with.
struct SZipContext {
    void* writer = nullptr;                           // the open minizip archive writer
    const std::set<std::string>* excluded = nullptr;  // full folder paths left out, or null
    int kind = 0;                                     // source kind of the packed folder
    // Set when a file could not be opened or read to its end, or the writer
    // failed: the attempt is then not used.
    bool failed = false;
};

// Packs `folder` into a new archive at `archive` (replacing any file there),
// leaving out the folders in `excluded` (or none). An attempt whose archive
// does not verify, or that could not read every file, is deleted and made
// again, three times at most. True when a verified archive holds at least
// one entry; a failed creation leaves no archive.
bool CreateZipArchive(const std::string& archive, const std::string& folder,
                      const std::set<std::string>* excluded);
// Writes the entries of `folder` and everything below it, named under
// `prefix` (empty at the top); the number of entries written at this level.
uint32_t AddFolderToZip(SZipContext& context, const std::string& folder, const std::string& prefix);
// Every entry reads back with its stored CRC-32; an archive without entries
// is valid.
bool VerifyZipArchive(const std::string& archive);

// How many bytes extraction writes at most unless the caller says.
inline constexpr uint64_t kDefaultExtractLimit = uint64_t{4} << 30;

// Unpacks a verified archive into `destination` (made when missing). Before
// anything is written the archive is refused whole when an entry name is
// empty, starts with '/' or '\', has a drive prefix ("C:") or a ".."
// component, so nothing lands outside the destination. Extraction stops with
// false once the bytes written would pass `limit`; files written until then
// stay. True when at least one entry was extracted.
bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       uint64_t limit = kDefaultExtractLimit);

// What an extraction that must explain itself takes and answers.
struct SZipExtractOptions {
    uint64_t limit = kDefaultExtractLimit;
    // Entries for which this answers true are passed over unwritten (their
    // names are checked all the same); null extracts every entry.
    std::function<bool(std::string_view name)> skip;
};
struct SZipExtractResult {
    std::string entry;   // the entry that stopped the extraction, when one did
    std::string reason;  // why, in a few words; empty on success
    uint32_t skipped = 0;
};
// As above, with the entry and the reason of a refusal; also false when a
// file cannot be written whole. Files named with folders the archive does
// not list get those folders made inside the destination.
bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       const SZipExtractOptions& options, SZipExtractResult& result);

// Whether an entry or relative path lies in the top folder "plugins" (any
// letter case; "." and empty components are passed over): a library planted
// there would be loaded by the next start.
bool IsPluginFolderEntry(std::string_view name);

// Puts every file below the local folder `source` at the same place below
// `destination`, replacing files there, all or nothing: each file is first
// copied to "<target>.restoring" beside its target, and only when every copy
// is whole are they renamed over their targets. When a copy fails, the
// temporaries go, `destination` keeps its files, and `failed` names the
// file. Files for which `skip` answers true (their path relative to
// `source`) are left out. Symbolic links and other special files are never
// followed or copied.
bool ReplaceFilesFrom(const std::string& source, const std::string& destination,
                      const std::function<bool(std::string_view relative)>& skip,
                      std::string& failed);

}  // namespace ovix::mp::fs
