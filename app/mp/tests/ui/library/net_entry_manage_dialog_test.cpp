// The network account form over a real library database and a real GUI
// manager, the network table read back with sqlite3: the rows follow the
// kind the form opened for; typed addresses are completed, bracketed,
// stripped of their credentials (which move to the login and password) or
// refused when they cannot be an address; Done refuses a server address
// without a host (FTP, SFTP, WebDAV only) and otherwise writes the row.
#include "ui/library/net_entry_manage_dialog.h"

#include <gtest/gtest.h>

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
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "util/places/net_url.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using NRow = CNetEntryManageDialog::ERow;

TEST(NetEntryForm, TypedAddressesAreCompletedOrRefused) {
    const std::string long_host(10 * 1024, 'a');
    const struct {
        uint32_t kind;
        std::string typed;
        bool ok;
        std::string address, login, password;
        uint32_t entry_kind;
    } cases[] = {
        {2, "nas:2121", true, "ftp://nas:2121", "", "", 2},
        {2, "  ftps://nas/music ", true, "ftps://nas/music", "", "", 2},
        {2, "ftp://fe80::1/music", true, "ftp://[fe80::1]/music", "", "", 2},
        {3, "sftp://kuser:pa:ss@10.0.0.5:2222/srv", true, "sftp://10.0.0.5:2222/srv", "kuser",
         "pa:ss", 3},
        {3, "kuser@host", true, "sftp://host", "kuser", "", 3},
        // Written as a URL writes them (RFC 3986), or as typed with an "@".
        {3, "sftp://k%40corp:p%3A%40s%25s@nas", true, "sftp://nas", "k@corp", "p:@s%s", 3},
        {2, "ftp://me@corp:pw@nas", true, "ftp://nas", "me@corp", "pw", 2},
        {4, "https://dav.example/remote.php", true, "https://dav.example/remote.php", "", "", 4},
        {4, "\\\\nas", true, "http://nas", "", "", 4},
        {1, "", true, "?", "", "", 1},
        {1, "smb://nas/music/rock", true, "nas", "", "", 1},
        {1, "smb://", true, "?", "", "", 1},
        {1, "  smb:///\\\\srv ", true, "srv", "", "", 1},
        {1, "\\\\nas", true, "nas", "", "", 1},
        {1, "ab", true, "ab", "", "", 1},
        // A network is kept whole, for the LAN view to scan.
        {1, "10.0.0.0/8", true, "10.0.0.0/8", "", "", 1},
        {1, "192.168.1.0/255.255.255.0", true, "192.168.1.0/255.255.255.0", "", "", 1},
        {1, "192.168.1.7/32", true, "192.168.1.7/32", "", "", 1},
        {1, "nas/33", true, "nas", "", "", 1},
        // An SMB URL typed into an FTP form stays an SMB host (Done refuses it).
        {2, "smb://nas", true, "nas", "", "", 1},
        {2, "ftp://" + long_host, false, "ftp://", "", "", 2},
        {2, "ftp://nas\r\nDELE x", false, "ftp://", "", "", 2},
        {3, "sftp://nas\n", true, "sftp://nas", "", "", 3},
        {3, "sftp://na\ns", false, "sftp://", "", "", 3},
        {2, "fe80::1%x0", false, "ftp://", "", "", 2},
        {3, "sftp://sftp://kuser:pw@nas/tmp", false, "sftp://", "", "", 3},
        {1, "fe80::1%x0", false, "0.0.0.0", "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 60));
        SNetInfo entry = netform::NewEntry(c.kind);
        std::string error;
        EXPECT_EQ(netform::EnterAddress(entry, c.kind, c.typed, error), c.ok) << error;
        EXPECT_EQ(c.ok, error.empty());
        EXPECT_EQ(entry.address, c.address);
        EXPECT_EQ(entry.login, c.login);
        EXPECT_EQ(entry.password, c.password);
        EXPECT_EQ(entry.kind, c.entry_kind);
    }
    SNetInfo smb = netform::NewEntry(1);
    std::string error;
    ASSERT_TRUE(netform::EnterAddress(smb, 1, "smb://nas/music/rock", error));
    EXPECT_EQ(smb.connTexts, (std::list<std::string>{"music"}));
    EXPECT_EQ(smb.attached, 1);
}

TEST(NetEntryForm, DoneNeedsAServerOfTheFormsKindForServerKindsOnly) {
    const struct {
        uint32_t kind;
        std::string address;
        bool ok;
    } cases[] = {
        {2, "ftp://", false},
        {2, "ftp://nas", true},
        {2, "ftps://nas:990", true},
        {2, "sftp://nas", false},
        {2, "nas", false},
        {3, "sftp://", false},
        {3, "sftp://[]/x", false},
        {3, "sftp://h:2222", true},
        {4, "http://", false},
        {4, "https://dav", true},
        {2, "?", false},
        {1, "?", true},
        {1, "0.0.0.0", true},
        {0, "0.0.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        SNetInfo entry;
        util::SetNetEntryAddress(entry, c.address);
        std::string error;
        EXPECT_EQ(netform::MaySave(entry, c.kind, error), c.ok);
        EXPECT_EQ(error.empty(), c.ok);
    }
}

TEST(NetEntryForm, ShownAddressesHoldNoPassword) {
    EXPECT_EQ(netform::ShownAddress("ftp://u:secret@nas:21/a"), "ftp://u@nas:21/a");
    EXPECT_EQ(netform::ShownAddress("ftp://u@nas/a"), "ftp://u@nas/a");
    EXPECT_EQ(netform::ShownAddress("sftp://sftp://u:secret@nas/a"), "sftp://sftp://u@nas/a");
    EXPECT_EQ(netform::ShownAddress("ftp://nas/a:b@c"), "ftp://nas/a@c");
    EXPECT_EQ(netform::ShownAddress("nas"), "nas");
}

class NetEntryManageDialogTest : public testing::TLibraryDialogTest<> {
protected:
    NetEntryManageDialogTest() : TLibraryDialogTest("net-entry-form") {}
    void RegisterTestDialogs(bool on) override { CNetEntryManageDialog::Register(on); }
    void AfterHostDeleted() override {
        for (const SNetInfo& e : util::KnownNetEntries()) util::RemoveKnownNetEntry(e.id);
    }
    CNetEntryManageDialog* Open(SNetInfo* entry) {
        auto* d = dynamic_cast<CNetEntryManageDialog*>(NetEntryManageDialog::Show(entry));
        host_->Frame();
        return d;
    }
    void Type(CNetEntryManageDialog* d, NRow row, const std::u16string& text) {
        d->Press(row);
        ASSERT_NE(host_->done, nullptr);
        host_->done(text.c_str(), host_->doneUser);
        // The entry closes once its text is taken, as the player's does.
        ASSERT_FALSE(host_->entries.empty());
        delete host_->entries.back();
        host_->entries.pop_back();
        host_->Frame();
    }
    // The library file as sqlite3 reads it.
    std::string Sql(const std::string& statement) {
        const std::string file = dir_.File("lib") + "/kestrovpx.db";
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"sqlite3", file, statement}, out)) << statement;
        return out;
    }
};

