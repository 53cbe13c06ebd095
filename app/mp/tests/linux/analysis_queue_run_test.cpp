// The gain analysis worker in the real program, headless: jobs written into
// "normalize_queue" by sqlite3 before the start are taken when the program
// starts, rendered and measured, and their results read back from
// plist_music_dsp by sqlite3 against Debian's references: the integrated
// loudness of ffmpeg's ebur128 filter (R128 on), the peak level and DC
// offset of sox's stats (R128 off). What cannot be measured (silence or a
// file shorter than one gating block with R128 on, a FLAC cut in half, a
// missing file, a folder, a FIFO, a preset id that names none) stores
// nothing, and every run job leaves the queue. The tempo worker beside it
// takes "bpm_analysis_queue" the same way: sox's click tracks store their
// tempo in plist_music_bpm, and what holds no tempo stores 0. The results
// screen as a user reaches it: an album's preset's management, its
// Normalise row, a track's switch; the result stored and shown in the open
// screen. Its tempo mode over the library: a click track's switch queues it
// in the tempo worker, whose tempo reaches plist_music_bpm and the row. A
// bound preset lifting the sine's band 6 dB moves its loudness by
// that against ffmpeg; the switch turned off while its track renders stops
// the render; a render killed with SIGKILL keeps its row for the next start,
// which stores the result; a network job waits with its row while the
// network is away (a network namespace of its own) and runs after `net 1`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace analysis_queue_run {

namespace kt = kestrov::testing;

// Minutes of the long fixture: its render outlasts the kill's poll and a
// tap's frames by far.
constexpr int kLongMinutes = 10;

// The first number after `key` in `text`; NaN when there is none.
double NumberAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

// A track's id as the analysis log prints it (unsigned) from its guid as
// sqlite3 prints the column (signed).
std::string LoggedTrackId(const std::string& guid) {
    return std::to_string(static_cast<uint64_t>(std::stoll(guid)));
}

// ffmpeg's integrated loudness (LUFS) of a file, or of `seconds` from `from`.
double FfmpegLoudness(const std::string& path, double from = -1, double seconds = -1) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats", "-nostdin"};
    if (from >= 0) argv.insert(argv.end(), {"-ss", std::to_string(from)});
    if (seconds >= 0) argv.insert(argv.end(), {"-t", std::to_string(seconds)});
    argv.insert(argv.end(), {"-i", path, "-af", "ebur128=framelog=verbose", "-f", "null", "-"});
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture(argv, out, &err)) << err;
    const size_t summary = err.find("Integrated loudness:");
    return summary == std::string::npos ? std::nan("") : NumberAfter(err.substr(summary), "I:");
}

// sox's stats of a file: its overall "Pk lev dB" or "DC offset".
double SoxStat(const std::string& path, const std::string& key) {
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture({"sox", path, "-n", "stats"}, out, &err)) << err;
    return NumberAfter(err, key);
}

