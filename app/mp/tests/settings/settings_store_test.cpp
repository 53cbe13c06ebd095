// The settings store against a real SQLite file, read back with the sqlite3
// tool: the writer frame's float forms and escaped text, the save's order and
// its answer when the commit fails, the single-value read and the load's
// passes, and the version row.
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/data_text.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "settings_test_support.h"

namespace ovix::mp::settings {
namespace {

using testing::Cli;
using testing::Connection;

constexpr char kTestRow[] = "SETTING__TEST_AREA";
std::vector<std::string> g_calls;  // what the test writers and parsers saw
std::string g_text;                // the text the test area stores

bool WriteTestArea(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    g_calls.push_back("write");
    SettingTextWriter w;
    w.AddFloat("Zero", 0.0f).AddFloat("One", 1.0f).AddFloat("Neg", -12.5f);
    w.AddFloat("Big", 20000.0f).AddFloat("Small", 0.01f).AddText("Name", g_text);
    return WriteSettingRow(connection, transaction, kTestRow, 1, w.Text());
}

void ParseTestArea(uint32_t version, const char* data) {
    g_calls.push_back("parse " + std::to_string(version) + " " + (data ? data : "<none>"));
}

// A writer that names its bit, and one whose statement fails at COMMIT time
// (a second row of a name that the table keeps unique is fine; a NOT NULL
// name is not).
template <int Bit>
bool Named(sql::IDevice*, sql::INamedTransaction*) {
    g_calls.push_back(std::to_string(Bit));
    return true;
}
bool FailingAtCommit(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    sql::Query q;
    q.Set("INSERT INTO settings (name, version) VALUES (NULL, 1)");
    return transaction ? sql::ExecuteInTransaction(transaction, q) == 0
                       : sql::ExecuteQuery(connection, q, true);
}

class Host final : public ISettingsHost {
public:
    bool HasPlayer() override { return true; }
    void SetSavedListRef(const std::string& t) override { g_calls.push_back("list " + t); }
    void SetSavedListPos(const std::string& t) override { g_calls.push_back("pos " + t); }
    void LoadSelectedTheme() override { g_calls.push_back("theme"); }
    void ResetProfileList() override { g_calls.push_back("before"); }
    void ReloadEqPresetsIfEmpty() override { g_calls.push_back("eq"); }
    void ReloadFcPresetsIfEmpty() override { g_calls.push_back("fc"); }
    void LoadProfileTable() override { g_calls.push_back("profiles"); }
    void LoadNewsFeedState() override { g_calls.push_back("after"); }
    void ScheduleSourceRefreshBatch() override { g_calls.push_back("refresh"); }
};

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = InstallSettingArea(
            kAreaNone, {kTestRow, 1, ELoadPass::kFirst, &WriteTestArea, &ParseTestArea});
        SetSettingsHost(&host_);
        g_calls.clear();
        ASSERT_NE(db_.get(), nullptr);
    }
    void TearDown() override {
        InstallSettingArea(kAreaNone, saved_);
        SetSettingsHost(nullptr);
    }
    std::string Row(const char* name) {
        return Cli(path_,
                   std::string("SELECT version, data FROM settings WHERE name = '") + name + "';");
    }

    kestrov::testing::TempDir dir_{"settings"};
    std::string path_ = dir_.File("kestrovpx.db");
    Connection db_{path_};
    Host host_;
    SSettingArea saved_;
};

TEST_F(SettingsStore, RowShowsTheFloatFormsAndTextRoundTrips) {
    g_text = "a:b;c%25d'e";
    ASSERT_TRUE(SaveSettingAreas(db_.get(), 1u << kAreaNone, nullptr));
    // The forms as the store's format gives them, read by the sqlite3 tool.
    EXPECT_EQ(Row(kTestRow),
              "1|Zero:0.000000;One:1.000000;Neg:-12.50000;Big:20000.00;Small:0.009999;"
              "Name:a%3Ab%3Bc%2525d'e;\n");
    std::string out;
    ASSERT_TRUE(GetSettingValue(db_.get(), kTestRow, "Name", out));
    EXPECT_EQ(out, g_text);
    // The separators inside the text added no key.
    EXPECT_FALSE(GetSettingValue(db_.get(), kTestRow, "b", out));
    EXPECT_FALSE(GetSettingValue(db_.get(), kTestRow, "c%25d'e", out));
}

