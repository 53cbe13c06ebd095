// WavPack decoding against wvunpack: lossless integer and float files,
// hybrid files with and without their correction file, DSD as DoP and as
// PCM, and the read-format answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "pcm_test_support.h"

namespace pcm_test {
namespace {

std::vector<double> OursAsDoubles(const std::string& path, uint32_t flags = 0,
                                  std::string* name = nullptr) {
    // Each call opens a stream of its own and StreamRef releases it on every return path. A
    // missing format or a refused file is recorded as a test failure and gives an empty vector,
    // because the fatal ASSERT macros cannot be used in a function that returns a value.
    StreamRef s(NewStream("FMT<wv>"));
    if (s.get() == nullptr) {
        ADD_FAILURE() << "no FMT<wv>";
        return {};
    }
    const uint32_t answer = OpenStream(s.get(), path, flags);
    EXPECT_EQ(answer, 0u) << path;
    if (answer != 0) return {};
    // The name is read after opening because it depends on the content: the same FMT<wv> object
    // calls itself FMT<dsd> or FMT<dop> once it holds a DSD file.
    if (name != nullptr) *name = s->GetName();
    return AsDoubles(ReadAll(s.get()), Delivered(s.get()));
}

void ExpectEqualSamples(const std::vector<double>& ours, const std::vector<double>& ref,
                        const std::string& what, bool integer32 = false) {
    // An empty reference means that the tool failed, so it must not pass as equal to an empty
    // result. The size check comes before the loop because the loop indexes both vectors by one
    // counter.
    ASSERT_FALSE(ref.empty()) << what;
    ASSERT_EQ(ours.size(), ref.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Samples come as the build's bus type, each correctly rounded; a
        // 32-bit integer stream as the build narrows it.
        const double want =
            integer32 ? Integer32AsDelivered(ref[i]) : static_cast<bus_sample_t>(ref[i]);
        // The counter goes up on each mismatch, but a message is printed for the first three
        // alone, so a stream that is wrong throughout does not flood the log. The comparison is
        // exact, with no tolerance.
        if (ours[i] != want && bad++ < 3)
            ADD_FAILURE() << what << " sample " << i << ": " << ours[i] << " vs " << want;
    }
    EXPECT_EQ(bad, 0u) << what;
}

TEST(WavPack, LosslessFilesEqualWvunpack) {
    TempDir dir;
    struct Case {
        const char* bits;
        const char* encoding;
        const char* channels;
        bool isFloat;
    };
    const Case cases[] = {
        {"16", "signed-integer", "2", false}, {"24", "signed-integer", "1", false},
        {"32", "signed-integer", "2", false}, {"8", "unsigned-integer", "1", false},
        {"32", "floating-point", "2", true},
    };
    for (const Case& c : cases) {
        // The file names in the directory are the same for each case; the -y options let the
        // WavPack tools overwrite what the case before left there.
        const std::string what = std::string(c.bits) + " " + c.encoding;
        const std::string wav = dir.File("in.wav"), wv = dir.File("x.wv"),
                          ref = dir.File("ref.wav");
        ASSERT_TRUE(
            RunTool({"sox", "-R", "-n", "-r", "44100", "-c", c.channels, "-b", c.bits, "-e",
                     c.encoding, wav, "synth", "0.4", "sine", "440", "noise", "vol", "0.4"}));
        ASSERT_TRUE(RunTool({"wavpack", "-q", "-y", wav, "-o", wv})) << what;
        ASSERT_TRUE(RunTool({"wvunpack", "-q", "-y", wv, "-o", ref})) << what;
        // The float file is read by ffmpeg because sox holds samples as 32-bit integers
        // internally, which would round the float values and break the exact comparison.
        const std::vector<double> expected =
            c.isFloat ? FfmpegDoubles(ref, dir.File("r.raw")) : SoxDoubles(ref, dir.File("r.raw"));
        std::string name;
        ExpectEqualSamples(OursAsDoubles(wv, 0, &name), expected, what,
                           !c.isFloat && std::string(c.bits) == "32");
        EXPECT_EQ(name, "FMT<wv>");
        // The stream used for the samples is already released inside OursAsDoubles, so the format
        // answers are taken from a second one.
        StreamRef s(NewStream("FMT<wv>"));
        ASSERT_EQ(OpenStream(s.get(), wv), 0u);
        const SStreamFormatInfo info = Info(s.get());
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat) << what;
        // Integer files are delivered in the build's bus sample size whatever their stored width,
        // while a 32-bit float file stays at 32 bits. The stored width is checked separately
        // below.
        EXPECT_EQ(info.decoded.bitsPerSample, c.isFloat ? 32 : kBusSampleBits) << what;
        // 0.4 seconds at 44100 Hz are 17640 frames, counted per channel, so mono and stereo cases
        // expect the same number.
        EXPECT_EQ(info.decoded.totalFrames, 17640) << what;
        EXPECT_EQ(info.stored.bitsPerSample, std::stoi(c.bits)) << what;
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        // The layout of the WAV it was made of: wavpack stores a mono file
        // as a front-centre channel, which is no centre speaker to sound
        // 3 dB lower on each side.
        StreamRef source(NewStream("FMT<wav>"));
        ASSERT_EQ(OpenStream(source.get(), wav), 0u) << what;
        EXPECT_EQ(info.decoded.channelMask, Delivered(source.get()).channelMask) << what;
    }
}

TEST(WavPack, Integer32SamplesBecomeTheBuildsFloats) {
    TempDir dir;
    std::vector<uint8_t> raw;
    // Each stored value is written lowest byte first, the order in which sox reads headerless s32
    // data on a little-endian machine. The file has no header, so rate and channel count are given
    // to sox on the command line.
    for (const Integer32Case& c : kInteger32Cases)
        for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(c.stored >> (8 * i)));
    ASSERT_TRUE(WriteBytes(dir.File("i32.raw"), raw));
    const std::string wav = dir.File("i32.wav"), wv = dir.File("i32.wv");
    ASSERT_TRUE(RunTool({"sox", "-t", "s32", "-r", "44100", "-c", "1", dir.File("i32.raw"), wav}));
    ASSERT_TRUE(RunTool({"wavpack", "-q", "-y", wav, "-o", wv}));
    const std::vector<double> got = OursAsDoubles(wv);
    // One sample per table entry must come back; this also keeps the index into the table in
    // range.
    ASSERT_EQ(got.size(), std::size(kInteger32Cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], Integer32Delivered(kInteger32Cases[i]))
            << "sample 0x" << std::hex << kInteger32Cases[i].stored;
}