// The 24-byte region record as Base64, made by Python's struct and base64.
std::string RegionText(int64_t startMs, int64_t lengthMs) {
    std::string out;
    EXPECT_TRUE(kt::RunPythonCapture(
        {"-c", "import base64,struct,sys;print(base64.b64encode(struct.pack('<IIqq',0,1," +
                   std::to_string(startMs) + "," + std::to_string(lengthMs) + ")).decode())"},
        out));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool Make(const std::vector<std::string>& argv) {
    std::string out, err;
    const bool ok = kt::RunCapture(argv, out, &err);
    EXPECT_TRUE(ok) << err;
    return ok;
}

// The fixtures: made by sox once for the build (every case and both test
// passes read the same files), copied into the sandbox.
struct SFixtures {
    std::string pink, sine, hires, mono, six, steps, dc, silence, shortFile, cut, folder, fifo;
};

// sox's commands for the shared set, each file's name first ("@" stands for
// the set's folder).
const std::vector<std::vector<std::string>>& FixtureCommands() {
    static const std::vector<std::vector<std::string>> commands = {
        {"sox", "-R", "-n", "-r", "44100", "-c", "2", "@/pink.flac", "synth", "4", "pinknoise",
         "vol", "0.3"},
        {"sox", "-n", "-r", "48000", "-c", "2", "@/sine.flac", "synth", "4", "sine", "1000", "vol",
         "-18dB"},
        {"sox", "-R", "-n", "-r", "96000", "-b", "24", "-c", "2", "@/hires.flac", "synth", "3",
         "pinknoise", "vol", "0.2"},
        {"sox", "-R", "-n", "-r", "44100", "-c", "1", "@/mono.wav", "synth", "3", "pinknoise",
         "vol", "0.25"},
        {"sox", "-R", "-n", "-r", "48000", "-c", "6", "@/six.flac", "synth", "3", "pinknoise",
         "vol", "0.2"},
        // Two seconds quiet, then two seconds 20 dB louder: the region takes the second half.
        {"sox", "-n", "-r", "44100", "-c", "2", "@/quiet.wav", "synth", "2", "sine", "440", "vol",
         "0.02"},
        {"sox", "-n", "-r", "44100", "-c", "2", "@/loud.wav", "synth", "2", "sine", "440", "vol",
         "0.2"},
        {"sox", "@/quiet.wav", "@/loud.wav", "@/steps.flac"},
        {"sox", "-n", "-r", "44100", "-c", "2", "@/dc.wav", "synth", "3", "sine", "500", "vol",
         "0.3", "dcshift", "0.1"},
        {"sox", "-n", "-r", "44100", "-c", "2", "@/silence.flac", "trim", "0", "3"},
        {"sox", "-n", "-r", "44100", "-c", "2", "@/short.flac", "synth", "0.3", "sine", "1000",
         "vol", "0.5"},
    };
    return commands;
}

SFixtures MakeFixtures(const ProgramSandbox& box) {
    std::string recipe;
    for (const std::vector<std::string>& command : FixtureCommands()) {
        for (const std::string& word : command) recipe += word + ' ';
        recipe += '\n';
    }
    const std::string shared =
        kt::SharedFixtures("analysis-queue-tracks", recipe, {}, [](const std::string& folder) {
            for (std::vector<std::string> command : FixtureCommands()) {
                for (std::string& word : command)
                    if (word.rfind("@/", 0) == 0) word = folder + word.substr(1);
                if (!Make(command)) return false;
            }
            return true;
        });
    EXPECT_FALSE(shared.empty()) << "sox made no fixtures";
    SFixtures f;
    const std::string dir = box.root.File("tracks");
    std::filesystem::create_directories(dir);
    auto at = [&dir](const char* name) { return dir + "/" + name; };
    std::error_code ec;
    if (!shared.empty()) std::filesystem::copy(shared, dir, ec);
    EXPECT_FALSE(ec) << ec.message();
    f.pink = at("pink.flac");
    f.sine = at("sine.flac");
    f.hires = at("hires.flac");
    f.mono = at("mono.wav");
    f.six = at("six.flac");
    f.steps = at("steps.flac");
    f.dc = at("dc.wav");
    f.silence = at("silence.flac");
    f.shortFile = at("short.flac");
    // The pink noise's FLAC with its second half cut off.
    f.cut = at("cut.flac");
    const kt::Bytes whole = kt::ReadFile(f.pink);
    kt::WriteFile(f.cut, kt::Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    f.folder = at("folder");
    std::filesystem::create_directories(f.folder);
    f.fifo = at("fifo.flac");
    EXPECT_EQ(::mkfifo(f.fifo.c_str(), 0600), 0);
    return f;
}

// sox's click track (a 1 ms click on every beat) as a FLAC file: `seconds`
// long at `rate`, in `channels`, the second negated with `opposite`.
std::string MakeClickTrack(const ProgramSandbox& box, double bpm, int rate, double seconds = 60,
                           int channels = 1, bool opposite = false) {
    const std::string dir = box.root.File("clicks");
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/clicks-" + std::to_string(static_cast<int>(bpm)) + "-" +
                             std::to_string(rate) + "-" + std::to_string(channels) +
                             (opposite ? "-opposite" : "") + "-" +
                             std::to_string(static_cast<int>(seconds)) + ".flac";
    const double period = 60.0 / bpm;
    std::vector<std::string> argv = {
        "sox",
        "-D",
        "-n",
        "-r",
        std::to_string(rate),
        "-c",
        std::to_string(channels),
        "-b",
        "16",
        path,
        "synth",
        "0.001",
        "sine",
        "1000",
        "vol",
        "0.5",
        "pad",
        "0",
        std::to_string(period - 0.001),
        "repeat",
        std::to_string(static_cast<int>(std::ceil(seconds / period)) - 1),
        "trim",
        "0",
        std::to_string(seconds)};
    if (opposite) argv.insert(argv.end(), {"remix", "1", "1v-1"});
    Make(argv);
    return path;
}

// bpm-tools' reading of a file (taken as mono at 44.1 kHz, its rate).
double BpmToolsReading(const std::string& path) {
    std::string out, err;
    EXPECT_TRUE(kt::RunCapture(
        {"sh", "-c", "sox '" + path + "' -t raw -r 44100 -e float -b 32 -c 1 - | bpm"}, out, &err))
        << err;
    return std::strtod(out.c_str(), nullptr);
}

void WriteTempoQueue(const ProgramSandbox& box,
                     const std::vector<std::pair<int64_t, std::string>>& rows) {
    std::string sql = "DELETE FROM bpm_analysis_queue;";
    for (const auto& [guid, path] : rows)
        sql += "INSERT INTO bpm_analysis_queue (guid, fullpath, region) VALUES (" +
               std::to_string(guid) + ", '" + path + "', '');";
    Sqlite(LibraryDatabase(box), sql);
}

// The stored tempos by guid.
std::map<int64_t, int64_t> StoredTempos(const ProgramSandbox& box) {
    std::map<int64_t, int64_t> out;
    std::istringstream rows(
        Sqlite(LibraryDatabase(box), "SELECT guid || ' ' || bpm FROM plist_music_bpm"));
    long long guid = 0, bpm = 0;
    while (rows >> guid >> bpm) out[guid] = bpm;
    return out;
}

struct SJobRow {
    int64_t guid;
    std::string path;
    std::string region;
    std::string preset = "4294967295";  // none
    const char* ngain = "1";
    const char* dcoff = "1";
};

void WriteQueue(const ProgramSandbox& box, const std::vector<SJobRow>& rows) {
    std::string sql = "DELETE FROM normalize_queue;";
    for (const SJobRow& r : rows)
        sql +=
            "INSERT INTO normalize_queue (guid, fullpath, region, eq_preset, ngain, dcoff) "
            "VALUES (" +
            std::to_string(r.guid) + ", '" + r.path + "', '" + r.region + "', '" + r.preset +
            "', '" + r.ngain + "', '" + r.dcoff + "');";
    Sqlite(LibraryDatabase(box), sql);
}

void SetLoudnessMode(const ProgramSandbox& box, bool r128) {
    const std::string db = LibraryDatabase(box);
    Sqlite(db, std::string("UPDATE settings SET data = replace(replace(data, 'NormGainR128:0;', "
                           "'NormGainR128:") +
                   (r128 ? "1" : "0") + ";'), 'NormGainR128:1;', 'NormGainR128:" +
                   (r128 ? "1" : "0") + ";') WHERE name = 'SETTING__MISC'");
    ASSERT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC'")
                  .find(std::string("NormGainR128:") + (r128 ? "1" : "0") + ";"),
              std::string::npos);
}

// Starts the program on the queues and waits until the gain worker, and with
// `tempo` the tempo worker too, has emptied its queue (in either order: both
// lines end the same way).
std::string RunQueue(const ProgramSandbox& box, const std::string& name, bool tempo = false) {
    const std::string steps = box.root.File(name + "-steps.txt");
    const std::string log = box.root.File(name + ".log");
    WriteText(steps, tempo ? "await \"queue empty\"\nawait \"queue empty\"\n"
                           : "await \"analysis: queue empty\"\n");
    std::string out, err;
    EXPECT_TRUE(
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             steps, "--run-ms", "60000", "--log", log}),
                       out, &err))
        << out << err;
    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("script done: stopping"), std::string::npos) << text;
    return text;
}

