// The action rows of a song's and of the multi-selection's management: a
// button row an action, in the order they are added, each press standing for
// its action; and the clear-queue switch that belongs to Enqueue.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CActionRows {
public:
    // A Build starts a new set: the rows made before are gone with the list.
    void Clear() {
        actions_.clear();
        order_.clear();
    }
    // A button row of `image` with the localised label and description;
    // its press goes to `press`, which asks Find for the action.
    void Add(IListViewDialog& dialog, int32_t action, const char* image, const char* label,
             const char* desc, ovix::gfx::GUIValueCallback press);
    // The action of a row's button; false for any other control.
    bool Find(const ovix::gfx::IRenderable* button, int32_t& action) const;
    // The actions as added, in order.
    const std::vector<int32_t>& Order() const { return order_; }

    // The clear-queue switch, a row of its own right under Enqueue, showing
    // `on`; its flips go to `flip`.
    static void AddClearQueueSwitch(IListViewDialog& dialog, bool on,
                                    ovix::gfx::GUIValueCallback flip);

private:
    std::map<const ovix::gfx::IRenderable*, int32_t> actions_;  // held by the rows
    std::vector<int32_t> order_;
};

}  // namespace ovix::mp
