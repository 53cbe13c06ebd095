// The generated music library that the folder scan's tests, its benchmark and
// the source jobs' tests with the real program scan: about 300 files in a
// nested tree, made by sox, flac, lame and oggenc and tagged by mutagen
// (make_scan_library.py says what it holds). Made once per build and shared
// (kestrov::testing::SharedFixtures): tests only read it.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::testing {

// The top folder of the generated library ("<set>/music"); empty when it
// could not be made.
std::string ScanLibraryFolder();

// A tree of `albums` folders of `tracks` one-second tagged FLAC files each
// (for the scan's speed), made once per size; its top folder, or empty.
std::string ScanSpeedLibraryFolder(std::uint32_t albums, std::uint32_t tracks);

// A tree of `folders` folders ("Folder 01" ...) of `files` untagged 50 ms WAV
// files each, numbered through the tree ("0001 tone.wav" ...): many songs on
// little disk, made once per size; its top folder, or empty.
std::string TinySongsLibraryFolder(std::uint32_t folders, std::uint32_t files);

// Checks a library database written by a scan of ScanLibraryFolder() against
// mutagen, ffprobe and cuebreakpoints (check_scan_library.py). `no_media`:
// the scan honoured ".metadata_never_index"; `playlists`: the scan's reader
// read M3U, PLS and XSPF files. Empty when everything holds, else what does
// not.
std::string CheckScannedLibrary(const std::string& database, bool no_media, bool playlists);

}  // namespace ovix::mp::testing
