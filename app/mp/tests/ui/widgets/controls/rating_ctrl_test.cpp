// The five-star rating control on the headless toolkit: what taps and drags
// light and commit, that a commit posts one rating task per track (or one for
// the current track), that a drag left of the row commits no star instead of
// a negative rating, and what the lit stars look like.
#include "ui/widgets/controls/rating_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ovixgfx/primitives.h"
#include "services/global_services.h"
#include "ui/widgets/widget_fixture.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

class RatingCtrlTest : public testing::WidgetTest {
protected:
    void Build(std::vector<int64_t> ids = {}, int32_t initial = -1) {
        SRatingCtrlParams p;
        p.parent = Parent(256, 256);
        p.owner = this;
        p.position[0] = 10, p.position[1] = 100;
        p.starSize[0] = p.starSize[1] = 32;
        p.spacing = 48;
        p.initialRating = initial;
        p.trackIds = std::move(ids);
        ASSERT_TRUE(ctrl.Create(p));
    }
    int Lit() const {
        int n = 0;
        for (auto* s : ctrl.stars) n += s->GetValue() != 0;
        return n;
    }
    // A tap as the toolkit delivers it: the star toggles, then the owner
    // routes the click.
    int32_t Tap(int i) {
        gfx::IGUIButton* s = ctrl.stars[i];
        s->SetValue(s->GetValue() != 0 ? 0 : 1, 1);
        return ctrl.OnStarToggled(s, s->GetValue() != 0, true);
    }
    // A drag event at a fraction of the row's width.
    void DragTo(float fraction) {
        ctrl.layer->UpdateTransform();
        ctrl.layer->UpdateBoundingBox();
        const float left = ctrl.layer->absBoundingBox[0], right = ctrl.layer->absBoundingBox[2];
        gfx::SGUIEvent e = {};
        e.flags = gfx::GUIEVENT_MOVE;
        e.x = static_cast<int32_t>(left + fraction * (right - left));
        ctrl.OnDrag(&e, ctrl.layer, true);
    }

    SRatingCtrl ctrl;
};

TEST_F(RatingCtrlTest, InitialRatings) {
    struct Case {
        int32_t initial;
        int lit;
    } cases[] = {{-1, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 0}};
    for (const Case& c : cases) {
        ctrl = SRatingCtrl();
        Build({}, c.initial);
        EXPECT_EQ(c.lit, Lit()) << c.initial;
        EXPECT_EQ(-1, ctrl.shownRating) << "nothing committed yet";
        ctrl.Destroy();
    }
    EXPECT_TRUE(host.ratings.empty());
}

TEST_F(RatingCtrlTest, TapsLightAndCommit) {
    struct Case {
        int32_t showing;  // the stars shown before the tap (not committed)
        int star;         // index tapped
        int32_t result;   // the rating committed and returned
        int lit;
    } cases[] = {
        {2, 2, 3, 3},  // the third star of a row showing 2
        {3, 2, 2, 2},  // tapping the highest lit star lowers by one
        {4, 0, 1, 1},  // a lower lit star cuts the rating back to it
        {5, 4, 4, 4}, {0, 4, 5, 5},
    };
    Build();
    for (const Case& c : cases) {
        ctrl.SetRating(c.showing, false, false);
        host.ratings.clear();
        EXPECT_EQ(c.result, Tap(c.star)) << c.showing << "/" << c.star;
        EXPECT_EQ(c.lit, Lit()) << c.showing << "/" << c.star;
        EXPECT_EQ(c.result, ctrl.shownRating);
        ASSERT_EQ(1u, host.ratings.size());
        EXPECT_EQ(std::make_pair(int64_t{77}, c.result), host.ratings[0]) << "the current track";
    }
    gfx::CRectangle other;
    EXPECT_EQ(-1, ctrl.OnStarToggled(&other, true, true));
}

TEST_F(RatingCtrlTest, DragsCommitTheStarUnderTheFinger) {
    struct Case {
        float fraction;
        int32_t committed;  // -1: no task
    } cases[] = {
        {0.4f, 2},  {0.0f, 0},  {1.0f, 5},
        {0.62f, 3}, {-0.5f, 0},  // left of the row: no star, never a negative rating
        {-3.0f, 0},
    };
    for (const Case& c : cases) {
        ctrl = SRatingCtrl();
        Build();
        host.ratings.clear();
        DragTo(c.fraction);
        ASSERT_EQ(1u, host.ratings.size()) << c.fraction;
        EXPECT_EQ(c.committed, host.ratings[0].second) << c.fraction;
        EXPECT_EQ(c.committed, Lit());
        ctrl.Destroy();
    }
}