TEST_F(NetEntryManageDialogTest, TheRowsFollowTheKindTheFormOpenedFor) {
    SNetInfo saved_ftp;
    util::SetNetEntryAddress(saved_ftp, "ftp://nas:2121");
    util::PutKnownNetEntry(saved_ftp);
    SNetInfo unsaved_smb;
    util::SetNetEntryAddress(unsaved_smb, "nas");
    const std::vector<NRow> common = {NRow::kAddress, NRow::kDescribe, NRow::kLogin,
                                      NRow::kPassword};
    auto with = [&](std::vector<NRow> tail) {
        std::vector<NRow> rows = common;
        rows.insert(rows.end(), tail.begin(), tail.end());
        return rows;
    };
    SNetInfo blank[5];
    for (uint32_t k = 0; k < 5; ++k) blank[k].kind = k;
    const struct {
        SNetInfo* entry;
        std::vector<NRow> rows;
        std::string title;
    } cases[] = {
        {nullptr, with({NRow::kLmNtlm, NRow::kNtlm, NRow::kNtlm2}), "\\\\0.0.0.0"},
        {&blank[1], with({NRow::kLmNtlm, NRow::kNtlm, NRow::kNtlm2}), "\\\\0.0.0.0"},
        {&blank[2], with({NRow::kTls}), "FTP://"},
        {&blank[3], with({NRow::kPublicKey, NRow::kPrivateKey}), "SFTP://"},
        {&blank[4], with({}), "HTTP://"},
        {&saved_ftp, with({NRow::kTls, NRow::kDelete}), "FTP://NAS:2121"},
        // Not in the entry table: no delete row.
        {&unsaved_smb, with({NRow::kLmNtlm, NRow::kNtlm, NRow::kNtlm2}), "\\\\NAS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CNetEntryManageDialog* d = Open(c.entry);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Rows(), c.rows);
        EXPECT_EQ(util::ToUtf8(d->TitleText()), c.title);
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(NetEntryManageDialogTest, DoneSavesTheTypedServerWithoutItsPasswordInTheAddress) {
    SNetInfo blank;
    blank.kind = 3;
    CNetEntryManageDialog* d = Open(&blank);
    ASSERT_NE(d, nullptr);
    // Without a host Done keeps the form open and writes nothing.
    EXPECT_FALSE(d->TryDone());
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM network"), "0\n");
    Type(d, NRow::kAddress, u" sftp://kuser:s3cret@10.0.0.5:2222/srv ");
    EXPECT_EQ(util::ToUtf8(d->TitleText()), "SFTP://10.0.0.5:2222/SRV");
    Type(d, NRow::kDescribe, u"Music server");
    EXPECT_TRUE(d->TryDone());
    host_->Frame();
    EXPECT_EQ(Sql("SELECT address, desc FROM network"), "sftp://10.0.0.5:2222/srv|Music server\n");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM network WHERE password LIKE '%s3cret%' OR address LIKE "
                  "'%s3cret%' OR login LIKE '%kuser%'"),
              "0\n");
    const std::optional<SNetInfo> known =
        util::FindNetEntryForUrl("sftp://10.0.0.5:2222/srv/a.flac");
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->login, "kuser");
    EXPECT_EQ(known->password, "s3cret");
}

