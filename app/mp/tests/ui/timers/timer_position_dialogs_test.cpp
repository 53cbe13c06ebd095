// The sleep timer and track position dialogs: the typed numbers read as the
// C library's sscanf reads them, saturating where it would overflow; the
// sleep slider's logarithmic map, the typed duration and stop time and the
// stop text (against the C library's own calendar under TZ=UTC); the
// position dialog's clamp, length limit, texts and Done values in the edge
// cases of both modes, bad typed input, and a track whose length nobody
// knows keeping its stored range. Then both dialogs on a real GUI manager
// with a host that stands in for the player: what reaches it on Done,
// Undo's values, and nothing on Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/slider.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/timers/sleep_timer_dialog.h"
#include "ui/timers/time_entry.h"
#include "ui/timers/track_position_dialog.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

// The limits are 64-bit values, so the products in the tables below, such as kIntMax * 3600000,
// are computed without overflowing.
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
const std::string kManyDigits(4096, '9');

TEST(TypedTimeNumbers, NumbersInRangeReadAsSscanfReadsThem) {
    for (const char* text : {"1:30", "00:30", " 7: 8", "7 :8", "-3:-4", "+5", "1:2:3:4", "", "abc",
                             ":15", "12:", "0:38", "23:10", "1:02:03"}) {
        // Both sides start from 0 because sscanf leaves a number it did not reach untouched: for
        // "7 :8" it stops at the space before the colon and returns 1, with a = 7 and b = 0.
        int a = 0, b = 0, c = 0;
        const int want2 = std::sscanf(text, "%d:%d", &a, &b);
        int64_t got[3] = {0, 0, 0};
        // sscanf returns EOF, a negative value, for the empty text, where ScanColonNumbers must
        // return 0 numbers.
        EXPECT_EQ(general::ScanColonNumbers(text, got, 2), want2 < 0 ? 0 : want2) << text;
        EXPECT_EQ(got[0], a) << text;
        EXPECT_EQ(got[1], b) << text;
        a = b = 0;
        const int want3 = std::sscanf(text, "%d:%d:%d", &a, &b, &c);
        int64_t got3[3] = {0, 0, 0};
        EXPECT_EQ(general::ScanColonNumbers(text, got3, 3), want3 < 0 ? 0 : want3) << text;
        EXPECT_EQ(got3[0], a) << text;
        EXPECT_EQ(got3[1], b) << text;
        EXPECT_EQ(got3[2], c) << text;
    }
}

// The expected values are written out here: the C standard leaves an overflowing %d undefined, so
// sscanf cannot serve as the reference. -2147483648 is still in range and comes back as it is.
TEST(TypedTimeNumbers, NumbersPastThe32BitRangeSaturate) {
    struct Case {
        std::string text;
        int32_t read;
        int64_t first, second;
    } const cases[] = {
        {"99999999999:99", 2, kIntMax, 99},
        {"-2147483648:00", 2, kIntMin, 0},
        {"-99999999999999999999:1", 2, kIntMin, 1},
        {kManyDigits, 1, kIntMax, 0},
        {kManyDigits + ":" + kManyDigits, 2, kIntMax, kIntMax},
        {"-" + kManyDigits + ":5", 2, kIntMin, 5},
    };
    for (const Case& c : cases) {
        int64_t got[2] = {0, 0};
        EXPECT_EQ(general::ScanColonNumbers(c.text, got, 2), c.read) << c.text.substr(0, 30);
        EXPECT_EQ(got[0], c.first) << c.text.substr(0, 30);
        EXPECT_EQ(got[1], c.second) << c.text.substr(0, 30);
    }
}

TEST(SleepTimerValues, TheSliderMapsPositionsLogarithmically) {
    // The expected minutes follow 1440^(position / 10000), rounded: position 5000 gives the square
    // root of 1440, 37.9, so 38. Position 0 is set apart and means 0, where the formula would give
    // 1; positions outside 0 to 10000 are held at the ends.
    struct Case {
        int32_t position, minutes;
    } const cases[] = {{0, 0},       {-5, 0},       {1, 1},       {5000, 38},
                       {9999, 1439}, {10000, 1440}, {20000, 1440}};
    for (const Case& c : cases)
        EXPECT_EQ(sleep_timer::MinutesOfSlider(c.position), c.minutes) << c.position;
    // Minutes 0 and 1 share position 0, which maps back to 0 minutes. That is why the round trip
    // below starts at 2.
    EXPECT_EQ(sleep_timer::SliderOfMinutes(0), 0);
    EXPECT_EQ(sleep_timer::SliderOfMinutes(1), 0);  // ln 1
    EXPECT_EQ(sleep_timer::SliderOfMinutes(1440), 10000);
    EXPECT_EQ(sleep_timer::SliderOfMinutes(5000), 10000);
    // The slider goes where its own map gives the minutes back.
    for (int32_t m : {2, 10, 38, 90, 600})
        EXPECT_EQ(sleep_timer::MinutesOfSlider(sleep_timer::SliderOfMinutes(m)), m) << m;
}

