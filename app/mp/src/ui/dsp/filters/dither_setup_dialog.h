// The dither set-up: one switch choosing noise-shaped dither (kind 2) over
// plain dither (kind 1) for the player's output. Done hands a changed kind
// to the player (a running dither is switched off and on again so the
// engine takes the new generator; dither that is off stays off) and marks
// the gain settings; Undo switches noise shaping on; Cancel drops the edit.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUIItem;
}

namespace ovix::mp {

class CDitherSetupDialog final : public TDialogOnData<CDitherSetupDialog> {
public:
    static constexpr const char* kWindowId = "DTH-SETUP";
    static constexpr int32_t kPlainDither = 1, kNoiseShapedDither = 2;
    using CWindowData = DitherSetupDialog::CWindowData;

    explicit CDitherSetupDialog(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    // Done and Undo, as the buttons do.
    void Apply();
    void Reset();
    ovix::gfx::IGUIItem* Switch() const { return switch_; }

    static void OnSwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    ovix::gfx::IGUIItem* switch_ = nullptr;  // held by the row
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp
