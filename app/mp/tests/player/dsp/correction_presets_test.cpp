// The correction preset list over an "fc_presets.xml" the test writes: the
// gain its preamp reaches the engine with (and none while the switch is
// off), the device binding that wins, the fall-back from a device to the
// output kind, the profile and the saved choice, a deletion of the preset in
// force; the equaliser presets bound to output kinds and the settings row a
// binding marks; the profile an output selects; the preset slots and their
// clamps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/playback/engine_option_writes.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "scratch_folders.h"
#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/dsp_state.h"
#include "settings/install.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

struct SFcRow {
    int32_t id;
    float preamp;
    const char* devices;  // the "bound_devices" text, "" for none
};

// Route masks of one output kind each.
constexpr uint32_t kRouteHeadphones = 1u << 0;  // kind 1
constexpr uint32_t kRouteSpeaker = 1u << 2;     // kind 0
constexpr uint32_t kRouteBluetooth = 1u << 3;   // kind 2
constexpr uint32_t kRouteUnknown = 1u << 1;     // no known kind

class CorrectionPresets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        mp::testing::UseScratchFolders(player.StartValues(), dir);
        InstallPlayerHosts(player);
        util::SetGlobalService(util::kServiceAudioProfiles, new CAudioProfiles);
        player.TakeDirtyAreas();
    }
    void TearDown() override {
        util::SetGlobalService(util::kServiceAudioProfiles, nullptr);
        UninstallPlayerHosts();
    }

    void Load(const std::vector<SFcRow>& rows) {
        std::string xml = "<?xml version=\"1.0\" ?>\n<eqp version=\"5\">\n";
        for (const SFcRow& r : rows) {
            xml += "<preset id=\"" + std::to_string(r.id) + "\" name=\"C" + std::to_string(r.id) +
                   "\" preamp=\"" + std::to_string(r.preamp) + "\"";
            if (*r.devices != '\0') xml += std::string(" bound_devices=\"") + r.devices + "\"";
            xml += "><band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\" /></preset>\n";
        }
        xml += "</eqp>\n";
        kestrov::testing::WriteFile(player.StartValues().dataFolder + "/fc_presets.xml", xml);
        player.ReloadFrcPresets(false);
    }
    int32_t Current() const { return player.GetCurrentFrcPresetId(); }

    kestrov::testing::TempDir dir{"correction-presets"};
    PlayerLockScope lock;
    CPlayer player;
};

TEST_F(CorrectionPresets, APresetReachesTheEngineWithItsPreampGainOnlyWhileSwitchedOn) {
    Load({{3, -6.0f, ""}, {5, 4.0f, ""}});
    ASSERT_EQ(player.GetFrcPresetList().size(), 2u);
    // After the reload no preset is in force.
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(player.GetAppliedFrcPreset(), nullptr);

    player.SetFrcEnabled(true);
    player.SelectFrcPresetById(3, true, false);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(player.DspPart().ProfileFrcPresetId(), 3);
    EXPECT_NEAR(player.DspOptions().frcGain, std::pow(10.0, -6.0 / 20.0), 1e-6);

    // Off: the preset stays recorded, the engine gets no bands and 1.0.
    player.SetFrcEnabled(false);
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(player.DspOptions().frcGain, 1.0f);
    player.SelectFrcPresetById(5, false, false);
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(player.DspOptions().frcGain, 1.0f);
    // Not marked saved: the saved choice stays.
    EXPECT_EQ(player.DspPart().ProfileFrcPresetId(), 3);
    player.SetFrcEnabled(true);
    EXPECT_NEAR(player.DspOptions().frcGain, std::pow(10.0, 4.0 / 20.0), 1e-5);

    // An id the list lacks puts no preset in force rather than keeping one.
    player.SelectFrcPresetById(77, true, false);
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(player.GetAppliedFrcPreset(), nullptr);
    EXPECT_EQ(player.DspOptions().frcGain, 1.0f);
}