TEST(SleepTimerValues, TypedDurationsAndStopTimesWrapAndClamp) {
    // 23:10 of the local day.
    constexpr int32_t kTen = 23 * 60 + 10;
    // duration is the typed hours and minutes in minutes; stop is the minutes from 23:10 to the
    // typed time, with a day added when it has passed. For "1:30": 90 - 1390 = -1300, plus 1440 is
    // 140. "99:00" is 5940 minutes, still 4550 after the subtraction, so both are clamped to 1440.
    // The huge negative hour stays below 0 after that one day and ends at 0.
    struct Case {
        std::string text;
        int32_t duration, stop;
    } const cases[] = {
        {"1:30", 90, 140},
        {"99:00", 1440, 1440},
        {"00:30", 30, 80},
        {"23:10", 1390, 0},
        {"", 0, 50},
        {"abc", 0, 50},
        {"1:2:3:4", 62, 112},
        {"0:38", 38, 88},
        {"99999999999:99", 1440, 1440},
        {"-2147483648:00", 0, 0},
        {kManyDigits, 1440, 1440},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sleep_timer::ClampMinutes(sleep_timer::TypedDuration(c.text)), c.duration)
            << c.text.substr(0, 30);
        EXPECT_EQ(sleep_timer::ClampMinutes(sleep_timer::TypedStopTime(c.text, kTen)), c.stop)
            << c.text.substr(0, 30);
    }
}

TEST(SleepTimerValues, TheStopTextIsTheLocalClockTimeTheTimerEndsAt) {
    // With TZ at UTC the local clock equals UTC, so the instant timegm makes from these fields
    // reads as 23:10 on any machine.
    const kestrov::testing::TimeZoneScope utc("UTC");
    std::tm at{};
    at.tm_year = 2027 - 1900;
    at.tm_mon = 0;
    at.tm_mday = 1;
    at.tm_hour = 23;
    at.tm_min = 10;
    const std::time_t now = timegm(&at);
    EXPECT_EQ(sleep_timer::MinuteOfDay(now), 23 * 60 + 10);
    EXPECT_EQ(sleep_timer::StopText(now, 0), "23:10");
    EXPECT_EQ(sleep_timer::StopText(now, 38), "23:48");
    // 23:10 plus 80 minutes passes midnight and wraps to 00:30; a full day comes back to 23:10. A
    // duration does not wrap: 1440 minutes read 24:00.
    EXPECT_EQ(sleep_timer::StopText(now, 80), "00:30");
    EXPECT_EQ(sleep_timer::StopText(now, 1440), "23:10");
    EXPECT_EQ(sleep_timer::DurationText(1440), "24:00");
    EXPECT_EQ(sleep_timer::DurationText(90), "01:30");
}

// Fields of an entry-mode opening on a track of that length (0: unknown).
track_position::SFields EntryOf(int64_t length, bool mpeg, int64_t start = -1, int64_t play = -1) {
    STrackPositionSource s;
    s.found = true;
    s.trackLength = length;
    // A start of -1 stands for an entry without a stored range; a negative play length falls back
    // to the track's.
    s.entryStart = start;
    s.entryLength = play < 0 ? length : play;
    s.mpeg = mpeg;
    track_position::SFields f;
    track_position::FieldsFromSource(s, f);
    track_position::Refresh(f);
    return f;
}

track_position::SFields CurrentOf(int64_t length) {
    STrackPositionSource s;
    s.currentTrack = true;
    s.found = true;
    s.entryId = 7;
    s.fullLength = length;
    s.trackLength = length;
    s.mpeg = true;
    track_position::SFields f;
    track_position::FieldsFromSource(s, f);
    track_position::Refresh(f);
    return f;
}

