// Sounds end to end through a stream format made for the tests: open rules,
// buffer sizing, the three block sources, play/stop/seek/range/fades, gain
// tags, the shared-data registries and the voice pool, with the render hooks
// driven as the render pass drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/flac/flac_format.h"
#include "formats/flac/flac_unpack.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sound/sample_pack.h"
#include "sound_test_support.h"

namespace sound_test {
namespace {

using engine::CSoundSW;

// Gives a sound back when the test is done with it.
struct ReleaseSound {
    void operator()(CSoundSW* s) const { s->Release(); }
};
using SoundRef = std::unique_ptr<CSoundSW, ReleaseSound>;

// A new sound of `e` opened with `d`; null (and a failure reported) when the
// open does not succeed.
SoundRef OpenSound(Engine& e, engine::SSoundDesc d) {
    SoundRef s(e.NewSound());
    const uint32_t answer = s->Open(&d, 128);
    EXPECT_EQ(answer, 0u) << d.name;
    if (answer != 0) s.reset();
    return s;
}

// Checks that `got` is the pattern from `first` on, frame after frame.
::testing::AssertionResult IsPattern(const std::vector<int16_t>& got, int64_t first,
                                     uint32_t channels) {
    for (size_t i = 0; i < got.size(); ++i) {
        const int64_t frame = first + static_cast<int64_t>(i / channels);
        const int16_t want = PatternSample(frame, static_cast<uint32_t>(i % channels));
        if (got[i] != want)
            return ::testing::AssertionFailure() << "sample " << i << " (frame " << frame << ") is "
                                                 << got[i] << ", want " << want;
    }
    return ::testing::AssertionSuccess();
}

struct Callback final : engine::ISoundCallback {
    void Destroy() override { ++*destroyed; }
    void OnOpened(engine::ISound*) override { ++opened; }
    void OnReleased(engine::ISound*) override { ++released; }
    void OnStarted(engine::ISound*) override { ++started; }
    void OnStopped(engine::ISound*) override { ++stopped; }
    uint32_t OnRangeEnd(engine::ISound*) override {
        ++rangeEnds;
        return rangeAnswer;
    }
    void OnSuccessorStarting(engine::ISound*, engine::ISound*) override { ++successors; }
    void OnRewound(engine::ISound*) override { ++rewound; }
    void OnFadeInComplete(engine::ISound*) override { ++fadeIns; }
    void OnFadeOutComplete(engine::ISound*) override { ++fadeOuts; }
    int opened = 0, released = 0, started = 0, stopped = 0, rangeEnds = 0, successors = 0,
        rewound = 0, fadeIns = 0, fadeOuts = 0;
    uint32_t rangeAnswer = 1;
    int* destroyed;
    explicit Callback(int* d) : destroyed(d) {}
};

TEST(SoundRecords, Layouts) {
    static_assert(sizeof(engine::SSoundDesc) == 128);
    static_assert(sizeof(engine::SSoundPlaybackInfo) == 32);
    static_assert(sizeof(engine::SSoundStreamInfo) == 168);
    static_assert(sizeof(engine::SSoundFade) == 48);
    SUCCEED();
}

TEST(SoundOpen, ArgumentAndStateErrors) {
    Engine e;
    CSoundSW* s = e.NewSound();
    EXPECT_EQ(s->Open(nullptr, 128), 3u);
    engine::SSoundDesc d = e.Desc("a", 0);
    d.system = nullptr;
    EXPECT_EQ(s->Open(&d, 128), 3u);
    d = e.Desc("a", 0);
    d.sourceKey = "src<ifile>";  // any case
    d.pathOrFile = nullptr;
    EXPECT_EQ(s->Open(&d, 128), 3u);
    EXPECT_EQ(s->GetPlayState(), engine::kPlayStateNotOpened);
    EXPECT_EQ(s->Play(0), 18u);  // no system
    EXPECT_EQ(s->Seek(2, 0, 0), 9u);
    d = e.Desc("a", 0);
    ASSERT_EQ(s->Open(&d, 128), 0u);
    EXPECT_EQ(s->GetPlayState(), engine::kPlayStateStopped);
    EXPECT_EQ(s->Open(&d, 128), 5u);
    s->Release();
}

TEST(SoundOpen, ChannelsMaskAndSpeakerMap) {
    Engine e;
    e.script.channels = 9;
    e.script.channelMask = 0;
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("nine", 0);
    EXPECT_EQ(s->Open(&d, 128), 34u);
    s->Release();

    e.script.channels = 6;
    s = e.NewSound();
    d = e.Desc("six", 0);
    ASSERT_EQ(s->Open(&d, 128), 0u);
    engine::SAudioFormat f{};
    ASSERT_EQ(s->GetFormat(&f), 0u);
    EXPECT_EQ(f.channelMask, 0x60Fu);
    const int32_t want[8] = {0, 1, 2, 3, 9, 10, -1, -1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s->SpeakerMap()[i], want[i]) << i;
    s->Release();
}

// Stream or memory by size: 1 to 4096 bytes always load; unknown or above
// 209715199 bytes always stream.
TEST(SoundOpen, StreamModeBySize) {
    struct Case {
        int64_t frames;
        bool reportTotal;
        uint32_t flags;
        bool streamed;
    } cases[] = {
        {1024, true, engine::kSoundOpenStream, false},  // 4096 bytes
        {1025, true, engine::kSoundOpenStream, true},
        {48000, false, 0, true},    // unknown length
        {52428800, true, 0, true},  // 209715200 bytes
        {52428799, true, engine::kSoundOpenStream, true},
    };
    for (const Case& c : cases) {
        Engine e;
        e.script.totalFrames = c.frames;
        e.script.reportTotal = c.reportTotal;
        SoundRef s = OpenSound(e, e.Desc("m", c.flags));
        ASSERT_NE(s, nullptr) << c.frames;
        EXPECT_EQ((s->SoundStatus() & engine::kSndStreamed) != 0, c.streamed) << c.frames;
        EXPECT_EQ((s->GetPlayState() & engine::kPlayStateStreamed) != 0, c.streamed);
    }
}

// Buffer sizing: frames per block (rate / 4), count and bytes.
TEST(SoundBuffers, Sizing) {
    struct Case {
        uint32_t rate, channels;
        int32_t ms;
        size_t count;
        uint32_t bytes;
    } cases[] = {
        {44100, 2, 10000, 40, 11025 * 4},
        {48000, 2, 0, 10, 12000 * 4},
        {48000, 2, 500, 4, 12000 * 4},
        {44100, 3, 10000, 40, 66150},
    };
    for (const Case& c : cases) {
        Engine e;
        e.script.rate = c.rate;
        e.script.channels = c.channels;
        e.script.channelMask = 0;
        e.script.reportTotal = false;
        SoundRef s = OpenSound(e, e.Desc("b", engine::kSoundOpenStream, c.ms));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->BufferCount(), c.count) << c.rate << " " << c.ms;
        EXPECT_EQ(s->BufferBytes(), c.bytes);
        EXPECT_EQ(s->FramesPerBlock(), c.rate / 4);
    }
}

TEST(SoundBuffers, MemoryPcmSoundHasTwoBuffers) {
    Engine e;
    std::vector<int16_t> pcm(2 * 3000);
    for (int f = 0; f < 3000; ++f)
        for (int c = 0; c < 2; ++c) pcm[f * 2 + c] = PatternSample(f, c);
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d{};
    d.system = e.system;
    d.openFlags = engine::kSoundOpenStream;
    d.memoryData = pcm.data();
    engine::MakeAudioFormat(&d.memoryFormat, 2, 16, 48000);
    d.memoryFormat.sampleKind = engine::kSampleKindSigned;
    d.memoryFormat.totalFrames = 3000;
    d.memoryFramesPerBlock = 500;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    EXPECT_EQ(s->BufferCount(), 2u);
    ASSERT_EQ(s->Play(0), 0u);
    std::vector<int16_t> out;
    RenderPasses(s, 256, 100, &out);
    EXPECT_EQ(out.size(), pcm.size());
    EXPECT_TRUE(IsPattern(out, 0, 2));
    s->Release();
}

// A streamed sound: buffers filled by task 2, played to the end, then
// finished and stopped by the render pass.
TEST(SoundPlayback, StreamedToTheEnd) {
    Engine e;
    e.script.totalFrames = 30000;
    e.script.reportTotal = false;
    int destroyed = 0;
    auto* cb = new Callback(&destroyed);
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("st", 0, 500);
    d.callback = cb;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    EXPECT_EQ(cb->opened, 1);
    ASSERT_EQ(s->Play(0), 0u);
    EXPECT_EQ(cb->started, 1);
    std::vector<int16_t> out;
    for (int round = 0; round < 100 && !(s->SoundStatus() & engine::kSndStopped); ++round) {
        e.Pump();
        RenderPasses(s, 1024, 4, &out);
    }
    EXPECT_EQ(out.size(), 30000u * 2);
    EXPECT_TRUE(IsPattern(out, 0, 2));
    EXPECT_EQ(s->GetPlayState() & 7, engine::kPlayStateStopped);
    EXPECT_EQ(cb->stopped, 1);
    s->Release();
    EXPECT_EQ(cb->released, 1);  // read before the callback's memory goes
    EXPECT_EQ(destroyed, 1);
    delete cb;
}

// An Ogg granule can claim up to 2^63 - 1 frames: the milliseconds of such a
// length and of positions near its end are computed without wrapping, and
// limited to the 64-bit range where they exceed it.
TEST(SoundPlayback, PlaybackInfoOfLengthsNear2To63) {
    const struct {
        int64_t total;
        uint32_t rate;
    } cases[] = {{int64_t{1} << 62, 48000}, {INT64_MAX, 44100}, {INT64_MAX, 8000}};
    for (const auto& c : cases) {
        Engine e;
        e.script.totalFrames = c.total;
        e.script.rate = c.rate;
        SoundRef s = OpenSound(e, e.Desc("huge", engine::kSoundOpenStream));
        ASSERT_NE(s, nullptr);
        engine::SSoundPlaybackInfo info{};
        ASSERT_EQ(s->GetPlaybackInfo(&info, 32, false), 0u);
        EXPECT_EQ(info.totalFrames, c.total);
        const auto ms = [&](int64_t frames) {
            return static_cast<int64_t>(static_cast<__int128>(frames) * 1000 / c.rate);
        };
        EXPECT_EQ(info.remainingMs, ms(c.total)) << c.total;
        // 500 ms before the end.
        ASSERT_EQ(s->Seek(engine::kUnitMilliseconds, 1, 500), 0u);
        const int64_t position = c.total - int64_t{500} * c.rate / 1000;
        EXPECT_EQ(s->Position(), position);
        ASSERT_EQ(s->GetPlaybackInfo(&info, 32, false), 0u);
        EXPECT_EQ(info.positionMs, ms(position));
        EXPECT_EQ(info.remainingMs, ms(c.total) - ms(position));
    }
}

TEST(SoundPlayback, SeekAndPlaybackInfo) {
    Engine e;
    e.script.totalFrames = 96000;
    SoundRef s = OpenSound(e, e.Desc("seek", engine::kSoundOpenStream));
    ASSERT_NE(s, nullptr);
    engine::SSoundPlaybackInfo info{};
    ASSERT_EQ(s->GetPlaybackInfo(&info, 32, false), 0u);
    EXPECT_EQ(info.totalFrames, 96000);
    EXPECT_EQ(info.positionFrames, 0);
    EXPECT_EQ(info.remainingMs, 2000);
    // From the end by more than the total lands on 0; from the end by 500 ms.
    EXPECT_EQ(s->Seek(engine::kUnitMilliseconds, 1, 5000), 0u);
    EXPECT_EQ(s->Position(), 0);
    ASSERT_EQ(s->Seek(engine::kUnitMilliseconds, 1, 500), 0u);
    EXPECT_EQ(s->Position(), 72000);
    ASSERT_EQ(s->Play(0), 0u);
    e.Pump();
    std::vector<int16_t> out;
    RenderPasses(s.get(), 1000, 2, &out);
    EXPECT_TRUE(IsPattern(out, 72000, 2));
    ASSERT_EQ(s->GetPlaybackInfo(&info, 32, true), 0u);
    EXPECT_EQ(info.positionFrames, 74000);
    EXPECT_EQ(info.positionMs, 74000 * 1000 / 48000);
    // Only the total with size 8.
    engine::SSoundPlaybackInfo part{-5, -5, -5, -5};
    ASSERT_EQ(s->GetPlaybackInfo(&part, 8, false), 0u);
    EXPECT_EQ(part.totalFrames, 96000);
    EXPECT_EQ(part.positionFrames, -5);
    EXPECT_EQ(s->GetPlaybackInfo(nullptr, 32, false), 3u);
    // No-wait while another thread holds the sound lock.
    s->lock();
    std::thread other([&] { EXPECT_EQ(s->GetPlaybackInfo(&info, 32, true), 11u); });
    other.join();
    s->unlock();
}

// A rewind of a playing streamed sound decodes its first buffer on the
// calling thread, so that it plays on at once; not when its file comes over
// the network, whose read may wait for a server (and a fill of the task
// thread that waits for one holds the stream lock): the task thread fills
// then, as after a seek. Either way it plays on from its first frame.
TEST(SoundPlayback, RewindDecodesOnTheCallersThreadUnlessTheFileIsRemote) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote file" : "local file");
        Engine e;
        e.script.totalFrames = 96000;
        e.script.remoteFile = remote;
        SoundRef s = OpenSound(e, e.Desc("rewind", engine::kSoundOpenStream));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 48000), 0u);
        ASSERT_EQ(s->Play(0), 0u);
        e.Pump();
        std::vector<int16_t> out;
        RenderPasses(s.get(), 1000, 1, &out);
        ASSERT_TRUE(IsPattern(out, 48000, 2));
        // The engine runs no threads here: its tasks wait for Pump, so what
        // is ready before it was decoded by this call.
        ASSERT_EQ(s->Rewind(), 0u);
        EXPECT_EQ(s->ReadyCount(), remote ? 0u : 1u);
        e.Pump();
        out.clear();
        RenderPasses(s.get(), 1000, 2, &out);
        EXPECT_TRUE(IsPattern(out, 0, 2));
    }
}

