// The Speex-in-Ogg stream format against speexenc and speexdec: files that
// speexenc made from sox's tones decode exactly as speexdec decodes them
// (speexdec writes 16-bit samples from the same integer decoder with
// perceptual enhancement on; ours are those values times 2^-15, so every
// sample must be equal), with their tags; files the format writes decode
// with speexdec; damaged files end in error codes only.
#include "formats/speex/speex_format.h"

#include <gtest/gtest.h>

#include <algorithm>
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

using plugin::CStreamFormat_SPEEX;

// ---- Ogg pages, parsed and built without libogg ----------------------------------------------

struct Page {
    uint8_t flags = 0;  // 1 continued, 2 first, 4 last
    int64_t granule = 0;
    uint32_t serial = 0, sequence = 0;
    // One length per segment; their sum is the size of the body. A packet is a run of segments
    // that ends with a value below 255.
    std::vector<uint8_t> lacing;
    std::vector<uint8_t> body;
};

// Walks the pages from the start and stops quietly at the first one that lacks the capture pattern
// or is cut short, so the result holds complete pages alone. Checksums are not compared. The
// numbers are copied straight from little-endian data, which relies on a little-endian machine.
std::vector<Page> ParsePages(const std::vector<uint8_t>& b) {
    std::vector<Page> pages;
    size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(&b[at], "OggS", 4) == 0) {
        Page p;
        p.flags = b[at + 5];
        std::memcpy(&p.granule, &b[at + 6], 8);
        std::memcpy(&p.serial, &b[at + 14], 4);
        std::memcpy(&p.sequence, &b[at + 18], 4);
        // A page has 27 fixed bytes, the last of which is the number of lacing values that follow.
        // That count is checked against the remaining bytes before the lacing is copied, and the
        // body size against them before the body is.
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) break;
        p.lacing.assign(b.begin() + at + 27, b.begin() + at + 27 + segments);
        size_t body = 0;
        for (uint8_t l : p.lacing) body += l;
        const size_t start = at + 27 + segments;
        if (start + body > b.size()) break;
        p.body.assign(b.begin() + start, b.begin() + start + body);
        pages.push_back(std::move(p));
        at = start + body;
    }
    return pages;
}

// Packets ending on the page.
int PacketsOn(const Page& p) {
    int n = 0;
    // Lacing values 255, 255, 90 are one packet of 600 bytes and count 1. A page whose last value
    // is 255 holds a packet that continues on the next page, which is not counted here.
    for (uint8_t l : p.lacing) n += l < 255;
    return n;
}

