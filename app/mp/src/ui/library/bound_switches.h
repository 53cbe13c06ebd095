// The switch rows of the category dialogs: each switch is bound to one byte
// of its dialog's window data, writes it when toggled and is drawn from it
// again after an Undo. Nothing reaches the player before the dialog's Done.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CBoundSwitches {
public:
    // Adds a plain row with the texts (UTF-8) whose switch sits at the row's
    // end, shows `*flag` and writes it; false when the row cannot be made.
    bool Add(IListViewDialog* dialog, const std::string& name, const std::string& description,
             uint8_t* flag);
    // Every bound switch shows its byte again.
    void Redraw();
    // A Build starts a new set: the rows it made before are gone.
    void Clear() { bound_.clear(); }
    // The byte a switch writes, or null when it is not one of these.
    uint8_t* FlagOf(const ovix::gfx::IRenderable* control) const;
    const std::vector<std::pair<ovix::gfx::IGUIItem*, uint8_t*>>& Bound() const { return bound_; }

    // The switches' callback: the dialog is found through the control and
    // asked for its set (a dialog holding one derives from IHolder).
    static void OnSwitch(int32_t state, ovix::gfx::IRenderable* control);

    class IHolder {
    public:
        virtual ~IHolder() = default;
        virtual CBoundSwitches& Switches() = 0;
    };

private:
    std::vector<std::pair<ovix::gfx::IGUIItem*, uint8_t*>> bound_;  // held by the rows
};

}  // namespace ovix::mp
