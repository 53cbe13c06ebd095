// The multi-format stream against ffmpeg: fixtures made by ffmpeg at test time
// (MP2 in Matroska, ALAC and AAC in MP4, FLAC in Ogg, PCM in WAVE), decoded
// here and compared sample for sample with "ffmpeg -f f64le"; the codec keys,
// gapless cuts, seeking, the caller's file, refusals, and damaged input.
#include "formats/multi/multi_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/builtins_table.h"
#include "format_test_support.h"
#include "formats/ape/ape_format.h"
#include "formats/au/au_format.h"
#include "formats/flac/flac_format.h"
#include "formats/mpeg/mpeg_format.h"
#include "formats/musepack/musepack_format.h"
#include "formats/speex/speex_format.h"
#include "formats/vorbis/vorbis_format.h"
#include "formats/wav/wav_format.h"
#include "formats/wavpack/wavpack_format.h"
#include "kestrov/dsf_file.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"

namespace multi_test {
namespace {

using namespace ::ovix::OVIX_SFX_NS;
using format_test::OpenMemory;
using format_test::OpenPath;
using format_test::OpenStream;
using format_test::ReadBytes;
using format_test::RunTool;
using format_test::TempDir;

// The text of the engine's last error report.
std::mutex g_errorLock;
std::string g_lastError;
void RememberError(uint32_t, const char* text, void*) {
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_lastError = text != nullptr ? text : "";
}
std::string LastError() {
    std::lock_guard<std::mutex> lock(g_errorLock);
    return g_lastError;
}

// Starts the library once with this format wired in, after the formats that
// claim some of its extensions first (in their built-in start order).
class Engine : public ::testing::Environment {
public:
    void SetUp() override {
        library_ = std::make_unique<format_test::ScopedLibrary>(
            [](SEngineBuiltins& b) {
                b.plugins[kPluginMpeg].init = &plugin::MPEGPlugin_Init;
                b.plugins[kPluginMpeg].close = &plugin::MPEGPlugin_Close;
                b.plugins[kPluginFlac].init = &plugin::FLACPlugin_Init;
                b.plugins[kPluginFlac].close = &plugin::FLACPlugin_Close;
                b.plugins[kPluginMusepack].init = &plugin::MPCPlugin_Init;
                b.plugins[kPluginMusepack].close = &plugin::MPCPlugin_Close;
                b.plugins[kPluginApe].init = &plugin::APEPlugin_Init;
                b.plugins[kPluginApe].close = &plugin::APEPlugin_Close;
                b.plugins[kPluginMulti].init = &plugin::MULTIPluginInit;
                b.plugins[kPluginMulti].close = &plugin::MULTIPluginClose;
            },
            &RememberError);
        ASSERT_TRUE(library_->ok());
    }
    void TearDown() override { library_.reset(); }

