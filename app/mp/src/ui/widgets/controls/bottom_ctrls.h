// The two-button bar at the bottom of the library page while the user
// reorders a user playlist with the list sort widget: it remembers the
// order of the playlist's entries when it opens, its cancel button puts that
// order back and its done button writes the new order to the playlist file.
//
// The player keeps the open bar in its bottom-controls slot (widget host);
// the bar clears the slot when it goes.
//
// Threads: the main thread inside the player's frame. The playlist reference
// is unlinked under the list's spin lock, because the library's worker paths
// may release references to a play list.
#pragma once

#include <cstdint>
#include <list>

#include "oxalib/reference_counted.h"
#include "ui/dialogs/dialog_window.h"

namespace ovix::mp {
class CPlayList;
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::ui {

class IBottomCtrlsWidget : public IDialogWindow {
public:
    // Removes the first remembered entry of that id, so that a track removed
    // while sorting is not put back.
    virtual void ForgetEntry(uint64_t entry_id) = 0;
};

class BottomCtrlsWidget final : public IBottomCtrlsWidget {
public:
    static constexpr const char* kWindowId = "BCTRLS-WIDGET";
    // Mode 0: the bar of a sorted playlist (its only opener), hung in the
    // library page; other modes hang in the top hook and sort nothing.
    static constexpr int32_t kModePlaylistSort = 0;

    // Takes a reference to the list when one is given and hides the library
    // page's cover.
    BottomCtrlsWidget(int32_t mode, CPlayList* list);
    // The creation entry: constructs and opens the bar; null when it could
    // not be made (widget_entries.cpp).
    static IDialogWindow* Show(int32_t mode, CPlayList* list);
    // Clears the player's slot when it holds this bar, shows the cover
    // again, lets go of the list and the remembered order.
    ~BottomCtrlsWidget() override;

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    void ForgetEntry(uint64_t entry_id) override;

    // Remembers the order of the first group's entries; closes the bar
    // without a list.
    void SaveOrder();
    static void OnRevert(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSave(int32_t value, ovix::gfx::IRenderable* button);
    static void OnPlayListInactive(void* listener, const void* argument);

    // What the tests read.
    const std::list<PLEntry*>& SavedOrder() const { return savedOrder_; }
    CPlayList* GetPlayList() const { return list_.get(); }
    int32_t GetMode() const { return mode_; }

private:
    void Revert();
    void Save();

    // Not owned: the list holds the entries; an entry forgotten or released
    // by the list leaves this order first (ForgetEntry, OnPlayListInactive).
    std::list<PLEntry*> savedOrder_;
    int32_t mode_ = kModePlaylistSort;
    oxa::pointers::reference_ptr<CPlayList> list_;
};

}  // namespace ovix::mp::ui
