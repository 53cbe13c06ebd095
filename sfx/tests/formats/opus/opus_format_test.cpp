// The Ogg Opus stream format against opusenc, opusdec and opusinfo: files
// that opusenc made decode as opusdec decodes them (float, 48000 Hz, WAVE
// channel order, the header gain left out), with their length, tags and R128
// gains; damaged files end in error codes only.
#include "formats/opus/opus_format.h"

#include <gtest/gtest.h>
#include <opus/opusfile.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "sfx/tag_item.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_OPUS;

// The tones are also written at this rate, so opusenc has nothing to resample and a source of
// 30011 frames must come back as exactly 30011 decoded frames.
constexpr uint32_t kRate = 48000;
// Largest difference allowed from opusdec's float output (full scale 1):
// both run libopus's float decoder, so only rounding may differ.
constexpr double kTolerance = 1e-5;

// The samples of a 32-bit float WAVE file (as opusdec --float writes it).
struct FloatWave {
    // Set only when a data chunk has been copied after a 32-bit fmt chunk; each other way out
    // leaves it false, so callers check it before they trust channels or samples.
    bool ok = false;
    uint32_t channels = 0;
    std::vector<float> samples;
};

// Walks the RIFF chunks until it reaches the data chunk. Fields and samples are copied as they lie
// in the file, which relies on a little-endian host.
FloatWave ReadFloatWave(const std::string& path) {
    FloatWave w;
    const std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return w;
    size_t at = 12;
    // Eight bytes are the chunk's id and length; a shorter remainder ends the walk with ok still
    // false.
    while (at + 8 <= b.size()) {
        uint32_t len = 0;
        std::memcpy(&len, &b[at + 4], 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && len >= 16) {
            uint16_t ch = 0, bits = 0;
            // The chunk body starts at at + 8, so the channel count at body offset 2 is at + 10,
            // and the bit depth at body offset 14 is at + 22.
            std::memcpy(&ch, &b[at + 10], 2);
            std::memcpy(&bits, &b[at + 22], 2);
            if (bits != 32) return w;
            // A nonzero count also records that the fmt chunk was seen; a data chunk that comes
            // before it is skipped like an unknown one.
            w.channels = ch;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && w.channels != 0) {
            size_t n = len;
            // A stream writer may leave the data length open.
            if (n == 0 || n == 0xFFFFFFFFu || at + 8 + n > b.size()) n = b.size() - at - 8;
            // Rounds down, so one to three stray bytes at the end are dropped.
            w.samples.resize(n / 4);
            std::memcpy(w.samples.data(), &b[at + 8], w.samples.size() * 4);
            w.ok = true;
            return w;
        }
        // RIFF pads chunks to an even length: a chunk of 5 bytes moves at by 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
    return w;
}

// The samples of ours as floats.
std::vector<float> Floats(const std::vector<uint8_t>& bytes) { return SamplesAs<float>(bytes); }

// Both inputs must hold at least n values, which is why the tests assert equal sizes before
// calling this.
double WorstDifference(const std::vector<float>& a, const float* b, size_t n) {
    double worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(double{a[i]} - b[i]));
    return worst;
}

// Samples are interleaved, so sample i belongs to channel i % channels and each sum covers
// samples.size() / channels frames. The channel count must not be zero.
std::vector<double> ChannelRms(const std::vector<float>& samples, uint32_t channels) {
    std::vector<double> sums(channels);
    for (size_t i = 0; i < samples.size(); ++i)
        sums[i % channels] += double{samples[i]} * samples[i];
    for (auto& s : sums) s = std::sqrt(s / double(samples.size() / channels));
    return sums;
}

// Sets the output gain (Q7.8 dB) of the Opus header on the file's first page.
bool SetHeaderGain(std::vector<uint8_t>& b, int16_t gain) {
    // An Ogg page header has 27 fixed bytes, then one length byte per segment; byte 26 holds the
    // number of segments. The 28 bytes make room for at least one length byte.
    if (b.size() < 28 || std::memcmp(b.data(), "OggS", 4) != 0) return false;
    const size_t segments = b[26];
    size_t body = 0;
    // The page body is as long as its segment lengths added up, for example one segment of 19
    // gives 19 bytes.
    for (size_t i = 0; i < segments; ++i) body += b[27 + i];
    const size_t packet = 27 + segments, end = packet + body;
    if (end > b.size() || body < 19 || std::memcmp(&b[packet], "OpusHead", 8) != 0) return false;
    // The gain is at offset 16 of the OpusHead packet, low byte first: 256 (+1 dB) is stored as
    // 0x00, 0x01. Going through uint16_t keeps the shift of a negative gain well defined.
    b[packet + 16] = static_cast<uint8_t>(gain);
    b[packet + 17] = static_cast<uint8_t>(static_cast<uint16_t>(gain) >> 8);
    // Ogg computes the page checksum with its own four bytes as zero, so they are cleared first.
    // With a stale or wrongly computed checksum, decoders would drop the patched page.
    std::memset(&b[22], 0, 4);
    const uint32_t crc = OggCrc(b.data(), end);
    for (int k = 0; k < 4; ++k) b[22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    return true;
}

// Gives the tests their three steps: Encode makes the file, Reference decodes it with opusdec, and
// Open hands the same file to the format under test so the two results can be compared.
class OpusTest : public StreamFormatTest {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return dir.File(name); }

    // An Opus file of `channels` tones made by opusenc with extra arguments.
    std::string Encode(const std::string& name, uint32_t channels, uint32_t frames,
                       const std::vector<std::string>& extra) {
        const std::string wav = Path(name + ".wav"), opus = Path(name + ".opus");
        EXPECT_TRUE(WriteWave16(wav, ChannelTones(frames, channels, kRate), channels, kRate));
        // The bitrate is in kbit/s and grows with the channels, 128 for stereo and 512 for eight
        // channels.
        std::vector<std::string> args = {"opusenc", "--quiet", "--bitrate",
                                         std::to_string(64 * channels)};
        // The extra options go before the two file names, which opusenc takes as input and output
        // in that order.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(wav);
        args.push_back(opus);
        EXPECT_TRUE(RunTool(args));
        return opus;
    }
    // opusdec's float decoding at 48000 Hz (WAVE order, header gain applied).
    FloatWave Reference(const std::string& opus) {
        // The name is derived from the input's, so references for two files in one test do not
        // overwrite each other.
        const std::string out = opus + ".ref.wav";
        EXPECT_TRUE(RunTool({"opusdec", "--quiet", "--float", "--rate", "48000", opus, out}));
        return ReadFloatWave(out);
    }

    // The new format is stored in *out before the open is tried, so a test can still question it
    // after a refusal, as the junk file case does.
    uint32_t Open(const std::string& path, CStreamFormat_OPUS** out, uint32_t flags = 0) {
        *out = new CStreamFormat_OPUS(&registry);
        return OpenKept(*out, OpenPath(path), MakeRequest(nullptr, 0, flags));
    }
};

