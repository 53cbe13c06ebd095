// Taps on library rows as a finger gives them, on the player's whole GUI
// built headless: the touch goes in through the core's touch device, the
// swipe filter holds it back for its 150 ms and replays it, and the row's
// panel decides between a tap and a long press. A touch of 49 ms or less is
// taken for an accidental one and does nothing, however it reaches the row;
// a longer one is a tap; one held past the panel's hold time is long.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "file_lists.h"
#include "gl_test_context.h"
#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/core/core_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/tasks/input_tasks.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/swipe.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

constexpr int32_t kFrameMs = 16;

// How long the finger stays down, and what the row should make of it. The
// test's frames may be any length, so the cases sit on the rule's own edge
// (49 and 50 ms) as well as on the 16 ms frames a real screen runs.
struct STapCase {
    const char* what;
    int32_t heldMs;  // -1: press and release in one frame
    bool tap;
};
constexpr STapCase kCases[] = {
    {"press and release in one frame", -1, false},
    {"one frame apart", kFrameMs, false},
    {"32 ms", 2 * kFrameMs, false},
    {"49 ms", 49, false},
    {"50 ms", 50, true},
    {"64 ms", 4 * kFrameMs, true},
    {"100 ms", 100, true},
    {"149 ms, still held back by the swipe filter", 149, true},
    {"151 ms, the press already replayed", 151, true},
    {"held 1.2 s", 1200, false},
};

class RowTaps : public testing::HeadlessGuiTest {
protected:
    RowTaps() : HeadlessGuiTest("row_taps") {}

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        ui::LayoutMainScreen(*player, CPlayer::kLayoutPortrait);
        ASSERT_NE(nullptr, ui::GetSwipeController());
        player->CorePart().SetSharedNow(100000);
        Frame(kFrameMs);
    }

    // One frame `ms` after the last: the device's clock (the events' time
    // stamps, the panels' hold timers) and the swipe filter's clock.
    void Frame(int32_t ms) {
        player->CorePart().SetSharedNow(player->SharedNow() + ms);
        util::PlayerDevice()->Frame();
        swipeClock_ += static_cast<uint32_t>(ms);
        ui::AdvanceSwipeClock(swipeClock_);
    }
    // A finger on (x, y) for the case's time, then frames until the filter
    // has let everything out and the screen is at rest.
    void TapFor(const STapCase& c, int32_t x, int32_t y) {
        TouchInputTask(kTouchTaskDown, 0, x, y);
        if (ui::SwipeController* s = ui::GetSwipeController()) swipeClock_ = s->lastFrameTime;
        for (int32_t left = c.heldMs; left > 0; left -= kFrameMs)
            Frame(left < kFrameMs ? left : kFrameMs);
        TouchInputTask(kTouchTaskUp, 0, x, y);
        for (int i = 0; i < 20; ++i) Frame(kFrameMs);
        EXPECT_EQ(0, ui::GetSwipeController()->flags) << "the filter let the gesture go";
    }
    // A touch as the host posts it: a task stamped with its own time on the
    // frame clock, its position including the viewport's origin; its body
    // runs at once.
    void PostTouch(int32_t phase, int32_t x, int32_t y, int64_t time) {
        if (const int32_t* viewport = util::PlayerDevice()->GetViewport()) {
            x += viewport[0];
            y += viewport[1];
        }
        oxautil::EventObject* task = MakeTask(kTaskTouch);
        ASSERT_NE(nullptr, task);
        auto* header = static_cast<STaskHeader*>(task->event_data);
        const STouchArgs args = {phase, 0, x, y, time};
        std::memcpy(reinterpret_cast<std::byte*>(header) + sizeof(STaskHeader), &args, sizeof args);
        player->TouchTask(task);
        ReleaseTask(task);
        // The swipe filter starts its own clock on a press.
        if (phase == kTouchTaskDown)
            if (ui::SwipeController* s = ui::GetSwipeController()) swipeClock_ = s->lastFrameTime;
    }
    // Twelve songs of a play list in the library page's track list, shown in
    // the top list's place as the browser shows them under a song list's
    // layer.
    void ShowSongs(CPlayList*& shown) {
        util::SetMainScreenOffset(util::PackOffset(-960, 0));
        ASSERT_EQ(-2, util::MainScreenPage().page);
        CPlayList* list = testing::MakeFileList(4, 12, 900, true);
        ASSERT_TRUE(player->RegisterPlayList(list));
        shown = list;
        ShowInListView(*list);
        ASSERT_NE(nullptr, ui::MainScreen().listRollerLayer);
        ui::MainScreen().listRollerLayer->SetVisible(1);
        if (player->ScreensPart().TopListView() != nullptr)
            player->ScreensPart().TopListView()->SetVisible(false);
        Frame(kFrameMs);
    }
    static void Centre(gfx::IGUIButton* panel, int32_t& x, int32_t& y) {
        panel->UpdateTransform();
        panel->UpdateEventBox();
        x = static_cast<int32_t>((panel->absEventBox[0] + panel->absEventBox[2]) / 2);
        y = static_cast<int32_t>((panel->absEventBox[1] + panel->absEventBox[3]) / 2);
    }

    uint32_t swipeClock_ = 0;
};

