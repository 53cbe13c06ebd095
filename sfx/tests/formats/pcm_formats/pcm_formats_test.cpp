// WAV and AU reading against sox and ffmpeg, writing checked by sox and
// ffprobe and by the header bytes the formats promise; tags, content probes
// and chunk limits; the memory and null formats; a cut-and-flip fuzz run.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/wav/sample_converter.h"
#include "kestrov/testing.h"
#include "pcm_test_support.h"
#include "sfx/driver.h"
#include "sfx/tag_collection.h"

namespace pcm_test {
namespace {

// The value goes out low byte first by shifting, as RIFF wants it, so 16 becomes 10 00 00 00 in
// hex whatever the host's byte order. The AU images in these tests are big-endian and are built
// with their own loops that run the shift down from 24.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Exactly four characters are read from id, so shorter names need their padding space, as in "fmt
// " and "id3 ".
void PutId(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}
// The bytes are low first. The top byte is widened to unsigned before its shift because a byte of
// 0x80 or more moved up by 24 would not fit a signed int; the other three stay within int. No
// bounds are checked, so at + 3 must lie inside the vector.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}
// The same read for AU headers, high byte first: 00 00 00 18 gives 24. Here too the byte that
// moves up by 24 is the one widened first.
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// A RIFF/WAVE image: header, plain 16-bit "fmt ", the given chunks, then data.
std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::vector<uint8_t>& chunksBefore,
                             const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    // A placeholder: the RIFF size counts what follows it, which is known once the data is in, so
    // it is filled in at the end.
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    // Bytes per second, then bytes per frame. Stereo 16-bit at 44100 Hz gives 44100 * 2 * 16 / 8 =
    // 176400 and 2 * 16 / 8 = 4. The widest use below, 65535 channels of 8 bits at 8000 Hz, still
    // fits both fields: the product before the division is 4194240000, and the frame is 65535
    // bytes.
    Put32(b, rate * channels * bits / 8);
    Put16(b, static_cast<uint16_t>(channels * bits / 8));
    Put16(b, bits);
    // The chunks are copied as they are, sizes and padding included, so a test can hand in damaged
    // ones. With none, "data" stands at byte 36, its size at 40 and the samples at 44; tests that
    // patch the image count on these offsets.
    b.insert(b.end(), chunksBefore.begin(), chunksBefore.end());
    PutId(b, "data");
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The size leaves out the eight bytes of "RIFF" and the field itself: an image of 444 bytes
    // stores 436. It is copied in host order, so the image is right on a little-endian host.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);
    return b;
}

// The size field holds the body's true length and the pad byte is left out of it, as RIFF asks. A
// body of {1, 2, 3} gives 12 bytes: four of id, four of size holding 3, three of body and one
// zero.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b;
    PutId(b, id);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

std::string TagText(IStreamFormat* stream, const char* key) {
    ITagCollection* tags = stream->GetTags();
    const STagItem* item = tags != nullptr ? tags->Find(key) : nullptr;
    return item != nullptr && item->kind == kTagKindText ? static_cast<const char*>(item->data)
                                                         : std::string("<none>");
}

// With the format `ours` was delivered in: 32-bit floats hold each reference
// value correctly rounded, and a 32-bit integer source (`integer32`) as the
// build narrows it.
void ExpectSame(const std::vector<double>& ours, const std::vector<double>& ref,
                const std::string& what, const SAudioFormat* delivered = nullptr,
                bool integer32 = false) {
    // An empty reference means the tool produced nothing, and without this check two empty lists
    // would pass as equal. The ASSERT lines leave this helper, not the test that called it, so a
    // loop over cases goes on to the next one.
    ASSERT_FALSE(ref.empty()) << what << ": no reference output";
    ASSERT_EQ(ours.size(), ref.size()) << what;
    const bool floats = delivered != nullptr && delivered->sampleKind == kSampleKindFloat &&
                        delivered->bitsPerSample == 32;
    // The first three mismatches are printed, since the count goes up only when the values differ
    // and the test is on the count before it goes up. The total follows at the end, so one wrong
    // scale factor does not flood the log with thousands of lines.
    size_t bad = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // The integer case is asked first because a 32-bit source has its own narrowing rule,
        // toward minus infinity, while a cast to float rounds to nearest. With neither flag set
        // the doubles must match exactly; no tolerance is allowed in any of the three cases.
        const double want = integer32 ? Integer32AsDelivered(ref[i])
                            : floats  ? static_cast<float>(ref[i])
                                      : ref[i];
        if (ours[i] != want && bad++ < 3)
            ADD_FAILURE() << what << " sample " << i << ": " << ours[i] << " vs " << want;
    }
    EXPECT_EQ(bad, 0u) << what;
}

// ---- reading WAV and AU against the reference decoders ----------------------------------------

struct ReadCase {
    const char* type;      // "wav" or "au"
    const char* encoding;  // sox -e
    const char* bits;
    const char* channels;
    bool useFfmpeg;  // floats: sox quantises them, ffmpeg does not
    int32_t kind;    // delivered kind and bits
    uint16_t deliveredBits;
};

TEST(PcmRead, EverySampleKindDecodesLikeTheReferenceDecoders) {
    TempDir dir;
    // The last two columns pin what the reader hands on: 16-bit signed samples stay as they are,
    // 32-bit and 64-bit floats keep their width, and the other integer widths become floats of
    // kBusSampleBits.
    const ReadCase cases[] = {
        {"wav", "unsigned-integer", "8", "1", false, kSampleKindFloat, kBusSampleBits},
        {"wav", "signed-integer", "16", "2", false, kSampleKindSigned, 16},
        {"wav", "signed-integer", "24", "2", false, kSampleKindFloat, kBusSampleBits},
        // Six channels: an extensible header.
        {"wav", "signed-integer", "24", "6", false, kSampleKindFloat, kBusSampleBits},
        {"wav", "signed-integer", "32", "1", false, kSampleKindFloat, kBusSampleBits},
        {"wav", "floating-point", "32", "2", true, kSampleKindFloat, 32},
        {"wav", "floating-point", "64", "1", true, kSampleKindFloat, 64},
        {"au", "signed-integer", "8", "1", false, kSampleKindFloat, kBusSampleBits},
        {"au", "signed-integer", "16", "2", false, kSampleKindSigned, 16},
        {"au", "signed-integer", "24", "2", false, kSampleKindFloat, kBusSampleBits},
        {"au", "signed-integer", "32", "2", false, kSampleKindFloat, kBusSampleBits},
        {"au", "floating-point", "32", "1", true, kSampleKindFloat, 32},
        {"au", "floating-point", "64", "2", true, kSampleKindFloat, 64},
    };
    for (const ReadCase& c : cases) {
        const std::string what =
            std::string(c.type) + " " + c.encoding + " " + c.bits + "x" + c.channels;
        const std::string path = dir.File(std::string("in.") + c.type);
        // The repeatable mode of sox (-R) fixes its random numbers, so the noise is the same on
        // each run and a failure can be repeated. Noise is mixed in so that the samples cover many
        // bit patterns and not just those of a smooth sine.
        ASSERT_TRUE(
            RunTool({"sox", "-R", "-n", "-r", "44100", "-c", c.channels, "-b", c.bits, "-e",
                     c.encoding, path, "synth", "0.3", "sine", "440", "noise", "vol", "0.4"}))
            << what;
        StreamRef s(NewStream(std::string(c.type) == "wav" ? "FMT<wav>" : "FMT<au>"));
        ASSERT_EQ(OpenStream(s.get(), path), 0u) << what;
        const SAudioFormat f = Delivered(s.get());
        EXPECT_EQ(f.sampleKind, c.kind) << what;
        EXPECT_EQ(f.bitsPerSample, c.deliveredBits) << what;
        // 0.3 seconds at 44100 Hz are 13230 frames, whatever the channel count.
        EXPECT_EQ(f.totalFrames, 13230) << what;
        const std::vector<double> ours = AsDoubles(ReadAll(s.get()), f);
        const std::string scratch = dir.File("ref.raw");
        // The integer rule is asked for only where sox is the reference and the width is "32". The
        // 32-bit float rows have the same width text but go through ffmpeg, so they take the float
        // comparison instead.
        ExpectSame(ours, c.useFfmpeg ? FfmpegDoubles(path, scratch) : SoxDoubles(path, scratch),
                   what, &f, !c.useFfmpeg && std::string(c.bits) == "32");
    }
}

// A mono file is mono whichever header says it: ffmpeg writes a 24-bit mono
// WAV with an extensible header naming the front centre (ffprobe: "mono"),
// sox a 16-bit one with a plain header; both give the layout of a plain mono
// file, not a centre speaker's, which would sound 3 dB lower on each side.
// A stereo extensible header keeps its layout.
TEST(PcmRead, MonoFilesAreMonoWhateverTheirHeader) {
    TempDir dir;
    const std::string plain = dir.File("plain.wav");
    ASSERT_TRUE(RunTool(
        {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", plain, "synth", "0.1", "sine", "440"}));
    StreamRef reference(NewStream("FMT<wav>"));
    ASSERT_EQ(OpenStream(reference.get(), plain), 0u);
    // The plain file's mask is taken as the expected value for mono and not written here as a
    // number, so the test asks that both headers lead to the same layout, whichever mask the
    // reader uses for it.
    const uint32_t mono = Delivered(reference.get()).channelMask;
    const struct {
        const char* channels;
        const char* layout;  // as ffprobe names it
    } cases[] = {{"1", "mono"}, {"2", "stereo"}};
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string("x") + c.channels + ".wav");
        ASSERT_TRUE(RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=0.1", "-ac", c.channels, "-c:a",
                             "pcm_s24le", path}));
        std::string layout;
        ASSERT_TRUE(kestrov::testing::RunCapture({"ffprobe", "-v", "error", "-show_entries",
                                                  "stream=channel_layout", "-of", "csv=p=0", path},
                                                 layout));
        // A check on the fixture itself: if ffmpeg stopped naming the layout in the header, the
        // test below would no longer exercise the extensible case. The newline is the one ffprobe
        // ends its line with.
        EXPECT_EQ(layout, std::string(c.layout) + "\n");
        StreamRef s(NewStream("FMT<wav>"));
        ASSERT_EQ(OpenStream(s.get(), path), 0u) << c.layout;
        // 0x3 is front left (1) plus front right (2) in a WAVE channel mask.
        EXPECT_EQ(Delivered(s.get()).channelMask, std::string(c.channels) == "1" ? mono : 0x3u)
            << c.layout;
    }
}

TEST(PcmRead, CodedSamplesDecodeLikeSox) {
    TempDir dir;
    struct Coded {
        const char* type;
        const char* encoding;
        const char* channels;
    };
    const Coded cases[] = {
        {"wav", "ms-adpcm", "1"},  {"wav", "ms-adpcm", "2"}, {"wav", "ima-adpcm", "1"},
        {"wav", "ima-adpcm", "2"}, {"wav", "a-law", "2"},    {"wav", "u-law", "1"},
        {"au", "a-law", "2"},      {"au", "u-law", "1"},
    };
    for (const Coded& c : cases) {
        const std::string what = std::string(c.type) + " " + c.encoding + " x" + c.channels;
        const std::string path = dir.File(std::string("in.") + c.type);
        ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "22050", "-c", c.channels, "-e", c.encoding,
                             path, "synth", "0.5", "sine", "300-3000", "noise", "vol", "0.4"}))
            << what;
        StreamRef s(NewStream(std::string(c.type) == "wav" ? "FMT<wav>" : "FMT<au>"));
        ASSERT_EQ(OpenStream(s.get(), path), 0u) << what;
        const SAudioFormat f = Delivered(s.get());
        // The coded forms are delivered as 16-bit samples, so they can be compared as whole
        // numbers with the shorts sox decodes, with no scaling and no tolerance.
        ASSERT_EQ(f.bitsPerSample, 16) << what;
        const std::vector<int16_t> ours = Shorts(ReadAll(s.get()));
        const std::vector<int16_t> ref = SoxShorts(path, dir.File("ref.raw"));
        ASSERT_FALSE(ref.empty()) << what;
        // Whole coded blocks are delivered; sox also decodes a last partial block.
        const size_t frameSamples = f.channels;
        // blockAlign is in bytes and a delivered sample has two, so this is the number of samples,
        // all channels counted, in one delivered block. It bounds how much may be missing from the
        // end.
        const size_t blockSamples = f.blockAlign / 2;
        // Together these two lines say that the reader gives a prefix of what sox gives and that
        // less than one block is missing. With 1000 samples a block and 2500 from sox, 2000 would
        // pass while 1500 would not, since 1500 + 1000 is not above 2500.
        ASSERT_LE(ours.size(), ref.size()) << what;
        EXPECT_GT(ours.size() + blockSamples, ref.size()) << what;
        EXPECT_EQ(ours.size() % frameSamples, 0u);
        // The announced length must be the count actually delivered, so a partial last block must
        // not be counted in totalFrames either.
        EXPECT_EQ(static_cast<int64_t>(ours.size() / frameSamples), f.totalFrames) << what;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << what;
    }
}

