// sfxplay end to end: files played through the engine into the file driver
// reproduce what the reference decoders give, byte for byte, and end where
// the sound ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using kestrov::testing::Bytes;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;

// The exit code of a shell command line (-1 when a signal ended it), with
// what it wrote to standard error when asked.
int ShellExitCode(const std::string& command, std::string* error = nullptr) {
    const std::string errors = ::testing::TempDir() + "sfxplay_stderr." + std::to_string(getpid());
    const int status = std::system((command + " > /dev/null 2> '" + errors + "'").c_str());
    if (error != nullptr) {
        const Bytes text = kestrov::testing::ReadFile(errors);
        error->assign(text.begin(), text.end());
    }
    std::remove(errors.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandLine(const std::vector<std::string>& args) {
    std::string command = "SFXPLAY_QUIET=1";
    for (const std::string& a : args) command += " '" + a + "'";
    return command;
}

int ExitCode(const std::vector<std::string>& args, std::string* error = nullptr) {
    return ShellExitCode(CommandLine(args), error);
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

// A 16-bit stereo 44.1 kHz WAV file of `seconds` of silence: a header and a
// data chunk left as a hole in the file, so a long one costs no writing.
bool WriteSilentWave(const std::string& path, uint32_t seconds) {
    const uint32_t data = seconds * 44100u * 4u;
    uint8_t head[44] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                        't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                        0x10, 0xB1, 2,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
    const uint32_t riff = data + 36;
    std::memcpy(head + 4, &riff, 4);  // little-endian host (x86-64, arm64)
    std::memcpy(head + 40, &data, 4);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                    ::ftruncate(fd, static_cast<off_t>(sizeof head) + data) == 0;
    return ::close(fd) == 0 && ok;
}

// Runs a program quietly and gives its exit code (-1 when it did not exit)
// and its peak resident memory in KiB.
int RunMeasured(const std::vector<std::string>& args, long& peak_kib) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("SFXPLAY_QUIET", "1", 1);
        // Under the address sanitizer, freed blocks wait in a quarantine that
        // fills with the run's length, not with what the program holds: the
        // peak then measures the run. Without quarantine it measures the
        // program (the variable means nothing to a plain build).
        const char* asan = ::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") +
                                    ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    peak_kib = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program under a file-size limit of `limit` bytes, with SIGXFSZ at
// its default action (which ends the process), and gives its exit code (-1
// when a signal ended it) and what it wrote to standard error (through a
// pipe, which the limit does not cover).
int RunWithFileSizeLimit(const std::vector<std::string>& args, rlim_t limit, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(pipe_fds[1], 2);
        ::setenv("SFXPLAY_QUIET", "1", 1);
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const struct rlimit size = {limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    error.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        error.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) error += "(ended by " + std::string(strsignal(WTERMSIG(status))) + ")";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Sfxplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkdir(out.c_str(), 0755), 0); }
    // Renders into the output folder, apart from the sources (a WAV source
    // would otherwise be its own output).
    std::string Render(const std::string& input, const std::string& format) {
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, "--format", format, input}), 0);
        return Rendered(input);
    }
    std::string Rendered(const std::string& input) const {
        const std::string name = input.substr(input.find_last_of('/') + 1);
        return out + "/" + name.substr(0, name.find_last_of('.')) + ".wav";
    }
    TempDir dir{"sfxplay"};
    const std::string out = dir.File("out");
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

TEST_F(Sfxplay, ThirtyTwoBitEngineKeepsIntegerSamples) {
    // The 32-bit build (as the player binds it with its 64-bit option off):
    // 16- and 24-bit WAV and FLAC at the output rate, no dither, come out as
    // sox decodes them, as integers of the source width and as 32-bit floats.
    const std::vector<std::string> f32 = {"-e", "floating-point", "-b", "32"};
    for (const char* bits : {"16", "24"}) {
        const std::string wav = dir.File(std::string("e32_") + bits + ".wav");
        const std::string flac = dir.File(std::string("e32_") + bits + ".flac");
        ASSERT_TRUE(
            kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", bits, wav,
                                   "synth", "0.61803", "sine", "440", "whitenoise", "gain", "-3"}));
        ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac, wav}));
        const std::string integer = std::string(bits) == "16" ? "s16" : "s24";
        for (const std::string& source : {wav, flac}) {
            for (const std::string& format : {integer, std::string("f32")}) {
                const std::string what = source + " as " + format + " (32-bit engine)";
                ASSERT_EQ(ExitCode({SFXPLAY_PATH, "--engine", "32", "--out", out, "--format",
                                    format, source}),
                          0)
                    << what;
                const std::string rendered = Rendered(source);
                EXPECT_EQ(Frames(rendered), Frames(source)) << what;
                ExpectRendered(Raw(source, format == "f32" ? f32 : std::vector<std::string>{}),
                               Raw(rendered), what);
            }
        }
    }
}

