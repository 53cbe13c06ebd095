// The capture's block arithmetic and data callbacks on their own: block-rate
// fitting, the chain FIFO, the monitor's memory callback (its wait, its
// silence padding after a time-out, a writer and a reader on two threads) and
// the channel-selecting read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "drivers/capture.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;

engine::SAudioFormat Pcm(uint32_t channels, uint32_t bits, uint32_t rate) {
    engine::SAudioFormat f{};
    f.sampleKind = bits == 64 ? engine::kSampleKindFloat : engine::kSampleKindSigned;
    f.channels = channels;
    f.bitsPerSample = static_cast<uint16_t>(bits);
    f.sampleRate = rate;
    f.totalFrames = -1;
    engine::NormalizeAudioFormat(&f, nullptr);
    return f;
}

// Destroys a callback at scope end (their destructors are not public).
template <class T>
struct Owned {
    T* p;
    ~Owned() { p->Destroy(); }
    T* operator->() const { return p; }
};

TEST(CaptureBlocks, RateClampFitAndFrames) {
    EXPECT_EQ(engine::ClampCaptureBlockRate(0), 200000u);
    EXPECT_EQ(engine::ClampCaptureBlockRate(500), 1000u);
    EXPECT_EQ(engine::ClampCaptureBlockRate(20000000), 16000000u);
    EXPECT_EQ(engine::ClampCaptureBlockRate(77777), 77777u);
    struct Case {
        uint32_t sample_rate;
        uint64_t requested;
        uint32_t frames;
    };
    for (const Case& c :
         {Case{48000, 200000, 240}, Case{44100, 200000, 224}, Case{44100, 50000, 884},
          Case{22050, 1000, 22052}, Case{96000, 16000000, 8}}) {
        const uint64_t fitted = engine::FitCaptureBlockRate(c.requested, c.sample_rate);
        EXPECT_LE(fitted, c.requested);
        EXPECT_EQ(uint64_t{c.sample_rate} * 1000 % fitted, 0u) << c.sample_rate;
        // No larger rate up to the request divides the rate: the fit is the first one down.
        for (uint64_t r = fitted + 1; r <= c.requested && r < fitted + 5000; ++r)
            ASSERT_NE(uint64_t{c.sample_rate} * 1000 % r, 0u) << r;
        EXPECT_EQ(engine::CaptureFramesPerBlock(c.sample_rate, fitted), c.frames) << c.sample_rate;
    }
    EXPECT_EQ(engine::FitCaptureBlockRate(50000, 44100), 50000u);
    EXPECT_EQ(engine::CaptureFramesPerBlock(44100, 0), 0u);
    // A rate of 0 Hz divides by anything: the request stays.
    EXPECT_EQ(engine::FitCaptureBlockRate(1234, 0), 1234u);
}

TEST(CaptureFifo, ReadsStoredBytesThenZeros) {
    Owned<engine::CSoundMixCallback> fifo{new engine::CSoundMixCallback};
    std::vector<uint8_t> in(600);
    std::iota(in.begin(), in.end(), uint8_t{1});
    std::vector<uint8_t> out(1024, 0xEE);
    // Nothing stored: zeros.
    EXPECT_EQ(fifo->Read(out.data(), 16), 16u);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(fifo->Write(in.data(), 600), 600u);
    // At least n stored: the first n, the rest moves to the front.
    EXPECT_EQ(fifo->Read(out.data(), 100), 100u);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), 100), 0);
    EXPECT_EQ(fifo->Stored(), 500u);
    EXPECT_EQ(fifo->Write(in.data(), 100), 100u);
    // Fewer than n stored: the stored bytes, zeros after them, and the FIFO is empty.
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(fifo->Read(out.data(), 1024), 1024u);
    EXPECT_EQ(std::memcmp(out.data(), in.data() + 100, 500), 0);
    EXPECT_EQ(std::memcmp(out.data() + 500, in.data(), 100), 0);
    for (size_t i = 600; i < 1024; ++i) ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(fifo->Stored(), 0u);
    EXPECT_TRUE(fifo->SetPosition(0));
    EXPECT_EQ(fifo->GetLength(), -1);
    EXPECT_FALSE(fifo->CanRetry());
}

