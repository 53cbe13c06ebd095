// The standby clock over the whole GUI on a headless OpenGL ES context, at
// 480 x 800 and 800 x 480: with its feature on, the sleep timer's end puts
// the interface in its standby state and the clock shows over the screen;
// its picture against the golden small_widgets.py draws from the clock's
// layout rules (compared by first_picture.py; the hands, the date and the
// other ticks left out), at a fixed time that keeps the hands clear of the
// month dial; a play command's return to the normal interface closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "gl_test_context.h"
#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/host/screens_part_data.h"
#include "player/playback/level_ramps.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "ui/widgets/panels/clock.h"
#include "uikit/image_items.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// 2026-12-27 10:09:30 UTC, a Sunday (date -u -d @1798366170): the hour hand
// near ten, the minute hand near two, the second hand at six, all clear of
// the month dial down and left of the centre.
constexpr std::time_t kShownTime = 1798366170;

class StandbyClock : public testing::HeadlessGuiTest,
                     public ::testing::WithParamInterface<const char*> {
protected:
    StandbyClock() : HeadlessGuiTest("standby-clock") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zone_.emplace("UTC");
        ui::ClockWidget::SetTimeSource([]() -> std::time_t { return kShownTime; });
    }
    void TearDown() override {
        ui::ClockWidget::SetTimeSource(nullptr);
        HeadlessGuiTest::TearDown();
        zone_.reset();
    }
    void Build(int32_t w, int32_t h) {
        ASSERT_TRUE(gfx::testing::MakeCurrentContext(w, h));
        // The program's own pictures and fonts.
        player->StartValues().resourcesFolder = KESTROVPX_BUILT_DIR;
        ui::PostViewSize({w, h, w, h, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
    }
    // Frames as the player's frame runs them: the windows' events and
    // closings, then the drawing.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            player->GuiRoot()->UpdateWindows(16);
            util::PlayerDevice()->Frame();
        }
    }
    // The frame against the clock's golden at `size`; on a failure the
    // pictures are kept where a developer finds them.
    void ExpectGolden(int32_t w, int32_t h, const std::string& size) {
        const gfx::testing::Pixels p = gfx::testing::ReadPixels(w, h);
        const std::string shot = dir.File("clock.png"), golden = dir.File("golden");
        ASSERT_TRUE(gfx::testing::WritePng(shot, p));
        const std::string scripts = std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/";
        std::string out, err;
        ASSERT_TRUE(kt::RunPythonCapture(
            {scripts + "small_widgets.py", "clock", "--size", size, "--out", golden}, out, &err))
            << out << err;
        out.clear(), err.clear();
        const bool same = kt::RunPythonCapture({scripts + "first_picture.py", "compare", "--golden",
                                                golden, "--shot", shot, "--work", dir.File("work")},
                                               out, &err);
        EXPECT_TRUE(same) << out << err;
        if (same) return;
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/standby_clock_" + size;
        fs::create_directories(keep);
        std::error_code ignored;
        for (const std::string& name :
             {shot, golden + "/golden.png", golden + "/mask.png", dir.File("work/diff.png")})
            fs::copy_file(name, keep + "/" + fs::path(name).filename().string(),
                          fs::copy_options::overwrite_existing, ignored);
        ADD_FAILURE() << "pictures kept in " << keep;
    }

private:
    std::optional<kt::TimeZoneScope> zone_;
};

TEST_P(StandbyClock, TheSleepTimersEndShowsTheClockAsItsGoldenHoldsUntilThePlayerWakes) {
    const std::string size = GetParam();
    const int32_t w = std::stoi(size), h = std::stoi(size.substr(size.find('x') + 1));
    Build(w, h);
    if (HasFatalFailure()) return;
    player->MutableSettings().OptClock = true;
    player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    Frames(2);
    ASSERT_FALSE(ui::ClockShown());

    // The timer runs out; its fade ends.
    playback::OnSleepTimerExpired(*player);
    player->PlaybackPart().StepFade(5000);
    EXPECT_EQ(player->InterfaceVisibility(), frame::kUiHidden);
    Frames(10);
    ASSERT_TRUE(ui::ClockShown()) << "the standby clock";
    // Pixels are compared in the plain build alone: the same code draws the
    // same picture under the sanitizers, which only watch it drawn.
    if (!kt::UnderSanitizers()) ExpectGolden(w, h, size);

    // A play command, the platform's or the user's, brings the normal
    // interface back first: the clock goes.
    player->SetUiVisibility(frame::kUiVisible);
    Frames(10);
    EXPECT_FALSE(ui::ClockShown());
}

INSTANTIATE_TEST_SUITE_P(Sizes, StandbyClock, ::testing::Values("480x800", "800x480"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "480x800" ? "Portrait" : "Landscape";
                         });

}  // namespace
}  // namespace ovix::mp