// The stored rows by guid: {gain, dc offset, data}.
struct SStored {
    double gain;
    double dc;
    std::string data;
};
std::map<int64_t, SStored> StoredResults(const ProgramSandbox& box) {
    std::map<int64_t, SStored> out;
    const std::string rows = Sqlite(LibraryDatabase(box),
                                    "SELECT guid || ' ' || ngain || ' ' || dc_off || ' ' || data "
                                    "FROM plist_music_dsp");
    size_t at = 0;
    while (at < rows.size()) {
        size_t end = rows.find('\n', at);
        if (end == std::string::npos) end = rows.size();
        const std::string line = rows.substr(at, end - at);
        at = end + 1;
        char data[64] = {};
        long long guid = 0;
        double gain = 0, dc = 0;
        if (std::sscanf(line.c_str(), "%lld %lf %lf %63s", &guid, &gain, &dc, data) == 4)
            out[guid] = {gain, dc, data};
    }
    return out;
}

// Adds a preset of one PEAK band at 1 kHz lifting `gainDb` to the player's
// preset list (made by the first start), beside the player's own; `bind` 5
// is an album's preset (kept only while an album is bound to it), 0 none.
void AddPreset(const ProgramSandbox& box, const std::string& id, const std::string& name,
               const std::string& gainDb, const std::string& bind) {
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(std::filesystem::exists(presets));
    ASSERT_TRUE(kt::RunPython(
        {"-c",
         "import sys,xml.etree.ElementTree as E;t=E.parse(sys.argv[1]);r=t.getroot();"
         "p=E.SubElement(r,'preset',{'id':sys.argv[2],'name':sys.argv[3],'bind':sys.argv[5],"
         "'lock':'0','preamp':'0'});"
         "E.SubElement(p,'band',{'type':'PEAK','gain':sys.argv[4],'freq':'1000','Q':'1'});"
         "t.write(sys.argv[1])",
         presets, id, name, gainDb, bind}));
}

// A fixture whose render takes a while but costs little to make: `minutes`
// of 192 kHz stereo silence, encoded by flac from /dev/zero. In the peak
// mode its measurement stores unit gain once the render ran to the end.
std::string MakeLongTrack(const ProgramSandbox& box, const std::string& name, int minutes) {
    const std::string path = box.root.File(name);
    Make({"sh", "-c",
          "head -c $((192000 * 4 * 60 * $1)) /dev/zero | flac -s -0 --force-raw-format "
          "--endian=little --sign=signed --channels=2 --bps=16 --sample-rate=192000 -o \"$0\" -",
          path, std::to_string(minutes)});
    return path;
}

class AnalysisQueueRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.root.ok());
        ASSERT_EQ(MakeLibraryFirst(box_), 0) << ReadWholeFile(box_.Log());
        tracks_ = MakeFixtures(box_);
    }
    ProgramSandbox box_{"analysis-queue"};
    SFixtures tracks_;
};

TEST_F(AnalysisQueueRun, LoudnessGainsMatchFfmpegAndWhatCannotBeMeasuredStoresNothing) {
    SetLoudnessMode(box_, true);
    const std::string notBase64 = "@@ not a region @@";
    struct SMeasured {
        int64_t guid;
        std::string path;
        std::string region;
        double loudness;  // ffmpeg's
    };
    const std::vector<SMeasured> measured = {
        {101, tracks_.pink, "", FfmpegLoudness(tracks_.pink)},
        {102, tracks_.sine, "", FfmpegLoudness(tracks_.sine)},
        {103, tracks_.hires, "", FfmpegLoudness(tracks_.hires)},
        {104, tracks_.mono, "", FfmpegLoudness(tracks_.mono)},
        {105, tracks_.six, "", FfmpegLoudness(tracks_.six)},
        {106, tracks_.steps, RegionText(2000, 2000), FfmpegLoudness(tracks_.steps, 2, 2)},
        // A region that does not decode to 24 bytes analyses the whole file.
        {107, tracks_.steps, notBase64, FfmpegLoudness(tracks_.steps)},
    };
    std::vector<SJobRow> rows;
    for (const SMeasured& m : measured) rows.push_back({m.guid, m.path, m.region});
    // The sine through a bound preset whose 1 kHz band lifts 6 dB.
    AddPreset(box_, "901", "Lift 1k", "6", "0");
    rows.push_back({108, tracks_.sine, "", "901"});
    const std::vector<SJobRow> unmeasured = {
        {201, tracks_.silence, ""},
        {202, tracks_.shortFile, ""},
        {204, box_.root.File("missing.flac"), ""},
        {205, tracks_.folder, ""},
        {206, tracks_.fifo, ""},
        // A preset id that is no number names no preset: its row goes at the start.
        {207, tracks_.pink, "", "abc"},
    };
    rows.insert(rows.end(), unmeasured.begin(), unmeasured.end());
    WriteQueue(box_, rows);
    // The tempo worker runs beside the gain worker on a stereo bus.
    WriteTempoQueue(box_, {{501, MakeClickTrack(box_, 125, 48000, 60, 2)}});

    const std::string log = RunQueue(box_, "r128", true);
    const std::map<int64_t, SStored> stored = StoredResults(box_);
    for (const SMeasured& m : measured) {
        const auto found = stored.find(m.guid);
        ASSERT_NE(found, stored.end()) << m.path << "\n" << log;
        ASSERT_TRUE(std::isfinite(m.loudness)) << m.path;
        // The gain brings the loudness to the reference (-14 LUFS by default).
        EXPECT_NEAR(20 * std::log10(found->second.gain), -14.0 - m.loudness, 0.1)
            << m.path << " region " << m.region;
        EXPECT_EQ(found->second.data, "IsRMS:1;") << m.path;
    }
    for (const SJobRow& r : unmeasured) EXPECT_EQ(stored.count(r.guid), 0u) << r.path;
    // The lifted sine is 6 dB louder than ffmpeg measures the plain file.
    ASSERT_EQ(stored.count(108), 1u) << log;
    EXPECT_NEAR(20 * std::log10(stored.at(108).gain), -14.0 - (FfmpegLoudness(tracks_.sine) + 6.0),
                0.3);
    EXPECT_EQ(Sqlite(LibraryDatabase(box_), "SELECT COUNT(*) FROM normalize_queue"), "0");
    const std::map<int64_t, int64_t> tempos = StoredTempos(box_);
    ASSERT_EQ(tempos.count(501), 1u) << log;
    EXPECT_EQ(tempos.at(501), 125);
    EXPECT_EQ(Sqlite(LibraryDatabase(box_), "SELECT COUNT(*) FROM bpm_analysis_queue"), "0");
}