TEST(WavPack, HybridFilesWithAndWithoutCorrection) {
    TempDir dir;
    const std::string wav = dir.File("in.wav");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                         "0.5", "sine", "440", "noise", "vol", "0.4"}));
    // The correction file is looked for beside the .wv file, so the two directories decide the
    // outcome: "pair" has both files, "alone" has the .wv without its correction.
    std::filesystem::create_directories(dir.File("pair"));
    std::filesystem::create_directories(dir.File("alone"));
    const std::string pair = dir.File("pair/music.wv");
    // The -b3 option makes a lossy hybrid file at about 3 bits per sample, and -c puts the
    // difference from the source into a .wvc file.
    ASSERT_TRUE(RunTool({"wavpack", "-q", "-y", "-b3", "-c", wav, "-o", pair}));
    ASSERT_TRUE(std::filesystem::exists(dir.File("pair/music.wvc")));
    std::filesystem::copy_file(pair, dir.File("alone/music.wv"));
    // Upper-case names look for an upper-case correction file.
    std::filesystem::copy_file(pair, dir.File("pair/MUSIC.WV"));
    std::filesystem::copy_file(dir.File("pair/music.wvc"), dir.File("pair/MUSIC.WVC"));

    ASSERT_TRUE(RunTool({"wvunpack", "-q", "-y", pair, "-o", dir.File("lossless.wav")}));
    ASSERT_TRUE(
        RunTool({"wvunpack", "-q", "-y", dir.File("alone/music.wv"), "-o", dir.File("lossy.wav")}));
    const std::vector<double> lossless = SoxDoubles(dir.File("lossless.wav"), dir.File("r.raw"));
    const std::vector<double> lossy = SoxDoubles(dir.File("lossy.wav"), dir.File("r.raw"));
    // These two checks are about the references themselves. With the correction, wvunpack must
    // return the source exactly, and without it something else; otherwise the comparisons below
    // could not tell whether our reader used the correction file.
    EXPECT_EQ(lossless, SoxDoubles(wav, dir.File("r.raw")));
    EXPECT_NE(lossless, lossy);

    ExpectEqualSamples(OursAsDoubles(pair), lossless, "with music.wvc");
    ExpectEqualSamples(OursAsDoubles(dir.File("pair/MUSIC.WV")), lossless, "with MUSIC.WVC");
    ExpectEqualSamples(OursAsDoubles(dir.File("alone/music.wv")), lossy, "without correction");

    // A correction file the library rejects is dropped.
    std::filesystem::create_directories(dir.File("bad"));
    std::filesystem::copy_file(pair, dir.File("bad/music.wv"));
    // A hundred bytes of 0x55 are no WavPack block. The open must still succeed, and the samples
    // must be the lossy ones, just as if the file were not there.
    format_test::WriteBytes(dir.File("bad/music.wvc"), std::vector<uint8_t>(100, 0x55));
    ExpectEqualSamples(OursAsDoubles(dir.File("bad/music.wv")), lossy, "bad correction");

    // A correction file is not opened on its own.
    StreamRef c(NewStream("FMT<wv>"));
    EXPECT_EQ(OpenStream(c.get(), dir.File("pair/music.wvc")), 1u);
}

