// The effect plug-in set-up dialog: one row per effect the plug-in modules
// offer (its name and vendor), with a switch that puts the effect into the
// player's effect chain or takes it out. An effect switched on runs at once;
// one switched off is saved in "effects.xml" at once. Each change writes the
// running states into the player's current DSP state. When the dialog is
// gone for good while the player's plug-in option is off, the effects
// switched on for trying are taken out again and the file saved.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "sfx/effect_types.h"
#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CEffectPluginSetupDialog final
    : public dspdialogs::TDspSetupDialog<CEffectPluginSetupDialog> {
public:
    static constexpr const char* kWindowId = "VST3-SETUP";

    // One row: the effect's descriptor, by which the callbacks address it.
    class VSTListEntry final : public IListViewDialog::ListEntry {
    public:
        sfx::SEffectDescriptor descriptor{};
    };

    class CWindowData final : public IGUIWindowData {
    public:
        ~CWindowData() override;
    };

    CEffectPluginSetupDialog(IGUIWindowData* data, const void* params);

    bool CreateWindow() override;
    bool Build() override;

    static void OnRowTap(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnRowSwitch(int32_t value, ovix::gfx::IRenderable* control);

private:
    VSTListEntry* RowOf(const ovix::gfx::IRenderable* item);
};

}  // namespace ovix::mp
