// The multi-format stream against ffmpeg: fixtures made by ffmpeg at test time
// (MP2 in Matroska, ALAC and AAC in MP4, FLAC in Ogg, PCM in WAVE), decoded
// here and compared sample for sample with "ffmpeg -f f64le"; the codec keys,
// gapless cuts, seeking, the caller's file, refusals, and damaged input.
#include "formats/multi/multi_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "format_test_support.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"

namespace multi_test {
namespace {

using namespace ::ovix::OVIX_SFX_NS;
using format_test::OpenMemory;
using format_test::OpenPath;
using format_test::ReadBytes;
using format_test::RunTool;
using format_test::TempDir;

int g_api = 0;
IOSApi* CreateApi() { return reinterpret_cast<IOSApi*>(&g_api); }
void DestroyApi(IOSApi*) {}

// Starts the library once with only this format wired in.
class Engine : public ::testing::Environment {
public:
    void SetUp() override {
        saved_ = Builtins();
        SEngineBuiltins& b = Builtins();
        b.create_native_api = &CreateApi;
        b.destroy_api = &DestroyApi;
        b.plugins[kPluginMulti].init = &plugin::MULTIPluginInit;
        b.plugins[kPluginMulti].close = &plugin::MULTIPluginClose;
        SLibraryInit init{};
        init.api_flags = 1;
        init.plugin_folders = "";
        ASSERT_EQ(ILibrary::Initialize(&init, sizeof(init)), 0u);
    }
    void TearDown() override {
        ILibrary::Close();
        Builtins() = saved_;
    }

private:
    SEngineBuiltins saved_{};
};

[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new Engine);

IFactory* Registry() {
    const ovix::SIdRecord id{kIdFactory, 1, kEngineFamily};
    void* out = nullptr;
    return ILibrary::QueryInterface(&id, &out) == 0 ? static_cast<IFactory*>(out) : nullptr;
}

struct StreamRef {
    IStreamFormat* p;
    StreamRef() {
        IFactory* registry = Registry();
        IStreamFormatFactory* f =
            registry != nullptr ? registry->FindFormat("FMT<multi>") : nullptr;
        p = f != nullptr ? f->CreateFormat() : nullptr;
    }
    ~StreamRef() {
        if (p != nullptr) p->Release();
    }
    IStreamFormat* operator->() const { return p; }
};

uint32_t Open(IStreamFormat* s, const std::string& path, uint32_t flags = 0,
              ovix::IFile* file = nullptr) {
    SStreamFormatRequest request{};
    request.source = file != nullptr ? kSourceStreamFile : nullptr;
    request.fileOrPath = file != nullptr ? static_cast<const void*>(file) : path.c_str();
    request.flags = flags;
    // An open format owns the caller's file reference it was handed, and gives
    // it back when the open fails: the test keeps a reference of its own.
    if (file != nullptr) file->AddRef();
    const uint32_t answer = s->Open(&request, sizeof(request));
    if (answer != 0 && file != nullptr) file->Release();
    return answer;
}

SStreamFormatInfo Info(IStreamFormat* s) {
    SStreamFormatInfo info{};
    s->GetFormat(&info, kInfoAll);
    return info;
}

// Everything Read delivers, as doubles of the delivered layout; `ok` false
// when a Read answered 0 or the stream did not end within the bound.
std::vector<double> ReadAll(IStreamFormat* s, bool* ok = nullptr) {
    const SAudioFormat f = Info(s).decoded;
    std::vector<double> out;
    if (ok != nullptr) *ok = false;
    if (f.blockAlign == 0) return out;
    const uint32_t chunk = f.blockAlign * (65536 / f.blockAlign + 1);
    std::vector<uint8_t> buffer(chunk);
    for (int i = 0; i < 20000; ++i) {
        SStreamReadRequest r{};
        r.buffer = buffer.data();
        r.capacity = chunk;
        if (s->Read(&r) == 0) return out;
        for (uint32_t at = 0; at + f.bitsPerSample / 8 <= r.delivered; at += f.bitsPerSample / 8) {
            if (f.sampleKind == kSampleKindFloat && f.bitsPerSample == 64) {
                double v;
                std::memcpy(&v, &buffer[at], 8);
                out.push_back(v);
            } else if (f.sampleKind == kSampleKindFloat && f.bitsPerSample == 32) {
                float v;
                std::memcpy(&v, &buffer[at], 4);
                out.push_back(v);
            } else if (f.sampleKind == kSampleKindSigned && f.bitsPerSample == 16) {
                int16_t v;
                std::memcpy(&v, &buffer[at], 2);
                out.push_back(v / 32768.0);
            } else {
                ADD_FAILURE() << "unexpected delivered layout";
                return out;
            }
        }
        if ((r.flags & kReadEnd) != 0 || r.delivered == 0) {
            if (ok != nullptr) *ok = true;
            return out;
        }
    }
    return out;
}

// `decoder`: the decoder to use, when ffmpeg's default one for the codec is
// not the float decoder the codec library asks for.
std::vector<double> FfmpegDoubles(const std::string& in, const std::string& raw,
                                  const char* decoder = nullptr) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    if (decoder != nullptr) args.insert(args.end(), {"-c:a", decoder});
    args.insert(args.end(), {"-i", in, "-f", "f64le", raw});
    if (!RunTool(args)) return {};
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    std::vector<double> out(bytes.size() / 8);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

// A 0.5 s stereo test signal (two tones and some noise) at 44.1 kHz encoded
// by ffmpeg with the arguments given.
bool MakeFixture(const std::string& path, const std::vector<std::string>& codec,
                 const char* channels = "2") {
    std::vector<std::string> args = {
        "ffmpeg",
        "-v",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)+0.05*(random(0)-0.5):s=44100:d=0.5",
        "-ac",
        channels};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return RunTool(args);
}

struct Case {
    const char* file;
    std::vector<std::string> codec;
    const char* key;
    const char* decoder;  // ffmpeg's decoder for the reference, null: its default
    uint32_t storedBits;  // 0: not checked
    bool lossless;        // bitrate is rate × channels × bits
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a.mka", {"-c:a", "mp2", "-b:a", "192k"}, "FMT<mpeg>", "mp2float", 0, false},
        {"b.m4a", {"-c:a", "alac", "-sample_fmt", "s16p"}, "FMT<alac>", nullptr, 16, true},
        {"c.m4a", {"-c:a", "alac", "-sample_fmt", "s32p"}, "FMT<alac>", nullptr, 0, true},
        {"d.ogg", {"-c:a", "flac", "-sample_fmt", "s16"}, "FMT<flac>", nullptr, 16, true},
        {"e.wav", {"-c:a", "pcm_u8"}, "FMT<pcm>", nullptr, 8, false},
        {"f.wav", {"-c:a", "pcm_s24le"}, "FMT<pcm>", nullptr, 24, false},
    };
    return cases;
}