TEST(WavPack, ReadRequestsAndFormatAnswers) {
    TempDir dir;
    const std::string wav = dir.File("in.wav"), wv = dir.File("x.wv");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "1",
                         "sine", "300"}));
    ASSERT_TRUE(RunTool({"wavpack", "-q", "-y", wav, "-o", wv}));
    StreamRef s(NewStream("FMT<wv>"));
    ASSERT_EQ(OpenStream(s.get(), wv), 0u);
    // One frame less than the 4096 that the next read asks for. The call itself succeeds with 1,
    // but it delivers nothing and says why through kReadShort.
    std::vector<uint8_t> small(4095 * sizeof(bus_sample_t));
    SStreamReadRequest r{small.data(), static_cast<uint32_t>(small.size()), nullptr, 0, 0};
    ASSERT_EQ(s->Read(&r), 1u);
    EXPECT_EQ(r.delivered, 0u);
    EXPECT_EQ(r.flags, kReadShort);
    // A seek lands on the frame asked for.
    const std::vector<double> all = SoxDoubles(wav, dir.File("r.raw"));
    // The file has 8000 frames, so a block of 4096 from frame 1234 ends at 5330 and is filled
    // completely. The 16-bit source values are exact in either bus sample type, so they can be
    // compared with the source directly.
    s->SetPosition(1234);
    std::vector<uint8_t> block(4096 * sizeof(bus_sample_t));
    SStreamReadRequest b{block.data(), static_cast<uint32_t>(block.size()), nullptr, 0, 0};
    ASSERT_EQ(s->Read(&b), 1u);
    ASSERT_EQ(b.delivered, block.size());
    const std::vector<double> got = AsDoubles(block, Delivered(s.get()));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 1234));

    struct FormatCase {
        int32_t kind;
        uint16_t bits;
        uint32_t answer;
        int32_t nearKind;
        uint16_t nearBits;
    };
    // Signed requests are refused with 34 and pointed to a float layout: 16 and 32 bits to 32-bit
    // float, 56 and 64 bits to 64-bit float. Both float sizes are accepted as they are, and the
    // nearest format is then not looked at.
    const FormatCase cases[] = {
        {kSampleKindSigned, 16, 34, kSampleKindFloat, 32},
        {kSampleKindSigned, 56, 34, kSampleKindFloat, 64},
        {kSampleKindSigned, 64, 34, kSampleKindFloat, 64},
        {kSampleKindSigned, 32, 34, kSampleKindFloat, 32},
        {kSampleKindFloat, 64, 0, 0, 0},
        {kSampleKindFloat, 32, 0, 0, 0},
    };
    for (const FormatCase& c : cases) {
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = c.kind;
        f.bitsPerSample = c.bits;
        f.channels = 2;
        f.sampleRate = 44100;
        SAudioFormat nearest = kUnsetAudioFormat;
        EXPECT_EQ(s->CheckReadFormat(&f, &nearest), c.answer) << c.bits;
        if (c.answer != 0) {
            EXPECT_EQ(nearest.sampleKind, c.nearKind) << c.bits;
            EXPECT_EQ(nearest.bitsPerSample, c.nearBits) << c.bits;
        }
    }
    // A null format answers 3. The two writing calls are refused on this stream, Create with 7 and
    // Write with all bits set instead of a byte count.
    EXPECT_EQ(s->CheckReadFormat(nullptr, nullptr), 3u);
    EXPECT_EQ(s->Create(nullptr, 72), 7u);
    EXPECT_EQ(s->Write(block.data(), 8), 0xFFFFFFFFu);
}