TEST(CaptureMemoryCallback, ThresholdWaitAndTimeoutPadding) {
    const engine::SAudioFormat f = Pcm(2, 16, 44100);
    Owned<engine::CCaptSoundMemoryCallback> m{
        new engine::CCaptSoundMemoryCallback(f, engine::FitCaptureBlockRate(200000, 44100))};
    ASSERT_TRUE(m->IsReady());
    EXPECT_EQ(m->Threshold(), 224u * 4u);
    EXPECT_EQ(m->WaitMs(), 40);
    EXPECT_FALSE(m->SetPosition(0));
    std::vector<uint8_t> in(100);
    std::iota(in.begin(), in.end(), uint8_t{7});
    ASSERT_EQ(m->Write(in.data(), 100), 100u);
    // Below the threshold and nobody writes: the wait times out, the reader
    // gets silence and the stored data is padded to 4 x 1764 - 896 bytes.
    std::vector<uint8_t> out(896, 0xEE);
    EXPECT_EQ(m->Read(out.data(), 896), 896u);
    for (uint8_t b : out) ASSERT_EQ(b, 0);
    std::vector<uint8_t> stored(8000, 0xEE);
    ASSERT_EQ(m->CopyStored(stored.data(), 8000), 6160u);
    EXPECT_EQ(std::memcmp(stored.data(), in.data(), 100), 0);
    for (size_t i = 100; i < 6160; ++i) ASSERT_EQ(stored[i], 0) << i;
    // Enough stored: no wait, the front bytes come out.
    EXPECT_EQ(m->Read(out.data(), 896), 896u);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), 100), 0);
    ASSERT_EQ(m->CopyStored(stored.data(), 0), 6160u - 896u);
}

// A writer thread delivers numbered blocks while a reader drains them: every
// word arrives once and in order; only silence is ever inserted.
TEST(CaptureMemoryCallback, WriterAndReaderThreads) {
    const engine::SAudioFormat f = Pcm(2, 16, 48000);
    auto* m = new engine::CCaptSoundMemoryCallback(f, 200000);  // 240-frame blocks
    constexpr uint32_t kBlocks = 400, kWords = 240;
    std::thread writer([&] {
        std::vector<uint32_t> block(kWords);
        uint32_t next = 1;
        for (uint32_t b = 0; b < kBlocks; ++b) {
            for (uint32_t& w : block) w = next++;
            ASSERT_EQ(m->Write(block.data(), kWords * 4), kWords * 4);
            if (b % 16 == 0) std::this_thread::yield();
        }
    });
    uint32_t expected = 1;
    std::vector<uint32_t> out(173);  // reads that do not line up with the blocks
    while (expected <= kBlocks * kWords) {
        ASSERT_EQ(m->Read(out.data(), 173 * 4), 173u * 4);
        for (uint32_t w : out) {
            if (w == 0) continue;
            ASSERT_EQ(w, expected);
            ++expected;
        }
    }
    writer.join();
    m->Destroy();
}

TEST(CaptureMemoryCallback, ChannelSelectingRead) {
    // Four channels of 16-bit samples; sample value = frame * 16 + channel.
    const engine::SAudioFormat f = Pcm(4, 16, 44100);
    Owned<engine::CCaptChSelectSoundMemoryCallback> m{new engine::CCaptChSelectSoundMemoryCallback(
        f, engine::FitCaptureBlockRate(200000, 44100), 3)};
    // Two blocks stored: reads need not wait.
    std::vector<int16_t> frames(448 * 4);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>((i / 4) * 16 + i % 4);
    ASSERT_EQ(m->Write(frames.data(), 448 * 8), 448u * 8);
    int16_t out[4] = {};
    EXPECT_EQ(m->Read(out, 8), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], i * 16 + 3);
    EXPECT_EQ(m->CopyStored(nullptr, 0), 448u * 8 - 32);
    // Fewer frames stored than asked: their samples, then zeros, and empty.
    std::vector<int16_t> big(1000, -1);
    EXPECT_EQ(m->Read(big.data(), 2000), 2000u);
    for (int i = 0; i < 444; ++i) ASSERT_EQ(big[i], (i + 4) * 16 + 3) << i;
    for (int i = 444; i < 1000; ++i) ASSERT_EQ(big[i], 0) << i;
    EXPECT_EQ(m->CopyStored(nullptr, 0), 0u);

    // Samples of 8 bytes are not split: nothing delivered, nothing consumed.
    const engine::SAudioFormat d = Pcm(2, 64, 44100);
    Owned<engine::CCaptChSelectSoundMemoryCallback> wide{
        new engine::CCaptChSelectSoundMemoryCallback(d, 200000, 1)};
    std::vector<double> block(2 * 240, 0.25);
    ASSERT_EQ(wide->Write(block.data(), 240 * 16), 240u * 16);
    double got[2] = {9, 9};
    EXPECT_EQ(wide->Read(got, 16), 0u);
    EXPECT_EQ(wide->CopyStored(nullptr, 0), 240u * 16);
}

}  // namespace
