// The surface host in this process, on a headless pbuffer, against the fake
// core: the calls it makes as the surface comes and goes, frames that idle
// when nothing is drawn until a boost wakes them, and forced modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"
#include "linux/host_options.h"

namespace ovix::mp::host::testing {
namespace {

class WindowHostTest : public HostFixture {
protected:
    int RunHeadless(const std::string& size, int run_ms) {
        return RunWords({"--headless", "--size", size, "--run-ms", std::to_string(run_ms), "--base",
                         Base(), "--caches", CachesParent(), "--resources", Resources(), "--log",
                         Dir().File("host.log")});
    }
    static size_t Count(const std::string& call) {
        const auto& calls = FakeCore().calls;
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Frames of either kind: without a window they are drawn unseen unless
    // a picture is due.
    static size_t Frames() { return Count("Frame") + Count("FrameUnseen"); }
    static size_t Find(const std::string& call) {
        const auto& calls = FakeCore().calls;
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }
};

TEST_F(WindowHostTest, TheSurfaceComesUpAfterTheStartAndGoesBeforeTheShutdown) {
    // The run time counts from the start, before the surface: long enough for
    // a frame after a slow context creation on a busy machine.
    ASSERT_EQ(RunHeadless("480x800", 1000), kExitOk) << Log();
    const size_t start = Find("Start");
    const size_t view = Find("SetViewSize 480 800 480 800 0 0");
    const size_t shown = Find("SetSurfaceState 0 0 1");
    const size_t gone = Find("SetSurfaceState 1 0 0");
    const size_t shutdown = Find("Shutdown null");
    ASSERT_LT(shutdown, FakeCore().calls.size()) << Log();
    EXPECT_LT(start, view);
    EXPECT_LT(view, shown);
    EXPECT_LT(shown, gone);
    EXPECT_LT(gone, shutdown);
    // Gone once: the shut-down finds no shown surface left to report.
    EXPECT_EQ(Count("SetSurfaceState 1 0 0"), 1u);
    EXPECT_GT(Frames(), 0u);
}

TEST_F(WindowHostTest, LandscapeAndSquareSizesGiveTheLargerSideAcross) {
    struct Case {
        const char* size;
        const char* view;
    };
    const Case cases[] = {{"800x480", "SetViewSize 480 800 800 480 0 0"},
                          {"600x600", "SetViewSize 600 600 600 600 0 0"},
                          {"1080x1920", "SetViewSize 1080 1920 1080 1920 0 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ResetFakeCore();
        ASSERT_EQ(RunHeadless(c.size, 0), kExitOk) << Log();
        EXPECT_EQ(Count(c.view), 1u) << Log();
    }
}

TEST_F(WindowHostTest, FramesThatDrawNothingIdleUntilABoost) {
    FakeCore().frame_result = false;
    // Two seconds, so that a start slowed by a loaded machine still reaches
    // its boosted frames inside the run.
    ASSERT_EQ(RunHeadless("480x800", 2000), kExitOk) << Log();
    // Idle: one forced frame per boost (the surface state and the view size
    // boost), none paced in two seconds.
    EXPECT_LE(Frames(), 4u);
    EXPECT_GE(Frames(), 1u);

    // A drawing core runs paced frames: 1000 / the unused part of 16 ms.
    ResetFakeCore();
    ASSERT_EQ(RunHeadless("480x800", 500), kExitOk) << Log();
    EXPECT_GT(Frames(), 15u);
}

TEST_F(WindowHostTest, ABoostFromTheCoreDrawsAtOnce) {
    FakeCore().frame_result = false;
    int frames = 0;
    // Each frame of an idle loop boosts once more for the first three frames:
    // every boost must bring a frame of its own.
    FakeCore().on_frame = [&frames] {
        if (++frames <= 3) {
            if (auto boost = Cell<BoostFrameRateFn>(kCallbackBoostFrameRate)) boost();
        }
    };
    // Two seconds, as above: the run time counts from before the surface,
    // and an idle loop adds no paced frames however long it runs.
    ASSERT_EQ(RunHeadless("480x800", 2000), kExitOk) << Log();
    EXPECT_GE(frames, 4);
    EXPECT_LE(frames, 8);
}

TEST_F(WindowHostTest, AForcedModeOfTheOtherFamilyAsksForSwappedSides) {
    // The core forces landscape (mode 3) once the surface is up.
    bool sent = false;
    FakeCore().on_surface = [&sent] {
        if (sent) return;
        sent = true;
        if (auto rotate = Cell<DockRotationFn>(kCallbackDockRotation)) rotate(3);
    };
    ASSERT_EQ(RunHeadless("480x800", 100), kExitOk) << Log();
    EXPECT_NE(Log().find("forced display mode 3: window 800x480"), std::string::npos) << Log();
    // A pbuffer cannot turn: it says so and keeps its size.
    EXPECT_NE(Log().find("the headless surface keeps its size"), std::string::npos);
}

TEST_F(WindowHostTest, WakeLockMessagesReachTheScreenSaverThroughTheQueue) {
    bool sent = false;
    FakeCore().on_surface = [&sent] {
        if (sent) return;
        sent = true;
        auto message = Cell<PostUiMessageFn>(kCallbackPostUiMessage);
        message("UI_WAKE_LOCK", "TRUE");
        message("UI_WAKE_LOCK", "0");  // replaces the first before any drain
    };
    ASSERT_EQ(RunHeadless("480x800", 300), kExitOk) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("screen saver disabled"), std::string::npos) << log;
    EXPECT_NE(log.find("screen saver enabled"), std::string::npos) << log;
}

TEST(SurfaceOptions, SizesAndTheDefaultMode) {
    struct Case {
        std::vector<const char*> words;
        bool window, headless;
        int32_t width, height;
    };
    const std::vector<Case> cases = {
        {{}, true, false, 480, 800},  // no mode: a window
        {{"--window"}, true, false, 480, 800},
        {{"--window", "800x480"}, true, false, 800, 480},
        {{"--window", "--run-ms", "5"}, true, false, 480, 800},
        {{"--headless"}, false, true, 480, 800},
        {{"--headless", "--size", "1080x1920"}, false, true, 1080, 1920},
        {{"--size=600x1000", "--headless"}, false, true, 600, 1000},
        {{"--no-gui"}, false, false, 480, 800},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"kestrovpx"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(::testing::Message() << c.words.size() << " words");
        SHostOptions options;
        std::string error;
        ASSERT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                  EParseResult::kRun)
            << error;
        EXPECT_EQ(options.window, c.window);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_EQ(options.surface_width, c.width);
        EXPECT_EQ(options.surface_height, c.height);
    }
    // A size without a surface to size, or one out of range, is refused.
    const std::vector<std::vector<const char*>> refused = {
        {"kestrovpx", "--window", "--size", "480x800"},
        {"kestrovpx", "--headless", "--size", "16385x10"},
        {"kestrovpx", "--headless", "--size", "-4x10"},
        {"kestrovpx", "--headless", "--size", "x"},
        {"kestrovpx", "--window", "0x0"},  // not a size: an unknown word
    };
    for (const auto& argv : refused) {
        SHostOptions options;
        std::string error;
        EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                  EParseResult::kBadArguments)
            << argv.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace ovix::mp::host::testing