// A DSD file by way of wavpack's raw DSD input and wvunpack's DSDIFF output.
// Without bytes given, the DSD data is noise.
std::string MakeDsd(TempDir& dir, const char* name, uint32_t rate, std::vector<uint8_t>* bytes) {
    if (bytes->empty()) {
        // 65536 bytes for each of two channels, which is 524288 one-bit samples per channel or
        // about 0.19 seconds at 2822400 Hz.
        bytes->resize(2 * 65536);
        uint32_t x = 12345;
        for (uint8_t& b : *bytes) {
            // A linear congruential generator with a fixed start, so each run makes the same
            // bytes. Bits 23 to 30 are taken because the low bits of such a generator repeat after
            // short periods.
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 23);
        }
    }
    const std::string raw = dir.File(std::string(name) + ".raw");
    const std::string first = dir.File(std::string(name) + "-raw.wv");
    const std::string dff = dir.File(std::string(name) + ".dff");
    const std::string wv = dir.File(std::string(name) + ".wv");
    format_test::WriteBytes(raw, *bytes);
    // The raw bytes are declared as 1 bit and 2 channels at the given rate. Going on through
    // DSDIFF gives the final .wv file a DSDIFF source and leaves the .dff file behind, which the
    // level test hands to ffmpeg.
    if (!RunTool({"wavpack", "-q", "-y", "--raw-pcm=" + std::to_string(rate) + ",1,2", raw, "-o",
                  first}))
        return "";
    if (!RunTool({"wvunpack", "-q", "-y", "--dff", first, "-o", dff})) return "";
    if (!RunTool({"wavpack", "-q", "-y", dff, "-o", wv})) return "";
    // The DSD bytes as wvunpack gives them back.
    if (!RunTool({"wvunpack", "-q", "-y", "--raw", wv, "-o", raw})) return "";
    *bytes = format_test::ReadBytes(raw);
    return wv;
}