TEST(PcmRead, AdpcmSeekResumesAtTheBlockThatHoldsTheFrame) {
    TempDir dir;
    const std::string path = dir.File("a.wav");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "22050", "-c", "2", "-e", "ms-adpcm", path,
                         "synth", "1", "sine", "500", "vol", "0.5"}));
    const std::vector<int16_t> ref = SoxShorts(path, dir.File("ref.raw"));
    StreamRef s(NewStream("FMT<wav>"));
    ASSERT_EQ(OpenStream(s.get(), path), 0u);
    const SAudioFormat f = Delivered(s.get());
    const uint32_t perBlock = f.blockAlign / 4;  // stereo 16-bit frames per coded block
    // A frame inside the third block, 17 past its start, so that a seek which needs the start of a
    // block can be told apart from one that lands on the exact frame.
    const int64_t target = perBlock * 2 + 17;
    s->SetPosition(target);
    // Room for exactly two delivered blocks, which the read is then expected to fill completely.
    std::vector<uint8_t> out(f.blockAlign * 2);
    SStreamReadRequest r{};
    r.buffer = out.data();
    r.capacity = static_cast<uint32_t>(out.size());
    ASSERT_EQ(s->Read(&r), 1u);
    ASSERT_EQ(r.delivered, out.size());
    const std::vector<int16_t> got = Shorts(out);
    // The samples start at the beginning of the block that holds the target, not at the target:
    // two blocks of perBlock frames with two channels each are skipped in the reference, and the
    // 17 frames are not.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin() + perBlock * 2 * 2));
    SStreamFormatStatus status{};
    s->GetStatus(&status);
    // The position is counted from the frame that was asked for, although the data started 17
    // frames earlier: target plus the two blocks read. A change that counts from the block's start
    // instead would fail here.
    EXPECT_EQ(status.currentFrame, target + 2 * perBlock);
}

TEST(PcmRead, LittleEndianAuDeliversTheSameSamples) {
    TempDir dir;
    const std::string be = dir.File("be.au");
    ASSERT_TRUE(RunTool({"sox", "-R", "-n", "-r", "8000", "-c", "2", "-b", "16", "-e",
                         "signed-integer", be, "synth", "0.1", "sine", "440"}));
    std::vector<uint8_t> bytes = ReadBytes(be);
    // The data offset is read from the header because an annotation may stand between the 24 fixed
    // bytes and the samples. It has to be read while the header is still big-endian.
    const uint32_t offset = GetBe32(bytes, 4);
    std::vector<uint8_t> le = bytes;
    std::memcpy(&le[0], "dns.", 4);
    // The five header words after the magic, at bytes 4 to 20, are turned round one by one. The
    // annotation, if there is one, is text and stays as it is.
    for (size_t at = 4; at < 24; at += 4) std::reverse(le.begin() + at, le.begin() + at + 4);
    // Each 16-bit sample has its two bytes swapped. Testing at + 1 keeps the swap inside the
    // vector should the data have an odd length.
    for (size_t at = offset; at + 1 < le.size(); at += 2) std::swap(le[at], le[at + 1]);
    WriteBytes(dir.File("le.au"), le);
    StreamRef a(NewStream("FMT<au>")), b(NewStream("FMT<au>"));
    ASSERT_EQ(OpenStream(a.get(), be), 0u);
    ASSERT_EQ(OpenStream(b.get(), dir.File("le.au")), 0u);
    const std::vector<uint8_t> fromBe = ReadAll(a.get());
    EXPECT_EQ(fromBe, ReadAll(b.get()));
    // The two files agreeing is not enough, since both could be read with the same mistake; the
    // comparison with sox fixes the actual values.
    const std::vector<int16_t> ref = SoxShorts(be, dir.File("ref.raw"));
    EXPECT_EQ(Shorts(fromBe), ref);
}

// 32-bit integer samples: whole in the 64-bit build; in the 32-bit build
// their top 24 bits, rounded toward minus infinity (never up past full scale).
TEST(SampleConverter, Integer32SamplesBecomeTheBuildsFloats) {
    struct Layout {
        const char* what;
        int32_t kind;
        ESampleAlignment alignment;
        uint32_t flip;  // unsigned samples are stored with the sign bit flipped
    };
    // The same values come in three storages and must give the same floats. An unsigned sample has
    // its top bit inverted: silence is 0x00000000 signed and 0x80000000 unsigned, and the XOR with
    // flip turns the one into the other.
    const Layout layouts[] = {
        {"signed, WAVE container", kSampleKindSigned, ESampleAlignment::kContainer, 0},
        {"unsigned, WAVE container", kSampleKindUnsigned, ESampleAlignment::kContainer,
         0x80000000u},
        {"signed, right-justified (WavPack)", kSampleKindSigned,
         ESampleAlignment::kRightJustified32, 0},
    };
    for (const Layout& l : layouts) {
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = l.kind;
        f.channels = 1;
        f.bitsPerSample = 32;
        f.sampleRate = 44100;
        // The format is completed first, and SetupConverter then rewrites it to what comes out.
        // The checks on kind and width below therefore look at the converted format and not at the
        // one filled in above.
        NormalizeAudioFormat(&f, nullptr);
        SSampleConverter converter;
        SetupConverter(&converter, &f, l.alignment);
        ASSERT_TRUE(converter.needed) << l.what;
        EXPECT_EQ(f.sampleKind, kSampleKindFloat) << l.what;
        EXPECT_EQ(f.bitsPerSample, kBusSampleBits) << l.what;
        std::vector<uint32_t> in;
        // The expected values belong to the signed pattern in the table, so the flip is applied to
        // the input alone and one table serves all three layouts.
        for (const Integer32Case& c : kInteger32Cases) in.push_back(c.stored ^ l.flip);
        std::vector<bus_sample_t> out(in.size());
        ConvertSamples(converter, out.data(), in.data(), static_cast<uint32_t>(in.size()));
        // The failure message names the sample by its signed pattern from the table, which for the
        // unsigned layout is not the word that was converted.
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(static_cast<double>(out[i]), Integer32Delivered(kInteger32Cases[i]))
                << l.what << ", sample 0x" << std::hex << kInteger32Cases[i].stored;
    }
}

// Right-justified words (WavPack's unpacked samples) of every width, with
// bits above the width set and blocks of every length around the four-sample
// steps: each sample the exact fraction of full scale of its low `width` bits
// (in the 32-bit build the top 24 of them, rounded toward minus infinity).
TEST(SampleConverter, RightJustifiedSamplesOfEveryWidth) {
    // A fixed seed: the same words come on each run, so a failure at some width, count and index
    // can be repeated.
    std::mt19937 random(32);
    for (uint32_t width = 1; width <= 32; ++width) {
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = kSampleKindSigned;
        f.channels = 1;
        f.bitsPerSample = 32;
        // The container stays at 32 bits and validBits carries the width. That is how the
        // converter learns which low bits count and how far to shift.
        f.validBits = static_cast<uint16_t>(width);
        f.sampleRate = 44100;
        SSampleConverter converter;
        SetupConverter(&converter, &f, ESampleAlignment::kRightJustified32);
        ASSERT_TRUE(converter.needed);
        for (uint32_t count : {1u, 3u, 4u, 7u, 9u, 64u}) {
            std::vector<uint32_t> in(count);
            for (uint32_t& w : in) w = static_cast<uint32_t>(random());
            // With a width of 4 this is 0x00000008, read as -8, which must come out as -1.0. Its
            // upper bits are clear, so a converter that took the whole word as a number would see
            // +8.
            in[0] = 1u << (width - 1);  // the most negative value, upper bits clear
            // Width 32 leaves no bits above, and shifting a 32-bit value by 32 is undefined in
            // C++, so that case is set apart.
            const uint32_t above = width < 32 ? ~0u << width : 0u;
            // With a width of 4 this is 7 | 0xFFFFFFF0 = 0xFFFFFFF7. Read as a whole word it is
            // -9; its low four bits are 7, and the result must be 7 / 8 = 0.875. A block of one
            // sample has no second slot, hence the test on count.
            if (count > 1) in[1] = ((1u << (width - 1)) - 1) | above;  // the largest
            std::vector<bus_sample_t> out(count);
            ConvertSamples(converter, out.data(), in.data(), count);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t up = 32 - width;
                // The word goes up until its sign bit is the top bit and comes back with an
                // arithmetic shift, which drops the upper bits and extends the sign. For a width
                // of 4, 0xFFFFFFF7 becomes 0x70000000 and then 7, while 0x8 becomes 0x80000000 and
                // then -8.
                int64_t v = static_cast<int32_t>(in[i] << up) >> up;
                // Full scale is 2 to the power width - 1, so a width of 4 divides by 8. A width of
                // 1 has exponent 0 and knows just the values 0 and -1.
                int exponent = -static_cast<int>(width - 1);
                if (!kWideBuild && width > 24) {
                    // Dropping width - 24 bits and raising the exponent by as many keeps the
                    // scale. For a width of 26 two bits go and the exponent moves from -25 to -23;
                    // for 32 eight bits go and it moves from -31 to the same -23.
                    v >>= width - 24;  // arithmetic: toward minus infinity
                    exponent = -23;
                }
                EXPECT_EQ(static_cast<double>(out[i]), std::ldexp(static_cast<double>(v), exponent))
                    << width << " bits, " << count << " samples, sample " << i;
            }
        }
    }
}