// Types into the start or the end as the dialog's edit does.
void TypePosition(track_position::SFields& f, bool end, const std::string& text) {
    int64_t ms = 0;
    // A refused text leaves the fields exactly as they were. An accepted one is stored unchecked,
    // so Refresh has to follow to bring it into the limits and rewrite the texts.
    if (!track_position::TypedPosition(text, ms)) return;
    (end ? f.end : f.start) = ms;
    track_position::Refresh(f);
}

constexpr int64_t kHalfHour = 1800000;

TEST(TrackPositionValues, TheRangeIsClampedAndLimitedByTheTrackLength) {
    track_position::SFields f = EntryOf(kHalfHour, false);
    EXPECT_EQ(f.startText, "00:00");
    EXPECT_EQ(f.endText, "30:00");
    f.start -= 60000;  // the start's minute-down arrow
    track_position::Refresh(f);
    EXPECT_EQ(f.startText, "00:00");

    // In entry mode an MPEG track may end up to 10 seconds past its known length: 30:08 stays,
    // 30:15 becomes 30:10. An entry that is not MPEG, or the track playing now, stops at 30:00
    // exactly.
    struct Case {
        bool mpeg, current;
        const char* typed;
        const char* end;
    } const cases[] = {
        {false, false, "45:00", "30:00"},
        {true, false, "30:08", "30:08"},
        {true, false, "30:15", "30:10"},
        {true, true, "30:15", "30:00"},
    };
    for (const Case& c : cases) {
        track_position::SFields g = c.current ? CurrentOf(kHalfHour) : EntryOf(kHalfHour, c.mpeg);
        TypePosition(g, true, c.typed);
        EXPECT_EQ(g.endText, c.end) << c.typed << (c.current ? " current" : " entry");
    }

    // The start is set before the end, and the start gives way: it moves down to 05:00 and leaves
    // an empty range, instead of the end going back up to 10:00.
    track_position::SFields h = EntryOf(kHalfHour, false);
    TypePosition(h, false, "10:00");
    TypePosition(h, true, "05:00");
    EXPECT_EQ(h.startText, "05:00");
    EXPECT_EQ(h.endText, "05:00");

    track_position::SFields longer = EntryOf(2 * 3600000, false);
    TypePosition(longer, false, "1:10:00");
    TypePosition(longer, true, "1:20:00");
    EXPECT_EQ(longer.startText, "01:10:00");
    EXPECT_EQ(longer.endText, "01:20:00");
}

TEST(TrackPositionValues, TypedPositionsFollowTheColonCount) {
    // One colon reads as minutes and seconds, two as hours, minutes and seconds: 1:02:03 is
    // 3600000 + 120000 + 3000 = 3723000 ms. No colon or three are refused, but the empty text is
    // taken as 0. "a:b" has its one colon and no numbers, so it is 0 as well. Nothing is clamped
    // at this stage: 99 seconds count in full, and the huge values pass through.
    struct Case {
        std::string text;
        bool taken;
        int64_t ms;
    } const cases[] = {
        {"1:02:03", true, 3723000},
        {"90", false, 0},
        {"", true, 0},
        {"1:2:3:4", false, 0},
        {"abc", false, 0},
        {"a:b", true, 0},
        {kManyDigits, false, 0},
        {"99999999999:99", true, kIntMax * 60000 + 99000},
        {"-2147483648:00", true, kIntMin * 60000},
        {kManyDigits + ":" + kManyDigits + ":" + kManyDigits, true,
         kIntMax * 3600000 + kIntMax * 60000 + kIntMax * 1000},
    };
    for (const Case& c : cases) {
        int64_t ms = -1;
        EXPECT_EQ(track_position::TypedPosition(c.text, ms), c.taken) << c.text.substr(0, 30);
        if (c.taken) {
            EXPECT_EQ(ms, c.ms) << c.text.substr(0, 30);
        }
    }
}