void ExpectSame(const std::vector<double>& ours, const std::vector<double>& ref, size_t offset,
                const std::string& what) {
    ASSERT_LE(ours.size() + offset, ref.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != ref[i + offset] && bad++ < 3)
            ADD_FAILURE() << what << " sample " << i << ": " << ours[i] << " vs "
                          << ref[i + offset];
    EXPECT_EQ(bad, 0u) << what;
}

TEST(MultiFormat, DecodesLikeFfmpeg) {
    TempDir dir;
    for (const Case& c : Cases()) {
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(MakeFixture(path, c.codec)) << c.file;
        const std::vector<double> ref = FfmpegDoubles(path, dir.File("ref.raw"), c.decoder);
        ASSERT_FALSE(ref.empty()) << c.file;
        StreamRef s;
        ASSERT_NE(s.p, nullptr);
        ASSERT_EQ(Open(s.p, path), 0u) << c.file;
        EXPECT_STREQ(s->GetName(), c.key) << c.file;
        const SStreamFormatInfo info = Info(s.p);
        EXPECT_EQ(info.decoded.sampleRate, 44100u) << c.file;
        EXPECT_EQ(info.decoded.channels, 2u) << c.file;
        if (c.storedBits != 0) {
            EXPECT_EQ(info.stored.bitsPerSample, c.storedBits) << c.file;
        }
        if (c.lossless) {
            EXPECT_EQ(info.bitRate, 44100u * 2 * info.stored.bitsPerSample) << c.file;
        }
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        bool ok = false;
        const std::vector<double> ours = ReadAll(s.p, &ok);
        EXPECT_TRUE(ok) << c.file;
        EXPECT_EQ(ours.size(), ref.size()) << c.file;
        ExpectSame(ours, ref, 0, c.file);
    }
}

