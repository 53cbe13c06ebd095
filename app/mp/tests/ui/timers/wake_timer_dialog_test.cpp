// The wake timer dialog on a real GUI manager with a host that stands in for
// the player, in the Europe/Berlin zone: the opening copies the player's
// values (the time shows in either clock mode, the weekday switches follow
// the mask, the volume row only with the volume control); the time typed
// into its editor wraps by whole days, bad texts included, and shows again;
// a typed play time of 0 becomes 1; Undo's "now" drops the seconds (against
// date); Done hands every value back once, the list reference and use-type
// switch as they came; Cancel hands nothing.
#include "ui/timers/wake_timer_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "text_fixture.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// A test steers the next dialog by setting these fields before Open(), since every settings query
// is answered from them afresh. Applied values go into a separate list and are not written back to
// `values`, so a second opening in the same test starts from what the test set, not from what the
// first dialog handed over.
class WakeHost final : public ListDialogHost {
public:
    void GetEntrySettings(SDialogEntrySettings& out) override {
        // The reset comes first so that settings not filled in below hold their defaults and not
        // whatever the caller's struct contained.
        out = SDialogEntrySettings();
        out.wake = values;
        out.wakeVolumeControl = volumeControl;
        out.wakeLinearVolume = linear;
        out.twelveHourClock = twelveHour;
    }
    // Appending instead of overwriting lets a test tell one hand-over from none or two by the size
    // of the list.
    void ApplyWakeTimer(const SWakeTimerValues& v) override { applied.push_back(v); }
    int64_t GetWallClock() override { return wall; }
    SWakeTimerValues values;
    uint8_t volumeControl = 0, linear = 0, twelveHour = 0;
    int64_t wall = 0;
    std::vector<SWakeTimerValues> applied;
};

// The calendar time of a local date and time in Berlin, as date reads it.
int64_t BerlinDate(const std::string& local) {
    // The expected moment comes from the date program, so the tests compare the dialog with a
    // reference outside the player's own time code. The trailing newline does no harm because
    // std::stoll stops at the first character that is not a digit.
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"env", "TZ=Europe/Berlin", "date", "-d", local, "+%s"}, out));
    return std::stoll(out);
}

// The text a label shows, as 8-bit text (the clock's texts are ASCII).
std::string LabelText(ovix::gfx::IGUITextLabel* label) {
    // A null label also fails this cast, so "(none)" marks a label that is missing, while an empty
    // string marks one that exists and shows nothing.
    auto* l = dynamic_cast<ovix::gfx::CGUITextLabel*>(label);
    if (l == nullptr) return "(none)";
    if (l->ShownText() == nullptr) return "";
    const std::u16string wide = ovix::gfx::testing::Text(l->ShownText(), l->ShownLength());
    return std::string(wide.begin(), wide.end());
}

class WakeTimerDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        zone_.emplace("Europe/Berlin");
        // The grid is shared state reached by reference, so it is copied before SetTestScreen
        // changes it and written back in TearDown.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new WakeHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        // This is the evening before Berlin's clocks go forward (28 March 2027), so the 07:00 wake
        // time below falls on the other side of the change.
        host_->wall = BerlinDate("2027-03-27 22:00:00");
        host_->values.time = 7 * 3600;
        // A negative play time means no automatic stop. It differs from a typed 0, which the
        // dialog raises to 1.
        host_->values.duration = -1;
        host_->values.weekdays = 64 | 1;
        host_->values.volume = -6;
        // The list reference has no row in the dialog. The numbers are arbitrary but distinct from
        // the defaults' likely zeros, so a lost or swapped field shows up after Done.
        host_->values.groupType = 5;
        host_->values.groupGuid = 77;
        host_->values.useType = true;
        CWakeTimerDialog::Register(true);
    }
    void TearDown() override {
        // The teardown runs against the setup: the dialog is unregistered, one more frame runs
        // while the host still exists, and the zone and the base fixture go last.
        CWakeTimerDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        zone_.reset();
        GfxModuleTest::TearDown();
    }
    CWakeTimerDialog* Open() { return dynamic_cast<CWakeTimerDialog*>(WakeTimerDialog::Show()); }
    // The edit callback is called directly with the text, as if the editor had finished. A failed
    // ASSERT here leaves just this helper, and the calling test goes on.
    void Type(CWakeTimerDialog* d, const std::u16string& text) {
        ASSERT_NE(nullptr, d->TimeEditor());
        OnLabelEdited(text.c_str(), d->TimeEditor());
    }
    // The handler gets the client layer, not the dialog itself. The frame afterwards lets the
    // closing finish before a test looks at the host or opens another dialog.
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }

    WakeHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
    // Optional, so that the zone starts in SetUp and ends at a chosen point in TearDown, not with
    // the fixture's own construction and destruction.
    std::optional<kt::TimeZoneScope> zone_;
};