TEST_F(AnalysisQueueRun, PeakGainsAndOffsetsMatchSoxStats) {
    KESTROV_SKIP_UNDER_SANITIZERS("the loudness case drives the same worker");
    SetLoudnessMode(box_, false);
    WriteQueue(box_, {
                         // The peak alone: the offset would move it.
                         {301, tracks_.sine, "", "4294967295", "1", "0"},
                         {302, tracks_.pink, "", "4294967295", "1", "0"},
                         {303, tracks_.dc, "", "4294967295", "0", "1"},
                         // Silence in the peak mode keeps unit gain, and is stored.
                         {304, tracks_.silence, ""},
                         // Neither measurement asked: dropped without a render.
                         {305, tracks_.sine, "", "4294967295", "0", "0"},
                     });
    // Click tracks at both rates: whole hops apart they store exactly their
    // tempo, between hops within one of what bpm-tools reads.
    struct STempoCase {
        int64_t guid;
        double bpm;
        int rate;
        bool exact;
        std::string path;
    };
    std::vector<STempoCase> clicks;
    int64_t guid = 600;
    for (const int rate : {44100, 48000})
        for (const auto& [bpm, exact] : std::vector<std::pair<double, bool>>{{120, true},
                                                                             {125, true},
                                                                             {100, true},
                                                                             {150, true},
                                                                             {75, true},
                                                                             {128, false},
                                                                             {174, false}})
            clicks.push_back({++guid, bpm, rate, exact, MakeClickTrack(box_, bpm, rate)});
    std::vector<std::pair<int64_t, std::string>> tempoRows;
    for (const STempoCase& c : clicks) tempoRows.emplace_back(c.guid, c.path);
    // No tempo: a stereo pair of opposite sign folds to silence, and one
    // second is shorter than the slowest beat's period; both store 0.
    const std::vector<std::pair<int64_t, std::string>> noTempo = {
        {701, MakeClickTrack(box_, 120, 44100, 60, 2, true)},
        {702, MakeClickTrack(box_, 120, 48000, 1)},
    };
    tempoRows.insert(tempoRows.end(), noTempo.begin(), noTempo.end());
    WriteTempoQueue(box_, tempoRows);
    const std::string log = RunQueue(box_, "peak", true);
    const std::map<int64_t, SStored> stored = StoredResults(box_);
    for (const auto& [guid, path] :
         std::vector<std::pair<int64_t, std::string>>{{301, tracks_.sine}, {302, tracks_.pink}}) {
        const auto found = stored.find(guid);
        ASSERT_NE(found, stored.end()) << path << "\n" << log;
        EXPECT_NEAR(20 * std::log10(found->second.gain), -SoxStat(path, "Pk lev dB"), 0.01) << path;
        EXPECT_EQ(found->second.data, "IsRMS:0;");
    }
    ASSERT_EQ(stored.count(303), 1u) << log;
    // The stored offset is the one that cancels the mean.
    EXPECT_NEAR(stored.at(303).dc, -SoxStat(tracks_.dc, "DC offset"), 1e-4);
    EXPECT_DOUBLE_EQ(stored.at(303).gain, 1.0);
    ASSERT_EQ(stored.count(304), 1u) << log;
    EXPECT_DOUBLE_EQ(stored.at(304).gain, 1.0);
    EXPECT_DOUBLE_EQ(stored.at(304).dc, 0.0);
    EXPECT_EQ(stored.count(305), 0u);
    EXPECT_EQ(Sqlite(LibraryDatabase(box_), "SELECT COUNT(*) FROM normalize_queue"), "0");

    const std::map<int64_t, int64_t> tempos = StoredTempos(box_);
    for (const STempoCase& c : clicks) {
        const auto found = tempos.find(c.guid);
        ASSERT_NE(found, tempos.end()) << c.path << "\n" << log;
        if (c.exact)
            EXPECT_EQ(found->second, static_cast<int64_t>(c.bpm)) << c.path;
        else
            EXPECT_NEAR(static_cast<double>(found->second), BpmToolsReading(c.path), 1.0) << c.path;
    }
    for (const auto& [id, path] : noTempo) {
        ASSERT_EQ(tempos.count(id), 1u) << path << "\n" << log;
        EXPECT_EQ(tempos.at(id), 0) << path;
    }
    EXPECT_EQ(Sqlite(LibraryDatabase(box_), "SELECT COUNT(*) FROM bpm_analysis_queue"), "0");
}

