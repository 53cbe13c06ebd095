/*
 * Shows a track's lyrics as list rows and, when they are timed, highlights the line being played,
 * seeks to a row's time and lets the user shift all times by an offset. CWindowData holds the
 * state that can pass from one widget to the next through FromWindowData: the lyrics, the current
 * line and whether the offset was changed. Window ticks look up the line at the playback position
 * and call HighlightLine when it differs from the stored one. The slider and the label editor both
 * change the lyrics' offset and post a message, whose handler re-times the rows. CreateWindow
 * checks the data that Build then relies on.
 */
#include "ui/widgets/panels/lyrics.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ui/dialogs/list_roller.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/panels/lyrics_timing.h"
#include "ui/widgets/widget_host.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// About 15 frames a second (1000 / 66), which bounds how soon the highlight follows the playback
// position.
constexpr int32_t kFrameMs = 66;
// The height of one lyrics row in layout units.
constexpr int32_t kRowUnits = 80;

// Meant for the seek buttons alone, whose owner is a LineRow. Other controls here have the widget
// as owner, and the cast would not notice the difference.
LyricsWidget::LineRow* RowOf(gfx::IObject* item) {
    return item != nullptr ? static_cast<LyricsWidget::LineRow*>(OwnerOf(item)) : nullptr;
}

}  // namespace

// ---- window data -----------------------------------------------------------------------------

LyricsWidget::CWindowData::CWindowData(SLyricsList* l) : list(l) {
    if (list == nullptr) return;
    // lyrics is a plain pointer into the list's entries, so this reference must be held for as
    // long as it is used.
    list->AddRef();
    // A negative or too large choice leaves lyrics null, and CreateWindow then refuses to open.
    if (list->chosen >= 0 && static_cast<size_t>(list->chosen) < list->entries.size())
        lyrics = list->entries[static_cast<size_t>(list->chosen)].get();
    if (lyrics == nullptr) return;
    // The user's shift of these lyrics, when one is kept.
    const int64_t stored = WidgetHost().GetLyricsOffset(lyrics->id);
    // A stored 0 counts as nothing kept: lyrics with an offset of 200 keep it, while a stored -500
    // replaces it.
    if (stored != 0) lyrics->offset = stored;
    timed = lyrics->timed;
}

// The offset is settled here, once, when the window data goes, and not on every slider move. The
// list is released last because lyrics points into it.
LyricsWidget::CWindowData::~CWindowData() {
    IWidgetHost& host = WidgetHost();
    host.ShowMainPanel();
    // Taken back only if Build set it through this data, so a wake reason set elsewhere is left
    // alone.
    if (wakeReasonSet) host.SetLyricsWakeReason(false);
    if (lyrics != nullptr) {
        switch (lyrics::OffsetFate(offsetChanged, lyrics->offset)) {
            case lyrics::EOffsetFate::kStore:
                host.StoreLyricsOffset(lyrics->id, lyrics->offset);
                break;
            case lyrics::EOffsetFate::kForget:
                // The lyrics object belongs to the list, which others may still hold, so the
                // offset is reset there as well as in the host's store.
                lyrics->offset = 0;
                host.ForgetLyricsOffset(lyrics->id);
                break;
            case lyrics::EOffsetFate::kUnchanged:
                break;
        }
    }
    if (list != nullptr) list->Release();
}

// ---- the widget ------------------------------------------------------------------------------

LyricsWidget::LyricsWidget(CWindowData* data, SLyricsList* list) {
    // Data handed in is taken over and `list` is ignored. If new data can't be allocated, data_
    // stays null and CreateWindow returns false.
    if (data != nullptr) {
        SetWindowData(data, 1);
    } else {
        data = new (std::nothrow) CWindowData(list);
        if (data != nullptr) SetWindowData(data, 0);
    }
    data_ = data;
}

LyricsWidget::~LyricsWidget() {
    // The host's bus knows this widget by a plain pointer that OnTrackState casts back, so the
    // subscription has to end before the widget does.
    WidgetHost().UnsubscribeAll(this);
    rows_.clear();
}

IDialogWindow* LyricsWidget::FromWindowData(IGUIWindowData* data) {
    // Window data of another type yields null rather than a widget without lyrics.
    auto* own = dynamic_cast<CWindowData*>(data);
    return own != nullptr ? new (std::nothrow) LyricsWidget(own, nullptr) : nullptr;
}