// A source row on the display page while its source is being scanned: a tap
// shows the scan's notice and opens nothing; a long press opens the row's
// item instead (no management dialog is registered), without the notice; a
// touch too short for a tap does neither.
TEST_F(RowTaps, AGroupRowTakesOnlyPressesLongerThan49MsAsTaps) {
    const std::string art = dir.path() + "/art";
    std::filesystem::create_directories(art);
    for (const char* name : {"icon_source.png", "icon_song.png", "icon_duration.png"}) {
        gfx::testing::Pixels p;
        p.width = p.height = 64;
        p.rgba.assign(64 * 64 * 4, 255);
        ASSERT_TRUE(gfx::testing::WritePng(art + "/" + name, p));
    }
    util::PlayerDevice()->SetResourceFolder(art.c_str());
    auto row = std::make_unique<UIPListGroupEntry>(10);
    const float tint[4] = {1, 1, 1, 1};
    ASSERT_TRUE(row->Create(
        0, nullptr, util::GetBrowseCategoryIcon(util::ListKindToBrowseCategory(10)), tint, false));
    row->itemId = 7;
    ASSERT_NE(nullptr, row->panel);
    gfx::IRenderableGroup* page = ui::MainScreen().displayPage;
    ASSERT_NE(nullptr, page);
    const gfx::vec3 at = {0, 300, 0};
    row->rowLayer->SetPosition(&at);
    row->rowLayer->AddRef();
    ASSERT_EQ(0u, page->Add(row->rowLayer, 0));
    row->parentGroup = page;
    Frame(kFrameMs);
    player->MarkSourceScan(7, 0);
    int32_t x = 0, y = 0;
    Centre(row->panel, x, y);
    for (const STapCase& c : kCases) {
        SCOPED_TRACE(c.what);
        player->PlaybackPart().Notice().TakeDown();
        TapFor(c, x, y);
        EXPECT_EQ(c.tap, player->NoticeShown());
        if (c.tap) {
            EXPECT_EQ("NOTIFY__SOURCE_SCAN_PROGRESS ...", util::ToUtf8(player->NoticeText()));
        }
        EXPECT_EQ(0, row->panel->GetValue()) << "the panel is reset";
    }
    row.reset();
}

// Song rows in the library page's track list: a tap plays the row's own list
// at the row's entry; a long press and a touch too short for a tap play
// nothing.
TEST_F(RowTaps, ASongRowPlaysOnlyOnPressesLongerThan49Ms) {
    CPlayList* list = nullptr;
    ShowSongs(list);
    ASSERT_NE(nullptr, list);
    // Each case taps the next row (from the first again past the last), so a
    // tap always moves the current track and anything else leaves it.
    // Only rows whose middle lies inside the list area take a tap: the last
    // one may hang past the area's edge.
    gfx::IRenderableGroup* area = ui::MainScreen().listEntries;
    ASSERT_NE(nullptr, area);
    area->UpdateTransform();
    area->UpdateEventBox();
    std::vector<UIPListFileEntry*> rows;
    for (UIPListFileEntry* row : player->ScreensPart().SongRows()) {
        int32_t x = 0, y = 0;
        Centre(row->panel, x, y);
        if (y > area->absEventBox[1] && y < area->absEventBox[3]) rows.push_back(row);
    }
    ASSERT_GE(rows.size(), 2u);
    uint64_t current = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const STapCase& c = kCases[i];
        SCOPED_TRACE(c.what);
        UIPListFileEntry* row = rows[i % rows.size()];
        ASSERT_EQ(list, row->GetList());
        ASSERT_NE(nullptr, row->GetEntry());
        int32_t x = 0, y = 0;
        Centre(row->panel, x, y);
        TapFor(c, x, y);
        if (c.tap) current = row->GetEntry()->id;
        // Until the first tap nothing plays at all.
        const PLEntry* playing = player->ActiveList() == list ? list->GetCurrentEntry() : nullptr;
        EXPECT_EQ(current, playing != nullptr ? playing->id : 0)
            << (c.tap ? "the tapped row plays" : "the row plays nothing");
    }
}

