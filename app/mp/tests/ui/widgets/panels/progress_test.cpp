// The progress dialog on a real GUI manager: the notice text upper-cased and
// centred, an empty notice that changes nothing, the scan display's "-/-"
// before the first count, many counts between two ticks drawn once as the
// last, the folder in its display form, the switches between the two
// displays, the done button's stamp and the main panel that comes back when
// the window data goes.
#include "ui/widgets/panels/progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// The stamp is 41 rather than 0, so a test can tell a recorded stamp from one that was reset to 0.
struct ProgressHost : public testing::FakeHost {
    uint64_t GetProgressStamp() override { return stamp; }
    void ShowMainPanel() override { ++mainPanels; }
    // Rewrites the caller's string in place. The prefix shows in the label only if the dialog sent
    // its path through the host.
    void MakeDisplayPath(std::string& path) override { path = "Music > " + path; }
    bool IsUiSuspended() override { return suspended; }

    uint64_t stamp = 41;
    int mainPanels = 0;
    bool suspended = false;
};

class ProgressDialog : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SetWidgetHost(&progress);
        StartClock(100000);
    }
    // The order matters: an open dialog is closed and given a frame while its host is still set.
    // Then the host is cleared, because `progress` is a member and dies with the fixture.
    void TearDown() override {
        if (auto* open = progress.GetProgressWidget()) {
            open->Close(true);
            Frame(16);
        }
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
    }
    ProgressWidget* Open(int32_t mode) {
        return dynamic_cast<ProgressWidget*>(ProgressWidget::Show(mode));
    }
    // Joins the label's lines without a separator, so a wrapped path compares as one string. A
    // null label, or one of another class, gives an empty string.
    static std::u16string PathOf(gfx::IGUIMultiTextLabel* label) {
        auto* l = dynamic_cast<gfx::CGUIMultiTextLabel*>(label);
        std::u16string out;
        for (uint32_t i = 0; l != nullptr && l->Line(i) != nullptr; ++i) out += TextOf(l->Line(i));
        return out;
    }

    ProgressHost progress;
};

TEST_F(ProgressDialog, ANoticeIsShownUpperCasedAndAnEmptyOneChangesNothing) {
    ProgressWidget* w = Open(0);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, progress.GetProgressWidget());
    EXPECT_STREQ("PROGRESS-WIDGET", w->GetWindow()->GetName());
    EXPECT_EQ(41u, progress.GetOpenedProgressStamp()) << "the stamp of its opening";
    EXPECT_TRUE(w->IsNoticeMode());
    ASSERT_NE(nullptr, w->NoticeLabel());
    EXPECT_EQ(nullptr, w->CountLabel());

    // The Ä is already a capital and the quotes and digit have no case, so these must come through
    // unchanged while the other letters are raised.
    w->SetNoticeText("Reading «Ärger» 2");
    EXPECT_EQ(u"", TextOf(w->NoticeLabel())) << "drawn on the next tick";
    Frame(16);
    EXPECT_EQ(u"READING «ÄRGER» 2", TextOf(w->NoticeLabel()));
    // Drawing clears the change bits; a bit left set here would mean the same text is still
    // waiting to be drawn.
    EXPECT_EQ(0u, w->Changed());
    w->SetNoticeText("");
    Frame(16);
    EXPECT_EQ(u"READING «ÄRGER» 2", TextOf(w->NoticeLabel()));
    // The open operation answers the open dialog.
    EXPECT_EQ(w, Open(1));
    EXPECT_TRUE(w->IsNoticeMode()) << "the mode is the caller's to change";
}

TEST_F(ProgressDialog, ScanCountsAreDrawnOncePerTickAsTheLastValue) {
    ProgressWidget* w = Open(1);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->CountLabel());
    ASSERT_NE(nullptr, w->PathLabel());
    EXPECT_EQ(u"-/-", TextOf(w->CountLabel())) << "before the first count";
    EXPECT_EQ("DigitalExpUpright56", FontOf(w->CountLabel()));
    EXPECT_EQ(u"-/-", PathOf(w->PathLabel()));
    for (int32_t i = 1; i <= 250; ++i) w->SetCount(i);
    // The total adds no bit of its own: after 250 counts and one total, Changed() is exactly
    // kNumbersChanged.
    w->SetTotal(9000);
    EXPECT_EQ(u"-/-", TextOf(w->CountLabel()));
    EXPECT_EQ(ProgressWidget::kNumbersChanged, w->Changed());
    Frame(16);
    EXPECT_EQ(u"250", TextOf(w->CountLabel()));
    EXPECT_EQ(9000, w->Data()->total) << "kept, not shown";
    w->SetPathText(std::make_unique<std::string>("Rock/Live"));
    // A null path must not wipe the one still waiting from the call before; the frame below draws
    // "Rock/Live".
    w->SetPathText(nullptr);
    Frame(16);
    EXPECT_EQ(u"Music > Rock/Live", PathOf(w->PathLabel()));
}

TEST_F(ProgressDialog, TheDisplaysSwitchThroughARebuild) {
    ProgressWidget* w = Open(0);
    ASSERT_NE(nullptr, w);
    // Mode 2 gives the scan display just as mode 1 does. The labels are fetched again after the
    // switch, since each display has only its own.
    w->SetMode(2);
    Frame(16);
    Frame(16);
    EXPECT_FALSE(w->IsNoticeMode());
    ASSERT_NE(nullptr, w->CountLabel()) << "rebuilt as a scan";
    EXPECT_EQ(nullptr, w->NoticeLabel());
    w->SetCount(7);
    Frame(16);
    EXPECT_EQ(u"7", TextOf(w->CountLabel()));
    // A notice during a scan brings the notice display back.
    w->SetNoticeText("done");
    Frame(16);
    Frame(16);
    EXPECT_TRUE(w->IsNoticeMode());
    ASSERT_NE(nullptr, w->NoticeLabel());
    EXPECT_EQ(nullptr, w->CountLabel());
    EXPECT_EQ(u"DONE", TextOf(w->NoticeLabel()));
}

TEST_F(ProgressDialog, DoneForgetsANoticesStampAndTheMainPanelComesBack) {
    struct Case {
        int32_t mode;
        uint64_t stampAfterDone;
    } const cases[] = {{0, 0}, {1, 41}};
    for (const Case& c : cases) {
        progress.mainPanels = 0;
        ProgressWidget* w = Open(c.mode);
        ASSERT_NE(nullptr, w);
        // Called directly instead of through a tap. The dialog has to outlive it, because `w` is
        // still closed below.
        w->Data()->OnDone(w);
        EXPECT_EQ(c.stampAfterDone, progress.GetOpenedProgressStamp()) << c.mode;
        w->Close(true);
        // The dialog goes during a later frame, not inside Close. The limit of five turns a dialog
        // that stays into a failed check instead of an endless loop.
        for (int i = 0; i < 5 && progress.GetProgressWidget() != nullptr; ++i) Frame(16);
        EXPECT_EQ(nullptr, progress.GetProgressWidget());
        EXPECT_EQ(1, progress.mainPanels) << "the window data went with the dialog";
    }
    // Tested last, with no dialog open, so Show has no existing one to answer with.
    progress.suspended = true;
    EXPECT_EQ(nullptr, ProgressWidget::Show(0));
}

}  // namespace
}  // namespace ovix::mp::ui