bool LyricsWidget::CreateWindow() {
    if (data_ == nullptr || data_->lyrics == nullptr) return false;
    SButtonDesc buttons[3];
    buttons[0].type = kButtonCancel;
    SButtonBar bar = {1, buttons};
    // Untimed lyrics get the cancel button alone. For timed ones the first extra button merely
    // reserves a slot, which the play/pause button takes over below; the second shows and hides
    // the offset panel.
    if (data_->timed) {
        buttons[1].type = kButtonMore;
        buttons[1].variant = 1;
        buttons[2].type = kButtonMore;
        buttons[2].variant = 2;
        buttons[2].onPress = &OnOffsetButton;
        bar.count = 3;
    }
    if (!InitWindow(kWindowId, nullptr, &bar, &FromWindowData)) return false;

    // The lyrics' title, else the playing track's.
    IWidgetHost& host = WidgetHost();
    std::u16string title = data_->lyrics->title;
    if (title.empty()) {
        const WString wide = util::WideFromUtf8(host.GetTitleLine().c_str());
        // The characters are copied as 16-bit units, so WString's character type must be two bytes
        // wide.
        title.assign(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
    }
    if (!title.empty()) {
        if (gfx::IGUITextLabel* label = CreateTitleBar()) {
            // The dialog keeps the title it shows: its layout passes set the
            // label from it again.
            TitleText() =
                UpperText(nullptr, reinterpret_cast<const unsigned short*>(title.c_str()));
            // A negative width is cut to 0, as the cast to unsigned would make it enormous.
            label->SetText(TitleText().data, static_cast<uint32_t>(TitleText().length()),
                           static_cast<uint32_t>(std::max(GetTitleWidth(), 0)));
            LayoutTitle(GetLayoutMode());
        }
    }
    if (!data_->timed) return true;

    // The play/pause button takes the square button's place in the bar.
    SButtonParams b;
    b.device = device_;
    b.parent = window_->GetRoot();
    b.owner = this;
    b.frames[0].file = "button_sq_off.png";
    b.frames[1].file = "button_sq_on.png";
    b.frames[2].file = "button_sq_sel.png";
    b.icons[0].file = "button_flat_play_on.png";
    // Icon 0 is play, the other two pause, in line with SetPlaying, which sets the value 0 when
    // stopped and 1 when playing.
    b.icons[1].file = b.icons[2].file = "button_flat_pause_on.png";
    for (SImageRequest& icon : b.icons) icon.size[0] = icon.size[1] = 50;
    b.pressMode = 1;
    b.inputFlags = 2;
    b.longPressMs = kLongPressMs;
    b.click = &OnPlayPauseButton;
    playButton_ = CreateButton(b);
    // Its slot in the bar: the layouts place it where the square stood.
    if (gfx::IGUIButton* square = buttons[1].button) ReplaceBarItem(square, playButton_);
    host.Subscribe(this, "DEVENT_TYPE__TRACK_STATE", &OnTrackState);
    // The subscription brings later changes; the present state is read once here. Before Build
    // there are no rows, so SetPlaying stops after setting the button.
    SetPlaying(host.IsPlaying());
    return true;
}

// Can run again on the same widget: the list view, the rows, the wake reason and the offset panel
// are each made only if they don't exist yet. The highlight, however, goes back to the first line
// each time.
bool LyricsWidget::Build() {
    ListView* view = EnsureListView();
    if (view == nullptr || clientLayer_ == nullptr) return false;
    if (view->GetTopLayer() == nullptr) {
        // As many rows as the client area holds below the title bar: a list
        // taller than its area would reach over the title.
        const int32_t rows =
            std::max(1, static_cast<int32_t>(clientLayer_->GetHeight()) / kRowUnits);
        if (!view->Create(clientLayer_, device_, rows, 0, 0)) return false;
    }
    if (rows_.empty()) {
        int32_t number = 0;
        for (const auto& [time, line] : data_->lyrics->lines) {
            auto row = std::make_unique<LineRow>();
            row->widget = this;
            row->time = lyrics::RowTime(time, data_->lyrics->offset);
            row->number = ++number;
            // The row keeps the address of the line itself and ReTimeRows finds its time by that
            // address, so lines with equal text stay distinct. The container must not change while
            // rows exist.
            row->line = &line;
            if (!CreateRow(*row)) return false;
            rows_.push_back(std::move(row));
        }
    }
    HighlightLine(0, true);
    IWidgetHost& host = WidgetHost();
    if (IDialogWindow* controls = host.GetPlayControls()) controls->OnBack(true);
    // The flag lives in the window data, not the widget, so a widget that takes over the data
    // doesn't set the reason twice.
    if (host.LyricsWakeLock() && !data_->wakeReasonSet) {
        host.SetLyricsWakeReason(true);
        data_->wakeReasonSet = true;
    }
    if (data_->timed && offsetPanel_ == nullptr && !CreateOffsetPanel()) return false;
    SetFrameInterval(true, kFrameMs);
    return true;
}

bool LyricsWidget::CreateRow(LineRow& row) {
    ListView* view = GetListView();
    ListEntry* entry = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 1);
    if (entry == nullptr) return false;
    row.row = entry;
    float text[4];
    GetThemeColour(EThemeColour::Label1, text, 1);
    if (entry->description != nullptr) {
        entry->description->SetFont(GetGuiFont(GuiManagerOf(device_), "FreeSansBold16"));
        SetTint(entry->description, text);
    }
    if (data_->timed) {
        SButtonParams b;
        b.device = device_;
        b.parent = entry->rowLayer;
        // The row, not the widget, is the owner, which is how OnSeekButton learns the time to seek
        // to. Rows sit behind unique_ptr, so this address holds while rows_ grows.
        b.owner = &row;
        b.icons[0].file = "button_flat_next_off.png";
        b.icons[1].file = b.icons[2].file = "button_flat_next_on.png";
        float accent[4];
        GetThemeColour(EThemeColour::CommonS, accent, 1);
        for (SImageRequest& icon : b.icons) {
            icon.size[0] = icon.size[1] = 40;
            std::copy(accent, accent + 4, icon.tint);
        }
        b.click = &OnSeekButton;
        row.seek = CreateButton(b);
        if (row.seek != nullptr) {
            // Widens the touch area by 10 on each side, so a box from 0 to 40 becomes -10 to 50.
            // The flag is needed because the box is edited directly.
            row.seek->eventBox[0] -= 10, row.seek->eventBox[1] -= 10;
            row.seek->eventBox[2] += 10, row.seek->eventBox[3] += 10;
            row.seek->AddFlags(gfx::DIRTY_EVENT_BOX);
        }
        row.timeLabel = CreateTextLabel(entry->rowLayer, nullptr, 0, 0);
        if (row.timeLabel != nullptr) {
            row.timeLabel->SetName("Lbl[TIME]");
            row.timeLabel->SetFont(GetGuiFont(GuiManagerOf(device_), "FreeSans10"));
            SetTint(row.timeLabel, accent);
        }
    }
    std::string shown;
    const std::u16string& units = row.line->text;
    if (!units.empty())
        util::Utf16ToUtf8(shown, reinterpret_cast<const unsigned short*>(units.data()),
                          units.size());
    // An empty line gets a single space, so its row still has a text to lay out.
    SetEntryTexts(view, entry, "", shown.empty() ? " " : shown.c_str());
    if (data_->timed) {
        const SDialogLayout l = CurrentDialogLayout();
        const float row_height = HeightInUnits(entry->rowLayer);
        if (row.timeLabel != nullptr) {
            const float* ts = row.timeLabel->GetTextSize();
            const float label_height = ts != nullptr ? ts[1] : 0;
            // With a row height of 80, a label height of 14 and a margin of 10 this gives 80 - (14
            // + 5) = 61.
            const float y = std::trunc(row_height - (label_height + l.margin / 2));
            SetXY(row.timeLabel, 385, y);
            // Puts the middle of the 40-unit icon level with the middle of the label: for a label
            // at 61 with height 14 the button goes to 61 - 20 + 7 = 48, and both middles lie at
            // 68.
            if (row.seek != nullptr)
                SetXY(row.seek, 345.0f - l.margin / 2, y - 20 + label_height * 0.5f);
        }
        UpdateTimeLabel(row);
    }
    return true;
}