// Appends one page in its stored form. The number of lacing values goes into a single byte, so a
// page must have at most 255 of them; with SetSinglePacket that limits a packet to 254 x 255 + 254
// = 65024 bytes.
void AppendPage(std::vector<uint8_t>* out, const Page& p) {
    const size_t start = out->size();
    out->insert(out->end(), {'O', 'g', 'g', 'S', 0, p.flags});
    for (int k = 0; k < 8; ++k)
        out->push_back(static_cast<uint8_t>(uint64_t(p.granule) >> (8 * k)));
    // The third value holds the place of the checksum, which lies 22 bytes into the page: 6 for
    // pattern, version and flags, 8 for the granule, 4 for the serial and 4 for the sequence.
    for (uint32_t v : {p.serial, p.sequence, 0u})
        for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
    out->push_back(static_cast<uint8_t>(p.lacing.size()));
    out->insert(out->end(), p.lacing.begin(), p.lacing.end());
    out->insert(out->end(), p.body.begin(), p.body.end());
    // The checksum covers the whole page with its own field at zero, so it must be computed after
    // everything else is written and then put in place.
    const uint32_t crc = OggCrc(out->data() + start, out->size() - start);
    for (int k = 0; k < 4; ++k) (*out)[start + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
}

// The page carrying one packet.
void SetSinglePacket(Page* p, const std::vector<uint8_t>& packet) {
    p->body = packet;
    // A packet of 600 bytes becomes 255, 255, 90. One of exactly 510 bytes becomes 255, 255, 0:
    // the closing 0 is needed, or the packet would seem to go on to the next page.
    p->lacing.assign(packet.size() / 255, 255);
    p->lacing.push_back(static_cast<uint8_t>(packet.size() % 255));
}

std::vector<uint8_t> Join(const std::vector<Page>& pages) {
    // Sequence numbers, granules and flags are written as they stand in the pages, but each
    // checksum is new. A test can therefore change a body and still have a page with a valid
    // checksum.
    std::vector<uint8_t> out;
    for (const Page& p : pages) AppendPage(&out, p);
    return out;
}

void PutLE32(std::vector<uint8_t>* out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A comment packet: vendor, then the comments, with `claimed` as the count.
std::vector<uint8_t> CommentPacket(const std::vector<std::string>& comments, uint32_t claimed) {
    std::vector<uint8_t> p;
    const std::string vendor = "Maker 1";
    PutLE32(&p, static_cast<uint32_t>(vendor.size()));
    p.insert(p.end(), vendor.begin(), vendor.end());
    // The count is written as given, apart from how many comments really follow, so tests can make
    // packets that promise more than they hold.
    PutLE32(&p, claimed);
    for (const std::string& c : comments) {
        PutLE32(&p, static_cast<uint32_t>(c.size()));
        p.insert(p.end(), c.begin(), c.end());
    }
    return p;
}

std::vector<float> Floats(const std::vector<uint8_t>& bytes) { return SamplesAs<float>(bytes); }

// Where speexdec's samples (which leave out some of the start and the end)
// sit within ours: the offset at which every sample agrees, or -1.
long ExactOffset(const std::vector<float>& ours, const std::vector<int32_t>& ref, long maxOffset) {
    // Tries the offsets in rising order and returns the first at which the whole reference agrees.
    // Offsets count interleaved samples and not frames, so for stereo the caller also checks that
    // the result divides by the channel count.
    for (long off = 0; off <= maxOffset; ++off) {
        // A larger offset would leave even less room for the reference, so the search can stop
        // here.
        if (size_t(off) + ref.size() > ours.size()) break;
        // The reference holds 16-bit values; scaled by 2^-15 they are exact as floats, which is
        // why the comparison needs no tolerance.
        bool same = true;
        for (size_t i = 0; same && i < ref.size(); ++i)
            same = ours[off + i] == static_cast<float>(ref[i]) * (1.0f / 32768.0f);
        if (same) return off;
    }
    return -1;
}

// Makes the material for the Speex tests: Wave has sox write a WAV file, Encode has speexenc turn
// it into a .spx file, and Reference has speexdec decode that again for comparison. The two Open
// overloads give the same bytes to our format. Files lie in a directory that belongs to the
// fixture, so names must differ within one test where both files are still needed.
class SpeexTest : public StreamFormatTest {
protected:
    TempDir dir;
    std::string Path(const std::string& name) { return dir.File(name); }

    // Two tones (a different one on each channel) from sox, undithered so
    // that every run encodes the same file.
    std::string Wave(const std::string& name, uint32_t rate, uint32_t channels, double seconds) {
        const std::string wav = Path(name + ".wav");
        // A failing tool is recorded without stopping, since the function has to return a path;
        // the test then fails as well when it reads the file.
        EXPECT_TRUE(
            RunTool({"sox", "-D", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels),
                     "-b", "16", wav, "synth", std::to_string(seconds), "sine", "300", "sine",
                     "1250", "gain", "-3"}));
        return wav;
    }
    // The extra options are placed before the two file names. The WAV file keeps the same base
    // name, so it can be found beside the result.
    std::string Encode(const std::string& name, uint32_t rate, uint32_t channels, double seconds,
                       const std::vector<std::string>& extra) {
        const std::string spx = Path(name + ".spx");
        std::vector<std::string> args = {"speexenc"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(Wave(name, rate, channels, seconds));
        args.push_back(spx);
        EXPECT_TRUE(RunTool(args));
        return spx;
    }
    WaveSamples Reference(const std::string& spx) {
        const std::string out = spx + ".ref.wav";
        EXPECT_TRUE(RunTool({"speexdec", spx, out}));
        return ReadWave(out);
    }

    // The new object is handed out before opening is tried, so a test can still look at its file,
    // tags and reads after a refusal.
    uint32_t Open(ovix::IFile* file, CStreamFormat_SPEEX** out, uint32_t flags = 0) {
        *out = new CStreamFormat_SPEEX(&registry);
        return OpenKept(*out, file, MakeRequest(nullptr, 0, flags));
    }
    uint32_t Open(const std::string& path, CStreamFormat_SPEEX** out, uint32_t flags = 0) {
        return Open(OpenPath(path), out, flags);
    }
};

// For each layout the test checks the format answers and tags, then the length against the pages
// in the file, then all samples against speexdec, and last a seek into the middle against the
// continuous decoding. The later steps use the samples from the full read, so that read has to
// come before the seek.
TEST_F(SpeexTest, DecodesExactlyAsSpeexdec) {
    struct Case {
        uint32_t rate, channels, framesPerPacket, frameSize;
    };
    // Narrowband, wideband and ultra-wideband; mono and intensity stereo;
    // several frames per packet (the last packet padded with terminators).
    const Case cases[] = {{8000, 1, 1, 160},
                          {16000, 1, 1, 320},
                          {32000, 2, 1, 640},
                          {16000, 2, 3, 320},
                          {8000, 2, 4, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, "
                                        << c.framesPerPacket << " frames per packet");
        const std::string name = "d" + std::to_string(c.rate) + "_" + std::to_string(c.channels) +
                                 "_" + std::to_string(c.framesPerPacket);
        // The options cover four ways for a tag to arrive: the title option, the author option, a
        // free comment with a known name, and a gain that must also appear as a number in the
        // stream's format information.
        const std::string spx = Encode(
            name, c.rate, c.channels, 1.3,
            {"--nframes", std::to_string(c.framesPerPacket), "--title", "Tone", "--author",
             "Writer", "--comment", "ARTIST=Maker", "--comment", "REPLAYGAIN_TRACK_GAIN=-2.5 dB"});
        const WaveSamples want = Reference(spx);
        ASSERT_TRUE(want.ok);
        ASSERT_EQ(want.channels, c.channels);
        ASSERT_EQ(want.rate, c.rate);

        CStreamFormat_SPEEX* f = nullptr;
        ASSERT_EQ(Open(spx, &f), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_STREQ(f->GetName(), "FMT<speex>");
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, 32);
        EXPECT_EQ(info.decoded.sampleRate, c.rate);
        EXPECT_EQ(info.decoded.channels, c.channels);
        EXPECT_EQ(info.decoded.channelMask, DefaultChannelMask(c.channels));
        // A block is one whole packet of float samples: 3 frames of 320 samples in stereo are 3 x
        // 320 x 2 x 4 = 7680 bytes.
        EXPECT_EQ(info.decoded.blockAlign, c.framesPerPacket * c.frameSize * c.channels * 4);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        EXPECT_GT(info.bitRate, 0u);
        EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Tone");
        EXPECT_EQ(TagText(f->GetTags(), "TNID__ARTIST"), "Maker");
        EXPECT_EQ(TagText(f->GetTags(), "author"), "Writer");  // kept under its own name
        // An answer of 0 from rfind with start 0 means that the text begins with these words; the
        // version behind them is left open.
        EXPECT_EQ(TagText(f->GetTags(), "VENDOR").rfind("Encoded with Speex", 0), 0u);
        EXPECT_EQ(info.gain.flags, kGainTrack);
        EXPECT_FLOAT_EQ(info.gain.track_gain, -2.5f);

        // The length counts every frame of every audio packet.
        const std::vector<Page> pages = ParsePages(ReadBytes(spx));
        int64_t packets = 0;
        // Pages 0 and 1 carry the header and the comments, so the audio packets are counted from
        // page 2 on.
        for (size_t i = 2; i < pages.size(); ++i) packets += PacketsOn(pages[i]);
        const int64_t counted = packets * c.framesPerPacket * c.frameSize;
        EXPECT_EQ(info.decoded.totalFrames, counted);

        const ReadResult all = ReadAll(f, info.decoded.blockAlign * 2);
        ASSERT_TRUE(all.ok);
        const std::vector<float> got = Floats(all.bytes);
        // Decoding stops at the terminator that pads the last packet.
        EXPECT_LE(got.size(), size_t(counted) * c.channels);
        // Together with the line above this bounds the loss: whole Speex frames may be missing at
        // the end, but always fewer than one packet holds. With 3 frames of 320 samples per
        // packet, fewer than 960 sample frames are missing.
        EXPECT_GT(got.size() + size_t{c.framesPerPacket} * c.frameSize * c.channels,
                  size_t(counted) * c.channels);
        // Decoding stops between Speex frames and never inside one.
        EXPECT_EQ(got.size() % (c.frameSize * c.channels), 0u);
        // speexdec leaves out the start that the granule positions mark as
        // delay (under two frames) and the padding at the end; everything it
        // writes agrees with ours sample by sample.
        ASSERT_LT(want.samples.size(), got.size());
        const long offset = ExactOffset(got, want.samples, long{2 * c.frameSize * c.channels});
        EXPECT_GE(offset, 0);
        // An odd offset in a stereo stream would mean that left and right had changed places.
        EXPECT_EQ(offset % c.channels, 0);
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        // After the read to the end, the position equals the sample frames delivered, not the
        // counted length, which also includes the padding frames.
        EXPECT_EQ(st.currentFrame, int64_t(got.size() / c.channels));

        // Seeking lands on the Speex frame that holds the target and decodes
        // on from its page; once the decoder has settled, the samples are
        // those of the continuous decoding.
        const int64_t target = counted / 2 + 77;
        f->SetPosition(target);
        const ReadResult tail = ReadAll(f, info.decoded.blockAlign);
        ASSERT_TRUE(tail.ok);
        f->GetStatus(&st);
        const std::vector<float> rest = Floats(tail.bytes);
        // The start of the second read is worked out from how much was left to deliver. If 10400
        // frames were counted with 160 per Speex frame, the target would be 5277 and the read
        // would have to start at 5120, the last frame start not above it.
        const int64_t reached =
            int64_t(got.size() / c.channels) - int64_t(rest.size() / c.channels);
        EXPECT_LE(reached, target);
        EXPECT_GT(reached + c.frameSize, target);
        EXPECT_EQ(reached % c.frameSize, 0);
        // The decoder predicts from the frames before, and after a jump that memory is not what it
        // would have been. The first four Speex frames are therefore left out of the comparison.
        const size_t settle = size_t{4} * c.frameSize * c.channels;
        ASSERT_GT(rest.size(), settle);
        double err = 0, sig = 0;
        for (size_t i = settle; i < rest.size(); ++i) {
            // The i-th sample after the seek is matched with the sample at the same place in the
            // continuous decoding.
            const double a = got[size_t(reached) * c.channels + i];
            err += (rest[i] - a) * (rest[i] - a);
            sig += a * a;
        }
        // The energy of the difference must stay under a millionth of the signal's, which is 60 dB
        // below it. Exact equality is not asked for, because the decoder's memory approaches the
        // continuous state gradually.
        EXPECT_LT(err, sig * 1e-6);
    }
}

TEST_F(SpeexTest, ReadsWholePacketsOnly) {
    // Mono wideband, one frame per packet: a block is 320 x 4 bytes.
    const std::string spx = Encode("w", 16000, 1, 0.5, {});
    CStreamFormat_SPEEX* f = nullptr;
    ASSERT_EQ(Open(spx, &f), 0u);
    ASSERT_EQ(Info(f).decoded.blockAlign, 1280u);
    std::vector<uint8_t> buffer(4000);
    SStreamReadRequest small = {buffer.data(), 1000, nullptr, 0, 0};
    // 1000 bytes cannot hold the one block of 1280, so the read is refused with 0 instead of
    // delivering part of a packet.
    EXPECT_EQ(f->Read(&small), 0u);
    SStreamReadRequest req = {buffer.data(), 3000, nullptr, 0, 0};
    ASSERT_EQ(f->Read(&req), 1u);
    // 3000 / 1280 leaves room for two whole packets, 2560 bytes; the other 440 bytes of the
    // request stay unused. The position moves by 2 x 320 = 640 frames.
    EXPECT_EQ(req.delivered, 2560u);
    EXPECT_EQ(req.flags, 0u);
    SStreamFormatStatus st = {};
    f->GetStatus(&st);
    EXPECT_EQ(st.currentFrame, 640);
}

// The same bytes are opened twice, once from a file that can seek and once from one that cannot.
// Just the length may differ: without seeking it is reported as -1.
TEST_F(SpeexTest, StreamsWithoutSeekingHaveNoLength) {
    const std::string spx = Encode("live", 8000, 2, 0.6, {"--title", "Live"});
    std::vector<uint8_t> bytes = ReadBytes(spx);
    CStreamFormat_SPEEX* whole = nullptr;
    ASSERT_EQ(Open(OpenMemory(bytes), &whole), 0u);
    ovix::IFile* unseekable = OpenMemory(bytes, false);
    ASSERT_NE(unseekable, nullptr);
    CStreamFormat_SPEEX* live = nullptr;
    ASSERT_EQ(Open(unseekable, &live), 0u);
    EXPECT_GT(Info(whole).decoded.totalFrames, 0);
    EXPECT_EQ(Info(live).decoded.totalFrames, -1);
    EXPECT_EQ(TagText(live->GetTags(), "TNID__TITLE"), "Live");
    // The two streams are read in pieces of different size, three blocks against one, so equal
    // bytes also show that the result does not depend on how it is asked for.
    const ReadResult a = ReadAll(whole, Info(whole).decoded.blockAlign * 3);
    const ReadResult b = ReadAll(live, Info(live).decoded.blockAlign);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(SpeexTest, CommentPackets) {
    const std::string spx = Encode("c", 8000, 1, 0.4, {"--title", "Kept"});
    const std::vector<Page> pages = ParsePages(ReadBytes(spx));
    ASSERT_GE(pages.size(), 3u);
    // The page must hold exactly the comment packet. If another packet shared it, replacing the
    // page body would lose that one as well.
    ASSERT_EQ(PacketsOn(pages[1]), 1);
    // Writes a copy of the file with another comment packet and the same header and audio. The
    // page's lacing and checksum are made to fit the new packet, so a refusal comes from the
    // packet's content.
    auto withComments = [&](const std::vector<uint8_t>& packet) {
        std::vector<Page> p = pages;
        SetSinglePacket(&p[1], packet);
        const std::string path = Path("c" + std::to_string(files_.size()) + ".spx");
        EXPECT_TRUE(WriteBytes(path, Join(p)));
        return path;
    };
    // The rebuilt file is still one speexdec takes.
    const std::string good = withComments(CommentPacket({"TITLE=Own", "GENRE=Speech"}, 2));
    EXPECT_TRUE(RunTool({"speexdec", good, Path("good.wav")}));
    CStreamFormat_SPEEX* f = nullptr;
    ASSERT_EQ(Open(good, &f), 0u);
    EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Own");
    EXPECT_EQ(TagText(f->GetTags(), "TNID__GENRE"), "Speech");
    EXPECT_EQ(TagText(f->GetTags(), "VENDOR"), "Maker 1");

    // Tags left out on request; the stream still opens and reads.
    CStreamFormat_SPEEX* g = nullptr;
    ASSERT_EQ(Open(good, &g, kOpenNoTags), 0u);
    // With the flag even the vendor entry is left out, which otherwise counts as a tag.
    EXPECT_EQ(g->GetTags()->GetCount(), 0u);
    EXPECT_TRUE(ReadAll(g, Info(g).decoded.blockAlign).ok);

    struct Case {
        std::vector<uint8_t> packet;
        uint32_t answer;
        uint32_t tagsAdded;
    };
    std::vector<uint8_t> vendorPastEnd = CommentPacket({}, 0);
    // Changes the low byte of the vendor length from 7 to 200, in a packet that is 15 bytes long.
    vendorPastEnd[0] = 200;
    std::vector<uint8_t> negativeCount = CommentPacket({}, 0x80000000u);
    // The last column counts the tags that were taken before the packet turned out to be wrong. In
    // the second case these are the vendor and the one title, and the next of the three promised
    // comments then fails. Tags found up to that point are kept after the refusal.
    const Case cases[] = {
        {std::vector<uint8_t>(7, 0), 25, 0},               // too short
        {CommentPacket({"TITLE=First"}, 3), 25, 2},        // count beyond the packet
        {vendorPastEnd, 25, 0},                            // vendor beyond the packet
        {negativeCount, 25, 1},                            // negative count
        {CommentPacket({"TITLE=A", "ALBUM=B"}, 2), 0, 3},  // vendor and both comments
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CStreamFormat_SPEEX* h = nullptr;
        const std::string path = withComments(c.packet);
        // The answer is checked without stopping, because the object exists in both cases and its
        // tags are looked at next.
        EXPECT_EQ(Open(path, &h), c.answer);
        EXPECT_EQ(h->GetTags()->GetCount(), c.tagsAdded);
        if (c.answer != 0) {
            EXPECT_EQ(h->GetFile(), nullptr);  // the caller's file is given back
            // The 4 extra bytes keep the buffer from being empty should the refused stream report
            // a block align of 0.
            std::vector<uint8_t> buffer(Info(h).decoded.blockAlign + 4);
            SStreamReadRequest req = {buffer.data(), uint32_t(buffer.size()), nullptr, 0, 0};
            EXPECT_EQ(h->Read(&req), 0u);
        }
    }
}

TEST_F(SpeexTest, RefusesWhatIsNotSpeex) {
    const std::string spx = Encode("r", 8000, 1, 0.3, {});
    const std::vector<Page> pages = ParsePages(ReadBytes(spx));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Without the first page the stream begins with the comments, so the very first packet is no
    // Speex header.
    std::vector<Page> noHeader(pages.begin() + 1, pages.end());
    // Each changed header is written with a new checksum by Join, so these files are refused for
    // the field itself and not as damaged pages.
    std::vector<Page> badMode = pages;
    badMode[0].body[40] = 7;  // mode field of the header
    // Callers size buffers by a packet of frames: a count from the file is bounded.
    std::vector<Page> manyFrames = pages;
    manyFrames[0].body[64] = 0xE8;  // 1000 frames per packet
    manyFrames[0].body[65] = 0x03;
    std::vector<Page> noRate = pages;
    // The sample rate is the 4-byte field at offset 36 of the header.
    std::memset(&noRate[0].body[36], 0, 4);
    const Case cases[] = {
        {"junk", std::vector<uint8_t>(3000, 0x53)},
        {"empty", {}},
        {"no header", Join(noHeader)},
        {"mode 7", Join(badMode)},
        {"1000 frames per packet", Join(manyFrames)},
        {"rate 0", Join(noRate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(std::string("x") + std::to_string(files_.size()) + ".spx");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        CStreamFormat_SPEEX* f = nullptr;
        EXPECT_EQ(Open(path, &f), 25u);
        EXPECT_EQ(f->GetFile(), nullptr);
        int64_t reached = 0;
        // A refused stream must also stand a seek without a file: it answers 0.
        EXPECT_EQ(f->Seek(10, &reached), 0u);
    }
    // A request for more than 2 channels.
    SAudioFormat five = kUnsetAudioFormat;
    five.channels = 5;
    ovix::IFile* file = OpenPath(spx);
    ASSERT_NE(file, nullptr);
    // This request needs its own format field, so Open is called directly, and the file and the
    // object are entered in the fixture's lists by hand.
    files_.push_back(file);
    auto* f = new CStreamFormat_SPEEX(&registry);
    formats_.push_back(f);
    SStreamFormatRequest r = MakeRequest(file, 0, 0);
    r.format = &five;
    EXPECT_EQ(f->Open(&r, sizeof(r)), 34u);
    // The second argument is the size of the request record; 71 is less than the call accepts, and
    // the answer is 3 before anything else is looked at.
    EXPECT_EQ(f->Open(&r, 71), 3u);
}

// Asks an object that has neither a file nor a target, so the answers come from the format alone
// and not from an open stream.
TEST_F(SpeexTest, FormatChecks) {
    auto* f = new CStreamFormat_SPEEX(&registry);
    formats_.push_back(f);
    struct Case {
        bool write;
        int32_t kind;
        uint16_t bits;
        uint32_t channels, answer;
        int32_t nearKind;
        uint16_t nearBits;
        uint32_t nearChannels;
    };
    // Reading takes 16-bit signed or 32-bit float with 1 to 8 channels; writing takes 16-bit
    // signed with 1 or 2. A refused request gets the nearest format instead: channel counts are
    // moved to the closest end of the range, such as 9 to 8 or 0 to 1, and 24-bit signed becomes
    // float when reading but 16-bit signed when writing.
    const Case cases[] = {
        {false, kSampleKindSigned, 24, 2, 34, kSampleKindFloat, 32, 2},
        {false, kSampleKindFloat, 32, 9, 34, kSampleKindFloat, 32, 8},
        {false, kSampleKindFloat, 32, 0, 34, kSampleKindFloat, 32, 1},
        {false, kSampleKindSigned, 16, 8, 0, 0, 0, 0},
        {false, kSampleKindFloat, 32, 1, 0, 0, 0, 0},
        {false, kSampleKindSigned, 8, 1, 34, kSampleKindSigned, 16, 1},
        {true, kSampleKindSigned, 16, 1, 0, 0, 0, 0},
        {true, kSampleKindSigned, 16, 2, 0, 0, 0, 0},
        {true, kSampleKindSigned, 24, 3, 34, kSampleKindSigned, 16, 2},
        {true, kSampleKindFloat, 32, 0, 34, kSampleKindSigned, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << " " << c.bits << " bits, " << c.channels);
        SAudioFormat want = kUnsetAudioFormat;
        want.sampleKind = c.kind;
        want.bitsPerSample = c.bits;
        want.channels = c.channels;
        want.sampleRate = 16000;
        SAudioFormat nearest = {};
        const uint32_t answer =
            c.write ? f->CheckWriteFormat(&want, &nearest) : f->CheckReadFormat(&want, &nearest);
        ASSERT_EQ(answer, c.answer);
        // For an accepted request the nearest format is not compared; the zeros in the table just
        // fill the columns.
        if (c.answer == 0) continue;
        EXPECT_EQ(nearest.sampleKind, c.nearKind);
        EXPECT_EQ(nearest.bitsPerSample, c.nearBits);
        EXPECT_EQ(nearest.channels, c.nearChannels);
        // The nearest format must be consistent in itself: 2 channels of 32 bits give a block
        // align of 8.
        EXPECT_EQ(nearest.blockAlign, c.nearChannels * c.nearBits / 8);
    }
    EXPECT_EQ(f->CheckReadFormat(nullptr, nullptr), 3u);
    EXPECT_EQ(f->CheckWriteFormat(nullptr, nullptr), 3u);
    // Without a Create before them, Finalize answers 9 and Write takes no bytes.
    EXPECT_EQ(f->Finalize(), 9u);
    EXPECT_EQ(f->Write("xx", 2), 0u);
}

// What a written stream is made of.
struct Written {
    std::string path;
    std::vector<Page> pages;
};

// Adds the writing side to the fixture. Write makes a tone, sends it through the format's Create,
// Write and Finalize, and returns the file parsed into pages, so the tests can check the page
// structure as well as the sound.
class SpeexWriteTest : public SpeexTest {
protected:
    // Writes `frames` of the sox tones at `rate` through Create, in pieces
    // of odd sizes, with `params` and the tags in the format's collection.
    Written Write(const std::string& name, uint32_t rate, uint32_t channels, uint32_t frames,
                  const plugin::SpeexEncodeParams* params, uint32_t mode = 0) {
        Written w;
        const WaveSamples pcm = ReadWave(Wave(name, rate, channels, double(frames) / rate));
        EXPECT_TRUE(pcm.ok);
        std::vector<int16_t> samples(pcm.samples.begin(), pcm.samples.end());
        // The duration goes to sox as a decimal text, so the tone may come out a little longer or
        // shorter. Resizing sets the exact number of samples, with silence where some are missing.
        samples.resize(size_t{frames} * channels);
        w.path = Path(name + ".spx");
        auto* f = new CStreamFormat_SPEEX(&registry);
        // The size after the text counts its closing zero: 8 for "Written" and 5 for "calm". The
        // tags are added before Create, so they are there when the comment packet is written at
        // the start of the file.
        const STagItem title = {"TNID__TITLE", ::ovix::sfx::kTagKindText, 0, "Written", 8, 0};
        const STagItem other = {"MOOD", ::ovix::sfx::kTagKindText, 0, "calm", 5, 0};
        EXPECT_EQ(f->GetTags()->Add(&title), 0u);
        EXPECT_EQ(f->GetTags()->Add(&other), 0u);
        SStreamFormatTarget target = {};
        MakeAudioFormat(&target.format, channels, 16, rate);
        NormalizeAudioFormat(&target.format, nullptr);
        target.bitRateMode = mode;
        target.encoderParams = params;
        target.encoderParamsSize = params != nullptr ? sizeof(*params) : 0;
        ovix::IFile* file = OpenPath(w.path, "wb");
        EXPECT_NE(file, nullptr);
        SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
        EXPECT_EQ(f->Create(&r, sizeof(r)), 0u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        const size_t total = samples.size() * 2;
        size_t at = 0;
        for (uint32_t piece = 1000; at < total; piece = piece * 7 % 3001 + 2) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, total - at));
            EXPECT_EQ(f->Write(bytes + at, n), n);
            at += n;
        }
        // Finalize writes the last packet if it is only partly filled. The file is read back after
        // that and after the release of the stream.
        EXPECT_EQ(f->Finalize(), 0u);
        f->Release();
        w.pages = ParsePages(ReadBytes(w.path));
        return w;
    }
};

TEST_F(SpeexWriteTest, WritesWhatSpeexdecReads) {
    struct Case {
        uint32_t rate, channels, frameSize;
        int32_t framesPerPacket;
    };
    // Mode by rate: narrowband up to 11025 Hz, wideband up to 24000 Hz,
    // ultra-wideband above.
    const Case cases[] = {{8000, 1, 160, 1}, {22050, 2, 320, 2}, {32000, 1, 640, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        // The key is spelled in other letter case than the format's own name, and Create must
        // still accept it.
        plugin::SpeexEncodeParams params = {
            "fmt<SPEEX>", 8, 2, c.framesPerPacket, 0, 0, 0, 0, 0, 0, 0};
        // 5 frames short of whole packets and half a frame, which waits.
        const uint32_t frames = c.frameSize * (25 * c.framesPerPacket + 1) + c.frameSize / 2;
        const Written w = Write("w" + std::to_string(c.rate), c.rate, c.channels, frames, &params);
        ASSERT_GE(w.pages.size(), 3u);
        const std::string log =
            Capture("speexdec -V '" + w.path + "' '" + w.path + ".wav'", w.path + ".log");
        EXPECT_NE(log.find("TITLE=Written"), std::string::npos) << log;
        EXPECT_NE(log.find("MOOD=calm"), std::string::npos) << log;
        const WaveSamples ref = ReadWave(w.path + ".wav");
        ASSERT_TRUE(ref.ok);
        EXPECT_EQ(ref.rate, c.rate);
        EXPECT_EQ(ref.channels, c.channels);

        // Header and comments on pages of their own, then one packet per
        // page with granule frame size x frames - lookahead.
        EXPECT_EQ(w.pages[0].flags, 2);
        EXPECT_EQ(std::memcmp(w.pages[0].body.data(), "Speex   ", 8), 0);
        int32_t mode = -1, fpp = -1;
        // Mode and frames per packet are the 4-byte header fields at offsets 40 and 64, the same
        // ones that the refusal tests change.
        std::memcpy(&mode, &w.pages[0].body[40], 4);
        std::memcpy(&fpp, &w.pages[0].body[64], 4);
        EXPECT_EQ(mode, c.rate <= 11025 ? 0 : (c.rate <= 24000 ? 1 : 2));
        EXPECT_EQ(fpp, c.framesPerPacket);
        // Rounds up to whole packets. The cases hold 26, 51 and 76 whole Speex frames at 1, 2 and
        // 3 per packet, so each of them comes to 26 packets and 28 pages.
        const uint32_t packets = (frames / c.frameSize + c.framesPerPacket - 1) / c.framesPerPacket;
        ASSERT_EQ(w.pages.size(), 2 + packets);
        // The lookahead is taken from the first audio page, because its size depends on the
        // encoder mode. The loop then holds the remaining pages to the same value, so what is
        // checked there is a constant step from page to page.
        const int64_t lookahead = c.frameSize * c.framesPerPacket - w.pages[2].granule;
        EXPECT_GT(lookahead, 0);
        EXPECT_LT(lookahead, c.frameSize * c.framesPerPacket);
        for (size_t i = 2; i < w.pages.size(); ++i) {
            EXPECT_EQ(PacketsOn(w.pages[i]), 1);
            EXPECT_EQ(w.pages[i].granule,
                      int64_t(i - 1) * c.framesPerPacket * c.frameSize - lookahead);
            // The flag for the last page appears when Finalize had an unfinished packet to write.
            // With one frame per packet each packet goes out as soon as its frame is full, and the
            // last page carries no flag.
            EXPECT_EQ(w.pages[i].flags, i + 1 == w.pages.size() && c.framesPerPacket > 1 ? 4 : 0);
        }

        // Our reader gives what speexdec gives.
        CStreamFormat_SPEEX* f = nullptr;
        ASSERT_EQ(Open(w.path, &f), 0u);
        EXPECT_EQ(TagText(f->GetTags(), "TNID__TITLE"), "Written");
        EXPECT_EQ(Info(f).decoded.sampleRate, c.rate);
        const ReadResult all = ReadAll(f, Info(f).decoded.blockAlign);
        ASSERT_TRUE(all.ok);
        const std::vector<float> got = Floats(all.bytes);
        // The waiting half frame does not come back: 4240 written frames at 160 per Speex frame
        // give 26 x 160 = 4160.
        EXPECT_EQ(got.size(), size_t{frames / c.frameSize} * c.frameSize * c.channels);
        EXPECT_GE(ExactOffset(got, ref.samples, long{2 * c.frameSize * c.channels}), 0);
    }
}

TEST_F(SpeexWriteTest, EncoderParametersAndRefusals) {
    // The preprocessor adds a frame of delay: the first granule is then 0
    // or below one frame less than without it.
    plugin::SpeexEncodeParams plain = {"FMT<speex>", 4, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    plugin::SpeexEncodeParams denoise = plain;
    denoise.denoise = 1;
    denoise.agc = 1;
    denoise.vad = 1;
    denoise.dtx = 1;
    denoise.highpass = 1;
    // 1600 frames are ten Speex frames of 160. Both files are made from the same tone, so they
    // differ through the parameters alone.
    const Written a = Write("pa", 8000, 1, 1600, &plain);
    const Written b = Write("pb", 8000, 1, 1600, &denoise, 1);
    ASSERT_GE(a.pages.size(), 3u);
    ASSERT_GE(b.pages.size(), 3u);
    // The granule is the sample count less the delay, so one more narrowband frame of delay lowers
    // the first granule by exactly 160.
    EXPECT_EQ(a.pages[2].granule - b.pages[2].granule, 160);
    int32_t vbr = -1;
    // The header's variable bit rate field lies at offset 60; it must be set because the second
    // file was written with bit rate mode 1.
    std::memcpy(&vbr, &b.pages[0].body[60], 4);
    EXPECT_EQ(vbr, 1);
    EXPECT_TRUE(RunTool({"speexdec", b.path, b.path + ".wav"}));

    // Four frames, two per packet: nothing is left for Finalize.
    plugin::SpeexEncodeParams two = plain;
    two.framesPerPacket = 2;
    const Written even = Write("e", 8000, 1, 640, &two);
    // 640 frames are 4 Speex frames and so 2 full packets, which gives 2 audio pages after the
    // header and the comments.
    ASSERT_EQ(even.pages.size(), 4u);
    EXPECT_EQ(even.pages.back().flags, 0);

    auto* f = new CStreamFormat_SPEEX(&registry);
    formats_.push_back(f);
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, 1, 16, 8000);
    plugin::SpeexEncodeParams wrong = plain;
    // Parameters that carry the key of another format are refused with 3, even though their size
    // is right.
    wrong.key = "FMT<vorbis>";
    target.encoderParams = &wrong;
    target.encoderParamsSize = sizeof(wrong);
    const std::string path = Path("refused.spx");
    ovix::IFile* file = OpenPath(path, "wb");
    ASSERT_NE(file, nullptr);
    files_.push_back(file);
    SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
    EXPECT_EQ(f->Create(&r, sizeof(r)), 3u);
    // After a refused Create the object no longer holds the file.
    EXPECT_EQ(f->GetFile(), nullptr);
    target.encoderParams = nullptr;
    // The request points to this target, so the changes apply to the next call without building a
    // new request. The parameters are gone, which leaves the 24 bits as the reason for the answer
    // 34.
    target.format.bitsPerSample = 24;
    auto* g = new CStreamFormat_SPEEX(&registry);
    formats_.push_back(g);
    EXPECT_EQ(g->Create(&r, sizeof(r)), 34u);
    r.target = nullptr;
    EXPECT_EQ(g->Create(&r, sizeof(r)), 3u);
}

TEST_F(SpeexTest, DamagedFilesEndInErrorsOnly) {
    const std::string spx = Encode("fz", 16000, 2, 2.0, {"--nframes", "2", "--title", "Fuzz"});
    // The fixed seed makes the damaged copies the same on each run.
    std::mt19937 rng(7);
    // Refusals are 25; an opened stream's block stays within 64 frames of
    // ultra-wideband stereo.
    const SDamagedReads run = {.rounds = 150,
                               .headerBytes = 200,
                               .maxFlips = 30,
                               .refusal = 25,
                               .firstBlocks = 3,
                               .seekTo = 9000,
                               .laterBlocks = 1,
                               .maxReads = 5000,
                               .maxBlockAlign = 64u * 640 * 2 * 4};
    // The callback makes a fresh object for each copy, so nothing left over from one damaged file
    // can influence the next.
    const int opened = ReadDamagedCopies(ReadBytes(spx), rng, run,
                                         [&] { return new CStreamFormat_SPEEX(&registry); });
    // More than 30 of the 150 copies must still open. Without this the test could pass with all
    // copies refused at the header and no packet ever decoded.
    EXPECT_GT(opened, 30);
}

TEST(SpeexPlugin, RegistersTheExtensionAndKey) {
    ExpectPluginRegistration({&plugin::SPEEXPlugin_Init,
                              &plugin::SPEEXPlugin_Close,
                              {"extension:SPX", "format:FMT<speex>"},
                              "  ++ audio format: SPEEX (compressed)",
                              "   !! audio format: SPEEX (compressed) failed",
                              "FMT<speex>"});
}

// ---- bare packets: the codec objects ---------------------------------------------------------

using Encoder = IStreamFormat::IEncoder;
using Decoder = IStreamFormat::IDecoder;

// Asks the format for one of its codec objects, with the version and family that the format
// accepts, and gives null on refusal. The pointer is cast without a check, so T must be the
// interface that belongs to the id. The caller ends the object with Destroy.
template <typename T>
T* Query(IStreamFormat* f, uint32_t id) {
    const ovix::SIdRecord record = {id, 1, kEngineFamily};
    void* out = nullptr;
    if (f->QueryInterface(&record, &out) != 0) return nullptr;
    return static_cast<T*>(out);
}

// Collects what the codec objects hand out, one entry per callback. Take has the form of their
// callback, and the user pointer must be the Packets object that is to receive the data.
struct Packets {
    std::vector<std::vector<uint8_t>> list;
    static void Take(const void* bytes, uint32_t count, void* user) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        // The bytes are copied, so the list stays usable after the callback returns and after the
        // codec object is destroyed.
        static_cast<Packets*>(user)->list.emplace_back(b, b + count);
    }
};

TEST(SpeexCodecObjects, QueryInterfaceIds) {
    FakeRegistry registry;
    auto* f = new CStreamFormat_SPEEX(&registry);
    struct Case {
        uint32_t id, version, family, answer;
    };
    // The refused rows change one thing at a time: the version above or below 1, the family, or
    // the id. All of them answer 8.
    const Case cases[] = {{plugin::kIdSpeexDecoder, 1, kEngineFamily, 0},
                          {plugin::kIdSpeexEncoder, 1, kEngineFamily, 0},
                          {0xc575cf7b, 1, kEngineFamily, 0},
                          {0x63302933, 1, kEngineFamily, 0},
                          {plugin::kIdSpeexDecoder, 2, kEngineFamily, 8},
                          {plugin::kIdSpeexEncoder, 0, kEngineFamily, 8},
                          {plugin::kIdSpeexDecoder, 1, kEngineFamily + 1, 8},
                          {kIdTagCollection, 1, kEngineFamily, 8},
                          {0, 1, kEngineFamily, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " v" << c.version);
        const ovix::SIdRecord record = {c.id, c.version, c.family};
        void* out = nullptr;
        ASSERT_EQ(f->QueryInterface(&record, &out), c.answer);
        if (c.answer != 0) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        // The object holds one reference to its format until it is destroyed.
        EXPECT_EQ(f->AddRef(), 3u);
        EXPECT_EQ(f->Release(), 2u);
        if (c.id == plugin::kIdSpeexDecoder)
            static_cast<Decoder*>(out)->Destroy();
        else
            static_cast<Encoder*>(out)->Destroy();
        EXPECT_EQ(f->AddRef(), 2u);
        EXPECT_EQ(f->Release(), 1u);
    }
    void* out = nullptr;
    const ovix::SIdRecord record = {plugin::kIdSpeexDecoder, 1, kEngineFamily};
    // A missing place for the result and a missing record must both be refused; which code is
    // given is not fixed here.
    EXPECT_NE(f->QueryInterface(&record, nullptr), 0u);
    EXPECT_NE(f->QueryInterface(nullptr, &out), 0u);
    f->Release();
}

// Takes the same sound through the codec objects without any file: the encoder object makes bare
// packets, the test packs them into an Ogg stream, and then speexdec, the decoder object and the
// format's own reader must all agree on the samples.
TEST_F(SpeexTest, EncoderPacketsDecodeAsSpeexdecDecodesThem) {
    struct Case {
        uint32_t rate, channels, frameSize;
    };
    const Case cases[] = {{8000, 1, 160}, {16000, 2, 320}, {32000, 1, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const std::string name = "bare" + std::to_string(c.rate);
        // For 8000 Hz these are 6400 + 53 = 6453 frames: 40 whole Speex frames and a rest that
        // does not fill another.
        const uint32_t frames = c.frameSize * 40 + c.frameSize / 3;  // the tail waits
        const WaveSamples pcm = ReadWave(Wave(name, c.rate, c.channels, double(frames) / c.rate));
        ASSERT_TRUE(pcm.ok);
        std::vector<int16_t> samples(pcm.samples.begin(), pcm.samples.end());
        samples.resize(size_t{frames} * c.channels);

        auto* f = new CStreamFormat_SPEEX(&registry);
        formats_.push_back(f);
        Encoder* enc = Query<Encoder>(f, plugin::kIdSpeexEncoder);
        ASSERT_NE(enc, nullptr);
        plugin::SpeexEncodeParams params = {"FMT<speex>", 8, 2, 1, 0, 0, 0, 0, 0, 0, 0};
        SStreamFormatTarget target = {};
        MakeAudioFormat(&target.format, c.channels, 16, c.rate);
        target.encoderParams = &params;
        target.encoderParamsSize = sizeof(params);
        // The request names no file, since the encoder object hands its output to a callback.
        SStreamFormatRequest r = MakeRequest(nullptr, 0, 0, nullptr, &target);
        ASSERT_EQ(enc->Open(&r, sizeof(r)), 0u);
        SAudioFormat ef = {};
        ASSERT_EQ(enc->GetFormat(&ef, sizeof(ef)), 0u);
        // The encoder takes one Speex frame of 16-bit samples as its block: 320 x 2 x 2 = 1280
        // bytes for the wideband stereo case.
        EXPECT_EQ(ef.blockAlign, c.frameSize * c.channels * 2);
        EXPECT_EQ(ef.channelMask, DefaultChannelMask(c.channels));
        Packets header, coded;
        ASSERT_EQ(enc->GetHeader(&Packets::Take, &header), 0u);
        ASSERT_EQ(header.list.size(), 1u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        const size_t total = samples.size() * 2;
        // The pieces run 700, 1498, 1482, 1402, 1002, 1005 and so on. They do not line up with the
        // frames, and an odd size cuts a 16-bit sample in two, so the encoder has to carry the
        // rest over to the next call.
        for (size_t at = 0, piece = 700; at < total; piece = piece * 5 % 2003 + 1) {
            const uint32_t n = static_cast<uint32_t>(std::min(piece, total - at));
            ASSERT_EQ(enc->Encode(bytes + at, n, &Packets::Take, &coded), 0u);
            at += n;
        }
        // Flush succeeds but makes no packet from the tail: the count below is still the number of
        // whole frames, 40.
        EXPECT_EQ(enc->Flush(), 0u);
        enc->Destroy();
        ASSERT_EQ(coded.list.size(), frames / c.frameSize);  // one packet per whole frame

        // The packets in an Ogg stream of our own making, for speexdec and
        // the format's reader.
        std::vector<Page> pages(2);
        pages[0].flags = 2;
        // All pages must carry the same serial number to count as one stream, and the sequence has
        // to rise by one from page to page.
        pages[0].serial = pages[1].serial = 77;
        SetSinglePacket(&pages[0], header.list[0]);
        pages[1].sequence = 1;
        // The second packet has to be a comment packet; this one has a vendor and no comments.
        SetSinglePacket(&pages[1], CommentPacket({}, 0));
        for (size_t i = 0; i < coded.list.size(); ++i) {
            Page p;
            p.serial = 77;
            p.sequence = static_cast<uint32_t>(i + 2);
            // These granules count the samples coded so far and do not subtract the encoder's
            // delay as the format's own writer does.
            p.granule = int64_t(i + 1) * c.frameSize;
            // The last audio page is marked as the end of the stream.
            p.flags = i + 1 == coded.list.size() ? 4 : 0;
            SetSinglePacket(&p, coded.list[i]);
            pages.push_back(std::move(p));
        }
        const std::string spx = Path(name + ".spx");
        ASSERT_TRUE(WriteBytes(spx, Join(pages)));
        const WaveSamples want = Reference(spx);
        ASSERT_TRUE(want.ok);
        EXPECT_EQ(want.channels, c.channels);

        Decoder* dec = Query<Decoder>(f, plugin::kIdSpeexDecoder);
        ASSERT_NE(dec, nullptr);
        SStreamFormatRequest dr = MakeRequest(nullptr, 0, 0);
        ASSERT_EQ(dec->Open(&dr, sizeof(dr)), 0u);
        // The decoder object learns rate, channels and mode from the header packet, so this must
        // come between Open and the first Decode.
        ASSERT_EQ(dec->SetHeader(header.list[0].data(), uint32_t(header.list[0].size())), 0u);
        SAudioFormat df = {};
        ASSERT_EQ(dec->GetFormat(&df, sizeof(df)), 0u);
        EXPECT_EQ(df.sampleKind, kSampleKindSigned);
        EXPECT_EQ(df.bitsPerSample, 16);
        EXPECT_EQ(df.sampleRate, c.rate);
        EXPECT_EQ(df.channels, c.channels);
        EXPECT_EQ(df.blockAlign, c.frameSize * c.channels * 2);
        Packets decoded;
        for (const auto& packet : coded.list)
            ASSERT_EQ(dec->Decode(packet.data(), uint32_t(packet.size()), &Packets::Take, &decoded),
                      0u);
        dec->Destroy();
        // With one Speex frame per packet, each Decode call gives exactly one block of output.
        ASSERT_EQ(decoded.list.size(), coded.list.size());
        std::vector<float> got;
        for (const auto& frame : decoded.list) {
            ASSERT_EQ(frame.size(), c.frameSize * c.channels * 2);
            // Joins two bytes, lower one first, and the cast to int16_t restores the sign: 0x00
            // and 0x80 make 0x8000, which is -32768 and becomes -1.0.
            for (size_t i = 0; i < frame.size(); i += 2)
                got.push_back(float(int16_t(frame[i] | frame[i + 1] << 8)) * (1.0f / 32768.0f));
        }
        // Every sample speexdec writes agrees with the decoder object's.
        ASSERT_GT(want.samples.size(), got.size() - size_t{3} * c.frameSize * c.channels);
        ASSERT_LE(want.samples.size(), got.size());
        EXPECT_GE(ExactOffset(got, want.samples, long{2 * c.frameSize * c.channels}), 0);

        // The format's own reader of the same stream gives the same samples.
        CStreamFormat_SPEEX* reader = nullptr;
        ASSERT_EQ(Open(spx, &reader), 0u);
        const ReadResult all = ReadAll(reader, Info(reader).decoded.blockAlign * 3);
        ASSERT_TRUE(all.ok);
        // Here the two results must be equal in length as well, with no offset to search for.
        EXPECT_EQ(Floats(all.bytes), got);
    }
}

// Calls the codec objects with wrong arguments and in the wrong order. Across the test, 3 answers
// a missing or wrong argument, 9 a call made too early, 5 a second setup, 25 a header that is
// refused and 34 a sample format that is refused. The refused calls must leave the object usable,
// since the same one goes on to succeed.
TEST(SpeexCodecObjects, Refusals) {
    FakeRegistry registry;
    auto* f = new CStreamFormat_SPEEX(&registry);
    Packets out;
    const uint8_t some[4] = {1, 2, 3, 4};

    Decoder* dec = Query<Decoder>(f, plugin::kIdSpeexDecoder);
    ASSERT_NE(dec, nullptr);
    SStreamFormatRequest r = MakeRequest(nullptr, 0, 0);
    EXPECT_EQ(dec->Open(nullptr, sizeof(r)), 3u);
    EXPECT_EQ(dec->Open(&r, 10), 3u);
    // The two refused calls before this do not count as opening, so the decoder can still be
    // opened here.
    ASSERT_EQ(dec->Open(&r, sizeof(r)), 0u);
    EXPECT_EQ(dec->Decode(some, 4, &Packets::Take, &out), 9u);  // no header yet
    EXPECT_EQ(dec->SetHeader(nullptr, 80), 3u);
    EXPECT_EQ(dec->SetHeader(some, 0), 3u);
    EXPECT_EQ(dec->SetHeader(some, 4), 25u);  // not a header
    // A header from the encoder object, then one with a mode that does not exist.
    Encoder* enc = Query<Encoder>(f, plugin::kIdSpeexEncoder);
    ASSERT_NE(enc, nullptr);
    Packets header;
    EXPECT_EQ(enc->GetHeader(&Packets::Take, &header), 9u);  // not open
    EXPECT_EQ(enc->Encode(some, 4, &Packets::Take, &out), 9u);
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, 1, 16, 16000);
    SStreamFormatRequest er = MakeRequest(nullptr, 0, 0);
    EXPECT_EQ(enc->Open(&er, sizeof(er)), 3u);  // no creation record
    // From here on the request points to the target, so each change to the target reaches the next
    // Open without touching the request.
    er.target = &target;
    target.format.bitsPerSample = 24;
    EXPECT_EQ(enc->Open(&er, sizeof(er)), 34u);
    target.format.bitsPerSample = 16;
    plugin::SpeexEncodeParams wrong = {"FMT<vorbis>", 8, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    target.encoderParams = &wrong;
    target.encoderParamsSize = sizeof(wrong);
    EXPECT_EQ(enc->Open(&er, sizeof(er)), 3u);
    target.encoderParams = nullptr;
    target.encoderParamsSize = 0;
    ASSERT_EQ(enc->Open(&er, sizeof(er)), 0u);
    EXPECT_EQ(enc->Open(&er, sizeof(er)), 5u);  // the running encoder is kept
    EXPECT_EQ(enc->GetHeader(nullptr, nullptr), 3u);
    ASSERT_EQ(enc->GetHeader(&Packets::Take, &header), 0u);
    EXPECT_EQ(enc->Encode(nullptr, 4, &Packets::Take, &out), 3u);
    EXPECT_EQ(enc->Encode(some, 0, &Packets::Take, &out), 3u);
    EXPECT_EQ(enc->Encode(some, 4, nullptr, &out), 3u);
    EXPECT_EQ(enc->GetFormat(nullptr, 32), 3u);
    // The encoder can go now, because the header packet was copied into the list when it was
    // delivered.
    enc->Destroy();
    ASSERT_EQ(header.list.size(), 1u);
    std::vector<uint8_t> badMode = header.list[0];
    badMode[40] = 7;  // the mode field
    // A refused header does not use up the decoder's one chance: the good one is accepted right
    // after it, and only the repetition then answers 5.
    EXPECT_EQ(dec->SetHeader(badMode.data(), uint32_t(badMode.size())), 25u);
    const std::vector<uint8_t>& good = header.list[0];
    EXPECT_EQ(dec->SetHeader(good.data(), uint32_t(good.size())), 0u);
    EXPECT_EQ(dec->SetHeader(good.data(), uint32_t(good.size())), 5u);
    EXPECT_EQ(dec->Decode(nullptr, 4, &Packets::Take, &out), 3u);
    EXPECT_EQ(dec->Decode(some, 0, &Packets::Take, &out), 3u);
    EXPECT_EQ(dec->Decode(some, 4, nullptr, &out), 3u);
    EXPECT_EQ(dec->GetFormat(nullptr, 32), 3u);
    // GetFormat copies no more than it is asked for.
    uint8_t small[8];
    std::memset(small, 0xEE, sizeof(small));
    // With room for 4 bytes the call still succeeds and writes the first field alone, the sample
    // kind. The byte after it must keep its 0xEE filling.
    ASSERT_EQ(dec->GetFormat(small, 4), 0u);
    int32_t kind = -1;
    std::memcpy(&kind, small, 4);
    EXPECT_EQ(kind, kSampleKindSigned);
    EXPECT_EQ(small[4], 0xEE);
    EXPECT_EQ(dec->Flush(), 0u);
    dec->Destroy();
    // Each codec object holds a reference to the format, so this reaches 0 only because both of
    // them were destroyed first.
    EXPECT_EQ(f->Release(), 0u);
}

}  // namespace
}  // namespace format_test