TEST(WavPack, DsdAsDopAndAsPcm) {
    TempDir dir;
    std::vector<uint8_t> dsd;
    const std::string wv = MakeDsd(dir, "d64", 2822400, &dsd);
    ASSERT_FALSE(wv.empty()) << "the wavpack tools could not make a DSD file";

    StreamRef s(NewStream("FMT<wv>"));
    ASSERT_EQ(OpenStream(s.get(), wv, kOpenNativeDsd64), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<dop>");
    const SStreamFormatInfo info = Info(s.get());
    EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
    EXPECT_EQ(info.decoded.bitsPerSample, kBusSampleBits);
    // DoP carries 16 DSD bits per channel in each frame, so the rate is 2822400 / 16 = 176400.
    EXPECT_EQ(info.decoded.sampleRate, 176400u);
    EXPECT_EQ(info.stored.bitsPerSample, 1);
    EXPECT_EQ(info.stored.sampleRate, 2822400u);
    EXPECT_EQ(info.bitRate, 2822400u * 2);
    const std::vector<double> dop = AsDoubles(ReadAll(s.get()), info.decoded);
    // Two DSD bytes make one sample: 131072 bytes give 65536 samples, or 32768 stereo frames.
    ASSERT_EQ(dop.size(), dsd.size() / 2);
    for (size_t frame = 0; frame < dop.size() / 2; ++frame)
        for (size_t ch = 0; ch < 2; ++ch) {
            // The marker in the top byte alternates from frame to frame, the same for both
            // channels. The DSD bytes are interleaved by channel, so frame 1 of channel 0 takes
            // bytes 4 and 6, the earlier one in the higher position.
            const uint32_t marker = frame % 2 == 0 ? 0x05 : 0xFA;
            const uint32_t word = marker << 16 | uint32_t{dsd[(2 * frame) * 2 + ch]} << 8 |
                                  dsd[(2 * frame + 1) * 2 + ch];
            // The shift puts the 24-bit word at the top of an int32_t so that the marker's high
            // bit becomes the sign: 0x05 gives a small positive value and 0xFA a small negative
            // one. 24 bits fit a float exactly, so equality holds in both builds.
            const double expected = static_cast<int32_t>(word << 8) * std::ldexp(1.0, -31);
            ASSERT_EQ(dop[frame * 2 + ch], expected) << frame << " " << ch;
        }

    std::string name;
    // Without a native DSD flag the same file is converted to PCM and reports another name.
    const std::vector<double> pcm = OursAsDoubles(wv, 0, &name);
    EXPECT_EQ(name, "FMT<dsd>");
    EXPECT_FALSE(pcm.empty());
    for (double v : pcm) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0);

    std::vector<uint8_t> dsd128;
    const std::string wv128 = MakeDsd(dir, "d128", 5644800, &dsd128);
    ASSERT_FALSE(wv128.empty());
    StreamRef only64(NewStream("FMT<wv>"));
    // The flag for DSD64 does not cover a file of twice that rate, so this stream falls back to
    // PCM. With the DSD128 flag it becomes DoP at 5644800 / 16 = 352800 Hz.
    ASSERT_EQ(OpenStream(only64.get(), wv128, kOpenNativeDsd64), 0u);
    EXPECT_STREQ(only64->GetName(), "FMT<dsd>");
    StreamRef up128(NewStream("FMT<wv>"));
    ASSERT_EQ(OpenStream(up128.get(), wv128, kOpenNativeDsd128), 0u);
    EXPECT_STREQ(up128->GetName(), "FMT<dop>");
    EXPECT_EQ(Delivered(up128.get()).sampleRate, 352800u);
}

// Stereo DSD64 of a 1 kHz sine at half scale, oldest bit first, bytes
// interleaved by channel: a second-order delta-sigma modulator.
std::vector<uint8_t> DsdSine(double seconds) {
    const uint32_t rate = 2822400;
    // Bytes per channel: half a second gives 0.5 x 2822400 / 8 = 176400, and the vector holds
    // twice that for the two channels.
    const auto bytes = static_cast<size_t>(seconds * rate / 8);
    std::vector<uint8_t> out(bytes * 2);
    for (size_t ch = 0; ch < 2; ++ch) {
        double i1 = 0, i2 = 0, y = 1;
        for (size_t k = 0; k < bytes * 8; ++k) {
            const double x = 0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(k) / rate);
            // Both integrators subtract the bit decided in the round before, which feeds the
            // rounding error back and pushes it to high frequencies. The order matters: i1 first,
            // then i2 from the new i1, then the new output bit.
            i1 += x - y;
            i2 += i1 - y;
            y = i2 >= 0 ? 1 : -1;
            // The vector starts as zeros, so just the one bits are set. Bit k = 9 of channel 1
            // goes to index (9 / 8) x 2 + 1 = 3 with mask 0x80 >> 1 = 0x40.
            if (y > 0) out[(k / 8) * 2 + ch] |= static_cast<uint8_t>(0x80u >> (k % 8));
        }
    }
    return out;
}

// The amplitude of the 1 kHz component of channel 0 over the middle half.
double ToneAmplitude(const std::vector<double>& interleaved, double rate) {
    const size_t frames = interleaved.size() / 2;
    double s = 0, c = 0;
    size_t n = 0;
    // The first and last quarter are left out, so filter run-in and run-out at the ends do not
    // pull the result down.
    for (size_t f = frames / 4; f < 3 * frames / 4; ++f, ++n) {
        const double phase = 2 * M_PI * 1000.0 * static_cast<double>(f) / rate;
        s += interleaved[2 * f] * std::sin(phase);
        c += interleaved[2 * f] * std::cos(phase);
    }
    // For a tone of amplitude A the sums with sine and cosine together have length A x n / 2,
    // whatever the phase, so the factor 2 / n gives back A. A delay in a decoder therefore does
    // not change the result. With no frames the answer is 0.
    return n == 0 ? 0 : 2 * std::hypot(s, c) / static_cast<double>(n);
}

