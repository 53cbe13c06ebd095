// A radio entry's management over a real library folder and a real GUI
// manager, the station file read back with xmllint: a listed station shows
// its five rows and the address row, a new one (id 0 or unknown) three, and
// Done stores the address exactly as typed (trimmed), the name and the
// description; a blank name becomes "?"; an edited address that another
// station already has is refused and the other edits stay under the old
// address; a new station with a listed address rewrites that one; Delete
// takes the station out. A directory shows Refresh and Sort by only, and
// its changed order is stored when the dialog ends, by Cancel too.
#include "ui/library/radio_manage_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog_fixture.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/library/group_dialogs_host.h"
#include "ui/library/group_setup_dialog.h"
#include "util/files/file_replace.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using RRow = CRadioManageDialog::ERow;

class RadioGroupHost final : public IGroupDialogsHost {
public:
    bool FindRadioProvider(uint64_t id, SRadioProviderRow& out) override {
        if (!provider || static_cast<uint32_t>(id) != 77) return false;
        out.id = 77;
        out.name = "Directory";
        out.description = "Stations";
        out.site = "http://dir.example.org";
        return true;
    }
    void RefreshRadioProvider(uint32_t id) override {
        calls.push_back("reload " + std::to_string(id));
    }
    void RefreshCategory(int32_t kind) override {
        calls.push_back("refresh " + std::to_string(kind));
    }
    void Refuse(const std::string& cause) override { refusals.push_back(cause); }
    bool provider = false;
    std::vector<std::string> calls, refusals;
};

class RadioPlaylistHost final : public ListDialogHost {
public:
    void ShowAddToPlaylist(int32_t kind, uint64_t id, uint64_t entry) override {
        choosers.push_back({static_cast<uint64_t>(kind), id, entry});
    }
    std::vector<std::array<uint64_t, 3>> choosers;
};

class RadioManageDialogTest : public testing::TLibraryDialogTest<RadioPlaylistHost> {
protected:
    RadioManageDialogTest() : TLibraryDialogTest("radio-manage") {}
    void SetUp() override {
        TLibraryDialogTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Db().CreateDefaultRadioList());
    }
    void SetTestHosts(bool on) override { SetGroupDialogsHost(on ? &group_ : nullptr); }
    void RegisterTestDialogs(bool on) override { CRadioManageDialog::Register(on); }
    // Adds a station as the library stores one; answers its id.
    uint64_t AddStation(const std::string& url, const std::string& name) {
        SRadioStation s;
        s.url = url;
        s.info.name = util::WideFromUtf8(name.c_str());
        EXPECT_TRUE(Db().UpdateRadioStation(s, 0));
        for (const SRadioStation* listed : *Db().LoadRadioStations())
            if (listed->url == url) return listed->id;
        ADD_FAILURE() << url << " not listed";
        return 0;
    }
    // xmllint's answer on the station file.
    std::string Xpath(const std::string& expression) {
        // The default stations go to the background writer: wait for it, as
        // the player's own readers do.
        util::WaitForBackgroundReplacements();
        std::string out;
        EXPECT_TRUE(kt::RunCapture(
            {"xmllint", "--xpath", expression, dir_.File("lib") + "/" + kRadioStationFile}, out))
            << expression;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    CRadioManageDialog* Open(uint64_t id) {
        auto* d = dynamic_cast<CRadioManageDialog*>(RadioManageDialog::Show(id));
        host_->Frame();
        return d;
    }
    static std::vector<RRow> Rows(CRadioManageDialog* d) {
        std::vector<RRow> rows;
        for (const auto& b : d->Buttons()) rows.push_back(b.second);
        return rows;
    }
    // The title as its bar shows it (in capitals), and the text it shows.
    static std::string Title(CRadioManageDialog* d) { return util::ToUtf8(d->TitleText()); }
    static std::string Upper(const std::string& text) {
        WString wide = util::WideFromUtf8(text.c_str());
        util::MakeUpperWide(wide);
        return util::ToUtf8(wide);
    }
    void Type(CRadioManageDialog* d, RRow row, const std::u16string& text) {
        d->Press(row);
        ASSERT_NE(host_->done, nullptr);
        host_->done(text.c_str(), host_->doneUser);
        host_->Frame();
    }

    RadioGroupHost group_;
};

