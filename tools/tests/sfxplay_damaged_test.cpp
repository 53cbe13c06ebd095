// Damaged media through sfxplay, as a user meets them: every file either
// plays into a WAV whose header tells its length, or is refused with a
// failing exit and no WAV at all; the process is never killed by a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using kestrov::testing::Bytes;
using kestrov::testing::TempDir;

// How sfxplay ended: its exit code, or -1 when a signal ended it.
int Play(const std::string& input, const std::string& out) {
    const std::string command = "SFXPLAY_QUIET=1 '" + std::string(SFXPLAY_PATH) + "' --out '" +
                                out + "' '" + input + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// sox's frame count of a WAV file, read from its header, and the bytes those
// frames take; -1 when sox cannot read it.
long SoxFrames(const std::string& wav) {
    std::string text;
    if (!kestrov::testing::RunCapture({"soxi", "-s", wav}, text)) return -1;
    return std::strtol(text.c_str(), nullptr, 10);
}

// The rendered WAV of `input`, if any, is whole: sox reads it, and its header
// gives as many frames as the file holds.
void ExpectOutcome(int code, const std::string& rendered, const std::string& what) {
    ASSERT_NE(code, -1) << what << ": killed by a signal";
    if (code != 0) {
        EXPECT_FALSE(std::filesystem::exists(rendered)) << what << ": a refused file left a WAV";
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(rendered)) << what;
    const long frames = SoxFrames(rendered);
    ASSERT_GE(frames, 0) << what;
    std::string channels, bits;
    ASSERT_TRUE(kestrov::testing::RunCapture({"soxi", "-c", rendered}, channels));
    ASSERT_TRUE(kestrov::testing::RunCapture({"soxi", "-b", rendered}, bits));
    const uintmax_t data =
        static_cast<uintmax_t>(frames) * std::stoul(channels) * std::stoul(bits) / 8;
    const uintmax_t size = std::filesystem::file_size(rendered);
    EXPECT_GE(size, data) << what;
    EXPECT_LT(size - data, 256u) << what << ": the header tells less than the file holds";
    std::filesystem::remove(rendered);
}

// The Ogg page checksum (polynomial 0x04C11DB7, no reflection, start 0).
uint32_t OggCrc(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{data[i]} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The offsets of the bytes of an Ogg file's third packet (a Vorbis setup
// header), and the pages that hold them (start, end).
struct SetupBytes {
    std::vector<size_t> bytes;
    std::vector<std::pair<size_t, size_t>> pages;
};

SetupBytes FindSetup(const Bytes& ogg) {
    SetupBytes found;
    int packet = 0;
    for (size_t at = 0; packet < 3 && at + 27 <= ogg.size();) {
        const size_t segments = ogg[at + 26];
        size_t body = at + 27 + segments, end = body;
        for (size_t k = 0; k < segments && at + 27 + k < ogg.size(); ++k) end += ogg[at + 27 + k];
        if (end > ogg.size()) break;
        bool holds = false;
        for (size_t k = 0; k < segments && packet < 3; ++k) {
            const size_t lacing = ogg[at + 27 + k];
            if (packet == 2) {
                for (size_t i = 0; i < lacing; ++i) found.bytes.push_back(body + i);
                holds = true;
            }
            body += lacing;
            if (lacing < 255) ++packet;
        }
        if (holds) found.pages.emplace_back(at, end);
        at = end;
    }
    return found;
}

// 150 seeded changes of one to three bytes of the setup header of a file
// that sox and oggenc made (after the packet's type and name; the pages'
// checksums made right, so libvorbis reads them). Such files once killed the
// process with SIGFPE and left a 198-byte WAV whose header lied.
TEST(SfxplayDamaged, VorbisSetupHeadersPlayOrAreRefused) {
    TempDir dir("sfxplay_damaged");
    const std::string wav = dir.File("source.wav"), ogg = dir.File("source.ogg");
    const std::string out = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ASSERT_TRUE(
        kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                               "synth", "0.5", "sine", "440", "sine", "660", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"oggenc", "-Q", "-q", "3", "-o", ogg, wav}));
    const Bytes original = kestrov::testing::ReadFile(ogg);
    const SetupBytes setup = FindSetup(original);
    ASSERT_GT(setup.bytes.size(), 100u);
    ExpectOutcome(Play(ogg, out), out + "/source.wav", "the valid file");

    // Under the sanitizers each start of the tool takes a third of a second:
    // the first 20 of the same changes there (the format's own tests run all
    // 150 in process in every build).
    const int rounds = kestrov::testing::UnderSanitizers() ? 20 : 150;
    std::mt19937 rng(20261228);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        Bytes bytes = original;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            uint8_t& b = bytes[setup.bytes[7 + rng() % (setup.bytes.size() - 7)]];
            switch (rng() % 3) {
                case 0:
                    b ^= static_cast<uint8_t>(1u << (rng() % 8));
                    break;
                case 1:
                    b = static_cast<uint8_t>(rng());
                    break;
                default:
                    b = 0;
            }
        }
        for (const auto& [at, end] : setup.pages) {
            std::memset(&bytes[at + 22], 0, 4);
            const uint32_t crc = OggCrc(&bytes[at], end - at);
            for (int k = 0; k < 4; ++k) bytes[at + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
        }
        const std::string name = "m" + std::to_string(round);
        const std::string path = dir.File(name + ".ogg");
        ASSERT_TRUE(kestrov::testing::WriteFile(path, bytes));
        const int code = Play(path, out);
        if (code != 0) ++refused;
        ExpectOutcome(code, out + "/" + name + ".wav", name);
        std::filesystem::remove(path);
    }
    EXPECT_GT(refused, rounds / 5);
}

