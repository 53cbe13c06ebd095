/*
 * Runs the bar from opening to close. Create makes the window and, in playlist-sort mode, has
 * SaveOrder copy the entry pointers and subscribe to the event that tells of a list going
 * inactive. Both button presses pass through FinishAndClose, which finds the bar from the pressed
 * button, runs Revert or Save and then closes. The copied pointers keep no entry alive, so
 * ForgetEntry and OnPlayListInactive must drop them before the entries go.
 */
#include "ui/widgets/controls/bottom_ctrls.h"

#include <iterator>

#include "ovixgfx/gui.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// Finds the bar that a pressed button belongs to. The result can be null, so it has to be checked
// before use.
constexpr auto BarOf = &IDialogWindow::FromObjectAs<BottomCtrlsWidget>;

void ResetButtonState(gfx::IRenderable* button) {
    if (auto* item = dynamic_cast<gfx::IGUIItem*>(button)) item->SetValue(0, 0);
}

// The bar's buttons: the list's order put back or kept by `finish`, then the
// bar closes.
void FinishAndClose(gfx::IRenderable* button, void (BottomCtrlsWidget::*finish)()) {
    ResetButtonState(button);
    BottomCtrlsWidget* bar = BarOf(button);
    if (bar == nullptr) return;
    (bar->*finish)();
    WidgetHost().HapticFeedback();
    // Close comes last, after the finish step has used the list; neither the bar nor the button is
    // touched after it.
    bar->Close(true);
}

// The bar lets every touch through to the list below it.
gfx::SEventAnswer PassTouch(void*, gfx::IObject*) { return {0, 0}; }

// The list-area height: 720 in portrait outside the compact layout.
int32_t BarAreaHeight() { return CurrentDialogLayout().content; }

}  // namespace

BottomCtrlsWidget::BottomCtrlsWidget(int32_t mode, CPlayList* list) : mode_(mode) {
    if (list != nullptr) list_.reset(list);
    WidgetHost().SetLibraryOverlayVisible(false);
}

BottomCtrlsWidget::~BottomCtrlsWidget() {
    IWidgetHost& host = WidgetHost();
    // Another bar may have taken the slot by now, and its entry must stay.
    if (host.GetBottomCtrlsWidget() == this) host.SetBottomCtrlsWidget(nullptr);
    // The bus holds a plain pointer to this bar as its listener, so the subscription has to end
    // before the object does.
    host.UnsubscribeAll(this);
    // Pairs with the constructor, which hides the cover even if the window is never made.
    host.SetLibraryOverlayVisible(true);
    list_.reset();
    savedOrder_.clear();
}

bool BottomCtrlsWidget::CreateWindow() {
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t size[2] = {l.width, l.height};
    gfx::IRenderableGroup* parent = WidgetHost().GetMainScreenLayer(
        mode_ == kModePlaylistSort ? "Lyr[PLIST]" : "Lyr[TOP-HOOK]");
    if (!CreateGUIWindow(device_, kWindowId, size, &PassTouch, parent)) return false;
    const float rect[4] = {0, 0, 480, static_cast<float>(BarAreaHeight())};
    if (!CreateClientLayer(rect)) return false;
    if (!LayoutFrame(false, true, false)) return false;
    SButtonDesc buttons[2];
    buttons[0].type = kButtonCancel;
    buttons[0].onPress = &OnRevert;
    buttons[1].type = kButtonDone;
    buttons[1].onPress = &OnSave;
    const SButtonBar bar = {2, buttons};
    return SetButtons(&bar);
}

bool BottomCtrlsWidget::Create(gfx::IDevice* device) {
    const bool made = IDialogWindow::Create(device);
    if (made) {
        // Only a bar whose window was made copies the order and takes the slot.
        if (mode_ == kModePlaylistSort) SaveOrder();
        WidgetHost().SetBottomCtrlsWidget(this);
    }
    Relayout();
    return made;
}

void BottomCtrlsWidget::SaveOrder() {
    CPlayList* list = list_.get();
    if (list == nullptr) {
        Close(true);
        return;
    }
    if (list->groups.empty()) return;
    const PLEntryList& entries = list->groups.front()->entries;
    // Overwrite the nodes there are, append what is missing, drop the rest.
    auto node = savedOrder_.begin();
    for (PLEntry* entry : entries) {
        if (node != savedOrder_.end()) {
            *node = entry;
            ++node;
        } else {
            savedOrder_.push_back(entry);
        }
    }
    // With three saved nodes and two entries, `node` stands on the third, which goes. With more
    // entries than nodes it is the list's end, which push_back leaves valid, and nothing is
    // erased.
    savedOrder_.erase(node, savedOrder_.end());
    WidgetHost().Subscribe(this, "DEVENT_TYPE__PLIST_INACTIVE", &OnPlayListInactive);
}

void BottomCtrlsWidget::ForgetEntry(uint64_t entry_id) {
    for (auto node = savedOrder_.begin(); node != savedOrder_.end(); ++node) {
        if (*node != nullptr && (*node)->id == entry_id) {
            savedOrder_.erase(node);
            // The erased iterator is invalid, so the loop may not go on.
            return;
        }
    }
}

void BottomCtrlsWidget::Revert() {
    CPlayList* list = list_.get();
    if (mode_ == kModePlaylistSort && list != nullptr && !list->groups.empty()) {
        PLEntryList& entries = list->groups.front()->entries;
        auto saved = savedOrder_.begin();
        // Only the pointers inside the existing nodes change: C, A, B becomes A, B, C again. The
        // walk stops at the shorter of the two lists.
        for (auto node = entries.begin(); node != entries.end() && saved != savedOrder_.end();
             ++node, ++saved)
            *node = *saved;
        // The index has to match the restored order before the list is handed to the roller.
        list->RebuildIndex();
        InsertAtCurrent(*list, DialogHost().GetTrackListRoller(), true);
    }
}

void BottomCtrlsWidget::Save() {
    CPlayList* list = list_.get();
    // The write happens inside the condition, so it runs only in sort mode with a list. A failed
    // write is reported, and the bar closes all the same.
    if (mode_ == kModePlaylistSort && list != nullptr && !list->SaveToPlaylistFile())
        ListsHost().ReportPlaylistNotSaved(*list);
}

void BottomCtrlsWidget::OnRevert(int32_t, gfx::IRenderable* button) {
    FinishAndClose(button, &BottomCtrlsWidget::Revert);
}

void BottomCtrlsWidget::OnSave(int32_t, gfx::IRenderable* button) {
    FinishAndClose(button, &BottomCtrlsWidget::Save);
}

void BottomCtrlsWidget::OnPlayListInactive(void* listener, const void* argument) {
    auto* bar = static_cast<BottomCtrlsWidget*>(listener);
    const auto* arg = static_cast<const IWidgetHost::SBusArgument*>(argument);
    CPlayList* list = bar != nullptr ? bar->list_.get() : nullptr;
    // The event is sent for other lists too; only the one with this bar's key counts. Once the
    // reference is dropped, a repeated event ends here.
    if (list == nullptr || arg == nullptr || static_cast<uint64_t>(arg->value) != list->key) return;
    // The list is going: nothing of it may be touched again.
    bar->list_.reset();
    bar->savedOrder_.clear();
    bar->Close(true);
}

}  // namespace ovix::mp::ui