// The set-up dialog as the user meets it: R128 switched on and a reference
// typed, Done; opened again, peak switched on, Cancel. The row keeps what
// Done stored, and the next start measures with it.
TEST_F(AnalysisQueueRun, TheSetUpDialogsDoneSteersTheNextMeasurement) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process dialog tests drive this code");
    // Where the dialog's parts are at 480x800 (its rows from the top, the
    // button bar's Cancel and Done).
    constexpr int kSwitchX = 437, kPeakY = 259, kR128Y = 339;
    constexpr int kValueX = 426, kValueY = 438;
    constexpr int kBarY = 773, kCancelX = 107, kDoneX = 373;
    std::ostringstream s;
    s << "frames 10\ndialog NORMALIZE-SETUP\nframes 10\n"
      << "tap " << kSwitchX << " " << kR128Y << "\nframes 10\n"
      << ScriptTypeInto(kValueX, kValueY, "-23") << "tap " << kDoneX << " " << kBarY
      << "\nframes 10\n"
      << "dialog NORMALIZE-SETUP\nframes 10\n"
      << "dump " << ScriptWord(box_.root.File("reopened.txt")) << "\n"
      << "tap " << kSwitchX << " " << kPeakY << "\nframes 10\n"
      << "tap " << kCancelX << " " << kBarY << "\nframes 10\n";
    const std::string steps = box_.root.File("dialog-steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    ASSERT_TRUE(kt::RunCapture(
        HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script", steps,
                               "--run-ms", "60000", "--log", box_.root.File("dialog.log")}),
        out, &err))
        << out << err;
    const std::string reopened = ReadWholeFile(box_.root.File("reopened.txt"));
    EXPECT_NE(reopened.find("text=\"-23.00\""), std::string::npos) << reopened;
    const std::string misc =
        Sqlite(LibraryDatabase(box_), "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
    for (const char* kept : {";NormGain:0;", ";NormGainR128:1;", ";NormGainRef:-23.00000;",
                             ";NormDCOffset:1;", ";NormStrict:0;"})
        EXPECT_NE(misc.find(kept), std::string::npos) << kept << " in " << misc;

    WriteQueue(box_, {{401, tracks_.pink, ""}});
    const std::string log = RunQueue(box_, "after-dialog");
    const std::map<int64_t, SStored> stored = StoredResults(box_);
    ASSERT_EQ(stored.count(401), 1u) << log;
    EXPECT_NEAR(20 * std::log10(stored.at(401).gain), -23.0 - FfmpegLoudness(tracks_.pink), 0.1);
    EXPECT_EQ(stored.at(401).data, "IsRMS:1;");
}

// A shown row of a list dialog in a dump: its name and description texts
// and the centres of the row and of its switch (0, 0 without one).
struct SShownRow {
    std::string name, description;
    int rowX = 0, rowY = 0, switchX = 0, switchY = 0;
    bool on = false;
};
std::vector<SShownRow> ShownRows(const std::string& dumpFile, const std::string& window) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(dumpFile);
    std::vector<SShownRow> rows;
    const int w = FindObject(tree, window, true);
    if (w < 0) return rows;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& row = tree[static_cast<size_t>(i)];
        if (row.name != "Lyr[LENTRY]" || !row.shown) continue;
        SShownRow r;
        r.rowX = row.CentreX();
        r.rowY = row.CentreY();
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            if (o.name == "Lbl[NAME]" && o.has_text && r.name.empty()) r.name = o.text;
            // The description's lines are labels of its own.
            if (o.role == "line" && o.has_text && o.parent >= 0 &&
                tree[static_cast<size_t>(o.parent)].name == "Lbl[DESC]")
                r.description += (r.description.empty() ? "" : "\n") + o.text;
            if (o.kind == "button" && o.AnyName() != "Pnl[LENTRY]" && o.shown && o.parent == i) {
                r.switchX = o.CentreX();
                r.switchY = o.CentreY();
                r.on = o.state >= 0 && (o.state & 2) != 0;
            }
        }
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(),
              [](const SShownRow& a, const SShownRow& b) { return a.rowY < b.rowY; });
    return rows;
}