// Integer streams other than 16-bit arrive as the build's float type; with
// "describe only" they are left as the codec library delivers them.
TEST(MultiFormat, ConverterOnlyWhenDecoding) {
    TempDir dir;
    const std::string path = dir.File("u8.wav");
    ASSERT_TRUE(MakeFixture(path, {"-c:a", "pcm_u8"}));
    StreamRef s;
    ASSERT_EQ(Open(s.p, path), 0u);
    EXPECT_EQ(Info(s.p).decoded.sampleKind, kSampleKindFloat);
    EXPECT_EQ(Info(s.p).decoded.bitsPerSample, 8 * sizeof(bus_sample_t));
    StreamRef probe;
    ASSERT_EQ(Open(probe.p, path, kOpenDescribeOnly), 0u);
    EXPECT_EQ(Info(probe.p).decoded.bitsPerSample, 8u);
}

// AAC without gapless information loses the assumed 2112 samples (plus the
// decoder's delay, 0 here) at the start and trailing near-silence at the end.
TEST(MultiFormat, AacCutsAssumedDelay) {
    TempDir dir;
    const std::string path = dir.File("x.m4a");
    ASSERT_TRUE(MakeFixture(path, {"-c:a", "aac", "-b:a", "128k"}));
    const std::vector<double> ref = FfmpegDoubles(path, dir.File("ref.raw"));
    ASSERT_GT(ref.size(), 2u * 2112);
    StreamRef s;
    ASSERT_EQ(Open(s.p, path), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<aac>");
    bool ok = false;
    const std::vector<double> ours = ReadAll(s.p, &ok);
    EXPECT_TRUE(ok);
    ASSERT_GT(ours.size(), ref.size() / 2);
    ExpectSame(ours, ref, 2 * 2112, "aac");
}

TEST(MultiFormat, CallersFileAndSeek) {
    TempDir dir;
    const std::string path = dir.File("s.wav");
    ASSERT_TRUE(MakeFixture(path, {"-c:a", "pcm_s16le"}));
    const std::vector<double> ref = FfmpegDoubles(path, dir.File("ref.raw"));
    std::vector<uint8_t> bytes = ReadBytes(path);
    ovix::IFile* file = OpenMemory(bytes);
    ASSERT_NE(file, nullptr);
    {
        StreamRef s;
        ASSERT_EQ(Open(s.p, "", 0, file), 0u);
        EXPECT_EQ(s->GetFile(), file);
        bool ok = false;
        ExpectSame(ReadAll(s.p, &ok), ref, 0, "caller's file");
        EXPECT_TRUE(ok);
        // Seek through the pending seek, then read from there.
        ASSERT_EQ(s->SetPosition(10000), 1u);
        std::vector<uint8_t> buffer(4096 * 4);
        SStreamReadRequest r{};
        r.buffer = buffer.data();
        r.capacity = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(s->Read(&r), 1u);
        ASSERT_GT(r.delivered, 0u);
        std::vector<double> got;
        for (uint32_t at = 0; at < r.delivered; at += 2) {
            int16_t v;
            std::memcpy(&v, &buffer[at], 2);
            got.push_back(v / 32768.0);
        }
        ExpectSame(got, ref, 2 * 10000, "after seek");
        SStreamFormatStatus status{};
        s->GetStatus(&status);
        EXPECT_EQ(status.currentFrame, 10000 + static_cast<int64_t>(r.delivered / 4));
    }
    file->Release();

    // A caller's file that fails to open stays the caller's, open.
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 12);  // "RIFF....WAVE" only
    ovix::IFile* bad = OpenMemory(head);
    {
        StreamRef s;
        EXPECT_NE(Open(s.p, "", 0, bad), 0u);
    }
    EXPECT_TRUE(bad->IsOpen());
    bad->Release();
}

