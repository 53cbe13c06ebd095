// The playing-now card on a real GUI manager: its three lines, one
// "WIDGET_INFO_PENDING" for a whole refresh and "WIDGET_INFO_UPDATED" on the
// second tick after the last change, sleep minutes that change nothing when
// they stay, no timer box without a timer, the portrait card on a landscape
// screen, the art it owns, and the tap that closes it with
// "WIDGET_INFO_DELETED".
#include "ui/widgets/panels/playing_now.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct CardHost : public testing::FakeHost {
    std::string GetTitleLine() override { return "Night Drive"; }
    std::string GetAlbumText() override { return "Neon Roads"; }
    std::string GetArtistText() override { return "The Avenues"; }
    void PostPlatformMessage(const char* name) override { messages.push_back(name); }
    bool HasSleepTimer() override { return timer; }
    int32_t GetSleepTimerLeftMs() override { return 600000; }
    int32_t GetSleepMinutes() override { return minutes; }
    bool HoldsAlbumArt() override { return holdsArt; }
    void ReloadAlbumArt() override { ++reloads; }
    void SetAlbumArtAreaSize(float w, float h) override { area = {w, h}; }
    void ResetAlbumArtArea() override { ++areaResets; }
    gfx::IRenderableGroup* GetMainScreenLayer(const char*) override { return hook; }
    void Subscribe(void*, const char* type, EventCallback) override { subscribed.push_back(type); }

    std::vector<std::string> messages, subscribed;
    bool timer = false, holdsArt = true;
    int32_t minutes = 10;
    int reloads = 0, areaResets = 0;
    std::pair<float, float> area{0, 0};
    gfx::IRenderableGroup* hook = nullptr;
};

class PlayingNowCard : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t white[4] = {255, 255, 255, 255};
        testing::WriteFlatPng(folder + "/icon_timer.png", 96, 96, white);
        card.hook = Parent(480, 800);
        SetWidgetHost(&card);
        StartClock(100000);
    }
    PlayingNowInfoWidget* Open() {
        return dynamic_cast<PlayingNowInfoWidget*>(PlayingNowInfoWidget::Show());
    }
    // One tick of the card's window, as the GUI manager delivers it.
    static void Tick(PlayingNowInfoWidget* w) {
        gfx::SGUIWindowEvent e = {};
        e.window = w->GetWindow();
        e.type = 1;
        e.time = now;
        e.arg = 16;
        w->OnWindowEvent(&e);
    }
    int Count(const char* name) const {
        return static_cast<int>(std::count(card.messages.begin(), card.messages.end(), name));
    }

    CardHost card;
};

TEST_F(PlayingNowCard, ARefreshSendsOnePendingAndTheUpdateFollowsTwoTicksLater) {
    PlayingNowInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, card.GetPlayingNowWidget());
    EXPECT_EQ(w, PlayingNowInfoWidget::Show()) << "the open card";
    EXPECT_EQ(u"Night Drive", TextOf(w->TrackLabel()));
    EXPECT_EQ(u"Neon Roads", TextOf(w->AlbumLabel()));
    EXPECT_EQ(u"The Avenues", TextOf(w->ArtistLabel()));
    EXPECT_EQ("FreeSansBold20", FontOf(w->TrackLabel()));
    // The opening's first texts, then the batched refresh: two pendings.
    EXPECT_EQ(
        (std::vector<std::string>{PlayingNowInfoWidget::kPending, PlayingNowInfoWidget::kPending}),
        card.messages);
    EXPECT_EQ(1, card.reloads) << "the art is loaded again for the card";
    EXPECT_EQ(480, card.area.first);
    EXPECT_EQ(800, card.area.second);
    EXPECT_EQ(std::vector<std::string>{"DEVENT_TYPE__UPDATE_TAGS"}, card.subscribed);
    card.messages.clear();
    // Drawn: the first tick counts, the second sends the update.
    Tick(w);
    EXPECT_TRUE(card.messages.empty());
    Tick(w);
    EXPECT_EQ(std::vector<std::string>{PlayingNowInfoWidget::kUpdated}, card.messages);
    Frame(16);
    Frame(16);
    EXPECT_EQ(1, Count(PlayingNowInfoWidget::kUpdated)) << "nothing more without a change";

    // New art: pending again, the card owns and places it.
    card.messages.clear();
    gfx::IRectangle* art = new gfx::CRectangle();
    w->SetAlbumArt(art);
    EXPECT_EQ(art, w->Art());
    EXPECT_EQ(w->GetClientLayer(), art->GetParent());
    EXPECT_FLOAT_EQ(230, art->GetPosition()->y);
    EXPECT_EQ(1, Count(PlayingNowInfoWidget::kPending));
    Tick(w);
    EXPECT_EQ(0, Count(PlayingNowInfoWidget::kUpdated));
    Tick(w);
    EXPECT_EQ(1, Count(PlayingNowInfoWidget::kUpdated));

    // A tap closes it; its going is told too.
    gfx::SGUIEvent tap = {};
    tap.flags = gfx::GUIEVENT_PRESS;
    EXPECT_EQ(1u, PlayingNowInfoWidget::OnTouch(&tap, w->GetWindow()->GetRoot()).code);
    for (int i = 0; i < 5 && card.GetPlayingNowWidget() != nullptr; ++i) Frame(16);
    EXPECT_EQ(nullptr, card.GetPlayingNowWidget());
    EXPECT_EQ(PlayingNowInfoWidget::kDeleted, card.messages.back());
    EXPECT_EQ(1, card.areaResets);
}