// The user's way to an album's gains: the album's equaliser preset's
// management (a long press on its row in the preset list), its Normalise
// row, then the switch of the album's first track in the results screen.
// The track is measured through its album's (flat) preset, so its gain
// matches ffmpeg's loudness of the plain file; the result reaches the open
// screen, whose row then shows the stored gain.
TEST_F(AnalysisQueueRun, AnAlbumsTrackQueuedFromTheResultsScreenShowsItsStoredGain) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process results screen tests drive this");
    if (!ProgramOnPath("metaflac")) GTEST_SKIP() << "metaflac is needed";
    // An album of two tracks, tagged by metaflac, scanned by the program.
    const std::string music = box_.root.File("music");
    std::filesystem::create_directories(music);
    const std::string path = music + "/01-sine.flac", second = music + "/02-pink.flac";
    std::filesystem::copy_file(tracks_.sine, path);
    std::filesystem::copy_file(tracks_.pink, second);
    int number = 1;
    for (const std::string& f : {path, second})
        ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=ALBUM=Two Tones", "--set-tag=ARTIST=Tester",
                             "--set-tag=TITLE=Track " + std::to_string(number),
                             "--set-tag=TRACKNUMBER=" + std::to_string(number++), f}));
    ASSERT_EQ(
        RunFirstStartUntil(box_, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box_.Log());
    SetLoudnessMode(box_, true);
    const std::string db = LibraryDatabase(box_);
    const std::string ids = Sqlite(
        db, "SELECT album || ' ' || guid FROM plist_music_details WHERE filename = '01-sine.flac'");
    const size_t space = ids.find(' ');
    ASSERT_NE(space, std::string::npos) << ids;
    const std::string album = ids.substr(0, space), guid = ids.substr(space + 1);
    ASSERT_NE(album, "0");
    // A flat preset bound to the album, beside the player's own.
    const std::string presets = box_.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(std::filesystem::exists(presets));
    ASSERT_TRUE(kt::RunPython(
        {"-c",
         "import sys,xml.etree.ElementTree as E;t=E.parse(sys.argv[1]);r=t.getroot();"
         "p=E.SubElement(r,'preset',{'id':'900','name':'Album flat','bind':'5','lock':'0',"
         "'preamp':'0'});"
         "E.SubElement(p,'band',{'type':'PEAK','gain':'0','freq':'1000','Q':'1'});"
         "t.write(sys.argv[1])",
         presets}));
    Sqlite(db, "REPLACE INTO plist_album_eq (guid, preset_id) VALUES (" + album + ", 900)");

    const auto file = [this](const char* name) { return box_.root.File(name); };
    // Where things are at 480x800: the preset's row in the list (its sixth
    // preset), the management's Normalise button once its last rows are
    // up, and the results screen's first switch.
    constexpr int kPresetRowY = 660, kNormaliseX = 433, kNormaliseY = 579;
    constexpr int kSwitchX = 437, kFirstSwitchY = 259;
    // Each switch waits for its track's own result, not the queue's first
    // "empty": the worker the tap makes may find its queue empty (and say
    // so) before the tap's job is in it.
    std::ostringstream s;
    // The script's opener first: nothing queued, so the screen is empty and
    // its explanation opens over it; both are closed again.
    s << "frames 30\ndialog NORMALIZE\nawait \"explanation NORMALIZE shown\"\nframes 30\n"
      << "key Escape\nframes 30\nkey Escape\nframes 30\n"
      << "dialog EQPRST-LIST\nframes 60\ndump " << ScriptWord(file("list.txt")) << "\n"
      << "down 240 " << kPresetRowY << "\nframes 80 1300\nup 240 " << kPresetRowY
      << "\nframes 60\nwheel 20\nframes 60\ndump " << ScriptWord(file("mng.txt")) << "\n"
      << "tap " << kNormaliseX << " " << kNormaliseY << "\nframes 60\ndump "
      << ScriptWord(file("results.txt")) << "\nshot " << ScriptWord(file("results.png")) << "\n"
      << "tap " << kSwitchX << " " << kFirstSwitchY << "\nawait \"analysis: track "
      << LoggedTrackId(guid) << " gain\"\nawait \"analysis: queue empty\"\n"
      << "frames 30\ndump " << ScriptWord(file("measured.txt")) << "\nshot "
      << ScriptWord(file("measured.png")) << "\n";
    const std::string steps = file("results-steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    ASSERT_TRUE(kt::RunCapture(
        HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script", steps,
                               "--run-ms", "60000", "--log", file("results.log")}),
        out, &err))
        << out << err;
    const std::string log = ReadWholeFile(file("results.log"));
    // The taps met what the script meant: the preset's row, the Normalise
    // button, the first track's switch.
    const std::vector<SShownRow> list = ShownRows(file("list.txt"), "EQPRST-LIST");
    const auto named = [](const std::vector<SShownRow>& rows, const std::string& name) {
        for (const SShownRow& r : rows)
            if (r.name == name) return r;
        return SShownRow{};
    };
    EXPECT_NEAR(named(list, "Album flat").rowY, kPresetRowY, 40) << log;
    const SShownRow normalise = named(ShownRows(file("mng.txt"), "EQPRST-MNG"), "Normalize");
    EXPECT_EQ(normalise.switchX, kNormaliseX);
    EXPECT_EQ(normalise.switchY, kNormaliseY);
    const std::vector<SShownRow> before = ShownRows(file("results.txt"), "NORMALIZE");
    ASSERT_EQ(before.size(), 2u) << ReadWholeFile(file("results.txt")) << log;
    EXPECT_EQ(before[0].name, "Track 1");
    EXPECT_EQ(before[1].name, "Track 2");
    EXPECT_EQ(before[0].switchX, kSwitchX);
    EXPECT_EQ(before[0].switchY, kFirstSwitchY);
    for (const SShownRow& r : before) {
        EXPECT_FALSE(r.on) << r.name;
        EXPECT_NE(r.description.find("Gain: -, DC offset: 0.000000"), std::string::npos)
            << r.description;
    }

    // The first track alone was measured, through its album's flat preset.
    const std::map<int64_t, SStored> stored = StoredResults(box_);
    ASSERT_EQ(stored.size(), 1u) << log;
    const auto found = stored.find(std::stoll(guid));
    ASSERT_NE(found, stored.end()) << log;
    const double level = 20 * std::log10(found->second.gain);
    EXPECT_NEAR(level, -14.0 - FfmpegLoudness(path), 0.1);
    EXPECT_EQ(found->second.data, "IsRMS:1;");
    // The result reached the open screen: the row shows the stored gain.
    const std::vector<SShownRow> after = ShownRows(file("measured.txt"), "NORMALIZE");
    ASSERT_EQ(after.size(), 2u) << ReadWholeFile(file("measured.txt"));
    EXPECT_TRUE(after[0].on);
    EXPECT_FALSE(after[1].on);
    EXPECT_NEAR(NumberAfter(after[0].description, "Gain: "), level, 0.001) << after[0].description;
    EXPECT_NE(after[0].description.find(" dB, DC offset: "), std::string::npos);
    EXPECT_EQ(Sqlite(LibraryDatabase(box_), "SELECT COUNT(*) FROM normalize_queue"), "0");
}