TEST(TrackPositionValues, BadTypedValuesEndInsideTheLimits) {
    for (const std::string& text : {std::string("99999999999:99"), std::string("-2147483648:00"),
                                    kManyDigits + ":1", "-" + kManyDigits + ":0:0"}) {
        for (bool end : {false, true}) {
            // The track is one minute long and not MPEG, so no range may exceed 60000 ms; a huge
            // end is cut down to fit, and a huge negative one must not fall below 0.
            track_position::SFields f = EntryOf(60000, false);
            TypePosition(f, end, text);
            EXPECT_GE(f.start, 0) << text.substr(0, 30);
            EXPECT_LE(f.start, f.end) << text.substr(0, 30);
            EXPECT_LE(f.end - f.start, 60000) << text.substr(0, 30);
            // Without a known length the range may be long, never negative,
            // and its texts are written in full.
            track_position::SFields g = EntryOf(0, false);
            TypePosition(g, end, text);
            EXPECT_GE(g.start, 0);
            EXPECT_LE(g.start, g.end);
            EXPECT_FALSE(g.endText.empty());
        }
    }
}

TEST(TrackPositionValues, ATrackOfUnknownLengthKeepsItsStoredRange) {
    // The library knows no length and the file did not open: the stored
    // range stands, MP3 or not, and Done hands it back unchanged.
    for (bool mpeg : {false, true}) {
        // The entry stores a start and a length, the fields a start and an end: 10000 + 30000 =
        // 40000, shown as 00:40. ApplyOf turns the end back into a length of 30000.
        track_position::SFields f = EntryOf(0, mpeg, 10000, 30000);
        EXPECT_EQ(track_position::RangeLimit(f), track_position::kNoLimit);
        EXPECT_EQ(f.startText, "00:10");
        EXPECT_EQ(f.endText, "00:40");
        const STrackPositionApply a = track_position::ApplyOf(f);
        EXPECT_EQ(a.entryStart, 10000) << mpeg;
        EXPECT_EQ(a.entryLength, 30000) << mpeg;
    }
    // The track playing now without a length: no limit either.
    track_position::SFields c = CurrentOf(0);
    TypePosition(c, true, "05:00");
    EXPECT_EQ(c.endText, "05:00");
}

TEST(TrackPositionValues, AnEntryWithoutARangeEndsAtItsTrackEnd) {
    // A list file's entry carries its length in whole seconds ("#EXTINF:1"
    // for 1.515 s) and no range: the end is the track's, so moving the start
    // leaves a range up to the track's end, and Done without an edit keeps
    // "no range".
    track_position::SFields f = EntryOf(1515, false, -1, 1000);
    // The entry's own 1000 ms is ignored: without a stored start the end is the track's 1515 ms.
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.end, 1515);
    STrackPositionApply a = track_position::ApplyOf(f);
    EXPECT_EQ(a.entryStart, -1);
    EXPECT_EQ(a.entryLength, 1515);
    f.start = 1000;
    track_position::Refresh(f);
    a = track_position::ApplyOf(f);
    EXPECT_EQ(a.entryStart, 1000);
    EXPECT_EQ(a.entryLength, 515);
    // A stored range keeps its own end.
    track_position::SFields ranged = EntryOf(1515, false, 200, 800);
    EXPECT_EQ(ranged.end, 1000);
}

TEST(TrackPositionValues, DoneValuesOfBothModes) {
    track_position::SFields f = EntryOf(kHalfHour, false);
    STrackPositionApply a = track_position::ApplyOf(f);
    EXPECT_FALSE(a.currentTrack);
    EXPECT_EQ(a.entryStart, -1) << "start 0 and the whole track is none";
    EXPECT_EQ(a.entryLength, kHalfHour);
    // The start is still 0, but the end is no longer the track's, so the entry must store a start
    // of 0 and not -1.
    TypePosition(f, true, "20:00");
    a = track_position::ApplyOf(f);
    EXPECT_EQ(a.entryStart, 0) << "an end moved in keeps a range from the start";
    EXPECT_EQ(a.entryLength, 1200000);
    TypePosition(f, false, "00:10");
    a = track_position::ApplyOf(f);
    EXPECT_EQ(a.entryStart, 10000);
    EXPECT_EQ(a.entryLength, 1190000);

    // The playing track reports its range by other fields: a track id, 0 for no range, a start,
    // and how far the range falls short of the full length.
    track_position::SFields c = CurrentOf(kHalfHour);
    a = track_position::ApplyOf(c);
    EXPECT_EQ(a.rangeTrackId, 0u) << "the whole track is no range";
    EXPECT_EQ(a.rangeStart, 0);
    EXPECT_EQ(a.rangeEndAdjust, 0);
    TypePosition(c, false, "00:10");
    TypePosition(c, true, "00:40");
    a = track_position::ApplyOf(c);
    EXPECT_EQ(a.rangeTrackId, 7u);
    EXPECT_EQ(a.rangeStart, 10000);
    // The range is 30000 ms long and the track 1800000, so the adjustment is -1770000.
    EXPECT_EQ(a.rangeEndAdjust, 40000 - 10000 - kHalfHour);

    // Undo: the whole track; in entry mode only with a known length.
    track_position::Reset(c);
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.end, kHalfHour);
    // Without a length there is no track end to go back to, so Reset must leave 10000 to 40000
    // standing.
    track_position::SFields unknown = EntryOf(0, false, 10000, 30000);
    track_position::Reset(unknown);
    EXPECT_EQ(unknown.start, 10000);
    EXPECT_EQ(unknown.end, 40000);
}

