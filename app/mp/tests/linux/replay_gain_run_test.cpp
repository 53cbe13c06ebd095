// ReplayGain on the real program: a FLAC whose gains metaflac wrote plays as
// the README starts it (`--no-gui --loop off`, the file output); the WAV's
// peak (by sox) is the source's scaled by the track gain with the stored
// option "track" (a new library's), by the album gain once the settings row
// says "album", and the source's own with "none".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace replay_gain_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kRunMs = 4000;
constexpr double kSourcePeak = 0.3;

// sox's "Maximum amplitude" of a file, -1 when it cannot say.
double Peak(const std::string& wav) {
    std::string out;
    if (!kt::RunCapture({"sh", "-c", "sox '" + wav + "' -n stat 2>&1"}, out)) return -1.0;
    const std::string key = "Maximum amplitude:";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

TEST(ReplayGainRun, TheStoredOptionChoosesTheTagGain) {
    ProgramSandbox box("replay-gain-run");
    ASSERT_TRUE(box.root.ok());
    // Each start plays new songs (a finished list is not played again): the
    // same tagged file in a folder of its own.
    const std::string tagged = box.root.File("tone.flac");
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tagged, "synth", "2",
                         "sine", "440", "vol", "0.3"}));
    ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=REPLAYGAIN_TRACK_GAIN=-4.50 dB",
                         "--set-tag=REPLAYGAIN_ALBUM_GAIN=-9.25 dB", tagged}));
    const auto run = [&](const std::string& name) {
        const std::string music = box.root.File(name);
        fs::create_directories(music);
        fs::copy_file(tagged, music + "/tone.flac");
        const std::string wav = box.root.File(name + ".wav");
        std::vector<std::string> args = box.Arguments(kRunMs);
        for (const std::string& a :
             {std::string("--loop"), std::string("off"), std::string("--audio"), "file:" + wav,
              std::string("--music"), music})
            args.push_back(a);
        EXPECT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                             box.root.File("err.txt")),
                  0);
        return Peak(wav);
    };
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const auto setType = [&](const std::string& from, const std::string& to) {
        Sqlite(db, "UPDATE settings SET data = replace(data, ';ReplayGainType:" + from +
                       ";', ';ReplayGainType:" + to + ";') WHERE name = 'SETTING__MISC';");
        EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'")
                      .find(";ReplayGainType:" + to + ";"),
                  std::string::npos);
    };

    EXPECT_NEAR(run("track"), kSourcePeak * std::pow(10.0, -4.5 / 20), 0.002);
    setType("track", "album");
    EXPECT_NEAR(run("album"), kSourcePeak * std::pow(10.0, -9.25 / 20), 0.002);
    setType("album", "none");
    EXPECT_NEAR(run("none"), kSourcePeak, 0.002);
}

}  // namespace replay_gain_run
}  // namespace ovix::mp::host::testing
