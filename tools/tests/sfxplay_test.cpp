// sfxplay end to end: files played through the engine into the file driver
// reproduce what the reference decoders give, byte for byte, and end where
// the sound ends.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using kestrov::testing::Bytes;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;

int ExitCode(const std::vector<std::string>& args) {
    std::string command = "SFXPLAY_QUIET=1";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The rendered samples are the expected ones, with nothing after them.
void ExpectRendered(const Bytes& expected, const Bytes& rendered, const std::string& what) {
    ASSERT_FALSE(expected.empty()) << what;
    ASSERT_EQ(rendered.size(), expected.size()) << what;
    EXPECT_TRUE(expected == rendered) << what;
}

Bytes Raw(const std::string& path, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"sox", "-D", path};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-t", "raw", "-"});
    Bytes out;
    EXPECT_TRUE(RunCapture(args, out)) << path;
    return out;
}

// The frame count soxi reads from a file's header.
long Frames(const std::string& path) {
    std::string text;
    if (!RunCapture({"soxi", "-s", path}, text)) return -1;
    return std::strtol(text.c_str(), nullptr, 10);
}

class Sfxplay : public ::testing::Test {
protected:
    std::string Render(const std::string& input, const std::string& format) {
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", dir.path(), "--format", format, input}), 0);
        const std::string name = input.substr(input.find_last_of('/') + 1);
        return dir.File(name.substr(0, name.find_last_of('.')) + ".wav");
    }
    TempDir dir{"sfxplay"};
};

TEST_F(Sfxplay, PcmAtTheOutputRateIsBitExact) {
    // 16-bit and 24-bit stereo noise and tones at 44.1 kHz, no dither anywhere.
    const struct {
        const char* bits;
        const char* format;
    } cases[] = {{"16", "s16"}, {"24", "s24"}};
    for (const auto& c : cases) {
        const std::string source = dir.File(std::string("in") + c.bits + ".wav");
        ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b",
                                           c.bits, source, "synth", "1.5", "sine", "440",
                                           "whitenoise", "gain", "-3"}));
        ExpectRendered(Raw(source), Raw(Render(source, c.format)), c.bits);
    }
}

TEST_F(Sfxplay, RenderedFileEndsWithTheSound) {
    // Lengths that fill no whole mix block; WAV and FLAC sources; integer
    // output at the source's own width (the engine truncates when it narrows,
    // sox rounds) and float output, against sox's decode of the source.
    const std::string wav = dir.File("tone.wav");
    const std::string flac = dir.File("song.flac");
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                               "synth", "1.23457", "sine", "440", "pinknoise", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "24",
                                       dir.File("mono.wav"), "synth", "0.77771", "sine", "300",
                                       "gain", "-3"}));
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac, dir.File("mono.wav")}));
    const std::vector<std::string> f32 = {"-e", "floating-point", "-b", "32"};
    const struct {
        const std::string& source;
        const char* format;
        std::vector<std::string> sox_options;
    } cases[] = {{wav, "s16", {}}, {wav, "f32", f32}, {flac, "s24", {}}, {flac, "f32", f32}};
    for (const auto& c : cases) {
        const std::string what = c.source + " as " + c.format;
        const std::string rendered = Render(c.source, c.format);
        EXPECT_EQ(Frames(rendered), Frames(c.source)) << what;
        ExpectRendered(Raw(c.source, c.sox_options), Raw(rendered), what);
    }
}

TEST_F(Sfxplay, ResampledFileLastsAsLongAsTheSound) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{"44100", "48000"}, {"48000", "44100"}, {"44100", "96000"}};
    for (const auto& c : cases) {
        const std::string source = dir.File(std::string("at") + c.from + ".flac");
        ASSERT_TRUE(
            kestrov::testing::Run({"sox", "-D", "-n", "-r", c.from, "-c", "2", "-b", "16", source,
                                   "synth", "0.91234", "sine", "1000", "gain", "-6"}));
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", dir.path(), "--format", "f32", "--rate", c.to,
                            source}),
                  0);
        const std::string rendered = source.substr(0, source.size() - 5) + ".wav";
        const double expected =
            std::round(static_cast<double>(Frames(source)) * std::atof(c.to) / std::atof(c.from));
        EXPECT_NEAR(static_cast<double>(Frames(rendered)), expected, 2.0) << c.from << "->" << c.to;
    }
}

TEST_F(Sfxplay, FlacPlaysAsFlacDecodesIt) {
    const std::string wav = dir.File("src.wav");
    const std::string flac = dir.File("song.flac");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "24", wav,
                                       "synth", "1", "sine", "1000", "pinknoise", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac, wav}));
    Bytes decoded;
    ASSERT_TRUE(RunCapture(
        {"flac", "-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=signed", flac},
        decoded));
    ExpectRendered(decoded, Raw(Render(flac, "s24")), "flac");
}

TEST_F(Sfxplay, Mp3PlaysAsMpg123DecodesIt) {
    const std::string wav = dir.File("src.wav");
    const std::string mp3 = dir.File("song.mp3");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                       "synth", "1", "sine", "500", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"lame", "--quiet", "-b", "192", wav, mp3}));
    Bytes reference;
    ASSERT_TRUE(RunCapture({"mpg123", "-q", "-e", "f32", "-s", mp3}, reference));
    const std::vector<float> expected = kestrov::testing::AsVector<float>(reference);
    const std::vector<float> rendered = kestrov::testing::AsVector<float>(Raw(Render(mp3, "f32")));
    // Gapless trimming delivers exactly the encoded frames; the decoders agree
    // to within the rounding of their output stages.
    ASSERT_EQ(rendered.size(), expected.size());
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(rendered[i]) - expected[i]));
    EXPECT_LE(worst, 1.5 / 32768);
}

TEST_F(Sfxplay, ClearExitCodes) {
    EXPECT_EQ(ExitCode({SFXPLAY_PATH}), 1);
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--format", "s12", "x.wav"}), 1);
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", dir.path(), dir.File("missing.wav")}), 2);
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("text.wav"), std::string("not audio")));
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", dir.path(), dir.File("text.wav")}), 5);
}

}  // namespace