TEST_F(Sfxplay, ThirtyTwoBitEngineKeepsTheTop24BitsOf32BitSamples) {
    // A float of the 32-bit build holds 24 bits: each 32-bit sample arrives
    // rounded down to a multiple of 256, as s32 and as those values x 2^-31.
    const std::string source = dir.File("i32.wav");
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "32", source,
                               "synth", "0.4321", "sine", "440", "whitenoise", "gain", "-1"}));
    Bytes reference;
    ASSERT_TRUE(RunCapture({"sox", "-D", source, "-t", "s32", "-"}, reference));
    std::vector<int32_t> expected = kestrov::testing::AsVector<int32_t>(reference);
    ASSERT_FALSE(expected.empty());
    size_t moved = 0;
    for (int32_t& v : expected) {
        const int32_t down = static_cast<int32_t>(static_cast<uint32_t>(v) & ~0xFFu);
        moved += down != v;
        v = down;
    }
    ASSERT_GT(moved, expected.size() / 2);  // the source uses its low bits
    ASSERT_EQ(ExitCode({SFXPLAY_PATH, "--engine", "32", "--out", out, "--format", "s32", source}),
              0);
    EXPECT_TRUE(kestrov::testing::AsVector<int32_t>(Raw(Rendered(source))) == expected);
    ASSERT_EQ(ExitCode({SFXPLAY_PATH, "--engine", "32", "--out", out, "--format", "f32", source}),
              0);
    const std::vector<float> floats = kestrov::testing::AsVector<float>(Raw(Rendered(source)));
    ASSERT_EQ(floats.size(), expected.size());
    size_t bad = 0;
    for (size_t i = 0; i < floats.size(); ++i)
        bad += floats[i] != static_cast<float>(std::ldexp(static_cast<double>(expected[i]), -31));
    EXPECT_EQ(bad, 0u);
}

TEST_F(Sfxplay, ThirtyTwoBitEngineResamplesCloseToThe64BitOne) {
    // 44.1 to 48 kHz through both builds, as 64-bit floats. Both builds
    // place the outputs exactly; what is left is the 32-bit build's float
    // arithmetic: about -140 dB RMS (of full scale) on this signal at the
    // default quality and at the top one. The bound catches a position error
    // (one of 1e-4 samples alone gave -93 dB).
    const std::string source = dir.File("r441.flac");
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "24", source,
                               "synth", "0.5", "sine", "1000", "pinknoise", "gain", "-3"}));
    std::vector<double> renders[2];
    const char* engines[2] = {"64", "32"};
    for (int e = 0; e < 2; ++e) {
        const std::string folder = dir.File(std::string("rate") + engines[e]);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(ExitCode({SFXPLAY_PATH, "--engine", engines[e], "--out", folder, "--format",
                            "f64", "--rate", "48000", source}),
                  0)
            << engines[e];
        renders[e] = kestrov::testing::AsVector<double>(Raw(folder + "/r441.wav"));
    }
    ASSERT_FALSE(renders[0].empty());
    ASSERT_EQ(renders[0].size(), renders[1].size());
    double sum = 0;
    for (size_t i = 0; i < renders[0].size(); ++i) {
        const double d = renders[1][i] - renders[0][i];
        sum += d * d;
    }
    const double rms = std::sqrt(sum / static_cast<double>(renders[0].size()));
    EXPECT_LT(20 * std::log10(rms + 1e-300), -130.0);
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