// 24-bit samples in a buffer of exactly their size (the sanitizer build sees
// any read outside it): each the exact fraction of full scale, for both
// signednesses, the bounds, the first and the last sample.
TEST(SampleConverter, Integer24SamplesAreExactFractions) {
    // Both ends of the range, the values next to zero, and numbers whose three bytes differ, so
    // that swapped bytes show. Nine of them also leave one sample over after two steps of four.
    const int32_t values[] = {-8388608, 8388607, -1, 1, 0, 4660, -4661, 0x123456, -0x654321};
    for (const int32_t kind : {kSampleKindSigned, kSampleKindUnsigned}) {
        SAudioFormat f = kUnsetAudioFormat;
        f.sampleKind = kind;
        f.channels = 1;
        f.bitsPerSample = 24;
        f.sampleRate = 44100;
        NormalizeAudioFormat(&f, nullptr);
        SSampleConverter converter;
        SetupConverter(&converter, &f, ESampleAlignment::kContainer);
        ASSERT_TRUE(converter.needed);
        const size_t n = sizeof(values) / sizeof(values[0]);
        // An array of exactly 27 bytes, so a converter that loads four bytes for a three-byte
        // sample would read past the end on the last one, or before the start on the first.
        std::unique_ptr<uint8_t[]> in(new uint8_t[n * 3]);
        for (size_t i = 0; i < n; ++i) {
            // Unsigned storage inverts bit 23: 0 is stored as 0x800000 and -1 as 0x7FFFFF. The
            // eight sign bits above are not cut off here; the loop below stores three bytes and
            // leaves them behind.
            const uint32_t stored =
                static_cast<uint32_t>(values[i]) ^ (kind == kSampleKindUnsigned ? 0x800000u : 0u);
            for (int b = 0; b < 3; ++b) in[i * 3 + b] = static_cast<uint8_t>(stored >> (8 * b));
        }
        // The expected values are the input divided by 8388608, so -8388608 gives -1.0 and 8388607
        // stays just below 1.0. A float has 24 significant bits and holds each of them exactly, so
        // no rounding has to be allowed for in either build.
        std::vector<bus_sample_t> out(n);
        ConvertSamples(converter, out.data(), in.get(), static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(static_cast<double>(out[i]), std::ldexp(values[i], -23))
                << "kind " << kind << ", sample " << i;
    }
}

TEST(PcmRead, Integer32FilesDeliverTheBuildsFloats) {
    TempDir dir;
    std::vector<uint8_t> le, be;
    // The same table as in the converter test, now through whole files: one copy of the words low
    // byte first for WAV, one high byte first for AU. Both readers must reach the same floats from
    // it.
    for (const Integer32Case& c : kInteger32Cases) {
        Put32(le, c.stored);
        for (int i = 3; i >= 0; --i) be.push_back(static_cast<uint8_t>(c.stored >> (8 * i)));
    }
    WriteBytes(dir.File("i32.wav"), MakeWav(1, 44100, 32, {}, le));
    // AU: magic, data offset 24, size, encoding 5 (32-bit linear), rate, channels.
    std::vector<uint8_t> au;
    // Each of the six header words is written high byte first. The size is that of the samples
    // alone, without the 24 bytes of header.
    for (uint32_t v : {0x2E736E64u, 24u, static_cast<uint32_t>(be.size()), 5u, 44100u, 1u})
        for (int i = 3; i >= 0; --i) au.push_back(static_cast<uint8_t>(v >> (8 * i)));
    au.insert(au.end(), be.begin(), be.end());
    WriteBytes(dir.File("i32.au"), au);
    for (const char* name : {"i32.wav", "i32.au"}) {
        StreamRef s(NewStream(std::string(name).ends_with("wav") ? "FMT<wav>" : "FMT<au>"));
        ASSERT_EQ(OpenStream(s.get(), dir.File(name)), 0u) << name;
        const SAudioFormat f = Delivered(s.get());
        EXPECT_EQ(f.bitsPerSample, kBusSampleBits) << name;
        const std::vector<double> got = AsDoubles(ReadAll(s.get()), f);
        ASSERT_EQ(got.size(), std::size(kInteger32Cases)) << name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], Integer32Delivered(kInteger32Cases[i]))
                << name << ", sample 0x" << std::hex << kInteger32Cases[i].stored;
    }
}

TEST(PcmRead, ChannelCountsWhoseFrameSizeWrapsAreRefused) {
    // Channels times sample width wrapping 32 bits once gave a frame size of 0
    // and a division by it; such headers, and channel counts far past any
    // layout, are refused at open.
    auto au = [](uint32_t encoding, uint32_t channels) {
        std::vector<uint8_t> b;
        // The fields are the magic, the data offset, the data size, the encoding, the rate and the
        // channels. The image is 88 bytes long, the 24 of the header and the 64 of data it
        // announces, so the channel count is the one thing wrong with it.
        const uint32_t fields[6] = {0x2E736E64u, 24, 64, encoding, 8000, channels};
        for (uint32_t v : fields)
            for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        b.resize(88, 0);
        return b;
    };
    // In 32 bits, 2 bytes times 2^31 channels and 4 times 2^30 both give 0, and 8 times 2^29 + 1
    // gives 8, which looks like a plausible frame. 2^16 + 1 would become 1 if the count were cut
    // to 16 bits. 1025 wraps nowhere and is refused for its size alone.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"16-bit, 2^31 channels", au(3, 0x80000000u)},
        {"32-bit, 2^30 channels", au(5, 0x40000000u)},
        {"64-bit float, 2^29 + 1 channels", au(7, 0x20000001u)},
        {"u-law, 2^16 + 1 channels", au(1, 0x10001u)},
        {"8-bit, 1025 channels", au(2, 1025)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = c.file;
        ovix::IFile* file = OpenMemory(bytes);
        ASSERT_NE(file, nullptr);
        StreamRef s(NewStream("FMT<au>"));
        EXPECT_EQ(OpenStream(s.get(), "", 0, file), 34u) << c.what;
        // The stream goes before the file it was opened on. Clearing p leaves StreamRef without a
        // pointer to the released stream; the other tests that open a memory file follow the same
        // order.
        s->Release();
        s.p = nullptr;
        file->Release();
    }
    // A WAV header's 16-bit fields cannot wrap, but 65535 channels are refused too.
    std::vector<uint8_t> wide = MakeWav(0xFFFF, 8000, 8, {}, std::vector<uint8_t>(0xFFFF));
    ovix::IFile* file = OpenMemory(wide);
    StreamRef w(NewStream("FMT<wav>"));
    EXPECT_EQ(OpenStream(w.get(), "", 0, file), 34u);
    w->Release();
    w.p = nullptr;
    file->Release();
}

// ---- writing ----------------------------------------------------------------------------------

uint32_t CreateStream(IStreamFormat* s, const std::string& path, const SAudioFormat& format,
                      const void* options = nullptr, uint32_t optionsSize = 0) {
    // Both structures live for the length of the call, as does the path behind c_str(). The source
    // field stays zero here, with fileOrPath a path; WriteSession below sets it to hand over an
    // open file instead.
    SStreamFormatTarget target{};
    target.format = format;
    target.encoderParams = options;
    target.encoderParamsSize = optionsSize;
    SStreamFormatRequest request{};
    request.fileOrPath = path.c_str();
    request.target = &target;
    return s->Create(&request, sizeof(request));
}

// Fields not named here keep their values from kUnsetAudioFormat, blockAlign among them, so it is
// the stream's task to derive them. Tests that need a length set totalFrames afterwards.
SAudioFormat Layout(int32_t kind, uint32_t channels, uint16_t bits, uint32_t rate) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kind;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.sampleRate = rate;
    return f;
}

// Handed to the stream as raw bytes with its size, so the order and types of the fields are part
// of the contract. The name has to be the stream's own key, and coding is the format tag of a WAV
// file or the encoding number of an AU file.
struct Options {
    const char* name;
    uint32_t coding;
    uint32_t quality;
};

TEST(PcmWrite, WavHeaderBytesAndSizesAsPromised) {
    TempDir dir;
    const std::string path = dir.File("w.wav");
    {
        StreamRef s(NewStream("FMT<wav>"));
        ASSERT_EQ(CreateStream(s.get(), path, Layout(kSampleKindSigned, 2, 16, 44100)), 0u);
        // One stereo frame, four bytes. The inner block ends before the file is read, so the
        // checks see it after the stream is done with it.
        const int16_t frame[2] = {1000, -1000};
        EXPECT_EQ(s->Write(frame, 4), 4u);
        EXPECT_EQ(s->Finalize(), 0u);
    }
    const std::vector<uint8_t> b = ReadBytes(path);
    // 12 bytes of RIFF header, 8 + 18 of "fmt ", 8 of "data" header and 4 of samples make 50, and
    // the RIFF size is 50 - 8 = 42. The "fmt " body has 18 bytes and not 16, so "data" stands at
    // 38 and its size at 42.
    ASSERT_EQ(b.size(), 50u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(b, 4), 42u);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "fmt ");
    EXPECT_EQ(Get32(b, 16), 18u);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
    EXPECT_EQ(Get32(b, 42), 4u);
    // The reference tools read it back.
    const std::vector<int16_t> ref = SoxShorts(path, dir.File("r.raw"));
    EXPECT_EQ(ref, (std::vector<int16_t>{1000, -1000}));
}

// One writing of 16-bit samples into a file opened on `path` with `mode`,
// handed to the stream as an open file; false when a step failed.
bool WriteSession(const std::string& path, const char* mode, uint32_t channels,
                  const std::vector<int16_t>& samples) {
    // The caller of this helper keeps nothing open: after a successful Create the reference is the
    // stream's, and on failure it is given back here. A second session can then open the same
    // path.
    ovix::IFile* file = format_test::OpenPath(path, mode);
    if (file == nullptr) return false;
    StreamRef s(NewStream("FMT<wav>"));
    SStreamFormatTarget target{};
    target.format = Layout(kSampleKindSigned, channels, 16, 44100);
    SStreamFormatRequest request{};
    request.source = kSourceStreamFile;
    request.fileOrPath = file;
    request.target = &target;
    // The stream takes the file's reference over once it is created.
    if (s->Create(&request, sizeof(request)) != 0) {
        file->Release();
        return false;
    }
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    // The samples count as written only if Write took all the bytes and Finalize then succeeded;
    // after a short Write, Finalize is not called at all.
    return s->Write(samples.data(), bytes) == bytes && s->Finalize() == 0;
}

TEST(PcmWrite, AFileHandedInGoesOnAfterTheSamplesItHolds) {
    TempDir dir;
    const std::vector<int16_t> first = {100, -100, 200, -200};
    const std::vector<int16_t> second = {300, -300};
    struct Case {
        const char* what;
        std::vector<uint8_t> before;  // the file's bytes; empty: `first`, written as stereo
        uint32_t channels;            // of the second writing
        std::vector<int16_t> expected;
    };
    const std::string text = "not a wave file at all";
    // The second writing goes on after the first one's samples only when the file is a WAV of the
    // same layout. The mono row starts over although the file is a good WAV, because samples of
    // two layouts cannot share one header. The text of the third row is 22 bytes, shorter than any
    // WAV header.
    const Case cases[] = {
        {"the same layout goes on", {}, 2, {100, -100, 200, -200, 300, -300}},
        {"another layout begins anew", {}, 1, second},
        {"other bytes are replaced", std::vector<uint8_t>(text.begin(), text.end()), 2, second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("w.wav");
        if (c.before.empty())
            ASSERT_TRUE(WriteSession(path, "wb", 2, first));
        else
            WriteBytes(path, c.before);
        // The mode "r+b" opens the file without emptying it, which is what lets the stream find
        // the earlier header and samples.
        ASSERT_TRUE(WriteSession(path, "r+b", c.channels, second));
        // The header's sizes name what the file holds: sox reads every
        // sample, without a word of warning.
        const std::vector<uint8_t> b = ReadBytes(path);
        // The smallest plain header has 44 bytes. The check also keeps the subtraction below from
        // going under zero when the file is too short.
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(Get32(b, 4), b.size() - 8);
        // The samples are expected to be the last bytes of the file, with their size in the four
        // bytes before them. For six samples the size stands 12 + 4 = 16 bytes before the end and
        // holds 12. Bytes left over from a longer earlier file would move this place and fail the
        // check.
        EXPECT_EQ(Get32(b, b.size() - c.expected.size() * 2 - 4), c.expected.size() * 2);
        std::string out, warnings;
        // At -V2 sox reports warnings as well as errors, so a size field that disagrees with the
        // file shows up in the captured text even where the samples come out right.
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"sox", "-V2", path, "-t", "s16", dir.File("r.raw")}, out, &warnings));
        EXPECT_EQ(warnings, "");
        EXPECT_EQ(Shorts(ReadBytes(dir.File("r.raw"))), c.expected);
    }
}

