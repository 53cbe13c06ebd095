// The management of a folder browser root on a real GUI manager over a real
// mount table: the slot switches act as one radio group, Done moves the
// bindings into "mounts.xml" (xmllint reads it back), Done without a change
// writes nothing, switching the only slot off unbinds the folder, a granted
// folder shows its delete row and no slots, a Documents root only its folder,
// and a "mounts.xml" that does not parse offers no slots and keeps its bytes.
#include "ui/sources/dir_manage_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/fs_test_support.h"
#include "fs/install.h"
#include "fs/mount_table.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"

namespace ovix::mp {
namespace {

namespace stdfs = std::filesystem;
namespace kt = kestrov::testing;

// Each case gets its own temporary folder as the host's product data, with two card folders in it
// to mount, so "mounts.xml" and the bindings start anew. A case mounts folders first, then opens
// the dialog on a root, changes switches and calls Done by hand.
class DirManageDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        host_.product_data = dir_.path();
        // The canonical form matters because the cases compare folders as plain strings: a
        // temporary path reached through a symlink would differ from a resolved one.
        root_ = stdfs::canonical(dir_.path()).string();
        cardA_ = root_ + "/card a";
        cardB_ = root_ + "/card b";
        stdfs::create_directories(cardA_);
        stdfs::create_directories(cardB_);
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        dialogs_ = new ListDialogHost();
        DirManageDialog::Register(true);
    }
    void TearDown() override {
        DirManageDialog::Register(false);
        // The cases end on Destroy without a frame of their own, so this one runs while the GUI
        // host still exists.
        dialogs_->Frame();
        delete dialogs_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    DirManageDialog* Open(const std::string& path) {
        DirManageDialog* d = DirManageDialog::ShowFor(nullptr, path);
        dialogs_->Frame();
        return d;
    }
    size_t Rows(DirManageDialog* d) { return d->GetListView()->Entries().size(); }
    // Evaluates one expression against the file on disk, not the table in memory. xmllint ends its
    // output with a newline, which is stripped so that "2" or a folder path compares exactly.
    std::string Xpath(const std::string& expression) {
        std::string out;
        EXPECT_TRUE(
            kt::RunCapture({"xmllint", "--xpath", expression, fs::CMountTable::FilePath()}, out))
            << expression;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    kt::TempDir dir_{"dir-manage"};
    fs::testing::TestHost host_;
    // Built from host_, so it has to stay declared after it; members are destroyed in reverse,
    // which also ends the scope before its host.
    fs::testing::MountScope scope_{host_};
    std::string root_, cardA_, cardB_;
    util::SScreenGrid saved_{};
    ListDialogHost* dialogs_ = nullptr;
};

TEST_F(DirManageDialogTest, TheSlotsAreOneRadioGroupAndDoneMovesTheBindings) {
    // Slots do not follow the argument order: "card b" is passed first, yet "card a" is the one
    // found at usd0 below, and "card b" at index 1.
    ASSERT_EQ(fs::testing::MountScope::Mount({cardB_, cardA_}),
              (std::vector<std::string>{"usd0://", "usd1://"}));
    DirManageDialog* d = Open("usd0://");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->Data()->realFolder, cardA_);
    EXPECT_EQ(d->Data()->initialSlot, 0);
    ASSERT_EQ(d->SlotSwitches().size(), 8u);
    // Eight slot switches and the folder's own row.
    EXPECT_EQ(Rows(d), 9u);
    EXPECT_EQ(d->SlotSwitches()[0]->GetValue(), 1);
    d->SlotSwitches()[5]->SetValue(1, 0);
    // The handler is called directly with the switch's new value; it has to clear switch 0, which
    // was on, as the loop below checks.
    d->OnSlotSwitched(d->SlotSwitches()[5], 1);
    EXPECT_EQ(d->Data()->chosenSlot, 5);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(d->SlotSwitches()[i]->GetValue(), i == 5 ? 1 : 0) << i;
    d->Data()->OnDone(d);
    EXPECT_TRUE(kt::Run({"xmllint", "--noout", fs::CMountTable::FilePath()}));
    EXPECT_EQ(Xpath("count(//mount)"), "2");
    EXPECT_EQ(Xpath("string(//mount[@usdx_index='5'])"), cardA_);
    EXPECT_EQ(Xpath("string(//mount[@usdx_index='1'])"), cardB_);
    // Done changes the live table as well as the file.
    EXPECT_EQ(fs::LiveMountFolder(5), cardA_);
    EXPECT_EQ(host_.commits, 1);
    d->Destroy();
}

TEST_F(DirManageDialogTest, DoneUnchangedWritesNothingAndTheOnlySlotOffUnbinds) {
    fs::testing::MountScope::Mount({cardA_});
    const std::string file = fs::CMountTable::FilePath();
    // With the file gone after mounting, its mere existence shows whether Done wrote. The slots
    // are still offered without it, unlike with a file that does not parse.
    stdfs::remove(file);
    DirManageDialog* d = Open("usd0://");
    ASSERT_NE(nullptr, d);
    d->Data()->OnDone(d);
    EXPECT_FALSE(stdfs::exists(file));
    d->SlotSwitches()[0]->SetValue(0, 0);
    d->OnSlotSwitched(d->SlotSwitches()[0], 0);
    // -1 stands for no slot. Done then writes a well-formed file with no mount in it, rather than
    // leaving the file out.
    EXPECT_EQ(d->Data()->chosenSlot, -1);
    d->Data()->OnDone(d);
    EXPECT_TRUE(kt::Run({"xmllint", "--noout", file}));
    EXPECT_EQ(Xpath("count(//mount)"), "0");
    d->Destroy();
}

TEST_F(DirManageDialogTest, GrantedAndDocumentsRootsShowNoSlots) {
    fs::testing::MountScope::Mount({cardA_});
    DirManageDialog* granted = Open("uwps://" + cardB_);
    ASSERT_NE(nullptr, granted);
    EXPECT_TRUE(granted->SlotSwitches().empty());
    EXPECT_EQ(Rows(granted), 2u);
    granted->Destroy();
    DirManageDialog* documents = Open("idoc://");
    ASSERT_NE(nullptr, documents);
    EXPECT_EQ(Rows(documents), 1u);
    documents->Destroy();
}

TEST_F(DirManageDialogTest, AMountsFileThatDoesNotParseOffersNoSlotsAndKeepsItsBytes) {
    const std::string file = fs::CMountTable::FilePath();
    const std::string damaged = "<mounts><mount usdx_index=\"3\">" + cardA_ + "</mou";
    ASSERT_TRUE(kt::WriteFile(file, damaged));
    fs::testing::MountScope::Mount({cardA_});
    DirManageDialog* d = Open("usd0://");
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->SlotSwitches().empty());
    EXPECT_EQ(Rows(d), 1u);
    // There is no switch to press, so the choice is forced to differ; otherwise Done would have no
    // change to store and the case would prove nothing.
    d->Data()->chosenSlot = 4;
    d->Data()->OnDone(d);
    EXPECT_EQ(host_.commits, 0);
    // The damaged bytes are kept, here or beside.
    bool kept = false;
    for (const auto& e : stdfs::recursive_directory_iterator(root_)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // Only a whole file equal to the damaged text counts, and one match anywhere under the
        // root is enough, whatever the file is called.
        kept = kept || text == damaged;
    }
    EXPECT_TRUE(kept);
    d->Destroy();
}

}  // namespace
}  // namespace ovix::mp
