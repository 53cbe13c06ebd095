// The drawing pause on the player's whole GUI (headless, 480x800, the
// library page's all-songs list), frames run through the core's frame entry
// under a frame clock the test drives: an idle screen stops drawing (the
// GUI's count of drawn frames stands still while frames go on), and what the
// screen still needs is drawn through it: every frame of a drag begun under
// the pause, every frame while a finger stays down, the frame after an
// expose and after a new view size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "big_library_gui.h"
#include "oxalib/thread.h"
#include "player/core/core_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "ui/dialogs/list_roller.h"

namespace ovix::mp {
namespace {

using testing::CBigLibraryGui;

// The core's frame clock as the test drives it (ms).
uint64_t g_pauseClockMs = 0;
uint64_t PauseTestClock() { return g_pauseClockMs; }

// What a frame moves the clock on by: a fifth of a second, so that the
// core's three-second wait before it settles on its resting interval passes
// in a few frames.
constexpr uint64_t kStepMs = 200;
// More frames than the rest takes (the start's activity, the wait, the poll).
constexpr int kRestFrames = 400;
// The pause's first two frames are still drawn.
constexpr int kPauseFollowUps = 2;

class DrawingPause : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = testing::BigSongLibrary(100);
        ASSERT_FALSE(library_.empty()) << "the library could not be written";
        std::string why;
        bool skip = false;
        if (!scene_.Open(library_, why, skip)) {
            if (skip) GTEST_SKIP() << why;
            FAIL() << why;
        }
        g_pauseClockMs = oxa::time::monotonic_ms();
        scene_.Player().CorePart().SetFrameClock(&PauseTestClock);
    }
    void TearDown() override { scene_.Close(); }

    void Frame() {
        g_pauseClockMs += kStepMs;
        scene_.Frame();
    }
    bool Paused() { return scene_.Player().IsDrawingPaused(); }
    static uint64_t Drawn() { return ui::DrawnFrameCount(); }
    // Frames until drawing pauses, then its follow-up frames; false when it
    // never paused.
    bool RestUntilPaused() {
        for (int i = 0; i < kRestFrames && !Paused(); ++i) Frame();
        if (!Paused()) return false;
        for (int i = 0; i < kPauseFollowUps; ++i) Frame();
        return Paused();
    }
    // How many of `frames` frames drew.
    uint64_t DrawnOf(int frames) {
        const uint64_t before = Drawn();
        for (int i = 0; i < frames; ++i) Frame();
        return Drawn() - before;
    }

    std::string library_;
    CBigLibraryGui scene_;
};

TEST_F(DrawingPause, AnIdleScreenStopsDrawingAndADragUnderThePauseIsDrawnFrameByFrame) {
    ASSERT_TRUE(RestUntilPaused()) << "the idle screen never paused";
    EXPECT_EQ(DrawnOf(10), 0u) << "frames were drawn on an idle screen";

    // A slow drag up the list: the press, each move and the release are each
    // drawn in the frame that takes them, and the list follows the finger.
    ListRoller* roller = scene_.Roller();
    ASSERT_NE(nullptr, roller);
    const float x = static_cast<float>(scene_.Width()) / 2;
    float y = 600;
    const int32_t startSong = scene_.TopSong();
    const float startOffset = roller->offset;
    uint64_t before = Drawn();
    scene_.Down(x, y);
    Frame();
    EXPECT_EQ(Drawn(), before + 1) << "the press";
    for (int step = 0; step < 8; ++step) {
        y -= 15;
        before = Drawn();
        scene_.Move(x, y);
        Frame();
        EXPECT_EQ(Drawn(), before + 1) << "move " << step;
    }
    before = Drawn();
    scene_.Up(x, y);
    Frame();
    EXPECT_EQ(Drawn(), before + 1) << "the release";
    EXPECT_TRUE(scene_.TopSong() != startSong || roller->offset != startOffset)
        << "the list did not follow the drag";
    // Once the list has come to rest, the screen pauses again.
    ASSERT_TRUE(RestUntilPaused()) << "the screen never paused after the drag";
    EXPECT_EQ(DrawnOf(10), 0u);
}

TEST_F(DrawingPause, AFingerThatStaysDownKeepsTheScreenDrawing) {
    ASSERT_TRUE(RestUntilPaused());
    const float x = static_cast<float>(scene_.Width()) / 2;
    scene_.Down(x, 30);
    // Eight seconds of the frame clock without a move: well past the wait
    // after which the core takes its resting interval again.
    EXPECT_EQ(DrawnOf(40), 40u) << "frames were left out while the finger was down";
    EXPECT_FALSE(Paused());
    scene_.Up(x, 30);
    Frame();
    ASSERT_TRUE(RestUntilPaused()) << "the screen never paused after the release";
    EXPECT_EQ(DrawnOf(10), 0u);
}

TEST_F(DrawingPause, AnExposeAndANewViewSizeAreDrawnThroughThePause) {
    const struct {
        const char* what;
        void (*ask)();
    } cases[] = {
        {"an expose", [] { APP_SurfaceExposed(); }},
        {"a new view size", [] { APP_SetViewSize(480, 800, 480, 800, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RestUntilPaused());
        ASSERT_EQ(DrawnOf(3), 0u);
        c.ask();
        EXPECT_EQ(DrawnOf(1), 1u) << "the next frame was not drawn";
    }
}

}  // namespace
}  // namespace ovix::mp
