// The desktop's keyboard on the real program under Xvfb, while no keyboard
// shows: the program plays a folder into the file driver's WAV; xdotool's
// "w" seeks to 10 % of the track, its space stops the sound (silence follows
// the fade) and a second space plays the track again. The WAV holds, as
// flac -d decodes the track, its start, then from the seek on its frames
// from a tenth of its length, a silence, and the track's frames again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The frames of the reference compared after the seek (about 46 ms: well
// inside the time between the seek and the pause).
constexpr size_t kCompareFrames = 2048;
// How long the track plays again before the program is stopped: past the
// compared frames, also where the sanitizer slows the sound's start.
const char* const kReplay = kt::UnderSanitizers() ? "sleep 1.5\n" : "sleep 0.6\n";

// The WAV frames from which `window` frames equal the reference's frames
// from `at` on.
std::vector<size_t> FindReference(const SWaveSamples& wave, const std::vector<float>& ref,
                                  size_t at, size_t window) {
    std::vector<size_t> found;
    const size_t ch = wave.channels;
    if (ch == 0 || (at + window) * ch > ref.size()) return found;
    const size_t frames = wave.samples.size() / ch;
    for (size_t f = 0; f + window <= frames; ++f) {
        bool same = true;
        for (size_t i = 0; i < window * ch && same; ++i)
            same = wave.samples[f * ch + i] == ref[at * ch + i];
        if (same) found.push_back(f);
    }
    return found;
}

// Where the run of reference frames through WAV frame `wav_at` (= reference
// frame `ref_at`) starts: the reference frame of its first WAV frame.
size_t RunStart(const SWaveSamples& wave, const std::vector<float>& ref, size_t wav_at,
                size_t ref_at) {
    while (wav_at > 0 && ref_at > 0 && wave.samples[(wav_at - 1) * 2] == ref[(ref_at - 1) * 2] &&
           wave.samples[(wav_at - 1) * 2 + 1] == ref[(ref_at - 1) * 2 + 1]) {
        --wav_at;
        --ref_at;
    }
    return ref_at;
}

TEST(TopKeysRun, UnderXvfbSpaceTogglesPlayAndWSeeksToATenth) {
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box("top-keys");
    ASSERT_TRUE(box.root.ok());
    // One track of the continuous sweep: every place in it sounds different.
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string source = fixtures + "/gapless/flac";
    ASSERT_TRUE(kt::Run({"cp", "-a", source + "/c_first.flac", music}));
    const std::vector<float> reference = ReferenceSamples(source + "/c_first.ref", 16);
    ASSERT_FALSE(reference.empty());
    const size_t frames = reference.size() / 2;

    const std::string wav = box.root.File("out.wav");
    const std::string run_script = box.root.File("run.sh");
    const std::string state = "callback 12 now playing: state";
    WriteText(run_script,
              "set -u\nLOG=$1\nWAV=$2\nshift 2\n\"$@\" &\npid=$!\n"
              "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n" +
                  std::string(kAwaitSurface) + kLogWaits + kAwaitFocus +
                  "await 'track change:' 0\nawait 'now playing: state 1' 0\n"
                  "sleep 0.5\n" +
                  ThenAwait("xdotool key w\n", {"forced 1"}) + "sleep 0.3\n" +
                  ThenAwait("xdotool key space\n", {state}) + "sleep 1\n" +
                  ThenAwait("xdotool key space\n", {"now playing: state 1"}) + kReplay +
                  ShellStopAndSayExit());
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, true)) argv.push_back(e);
    for (const std::string& a :
         {std::string("xvfb-run"), std::string("-a"), std::string("-s"),
          std::string("-screen 0 1024x1024x24 -noreset"), std::string("sh"), run_script, box.Log(),
          wav, std::string(KESTROVPX_PROGRAM), std::string("--window"), std::string("--loop"),
          std::string("off"), std::string("--music"), music, std::string("--audio"), "file:" + wav,
          std::string("--log"), box.Log()})
        argv.push_back(a);
    std::string out, err;
    kt::RunCapture(argv, out, &err);
    const kt::Bytes bytes = kt::ReadFile(box.Log());
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << err;
    EXPECT_EQ(out.find(kMissedLine), std::string::npos) << out << log;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    // Where the track's frames from a tenth (and two thousand frames on)
    // play, and from which frame each of those runs started: the start of
    // the track, the seek to a tenth, and the start again after the second
    // space.
    const auto tenth = static_cast<size_t>(std::llround(0.1 * static_cast<double>(frames)));
    const size_t probe = tenth + kCompareFrames;
    std::vector<size_t> starts, places;
    for (const size_t at : FindReference(played, reference, probe, 64)) {
        places.push_back(at);
        starts.push_back(RunStart(played, reference, at, probe));
    }
    // The seek's run: the first that starts at a tenth.
    size_t seek = starts.size();
    for (size_t i = 0; i < starts.size() && seek == starts.size(); ++i)
        if (starts[i] == tenth) seek = i;
    ASSERT_LT(seek, starts.size()) << "w: no run from a tenth of " << frames
                                   << " frames; runs from " << ::testing::PrintToString(starts);
    if (seek > 0) {
        EXPECT_EQ(starts[0], 0u) << "before the seek the track played from its start";
    }
    // The first space stopped the sound: after the seek's run at least half
    // a second of silence (the script waits a second).
    const size_t count = played.samples.size() / 2;
    size_t silent = 0, resumed = 0;
    for (size_t f = places[seek]; f < count && resumed == 0; ++f) {
        const bool quiet = played.samples[f * 2] == 0 && played.samples[f * 2 + 1] == 0;
        if (!quiet && silent >= played.rate / 2) resumed = f;
        silent = quiet ? silent + 1 : 0;
    }
    ASSERT_GT(resumed, 0u) << "no stop after the seek\n" << log;
    // The second space played the track again (from where it stopped or
    // from its start): past any fade-in, the WAV holds the track's frames.
    const size_t later = resumed + 4 * kCompareFrames;
    ASSERT_LE(later + 64, count) << "too little sound after the second space\n" << log;
    bool found = false;
    for (size_t r = 0; r + 64 <= frames && !found; ++r) {
        bool same = true;
        for (size_t i = 0; i < 128 && same; ++i)
            same = played.samples[later * 2 + i] == reference[r * 2 + i];
        found = same;
    }
    EXPECT_TRUE(found) << "after the second space the WAV does not hold the track";
}

}  // namespace
}  // namespace ovix::mp::host::testing