TEST_F(RatingCtrlTest, DragOntoAPressedStarAndRepeatedCommitsChangeNothing) {
    Build();
    ctrl.stars[1]->SetStateBits(gfx::GUISTATE_PRESSED, 0);
    DragTo(0.4f);
    EXPECT_TRUE(host.ratings.empty()) << "the tap in progress decides";
    EXPECT_EQ(0, Lit());
    ctrl.stars[1]->ClearStateBits(gfx::GUISTATE_PRESSED, 0);
    ctrl.SetRating(3, true, false);
    ctrl.SetRating(3, true, false);
    EXPECT_EQ(1u, host.ratings.size()) << "the same rating commits once";
    ctrl.SetRating(6, true, false);
    EXPECT_EQ(3, Lit()) << "above 5 is ignored";
    EXPECT_EQ(1u, host.ratings.size());
}

TEST_F(RatingCtrlTest, EveryListedTrackGetsTheRating) {
    Build({11, 12, 13});
    ctrl.SetRating(4, true, false);
    const std::vector<std::pair<int64_t, int32_t>> expected = {{11, 4}, {12, 4}, {13, 4}};
    EXPECT_EQ(expected, host.ratings);
    EXPECT_EQ(0, host.currentAsked) << "none for the current track";
}

TEST_F(RatingCtrlTest, LitStarsDrawBright) {
    Build({}, 2);
    const gfxt::Pixels px = Draw();
    const std::string png = gfxt::SaveFrame(px);
    const uint8_t lit[3] = {218, 222, 243};  // the white star tinted with "button_fg"
    const uint8_t dark[3] = {54, 55, 61};    // the grey star tinted alike
    // Stars at x 10 + 48 i, y 100, 32 x 32 pixels.
    for (int i = 0; i < 5; ++i) {
        const int x = 10 + 48 * i;
        const int n_lit = gfxt::CountNear(px, x + 2, 102, x + 30, 130, lit, 12);
        const int n_dark = gfxt::CountNear(px, x + 2, 102, x + 30, 130, dark, 12);
        EXPECT_EQ(i < 2 ? 28 * 28 : 0, n_lit) << "star " << i << " " << png;
        EXPECT_EQ(i < 2 ? 0 : 28 * 28, n_dark) << "star " << i << " " << png;
    }
    std::printf("rating frame: %s\n", png.c_str());
}

// A theme's "button_fg" tints the stars (a light theme's dark buttons stay
// readable), and the built-in colour comes back with the theme's defaults.
TEST_F(RatingCtrlTest, LitStarsTakeTheThemesButtonColour) {
    auto* theme = new CUITheme;
    util::SetGlobalService(util::kServiceThemes, theme);
    const float green[4] = {0, 1, 0, 1};
    std::copy(green, green + 4, theme->colourTable[kThemeButtonFg]);
    Build({}, 2);
    const gfxt::Pixels px = Draw();
    const uint8_t lit[3] = {0, 255, 0};
    EXPECT_EQ(28 * 28, gfxt::CountNear(px, 12, 102, 40, 130, lit, 12)) << gfxt::SaveFrame(px);
    util::SetGlobalService(util::kServiceThemes, nullptr);
}

TEST_F(RatingCtrlTest, StaticStarsOfTheBrowserRows) {
    gfx::IRenderableGroup* group = Parent(400, 60);
    const float at[2] = {5, 10};
    ASSERT_TRUE(AddRatingStars(group, 0, at, 3));
    ASSERT_EQ(5u, group->GetCount());
    int i = 0;
    for (uint32_t more = group->First(); more != 0; more = group->Next(), ++i) {
        gfx::IRenderable* star = group->Current();
        EXPECT_FLOAT_EQ(5 + 64.0f * i, star->GetPosition()->x);
        EXPECT_FLOAT_EQ(10, star->GetPosition()->y);
    }
    util::SetPlayerDevice(nullptr);
    EXPECT_FALSE(AddRatingStars(group, 0, at, 3)) << "no device, no images";
}

}  // namespace
}  // namespace ovix::mp::ui
