// The track info block on a real GUI manager with fonts of ten units a
// character: what it is made of, lines cut to the block or scrolling in it,
// the alternation of a cut second line while music plays, and the notice
// that takes the lines' place.
#include "ui/widgets/panels/track_info_block.h"

#include <gtest/gtest.h>

#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/render_target.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Builds the block under a fake host whose fields are its source of text. A test changes a field
// and then calls the matching update, which asks the host and lays the line out again. Cutting and
// alternating hang together through ShortenedAt: it holds the time the second line was cut, or 0
// when it was not, and Alternate measures the time it is given against it. Whether lines are cut
// or scroll is settled when the block is created, so that field must be set first.
struct TrackHost : public testing::FakeHost {
    std::string GetTitleLine() override { return title; }
    std::string GetSecondLine(bool alternate) override {
        ++secondAsked;
        return alternate ? second[1] : second[0];
    }
    std::u16string GetNoticeText() override { return notice; }
    bool IsNoticeShown() override { return noticeShown; }
    bool ScrollTags() override { return scroll; }
    bool IsPlaying() override { return playing; }

    std::string title = "Title";
    // The first form, then the alternate one. Both have 14 characters, 140 units, and fit a block
    // of 200.
    std::string second[2] = {"Album - Artist", "Artist - Album"};
    int secondAsked = 0;
    std::u16string notice;
    bool noticeShown = false, scroll = false, playing = true;
};

// An owner with the test's device, as the play controls and the bar are.
class Owner final : public IDialogWindow {
public:
    // Sets the device directly; a null one gives an owner that cannot supply a device.
    explicit Owner(gfx::IDevice* device) { device_ = device; }
};

// The block takes plain functions without a pointer to the test, so the counts live outside the
// fixture and SetUp resets them.
int g_taps = 0;
void OnTap(int32_t, gfx::IRenderable*) { ++g_taps; }
int g_touches = 0;
// Code 0 lets the touch go on to the area after it was counted.
gfx::SEventAnswer OnTouch(void*, gfx::IObject*) {
    ++g_touches;
    return {0, 0};
}

class TrackInfoBlock : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&texts);
        StartClock(100000);
        g_taps = g_touches = 0;
    }
    // Moves the clock in one jump and runs a single frame, so that a wait can end on an exact
    // millisecond.
    void Advance(uint64_t ms) {
        now += ms;
        device->Frame();
    }

    TrackHost texts;
};

// Blocks below are 200 units wide.

TEST_F(TrackInfoBlock, IsMadeOfAGroupAnAreaAndThreeLabels) {
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, true, 200, 50));
    ASSERT_NE(nullptr, block.Box()) << "the backing box was asked for";
    ASSERT_NE(nullptr, block.Group());
    EXPECT_STREQ("Lyr[META]", block.Group()->GetName());
    EXPECT_FLOAT_EQ(200, WidthInUnits(block.Group()));
    EXPECT_FLOAT_EQ(50, HeightInUnits(block.Group())) << "text-size factor 1: the given height";
    ASSERT_NE(nullptr, block.Area());
    EXPECT_STREQ("GArea[TAG-BACK]", block.Area()->GetName());
    struct SLabel {
        gfx::IGUITextLabel* label;
        const char* name;
        const char* font;
        float y;
        bool visible;
    };
    // The notice's 15 lies between the two lines' 5 and 30, as it is shown in their place and
    // starts hidden.
    for (const SLabel& l :
         {SLabel{block.TitleLabel(), "Lbl[TITLE]", "FreeSansBold16", 30, true},
          SLabel{block.SubtitleLabel(), "Lbl[ALBUM-ARTIST]", "FreeSans16", 5, true},
          SLabel{block.NoticeLabel(), "Lbl[NOTICE]", "FreeSansBold20", 15, false}}) {
        SCOPED_TRACE(l.name);
        ASSERT_NE(nullptr, l.label);
        EXPECT_STREQ(l.name, l.label->GetName());
        EXPECT_EQ(l.font, FontOf(l.label));
        EXPECT_FLOAT_EQ(5, l.label->GetPosition()->x) << "half the margin";
        EXPECT_FLOAT_EQ(l.y, l.label->GetPosition()->y);
        // IsVisible gives a number, which is turned into a bool before the two are compared.
        EXPECT_EQ(l.visible, l.label->IsVisible() != 0);
    }
    // Without scrolling tags the lines are cut, not scrolled: a plain group.
    EXPECT_EQ(nullptr, dynamic_cast<gfx::CRenderableGroupTexture*>(block.Group()));
}