// Whole stream in memory, shared by two sounds of the same path and format.
TEST(SoundMemory, WholeStreamSharedAndFreed) {
    Engine e;
    e.script.totalFrames = 100000;  // two full chunks and a short one
    CSoundSW* a = e.NewSound();
    CSoundSW* b = e.NewSound();
    engine::SSoundDesc d = e.Desc("shared", engine::kSoundOpenShared);
    ASSERT_EQ(a->Open(&d, 128), 0u);
    ASSERT_EQ(b->Open(&d, 128), 0u);
    ASSERT_NE(a->MemoryContainer(), nullptr);
    EXPECT_EQ(a->MemoryContainer(), b->MemoryContainer());
    EXPECT_EQ(a->MemoryContainer()->chunks.size(), 3u);
    const uint64_t id = a->MemoryContainer()->id;
    // Seek into the third second, play it out.
    ASSERT_EQ(b->Seek(engine::kUnitFrames, 0, 97000), 0u);
    ASSERT_EQ(b->Play(0), 0u);
    std::vector<int16_t> out;
    RenderPasses(b, 512, 100, &out);
    EXPECT_EQ(out.size(), 3000u * 2);
    EXPECT_TRUE(IsPattern(out, 97000, 2));
    a->Release();
    engine::SAudioBuffer* still = engine::FindBuffer(id);
    EXPECT_NE(still, nullptr);
    engine::ReleaseBuffer(still);
    b->Release();
    EXPECT_EQ(engine::FindBuffer(id), nullptr);
}

