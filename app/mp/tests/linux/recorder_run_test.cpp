// The recorder in the real program, headless, over ALSA: the test HOME's
// .asoundrc gives a hinted capture device whose samples come from a file
// sox made (48 kHz stereo 16-bit, a tone then noise), read by ALSA's file
// plugin over the null device. The settings rows, written with sqlite3
// before the start, choose that device, 48 kHz and 16 bits, a name prefix
// with ':', ';' and '%' and an artist. Under one frozen faketime second the
// record command starts and the stop ends recordings: the WAV and FLAC files
// hold the input's samples bit for bit (sox, flac -d), a second start and the
// start after an interruption get "_2" and "_3" instead of replacing the
// first, the library lists them under the "Recordings" source (sqlite3), the
// tags are the recording's (mutagen), Vorbis, Speex and MP3 files are what
// ffprobe and sox say they should be, the rows come back unchanged after the
// runs (a Speex quality of 7.5 among them), and a Recordings folder that
// cannot be made fails twice with "REC_FAILED" and then records once it can.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace recorder_run {

namespace kt = kestrov::testing;
namespace fs = std::filesystem;

constexpr char kFrozenAt[] = "2027-01-01 00:00:00";
constexpr int kRecorderRunMs = 40000;

class RecorderRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "flac", "ffprobe", "ffmpeg", "faketime", "sqlite3"})
            if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is needed";
        ASSERT_TRUE(box.root.ok());
        // One second of a 440 Hz tone, then three of noise, both near -9 dBFS.
        input = box.root.File("input.raw");
        ASSERT_TRUE(
            kt::Run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed",
                     box.root.File("tone.wav"), "synth", "1", "sine", "440", "vol", "0.5"}));
        ASSERT_TRUE(
            kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed",
                     box.root.File("noise.wav"), "synth", "3", "whitenoise", "vol", "0.6"}));
        ASSERT_TRUE(kt::Run(
            {"sox", box.root.File("tone.wav"), box.root.File("noise.wav"), "-t", "raw", input}));
        // The file plugin reads its input file in the format it is asked
        // for; the plug above it asks for the file's own 16 bits.
        WriteText(box.home + "/.asoundrc",
                  "pcm.!default { type null }\n"
                  "pcm.micraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                  " infile \"" +
                      input +
                      "\"\n format raw\n}\n"
                      "pcm.micfile {\n type plug\n slave { pcm \"micraw\" format S16_LE }\n"
                      " hint { show on description \"Test Mic\" }\n}\n");
        ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
        // The recorder names each input with the id its row stores.
        const std::string log = ReadWholeFile(box.Log());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            log, m, std::regex("recorder: input \"Test Mic \\(micfile\\)\" id (-?[0-9]+)")))
            << log;
        deviceId = m[1];
        db = box.LibraryFolder() + "/kestrovpx.db";
        recordings = box.root.File("data") + "/kestrovpx/Documents/Recordings";
    }

    std::string RecorderRow(const char* format) const {
        return std::string("Format:") + format + ";Device:" + deviceId +
               ";OutFreq:48000;OutSrc:0;OutChMask:3;OutChMux:4294967295;"
               "NamePrefix:Mic%3A1%3B%25;TagAlbum:;TagArtist:Tester;";
    }
    void WriteRows(const char* format) const {
        const std::string formats =
            "{\"flac\":{\"bits\":16},\"speex\":{\"quality\":7.5},"
            "\"wav\":{\"bits\":16,\"sample_type\":0}}";
        Sqlite(db, "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER',1,'" +
                       RecorderRow(format) +
                       "');"
                       "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER_FORMATS',1,'" +
                       formats + "');");
    }

    // A headless run under the frozen second; its log.
    std::string Run(const std::string& name, const std::string& steps,
                    const std::vector<std::string>& extra = {}) const {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        std::vector<std::string> argv = HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + box.root.File(name + ".wav"),
                  "--script", script, "--run-ms", std::to_string(kRecorderRunMs), "--resources",
                  box.resources, "--log", box.Log()});
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto program = std::find(argv.begin(), argv.end(), std::string(KESTROVPX_PROGRAM));
        const std::vector<std::string> wrap = {"TZ=UTC", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                               "faketime", "-f", kFrozenAt};
        argv.insert(program, wrap.begin(), wrap.end());
        fs::remove(box.Log());
        EXPECT_TRUE(kt::Run(argv));
        return ReadWholeFile(box.Log());
    }

    // The file name date(1) gives the frozen second, with `suffix` and `ext`.
    std::string NameAt(const std::string& suffix, const std::string& ext) const {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"env", "TZ=UTC", "faketime", "-f", kFrozenAt, "date",
                                    "+Mic_1;%%_[%d-%m-%Y]_[%H_%M_%S]" + suffix + "." + ext},
                                   out));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The 16-bit samples of a recording equal the input's from the first
    // captured sample on (found by search) for as long as both last; the
    // frames compared.
    size_t CompareWithInput(const std::string& raw) const {
        const std::vector<int16_t> in = kt::AsVector<int16_t>(kt::ReadFile(input));
        const std::vector<int16_t> got = kt::AsVector<int16_t>(kt::ReadFile(raw));
        constexpr size_t kKey = 1024;
        if (got.size() < kKey || in.size() < kKey) return 0;
        for (size_t at = 0; at + kKey <= in.size(); at += 2) {
            if (!std::equal(got.begin(), got.begin() + kKey, in.begin() + static_cast<long>(at)))
                continue;
            const size_t n = std::min(got.size(), in.size() - at);
            return std::equal(got.begin(), got.begin() + static_cast<long>(n),
                              in.begin() + static_cast<long>(at))
                       ? n / 2
                       : 0;
        }
        return 0;
    }

    std::string Probe(const std::string& file, const std::string& entries) const {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                    "-show_entries", entries, "-of", "default=nw=1", file},
                                   out));
        return out;
    }

    ProgramSandbox box{"recorder-run"};
    std::string input;
    std::string deviceId;
    std::string db;
    std::string recordings;
};

constexpr char kRecordOnce[] =
    "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\n"
    "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n";

TEST_F(RecorderRun, WavFilesHoldTheInputAndTheLibraryListsThem) {
    WriteRows("FMT<wav>");
    // A start, a stop and a second start within the second, then an
    // interruption that ends it and whose end starts the third.
    const std::string log =
        Run("wav",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 60\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\ncmd 41 0 0 0 0\nframes 60\n"
            "interrupt begin\nawait \"recorder: recorded\"\nframes 10\n"
            "interrupt end resume\nawait \"recorder: recording\"\nframes 60\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 120\n");
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    for (const std::string suffix : {"", "_2", "_3"}) {
        SCOPED_TRACE(suffix);
        const std::string file = recordings + "/" + NameAt(suffix, "wav");
        ASSERT_TRUE(fs::exists(file)) << log;
        EXPECT_EQ(Probe(file, "stream=codec_name,sample_rate,channels"),
                  "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
        const std::string raw = box.root.File("wav" + suffix + ".raw");
        ASSERT_TRUE(kt::Run({"sox", file, "-t", "raw", raw}));
        // At least half a second of the input, each file complete, and no
        // more than the run can have captured in real time.
        EXPECT_GT(CompareWithInput(raw), 24000u);
        std::string seconds;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-D", file}, seconds));
        EXPECT_LT(std::stod(seconds), 10.0);
    }
    // The library imported the three under the "Recordings" source.
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist"), "Recordings");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level"), "idoc://Recordings")
        << Sqlite(db, "SELECT * FROM plist_directory_top_level");
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*), min(title) FROM plist_music_details "
                     "WHERE filename LIKE 'Mic_1;%'"),
              "3|Mic:1;% 01.01.2027 00:00:00");
    // The rows come back as they were written, the source the recordings went to added.
    std::string row = RecorderRow("FMT<wav>");
    row.replace(row.find("OutSrc:0"), 8, "OutSrc:1");
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER'"), row);
    const std::string formats =
        Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER_FORMATS'");
    const std::string json = box.root.File("formats.json");
    WriteText(json, formats);
    std::string pretty;
    EXPECT_TRUE(kt::RunCapture({kPython, "-m", "json.tool", json}, pretty)) << formats;
    std::string speex;
    EXPECT_TRUE(kt::RunCapture(
        {kPython, "-c",
         "import json,sys;d=json.load(open(sys.argv[1]));print(d['speex']['quality'],"
         "d['wav']['bits'],d['wav']['sample_type'],d['flac']['bits'])",
         json},
        speex));
    EXPECT_EQ(speex, "7.5 16 0 16\n");
}