// Six channels at very low output rates: the resampler's channels run a
// mix block's worth of source frames at a time (once woken per source frame
// or so, a 3-second file at 1 Hz did not finish in minutes). The file lasts
// as long as the sound, and at 100 Hz its tones come out as sox's rate
// conversion gives them.
TEST_F(Sfxplay, SixChannelsRenderAtVeryLowRates) {
    const std::string source = dir.File("low6.flac");
    ASSERT_TRUE(kestrov::testing::Run({"sox",  "-D",   "-n",   "-r",    "44100", "-c",   "6",
                                       "-b",   "24",   source, "synth", "3",     "sine", "5",
                                       "sine", "7",    "sine", "11",    "sine",  "13",   "sine",
                                       "17",   "sine", "19",   "gain",  "-3"}));
    for (const char* rate : {"1", "100"}) {
        if (std::string(rate) == "1" &&
            kestrov::testing::LeftOutUnderSanitizers(
                "1 Hz", "the 100 Hz render drives the same six channels' resampling"))
            continue;
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, "--format", "f32", "--rate", rate, source}),
                  0)
            << rate;
        EXPECT_EQ(Frames(Rendered(source)), 3 * std::atol(rate)) << rate;
    }
    const std::vector<float> rendered = kestrov::testing::AsVector<float>(Raw(Rendered(source)));
    Bytes reference;
    ASSERT_TRUE(RunCapture({"sox", "-D", source, "-t", "f32", "-", "rate", "100"}, reference));
    const std::vector<float> expected = kestrov::testing::AsVector<float>(reference);
    ASSERT_EQ(rendered.size(), 6u * 300);
    ASSERT_EQ(expected.size(), rendered.size());
    // Away from the ends, where the two converters' filters meet the edges of
    // the file differently.
    double worst = 0;
    for (size_t i = 6 * 30; i < 6 * 270; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(rendered[i]) - expected[i]));
    EXPECT_LT(worst, 2e-3);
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
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--engine", "16", "x.wav"}), 1);
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, dir.File("missing.wav")}), 2);
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("text.wav"), std::string("not audio")));
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, dir.File("text.wav")}), 5);
}

// --help is an answer, not a usage error: every option on standard output,
// exit 0, and nothing played or written for the words after it.
TEST_F(Sfxplay, HelpNamesEveryOptionAndPlaysNothing) {
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("text.wav"), std::string("not audio")));
    std::string text;
    ASSERT_TRUE(
        RunCapture({SFXPLAY_PATH, "--out", out, "--help", "--bogus", dir.File("text.wav")}, text));
    EXPECT_EQ(text.rfind("usage: sfxplay", 0), 0u) << text;
    for (const char* option :
         {"--out DIR", "--format", "--rate HZ", "--quality 0-6", "--engine", "--help"})
        EXPECT_NE(text.find(std::string("\n  ") + option), std::string::npos) << option;
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

TEST_F(Sfxplay, RateIsAWholeNumberInTheEngineRange) {
    const std::string source = dir.File("short.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16",
                                       source, "synth", "0.05", "sine", "440"}));
    // -5 once wrapped to 4294967291 Hz; junk after the digits was ignored.
    for (const char* rate : {"-5", "44100abc", "99999999999", "3072001", "0", "+8000"})
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, "--rate", rate, source}), 1)
            << "'" << rate << "'";
    for (const char* rate : {"1", "11025"})
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, "--rate", rate, source}), 0) << rate;
}

TEST_F(Sfxplay, UsageErrorsNameTheArgumentBeforeAnythingIsWritten) {
    // Each line would render the source if the wrong argument were taken
    // for something: it must stop at exit 1, saying which argument and why,
    // with the output folder left empty.
    const std::string source = dir.File("short.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16",
                                       source, "synth", "0.05", "sine", "440"}));
    const std::string quality = "is not a whole number from 0 to 6";
    const std::string rate = "is not a whole number from 1 to 3072000";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--quality", "abc", source}, "--quality: 'abc' " + quality},
        {{"--quality", "3x", source}, "--quality: '3x' " + quality},
        {{"--quality", "", source}, "--quality: '' " + quality},
        {{"--quality", "7", source}, "--quality: '7' " + quality},
        {{"--quality", "-1", source}, "--quality: '-1' " + quality},
        {{"--quality", " 3", source}, "--quality: ' 3' " + quality},
        {{"--quality", "4294967302", source}, "--quality: '4294967302' " + quality},
        {{"--rate", "", source}, "--rate: '' " + rate},
        {{"--rate", "48k", source}, "--rate: '48k' " + rate},
        {{"--format", "s12", source},
         "--format: 's12' is not one of s16, s24, s24in32, s32, f32, f64"},
        {{"--engine", "16", source}, "--engine: '16' is not 64 or 32"},
        {{"--volume", "3", source}, "unknown option '--volume'"},
        {{source, "--quality"}, "--quality needs a value"},
        {{}, "no file given"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {SFXPLAY_PATH, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        EXPECT_EQ(ExitCode(args, &error), 1) << c.says;
        EXPECT_NE(error.find("sfxplay: " + c.says + "\n"), std::string::npos) << error;
        EXPECT_NE(error.find("usage: sfxplay"), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::is_empty(out)) << c.says << ": something was written";
    }
    // An empty output folder name is refused too, rather than taken for none.
    std::string error;
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", "", source}, &error), 1);
    EXPECT_NE(error.find("sfxplay: --out: the folder name is empty\n"), std::string::npos) << error;
    // The range's ends render.
    for (const char* q : {"0", "6"}) {
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, "--rate", "11025", "--quality", q, source}),
                  0)
            << q;
        EXPECT_GT(Frames(Rendered(source)), 0) << q;
    }
}

