// The waveform capture: the render thread's feeds against the main thread's
// snapshots, also under the thread sanitizer.
#include "services/waveform_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ovix::mp::util {
namespace {

struct Block {
    std::vector<float> left, right;
    const float* planes[2];
    Block(uint32_t frames, float l, float r) : left(frames, l), right(frames, r) {
        planes[0] = left.data();
        planes[1] = right.data();
    }
};

TEST(WaveformCapture, TwoBlocksFillTheBuffer) {
    CWaveformCapture capture;
    capture.Reserve(512);
    capture.SetEnabled(true);
    Block a(512, 0.5f, 0.5f);
    capture.FeedFloat(a.planes, 512, 1, 48000, 2.0f);
    EXPECT_FALSE(capture.IsFull());
    Block b(512, 0.25f, 0.0f);
    capture.FeedFloat(b.planes, 512, 1, 48000, 2.0f);
    ASSERT_TRUE(capture.IsFull());
    auto s = capture.Snapshot();
    ASSERT_EQ(s.count, 1024u);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.rate, 48000);
    EXPECT_FLOAT_EQ(s.samples[0], 1.0f);
    EXPECT_FLOAT_EQ(s.samples[1023], 0.5f);
    // A third feed before full is cleared writes nothing.
    Block c(512, 0.1f, 0.1f);
    capture.FeedFloat(c.planes, 512, 1, 48000, 1.0f);
    EXPECT_FLOAT_EQ(capture.Snapshot().samples[0], 1.0f);
    capture.ClearFull();
    capture.FeedFloat(c.planes, 512, 1, 48000, 1.0f);
    EXPECT_FLOAT_EQ(capture.Snapshot().samples[0], 0.1f);
}

// A display with no audio marks the buffer ready itself: one flat frame
// from no samples, and no feed writes until it asks for the next pair.
TEST(WaveformCapture, SetFullWithoutSamples) {
    CWaveformCapture capture;
    capture.Reserve(256);
    capture.SetEnabled(true);
    capture.SetFull();
    ASSERT_TRUE(capture.IsFull());
    EXPECT_EQ(capture.Snapshot().count, 0u);
    Block a(256, 0.5f, 0.5f);
    capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
    capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
    EXPECT_EQ(capture.Snapshot().count, 0u);
    capture.ClearFull();
    capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
    capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
    ASSERT_TRUE(capture.IsFull());
    EXPECT_EQ(capture.Snapshot().count, 512u);
}

TEST(WaveformCapture, StereoIsMixedAndChangesRestart) {
    CWaveformCapture capture;
    capture.Reserve(512);
    capture.SetEnabled(true);
    Block stereo(512, 1.0f, -1.0f);
    capture.FeedFloat(stereo.planes, 512, 2, 44100, 1.0f);
    EXPECT_FLOAT_EQ(capture.Snapshot().samples[0], 0.0f);
    // A block of another size restarts at position 0: two more are needed.
    Block small(256, 0.5f, 0.5f);
    capture.FeedFloat(small.planes, 256, 2, 44100, 1.0f);
    EXPECT_FALSE(capture.IsFull());
    EXPECT_EQ(capture.Snapshot().count, 512u);
    capture.FeedFloat(small.planes, 256, 2, 44100, 1.0f);
    EXPECT_TRUE(capture.IsFull());
    capture.ClearFull();
    // A rate change restarts too.
    capture.FeedFloat(small.planes, 256, 2, 44100, 1.0f);
    capture.FeedFloat(small.planes, 256, 2, 48000, 1.0f);
    EXPECT_FALSE(capture.IsFull());
}

TEST(WaveformCapture, DoubleFeedAndDisabledCapture) {
    CWaveformCapture capture;
    capture.Reserve(64);
    std::vector<double> l(64, 0.75), r(64, 0.25);
    const double* planes[2] = {l.data(), r.data()};
    capture.FeedDouble(planes, 64, 2, 96000, 1.0f);
    EXPECT_EQ(capture.Snapshot().count, 0u);  // not enabled: nothing written
    capture.SetEnabled(true);
    capture.FeedDouble(planes, 64, 2, 96000, 1.0f);
    capture.FeedDouble(planes, 64, 2, 96000, 1.0f);
    ASSERT_TRUE(capture.IsFull());
    EXPECT_FLOAT_EQ(capture.Snapshot().samples[100], 0.5f);
    capture.Reset();
    EXPECT_FALSE(capture.IsEnabled());
    EXPECT_FALSE(capture.IsFull());
    EXPECT_EQ(capture.Snapshot().count, 0u);
}

// A feed never allocates: a block longer than the room Reserve made is left
// out, and the room outlives a Reset.
TEST(WaveformCapture, FeedsStayWithinTheReservedRoom) {
    CWaveformCapture capture;
    capture.SetEnabled(true);
    Block a(256, 0.5f, 0.5f);
    auto feedTwice = [&] {
        capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
        capture.FeedFloat(a.planes, 256, 1, 48000, 1.0f);
    };
    feedTwice();
    EXPECT_FALSE(capture.IsFull());  // no room yet
    capture.Reserve(128);
    feedTwice();
    EXPECT_FALSE(capture.IsFull());  // longer than the room
    capture.Reserve(256);
    feedTwice();
    ASSERT_TRUE(capture.IsFull());
    EXPECT_EQ(capture.Snapshot().count, 512u);
    capture.Reset();
    capture.SetEnabled(true);
    feedTwice();
    ASSERT_TRUE(capture.IsFull());
    EXPECT_FLOAT_EQ(capture.Snapshot().samples[511], 0.5f);
}

// The render thread feeds without pause while the main thread takes pairs,
// checks them and resets now and then. Every captured pair holds two whole
// blocks of one feed value each.
TEST(WaveformCapture, RenderAndMainThreadsShareIt) {
    CWaveformCapture capture;
    capture.Reserve(128);
    capture.SetEnabled(true);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<float> left(128), right(128);
        const float* planes[2] = {left.data(), right.data()};
        float value = 0;
        while (!stop.load()) {
            value += 1.0f;
            std::fill(left.begin(), left.end(), value);
            std::fill(right.begin(), right.end(), value);
            capture.FeedFloat(planes, 128, 2, 48000, 1.0f);
        }
    });
    int pairs = 0;
    for (int round = 0; pairs < 200 && round < 2000000; ++round) {
        if (round % 5000 == 4999) {
            capture.Reset();
            capture.SetEnabled(true);
        }
        if (!capture.IsFull()) {
            std::this_thread::yield();
            continue;
        }
        const auto s = capture.Snapshot();
        ASSERT_EQ(s.count, 256u);
        for (uint32_t i = 1; i < 128; ++i) ASSERT_EQ(s.samples[i], s.samples[0]);
        for (uint32_t i = 129; i < 256; ++i) ASSERT_EQ(s.samples[i], s.samples[128]);
        ASSERT_LT(s.samples[0], s.samples[128]);
        capture.ClearFull();
        ++pairs;
    }
    stop.store(true);
    render.join();
    EXPECT_EQ(pairs, 200);
}

}  // namespace
}  // namespace ovix::mp::util