void LyricsWidget::UpdateTimeLabel(LineRow& row) {
    if (row.timeLabel == nullptr) return;
    // The seek button follows the label: a negative time or timestamps switched off hides both, so
    // no row offers a seek to a negative position.
    const bool shown = row.time >= 0 && WidgetHost().LyricsTimestamps();
    if (shown) {
        const std::string text = lyrics::TimeText(row.time);
        row.timeLabel->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
        const float* ts = row.timeLabel->GetTextSize();
        // The box is set from the text's new size, because a changed time can change the width.
        row.timeLabel->SetBoxes(0, 0, row.timeLabel->GetTextWidth(), ts != nullptr ? ts[1] : 0);
    }
    row.timeLabel->SetVisible(shown ? 1 : 0);
    if (row.seek != nullptr) row.seek->SetVisible(shown ? 1 : 0);
}

// Moves the highlight from the stored line to `line`, scrolling first unless `no_scroll` is set,
// and stores the new line. Both indexes are clamped to the rows, as the stored one may come from
// an earlier widget and `line` from a search.
void LyricsWidget::HighlightLine(int32_t line, bool no_scroll) {
    ListView* view = GetListView();
    if (view == nullptr || rows_.empty()) return;
    line = std::clamp(line, 0, static_cast<int32_t>(rows_.size()) - 1);
    const int32_t current =
        std::clamp(data_->currentLine, 0, static_cast<int32_t>(rows_.size()) - 1);
    if (!no_scroll) {
        const lyrics::SScroll s = lyrics::FollowLine(current, line, view->GetTopIndex());
        // For a roll, s.rows is a signed distance: -2 becomes direction -1 and 2 rows. For a jump
        // the same field is the index of the new top row.
        if (s.kind == lyrics::SScroll::EKind::kRoll)
            view->ScrollRows(s.rows < 0 ? -1 : 1, std::abs(s.rows));
        else if (s.kind == lyrics::SScroll::EKind::kJump)
            view->SetTopIndex(s.rows, false);
    }
    float text[4], accent[4];
    GetThemeColour(EThemeColour::Label1, text, 1);
    GetThemeColour(EThemeColour::CommonS, accent, 1);
    ListView::ListEntry* old_row = rows_[static_cast<size_t>(current)]->row;
    ListView::ListEntry* new_row = rows_[static_cast<size_t>(line)]->row;
    // The old row is reset before the new one is marked. When both are the same row, as on the
    // first call from Build, it must end up marked.
    if (old_row->description != nullptr) SetTint(old_row->description, text);
    if (new_row->description != nullptr) SetTint(new_row->description, accent);
    if (auto* panel = dynamic_cast<gfx::IGUIItem*>(old_row->panel)) panel->SetValue(0, 0);
    if (auto* panel = dynamic_cast<gfx::IGUIItem*>(new_row->panel)) panel->SetValue(1, 0);
    // Runs even with `no_scroll`, which only skips the following above: a row whose flag bit 0 is
    // clear is still made the top row.
    if ((new_row->flags & 1) == 0) view->SetTopIndex(line, false);
    data_->currentLine = line;
}

