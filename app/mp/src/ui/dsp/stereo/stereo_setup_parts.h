// What the crossfeed, surround and crossover set-up dialogs share: the
// numbered preset (or speaker) buttons with the user data that names their
// index and dialog, the response plot's own row, and the engine's filter
// queries that the dialogs make through the bound utility entries.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovixgfx/gui.h"
#include "sfx/voice.h"
#include "ui/dialogs/list_view.h"
#include "util/user_data.h"

namespace ovix::gfx {
class IGUIButton;
}  // namespace ovix::gfx

namespace ovix::mp {
class IDialogWindow;
class IListViewDialog;
}  // namespace ovix::mp

namespace ovix::mp::ui {
class IPlot;
struct SPlotOwner;
}  // namespace ovix::mp::ui

namespace ovix::mp::dspdialogs {

// Caption kinds of the unit texts: Hz and dB; of the parameter labels: time
// in microseconds and distance in metres.
inline constexpr uint32_t kUnitHz = 0, kUnitDb = 1;
inline constexpr uint32_t kParamMicroseconds = 3, kParamMetres = 13;
// Filter kinds of the captions and curves: low-pass, high-pass, band-pass.
inline constexpr uint32_t kLowPassKind = 1, kHighPassKind = 4, kBandPassKind = 7;

// The user data of one button of a numbered row: its index and the dialog.
struct SIDButtonUData final : public UserData {
    SIDButtonUData(uint32_t index, IDialogWindow* dialog)
        : UserData(kInteger, static_cast<intptr_t>(index)), index(index), dialog(dialog) {}
    uint32_t index;
    IDialogWindow* dialog;
};

// The index and dialog of a numbered button, or null when it has none.
const SIDButtonUData* ButtonIndexOf(ovix::gfx::IRenderable* button);

// A list row with a radio group of `labels.size()` buttons (an empty label
// is "#n"), `selected` lit; the buttons are appended to `out` in index
// order. False when the row or the group cannot be made.
bool AddNumberedButtonRow(IListViewDialog& dialog, const std::vector<std::string>& labels,
                          int32_t selected, ovix::gfx::GUIValueCallback click,
                          std::vector<ovix::gfx::IGUIButton*>& out);
// Lights button `index` of a row and unlights the others, without callbacks.
void LightOnly(const std::vector<ovix::gfx::IGUIButton*>& buttons, int32_t index);

// The engine's band-pass spanning low to high Hz into `setup` (its kind and
// width form kept); false without a bound engine or when it refuses.
bool FilterSetupFromRange(sfx::SFilterParams& setup, int32_t low, int32_t high);
// Whether the engine takes the set-up as a filter that changes the sound;
// without a bound engine, any kind but 0.
bool FilterIsActive(const sfx::SFilterParams& setup);

// `value` within lo..hi; NaN gives lo.
float ClampNanLow(float value, float lo, float hi);

}  // namespace ovix::mp::dspdialogs
