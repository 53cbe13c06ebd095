// The schema step and the data fix-ups on databases that Python's sqlite3
// wrote in the older layouts, checked afterwards by Python against a table
// list written from the library's table definitions.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "db/data_fixes.h"
#include "db_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::db {
namespace {

namespace kt = kestrov::testing;

using test_support::LayoutFolder;
const std::string kScript = test_support::LayoutScript();

// Answers every call as served and writes down what was asked.
class CRecordingServices final : public IDataFixServices {
public:
    std::vector<std::string> calls;
    std::map<std::string, std::string> misc;  // the values GetSettingValue finds
    std::map<int64_t, std::string> paths;     // the tracks GetTrackFilePath finds

    EServed GetSettingValue(const char* row, const char* key, std::string& value,
                            bool& found) override {
        calls.push_back(std::string("get ") + row + " " + key);
        auto it = misc.find(key);
        found = it != misc.end();
        if (found) value = it->second;
        return EServed::kServed;
    }
    EServed SetMiscValue(const char* key, const char* value) override {
        calls.push_back(std::string("set ") + key + "=" + value);
        return EServed::kServed;
    }
    EServed RemoveMiscKey(const char* prefix) override {
        calls.push_back(std::string("remove ") + prefix);
        return EServed::kServed;
    }
    EServed ClearAllExtPlaylistData() override {
        calls.push_back("clear lists");
        return EServed::kServed;
    }
    EServed GetTrackFilePath(int64_t id, std::string& path, bool& found) override {
        auto it = paths.find(id);
        found = it != paths.end();
        if (found) path = it->second;
        return EServed::kServed;
    }
    EServed NotifyRatingChanged(int64_t id, const std::string& path, int32_t rating) override {
        calls.push_back("rating " + std::to_string(id) + " " + path + " " + std::to_string(rating));
        return EServed::kServed;
    }
    EServed InstallBuiltinThemes(int32_t previous) override {
        calls.push_back("themes " + std::to_string(previous));
        return EServed::kServed;
    }
};

// A connection to one file, released at the end of the scope.
class CConnection {
public:
    explicit CConnection(const std::string& path) {
        const ovix::SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
        void* out = nullptr;
        if (sql::CreateInstance(&id, &out) != sql::result::ok) return;
        device_ = static_cast<sql::IDevice*>(out);
        sql::SConnectParams params{};
        params.database = path.c_str();
        params.text1_or_flags = sql::kConnectWritable | sql::kConnectCreate;
        if (device_->Open("sqlite", 0) != sql::result::ok ||
            device_->Connect(&params, sizeof params) != sql::result::ok) {
            device_->Release();
            device_ = nullptr;
        }
    }
    ~CConnection() {
        if (device_ != nullptr) device_->Release();
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;
    sql::IDevice* get() const { return device_; }

private:
    sql::IDevice* device_ = nullptr;
};

// What the open does around the schema: the journal it sets first, the
// schema, the version of a new database, the fix-ups. Answers `created`.
bool OpenLikeThePlayer(const std::string& path, IDataFixServices& services) {
    CConnection connection(path);
    EXPECT_NE(connection.get(), nullptr) << path;
    if (connection.get() == nullptr) return false;
    sql::Execute(connection.get(), "PRAGMA journal_mode = WAL");
    sql::Execute(connection.get(), "PRAGMA synchronous = NORMAL");
    bool created = false;
    CreateOrUpgradeSchema(connection.get(), created);
    if (created) WriteIntegrityVersion(connection.get());
    ApplyDataFixes(connection.get(), services);
    return created;
}

// The checker's verdict on (layout, file) pairs: empty when everything holds,
// else its findings.
std::string Check(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> argv = {"python3", kScript, "check"};
    for (const auto& [layout, path] : files) argv.push_back(layout + "=" + path);
    std::string output, error;
    const bool ok = kt::RunCapture(argv, output, &error);
    return ok ? std::string() : output + error + "(check failed)";
}

std::string Cli(const std::string& path, const std::string& sql) {
    std::string output;
    kt::RunCapture({"sqlite3", "-batch", "-noheader", path, sql}, output);
    return output;
}

std::string CopyLayout(const kt::TempDir& dir, const std::string& layout) {
    const std::string path = dir.File(layout + ".db");
    std::filesystem::copy_file(LayoutFolder() + "/" + layout + ".db", path);
    return path;
}

struct SLayoutCase {
    const char* layout;
    bool created;
    std::vector<std::string> calls;  // of the first open
};

TEST(LibrarySchema, EveryLayoutOpensAndEndsInTheCurrentTables) {
    ASSERT_FALSE(LayoutFolder().empty());
    const SLayoutCase cases[] = {
        {"new", true, {}},
        {"current_empty", false, {}},
        {"everything_old", false, {"themes 21"}},
        {"group_setup_v1_only", false, {}},
        // The UNIQUE key refuses the copy: both rows stay, the new table does not come.
        {"ext_details_duplicate", false, {}},
        {"integrity_19", false, {"remove TapHideCtrl:", "themes 19"}},
        {"integrity_23", false, {"themes 23"}},
        {"integrity_7", false, {"clear lists", "themes 7"}},
        {"recently_played_refused", false, {"themes 21"}},
        // Without a settings table nothing marks the database as new, and
        // every fix-up that needs no settings row runs again at each open.
        {"settings_blocked", false, {"clear lists", "themes 0"}},
    };
    kt::TempDir dir("schema");
    std::vector<std::pair<std::string, std::string>> files;
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        const std::string path = CopyLayout(dir, c.layout);
        CRecordingServices services;
        EXPECT_EQ(OpenLikeThePlayer(path, services), c.created);
        EXPECT_EQ(services.calls, c.calls);
        files.emplace_back(c.layout, path);
    }
    EXPECT_EQ(Check(files), "");

