// The track list's scene for the widget tests: song rows made through the
// widgets' panel and play/pause builders, and a dialog host that plays the
// part of the player (the track-list roller and layer, the pool of rows, the
// list shown, the plays asked for).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/builders.h"
#include "ui/widgets/row_builders.h"
#include "widget_fixture.h"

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
    std::vector<UIPListFileEntry*>* GetSongRows() override { return &rows; }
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

class SongListTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t accent[4] = {115, 136, 215, 255};
        WriteFlatPng(folder + "/icon_sort.png", 96, 96, accent);
        InstallRowBuilders();
        SetPlayStopBuilder(&CreatePlayStopButton);
        songs.device = device;
        songs.layer = Parent(470, 720);
        SetDialogHost(&songs);
    }
    void TearDown() override {
        songs.ReleaseSongRows();
        SetDialogHost(nullptr);
        SetPlayStopBuilder(nullptr);
        UninstallRowBuilders();
        WidgetTest::TearDown();
    }
    // A list of `count` entries "t0", "t1", ... with ids 1000 + i.
    void Fill(CPlayList& list, int count, uint32_t kind = kListPlaylistFile) {
        list.type = kind;
        list.id = 7;
        list.UpdateKey();
        for (int i = 0; i < count; ++i) {
            auto* e = new PLEntry;
            e->id = 1000 + static_cast<uint64_t>(i);
            e->titleText = util::WideFromUtf8(("t" + std::to_string(i)).c_str());
            e->artist = util::WideFromUtf8("Artist");
            e->duration = 180000;
            ASSERT_TRUE(list.AddEntry(e, false));
            e->release();
        }
        list.RebuildIndex();
        list.Rewind();
    }
    // The entry ids the roller's rows show, top first (0 for a row without).
    std::vector<uint64_t> Shown() {
        std::vector<uint64_t> out;
        for (gfx::IPositional* layer : songs.roller.Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            out.push_back(row != nullptr && row->GetEntry() != nullptr ? row->GetEntry()->id : 0);
        }
        return out;
    }
    static std::vector<uint64_t> Ids(uint64_t first, int count) {
        std::vector<uint64_t> out;
        for (int i = 0; i < count; ++i) out.push_back(first + static_cast<uint64_t>(i));
        return out;
    }
    std::vector<uint64_t> Order(CPlayList& list) {
        std::vector<uint64_t> out;
        for (PLEntry* e : list.groups.front()->entries) out.push_back(e->id);
        return out;
    }

    SongHost songs;
};

}  // namespace ovix::mp::ui::testing
