// The track list's player side for the widget tests and the track-list
// benchmark: a dialog host that plays the part of the player (the track-list
// roller and layer, the pool of song rows, the list shown, the plays asked
// for), and a play list of numbered songs. Free of the test framework, so the
// benchmark shares it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"
#include "util/text.h"

namespace ovix::mp::ui::testing {

namespace gfx = ovix::gfx;

struct SPlayed {
    CPlayList* list;
    uint64_t entryId;
    bool play;
};

// What the song rows and the fill ask of the player.
class SongHost : public IDialogHost {
public:
    gfx::IDevice* GetDevice() override { return device; }
    ListRoller* GetTrackListRoller() override { return &roller; }
    gfx::IRenderableGroup* GetTrackListLayer() override { return layer; }
    CPlayList* GetTrackListList() override { return shown; }
    void SetTrackListList(CPlayList* list) override { shown = list; }
    UIPListFileEntry* NewSongRow() override {
        auto* row = new UIPListFileEntry();
        if (!row->Create(device->GetGUIManager(), device->GetGUIManager())) {
            delete row;
            return nullptr;
        }
        rows.push_back(row);
        ++made;
        return row;
    }
    const std::vector<UIPListFileEntry*>* GetSongRows() override { return &rows; }
    void ReleaseSongRows() override {
        for (UIPListFileEntry* row : rows) delete row;
        rows.clear();
        roller.Reset();
        ++releases;
    }
    int32_t GetTrackListRowCount() override { return 8; }
    void HapticFeedback() override { ++haptics; }
    SSongRowOptions GetSongRowOptions() override { return options; }
    bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) override {
        played.push_back({list, (*at.entry)->id, play});
        return true;
    }
    bool IsMultiSelectMode() override { return multiSelect; }
    bool IsSelected(const SRowKey& key) override {
        return std::find(selection.begin(), selection.end(), key) != selection.end();
    }
    void SetSelected(const SRowKey& key, bool on) override {
        std::erase(selection, key);
        if (on) selection.push_back(key);
    }
    void OpenMultiselectManageDialog() override { ++multiselectDialogs; }
    void OpenSortWidget(IUIPListEntry* row) override { sortOpened.push_back(row); }
    int64_t GetCurrentTrackId() override { return current; }
    bool IsPaused() override { return paused; }
    void OpenSongManageDialog(uint32_t, uint64_t, int64_t track) override {
        manageDialogs.push_back(track);
    }
    CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t id) override {
        return shown != nullptr && shown->type == kind && shown->id == id ? shown : nullptr;
    }

    gfx::IDevice* device = nullptr;
    gfx::IRenderableGroup* layer = nullptr;
    ListRoller roller;
    CPlayList* shown = nullptr;
    std::vector<UIPListFileEntry*> rows;
    SSongRowOptions options;
    std::vector<SPlayed> played;
    int made = 0, releases = 0, haptics = 0;
    int64_t current = 0;
    bool paused = false;
    std::vector<int64_t> manageDialogs;
    bool multiSelect = false;
    std::vector<SRowKey> selection;
    int multiselectDialogs = 0;
    std::vector<IUIPListEntry*> sortOpened;
};

// Fills `list` (kind `kind`, id 7) with `count` entries titled `prefix`
// followed by their number, by "Artist", 3 minutes long, ids 1000 + i; false
// when an entry is refused.
inline bool FillSongList(CPlayList& list, int count, uint32_t kind = kListPlaylistFile,
                         const std::string& prefix = "t") {
    list.type = kind;
    list.id = 7;
    list.UpdateKey();
    for (int i = 0; i < count; ++i) {
        auto* e = new PLEntry;
        e->id = 1000 + static_cast<uint64_t>(i);
        e->titleText = util::WideFromUtf8((prefix + std::to_string(i)).c_str());
        e->artist = util::WideFromUtf8("Artist");
        e->duration = 180000;
        const bool added = list.AddEntry(e, false);
        e->release();
        if (!added) return false;
    }
    list.RebuildIndex();
    list.Rewind();
    return true;
}

}  // namespace ovix::mp::ui::testing