// The results screen in its tempo mode lists the library's tracks; the
// switch of sox's 120 BPM click track queues it in the tempo worker, whose
// tempo is stored in plist_music_bpm and shown in the open screen's row.
TEST_F(AnalysisQueueRun, ATrackQueuedFromTheTempoScreenStoresItsTempo) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process results screen tests drive this");
    const std::string music = box_.root.File("tempo-music");
    std::filesystem::create_directories(music);
    const std::string path = music + "/clicks.flac";
    std::filesystem::copy_file(MakeClickTrack(box_, 120, 44100), path);
    ASSERT_EQ(
        RunFirstStartUntil(box_, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box_.Log());
    const std::string db = LibraryDatabase(box_);
    const std::string guid =
        Sqlite(db, "SELECT guid FROM plist_music_details WHERE filename = 'clicks.flac'");
    ASSERT_FALSE(guid.empty());
    ASSERT_EQ(Sqlite(db, "SELECT COUNT(*) FROM plist_music_bpm"), "0");

    const auto file = [this](const char* name) { return box_.root.File(name); };
    // The first row's switch at 480x800, as the gain screen has it.
    constexpr int kSwitchX = 437, kFirstSwitchY = 259;
    // Each switch waits for its track's own result, not the queue's first
    // "empty": the worker the tap makes may find its queue empty (and say
    // so) before the tap's job is in it.
    std::ostringstream s;
    s << "frames 30\ndialog NormalizeDialog::Show 1\nframes 60\ndump "
      << ScriptWord(file("tempo.txt")) << "\ntap " << kSwitchX << " " << kFirstSwitchY
      << "\nawait \"analysis: track " << LoggedTrackId(guid) << " tempo\"\nframes 30\ndump "
      << ScriptWord(file("tempo-measured.txt")) << "\n";
    const std::string steps = file("tempo-steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    ASSERT_TRUE(kt::RunCapture(
        HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script", steps,
                               "--run-ms", "60000", "--log", file("tempo.log")}),
        out, &err))
        << out << err;
    const std::string log = ReadWholeFile(file("tempo.log"));
    const std::vector<SShownRow> before = ShownRows(file("tempo.txt"), "NORMALIZE");
    ASSERT_EQ(before.size(), 1u) << ReadWholeFile(file("tempo.txt")) << log;
    EXPECT_EQ(before[0].switchX, kSwitchX);
    EXPECT_EQ(before[0].switchY, kFirstSwitchY);
    EXPECT_FALSE(before[0].on);
    EXPECT_NE(before[0].description.find("BPM: -"), std::string::npos) << before[0].description;

    EXPECT_EQ(Sqlite(db, "SELECT guid || ' ' || bpm FROM plist_music_bpm"), guid + " 120") << log;
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM bpm_analysis_queue"), "0");
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM normalize_queue"), "0");
    const std::vector<SShownRow> after = ShownRows(file("tempo-measured.txt"), "NORMALIZE");
    ASSERT_EQ(after.size(), 1u) << ReadWholeFile(file("tempo-measured.txt"));
    EXPECT_TRUE(after[0].on);
    EXPECT_NE(after[0].description.find("BPM: 120"), std::string::npos) << after[0].description;
}

// The results screen's switch turned off while its track is being measured
// removes the running job: its render stops (the log's outcome 1, a removed
// job), nothing is stored and the queue is empty.
TEST_F(AnalysisQueueRun, SwitchingOffTheMeasuredTrackStopsItsRender) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process results screen tests drive this");
    if (!ProgramOnPath("metaflac")) GTEST_SKIP() << "metaflac is needed";
    const std::string music = box_.root.File("music");
    std::filesystem::create_directories(music);
    const std::string path = music + "/01-long.flac";
    std::filesystem::rename(MakeLongTrack(box_, "long.flac", kLongMinutes), path);
    ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=ALBUM=Long One", "--set-tag=ARTIST=Tester",
                         "--set-tag=TITLE=Track 1", "--set-tag=TRACKNUMBER=1", path}));
    ASSERT_EQ(
        RunFirstStartUntil(box_, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box_.Log());
    // A render that ran to its end would log its silence as nothing to measure.
    SetLoudnessMode(box_, true);
    const std::string db = LibraryDatabase(box_);
    const std::string ids = Sqlite(
        db, "SELECT album || ' ' || guid FROM plist_music_details WHERE filename = '01-long.flac'");
    const size_t space = ids.find(' ');
    ASSERT_NE(space, std::string::npos) << ids;
    const std::string album = ids.substr(0, space);
    const std::string guid = LoggedTrackId(ids.substr(space + 1));
    AddPreset(box_, "900", "Album flat", "0", "5");
    Sqlite(db, "REPLACE INTO plist_album_eq (guid, preset_id) VALUES (" + album + ", 900)");

    // As the results screen's case reaches it: the preset's management by a
    // long press on its row, its Normalise row, the track's switch.
    constexpr int kPresetRowY = 660, kNormaliseX = 433, kNormaliseY = 579;
    constexpr int kSwitchX = 437, kFirstSwitchY = 259;
    const std::string results = box_.root.File("removal-results.txt");
    std::ostringstream s;
    s << "frames 30\ndialog EQPRST-LIST\nframes 60\n"
      << "down 240 " << kPresetRowY << "\nframes 80 1300\nup 240 " << kPresetRowY
      << "\nframes 60\nwheel 20\nframes 60\n"
      << "tap " << kNormaliseX << " " << kNormaliseY << "\nframes 60\ndump " << ScriptWord(results)
      << "\n"
      << "tap " << kSwitchX << " " << kFirstSwitchY << "\nawait \"analysis: track " << guid
      << " measuring\"\nframes 10\n"
      << "tap " << kSwitchX << " " << kFirstSwitchY << "\nawait \"analysis: track " << guid
      << " not measured\"\nframes 10\n";
    const std::string steps = box_.root.File("removal-steps.txt");
    WriteText(steps, s.str());
    const std::string logFile = box_.root.File("removal.log");
    std::string out, err;
    ASSERT_TRUE(
        kt::RunCapture(HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script",
                                              steps, "--run-ms", "60000", "--log", logFile}),
                       out, &err))
        << out << err << ReadWholeFile(logFile);
    const std::string log = ReadWholeFile(logFile);
    const std::vector<SShownRow> rows = ShownRows(results, "NORMALIZE");
    ASSERT_EQ(rows.size(), 1u) << ReadWholeFile(results) << log;
    EXPECT_EQ(rows[0].name, "Track 1");
    EXPECT_NE(log.find("analysis: track " + guid + " not measured (outcome 1)"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("analysis: track " + guid + ": no loudness"), std::string::npos) << log;
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM plist_music_dsp"), "0");
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM normalize_queue"), "0");
}