TEST_F(RadioManageDialogTest, AListedStationHasFiveRowsAndANewOneThree) {
    const uint64_t id = AddStation("http://one.example/stream", "One");
    const struct {
        uint64_t id;
        std::vector<RRow> rows;
        std::string address;
        std::string title;
    } cases[] = {
        {id,
         {RRow::kAddress, RRow::kRename, RRow::kDescribe, RRow::kAddToPlaylist, RRow::kDelete},
         "http://one.example/stream",
         "One"},
        {0, {RRow::kAddress, RRow::kRename, RRow::kDescribe}, "http://?", "?"},
        {id + 1, {RRow::kAddress, RRow::kRename, RRow::kDescribe}, "http://?", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CRadioManageDialog* d = Open(c.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Rows(d), c.rows);
        ASSERT_EQ(d->InfoRows().size(), 1u);
        EXPECT_EQ(d->InfoRows()[0].first, util::ToUtf8(LocalizedText("LBL__ADDRESS")) + ":");
        EXPECT_EQ(d->InfoRows()[0].second, c.address);
        EXPECT_EQ(d->Data()->name, c.title);
        EXPECT_EQ(Title(d), Upper(c.title));
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(RadioManageDialogTest, DoneStoresTheAddressAsTyped) {
    const uint64_t id = AddStation("http://one.example/stream", "One");
    CRadioManageDialog* d = Open(id);
    ASSERT_NE(d, nullptr);
    // Quotes, an ampersand and a semicolon stay as they were typed.
    const std::string typed = "http://two.example/a?b=1&c='x\"';DROP TABLE plist;--";
    Type(d, RRow::kAddress, u"  " + std::u16string(typed.begin(), typed.end()) + u"\t");
    // The address row shows the edit at once.
    ASSERT_FALSE(d->InfoRows().empty());
    EXPECT_EQ(d->InfoRows().back().second, typed);
    Type(d, RRow::kRename, u"   ");
    EXPECT_EQ(d->Data()->name, "?");
    EXPECT_EQ(Title(d), "?");
    Type(d, RRow::kRename, u" Ærø — 東京 ");
    EXPECT_EQ(d->Data()->name, "Ærø — 東京");
    EXPECT_EQ(Title(d), Upper("Ærø — 東京"));
    Type(d, RRow::kDescribe, u"News");
    d->Data()->OnDone(d);
    EXPECT_EQ(Xpath("count(/urls/url)"), "1");
    EXPECT_EQ(Xpath("string(/urls/url[1])"), typed);
    EXPECT_EQ(Xpath("string(/urls/url[1]/@name)"), "Ærø — 東京");
    EXPECT_EQ(Xpath("string(/urls/url[1]/@desc)"), "News");
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"refresh 8"}));
    EXPECT_TRUE(group_.refusals.empty());
}

