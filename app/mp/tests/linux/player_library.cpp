#include "player_library.h"

#include <filesystem>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The first start scans the library and plays its first song (every song of
// the library lasts two seconds): the run stops once that song has played to
// its end, which leaves the library, the stored place and the settings as a
// run of a fixed six seconds did. The run time only bounds a start that
// never gets there.
constexpr char kScanScript[] = "await \"now playing position 2000 ms, 0 ms left\"\n";
constexpr int kScanRunMs = 30000;

}  // namespace

std::string PlayerLibraryFolder() {
    const std::string script =
        (fs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/linux/make_player_library.py").string();
    const std::string folder = kt::SharedFixtures("player-library", "player-library", {script},
                                                  [&](const std::string& out) {
                                                      return kt::RunPython({script, out});
                                                  });
    return folder.empty() ? folder : folder + "/music";
}

std::string CopyPlayerLibrary(const ProgramSandbox& box) {
    const std::string fixture = PlayerLibraryFolder();
    EXPECT_FALSE(fixture.empty()) << "the player library could not be made";
    if (fixture.empty()) return {};
    const std::string music = box.root.File("music");
    const bool copied = kt::Run({"cp", "-a", fixture, music});
    EXPECT_TRUE(copied) << "the player library could not be copied";
    return copied ? music : std::string();
}

std::string ScanPlayerLibrary(ProgramSandbox& box, int tempo_rows) {
    const std::string music = CopyPlayerLibrary(box);
    if (music.empty()) return {};
    return ScanLibraryFolder(box, music, tempo_rows);
}

std::string ScanLibraryFolder(ProgramSandbox& box, const std::string& music, int tempo_rows) {
    const std::string script = box.root.File("scan-steps.txt");
    WriteText(script, kScanScript);
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kScanRunMs)) command.push_back(a);
    command.insert(command.end(), {"--script", script});
    // No --loop: the scan leaves the options as a new install has them (the
    // player keeps its options across starts, the loop mode too).
    for (const char* a : {"--audio", "null", "--music"}) command.emplace_back(a);
    command.push_back(music);
    EXPECT_TRUE(kt::Run(command)) << "see " << box.Log();
    const std::string db = LibraryDatabase(box);
    const std::string files = Sqlite(db, "SELECT count(*) FROM plist_music_details");
    EXPECT_EQ(files, std::to_string(kPlayerLibraryFiles)) << "see " << box.Log();
    if (files != std::to_string(kPlayerLibraryFiles)) return {};
    if (tempo_rows > 0) {
        // Tempos from 60 to 200 beats per minute, spread over the rows.
        Sqlite(db,
               "INSERT INTO plist_music_bpm (guid, bpm) SELECT guid, 60 + (abs(guid) % 141) "
               "FROM plist_music_details ORDER BY guid LIMIT " +
                   std::to_string(tempo_rows));
    }
    return music;
}

bool CopyScannedState(const ProgramSandbox& from, const ProgramSandbox& to) {
    for (const char* folder : {"data", "config", "cache"}) {
        const std::string source = from.root.File(folder);
        std::error_code ec;
        if (!fs::exists(source, ec)) continue;
        if (!kt::Run({"cp", "-a", source, to.root.File(folder)})) {
            ADD_FAILURE() << "the scanned state could not be copied into " << to.root.path();
            return false;
        }
    }
    return true;
}

}  // namespace ovix::mp::host::testing