// ---- The dialogs on a GUI manager ---------------------------------------------------------

class TimerHost final : public ListDialogHost {
public:
    int32_t GetSleepMinutesLeft() override { return minutesLeft; }
    int32_t GetLastSleepMinutes() override { return lastMinutes; }
    void StartSleepTimerMinutes(int32_t minutes) override { started.push_back(minutes); }
    // The argument works both ways: it arrives with what the dialog asks for, which is kept in
    // asked first, and is then overwritten whole with the test's source.
    bool GetTrackPositionSource(STrackPositionSource& s) override {
        asked = s;
        s = source;
        return true;
    }
    void ApplyTrackPosition(const STrackPositionApply& a) override { applied.push_back(a); }

    int32_t minutesLeft = 0, lastMinutes = 45;
    // One element per call, so an empty list (the timer was left alone) differs from {0} (the
    // timer was cancelled).
    std::vector<int32_t> started;
    STrackPositionSource source, asked;
    std::vector<STrackPositionApply> applied;
};

class TimerDialogsTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // ScreenGrid is state shared beyond this test. It is saved before SetTestScreen changes it
        // and put back in TearDown, so that later tests find it as it was.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new TimerHost();
        CSleepTimerDialog::Register(true);
        CTrackPositionDialog::Register(true);
    }
    void TearDown() override {
        // The dialogs are unregistered and a last frame run while the host still exists; the frame
        // is a call on the host, so the delete has to come after it.
        CSleepTimerDialog::Register(false);
        CTrackPositionDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    void Done(IDialogWindow* d, ovix::gfx::GUIValueCallback done) {
        // The button's callback is called directly with the dialog's client layer. The tests do
        // not use d after the frame and open a new dialog for the next step.
        done(0, d->GetClientLayer());
        host_->Frame();
    }
    // Text typed into the editor bound to `text`, as the label editor hands
    // it over.
    static void Type(IDialogWindow* d, const std::string& text, const std::u16string& typed) {
        // The editor gets the address of the dialog's own string. Nothing else in this call tells
        // the start text from the end text, so a copy of the string must not be passed.
        IDialogWindow::SLabelEditorUD ud(IDialogWindow::SLabelEditorUD::kTextValue,
                                         const_cast<std::string*>(&text), d, 0);
        OnLabelEdited(typed.c_str(), &ud);
    }

    TimerHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(TimerDialogsTest, SleepTimerDoneStartsTheChosenDurationOnly) {
    auto* d = dynamic_cast<CSleepTimerDialog*>(SleepTimerDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->Slider());
    EXPECT_EQ(d->DurationTextShown(), "00:00");
    // Nothing chosen: the timer is left as it is.
    Done(d, &CSleepTimerDialog::OnDoneButton);
    EXPECT_TRUE(host_->started.empty());

    d = dynamic_cast<CSleepTimerDialog*>(SleepTimerDialog::Show());
    ASSERT_NE(nullptr, d);
    CSleepTimerDialog::OnSlider(5000, d->Slider());
    EXPECT_EQ(d->DurationTextShown(), "00:38");
    Done(d, &CSleepTimerDialog::OnDoneButton);
    EXPECT_EQ(host_->started, std::vector<int32_t>{38});

    // Arrows: down at 0 keeps 0, up at 23:30 reaches 24:00 and stays.
    host_->started.clear();
    d = dynamic_cast<CSleepTimerDialog*>(SleepTimerDialog::Show());
    ASSERT_NE(nullptr, d);
    d->Step(-1);
    EXPECT_EQ(d->DurationTextShown(), "00:00");
    Type(d, d->DurationTextShown(), u"23:30");
    EXPECT_EQ(d->DurationTextShown(), "23:30");
    // 23:30 is 1410 minutes; 60 more would be 1470, so the step stops at 1440.
    d->Step(60);
    EXPECT_EQ(d->DurationTextShown(), "24:00");
    d->Step(60);
    EXPECT_EQ(d->DurationTextShown(), "24:00");
    // Undo: the last duration Done stored.
    CSleepTimerDialog::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(d->DurationTextShown(), "00:45");
    for (const char16_t* bad : {u"99999999999:99", u"-2147483648:00", u"1:2:3:4", u"", u"abc"}) {
        Type(d, d->DurationTextShown(), bad);
        const std::string shown = d->DurationTextShown();
        // Comparing the strings works as comparing the times because both parts have two digits
        // with leading zeros.
        EXPECT_TRUE(shown >= "00:00" && shown <= "24:00") << shown;
    }
    Type(d, d->DurationTextShown(), u"1:30");
    EXPECT_EQ(d->DurationTextShown(), "01:30");
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(host_->started.empty()) << "Cancel starts nothing";

    // A running timer with 0 chosen: Done cancels it.
    host_->minutesLeft = 12;
    d = dynamic_cast<CSleepTimerDialog*>(SleepTimerDialog::Show());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->DurationTextShown(), "00:12");
    CSleepTimerDialog::OnSlider(0, d->Slider());
    Done(d, &CSleepTimerDialog::OnDoneButton);
    EXPECT_EQ(host_->started, std::vector<int32_t>{0});
}

