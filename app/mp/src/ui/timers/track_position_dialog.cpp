/*
 * Edits the played range of a track. The functions in track_position do the arithmetic on the
 * fields, and the dialog class ties them to labels, arrows and buttons. The fields are filled once
 * on opening and live in the window data, so a dialog made around kept data goes on with the same
 * edits. An arrow, an accepted typed time or Undo changes the start or the end and then runs
 * Refresh, which clamps both and rewrites their texts. The player gets the result only when Done
 * runs Apply.
 */
#include "ui/timers/track_position_dialog.h"

#include <limits>
#include <new>

#include "ovixgfx/gui.h"
#include "ui/timers/time_controls.h"
#include "ui/timers/time_entry.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace track_position {

namespace {

constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kSecondMs = 1000;

// Sums of stored positions saturate: a list file may carry any number.
int64_t SaturatedSum(int64_t a, int64_t b) {
    // Two numbers can only overflow when they have the same sign, so the sign of `b` alone tells
    // which bound was passed.
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace

void FieldsFromSource(const STrackPositionSource& source, SFields& out) {
    out = SFields();
    out.listKind = source.listKind;
    out.listId = source.listId;
    out.entryId = source.entryId;
    out.currentTrack = source.currentTrack;
    out.found = source.found;
    out.trackOffset = source.trackOffset;
    out.trackLength = source.trackLength;
    out.fullLength = source.fullLength;
    out.mpeg = source.mpeg;
    if (source.currentTrack) {
        out.start = source.rangeStart;
        // The adjustment counts from start plus full length: start 30000, length 200000 and
        // adjustment -50000 give an end of 180000. ApplyOf does the reverse, and the two must stay
        // in step.
        out.end = SaturatedSum(SaturatedSum(out.start, source.fullLength), source.rangeEndAdjust);
    } else {
        // A negative stored start marks an entry without a range; the dialog shows it as starting
        // at 0.
        out.start = source.entryStart < 0 ? 0 : source.entryStart;
        out.end = SaturatedSum(out.start, source.entryLength);
        // No range: the entry plays its whole track, whose length the
        // library or the file gives; the entry's own length may be a
        // list file's whole seconds, and an end taken from it would cut
        // the track at the next Done.
        if (source.entryStart < 0 && source.trackLength > 0) out.end = source.trackLength;
    }
}

// Limits the length of the range, not its end. An MPEG entry of 180000 ms may hold a range of
// 190000 ms; the current track gets no such allowance.
int64_t RangeLimit(const SFields& f) {
    if (f.currentTrack) return f.fullLength > 0 ? f.fullLength : kNoLimit;
    if (f.trackLength <= 0) return kNoLimit;
    return SaturatedSum(f.trackLength, f.mpeg ? kMpegAllowanceMs : 0);
}

// Whole seconds, cut and not rounded: 3725999 gives "01:02:05" with hours and "62:05" without.
std::string PositionText(int64_t ms, bool hours) {
    const int64_t seconds = ms / kSecondMs;
    if (hours) return general::ThreePartTime(seconds / 3600, seconds / 60 % 60, seconds % 60);
    return general::TwoPartTime(seconds / 60, seconds % 60);
}

// Has to run after each change of start or end, since the texts and ApplyOf rely on 0 <= start <=
// end. Where the two conflict the end wins: start 90000 with end 60000 makes both 60000.
void Refresh(SFields& f) {
    if (f.start < 0) f.start = 0;
    if (f.end < 0) {
        f.end = 0;
        f.start = 0;
    } else if (f.end < f.start) {
        f.start = f.end;
    }
    // Both are at least 0 here, so the difference and Start + D cannot
    // overflow (Start + D lies below End when it applies).
    const int64_t limit = RangeLimit(f);
    // The start stays and the end gives way: 10000 to 200000 under a limit of 150000 becomes 10000
    // to 160000.
    if (limit != kNoLimit && f.end - f.start > limit) f.end = f.start + limit;
    // The end decides for both texts, so the two labels share one format even when the start is
    // below an hour.
    const bool hours = f.end >= kHourMs;
    f.startText = PositionText(f.start, hours);
    f.endText = PositionText(f.end, hours);
}

// The number of colons picks the format before anything is scanned. `ms` is left untouched when
// the answer is false.
bool TypedPosition(const std::string& text, int64_t& ms) {
    if (text.empty()) {
        ms = 0;
        return true;
    }
    int32_t colons = 0;
    for (char c : text) colons += c == ':' ? 1 : 0;
    // Parts the scan does not reach stay 0, so "1:" reads as one minute.
    int64_t parts[3] = {0, 0, 0};
    if (colons == 2) {
        general::ScanColonNumbers(text, parts, 3);
        // "1:02:03" gives 3600000 + 120000 + 3000 = 3723000. A negative result is possible here
        // and is clamped by the Refresh that follows an edit.
        ms = parts[0] * kHourMs + parts[1] * kMinuteMs + parts[2] * kSecondMs;
        return true;
    }
    if (colons == 1) {
        general::ScanColonNumbers(text, parts, 2);
        ms = parts[0] * kMinuteMs + parts[1] * kSecondMs;
        return true;
    }
    return false;
}

STrackPositionApply ApplyOf(const SFields& f) {
    STrackPositionApply a;
    a.currentTrack = f.currentTrack;
    a.listKind = f.listKind;
    a.listId = f.listId;
    a.entryId = f.entryId;
    if (f.currentTrack) {
        // The range members keep their defaults when the whole track is chosen.
        if (f.start == 0 && f.end == f.fullLength) return a;  // no range
        a.rangeTrackId = f.entryId;
        a.rangeStart = f.start;
        a.rangeEndAdjust = f.end - f.start - f.fullLength;
        return a;
    }
    // A start of 0 means no range only while the end reaches the track's
    // end (or its length is unknown): with an end moved in, -1 would play
    // the whole file and lose the edit.
    const bool whole = f.trackLength <= 0 || f.end >= f.trackLength;
    // For a track of 200000, a range of 0 to 200000 stores -1, while 0 to 150000 stores a start of
    // 0 and a length of 150000.
    a.entryStart = f.start == 0 && whole ? -1 : f.start;
    a.entryLength = f.end - f.start;
    return a;
}

// Changes only the numbers; the caller has to run Refresh for the clamp and the texts. With an
// offset of 60000 and a length of 180000 an entry goes back to 60000 to 240000.
void Reset(SFields& f) {
    if (f.currentTrack) {
        f.start = 0;
        f.end = f.fullLength;
    } else if (f.trackLength != 0) {
        f.start = f.trackOffset;
        f.end = SaturatedSum(f.trackOffset, f.trackLength);
    }
}

}  // namespace track_position

namespace {

constexpr const char* kPositionTitleKey = "DLG_TRACK_POS__TITLE";
// The minutes-and-seconds kind of the parameter labels.
constexpr uint32_t kMinutesSecondsKind = 7;

// The cast is unchecked: whoever opens this window id must pass the SParams of this dialog.
IDialogWindow* MakeTrackPositionDialog(IGUIWindowData* data, const void* params) {
    return new CTrackPositionDialog(data,
                                    static_cast<const TrackPositionDialogDialog::SParams*>(params));
}

constexpr auto PositionDialogOf = &IDialogWindow::FromObjectAs<CTrackPositionDialog>;

// Shared end of the arrow callbacks. They are static, so the dialog is looked up from the button,
// and nothing moves when none is found.
void StepPosition(ovix::gfx::IRenderable* button, bool end, int64_t delta) {
    if (auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(button)) item->SetValue(0, 0);
    if (CTrackPositionDialog* self = PositionDialogOf(button)) self->Step(end, delta);
}

}  // namespace

// Kept window data takes precedence over `params`: it already holds the user's edits, and asking
// the player again would replace them.
CTrackPositionDialog::CTrackPositionDialog(IGUIWindowData* data, const SParams* params) {
    if (data != nullptr) {
        SetWindowData(data, 1);
    } else if (params != nullptr) {
        auto* made = new CWindowData();
        STrackPositionSource source;
        source.listKind = params->position.listKind;
        source.listId = params->position.listId;
        source.entryId = params->position.entryId;
        // Set before the player is asked, as the request carries the mode: an entry id of 0 means
        // the track playing now.
        source.currentTrack = source.entryId == 0;
        DialogHost().GetTrackPositionSource(source);
        track_position::FieldsFromSource(source, made->fields);
        SetWindowData(made, 0);
    }
    bar_[0].type = kButtonCancel;
    bar_[1].type = kButtonUndo;
    bar_[1].onPress = &OnUndoButton;
    bar_[2].type = kButtonDone;
    bar_[2].onPress = &OnDoneButton;
}

IDialogWindow* CTrackPositionDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<CTrackPositionDialog, CWindowData>(data, nullptr);
}

void CTrackPositionDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeTrackPositionDialog : nullptr);
}

// Asks for the current track only to learn its entry, then opens by that entry's id, so the
// constructor chooses entry mode. An id of 0 is refused because it would select current-track mode
// instead.
IDialogWindow* CTrackPositionDialog::ShowForCurrentEntry() {
    STrackPositionSource now;
    now.currentTrack = true;
    if (!DialogHost().GetTrackPositionSource(now) || now.entryId == 0) return nullptr;
    TrackPositionDialogDialog::SPosition position;
    position.listKind = now.listKind;
    position.listId = now.listId;
    position.entryId = now.entryId;
    return TrackPositionDialogDialog::Show(position);
}

// Null when there is no window data or it is of another type; each caller checks for that.
TrackPositionDialogDialog::SFields* CTrackPositionDialog::Fields() {
    auto* data = dynamic_cast<CWindowData*>(GetWindowData());
    return data != nullptr ? &data->fields : nullptr;
}

bool CTrackPositionDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    return InitWindow(kWindowId, kPositionTitleKey, &bar, &CreateFromWindowData);
}

bool CTrackPositionDialog::Build() {
    ListView* view = EnsureShownListView();
    SFields* f = Fields();
    if (view == nullptr || f == nullptr) return false;
    view->RemoveAllEntries();
    // The labels went with their rows. If a row below fails, the pointers stay null, which
    // SetTimeText accepts.
    startLabel_ = endLabel_ = nullptr;
    // The rows keep the size chosen here whatever later edits do.
    track_position::Refresh(*f);
    // Read after the refresh, which may have pulled the end below an hour.
    const bool hours = f->end >= track_position::kHourMs;
    struct {
        const char* key;
        const char* name;
        // Points into the window data. The label editor works on this string, and OnEditDone tells
        // start from end by its address.
        std::string* text;
        general::STimeArrows arrows;
        ovix::gfx::IGUITextLabel** label;
    } const rows[] = {
        {"DLG_TRACK_POS__START_TITLE",
         "Lbl[START]",
         &f->startText,
         {&OnStartMinuteUp, &OnStartMinuteDown, &OnStartSecondUp, &OnStartSecondDown},
         &startLabel_},
        {"DLG_TRACK_POS__END_TITLE",
         "Lbl[END]",
         &f->endText,
         {&OnEndMinuteUp, &OnEndMinuteDown, &OnEndSecondUp, &OnEndSecondDown},
         &endLabel_},
    };
    for (const auto& r : rows) {
        util::WString caption;
        util::FormatKeyAndLabel(r.key, kMinutesSecondsKind, caption);
        general::STimeRowParts parts;
        if (!general::BuildTimeRow(this, view, &caption, r.name, hours, &r.arrows, parts))
            return false;
        *r.label = parts.label;
        // Without an editor record the row still works through its arrows, so a failed allocation
        // does not fail the build.
        auto* ud = new (std::nothrow) SLabelEditorUD(SLabelEditorUD::kTextValue, r.text, this, 0);
        if (ud != nullptr) AttachLabelEditorRecord(parts.label, ud);
    }
    // Replaces the widest-text placeholder that BuildTimeRow left in each label.
    Refresh();
    return true;
}