TEST_F(WakeTimerDialogTest, TheOpeningShowsThePlayersValues) {
    CWakeTimerDialog* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->TimeText(), "07:00");
    EXPECT_EQ(d->EditText(), "07:00");
    EXPECT_EQ(LabelText(d->TimeLabel()), "07:00");
    EXPECT_EQ(LabelText(d->SuffixLabel()), "");
    EXPECT_EQ(LabelText(d->DurationLabel()), "0") << "no automatic stop shows as 0";
    ASSERT_NE(nullptr, d->DurationSlider());
    EXPECT_EQ(nullptr, d->GainSlider()) << "no volume control: three rows";
    ASSERT_NE(nullptr, d->GetListView());
    EXPECT_EQ(d->GetListView()->Entries().size(), 3u);
    Done(d);
    ASSERT_EQ(host_->applied.size(), 1u);
    EXPECT_FLOAT_EQ(host_->applied[0].volume, -6) << "the volume goes back unchanged";

    host_->volumeControl = 1;
    host_->twelveHour = 1;
    // 19 * 3600 + 30 * 60 = 70200 seconds after midnight, which the twelve-hour clock splits into
    // "07:30" and a separate "PM" label; the editor's text joins the two.
    host_->values.time = 19 * 3600 + 30 * 60;
    d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->GetListView()->Entries().size(), 4u);
    EXPECT_EQ(d->TimeText(), "07:30");
    EXPECT_EQ(LabelText(d->SuffixLabel()), "PM");
    EXPECT_EQ(d->EditText(), "07:30PM");
    ASSERT_NE(nullptr, d->GainSlider());
    EXPECT_EQ(LabelText(d->GainLabel()), "-6.00");
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    host_->Frame();
    // The one entry is still the one from the first dialog's Done.
    EXPECT_EQ(host_->applied.size(), 1u) << "Cancel hands nothing over";
}

TEST_F(WakeTimerDialogTest, TypedTimesWrapByWholeDaysAndShowAgain) {
    const std::string digits(4096, '7');
    // 25:99 is 90000 + 5940 = 95940 seconds; less one day of 86400 that leaves 9540, shown as
    // 02:39. A null `shown` marks input too large for a hand-written result: there the dialog must
    // agree with the parser and still stay within a day.
    const struct {
        std::u16string typed;
        bool twelve;
        const char* shown;
    } cases[] = {
        {u"25:99", false, "02:39"},
        {u"7:30pm", true, "07:30"},
        {u"12:15am", true, "12:15"},
        {u"1:2:3:4", false, "01:02"},
        {u"", false, "00:00"},
        {u"abc", false, "00:00"},
        {u"-2147483648:00", false, nullptr},
        {u"99999999999:99", false, nullptr},
        {std::u16string(digits.begin(), digits.end()), false, nullptr},
    };
    for (const auto& c : cases) {
        host_->twelveHour = c.twelve ? 1 : 0;
        CWakeTimerDialog* d = Open();
        ASSERT_NE(nullptr, d);
        Type(d, c.typed);
        const std::string typed(c.typed.begin(), c.typed.end());
        const std::string expected =
            c.shown != nullptr ? c.shown
                               : WakeTimerDialog::ClockTextOf(
                                     WakeTimerDialog::ParseTypedTime(typed, c.twelve), c.twelve)
                                     .time;
        EXPECT_EQ(d->TimeText(), expected) << typed.substr(0, 20);
        EXPECT_EQ(LabelText(d->TimeLabel()), expected);
        auto* data = d->Data();
        ASSERT_NE(nullptr, data);
        EXPECT_GE(data->startSeconds, 0);
        // The upper bound is inclusive, so a full 86400 would pass as well.
        EXPECT_LE(data->startSeconds, 86400);
        // Cancelling keeps the host's 07:00, so each case opens from the same values and the list
        // of applied values must stay empty to the end.
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    EXPECT_TRUE(host_->applied.empty());
}

TEST_F(WakeTimerDialogTest, DoneHandsTheEditedValuesBackWithTheListReferenceUnchanged) {
    CWakeTimerDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Type(d, u"6:15");
    // The play time typed as 0 becomes 1.
    auto* data = d->Data();
    ASSERT_NE(nullptr, data);
    // The zero is put straight into the dialog's data, and OnEditDone then corrects it and
    // refreshes the label.
    data->duration = 0;
    d->OnEditDone(nullptr);
    EXPECT_EQ(LabelText(d->DurationLabel()), "1");
    Done(d);
    ASSERT_EQ(host_->applied.size(), 1u);
    const SWakeTimerValues& v = host_->applied[0];
    EXPECT_EQ(v.time, 6 * 3600 + 15 * 60);
    EXPECT_EQ(v.duration, 1);
    EXPECT_EQ(v.weekdays, 65u);
    EXPECT_EQ(v.groupType, 5);
    EXPECT_EQ(v.groupGuid, 77);
    EXPECT_TRUE(v.useType);
}

TEST_F(WakeTimerDialogTest, UndoSetsTheTimeToNowWithoutTheSeconds) {
    // 06:45:59 gives 6 * 3600 + 45 * 60 = 24300 once the 59 seconds are cut; rounding would show
    // 06:46. In June Berlin is two hours ahead of UTC, so ignoring the zone would show 04:45.
    host_->wall = BerlinDate("2027-06-01 06:45:59");
    CWakeTimerDialog* d = Open();
    ASSERT_NE(nullptr, d);
    WakeTimerDialog::OnNowButton(0, d->GetClientLayer());
    EXPECT_EQ(d->Data()->startSeconds, 24300);
    EXPECT_EQ(d->TimeText(), "06:45");
    EXPECT_EQ(host_->haptics, 1);
    Done(d);
    ASSERT_EQ(host_->applied.size(), 1u);
    EXPECT_EQ(host_->applied[0].time, 24300);
}

}  // namespace
}  // namespace ovix::mp