// A whole load holds every frame in order whatever the decoder's reads: ones
// that fill what is asked, smaller ones that straddle the chunks' ends, and
// ones whose size leaves the next read off a 16-byte boundary.
TEST(SoundMemory, WholeStreamHoldsEveryFrameWhateverTheReads) {
    for (const uint32_t maxRead : {0u, 16384u, 4004u}) {
        SCOPED_TRACE(maxRead);
        Engine e;
        e.script.totalFrames = 100000;
        e.script.maxReadBytes = maxRead;
        SoundRef s = OpenSound(e, e.Desc("whole", 0));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->MemoryContainer(), nullptr);
        EXPECT_EQ(s->MemoryContainer()->chunks.size(), 3u);
        EXPECT_EQ(s->MemoryContainer()->filled, 100000u * 4);
        ASSERT_EQ(s->Play(0), 0u);
        std::vector<int16_t> out;
        RenderPasses(s.get(), 1000, 200, &out);
        EXPECT_EQ(out.size(), 100000u * 2);
        EXPECT_TRUE(IsPattern(out, 0, 2));
    }
}

// Decoded into one-second chunks, a stream that ends before the length it
// announced keeps and plays what it gave, says so (25), and the sound's
// length is what it holds.
TEST(SoundMemory, WholeStreamEndingEarlySaysSo) {
    Engine e;
    e.script.totalFrames = 100000;
    e.script.endAtFrames = 70000;
    SoundRef a = OpenSound(e, e.Desc("early", 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->MemoryContainer(), nullptr);
    EXPECT_EQ(a->MemoryContainer()->chunks.size(), 2u);
    engine::SAudioFormat format{};
    ASSERT_EQ(a->GetFormat(&format), 0u);
    EXPECT_EQ(format.totalFrames, 70000);
    {
        std::lock_guard<std::mutex> g(e.errors.mutex);
        EXPECT_NE(std::find(e.errors.codes.begin(), e.errors.codes.end(), 25u),
                  e.errors.codes.end());
    }
}

// A FLAC file loaded whole, through the real format, against sox's decode of
// the same file: a 16-bit source of one or two channels is held in its
// 16-bit samples (half the bytes of its floats), a 24-bit and a six-channel
// one as their floats; in every case the sound hands out sox's samples, across
// the chunks' edges, after seeks on and beside them and in a range looped over
// an edge.
TEST(SoundMemory, AWholeFlacLoadHandsOutSoxsSamplesHeldInItsOwnWidth) {
    struct Case {
        uint32_t channels;
        uint32_t bits;
        uint32_t heldBytes;  // a sample's, as the load holds it
    };
    const Case cases[] = {
        {2, 16, 2},
        {1, 16, 2},
        {2, 24, sizeof(engine::bus_sample_t)},
        {6, 16, sizeof(engine::bus_sample_t)},
    };
    // Two whole one-second chunks and a short third.
    constexpr int64_t kTotal = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        kestrov::testing::TempDir dir("whole_flac");
        const std::string flac = dir.File("in.flac");
        const std::string raw = dir.File("ref.f32");
        ASSERT_TRUE(kestrov::testing::Run(
            {"sox", "-D", "-R", "-r", "44100", "-c", std::to_string(c.channels), "-n", "-b",
             std::to_string(c.bits), flac, "synth", std::to_string(kTotal) + "s", "whitenoise",
             "gain", "-2"}));
        ASSERT_TRUE(kestrov::testing::Run(
            {"sox", "-D", flac, "-t", "raw", "-e", "floating-point", "-b", "32", raw}));
        std::vector<float> ref(static_cast<size_t>(kTotal) * c.channels);
        {
            std::FILE* f = std::fopen(raw.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(std::fread(ref.data(), sizeof(float), ref.size(), f), ref.size());
            std::fclose(f);
        }
        // The sound's frames from `frame` on are sox's.
        auto from = [&](const std::vector<engine::bus_sample_t>& got,
                        int64_t frame) -> ::testing::AssertionResult {
            const size_t first = static_cast<size_t>(frame) * c.channels;
            if (got.empty() || first + got.size() > ref.size())
                return ::testing::AssertionFailure() << got.size() << " samples at " << frame;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != static_cast<engine::bus_sample_t>(ref[first + i]))
                    return ::testing::AssertionFailure()
                           << "frame " << frame + static_cast<int64_t>(i / c.channels)
                           << " channel " << i % c.channels << ": " << got[i] << ", sox "
                           << ref[first + i];
            return ::testing::AssertionSuccess();
        };

        Engine e;
        e.factory->RegisterFormat(
            "FMT<flac>",
            engine::plugin::CreateFormatFactoryFor<engine::plugin::CStreamFormat_FLAC>(e.factory));
        // The sound reads the caller's file (the engine here has no file source).
        ovix::CFileFactory files;
        ovix::IFile* file = files.Open(flac.c_str(), "rb", ovix::kFileSeekable);
        ASSERT_NE(file, nullptr);
        engine::SSoundDesc d{};
        d.system = e.system;
        d.sourceKey = engine::kSourceStreamFile;
        d.pathOrFile = file;
        d.formatKey = "FMT<flac>";
        SoundRef s = OpenSound(e, d);
        file->Release();
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->MemoryContainer(), nullptr);
        EXPECT_EQ(s->Format().bitsPerSample, sizeof(engine::bus_sample_t) * 8);
        EXPECT_EQ(s->MemoryContainer()->chunks.size(), 3u);
        EXPECT_EQ(s->MemoryContainer()->filled, kTotal * c.channels * c.heldBytes);

        ASSERT_EQ(s->Play(0), 0u);
        std::vector<engine::bus_sample_t> out;
        // Passes that end neither on a chunk's edge nor on each other's.
        RenderPasses<engine::bus_sample_t>(s.get(), 997, 200, &out);
        EXPECT_EQ(out.size(), static_cast<size_t>(kTotal) * c.channels);
        EXPECT_TRUE(from(out, 0));

        for (const int64_t at : {int64_t{44099}, int64_t{44100}, int64_t{88199}, int64_t{3},
                                 int64_t{61234}, int64_t{99990}}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(s->Stop(0), 0u);
            ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, at), 0u);
            ASSERT_EQ(s->Play(0), 0u);
            out.clear();
            RenderPasses<engine::bus_sample_t>(s.get(), 613, 3, &out);
            EXPECT_EQ(out.size(),
                      static_cast<size_t>(std::min<int64_t>(3 * 613, kTotal - at)) * c.channels);
            EXPECT_TRUE(from(out, at));
        }

        ASSERT_EQ(s->Stop(0), 0u);
        engine::SSoundPlayRange range{engine::kUnitFrames, 2, 44000, 300};
        ASSERT_EQ(s->SetPlayRange(&range), 0u);
        ASSERT_EQ(s->Play(0), 0u);
        out.clear();
        RenderPasses<engine::bus_sample_t>(s.get(), 256, 100, &out);
        const size_t loop = 300 * c.channels;
        ASSERT_EQ(out.size(), 2 * loop);
        EXPECT_TRUE(from({out.begin(), out.begin() + loop}, 44000));
        EXPECT_TRUE(from({out.begin() + loop, out.end()}, 44000));
    }
}

