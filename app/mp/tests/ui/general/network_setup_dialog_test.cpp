// The network set-up on a real GUI manager with the list dialogs' test host
// over a player without an interface: its rows with and without the FTP
// server's platform feature (the FTP row's name and lines with a stand-in
// server: green "FTP: 1" with one client of the served source, all zeros
// while the server runs none); the times the window data takes from the
// player and what Done writes back after the refresh's limits; Undo
// followed by Done; a switch writing its byte at once and Cancel leaving
// the player as it was; the FTP source chooser's title and its Done.
#include "ui/general/network_setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixgfx/label.h"
#include "ovixsql/sql.h"
#include "player/core/core_part_data.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/lists_host.h"
#include "settings/setting_areas.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/general/install.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using Network = general::CNetworkSetupDialog;

class NetSetupFtpServer final : public util::IFtpServer {
public:
    std::optional<uint32_t> GetCurrentSourceId() override { return current; }
    std::string GetBoundAddress() override { return "192.168.1.20"; }
    int32_t GetBoundPort() override { return 2121; }
    uint32_t GetClientCount() override { return clients; }
    std::string GetLogin(uint32_t id) override { return "user" + std::to_string(id); }
    std::string GetPassword(uint32_t id) override { return "pw" + std::to_string(id); }
    std::optional<uint32_t> current;
    uint32_t clients = 0;
};

class NetSetupListsHost final : public IListsHost {
public:
    CDb* LibraryDatabase() override { return db; }
    CDb* db = nullptr;
};

class NetworkSetupDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        ftpFeature_ = util::GetPlatformFeature(Network::kFeatureFtpServer);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        player_ = new CPlayer();
        player_->TakeDirtyAreas();
        util::SetFtpServer(&server_);
        general::RegisterDialogs();
    }
    void TearDown() override {
        host_->Frame();
        host_->Frame();
        general::UnregisterDialogs();
        util::SetFtpServer(nullptr);
        player_->DiscardAllTasks();
        delete host_;
        delete player_;
        util::SetPlatformFeature(Network::kFeatureFtpServer, ftpFeature_);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    Network* Open() {
        auto* d = dynamic_cast<Network*>(OpenDialogByWindowId("NETW-SETUP"));
        host_->Frame();
        return d;
    }
    void Press(IDialogWindow* d, void (*button)(int32_t, ovix::gfx::IRenderable*)) {
        button(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    static std::vector<std::string> Names(IDialogWindow* d) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e); row != nullptr)
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    static std::u16string Shown(ovix::gfx::CGUITextLabel* l) {
        return l != nullptr && l->ShownText() != nullptr
                   ? ovix::gfx::testing::Text(l->ShownText(), l->ShownLength())
                   : u"";
    }
    static std::u16string FtpTitle(Network* d) {
        return Shown(dynamic_cast<ovix::gfx::CGUITextLabel*>(d->FtpRow()->firstLabel));
    }
    static std::vector<std::u16string> FtpLines(Network* d) {
        auto* m = dynamic_cast<ovix::gfx::CGUIMultiTextLabel*>(d->FtpRow()->description);
        std::vector<std::u16string> out;
        for (int32_t i = 0; m != nullptr && i < m->GetLineCount(); ++i)
            out.push_back(Shown(m->Line(static_cast<uint32_t>(i))));
        return out;
    }
    // The switch of row `index` (0 the first row) flipped as the user does.
    static void Flip(Network* d, size_t index) {
        ASSERT_LT(index, d->Switches().size());
        ovix::gfx::IGUIItem* sw = d->Switches()[index].item;
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        general::CSetupListDialog::OnBoundSwitch(v, sw);
    }
    static std::vector<int32_t> SwitchStates(Network* d) {
        std::vector<int32_t> out;
        for (const auto& s : d->Switches()) out.push_back(s.item->GetValue());
        return out;
    }

    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;
    NetSetupFtpServer server_;

private:
    util::SScreenGrid saved_{};
    uint8_t ftpFeature_ = 0;
};

