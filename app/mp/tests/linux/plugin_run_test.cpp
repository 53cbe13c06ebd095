// Effect plug-ins on the real program: a plug-in library the build made (one
// effect that halves every sample) lies in the product data's "plugins"
// folder, and the stored playback profile, as sqlite3 wrote it, has the
// plug-in stage on with that effect. The first play of the next start
// applies the profile: the WAV's peak (by sox) is half the source's. While
// it plays, the plug-in set-up's switch takes the effect out (the full
// level comes back) and puts it in again (half), and the profile keeps the
// plug-in's entry after the stop.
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
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kPluginRunMs = 8000;
// The tone's level, and the plug-in set-up's switch of its one row at
// 480x800.
constexpr double kLevel = 0.3;
constexpr int kSwitchX = 437, kSwitchY = 259;
constexpr const char* kPlaybackProfile = "-9223372036854775807";

// sox's "Maximum amplitude" of a file, -1 when it cannot say.
double Peak(const std::string& wav) {
    std::string out;
    if (!kt::RunCapture({"sh", "-c", "sox '" + wav + "' -n stat 2>&1"}, out)) return -1.0;
    const std::string key = "Maximum amplitude:";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

// The levels a WAV goes through, 0.25 s at a time: 'h' where a window's
// peak is half the tone's, 'f' where it is the tone's, nothing for windows
// that straddle a change or hold silence; repeats folded ("hfh").
std::string LevelSteps(const std::string& wav) {
    std::string out, steps;
    if (!kt::RunCapture({"soxi", "-D", wav}, out)) return "?";
    const double seconds = std::strtod(out.c_str(), nullptr);
    for (double at = 0; at + 0.25 <= seconds; at += 0.25) {
        std::string stat;
        kt::RunCapture(
            {"sh", "-c", "sox '" + wav + "' -n trim " + std::to_string(at) + " 0.25 stat 2>&1"},
            stat);
        const std::string key = "Maximum amplitude:";
        const size_t found = stat.find(key);
        if (found == std::string::npos) continue;
        const double peak = std::strtod(stat.c_str() + found + key.size(), nullptr);
        const char step = std::abs(peak - kLevel / 2) < 0.002 ? 'h'
                          : std::abs(peak - kLevel) < 0.002   ? 'f'
                                                              : '\0';
        if (step != '\0' && (steps.empty() || steps.back() != step)) steps += step;
    }
    return steps;
}

TEST(PluginRun, TheStoredProfileSwitchesAPluginFromThePluginsFolderOn) {
    ProgramSandbox box("plugin-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "5", "sine", "440", "vol", std::to_string(kLevel)}));
    const auto run = [&](const std::string& wav) {
        std::vector<std::string> args = box.Arguments(kPluginRunMs);
        for (const std::string& a :
             {std::string("--loop"), std::string("off"), std::string("--audio"), "file:" + wav,
              std::string("--music"), music})
            args.push_back(a);
        return RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                          box.root.File("err.txt"));
    };

    // The first start plays as it is and stores the playback profile.
    const std::string plain = box.root.File("plain.wav");
    ASSERT_EQ(run(plain), 0);
    EXPECT_NEAR(Peak(plain), kLevel, 0.002);
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    ASSERT_EQ(
        Sqlite(db, std::string("SELECT name FROM profiles WHERE guid = ") + kPlaybackProfile + ";"),
        "recorder__playback");

    // The plug-in, and its effect's key by Python's CRC-32 over the
    // descriptor's id words, name and vendor.
    const std::string plugins = box.LibraryFolder() + "/plugins";
    fs::create_directories(plugins);
    // The program binds the 32-bit engine. A real plug-in is built against
    // the 64-bit engine's interfaces, and the plain build loads one such;
    // under the undefined-behaviour checker every call across that boundary
    // counts as a call on a wrong type, so there the plug-in is the one
    // built against the engine the program runs.
    fs::copy_file(
        kestrov::testing::UnderSanitizers() ? KESTROV_HALF_PLUGIN_32 : KESTROV_HALF_PLUGIN,
        plugins + "/libpluginhalf.so");
    std::string key;
    ASSERT_TRUE(kt::RunPythonCapture(
        {"-c",
         "import struct,zlib;"
         "b=struct.pack('<III',0x4B50480F,0x4B505846,1)+b'Half'.ljust(64,b'\\0')"
         "+b'Kestrov Tests'.ljust(64,b'\\0');print((zlib.crc32(b)<<32)|20)"},
        key));
    while (!key.empty() && key.back() == '\n') key.pop_back();
    const std::string stage = "{\"active\":true,\"state\":[{\"type\":\"vst3\",\"guid\":" + key +
                              ",\"enabled\":true,\"visible\":false}]}";
    Sqlite(db, "UPDATE profiles SET data = json_set(data, '$.settings.dsp.vst', json('" + stage +
                   "')) WHERE guid = " + kPlaybackProfile + ";");

    // The next start, on the same music folder, plays the known song again:
    // the profile puts the plug-in in; the set-up's switch takes it out and
    // puts it back while the song plays.
    const std::string halved = box.root.File("halved.wav");
    const std::string script = box.root.File("switch.txt");
    const std::string tap = "tap " + std::to_string(kSwitchX) + " " + std::to_string(kSwitchY);
    WriteText(script, "await \"track change\"\nframes 40\ndialog VST3-SETUP\nframes 10\ndump " +
                          ScriptWord(box.root.File("on.txt")) + " now\n" + tap + "\nframes 60\n" +
                          tap + "\nframes 60\ndump " + ScriptWord(box.root.File("again.txt")) +
                          " now\n");
    // Headless, with the product's own resources: the set-up's row is drawn.
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--script", script, "--run-ms", std::to_string(kPluginRunMs),
              "--log", box.Log(), "--loop", "off", "--audio", "file:" + halved, "--music", music})))
        << ReadWholeFile(box.Log());
    EXPECT_EQ(LevelSteps(halved), "hfh") << ReadWholeFile(box.Log());
    // The row the switch belongs to is the plug-in's.
    const std::string rows = ReadWholeFile(box.root.File("on.txt"));
    EXPECT_NE(rows.find("text=\"Half\""), std::string::npos) << rows;
    EXPECT_NE(rows.find("text=\"Kestrov Tests\""), std::string::npos);
    // (SQLite reads a key above the signed range as a real, so the stored
    // text is searched for it.)
    EXPECT_EQ(Sqlite(db,
                     "SELECT json_extract(data, '$.settings.dsp.vst.active'), instr(data, "
                     "'\"guid\":" +
                         key + ",') > 0 FROM profiles WHERE guid = " + kPlaybackProfile + ";"),
              "1|1");
}

}  // namespace
}  // namespace ovix::mp::host::testing