// Every 16-bit sample unpacks to the float, and the double, that the FLAC
// decoder makes of it, to the bit, in the unrolled loop and in its tail.
TEST(SamplePack, EverySampleUnpacksToTheDecodersFloat) {
    std::vector<int32_t> left(65536 + 3), right(left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<int16_t>(i - 32768);
        right[i] = static_cast<int16_t>(32767 - i);
    }
    const int32_t* const channels[2] = {left.data(), right.data()};
    const auto frames = static_cast<uint32_t>(left.size());
    std::vector<int16_t> interleaved(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved[2 * i] = static_cast<int16_t>(left[i]);
        interleaved[2 * i + 1] = static_cast<int16_t>(right[i]);
    }
    std::vector<float> decoded(interleaved.size()), unpacked(interleaved.size());
    ASSERT_TRUE(engine::plugin::UnpackFlacBlock(decoded.data(), channels, 16, 2, frames));
    engine::UnpackSamples16(unpacked.data(), interleaved.data(), unpacked.size());
    EXPECT_EQ(std::memcmp(unpacked.data(), decoded.data(), decoded.size() * sizeof(float)), 0);
    std::vector<double> wide(interleaved.size()), wide_unpacked(interleaved.size());
    ASSERT_TRUE(engine::plugin::UnpackFlacBlock(wide.data(), channels, 16, 2, frames));
    engine::UnpackSamples16(wide_unpacked.data(), interleaved.data(), wide_unpacked.size());
    EXPECT_EQ(std::memcmp(wide_unpacked.data(), wide.data(), wide.size() * sizeof(double)), 0);
}

// Memory PCM copies are counted: the last sound frees the copy and it
// leaves the registry.
TEST(SoundMemory, MemoryCopySharedAndFreed) {
    Engine e;
    e.script.totalFrames = 20000;
    const uint32_t flags = engine::kSoundOpenShared | (1u << 6);
    CSoundSW* a = e.NewSound();
    CSoundSW* b = e.NewSound();
    engine::SSoundDesc d = e.Desc("copy", flags);
    ASSERT_EQ(a->Open(&d, 128), 0u);
    ASSERT_EQ(b->Open(&d, 128), 0u);
    ASSERT_NE(a->MemoryCopy(), nullptr);
    EXPECT_EQ(a->MemoryCopy(), b->MemoryCopy());
    EXPECT_EQ(a->MemoryCopy()->used, 20000u * 4);
    const uint64_t id = a->MemoryCopy()->id;
    ASSERT_EQ(a->Play(0), 0u);
    std::vector<int16_t> out;
    for (int i = 0; i < 50 && !(a->SoundStatus() & engine::kSndStopped); ++i) {
        e.Pump();
        RenderPasses(a, 700, 10, &out);
    }
    EXPECT_EQ(out.size(), 20000u * 2);
    EXPECT_TRUE(IsPattern(out, 0, 2));
    a->Release();
    e.Pump();  // a release deferred by a queued fill completes here
    engine::SMemData* held = engine::FindMemData(id);
    ASSERT_NE(held, nullptr);
    engine::ReleaseMemData(held);
    b->Release();
    EXPECT_EQ(engine::FindMemData(id), nullptr);
}