// Without the FTP server's feature there are the two switch rows, with it
// the FTP row first; the row follows the stand-in server (the test's texts
// are the keys).
TEST_F(NetworkSetupDialogTest, TheRowsFollowTheFtpServer) {
    util::SetPlatformFeature(Network::kFeatureFtpServer, 0);
    Network* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ(d->GetWindow()->GetName(), "NETW-SETUP");
    EXPECT_EQ(Names(d), (std::vector<std::string>{"SMBv1", "DLG_NETWORK__PREFER_DIRECT_TITLE"}));
    EXPECT_EQ(nullptr, d->FtpRow());
    Press(d, &IDialogWindow::OnCancelButton);

    util::SetPlatformFeature(Network::kFeatureFtpServer, 1);
    const struct {
        std::optional<uint32_t> running;
        uint32_t clients;
        int32_t chosen;
        std::u16string title;
        std::vector<std::u16string> lines;
        bool green;
    } cases[] = {
        {3,
         1,
         3,
         u"FTP: 1",
         {u"LBL__ADDRESS: ftp://192.168.1.20:2121", u"LBL__LOGIN: user3", u"LBL__PASSWORD: pw3",
          u"LBL__FTP_PLAIN"},
         true},
        {3,
         0,
         3,
         u"FTP",
         {u"LBL__ADDRESS: ftp://192.168.1.20:2121", u"LBL__LOGIN: user3", u"LBL__PASSWORD: pw3",
          u"LBL__FTP_PLAIN"},
         false},
        {std::nullopt,
         2,
         3,
         u"FTP",
         {u"LBL__ADDRESS: ftp://0.0.0.0:0", u"LBL__LOGIN: user3", u"LBL__PASSWORD: pw3",
          u"LBL__FTP_PLAIN"},
         false},
        {std::nullopt,
         0,
         0,
         u"FTP",
         {u"LBL__ADDRESS: ftp://0.0.0.0:0", u"LBL__LOGIN: -/-", u"LBL__PASSWORD: -/-",
          u"LBL__FTP_PLAIN"},
         false},
    };
    for (const auto& c : cases) {
        server_.current = c.running;
        server_.clients = c.clients;
        player_->CorePart().NoteFtpServerSource(c.chosen);
        d = Open();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(Names(d),
                  (std::vector<std::string>{"FTP", "SMBv1", "DLG_NETWORK__PREFER_DIRECT_TITLE"}));
        ASSERT_NE(nullptr, d->FtpRow());
        EXPECT_EQ(FtpTitle(d), c.title) << c.chosen;
        EXPECT_EQ(FtpLines(d), c.lines) << c.chosen;
        const ovix::gfx::SMaterial* m = d->FtpRow()->firstLabel->GetMaterial();
        if (c.green) {
            EXPECT_EQ((std::vector<float>{m->colour[0], m->colour[1], m->colour[2], m->colour[3]}),
                      (std::vector<float>{0, 1, 0, 1}));
        } else {
            EXPECT_NE(m->colour[1] == 1 && m->colour[0] == 0 && m->colour[2] == 0, true);
        }
        // An event of the server brings the row up to date.
        server_.current = 3;
        server_.clients = 2;
        player_->CorePart().NoteFtpServerSource(3);
        Network::OnFtpEvent(d, nullptr);
        EXPECT_EQ(FtpTitle(d), u"FTP: 2");
        Press(d, &IDialogWindow::OnCancelButton);
    }
}

// The player's times as the window data holds them and what Done writes
// after the refresh kept them within their limits.
TEST_F(NetworkSetupDialogTest, DoneWritesTheTimesWithinTheirLimits) {
    const struct {
        int32_t delayMs, bufferMs, preloadMs;
        int32_t minutes, seconds, preloadSeconds;  // as copied
        int32_t doneDelayMs, doneBufferMs, donePreloadMs;
    } cases[] = {
        {0, 100000, 5000, 0, 100, 5, 0, 90000, 5000},
        {45 * 60000, 15000, 5000, 45, 15, 5, 30 * 60000, 15000, 5000},
        {59999, 1999, 999, 0, 1, 0, 0, 1000, 0},
        {119999, 90999, 250, 1, 90, 0, 60000, 90000, 0},
    };
    for (const auto& c : cases) {
        player_->MutableSettings().NetSrcUpdDelay = c.delayMs;
        player_->MutableSettings().NetBufferSize = c.bufferMs;
        player_->MutableSettings().NetBufferPreload = c.preloadMs;
        const Network::SFields copied = Network::FieldsOf(*player_);
        EXPECT_EQ(copied.updateDelayMinutes, c.minutes) << c.delayMs;
        EXPECT_EQ(copied.bufferSeconds, c.seconds) << c.bufferMs;
        EXPECT_EQ(copied.preloadSeconds, c.preloadSeconds) << c.preloadMs;
        player_->TakeDirtyAreas();
        Network* d = Open();
        ASSERT_NE(nullptr, d);
        Press(d, &IDialogWindow::OnDoneButton);
        EXPECT_EQ(player_->Settings().NetSrcUpdDelay, c.doneDelayMs) << c.delayMs;
        EXPECT_EQ(player_->Settings().NetBufferSize, c.doneBufferMs) << c.bufferMs;
        EXPECT_EQ(player_->Settings().NetBufferPreload, c.donePreloadMs) << c.preloadMs;
        EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);
        player_->DiscardAllTasks();
    }
}

