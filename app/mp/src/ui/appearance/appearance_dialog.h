// The appearance set-up: a row to the theme list, the colour of every
// element of the look (each row's square button shows the colour and opens
// the colour picker on it), the two panels' opacities, the font size and the
// thickness of the sliders. Every edit goes into the window data
// (appearance_values.h): Done applies it to the player and the theme, Undo
// brings back every default, Cancel drops the edits.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/appearance/appearance_values.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp::general {

class CAppearanceSetupDialog final : public TDialogOnData<CAppearanceSetupDialog> {
public:
    static constexpr const char* kWindowId = "UI_APPRNC-SETUP";
    static constexpr const char* kTitleKey = "DLG_UI__APPEARANCE_TITLE";
    using CWindowData = CAppearanceWindowData;

    // The four sliders in row order.
    enum ESlider : int32_t { kTopOpacity = 0, kBottomOpacity, kFontSize, kBarHeight, kSliders };

    // Without kept data (from the entry), fresh data, loaded as it is
    // attached.
    explicit CAppearanceSetupDialog(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override { return InitOnFields(kTitleKey, nullptr); }
    bool Build() override;
    void Activate(bool active) override;
    void OnEditDone(void* editor) override;

    ovix::gfx::IGUISlider* Slider(int32_t which) const { return sliders_[which]; }
    // A slider moved to `position`: the value stored, every label shown.
    void MoveSlider(int32_t which, int32_t position);
    // The typed text of a slider's value (what its editor stores).
    std::string& TypedText(int32_t which) { return typed_[which]; }
    // Opens the colour picker on an element (null when it does not open).
    IDialogWindow* OpenPicker(int32_t element);

    static void OnSlider(int32_t position, ovix::gfx::IRenderable* slider);
    static void OnColourButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnThemeListRow(int32_t value, ovix::gfx::IRenderable* row);

private:
    bool AddSliderRow(int32_t which);
    bool AddColourRow(int32_t element);
    void ShowValues();
    void UpdateSliderPositions();

    std::array<ovix::gfx::IGUISlider*, kSliders> sliders_{};         // held by the rows
    std::array<ovix::gfx::IGUITextLabel*, kSliders> valueLabels_{};  // held by the rows
    std::array<std::string, kSliders> typed_{};
};

// The text of an element's row (its keys joined with their separators).
std::string ColourRowText(int32_t element);

}  // namespace ovix::mp::general
