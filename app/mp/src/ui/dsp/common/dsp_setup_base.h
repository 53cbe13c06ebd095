// What the DSP stages' set-up dialogs share: a list dialog of slider and
// switch rows (the small option dialogs' rows) whose window data the dialog
// makes itself from the player when it is opened by its entry, and takes
// over when the dialog stack makes it again after a rebuild; the player as
// the dialogs reach it; and the rule every typed value meets first (a text
// that gives no finite number leaves the value as it was); and where a
// dialog's response plot goes.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cmath>
#include <memory>
#include <new>

#include "ui/dialogs/dialog_entries.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/setup_rows.h"
#include "util/text.h"

namespace ovix::mp {

class CPlayerCore;

namespace ui {
class IPlot;
struct SPlotOwner;
}  // namespace ui

namespace dspdialogs {

// Appends another caption to a caption (ASCII text: util::AppendLatin1).
void AppendCaption(WString& out, const WString& more);

// Opens the filter set-up over a band record a stage's dialog `parent`
// owns, as its child: `params` (its record, handler, band to go back to and
// gain range) with every field editable at the output's rate. The set-up
// owns the record once it opened; else it goes here. Whether it opened.
bool OpenRecordFilter(IDialogWindow& parent, std::unique_ptr<ui::SDSPFilterStandaloneParams> params,
                      const CPlayerCore& player);

// `value` when it is finite, else `before`.
inline float FiniteOr(float value, float before) { return std::isfinite(value) ? value : before; }

// A set-up dialog's response plot: in a list row of its own at the top of
// the list, or, pinned (the "LockDSPPlot" setting on), in the client layer
// above the list, which then shows two rows fewer. The plot's pin toggle
// flips the setting and the dialog builds again, so each build asks anew.
// The dialog keeps one for its life; its frame leaves the client layer at
// the next build and with the dialog.
class CPlotPlace {
public:
    CPlotPlace() = default;
    CPlotPlace(const CPlotPlace&) = delete;
    CPlotPlace& operator=(const CPlotPlace&) = delete;
    ~CPlotPlace() { DropFrame(); }

    // Before the rows: the list laid into the client layer (again, when the
    // placement changed its row count), its entries gone, the frame of an
    // earlier pinned plot removed. Null when the list cannot be made.
    ListView* StartList(IListViewDialog& dialog);
    // After StartList, before any other row: the plot built in its place.
    // `row_height_first`: the plot's row starts at one list row's height
    // (the plot doubles what it finds). False when the row, the frame or
    // the plot cannot be made.
    bool AddPlot(IListViewDialog& dialog, ui::IPlot& plot, ui::SPlotOwner& owner,
                 const int32_t range[2], bool row_height_first = false);
    bool Pinned() const { return pinned_; }

private:
    void DropFrame();

    ovix::gfx::IRenderableGroup* frame_ = nullptr;
    int32_t rows_ = 0;
    bool pinned_ = false;
};

// `Dialog` names `kWindowId`, its `CWindowData` and a constructor from kept
// window data (null: the dialog makes its own) and the entry's record.
template <class Dialog, class Base = general::CSetupListDialog>
class TDspSetupDialog : public Base {
public:
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data) {
        if (dynamic_cast<typename Dialog::CWindowData*>(data) == nullptr) return nullptr;
        return new (std::nothrow) Dialog(data, nullptr);
    }
    static void Register(bool on) { RegisterDialogClass(Dialog::kWindowId, on ? &Make : nullptr); }
    // The dialog's window data; null without data of its kind.
    auto* Data() { return dynamic_cast<typename Dialog::CWindowData*>(this->GetWindowData()); }

protected:
    // A slider row's move: the fields of the dialog `slider` belongs to (none:
    // nothing) changed by `set` with its position, then the values shown
    // again, the sliders left where the finger has them.
    template <class Set>
    static void OnFieldSlider(ovix::gfx::IRenderable* slider, int32_t position, Set set) {
        Dialog* self = IDialogWindow::FromObjectAs<Dialog>(slider);
        auto* d = self != nullptr ? self->Data() : nullptr;
        if (d == nullptr) return;
        set(d->fields, position);
        self->Refresh(false);
    }
    // Kept data gains a reference; new data's one reference is handed over.
    void TakeData(IGUIWindowData* kept, IGUIWindowData* made) {
        if (kept != nullptr)
            this->SetWindowData(kept, 1);
        else if (made != nullptr)
            this->SetWindowData(made, 0);
    }
    // Kept data, or new data on a copy of the player's values
    // (`Dialog::FromPlayer`; the record's defaults without a player).
    void TakeOrCopy(IGUIWindowData* kept) {
        typename Dialog::CWindowData* made = nullptr;
        if (kept == nullptr) {
            made = new typename Dialog::CWindowData();
            if (auto* player =
                    GetRunningPlayerPart<general::PlayerPartOf<decltype(&Dialog::FromPlayer)>>())
                made->fields = Dialog::FromPlayer(*player);
        }
        TakeData(kept, made);
    }
    // The window under the dialog's id with the bar of the window data's own
    // Cancel, Undo and Done; false without data of its kind.
    bool InitOnData(const char* title_key) {
        if (Data() == nullptr) return false;
        return this->InitWindow(Dialog::kWindowId, title_key, nullptr, &CreateFromWindowData);
    }

private:
    static IDialogWindow* Make(IGUIWindowData* data, const void* params) {
        return new (std::nothrow) Dialog(data, params);
    }
};

// A stage's set-up dialog on a record of its own: `Dialog` names its
// `SFields` with `FromPlayer`, `Apply` and `Reset` (Done and Undo of
// general::TFieldsData, which refreshes through `Refresh(true)`) and
// `kTitleKey`. Opened by its entry it edits a copy of the player's values;
// made again after a rebuild it takes over the kept data.
template <class Dialog>
class TDspFieldsDialog : public TDspSetupDialog<Dialog> {
public:
    using CWindowData = general::TFieldsData<Dialog>;

    bool CreateWindow() override { return this->InitOnData(Dialog::kTitleKey); }

protected:
    explicit TDspFieldsDialog(IGUIWindowData* kept) { this->TakeOrCopy(kept); }
};

}  // namespace dspdialogs
}  // namespace ovix::mp
