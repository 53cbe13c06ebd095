// The play controls on a real GUI manager, driven by touches on their
// buttons: each button's command (and a long press on next or previous,
// whose release ends the seek once), the transport row for what plays, the
// time texts of each time mode, the bitrate window, and the panel's slide in,
// out and its auto-hide after more than 5000 ms.
#include "ui/widgets/panels/play_ctrl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"
#include "util/output_format.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

using Command = std::array<int32_t, 3>;

struct PlayHost : testing::FakeHost {
    SPlayCtrlFacts GetPlayCtrlFacts() override { return facts; }
    // Commands are only recorded, in order, as {id, a, b}. None is carried out, so `facts` doesn't
    // change after one and a test has to set the resulting state itself.
    void QueueCommand(int32_t id, int32_t a, int32_t b) override { commands.push_back({id, a, b}); }
    // The attempt is counted even when it fails. On success `hasListOrTrack` turns true at once,
    // so a touch on play can go on to post its command: the all-songs case expects one attempt and
    // then {1, 1, 0}.
    bool OpenAllSongs() override {
        ++allSongs;
        if (allSongsOpens) facts.hasListOrTrack = true;
        return allSongsOpens;
    }
    void SetFormatPanelMode(int32_t mode) override { facts.trackFmt = mode; }
    // The slot holds one panel and its slider, and whatever is passed replaces the old pair, null
    // included. With two panels open the later one therefore has the slot. The pointers are
    // borrowed, not owned.
    void SetPlayControls(IDialogWindow* widget, gfx::IGUISlider* s) override {
        controls = widget;
        slider = s;
    }
    IDialogWindow* GetPlayControls() override { return controls; }
    // Keeps a balance rather than a total: 1 while one panel's button is registered, 0 once each
    // registration has been matched by a removal.
    void RegisterPlayButton(gfx::IGUIItem* button, bool add) override {
        registered += add ? 1 : -1;
    }
    void OnPlayControlsOpened() override { ++opened; }
    void OnPlayControlsClosed() override { ++closed; }
    gfx::IRenderableGroup* GetDisplayLayer(bool) override { return parent; }
    // Closes the loop of the auto-hide: the panel notices that it has been idle, asks the host,
    // and the host sends OnBack(true) back to whichever panel is in the slot. Without that call
    // the panel would ask but never start to slide out.
    void AutoHidePlayControls() override {
        ++autoHides;
        if (controls != nullptr) controls->OnBack(true);
    }
    void ShowBrowserAtCurrent() override { ++browser; }
    void ToggleTrackCategory() override { ++category; }
    bool OpenPlaybackModeSetup() override {
        ++modeSetups;
        return true;
    }
    bool OpenRecordingSetup() override {
        ++recordSetups;
        return true;
    }
    void ShowSongManagement() override { ++songDialogs; }
    // Stores the delay but starts no timer, so a hold in these tests never opens a dialog. Only
    // the posting and the cancelling can be checked.
    void PostTrackPositionHold(int32_t delayMs) override { holds.push_back(delayMs); }
    void CancelTrackPositionHold() override { ++holdCancels; }
    void SetLargeTimerLabel(bool on) override { facts.largeTimerLabel = on; }
    // A rate of 0 means that there is no format to report. `out` is written in either case, so the
    // return value decides whether it counts.
    bool GetOutputFormat(util::SOutputFormat& out) override {
        out = outputFormat;
        return out.rate != 0;
    }

    SPlayCtrlFacts facts;
    util::SOutputFormat outputFormat;
    std::vector<Command> commands;
    bool allSongsOpens = false;
    int allSongs = 0, registered = 0, opened = 0, closed = 0, autoHides = 0;
    int browser = 0, category = 0, modeSetups = 0, recordSetups = 0, songDialogs = 0;
    std::vector<int32_t> holds;
    int holdCancels = 0;
    IDialogWindow* controls = nullptr;
    gfx::IGUISlider* slider = nullptr;
    gfx::IRenderableGroup* parent = nullptr;
};