TEST_F(RadioManageDialogTest, AnAddressAnotherStationHasIsRefused) {
    const uint64_t one = AddStation("http://one.example/stream", "One");
    AddStation("http://two.example/stream", "Two");
    CRadioManageDialog* d = Open(one);
    ASSERT_NE(d, nullptr);
    Type(d, RRow::kAddress, u"http://two.example/stream");
    Type(d, RRow::kRename, u"Renamed");
    d->Data()->OnDone(d);
    ASSERT_EQ(group_.refusals.size(), 1u);
    EXPECT_EQ(Xpath("count(/urls/url)"), "2");
    EXPECT_EQ(Xpath("string(/urls/url[.='http://one.example/stream']/@name)"), "Renamed");
    EXPECT_EQ(Xpath("string(/urls/url[.='http://two.example/stream']/@name)"), "Two");
    d->Close(true);
    host_->Frame();
    // A new station of a listed address rewrites that one.
    d = Open(0);
    ASSERT_NE(d, nullptr);
    Type(d, RRow::kAddress, u"http://two.example/stream");
    Type(d, RRow::kRename, u"Two again");
    d->Data()->OnDone(d);
    EXPECT_EQ(group_.refusals.size(), 1u);
    EXPECT_EQ(Xpath("count(/urls/url)"), "2");
    EXPECT_EQ(Xpath("string(/urls/url[.='http://two.example/stream']/@name)"), "Two again");
    d->Close(true);
    host_->Frame();
    // A new station of an address confirmed empty is not stored.
    d = Open(0);
    ASSERT_NE(d, nullptr);
    Type(d, RRow::kAddress, u"   ");
    d->Data()->OnDone(d);
    EXPECT_EQ(Xpath("count(/urls/url)"), "2");
}

TEST_F(RadioManageDialogTest, DeleteAndAddToPlaylistCloseTheDialog) {
    const uint64_t one = AddStation("http://one.example/stream", "One");
    AddStation("http://two.example/stream", "Two");
    CRadioManageDialog* d = Open(one);
    ASSERT_NE(d, nullptr);
    d->Press(RRow::kAddToPlaylist);
    host_->Frame();
    ASSERT_EQ(host_->choosers.size(), 1u);
    EXPECT_EQ(host_->choosers[0], (std::array<uint64_t, 3>{8, one, 0}));
    EXPECT_EQ(FindOpenDialog(CRadioManageDialog::kWindowId), nullptr);
    d = Open(one);
    ASSERT_NE(d, nullptr);
    d->Press(RRow::kDelete);
    host_->Frame();
    EXPECT_EQ(FindOpenDialog(CRadioManageDialog::kWindowId), nullptr);
    EXPECT_EQ(Xpath("count(/urls/url)"), "1");
    EXPECT_EQ(Xpath("string(/urls/url[1])"), "http://two.example/stream");
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"refresh 8"}));
}

TEST_F(RadioManageDialogTest, ADirectoryKeepsItsOrderEvenOnCancel) {
    group_.provider = true;
    CRadioManageDialog* d = Open(77);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Rows(d), (std::vector<RRow>{RRow::kRefresh, RRow::kSort}));
    ASSERT_EQ(d->InfoRows().size(), 1u);
    EXPECT_EQ(d->InfoRows()[0],
              (std::pair<std::string, std::string>{"WWW:", "http://dir.example.org"}));
    EXPECT_EQ(Title(d), Upper("Directory"));
    d->Press(RRow::kSort);
    host_->Frame();
    auto* chooser = dynamic_cast<ListSelectDialog*>(d->GetChildDialog());
    ASSERT_NE(chooser, nullptr);
    // Only the title order is offered.
    ASSERT_EQ(chooser->Entries().size(), 1u);
    EXPECT_EQ(chooser->Entries()[0]->id, 1);
    chooser->Entries()[0]->selected = true;
    chooser->Apply(false);
    host_->Frame();
    // Cancel: the order is stored all the same and the list reloaded.
    d->Data()->OnCancel(d);
    d->Close(true);
    host_->Frame();
    host_->Frame();
    std::string out;
    ASSERT_TRUE(
        kt::RunCapture({"sqlite3", "-batch", "-noheader", CDb::DatabasePath(dir_.File("lib")),
                        "SELECT guid, type, sorder FROM plist_group_setup_v3;"},
                       out));
    EXPECT_EQ(out, "77|8|TITLE\n");
    EXPECT_EQ(group_.calls, (std::vector<std::string>{"reload 77"}));
}

}  // namespace
}  // namespace ovix::mp
