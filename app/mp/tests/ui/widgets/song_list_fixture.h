// The track list's scene for the widget tests: song rows made through the
// widgets' panel and play/pause builders over the player's stand-in
// (song_host.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "playlists/play_list.h"
#include "song_host.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/row_builders.h"
#include "widget_fixture.h"

namespace ovix::mp::ui::testing {

namespace gfx = ovix::gfx;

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
        ASSERT_TRUE(FillSongList(list, count, kind));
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