TEST_F(RecorderRun, FlacHoldsTheInputAndTheRecordingsTags) {
    WriteRows("FMT<flac>");
    const std::string log = Run("flac", kRecordOnce);
    const std::string file = recordings + "/" + NameAt("", "flac");
    ASSERT_TRUE(fs::exists(file)) << log;
    const std::string raw = box.root.File("flac.raw");
    ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                         "--sign=signed", "-o", raw, file}));
    EXPECT_GT(CompareWithInput(raw), 24000u);
    std::string tags;
    ASSERT_TRUE(kt::RunCapture(
        {kPython, "-c",
         "import sys,mutagen;f=mutagen.File(sys.argv[1]);"
         "[print(k+'='+repr(f[k][0])) for k in ('title','album','artist','date','description')]",
         file},
        tags));
    std::string date;
    ASSERT_TRUE(kt::RunCapture(
        {"env", "TZ=UTC", "faketime", "-f", kFrozenAt, "date", "+%d.%m.%Y %H:%M:%S"}, date));
    date.pop_back();
    EXPECT_EQ(tags, "title='Mic:1;% " + date +
                        "'\nalbum='Recordings'\nartist='Tester'\n"
                        "date='2027'\ndescription='" +
                        date + "\\nKestrov Audio Recorder'\n");
}

TEST_F(RecorderRun, LossyFilesAreWhatTheirEncodersSay) {
    if (kt::LeftOutUnderSanitizers("the lossy recordings",
                                   "their encoders run in the engine's own tests"))
        return;
    const struct {
        const char* format;
        const char* extension;
        const char* codec;
    } cases[] = {
        {"FMT<vorbis>", "ogg", "vorbis"},
        {"FMT<speex>", "spx", "speex"},
        {"FMT<mpeg>", "mp3", "mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        WriteRows(c.format);
        const std::string log = Run(c.extension, kRecordOnce);
        const std::string file = recordings + "/" + NameAt("", c.extension);
        ASSERT_TRUE(fs::exists(file)) << log;
        const std::string probed = Probe(file, "stream=codec_name,sample_rate,channels");
        EXPECT_NE(probed.find(std::string("codec_name=") + c.codec + "\n"), std::string::npos)
            << probed;
        EXPECT_NE(probed.find("channels=2\n"), std::string::npos) << probed;
        // The level against the input's over as long a span.
        const std::string decoded = box.root.File(std::string(c.extension) + ".wav");
        ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-y", "-i", file, "-ar", "48000", "-c:a",
                             "pcm_s16le", decoded}));
        std::string length;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-D", decoded}, length));
        // sox's RMS level of its input with `effects` after the null output.
        auto rms = [](const std::vector<std::string>& in, const std::string& effects) -> double {
            std::string line = "sox";
            for (const std::string& w : in) line += " '" + w + "'";
            std::string out;
            if (!kt::RunCapture({"sh", "-c", line + " -n " + effects + " stats 2>&1"}, out))
                return NAN;
            const size_t at = out.find("RMS lev dB");
            return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + 10, nullptr);
        };
        // Over the tone (the noise's top octave is beyond a speech codec):
        // the file's level against the input's.
        ASSERT_GT(std::stod(length), 0.9) << log;
        const double got = rms({decoded}, "trim 0.1 0.7");
        const double want =
            rms({"-t", "raw", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed", input},
                "trim 0.1 0.7");
        EXPECT_NEAR(got, want, 0.5) << log;
        fs::remove(file);
    }
}

TEST_F(RecorderRun, AFolderThatCannotBeMadeFailsUntilItCan) {
    WriteRows("FMT<flac>");
    // A file where the Recordings folder would be: two starts fail; once
    // the file is gone the next start records.
    fs::create_directories(fs::path(recordings).parent_path());
    WriteText(recordings, "not a folder\n");
    const std::string documents = fs::path(recordings).parent_path().string();
    const std::string log =
        Run("blocked",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: REC_FAILED\"\ncmd 41 0 0 0 0\n"
            "await \"recorder: REC_FAILED\"\nuimsg IO_EXT_DELETE_FILE " +
                recordings +
                "\nframes 10\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 60\n"
                "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n",
            {"--grant", documents});
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    const size_t first = log.find("recorder: REC_FAILED");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("recorder: REC_FAILED", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("ui message REC_FAILED"), std::string::npos) << log;
    const std::string file = recordings + "/" + NameAt("", "flac");
    ASSERT_TRUE(fs::exists(file)) << log;
    const std::string raw = box.root.File("after.raw");
    ASSERT_TRUE(kt::Run({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                         "--sign=signed", "-o", raw, file}));
    EXPECT_GT(CompareWithInput(raw), 24000u);
}

}  // namespace recorder_run
}  // namespace ovix::mp::host::testing