    // A second open finds nothing to create or carry and runs no fix-up; a
    // step that failed is tried again and fails the same way.
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        CRecordingServices services;
        EXPECT_FALSE(OpenLikeThePlayer(dir.File(std::string(c.layout) + ".db"), services));
        if (std::string(c.layout) != "settings_blocked") {
            EXPECT_EQ(services.calls, std::vector<std::string>{});
        }
    }
    EXPECT_EQ(Check(files), "");
}

struct SFixCase {
    int version;
    const char* misc;  // the "SETTING__MISC" data; null: no row
    std::map<std::string, std::string> values;
    std::vector<std::string> calls;
};

TEST(DataFixes, EachRunsBelowItsVersionAndOnlyWithItsSettingsRow) {
    const SFixCase cases[] = {
        {22, "x:1;", {}, {}},
        {21, "x:1;", {}, {"themes 21"}},
        {20, "x:1;", {}, {"remove TapHideCtrl:", "themes 20"}},
        {20, nullptr, {}, {"themes 20"}},
        {17,
         "x:1;",
         {{"NetBufferSize", "9000"}, {"NetBufferPreload", "6000"}},
         {"remove TapHideCtrl:", "get SETTING__MISC NetBufferSize", "set NetBufferSize=15000",
          "get SETTING__MISC NetBufferPreload", "themes 17"}},
        // Absent keys read as 0, so both are raised.
        {17,
         "x:1;",
         {},
         {"remove TapHideCtrl:", "get SETTING__MISC NetBufferSize", "set NetBufferSize=15000",
          "get SETTING__MISC NetBufferPreload", "set NetBufferPreload=5000", "themes 17"}},
        {16,
         "x:1;",
         {{"NetBufferSize", "15000"}, {"NetBufferPreload", "5000"}, {"ActiveFPSSleepTime", "30"}},
         {"remove TapHideCtrl:", "get SETTING__MISC NetBufferSize",
          "get SETTING__MISC NetBufferPreload", "get SETTING__MISC ActiveFPSSleepTime",
          "set ActiveFPSSleepTime=16", "themes 16"}},
        {12,
         "x:1;",
         {{"NetBufferSize", "15000"}, {"NetBufferPreload", "5000"}, {"ActiveFPSSleepTime", "16"}},
         {"remove TapHideCtrl:", "get SETTING__MISC NetBufferSize",
          "get SETTING__MISC NetBufferPreload", "get SETTING__MISC ActiveFPSSleepTime",
          "clear lists", "remove Sfx32BitOutput:", "themes 12"}},
        {1, nullptr, {}, {"clear lists", "rating 42 /m/a.flac 4", "themes 1"}},
        {30, "x:1;", {}, {"themes 30"}},
    };
    for (const SFixCase& c : cases) {
        SCOPED_TRACE(c.version);
        kt::TempDir dir("fixes");
        const std::string path = CopyLayout(dir, "current_empty");
        std::string setup = "UPDATE settings SET version = " + std::to_string(c.version) +
                            " WHERE name = 'SETTING__INTEGRITY';"
                            "INSERT INTO rating_music (guid, user) VALUES (42, 4), (43, 5);";
        if (c.misc != nullptr) {
            setup +=
                "INSERT INTO settings VALUES ('SETTING__MISC', 1, '" + std::string(c.misc) + "');";
        }
        ASSERT_EQ(Cli(path, setup), "");
        CRecordingServices services;
        services.misc = c.values;
        services.paths = {{42, "/m/a.flac"}};  // 43 has no file
        EXPECT_FALSE(OpenLikeThePlayer(path, services));
        EXPECT_EQ(services.calls, c.calls);
        EXPECT_EQ(Cli(path, "SELECT version FROM settings WHERE name = 'SETTING__INTEGRITY'"),
                  "22\n");
    }
}

TEST(DataFixes, VersionKeptWhileAFixReachesAMissingService) {
    kt::TempDir dir("held");
    const std::string path = CopyLayout(dir, "integrity_19");
    const std::string version = "SELECT version FROM settings WHERE name = 'SETTING__INTEGRITY'";

    // The installed defaults: the settings store is not there yet.
    SetDataFixServices(nullptr);
    OpenLikeThePlayer(path, DataFixServices());
    EXPECT_EQ(Cli(path, version), "19\n");
    EXPECT_EQ(Cli(path, "SELECT guid FROM network ORDER BY guid"), "3\n");

    CRecordingServices served;
    SetDataFixServices(&served);
    OpenLikeThePlayer(path, DataFixServices());
    SetDataFixServices(nullptr);
    EXPECT_EQ(served.calls, (std::vector<std::string>{"remove TapHideCtrl:", "themes 19"}));
    EXPECT_EQ(Cli(path, version), "22\n");
    EXPECT_EQ(Check({{"integrity_19", path}}), "");
}

}  // namespace
}  // namespace ovix::mp::db