TEST_F(TimerDialogsTest, TrackPositionDoneKeepsARangeOfUnknownLengthAndHandsBackEdits) {
    host_->source.found = true;
    host_->source.listKind = 2;
    host_->source.listId = 99;
    host_->source.entryId = 5;
    host_->source.trackLength = 0;
    host_->source.entryStart = 10000;
    host_->source.entryLength = 30000;
    host_->source.mpeg = true;
    TrackPositionDialogDialog::SPosition at;
    at.listKind = 2;
    at.listId = 99;
    at.entryId = 5;
    auto* d = dynamic_cast<CTrackPositionDialog*>(TrackPositionDialogDialog::Show(at));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(host_->asked.entryId, 5u);
    EXPECT_FALSE(host_->asked.currentTrack);
    Done(d, &CTrackPositionDialog::OnDoneButton);
    ASSERT_EQ(host_->applied.size(), 1u);
    EXPECT_EQ(host_->applied[0].entryStart, 10000);
    EXPECT_EQ(host_->applied[0].entryLength, 30000);
    EXPECT_EQ(host_->applied[0].listKind, 2);
    EXPECT_EQ(host_->applied[0].entryId, 5u);

    // A known FLAC length: the typed end is limited, an ignored text
    // changes nothing.
    host_->applied.clear();
    host_->source.trackLength = 60000;
    host_->source.entryStart = -1;
    host_->source.entryLength = 60000;
    host_->source.mpeg = false;
    d = dynamic_cast<CTrackPositionDialog*>(TrackPositionDialogDialog::Show(at));
    ASSERT_NE(nullptr, d);
    // f points into the open dialog, so it is read only until Done.
    TrackPositionDialogDialog::SFields* f = d->Fields();
    ASSERT_NE(nullptr, f);
    // 01:30 is past the one minute the track lasts, and without MPEG there is no extra, so the end
    // becomes 01:00.
    Type(d, f->endText, u"01:30");
    EXPECT_EQ(f->endText, "01:00");
    Type(d, f->startText, u"00:10");
    Type(d, f->endText, u"00:40");
    for (const char16_t* ignored : {u"1:2:3:4", u"abc", u"90"}) {
        Type(d, f->endText, ignored);
        EXPECT_EQ(f->endText, "00:40");
    }
    Done(d, &CTrackPositionDialog::OnDoneButton);
    ASSERT_EQ(host_->applied.size(), 1u);
    EXPECT_EQ(host_->applied[0].entryStart, 10000);
    EXPECT_EQ(host_->applied[0].entryLength, 30000);

    // Cancel hands nothing over.
    host_->applied.clear();
    d = dynamic_cast<CTrackPositionDialog*>(TrackPositionDialogDialog::Show(at));
    ASSERT_NE(nullptr, d);
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(host_->applied.empty());
}

}  // namespace
}  // namespace ovix::mp