TEST(PcmWrite, WrittenFilesReadBackInTheReferenceTools) {
    TempDir dir;
    struct WriteCase {
        const char* ext;
        int32_t kind;
        uint32_t channels;
        uint16_t bits;
    };
    const WriteCase cases[] = {
        {"wav", kSampleKindSigned, 2, 16},  {"wav", kSampleKindSigned, 6, 24},
        {"wav", kSampleKindFloat, 2, 32},   {"wav", kSampleKindFloat, 1, 64},
        {"wav", kSampleKindUnsigned, 1, 8}, {"au", kSampleKindSigned, 2, 16},
        {"au", kSampleKindSigned, 1, 24},   {"au", kSampleKindFloat, 2, 32},
        {"au", kSampleKindFloat, 2, 64},
    };
    std::mt19937 random(7);
    for (const WriteCase& c : cases) {
        const std::string what = std::string(c.ext) + " " + std::to_string(c.bits) + "x" +
                                 std::to_string(c.channels) + " kind " + std::to_string(c.kind);
        const std::string path = dir.File(std::string("w.") + c.ext);
        const uint32_t frames = 1000;
        // 1000 frames of six channels at 24 bits are 18000 bytes.
        const uint32_t bytes = frames * c.channels * c.bits / 8;
        std::vector<uint8_t> pcm(bytes);
        std::vector<double> expected;
        const uint32_t samples = frames * c.channels;
        for (uint32_t i = 0; i < samples; ++i) {
            // The shift leaves 23 random bits, 0 to 8388607. Less 4194304 and divided by 8388608
            // this runs from -0.5 to just under 0.5, in steps a 32-bit float holds exactly, so the
            // float rows lose nothing on the way in.
            const double v = std::ldexp(
                static_cast<double>(static_cast<int32_t>(random() >> 9) - (1 << 22)), -23);
            uint8_t* p = &pcm[i * c.bits / 8];
            if (c.kind == kSampleKindFloat && c.bits == 32) {
                const float x = static_cast<float>(v);
                std::memcpy(p, &x, 4);
                expected.push_back(x);
            } else if (c.kind == kSampleKindFloat) {
                std::memcpy(p, &v, 8);
                expected.push_back(v);
            } else {
                // The value is cut to the row's width before it is stored, and the expected value
                // is worked out from the cut number. For 8 bits, -0.5 gives q = -64, which is
                // expected back as -64 / 128 = -0.5. No tolerance is needed after that.
                const int32_t q = static_cast<int32_t>(std::floor(v * std::ldexp(1.0, c.bits - 1)));
                // 8-bit samples in WAV are unsigned with silence at 128, so -64 is stored as 64.
                // The wider integers are stored as two's complement, low byte first, for AU too:
                // the caller hands in host order and the writer turns the bytes round.
                const uint32_t stored = c.bits == 8 && std::string(c.ext) == "wav" ? q + 128 : q;
                for (int k = 0; k < c.bits / 8; ++k) p[k] = static_cast<uint8_t>(stored >> (8 * k));
                expected.push_back(std::ldexp(static_cast<double>(q), -(c.bits - 1)));
            }
        }
        {
            StreamRef s(NewStream(std::string(c.ext) == "wav" ? "FMT<wav>" : "FMT<au>"));
            ASSERT_EQ(CreateStream(s.get(), path, Layout(c.kind, c.channels, c.bits, 48000)), 0u)
                << what;
            // AU files are big-endian, so the writer has to swap bytes somewhere. The copy proves
            // that it does not do so in the caller's buffer.
            const std::vector<uint8_t> copy = pcm;
            EXPECT_EQ(s->Write(pcm.data(), bytes), bytes) << what;
            EXPECT_EQ(pcm, copy) << what << ": the caller's buffer must stay as it was";
            EXPECT_EQ(s->Finalize(), 0u) << what;
        }
        // Float files go through ffmpeg because sox would quantise them, as in the reading test.
        const std::vector<double> ref = c.kind == kSampleKindFloat
                                            ? FfmpegDoubles(path, dir.File("r.raw"))
                                            : SoxDoubles(path, dir.File("r.raw"));
        // The tool's output stands in the place of our samples and the known input is the
        // reference. No delivered format is passed, so the values must be equal with no rounding
        // allowed.
        ExpectSame(ref, expected, what);
        // Our own reader agrees too.
        StreamRef r(NewStream(std::string(c.ext) == "wav" ? "FMT<wav>" : "FMT<au>"));
        ASSERT_EQ(OpenStream(r.get(), path), 0u) << what;
        const SAudioFormat delivered = Delivered(r.get());
        ExpectSame(AsDoubles(ReadAll(r.get()), delivered), expected, what + " (ours)", &delivered);
    }
}

TEST(PcmWrite, CodedFilesReadBackInSox) {
    TempDir dir;
    struct CodedWrite {
        const char* key;
        const char* ext;
        uint32_t coding;
        uint32_t channels;
    };
    // For WAV, 2 is MS ADPCM and 17 (0x11) IMA ADPCM, both coded in whole blocks, while 6 and 7
    // code sample by sample. This is what makes the split writes below matter for some rows and
    // not for others.
    const CodedWrite cases[] = {
        {"FMT<wav>", "wav", 2, 2}, {"FMT<wav>", "wav", 17, 1}, {"FMT<wav>", "wav", 6, 2},
        {"FMT<wav>", "wav", 7, 1}, {"FMT<au>", "au", 27, 2},   {"FMT<au>", "au", 1, 1},
    };
    for (const CodedWrite& c : cases) {
        const std::string what = std::string(c.ext) + " coding " + std::to_string(c.coding);
        const std::string path = dir.File(std::string("c.") + c.ext);
        const uint32_t frames = 20000;
        std::vector<int16_t> pcm(frames * c.channels);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(12000 * std::sin(0.01 * static_cast<double>(i)));
        const Options options = {c.key, c.coding, 70};
        {
            StreamRef s(NewStream(c.key));
            ASSERT_EQ(CreateStream(s.get(), path, Layout(kSampleKindSigned, c.channels, 16, 22050),
                                   &options, sizeof(options)),
                      0u)
                << what;
            // Odd pieces: whole-block codecs keep the rest for the next write.
            const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
            // 20000 frames in pieces of 3000 make six full writes and one of 2000. Each Write must
            // report the whole piece as taken, even when the codec holds part of it back until the
            // next one.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(pcm.data());
            for (uint32_t at = 0; at < bytes;) {
                const uint32_t n = std::min<uint32_t>(bytes - at, 3000 * c.channels * 2);
                EXPECT_EQ(s->Write(p + at, n), n);
                at += n;
            }
            EXPECT_EQ(s->Finalize(), 0u) << what;
        }
        const std::vector<int16_t> ref = SoxShorts(path, dir.File("r.raw"));
        ASSERT_FALSE(ref.empty()) << what;
        StreamRef r(NewStream(c.key));
        ASSERT_EQ(OpenStream(r.get(), path), 0u) << what;
        const std::vector<int16_t> ours = Shorts(ReadAll(r.get()));
        // The last partial block may be missing from our reading, so ours has to be a prefix of
        // what sox decodes. The check against half the input keeps a reader that stops early from
        // passing with a short but correct prefix.
        ASSERT_LE(ours.size(), ref.size()) << what;
        ASSERT_GT(ours.size(), pcm.size() / 2) << what;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << what;
        // A lossy coding stays close to what went in.
        double worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::fabs(double(ours[i]) - pcm[i]));
        // The input swings to 12000, so the bound is a sixth of the peak: wide enough for the loss
        // of the codings, too narrow for shifted or exchanged samples to pass over the whole
        // length.
        EXPECT_LT(worst, 2000) << what;
    }
}

TEST(PcmWrite, RefusedLayoutsAndCodecWidths) {
    TempDir dir;
    const Options alaw = {"FMT<wav>", 6, 70};
    StreamRef w(NewStream("FMT<wav>"));
    // Errors left from earlier calls are taken away first, so that errors.back() below belongs to
    // this Create.
    TakeErrors();
    EXPECT_EQ(CreateStream(w.get(), dir.File("a.wav"), Layout(kSampleKindSigned, 2, 24, 8000),
                           &alaw, sizeof(alaw)),
              28u);
    std::vector<ReportedError> errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, 28u);
    EXPECT_NE(
        errors.back().text.find("accepts 16bit input sample size only!\nUser specified: 24bit"),
        std::string::npos);

    StreamRef a(NewStream("FMT<au>"));
    EXPECT_EQ(CreateStream(a.get(), dir.File("a.au"), Layout(kSampleKindSigned, 1, 12, 8000)), 34u);
    errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().text.find("AU: usupported bit size of sample"), std::string::npos);

    // Options naming another format are refused with 3, so a set of AU options cannot be taken for
    // WAV ones even though the structure is the same.
    const Options wrongName = {"FMT<au>", 0, 70};
    StreamRef n(NewStream("FMT<wav>"));
    EXPECT_EQ(CreateStream(n.get(), dir.File("n.wav"), Layout(kSampleKindSigned, 2, 16, 8000),
                           &wrongName, sizeof(wrongName)),
              3u);

    // Finalize on streams opened for reading.
    ASSERT_TRUE(
        RunTool({"sox", "-n", "-r", "8000", "-b", "16", dir.File("r.wav"), "trim", "0", "0.01"}));
    ASSERT_TRUE(
        RunTool({"sox", "-n", "-r", "8000", "-b", "16", dir.File("r.au"), "trim", "0", "0.01"}));
    StreamRef rw(NewStream("FMT<wav>")), ra(NewStream("FMT<au>"));
    ASSERT_EQ(OpenStream(rw.get(), dir.File("r.wav")), 0u);
    ASSERT_EQ(OpenStream(ra.get(), dir.File("r.au")), 0u);
    // The two streams answer this with different codes, 5 for WAV and 1 for AU, and the test holds
    // each to its own.
    EXPECT_EQ(rw->Finalize(), 5u);
    EXPECT_EQ(ra->Finalize(), 1u);

    // The write check passes PCM and asks the codec for the rest.
    EXPECT_EQ(w->CheckWriteFormat(nullptr, nullptr), 3u);
    StreamRef fresh(NewStream("FMT<wav>"));
    // No coding is asked for, so the layout counts as PCM and passes, though seven channels of 20
    // bits at 12345 Hz is nothing a codec would be looked up for.
    const SAudioFormat odd = Layout(kSampleKindSigned, 7, 20, 12345);
    EXPECT_EQ(fresh->CheckWriteFormat(&odd, nullptr), 0u);
}

TEST(PcmWrite, AuHeaderAfterFinalize) {
    TempDir dir;
    const std::string path = dir.File("h.au");
    {
        StreamRef s(NewStream("FMT<au>"));
        ASSERT_EQ(CreateStream(s.get(), path, Layout(kSampleKindSigned, 1, 16, 8000)), 0u);
        const int16_t samples[2] = {0x0102, 0x0304};
        EXPECT_EQ(s->Write(samples, 4), 4u);
        EXPECT_EQ(s->Finalize(), 0u);
    }
    const std::vector<uint8_t> b = ReadBytes(path);
    // 24 bytes of header and two samples of two bytes. The header words are the data offset, the
    // data size, the encoding (3 is 16-bit linear), the rate and the channels, each high byte
    // first. The size of 4 can be right only if it was filled in once the samples were known.
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), ".snd");
    EXPECT_EQ(GetBe32(b, 4), 24u);
    EXPECT_EQ(GetBe32(b, 8), 4u);
    EXPECT_EQ(GetBe32(b, 12), 3u);
    EXPECT_EQ(GetBe32(b, 16), 8000u);
    EXPECT_EQ(GetBe32(b, 20), 1u);
    // 0x0102 must lie in the file as 01 02. On a little-endian host the caller's buffer holds 02
    // 01, so this shows that the writer swapped the bytes.
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 24, b.end())), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// ---- tags -------------------------------------------------------------------------------------

