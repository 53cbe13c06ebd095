// The play controls' format panel on the real program: a music folder of one
// song made at test time (a 24-bit 96 kHz FLAC and a 16-bit 44.1 kHz WAV by
// sox, a 128 kbit/s MP3 by lame) plays under --headless, and the panel's four
// labels show what ffprobe reads from the same file: the bit depth, the
// sample rate, the bit rate (for FLAC, which ffprobe gives none, the stored
// stream's rate × channels × bits) and the format's badge. The picture of
// the panel is written beside the dump. A tap on the "more" button turns the
// panel to the output's format: the sample width, rate, channels and "PCM"
// of the WAV the file output writes, as soxi reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace format_panel_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// One song of the table: how it is made and the badge its container shows.
struct SSongCase {
    const char* name;
    const char* file;
    // sox's words after "-n": the format of the file sox writes.
    std::vector<std::string> sox;
    bool mp3;           // made from the sox WAV by lame at 128 kbit/s
    const char* badge;  // the container ffprobe names, as the panel names it
};

// The song whose run writes its output into a WAV and turns the panel to
// the output's format, and where the "more" button is at 480x800.
constexpr char kOutputCase[] = "Flac24At96k";
constexpr int kMoreX = 448, kMoreY = 758;

const SSongCase kSongs[] = {
    {"Flac24At96k", "hires.flac", {"-r", "96000", "-c", "2", "-b", "24"}, false, "FLAC"},
    {"Wav16At44k", "cd.wav", {"-r", "44100", "-c", "2", "-b", "16"}, false, "WAV"},
    {"Mp3At128k", "talk.mp3", {"-r", "44100", "-c", "2", "-b", "16"}, true, "MPEG"},
};

