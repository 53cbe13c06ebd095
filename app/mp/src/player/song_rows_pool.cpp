// The main track list's pool of song rows: making one, dropping them all,
// and playing a list at a row's position.
//
// Threads: the main thread, under the global player lock.
#include <iterator>

#include "ovixgfx/device.h"
#include "player/event_bus.h"
#include "player/main_screen.h"
#include "player/player.h"
#include "player/player_commands.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {

// Gives null when there is no device or GUI manager, or when Create fails. A failed row is deleted
// before it reaches songRows, so the pool holds only created rows, which ReleaseSongRows deletes.
UIPListFileEntry* CPlayer::NewSongRow() {
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (gui == nullptr) return nullptr;
    auto* row = new UIPListFileEntry();
    if (!row->Create(gui, gui)) {
        delete row;
        return nullptr;
    }
    songRows.push_back(row);
    return row;
}

void CPlayer::ReleaseSongRows() {
    // The swap empties songRows first, so whatever runs during the loop finds an empty pool, not
    // pointers to deleted rows.
    std::vector<UIPListFileEntry*> rows;
    rows.swap(songRows);
    for (UIPListFileEntry* row : rows) {
        UnregisterFileRow(row);
        delete row;
    }
    if (ListRoller* roller = ui::MainScreen().listRoller) roller->Reset();
    const SEventArg released{kEventArgBool, 0};
    DispatchOnBus("DEVENT_TYPE__TRACK_LIST", &released);
}

bool CPlayer::PlayListAtPosition(CPlayList* list, const PLPosition& at, bool play) {
    if (list == nullptr || !list->IsEntryPosition(at)) return false;
    // Dereferencing is allowed only after the IsEntryPosition check above; the entry itself may
    // still be null, and then never counts as current.
    const PLEntry* entry = *at.entry;
    const bool current = list == activeList && entry != nullptr &&
                         static_cast<int64_t>(entry->id) == GetCurrentTrackId();
    // With play false, picking the current track of the active list only posts kPause; with play
    // true it goes through PlayListEntry again.
    if (current && !play) {
        PostCommand(commands::kPause, 0, 0, 0, 0);
        return true;
    }
    SListPosition place;
    // Iterators become zero-based indexes, the entry's counted within its group: the third entry
    // of the second group gives group 1, entry 2.
    place.group = static_cast<int32_t>(std::distance(list->groups.begin(), at.group));
    place.entry = static_cast<int32_t>(std::distance((*at.group)->entries.begin(), at.entry));
    RememberBrowserPosition(list);
    return PlayListEntry(list, &place);
}

}  // namespace ovix::mp