TEST_F(TrackInfoBlock, WithoutAnOwnerDeviceNothingIsMade) {
    TrackInfo block;
    Owner owner(nullptr);
    // Both ways to a GUI are closed: the owner has no device, and the test's own device loses its
    // manager.
    device->SetGUIManager(nullptr);
    EXPECT_FALSE(block.Create(&owner, Parent(480, 200), 0, 0, &OnTap, &OnTouch, false, 200, 50));
    // Put back before anything else runs. The check above is an EXPECT, so a failure there does
    // not skip this line.
    device->SetGUIManager(gui);
    EXPECT_EQ(nullptr, block.Group());
}

TEST_F(TrackInfoBlock, LinesAreCutToTheBlockWithoutScrollingTags) {
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, false, 200, 50));
    struct SCase {
        std::string text;
        bool cut;
    };
    // The limit is 200 less 5, 195 units. The first title takes 110 and fits; the second has 37
    // characters, 370 units, and must shrink to at most 19 characters, dots included.
    for (const SCase& c :
         {SCase{"Short title", false}, SCase{"A title of forty characters, too long", true}}) {
        SCOPED_TRACE(c.text);
        texts.title = c.text;
        block.UpdateTitle();
        const std::u16string shown = TextOf(block.TitleLabel());
        if (c.cut) {
            EXPECT_LT(shown.size(), c.text.size());
            // A shown text of fewer than three characters would make substr throw, as the unsigned
            // start wraps round.
            EXPECT_EQ(u"...", shown.substr(shown.size() - 3));
            EXPECT_LE(block.TitleLabel()->GetTextWidth(), WidthInUnits(block.Group()) - 5)
                << "within the block less half the margin";
        } else {
            // Widens character by character, which is right for plain ASCII titles such as these.
            EXPECT_EQ(std::u16string(c.text.begin(), c.text.end()), shown);
        }
    }
}

TEST_F(TrackInfoBlock, ACutSecondLineAlternatesEveryFiveSecondsWhilePlaying) {
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, false, 200, 50));

    // A line that fits never alternates.
    block.UpdateSubtitle(false);
    EXPECT_EQ(0u, block.ShortenedAt());
    // Far longer than the switching time, so it is the fitting line and not the clock that
    // prevents the change.
    Advance(20000);
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate());

    // Both forms have 32 characters, 320 units, so either one is cut and the alternation can go
    // on.
    texts.second[0] = "A very long album title - Artist";
    texts.second[1] = "Artist - A very long album title";
    block.UpdateSubtitle(false);
    EXPECT_EQ(now, block.ShortenedAt());
    const uint64_t cut_at = now;
    Advance(5000);
    // The time must be more than 5000 ms: exactly 5000 changes nothing, one more switches.
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate()) << "5000 ms are not enough";
    Advance(1);
    block.Alternate(now);
    EXPECT_TRUE(block.IsAlternate()) << "5001 ms";
    // Only the start is compared, because the end of the line was cut away.
    EXPECT_EQ(u"Artist", TextOf(block.SubtitleLabel()).substr(0, 6)) << "the other form";
    // The switch lays the line out again and restarts the count, so the next change is due 5001 ms
    // from here, not from the first cut.
    EXPECT_EQ(cut_at + 5001, block.ShortenedAt()) << "the other form is cut too";
    Advance(5001);
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate());

    // Nothing plays: back to the first form, and it stays there.
    Advance(5001);
    // Brings the alternate form up once more, so that stopping the music has something to take
    // back.
    block.Alternate(now);
    EXPECT_TRUE(block.IsAlternate());
    texts.playing = false;
    // The clock has not moved since the last call: the return to the first form waits for no time.
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate());
    EXPECT_EQ(u"A very", TextOf(block.SubtitleLabel()).substr(0, 6));
    Advance(20000);
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate());
}