TEST_F(Sfxplay, InputsThatCannotBePlayedSayWhy) {
    ASSERT_EQ(::mkdir(dir.File("folder.wav").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.wav").c_str(), 0644), 0);
    // An AU header whose channels times sample width wrap 32 bits once
    // divided by zero (SIGFPE).
    std::string au = std::string(".snd") + std::string("\0\0\0\x18\0\0\0\x40\0\0\0\x03", 12) +
                     std::string("\0\0\x1f\x40\x80\0\0\0", 8);
    au.resize(88, '\0');
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("wraps.au"), au));
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("locked.wav"), std::string("RIFF")));
    ASSERT_EQ(::chmod(dir.File("locked.wav").c_str(), 0), 0);
    struct Case {
        std::string path;
        int code;
        const char* says;
    };
    std::vector<Case> cases = {
        {dir.File("missing.wav"), 2, "no such file"},
        {dir.File("folder.wav"), 2, "is a directory"},
        {dir.File("pipe.wav"), 2, "not a regular file"},
        {dir.File("wraps.au"), 5, "not a format the engine can play"},
    };
    // Permissions do not hold for the superuser.
    if (::geteuid() != 0) cases.push_back({dir.File("locked.wav"), 2, "permission denied"});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, c.path}, &error), c.code) << c.path;
        EXPECT_NE(error.find(c.path + ": " + c.says), std::string::npos) << error;
    }
}

TEST_F(Sfxplay, OutputThatIsTheInputIsRefused) {
    const std::string source = dir.File("song.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "24",
                                       source, "synth", "0.05", "sine", "440"}));
    const Bytes original = kestrov::testing::ReadFile(source);
    // The same folder, and a link in another folder named as the output would be.
    const std::string other = dir.File("elsewhere");
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(source.c_str(), (other + "/song.wav").c_str()), 0);
    // Also the output of one input that is another input given later.
    const std::string flac = dir.File("elsewhere/first.flac");
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac, source}));
    ASSERT_EQ(::symlink(source.c_str(), (other + "/first.wav").c_str()), 0);
    const std::vector<std::vector<std::string>> runs = {
        {SFXPLAY_PATH, "--out", dir.path(), source},
        {SFXPLAY_PATH, "--out", other, source},
        {SFXPLAY_PATH, "--out", other, flac, other + "/first.wav"},
    };
    for (const auto& run : runs) {
        std::string error;
        EXPECT_EQ(ExitCode(run, &error), 6) << run[2];
        EXPECT_NE(error.find("the output would overwrite an input"), std::string::npos) << error;
        EXPECT_TRUE(kestrov::testing::ReadFile(source) == original) << run[2];
    }
}

TEST_F(Sfxplay, InputsOfOneNameAreRefusedBeforeAnyRender) {
    // song.wav and song.flac would both render into out/song.wav.
    const std::string wav = dir.File("song.wav");
    const std::string flac = dir.File("song.flac");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", wav,
                                       "synth", "0.05", "sine", "440"}));
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac, wav}));
    std::string error;
    EXPECT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, wav, flac}, &error), 6);
    EXPECT_NE(error.find(flac + ": the output would overwrite the output of " + wav),
              std::string::npos)
        << error;
    struct stat st {};
    EXPECT_NE(::stat(Rendered(wav).c_str(), &st), 0) << "nothing is rendered";
}