// DSD converted to PCM keeps the tone's level, as ffmpeg's own DSD decoder
// of the same DSDIFF file finds it.
TEST(WavPack, DsdAsPcmKeepsTheLevelFfmpegFinds) {
    TempDir dir;
    std::vector<uint8_t> dsd = DsdSine(0.5);
    const std::string wv = MakeDsd(dir, "tone", 2822400, &dsd);
    ASSERT_FALSE(wv.empty()) << "the wavpack tools could not make a DSD file";

    StreamRef s(NewStream("FMT<wv>"));
    ASSERT_EQ(OpenStream(s.get(), wv), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<dsd>");
    const SAudioFormat delivered = Delivered(s.get());
    const std::vector<double> ours = AsDoubles(ReadAll(s.get()), delivered);
    ASSERT_GT(ours.size(), 2000u);

    std::vector<uint8_t> raw;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"ffmpeg", "-v", "error", "-i", dir.File("tone.dff"), "-f", "f64le", "-ac", "2", "-"},
        raw));
    const std::vector<double> reference = kestrov::testing::AsVector<double>(raw);
    // ffmpeg's DSD decoder gives one sample per DSD byte, so its output runs at an eighth of the
    // bit rate, 352800 Hz, while ours is measured at the rate it reports.
    const double theirs = ToneAmplitude(reference, 2822400.0 / 8);
    const double mine = ToneAmplitude(ours, delivered.sampleRate);
    // The reference is first held against the known amplitude of 0.5, then ours against the
    // reference. A tolerance of 0.1 dB is a difference of about 1.2 percent.
    EXPECT_NEAR(20 * std::log10(theirs / 0.5), 0.0, 0.1);
    EXPECT_NEAR(20 * std::log10(mine / theirs), 0.0, 0.1) << mine << " vs " << theirs;
}

TEST(WavPackFuzz, CutAndFlippedFilesNeverCrashOrHang) {
    TempDir dir;
    const std::string wav = dir.File("in.wav"), wv = dir.File("x.wv");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "8000", "-c", "2", "-b", "16", wav, "synth",
                         "0.3", "sine", "300", "noise", "vol", "0.3"}));
    ASSERT_TRUE(RunTool({"wavpack", "-q", "-y", wav, "-o", wv}));
    const std::vector<uint8_t> original = ReadBytes(wv);
    // A fixed seed makes each round damage the file in the same way on every run, so a failing
    // round number can be repeated.
    std::mt19937 random(77);
    for (int round = 0; round < 120; ++round) {
        std::vector<uint8_t> bytes = original;
        // Rounds with remainder 0 are cut, those with remainder 1 get flipped bits, and those with
        // remainder 2 get both. The new length may be anything from 0 to the full size, so the
        // flipping loop has to guard against an empty vector before it takes a remainder.
        if (round % 3 != 1) bytes.resize(random() % (bytes.size() + 1));
        if (round % 3 != 0)
            for (int k = 0; k < 6 && !bytes.empty(); ++k)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        ovix::IFile* file = OpenMemory(bytes);
        ASSERT_NE(file, nullptr);
        IStreamFormat* s = NewStream("FMT<wv>");
        if (OpenStream(s, "", kOpenNoTags, file) == 0) {
            const SAudioFormat f = Delivered(s);
            std::vector<uint8_t> out(f.blockAlign);
            for (int i = 0; i < 2000; ++i) {
                SStreamReadRequest r{out.data(), f.blockAlign, nullptr, 0, 0};
                if (s->Read(&r) == 0 || (r.flags & kReadEnd) != 0 || r.delivered == 0) break;
                ASSERT_LT(i, 1999) << "round " << round << " does not end";
            }
        }
        // The stream is released whether or not it opened, and before the file that it was given.
        s->Release();
        file->Release();
    }
}

}  // namespace
}  // namespace pcm_test