    static inline std::unique_ptr<format_test::ScopedLibrary> library_;
};

[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new Engine);

IFactory* Registry() {
    return Engine::library_ != nullptr ? Engine::library_->Registry() : nullptr;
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

// ffmpeg's decode of `in` as raw doubles into `raw`. `decoder`: the decoder
// to use, when ffmpeg's default one for the codec is not the float decoder
// the codec library asks for.
std::vector<std::string> ReferenceRun(const std::string& in, const std::string& raw,
                                      const char* decoder = nullptr) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    if (decoder != nullptr) args.insert(args.end(), {"-c:a", decoder});
    args.insert(args.end(), {"-i", in, "-f", "f64le", raw});
    return args;
}

// The doubles of a raw reference decode (empty when there is none).
std::vector<double> RawDoubles(const std::string& raw) {
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    std::vector<double> out(bytes.size() / 8);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

std::vector<double> FfmpegDoubles(const std::string& in, const std::string& raw,
                                  const char* decoder = nullptr) {
    if (!RunTool(ReferenceRun(in, raw, decoder))) return {};
    return RawDoubles(raw);
}

// A stereo test signal (two tones and some noise) at 44.1 kHz, 0.5 s unless
// said otherwise, encoded by ffmpeg with the arguments given.
std::vector<std::string> FixtureRun(const std::string& path, const std::vector<std::string>& codec,
                                    const char* channels = "2", const char* seconds = "0.5") {
    std::vector<std::string> args = {
        "ffmpeg",
        "-v",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        std::string("aevalsrc=0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1234*t)+0.05*(random(0)-0.5):"
                    "s=44100:d=") +
            seconds,
        "-ac",
        channels};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return args;
}

// Fixtures and references the reference tools make, made once for every test
// process of the checkout (kestrov::testing::SharedFixtures): this file runs
// in both engine builds and in both test passes, and encoding was most of its
// time. `runs(folder)` writes the set into `folder`. The folder, or empty
// (and a failure reported) when a run failed. Tests only read the set.
std::string Made(const std::string& name,
                 const std::function<format_test::ToolRuns(const std::string& folder)>& runs) {
    const std::string folder = format_test::MakeToolFixtures("multi-" + name, runs);
    EXPECT_FALSE(folder.empty()) << name;
    return folder;
}

// A set of one fixture, `file` (FixtureRun's arguments): its path, or empty.
std::string MadeFixture(const std::string& file, const std::vector<std::string>& codec,
                        const char* channels = "2", const char* seconds = "0.5") {
    const std::string folder = Made(file, [&](const std::string& f) {
        return format_test::ToolRuns{FixtureRun(f + "/" + file, codec, channels, seconds)};
    });
    return folder.empty() ? std::string() : folder + "/" + file;
}

struct Case {
    const char* file;
    std::vector<std::string> codec;
    const char* key;
    const char* decoder;  // ffmpeg's decoder for the reference, null: its default
    uint32_t storedBits;  // 0: not checked
    bool lossless;        // bitrate is rate × channels × bits
    const char* seconds = "0.5";
    // The stream lasts as long as ffprobe says the container's track does,
    // and its samples are the first of ffmpeg's decode (which decodes the
    // last frame whole, the encoder's padding included); else it is all of
    // ffmpeg's decode.
    bool containerLength = false;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a.mka", {"-c:a", "mp2", "-b:a", "192k"}, "FMT<mpeg>", "mp2float", 0, false},
        {"b.m4a", {"-c:a", "alac", "-sample_fmt", "s16p"}, "FMT<alac>", nullptr, 16, true},
        {"c.m4a", {"-c:a", "alac", "-sample_fmt", "s32p"}, "FMT<alac>", nullptr, 0, true},
        {"d.ogg", {"-c:a", "flac", "-sample_fmt", "s16"}, "FMT<flac>", nullptr, 16, true},
        {"e.wav", {"-c:a", "pcm_u8"}, "FMT<pcm>", nullptr, 8, false},
        {"f.wav", {"-c:a", "pcm_s24le"}, "FMT<pcm>", nullptr, 24, false},
        // AAC in MP4: the edit list's priming cut by FFmpeg, the padding
        // after the track's length by the codec library.
        {"g.m4a", {"-c:a", "aac", "-b:a", "128k"}, "FMT<aac>", nullptr, 0, false, "0.5", true},
        {"h.m4a", {"-c:a", "aac", "-b:a", "96k"}, "FMT<aac>", nullptr, 0, false, "3", true},
        // AAC in ADTS has no gapless information: all of ffmpeg's decode,
        // aligned with it, whatever the length.
        {"i.aac",
         {"-c:a", "aac", "-b:a", "128k", "-f", "adts"},
         "FMT<aac>",
         nullptr,
         0,
         false,
         "0.3"},
        {"j.aac",
         {"-c:a", "aac", "-b:a", "128k", "-f", "adts"},
         "FMT<aac>",
         nullptr,
         0,
         false,
         "1"},
        {"k.aac", {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, "FMT<aac>", nullptr, 0, false, "3"},
    };
    return cases;
}

// ffprobe's length of the first audio stream of `in`, written to `out`.
std::vector<std::string> ProbeRun(const std::string& in, const std::string& out) {
    return {"ffprobe",
            "-v",
            "error",
            "-select_streams",
            "a:0",
            "-show_entries",
            "stream=duration_ts,time_base",
            "-of",
            "default=nw=1",
            "-o",
            out,
            in};
}

// The length in frames that ffprobe wrote to `probe` (ProbeRun): its duration
// in ticks, given in a time base of one tick per frame; -1 when it says none.
int64_t ProbedFrames(const std::string& probe) {
    const std::vector<uint8_t> bytes = ReadBytes(probe);
    const std::string text(bytes.begin(), bytes.end());
    if (text.find("time_base=1/44100") == std::string::npos) return -1;
    const size_t at = text.find("duration_ts=");
    return at == std::string::npos ? -1 : std::strtoll(text.c_str() + at + 12, nullptr, 10);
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
    for (const Case& c : Cases()) {
        const std::string folder = Made(std::string("decode-") + c.file, [&](const std::string& f) {
            const std::string path = f + "/" + c.file;
            format_test::ToolRuns runs = {FixtureRun(path, c.codec, "2", c.seconds),
                                          ReferenceRun(path, f + "/ref.raw", c.decoder)};
            if (c.containerLength) runs.push_back(ProbeRun(path, f + "/probe.txt"));
            return runs;
        });
        ASSERT_FALSE(folder.empty()) << c.file;
        const std::string path = folder + "/" + c.file;
        const std::vector<double> ref = RawDoubles(folder + "/ref.raw");
        ASSERT_FALSE(ref.empty()) << c.file;
        size_t length = ref.size();
        if (c.containerLength) {
            const int64_t frames = ProbedFrames(folder + "/probe.txt");
            ASSERT_GT(frames, 0) << c.file;
            length = 2 * static_cast<size_t>(frames);
            ASSERT_LT(length, ref.size()) << c.file << ": ffmpeg's decode holds the padding";
        }
        StreamRef s;
        ASSERT_NE(s.p, nullptr);
        ASSERT_EQ(OpenStream(s.p, path), 0u) << c.file;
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
        EXPECT_EQ(ours.size(), length) << c.file;
        if (c.containerLength) {
            EXPECT_EQ(Info(s.p).decoded.totalFrames, static_cast<int64_t>(length / 2)) << c.file;
        }
        ExpectSame(ours, ref, 0, c.file);
    }
}

// Integer streams other than 16-bit arrive as the build's float type; with
// "describe only" they are left as the codec library delivers them.
TEST(MultiFormat, ConverterOnlyWhenDecoding) {
    const std::string path = MadeFixture("u8.wav", {"-c:a", "pcm_u8"});
    ASSERT_FALSE(path.empty());
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, path), 0u);
    EXPECT_EQ(Info(s.p).decoded.sampleKind, kSampleKindFloat);
    EXPECT_EQ(Info(s.p).decoded.bitsPerSample, 8 * sizeof(bus_sample_t));
    StreamRef probe;
    ASSERT_EQ(OpenStream(probe.p, path, kOpenDescribeOnly), 0u);
    EXPECT_EQ(Info(probe.p).decoded.bitsPerSample, 8u);
}

// 32-bit integer samples from the codec library: whole in the 64-bit build,
// their top 24 bits, (s >> 8) x 2^-23, in the 32-bit build.
TEST(MultiFormat, Integer32SamplesBecomeTheBuildsFloats) {
    TempDir dir;
    std::vector<uint8_t> raw;
    for (const format_test::Integer32Case& c : format_test::kInteger32Cases)
        for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(c.stored >> (8 * i)));
    ASSERT_TRUE(format_test::WriteBytes(dir.File("i32.raw"), raw));
    const std::string path = dir.File("i32.caf");
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "s32le", "-ar", "44100",
                         "-ac", "1", "-i", dir.File("i32.raw"), "-c:a", "pcm_s32le", path}));
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, path), 0u);
    EXPECT_EQ(Info(s.p).decoded.bitsPerSample, 8 * sizeof(bus_sample_t));
    bool ok = false;
    const std::vector<double> got = ReadAll(s.p, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), std::size(format_test::kInteger32Cases));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], format_test::Integer32Delivered(format_test::kInteger32Cases[i]))
            << "sample 0x" << std::hex << format_test::kInteger32Cases[i].stored;
}