TEST(WavTags, InfoListAndEmbeddedId3) {
    TempDir dir;
    const std::string path = dir.File("t.wav");
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.1",
                         "-metadata", "title=abc", "-metadata", "artist=Some One", path}));
    {
        StreamRef s(NewStream("FMT<wav>"));
        ASSERT_EQ(OpenStream(s.get(), path), 0u);
        EXPECT_EQ(TagText(s.get(), "TNID__TITLE"), "abc");
        EXPECT_EQ(TagText(s.get(), "TNID__ARTIST"), "Some One");
        StreamRef n(NewStream("FMT<wav>"));
        ASSERT_EQ(OpenStream(n.get(), path, kOpenNoTags), 0u);
        // Without tags the stream still has a collection, which is empty, so the call through
        // GetTags() is valid here. The null format further down has none at all.
        EXPECT_EQ(n->GetTags()->GetCount(), 0u);
    }
    // An id3 chunk holding the ID3v2 tag ffmpeg writes for MP3, and an INFO
    // item whose id is not in the table.
    const std::string mp3 = dir.File("t.mp3");
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=0.1",
                         "-metadata", "album=Id3 Album", mp3}));
    std::vector<uint8_t> m = ReadBytes(mp3);
    ASSERT_EQ(std::string(m.begin(), m.begin() + 3), "ID3");
    // An ID3v2 tag stores its size in four bytes of seven bits each and leaves out its own 10-byte
    // header. The bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so 267 bytes are copied. Cutting at
    // this point leaves the MP3 audio out of the chunk.
    const size_t tagSize = 10 + ((m[6] << 21) | (m[7] << 14) | (m[8] << 7) | m[9]);
    std::vector<uint8_t> list;
    PutId(list, "INFO");
    // An INFO item has the shape of a chunk of its own, so the same helper builds it. Its id is
    // not in the reader's table and is therefore expected back as the key itself.
    const std::vector<uint8_t> item = Chunk("IXYZ", {'q', 'r', 's', 0});
    list.insert(list.end(), item.begin(), item.end());
    std::vector<uint8_t> chunks = Chunk("LIST", list);
    const std::vector<uint8_t> id3 =
        Chunk("id3 ", std::vector<uint8_t>(m.begin(), m.begin() + tagSize));
    chunks.insert(chunks.end(), id3.begin(), id3.end());
    WriteBytes(dir.File("i.wav"), MakeWav(1, 8000, 16, chunks, std::vector<uint8_t>(200, 0)));
    StreamRef s(NewStream("FMT<wav>"));
    ASSERT_EQ(OpenStream(s.get(), dir.File("i.wav")), 0u);
    EXPECT_EQ(TagText(s.get(), "IXYZ"), "qrs");
    EXPECT_EQ(TagText(s.get(), "TNID__ALBUM"), "Id3 Album");
}

TEST(WavTags, WrittenInfoListReadsBackInFfprobe) {
    TempDir dir;
    const std::string path = dir.File("t.wav");
    {
        StreamRef s(NewStream("FMT<wav>"));
        // The tags go into the stream's collection before Create, so they are there when the file
        // is written.
        ITagCollection* tags = s->GetTags();
        ASSERT_NE(tags, nullptr);
        TagAddStringC(tags, "TNID__TITLE", "My Title", 0, 0);
        // The key is in lower case on purpose: ffprobe must still see it as the artist, so keys
        // are matched without regard to case. The lyrics item has no place in an INFO list and
        // must be left out without making the write fail.
        TagAddStringC(tags, "tnid__artist", "Artist", 0, 0);
        TagAddStringC(tags, "ENCODER", "enc", 0, 0);
        TagAddStringC(tags, "TNID__LYRICS", "not in INFO", 0, 0);
        ASSERT_EQ(CreateStream(s.get(), path, Layout(kSampleKindSigned, 1, 16, 8000)), 0u);
        std::vector<int16_t> pcm(100, 5);
        s->Write(pcm.data(), 200);
        EXPECT_EQ(s->Finalize(), 0u);
    }
    const std::string out = dir.File("probe.txt");
    ASSERT_TRUE(RunTool({"sh", "-c",
                         "ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path +
                             "' > '" + out + "'"}));
    const std::vector<uint8_t> text = ReadBytes(out);
    const std::string probe(text.begin(), text.end());
    EXPECT_NE(probe.find("TAG:title=My Title"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:artist=Artist"), std::string::npos) << probe;
    EXPECT_NE(probe.find("TAG:encoder=enc"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("not in INFO"), std::string::npos) << probe;
    // 100 samples and no more: the INFO list must not be read as audio, and the data size must not
    // count it.
    EXPECT_EQ(SoxShorts(path, dir.File("r.raw")).size(), 100u);
}

// ---- content probes and chunk limits -----------------------------------------------------------

TEST(WavProbes, DtsIsRefusedUnlessOnlyDescribed) {
    TempDir dir;
    const std::string dts = dir.File("a.dts");
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1:r=44100",
                         "-ac", "2", "-c:a", "dca", "-strict", "-2", "-f", "dts", dts}));
    std::vector<uint8_t> data = ReadBytes(dts);
    // The length is made at least 20000 bytes, with zeros at the end if the encoder gave less, and
    // rounded down to whole stereo 16-bit frames of four bytes: 20003 becomes 20000.
    data.resize(std::max<size_t>(data.size(), 20000) & ~size_t{3}, 0);
    WriteBytes(dir.File("d.wav"), MakeWav(2, 44100, 16, {}, data));
    StreamRef s(NewStream("FMT<wav>"));
    EXPECT_EQ(OpenStream(s.get(), dir.File("d.wav")), 34u);
    // The refused stream answers with the name of what it found inside, so a caller can tell DTS
    // in a WAV file from a file that is merely unsupported, though both give 34.
    EXPECT_STREQ(s->GetName(), "FMT<dts>");
    StreamRef d(NewStream("FMT<wav>"));
    EXPECT_EQ(OpenStream(d.get(), dir.File("d.wav"), kOpenDescribeOnly), 0u);
}

TEST(WavProbes, DopCarrierIsRecognised) {
    TempDir dir;
    // Each 24-bit sample carries 16 one-bit samples in its low two bytes and a marker in the top
    // one. The marker changes between 0x05 and 0xFA from frame to frame and is the same in both
    // channels, which is the pattern the probe can recognise.
    std::vector<uint8_t> data;
    for (int frame = 0; frame < 64; ++frame)
        for (int ch = 0; ch < 2; ++ch) {
            data.push_back(0x69);
            data.push_back(0x96);
            data.push_back(frame % 2 == 0 ? 0x05 : 0xFA);
        }
    WriteBytes(dir.File("p.wav"), MakeWav(2, 176400, 24, {}, data));
    StreamRef s(NewStream("FMT<wav>"));
    ASSERT_EQ(OpenStream(s.get(), dir.File("p.wav")), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<dop>");
    const SStreamFormatInfo info = Info(s.get());
    // The stored format describes the one-bit signal: 176400 carrier frames a second with 16 bits
    // each are 2822400, and two channels make 5644800 bits a second.
    EXPECT_EQ(info.stored.bitsPerSample, 1);
    EXPECT_EQ(info.stored.sampleRate, 2822400u);
    EXPECT_EQ(info.bitRate, 5644800u);
    // Seeking lands on the carrier's frames, not on 1-bit frames.
    s->SetPosition(3);
    // 16 bytes hold one stereo frame of 64-bit samples or two of 32-bit ones, so the read succeeds
    // in either build.
    std::vector<uint8_t> out(16);
    SStreamReadRequest r{};
    r.buffer = out.data();
    r.capacity = 16;
    ASSERT_EQ(s->Read(&r), 1u);
    const std::vector<double> v = AsDoubles(out, Delivered(s.get()));
    // Frame 3 is odd, so its marker is 0xFA and the sample is 0xFA9669, here placed in the top 24
    // bits of a word and divided by 2^31. Had the seek counted one-bit frames, it would have
    // landed in carrier frame 0, whose marker is 0x05.
    EXPECT_EQ(v[0], static_cast<int32_t>(0xFA966900u) * std::ldexp(1.0, -31));
}

TEST(WavChunks, LimitsAndTolerances) {
    TempDir dir;
    const std::vector<uint8_t> pcm(400, 1);
    auto unknown = [](int count) {
        std::vector<uint8_t> b;
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> c = Chunk("abcd", {1, 2, 3});  // odd: padded
            b.insert(b.end(), c.begin(), c.end());
        }
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t answer;
    };
    // The chunk says 3 and has three bytes with no padding, so "data" starts at an odd place. A
    // reader that skips a pad byte without looking would miss the id.
    std::vector<uint8_t> missingPad =
        MakeWav(1, 8000, 16, {'J', 'U', 'N', 'K', 3, 0, 0, 0, 9, 9, 9}, pcm);
    std::vector<uint8_t> factBad =
        MakeWav(1, 8000, 16, Chunk("fact", std::vector<uint8_t>(8, 0)), pcm);
    // A "fmt " body longer than any record, then no other format: nothing is
    // allocated for it and Open refuses the file.
    std::vector<uint8_t> hugeFmt;
    // Built by hand because the helpers write true sizes. 64 zero bytes follow a body that claims
    // almost 4 GiB.
    PutId(hugeFmt, "RIFF");
    Put32(hugeFmt, 0);
    PutId(hugeFmt, "WAVE");
    PutId(hugeFmt, "fmt ");
    Put32(hugeFmt, 0xFFFFFFF0u);
    hugeFmt.insert(hugeFmt.end(), 64, 0);
    // A LIST item claiming far more than the stream holds.
    std::vector<uint8_t> list;
    PutId(list, "INFO");
    PutId(list, "INAM");
    Put32(list, 0x7FFFFF00u);
    list.insert(list.end(), {'x', 0});
    // Both sizes are false, the chunk's and the item's, so it cannot come from Chunk(), which
    // counts the real body. MakeWav still puts a proper data chunk behind it, and the file must be
    // refused all the same.
    std::vector<uint8_t> listChunk;
    PutId(listChunk, "LIST");
    Put32(listChunk, 0x7FFFFFF0u);
    listChunk.insert(listChunk.end(), list.begin(), list.end());
    std::vector<uint8_t> notRiff = MakeWav(1, 8000, 16, {}, pcm);
    notRiff[0] = 'X';
    // The limit on unknown chunks is tested from both sides: 64 are passed over and 65 are
    // refused. An answer of 0 also means that all 400 bytes of samples are read afterwards, which
    // shows that the walk found the right start of the data.
    std::vector<Case> cases = {
        {"64 unknown chunks", MakeWav(1, 8000, 16, unknown(64), pcm), 0},
        {"65 unknown chunks", MakeWav(1, 8000, 16, unknown(65), pcm), 34},
        {"missing pad byte", missingPad, 0},
        {"fact of 8 bytes", factBad, 34},
        {"huge fmt body", hugeFmt, 34},
        {"LIST item past the stream", MakeWav(1, 8000, 16, listChunk, pcm), 34},
        {"not RIFF", notRiff, 34},
        {"too short", {'R', 'I', 'F', 'F'}, 34},  // 12 ends the walk; no data: 34
    };
    for (Case& c : cases) {
        ovix::IFile* file = OpenMemory(c.file);
        ASSERT_NE(file, nullptr);
        StreamRef s(NewStream("FMT<wav>"));
        EXPECT_EQ(OpenStream(s.get(), "", 0, file), c.answer) << c.what;
        if (c.answer == 0) {
            EXPECT_EQ(ReadAll(s.get()).size(), pcm.size()) << c.what;
        }
        s->Release();
        s.p = nullptr;
        file->Release();
    }
}

TEST(WavChunks, BadAdpcmSetupsFindNoCodec) {
    TempDir dir;
    const std::string path = dir.File("a.wav");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-e", "ms-adpcm", path, "synth",
                         "0.1", "sine", "300"}));
    const std::vector<uint8_t> original = ReadBytes(path);
    // The walk begins behind "RIFF", the size and "WAVE", 12 bytes, and steps over each chunk by
    // its 8-byte header and its body.
    size_t fmt = 12;
    while (fmt + 8 < original.size() && std::memcmp(&original[fmt], "fmt ", 4) != 0)
        fmt += 8 + Get32(original, fmt + 4);
    // Makes sure that the bytes to be patched, up to body + 21, lie inside the file.
    ASSERT_LT(fmt + 8 + 22, original.size());
    const size_t body = fmt + 8;
    struct Patch {
        const char* what;
        size_t at;
        uint16_t value;
        uint32_t answer;
    };
    // In the body, the block align is at 12, the extension's size at 16, the frames per block at
    // 18 and the number of coefficient pairs at 20. 200 pairs of four bytes need 800 bytes, far
    // more than the body holds. The first two give 23, no codec found; a block of 3 bytes gives 34
    // because a mono header alone takes 7.
    const Patch patches[] = {
        {"no coefficient pairs", body + 20, 0, 23},
        {"pairs past the format body", body + 20, 200, 23},
        // Refused as a damaged header before a codec is looked for.
        {"block smaller than its header", body + 12, 3, 34},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = original;
        bytes[p.at] = static_cast<uint8_t>(p.value);
        bytes[p.at + 1] = static_cast<uint8_t>(p.value >> 8);
        ovix::IFile* file = OpenMemory(bytes);
        StreamRef s(NewStream("FMT<wav>"));
        EXPECT_EQ(OpenStream(s.get(), "", 0, file), p.answer) << p.what;
        s->Release();
        s.p = nullptr;
        file->Release();
    }
}