TEST_F(NetEntryManageDialogTest, TheFtpEncryptionSwitchAndTheSmbMethodsStoreTheirTexts) {
    SNetInfo blank;
    blank.kind = 2;
    CNetEntryManageDialog* d = Open(&blank);
    ASSERT_NE(d, nullptr);
    d->Switched(NRow::kTls, true);
    EXPECT_STREQ(d->Data()->working.auth, "SSL/TLS");
    d->Switched(NRow::kTls, false);
    EXPECT_EQ(d->Data()->working.auth, nullptr);
    d->Close(true);
    host_->Frame();
    d = Open(nullptr);
    ASSERT_NE(d, nullptr);
    d->Switched(NRow::kNtlm2, true);
    EXPECT_EQ(d->Data()->working.auth, kNetAuthMethods[2]);
    d->Switched(NRow::kNtlm2, false);
    EXPECT_EQ(d->Data()->working.auth, kNetAuthMethods[4]);
}

TEST_F(NetEntryManageDialogTest, DeleteRemovesTheSavedRowEvenAfterAnAddressEdit) {
    SNetInfo saved;
    util::SetNetEntryAddress(saved, "ftp://nas:2121/music");
    saved.desc = "NAS";
    database_->Db().SaveNetworkEntry(saved);
    ASSERT_EQ(Sql("SELECT address FROM network"), "ftp://nas:2121/music\n");
    CNetEntryManageDialog* d = Open(&saved);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Rows().back(), NRow::kDelete);
    Type(d, NRow::kAddress, u"ftp://other");
    d->Press(NRow::kDelete);
    host_->Frame();
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM network"), "0\n");
    EXPECT_TRUE(util::KnownNetEntries().empty());
}

}  // namespace
}  // namespace ovix::mp
