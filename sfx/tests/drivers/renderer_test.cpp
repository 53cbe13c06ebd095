// The driver renderer on its own: block arithmetic, ordering under real
// concurrency, short reads turned into silence, render-ahead growth and
// targets, and the consumer's answers around Stop.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "drivers/driver_renderer.h"
#include "drivers_test_support.h"
#include "oxalib/thread.h"
#include "sfx/result.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;
using drivers_test::CountingSource;

engine::SAudioFormat Format(uint32_t rate, uint32_t channels, uint16_t bits,
                            int32_t kind = engine::kSampleKindSigned) {
    engine::SAudioFormat f{};
    f.sampleKind = kind;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.sampleRate = rate;
    f.blockAlign = channels * bits / 8u;
    f.totalFrames = -1;
    return f;
}

TEST(DriverRenderer, OpenArithmetic) {
    CountingSource source;
    {
        // 960-byte blocks of 4-byte frames at 48000 Hz last 5 ms.
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 960, 2, 1, 0), 0u);
        EXPECT_EQ(r.PeriodMs(), 5u);
        EXPECT_EQ(r.MinimumBlocks(), 2);
        EXPECT_EQ(r.OwnedBlocks(), 2u);
        EXPECT_EQ(r.FreeCount(), 2);
    }
    {
        // A hold count at or above the minimum raises it to hold + 1.
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 960, 2, 3, 0), 0u);
        EXPECT_EQ(r.MinimumBlocks(), 4);
        EXPECT_EQ(r.TargetBlocks(), 4);
        EXPECT_EQ(r.OwnedBlocks(), 4u);
    }
    {
        engine::CDriverRenderer r;  // block bytes 0
        EXPECT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 0, 2, 1, 0), 2u);
    }
    {
        engine::CDriverRenderer r;  // hold -1 leaves a minimum of 0
        EXPECT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 960, 0, -1, 0), 2u);
    }
}

TEST(DriverRenderer, RenderAheadTargets) {
    CountingSource source;
    engine::CDriverRenderer r;
    const auto format = Format(48000, 2, 32);  // block align 8
    ASSERT_EQ(r.Open(11, 0, &source, format, 1920, 2, 1, 0), 0u);
    r.SetRenderAhead(true, format, 460);
    EXPECT_EQ(r.TargetBlocks(), 92 + 2);
    r.SetRenderAhead(true, format, 460);  // already above d: unchanged
    EXPECT_EQ(r.TargetBlocks(), 94);
    r.SetRenderAhead(false, format, 0);
    EXPECT_EQ(r.TargetBlocks(), 2);
}

// Blocks reach the consumer whole and in the order they were rendered, while
// the render thread refills the blocks the consumer hands back.
TEST(DriverRenderer, DeliversBlocksInOrder) {
    for (int32_t hold : {1, 3}) {
        CountingSource source;
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 256, 2, hold, 0), 0u);
        ASSERT_EQ(r.Start(), 0u);
        r.WaitRendered(5000, 0);
        uint32_t expected = 1;
        for (int i = 0; i < 3000; ++i) {
            void* data = nullptr;
            uint32_t bytes = 0;
            ASSERT_EQ(r.NextBlock(&data, &bytes), 0u);
            ASSERT_EQ(bytes, 256u);
            const auto* words = static_cast<const uint32_t*>(data);
            for (uint32_t w = 0; w < 64; ++w) ASSERT_EQ(words[w], expected++) << "block " << i;
        }
        r.Stop();
        void* data = nullptr;
        uint32_t bytes = 0;
        // The blocks rendered before the stop are still handed out; then 9.
        uint32_t rc;
        while ((rc = r.NextBlock(&data, &bytes)) == 0) {
        }
        EXPECT_EQ(rc, engine::result::kNotPrepared);
    }
}