TEST_F(CorrectionPresets, TheDeviceTheKindTheProfileAndTheSavedChoiceInThatOrder) {
    // Devices 100 (bound to 3 and 5, 5 later in the list) and 200 (bound to 7).
    Load({{3, 0.0f, "100"}, {5, 0.0f, "100,300"}, {7, 0.0f, "200"}, {9, 0.0f, ""}});
    player.MutableDspOptions().frcBindings = {};
    player.MutableDspOptions().frcBindings[1] = 9;  // headphones
    MutableEngineOptions(player).routeMask = kRouteHeadphones;
    player.DspPart().SetProfileFrcPresetId(3);

    struct Case {
        const char* name;
        int64_t device;
        uint32_t route;
        int32_t want;
    };
    const Case cases[] = {
        {"a device bound to two presets gets the later one", 100, kRouteHeadphones, 5},
        {"a device bound to one", 200, kRouteHeadphones, 7},
        {"an unbound device: the output kind's", 999, kRouteHeadphones, 9},
        {"a kind without a binding: the saved choice", 999, kRouteSpeaker, 3},
    };
    for (const Case& c : cases) {
        player.SelectFrcPresetById(-1, false, false);
        MutableEngineOptions(player).routeMask = c.route;
        player.SelectFrcPresetForDevice(c.device);
        EXPECT_EQ(Current(), c.want) << c.name;
    }

    // With a profile current, its preset comes before the saved one.
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    SDspState* record = profiles->Add("P", CAudioProfiles::kFirstUserId, false);
    record->fc.preset = 7;
    profiles->currentId = record->id;
    MutableEngineOptions(player).routeMask = kRouteSpeaker;
    player.SelectFrcPresetById(-1, false, false);
    player.SelectFrcPresetForDevice(999);
    EXPECT_EQ(Current(), 7);

    // Unbinding device 100 takes it out of both presets and marks the file.
    player.TakeDirtyAreas();
    player.UnbindFrcDevice(100);
    for (const SEQPresetRef* box : player.GetFrcPresetList())
        EXPECT_EQ(box->object->boundDevices.count(100), 0u) << box->object->id;
    EXPECT_NE(player.DirtyAreas() & (1u << settings::kAreaFcPresetFile), 0u);
    player.SelectFrcPresetById(-1, false, false);
    player.SelectFrcPresetForDevice(100);
    EXPECT_EQ(Current(), 7) << "the profile's, the device has none now";
}

TEST_F(CorrectionPresets, DeletingThePresetInForceSwitchesCorrectionOffAndSavesNone) {
    Load({{3, -2.0f, ""}, {5, 0.0f, ""}});
    player.SetFrcEnabled(true);
    player.SelectFrcPresetById(3, true, false);
    player.TakeDirtyAreas();
    player.DeleteFrcPreset(3);
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(player.DspPart().ProfileFrcPresetId(), -1);
    EXPECT_EQ(player.DspOptions().frcGain, 1.0f);
    EXPECT_EQ(player.GetFrcPresetList().size(), 1u);
    EXPECT_NE(player.DirtyAreas() & (1u << settings::kAreaFcPresetFile), 0u);
    // -1 and an id not in the list change nothing.
    player.TakeDirtyAreas();
    player.DeleteFrcPreset(-1);
    player.DeleteFrcPreset(42);
    EXPECT_EQ(player.GetFrcPresetList().size(), 1u);
    EXPECT_EQ(player.DirtyAreas(), 0u);
    // A new preset put first with select is in force and the list's highest id
    // follows it.
    auto* preset = new SEQPreset;
    preset->id = static_cast<uint32_t>(player.GetMaxFrcPresetId() + 1);
    SEQPresetRef* box = MakeEqPresetRef(preset);
    player.AddFrcPreset(box, true, true);
    ReleaseEqPresetRef(box);
    EXPECT_EQ(Current(), 6);
    EXPECT_EQ(player.GetMaxFrcPresetId(), 6);
    EXPECT_EQ((*player.GetFrcPresetList().begin())->object->id, 6u);
}

TEST_F(CorrectionPresets, EqualiserPresetsByOutputKindMarkTheEqualiserRow) {
    player.MutableSettings().PresetBindSpeaker = 12;
    player.MutableSettings().PresetBindA2DP = 12;
    player.MutableSettings().PresetBindJack = 4;
    uint32_t mask = 0xABCD;
    EXPECT_TRUE(player.GetPresetBindings(12, mask));
    EXPECT_EQ(mask, 0b101u);
    mask = 0xABCD;
    EXPECT_FALSE(player.GetPresetBindings(77, mask));
    EXPECT_EQ(mask, 0xABCDu) << "the mask is left alone";

    struct Case {
        const char* name;
        uint32_t route;
        int32_t* binding;  // the kind's binding, or none
    };
    const Case cases[] = {
        {"headphones", kRouteHeadphones, &player.MutableSettings().PresetBindJack},
        {"bluetooth", kRouteBluetooth, &player.MutableSettings().PresetBindA2DP},
        {"no route", 0, nullptr},
        {"an unknown kind", kRouteUnknown, nullptr},
    };
    for (const Case& c : cases) {
        const SSettingsBlock before = player.Settings();
        player.TakeDirtyAreas();
        player.BindPresetToRoute(c.route, 31);
        if (c.binding == nullptr) {
            EXPECT_EQ(player.DirtyAreas(), 0u) << c.name;
            EXPECT_EQ(player.Settings().PresetBindJack, before.PresetBindJack) << c.name;
            EXPECT_EQ(player.Settings().PresetBindSpeaker, before.PresetBindSpeaker) << c.name;
            continue;
        }
        EXPECT_EQ(*c.binding, 31) << c.name;
        // The bindings are keys of the equaliser's row: that row is saved.
        EXPECT_EQ(player.DirtyAreas(), 1u << settings::kAreaEq) << c.name;
    }
}