// Where FFmpeg already trims by the container's own gapless information (the
// MP4 edit list of ffmpeg's AAC encoder, the LAME header of lame's MP3) the
// stream delivers exactly ffmpeg's samples: no second cut on top; MP4 ends at
// its track's length (ffprobe's), also when a seek leads there.
TEST(MultiFormat, ContainerTrimmedStreamsMatchFfmpeg) {
    const std::string folder = Made("trimmed", [](const std::string& f) {
        return format_test::ToolRuns{FixtureRun(f + "/t.m4a", {"-c:a", "aac", "-b:a", "128k"}),
                                     FixtureRun(f + "/t.wav", {"-c:a", "pcm_s16le"}),
                                     {"lame", "--quiet", "-b", "128", f + "/t.wav", f + "/t.mp3"},
                                     ReferenceRun(f + "/t.m4a", f + "/t.m4a.raw"),
                                     ReferenceRun(f + "/t.mp3", f + "/t.mp3.raw"),
                                     ProbeRun(f + "/t.m4a", f + "/t.m4a.probe")};
    });
    ASSERT_FALSE(folder.empty());
    const std::string m4a = folder + "/t.m4a", mp3 = folder + "/t.mp3";
    for (const std::string& path : {m4a, mp3}) {
        const std::vector<double> ref = RawDoubles(path + ".raw");
        ASSERT_GT(ref.size(), 4096u) << path;
        StreamRef s;
        ASSERT_EQ(OpenStream(s.p, path), 0u) << path;
        bool ok = false;
        const std::vector<double> ours = ReadAll(s.p, &ok);
        EXPECT_TRUE(ok) << path;
        const int64_t frames =
            path == m4a ? ProbedFrames(m4a + ".probe") : static_cast<int64_t>(ref.size() / 2);
        ASSERT_GT(frames, 0) << path;
        ASSERT_EQ(ours.size(), 2 * static_cast<size_t>(frames)) << path;
        size_t bad = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            if (std::fabs(ours[i] - ref[i]) > 0x1p-24 && bad++ < 3)
                ADD_FAILURE() << path << " sample " << i << ": " << ours[i] << " vs " << ref[i];
        EXPECT_EQ(bad, 0u) << path;
    }

    // From a seek near the end the stream still ends at the track's end.
    // Decoding starts again on a coded frame (1024 samples, each starting a
    // whole number of frames into the track), so what follows the seek holds
    // the track's last part-frame too. (Its samples are not ffmpeg's: the
    // decoder starts over without the frame before, and its noise
    // substitution draws other noise.)
    const int64_t frames = ProbedFrames(m4a + ".probe");
    ASSERT_GT(frames, 4000);
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, m4a), 0u);
    ASSERT_EQ(s->SetPosition(frames - 3000), 1u);
    bool ok = false;
    const std::vector<double> tail = ReadAll(s.p, &ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(tail.size(), 2u * 1000);
    EXPECT_LE(tail.size(), 2u * (3000 + 1024));
    EXPECT_EQ(tail.size() / 2 % 1024, static_cast<size_t>(frames % 1024));
}