// Collects the rows' shifted times afresh on each call, so a changed offset counts at once. It
// changes nothing itself; callers compare the result with the stored line.
int32_t LyricsWidget::FindCurrentLine() const {
    std::vector<int64_t> times;
    times.reserve(rows_.size());
    for (const auto& row : rows_) times.push_back(row->time);
    return lyrics::FindCurrentLine(times, data_->currentLine, WidgetHost().GetPlaybackPositionMs());
}

// Each time is worked out from the line's original time, never from the row's previous one, so
// edits don't add up: an offset of 200 followed by 300 ends as a shift by 300, not 500.
void LyricsWidget::ReTimeRows() {
    for (const auto& row : rows_) {
        for (const auto& [time, line] : data_->lyrics->lines)
            if (&line == row->line) row->time = lyrics::RowTime(time, data_->lyrics->offset);
        UpdateTimeLabel(*row);
    }
    const int32_t line = FindCurrentLine();
    if (line != data_->currentLine) HighlightLine(line, false);
}

uint32_t LyricsWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event != nullptr && data_ != nullptr && data_->lyrics != nullptr) {
        IWidgetHost& host = WidgetHost();
        // During a track change the ids are not compared, so the dialog doesn't close on a state
        // that is still settling.
        if (event->type == kWindowTick && !host.IsTrackChangeBusy()) {
            // Lyrics belong to one track, so a different current track closes the dialog, timed or
            // not.
            if (data_->list->trackId != host.GetCurrentTrackId()) {
                OnBack(true);
            } else if (data_->timed) {
                const int32_t line = FindCurrentLine();
                if (line != data_->currentLine) HighlightLine(line, false);
            }
        } else if (event->type == kWindowMessage && event->params[0] == 0) {
            ReTimeRows();
        }
    }
    return IListViewDialog::OnWindowEvent(event);
}