TEST_F(SettingsStore, SaveCallsWritersInOrderAndGainOnce) {
    const SSettingArea gain =
        InstallSettingArea(kAreaGain, {"SETTING__GAIN", 3, ELoadPass::kFirst, &Named<13>, nullptr});
    const SSettingArea misc =
        InstallSettingArea(kAreaMisc, {"SETTING__MISC", 2, ELoadPass::kFirst, &Named<20>, nullptr});
    const SSettingArea list = InstallSettingArea(
        kAreaPlist, {"SETTING__PLIST", 1, ELoadPass::kSecond, &Named<17>, nullptr});
    const uint32_t mask = (1u << 13) | (1u << 14) | (1u << 17) | (1u << 20) | (1u << 12);
    // Bit 12 has no writer yet: counted as written.
    EXPECT_TRUE(SaveSettingAreas(db_.get(), mask, nullptr));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"13", "20", "17"}));
    InstallSettingArea(kAreaGain, gain);
    InstallSettingArea(kAreaMisc, misc);
    InstallSettingArea(kAreaPlist, list);
}

TEST_F(SettingsStore, FailedCommitAnswersFalseAndKeepsTheRows) {
    g_text = "old";
    ASSERT_TRUE(SaveSettingAreas(db_.get(), 1u << kAreaNone, nullptr));
    const SSettingArea opt =
        InstallSettingArea(kAreaOpt, {"SETTING__OPT", 1, ELoadPass::kFirst, &FailingAtCommit});
    g_text = "new";
    // The failing statement only fails when the collected block runs.
    EXPECT_FALSE(SaveSettingAreas(db_.get(), (1u << kAreaOpt) | (1u << kAreaNone), nullptr));
    std::string out;
    ASSERT_TRUE(GetSettingValue(db_.get(), kTestRow, "Name", out));
    EXPECT_EQ(out, "old");
    // In a named transaction the commit tells.
    auto t = sql::BeginNamedTransaction(db_.get(), "settings");
    ASSERT_TRUE(t);
    EXPECT_TRUE(SaveSettingAreas(db_.get(), (1u << kAreaOpt) | (1u << kAreaNone), t.get()));
    EXPECT_NE(sql::CommitNamedTransaction(t.get()), 0u);
    ASSERT_TRUE(GetSettingValue(db_.get(), kTestRow, "Name", out));
    EXPECT_EQ(out, "old");
    InstallSettingArea(kAreaOpt, opt);
}

TEST_F(SettingsStore, SingleValueReadTakesTheFirstOfAKey) {
    Cli(path_,
        "INSERT INTO settings VALUES ('SETTING__MISC', 2, ';;A:1:2;;B:;A:3;C');"
        "INSERT INTO settings VALUES ('SETTING__GAIN', 3, 'X:%3a%3A%41;');");
    struct Case {
        const char* row;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"SETTING__MISC", "A", true, "1"},        // first of two; cut at the second colon
        {"SETTING__MISC", "B", true, ""},         // key and colon, no value
        {"SETTING__MISC", "C", true, ""},         // no colon at all
        {"SETTING__MISC", "a", false, ""},        // keys are case-sensitive
        {"SETTING__MISC", "", false, ""},         // empty key
        {"SETTING__NONE", "A", false, ""},        // missing row
        {"SETTING__GAIN", "X", true, "%3a:%41"},  // only the upper-case sequences turn back
    };
    for (const Case& c : cases) {
        std::string out = "kept";
        EXPECT_EQ(GetSettingValue(db_.get(), c.row, c.key, out), c.found) << c.row << c.key;
        EXPECT_EQ(out, c.found ? c.value : "kept") << c.row << c.key;
    }
}

TEST_F(SettingsStore, LoadRunsFirstPassThenQueueAndListTexts) {
    std::vector<std::string> seen;
    const SSettingArea eq =
        InstallSettingArea(kAreaEq, {"SETTING__EQ", 3, ELoadPass::kFirst, nullptr, &ParseTestArea});
    Cli(path_,
        "INSERT INTO settings VALUES ('SETTING__PLIST', 1, 'ref:1;x');"
        "INSERT INTO settings VALUES ('SETTING__PLIST_POS', 2, 'pos');"
        "INSERT INTO settings VALUES ('SETTING__EQ', 4, 'skipped');"
        "INSERT INTO settings VALUES ('SETTING__UNKNOWN', 1, 'x');"
        "INSERT INTO settings VALUES ('SETTING__TEST_AREA', 7, '');");
    EXPECT_TRUE(LoadSettings(db_.get()));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"before", "parse 7 <none>", "list ref:1;x",
                                                 "theme", "eq", "fc", "profiles", "after"}));
    InstallSettingArea(kAreaEq, eq);
}