// A source that delivers nothing or part of a block: the rest is silence for
// the format, the thread keeps going, and real data comes back at once.
TEST(DriverRenderer, ShortReadsBecomeSilence) {
    struct Case {
        int32_t kind;
        uint16_t bits;
        uint8_t silence_low;   // first byte of a silent sample
        uint8_t silence_high;  // last byte of a silent sample
    };
    for (const Case& c :
         {Case{engine::kSampleKindSigned, 16, 0, 0}, Case{engine::kSampleKindFloat, 32, 0, 0},
          Case{engine::kSampleKindUnsigned, 8, 0x80, 0x80},
          Case{engine::kSampleKindUnsigned, 16, 0x00, 0x80}}) {
        CountingSource source;
        source.short_mode = 0;
        engine::CDriverRenderer r;
        const auto format = Format(48000, 2, c.bits, c.kind);
        ASSERT_EQ(r.Open(11, 0, &source, format, 64, 2, 1, 0), 0u);
        ASSERT_EQ(r.Start(), 0u);
        const uint32_t sample_bytes = c.bits / 8u;
        auto expect_silent_from = [&](const uint8_t* p, uint32_t from) {
            for (uint32_t i = from; i < 64; ++i) {
                const uint8_t want =
                    (i % sample_bytes) == sample_bytes - 1 ? c.silence_high : c.silence_low;
                ASSERT_EQ(p[i], sample_bytes == 1 ? c.silence_low : want) << "byte " << i;
            }
        };
        void* data = nullptr;
        uint32_t bytes = 0;
        // Empty reads: whole silent blocks, many of them.
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(r.NextBlock(&data, &bytes), 0u);
            ASSERT_EQ(bytes, 64u);
            expect_silent_from(static_cast<uint8_t*>(data), 0);
        }
        // Partial reads: the data, then silence.
        source.short_mode = 16;
        bool saw_partial = false;
        for (int i = 0; i < 200 && !saw_partial; ++i) {
            ASSERT_EQ(r.NextBlock(&data, &bytes), 0u);
            uint32_t first;
            std::memcpy(&first, data, 4);
            if (first != 0 && !(c.silence_low == 0x80 && first == 0x80808080u) &&
                !(c.bits == 16 && c.kind == engine::kSampleKindUnsigned && first == 0x80008000u)) {
                saw_partial = true;
                expect_silent_from(static_cast<uint8_t*>(data), 16);
            }
        }
        EXPECT_TRUE(saw_partial);
        r.Stop();
    }
}

// The consumer that waits longer than a period raises the target, by one
// block each time, up to maximum latency / period; without a maximum it never grows.
TEST(DriverRenderer, GrowsOnlyOnLateBlocksUpToMaxLatency) {
    class SlowSource final : public engine::IRWCallback {
    public:
        void Destroy() override {}
        uint32_t Read(void* buffer, uint32_t bytes) override {
            oxa::threads::sleep(12);  // longer than the 5 ms a block lasts
            std::memset(buffer, 1, bytes);
            return bytes;
        }
        uint32_t Write(const void*, uint32_t) override { return 0; }
        bool SetPosition(uint64_t) override { return false; }
    };
    for (uint32_t max_latency : {0u, 20u}) {
        SlowSource source;
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 960, 2, 1, 0), 0u);
        r.SetMaxLatency(max_latency);
        ASSERT_EQ(r.Start(), 0u);
        void* data = nullptr;
        uint32_t bytes = 0;
        for (int i = 0; i < 12; ++i) ASSERT_EQ(r.NextBlock(&data, &bytes), 0u);
        r.Stop();
        if (max_latency == 0)
            EXPECT_EQ(r.TargetBlocks(), 2);
        else
            EXPECT_EQ(r.TargetBlocks(), 4);  // 20 ms / 5 ms
    }
}

TEST(DriverRenderer, ConsumerAfterAndDuringStop) {
    CountingSource source;
    {
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &source, Format(48000, 2, 16), 64, 2, 1, 0), 0u);
        void* data = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(r.NextBlock(&data, &bytes), engine::result::kNotPrepared);  // never started
    }
    // A consumer blocked for data is woken by Stop and answers 9.
    class GateSource final : public engine::IRWCallback {
    public:
        void Destroy() override {}
        uint32_t Read(void*, uint32_t) override {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return open; });
            return 0;
        }
        uint32_t Write(const void*, uint32_t) override { return 0; }
        bool SetPosition(uint64_t) override { return false; }
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    } gate;
    for (int round = 0; round < 20; ++round) {
        gate.open = false;
        engine::CDriverRenderer r;
        ASSERT_EQ(r.Open(11, 0, &gate, Format(48000, 2, 16), 64, 2, 1, 0), 0u);
        ASSERT_EQ(r.Start(), 0u);
        std::atomic<uint32_t> last{0};
        std::thread consumer([&] {
            void* data = nullptr;
            uint32_t bytes = 0;
            uint32_t rc;
            while ((rc = r.NextBlock(&data, &bytes)) == 0) {
            }
            last = rc;
        });
        std::thread stopper([&] { r.Stop(); });
        {
            std::lock_guard<std::mutex> lock(gate.m);
            gate.open = true;
        }
        gate.cv.notify_all();
        stopper.join();
        consumer.join();
        EXPECT_EQ(last.load(), engine::result::kNotPrepared);
    }
}

}  // namespace
