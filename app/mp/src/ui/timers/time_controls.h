// The rows the timer and position dialogs show a time in: an optional
// caption, a value box with a large digital label centred in the row (its
// text typed through the label editor the dialog binds), and optionally four
// arrow buttons, up and down over the left and the right half of the label,
// the lower two drawn flipped.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <string>

#include "ovixgfx/gui.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/text.h"

namespace ovix::mp::general {

// The arrows' callbacks: up and down over the left half, then the right.
struct STimeArrows {
    ovix::gfx::GUIValueCallback leftUp = nullptr;
    ovix::gfx::GUIValueCallback leftDown = nullptr;
    ovix::gfx::GUIValueCallback rightUp = nullptr;
    ovix::gfx::GUIValueCallback rightDown = nullptr;
};

struct STimeRowParts {
    IListViewDialog::ListEntry* row = nullptr;
    ovix::gfx::IGUITextLabel* label = nullptr;
};

// Appends the row to `view`: one standard row high with neither caption nor
// arrows, twice that otherwise. The label is named `label_name`, sized on
// "88:88:88" at 36 with `long_form`, else on "88:88" at 48, in the theme's
// "common_d". False when a part cannot be made (nothing is added then).
bool BuildTimeRow(IListViewDialog* dialog, ListView* view, const WString* caption,
                  const char* label_name, bool long_form, const STimeArrows* arrows,
                  STimeRowParts& out);

// Shows `text` on a time label, centred in its box (the value box) by the
// digits as drawn: the digital face's digits stand a whole em, and a face is
// set at 96 dots an inch for a size in points, so they rise a third above
// the label's own height, which text centring goes by (right for the
// captions' faces); centred by that height they ran out at the box's top,
// in a wide layout over the screen's top edge.
void SetTimeText(ovix::gfx::IGUITextLabel* label, const std::string& text);

}  // namespace ovix::mp::general