void CTrackPositionDialog::Refresh() {
    SFields* f = Fields();
    if (f == nullptr) return;
    track_position::Refresh(*f);
    general::SetTimeText(startLabel_, f->startText);
    general::SetTimeText(endLabel_, f->endText);
}

// Runs once the editor has put the typed text into startText or endText. Records of another kind,
// or on another variable, are ignored.
void CTrackPositionDialog::OnEditDone(void* editor) {
    auto* ud = static_cast<SLabelEditorUD*>(editor);
    SFields* f = Fields();
    if (ud == nullptr || f == nullptr || ud->kind != SLabelEditorUD::kTextValue) return;
    const void* target = ud->variable();
    const bool start = target == &f->startText;
    if (!start && target != &f->endText) return;
    int64_t ms = 0;
    if (!track_position::TypedPosition(start ? f->startText : f->endText, ms)) {
        // Ignored: the label shows the range as it was.
        f->startText = track_position::PositionText(f->start, f->end >= track_position::kHourMs);
        f->endText = track_position::PositionText(f->end, f->end >= track_position::kHourMs);
        return;
    }
    (start ? f->start : f->end) = ms;
    // A start typed past the end is pulled back here: "5:00" against an end of 200000 ends up as
    // 200000.
    Refresh();
}

void CTrackPositionDialog::Step(bool end, int64_t delta) {
    SFields* f = Fields();
    if (f == nullptr) return;
    int64_t& value = end ? f->end : f->start;
    // On overflow the builtin still stores the wrapped sum in `value`, so it has to be
    // overwritten.
    if (__builtin_add_overflow(value, delta, &value))
        value = delta > 0 ? std::numeric_limits<int64_t>::max() : 0;
    Refresh();
    DialogHost().HapticFeedback();
}

