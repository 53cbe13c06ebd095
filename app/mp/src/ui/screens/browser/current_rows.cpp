// The song rows that show the current track: every bound file row registers
// by its track id, so that a track change marks the rows of the new track
// playing and clears the old ones; a list that goes unbinds its rows first.
// Main thread.
#include <algorithm>
#include <vector>

#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {

void CPlayerScreens::RegisterFileRow(UIPListFileEntry* row) {
    if (row == nullptr || row->TrackId() == 0) return;
    ScreensPart().RegisterRow(row->TrackId(), row);
    if (row->TrackId() == ScreensLayerPorts().PlayerLists().GetCurrentTrackId()) {
        ScreensPart().CurrentRows().push_back(row);
        const uint8_t state = ScreensLayerPorts().IsPlaying() ? 1 : 0;
        row->SetPlaying(&state);
    }
}

void CPlayerScreens::UnregisterFileRow(UIPListFileEntry* row) {
    if (row == nullptr) return;
    ScreensPart().UnregisterRow(row->TrackId(), row);
}

void CPlayerScreens::RefreshNowPlayingRows() {
    std::vector<UIPListFileEntry*>& currentRows = ScreensPart().CurrentRows();
    const std::vector<UIPListFileEntry*> previous = std::move(currentRows);
    currentRows = ScreensPart().RowsOf(ScreensLayerPorts().PlayerLists().GetCurrentTrackId());
    for (UIPListFileEntry* row : previous) {
        if (std::find(currentRows.begin(), currentRows.end(), row) == currentRows.end())
            row->SetNotPlaying(true);
    }
    const uint8_t state = ScreensLayerPorts().IsPlaying() ? 1 : 0;
    for (UIPListFileEntry* row : currentRows) row->SetPlaying(&state);
}

void CPlayerScreens::DetachRowsOfList(CPlayList* list) {
    if (list == nullptr) return;
    ScreensLayerPorts().PlayerLists().UnbindSongList(list);
    // Unbinding leaves the registry: collect first.
    std::vector<UIPListFileEntry*> rows;
    for (UIPListFileEntry* row : ScreensPart().AllRows()) {
        if (row->GetList() == list && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    for (UIPListFileEntry* row : ScreensPart().SongRows()) {
        if (row->GetList() == list && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    for (UIPListFileEntry* row : rows) {
        UnregisterFileRow(row);
        row->Unbind(true);
    }
}

}  // namespace ovix::mp