// ffprobe's fields of the file's audio stream ("key=value" lines).
std::map<std::string, std::string> ProbeStream(const std::string& file) {
    std::string out;
    kt::RunCapture(
        {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=sample_rate,channels,sample_fmt,bits_per_raw_sample,bits_per_sample,bit_rate",
         "-of", "default=noprint_wrappers=1", file},
        out);
    std::map<std::string, std::string> fields;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// A number of ffprobe's, 0 for "N/A" or none.
uint64_t ProbeNumber(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto at = fields.find(key);
    if (at == fields.end() || at->second.empty() || at->second == "N/A") return 0;
    return std::stoull(at->second);
}

// A value in a unit a thousand times `small`: whole when it is, else with
// its tenth ("96 kHz", "44.1 kHz"), below a thousand in `small` itself.
std::string InThousands(uint64_t value, const char* small, const char* large) {
    if (value < 1000) return std::to_string(value) + " " + small;
    const uint64_t tenths = (value * 10 + 500) / 1000;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " " + large;
}

// The sum of a "#RRGGBB" colour's channels, -1 for none.
int Brightness(const std::string& colour) {
    if (colour.size() != 7) return -1;
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += std::stoi(colour.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
    return sum;
}

// The panel's texts the run dumped, by label.
struct SPanelTexts {
    std::string bits, rate, bitrate, format;
};

class FormatPanelRun : public ::testing::Test {
protected:
    struct SRun {
        std::unique_ptr<ProgramSandbox> box;
        std::string song;  // empty when the tools failed
        SSideRun command;
        bool exited_ok = false;
        std::string File(const std::string& name) const { return box->root.File(name); }
    };

    // Every song plays in its own sandbox, side by side: the run dumps the
    // screen once the song plays and the screen is at rest, and shoots it.
    static void SetUpTestSuite() {
        std::vector<SSideRun> commands;
        for (const SSongCase& c : kSongs) {
            SRun& run = runs_[c.name];
            run.box = std::make_unique<ProgramSandbox>(std::string("format-panel-") + c.name);
            const std::string music = run.File("music");
            fs::create_directories(music);
            const std::string song = music + "/" + c.file;
            const std::string wav = c.mp3 ? run.File("source.wav") : song;
            std::vector<std::string> sox = {"sox", "-n"};
            sox.insert(sox.end(), c.sox.begin(), c.sox.end());
            sox.insert(sox.end(), {wav, "synth", "20", "sine", "440", "vol", "0.2"});
            bool made = kt::Run(sox);
            if (made && c.mp3) made = kt::Run({"lame", "--quiet", "--cbr", "-b", "128", wav, song});
            if (!made) continue;
            run.song = song;
            const std::string steps = run.File("steps.txt");
            const bool output = std::string(c.name) == kOutputCase;
            // The play controls are up on the artwork page, a page to the
            // left of the display page; they slide in by the clock, and the
            // log says when they are in place.
            std::string script =
                "await \"now playing: state 1\"\ndump " + ScriptWord(run.File("settle.txt")) +
                "\n" + ScriptDrag(60, 420, kHandOverFrames) +
                "await \"play controls: in place\"\ndump " + ScriptWord(run.File("panel.txt")) +
                "\nshot " + ScriptWord(run.File("panel.png")) + "\n";
            if (output)
                script += "tap " + std::to_string(kMoreX) + " " + std::to_string(kMoreY) +
                          "\ndump " + ScriptWord(run.File("output-panel.txt")) + "\n";
            WriteText(steps, script);
            const std::string audio = output ? "file:" + run.File("out.wav") : "null";
            run.command = {
                HeadlessCommand(*run.box, {"--size", "480x800", "--audio", audio, "--script", steps,
                                           "--run-ms", std::to_string(kScriptRunBudgetMs), "--log",
                                           run.box->Log(), "--music", music}),
                run.File("output.txt")};
            commands.push_back(run.command);
        }
        const std::vector<bool> exited = RunSideBySide(commands);
        size_t next = 0;
        for (const SSongCase& c : kSongs) {
            SRun& run = runs_[c.name];
            if (!run.song.empty()) run.exited_ok = exited[next++];
        }
    }
    static void TearDownTestSuite() { runs_.clear(); }

    static const SRun& Run(const std::string& name) { return runs_[name]; }

    static SPanelTexts PanelTexts(const std::vector<SDumpedObject>& tree) {
        auto text = [&](const char* label) {
            const int at = FindObject(tree, label);
            return at >= 0 ? tree[static_cast<size_t>(at)].text : std::string("(no label)");
        };
        return {text("Lbl[BITS]"), text("Lbl[FREQ-HZ]"), text("Lbl[BITRATE]"), text("Lbl[FORMAT]")};
    }

private:
    static std::map<std::string, SRun> runs_;
};
std::map<std::string, FormatPanelRun::SRun> FormatPanelRun::runs_;

TEST_F(FormatPanelRun, ThePanelShowsWhatFfprobeReadsFromThePlayingSong) {
    for (const SSongCase& c : kSongs) {
        SCOPED_TRACE(c.name);
        const SRun& run = Run(c.name);
        ASSERT_FALSE(run.song.empty()) << "sox or lame failed";
        ASSERT_TRUE(run.exited_ok)
            << ReadWholeFile(run.command.output) << ReadWholeFile(run.box->Log());
        const std::map<std::string, std::string> probe = ProbeStream(run.song);
        const uint64_t rate = ProbeNumber(probe, "sample_rate");
        const uint64_t channels = ProbeNumber(probe, "channels");
        uint64_t bits = ProbeNumber(probe, "bits_per_raw_sample");
        if (bits == 0) bits = ProbeNumber(probe, "bits_per_sample");
        uint64_t bitRate = ProbeNumber(probe, "bit_rate");
        if (bitRate == 0) bitRate = rate * channels * bits;
        ASSERT_NE(rate, 0u) << run.song;
        ASSERT_NE(bitRate, 0u) << run.song;

        const std::string dump = run.File("panel.txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        const int panel = FindObject(tree, "Lyr[FMT]");
        ASSERT_GE(panel, 0) << ReadWholeFile(dump);
        EXPECT_TRUE(VisibleChain(tree, panel));
        const SPanelTexts shown = PanelTexts(tree);
        EXPECT_EQ(shown.rate, InThousands(rate, "Hz", "kHz"));
        EXPECT_EQ(shown.bitrate, InThousands(bitRate / 1000, "kbps", "Mbps"));
        EXPECT_EQ(shown.format, c.badge);
        // An MP3 has no sample width of its own (ffprobe gives none): the
        // panel shows the samples it decodes to, 32-bit floats as ffprobe's
        // sample format says.
        if (bits != 0) {
            EXPECT_EQ(shown.bits, std::to_string(bits) + "-bit");
        } else {
            ASSERT_EQ(probe.at("sample_fmt").rfind("flt", 0), 0u) << probe.at("sample_fmt");
            EXPECT_EQ(shown.bits, "32-bit fp");
        }
        // The picture draws each label's text over the panel: its box is
        // lighter than the panel's background in the gap beside it.
        const std::string shot = run.File("panel.png");
        for (const char* label : {"Lbl[BITS]", "Lbl[FREQ-HZ]", "Lbl[BITRATE]", "Lbl[FORMAT]"}) {
            SCOPED_TRACE(label);
            const int at = FindObject(tree, label, true);
            ASSERT_GE(at, 0);
            const int* b = tree[static_cast<size_t>(at)].box;
            const int gap[4] = {b[0] - 12, b[1], b[0] - 2, b[3]};
            EXPECT_GE(Brightness(RegionColour(shot, b, 0)),
                      Brightness(RegionColour(shot, gap, 0)) + 8)
                << RegionColour(shot, b, 0) << " beside " << RegionColour(shot, gap, 0);
        }
    }
}

// soxi's answer for a WAV: -r the rate, -c the channels, -b the sample
// width, -e the encoding.
std::string Soxi(const std::string& option, const std::string& wav) {
    std::string out;
    kt::RunCapture({"soxi", option, wav}, out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST_F(FormatPanelRun, TheMoreButtonTurnsThePanelToTheFormatTheOutputWrites) {
    const SRun& run = Run(kOutputCase);
    ASSERT_FALSE(run.song.empty()) << "sox failed";
    ASSERT_TRUE(run.exited_ok) << ReadWholeFile(run.command.output)
                               << ReadWholeFile(run.box->Log());
    const std::string wav = run.File("out.wav");
    const uint64_t rate = std::stoull(Soxi("-r", wav));
    const std::string encoding = Soxi("-e", wav);
    const std::string channels = Soxi("-c", wav);
    ASSERT_EQ(channels, "2") << wav;
    const std::string dump = run.File("output-panel.txt");
    const SPanelTexts shown = PanelTexts(ReadObjectTree(dump));
    const std::string width = Soxi("-b", wav) + "-bit";
    EXPECT_EQ(shown.bits, encoding == "Floating Point PCM" ? width + " fp" : width)
        << encoding << "\n"
        << ReadWholeFile(dump);
    EXPECT_EQ(shown.rate, InThousands(rate, "Hz", "kHz"));
    EXPECT_EQ(shown.bitrate, "STEREO");
    EXPECT_EQ(shown.format, "PCM");
}

}  // namespace format_panel_run
}  // namespace ovix::mp::host::testing
