// The server pickers' set-up over a real GUI manager: a chooser of one kind
// lists only that kind's saved entries, by address, without a password; the
// folder browser over a server gets the server as its root (a port-2121 FTP
// root without a trailing "/", a login kept, a password dropped) and "/" as
// its one root row, or the server alone with both saved paths marked; a URL
// that does not split leaves the browser as it was.
#include "ui/library/net_server_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/sources/dir_list_dialog.h"
#include "util/places/net_url.h"

namespace ovix::mp {
namespace {

class NetServerSetupTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        CDirListDialog::Register(true);
    }
    void TearDown() override {
        CDirListDialog::Register(false);
        for (const SNetInfo& e : util::KnownNetEntries()) util::RemoveKnownNetEntry(e.id);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    static void Save(const std::string& address, const std::string& desc) {
        SNetInfo e;
        util::SetNetEntryAddress(e, address);
        e.desc = desc;
        util::PutKnownNetEntry(e);
    }
    CDirListDialog* Browser() {
        CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
        host_->Frame();
        return d;
    }
    util::SScreenGrid saved_{};
    ListDialogHost* host_ = nullptr;
};

TEST_F(NetServerSetupTest, AChooserListsOnlyItsKindByAddressWithoutPasswords) {
    Save("https://dav.example/remote", "Cloud");
    Save("http://Archive.example", "");
    Save("ftp://nas:2121", "NAS");
    Save("sftp://box", "Box");
    Save("http://u:secret@old.example/dav", "Old row");
    auto* chooser = ui::IListSelectDialog::Create(1, false, "TEST-SERVERS", nullptr);
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(static_cast<IDialogWindow*>(chooser)->Create(host_->device));
    ASSERT_TRUE(ui::FillNetServerChooser(4, chooser));
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& e : chooser->Entries()) {
        rows.emplace_back(e->name, e->description);
        EXPECT_EQ(e->icon, "icon_radio.png");
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"http://Archive.example", ""},
                        {"http://u@old.example/dav", "Old row"},
                        {"https://dav.example/remote", "Cloud"}}));
    EXPECT_FALSE(ui::FillNetServerChooser(4, nullptr));
    chooser->Close(true);
    host_->Frame();
}

TEST_F(NetServerSetupTest, TheBrowserGetsTheServerAsItsRoot) {
    const struct {
        uint32_t kind;
        std::vector<std::string> urls;
        bool single;
        std::string root;
        std::vector<std::string> rows;
    } cases[] = {
        {2, {"ftp://nas:2121/"}, true, "ftp://nas:2121", {"/"}},
        {2, {"ftp://nas:2121"}, true, "ftp://nas:2121", {"/"}},
        {3,
         {"sftp://kuser:pw@box:2222/srv/music//"},
         true,
         "sftp://kuser@box:2222/srv/music",
         {"/"}},
        {4, {"https://dav.example"}, true, "https://dav.example", {"/"}},
        {2, {"ftp://nas/music/a", "ftp://nas/music/b"}, false, "ftp://nas", {"/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls.front());
        CDirListDialog* d = Browser();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(ui::SetupRemoteDirListDialog(c.kind, d, c.urls, c.single));
        host_->Frame();
        EXPECT_EQ(d->Data()->root.path, c.root);
        EXPECT_EQ(d->RowPaths(), c.rows);
        if (!c.single) {
            EXPECT_EQ(d->Data()->selected.size(), 2u);
            EXPECT_EQ(d->Data()->selected.count("/music/a"), 1u);
            EXPECT_EQ(d->Data()->selected.count("/music/b"), 1u);
            // The rows lead to the marked paths.
            ASSERT_EQ(d->RowMarks().size(), 1u);
            EXPECT_TRUE(d->RowMarks()[0]);
        }
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(NetServerSetupTest, AUrlThatDoesNotSplitLeavesTheBrowserAlone) {
    CDirListDialog* d = Browser();
    ASSERT_NE(d, nullptr);
    d->SetRootPath("kept");
    for (const std::vector<std::string>& urls :
         std::vector<std::vector<std::string>>{{},
                                               {"no scheme"},
                                               {"ftp://nas:99999/x"},
                                               {"ftp://nas/a\r\nDELE b"},
                                               {"ftp://"},
                                               {"ftp://?/x"}}) {
        EXPECT_FALSE(ui::SetupRemoteDirListDialog(2, d, urls, true));
        EXPECT_EQ(d->Data()->root.path, "kept");
    }
    EXPECT_FALSE(ui::SetupRemoteDirListDialog(2, nullptr, {"ftp://nas"}, true));
    d->Close(true);
    host_->Frame();
}

}  // namespace
}  // namespace ovix::mp