TEST(MultiFormat, CallersFileAndSeek) {
    const std::string folder = Made("callers", [](const std::string& f) {
        return format_test::ToolRuns{FixtureRun(f + "/s.wav", {"-c:a", "pcm_s16le"}),
                                     ReferenceRun(f + "/s.wav", f + "/ref.raw")};
    });
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/s.wav";
    const std::vector<double> ref = RawDoubles(folder + "/ref.raw");
    std::vector<uint8_t> bytes = ReadBytes(path);
    ovix::IFile* file = OpenMemory(bytes);
    ASSERT_NE(file, nullptr);
    {
        StreamRef s;
        ASSERT_EQ(OpenStream(s.p, "", 0, file), 0u);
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
        EXPECT_NE(OpenStream(s.p, "", 0, bad), 0u);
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
    EXPECT_NE(OpenStream(s.p, dir.File("missing.mka")), 0u);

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

    const std::string path = MadeFixture("t.mka", {"-c:a", "mp2"});
    ASSERT_FALSE(path.empty());
    StreamRef twice;
    ASSERT_EQ(OpenStream(twice.p, path), 0u);
    EXPECT_EQ(OpenStream(twice.p, path), 10u);
}

TEST(MultiFormat, TagsFromTheCodecLibrary) {
    const std::string path =
        MadeFixture("tags.mka", {"-c:a", "mp2", "-metadata", "title=Song Title", "-metadata",
                                 "artist=The Artist", "-metadata", "album=Record"});
    ASSERT_FALSE(path.empty());
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, path), 0u);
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
    ASSERT_EQ(OpenStream(none.p, path, kOpenNoTags), 0u);
    EXPECT_EQ(none->GetTags()->Find("TNID__TITLE"), nullptr);
}

// MP3 takes its tags from the file's own ID3v2 tag (the codec library's are
// not used), and delivers ffmpeg's samples.
TEST(MultiFormat, Mp3OwnTags) {
    const std::string folder = Made("own-tags", [](const std::string& f) {
        return format_test::ToolRuns{
            FixtureRun(f + "/x.wav", {"-c:a", "pcm_s16le"}),
            {"lame", "--quiet", "--id3v2-only", "--id3v2-latin1", "--tt", "Own Title", "--ta",
             "Own", "--tl", "Own Album", f + "/x.wav", f + "/x.mp3"},
            ReferenceRun(f + "/x.mp3", f + "/ref.raw")};
    });
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/x.mp3";
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, path), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<mpeg>");
    const STagItem* title = s->GetTags()->Find("TNID__TITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(static_cast<const char*>(title->data), "Own Title");
    const std::vector<double> ref = RawDoubles(folder + "/ref.raw");
    bool ok = false;
    const std::vector<double> ours = ReadAll(s.p, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ours.size(), ref.size());
    ExpectSame(ours, ref, 0, "mp3");
}

std::vector<std::string> Ffmpeg(std::initializer_list<std::string> args) {
    std::vector<std::string> all = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), args);
    return all;
}

// The ffmpeg run that writes an MP3 file to `path` whose ID3v2 tag holds the
// metadata given ("key=value" each).
std::vector<std::string> Id3TagRun(const std::vector<std::string>& metadata,
                                   const std::string& path) {
    std::vector<std::string> args = Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t",
                                            "0.05", "-c:a", "libmp3lame", "-id3v2_version", "3"});
    for (const std::string& m : metadata) args.insert(args.end(), {"-metadata", m});
    args.push_back(path);
    return args;
}

// The ID3v2 tag at the start of the MP3 file Id3TagRun wrote (empty when it
// has none).
std::vector<uint8_t> Id3Tag(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0) return {};
    const size_t size = 10 + (size_t{bytes[6] & 0x7Fu} << 21 | size_t{bytes[7] & 0x7Fu} << 14 |
                              size_t{bytes[8] & 0x7Fu} << 7 | size_t{bytes[9] & 0x7Fu});
    if (size > bytes.size()) return {};
    bytes.resize(size);
    return bytes;
}

void PutLe32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string TagText(IStreamFormat* s, const char* key) {
    const STagItem* item = s->GetTags()->Find(key);
    return item != nullptr && item->data != nullptr ? static_cast<const char*>(item->data) : "";
}

