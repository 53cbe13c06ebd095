// The dither set-up: one switch choosing noise-shaped dither (kind 2) over
// plain dither (kind 1) for the player's output. Done hands a changed kind
// to the player (a running dither is switched off and on again so the
// engine takes the new generator; dither that is off stays off) and marks
// the gain settings; Undo switches noise shaping on; Cancel drops the edit.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"

namespace ovix::gfx {
class IGUIItem;
}

namespace ovix::mp {

class CDitherSetupDialog final : public TEntrySetupDialog<CDitherSetupDialog, DitherSetupDialog> {
public:
    static constexpr const char* kWindowId = "DTH-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__DITHER_TITLE";
    static constexpr int32_t kPlainDither = 1, kNoiseShapedDither = 2;

    explicit CDitherSetupDialog(IGUIWindowData* data) : TEntrySetupDialog(data) {}

    bool Build() override;

    // Done and Undo, as the buttons do.
    void Apply();
    void Reset();
    ovix::gfx::IGUIItem* Switch() const { return switch_; }

    static void OnSwitch(int32_t value, ovix::gfx::IRenderable* item);

private:
    ovix::gfx::IGUIItem* switch_ = nullptr;  // held by the row
};

}  // namespace ovix::mp