// Header fields no file of the format holds, set in files sox made: an AU
// data offset of 2^31 - 1 or more, and ADPCM block aligns too small for a
// block header per channel (MS ADPCM 7 bytes, IMA ADPCM 4), among them PCM
// records whose format tag became MS ADPCM's. Each is refused at open as an
// unsupported format (34) with the format's text naming the field, where it
// once opened as a stream of no frames or fell through to FFmpeg, which read
// it so. Beside them, the nearest values a file may hold open, and the files
// as sox made them decode as sox decodes them.
TEST(PcmDamagedHeaders, FieldsNoFileHoldsAreRefusedAtOpen) {
    TempDir dir;
    struct Fixture {
        const char* name;
        std::vector<std::string> sox;  // the output's options
    };
    const Fixture fixtures[] = {
        {"pcm1.wav", {"-c", "1", "-b", "16", "-e", "signed-integer"}},
        {"pcm2.wav", {"-c", "2", "-b", "16", "-e", "signed-integer"}},
        {"ms1.wav", {"-c", "1", "-e", "ms-adpcm"}},
        {"ima1.wav", {"-c", "1", "-e", "ima-adpcm"}},
        {"ima2.wav", {"-c", "2", "-e", "ima-adpcm"}},
        {"be.au", {"-c", "2", "-b", "16", "-e", "signed-integer"}},
    };
    for (const Fixture& f : fixtures) {
        // The options follow the null input, so they apply to the output file. The arguments must
        // stay in this order: output options, file name, then the effects.
        std::vector<std::string> run = {"sox", "-R", "-n", "-r", "8000"};
        run.insert(run.end(), f.sox.begin(), f.sox.end());
        run.insert(run.end(), {dir.File(f.name), "synth", "0.2", "sine", "440", "vol", "0.5"});
        ASSERT_TRUE(RunTool(run)) << f.name;
    }
    // The little-endian AU form of the big-endian file's header.
    std::vector<uint8_t> le = ReadBytes(dir.File("be.au"));
    std::memcpy(&le[0], "dns.", 4);
    for (size_t at = 4; at < 24; at += 4) std::reverse(le.begin() + at, le.begin() + at + 4);
    ASSERT_TRUE(WriteBytes(dir.File("le.au"), le));

    // Fields by where they lie: the AU data offset (in the file's byte
    // order), and the "fmt " record's format tag, block align and frames per
    // block (after the extension's size).
    enum Field { kAuOffset, kTag, kBlockAlign, kFramesPerBlock };
    struct Patch {
        Field field;
        uint32_t value;
    };
    struct Case {
        const char* file;
        std::vector<Patch> patches;
        // Where a refusal is named, the answer must be 34 and this text must appear in the last
        // error. Where it is null, the file must open, and it is compared with sox as well when it
        // has no patches.
        const char* refusal;  // the text's start; null: the file opens
    };
    const char* const kMsPcm =
        "WAV: damaged header (format tag 0x2 (MS ADPCM) with a block align of ";
    // Each limit is tried on both sides. A data offset of 2147483647 is refused and 2147483646
    // opens. An MS ADPCM block of 7 bytes is one mono header, which already holds two frames, and
    // an IMA one of 4 bytes holds one frame, so the frames per block are patched along with the
    // block align. Stereo doubles the IMA limit to 8, so 7 is refused there.
    const Case cases[] = {
        {"be.au", {}, nullptr},
        {"be.au", {{kAuOffset, 0x7FFFFFFFu}}, "AU: damaged header (data offset of 2147483647 "},
        {"be.au", {{kAuOffset, 0x80000000u}}, "AU: damaged header (data offset of 2147483648 "},
        {"be.au", {{kAuOffset, 0xFFFFFFFFu}}, "AU: damaged header (data offset of 4294967295 "},
        {"le.au", {{kAuOffset, 0x7FFFFFFFu}}, "AU: damaged header (data offset of 2147483647 "},
        // Past this file's end, as in a file cut inside its annotation.
        {"be.au", {{kAuOffset, 0x7FFFFFFEu}}, nullptr},
        {"pcm1.wav", {}, nullptr},
        {"pcm1.wav", {{kTag, 2}}, kMsPcm},
        {"pcm2.wav", {{kTag, 2}}, kMsPcm},
        {"ms1.wav", {}, nullptr},
        {"ms1.wav", {{kBlockAlign, 6}}, kMsPcm},
        {"ms1.wav", {{kBlockAlign, 7}, {kFramesPerBlock, 2}}, nullptr},
        {"ima1.wav", {}, nullptr},
        {"ima1.wav",
         {{kBlockAlign, 1}},
         "WAV: damaged header (format tag 0x11 (IMA ADPCM) with a block align of 1 bytes"},
        {"ima1.wav", {{kBlockAlign, 2}}, "WAV: damaged header (format tag 0x11 (IMA ADPCM)"},
        {"ima1.wav", {{kBlockAlign, 3}}, "WAV: damaged header (format tag 0x11 (IMA ADPCM)"},
        {"ima1.wav", {{kBlockAlign, 4}, {kFramesPerBlock, 1}}, nullptr},
        // 0: the codec's own block size.
        {"ima1.wav", {{kBlockAlign, 0}}, nullptr},
        {"ima2.wav", {}, nullptr},
        {"ima2.wav", {{kBlockAlign, 7}}, "WAV: damaged header (format tag 0x11 (IMA ADPCM)"},
        {"ima2.wav", {{kBlockAlign, 8}, {kFramesPerBlock, 1}}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ReadBytes(dir.File(c.file));
        ASSERT_GT(bytes.size(), 64u) << c.file;
        const bool au = std::string(c.file).ends_with(".au");
        // The search for "fmt " is skipped for AU files, whose data offset stands at byte 4.
        size_t fmt = 12;
        while (!au && fmt + 8 < bytes.size() && std::memcmp(&bytes[fmt], "fmt ", 4) != 0)
            fmt += 8 + Get32(bytes, fmt + 4);
        std::string what = c.file;
        for (const Patch& p : c.patches) {
            what += " " + std::to_string(p.field) + "=" + std::to_string(p.value);
            if (p.field == kAuOffset) {
                // The byte order follows the file: in "be.au" the first byte takes the top eight
                // bits, in "le.au" the lowest. 2147483646 is written as 7F FF FF FE in the first
                // and the other way round in the second.
                for (int i = 0; i < 4; ++i)
                    bytes[4 + i] =
                        static_cast<uint8_t>(p.value >> (8 * (c.file[0] == 'b' ? 3 - i : i)));
                continue;
            }
            // The tag is at the start of the body, the block align at 12 and the frames per block
            // at 18. All three are 16-bit fields stored low byte first.
            const size_t at = fmt + 8 + (p.field == kTag ? 0 : p.field == kBlockAlign ? 12 : 18);
            bytes[at] = static_cast<uint8_t>(p.value);
            bytes[at + 1] = static_cast<uint8_t>(p.value >> 8);
        }
        const std::string path = dir.File("patched" + std::string(au ? ".au" : ".wav"));
        ASSERT_TRUE(WriteBytes(path, bytes));
        StreamRef s(NewStream(au ? "FMT<au>" : "FMT<wav>"));
        // Clears errors of earlier cases, so a refusal that reports nothing cannot pass on an old
        // message.
        TakeErrors();
        const uint32_t answer = OpenStream(s.get(), path);
        if (c.refusal != nullptr) {
            EXPECT_EQ(answer, 34u) << what;
            const std::vector<ReportedError> errors = TakeErrors();
            // Checked by hand so that a missing error fails this case and the loop goes on, where
            // an ASSERT would end the whole test. It also has to come before back(), which needs a
            // list that is not empty.
            if (errors.empty()) {
                ADD_FAILURE() << what << ": no error reported";
                continue;
            }
            EXPECT_EQ(errors.back().code, 34u) << what;
            EXPECT_NE(errors.back().text.find(c.refusal), std::string::npos)
                << what << ": " << errors.back().text;
            // The message must name the file as well as the field, so that a user who opens many
            // files can tell which one is damaged.
            EXPECT_NE(errors.back().text.find("file: " + path), std::string::npos) << what;
            continue;
        }
        EXPECT_EQ(answer, 0u) << what;
        // Patched files that open are not compared: the changed block size or offset makes the
        // samples mean something else than sox wrote.
        if (answer != 0 || !c.patches.empty()) continue;
        // The file as sox made it: whole coded blocks as sox decodes them.
        const std::vector<int16_t> ours = Shorts(ReadAll(s.get()));
        const std::vector<int16_t> ref = SoxShorts(path, dir.File("ref.raw"));
        ASSERT_FALSE(ours.empty()) << what;
        ASSERT_LE(ours.size(), ref.size()) << what;
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin())) << what;
    }
}

TEST(WavChunks, StreamedDataSizeReadsToTheEndOfTheFile) {
    std::vector<uint8_t> pcm(1000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> b = MakeWav(2, 8000, 16, {}, pcm);
    const uint32_t streamed = 0xFFFFFFFFu;
    // Byte 40 is the data size in an image without extra chunks: 12 of RIFF header, 24 of "fmt "
    // and the four letters of "data". All bits set is the same in either byte order.
    std::memcpy(&b[40], &streamed, 4);
    ovix::IFile* file = OpenMemory(b);
    StreamRef s(NewStream("FMT<wav>"));
    ASSERT_EQ(OpenStream(s.get(), "", 0, file), 0u);
    // -1 stands for an unknown length. The stream must still end after the 1000 bytes that are
    // there and must not go on for the 4 GiB the header claims.
    EXPECT_EQ(Delivered(s.get()).totalFrames, -1);
    EXPECT_EQ(ReadAll(s.get()), pcm);
    s->Release();
    s.p = nullptr;
    file->Release();
}

// A file cut short after its header was written (a recorder killed, a copy
// that stopped) claims more data than it holds: its length is what it holds,
// as ffprobe reads the cut file, and every frame in it is delivered as sox
// decodes it. Whole frames are cut from the end; the tagged file's data
// starts past its INFO list.
TEST(WavChunks, DataSizePastTheEndIsCutToWhatTheFileHolds) {
    TempDir dir;
    struct Cut {
        const char* name;
        std::vector<std::string> make;  // writes "full.wav"
        uint32_t frameBytes;
        uint32_t framesCut;
    };
    const std::string full = dir.File("full.wav");
    // 44100 frames less 19100 leave 25000 in the first case; in the second 30000 go. A 24-bit
    // stereo frame has 6 bytes, so both cuts fall between frames and leave no part of one.
    const Cut cases[] = {
        {"plain 16-bit",
         {"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", full, "synth", "1", "sine",
          "440"},
         4,
         19100},
        {"tagged 24-bit",
         {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-ac", "2",
          "-c:a", "pcm_s24le", "-metadata", "title=A title long enough to move the data along",
          "-metadata", "artist=Someone", full},
         6,
         30000},
    };
    for (const Cut& c : cases) {
        ASSERT_TRUE(RunTool(c.make)) << c.name;
        const std::string cut = dir.File("cut.wav");
        const std::vector<uint8_t> whole = ReadBytes(full);
        ASSERT_GT(whole.size(), size_t{c.framesCut} * c.frameBytes) << c.name;
        // The header is left alone, so its sizes still describe the full file and the reader has
        // to compare them with the real length.
        ASSERT_TRUE(WriteBytes(
            cut,
            std::vector<uint8_t>(whole.begin(), whole.end() - size_t{c.framesCut} * c.frameBytes)))
            << c.name;
        std::string probed;
        ASSERT_TRUE(kestrov::testing::RunCapture({"ffprobe", "-v", "error", "-show_entries",
                                                  "stream=duration_ts", "-of", "csv=p=0", cut},
                                                 probed))
            << c.name;
        StreamRef s(NewStream("FMT<wav>"));
        ASSERT_EQ(OpenStream(s.get(), cut), 0u) << c.name;
        const SAudioFormat f = Delivered(s.get());
        // For a WAV file ffprobe counts duration_ts in sample frames, so the number can be
        // compared as text with the announced length, with the newline ffprobe adds.
        EXPECT_EQ(std::to_string(f.totalFrames) + "\n", probed) << c.name;
        const std::vector<double> ours = AsDoubles(ReadAll(s.get()), f);
        const std::vector<double> ref = SoxDoubles(cut, dir.File("ref.raw"));
        ASSERT_FALSE(ref.empty()) << c.name;
        // Length and content are checked apart: the count must match what was announced, and the
        // samples must match sox to the last one.
        EXPECT_EQ(static_cast<int64_t>(ours.size()), f.totalFrames * f.channels) << c.name;
        EXPECT_EQ(ours, ref) << c.name;
    }
}

// ---- memory and null ----------------------------------------------------------------------------

class FakeCallback final : public IRWCallback {
public:
    std::vector<uint8_t> bytes;
    size_t readAt = 0;
    bool fail = false;
    // Points at a counter of the test and not at a member, because the count is still read after
    // the object has deleted itself.
    int* destroyed = nullptr;
    void Destroy() override {
        if (destroyed != nullptr) ++*destroyed;
        delete this;
    }
    uint32_t Read(void* buffer, uint32_t n) override {
        // All bits set is this interface's sign of failure; 0 means that there is nothing more to
        // read.
        if (fail) return 0xFFFFFFFFu;
        // Small pieces: the format must keep asking.
        const size_t take = std::min<size_t>({n, bytes.size() - readAt, 6});
        std::memcpy(buffer, bytes.data() + readAt, take);
        // readAt stays at or below the size of the vector, so the subtraction above cannot go
        // under zero. SetPosition() keeps the same rule by refusing a place past the end, while
        // the end itself is allowed and makes the next read return 0.
        readAt += take;
        return static_cast<uint32_t>(take);
    }
    uint32_t Write(const void* buffer, uint32_t n) override {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + n);
        return n;
    }
    bool SetPosition(uint64_t position) override {
        if (position > bytes.size()) return false;
        readAt = position;
        return true;
    }
};

// The request keeps pointers to the callback and the format, so both must still exist when Open or
// Create is called with it. Who owns the callback afterwards depends on the answer: the stream on
// success, the caller on failure.
SStreamFormatRequest MemoryRequest(IRWCallback* cb, const SAudioFormat* f) {
    SStreamFormatRequest r{};
    r.object = cb;
    r.format = f;
    return r;
}

TEST(MemoryFormat, WrittenFramesReadBackWithTheirLength) {
    int destroyed = 0;
    auto* cb = new FakeCallback;
    cb->destroyed = &destroyed;
    SAudioFormat f = Layout(kSampleKindSigned, 2, 16, 44100);
    // The length is unknown when writing begins; Finalize must work it out. 40 bytes at four bytes
    // a stereo frame make 10.
    f.totalFrames = -1;
    {
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        ASSERT_EQ(s->Create(&r, sizeof(r)), 0u);
        std::vector<int16_t> pcm(20);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 100);
        EXPECT_EQ(s->Write(pcm.data(), 40), 40u);
        EXPECT_EQ(s->Finalize(), 0u);
        EXPECT_EQ(Delivered(s.get()).totalFrames, 10);
        std::vector<uint8_t> out(80);
        SStreamReadRequest rr{};
        rr.buffer = out.data();
        rr.capacity = 80;
        // The same stream is read after Finalize, without a seek, and must begin with the first
        // frame. The callback gives at most 6 bytes at a time, so the 40 bytes take seven calls
        // that the stream has to put together into one read.
        ASSERT_EQ(s->Read(&rr), 1u);
        EXPECT_EQ(rr.delivered, 40u);
        // Fewer bytes than asked for, yet no flag: the end is reported by the next read, which
        // delivers nothing. A caller must go on reading until kReadEnd comes.
        EXPECT_EQ(rr.flags, 0u);
        EXPECT_EQ(std::memcmp(out.data(), pcm.data(), 40), 0);
        ASSERT_EQ(s->Read(&rr), 1u);
        EXPECT_EQ(rr.delivered, 0u);
        EXPECT_EQ(rr.flags, kReadEnd);
        // Seeking goes through the callback.
        s->SetPosition(5);
        // Frame 5 is at byte 20, the eleventh sample, and 20 bytes are left from there.
        ASSERT_EQ(s->Read(&rr), 1u);
        EXPECT_EQ(rr.delivered, 20u);
        EXPECT_EQ(std::memcmp(out.data(), pcm.data() + 10, 20), 0);
    }
    // The stream took the callback over when Create succeeded and destroyed it once, when it was
    // let go itself.
    EXPECT_EQ(destroyed, 1);
}

TEST(MemoryFormat, EdgeCases) {
    // Shared by the blocks below; each sets totalFrames anew before it opens a stream, so the
    // order of the blocks does not matter for the length.
    SAudioFormat f = Layout(kSampleKindSigned, 1, 16, 8000);
    // Length 0: empty.
    {
        auto* cb = new FakeCallback;
        // The callback has 100 bytes to give, so an empty result can come from the announced
        // length alone.
        cb->bytes.assign(100, 1);
        f.totalFrames = 0;
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        ASSERT_EQ(s->Open(&r, sizeof(r)), 0u);
        uint8_t out[32];
        SStreamReadRequest rr{out, 32, nullptr, 0, 0};
        ASSERT_EQ(s->Read(&rr), 1u);
        EXPECT_EQ(rr.delivered, 0u);
        EXPECT_EQ(rr.flags, kReadEnd);
    }
    // Unknown length: until the callback has nothing; a short read says so.
    {
        auto* cb = new FakeCallback;
        cb->bytes.assign(50, 1);
        f.totalFrames = -1;
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        ASSERT_EQ(s->Open(&r, sizeof(r)), 0u);
        uint8_t out[64];
        SStreamReadRequest rr{out, 64, nullptr, 0, 0};
        ASSERT_EQ(s->Read(&rr), 1u);
        // All 25 frames come in one read, flagged as short and not as the end. With a known length
        // the same situation gives no flag, as the test above shows.
        EXPECT_EQ(rr.delivered, 50u);
        EXPECT_EQ(rr.flags, kReadShort);
    }
    // A failing callback.
    {
        auto* cb = new FakeCallback;
        cb->fail = true;
        f.totalFrames = -1;
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        // Opening succeeds although the callback fails, so the failure first shows when samples
        // are asked for.
        ASSERT_EQ(s->Open(&r, sizeof(r)), 0u);
        TakeErrors();
        uint8_t out[64];
        SStreamReadRequest rr{out, 64, nullptr, 0, 0};
        EXPECT_EQ(s->Read(&rr), 0u);
        const std::vector<ReportedError> errors = TakeErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().code, 25u);
        EXPECT_NE(errors.back().text.find("Format: failed IRWCallback::Read"), std::string::npos);
    }
    // Missing pieces: the caller keeps its callback.
    {
        int destroyed = 0;
        auto* cb = new FakeCallback;
        cb->destroyed = &destroyed;
        {
            StreamRef s(NewStream("FMT<mempcm>"));
            const SStreamFormatRequest noFormat = MemoryRequest(cb, nullptr);
            EXPECT_EQ(s->Open(&noFormat, sizeof(noFormat)), 3u);
            const SStreamFormatRequest noCallback = MemoryRequest(nullptr, &f);
            EXPECT_EQ(s->Open(&noCallback, sizeof(noCallback)), 3u);
            EXPECT_EQ(s->Open(&noCallback, 71), 3u);
            EXPECT_EQ(s->CheckReadFormat(nullptr, nullptr), 3u);
            EXPECT_EQ(s->CheckWriteFormat(&f, nullptr), 0u);
        }
        // After the refusals the stream is gone and the counter is still 0, so the stream neither
        // kept nor destroyed the callback. The test destroys it itself, and it would leak
        // otherwise.
        EXPECT_EQ(destroyed, 0);
        cb->Destroy();
    }
    // A channel count whose frame size wraps 32 bits (to one byte here).
    {
        auto* cb = new FakeCallback;
        // 0x20000001 channels of 8 bits are 2^32 + 8 bits, which wrap to 8, a frame of one byte.
        // The answer is 3 here, where an AU file with such a count gives 34.
        SAudioFormat wraps = Layout(kSampleKindUnsigned, 0x20000001u, 8, 8000);
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &wraps);
        EXPECT_EQ(s->Open(&r, sizeof(r)), 3u);
        // The stream still exists at this point, so after a failed Open it must not touch the
        // callback again.
        cb->Destroy();
    }
}