// A render killed with SIGKILL keeps its queue row and stores nothing; the
// next start renders the job again and stores its result, the queue then
// empty (sqlite3 on both sides of the kill).
TEST_F(AnalysisQueueRun, AKilledRenderKeepsItsRowAndTheNextStartFinishesIt) {
    KESTROV_SKIP_UNDER_SANITIZERS("the loudness case drives the same worker");
    SetLoudnessMode(box_, false);
    const std::string track = MakeLongTrack(box_, "long.flac", kLongMinutes);
    WriteQueue(box_, {{801, track, ""}});
    const std::string log = box_.root.File("killed.log");
    const std::string steps = box_.root.File("killed-steps.txt");
    WriteText(steps, "await \"analysis: queue empty\"\n");
    const pid_t pid =
        StartProgram(HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script",
                                            steps, "--run-ms", "60000", "--log", log}),
                     box_.Environment(), box_.cwd, box_.root.File("killed-out.txt"),
                     box_.root.File("killed-err.txt"));
    ASSERT_GT(pid, 0);
    const bool measuring = AwaitLogLine(log, "analysis: track 801 measuring", 30000);
    ::kill(pid, SIGKILL);
    const int status = WaitForProgram(pid);
    ASSERT_TRUE(measuring) << ReadWholeFile(log);
    ASSERT_TRUE(WIFSIGNALED(status)) << ReadWholeFile(log);
    EXPECT_EQ(ReadWholeFile(log).find("track 801 gain"), std::string::npos) << ReadWholeFile(log);
    const std::string db = LibraryDatabase(box_);
    EXPECT_EQ(Sqlite(db, "SELECT guid FROM normalize_queue"), "801");
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM plist_music_dsp"), "0");
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check"), "ok");

    const std::string again = RunQueue(box_, "after-kill");
    const std::map<int64_t, SStored> stored = StoredResults(box_);
    ASSERT_EQ(stored.count(801), 1u) << again;
    EXPECT_DOUBLE_EQ(stored.at(801).gain, 1.0);
    EXPECT_EQ(stored.at(801).data, "IsRMS:0;");
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM normalize_queue"), "0");
}

// A job on a network path while the network is away (the run in a network
// namespace of its own, where only loopback is) waits with its row kept;
// `net 1` lets it run. Until the player reads network shares such a render
// fails, so it stores nothing and its row goes.
TEST_F(AnalysisQueueRun, ANetworkJobWaitsForTheNetworkWithItsRowKept) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process worker tests park and release jobs");
    if (!ProgramOnPath("unshare") || !kt::Run({"unshare", "-rn", "true"}))
        GTEST_SKIP() << "a network namespace of the test's own (unshare -rn) is needed";
    SetLoudnessMode(box_, true);
    const std::string share = "smb://server/music/song.flac";
    WriteQueue(box_, {{811, share, ""}});
    const std::string log = box_.root.File("net.log");
    const std::string steps = box_.root.File("net-steps.txt");
    WriteText(steps,
              // The wait before `net 1` is the test's time to read the row.
              "await \"analysis: track 811 waits for the network\"\nframes 10 3000\n"
              "net 1\nawait \"analysis: track 811 not measured\"\n"
              "await \"analysis: queue empty\"\n");
    std::vector<std::string> argv = {"unshare", "-rn"};
    for (const std::string& a :
         HeadlessCommand(box_, {"--size", "480x800", "--audio", "null", "--script", steps,
                                "--run-ms", "60000", "--log", log}))
        argv.push_back(a);
    const pid_t pid = StartProgram(argv, box_.Environment(), box_.cwd,
                                   box_.root.File("net-out.txt"), box_.root.File("net-err.txt"));
    ASSERT_GT(pid, 0);
    const bool parked = AwaitLogLine(log, "waits for the network", 30000);
    const std::string db = LibraryDatabase(box_);
    const std::string row = Sqlite(db, "SELECT guid FROM normalize_queue");
    EXPECT_TRUE(parked) << ReadWholeFile(log);
    EXPECT_EQ(row, "811");
    const int status = WaitBounded(pid, 60000);
    const std::string text = ReadWholeFile(log);
    EXPECT_EQ(status, 0) << text;
    const size_t netOn = text.find("net 1");
    const size_t ran = text.find("analysis: track 811 measuring");
    ASSERT_NE(netOn, std::string::npos) << text;
    ASSERT_NE(ran, std::string::npos) << text;
    EXPECT_LT(text.find("waits for the network"), netOn);
    EXPECT_LT(netOn, ran);
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM normalize_queue"), "0");
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM plist_music_dsp"), "0");
}

}  // namespace analysis_queue_run
}  // namespace ovix::mp::host::testing