// A read failure while copying keeps what was read, reports it (25) and
// does not offer the partial copy to other sounds.
TEST(SoundMemory, PartialCopyReportedNotShared) {
    Engine e;
    e.script.totalFrames = 20000;
    e.script.failAfterFrames = 6000;
    SoundRef a = OpenSound(e, e.Desc("partial", engine::kSoundOpenShared | (1u << 7)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->MemoryCopy(), nullptr);
    EXPECT_GT(a->MemoryCopy()->used, 0u);
    EXPECT_LE(a->MemoryCopy()->used, 6000u * 4 + 12000u * 4);
    EXPECT_EQ(engine::FindMemData(a->MemoryCopy()->id), nullptr);
    {
        std::lock_guard<std::mutex> g(e.errors.mutex);
        EXPECT_NE(std::find(e.errors.codes.begin(), e.errors.codes.end(), 25u),
                  e.errors.codes.end());
    }
}

// Gain from tags: track wins with both flags; garbage tags count as 0 dB
// and do not fail the open.
TEST(SoundGain, TagsAndDecibels) {
    struct Case {
        uint32_t flags;
        uint32_t present;
        float track, album;
        float factor;
    } cases[] = {
        {3u << 14, 3, -20.0f, 20.0f, 0.1f},
        {1u << 14, 3, -20.0f, 20.0f, 10.0f},
        {1u << 14, 1, -20.0f, 20.0f, 0.1f},  // album missing: the track gain
        {0, 3, -20.0f, 20.0f, 1.0f},
        {1u << 15, 1, std::numeric_limits<float>::quiet_NaN(), 0, 1.0f},
        {1u << 15, 1, std::numeric_limits<float>::infinity(), 0, 1.0f},
        {1u << 15, 1, -1000.0f, 0, 1.0f},  // below the smallest normal float
        {1u << 15, 1, 1.0e30f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        Engine e;
        e.script.gainFlags = c.present;
        e.script.trackGain = c.track;
        e.script.albumGain = c.album;
        SoundRef s = OpenSound(e, e.Desc("g", c.flags));
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->GainFactor(), c.factor) << c.flags << " " << c.track;
    }
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("g", 0));
    ASSERT_NE(s, nullptr);
    // Asked for directly, an underflowing factor is silence, an overflowing
    // one unity, and NaN is refused with the factor left as it was.
    const struct {
        float decibels;
        uint32_t result;
        float factor;
    } asked[] = {
        {0.0f, 0, 1.0f},      {-6.0f, 0, 0.50118723f}, {-800.0f, 0, 0.0f},
        {-INFINITY, 0, 0.0f}, {-760.0f, 0, 0.0f},  // 10^-38 is below the smallest normal float
        {INFINITY, 0, 1.0f},  {-6.0f, 0, 0.50118723f}, {NAN, 3, 0.50118723f},
    };
    for (const auto& c : asked) {
        EXPECT_EQ(s->SetGainDecibels(c.decibels), c.result) << c.decibels;
        EXPECT_FLOAT_EQ(s->GainFactor(), c.factor) << c.decibels;
    }
}

// The exponent of an asked-for gain: decibels / 20 in double (64-bit build),
// decibels x 0.05f rounded to binary32 (32-bit build); the power of ten in
// double, rounded to binary32. Expected values from Python: the exponent
// from fractions rounded directly to binary64 or binary32
// (sfx/tests/exact_binary.py), the power by the same C library. Each pair
// differs by one unit in the last place, so the other build's rule fails.
TEST(SoundGain, DecibelExponentPerBuild) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("g", 0));
    ASSERT_NE(s, nullptr);
    const struct {
        float decibels;
        float wide, narrow;
    } cases[] = {
        {-1.7f, 0x1.a4fcfcp-1f, 0x1.a4fcfep-1f},
        {-6.4f, 0x1.ea1e02p-2f, 0x1.ea1e00p-2f},
        {-20.7f, 0x1.79e29ep-4f, 0x1.79e29cp-4f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s->SetGainDecibels(c.decibels), 0u);
        EXPECT_EQ(s->GainFactor(), engine::ByBuild(c.wide, c.narrow)) << c.decibels;
        // A replay-gain tag takes the same exponent.
        EXPECT_EQ(engine::TagDecibelsToFactor(c.decibels), engine::ByBuild(c.wide, c.narrow))
            << c.decibels;
    }
    s.reset();
    // Their limits differ: a garbage tag counts as 0 dB, an asked-for gain
    // below the range is silence.
    EXPECT_EQ(engine::TagDecibelsToFactor(-1000.0f), 1.0f);
    EXPECT_EQ(engine::GainDecibelsToFactor(-1000.0f), 0.0f);
    EXPECT_EQ(engine::TagDecibelsToFactor(1000.0f), 1.0f);
    EXPECT_EQ(engine::GainDecibelsToFactor(1000.0f), 1.0f);
}

// The 64-bit build keeps the pitch within 0..1024 in double precision; the
// 32-bit build limits only the top (NaN counts as the top), keeps a negative
// pitch, and holds the sound still at |pitch| <= 1e-6. A negative pitch holds
// it still as well, with a ratio of 0 for the mixer, instead of a negative
// step through its blocks.
TEST(SoundPitch, LimitsAndStillFlag) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("p", 0));
    ASSERT_NE(s, nullptr);
    const struct {
        float pitch;
        float wide, narrow;  // stored pitch per build
        bool wideStill, narrowStill;
    } cases[] = {
        {1.5f, 1.5f, 1.5f, false, false},    {2000.0f, 1024.0f, 1024.0f, false, false},
        {0.0f, 0.0f, 0.0f, true, true},      {5e-7f, 5e-7f, 5e-7f, false, true},
        {2e-6f, 2e-6f, 2e-6f, false, false}, {-1.0f, 0.0f, -1.0f, true, true},
        {NAN, 0.0f, 1024.0f, true, false},   {1.0f, 1.0f, 1.0f, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s->SetPitch(c.pitch), 0u);
        EXPECT_EQ(s->GetPitch(), engine::ByBuild(c.wide, c.narrow)) << c.pitch;
        const bool still = (s->SoundStatus() & engine::kSndPitchZero) != 0;
        EXPECT_EQ(still, engine::ByBuild(c.wideStill, c.narrowStill)) << c.pitch;
        s->lock();
        engine::SSoundRenderJob job{};
        job.gain = 1.0;
        s->PrepareRender(&job, 500 + static_cast<uint64_t>(&c - cases), nullptr);
        EXPECT_GE(job.rate, 0.0) << c.pitch;
        if (!std::isnan(c.pitch) && c.pitch >= 0.0f) {
            EXPECT_EQ(job.rate, static_cast<double>(engine::ByBuild(c.wide, c.narrow)));
        }
        s->unlock();
    }
}

// The gain multipliers of a positional sound: the override byte is the off
// flag XOR 1, both multipliers are limited to 0..1 and a NaN counts as 0.
TEST(SoundPositional, GainMultipliersAreLimited) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("m", 0x4));
    ASSERT_NE(s, nullptr);
    const struct {
        int32_t off;
        float gain, highFrequency;
        uint8_t flag;
        float wantGain, wantHighFrequency;
    } cases[] = {
        {1, 3.0f, -1.0f, 0, 1.0f, 0.0f},
        {0, 0.25f, 0.5f, 1, 0.25f, 0.5f},
        {0, NAN, NAN, 1, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s->SetDirectGains(c.off, c.gain, c.highFrequency), 0u);
        std::lock_guard<oxa::threads::recursive_mutex> g(*s);
        const engine::SPositionalParams* p = s->Positional();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->directGainsOverride, c.flag) << c.off;
        EXPECT_EQ(p->directGain, c.wantGain) << c.gain;
        EXPECT_EQ(p->filterGain, c.wantHighFrequency) << c.highFrequency;
    }
}