class PlayCtrlTest : public testing::WidgetTest {
protected:
    // The base fixture comes first, and the panel's host is put in place last, when its parent
    // layer and time texts are ready. Each test gets a new fixture, so facts a test doesn't set
    // keep their defaults.
    void SetUp() override {
        WidgetTest::SetUp();
        // Every picture the panel loads, as flat squares (a missing one would
        // leave a button without faces, not without its actions).
        const uint8_t white[4] = {255, 255, 255, 255};
        for (const char* name : {"back_playctrl.png",
                                 "button_flat_play_on.png",
                                 "button_flat_pause_on.png",
                                 "button_flat_record_on.png",
                                 "button_flat_prev_group_off.png",
                                 "button_flat_prev_group_on.png",
                                 "button_flat_next_group_off.png",
                                 "button_flat_next_group_on.png",
                                 "button_flat_stop_small_off.png",
                                 "button_flat_stop_small_on.png",
                                 "button_flat_record_small_off.png",
                                 "button_flat_record_small_on.png",
                                 "button_flat_play_small_off.png",
                                 "button_flat_play_small_on.png",
                                 "button_flat_settings.png",
                                 "button_flat_more.png",
                                 "button_flat_loop.png",
                                 "button_flat_loop_ab.png",
                                 "button_flat_loop_ab_begin.png",
                                 "icon_song.png",
                                 "icon_album.png"})
            testing::WriteFlatPng(folder + "/" + name, 48, 48, white);
        // The slide test's limit of 300000 counts from this start value; change both together.
        StartClock(200000);
        play.parent = Parent(480, 800);
        // Three different texts, so that a label showing the wrong one is noticed. They also add
        // up: 01:02 + 03:04 = 04:06.
        play.facts.elapsed = "01:02";
        play.facts.remaining = "03:04";
        play.facts.total = "04:06";
        SetWidgetHost(&play);
    }
    void TearDown() override {
        // `play` is destroyed with this fixture, before the base class's members, so the base
        // fixture's own host goes back in before its TearDown runs.
        SetWidgetHost(&host);
        WidgetTest::TearDown();
    }
    PlayCtrlWidget* Open() { return Created(new PlayCtrlWidget(false)); }
    // A touch on the button's middle held `holdMs`; a hold of the long-press
    // time lets the button's own timer fire its click before the release.
    void Tap(gfx::IGUIButton* button, uint32_t holdMs) {
        TouchButton(button, holdMs, PlayCtrlWidget::kLongPressMs);
    }
    // Height of the panel against its resting place: 0 is at rest, negative is below it, so y
    // grows upwards.
    static float RootY(PlayCtrlWidget* w) { return w->GetWindow()->GetRoot()->GetPosition()->y; }

    PlayHost play;
};

