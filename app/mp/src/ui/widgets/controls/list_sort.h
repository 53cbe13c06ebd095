// The list sort widget: the user reorders a list by dragging one of its
// rows by its sort handle. A translucent copy of the row follows the
// finger, a thin bar marks the drop place, the list scrolls by itself while
// the finger is near its upper or lower quarter, and the release moves the
// entry to the marked place. It sorts either a list view of the dialog
// framework (its entry vector) or the track list of a play list (the play
// list itself).
//
// The player keeps the open widget in its sort-widget slot (widget host);
// the opener writes the slot, the destructor clears it.
//
// Threads: the main thread inside the player's frame. The dragged song row
// is held by a reference pointer, so that the row may go while the widget
// lives.
#pragma once

#include <cstdint>

#include "oxalib/reference_counted.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"

namespace ovix::gfx {
class IRenderableGroup;
class IRectangle;
}  // namespace ovix::gfx

namespace ovix::mp {
class IUIPListEntry;
class ListRoller;
class UIPListFileEntry;
}  // namespace ovix::mp

namespace ovix::mp::ui {

class ListSortWidget final : public IDialogWindow {
public:
    static constexpr const char* kWindowId = "SORT-WIDGET";

    // List-view mode: the entry (a list-view row or a playlist group row)
    // whose sort handle was pressed.
    explicit ListSortWidget(ListView::ListEntryBase* entry);
    // Track-list mode: the song row whose sort icon was pressed.
    explicit ListSortWidget(UIPListFileEntry* row);
    // Clears the player's slot when it holds this widget.
    ~ListSortWidget() override;

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* object);
    static void OnTrackList(void* listener, const void* argument);

    // The automatic scrolling speed for a drag layer at absolute y (layout
    // units) in a list area of that height.
    static float ScrollSpeedAt(float y, float list_height);

    // The openers: a row's sort handle was pressed. The widget becomes the
    // player's sort widget; a song row of a user playlist also gets the
    // bottom bar when none is open. Nothing while a sort widget is open.
    static ListSortWidget* Open(ListView::ListEntryBase* entry);
    static ListSortWidget* Open(UIPListFileEntry* row);
    // The creation entries the openers use: construct and open; null when
    // the widget could not be made (widget_entries.cpp).
    static IDialogWindow* Show(ListView::ListEntryBase* entry);
    static IDialogWindow* Show(UIPListFileEntry* row);

    // What the tests read and drive.
    void MoveDragLayer(float dy);
    // Does the move of a release onto the current drop row.
    void Drop();
    float ScrollSpeed() const { return scrollSpeed_; }
    ovix::gfx::IPositional* DropRow() const { return dropRow_; }
    ovix::gfx::IRenderableGroup* DragLayer() const { return dragLayer_; }
    ovix::gfx::IRectangle* Marker() const { return marker_; }
    ListRoller* Roller() const { return roller_; }
    bool TrackListMode() const { return listEntry_ == nullptr; }

private:
    void Recompute();
    void FindDropRow();
    void MoveListEntry();
    void MovePlayListEntry();

    float start_[2] = {0, 0};
    uint32_t listKind_ = 0;
    uint64_t listId_ = 0;
    uint64_t entryId_ = 0;
    ListRoller* roller_ = nullptr;
    // Held by the window's client layer.
    ovix::gfx::IRenderableGroup* dragLayer_ = nullptr;
    ovix::gfx::IRectangle* marker_ = nullptr;
    oxa::pointers::reference_ptr<IUIPListEntry> songRow_;
    ListView::ListEntryBase* listEntry_ = nullptr;
    ovix::gfx::IPositional* dropRow_ = nullptr;
    float scrollSpeed_ = 0;
};

}  // namespace ovix::mp::ui