// The mixer's ratio is the pitch times the Doppler factor of the last
// positional update: a double product of the two floats in the 64-bit build,
// a single-precision one in the 32-bit build (1.1f x 1.3f, the exact product
// rounded to binary32 by Python's struct: 0x1.6e147ap+0; unrounded it is
// 0x1.6e147a851eb8p+0).
TEST(SoundPitch, RatioIncludesTheDopplerFactor) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("p", 0x4));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->PositionalState(), nullptr);
    ASSERT_EQ(s->SetPitch(1.1f), 0u);
    s->lock();
    const_cast<engine::SPositionalState*>(s->PositionalState())->rateFactor = 1.3f;
    engine::SSoundRenderJob job{};
    job.gain = 1.0;
    s->PrepareRender(&job, 77, nullptr);
    s->unlock();
    EXPECT_EQ(job.rate, engine::ByBuild(0x1.6e147a851eb8p+0, 0x1.6e147ap+0));
}

// A range with loop count 3 plays three times and then asks OnRangeEnd;
// answering 0 plays on past the range.
TEST(SoundRange, LoopsThenRangeEnd) {
    for (uint32_t answer : {1u, 0u}) {
        Engine e;
        e.script.totalFrames = 10000;
        int destroyed = 0;
        auto* cb = new Callback(&destroyed);
        cb->rangeAnswer = answer;
        CSoundSW* s = e.NewSound();
        engine::SSoundDesc d = e.Desc("r", 0);
        d.callback = cb;
        ASSERT_EQ(s->Open(&d, 128), 0u);
        engine::SSoundPlayRange r{engine::kUnitFrames, 3, 1000, 500};
        ASSERT_EQ(s->SetPlayRange(&r), 0u);
        EXPECT_EQ(s->Position(), 1000);
        ASSERT_EQ(s->Play(0), 0u);
        std::vector<int16_t> out;
        RenderPasses(s, 256, 1000, &out);
        EXPECT_EQ(cb->rangeEnds, 1);
        const size_t loop = 500 * 2;
        ASSERT_GE(out.size(), 3 * loop);
        for (int i = 0; i < 3; ++i) {
            std::vector<int16_t> part(out.begin() + i * loop, out.begin() + (i + 1) * loop);
            EXPECT_TRUE(IsPattern(part, 1000, 2)) << "loop " << i;
        }
        if (answer == 1) {
            EXPECT_EQ(out.size(), 3 * loop);
        } else {
            std::vector<int16_t> rest(out.begin() + 3 * loop, out.end());
            EXPECT_FALSE(rest.empty());
            EXPECT_TRUE(IsPattern(rest, 1500, 2));
        }
        s->Release();
        delete cb;
    }
}

// A streamed sound whose fill has reached the end of its data, a range set
// while it plays (the next part of a file that played on past the part
// before), its end past the block that plays: the range still ends at its
// end, and played on past, the sound still finishes at the end of its data
// without another fill to find that end again.
TEST(SoundRange, ARangeSetWhileTheFillIsAtTheEndEndsThere) {
    // The range's end inside the block that plays (frames 0 to 12000), at
    // its end, and in a later block.
    for (int64_t end : {10000, 12000, 20000}) {
        for (uint32_t answer : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << "end " << end << ", answer " << answer);
            Engine e;
            e.script.totalFrames = 30000;
            int destroyed = 0;
            auto* cb = new Callback(&destroyed);
            cb->rangeAnswer = answer;
            CSoundSW* s = e.NewSound();
            engine::SSoundDesc d = e.Desc("st", engine::kSoundOpenStream, 1000);
            d.callback = cb;
            ASSERT_EQ(s->Open(&d, 128), 0u);
            ASSERT_EQ(s->Play(0), 0u);
            std::vector<int16_t> out;
            e.Pump();
            RenderPasses(s, 1000, 1, &out);
            ASSERT_NE(s->SoundStatus() & engine::kSndEndOfData, 0u) << "the fill is not at the end";
            engine::SSoundPlayRange r{engine::kUnitFrames, 1, 500, end - 500};
            ASSERT_EQ(s->SetPlayRange(&r), 0u);
            // The rest is in the filled buffers: no fill runs from here on.
            RenderPasses(s, 1000, 100, &out);
            EXPECT_EQ(cb->rangeEnds, 1);
            EXPECT_EQ(cb->stopped, 1);
            EXPECT_EQ(out.size(), static_cast<size_t>(answer == 1 ? end : 30000) * 2);
            EXPECT_TRUE(IsPattern(out, 0, 2));
            s->Release();
            delete cb;
        }
    }
}

TEST(SoundRange, SeekIntoRangeEndLandsOnStart) {
    Engine e;
    e.script.totalFrames = 10000;
    int destroyed = 0;
    auto* cb = new Callback(&destroyed);
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("r", 0);
    d.callback = cb;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    engine::SSoundPlayRange r{engine::kUnitFrames, 2, 2000, 1000};
    ASSERT_EQ(s->SetPlayRange(&r), 0u);
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 2500), 0u);
    const int rewound = cb->rewound;
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 3500), 0u);
    EXPECT_EQ(s->Position(), 2000);
    EXPECT_EQ(cb->rewound, rewound + 1);
    engine::SSoundPlayRange bad{engine::kUnitFrames, 1, 20000, 10};
    EXPECT_EQ(s->SetPlayRange(&bad), 3u);
    engine::SSoundPlayRange clear{engine::kUnitFrames, 0, 0, 0};
    ASSERT_EQ(s->SetPlayRange(&clear), 0u);
    EXPECT_EQ(s->GetPlayState() & engine::kPlayStateRange, 0u);
    s->Release();
    delete cb;
}

// A range of length 0 runs to the end of the data: it keeps seeks from going
// before its start, and a position after its start stays where it is. Its
// end is not its start, so seeks past the start do not all land on it.
TEST(SoundRange, RangeWithoutLengthBoundsFromBelowOnly) {
    Engine e;
    e.script.totalFrames = 10000;
    SoundRef s = OpenSound(e, e.Desc("r", 0));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 5000), 0u);
    engine::SSoundPlayRange r{engine::kUnitFrames, 2, 2000, 0};
    ASSERT_EQ(s->SetPlayRange(&r), 0u);
    EXPECT_EQ(s->Position(), 5000);
    const struct {
        int64_t seek, lands;
    } cases[] = {{7000, 7000}, {1000, 2000}, {2000, 2000}, {9999, 9999}, {20000, 10000}};
    for (const auto& c : cases) {
        ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, c.seek), 0u);
        EXPECT_EQ(s->Position(), c.lands) << c.seek;
    }
    // Set before its start, the position still moves up to it.
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 500), 0u);
    engine::SSoundPlayRange clear{engine::kUnitFrames, 0, 0, 0};
    ASSERT_EQ(s->SetPlayRange(&clear), 0u);
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 500), 0u);
    ASSERT_EQ(s->SetPlayRange(&r), 0u);
    EXPECT_EQ(s->Position(), 2000);
}