// Each case sets the facts, opens a new panel, makes one touch and compares the whole queue, so an
// extra command fails as surely as a missing one.
TEST_F(PlayCtrlTest, EachButtonPostsItsCommand) {
    // These values index `target` in the loop below; a new button has to take the same place in
    // both.
    enum Which { kPlay, kStop, kPrev, kNext, kLoop, kRecPause, kRecPlay };
    struct Case {
        const char* name;
        Which button;
        uint32_t holdMs;
        int32_t playValue;   // the play button's value before the touch
        bool hasSomething;   // a list or track to play
        bool allSongsOpens;  // what opening the all-songs list gives
        // Expected queue in order. For a held next or previous the first entry comes from the hold
        // and the second from the release. Rewind starts with id 20 but ends with {19, 0, 0}, the
        // same end as fast forward.
        std::vector<Command> commands;
        int allSongs;
    } cases[] = {
        {"play", kPlay, 100, 0, true, false, {{1, 1, 0}}, 0},
        {"play without a list opens all songs", kPlay, 100, 0, false, true, {{1, 1, 0}}, 1},
        {"play with nothing to play", kPlay, 100, 0, false, false, {}, 1},
        {"pause", kPlay, 100, 1, true, false, {{0, 1, 0}}, 0},
        {"pause held: no fade-out", kPlay, 1000, 1, true, false, {{0, 3, 0}}, 0},
        {"stop", kStop, 100, 0, true, false, {{0, 3, 0}}, 0},
        {"next", kNext, 100, 0, true, false, {{2, 0, 0}}, 0},
        {"previous", kPrev, 100, 0, true, false, {{3, 0, 0}}, 0},
        {"next without a list", kNext, 100, 0, false, false, {}, 1},
        {"next held: fast forward, then its end",
         kNext,
         1000,
         0,
         true,
         false,
         {{19, 1, 0}, {19, 0, 0}},
         0},
        {"previous held: rewind, then its end",
         kPrev,
         1000,
         0,
         true,
         false,
         {{20, 1, 0}, {19, 0, 0}},
         0},
        {"loop", kLoop, 100, 0, true, false, {{38, 1, 0}}, 0},
        {"loop held opens the mode dialog", kLoop, 1000, 0, true, false, {}, 0},
        {"record/pause without a recorder", kRecPause, 100, 0, true, false, {}, 0},
        {"record/play without a recorder", kRecPlay, 100, 0, true, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Open(), because the panel builds its row from the facts: without a loaded
        // track the play, stop, previous and next buttons are hidden.
        play.facts.hasListOrTrack = c.hasSomething;
        play.facts.trackLoaded = true;
        play.facts.loopButton = true;
        play.allSongsOpens = c.allSongsOpens;
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        w->PlayButton()->SetValue(c.playValue, 0);
        // Emptied after the panel is open and the play value is set, so that only the touch can
        // add to the queue.
        play.commands.clear();
        play.allSongs = 0;
        // Read before the touch, for the held case: a long press on loop opens the dialog and must
        // not also switch the button.
        const int loopValue = w->LoopButton()->GetValue();
        gfx::IGUIButton* target[] = {w->PlayButton(),   w->StopButton(), w->PrevButton(),
                                     w->NextButton(),   w->LoopButton(), w->RecPauseButton(),
                                     w->RecPlayButton()};
        Tap(target[c.button], c.holdMs);
        EXPECT_EQ(c.commands, play.commands);
        EXPECT_EQ(c.allSongs, play.allSongs);
        // `modeSetups` is not reset between cases. The 1 holds because a single case holds the
        // loop button; a second such case would need a reset.
        if (c.button == kLoop && c.holdMs >= 1000) {
            EXPECT_EQ(1, play.modeSetups);
            EXPECT_EQ(loopValue, w->LoopButton()->GetValue()) << "the state stays as it was";
        }
        EXPECT_FALSE(w->IsSeeking());
        // Later state changes of the button do not end the seek again.
        play.commands.clear();
        // Turns 0 into 1 and 1 into 0. The queue was emptied just before, so a second {19, 0, 0}
        // after a held next or previous would show up here.
        target[c.button]->SetValue(1 - target[c.button]->GetValue(), 1);
        EXPECT_TRUE(play.commands.empty());
        w->Destroy();
        Frame(16);
    }
}

// The first block relies on the default facts, with no track loaded, so it has to run before the
// second one sets `trackLoaded`.
TEST_F(PlayCtrlTest, TheTransportRowFollowsWhatPlays) {
    // Column i of n across the 480-unit client layer, for an item of width w.
    auto column = [](float w, int i, int n) { return i * (480.0f / n) + (480.0f / n - w) / 2; };
    {
        SCOPED_TRACE("nothing loaded");
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        EXPECT_TRUE(w->RecPauseButton()->IsVisible()) << "only the centre button remains";
        EXPECT_EQ(0, w->RecPauseButton()->GetValue()) << "showing record";
        for (gfx::IGUIButton* b : {w->PlayButton(), w->PrevButton(), w->NextButton(),
                                   w->StopButton(), w->RecPlayButton()})
            EXPECT_FALSE(b->IsVisible()) << b->GetName();
        EXPECT_FALSE(w->Slider()->IsVisible());
        EXPECT_FALSE(w->TimeLeftLabel()->IsVisible());
        w->Destroy();
        Frame(16);
    }
    {
        SCOPED_TRACE("a track loaded");
        play.facts.trackLoaded = true;
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        for (gfx::IGUIButton* b : {w->PlayButton(), w->PrevButton(), w->NextButton(),
                                   w->StopButton(), w->RecPlayButton()})
            EXPECT_TRUE(b->IsVisible()) << b->GetName();
        EXPECT_FALSE(w->RecPauseButton()->IsVisible());
        // The row is laid out in nine columns of 480 / 9 = 53.33 units. An item 48 wide in column
        // 4 starts at 213.33 + 2.67 = 216, so its middle is at 240, the centre of the layer.
        // Columns 2 and 6 lie evenly on either side.
        const struct {
            gfx::IGUIButton* b;
            int column;
        } row[] = {{w->StopButton(), 2}, {w->PlayButton(), 4}, {w->RecPlayButton(), 6}};
        for (const auto& r : row)
            EXPECT_NEAR(column(WidthInUnits(r.b), r.column, 9), r.b->GetPosition()->x, 0.01f)
                << r.b->GetName();
        EXPECT_FLOAT_EQ(115, w->PlayButton()->GetPosition()->y);
        EXPECT_TRUE(w->Slider()->IsVisible());
        EXPECT_TRUE(w->TimeLeftLabel()->IsVisible());
        w->Destroy();
        Frame(16);
    }
}

// Mode 0 shows elapsed and remaining, mode 1 swaps them, mode 2 shows elapsed and total. In the
// last case the right text is still filled in as for mode 0, although its label is hidden.
TEST_F(PlayCtrlTest, TheTimeLabelsShowTheTimeModesTexts) {
    struct Case {
        int32_t mode;
        bool streamWithoutLength;
        const char* left;
        const char* right;
    } cases[] = {
        {0, false, "01:02", "03:04"},
        {1, false, "03:04", "01:02"},
        {2, false, "01:02", "04:06"},
        // Without the right label the mode counts as 0.
        {1, true, "01:02", "03:04"},
    };
    play.facts.trackLoaded = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        play.facts.pbTimer = c.mode;
        play.facts.streamWithoutLength = c.streamWithoutLength;
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        EXPECT_STREQ(c.left, w->TimeDoneText());
        EXPECT_STREQ(c.right, w->TimeLeftText());
        // Widens the text character by character, which is right only because the times are plain
        // ASCII.
        EXPECT_EQ(std::u16string(c.left, c.left + std::strlen(c.left)), TextOf(w->TimeDoneLabel()));
        EXPECT_EQ(!c.streamWithoutLength, w->TimeLeftLabel()->IsVisible() != 0);
        w->Destroy();
        Frame(16);
    }
}

