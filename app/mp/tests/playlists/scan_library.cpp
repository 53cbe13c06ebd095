/*
 * Builds the test music libraries by running a Python script through the shared fixture helper,
 * and checks scan results with a second script. The three folder functions differ only in the
 * fixture name and the script arguments they hand to one helper. The check obtains the standard
 * library's folder itself, so it fits only databases scanned from that tree. Failure to build is
 * reported as an empty path, failure of a check as non-empty text.
 */
#include "scan_library.h"

#include <filesystem>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp::testing {

namespace {

namespace fs = std::filesystem;

const fs::path kHere = fs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/playlists";
constexpr char kPython[] = "/usr/bin/python3";  // the one with mutagen

// The recipe is the name followed by the arguments, such as "scan-speed-library --speed 10 12", so
// each size has its own recipe.
std::string Shared(const std::string& name, const std::vector<std::string>& arguments) {
    const std::string script = (kHere / "make_scan_library.py").string();
    std::string recipe = name;
    for (const std::string& a : arguments) recipe += " " + a;
    const std::string folder =
        kestrov::testing::SharedFixtures(name, recipe, {script}, [&](const std::string& out) {
            std::vector<std::string> argv = {kPython, script, out};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            return kestrov::testing::Run(argv);
        });
    // An empty result must stay empty: with "/music" added, callers could no longer tell that the
    // build failed.
    return folder.empty() ? folder : folder + "/music";
}

}  // namespace

std::string ScanLibraryFolder() { return Shared("scan-library", {}); }

std::string ScanSpeedLibraryFolder(std::uint32_t albums, std::uint32_t tracks) {
    return Shared("scan-speed-library",
                  {"--speed", std::to_string(albums), std::to_string(tracks)});
}

std::string TinySongsLibraryFolder(std::uint32_t folders, std::uint32_t files) {
    return Shared("tiny-songs-library", {"--tiny", std::to_string(folders), std::to_string(files)});
}

std::string CheckScannedLibrary(const std::string& database, bool no_media, bool playlists) {
    const std::string script = (kHere / "check_scan_library.py").string();
    const std::string top = ScanLibraryFolder();
    std::vector<std::string> argv = {kPython, script, database, top};
    if (no_media) argv.push_back("--no-media");
    if (playlists) argv.push_back("--playlists");
    // ffprobe's lengths of the library's tracks, measured once for every
    // check of the test run (the library's folder is named by what made it);
    // without them the checker measures its own.
    const std::string lengths =
        top.empty() ? std::string()
                    : kestrov::testing::SharedFixtures(
                          "scan-library-lengths", top, {script}, [&](const std::string& out) {
                              return kestrov::testing::Run(
                                  {kPython, script, "--lengths-of", top, out + "/lengths"});
                          });
    // Measured lengths only save time, so failing to get them drops the option rather than the
    // check.
    if (!lengths.empty()) {
        argv.push_back("--lengths");
        argv.push_back(lengths + "/lengths");
    }
    std::string out;
    std::string error;
    const bool ok = kestrov::testing::RunCapture(argv, out, &error);
    // Passing takes both a successful run and no standard output; error output alone is then
    // ignored. Otherwise both streams are returned, and the added line keeps the result non-empty
    // even if a failed checker printed nothing.
    if (ok && out.empty()) return {};
    return out + error + (ok ? "" : "\n(the checker failed)");
}

}  // namespace ovix::mp::testing