// A range in milliseconds ends where it says: a cue sheet's third track at
// 03:07 (3093 ms, as the library keeps it) that runs to the end of a 44.1 kHz
// file of 6000 ms plays to the file's last frame; a range that ends before
// the data's end stops at its own end in frames. The range's start is the
// frame of its first millisecond.
TEST(SoundRange, ARangeInMillisecondsEndsWhereItSays) {
    const struct {
        int64_t total;      // the data's frames
        int64_t length_ms;  // the range's length
        int64_t end;        // the frame the range ends at
    } cases[] = {
        {264600, 2907, 264600},  // 6000 ms: 136401 + 128198 frames fall one short
        {264600, 1007, 180810},  // ends inside the data: 4100 ms in frames
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " frames, " << c.length_ms << " ms");
        // The callback outlives the engine, whose shut-down may release the
        // sound last and tell it so.
        int destroyed = 0;
        auto owned = std::make_unique<Callback>(&destroyed);
        Callback* cb = owned.get();
        Engine e;
        e.script.rate = 44100;
        e.script.totalFrames = c.total;
        CSoundSW* s = e.NewSound();
        engine::SSoundDesc d = e.Desc("ms", engine::kSoundOpenStream, 1000);
        d.callback = cb;
        ASSERT_EQ(s->Open(&d, 128), 0u);
        engine::SSoundPlayRange r{engine::kUnitMilliseconds, 1, 3093, c.length_ms};
        ASSERT_EQ(s->SetPlayRange(&r), 0u);
        EXPECT_EQ(s->Position(), 136401);
        ASSERT_EQ(s->Play(0), 0u);
        std::vector<int16_t> out;
        for (int i = 0; i < 400 && cb->stopped == 0; ++i) {
            e.Pump();
            RenderPasses(s, 1024, 1, &out);
        }
        EXPECT_EQ(cb->stopped, 1);
        EXPECT_EQ(out.size(), static_cast<size_t>(c.end - 136401) * 2);
        EXPECT_TRUE(IsPattern(out, 136401, 2));
        s->Release();
    }
}

// The gain a sound hands to the mixer: replay-gain factor x voice gain x the
// bus's gain / outputs. The 32-bit build rounds each step to float; the
// 64-bit build forms voice gain x decibel gain / outputs in float and
// multiplies the bus's gain by it in double. Expected values from Python,
// each float step rounded to binary32 with struct: factor of -3 dB
// 0x1.6a77dep-1; with voice gain 0.7f, bus gain 0.9f and two outputs
// 0x1.c8b5bep-3 (32-bit) and 0x1.c8b5bece9e28p-3 (64-bit); bus gain 1, three
// outputs 0x1.524dbep-3 in both builds.
TEST(SoundGain, JobGainPerBuild) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("g", 0));
    ASSERT_NE(s, nullptr);
    s->SetGainDecibels(-3.0f);
    EXPECT_EQ(s->GainFactor(), 0x1.6a77dep-1f);
    s->SetVolume(0.7f);
    const struct {
        double busGain;
        size_t outputs;
        double wide, narrow;
    } cases[] = {
        {static_cast<double>(0.9f), 2, 0x1.c8b5bece9e28p-3, 0x1.c8b5bep-3},
        {1.0, 3, 0x1.524dbep-3, 0x1.524dbep-3},
    };
    uint64_t pass = 900;
    for (const auto& c : cases) {
        engine::CSoundTestAccess::SetBusCount(s.get(), c.outputs);
        s->lock();
        engine::SSoundRenderJob job{};
        job.gain = c.busGain;
        s->PrepareRender(&job, ++pass, nullptr);
        s->unlock();
        EXPECT_EQ(job.gain, engine::ByBuild(c.wide, c.narrow)) << c.outputs;
    }
    engine::CSoundTestAccess::SetBusCount(s.get(), 0);
}

// A fade-in of 500 ms at 48000 Hz lasts 24000 frames.
TEST(SoundFade, FadeInLengthAndGain) {
    Engine e;
    e.script.totalFrames = 48000;
    SoundRef s = OpenSound(e, e.Desc("f", 0));
    ASSERT_NE(s, nullptr);
    engine::SSoundFade f{500, 1, nullptr, -1, 0, nullptr};
    ASSERT_EQ(s->SetFade(&f), 0u);
    EXPECT_EQ(s->SetFade(nullptr), 3u);
    ASSERT_EQ(s->Play(0), 0u);
    RenderPasses(s.get(), 12000, 1, nullptr);
    s->lock();
    engine::SSoundRenderJob job{};
    job.gain = 1.0;
    s->PrepareRender(&job, 999999, reinterpret_cast<const void*>(0x1000));
    EXPECT_DOUBLE_EQ(job.gain, 0.5);  // 12000 of 24000 frames
    s->unlock();
    RenderPasses(s.get(), 12000, 1, nullptr);
    s->lock();
    job.gain = 1.0;
    s->PrepareRender(&job, 1000000, reinterpret_cast<const void*>(0x1000));
    EXPECT_DOUBLE_EQ(job.gain, 1.0);
    s->unlock();
}

// Preload fills the given share of the buffers at once.
TEST(SoundBuffers, Preload) {
    Engine e;
    e.script.rate = 44100;
    e.script.reportTotal = false;
    e.script.totalFrames = 44100 * 20;
    const engine::SSoundDesc d = e.Desc("p", 0, 10000);
    SoundRef s = OpenSound(e, d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->BufferCount(), 40u);
    EXPECT_EQ(s->PreloadBuffers(0, nullptr), 3u);
    EXPECT_EQ(s->PreloadBuffers(101, nullptr), 3u);
    ASSERT_EQ(s->PreloadBuffers(1, nullptr), 0u);
    EXPECT_EQ(s->ReadyCount(), 1u);
    EXPECT_EQ(s->FreeCount(), 39u);
    ASSERT_EQ(s->Play(0), 0u);
    EXPECT_EQ(s->PreloadBuffers(50, nullptr), 5u);
    s.reset();

    SoundRef t = OpenSound(e, d);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->PreloadBuffers(100, nullptr), 0u);
    EXPECT_EQ(t->ReadyCount(), 40u);
}

// A stream that keeps failing ends after 128 consecutive failures (4 on request).
TEST(SoundBuffers, ReadFailureLimit) {
    for (uint32_t format_flags : {0u, 0x10u}) {
        Engine e;
        e.script.failForever = true;
        e.script.reportTotal = false;
        CSoundSW* s = e.NewSound();
        engine::SSoundDesc d = e.Desc("fail", 0, 500);
        d.formatOpenFlags = format_flags;
        ASSERT_EQ(s->Open(&d, 128), 0u);
        EXPECT_EQ(s->ReadFailureLimit(), format_flags ? 4 : 128);
        ASSERT_EQ(s->Play(0), 0u);
        int passes = 0;
        while (!(s->SoundStatus() & engine::kSndEndOfData) && passes < 1000) {
            e.system->Update();
            ++passes;
        }
        EXPECT_NE(s->SoundStatus() & engine::kSndEndOfData, 0u);
        // Finished on the next pass, with nothing delivered.
        std::vector<int16_t> out;
        EXPECT_EQ(RenderPasses(s, 256, 10, &out), 1);
        EXPECT_TRUE(out.empty());
        s->Release();
    }
}

