// The letter index strip: its 27 letters, the brightness of present and
// absent letters, dimmed and undimmed by the finger, and a touch on a letter
// that shows it large and asks the browser to jump.
#include "ui/widgets/controls/letter_strip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

struct JumpHost : public testing::FakeHost {
    void JumpToLetter(int32_t c) override { jumps.push_back(c); }
    std::vector<int32_t> jumps;
};

class LetterStrip : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&jumps);
        parent = Parent(480, 800);
        ASSERT_TRUE(strip.Create(device, parent));
    }
    static float Alpha(gfx::IGUITextLabel* label) { return label->GetMaterial()->colour[3]; }
    gfx::IGUITextLabel* Letter(char16_t c) {
        return strip.letters[static_cast<size_t>(SLetterIndex::EntryOf(c))].label;
    }
    // A press or release straight to a letter, as the strip's layer hands it on.
    gfx::SEventAnswer Touch(char16_t c, uint32_t flags) {
        gfx::SGUIEvent e = {};
        e.flags = flags;
        SLetterIndex::OnStripTouch(&e, strip.layer);
        return SLetterIndex::OnLetterTouch(&e, Letter(c));
    }

    JumpHost jumps;
    gfx::IRenderableGroup* parent = nullptr;
    SLetterIndex strip;
};

TEST_F(LetterStrip, HoldsZToAThenTheOtherSignHiddenAndDimmed) {
    ASSERT_EQ(27u, strip.letters.size());
    std::u16string order;
    for (const auto& l : strip.letters) order += TextOf(l.label);
    EXPECT_EQ(u"ZYXWVUTSRQPONMLKJIHGFEDCBA#", order);
    EXPECT_FALSE(strip.layer->IsVisible());
    EXPECT_TRUE(strip.dimmed);
    EXPECT_FALSE(strip.display->IsVisible());
    for (const auto& l : strip.letters) EXPECT_FLOAT_EQ(SLetterIndex::kDimmedAlpha, Alpha(l.label));
    // Each letter lies below the one before it.
    for (size_t i = 1; i < strip.letters.size(); ++i)
        EXPECT_GT(strip.letters[i].label->GetPosition()->y,
                  strip.letters[i - 1].label->GetPosition()->y);
}

TEST_F(LetterStrip, MarkedLettersAreBrightWhileTheFingerIsOnTheStrip) {
    strip.Reset(true);
    EXPECT_TRUE(strip.layer->IsVisible());
    strip.MarkLetter(u'B');
    strip.MarkLetter(u'#');
    strip.MarkLetter(u'b');  // not a strip letter: ignored
    strip.MarkLetter(u'7');
    gfx::SGUIEvent press = {};
    press.flags = gfx::GUIEVENT_PRESS;
    EXPECT_EQ(0u, SLetterIndex::OnStripTouch(&press, strip.layer).code)
        << "the letters still get the touch";
    EXPECT_FALSE(strip.dimmed);
    EXPECT_TRUE(strip.display->IsVisible());
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        EXPECT_FLOAT_EQ(c == u'B' ? 1.0f : 0.5f, Alpha(Letter(c))) << char(c);
    EXPECT_FLOAT_EQ(1.0f, Alpha(Letter(u'#')));
    gfx::SGUIEvent release = {};
    release.flags = gfx::GUIEVENT_RELEASE;
    SLetterIndex::OnStripTouch(&release, strip.layer);
    EXPECT_TRUE(strip.dimmed);
    for (const auto& l : strip.letters) EXPECT_FLOAT_EQ(0.25f, Alpha(l.label));

    strip.Reset(false);
    EXPECT_FALSE(strip.layer->IsVisible());
    for (const auto& l : strip.letters) EXPECT_EQ(0, l.present);
}

TEST_F(LetterStrip, ATouchedLetterShowsLargeAndJumps) {
    strip.Reset(true);
    strip.MarkLetter(u'#');
    EXPECT_EQ(1u, Touch(u'#', gfx::GUIEVENT_PRESS).code);
    EXPECT_EQ(std::vector<int32_t>{u'#'}, jumps.jumps);
    EXPECT_EQ(u"#", TextOf(strip.bigLabel));
    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent, 0.9f);
    const float* shown = strip.bigLabel->GetMaterial()->colour;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(accent[i], shown[i]) << "present: the accent";

    // An absent letter shows in the secondary text colour.
    Touch(u'Q', gfx::GUIEVENT_PRESS);
    float secondary[4];
    GetThemeColour(EThemeColour::Label1, secondary, 0.9f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(secondary[i], strip.bigLabel->GetMaterial()->colour[i]);
    EXPECT_EQ((std::vector<int32_t>{u'#', u'Q'}), jumps.jumps);
}

TEST_F(LetterStrip, ALetterTouchedWhileDimmedDoesNothing) {
    strip.Reset(true);
    gfx::SGUIEvent press = {};
    press.flags = gfx::GUIEVENT_PRESS;
    EXPECT_EQ(0u, SLetterIndex::OnLetterTouch(&press, Letter(u'C')).code);
    EXPECT_TRUE(jumps.jumps.empty());
    EXPECT_EQ(0, strip.touched[0]);
}

// The library page may go before the strip or after it: either way the
// strip's layer goes once, a strip that goes first takes its layer off the
// page, and a page that goes first leaves the strip its layer until the strip
// goes.
TEST_F(LetterStrip, ItsLayerGoesOnceWhicheverOfItAndItsPageGoesFirst) {
    for (const bool page_first : {false, true}) {
        SCOPED_TRACE(page_first ? "the page goes first" : "the strip goes first");
        auto* page = new gfx::CRenderableGroup();
        page->SetBoxes(0, 0, 480, 800);
        auto own = std::make_unique<SLetterIndex>();
        ASSERT_TRUE(own->Create(device, page));
        ASSERT_EQ(1u, page->GetCount());
        if (page_first) {
            EXPECT_EQ(0u, page->Release());
            EXPECT_EQ(nullptr, own->layer->GetParent());
            own->Reset(false);
            EXPECT_FALSE(own->layer->IsVisible());
            own.reset();
        } else {
            own.reset();
            EXPECT_EQ(0u, page->GetCount()) << "the layer left the page with the strip";
            EXPECT_EQ(0u, page->Release());
        }
    }
}

}  // namespace
}  // namespace ovix::mp::ui