TEST_F(PlayCtrlTest, TheBitrateWindowShowsItsMeanSmoothedByTheLastWindow) {
    struct Case {
        const char* name;
        uint32_t startSum, startCount;  // a window already holding readings
        std::vector<uint32_t> readings;
        // As 0 stands for "unchanged" here, a case can't expect a shown rate of 0.
        std::vector<uint32_t> shown;  // after each reading; 0: unchanged
    } cases[] = {
        {"a steady rate shows once", 0, 0, {128, 128, 128}, {128, 0, 0}},
        {"the running mean of the first window",
         0,
         0,
         {100, 200, 300, 400, 500, 600, 700, 800},
         {100, 150, 200, 250, 300, 350, 400, 450}},
        // The ninth reading restarts the window: (1000 + 3600 / 8) / 2.
        {"the ninth reading",
         0,
         0,
         {100, 200, 300, 400, 500, 600, 700, 800, 1000},
         {100, 150, 200, 250, 300, 350, 400, 450, 725}},
        // A window sum past 32 bits restarts the window at the reading.
        {"an overflowing sum", 0xFFFFFFF0u, 1, {0x20}, {0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One object for all readings of a case, since each result depends on those before it. In
        // the second case the third reading gives (100 + 200 + 300) / 3 = 200. A steady 128 is
        // reported once, because the mean then stays the same.
        SBitrateStats s;
        s.windowSum = c.startSum;
        // For the overflow case the sum 0xFFFFFFF0 + 0x20 would wrap to 0x10. A mean taken from
        // that would be far too low, so the window starts again and 0x20 itself is shown.
        s.windowCount = c.startCount;
        for (size_t i = 0; i < c.readings.size(); ++i) {
            uint32_t shown = 0;
            const bool changed = s.Add(c.readings[i], shown);
            EXPECT_EQ(c.shown[i] != 0, changed) << "reading " << i;
            if (changed) {
                EXPECT_EQ(c.shown[i], shown) << "reading " << i;
            }
        }
    }
    SBitrateStats empty;
    // With no window there is nothing to divide by: Add() has to return false and leave its output
    // alone. The 7 put in beforehand would reveal a write.
    empty.windowSize = 0;
    uint32_t shown = 7;
    EXPECT_FALSE(empty.Add(100, shown)) << "a window of 0 shows nothing";
    EXPECT_EQ(7u, shown);
}

// One panel goes through its whole life here, and each phase starts from the state the last one
// left: slide in, rest, auto-hide, turn back on a touch, then the final slide out and close.
TEST_F(PlayCtrlTest, ThePanelSlidesInHidesAfterMoreThan5000MsAndTurnsBackOnATouch) {
    play.facts.trackLoaded = true;
    play.facts.autoHide = true;
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, play.controls);
    EXPECT_EQ(w->Slider(), play.slider);
    EXPECT_EQ(1, play.registered);
    EXPECT_EQ(1, play.opened);
    const int32_t h = w->PanelHeight();
    EXPECT_EQ(250, h);
    EXPECT_FLOAT_EQ(static_cast<float>(-h), RootY(w)) << "it starts below its place";
    EXPECT_FALSE(play.requests.empty()) << "frames while it slides";
    float speed = w->Speed();
    while (w->IsShowing()) {
        const float y = RootY(w);
        Frame(16);
        EXPECT_GE(RootY(w), y);
        EXPECT_GE(w->Speed(), speed) << "the speed grows while showing";
        speed = w->Speed();
        // Stops the loop if the panel never arrives. The clock starts at 200000, so this allows
        // 100 seconds of 16 ms frames.
        ASSERT_LT(now, 300000u);
    }
    EXPECT_FLOAT_EQ(0, RootY(w));
    // The idle time counts from the panel's own last activity, not from the frame in which the
    // loop above ended.
    const uint64_t rested = w->LastActivity();
    // Idle: exactly 5000 ms is not yet more than 5000 ms.
    while (now + 16 < rested + 5000) Frame(16);
    // The loop leaves 1 to 16 ms, and this frame covers exactly the rest. If the clock stands at
    // `rested`, 312 frames make 4992 ms and this one adds 8. The 1 ms frame after it is the first
    // to pass the limit.
    Frame(static_cast<uint32_t>(rested + 5000 - now));
    EXPECT_EQ(0, play.autoHides);
    Frame(1);
    EXPECT_EQ(1, play.autoHides);
    EXPECT_TRUE(w->IsHiding());
    Frame(16);
    const float down = RootY(w);
    EXPECT_LT(down, 0);
    // A touch on a control turns it around at speed 0.5.
    Tap(w->StopButton(), 100);
    EXPECT_TRUE(w->IsShowing());
    EXPECT_FALSE(w->IsHiding());
    EXPECT_FLOAT_EQ(0.5f, w->Speed());
    Frame(16);
    EXPECT_GT(RootY(w), down);
    // Hidden for good: it slides below its place and closes.
    w->OnBack(true);
    // The touch had left the speed at 0.5; hiding for good has to raise it again.
    EXPECT_GE(w->Speed(), 3.0f);
    // Bounded at 200 frames, or 3.2 seconds, so a panel that never closes fails the next check
    // instead of hanging. Once `closed` is 1 the panel is gone and `w` must not be used.
    for (int i = 0; i < 200 && play.closed == 0; ++i) Frame(16);
    EXPECT_EQ(1, play.closed) << "the closed event destroyed the panel";
    // The slot and the button's registration have to be given up as the panel goes, or the host
    // would be left with pointers to a destroyed panel.
    EXPECT_EQ(nullptr, play.controls);
    EXPECT_EQ(0, play.registered);
}

// The same two actions sit on tap and long press, and `tapTitleCtrl` decides which is which. It is
// changed while the panel is open, so the button has to look at it on each touch.
TEST_F(PlayCtrlTest, TheMoreButtonCyclesTheFormatPanelOrOpensTheSongDialog) {
    play.facts.trackLoaded = true;
    play.facts.tapTitleCtrl = true;
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(nullptr, w->FormatPanel());
    // With "TapTitleCtrl" on a tap cycles off -> 1 -> 2 -> 0.
    for (int32_t mode : {1, 2, 0}) {
        Tap(w->MoreButton(), 100);
        // The mode lives in the host, not in the button: each tap reads `trackFmt`, moves on by
        // one and stores it through SetFormatPanelMode(), which is how 2 comes round to 0.
        EXPECT_EQ(mode, play.facts.trackFmt);
        EXPECT_EQ(mode != 0, w->FormatPanel() != nullptr) << mode;
        EXPECT_EQ(mode != 0 ? 1 : 0, w->MoreButton()->GetValue()) << mode;
        if (mode != 0) {
            for (int32_t i = 0; i < 4; ++i) EXPECT_NE(nullptr, w->FormatLabel(i)) << i;
        }
    }
    EXPECT_EQ(0, play.songDialogs);
    // A long press opens the song dialog and leaves the mode.
    Tap(w->MoreButton(), 1000);
    EXPECT_EQ(1, play.songDialogs);
    EXPECT_EQ(0, play.facts.trackFmt);
    // With it off, the other way round.
    play.facts.tapTitleCtrl = false;
    Tap(w->MoreButton(), 100);
    // The count runs on from the long press above, so 2 means that this tap opened the dialog
    // once.
    EXPECT_EQ(2, play.songDialogs);
    Tap(w->MoreButton(), 1000);
    EXPECT_EQ(1, play.facts.trackFmt);
    w->Destroy();
    Frame(16);
}

// In its second mode the format panel shows the output's format as the
// player reports it: the significant bits where the container has more, the
// rate, the channel layout and the DSD rate's name for a one-bit output.
TEST_F(PlayCtrlTest, TheFormatPanelShowsTheOutputFormatThePlayerReports) {
    struct SCase {
        util::SOutputFormat format;
        const char16_t* bits;
        const char16_t* rate;
        const char16_t* channels;
        const char16_t* name;
    };
    // Where significant bits are given they win over the container: 24 in 32 reads "24-bit", while
    // 0 falls back on the container's width. The one-bit rate 2822400 is 64 times 44100, hence
    // "DSD64", and is shown in MHz rather than kHz.
    const SCase cases[] = {
        {{0, 2, 32, 24, 96000}, u"24-bit", u"96 kHz", u"STEREO", u"PCM"},
        {{2, 6, 32, 0, 48000}, u"32-bit fp", u"48 kHz", u"5.1", u"PCM"},
        {{0, 1, 16, 0, 44100}, u"16-bit", u"44.1 kHz", u"MONO", u"PCM"},
        {{1, 2, 1, 0, 2822400}, u"1-bit", u"2.8 MHz", u"STEREO", u"DSD64"},
    };
    play.facts.trackLoaded = true;
    // Set before Open(), so the format panel is there from the start without a tap on the "more"
    // button.
    play.facts.trackFmt = 2;
    for (const SCase& c : cases) {
        play.outputFormat = c.format;
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        ASSERT_NE(nullptr, w->FormatPanel());
        EXPECT_EQ(c.bits, TextOf(w->FormatLabel(0)));
        EXPECT_EQ(c.rate, TextOf(w->FormatLabel(1)));
        EXPECT_EQ(c.channels, TextOf(w->FormatLabel(2)));
        EXPECT_EQ(c.name, TextOf(w->FormatLabel(3)));
        w->Destroy();
        Frame(16);
    }
}

TEST_F(PlayCtrlTest, TheLoopButtonIsRebuiltOnlyWhenTheLoopModeChanged) {
    play.facts.loopMode = 0;
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IGUIButton* first = w->LoopButton();
    ASSERT_NE(nullptr, first);
    // Facts are unchanged since Open(), so this call has nothing to rebuild. Keeping the same
    // object matters to callers that still hold its pointer.
    w->CreateLoopModeButton(false);
    EXPECT_EQ(first, w->LoopButton()) << "the same mode again keeps the button";
    play.facts.loopMode = 3;
    play.facts.abStage = 1;
    // The mode went from 0 to 3, so the button is built anew. `first` may now point to a destroyed
    // button and isn't used again.
    w->CreateLoopModeButton(false);
    EXPECT_NE(nullptr, w->LoopButton());
    EXPECT_EQ(3, w->LoopModeBuiltFor());
    EXPECT_EQ(1, w->LoopButton()->GetValue()) << "only A set: on";
    play.facts.abStage = 0;
    // The mode is still 3 and only the A-B stage changed, so the button's value has to follow
    // `abStage`.
    w->UpdateLoopModeButton();
    EXPECT_EQ(0, w->LoopButton()->GetValue());
    w->Destroy();
    Frame(16);
}

TEST_F(PlayCtrlTest, AShortTapOnATimeLabelTogglesItsFontAHoldLeavesItToTheDialog) {
    play.facts.trackLoaded = true;
    play.facts.hasListOrTrack = true;
    struct Case {
        uint32_t holdMs;
        // 999 and 1000 ms lie on either side of the limit: a release at exactly 1000 ms already
        // belongs to the dialog.
        bool toggles;
    } cases[] = {{999, true}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdMs);
        play.holds.clear();
        play.holdCancels = 0;
        play.facts.largeTimerLabel = false;
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        gfx::IGUITextLabel* label = w->TimeDoneLabel();
        EXPECT_EQ("FreeSansBold14", FontOf(label));
        gfx::SGUIEvent down = mp::testing::PointerEvent(pointer, gfx::GUIEVENT_PRESS, now, 20, 20);
        // The handler is called directly with made-up events, so the result doesn't depend on
        // where the label lies on the screen.
        EXPECT_EQ(1u, PlayCtrlWidget::OnTimeLabelTouch(&down, label).code);
        EXPECT_EQ(std::vector<int32_t>{1000}, play.holds) << "the dialog's hold is posted";
        // Only the clock moves and no frame runs, so the handler has to judge the length of the
        // touch by the times of its two events.
        now += c.holdMs;
        gfx::SGUIEvent up = mp::testing::PointerEvent(pointer, gfx::GUIEVENT_RELEASE, now, 20, 20);
        up.target = label->GetId();
        EXPECT_EQ(1u, PlayCtrlWidget::OnTimeLabelTouch(&up, label).code);
        // A short tap must take back the hold posted on the press, or the dialog would still open
        // after the font has changed. A long one leaves it in place.
        EXPECT_EQ(c.toggles ? 1 : 0, play.holdCancels);
        EXPECT_EQ(c.toggles, play.facts.largeTimerLabel);
        EXPECT_EQ(c.toggles ? "FreeSansBold18" : "FreeSansBold14", FontOf(label));
        // Both time labels take the new font together, although only one was touched.
        EXPECT_EQ(FontOf(label), FontOf(w->TimeLeftLabel()));
        w->Destroy();
        Frame(16);
    }
}