TEST_F(TrackInfoBlock, WithScrollingTagsTheLinesScrollAndNeverAlternate) {
    // Set before Create, which picks the kind of group and labels by it.
    texts.scroll = true;
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, false, 200, 50));
    EXPECT_NE(nullptr, dynamic_cast<gfx::CRenderableGroupTexture*>(block.Group()))
        << "scrolling text is clipped to the block";
    texts.second[0] = "A very long album title - Artist";
    block.UpdateSubtitle(false);
    // This line would be cut at 195 units. As it scrolls, no cut time is kept and Alternate has
    // nothing to measure from.
    EXPECT_EQ(0u, block.ShortenedAt());
    auto* label = dynamic_cast<gfx::CGUIScrollingTextLabel*>(block.SubtitleLabel());
    ASSERT_NE(nullptr, label);
    Advance(20000);
    block.Alternate(now);
    EXPECT_FALSE(block.IsAlternate());
}

TEST_F(TrackInfoBlock, ANoticeTakesThePlaceOfBothLinesUntilItEnds) {
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, false, 200, 50));
    texts.title = "Song";
    block.UpdateTitle();
    block.UpdateSubtitle(false);
    texts.notice = u"Loading";
    texts.noticeShown = true;
    EXPECT_TRUE(block.UpdateNotice());
    EXPECT_TRUE(block.NoticeLabel()->IsVisible());
    EXPECT_FALSE(block.TitleLabel()->IsVisible());
    EXPECT_FALSE(block.SubtitleLabel()->IsVisible());
    EXPECT_EQ(u"Loading", TextOf(block.NoticeLabel()));
    // Seven characters of ten units each.
    EXPECT_FLOAT_EQ(70, WidthInUnits(block.NoticeLabel())) << "boxed to its text";

    // The notice text stays set; the shown flag alone decides.
    texts.noticeShown = false;
    EXPECT_FALSE(block.UpdateNotice());
    EXPECT_FALSE(block.NoticeLabel()->IsVisible());
    EXPECT_TRUE(block.TitleLabel()->IsVisible());
    // Neither line was updated since the notice came, so the labels kept their texts while hidden.
    EXPECT_EQ(u"Song", TextOf(block.TitleLabel())) << "the lines come back unchanged";
    EXPECT_EQ(u"Album - Artist", TextOf(block.SubtitleLabel()));

    TrackInfo empty;
    EXPECT_FALSE(empty.UpdateNotice()) << "a block without a notice label shows none";
}

TEST_F(TrackInfoBlock, TheAreaHandsItsTapToTheOwnerAndLetsEveryTouchThrough) {
    TrackInfo block;
    Owner owner(device);
    ASSERT_TRUE(block.Create(&owner, Parent(480, 200), 10, 20, &OnTap, &OnTouch, false, 200, 50));
    gfx::IGUIButton* area = block.Area();
    gfx::SGUIEvent e = mp::testing::PointerEvent(pointer, gfx::GUIEVENT_PRESS, now, 50, 40);
    EXPECT_EQ(0u, area->OnPreEvent(&e).code) << "the owner hears the touch, never takes it";
    EXPECT_EQ(1, g_touches);
    // The area has to see the press itself before a release can count as a tap.
    area->OnEvent(&e);
    // The same event is used again with its time unchanged, so the press lasts no time and cannot
    // become a long one.
    e.flags = gfx::GUIEVENT_RELEASE;
    mp::testing::HandOn(area, &e);
    // One for the press in OnPreEvent and one for the release in HandOn.
    EXPECT_EQ(2, g_touches);
    EXPECT_EQ(1, g_taps);
}

}  // namespace
}  // namespace ovix::mp::ui