// Undo puts every field to its reset value (the switches follow at once)
// and Done writes them into the player.
TEST_F(NetworkSetupDialogTest, UndoThenDoneWritesTheResetValues) {
    player_->MutableSettings().NetSMB1 = false;
    player_->MutableSettings().NetMeta = false;
    player_->MutableSettings().UPnPMetaFileFallback = true;
    player_->MutableSettings().NetPreferDirect = false;
    player_->MutableSettings().UPnPDMR = true;
    player_->MutableSettings().UPnPDMS = true;
    player_->MutableSettings().NetSrcUpdDelay = 10 * 60000;
    player_->MutableSettings().NetBufferSize = 40000;
    player_->MutableSettings().NetBufferPreload = 20000;
    Network* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(SwitchStates(d), (std::vector<int32_t>{0, 0}));
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(SwitchStates(d), (std::vector<int32_t>{1, 1}));
    EXPECT_FALSE(player_->Settings().NetSMB1);
    Press(d, &IDialogWindow::OnDoneButton);
    EXPECT_TRUE(player_->Settings().NetSMB1);
    EXPECT_TRUE(player_->Settings().NetMeta);
    EXPECT_FALSE(player_->Settings().UPnPMetaFileFallback);
    EXPECT_TRUE(player_->Settings().NetPreferDirect);
    EXPECT_FALSE(player_->Settings().UPnPDMR);
    EXPECT_FALSE(player_->Settings().UPnPDMS);
    EXPECT_EQ(player_->Settings().NetSrcUpdDelay, 0);
    EXPECT_EQ(player_->Settings().NetBufferSize, 15000);
    EXPECT_EQ(player_->Settings().NetBufferPreload, 5000);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);
}

// A switch writes its byte of the window data at once; the player hears
// of it at Done, never after Cancel.
TEST_F(NetworkSetupDialogTest, ASwitchWritesItsByteAndCancelKeepsThePlayer) {
    player_->MutableSettings().NetSMB1 = false;
    player_->MutableSettings().NetPreferDirect = true;
    Network* d = Open();
    ASSERT_NE(nullptr, d);
    auto* data = dynamic_cast<Network::CWindowData*>(d->GetWindowData());
    ASSERT_NE(nullptr, data);
    const int haptics = host_->haptics;
    Flip(d, 0);
    Flip(d, 1);
    EXPECT_EQ(data->fields.smb1, 1);
    EXPECT_EQ(data->fields.preferDirect, 0);
    EXPECT_EQ(host_->haptics, haptics + 2);
    Press(d, &IDialogWindow::OnCancelButton);
    EXPECT_FALSE(player_->Settings().NetSMB1);
    EXPECT_TRUE(player_->Settings().NetPreferDirect);
    EXPECT_EQ(player_->DirtyAreas(), 0u);

    d = Open();
    ASSERT_NE(nullptr, d);
    Flip(d, 0);
    Press(d, &IDialogWindow::OnDoneButton);
    EXPECT_TRUE(player_->Settings().NetSMB1);
    EXPECT_TRUE(player_->Settings().NetPreferDirect);
}

