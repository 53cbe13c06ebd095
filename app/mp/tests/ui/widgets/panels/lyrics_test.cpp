// The lyrics view on a real GUI manager with a player stand-in: its rows and
// time labels, the current line following the playback position, the seek
// buttons, the offset from the slider and typed into its value (both re-time
// the rows on the next frame and are kept when the view goes; a negative one
// is forgotten), untimed lyrics, the close on a track change, and that a
// closed view leaves no object behind.
#include "ui/widgets/panels/lyrics.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/slider.h"
#include "ui/widgets/controls/list_dialog_makers.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct LyricsHost : testing::FakeHost {
    int64_t GetPlaybackPositionMs() override { return position; }
    void SeekToMs(int64_t ms) override { seeks.push_back(ms); }
    bool LyricsTimestamps() override { return stamps; }
    bool LyricsWakeLock() override { return wake; }
    void SetLyricsWakeReason(bool on) override { wakeReason = on; }
    void ShowMainPanel() override { ++mainPanels; }
    int64_t GetLyricsOffset(uint64_t id) override {
        auto it = stored.find(id);
        return it != stored.end() ? it->second : 0;
    }
    void StoreLyricsOffset(uint64_t id, int64_t offset) override { stored[id] = offset; }
    void ForgetLyricsOffset(uint64_t id) override {
        stored.erase(id);
        ++forgotten;
    }
    int64_t position = 0;
    std::vector<int64_t> seeks;
    bool stamps = true, wake = true, wakeReason = false;
    int mainPanels = 0, forgotten = 0;
    std::map<uint64_t, int64_t> stored;
};

// A list of one lyrics for track 77 (the host's current track).
SLyricsList* MakeList(bool timed, const std::vector<std::pair<int64_t, std::u16string>>& lines) {
    auto* lyrics = new CLyrics();
    lyrics->id = 4242;
    lyrics->title = u"Song";
    lyrics->timed = timed;
    for (const auto& [time, text] : lines) lyrics->lines[time].text = text;
    auto* list = new SLyricsList();
    list->trackId = 77;
    list->entries.emplace_back(lyrics);
    return list;
}

class LyricsTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&player);
        const uint8_t grey[4] = {64, 64, 64, 255};
        for (const char* name : {"button_sq_off.png", "button_sq_on.png", "button_sq_sel.png",
                                 "button_flat_play_on.png", "button_flat_pause_on.png",
                                 "button_flat_next_off.png", "button_flat_next_on.png"})
            testing::WriteFlatPng(folder + "/" + name, 96, 96, grey);
        InstallListDialogMakers();
        StartClock(100000);
    }
    void TearDown() override {
        RemoveListDialogMakers();
        WidgetTest::TearDown();
    }
    LyricsWidget* Open(SLyricsList* list) {
        auto* w = dynamic_cast<LyricsWidget*>(ShowDialog(new LyricsWidget(nullptr, list)));
        list->Release();  // the view holds its own reference
        return w;
    }
    void Frame() { WidgetTest::Frame(66); }
    std::vector<int64_t> Times(LyricsWidget* w) {
        std::vector<int64_t> t;
        for (const auto& r : w->Rows()) t.push_back(r->time);
        return t;
    }
    LyricsHost player;
};

const std::vector<std::pair<int64_t, std::u16string>> kFour = {
    {10000, u"one"}, {20000, u"two"}, {30000, u""}, {40000, u"four"}};

TEST_F(LyricsTest, TimedRowsFollowThePlaybackPosition) {
    LyricsWidget* w = Open(MakeList(true, kFour));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w->GetWindow(), gui->FindWindow("LYRICS-WDG"));
    ASSERT_EQ(4u, w->Rows().size());
    EXPECT_EQ((std::vector<int64_t>{10000, 20000, 30000, 40000}), Times(w));
    ASSERT_NE(nullptr, w->Rows()[0]->timeLabel);
    EXPECT_EQ(u"00:00:10.000", TextOf(w->Rows()[0]->timeLabel));
    EXPECT_TRUE(w->Rows()[0]->timeLabel->IsVisible());
    EXPECT_NE(nullptr, w->PlayButton()) << "timed lyrics get the play/pause button";
    // It stands in the bar's middle slot, between cancel and the offset's
    // button, not in a corner over cancel.
    ASSERT_EQ(3u, w->BarItems().size());
    EXPECT_EQ(w->PlayButton(), w->BarItems()[1]);
    const auto x = [&](size_t i) { return w->BarItems()[i]->GetPosition()->x; };
    EXPECT_LT(x(0), x(1));
    EXPECT_LT(x(1), x(2));
    EXPECT_TRUE(player.wakeReason) << "\"LyricsWakeLock\" on";
    const struct {
        int64_t at;
        int32_t line;
    } steps[] = {{5000, 0}, {18000, 0}, {19200, 1}, {29500, 2}, {45000, 3}, {21500, 2}, {20800, 1}};
    for (const auto& s : steps) {
        player.position = s.at;
        Frame();
        EXPECT_EQ(s.line, w->Data()->currentLine) << s.at;
    }
    // A seek elsewhere: the view starts over from the first line, then
    // follows the new position.
    w->FollowPosition(true);
    EXPECT_EQ(0, w->Data()->currentLine);
    player.position = 31000;
    w->FollowPosition(false);
    EXPECT_EQ(2, w->Data()->currentLine);
    // A seek button plays from its line.
    gfx::IGUIButton* seek = w->Rows()[2]->seek;
    ASSERT_NE(nullptr, seek);
    LyricsWidget::OnSeekButton(1, seek);
    EXPECT_EQ(std::vector<int64_t>{30000}, player.seeks);
    w->Destroy();
    Frame();
    EXPECT_FALSE(player.wakeReason) << "the wake reason goes with the view";
    EXPECT_EQ(1, player.mainPanels);
    EXPECT_TRUE(player.stored.empty()) << "an unchanged offset is not written";
}

