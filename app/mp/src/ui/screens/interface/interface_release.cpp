// The interface's release, each time the surface goes: the open windows
// close, the interface suspends, the browser position is kept, and every
// object of the GUI the player and its screens hold (song rows, browser
// layers, list views, meters) goes while the graphics module is still up;
// the next build makes them again.
#include <optional>
#include <string>

#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/state/frame_timers.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

namespace {

// The track-list event's argument when the GUI goes.
constexpr int32_t kTrackListReleased[2] = {1, 0};

// The text of the lookup bar open over the library page (not one over a
// window, which its window opens again), or none.
std::optional<std::u16string> OpenPageLookupText(const CPlayerInterface& player) {
    const SKeyboardState& keyboard = player.InterfacePorts().ScreensPart().Keyboard();
    const ui::LookupCtrlWidget* bar = ui::WidgetHost().GetLookupWidget();
    if (bar == nullptr || bar->IsSlidingOut() || bar->Parent() != ui::MainScreen().topHook ||
        !keyboard.visible || keyboard.mode != kKeyboardForFilterBar)
        return std::nullopt;
    return keyboard.text;
}

}  // namespace

void CPlayerInterface::ReleaseUi() {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    InterfacePorts().ScreensPart().KeepLookupText(std::nullopt);
    InterfacePorts().ScreensPart().BeginGuiRelease();
    InterfacePorts().PlayerHost().CloseGuiWindows();
    InterfacePorts().PlayerLists().SetUiSuspended(true, -1);
    StartAlbumArtFade(nullptr);
    InterfacePorts().CancelBrowserPositionSave();
    // The browser goes below: its place is kept for the row the save writes
    // (naming the place forgot the one kept before).
    std::string position;
    InterfacePorts().PlayerLists().SaveBrowserPosition(position);
    if (InterfacePorts().ScreensPart().KeepBrowserPosition(std::move(position)))
        InterfacePorts().SetDirtyFlag(CPlayerState::kBrowserPositionBit);
    // The song rows hold layers of the GUI that goes now (the track list
    // hears of its release once, below).
    InterfacePorts().Screens().FreeSongRows();
    InterfacePorts().PlayerLists().BindSongList(nullptr);
    // The browser's layers and list views hold GUI objects: they go with the
    // GUI, while the graphics module is still up; its next build makes them
    // again.
    InterfacePorts().Screens().ClearBrowserLayers();
    InterfacePorts().ScreensPart().SetTopListView(nullptr);
    InterfacePorts().PlayerHost().ReleaseGuiObjects();
    InterfacePorts().DispatchOnBus("DEVENT_TYPE__TRACK_LIST", kTrackListReleased);
    InterfacePorts().PlayerPanels().ReleaseMeterWidgets(true);
    InterfacePorts().DropFrameRequests();
    InterfacePorts().ScreensPart().GuiRoot().Drop();
    InterfacePorts().PlayerHost().SetInterfaceSuspended(true);
    InterfacePorts().ScreensPart().VisibilityStep().Set(frame::kUiGone);
    InterfacePorts().ScreensPart().EndGuiRelease();
}

void CPlayerInterface::ReleaseUiAndSave() {
    // The interface comes back from this release: the song list keeps the
    // row it showed at its top (the browser position names only the list).
    if (InterfacePorts().GuiRoot() != nullptr) KeepTrackListTop();
    // A text being typed reaches the form it was opened for before that form
    // goes: the form made again shows it.
    if (auto* entry = dynamic_cast<ui::EditTextFieldDialog*>(ui::WidgetHost().GetTextEntry()))
        entry->HandOverBeforeRebuild();
    // The page's lookup bar is no dialog the rebuild brings back, and its
    // text goes with it: the new interface opens it again with the text.
    std::optional<std::u16string> lookup;
    if (InterfacePorts().GuiRoot() != nullptr) lookup = OpenPageLookupText(*this);
    ReleaseUi();
    InterfacePorts().ScreensPart().KeepLookupText(std::move(lookup));
    InterfacePorts().SaveSettings(true);
}

}  // namespace ovix::mp