// The FTP button opens the source chooser as the dialog's child, titled
// "FTP " and the sources' title; a player without a library lists nothing,
// and its Done keeps the served source.
TEST_F(NetworkSetupDialogTest, TheFtpButtonOpensTheSourceChooser) {
    util::SetPlatformFeature(Network::kFeatureFtpServer, 1);
    player_->CorePart().NoteFtpServerSource(0);
    Network* d = Open();
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FtpRow());
    Network::OnFtpButton(0, d->FtpRow()->control);
    host_->Frame();
    IDialogWindow* chooser = d->GetChildDialog();
    ASSERT_NE(nullptr, chooser);
    const auto& title = chooser->TitleText();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title.c_str()), title.length()),
              u"FTP LBL__PLL_SOURCES");
    EXPECT_TRUE(chooser->GetListView() == nullptr || chooser->GetListView()->Entries().empty());
    Press(chooser, &ListSelectDialog::OnDoneButton);
    EXPECT_EQ(player_->FtpServerSource(), 0);
    Press(d, &IDialogWindow::OnCancelButton);
}

// Over a library: the chooser lists the sources whose first folder is a
// local, Documents or USB storage place and that are not ignored, in the
// library's order, each with its folders; the served one is marked. Done
// without a change keeps the served source; another chosen one is served.
TEST_F(NetworkSetupDialogTest, TheFtpChooserListsTheSourcesTheServerCanServe) {
    kestrov::testing::TempDir dir("network-setup-ftp");
    testing::CFixtureDatabase database(dir.File("lib"));
    ASSERT_TRUE(database.IsOpen());
    NetSetupListsHost lists;
    lists.db = &database.Db();
    SetListsHost(&lists);
    SetPlayerDatabase(&database.Db());
    ASSERT_TRUE(
        sql::Execute(database.Db().GetConnection(),
                     "INSERT INTO plist (guid, name, data) VALUES "
                     "(7, 'Ærø — 東京', 'AutoRefresh:0;Ignore:0;IgnoreUser:0'), "
                     "(8, 'Share', 'AutoRefresh:0;Ignore:0;IgnoreUser:0'), "
                     "(9, 'Ignored', 'AutoRefresh:0;Ignore:1;IgnoreUser:1'), "
                     "(4, 'Docs', 'AutoRefresh:0;Ignore:0;IgnoreUser:0'), "
                     "(5, 'Stick', 'AutoRefresh:0;Ignore:0;IgnoreUser:0'), "
                     "(6, 'No folder', 'AutoRefresh:0;Ignore:0;IgnoreUser:0');"
                     "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES "
                     "(70, 7, '/music/a'), (71, 7, '/music/b'), (80, 8, 'smb://host/music'), "
                     "(90, 9, '/music/c'), (40, 4, 'idoc://Music'), (50, 5, 'usd0://Music');"));
    util::SetPlatformFeature(Network::kFeatureFtpServer, 1);
    player_->CorePart().NoteFtpServerSource(4);
    Network* d = Open();
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FtpRow());
    auto* chooser = dynamic_cast<ListSelectDialog*>(d->ShowFtpSourceChooser());
    host_->Frame();
    ASSERT_NE(nullptr, chooser);
    std::vector<std::string> listed;
    for (const auto& e : chooser->Entries())
        listed.push_back(std::to_string(e->id) + "|" + e->name + "|" + e->description +
                         (e->selected ? "|on" : "|off"));
    // By id; the fixture library's own source is 1.
    std::vector<std::string> expected = {"1|Music|/music|off", "4|Docs|idoc://Music|on",
                                         "5|Stick|usd0://Music|off",
                                         "7|Ærø — 東京|/music/a; /music/b|off"};
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    player_->TakeDirtyAreas();
    Press(chooser, &ListSelectDialog::OnDoneButton);
    EXPECT_EQ(player_->FtpServerSource(), 4);
    EXPECT_NE(player_->DirtyAreas() & (1u << settings::kAreaMisc), 0u);

    chooser = dynamic_cast<ListSelectDialog*>(d->ShowFtpSourceChooser());
    host_->Frame();
    ASSERT_NE(nullptr, chooser);
    chooser->SetEntrySelected(7, true);
    Press(chooser, &ListSelectDialog::OnDoneButton);
    EXPECT_EQ(player_->FtpServerSource(), 7);
    Press(d, &IDialogWindow::OnCancelButton);
    SetPlayerDatabase(nullptr);
    SetListsHost(nullptr);
}

}  // namespace
}  // namespace ovix::mp
