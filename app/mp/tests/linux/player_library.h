// The small music library the player's end-to-end runs play and browse
// (make_player_library.py says what it holds: about 40 short tracks, artists
// with several albums, a compilation, a cue sheet, singles and an M3U list).
// Made once per build and shared (kestrov::testing::SharedFixtures); tests
// copy it into their sandbox and let the program's first start scan it.
//
// Threads: one thread at a time.
#pragma once

#include <string>

#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {

// The top folder of the generated library ("<set>/music"); empty when it
// could not be made.
std::string PlayerLibraryFolder();

// The audio files the scan takes in (the cue sheet's three tracks lie in
// one of them, its own table holds them).
inline constexpr int kPlayerLibraryFiles = 38;

// Copies the library into the sandbox ("music" below its root); the copied
// folder, or empty (with a test failure) when it could not be made or copied.
std::string CopyPlayerLibrary(const ProgramSandbox& box);

// Copies the library into the sandbox ("music" below its root) and starts
// the program once without a window, as the README does, so that the first
// start scans it; then writes tempo rows (no tag fills them) for the first
// `tempo_rows` songs by guid, with sqlite3. The copied folder, or empty (with
// a test failure) when the scan did not fill the library.
std::string ScanPlayerLibrary(ProgramSandbox& box, int tempo_rows = 8);
// The same first start and tempo rows over the library at `music` as it
// stands (the shared set itself, which the program only reads); `music`, or
// empty (with a test failure) when the scan did not fill the library.
std::string ScanLibraryFolder(ProgramSandbox& box, const std::string& music, int tempo_rows = 8);

// Copies a scanned sandbox's program state (its library, settings and
// caches) into `to`, so that runs from the same state go side by side or one
// after the other without a scan each. The library still names `from`'s
// music folder, which must outlive the copies. False (with a failure) when
// a folder could not be copied.
bool CopyScannedState(const ProgramSandbox& from, const ProgramSandbox& to);

// The sandbox's library database.
inline std::string LibraryDatabase(const ProgramSandbox& box) {
    return box.LibraryFolder() + "/kestrovpx.db";
}

// Forgets where the last run stopped (its stored list position, by sqlite3):
// a later start plays on there, so a test whose WAV must begin with the song
// it taps starts with nothing playing.
inline void ForgetStoredPlace(const ProgramSandbox& box) {
    Sqlite(LibraryDatabase(box), "DELETE FROM settings WHERE name = 'SETTING__PLIST_POS'");
}

// The guid the scan gave the list file `name` of the music folder (by
// sqlite3), or empty.
inline std::string ListFileGuid(const std::string& db, const std::string& name) {
    return Sqlite(db, "SELECT guid FROM plist_ext_details_v2 WHERE filename = '" + name + "'");
}

// Makes the list of `guid` the one played last, at its first entry, so that
// the next start plays it from there.
inline void PlayListNextFromItsStart(const std::string& db, const std::string& guid) {
    Sqlite(db, "UPDATE settings SET data = 'PGUID:" + guid +
                   ";PTYPE:2;EGUID:0;EPRGR:0' WHERE name = 'SETTING__PLIST_POS'");
}

// The first start without sound scans `music` until the library is filled;
// then the list file `name` it found there becomes the one played last, at
// its first entry, so that the next start plays it from there. The list's
// guid, or empty (with a test failure, the start's log beside it) when the
// start failed or the scan kept no such list.
inline std::string ScanAndPlayListNextFromItsStart(const ProgramSandbox& box,
                                                   const std::string& music,
                                                   const std::string& name) {
    const int status =
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED");
    EXPECT_EQ(status, 0) << ReadWholeFile(box.Log());
    if (status != 0) return {};
    const std::string db = LibraryDatabase(box);
    const std::string guid = ListFileGuid(db, name);
    EXPECT_FALSE(guid.empty()) << ReadWholeFile(box.Log());
    if (!guid.empty()) PlayListNextFromItsStart(db, guid);
    return guid;
}

// The entry left current plays from its start at the next start: a first
// start that played it a moment before it stopped (a loaded machine's frames
// come late) stored how far, and the next start would resume there.
inline void PlayCurrentEntryNextFromItsStart(const std::string& db) {
    std::string row = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLIST_POS'");
    const size_t at = row.find("EPRGR:");
    if (at == std::string::npos) return;
    const size_t from = at + 6;
    size_t to = from;
    while (to < row.size() && row[to] != ';') ++to;
    row.replace(from, to - from, "0");
    Sqlite(db, "UPDATE settings SET data = " + SqlText(row) + " WHERE name = 'SETTING__PLIST_POS'");
}

}  // namespace ovix::mp::host::testing