// A sample rate past the engine's 3,072,000 Hz in a WAV header (here about
// 1.9 GHz, which once took a gigabyte, and 3.5 GHz, which once rendered an
// empty file with success): refused with the reason, no WAV; the limit
// itself plays.
TEST(SfxplayDamaged, RatesPastTheEngineRangeAreRefused) {
    TempDir dir("sfxplay_rates");
    const std::string out = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    const std::string wav = dir.File("tone.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", "-t",
                                       "wavpcm", wav, "synth", "0.1", "sine", "440"}));
    const Bytes original = kestrov::testing::ReadFile(wav);
    ASSERT_EQ(std::memcmp(&original[12], "fmt ", 4), 0);
    for (uint32_t rate : {3072000u, 3072001u, 1900000000u, 3500000000u}) {
        Bytes bytes = original;
        for (int k = 0; k < 4; ++k) bytes[24 + k] = static_cast<uint8_t>(rate >> (8 * k));
        const std::string name = "r" + std::to_string(rate);
        ASSERT_TRUE(kestrov::testing::WriteFile(dir.File(name + ".wav"), bytes));
        const int code = Play(dir.File(name + ".wav"), out);
        EXPECT_EQ(code, rate <= 3072000u ? 0 : 5) << rate;
        ExpectOutcome(code, out + "/" + name + ".wav", name);
        if (rate > 3072000u) {
            // The refusal says why.
            std::string output, err;
            kestrov::testing::RunCapture({SFXPLAY_PATH, "--out", out, dir.File(name + ".wav")},
                                         output, &err);
            EXPECT_NE(err.find("sample rate of " + std::to_string(rate) + " Hz"), std::string::npos)
                << err;
        }
    }
}

// A Musepack file cut two bytes into its seek-table packet plays as mpcdec
// plays it (it once crashed inside libmpcdec's seek).
TEST(SfxplayDamaged, MusepackCutInItsSeekTablePlays) {
    TempDir dir("sfxplay_mpc");
    const std::string out = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    const std::string wav = dir.File("tone.wav"), mpc = dir.File("tone.mpc");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                       "synth", "3", "sine", "440", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"mpcenc", "--silent", "--overwrite", wav, mpc}));
    Bytes bytes = kestrov::testing::ReadFile(mpc);
    size_t table = 0;
    for (size_t at = 4; at + 3 <= bytes.size();) {
        size_t size = 0, p = at + 2;
        while (p < bytes.size()) {
            size = size << 7 | (bytes[p] & 0x7Fu);
            if ((bytes[p++] & 0x80u) == 0) break;
        }
        if (std::memcmp(&bytes[at], "ST", 2) == 0) {
            table = at;
            break;
        }
        if (size == 0) break;
        at += size;
    }
    ASSERT_GT(table, 0u);
    bytes.resize(table + 2);
    const std::string cut = dir.File("cut.mpc");
    ASSERT_TRUE(kestrov::testing::WriteFile(cut, bytes));
    Bytes reference;
    ASSERT_TRUE(kestrov::testing::RunCapture({"mpcdec", cut, dir.File("ref.wav")}, reference));
    const int code = Play(cut, out);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(SoxFrames(out + "/cut.wav"), SoxFrames(dir.File("ref.wav")));
    ExpectOutcome(code, out + "/cut.wav", "cut.mpc");
}

// The name a rendering of `file` takes: its own without the extension.
std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

