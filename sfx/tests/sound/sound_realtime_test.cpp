// The render thread's side of a sound: in steady state the delivery hooks
// allocate nothing, and they never wait for a fill that is decoding on the
// task thread. Allocations are counted by the test library's operator new,
// which only counts on a thread that armed it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kestrov/alloc_counter.h"
#include "sound_test_support.h"

namespace sound_test {
namespace {

using engine::CSoundSW;

// Renders `passes` passes of `frames` on this thread with counting armed;
// answers the frames delivered. Underruns (the task thread behind) give
// silence, as in the render pass.
long ArmedPasses(CSoundSW* s, int passes, uint32_t frames, int buses) {
    static uint64_t pass = 1000000;
    const void* bus_ids[2] = {reinterpret_cast<const void*>(0x10),
                              reinterpret_cast<const void*>(0x20)};
    long delivered = 0;
    kestrov::testing::CountAllocationsOnThisThread(true);
    for (int p = 0; p < passes; ++p) {
        s->lock();
        ++pass;
        for (int b = 0; b < buses; ++b) {
            engine::SSoundRenderJob job{};
            job.gain = 1.0;
            s->PrepareRender(&job, pass, bus_ids[b]);
            uint32_t got = 0;
            while (got < frames) {
                const void* block = nullptr;
                const uint32_t n = s->FetchBlock(&block, frames - got, bus_ids[b]);
                if (n == 0) break;
                const uint32_t use = n < frames - got ? n : frames - got;
                job.consumed = use;
                s->AdvanceBlock(&job);
                got += use;
            }
            if (b == 0) delivered += got;
        }
        s->unlock();
        if (delivered == 0) std::this_thread::yield();
    }
    kestrov::testing::CountAllocationsOnThisThread(false);
    return delivered;
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

// Streamed from buffers that the task thread fills meanwhile, through
// underruns while the decoder is held back and the recovery after it. The
// passes go on until enough frames came through, however slowly a loaded
// machine runs the task thread.
TEST(SoundRealtime, StreamedSteadyStateAllocatesNothing) {
    std::atomic<int> gate{0};
    Engine e(/*threads=*/true);
    e.script.reportTotal = false;
    e.script.totalFrames = 48000 * 600;
    e.script.gate = &gate;
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("rt", 0, 500);
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<oxa::threads::recursive_mutex> g(*s);
        return s->ReadyCount() >= 2;
    }));
    long warm = 0;  // every buffer has had its first fill
    ASSERT_TRUE(Eventually([&] { return (warm += ArmedPasses(s, 10, 512, 1)) >= 48000; }));
    kestrov::testing::ResetCountedAllocations();
    long frames = 0;
    EXPECT_TRUE(Eventually([&] { return (frames += ArmedPasses(s, 10, 512, 1)) >= 96000; }));
    gate = 1;  // the next fill is held: the ready buffers run out
    ASSERT_TRUE(Eventually([&] {
        ArmedPasses(s, 1, 512, 1);
        return gate.load() == 2;
    }));
    ArmedPasses(s, 400, 512, 1);
    gate = 0;
    frames = 0;
    EXPECT_TRUE(Eventually([&] { return (frames += ArmedPasses(s, 10, 512, 1)) >= 96000; }));
    EXPECT_EQ(kestrov::testing::CountedAllocations(), 0);
    s->Stop(0);
    s->Release();
}

// Memory PCM (filled in place on the render thread) and a sound on two
// buses whose kept blocks have reached their number.
TEST(SoundRealtime, MemoryPcmAndPassCopyAllocateNothing) {
    Engine e;
    std::vector<int16_t> pcm(2 * 48000);
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d{};
    d.system = e.system;
    d.openFlags = engine::kSoundOpenStream;
    d.memoryData = pcm.data();
    engine::MakeAudioFormat(&d.memoryFormat, 2, 16, 48000);
    d.memoryFormat.sampleKind = engine::kSampleKindSigned;
    d.memoryFormat.totalFrames = 48000;
    d.memoryFramesPerBlock = 1024;
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    ArmedPasses(s, 4, 512, 1);
    kestrov::testing::ResetCountedAllocations();
    EXPECT_GT(ArmedPasses(s, 60, 512, 1), 0);
    EXPECT_EQ(kestrov::testing::CountedAllocations(), 0);
    s->Release();

    e.script.totalFrames = 48000 * 4;
    CSoundSW* t = e.NewSound();
    engine::SSoundDesc m = e.Desc("two", 0);
    ASSERT_EQ(t->Open(&m, 128), 0u);
    ASSERT_EQ(t->Play(0), 0u);
    engine::CSoundTestAccess::SetBusCount(t, 2);
    ArmedPasses(t, 4, 512, 2);  // the kept blocks grow once
    kestrov::testing::ResetCountedAllocations();
    EXPECT_GT(ArmedPasses(t, 200, 512, 2), 0);
    EXPECT_EQ(kestrov::testing::CountedAllocations(), 0);
    engine::CSoundTestAccess::SetBusCount(t, 0);
    t->Release();
}

// While the task thread is held inside a Read (stream lock taken), the
// render thread keeps delivering, loops its range and takes a seek, without
// waiting; the seek is applied by the next fill.
TEST(SoundRealtime, RenderNeverWaitsForADecode) {
    std::atomic<int> gate{0};
    Engine e(/*threads=*/true);
    e.script.reportTotal = true;
    e.script.totalFrames = 48000 * 60;
    e.script.gate = &gate;
    CSoundSW* s = e.NewSound();
    engine::SSoundDesc d = e.Desc("gate", engine::kSoundOpenStream, 500);
    ASSERT_EQ(s->Open(&d, 128), 0u);
    ASSERT_EQ(s->Play(0), 0u);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<oxa::threads::recursive_mutex> g(*s);
        return s->ReadyCount() == 4;
    }));
    gate = 1;
    std::vector<int16_t> out;
    RenderPasses(s, 12001, 1, &out);  // a buffer goes back: a fill starts and is held
    ASSERT_TRUE(Eventually([&] { return gate.load() == 2; }));
    out.clear();
    RenderPasses(s, 6000, 2, &out);  // ready buffers still play
    EXPECT_TRUE(IsPatternFrom(out, 12001));
    ASSERT_EQ(s->Seek(engine::kUnitFrames, 0, 240000), 0u);  // flushes, does not wait
    gate = 0;
    out.clear();
    ASSERT_TRUE(Eventually([&] {
        RenderPasses(s, 1000, 1, &out);
        return out.size() >= 2 * 1000;
    }));
    EXPECT_TRUE(IsPatternFrom(out, 240000));
    s->Stop(0);
    s->Release();
}

}  // namespace
}  // namespace sound_test