TEST_F(OpusTest, DecodesAsOpusdecWithLengthTagsAndGains) {
    // Mono and stereo need no reordering. With 6 and 8 channels the order inside an Opus stream
    // differs from WAVE order, so a missing channel remap shows up there.
    for (uint32_t channels : {1u, 2u, 6u, 8u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        // Not a multiple of the 960-frame packet (31 * 960 + 251), so the length is right only if
        // the padding at the end is trimmed.
        const uint32_t frames = 30011;
        const std::string opus =
            Encode("t" + std::to_string(channels), channels, frames,
                   {"--title", "Tone", "--artist", "Maker", "--comment", "R128_TRACK_GAIN=-512",
                    "--comment", "R128_ALBUM_GAIN=300"});
        const FloatWave want = Reference(opus);
        ASSERT_TRUE(want.ok);
        ASSERT_EQ(want.channels, channels);
        ASSERT_EQ(want.samples.size(), size_t{frames} * channels);

        CStreamFormat_OPUS* f = nullptr;
        ASSERT_EQ(Open(opus, &f), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_STREQ(f->GetName(), "FMT<opus>");
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, 32);
        EXPECT_EQ(info.decoded.sampleRate, kRate);
        EXPECT_EQ(info.decoded.channels, channels);
        EXPECT_EQ(info.decoded.channelMask, DefaultChannelMask(channels));
        // Room for channels * 960 frames of 4 * channels bytes each: 3840 bytes for mono, 15360
        // (1920 frames) for stereo.
        EXPECT_EQ(info.decoded.blockAlign, 4 * channels * channels * 960);
        EXPECT_EQ(info.decoded.totalFrames, frames);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        EXPECT_GT(info.bitRate, 0u);
        EXPECT_EQ(info.gain.flags, kGainTrack | kGainAlbum);
        // R128 comments count in 1/256 dB, so -512 is -2 dB and 300 is about 1.17 dB.
        EXPECT_FLOAT_EQ(info.gain.track_gain, -2.0f);
        EXPECT_FLOAT_EQ(info.gain.album_gain, 300.0f / 256.0f);
        EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Tone");
        ASSERT_NE(f->GetTags()->Find("TNID__ARTIST"), nullptr);
        EXPECT_EQ(f->UpdateTags(), 5u);  // known length, tags loaded

        // Three blocks and 5 bytes is not a whole number of frames, so the reads must leave the
        // odd bytes unused and still lose no samples between calls.
        const ReadResult all = ReadAll(f, info.decoded.blockAlign * 3 + 5);
        ASSERT_TRUE(all.ok);
        const std::vector<float> got = Floats(all.bytes);
        ASSERT_EQ(got.size(), want.samples.size());
        EXPECT_LE(WorstDifference(got, want.samples.data(), got.size()), kTolerance);
        // Channel c was made with amplitude c + 1 in WAVE order.
        const std::vector<double> rms = ChannelRms(got, channels);
        for (uint32_t c = 1; c < channels; ++c) EXPECT_GT(rms[c], rms[c - 1]) << c;

        // Sample-exact seeking.
        const uint32_t from = frames / 2 + 17;
        f->SetPosition(from);
        const ReadResult tail = ReadAll(f, info.decoded.blockAlign * 2);
        ASSERT_TRUE(tail.ok);
        const std::vector<float> rest = Floats(tail.bytes);
        // The seek goes to frame 15005 + 17 = 15022, so exactly 14989 frames must remain; one
        // frame more or less means the seek was not sample-exact.
        ASSERT_EQ(rest.size(), size_t{frames - from} * channels);
        // The decoder state after a seek converges on the continuous one
        // within 160 ms.
        const size_t settle = size_t{7680} * channels;
        const std::vector<float> settled(rest.begin() + settle, rest.end());
        // The reference is advanced by the seek position and by the skipped 7680 frames, leaving
        // 7309 frames to compare. The limit is wider than kTolerance because the decoder state is
        // only close to the continuous one, not equal to it.
        EXPECT_LE(WorstDifference(settled, want.samples.data() + size_t{from} * channels + settle,
                                  settled.size()),
                  1e-3);
    }
}

// One stream is decoded with and without a header gain. The format must report the gain and yet
// deliver the samples of the ungained file.
TEST_F(OpusTest, HeaderGainIsReportedNotApplied) {
    const uint32_t frames = 24000;
    const std::string plain = Encode("g", 2, frames, {});
    std::vector<uint8_t> bytes = ReadBytes(plain);
    ASSERT_TRUE(SetHeaderGain(bytes, 256));  // +1 dB
    const std::string gained = Path("gained.opus");
    ASSERT_TRUE(WriteBytes(gained, bytes));
    // opusinfo accepts the patched file, and opusdec applies its gain.
    EXPECT_TRUE(RunTool({"opusinfo", "-q", gained}));
    const FloatWave without = Reference(plain), with = Reference(gained);
    ASSERT_TRUE(without.ok && with.ok);
    ASSERT_EQ(without.samples.size(), with.samples.size());
    // Shows that the patch really took effect before the format is judged: +1 dB must raise the
    // level by 10^(1/20), about 1.122.
    const double ratio = ChannelRms(with.samples, 2)[0] / ChannelRms(without.samples, 2)[0];
    EXPECT_NEAR(ratio, std::pow(10.0, 1.0 / 20.0), 1e-3);

    CStreamFormat_OPUS* f = nullptr;
    ASSERT_EQ(Open(gained, &f), 0u);
    const SStreamFormatInfo info = Info(f);
    // No R128 comments were passed to opusenc here, so the header gain alone is reported, as both
    // track and album gain.
    EXPECT_EQ(info.gain.flags, kGainTrack | kGainAlbum);
    EXPECT_FLOAT_EQ(info.gain.track_gain, 1.0f);
    EXPECT_FLOAT_EQ(info.gain.album_gain, 1.0f);
    const ReadResult all = ReadAll(f, info.decoded.blockAlign);
    ASSERT_TRUE(all.ok);
    const std::vector<float> got = Floats(all.bytes);
    ASSERT_EQ(got.size(), without.samples.size());
    // The comparison is with the unpatched file. An applied gain would make the samples about 12
    // percent larger, far outside the tolerance.
    EXPECT_LE(WorstDifference(got, without.samples.data(), got.size()), kTolerance);
}

TEST_F(OpusTest, ReadsWholeUnitsOnly) {
    struct Case {
        uint32_t channels, capacity, delivered;
    };
    // Past the first packet (shortened by the pre-skip): stereo, one block
    // (1920 frames of room) takes one call of at most 960 frames; mono,
    // fewer than 960 frames of room deliver nothing.
    const Case cases[] = {{2, 15360, 7680}, {1, 959 * 4, 0}, {1, 960 * 4 + 3, 960 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.capacity);
        const std::string opus = Encode("u" + std::to_string(c.channels), c.channels, 9600, {});
        CStreamFormat_OPUS* f = nullptr;
        ASSERT_EQ(Open(opus, &f), 0u);
        const uint32_t block = Info(f).decoded.blockAlign;
        std::vector<uint8_t> buffer(block);
        SStreamReadRequest first = {buffer.data(), block, nullptr, 0, 0};
        ASSERT_EQ(f->Read(&first), 1u);
        EXPECT_GT(first.delivered, 0u);
        // block / channels is one packet of 960 frames in bytes. The first packet must give less,
        // since the pre-skip is cut from its start.
        EXPECT_LT(first.delivered, block / c.channels);
        EXPECT_EQ(first.flags, kReadShort);
        SStreamReadRequest req = {buffer.data(), c.capacity, nullptr, 0, 0};
        ASSERT_EQ(f->Read(&req), 1u);
        // In frames: 7680 bytes are 960 stereo frames, 959 mono frames of room give none, and 3843
        // bytes give 960 mono frames with 3 bytes left over.
        EXPECT_EQ(req.delivered, c.delivered);
        EXPECT_EQ(req.flags, kReadShort);
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        // The position counts frames, not bytes or samples, and a read that delivered nothing must
        // leave it where it was.
        EXPECT_EQ(st.currentFrame, (first.delivered + c.delivered) / (4 * c.channels));
    }
}

TEST_F(OpusTest, FormatChecksAndRefusals) {
    auto* f = new CStreamFormat_OPUS(&registry);
    formats_.push_back(f);
    struct Case {
        int32_t kind;
        uint16_t bits;
        // An answer of 0 accepts the format and 34 refuses it; the near fields are compared only
        // for a refusal.
        uint32_t channels, rate, answer;
        int32_t nearKind;
        uint16_t nearBits;
        uint32_t nearChannels;
    };
    const Case cases[] = {
        {kSampleKindSigned, 24, 2, 48000, 34, kSampleKindFloat, 32, 2},
        {kSampleKindFloat, 32, 10, 48000, 34, kSampleKindFloat, 32, 8},
        {kSampleKindFloat, 32, 0, 48000, 34, kSampleKindFloat, 32, 1},
        {kSampleKindSigned, 16, 2, 44100, 0, 0, 0, 0},
        {kSampleKindFloat, 16, 2, 48000, 34, kSampleKindSigned, 16, 2},
        {kSampleKindSigned, 32, 2, 48000, 34, kSampleKindFloat, 32, 2},
        {kSampleKindSigned, 8, 1, 48000, 34, kSampleKindSigned, 16, 1},
        {kSampleKindFloat, 64, 8, 48000, 34, kSampleKindFloat, 32, 8},
    };
    // In the refused rows, 8 and 16 bits lead to signed 16 and anything wider to float 32,
    // whatever kind was asked for. Channels are clamped to 1 to 8, so 10 becomes 8 and 0 becomes
    // 1. The 44100 Hz row shows that another rate is no reason to refuse.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        SAudioFormat want = kUnsetAudioFormat;
        want.sampleKind = c.kind;
        want.bitsPerSample = c.bits;
        want.channels = c.channels;
        want.sampleRate = c.rate;
        SAudioFormat nearest = {};
        ASSERT_EQ(f->CheckReadFormat(&want, &nearest), c.answer);
        if (c.answer == 0) continue;
        EXPECT_EQ(nearest.sampleKind, c.nearKind);
        EXPECT_EQ(nearest.bitsPerSample, c.nearBits);
        EXPECT_EQ(nearest.channels, c.nearChannels);
    }
    EXPECT_EQ(f->CheckReadFormat(nullptr, nullptr), 3u);
    ExpectReadOnlyRefusals(f);
    // Answer 9 is expected while no stream is open; it is checked again below after a failed open.
    EXPECT_EQ(f->UpdateTags(), 9u);

    // Not an Opus stream: error 20, and the caller's file is given back.
    const std::string junk = Path("junk.opus");
    ASSERT_TRUE(WriteBytes(junk, std::vector<uint8_t>(5000, 0x4F)));
    CStreamFormat_OPUS* g = nullptr;
    EXPECT_EQ(Open(junk, &g), 20u);
    EXPECT_EQ(g->GetFile(), nullptr);
    EXPECT_EQ(g->UpdateTags(), 9u);

    // Tags left out on request; the gains still come from the comments.
    const std::string opus =
        Encode("n", 1, 4800, {"--title", "Hidden", "--comment", "R128_TRACK_GAIN=-512"});
    CStreamFormat_OPUS* h = nullptr;
    ASSERT_EQ(Open(opus, &h, kOpenNoTags), 0u);
    EXPECT_EQ(h->GetTags()->GetCount(), 0u);
    const SStreamFormatInfo info = Info(h);
    // Only the track flag is set, because the file carries no album comment.
    EXPECT_EQ(info.gain.flags, kGainTrack);
    EXPECT_FLOAT_EQ(info.gain.track_gain, -2.0f);
}