TEST(MultiFormat, Refusals) {
    TempDir dir;
    StreamRef s;
    EXPECT_EQ(s->Create(nullptr, 72), 7u);
    EXPECT_EQ(s->Finalize(), 7u);
    EXPECT_EQ(s->Write("x", 1), 0xFFFFFFFFu);
    EXPECT_EQ(s->CheckWriteFormat(nullptr, nullptr), 7u);
    EXPECT_EQ(s->Open(nullptr, 72), 3u);
    EXPECT_NE(Open(s.p, dir.File("missing.mka")), 0u);

    struct ReadFormat {
        int32_t kind;
        uint16_t bits;
        uint32_t answer;
        int32_t nearKind;
        uint16_t nearBits;
    };
    const ReadFormat table[] = {
        {kSampleKindSigned, 16, 0, 0, 0},
        {kSampleKindSigned, 8, 0, 0, 0},
        {kSampleKindFloat, 32, 0, 0, 0},
        {kSampleKindFloat, 64, 0, 0, 0},
        {kSampleKindSigned, 24, 34, kSampleKindFloat, 32},   // |1-16/24| > |1-32/24|
        {kSampleKindSigned, 12, 34, kSampleKindSigned, 16},  // ties keep the earlier
        {kSampleKindSigned, 32, 34, kSampleKindFloat, 32},
    };
    for (const ReadFormat& t : table) {
        SAudioFormat wanted{};
        MakeAudioFormat(&wanted, 2, t.bits, 44100);
        wanted.sampleKind = t.kind;
        SAudioFormat nearest{};
        EXPECT_EQ(s->CheckReadFormat(&wanted, &nearest), t.answer) << t.bits;
        if (t.answer != 0) {
            EXPECT_EQ(nearest.sampleKind, t.nearKind) << t.bits;
            EXPECT_EQ(nearest.bitsPerSample, t.nearBits) << t.bits;
        }
    }
    EXPECT_EQ(s->CheckReadFormat(nullptr, nullptr), 3u);

    const std::string path = dir.File("t.mka");
    ASSERT_TRUE(MakeFixture(path, {"-c:a", "mp2"}));
    StreamRef twice;
    ASSERT_EQ(Open(twice.p, path), 0u);
    EXPECT_EQ(Open(twice.p, path), 10u);
}

TEST(MultiFormat, TagsFromTheCodecLibrary) {
    TempDir dir;
    const std::string path = dir.File("tags.mka");
    ASSERT_TRUE(MakeFixture(path, {"-c:a", "mp2", "-metadata", "title=Song Title", "-metadata",
                                   "artist=The Artist", "-metadata", "album=Record"}));
    StreamRef s;
    ASSERT_EQ(Open(s.p, path), 0u);
    ITagCollection* tags = s->GetTags();
    ASSERT_NE(tags, nullptr);
    const char* const keys[][2] = {
        {"TNID__TITLE", "Song Title"}, {"TNID__ARTIST", "The Artist"}, {"TNID__ALBUM", "Record"}};
    for (const auto& k : keys) {
        const STagItem* item = tags->Find(k[0]);
        ASSERT_NE(item, nullptr) << k[0];
        EXPECT_STREQ(static_cast<const char*>(item->data), k[1]);
    }
    StreamRef none;
    ASSERT_EQ(Open(none.p, path, kOpenNoTags), 0u);
    EXPECT_EQ(none->GetTags()->Find("TNID__TITLE"), nullptr);
}