// DTS in a WAVE file takes its tags from the RIFF chunks: INFO items the codec
// library has no key for (the copyright, the encoder's "ISFT") show that the
// walk ran, and an "id3 " chunk after the data gives the ReplayGain record;
// the shared caller's file is put back, so the samples are ffmpeg's. Raw DTS
// (an ID3v2 tag before the stream, which FFmpeg reads) takes them from the
// codec library.
TEST(MultiFormat, DtsTags) {
    TempDir dir;
    const std::string made = Made("dts", [](const std::string& f) {
        return format_test::ToolRuns{
            Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=0.5", "-ac", "2",
                    "-c:a", "dts", "-strict", "-2", f + "/x.dts"}),
            Ffmpeg({"-i", f + "/x.dts", "-c", "copy", "-metadata", "title=Dts Title", "-metadata",
                    "copyright=Dts Owner", f + "/x.wav"}),
            Id3TagRun({"REPLAYGAIN_TRACK_GAIN=-3.50 dB"}, f + "/gain.mp3"),
            Id3TagRun({"title=Raw Title", "artist=Raw Artist"}, f + "/raw.mp3")};
    });
    ASSERT_FALSE(made.empty());
    const std::string dts = made + "/x.dts";
    const std::string wav = dir.File("x.wav");
    std::vector<uint8_t> gainTag = Id3Tag(made + "/gain.mp3");
    ASSERT_FALSE(gainTag.empty());
    std::vector<uint8_t> bytes = ReadBytes(made + "/x.wav");
    ASSERT_GT(bytes.size(), 12u);
    const size_t at = bytes.size();
    bytes.resize(at + 8);
    std::memcpy(&bytes[at], "id3 ", 4);
    PutLe32(&bytes, at + 4, static_cast<uint32_t>(gainTag.size()));
    bytes.insert(bytes.end(), gainTag.begin(), gainTag.end());
    if (gainTag.size() % 2 != 0) bytes.push_back(0);
    PutLe32(&bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
    ASSERT_TRUE(format_test::WriteBytes(wav, bytes));
    const std::vector<double> ref = FfmpegDoubles(wav, dir.File("ref.raw"));
    ASSERT_FALSE(ref.empty());

    for (bool callersFile : {false, true}) {
        ovix::IFile* file = callersFile ? OpenPath(wav) : nullptr;
        {
            StreamRef s;
            ASSERT_EQ(OpenStream(s.p, wav, 0, file), 0u);
            EXPECT_STREQ(s->GetName(), "FMT<dts>");
            EXPECT_EQ(TagText(s.p, "TNID__TITLE"), "Dts Title");
            EXPECT_EQ(TagText(s.p, "TNID__COPYRIGHT"), "Dts Owner");
            EXPECT_EQ(TagText(s.p, "ISFT").rfind("Lavf", 0), 0u);
            const SStreamFormatInfo info = Info(s.p);
            EXPECT_EQ(info.gain.flags & kGainTrack, kGainTrack);
            EXPECT_FLOAT_EQ(info.gain.track_gain, -3.5f);
            bool ok = false;
            const std::vector<double> ours = ReadAll(s.p, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(ours.size(), ref.size());
            ExpectSame(ours, ref, 0, callersFile ? "dts in wav, caller's file" : "dts in wav");
        }
        if (file != nullptr) file->Release();
    }

    std::vector<uint8_t> raw = Id3Tag(made + "/raw.mp3");
    ASSERT_FALSE(raw.empty());
    const std::vector<uint8_t> stream = ReadBytes(dts);
    raw.insert(raw.end(), stream.begin(), stream.end());
    const std::string tagged = dir.File("tagged.dts");
    ASSERT_TRUE(format_test::WriteBytes(tagged, raw));
    StreamRef s;
    ASSERT_EQ(OpenStream(s.p, tagged), 0u);
    EXPECT_STREQ(s->GetName(), "FMT<dts>");
    EXPECT_EQ(TagText(s.p, "TNID__TITLE"), "Raw Title");
    EXPECT_EQ(TagText(s.p, "TNID__ARTIST"), "Raw Artist");
}

// A URL whose last path element ends in ".m3u8" is a live playlist: its
// length is unknown whatever duration the codec library found.
// A stereo DSF file of `rate` (one bit a sample), a tenth of a second of
// DSD silence (0x69).
std::vector<uint8_t> DsfSilence(uint32_t rate) {
    const uint64_t bits = rate / 10;
    return kestrov::testing::DsfStereoFile(rate, bits,
                                           kestrov::testing::DsfChannelBytes(bits, 0x69));
}

// A DSF track is the DSD it holds: one bit at its DSD rate, not the bytes
// the codec library packs them in (eight bits at an eighth of the rate).
TEST(MultiFormat, DsfIsOneBitAtItsDsdRate) {
    TempDir dir;
    for (const uint32_t rate : {2822400u, 5644800u}) {
        SCOPED_TRACE(rate);
        const std::string path = dir.File(std::to_string(rate) + ".dsf");
        ASSERT_TRUE(format_test::WriteBytes(path, DsfSilence(rate)));
        StreamRef s;
        ASSERT_EQ(OpenStream(s.p, path), 0u) << LastError();
        const SStreamFormatInfo info = Info(s.p);
        EXPECT_STREQ(s->GetName(), "FMT<dsd>");
        EXPECT_EQ(info.stored.bitsPerSample, 1u);
        EXPECT_EQ(info.stored.sampleRate, rate);
        EXPECT_NE(info.stored.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.stored.channels, 2u);
        EXPECT_EQ(info.bitRate, rate * 2);
        // What it decodes to stays the codec's PCM.
        EXPECT_EQ(info.decoded.sampleRate, rate / 8);
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
    }
}

TEST(MultiFormat, PlaylistUrlHasNoLength) {
    for (const char* name : {"live.M3U8", "plain.wav"}) {
        const std::string path = MadeFixture(name, {"-c:a", "pcm_s16le", "-f", "wav"});
        ASSERT_FALSE(path.empty()) << name;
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
    // registered first (MP3, FLAC, APE, Musepack) stay theirs.
    for (const char* e : {"M4A", "mka", "WEBM", "DSF"})
        EXPECT_EQ(registry->FindFormatByExtension(e), multi) << e;
    const char* const claimed[][2] = {
        {"MP3", "FMT<mpeg>"}, {"FLAC", "FMT<flac>"}, {"ape", "FMT<ape>"}, {"MPP", "FMT<mpc>"}};
    for (const auto& c : claimed) {
        ASSERT_NE(registry->FindFormat(c[1]), nullptr) << c[1];
        EXPECT_EQ(registry->FindFormatByExtension(c[0]), registry->FindFormat(c[1])) << c[0];
    }
}

// Cut and bit-flipped fixtures: every open and read ends with an answer,
// never a crash or a hang (the read loop is bounded).
TEST(MultiFormat, DamagedInput) {
    const std::string folder = Made("damaged", [](const std::string& f) {
        format_test::ToolRuns runs;
        for (const Case& c : Cases()) runs.push_back(FixtureRun(f + "/" + c.file, c.codec, "1"));
        runs.push_back(FixtureRun(f + "/z.m4a", {"-c:a", "aac"}, "1"));
        return runs;
    });
    ASSERT_FALSE(folder.empty());
    std::vector<std::vector<uint8_t>> originals;
    for (const Case& c : Cases()) originals.push_back(ReadBytes(folder + "/" + c.file));
    originals.push_back(ReadBytes(folder + "/z.m4a"));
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
                if (OpenStream(s.p, "", 0, file) == 0) {
                    bool ok = false;
                    const std::vector<double> samples = ReadAll(s.p, &ok);
                    EXPECT_LT(samples.size(), 10u * 44100 * 2) << f << "/" << round;
                }
            }
            file->Release();
        }
    }
}

