// The skeleton of a set-up dialog on a record of its own, written once so
// that such a dialog is its rows and its own actions: Show copies the record
// from the player into new window data, the rows edit the copy, Done hands
// it to the player, Undo gives it its defaults and refreshes, Cancel drops
// it. The dialog names `kWindowId`, `kTitleKey`, `kShowName` (the entry's
// name in the dialog log), its `SFields` with `FromPlayer`, `Apply` and
// `Reset`, and `Refresh(bool full)` (false: after a slider move). A set-up
// dialog on the window data its entry makes, with a bar of its own, is
// TEntrySetupDialog (ui/dialogs/dialog_on_data.h).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <type_traits>

#include "ovixgfx/gui.h"
#include "player/core/player_instance.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp::general {

// The part of the player a dialog's static call (`FromPlayer`, `Apply`)
// takes: the skeletons reach the running player as that part, so that a
// dialog on one part of the player sees no more of it than that part's
// header.
template <class Call>
struct TCallPart;
template <class Result, class Part, class... Rest>
struct TCallPart<Result (*)(Part&, Rest...)> {
    using type = std::remove_const_t<Part>;
};
template <class Call>
using PlayerPartOf = typename TCallPart<Call>::type;

// The window data of a dialog on a record of its own.
template <class Dialog>
class TFieldsData final : public IGUIWindowData {
public:
    typename Dialog::SFields fields;

    void OnDone(IDialogWindow*) override {
        if (auto* player = GetRunningPlayerPart<PlayerPartOf<decltype(&Dialog::Apply)>>())
            Dialog::Apply(*player, fields);
    }
    void OnUndo(IDialogWindow* dialog) override {
        Dialog::Reset(fields);
        if (auto* self = dynamic_cast<Dialog*>(dialog)) self->Refresh(true);
    }
};

template <class Dialog, class Base = CSetupListDialog>
class TFieldsSetupDialog : public TDialogOnData<Dialog, Base> {
public:
    using CWindowData = TFieldsData<Dialog>;

    // Opens the dialog on a copy of the player's values; null when it could
    // not open.
    static IDialogWindow* Show() {
        auto* player = GetRunningPlayerPart<PlayerPartOf<decltype(&Dialog::FromPlayer)>>();
        if (player == nullptr || DialogHost().IsUISuspended()) return nullptr;
        auto* data = new CWindowData();
        data->fields = Dialog::FromPlayer(*player);
        return OpenDialogEntry(Dialog::kShowName, Dialog::kWindowId, data, nullptr);
    }

    bool CreateWindow() override { return this->InitOnFields(Dialog::kTitleKey, nullptr); }

protected:
    explicit TFieldsSetupDialog(IGUIWindowData* data) : TDialogOnData<Dialog, Base>(data) {}

    // A slider of the record: its field takes the value of the position,
    // then the plain refresh.
    template <auto Field, auto FromPos>
    static void SetFromSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        auto* self = CSetupListDialog::Of<Dialog>(slider);
        auto* f = self != nullptr ? self->Fields() : nullptr;
        if (f == nullptr) return;
        f->*Field = FromPos(value);
        self->Refresh(false);
    }
};

}  // namespace ovix::mp::general