// Opens 120 damaged copies of one file and reads, seeks and asks for tags wherever the open
// succeeds. An open may fail only with error 20.
TEST_F(OpusTest, DamagedFilesEndInErrorsOnly) {
    // Short pages, so that cut and damaged files keep whole pages.
    const std::string opus = Encode("fz", 2, 96000, {"--title", "Fuzz", "--max-delay", "60"});
    const std::vector<uint8_t> original = ReadBytes(opus);
    // The fixed seed gives the same damage on each run, so the round number in the trace is enough
    // to reproduce a failure.
    std::mt19937 rng(11);
    int opened = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        // Flips within the headers, or anywhere.
        std::vector<uint8_t> bytes = DamagedCopy(original, round, rng, 400, 30);
        // Alternates in groups of four: rounds 0 to 3 cannot seek, 4 to 7 can, which makes 60 of
        // each kind over the 120 rounds.
        const bool seekable = (round & 4) != 0;
        ovix::IFile* file = OpenMemory(bytes, seekable);
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_OPUS(&registry);
        const SStreamFormatRequest r = MakeRequest(file, 0, 0);
        const uint32_t answer = f->Open(&r, sizeof(r));
        const bool ok = answer == 0;
        if (!ok) {
            EXPECT_EQ(answer, 20u);
        }
        if (seekable) {
            // Opened exactly when opusfile over the plain bytes opens it.
            int error = 0;
            // opusfile acts as the judge of whether a damaged file is still openable, so the test
            // need not know what each flip broke.
            OggOpusFile* direct = op_open_memory(bytes.data(), bytes.size(), &error);
            EXPECT_EQ(ok, direct != nullptr);
            if (direct != nullptr) op_free(direct);
        }
        if (ok) {
            ++opened;
            // Damaged headers may announce up to 255 channels.
            const uint32_t block = std::min<uint32_t>(Info(f).decoded.blockAlign, 1u << 22);
            (void)ReadAll(f, block * 2, 2000);
            // Seeking is tried on unseekable inputs too. The results are ignored here, since
            // damaged audio has no right answer; the calls only have to return.
            f->SetPosition(3000);
            (void)ReadAll(f, block, 2000);
            (void)f->UpdateTags();
        }
        // After a successful open the format owns the file and releases it. After a failed one it
        // still belongs to the caller, so the test releases it itself; doing so in both cases
        // would release it twice.
        f->Release();
        if (!ok) file->Release();
    }
    // Without this the test could pass with every copy refused and the reading code never reached.
    EXPECT_GT(opened, 10);
}