TEST_F(CorrectionPresets, AnOutputSelectsItsDevicesProfileElseItsKindsElseTheDefault) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    SDspState* device = profiles->Add("device", 1001, false);
    SDspState* jack = profiles->Add("jack", 1002, false);
    SDspState* fallback = profiles->Add("default", 1003, false);
    device->boundDevices.insert(555);
    profiles->outputBindings[1] = jack->id;
    profiles->defaultId = fallback->id;
    struct Case {
        const char* name;
        int64_t device;
        uint32_t route;
        int64_t want;
    };
    const Case cases[] = {
        {"a device with its own profile wins over the kind", 555, kRouteHeadphones, 1001},
        {"the output kind's", 9, kRouteHeadphones, 1002},
        {"neither: the default", 9, kRouteSpeaker, 1003},
    };
    for (const Case& c : cases) {
        MutableEngineOptions(player).routeMask = c.route;
        player.SelectProfileForOutput(c.device);
        EXPECT_EQ(profiles->currentId, c.want) << c.name;
        EXPECT_EQ(player.DspOptions().activeProfileId, c.want) << c.name;
        EXPECT_EQ(profiles->defaultId, 1003) << c.name << ": not made the default";
    }
}

TEST_F(CorrectionPresets, SlotsStayWithinThePresetsThePlayerHolds) {
    player.ResetDspDefaults();
    struct Case {
        int32_t given;
        int32_t kept;
    };
    // Three presets of each kind: slot 2 is the last; -1 (read unsigned) and
    // 2^31 are past every table.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {12, 2}, {-1, 2}, {INT32_MIN, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        player.SelectCompressorPreset(c.given);
        player.SelectAgcPreset(c.given);
        player.SelectCrossoverPreset(c.given);
        EXPECT_EQ(player.DspOptions().compressorId, c.kept);
        EXPECT_EQ(player.DspOptions().agcId, c.kept);
        EXPECT_EQ(player.DspOptions().crossoverId, c.kept);
    }

    // Into the applied profile, and only when the slot changed.
    SDspState profile;
    profile.id = 1001;
    player.ApplyDspState(&profile, true, true);
    player.TakeDirtyAreas();
    player.SelectCompressorSlot(1);
    EXPECT_EQ(profile.compressor.preset, 1);
    EXPECT_NE(player.DirtyAreas() & (1u << CPlayer::kProfilesDirtyBit), 0u);
    player.TakeDirtyAreas();
    player.SelectCompressorSlot(1);
    EXPECT_EQ(player.DirtyAreas(), 0u);
}

TEST_F(CorrectionPresets, AProfileSlotOfMinusOnePicksTheLastPreset) {
    player.ResetDspDefaults();
    struct Case {
        int32_t slot;
        int32_t three;     // of the tables of three presets
        int32_t surround;  // of the eight surround presets
    };
    const Case cases[] = {{-1, 2, 7}, {7, 2, 7}, {12, 2, 7}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        SDspState profile;
        profile.id = 1001;
        profile.compressor = {0, c.slot};
        profile.agc = {0, c.slot};
        profile.crossfeed = {0, c.slot};
        profile.surround = {0, c.slot};
        profile.crossover = {0, c.slot};
        player.ApplyDspState(&profile, true, true);
        EXPECT_EQ(player.DspOptions().compressorId, c.three);
        EXPECT_EQ(player.DspOptions().agcId, c.three);
        EXPECT_EQ(player.DspOptions().crossfeedId, c.three);
        EXPECT_EQ(player.DspOptions().crossoverId, c.three);
        EXPECT_EQ(player.DspOptions().surroundId, c.surround);
    }
}

}  // namespace
}  // namespace ovix::mp
