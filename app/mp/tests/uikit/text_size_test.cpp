// Scaled text sizes with the player's text-size factor, as the player context
// gives it.
#include <gtest/gtest.h>

#include "uikit/screen_layout.h"
#include "util/player_context.h"

namespace {

using namespace ovix::mp::util;

class TextFactorPlayer : public IPlayerContext {
public:
    float GetTextSizeFactor() override { return 1.5f; }
};

TEST(ScaledTextSize, HeightZeroTakesTheTextFactor) {
    TextFactorPlayer player;
    SetPlayerContext(&player);
    const STextSize a = ScaledTextSize(5, 1e-7f, true, false);
    EXPECT_FLOAT_EQ(a.height, 12);
    const STextSize b = ScaledTextSize(5, 0, true, true);
    EXPECT_FLOAT_EQ(b.height, 18);
    const STextSize c = ScaledTextSize(5, 14, true, true);
    EXPECT_FLOAT_EQ(c.height, 14);
    SetPlayerContext(nullptr);
}

}  // namespace
