// The long-operation indicator's colours come from the theme store (its
// built-in "button_label" and "button_led" colours without one), and the
// poll-and-refresh step re-arms the frame-rate timer only when the poll's
// answer changed.
#include <gtest/gtest.h>

#include <array>

#include "player/core/core_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "services/global_services.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
namespace {

std::array<float, 4> Rgb(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, 1.0f};
}

TEST(IndicatorColours, AreTheThemesButtonLabelAndLedColours) {
    CPlayer player;
    // The built-in theme: "button_label" #B3BDEA, "button_led" #DF0000.
    for (bool toggle : {false, true}) {
        const CPlayer::SIndicatorColours colours = player.GetIndicatorColours(toggle);
        EXPECT_EQ(colours.first, Rgb(179, 189, 234));
        EXPECT_EQ(colours.second, Rgb(223, 0, 0));
        // No long operation: the phase stays.
        EXPECT_FALSE(player.ScreensPart().IndicatorBlink(screens::EIndicator::kLongOperation));
    }

    auto* theme = new CUITheme;
    util::SetGlobalService(util::kServiceThemes, theme);
    theme->buttonLabelColour = 0x102030;
    theme->buttonLedColour = 0xFF8001;
    const CPlayer::SIndicatorColours colours = player.GetIndicatorColours(true);
    EXPECT_EQ(colours.first, Rgb(16, 32, 48));
    EXPECT_EQ(colours.second, Rgb(255, 128, 1));
    theme->ResetDefaults();
    EXPECT_EQ(player.GetIndicatorColours(false).second, Rgb(223, 0, 0));
    util::SetGlobalService(util::kServiceThemes, nullptr);
}

TEST(PollAndRefresh, RearmsTheFrameRateTimerOnlyWhenThePollChanged) {
    constexpr int kFrameRateTimer = 11;
    constexpr int kIdleSuspendTimer = 7;
    // A load waiting to start: the poll answers 0.
    const struct {
        uint8_t before;
        int32_t framePeriod;
    } cases[] = {{255, 3000}, {1, 3000}, {0, 0}};
    for (const auto& c : cases) {
        CPlayer player;
        player.PlaybackPart().PendingLoad().SetPlayWhenLoaded(true);
        player.CorePart().SetIdlePollResult(c.before);
        player.StopTimer(kFrameRateTimer);
        player.CorePart().SetTimer(kIdleSuspendTimer, {3000, 1200});
        player.PollAndRefresh();
        EXPECT_EQ(player.IdlePollResult(), 0) << int(c.before);
        EXPECT_EQ(player.Timer(kFrameRateTimer).period, c.framePeriod) << int(c.before);
        // RefreshState ran: the idle-suspend timer is disarmed, nothing suspended.
        EXPECT_EQ(player.Timer(kIdleSuspendTimer).period, 0) << int(c.before);
        EXPECT_FALSE(player.Suspended());
    }
}

}  // namespace
}  // namespace ovix::mp