TEST_F(LyricsTest, TimeLabelsNeedTheSettingAndATimeFromZero) {
    player.stamps = false;
    LyricsWidget* w = Open(MakeList(true, kFour));
    ASSERT_NE(nullptr, w);
    for (const auto& r : w->Rows()) {
        EXPECT_FALSE(r->timeLabel->IsVisible());
        EXPECT_FALSE(r->seek->IsVisible());
    }
    w->Destroy();
    Frame();
    // An offset larger than a line's time hides that line's label.
    player.stamps = true;
    player.stored[4242] = 15000;
    w = Open(MakeList(true, kFour));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int64_t>{-5000, 5000, 15000, 25000}), Times(w)) << "the stored offset";
    EXPECT_FALSE(w->Rows()[0]->timeLabel->IsVisible());
    EXPECT_TRUE(w->Rows()[1]->timeLabel->IsVisible());
    EXPECT_EQ(u"00:00:05.000", TextOf(w->Rows()[1]->timeLabel));
    w->Destroy();
    Frame();
}

TEST_F(LyricsTest, OffsetFromTheSliderOrTypedRetimesOnTheNextFrame) {
    struct Case {
        const char* what;
        bool typed;
        int32_t step;
        const char16_t* text;
        int64_t offset;
        bool kept;
    } cases[] = {
        {"slider", false, 5000, nullptr, 15000, true},
        {"typed", true, 0, u"2500", 2500, true},
        {"typed negative", true, 0, u"-5", -5, false},
    };
    for (const Case& c : cases) {
        player.stored.clear();
        player.forgotten = 0;
        LyricsWidget* w = Open(MakeList(true, kFour));
        ASSERT_NE(nullptr, w) << c.what;
        ASSERT_NE(nullptr, w->OffsetPanel());
        EXPECT_FALSE(w->OffsetPanel()->IsVisible()) << "hidden until its button";
        if (c.typed) {
            gfx::IGUITextLabel* label = w->OffsetLabel();
            ASSERT_NE(nullptr, label);
            auto* ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(label->GetUserData());
            if (ud == nullptr && label->GetParent() != nullptr)
                ud =
                    dynamic_cast<IDialogWindow::SLabelEditorUD*>(label->GetParent()->GetUserData());
            ASSERT_NE(nullptr, ud) << c.what;
            OnLabelEdited(c.text, ud);
        } else {
            ASSERT_NE(nullptr, w->OffsetSlider());
            LyricsWidget::OnOffsetSlider(c.step, w->OffsetSlider());
        }
        EXPECT_EQ(10000, w->Rows()[0]->time) << c.what << ": not at once";
        Frame();
        EXPECT_EQ(10000 - c.offset, w->Rows()[0]->time) << c.what << ": on the next frame";
        EXPECT_TRUE(w->Data()->offsetChanged) << c.what;
        w->Destroy();
        Frame();
        if (c.kept) {
            EXPECT_EQ(c.offset, player.stored[4242]) << c.what;
        } else {
            EXPECT_TRUE(player.stored.empty()) << c.what;
            EXPECT_EQ(1, player.forgotten) << c.what << ": a negative offset is forgotten";
        }
    }
}

TEST_F(LyricsTest, UntimedLyricsAndATrackChange) {
    LyricsWidget* w = Open(MakeList(false, {{1, u"plain"}, {2, u"text"}}));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, w->PlayButton());
    EXPECT_EQ(nullptr, w->OffsetPanel());
    for (const auto& r : w->Rows()) {
        EXPECT_EQ(nullptr, r->timeLabel);
        EXPECT_EQ(nullptr, r->seek);
    }
    player.position = 50000;
    Frame();
    EXPECT_EQ(0, w->Data()->currentLine) << "no highlighting on ticks";
    // The track changes: the view closes on the next tick.
    player.currentTrack = 78;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(nullptr, gui->FindWindow("LYRICS-WDG"));
    EXPECT_EQ(1, player.mainPanels);
}

// Timed lyrics put the play/pause button in the place of the bar's square
// button: opened and closed again, the view leaves no object behind.
TEST_F(LyricsTest, AClosedTimedViewLetsItsObjectsGo) {
    const auto live = [] { return gfx::Registry()->objects.container().size(); };
    const auto openAndClose = [&] {
        LyricsWidget* w = Open(MakeList(true, kFour));
        ASSERT_NE(nullptr, w);
        ASSERT_NE(nullptr, w->PlayButton());
        Frame();
        w->Destroy();
        Frame();
    };
    // The first view loads the pictures every later one shares.
    openAndClose();
    const std::size_t before = live();
    for (int i = 0; i < 3; ++i) openAndClose();
    EXPECT_EQ(live(), before);
}

TEST_F(LyricsTest, NoLyricsNoView) {
    auto* list = new SLyricsList();
    list->trackId = 77;
    EXPECT_EQ(nullptr, ShowDialog(new LyricsWidget(nullptr, list)));
    list->Release();
}

}  // namespace
}  // namespace ovix::mp::ui