// Untimed lyrics have no position to follow, so they are left alone. A reset goes to the first
// line without asking FollowLine.
void LyricsWidget::FollowPosition(bool reset) {
    if (data_ == nullptr || data_->lyrics == nullptr || !data_->timed || rows_.empty()) return;
    if (reset) {
        HighlightLine(0, true);
        return;
    }
    const int32_t line = FindCurrentLine();
    if (line != data_->currentLine) HighlightLine(line, false);
}

bool LyricsWidget::CreateOffsetPanel() {
    const float xs = ScaleX(), ys = ScaleY();
    SValueBoxParams box;
    box.parent = clientLayer_;
    box.background = box.bordered = true;
    box.size[0] = WidthInUnits(clientLayer_) * xs;
    box.size[1] = 95 * ys;
    offsetPanel_ = CreateValueBox(box);
    if (offsetPanel_ == nullptr) return false;
    const WText name = LocalizedText("LBL__OFFSET");
    std::string label;
    util::Utf16ToUtf8(label, name.c_str(), name.length());
    // The offset's unit: milliseconds.
    const char* unit = util::Texts().GetUnitText(util::kUnitTimeMsec);
    label += ", [";
    label += unit != nullptr ? unit : "";
    label += "]";
    SSliderParams s;
    s.device = device_;
    s.parent = offsetPanel_;
    s.tag = "OFFSET";
    s.label = label.c_str();
    s.owner = this;
    s.minimum = 0;
    // The slider counts steps, not milliseconds; OffsetFromStep and StepFromOffset convert between
    // the two.
    s.maximum = lyrics::kOffsetSteps;
    s.position[0] = static_cast<float>(CurrentDialogLayout().margin) / 2;
    s.position[1] = -20;
    s.valueCallback = &OnOffsetSlider;
    offsetGroup_ = CreateSlider(s);
    offsetSlider_ = s.slider;
    offsetLabel_ = s.valueLabel;
    if (offsetLabel_ != nullptr) {
        editedOffset_ = data_->lyrics->offset;
        // The editor writes to editedOffset_ and not to the lyrics, so OnEditDone can tell whether
        // the value really changed. The member's address must stay valid while the label has this
        // record.
        auto* ud =
            new (std::nothrow) SLabelEditorUD(SLabelEditorUD::kInt64, &editedOffset_, this, 0);
        if (ud != nullptr) AttachLabelEditorRecord(offsetLabel_, ud);
    }
    offsetPanel_->SetVisible(0);
    return offsetGroup_ != nullptr;
}

// `move_slider` is false when the slider itself caused the change, so its own callback doesn't set
// it again.
void LyricsWidget::ShowOffset(bool move_slider) {
    if (offsetLabel_ != nullptr)
        SetLabelValue(offsetLabel_, kFormatWhole, static_cast<int32_t>(data_->lyrics->offset));
    if (move_slider && offsetSlider_ != nullptr)
        offsetSlider_->SetValue(lyrics::StepFromOffset(data_->lyrics->offset), 0);
}

void LyricsWidget::Activate(bool) {
    if (data_ != nullptr && data_->lyrics != nullptr && data_->timed) ShowOffset(true);
}

// The rows are not re-timed inside the slider's or editor's callback; the posted message leaves
// that to OnWindowEvent.
void LyricsWidget::PostReTime() {
    if (window_ == nullptr) return;
    const gfx::SGUIWindowParams p = {0, 0, 0};
    window_->PostEvent(kWindowMessage, &p);
}