// The steps after the rows load the preset lists and the profiles; were they
// skipped, the next save would write those files from lists never read.
TEST_F(SettingsStore, LoadOfAnEmptyOrUnreadableTableStillRunsTheLaterSteps) {
    EXPECT_FALSE(LoadSettings(db_.get()));
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"before", "theme", "eq", "fc", "profiles", "after"}));
    g_calls.clear();
    Cli(path_,
        "INSERT INTO settings VALUES ('SETTING__TEST_AREA', 1, 'x');"
        "ALTER TABLE settings RENAME TO settings_gone;");
    EXPECT_FALSE(LoadSettings(db_.get()));
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"before", "theme", "eq", "fc", "profiles", "after"}));
}

TEST_F(SettingsStore, SingleKeyRewritesKeepTheRowsVersionAndOtherItems) {
    struct Case {
        const char* data;
        bool remove;  // else set
        const char* key;
        bool written;
        const char* after;
    } cases[] = {
        {"A:1;taphidectrl:1;B:2;TapHideCtrl:0;", true, "TapHideCtrl:", true, "1|A:1;B:2;"},
        {"A:1;B:2;", true, "TapHideCtrl:", false, "1|A:1;B:2;"},
        {"NetBufferSize:9;;X:1;", false, "NetBufferSize", true, "1|NetBufferSize:15000;X:1;"},
        {"X:1;", false, "NetBufferSize", true, "1|X:1;"},
    };
    for (const Case& c : cases) {
        Cli(path_, std::string("DELETE FROM settings; INSERT INTO settings VALUES "
                               "('SETTING__MISC', 1, '") +
                       c.data + "');");
        const bool written = c.remove ? RemoveSettingItems(db_.get(), "SETTING__MISC", c.key)
                                      : SetSettingItem(db_.get(), "SETTING__MISC", c.key, "15000");
        EXPECT_EQ(written, c.written) << c.data;
        EXPECT_EQ(Row("SETTING__MISC"), std::string(c.after) + "\n") << c.data;
    }
    // No row: nothing is written.
    Cli(path_, "DELETE FROM settings;");
    EXPECT_FALSE(SetSettingItem(db_.get(), "SETTING__MISC", "NetBufferSize", "1"));
    EXPECT_EQ(Row("SETTING__MISC"), "");
}

// The exact-key store a key's readers see (GetSettingValue): a key that
// begins another (SfxPCMToDSD, SfxPCMToDSDType) leaves that one alone, a
// key the row lacks comes at its end, the value escaped as the row holds it.
TEST_F(SettingsStore, StoredItemTakesOnlyItsOwnKeyAndJoinsARowWithoutIt) {
    struct Case {
        const char* data;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"SfxPCMToDSD:0;SfxPCMToDSDType:2;", "SfxPCMToDSD", "1",
         "2|SfxPCMToDSD:1;SfxPCMToDSDType:2;"},
        {"SfxPCMToDSDType:2;X:1;", "SfxPCMToDSD", "1", "2|SfxPCMToDSDType:2;X:1;SfxPCMToDSD:1;"},
        {"MonoMode:0;monomode:1;", "MonoMode", "1", "2|MonoMode:1;monomode:1;"},
        {"A:1;", "Name", "a:b;c%", "2|A:1;Name:a%3Ab%3Bc%25;"},
    };
    for (const Case& c : cases) {
        Cli(path_, std::string("DELETE FROM settings; INSERT INTO settings VALUES "
                               "('SETTING__MISC', 2, '") +
                       c.data + "');");
        EXPECT_TRUE(StoreSettingItem(db_.get(), "SETTING__MISC", c.key, c.value)) << c.data;
        EXPECT_EQ(Row("SETTING__MISC"), std::string(c.after) + "\n") << c.data;
        std::string read;
        EXPECT_TRUE(GetSettingValue(db_.get(), "SETTING__MISC", c.key, read));
        EXPECT_EQ(read, c.value) << c.data;
    }
    Cli(path_, "DELETE FROM settings;");
    EXPECT_FALSE(StoreSettingItem(db_.get(), "SETTING__MISC", "MonoMode", "1"));
    EXPECT_EQ(Row("SETTING__MISC"), "");
}

TEST_F(SettingsStore, VersionRowRewrittenOnceWithOneRefresh) {
    Cli(path_, "INSERT INTO settings (name, version) VALUES ('SETTING__VERSION', 2);");
    CheckSettingsVersion(db_.get());
    CheckSettingsVersion(db_.get());
    EXPECT_EQ(Row("SETTING__VERSION"), "1|\n");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"refresh"}));
}

}  // namespace
}  // namespace ovix::mp::settings