// Layouts no mix kernel reads are converted as they are read: other signed
// widths to their top 16 bits, unsigned samples and half floats to doubles.
// Positions count the stored frames; reads cross the scratch buffer and
// take the callback's small pieces; what cannot be converted is refused.
TEST(MemoryFormat, ConvertsLayoutsTheMixerDoesNotRead) {
    // One stored layout, what it must be delivered as, and two functions: one makes the stored
    // bits for an index, the other gives the value expected from them. Values are whole 16-bit
    // numbers where the output is signed and fractions of full scale where it is a double.
    struct Row {
        int32_t kind;
        uint16_t bits;
        int32_t decodedKind;
        uint16_t decodedBits;
        // The stored sample of index i (its low `bits` bits) and its value.
        uint64_t (*stored)(uint32_t i);
        double (*value)(uint64_t stored);
    };
    // Unsigned 8-bit 0, 128 and 255 become -1.0, 0.0 and 0.9921875. Signed 8-bit -128 becomes
    // -32768, its bits moved to the top half of the word. The multipliers spread the index over
    // the whole range, so neighbouring samples differ and a misplaced one is noticed.
    const Row rows[] = {
        {kSampleKindUnsigned, 8, kSampleKindFloat, 64, [](uint32_t i) { return uint64_t{i % 256}; },
         [](uint64_t v) { return (static_cast<double>(v) - 128) / 128; }},
        {kSampleKindSigned, 8, kSampleKindSigned, 16,
         [](uint32_t i) { return uint64_t{i * 7 % 256}; },
         [](uint64_t v) { return static_cast<double>(static_cast<int8_t>(v)) * 256; }},
        {kSampleKindUnsigned, 16, kSampleKindFloat, 64,
         [](uint32_t i) { return uint64_t{i * 40503u % 65536}; },
         [](uint64_t v) { return (static_cast<double>(v) - 32768) / 32768; }},
        {kSampleKindUnsigned, 32, kSampleKindFloat, 64,
         [](uint32_t i) { return uint64_t{i * 2654435761u}; },
         [](uint64_t v) {
             return (static_cast<double>(v & 0xFFFFFFFFu) - 2147483648.0) / 2147483648.0;
         }},
        {kSampleKindSigned, 64, kSampleKindSigned, 16,
         [](uint32_t i) { return static_cast<uint64_t>(i * 0x9E3779B97F4A7C15ull); },
         [](uint64_t v) { return static_cast<double>(static_cast<int64_t>(v) >> 48); }},
        // Half floats: 1.0, -2^-24 (the least subnormal), 65504, -0, infinity.
        {kSampleKindFloat, 16, kSampleKindFloat, 64,
         [](uint32_t i) {
             const uint16_t h[] = {0x3C00, 0x8001, 0x7BFF, 0x8000, 0x7C00};
             return uint64_t{h[i % 5]};
         },
         [](uint64_t v) {
             // Written out as a table so that the expected values do not come from a second
             // half-float decoder that could share a mistake with the first.
             switch (v) {
                 case 0x3C00:
                     return 1.0;
                 case 0x8001:
                     return -0x1p-24;
                 case 0x7BFF:
                     return 65504.0;
                 case 0x8000:
                     return -0.0;
                 default:
                     return HUGE_VAL;
             }
         }},
    };
    constexpr uint32_t kFramesStored = 1500;  // several scratch buffers of any width
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.bits));
        const uint32_t bytes = row.bits / 8u;
        auto* cb = new FakeCallback;
        // Both channels are counted, so index i is a sample and not a frame. The bytes go in low
        // first, and bits of stored(i) above the width are dropped by the loop.
        for (uint32_t i = 0; i < kFramesStored * 2; ++i)
            for (uint32_t k = 0; k < bytes; ++k)
                cb->bytes.push_back(static_cast<uint8_t>(row.stored(i) >> (8 * k)));
        SAudioFormat f = Layout(row.kind, 2, row.bits, 8000);
        f.totalFrames = kFramesStored;
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        ASSERT_EQ(s->Open(&r, sizeof(r)), 0u);
        const SAudioFormat d = Delivered(s.get());
        EXPECT_EQ(d.sampleKind, row.decodedKind);
        EXPECT_EQ(d.bitsPerSample, row.decodedBits);
        // The frame size is that of the decoded samples: 16 bytes for stereo doubles, 4 for 16-bit
        // stereo. The length stays in frames and is not touched by the conversion, and the stored
        // format still names what the callback holds.
        EXPECT_EQ(d.blockAlign, 2u * row.decodedBits / 8u);
        EXPECT_EQ(d.totalFrames, kFramesStored);
        SStreamFormatInfo info{};
        s->GetFormat(&info, kInfoAll);
        EXPECT_EQ(info.stored.bitsPerSample, row.bits);
        EXPECT_EQ(info.stored.sampleKind, row.kind);
        auto values = [&](const std::vector<uint8_t>& got) {
            std::vector<double> v;
            if (row.decodedBits == 16) {
                for (int16_t x : Shorts(got)) v.push_back(x);
            } else {
                v = Doubles(got);
            }
            return v;
        };
        // An odd capacity: whole frames only.
        const std::vector<double> all = values(ReadAll(s.get(), 2 * row.decodedBits / 8 * 37 + 1));
        ASSERT_EQ(all.size(), kFramesStored * 2u);
        for (uint32_t i = 0; i < all.size(); ++i) {
            // The expected value is computed from the bits that were really stored. A full 64-bit
            // width has its own branch because shifting by 64 is undefined in C++.
            const uint64_t stored =
                row.stored(i) & (row.bits == 64 ? ~uint64_t{0} : (uint64_t{1} << row.bits) - 1);
            // Compared bit by bit because -0.0 == 0.0 is true for doubles, and a half-float minus
            // zero must keep its sign.
            ASSERT_EQ(std::bit_cast<uint64_t>(all[i]), std::bit_cast<uint64_t>(row.value(stored)))
                << i;
        }
        // Room for less than a frame: nothing moves, and it is not the end.
        uint8_t small[8];
        // One decoded sample, half of a stereo frame: 8 bytes for doubles, which is all that small
        // holds, and 2 bytes for 16-bit output. An answer of kReadEnd here would make a caller
        // stop at the very start.
        SStreamReadRequest tiny{small, row.decodedBits / 8u, nullptr, 0, 0};
        s->SetPosition(0);
        ASSERT_EQ(s->Read(&tiny), 1u);
        EXPECT_EQ(tiny.delivered, 0u);
        EXPECT_EQ(tiny.flags, 0u);
        // A seek lands on the stored frame.
        s->SetPosition(1234);
        const std::vector<double> tail = values(ReadAll(s.get()));
        // 1500 - 1234 frames of two samples are 532. The first of them must be sample 2468 of the
        // full reading; a seek that counted decoded bytes against the stored ones would land
        // elsewhere.
        ASSERT_EQ(tail.size(), (kFramesStored - 1234) * 2u);
        EXPECT_EQ(std::bit_cast<uint64_t>(tail[0]), std::bit_cast<uint64_t>(all[1234 * 2]));
    }
    // Floats of other widths, widths of no whole byte and unknown kinds.
    const SAudioFormat refused[] = {
        Layout(kSampleKindFloat, 2, 24, 8000), Layout(kSampleKindSigned, 2, 20, 8000),
        Layout(kSampleKindUnsigned, 2, 12, 8000), Layout(kSampleKindUnknown, 2, 16, 8000)};
    // A refused Open leaves the callback with the caller, so each round destroys its own.
    for (const SAudioFormat& f : refused) {
        auto* cb = new FakeCallback;
        StreamRef s(NewStream("FMT<mempcm>"));
        const SStreamFormatRequest r = MemoryRequest(cb, &f);
        EXPECT_EQ(s->Open(&r, sizeof(r)), result::kUnsupportedFormat) << f.bitsPerSample;
        cb->Destroy();
    }
    // Written frames are kept as given: 8-bit unsigned in, 8-bit unsigned back.
    auto* cb = new FakeCallback;
    SAudioFormat u8 = Layout(kSampleKindUnsigned, 1, 8, 8000);
    StreamRef w(NewStream("FMT<mempcm>"));
    const SStreamFormatRequest r = MemoryRequest(cb, &u8);
    ASSERT_EQ(w->Create(&r, sizeof(r)), 0u);
    const uint8_t pcm[4] = {0, 128, 255, 7};
    EXPECT_EQ(w->Write(pcm, 4), 4u);
    EXPECT_EQ(w->Finalize(), 0u);
    // A stream opened for reading turns this layout into doubles, as the first row shows, but one
    // made with Create gives back the layout it was given, and the four bytes return unchanged.
    EXPECT_EQ(Delivered(w.get()).bitsPerSample, 8u);
    EXPECT_EQ(ReadAll(w.get()), std::vector<uint8_t>(pcm, pcm + 4));
}

TEST(NullFormat, SilenceInDiscardOut) {
    SAudioFormat f = Layout(kSampleKindFloat, 2, 32, 48000);
    // A length of 0 does not end the silence: the reads below still fill the whole buffer and
    // never report the end. The memory format treats the same value as an empty stream.
    f.totalFrames = 0;
    StreamRef s(NewStream("FMT<null>"));
    EXPECT_EQ(s->GetTags(), nullptr);
    SStreamFormatRequest r{};
    EXPECT_EQ(s->Open(&r, sizeof(r)), 3u);
    r.format = &f;
    ASSERT_EQ(s->Open(&r, sizeof(r)), 0u);
    EXPECT_EQ(Delivered(s.get()).blockAlign, 8u);
    // Filled with a value that is not silence, so the first read proves that the stream writes
    // zeros. In the next two rounds the buffer is already zero, and they show that the reads go
    // on.
    std::vector<uint8_t> out(4096, 0xAB);
    for (int i = 0; i < 3; ++i) {
        SStreamReadRequest rr{out.data(), 4096, nullptr, 0, 0};
        ASSERT_EQ(s->Read(&rr), 1u);
        EXPECT_EQ(rr.delivered, 4096u);
        EXPECT_EQ(rr.flags & kReadEnd, 0u);
        EXPECT_EQ(out, std::vector<uint8_t>(4096, 0));
    }
    SStreamFormatStatus status{};
    s->GetStatus(&status);
    // 12288 bytes have been read and the position is still 0, so it cannot be used to measure
    // progress on this format.
    EXPECT_EQ(status.currentFrame, 0);
    // The count is larger than the buffer and is no whole number of 8-byte frames. The stream must
    // report it as taken without looking at the bytes.
    EXPECT_EQ(s->Write(out.data(), 12345), 12345u);
    EXPECT_EQ(s->Seek(99, nullptr), 1u);
    EXPECT_EQ(s->Finalize(), 0u);
    SStreamFormatTarget target{};
    target.format = f;
    // For writing, the format comes from the target; the field used for opening is cleared to show
    // that it is not needed.
    r.format = nullptr;
    r.target = &target;
    StreamRef w(NewStream("FMT<null>"));
    EXPECT_EQ(w->Create(&r, sizeof(r)), 0u);
}

// ---- cut and flipped input -------------------------------------------------------------------

TEST(PcmFuzz, CutAndFlippedFilesNeverCrashOrHang) {
    TempDir dir;
    struct Fixture {
        const char* key;
        std::vector<std::string> soxArgs;
        std::string path;
    };
    std::vector<Fixture> fixtures = {
        {"FMT<wav>", {"-b", "16", "-e", "signed-integer", "-c", "2"}, dir.File("a.wav")},
        {"FMT<wav>", {"-b", "24", "-e", "signed-integer", "-c", "3"}, dir.File("b.wav")},
        {"FMT<wav>", {"-e", "ms-adpcm", "-c", "2"}, dir.File("c.wav")},
        {"FMT<wav>", {"-e", "ima-adpcm", "-c", "1"}, dir.File("d.wav")},
        {"FMT<wav>", {"-e", "a-law", "-c", "1"}, dir.File("e.wav")},
        {"FMT<au>", {"-b", "16", "-e", "signed-integer", "-c", "2"}, dir.File("f.au")},
        {"FMT<au>", {"-e", "u-law", "-c", "1"}, dir.File("g.au")},
    };
    // The seed is fixed, so the same damaged files come up on each run and the round number in a
    // message is enough to find one again.
    std::mt19937 random(20261217);
    for (Fixture& fx : fixtures) {
        std::vector<std::string> args = {"sox", "-R", "-n", "-r", "8000"};
        args.insert(args.end(), fx.soxArgs.begin(), fx.soxArgs.end());
        args.insert(args.end(), {fx.path, "synth", "0.2", "sine", "440"});
        ASSERT_TRUE(RunTool(args)) << fx.path;
        const std::vector<uint8_t> original = ReadBytes(fx.path);
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = original;
            // The rounds take turns: 0 modulo 3 is cut, 1 has bits flipped, 2 gets both. The cut
            // may leave nothing or the whole file, as the remainder runs from 0 to the full size.
            if (round % 3 != 1) bytes.resize(random() % (bytes.size() + 1));
            if (round % 3 != 0) {
                const int flips = 1 + static_cast<int>(random() % 8);
                // A file cut to nothing has no byte to flip, and the remainder below would divide
                // by zero, hence the test for empty. Flips may hit the same bit twice and undo
                // each other, so a few rounds can leave the file as it was.
                for (int k = 0; k < flips && !bytes.empty(); ++k) {
                    // Mostly the headers, where sizes live.
                    const size_t span =
                        std::min<size_t>(bytes.size(), round % 2 ? 96 : bytes.size());
                    bytes[random() % span] ^= static_cast<uint8_t>(1u << (random() % 8));
                }
            }
            ovix::IFile* file = OpenMemory(bytes);
            ASSERT_NE(file, nullptr);
            IStreamFormat* s = NewStream(fx.key);
            // A refusal is as good as an opening; what counts is that the call returns. When the
            // file does open, it is also read to its end.
            if (OpenStream(s, "", 0, file) == 0) {
                const SAudioFormat f = Delivered(s);
                // Room for four blocks, so a stream that delivers whole blocks can always give
                // some. A block size of 0 or of 1 MiB and more, which a damaged header may
                // produce, falls back to 4096 bytes, and the buffer stays under 4 MiB.
                const uint32_t chunk =
                    f.blockAlign != 0 && f.blockAlign < (1u << 20) ? f.blockAlign * 4 : 4096;
                std::vector<uint8_t> out(chunk);
                for (int i = 0; i < 5000; ++i) {
                    SStreamReadRequest r{out.data(), chunk, nullptr, 0, 0};
                    // An error, the end and an empty read all finish the file. The limit is
                    // reached only by a stream that still delivers data on its 5000th read, and
                    // this counts as not ending, since the fixtures hold 0.2 seconds of sound.
                    if (s->Read(&r) == 0 || (r.flags & kReadEnd) != 0 || r.delivered == 0) break;
                    ASSERT_LT(i, 4999) << fx.path << " round " << round << " does not end";
                }
            }
            // The stream is held by a plain pointer here and released by hand, before the file it
            // reads from.
            s->Release();
            file->Release();
        }
    }
}

}  // namespace
}  // namespace pcm_test