TEST_F(Sfxplay, WriteErrorsFailTheRenderAndLeaveNoFile) {
    const std::string source = dir.File("long.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                       source, "synth", "1", "sine", "440"}));
    const std::string full = dir.File("full");
    const std::string limited = dir.File("limited");
    const std::string signalled = dir.File("signalled");
    ASSERT_EQ(::mkdir(full.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(limited.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(signalled.c_str(), 0755), 0);
    // A full disk (the output is /dev/full), and a file-size limit of 32 KiB
    // (dash counts 512-byte blocks) with its signal ignored, so writes fail.
    // Under the same limit with the signal left at its default (which ends
    // the process), and under a limit that not even the header fits, the tool
    // ignores the signal itself: its writes fail the same way.
    ASSERT_EQ(::symlink("/dev/full", (full + "/long.wav").c_str()), 0);
    const struct {
        std::string command;
        std::string output;
        const char* says;
    } cases[] = {
        {CommandLine({SFXPLAY_PATH, "--out", full, source}), full + "/long.wav",
         "No space left on device"},
        {"ulimit -f 64; trap '' XFSZ; " + CommandLine({SFXPLAY_PATH, "--out", limited, source}),
         limited + "/long.wav", "File too large"},
        // An output folder that is not there, and one that is a file: the
        // output cannot even be opened, and the reason is the open's.
        {CommandLine({SFXPLAY_PATH, "--out", dir.File("absent"), source}),
         dir.File("absent") + "/long.wav", "No such file or directory"},
        {CommandLine({SFXPLAY_PATH, "--out", source, source}), source + "/long.wav",
         "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ShellExitCode(c.command, &error), 6) << c.command;
        EXPECT_NE(error.find("cannot write " + c.output + ": " + c.says), std::string::npos)
            << error;
        struct stat st {};
        EXPECT_NE(::lstat(c.output.c_str(), &st), 0) << c.output << " was left behind";
    }
    const std::string output = signalled + "/long.wav";
    for (const rlim_t limit : {rlim_t{32768}, rlim_t{0}}) {
        std::string error;
        EXPECT_EQ(RunWithFileSizeLimit({SFXPLAY_PATH, "--out", signalled, source}, limit, error), 6)
            << "limit " << limit << ": " << error;
        EXPECT_NE(error.find("cannot write " + output + ": File too large"), std::string::npos)
            << error;
        struct stat st {};
        EXPECT_NE(::lstat(output.c_str(), &st), 0) << output << " was left behind";
    }
}

TEST_F(Sfxplay, DefaultOutputKeepsTheSourceSamples) {
    // Without --format the output has the source's kind and width, so it is
    // bit-transparent: 24-bit stays 24-bit, float stays float, 16-bit stays 16-bit.
    const struct {
        const char* name;
        std::vector<std::string> sox_options;
        const char* bits;
        const char* encoding;
    } cases[] = {
        {"i24.wav", {"-b", "24"}, "24", "Signed Integer PCM"},
        {"f32.wav", {"-e", "floating-point", "-b", "32"}, "32", "Floating Point PCM"},
        {"f64.wav", {"-e", "floating-point", "-b", "64"}, "64", "Floating Point PCM"},
        {"i32.wav", {"-b", "32"}, "32", "Signed Integer PCM"},
        {"i24.flac", {"-b", "24"}, "24", "Signed Integer PCM"},
        {"i16.flac", {"-b", "16"}, "16", "Signed Integer PCM"},
    };
    for (const auto& c : cases) {
        const std::string source = dir.File(c.name);
        std::vector<std::string> args = {"sox", "-D", "-n", "-r", "44100", "-c", "2"};
        args.insert(args.end(), c.sox_options.begin(), c.sox_options.end());
        args.insert(args.end(),
                    {source, "synth", "0.3", "sine", "440", "whitenoise", "gain", "-3"});
        ASSERT_TRUE(kestrov::testing::Run(args)) << c.name;
        ASSERT_EQ(ExitCode({SFXPLAY_PATH, "--out", out, source}), 0) << c.name;
        const std::string rendered = Rendered(source);
        std::string bits, encoding;
        ASSERT_TRUE(RunCapture({"soxi", "-b", rendered}, bits));
        ASSERT_TRUE(RunCapture({"soxi", "-e", rendered}, encoding));
        EXPECT_EQ(bits, std::string(c.bits) + "\n") << c.name;
        EXPECT_EQ(encoding, std::string(c.encoding) + "\n") << c.name;
        ExpectRendered(Raw(source), Raw(rendered), c.name);
    }
}

TEST_F(Sfxplay, MemoryDoesNotGrowWithTheTrack) {
    // A track streams through the sound's buffers: two minutes take no more
    // memory than five seconds. Held whole, the long one's samples alone
    // would add 20 MiB.
    const std::string wav_short = dir.File("short.wav");
    const std::string wav_long = dir.File("long.wav");
    ASSERT_TRUE(WriteSilentWave(wav_short, 5));
    ASSERT_TRUE(WriteSilentWave(wav_long, 120));
    const std::string flac_short = dir.File("short.flac");
    const std::string flac_long = dir.File("long.flac");
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-0", "-o", flac_short, wav_short}));
    ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-0", "-o", flac_long, wav_long}));
    const struct {
        const std::string& short_track;
        const std::string& long_track;
    } cases[] = {{wav_short, wav_long}, {flac_short, flac_long}};
    for (const auto& c : cases) {
        long short_kib = 0, long_kib = 0;
        ASSERT_EQ(RunMeasured({SFXPLAY_PATH, "--out", out, c.short_track}, short_kib), 0);
        ASSERT_EQ(RunMeasured({SFXPLAY_PATH, "--out", out, c.long_track}, long_kib), 0);
        EXPECT_LT(long_kib - short_kib, 4 * 1024)
            << c.long_track << ": " << long_kib << " KiB against " << short_kib << " KiB";
        // The whole track was rendered.
        EXPECT_EQ(Frames(Rendered(c.long_track)), 120L * 44100) << c.long_track;
    }
}

TEST_F(Sfxplay, FfmpegLoadsOnlyForAFileItDecodes) {
    // FFmpeg and the hundred-odd libraries it brings cost a process tens of
    // milliseconds to load: the engine opens them with the first file that
    // needs them (AIFF plays through FFmpeg), never for a WAV. The dynamic
    // loader's log says which libraries each render loaded.
    const std::string wav = dir.File("in.wav");
    const std::string aiff = dir.File("in.aiff");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}));
    ASSERT_TRUE(kestrov::testing::Run({"sox", wav, aiff}));
    const struct {
        const std::string& input;
        bool loads_ffmpeg;
    } cases[] = {{wav, false}, {aiff, true}};
    for (const auto& c : cases) {
        const std::string log = dir.File("loader");
        ASSERT_EQ(ShellExitCode("LD_DEBUG=files LD_DEBUG_OUTPUT='" + log + "' " +
                                CommandLine({SFXPLAY_PATH, "--out", out, c.input})),
                  0)
            << c.input;
        EXPECT_EQ(Frames(Rendered(c.input)), 8820L) << c.input;
        // The log is written as <log>.<process id>.
        std::string loaded;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("loader.", 0) != 0) continue;
            const Bytes text = kestrov::testing::ReadFile(entry.path().string());
            loaded.append(text.begin(), text.end());
            std::filesystem::remove(entry.path());
        }
        ASSERT_FALSE(loaded.empty()) << "no loader log";
        EXPECT_EQ(loaded.find("libavcodec") != std::string::npos, c.loads_ffmpeg) << c.input;
    }
}