TEST_F(PlayingNowCard, SleepMinutesShowOnlyWithATimerAndOnlyWhenTheyChange) {
    // Without a timer: no label, and minutes do nothing.
    PlayingNowInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, w->SleepLabel());
    EXPECT_EQ(nullptr, w->GetClientLayer()->FindByName("Ico[WAKE-ICON]"));
    card.messages.clear();
    w->SetSleepMinutes(5);
    EXPECT_TRUE(card.messages.empty());
    w->Close(true);
    for (int i = 0; i < 5 && card.GetPlayingNowWidget() != nullptr; ++i) Frame(16);

    card.timer = true;
    w = Open();
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->SleepLabel());
    EXPECT_EQ("DigitalExpUpright56", FontOf(w->SleepLabel()));
    EXPECT_NE(nullptr, w->GetClientLayer()->FindByName("Ico[WAKE-ICON]"));
    EXPECT_EQ(u"10", TextOf(w->SleepLabel())) << "the refresh's minutes";
    card.messages.clear();
    w->SetSleepMinutes(10);
    EXPECT_TRUE(card.messages.empty()) << "the same minutes: nothing sent";
    w->SetSleepMinutes(9);
    EXPECT_EQ(u"9", TextOf(w->SleepLabel()));
    EXPECT_EQ(std::vector<std::string>{PlayingNowInfoWidget::kPending}, card.messages);
    w->Close(true);
    for (int i = 0; i < 5 && card.GetPlayingNowWidget() != nullptr; ++i) Frame(16);
}

TEST_F(PlayingNowCard, ACardThatMakesWayLeavesTheHookToTheNewOne) {
    PlayingNowInfoWidget* old = Open();
    ASSERT_NE(nullptr, old);
    // The player's renewal: the old card closes, a new one opens at once.
    old->OnBack(true);
    card.SetPlayingNowWidget(nullptr);
    PlayingNowInfoWidget* fresh = Open();
    ASSERT_NE(nullptr, fresh);
    ASSERT_NE(old, fresh);
    card.hook->SetBoxes(0, 0, 123, 456);  // as the new card left it
    for (int i = 0; i < 5; ++i) Frame(16);
    EXPECT_EQ(fresh, card.GetPlayingNowWidget());
    EXPECT_FLOAT_EQ(456, card.hook->boundingBox[3]) << "the old card's going keeps the box";
    EXPECT_EQ(0, card.areaResets);
    EXPECT_EQ(1, Count(PlayingNowInfoWidget::kDeleted));
    fresh->Close(true);
    for (int i = 0; i < 5 && card.GetPlayingNowWidget() != nullptr; ++i) Frame(16);
    EXPECT_EQ(1, card.areaResets);
    EXPECT_FLOAT_EQ(800, card.hook->boundingBox[3]);
}

TEST_F(PlayingNowCard, OnALandscapeScreenTheCardStaysPortrait) {
    SetTestScreen(800, 480);
    ovix::gfx::UpdateDisplayMetrics(800, 480, false);
    ASSERT_TRUE(CurrentDialogLayout().wide);
    PlayingNowInfoWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(480, card.area.first);
    EXPECT_EQ(800, card.area.second);
    EXPECT_FLOAT_EQ(800, card.hook->boundingBox[3]) << "the hook takes the card's box";
    EXPECT_FLOAT_EQ(-320, w->GetClientLayer()->GetPosition()->y);
    // The band's lines at the wide layout's scale.
    EXPECT_FLOAT_EQ(800 - 30 * 0.81f, w->TrackLabel()->GetPosition()->y);
    EXPECT_FLOAT_EQ(0.81f, w->TrackLabel()->GetScale()->y);
    w->Close(true);
    for (int i = 0; i < 5 && card.GetPlayingNowWidget() != nullptr; ++i) Frame(16);
    EXPECT_FLOAT_EQ(480, card.hook->boundingBox[3]) << "and gives the screen's back";
}

}  // namespace
}  // namespace ovix::mp::ui
