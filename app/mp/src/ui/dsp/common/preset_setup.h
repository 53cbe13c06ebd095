// The window data of a DSP stage's set-up dialog on the player's numbered
// presets, written once: the rows edit the player's live preset, so the data
// keeps the presets and the selection of the opening. Done finishes the
// dialog's pending edits and hands the stage its preset; Undo gives the
// selected preset its factory values and shows it again; Cancel puts back
// the presets and the selection of the opening and hands them to the stage.
// A dialog is its stage's row in `SPresetKind` and its own rows.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/window_data.h"
#include "ui/general/setup_dialog.h"
#include "ui/widgets/meters/plot_views.h"

namespace ovix::mp {
class CPlayerCore;
}

namespace ovix::mp::dspdialogs {

// The stage's presets as the player keeps them, and its calls.
template <class Presets>
struct SPresetKind {
    Presets& (*of)(CPlayerCore&);
    int32_t (*index)(const CPlayerCore&);  // the selection as the player keeps it
    void (*select)(CPlayerCore&, int32_t);
    void (*resetSelected)(CPlayerCore&);  // the factory values
    void (*push)(CPlayerCore&);           // the stage takes the live preset
    uint32_t area;                        // the stage's settings row
    bool pushOnDone = false;
    // Run when the data goes (the dialog has closed), or null.
    void (*close)(CPlayerCore&) = nullptr;
    // A stage that runs is switched off and on again around a change of
    // preset; null for a stage without the switch.
    bool (*enabled)(const CPlayerCore&) = nullptr;
    void (*setEnabled)(CPlayerCore&, bool) = nullptr;
};

// The stage's settings row marked.
void MarkArea(CPlayerCore& player, uint32_t area);

// `Dialog` names `PresetKind()`, the row of its stage; `ShowPreset()`,
// which shows the selected preset anew; and optionally `FinishEdits()`, run before
// Done hands the preset over.
template <class Dialog, class Presets>
class TPresetData : public IGUIWindowData {
public:
    Presets saved{};
    int32_t savedIndex = 0;
    // The preset whose fields the value boxes edit, and the response plot
    // of a dialog that shows one.
    const typename Presets::value_type* shownPreset = nullptr;
    ui::SPlotOwner plotOwner;
    // Done or Cancel ran: the dialog closes, and a child closing with it
    // changes the presets no more.
    bool closing = false;

    // New data on the player's presets of now (their defaults without a
    // player); one reference, handed to the dialog.
    template <class Data = TPresetData>
    static Data* FromPlayer() {
        auto* made = new Data();
        if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>()) {
            made->saved = Dialog::PresetKind().of(*player);
            made->savedIndex = Dialog::PresetKind().index(*player);
        }
        return made;
    }

    void OnDone(IDialogWindow* dialog) override {
        closing = true;
        if constexpr (requires(Dialog & d) { d.FinishEdits(); }) {
            if (auto* self = dynamic_cast<Dialog*>(dialog)) self->FinishEdits();
        }
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        const auto& kind = Dialog::PresetKind();
        if (kind.pushOnDone) kind.push(*player);
        MarkArea(*player, kind.area);
    }
    void OnUndo(IDialogWindow* dialog) override {
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        Dialog::PresetKind().resetSelected(*player);
        if (auto* self = dynamic_cast<Dialog*>(dialog)) self->ShowPreset();
    }
    void OnCancel(IDialogWindow*) override {
        closing = true;
        CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        const auto& kind = Dialog::PresetKind();
        kind.of(*player) = saved;
        kind.select(*player, savedIndex);
        kind.push(*player);
        MarkArea(*player, kind.area);
    }

protected:
    ~TPresetData() override {
        const auto& kind = Dialog::PresetKind();
        if (kind.close == nullptr) return;
        if (CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>()) kind.close(*player);
    }
};

}  // namespace ovix::mp::dspdialogs
