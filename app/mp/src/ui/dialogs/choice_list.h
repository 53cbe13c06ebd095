// The radio-style choice list of list dialogs: one choice per row with its
// 64-bit id, the row's radio control and its name label, exactly one of them
// marked. The dialog keeps the selection (the marked index and the index
// marked when the list was filled, both -1 for none) in its window data, so
// that it outlives a rebuild of the rows; the list moves the mark and
// recolours the names ("common_s" for the marked one, "common_d" for the
// others).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/dialogs/list_view.h"

namespace ovix::gfx {
class IGUIItem;
class IRenderable;
}  // namespace ovix::gfx

namespace ovix::mp {

class IListViewDialog;

class IChoiceList {
public:
    struct SSelection {
        int32_t current = -1;
        int32_t first = -1;
    };
    struct SChoice {
        int64_t id = 0;
        ovix::gfx::IGUIItem* radio = nullptr;    // held by the row
        ovix::gfx::IRenderable* name = nullptr;  // held by the row
    };

    virtual ~IChoiceList() = default;

    // Empties the dialog's list view and the choices, sets both indices to
    // -1 and has AddChoices make the rows again.
    void RebuildChoices(IListViewDialog* dialog, SSelection& selection);
    // The dialog's rows: each added with AddChoice.
    virtual void AddChoices() = 0;
    // Adds the row's choice; a marked one becomes the selection, and the
    // first marked one of a fill also fixes the first index.
    void AddChoice(int64_t id, ListView::ListEntry* row, bool marked, SSelection& selection);
    // Marks the choice at `index` (none for an index outside the list) and
    // recolours the names.
    void SetSelection(int32_t index, SSelection& selection);
    // A tap on a row's radio (`tapped` true, `control` the radio that
    // changed itself) or a change the player reported (false, no control):
    // an index outside the list changes nothing, not even the old mark; the
    // marked row's radio stays on (a tap must not turn it off); any other
    // index takes the mark, the old radio going off and, without a control,
    // the new one on, both telling their callbacks. Dialogs that answer a
    // tap override it; `tapped` is theirs.
    virtual void MoveSelection(int32_t index, SSelection& selection, bool tapped,
                               ovix::gfx::IGUIItem* control);
    // The index of the choice whose radio control this is; -1 for none.
    int32_t IndexOfRadio(const ovix::gfx::IRenderable* radio) const;
    // The choice's id; 0 for an index outside the list.
    int64_t IdAt(int32_t index) const;

    const std::vector<SChoice>& Choices() const { return choices_; }

private:
    void ShowMark(const SChoice& choice, bool marked);

    std::vector<SChoice> choices_;
};

}  // namespace ovix::mp
