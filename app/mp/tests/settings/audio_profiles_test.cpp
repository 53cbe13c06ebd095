// The DSP profile list against its two stores: the `profiles` table read back
// with the sqlite3 tool (its JSON by SQLite's own json_extract), profles.xml
// checked with xmllint, the round trip into a new list, the data text's
// reading rules, and what a deletion or a reset does to the record the
// player holds and to the ids that name a profile.
#include "settings/audio_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logged_lines.h"
#include "settings/settings_host.h"
#include "settings_test_support.h"

namespace ovix::mp {
namespace {

using settings::testing::Cli;
using settings::testing::Connection;

constexpr int64_t kPlayback = CAudioProfiles::kPlaybackProfileId;
constexpr int64_t kRecord = CAudioProfiles::kRecordProfileId;

constexpr char kProfilesTable[] =
    "CREATE TABLE IF NOT EXISTS profiles (guid INTEGER UNIQUE,name TEXT,data TEXT);";

class ProfilesHost final : public settings::ISettingsHost {
public:
    void ForgetDspProfile(const SDspState* record) override {
        if (record == held) held = nullptr;
        forgotten.push_back(record);
    }
    void ApplyDspProfile(SDspState* record, bool force) override {
        applied.push_back(record);
        forced.push_back(force);
    }
    void ReapplyOutputProfile() override { ++reapplied; }
    void SetDirtyFlag(uint32_t bit) override { dirty |= 1u << bit; }
    void ReapplyRecorderProfile() override {}

    const SDspState* held = nullptr;  // what a player would hold as applied
    std::vector<const SDspState*> forgotten;
    std::vector<SDspState*> applied;
    std::vector<bool> forced;
    int reapplied = 0;
    uint32_t dirty = 0;
};

// Runs a program and answers its output, "<failed>" when it failed.
std::string Tool(const std::vector<std::string>& command, const std::string& scratch) {
    const std::string output = scratch + ".tool.out";
    const bool ok = kestrov::testing::Run(command, output, "");
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
    return ok ? std::string(bytes.begin(), bytes.end()) : "<failed>";
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        ASSERT_NE(db_.get(), nullptr);
        ASSERT_TRUE(sql::Execute(db_.get(), kProfilesTable));
        settings::SetSettingsHost(&host_);
    }
    void TearDown() override { settings::SetSettingsHost(nullptr); }

    // A list on this test's stores, holding the built-in profiles.
    void Fresh(CAudioProfiles& list) {
        list.SetStores(db_.get(), dir_.path());
        list.ResetToBuiltIns();
    }
    std::string Sql(const std::string& statement) { return Cli(path_, statement); }
    std::string File() const { return dir_.File(CAudioProfiles::kFileName); }
    // The value xmllint prints, without its line end.
    std::string XPath(const std::string& expression) {
        std::string value = Tool({"xmllint", "--xpath", expression, File()}, File());
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }

    kestrov::testing::TempDir dir_{"profiles"};
    std::string path_ = dir_.File("kestrovpx.db");
    Connection db_{path_};
    ProfilesHost host_;
};

// A record whose every field differs from the defaults.
void FillAll(SDspState& s) {
    s.preamp = -3.25f;
    s.stereoDsp = 1;
    s.eq = {1, 41};
    s.fc = {1, 7};
    s.compressor = {1, 2};
    s.agc = {1, 1};
    s.dither = {1, 3};
    s.agpActive = 1;
    s.tempoActive = 1;
    s.crossfeed = {1, 2};
    s.surround = {1, 6};
    s.crossover = {1, 1};
    s.pseudostereoActive = 1;
    s.vst.active = 1;
    s.vst.state = R"([{"enabled":true,"guid":1234567890123,"type":"vst3","visible":false}])";
    s.recFilter = {1, 4, 150.5f, 1, 0.5f, -2.0f};
    s.silence = {1, -55.5f, 250, 3000};
    s.hw = {1, 0, 0, 1, 1, 4, 192000};
    s.dsd = {1, 0, 0};
    s.pcmToDsd = {1, 8, 1};
    s.boundDevices = {77, -5, 3000000000LL};
}

// The library database closed and opened again (as a backup or restore
// does) is a new connection: the list saves through the one open now, never
// through the released one it loaded with.
TEST_F(Profiles, SavesThroughTheConnectionOpenNow) {
    const std::string second = dir_.File("reopened.db");
    auto first = std::make_unique<Connection>(dir_.File("first.db"));
    ASSERT_NE(first->get(), nullptr);
    ASSERT_TRUE(sql::Execute(first->get(), kProfilesTable));
    sql::IDevice* open = first->get();
    CAudioProfiles list;
    list.SetStores([&open] { return open; }, dir_.path());
    list.ResetToBuiltIns();
    list.SaveAll();
    EXPECT_EQ(Cli(dir_.File("first.db"), "SELECT count(*) FROM profiles;"), "2\n");

    first.reset();
    open = nullptr;
    list.SaveAll();  // closed: nothing to save to, and no crash
    Connection reopened(second);
    ASSERT_NE(reopened.get(), nullptr);
    ASSERT_TRUE(sql::Execute(reopened.get(), kProfilesTable));
    open = reopened.get();
    list.Find(kPlayback)->preamp = 2.5f;
    EXPECT_TRUE(list.Save(kPlayback, nullptr));
    EXPECT_EQ(
        Cli(second, "SELECT guid, json_extract(data, '$.settings.dsp.preamp') FROM profiles;"),
        "-9223372036854775807|2.5\n");
}

TEST_F(Profiles, BothStoresRoundTripAndShowTheirForms) {
    CAudioProfiles list;
    Fresh(list);
    FillAll(*list.Find(kPlayback));
    SDspState* user = list.Add("Rock & <Roll> \"live\" 'it's'", 1001, false);
    FillAll(*user);
    user->preamp = 4.5f;
    list.Add("Quiet", 1005, false)->boundDevices = {9};
    list.highestUserId = 1005;
    list.SaveAll();

    // The table holds the two system profiles only, under their signed ids.
    EXPECT_EQ(Sql("SELECT guid, name FROM profiles ORDER BY guid;"),
              "-9223372036854775807|recorder__playback\n"
              "-9223372036854775806|recorder__record\n");
    EXPECT_EQ(Sql("SELECT json_extract(data, '$.version'), json_extract(data, "
                  "'$.settings.dsp.eq.active'), json_extract(data, '$.settings.dsp.eq.preset'), "
                  "json_extract(data, '$.settings.dsp.preamp'), json_extract(data, "
                  "'$.settings.hw.oversample_freq_max'), json_extract(data, "
                  "'$.settings.hw.dsd.pcm_to_dsd.type'), json_extract(data, '$.bound_devices') "
                  "FROM profiles WHERE guid = -9223372036854775807;"),
              "1|1|41|-3.25|192000|8|[-5,77,3000000000]\n");
    // A default record writes every key too; an unset preset is all ones.
    EXPECT_EQ(Sql("SELECT json_extract(data, '$.settings.dsp.fc.preset'), json_extract(data, "
                  "'$.settings.dsp.rec_filter.args.freq'), json_extract(data, "
                  "'$.settings.hw.upmix'), json_type(data, '$.settings.dsp.vst.state'), "
                  "json_type(data, '$.bound_devices') FROM profiles WHERE guid = "
                  "-9223372036854775806;"),
              "4294967295|11025.0|1|array|\n");

    // The file holds the user profiles, is well formed, and keeps the name.
    EXPECT_EQ(Tool({"xmllint", "--noout", File()}, File()), "");
    EXPECT_EQ(XPath("count(/profiles/profile)"), "2");
    EXPECT_EQ(XPath("string(/profiles/@version)"), "1");
    EXPECT_EQ(XPath("string(/profiles/profile[1]/@id)"), "1001");
    EXPECT_EQ(XPath("string(/profiles/profile[1]/@name)"), "Rock & <Roll> \"live\" 'it's'");
    EXPECT_EQ(XPath("string(/profiles/profile[2]/@id)"), "1005");

    // A new list reads both stores back to the same records.
    CAudioProfiles again;
    Fresh(again);
    again.Load();
    ASSERT_EQ(again.size(), 4u);
    for (const int64_t id : {kPlayback, kRecord, int64_t{1001}, int64_t{1005}}) {
        SCOPED_TRACE(id);
        ASSERT_NE(again.Find(id), nullptr);
        EXPECT_EQ(again.Find(id)->name, list.Find(id)->name);
        EXPECT_EQ(CAudioProfiles::WriteData(*again.Find(id)),
                  CAudioProfiles::WriteData(*list.Find(id)));
    }
    EXPECT_EQ(again.Find(1001)->preamp, 4.5f);
    EXPECT_EQ(again.Find(1001)->vst.state, list.Find(1001)->vst.state);
    EXPECT_EQ(again.highestUserId, 1005);
    // Create continues after the highest id the file held.
    EXPECT_EQ(again.Create()->id, 1006);
    EXPECT_EQ(again.Find(1006)->name, "LBL__PROFILE #1006");
}

TEST_F(Profiles, TheRowBindsItsTexts) {
    CAudioProfiles list;
    Fresh(list);
    SDspState* odd = list.Add("x'); DROP TABLE profiles; --", 7, true);
    ASSERT_TRUE(list.SaveRow(*odd, nullptr));
    // The asynchronous statement has run once a later select answers.
    EXPECT_EQ(Sql("SELECT name FROM profiles WHERE guid < 0 ORDER BY rowid;"),
              "x'); DROP TABLE profiles; --\n");
}

TEST_F(Profiles, SaveWritesEachProfileToItsOwnStore) {
    CAudioProfiles list;
    Fresh(list);
    list.Add("Mine", 1001, false)->eq = {1, 3};
    ASSERT_TRUE(list.Save(1001, nullptr));
    EXPECT_EQ(Sql("SELECT count(*) FROM profiles;"), "0\n");
    EXPECT_EQ(XPath("count(/profiles/profile)"), "1");
    list.Find(kRecord)->agpActive = 1;
    list.Find(1001)->eq = {0, 3};
    ASSERT_TRUE(list.Save(kRecord, nullptr));
    EXPECT_EQ(Sql("SELECT name, json_extract(data, '$.settings.dsp.agp.active') FROM profiles;"),
              "recorder__record|1\n");
    // The file was not written again: the user profile keeps its old form.
    EXPECT_NE(XPath("string(/profiles/profile[1])").find("\"eq\":{\"active\":true"),
              std::string::npos);
    EXPECT_FALSE(list.Save(424242, nullptr));
}

struct DataCase {
    const char* name;
    const char* text;
    std::function<bool(const SDspState&)> check;
};

TEST_F(Profiles, DataTextReadingRules) {
    const std::vector<DataCase> cases = {
        {"eq active without preset keeps the equaliser values",
         R"({"settings":{"dsp":{"eq":{"active":true}}}})",
         [](const SDspState& s) { return s.eq.active == 0 && s.eq.preset == -1; }},
        {"a string upmix stops at that key; follow_src_freq before it stays",
         R"({"settings":{"hw":{"follow_src_freq":true,"upmix":"no","hw_volume":false}}})",
         [](const SDspState& s) {
             return s.hw.followSrcFreq == 1 && s.hw.upmix == 1 && s.hw.hwVolume == 1;
         }},
        {"a missing key leaves its value", R"({"settings":{"dsp":{"preamp":2.5}}})",
         [](const SDspState& s) { return s.preamp == 2.5f && s.dither.type == 2; }},
        {"text that is no JSON keeps the record", "{not json",
         [](const SDspState& s) { return s.preamp == 0.0f && s.eq.preset == -1; }},
        {"a wrong type in a preset stops the reading",
         R"({"settings":{"dsp":{"preamp":-1,"compressor":{"active":true,"preset":"2"},"agc":{"active":true,"preset":1}}}})",
         [](const SDspState& s) {
             return s.preamp == -1.0f && s.compressor.active == 0 && s.agc.active == 0;
         }},
        {"bound devices are added", R"({"bound_devices":[5,-9,5]})",
         [](const SDspState& s) {
             return s.boundDevices == std::set<int64_t>{-9, 5};
         }},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDspState record;
        CAudioProfiles::ReadData(c.text, record);
        EXPECT_TRUE(c.check(record));
    }
}

TEST_F(Profiles, ListEdgeCases) {
    CAudioProfiles list;
    Fresh(list);
    ASSERT_EQ(list.size(), 2u);
    for (const auto& record : list.records()) EXPECT_LT(record->id, 0);
    EXPECT_EQ(list.Find(kPlayback)->name, "recorder__playback");
    EXPECT_EQ(list.Find(kRecord)->name, "recorder__record");

    EXPECT_FALSE(list.Delete(kRecord));
    EXPECT_NE(list.Find(kRecord), nullptr);
    EXPECT_FALSE(list.Delete(4711));

    SDspState* fresh = list.Create();
    EXPECT_EQ(fresh->id, 1001);
    EXPECT_EQ(fresh->dither.active, 0);
    EXPECT_EQ(fresh->dither.type, 2);
    EXPECT_EQ(fresh->agpActive, 0);
    // Its preamp is the player's start value: applying it keeps the level.
    EXPECT_EQ(fresh->preamp, 0.0f);
    // An empty name takes the label, "_" and the id.
    EXPECT_EQ(list.Add("", 1002, false)->name, "LBL__PROFILE_1002");

    list.Find(1001)->boundDevices = {42};
    list.Find(1002)->boundDevices = {42, 43};
    EXPECT_EQ(list.FindForDevice(42), 1001);
    EXPECT_EQ(list.FindForDevice(43), 1002);
    EXPECT_EQ(list.FindForDevice(44), 0);

    list.outputBindings[1] = 1002;
    list.outputBindings[3] = 1002;
    uint32_t mask = 0;
    EXPECT_TRUE(list.GetOutputKinds(1002, mask));
    EXPECT_EQ(mask, 0b1010u);
    EXPECT_FALSE(list.GetOutputKinds(1001, mask));

    // Unbinding takes the device out of every profile and re-applies once.
    list.UnbindDevice(42);
    EXPECT_EQ(list.FindForDevice(42), 0);
    EXPECT_EQ(list.Find(1002)->boundDevices, std::set<int64_t>{43});
    EXPECT_EQ(host_.reapplied, 1);

    // Select makes current (and default when asked) and has the player apply.
    EXPECT_FALSE(list.Select(999, true));
    EXPECT_TRUE(list.Select(1002, true));
    EXPECT_EQ(list.currentId, 1002);
    EXPECT_EQ(list.defaultId, 1002);
    ASSERT_EQ(host_.applied.size(), 1u);
    EXPECT_EQ(host_.applied[0], list.Find(1002));
    EXPECT_FALSE(host_.forced[0]);
    // Reset of the current one applies it again, forced, and keeps its ties.
    list.Find(1002)->eq = {1, 9};
    list.Reset(1002);
    EXPECT_EQ(list.Find(1002)->eq.active, 0);
    EXPECT_EQ(list.Find(1002)->boundDevices, std::set<int64_t>{43});
    ASSERT_EQ(host_.applied.size(), 2u);
    EXPECT_TRUE(host_.forced[1]);
}

TEST_F(Profiles, DeletingOrResettingLetsThePlayerGoFirstAndClearsItsIds) {
    struct Case {
        const char* name;
        bool reset;  // ResetToBuiltIns, else Delete
    };
    for (const Case c : {Case{"delete", false}, Case{"reset to built-ins", true}}) {
        SCOPED_TRACE(c.name);
        CAudioProfiles list;
        Fresh(list);
        SDspState* doomed = list.Add("Doomed", 1001, false);
        list.Add("Kept", 1002, false);
        list.currentId = list.defaultId = 1001;
        list.outputBindings[0] = 1001;
        list.outputBindings[2] = 1002;
        list.outputBindings[4] = 1001;
        list.outputBindings[5] = kPlayback;
        host_.held = doomed;
        host_.forgotten.clear();
        host_.dirty = 0;
        if (c.reset)
            list.ResetToBuiltIns();
        else
            EXPECT_TRUE(list.Delete(1001));
        EXPECT_EQ(host_.held, nullptr);
        ASSERT_FALSE(host_.forgotten.empty());
        EXPECT_NE(std::find(host_.forgotten.begin(), host_.forgotten.end(), doomed),
                  host_.forgotten.end());
        EXPECT_EQ(list.Find(1001), nullptr);
        EXPECT_EQ(list.currentId, 0);
        EXPECT_EQ(list.defaultId, 0);
        EXPECT_EQ(list.outputBindings[0], 0);
        EXPECT_EQ(list.outputBindings[4], 0);
        // The built-in profiles come back under the same ids: their ties stay.
        EXPECT_EQ(list.outputBindings[5], kPlayback);
        EXPECT_EQ(list.outputBindings[2], c.reset ? 0 : 1002);
        // The stored output-kind bindings are written again.
        EXPECT_EQ(host_.dirty, 1u << 27);
    }
}

TEST_F(Profiles, FileElementsThatCannotBeUserProfilesArePassedOver) {
    kestrov::testing::WriteFile(
        File(),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\">\n"
        "<profile id=\"1003\" name=\"Good\">{\"settings\":{\"dsp\":{\"preamp\":2}}}</profile>\n"
        "<profile id=\"1003\" name=\"Twin\">{}</profile>\n"
        "<profile id=\"-9223372036854775807\" name=\"Impostor\">{}</profile>\n"
        "<profile id=\"12\" name=\"Low\">{}</profile>\n"
        "<profile id=\"x\" name=\"Bad id\">{}</profile>\n"
        "<profile name=\"No id\">{}</profile>\n"
        "<profile id=\"1009\">{}</profile>\n"
        "<profile id=\"1010\" name=\"Empty\"/>\n"
        "</profiles>\n");
    CAudioProfiles list;
    Fresh(list);
    const std::vector<std::string> lines = test_support::LoggedDuring([&] { list.Load(); });
    // Each element passed over for its id is named in the log.
    for (const char* id : {"1003", "-9223372036854775807", "12", "x"}) {
        const std::string said = "profiles: " + File() + ": profile id \"" + id + "\" skipped";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.find(said) != std::string::npos;
                                }),
                  1)
            << said;
    }
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.Find(1003)->name, "Good");
    EXPECT_EQ(list.Find(1003)->preamp, 2.0f);
    EXPECT_EQ(list.Find(kPlayback)->name, "recorder__playback");
    EXPECT_EQ(list.highestUserId, 1003);

    // Not XML at all: the list keeps its system profiles.
    kestrov::testing::WriteFile(File(), "garbage");
    CAudioProfiles other;
    Fresh(other);
    other.Load();
    EXPECT_EQ(other.size(), 2u);
}

}  // namespace
}  // namespace ovix::mp