// The voice pool: Play on a playing sound plays an idle child, then
// restarts the child started longest ago.
TEST(SoundPool, ChildrenTakeOverlappingPlays) {
    Engine e;
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("pool", engine::kSoundOpenShared);
    d.childCount = 2;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Children().size(), 2u);
    EXPECT_EQ(s->IdleChildren(), 2u);
    ASSERT_EQ(s->Play(0), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    EXPECT_EQ(s->BusyChildren(), 2u);
    EXPECT_EQ(s->IdleChildren(), 0u);
    CSoundSW* first = s->Children()[1];  // the idle list hands out its last child first
    ASSERT_EQ(s->Play(0), 0u);           // restarts `first`
    EXPECT_EQ(s->BusyChildren(), 2u);
    EXPECT_NE(first->SoundStatus() & engine::kSndPlaying, 0u);
    first->Stop(0);
    EXPECT_EQ(s->IdleChildren(), 1u);
    s->Release();

    // Without open flag 1 no children are made.
    CSoundSW* t = e.NewSound();
    d = e.Desc("pool", 0);
    d.childCount = 2;
    ASSERT_EQ(t->Open(&d, 128), 0u);
    EXPECT_TRUE(t->Children().empty());
    ASSERT_EQ(t->Play(0), 0u);
    EXPECT_EQ(t->Play(0), 0u);
    t->Release();
}

// A child stopped on a render thread while the host plays the parent: the
// locks never meet in opposite orders (the test would hang).
TEST(SoundPool, ChildStopAgainstParentPlay) {
    Engine e;
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("race", engine::kSoundOpenShared);
    d.childCount = 3;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load()) {
            for (CSoundSW* child : s->Children()) {
                child->lock();
                child->Stop(0);
                child->unlock();
            }
        }
    });
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(s->Play(0), 0u);
    stop = true;
    render.join();
    EXPECT_EQ(s->BusyChildren() + s->IdleChildren(), 3u);
    s->Release();
}

// Gapless hand-over: when a sound finishes, its successor starts in the same
// pass with the unused frames as its start offset and takes over the
// resampler (same kind), so no filter transient marks the boundary.
TEST(SoundSuccessor, GaplessHandOver) {
    Engine e;
    e.script.totalFrames = 1000;
    CSoundSW* a = e.NewSound();
    CSoundSW* b = e.NewSound();
    engine::SSoundDesc d = e.Desc("a", 0);
    ASSERT_EQ(a->Open(&d, 128), 0u);
    d = e.Desc("b", 0);
    ASSERT_EQ(b->Open(&d, 128), 0u);
    ASSERT_EQ(a->SetNextSound(b), 0u);
    ASSERT_EQ(a->Play(0), 0u);
    engine::IResampler* inherited = a->Resampler();
    ASSERT_NE(inherited, nullptr);
    std::vector<int16_t> out;
    EXPECT_EQ(RenderPasses(a, 768, 10, &out), 2);  // 768 + 232 frames, then the end
    EXPECT_EQ(out.size(), 1000u * 2);
    EXPECT_EQ(a->GetPlayState() & 7, engine::kPlayStateStopped);
    EXPECT_EQ(b->GetPlayState() & 7, engine::kPlayStatePlaying);
    EXPECT_EQ(b->StartOffset(), 768 - 232);
    EXPECT_EQ(b->Resampler(), inherited);
    EXPECT_EQ(a->Resampler(), nullptr);
    a->Release();
    b->Release();
}

// A crossfaded successor starts once the sound is within twice its fade-out
// length of the end; the fade-out then completes at the end.
TEST(SoundSuccessor, CrossfadeStartsWithinTwiceTheFadeOut) {
    Engine e;
    e.script.totalFrames = 4800;
    int destroyed = 0;
    auto* cb = new Callback(&destroyed);
    CSoundSW* a = e.NewSound();
    CSoundSW* b = e.NewSound();
    engine::SSoundDesc d = e.Desc("a", 0);
    d.callback = cb;
    ASSERT_EQ(a->Open(&d, 128), 0u);
    d = e.Desc("b", 0);
    ASSERT_EQ(b->Open(&d, 128), 0u);
    engine::SSoundFade f{-1, 0, nullptr, 20, 1, nullptr};  // 960 frames
    ASSERT_EQ(a->SetFade(&f), 0u);
    ASSERT_EQ(a->SetCrossfadeSound(b), 0u);
    ASSERT_EQ(a->Play(0), 0u);
    int64_t started_at = -1;
    for (int pass = 0; pass < 60 && !(a->SoundStatus() & engine::kSndStopped); ++pass) {
        RenderPasses(a, 100, 1, nullptr);
        if (started_at < 0 && (b->SoundStatus() & engine::kSndPlaying)) started_at = a->Position();
    }
    EXPECT_EQ(started_at, 2900);  // 4800 - 2 x 960 + 1 reached in the pass ending at 2900
    EXPECT_EQ(cb->successors, 1);
    EXPECT_EQ(cb->fadeOuts, 1);
    EXPECT_NE(a->SoundStatus() & engine::kSndStopped, 0u);
    a->Release();
    b->Release();
    delete cb;
}

// A sound on two buses: the second bus gets exactly the first bus's frames.
TEST(SoundRender, SecondBusGetsThePassCopy) {
    Engine e;
    SoundRef s = OpenSound(e, e.Desc("two", 0));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Play(0), 0u);
    engine::CSoundTestAccess::SetBusCount(s.get(), 2);
    const void* bus_a = reinterpret_cast<const void*>(0xA0);
    const void* bus_b = reinterpret_cast<const void*>(0xB0);
    for (uint64_t pass = 1; pass <= 3; ++pass) {
        s->lock();
        std::vector<int16_t> first, second;
        for (const void* bus : {bus_a, bus_b}) {
            engine::SSoundRenderJob job{};
            job.gain = 1.0;
            s->PrepareRender(&job, 100 + pass, bus);
            EXPECT_DOUBLE_EQ(job.gain, 0.5);  // shared between the two buses
            const void* block = nullptr;
            const uint32_t n = s->FetchBlock(&block, 300, bus);
            ASSERT_GT(n, 0u);
            const uint32_t use = n < 300 ? n : 300;
            const auto* p = static_cast<const int16_t*>(block);
            (bus == bus_a ? first : second).assign(p, p + use * 2);
            job.consumed = use;
            s->AdvanceBlock(&job);
        }
        EXPECT_EQ(first, second);
        EXPECT_TRUE(IsPattern(first, static_cast<int64_t>(pass - 1) * 300, 2));
        s->unlock();
    }
    engine::CSoundTestAccess::SetBusCount(s.get(), 0);
}

}  // namespace
}  // namespace sound_test