// A press is as long as its events say, not as the frames that ran them: a
// press and release stamped 60 ms apart that reach the GUI in one frame make
// a tap; two stamped 40 ms apart that arrive four frames apart do not.
TEST_F(RowTaps, ARowMeasuresAPressByItsEventsOwnTimes) {
    CPlayList* list = nullptr;
    ShowSongs(list);
    ASSERT_NE(nullptr, list);
    ASSERT_GE(player->ScreensPart().SongRows().size(), 2u);
    int32_t x = 0, y = 0;

    UIPListFileEntry* quick = player->ScreensPart().SongRows()[0];
    ASSERT_NE(nullptr, quick->GetEntry());
    Centre(quick->panel, x, y);
    int64_t at = player->SharedNow() - 60;
    PostTouch(kTouchTaskDown, x, y, at);
    PostTouch(kTouchTaskUp, x, y, at + 60);
    for (int i = 0; i < 20; ++i) Frame(kFrameMs);
    ASSERT_EQ(list, player->ActiveList());
    ASSERT_NE(nullptr, list->GetCurrentEntry());
    EXPECT_EQ(quick->GetEntry()->id, list->GetCurrentEntry()->id)
        << "60 ms by its events is a tap, though both ran in one frame";

    UIPListFileEntry* late = player->ScreensPart().SongRows()[1];
    ASSERT_NE(nullptr, late->GetEntry());
    Centre(late->panel, x, y);
    at = player->SharedNow();
    PostTouch(kTouchTaskDown, x, y, at);
    for (int i = 0; i < 4; ++i) Frame(kFrameMs);
    PostTouch(kTouchTaskUp, x, y, at + 40);
    for (int i = 0; i < 20; ++i) Frame(kFrameMs);
    ASSERT_NE(nullptr, list->GetCurrentEntry());
    EXPECT_EQ(quick->GetEntry()->id, list->GetCurrentEntry()->id)
        << "40 ms by its events is no tap, though four frames ran";
}

// A library refresh makes the track list's rows anew while a finger is down
// on one of them: the old row goes, but its panel stays with the GUI manager
// until the press ends. The press's end must find no row there, not the freed
// one (its state callback read the freed row, seen by the address sanitizer
// when a refresh met a tap), and plays nothing.
TEST_F(RowTaps, APressThatEndsAfterTheRowsWereMadeAnewFindsNoFreedRow) {
    CPlayList* list = nullptr;
    ShowSongs(list);
    ASSERT_NE(nullptr, list);
    ASSERT_FALSE(player->ScreensPart().SongRows().empty());
    gfx::IGUIButton* pressed = player->ScreensPart().SongRows()[0]->panel;
    ASSERT_NE(nullptr, pressed);
    pressed->AddRef();
    int32_t x = 0, y = 0;
    Centre(pressed, x, y);
    TouchInputTask(kTouchTaskDown, 0, x, y);
    // Past the swipe filter's 150 ms: the press has reached the panel.
    for (int i = 0; i < 12; ++i) Frame(kFrameMs);

    ShowInListView(*list);
    for (UIPListFileEntry* row : player->ScreensPart().SongRows())
        ASSERT_NE(pressed, row->panel) << "the rows were made anew";
    auto* data = dynamic_cast<UserDataPtr*>(pressed->GetUserData());
    ASSERT_TRUE(data == nullptr || data->owner() == nullptr)
        << "the old row's panel still names the row that went";
    EXPECT_EQ(nullptr, UIPListFileEntry::FromLayer(pressed));

    TouchInputTask(kTouchTaskUp, 0, x, y);
    for (int i = 0; i < 20; ++i) Frame(kFrameMs);
    EXPECT_NE(list, player->ActiveList()) << "a press on a row that went plays nothing";
    pressed->Release();
}

}  // namespace
}  // namespace ovix::mp
