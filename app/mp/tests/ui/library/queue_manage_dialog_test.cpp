// The play queue's management dialog on a real GUI manager: its rows follow
// the "Playlist" option, Undo clears all five queue options (the four the
// dialog does not show too) and Done hands them to the host whether or not
// any changed, the action rows close the dialog only while the queue is
// open, a press on each action row's button does that row's action, and the
// export row's description keeps the first line of its text and names the
// real playlists folder.
#include "ui/library/queue_manage_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fs/documents.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

class QueueHost final : public ListDialogHost {
public:
    void ApplyQueueOptions(const uint8_t flags[5]) override {
        applied.emplace_back();
        std::memcpy(applied.back().data(), flags, 5);
    }
    bool IsQueueOpen() override { return queueOpen; }
    bool ExportQueue() override {
        ++exports;
        return true;
    }
    void ShowAddToPlaylist(int32_t kind, uint64_t id, uint64_t entry) override {
        choosers.push_back({static_cast<uint64_t>(kind), id, entry});
    }
    bool IsPlaylistOptionOn() override { return playlists; }

    bool queueOpen = false;
    bool playlists = true;
    int exports = 0;
    std::vector<std::array<uint8_t, 5>> applied;
    std::vector<std::array<uint64_t, 3>> choosers;
};

// The removal dialogs asked for: the class of "ENTRY-REMOVE" made (it
// makes none, so nothing opens).
int removalsAsked = 0;
IDialogWindow* CountRemoval(IGUIWindowData*, const void*) {
    ++removalsAsked;
    return nullptr;
}

class QueueManageDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        fs::SetDocumentsFolder(dir_.path());
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new QueueHost();
        // Every queue option on as the player holds them.
        const uint8_t on[4] = {1, 1, 1, 1};
        std::memcpy(&host_->settings.queueValue, on, 4);
        host_->settings.queueFlag = 1;
        CQueueManageDialog::Register(true);
    }
    void TearDown() override {
        RegisterDialogClass("ENTRY-REMOVE", nullptr);
        CQueueManageDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    CQueueManageDialog* Open() {
        auto* d = dynamic_cast<CQueueManageDialog*>(QueueManageDialog::Show());
        host_->Frame();
        return d;
    }
    static size_t Rows(CQueueManageDialog* d) { return d->GetListView()->Entries().size(); }
    // A press on the button of the row at `index` of the list, as a tap
    // hands it to the button's callback.
    static void PressRow(CQueueManageDialog* d, size_t index) {
        const auto& entries = d->GetListView()->Entries();
        ASSERT_LT(index, entries.size());
        auto* entry = static_cast<ListView::ListEntry*>(entries[index]);
        ASSERT_NE(entry->control, nullptr);
        CQueueManageDialog::OnRowButton(0, entry->control);
    }

    kt::TempDir dir_{"queue-manage"};
    util::SScreenGrid saved_{};
    QueueHost* host_ = nullptr;
};

TEST_F(QueueManageDialogTest, ThePlaylistOptionDecidesTheRows) {
    for (const auto& [playlists, rows] :
         {std::pair{false, size_t{2}}, std::pair{true, size_t{4}}}) {
        SCOPED_TRACE(playlists);
        host_->playlists = playlists;
        CQueueManageDialog* d = Open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Rows(d), rows);
        d->Destroy();
        host_->Frame();
    }
}

TEST_F(QueueManageDialogTest, UndoThenDoneSwitchesAllFiveOff) {
    CQueueManageDialog* d = Open();
    ASSERT_NE(d, nullptr);
    // Done without a change still hands the options over.
    d->Data()->OnDone(d);
    ASSERT_EQ(host_->applied.size(), 1u);
    EXPECT_EQ(host_->applied[0], (std::array<uint8_t, 5>{1, 1, 1, 1, 1}));
    d->Data()->OnUndo(d);
    d->Data()->OnDone(d);
    ASSERT_EQ(host_->applied.size(), 2u);
    EXPECT_EQ(host_->applied[1], (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
    // The switch sets the dynamic option alone.
    d->Data()->SetFlag(0, true);
    d->Data()->OnDone(d);
    EXPECT_EQ(host_->applied[2], (std::array<uint8_t, 5>{1, 0, 0, 0, 0}));
    d->Destroy();
}

TEST_F(QueueManageDialogTest, TheActionsNeedAnOpenQueue) {
    CQueueManageDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Export());
    EXPECT_FALSE(d->AddToPlaylist());
    EXPECT_EQ(host_->exports, 0);
    EXPECT_TRUE(host_->choosers.empty());
    host_->queueOpen = true;
    EXPECT_TRUE(d->AddToPlaylist());
    ASSERT_EQ(host_->choosers.size(), 1u);
    EXPECT_EQ(host_->choosers[0], (std::array<uint64_t, 3>{7, 6, 0}));
    // The dialog closed; it goes with the next frame.
    host_->Frame();
    d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Export());
    EXPECT_EQ(host_->exports, 1);
    host_->Frame();
}

TEST_F(QueueManageDialogTest, EachActionRowsButtonDoesItsOwnAction) {
    host_->queueOpen = true;
    RegisterDialogClass("ENTRY-REMOVE", &CountRemoval);
    struct SCase {
        size_t row;
        size_t choosers;
        int exports;
        int removals;
    };
    // Below the switch: add to a playlist, export, remove.
    const SCase cases[] = {{1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.row);
        host_->choosers.clear();
        host_->exports = 0;
        removalsAsked = 0;
        const int haptics = host_->haptics;
        CQueueManageDialog* d = Open();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(Rows(d), 4u);
        PressRow(d, c.row);
        EXPECT_EQ(host_->choosers.size(), c.choosers);
        EXPECT_EQ(host_->exports, c.exports);
        EXPECT_EQ(removalsAsked, c.removals);
        EXPECT_EQ(host_->haptics, haptics + 1);
        host_->Frame();
        EXPECT_EQ(FindOpenDialog(QueueManageDialog::kWindowId), nullptr);
    }
}

TEST(QueueExportDescription, KeepsTheFirstLineAndNamesTheFolder) {
    struct SCase {
        const char* text;
        const char* folder;
        const char* expected;
    };
    const SCase cases[] = {
        {"One line\nSecond line", "/f", "One line\n/f"},
        {"No break", "/f", "No break\n/f"},
        {"a\n", "/f", "a\n\n/f"},  // two characters or fewer stay whole
        {"One\nTwo", "", "One"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CQueueManageDialog::ExportDescription(c.text, c.folder), c.expected) << c.text;
}

}  // namespace
}  // namespace ovix::mp