// Sets the 32-bit little-endian (or big-endian) field at `at` of a file.
void PutField(std::vector<uint8_t>* bytes, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * (big ? 3 - i : i)));
}

// Sets the field at `at` of the first packet of an Ogg stream (in its first
// page) and the page's checksum.
void PutOggField(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
    std::vector<uint8_t>& b = *bytes;
    const size_t segments = b[26];
    size_t body = 27 + segments, end = body;
    for (size_t k = 0; k < segments; ++k) end += b[27 + k];
    PutField(bytes, body + at, v, false);
    std::memset(&b[22], 0, 4);
    PutField(bytes, 22, format_test::OggCrc(b.data(), end), false);
}

// The offset of the "fmt " chunk's sample rate in a WAVE file.
size_t WaveRateField(const std::vector<uint8_t>& b) {
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size =
            b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t{b[at + 7]} << 24;
        if (std::memcmp(&b[at], "fmt ", 4) == 0) return at + 12;
        at += 8 + size + (size & 1);
    }
    return 0;
}

// A sample rate above what the engine runs (3,072,000 Hz), read from a
// file's header, is refused at open with a text naming it: in the format
// that owns the file and in the FFmpeg path the engine tries after it. Files
// made by the reference tools at 8 kHz with the rate field set afterwards
// (checksum included), or made at the rate where the tool takes it; the
// limit itself opens.
TEST(MultiFormat, RatesAboveTheEngineRangeAreRefused) {
    TempDir dir;
    using Make = IStreamFormat* (*)(IFactory*);
    using Patch = bool (*)(std::vector<uint8_t>*, uint32_t);
    struct Case {
        const char* file;
        std::vector<std::string> tool;  // writes "in.wav"'s sound to `file`, or the file itself
        Make own;
        Patch patch;  // null: the tool wrote the rate ("RATE" in its arguments)
    };
    const Make wav = [](IFactory* r) -> IStreamFormat* { return new CStreamFormat_WAV(r); };
    const Make au = [](IFactory* r) -> IStreamFormat* { return new CStreamFormat_AU(r); };
    const Make ogg = [](IFactory* r) -> IStreamFormat* {
        return new plugin::CStreamFormat_OGG(r, 32);
    };
    const Make spx = [](IFactory* r) -> IStreamFormat* {
        return new plugin::CStreamFormat_SPEEX(r);
    };
    const Make wv = [](IFactory* r) -> IStreamFormat* { return new plugin::CStreamFormat_WV(r); };
    const std::vector<Case> cases = {
        {"a.wav",
         {"sox", "IN", "OUT"},
         wav,
         [](std::vector<uint8_t>* b, uint32_t rate) {
             const size_t at = WaveRateField(*b);
             if (at == 0) return false;
             PutField(b, at, rate, false);
             return true;
         }},
        {"b.au",
         {"sox", "IN", "OUT"},
         au,
         [](std::vector<uint8_t>* b, uint32_t rate) {
             PutField(b, 16, rate, true);
             return true;
         }},
        {"c.ogg",
         {"oggenc", "-Q", "-o", "OUT", "IN"},
         ogg,
         [](std::vector<uint8_t>* b, uint32_t rate) {
             PutOggField(b, 12, rate);  // after "\x01vorbis", version, channels
             return true;
         }},
        {"d.spx",
         {"speexenc", "--quiet", "IN", "OUT"},
         spx,
         [](std::vector<uint8_t>* b, uint32_t rate) {
             PutOggField(b, 36, rate);  // after "Speex   ", its version and header size
             return true;
         }},
        {"e.wv",
         {"sox",  "-n",   "-r",  "RATE", "-c",      "1",  "-b", "16",    "W.wav", "synth",
          "0.01", "sine", "440", "&&",   "wavpack", "-q", "-y", "W.wav", "-o",    "OUT"},
         wv,
         nullptr},
        {"f.aiff",
         {"sox", "-n", "-r", "RATE", "-c", "1", "-b", "16", "OUT", "synth", "0.01", "sine", "440"},
         nullptr,
         nullptr},
    };
    const std::string in = dir.File("in.wav");
    ASSERT_TRUE(RunTool(
        {"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", in, "synth", "0.2", "sine", "440"}));
    IFactory* registry = Registry();
    ASSERT_NE(registry, nullptr);
    for (const Case& c : cases) {
        std::string made;
        for (uint32_t rate : {3072000u, 3072001u, 3200000u, 1900000000u, 4294967295u}) {
            if (c.patch == nullptr && rate > 3200000u) continue;  // beyond what the tools write
            const std::string path = dir.File(std::to_string(rate) + c.file);
            const std::string text = std::to_string(rate) + " " + c.file;
            // The tool's run, its words given as they are.
            std::vector<std::string> steps;
            std::vector<std::vector<std::string>> runs(1);
            for (const std::string& word : c.tool) {
                if (word == "&&") {
                    runs.emplace_back();
                    continue;
                }
                std::string w = word == "IN" ? in : word == "OUT" ? path : word;
                if (w == "RATE") w = std::to_string(rate);
                if (w == "W.wav") w = dir.File("w.wav");
                runs.back().push_back(w);
            }
            for (const auto& run : runs) ASSERT_TRUE(RunTool(run)) << text;
            if (c.patch != nullptr) {
                std::vector<uint8_t> bytes = ReadBytes(path);
                ASSERT_TRUE(c.patch(&bytes, rate)) << text;
                ASSERT_TRUE(format_test::WriteBytes(path, bytes)) << text;
            }
            const bool playable = rate <= 3072000u;
            const std::string says = "sample rate of " + std::to_string(rate) + " Hz is above";
            if (c.own != nullptr) {
                IStreamFormat* own = c.own(registry);
                const uint32_t answer = OpenStream(own, path);
                if (playable) {
                    EXPECT_EQ(answer, 0u) << text;
                } else if (rate > 0x7FFFFFFFu) {
                    // Beyond a signed rate: some libraries refuse it first.
                    EXPECT_NE(answer, 0u) << text;
                } else {
                    EXPECT_EQ(answer, 34u) << text;
                    EXPECT_NE(LastError().find(says), std::string::npos)
                        << text << ": " << LastError();
                }
                own->Release();
            }
            StreamRef s;
            const uint32_t answer = OpenStream(s.p, path);
            if (playable) {
                // (The FFmpeg path is tried for files no format of the
                // engine's own takes; it need not take every one.)
                if (c.own == nullptr) {
                    EXPECT_EQ(answer, 0u) << text << " through FFmpeg";
                }
            } else {
                EXPECT_NE(answer, 0u) << text << " through FFmpeg";
                if (answer == 34u && rate <= 0x7FFFFFFFu) {
                    EXPECT_NE(LastError().find(says), std::string::npos)
                        << text << ": " << LastError();
                }
            }
        }
    }
}