TEST_F(PlayCtrlTest, TheSliderMarksTheABLoopOnceAndTheSubRangeWhenItChanges) {
    play.facts.trackLoaded = true;
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    auto* slider = dynamic_cast<gfx::CGUISlider*>(w->Slider());
    ASSERT_NE(nullptr, slider);
    // The marker's span as fractions of the track's length.
    auto span = [slider](float out[2]) {
        gfx::IRenderable* h = slider->GetHighlight();
        // In a lambda this assertion leaves only the lambda, not the test; `out` then keeps its
        // former values and the test goes on.
        ASSERT_NE(nullptr, h);
        gfx::IRenderable* track = slider->GetCaption();
        // Length of the track in the slider's own units: the width of its picture less one, with
        // the slider's scale taken out. Dividing the marker's edges by it gives fractions of the
        // track.
        const float c = (track->boundingBox[2] - 1 - track->boundingBox[0]) / slider->scale.x;
        out[0] = h->boundingBox[0] / c;
        out[1] = h->boundingBox[2] / c;
    };
    SMarkerInputs in;
    // At 1000 samples a second one millisecond is one sample, so dividing a position by 10000
    // gives its fraction: 2500 is 0.25, and 2500 + 5000 is 0.75.
    in.durationMs = 10000;
    in.sampleRate = 1000;  // 10000 samples
    in.abStart = 2500;
    in.abLength = 5000;
    float f[2];
    // The first argument is the loop's stage: 2 with both points set, 1 with only A, 0 without a
    // loop.
    w->UpdateSliderMarkers(2, in);
    span(f);
    EXPECT_NEAR(0.25f, f[0], 1e-4f);
    EXPECT_NEAR(0.75f, f[1], 1e-4f);
    // Set once: a second update in the same stage changes nothing.
    in.abStart = 0;
    w->UpdateSliderMarkers(2, in);
    span(f);
    EXPECT_NEAR(0.25f, f[0], 1e-4f);
    // Only A set: from A to the position, every time.
    in.abStart = 1000;
    in.position = 4000;
    // The end moves with playback, so this stage can't be set once like the full loop: from 1000
    // to the position 4000 gives 0.1 to 0.4.
    w->UpdateSliderMarkers(1, in);
    span(f);
    EXPECT_NEAR(0.1f, f[0], 1e-4f);
    EXPECT_NEAR(0.4f, f[1], 1e-4f);
    // No loop: the sub-range from its start to start + duration + extent.
    in.rangeId = 7;
    in.rangeStart = 1000;
    in.rangeExtent = -5000;
    // The extent is added to the full length and may be negative: 1000 + 10000 - 5000 = 6000, so
    // the marker runs from 0.1 to 0.6.
    w->UpdateSliderMarkers(0, in);
    span(f);
    EXPECT_NEAR(0.1f, f[0], 1e-4f);
    EXPECT_NEAR(0.6f, f[1], 1e-4f);
    EXPECT_EQ(7, w->MarkerCache()[0]);
    // No sub-range: no marker.
    in.rangeStart = 0;
    in.rangeExtent = 0;
    // `rangeId` is still 7 here, so comparing the id alone would keep the old marker. Start and
    // extent have to be compared as well.
    w->UpdateSliderMarkers(0, in);
    EXPECT_EQ(nullptr, slider->GetHighlight());
    w->Destroy();
    Frame(16);
}

