// The interface's release, each time the surface goes: the open windows
// close, the interface suspends, the browser position is kept, and every
// object of the GUI the player and its screens hold (song rows, browser
// layers, list views, meters) goes while the graphics module is still up;
// the next build makes them again.
#include <string>

#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/state/frame_timers.h"
#include "ui/dialogs/song_list_fill.h"

namespace ovix::mp {

namespace {

// The track-list event's argument when the GUI goes.
constexpr int32_t kTrackListReleased[2] = {1, 0};

}  // namespace

void CPlayerInterface::ReleaseUi() {
    if (GuiRoot() == nullptr) return;
    ScreensPart().BeginGuiRelease();
    PlayerHost().CloseGuiWindows();
    PlayerLists().SetUiSuspended(true, -1);
    StartAlbumArtFade(nullptr);
    CancelBrowserPositionSave();
    std::string position;
    PlayerLists().SaveBrowserPosition(position);
    if (!position.empty()) SetDirtyFlag(kBrowserPositionBit);
    // The song rows hold layers of the GUI that goes now (the track list
    // hears of its release once, below).
    FreeSongRows();
    PlayerLists().BindSongList(nullptr);
    // The browser's layers and list views hold GUI objects: they go with the
    // GUI, while the graphics module is still up; its next build makes them
    // again.
    ClearBrowserLayers();
    ScreensPart().SetTopListView(nullptr);
    PlayerHost().ReleaseGuiObjects();
    DispatchOnBus("DEVENT_TYPE__TRACK_LIST", kTrackListReleased);
    PlayerPanels().ReleaseMeterWidgets(true);
    DropFrameRequests();
    ScreensPart().GuiRoot().Drop();
    PlayerHost().SetInterfaceSuspended(true);
    ScreensPart().VisibilityStep().Set(frame::kUiGone);
    ScreensPart().EndGuiRelease();
}

void CPlayerInterface::ReleaseUiAndSave() {
    // The interface comes back from this release: the song list keeps the
    // row it showed at its top (the browser position names only the list).
    if (GuiRoot() != nullptr) KeepTrackListTop();
    ReleaseUi();
    SaveSettings(true);
}

}  // namespace ovix::mp
