// The library rows on the player's own GUI: a row built with the builders the
// player installs, pressed like a finger does, reaches the player through its
// dialog host (a source being scanned shows the player's notice and opens
// nothing; a switch posts the source's enabling; the queue's clear button
// posts the clear of the queue list).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gl_test_context.h"
#include "headless_gui_fixture.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/gui_pointer_events.h"
#include "player/player.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

class LibraryRowsOnThePlayer : public testing::HeadlessGuiTest {
protected:
    LibraryRowsOnThePlayer() : HeadlessGuiTest("library_rows_host") {}

    std::unique_ptr<UIPListGroupEntry> Row(uint32_t kind, uint64_t id) {
        auto row = std::make_unique<UIPListGroupEntry>(kind);
        util::SIconDesc icon = util::GetBrowseCategoryIcon(util::ListKindToBrowseCategory(kind));
        const float tint[4] = {1, 1, 1, 1};
        if (!row->Create(0, nullptr, icon, tint, false)) return nullptr;
        row->itemId = id;
        return row;
    }
    size_t Queued(uint32_t type) {
        oxautil::EventQueue& queue = player->GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list found;
        queue.collect(type, found);
        return found.size();
    }
    gfx::CGUIPointer pointer;
};

TEST_F(LibraryRowsOnThePlayer, PressesReachThePlayer) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    // The rows' pictures (the program's media is built beside the program).
    const std::string art = dir.path() + "/art";
    std::filesystem::create_directories(art);
    for (const char* name :
         {"icon_source.png", "icon_song.png", "icon_queue.png", "icon_duration.png"}) {
        gfx::testing::Pixels p;
        p.width = p.height = 64;
        p.rgba.assign(64 * 64 * 4, 255);
        ASSERT_TRUE(gfx::testing::WritePng(art + "/" + name, p));
    }
    ASSERT_NE(nullptr, util::PlayerDevice());
    util::PlayerDevice()->SetResourceFolder(art.c_str());
    std::unique_ptr<UIPListGroupEntry> source = Row(10, 7);
    ASSERT_NE(nullptr, source) << "the player installs the rows' builders";
    ASSERT_NE(nullptr, source->panel);
    EXPECT_STREQ("Pnl[DB-GROUP]", source->panel->GetName());

    // A source whose full scan runs: the notice, nothing opened.
    player->MarkSourceScan(7, 0);
    player->PlaybackPart().Notice().TakeDown();
    testing::TapAt(&pointer, source->panel, 10000, 200, 50, 40);
    EXPECT_TRUE(player->NoticeShown());
    EXPECT_EQ("NOTIFY__SOURCE_SCAN_PROGRESS ...", util::ToUtf8(player->NoticeText()));

    // Its switch asks for the source's enabling at once.
    const size_t before = Queued(kTaskSourceEnable);
    ASSERT_TRUE(source->AddStateButton(nullptr, 1));
    auto* button = dynamic_cast<gfx::IGUIButton*>(source->rowLayer->FindByName("But[LP-STATE]"));
    ASSERT_NE(nullptr, button);
    UIPListGroupEntry::OnStateButton(0, button);
    EXPECT_EQ(before + 1, Queued(kTaskSourceEnable));

    // The queue's clear button posts the clear of the queue.
    std::unique_ptr<UIPListGroupEntry> queue = Row(7, 6);
    ASSERT_NE(nullptr, queue);
    const std::u16string clear = u"Clear";
    ASSERT_TRUE(queue->AddSelectButton(&UIPListGroupEntry::OnClearButton,
                                       reinterpret_cast<const unsigned short*>(clear.c_str()),
                                       nullptr, nullptr));
    const size_t clears = Queued(kTaskClearList);
    UIPListGroupEntry::OnClearButton(1, queue->selectButtons[0]);
    EXPECT_EQ(clears + 1, Queued(kTaskClearList));

    // Arabic texts lay the dialogs and widgets out from the right.
    const struct {
        const char* locale;
        bool rightToLeft;
    } languages[] = {{"ar_AE", true}, {"AR_sa", true}, {"en_US", false}, {"ar", false}};
    for (const auto& c : languages) {
        player->SetLanguage(c.locale, true);
        EXPECT_EQ(DialogHost().IsRightToLeft(), c.rightToLeft) << c.locale;
        EXPECT_EQ(ui::WidgetHost().IsRightToLeft(), c.rightToLeft) << c.locale;
    }

    // The playlists row's refresh switch: on queues the recount of the
    // playlist files on the task processor, off takes it back.
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    DialogHost().StartPlaylistRefresh(true);
    EXPECT_TRUE(processor->IsQueuedOrRunning(kBgRecountPlaylists));
    DialogHost().StartPlaylistRefresh(false);
    EXPECT_FALSE(processor->IsQueuedOrRunning(kBgRecountPlaylists));
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);

    source.reset();
    queue.reset();
}

}  // namespace
}  // namespace ovix::mp