// Header fields no file of its format holds, set in files the reference
// tools made: an AU data offset past any file (".au" and ".snd"), MS ADPCM
// and IMA ADPCM block aligns too small for their block headers (a PCM
// record whose format tag became MS ADPCM's among them), and Monkey's Audio,
// Musepack and AIFF sizes that lead past the sound. Each once rendered a WAV
// of no frames with success; now it is refused with exit 5, no WAV, and a
// message naming the damaged header. The files as made render whole.
TEST(SfxplayDamaged, DamagedHeaderFieldsAreRefused) {
    TempDir dir("sfxplay_headers");
    const std::string out = dir.File("out");
    ASSERT_TRUE(std::filesystem::create_directory(out));
    const std::string wav = dir.File("tone.wav"), stereo = dir.File("stereo.wav");
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "8000", "-c", "1", "-b", "16", wav,
                                       "synth", "10", "sine", "440", "gain", "-6"}));
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                       stereo, "synth", "1", "sine", "440", "gain", "-6"}));
    struct Fixture {
        const char* name;
        std::vector<std::string> run;  // "IN": tone.wav, "ST": stereo.wav, "OUT": the fixture
        const std::string* source;     // the WAV whose frames it renders
    };
    // Half a second at least: the sound refuses a stream that ends before the
    // blocks it first loads, which hid the damage in shorter files.
    const Fixture fixtures[] = {
        {"a.au", {"sox", "IN", "OUT", "trim", "0", "0.5"}, nullptr},
        {"b.wav", {"sox", "IN", "OUT", "trim", "0", "0.5"}, nullptr},
        {"c.wav", {"sox", "IN", "-e", "ima-adpcm", "OUT", "trim", "0", "0.5"}, nullptr},
        {"d.aiff", {"sox", "IN", "OUT", "trim", "0", "0.5"}, nullptr},
        {"e.ape", {"java", "-jar", "/usr/share/java/jmac.jar", "c2000", "IN", "OUT"}, &wav},
        {"f.mpc", {"mpcenc", "--silent", "--overwrite", "ST", "OUT"}, &stereo},
    };
    for (const Fixture& f : fixtures) {
        std::vector<std::string> run;
        for (const std::string& word : f.run)
            run.push_back(word == "IN"    ? wav
                          : word == "ST"  ? stereo
                          : word == "OUT" ? dir.File(f.name)
                                          : word);
        ASSERT_TRUE(kestrov::testing::Run(run)) << f.name;
        // As made, each renders whole: the frames sox counts in it (or in
        // the WAV it was encoded from).
        const std::string made = dir.File(f.name);
        const int code = Play(made, out);
        ASSERT_EQ(code, 0) << f.name;
        const std::string rendered = out + "/" + Stem(f.name) + ".wav";
        EXPECT_EQ(SoxFrames(rendered), SoxFrames(f.source != nullptr ? *f.source : made)) << f.name;
        ExpectOutcome(code, rendered, f.name);
    }
    struct Case {
        const char* file;  // the fixture, copied under `as`
        const char* as;
        size_t at;  // a field of `bytes` bytes, `big`-endian
        int bytes;
        bool big;
        uint32_t value;
    };
    // sox's "fmt " record lies at 20: the format tag, then at 32 the block
    // align; the first AIFF chunks are sox's comment (at 12), the common
    // chunk (at 46) and the sound (at 72).
    const Case cases[] = {
        {"a.au", "a.au", 4, 4, true, 0x7FFFFFFFu},     {"a.au", "a.snd", 4, 4, true, 0x80000000u},
        {"b.wav", "b.wav", 20, 2, false, 2},           {"c.wav", "c.wav", 32, 2, false, 3},
        {"d.aiff", "d.aiff", 50, 4, true, 20},          // the common chunk's size
        {"d.aiff", "d.aiff", 80, 4, true, 0x10000},     // the sound's data offset
        {"e.ape", "e.ape", 12, 4, false, 0x7FFFFFFFu},  // the header's size
        {"f.mpc", "f.mpc", 32, 1, false, 0},            // the encoder packet's size
    };
    for (const Case& c : cases) {
        Bytes bytes = kestrov::testing::ReadFile(dir.File(c.file));
        ASSERT_GT(bytes.size(), c.at + 4) << c.as;
        for (int k = 0; k < c.bytes; ++k)
            bytes[c.at + k] = static_cast<uint8_t>(c.value >> (8 * (c.big ? c.bytes - 1 - k : k)));
        const std::string name = std::string("damaged_") + c.as;
        const std::string path = dir.File(name);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, bytes)) << c.as;
        const int code = Play(path, out);
        EXPECT_EQ(code, 5) << name;
        ExpectOutcome(code, out + "/" + Stem(name) + ".wav", name);
        std::string output, err;
        kestrov::testing::RunCapture({SFXPLAY_PATH, "--out", out, path}, output, &err);
        EXPECT_NE(err.find(": damaged header ("), std::string::npos) << name << ": " << err;
    }
}

}  // namespace