// Big-endian 32-bit fields of AIFF and AU headers.
uint32_t GetBe32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The offset of the chunk `id` of an AIFF file, 0 when it has none.
size_t AiffChunk(const std::vector<uint8_t>& b, const char* id) {
    for (size_t at = 12; at + 8 <= b.size();) {
        if (std::memcmp(&b[at], id, 4) == 0) return at;
        const uint32_t size = GetBe32(b, at + 4);
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Header fields no file of its format holds, set in files the reference
// tools made, reach the FFmpeg path (a format of the engine's own refused
// the file, or no format claims the extension: AIFF, ".snd"), which read them
// as streams of no frames, or an AU header's bytes as sound, and answered
// success. Each is refused before FFmpeg reads it, as an unsupported format
// (34) with the format's text. Beside them, files as the tools made them,
// an AIFF file written to a pipe (its FORM and sound sizes past its end) and
// files cut inside their header are not refused as damaged, and the PCM
// ones decode as ffmpeg decodes them.
TEST(MultiFormat, DamagedHeadersAreRefusedBeforeFfmpeg) {
    TempDir dir;
    struct Fixture {
        const char* name;
        std::vector<std::string> run;  // "IN": in.wav, "ST": st.wav, "OUT": the fixture
    };
    const Fixture fixtures[] = {
        {"a.au", {"sox", "IN", "-b", "16", "OUT", "trim", "0", "0.2"}},
        {"b.wav", {"sox", "IN", "-b", "16", "OUT", "trim", "0", "0.2"}},
        {"c.wav", {"sox", "IN", "-e", "ima-adpcm", "OUT", "trim", "0", "0.2"}},
        {"d.aiff", {"sox", "IN", "-b", "16", "OUT", "trim", "0", "0.2"}},
        {"e.ape", {"java", "-jar", "/usr/share/java/jmac.jar", "c2000", "IN", "OUT"}},
        {"f.mpc", {"mpcenc", "--silent", "--overwrite", "ST", "OUT"}},
    };
    const std::string made = Made("headers", [&](const std::string& folder) {
        const std::string wav = folder + "/in.wav", stereo = folder + "/st.wav";
        format_test::ToolRuns runs = {
            {"sox", "-R", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "20", "sine",
             "440", "vol", "0.5"},
            {"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo, "synth", "1", "sine",
             "440", "sine", "660", "vol", "0.5"}};
        for (const Fixture& f : fixtures) {
            std::vector<std::string> run;
            for (const std::string& word : f.run)
                run.push_back(word == "IN"    ? wav
                              : word == "ST"  ? stereo
                              : word == "OUT" ? folder + "/" + f.name
                                              : word);
            runs.push_back(run);
        }
        // sox writing to a pipe cannot go back to give the FORM's and the
        // sound chunk's sizes: it leaves them past the end.
        runs.push_back(
            {"sh", "-c", "sox '" + folder + "/d.aiff' -t aiff - | cat > '" + folder + "/p.aiff'"});
        return runs;
    });
    ASSERT_FALSE(made.empty());
    ASSERT_GT(GetBe32(ReadBytes(made + "/p.aiff"), 4), ReadBytes(made + "/p.aiff").size());

    using Edit = std::function<void(std::vector<uint8_t>&)>;
    auto be32 = [](size_t at, uint32_t v) {
        return [=](std::vector<uint8_t>& b) { PutField(&b, at, v, true); };
    };
    auto le16 = [](size_t at, uint16_t v) {
        return [=](std::vector<uint8_t>& b) {
            b[at] = static_cast<uint8_t>(v);
            b[at + 1] = static_cast<uint8_t>(v >> 8);
        };
    };
    auto aiff = [](const char* id, size_t field, uint32_t v) {
        return [=](std::vector<uint8_t>& b) {
            const size_t at = AiffChunk(b, id);
            ASSERT_NE(at, 0u) << id;
            PutField(&b, at + field, v, true);
        };
    };
    auto cut = [](size_t size) { return [=](std::vector<uint8_t>& b) { b.resize(size); }; };
    struct Case {
        const char* file;  // the fixture, copied under `as`
        const char* as;
        Edit edit;
        const char* refusal;  // the text's start; null: not refused as damaged
        // Not refused: opens and decodes as ffmpeg decodes it, opens, or
        // answers whatever FFmpeg answers (a file cut inside its header).
        enum { kDecodes, kOpens, kFfmpegs } outcome = kFfmpegs;
    };
    const Edit none = [](std::vector<uint8_t>&) {};
    // sox's "fmt " record of 16-bit PCM lies at 20, its IMA ADPCM one too.
    const Case cases[] = {
        {"a.au", "a.snd", none, nullptr, Case::kDecodes},
        {"a.au", "a.snd", be32(4, 0x80000000u), "AU: damaged header (data offset of 2147483648 "},
        {"a.au", "a.au", be32(4, 0x7FFFFFFFu), "AU: damaged header (data offset of 2147483647 "},
        {"b.wav", "b.wav", none, nullptr, Case::kDecodes},
        {"b.wav", "b.wav", le16(20, 2),
         "WAV: damaged header (format tag 0x2 (MS ADPCM) with a block align of 2 bytes"},
        {"c.wav", "c.wav", le16(32, 2),
         "WAV: damaged header (format tag 0x11 (IMA ADPCM) with a block align of 2 bytes"},
        {"d.aiff", "d.aiff", none, nullptr, Case::kDecodes},
        {"p.aiff", "p.aiff", none, nullptr, Case::kDecodes},
        {"d.aiff", "d.aiff", aiff("COMM", 4, 20),
         "AIFF: damaged header (no SSND chunk where the chunk sizes lead"},
        {"d.aiff", "d.aiff", aiff("COMM", 4, 0x7FFFFFFFu),
         "AIFF: damaged header (no SSND chunk where the chunk sizes lead: the COMM chunk"},
        {"d.aiff", "d.aiff", aiff("COMM", 4, 2),
         "AIFF: damaged header (the COMM chunk gives a size of 2 bytes"},
        {"d.aiff", "d.aiff", aiff("SSND", 8, 0x10000),
         "AIFF: damaged header (the SSND chunk's data offset of 65536 bytes"},
        {"d.aiff", "d.aiff", aiff("SSND", 4, 8),
         "AIFF: damaged header (the SSND chunk of 8 bytes holds no samples"},
        {"d.aiff", "d.aiff", cut(40), nullptr},  // inside the comment chunk
        {"d.aiff", "d.aiff", cut(60), nullptr},  // inside the common chunk
        {"e.ape", "e.ape", none, nullptr, Case::kOpens},
        {"e.ape", "e.ape", [](std::vector<uint8_t>& b) { PutField(&b, 12, 0x7FFFFFFFu, false); },
         "APE: damaged header (descriptor, header, seek table and WAV header sizes of 52, "
         "2147483647,"},
        {"f.mpc", "f.mpc", none, nullptr, Case::kOpens},
        {"f.mpc", "f.mpc", [](std::vector<uint8_t>& b) { b[20] = 0; },
         "MPC: damaged header (the RG packet at byte 18 gives a size of 0 bytes"},
    };
    IFactory* registry = Registry();
    ASSERT_NE(registry, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what = std::to_string(i) + " " + c.as;
        std::vector<uint8_t> bytes = ReadBytes(made + "/" + c.file);
        ASSERT_GT(bytes.size(), 100u) << what;
        c.edit(bytes);
        const std::string path = dir.File(std::to_string(i) + c.as);
        ASSERT_TRUE(format_test::WriteBytes(path, bytes)) << what;
        StreamRef s;
        RememberError(0, "", nullptr);
        const uint32_t answer = OpenStream(s.p, path);
        if (c.refusal != nullptr) {
            EXPECT_EQ(answer, 34u) << what;
            EXPECT_NE(LastError().find(c.refusal), std::string::npos)
                << what << ": " << LastError();
            continue;
        }
        EXPECT_EQ(LastError().find("damaged header"), std::string::npos)
            << what << ": " << LastError();
        if (c.outcome == Case::kFfmpegs) continue;
        ASSERT_EQ(answer, 0u) << what;
        if (c.outcome == Case::kOpens) continue;
        bool ok = false;
        const std::vector<double> ours = ReadAll(s.p, &ok);
        ASSERT_TRUE(ok) << what;
        const std::vector<double> ref = FfmpegDoubles(path, dir.File("ref.raw"));
        ASSERT_EQ(ours.size(), ref.size()) << what;
        ExpectSame(ours, ref, 0, what);
    }
}

}  // namespace
}  // namespace multi_test
