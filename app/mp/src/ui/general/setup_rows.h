// What the small option dialogs share: switch rows bound to one flag of the
// dialog's window data (the switch flips its flag itself, so a refresh can
// read them all again), slider rows with their caption and editable value
// box, and the value rules their refreshes and Done apply (clamps that take
// a typed NaN as the field's reset value, slider maps rounded half away from
// zero).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/text.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp::general {

// `value` within lo..hi; a NaN (a typed "0.0e999" parses to one) becomes
// `reset`, infinities the nearer end.
float ClampOrReset(float value, float lo, float hi, float reset);
int32_t ClampInt(int32_t value, int32_t lo, int32_t hi);
// round(value) half away from zero, saturated to the 32-bit range (0 for NaN).
using util::RoundToInt32;
// `value` rounded to a multiple of `step` (0.01, 0.001), halves away from zero.
float RoundToStep(double value, double step);

// A flag of window data a switch is bound to: a bool or a byte.
struct SBoundFlag {
    bool* flag = nullptr;
    uint8_t* byte = nullptr;
    bool Get() const { return flag != nullptr ? *flag : (byte != nullptr && *byte != 0); }
    void Set(bool on) const {
        if (flag != nullptr) *flag = on;
        if (byte != nullptr) *byte = on ? 1 : 0;
    }
};

// A slider row's parts, held by its row.
struct SSliderRow {
    ListView::ListEntry* entry = nullptr;
    ovix::gfx::IRenderableGroup* layer = nullptr;
    ovix::gfx::IGUISlider* slider = nullptr;
    ovix::gfx::IGUITextLabel* valueLabel = nullptr;
};

class CSetupListDialog : public IListViewDialog {
public:
    struct SSwitch {
        ovix::gfx::IGUIItem* item = nullptr;  // held by its row
        SBoundFlag field;
        ListView::ListEntry* entry = nullptr;
    };

    // The dialog the switch, slider, row panel or button belongs to.
    template <class D>
    static D* Of(ovix::gfx::IRenderable* item) {
        return IDialogWindow::FromObjectAs<D>(item);
    }

    // A row of the localised name and description (plain text when
    // `plain_description`) with a switch bound to `field`; `click` makes the
    // row itself tappable. Null when a part cannot be made.
    ListView::ListEntry* AddSwitchRow(const char* name_key, const char* description,
                                      SBoundFlag field, ovix::gfx::GUIValueCallback click,
                                      bool plain_description = false);
    // A row of a table of switch rows: AddSwitchRow's arguments, and whether
    // the row is there at all (a row for a feature the platform lacks).
    struct SSwitchSpec {
        const char* name_key;
        const char* description;
        SBoundFlag field;
        ovix::gfx::GUIValueCallback click = nullptr;
        bool plain_description = false;
        bool shown = true;
    };
    // The shown rows of the table in its order; false when one cannot be
    // made.
    bool AddSwitchRows(std::initializer_list<SSwitchSpec> rows);
    // A slider (positions 0 to 10000) captioned `caption` in the row layer
    // of `host`, or in a row of its own when `host` is null; the caller makes
    // its value box's label editable. False when it cannot be made.
    bool AddSlider(ListView::ListEntry* host, const char* tag, const WText& caption,
                   ovix::gfx::GUIValueCallback on_move, SSliderRow& out);
    // Every switch shows its flag again.
    void ReadSwitches();
    // Empties the list view and the switch list (Build starts with it).
    ListView* StartRows();
    const std::vector<SSwitch>& Switches() const { return switches_; }
    // The switch of a field, or null.
    ovix::gfx::IGUIItem* SwitchOf(const void* field) const;

    // A switch flipped: its flag follows, then OnSwitched.
    static void OnBoundSwitch(int32_t value, ovix::gfx::IRenderable* item);
    virtual void OnSwitched(const SSwitch& bound) {}

protected:
    std::vector<SSwitch> switches_;
};

// Slider position of a value through round(value * scale + offset), within
// the slider's 0 to 10000.
int32_t SliderPos(double value, double scale, double offset);
void MoveSlider(ovix::gfx::IGUISlider* slider, int32_t position);

// A row's caption: the localised `key` with the label of parameter kind
// `kind` ("(ms)"), or with the unit `unit` ("Hz").
WString KeyAndLabel(const char* key, uint32_t kind);
WString KeyAndUnit(const char* key, uint32_t unit);

}  // namespace ovix::mp::general