// MP3 takes its tags from the file's own ID3v2 tag, and cuts by the encoder's
// gapless header; the samples left are ffmpeg's.
TEST(MultiFormat, Mp3OwnTagsAndGapless) {
    TempDir dir;
    const std::string path = dir.File("x.mp3");
    ASSERT_TRUE(MakeFixture(
        path, {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3", "-metadata",
               "title=Own Title", "-metadata", "artist=Own", "-metadata", "album=Own Album"}));
    const std::vector<double> ref = FfmpegDoubles(path, dir.File("ref.raw"));
    ASSERT_FALSE(ref.empty());
    StreamRef s;
    ASSERT_EQ(Open(s.p, path), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<mpeg>");
    const STagItem* title = s->GetTags()->Find("TNID__TITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(static_cast<const char*>(title->data), "Own Title");
    bool ok = false;
    const std::vector<double> ours = ReadAll(s.p, &ok);
    EXPECT_TRUE(ok);
    // ffmpeg has already trimmed by the same header; the stream's cut comes on
    // top of it. Whatever the cut, what remains is ffmpeg's samples, in order.
    ASSERT_GT(ours.size(), 4096u);
    ASSERT_LT(ours.size(), ref.size());
    size_t offset = 0;
    while (offset + ours.size() <= ref.size() &&
           std::memcmp(&ours[0], &ref[offset], 256 * sizeof(double)) != 0)
        offset += 2;
    ExpectSame(ours, ref, offset, "mp3");
}

// A URL whose last path element ends in ".m3u8" is a live playlist: its
// length is unknown whatever duration the codec library found.
TEST(MultiFormat, PlaylistUrlHasNoLength) {
    TempDir dir;
    for (const char* name : {"live.M3U8", "plain.wav"}) {
        const std::string path = dir.File(name);
        ASSERT_TRUE(MakeFixture(path, {"-c:a", "pcm_s16le", "-f", "wav"}));
        StreamRef s;
        SStreamFormatRequest request{};
        request.source = "SRC<url>";
        request.fileOrPath = path.c_str();
        ASSERT_EQ(s->Open(&request, sizeof(request)), 0u) << name;
        EXPECT_EQ(s->GetFile(), nullptr);
        SStreamFormatStatus status{};
        s->GetStatus(&status);
        EXPECT_EQ(status.totalFrames, name[0] == 'l' ? -1 : 22050) << name;
    }
}

TEST(MultiFormat, RegisteredExtensions) {
    IFactory* registry = Registry();
    ASSERT_NE(registry, nullptr);
    IStreamFormatFactory* multi = registry->FindFormat("FMT<multi>");
    ASSERT_NE(multi, nullptr);
    // Extensions no other format has are ours; those the engine's own formats
    // registered first (MP3, FLAC) stay theirs.
    for (const char* e : {"M4A", "mka", "WEBM", "DSF", "MPP"})
        EXPECT_EQ(registry->FindFormatByExtension(e), multi) << e;
    EXPECT_EQ(registry->FindFormatByExtension("MP3"), registry->FindFormat("FMT<mpeg>"));
    EXPECT_EQ(registry->FindFormatByExtension("FLAC"), registry->FindFormat("FMT<flac>"));
}

// Cut and bit-flipped fixtures: every open and read ends with an answer,
// never a crash or a hang (the read loop is bounded).
TEST(MultiFormat, DamagedInput) {
    TempDir dir;
    std::vector<std::vector<uint8_t>> originals;
    for (const Case& c : Cases()) {
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(MakeFixture(path, c.codec, "1"));
        originals.push_back(ReadBytes(path));
    }
    const std::string aac = dir.File("z.m4a");
    ASSERT_TRUE(MakeFixture(aac, {"-c:a", "aac"}, "1"));
    originals.push_back(ReadBytes(aac));
    std::mt19937 random(20261217);
    for (size_t f = 0; f < originals.size(); ++f) {
        for (int round = 0; round < 12; ++round) {
            std::vector<uint8_t> bytes = originals[f];
            if (round % 3 == 0) {
                bytes.resize(random() % bytes.size());
            } else {
                const int flips = 1 + static_cast<int>(random() % (round % 3 == 1 ? 4 : 64));
                for (int i = 0; i < flips && !bytes.empty(); ++i)
                    bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            }
            ovix::IFile* file = OpenMemory(bytes);
            ASSERT_NE(file, nullptr);
            {
                StreamRef s;
                if (Open(s.p, "", 0, file) == 0) {
                    bool ok = false;
                    const std::vector<double> samples = ReadAll(s.p, &ok);
                    EXPECT_LT(samples.size(), 10u * 44100 * 2) << f << "/" << round;
                }
            }
            file->Release();
        }
    }
}

}  // namespace
}  // namespace multi_test