void LyricsWidget::OffsetChanged() {
    // Lets the window data's destructor tell an edited offset from one that was merely loaded.
    data_->offsetChanged = true;
    PostReTime();
}

void LyricsWidget::OnEditDone(void* editor) {
    // The typed value arrives in editedOffset_: it becomes the lyrics'
    // offset and re-times the rows as a slider move does.
    if (data_ != nullptr && data_->lyrics != nullptr && editedOffset_ != data_->lyrics->offset) {
        data_->lyrics->offset = editedOffset_;
        OffsetChanged();
    }
    IListViewDialog::OnEditDone(editor);
}

void LyricsWidget::SetPlaying(bool playing) {
    if (playButton_ != nullptr) playButton_->SetValue(playing ? 1 : 0, 0);
    // Pausing leaves the list where the user scrolled it. Starting playback makes the current line
    // the top row if its flag bit 0 is clear.
    if (!playing || rows_.empty()) return;
    const int32_t line = data_->currentLine;
    if (line >= 0 && static_cast<size_t>(line) < rows_.size() &&
        (rows_[static_cast<size_t>(line)]->row->flags & 1) == 0 && GetListView() != nullptr)
        GetListView()->SetTopIndex(line, false);
}

// ---- callbacks -------------------------------------------------------------------------------

void LyricsWidget::OnOffsetButton(int32_t, gfx::IRenderable* button) {
    // The button's value is reset at once because it carries no state; whether the panel is open
    // is known from the panel's visibility alone.
    if (auto* b = dynamic_cast<gfx::IGUIItem*>(button)) b->SetValue(0, 0);
    auto* w = IDialogWindow::FromObjectAs<LyricsWidget>(button);
    if (w == nullptr && button != nullptr)
        w = IDialogWindow::FromObjectAs<LyricsWidget>(button->GetParent());
    if (w != nullptr && w->offsetPanel_ != nullptr) w->offsetPanel_->ToggleVisible();
    WidgetHost().HapticFeedback();
}

void LyricsWidget::OnOffsetSlider(int32_t value, gfx::IRenderable* slider) {
    auto* w = static_cast<LyricsWidget*>(OwnerOf(slider));
    if (w == nullptr || w->data_ == nullptr || w->data_->lyrics == nullptr) return;
    const int64_t offset = lyrics::OffsetFromStep(value);
    // A callback that repeats the same step neither marks the offset as edited nor posts a
    // message.
    if (offset != w->data_->lyrics->offset) {
        w->data_->lyrics->offset = offset;
        // Keeps the editor's copy in step. Otherwise the next OnEditDone would take the old copy
        // for a typed value and undo the slider's move.
        w->editedOffset_ = offset;
        w->OffsetChanged();
    }
    w->ShowOffset(false);
}

void LyricsWidget::OnPlayPauseButton(int32_t value, gfx::IRenderable* button) {
    WidgetHost().HandlePlayPause(value, button);
}

void LyricsWidget::OnSeekButton(int32_t, gfx::IRenderable* button) {
    if (auto* b = dynamic_cast<gfx::IGUIItem*>(button)) b->SetValue(0, 0);
    LineRow* row = RowOf(button);
    if (row == nullptr || row->widget == nullptr) return;
    WidgetHost().SeekToMs(row->time);
    LyricsWidget* w = row->widget;
    // No scrolling is asked for, since the user has just pressed a row that is in view.
    w->HighlightLine(w->FindCurrentLine(), true);
}

void LyricsWidget::OnRowPressed(uint32_t new_state, uint32_t, uint32_t, gfx::IRenderable* panel) {
    // The panel's value marks the current line in HighlightLine, so a press must not change it: a
    // new state of 1 is put back to 0, and 0 back to 1.
    if (auto* item = dynamic_cast<gfx::IGUIItem*>(panel)) item->SetValue(new_state != 0 ? 0 : 1, 0);
}

void LyricsWidget::OnTrackState(void* listener, const void* argument) {
    auto* w = static_cast<LyricsWidget*>(listener);
    const auto* arg = static_cast<const IWidgetHost::SBusArgument*>(argument);
    // Only bit 0 of the value says whether the track plays: 3 counts as playing, 2 does not.
    if (w != nullptr && arg != nullptr) w->SetPlaying((arg->value & 1) != 0);
}

}  // namespace ovix::mp::ui