TEST_F(PlayCtrlTest, TheListButtonShowsTheListsKindOrTheAlbumArtIcon) {
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(5, w->ListIconIndex()) << "without a list: the song icon";
    gfx::IGUIButton* songs = w->ListButton(5);
    ASSERT_NE(nullptr, songs);
    // Without a custom image, taking the album-art icon away changes nothing.
    w->SetListButtonImage(nullptr);
    EXPECT_EQ(songs, w->ListButton(5));
    // An album list: the album icon's button; the song button hides.
    play.facts.listKind = 5;
    // Two different numberings meet here: ShowListButton() takes the list's kind, ListButton() the
    // icon's index. Kind 5, an album list, has icon 3, while icon 5 is the song icon.
    w->ShowListButton(5);
    EXPECT_EQ(3, w->ListIconIndex());
    ASSERT_NE(nullptr, w->ListButton(3));
    EXPECT_FALSE(songs->IsVisible());
    // The album-art icon on it, then gone: the list icon comes back.
    SImageRequest r;
    r.file = "icon_song.png";
    gfx::ITexture* art = LoadRequestedImage(device, r, nullptr);
    ASSERT_NE(nullptr, art);
    w->SetListButtonImage(art);
    EXPECT_EQ(static_cast<gfx::IRenderable*>(art), w->ListButton(3)->GetFace(0));
    // The picture comes off the button before the test releases its own reference, so the button
    // isn't left showing a picture that may be gone.
    w->SetListButtonImage(nullptr);
    art->Release();
    ASSERT_NE(nullptr, w->ListButton(3));
    EXPECT_NE(static_cast<gfx::IRenderable*>(art), w->ListButton(3)->GetFace(0));
    EXPECT_TRUE(w->ListButton(3)->IsVisible());
    // A radio stream without a list shows the radio icon.
    play.facts.radioStream = true;
    w->ShowListButton(-1);
    EXPECT_EQ(7, w->ListIconIndex());
    w->Destroy();
    Frame(16);
}