// Sends the fields as the last Refresh left them, without clamping again.
void CTrackPositionDialog::Apply() {
    const SFields* f = Fields();
    if (f == nullptr) return;
    DialogHost().ApplyTrackPosition(track_position::ApplyOf(*f));
}

void CTrackPositionDialog::Reset() {
    SFields* f = Fields();
    if (f == nullptr) return;
    track_position::Reset(*f);
    Refresh();
}

// The arrow handlers differ only in which end they move and by how many milliseconds; their value
// argument goes unused.
void CTrackPositionDialog::OnStartMinuteUp(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, false, 60000);
}
void CTrackPositionDialog::OnStartMinuteDown(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, false, -60000);
}
void CTrackPositionDialog::OnStartSecondUp(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, false, 1000);
}
void CTrackPositionDialog::OnStartSecondDown(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, false, -1000);
}
void CTrackPositionDialog::OnEndMinuteUp(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, true, 60000);
}
void CTrackPositionDialog::OnEndMinuteDown(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, true, -60000);
}
void CTrackPositionDialog::OnEndSecondUp(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, true, 1000);
}
void CTrackPositionDialog::OnEndSecondDown(int32_t, ovix::gfx::IRenderable* b) {
    StepPosition(b, true, -1000);
}

void CTrackPositionDialog::OnDoneButton(int32_t value, ovix::gfx::IRenderable* button) {
    CTrackPositionDialog* self = PositionDialogOf(button);
    if (self == nullptr) return;
    self->Apply();
    // Opened from another dialog: that one closes as well.
    IDialogWindow* parent = self->GetParentDialog();
    // The parent is fetched before this call and `self` is not used after it, so the order holds
    // even if the call ends the dialog.
    IDialogWindow::OnDoneButton(value, button);
    if (parent != nullptr) parent->OnBack(true);
}

// Touches only the window data; the player hears nothing of it until Done.
void CTrackPositionDialog::OnUndoButton(int32_t, ovix::gfx::IRenderable* button) {
    CTrackPositionDialog* self = PositionDialogOf(button);
    if (self == nullptr) return;
    self->Reset();
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