// A last granule position far beyond what the file can hold (near 2^62 once
// overflowed the position's milliseconds) gives an unknown length; the audio
// still plays.
TEST_F(OpusTest, LengthsTheFileCannotHoldAreUnknown) {
    const std::string opus = Encode("far", 2, 48000, {});
    const std::vector<uint8_t> original = ReadBytes(opus);
    // The second value is just below the largest 64-bit integer, where adding to the position or
    // scaling it would overflow.
    for (const int64_t granule : {int64_t{1} << 62, INT64_MAX - 1}) {
        SCOPED_TRACE(granule);
        std::vector<uint8_t> bytes = original;
        ASSERT_TRUE(SetLastGranule(bytes, granule));
        ovix::IFile* file = OpenMemory(bytes, true);
        auto* f = new CStreamFormat_OPUS(&registry);
        ASSERT_EQ(OpenKept(f, file, MakeRequest(nullptr, 0, 0)), 0u);
        EXPECT_EQ(Info(f).decoded.totalFrames, -1);
        // Stereo 32-bit float.
        EXPECT_GE(ReadAll(f, Info(f).decoded.blockAlign * 4, 2000).bytes.size(), 40000u * 8u);
    }
}

// The same kind of file is opened from a source that cannot seek, so the end cannot be inspected
// in advance: the length stays unknown while the audio must still match opusdec.
TEST_F(OpusTest, LiveStreamsHaveNoLengthAndKeepTheirTags) {
    const uint32_t frames = 48000;
    const std::string opus = Encode("live", 2, frames, {"--title", "Live", "--max-delay", "60"});
    std::vector<uint8_t> bytes = ReadBytes(opus);
    ovix::IFile* file = OpenMemory(bytes, false);
    ASSERT_NE(file, nullptr);
    auto* f = new CStreamFormat_OPUS(&registry);
    formats_.push_back(f);
    const SStreamFormatRequest r = MakeRequest(file, 0, 0);
    ASSERT_EQ(f->Open(&r, sizeof(r)), 0u);  // f takes the file over
    const SStreamFormatInfo info = Info(f);
    EXPECT_EQ(info.decoded.totalFrames, -1);
    // The seekable file above answers 5 because its length is known; here the answer is 11.
    EXPECT_EQ(f->UpdateTags(), 11u);  // the same title: nothing changes
    const ReadResult all = ReadAll(f, info.decoded.blockAlign);
    ASSERT_TRUE(all.ok);
    const FloatWave want = Reference(opus);
    ASSERT_TRUE(want.ok);
    const std::vector<float> got = Floats(all.bytes);
    // Although the length was unknown at the start, reading to the end must give exactly opusdec's
    // sample count, without padding from the last packet.
    ASSERT_EQ(got.size(), want.samples.size());
    EXPECT_LE(WorstDifference(got, want.samples.data(), got.size()), kTolerance);
}

// A plain TEST, since registration needs no encoded file and no opened format.
TEST(OpusPlugin, RegistersTheExtensionAndKey) {
    ExpectPluginRegistration({&plugin::OPUSPlugin_Init,
                              &plugin::OPUSPlugin_Close,
                              {"extension:OPUS", "format:FMT<opus>"},
                              "  ++ audio format: OPUS (compressed)",
                              "   !! audio format: OPUS (compressed) failed",
                              "FMT<opus>"});
}

}  // namespace
}  // namespace format_test