TEST_F(PlayCtrlTest, TheRecordingSettingsButtonOpensItsChooserAndKeepsItsState) {
    PlayCtrlWidget* w = Open();
    ASSERT_NE(nullptr, w);
    gfx::IGUIButton* settings = w->RecordSettingsButton();
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(1, settings->GetValue()) << "on while nothing records";
    Tap(settings, 100);
    EXPECT_EQ(1, play.recordSetups);
    // A tap must not flip this button as it would a switch: its value tells whether something
    // records, and opening the chooser doesn't change that.
    EXPECT_EQ(1, settings->GetValue());
    EXPECT_TRUE(play.commands.empty());
    w->Destroy();
    Frame(16);
}

TEST_F(PlayCtrlTest, ThePanelIsAsWideAsTheLayout) {
    struct Case {
        int32_t w, h;
        bool fixed;
        // Expected width in layout units, not pixels. The wide screen gets 800; a square one
        // counts like an upright one and gets 480, as does a wide screen with the fixed layout.
        float width;
    } cases[] = {{480, 800, false, 480},
                 {800, 480, false, 800},
                 {600, 600, false, 480},
                 {800, 480, true, 480}};
    play.facts.trackLoaded = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.fixed ? " fixed" : ""));
        // Comes before Open(), so that the panel is built for this screen.
        SetTestScreen(c.w, c.h, c.fixed);
        PlayCtrlWidget* w = Open();
        ASSERT_NE(nullptr, w);
        EXPECT_FLOAT_EQ(c.width, WidthInUnits(w->GetWindow()->GetRoot()));
        // The "more" button ends at the right edge, the next button within it.
        EXPECT_NEAR(c.width, w->MoreButton()->GetPosition()->x + WidthInUnits(w->MoreButton()),
                    0.01f);
        EXPECT_LE(w->NextButton()->GetPosition()->x + WidthInUnits(w->NextButton()), c.width);
        w->Destroy();
        Frame(16);
    }
    SetTestScreen(480, 800);
}

// Opening the second panel takes over the slot while the first still exists. The first must
// therefore clear the slot only if it is still its own, or the host would lose the panel that is
// on screen. The last check shows that the rightful holder does clear it.
TEST_F(PlayCtrlTest, TheDestructorLeavesAnotherPanelsSlotAlone) {
    PlayCtrlWidget* first = Open();
    ASSERT_NE(nullptr, first);
    PlayCtrlWidget* second = Open();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, play.controls);
    first->Destroy();
    Frame(16);
    EXPECT_EQ(second, play.controls);
    EXPECT_EQ(second->Slider(), play.slider);
    second->Destroy();
    Frame(16);
    EXPECT_EQ(nullptr, play.controls);
}

}  // namespace
}  // namespace ovix::mp::ui