TEST_F(Sfxplay, PlayReportsXrunsAndRenderCpu) {
    // A sound card stands in: an ALSA configuration of this test's own whose
    // only listed device discards what it plays (the "null" device, which the
    // tool refuses, is hidden).
    const std::string home = dir.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(kestrov::testing::WriteFile(home + "/.asoundrc", std::string(R"(
pcm.!null { type null
            hint.show off }
pcm.kestrov_sink { type file
                   slave.pcm "null"
                   file "/dev/null"
                   format "raw"
                   hint { show on
                          description "Discards what it plays" } }
)")));
    const std::string source = dir.File("quiet.wav");
    ASSERT_TRUE(WriteSilentWave(source, 1));
    const std::string printed = dir.File("printed.txt");
    const std::string command = "HOME='" + home + "' " + CommandLine({SFXPLAY_PATH, source});
    const int status = std::system((command + " > '" + printed + "' 2>&1").c_str());
    const Bytes bytes = kestrov::testing::ReadFile(printed);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("sfxplay: xruns recovered: 0\n"), std::string::npos) << text;
    double mean = -1, worst = -1, period = -1;
    unsigned long periods = 0;
    const size_t at = text.find("sfxplay: render CPU per period:");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at,
                          "sfxplay: render CPU per period: mean %lf ms, worst %lf ms, of a %lf ms "
                          "period (%lu periods)",
                          &mean, &worst, &period, &periods),
              4)
        << text;
    // One second in periods of a few milliseconds; the worst is no less than the mean.
    EXPECT_GE(periods * period, 1000.0) << text;
    EXPECT_GT(period, 0.0);
    EXPECT_GE(worst, mean) << text;
    EXPECT_GE(mean, 0.0);
}

}  // namespace
