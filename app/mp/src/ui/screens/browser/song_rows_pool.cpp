// The main track list's pool of song rows: making one, dropping them all,
// and playing a list at a row's position.
//
// Threads: the main thread, under the global player lock.
#include <iterator>

#include "ovixgfx/device.h"
#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/whole_player.h"

namespace ovix::mp {

UIPListFileEntry* CPlayerScreens::NewSongRow() {
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (gui == nullptr) return nullptr;
    auto* row = new UIPListFileEntry();
    if (!row->Create(gui, gui)) {
        delete row;
        return nullptr;
    }
    ScreensPart().AddSongRow(row);
    return row;
}

void CPlayerScreens::FreeSongRows() {
    for (UIPListFileEntry* row : ScreensPart().TakeSongRows()) {
        UnregisterFileRow(row);
        delete row;
    }
}

void CPlayerScreens::ReleaseSongRows() {
    FreeSongRows();
    if (ListRoller* roller = ui::MainScreen().listRoller) roller->Reset();
    const SEventArg released{kEventArgBool, 0};
    ScreensLayerPorts().DispatchOnBus("DEVENT_TYPE__TRACK_LIST", &released);
}

bool CPlayerScreens::PlayFromList(bool start, CPlayList* list, const PLPosition& position) {
    if (list == nullptr || !list->IsEntryPosition(position) || *position.entry == nullptr)
        return false;
    if (!ScreensLayerPorts().PlayerLists().EnterPlayFromList()) return false;
    struct SGuard {
        CPlayerScreens& player;
        ~SGuard() { player.ScreensLayerPorts().PlayerLists().LeavePlayFromList(); }
    } guard{*this};

    PLEntry* entry = *position.entry;
    if (!start) {
        const bool current = list == ScreensLayerPorts().PlayerLists().ActiveList() &&
                             static_cast<int64_t>(entry->id) ==
                                 ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        if (!current) return false;
        // As the space key stops the playing track.
        ScreensLayerPorts().PostCommand(commands::kPause, 1, 1, 0, 1);
        return true;
    }

    bool swipe = ScreensLayerPorts().PlayerHost().Settings().SwipePlay;
    CPlayerState::SListPosition place;
    place.group = static_cast<int32_t>(std::distance(list->groups.begin(), position.group));
    place.entry =
        static_cast<int32_t>(std::distance((*position.group)->entries.begin(), position.entry));
    const bool started = ScreensLayerPorts().PlayerLists().PlayListEntry(list, &place);
    if (started) {
        RememberBrowserPosition(list);
        if (list->shuffle != 0) list->PushHistory(entry);
    } else {
        swipe = ScreensLayerPorts().IsBusy();
    }
    // The page snap is the main screen's, the interface's layer above the browser.
    if (swipe) ui::SnapMainScreenPage(&WholePlayer(*this));
    // The open lists and their positions are written with the settings.
    constexpr uint32_t kListsBit = 17, kListPositionsBit = 18;
    ScreensLayerPorts().SetDirtyFlag(kListsBit);
    ScreensLayerPorts().SetDirtyFlag(kListPositionsBit);
    return started;
}

}  // namespace ovix::mp
