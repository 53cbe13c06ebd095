// What the DSP stages' set-up dialogs share: a list dialog of slider and
// switch rows (the small option dialogs' rows) whose window data the dialog
// makes itself from the player when it is opened by its entry, and takes
// over when the dialog stack makes it again after a rebuild; the player as
// the dialogs reach it; and the rule every typed value meets first (a text
// that gives no finite number leaves the value as it was).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cmath>
#include <new>

#include "ui/dialogs/dialog_entries.h"
#include "ui/general/setup_rows.h"
#include "util/text.h"

namespace ovix::mp {

class CPlayer;

namespace dspdialogs {

// The player while it runs (null while it shuts down or without one).
CPlayer* SetupPlayer();

// Appends ASCII text or another caption to a caption.
void AppendCaption(WString& out, const char* ascii);
void AppendCaption(WString& out, const WString& more);

// `value` when it is finite, else `before`.
inline float FiniteOr(float value, float before) { return std::isfinite(value) ? value : before; }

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
    // Kept data gains a reference; new data's one reference is handed over.
    void TakeData(IGUIWindowData* kept, IGUIWindowData* made) {
        if (kept != nullptr)
            this->SetWindowData(kept, 1);
        else if (made != nullptr)
            this->SetWindowData(made, 0);
    }

private:
    static IDialogWindow* Make(IGUIWindowData* data, const void* params) {
        return new (std::nothrow) Dialog(data, params);
    }
};

}  // namespace dspdialogs
}  // namespace ovix::mp
