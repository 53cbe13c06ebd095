// The DSP part on its own, against a stand-in for its ports (no player is
// built), and the DSP's layer on the same stand-in: its upmix switch; a
// global volume set, stored and shown through the ports' displays;
// the analysis workers it makes from the port's database, whose results reach
// the port's task from the worker's thread; the one reference a preset
// file import's request holds on its target; the preset lists' indexes and
// lookups; the level dialogs' count, the cleared levels and a result's
// tempo as the port gets it; the stages' options it owns and the profile a
// change is noted in; the creation word of new sounds, which takes only the
// resampling mode's bits of the row's flags.
#include "player/dsp/dsp_part.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../db/db_test_support.h"
#include "analysis/normalize.h"
#include "db/db.h"
#include "db/db_records.h"
#include "kestrov/testing.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "player/state/settings_row_values.h"
#include "settings/dsp_state.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::dsp {
namespace {

namespace kt = kestrov::testing;

// The ports as a test stands them: a database, the analysis settings, the
// network, a GUI or none with the gain control's slider shown or not; the
// display calls recorded in order, and the analysis results (from the
// worker's thread).
class CFakePorts final : public IDspPorts {
public:
    CDb* db = nullptr;
    SAnalysisSettings analysis;
    bool network = true;
    bool gui = false;
    bool sliderShown = false;
    std::vector<std::string> calls;

    CDb* Database() override { return db; }
    SAnalysisSettings AnalysisSettings() const override { return analysis; }
    bool IsNetworkUsable() const override { return network; }
    bool InterfaceSuspended() const override { return false; }
    void PostAnalysisTask(uint64_t trackId, uint8_t kind, uint8_t analysed,
                          int32_t tempoBpm) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            results_.emplace_back(trackId, kind, analysed);
            tempos_.push_back(tempoBpm);
        }
        posted_.notify_all();
    }
    // The results posted so far, once `count` came or the time ran out.
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> WaitForResults(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        posted_.wait_for(guard, std::chrono::seconds(60), [&] { return results_.size() >= count; });
        return results_;
    }
    std::vector<int32_t> Tempos() {
        std::lock_guard<std::mutex> guard(lock_);
        return tempos_;
    }

    bool HasGui() const override { return gui; }
    ovix::gfx::IGUIManager* GuiRoot() const override { return nullptr; }
    void MoveLevelKnob(ui::ELevelSlider slider, int32_t value) override {
        calls.push_back("knob " + std::to_string(static_cast<int32_t>(slider)) + " " +
                        std::to_string(value));
    }
    void NoteGainChange() override { calls.emplace_back("gain change"); }
    bool IsGainSliderShown(int32_t slider) const override { return sliderShown; }
    void UpdateGainScale(bool force, float newValue, float oldValue) override {
        calls.push_back("scale " + std::to_string(newValue) + " from " + std::to_string(oldValue));
    }
    void RefreshVolumeDisplay() override { calls.emplace_back("volume texts"); }
    void RefreshMuteDisplay() override { calls.emplace_back("mute"); }

    // Nothing below is asked by the part's own calls.
    void PostPeakOvershoot(float) override {}
    bool IsDopSound(uint32_t) const override { return false; }
    int64_t OpenDeviceId() const override { return 0; }
    util::STrackText& TrackTextRecord() override { std::abort(); }
    void SeekToFraction(int32_t, bool, bool) override {}
    void EndSoundGainRamp() override {}
    void SetFrcEnabled(bool) override {}
    void SetSoundFilter(bool) override {}
    void SetOutputStageOption(bool) override {}
    void SetOutputStageParams(float, uint32_t, uint32_t) override {}
    void SetDitherEnabled(bool) override {}
    void SetStereoDspType(int32_t) override {}
    void SetCrossoverEnabled(bool) override {}
    void SetTrackEffect(bool) override {}
    bool SetFollowSourceRate(bool, bool) override { return false; }
    void SetHwGainSlider(bool) override {}
    bool SetDsdOptions(bool, bool, bool) override { return false; }
    bool SetPcmToDsdOptions(uint8_t, uint8_t, uint8_t) override { return false; }
    bool SetEfxHW(bool, bool) override { return false; }
    bool Set64BitEngine(bool) override { return false; }
    bool StoreOversample(uint8_t) override { return false; }
    bool StoreOversampleFreqMax(uint32_t) override { return false; }
    bool StoreExclusiveMode(bool, bool) override { return false; }
    bool CrossfadesTracks() const override { return false; }
    void StartSoundGainRamp(int32_t, float, float, int32_t) override {}
    bool SoundGainRampRunning() const override { return false; }
    void ResetFadeModes() override {}
    SProfileSilence ProfileSilence() const override { return {}; }
    bool ProfilePseudoStereo() const override { return false; }
    void UpdateEqWidgets() override {}
    void PostEqUiRebuild(bool, uint32_t, int32_t) override {}
    uint64_t GetCurrentFolderId() const override { return 0; }
    void UpdateMeterEntries(float) override {}
    void UpdateMeterWidgets() override {}
    void ClearSpectrumBars() override {}
    bool IsScreenPage0() const override { return false; }
    bool IsScreenPage1() const override { return false; }
    void RefreshGainControl() override {}

    // The rest of the player as the DSP's layer asks it: the settings block
    // the fake holds, the stores of its fields and the posts recorded.
    SSettingsBlock settings;
    const SSettingsBlock& Settings() const override { return settings; }
    bool StoreSetting(bool SSettingsBlock::*field, bool value) override {
        return Store(field, value);
    }
    bool StoreSetting(int32_t SSettingsBlock::*field, int32_t value) override {
        return Store(field, value);
    }
    bool StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) override {
        return Store(field, value);
    }
    bool StoreSetting(float SSettingsBlock::*field, float value) override {
        return Store(field, value);
    }
    const SSettingRowValues& RowValues() const override { return rows_; }
    bool StoreReplayGainModes(uint32_t, uint32_t) override { return false; }
    bool StoreResamplerBits(uint32_t, uint32_t) override { return false; }
    bool StoreSpectrumDelay(uint32_t) override { return false; }
    void SetReplayGainDefault(float) override {}
    const SEngineOptions& EngineOptions() const override { return engine_; }
    void SetDirtyFlag(uint32_t bit) override { calls.push_back("dirty " + std::to_string(bit)); }
    void PostTaskReplace(oxautil::EventObject*) override { calls.emplace_back("post task"); }
    void DispatchOnBus(const char* typeName, const void*) override {
        calls.push_back(std::string("bus ") + typeName);
    }
    void PostReopenTrack() override { calls.emplace_back("reopen track"); }
    void PostOpenUsbDevice(bool, bool) override { calls.emplace_back("open usb"); }
    void PostAnalysisUpdate(uint32_t) override {}
    uint32_t FrameDelta() const override { return 16; }
    bool Closing() const override { return false; }
    bool IsPlaying() const override { return false; }
    uint32_t CurrentSound() const override { return 0; }
    uint32_t PreloadedSound() const override { return 0; }
    PLEntry* CurrentEntry() const override { return nullptr; }
    uint32_t OutputRouteKind() const override { return 0; }
    int32_t OutputKind() const override { return 0; }
    int64_t GetCurrentTrackId() const override { return 0; }
    CPlayList* ActiveList() const override { return nullptr; }
    CPlayList* FindPlayListByKey(uint64_t) override { return nullptr; }
    CPlayList* OpenPlayList(int32_t, uint64_t) override { return nullptr; }
    void ReleasePlayList(CPlayList*) override {}

private:
    template <class T>
    bool Store(T SSettingsBlock::*field, T value) {
        if (settings.*field == value) return false;
        settings.*field = value;
        calls.push_back("store " + std::to_string(value));
        return true;
    }

    SSettingRowValues rows_;
    SEngineOptions engine_;
    std::mutex lock_;
    std::condition_variable posted_;
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> results_;
    std::vector<int32_t> tempos_;
};

// The DSP's layer itself (the player's DSP operations, dsp/dsp_part.h), made
// on the same stand-in: what it asks of the rest of the player goes through
// the ports alone, so no player is built.
class CDspLayer final : public CPlayerDsp {
public:
    explicit CDspLayer(std::unique_ptr<IDspPorts> ports) { AttachDspPart(std::move(ports)); }
};

// A preset of the id, one reference.
SEQPresetRef* Preset(uint32_t id) {
    auto* preset = new SEQPreset;
    preset->id = id;
    return MakeEqPresetRef(preset);
}

TEST(DspPart, AGlobalVolumeIsStoredAndShownThroughThePorts) {
    // -6 dB is an amplitude ratio of 0.501187.
    struct SCase {
        const char* what;
        bool gui, sliderShown, writeSlider, apply;
        float linear;
        std::vector<std::string> calls;
    };
    const std::vector<SCase> cases = {
        {"without a GUI only the level changes", false, false, true, true, 0.501187f, {}},
        {"the knob moves, the texts follow the hidden slider",
         true,
         false,
         true,
         true,
         0.501187f,
         {"knob 0 -600", "gain change", "volume texts", "mute"}},
        {"the shown slider's scale follows",
         true,
         true,
         true,
         true,
         0.501187f,
         {"knob 0 -600", "gain change", "scale -6.000000 from -3.000000", "mute"}},
        {"stored, not applied: the knob stays and the linear level too",
         true,
         false,
         false,
         false,
         1.0f,
         {"gain change", "volume texts", "mute"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFakePorts ports;
        CDspPart part(ports);
        part.SetMasterVolumeMb(-300);
        ports.gui = c.gui;
        ports.sliderShown = c.sliderShown;
        part.SetGlobalVolume(-600, c.writeSlider, c.apply);
        EXPECT_EQ(part.MasterVolumeMb(), -600);
        EXPECT_NEAR(part.MasterVolume(), c.linear, 1e-6);
        EXPECT_EQ(ports.calls, c.calls);
    }
}

TEST(DspPart, NewSoundsTakeOnlyTheResamplingModeOfTheRowsFlags) {
    CFakePorts ports;
    CDspPart part(ports);
    // As made: the quality mode of the minimum-phase kinds.
    EXPECT_EQ(part.SoundCreateFlags(), 0x1000000u | 0x400000u);
    // The audiophile mode with bits of the row outside the mode.
    part.FollowResamplerFlags(0x800000u | 0x1000000u | 0x4u);
    EXPECT_EQ(part.SoundCreateFlags(), 0x1000000u | 0x800000u);
    // No mode: the minimum-phase bit stays though the row's flags lack it.
    part.FollowResamplerFlags(0);
    EXPECT_EQ(part.SoundCreateFlags(), 0x1000000u);
    part.FollowResamplerFlags(0x200000u);
    EXPECT_EQ(part.SoundCreateFlags(), 0x1000000u | 0x200000u);
}

TEST(DspPart, WithoutADatabaseNoWorkerIsMade) {
    CFakePorts ports;
    CDspPart part(ports);
    EXPECT_EQ(part.Worker(CNormalize::kModeGain), nullptr);
    EXPECT_EQ(part.Worker(CNormalize::kModeTempo), nullptr);
    EXPECT_EQ(part.PeekWorker(CNormalize::kModeGain), nullptr);
    EXPECT_EQ(part.TakeWorker(CNormalize::kModeGain), nullptr);
}

TEST(DspPart, AnImportRequestHoldsOneReferenceOnItsTarget) {
    CFakePorts ports;
    SEQPresetRef* first = Preset(1);
    SEQPresetRef* second = Preset(2);
    {
        CDspPart part(ports);
        part.SetImportRequest(first, 1);
        EXPECT_EQ(first->count, 2);
        // A new request drops the one before.
        part.SetImportRequest(second, 2);
        EXPECT_EQ(first->count, 1);
        EXPECT_EQ(second->count, 2);
        // Taken, the request is the caller's and the part holds none.
        const auto [target, kind] = part.TakeImportRequest();
        EXPECT_EQ(target, second);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(part.ImportTarget(), nullptr);
        EXPECT_EQ(part.ImportKind(), 0);
        EXPECT_EQ(second->count, 2);
        ReleaseEqPresetRef(target);
        // A request still held when the part goes is released with it.
        part.SetImportRequest(first, 1);
        EXPECT_EQ(first->count, 2);
    }
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 1);
    ReleaseEqPresetRef(first);
    ReleaseEqPresetRef(second);
}

// A preset of the id bound to the devices, one reference.
SEQPresetRef* BoundPreset(uint32_t id, std::set<int64_t> devices) {
    SEQPresetRef* box = Preset(id);
    box->object->boundDevices = std::move(devices);
    return box;
}

TEST(DspPart, ThePresetListsFindTheirPresetsByIdAndByDevice) {
    CFakePorts ports;
    CDspPart part(ports);
    // Empty lists: no first preset, no highest id, nothing found.
    EXPECT_EQ(part.RebuildEqPresetIndex(), kNoEqPreset);
    EXPECT_EQ(part.FirstEqPresetId(), kNoEqPreset);
    EXPECT_EQ(part.MaxEqPresetId(), 0);
    EXPECT_EQ(part.LockEqPreset(3), nullptr);
    EXPECT_EQ(part.LockDeviceEqPreset(77), nullptr);
    EXPECT_EQ(part.MaxFrcPresetId(), 0);
    EXPECT_EQ(part.LockFrcPreset(2), nullptr);

    // Of two equaliser presets with one id the later one is found by it; a
    // device's presets come in list order.
    SEQPresetRef* first = BoundPreset(3, {77});
    SEQPresetRef* second = BoundPreset(5, {77, 88});
    SEQPresetRef* again = BoundPreset(3, {});
    for (SEQPresetRef* box : {first, second, again}) {
        part.EqPresets().list.push_back(box);
        ReleaseEqPresetRef(box);  // the list's reference is the one left
    }
    EXPECT_EQ(part.RebuildEqPresetIndex(), 3);
    EXPECT_EQ(part.FirstEqPresetId(), 3);
    EXPECT_EQ(part.MaxEqPresetId(), 5);
    struct SLookup {
        SEQPresetRef* found;
        SEQPresetRef* want;
    };
    const SLookup lookups[] = {
        {part.LockEqPreset(3), again},          {part.LockEqPreset(5), second},
        {part.LockEqPreset(4), nullptr},        {part.LockEqPreset(kNoEqPreset), nullptr},
        {part.LockDeviceEqPreset(77), first},   {part.LockDeviceEqPreset(88), second},
        {part.LockDeviceEqPreset(99), nullptr},
    };
    for (const SLookup& lookup : lookups) {
        EXPECT_EQ(lookup.found, lookup.want);
        // Each preset found carries a reference for its finder.
        if (lookup.found != nullptr) {
            EXPECT_GE(lookup.found->count, 2);
        }
        ReleaseEqPresetRef(lookup.found);
    }
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(second->count, 1);
    EXPECT_EQ(again->count, 1);

    // The correction list: a device's presets the later one first.
    SEQPresetRef* older = BoundPreset(2, {77});
    SEQPresetRef* newer = BoundPreset(4, {77});
    for (SEQPresetRef* box : {older, newer}) {
        part.FrcPresets().list.push_back(box);
        ReleaseEqPresetRef(box);
    }
    part.RebuildFrcPresetIndex();
    const auto& byDevice = part.FrcPresets().byDevice;
    ASSERT_EQ(byDevice.count(77), 1u);
    ASSERT_EQ(byDevice.at(77).size(), 2u);
    EXPECT_EQ(*byDevice.at(77).front(), newer);
    EXPECT_EQ(*byDevice.at(77).back(), older);
    EXPECT_EQ(part.MaxFrcPresetId(), 4);
    SEQPresetRef* found = part.LockFrcPreset(2);
    EXPECT_EQ(found, older);
    EXPECT_EQ(older->count, 2);
    ReleaseEqPresetRef(found);
    EXPECT_EQ(part.LockFrcPreset(-1), nullptr);
    EXPECT_EQ(part.LockFrcPreset(9), nullptr);
}

TEST(DspPart, TheLevelDialogsAndTheLevelsAndAResultsTempo) {
    CFakePorts ports;
    CDspPart part(ports);
    // A close without an open counts nothing.
    part.CountLevelDialog(false);
    EXPECT_EQ(part.Analysis().liveLevelDialogs, 0);
    part.CountLevelDialog(true);
    part.CountLevelDialog(true);
    part.CountLevelDialog(false);
    EXPECT_EQ(part.Analysis().liveLevelDialogs, 1);

    part.Analysis().levels[5] = 9;
    part.Analysis().noLevelYet = 3;
    part.ClearLevels();
    EXPECT_EQ(part.Analysis().levels[5], 0);
    EXPECT_EQ(part.Analysis().noLevelYet, -1);

    // A result's tempo reaches the port to the nearest whole beat.
    part.PostAnalysisResult(7, 0, 1, 119.5f);
    part.PostAnalysisResult(8, 1, 0, 0.49f);
    part.PostAnalysisResult(9, 0, 1, 87.4f);
    EXPECT_EQ(ports.WaitForResults(3), (std::vector<std::tuple<uint64_t, uint8_t, uint8_t>>{
                                           {7, 0, 1}, {8, 1, 0}, {9, 0, 1}}));
    EXPECT_EQ(ports.Tempos(), (std::vector<int32_t>{120, 0, 87}));
}

TEST(DspPart, TheLayersUpmixSwitchActsThroughThePortOnlyOnAChange) {
    // A change is stored, noted in the active profile (whose row is marked),
    // the miscellaneous row marked and the track made again with the new
    // layout; the value the settings hold already changes nothing.
    SDspState record;
    record.id = 7;
    auto owned = std::make_unique<CFakePorts>();
    CFakePorts& ports = *owned;
    CDspLayer layer(std::move(owned));
    layer.DspPart().TakeProfile(&record);
    ports.settings.Upmix = false;

    EXPECT_TRUE(layer.SetUpmix(true));
    EXPECT_TRUE(ports.settings.Upmix);
    EXPECT_EQ(record.hw.upmix, 1);
    EXPECT_EQ(ports.calls,
              (std::vector<std::string>{
                  "store 1", "dirty " + std::to_string(CPlayerState::kProfilesDirtyBit),
                  "dirty " + std::to_string(settings::kAreaMisc), "reopen track"}));

    ports.calls.clear();
    EXPECT_FALSE(layer.SetUpmix(true));
    EXPECT_TRUE(ports.calls.empty());
}

TEST(DspPart, AChangeIsNotedInTheProfileThePartHolds) {
    // Where a change of the compressor's slot goes: into the active
    // profile's record (which is then to be saved), nowhere while a profile
    // is applied or the settings load, or only as a mark before the first
    // profile; a record that left its list takes nothing.
    struct SCase {
        const char* what;
        bool takeProfile, applying, loading, forgetProfile;
        bool noted, unapplied;
        int32_t recorded;
    };
    const SCase cases[] = {
        {"the active profile takes it", true, false, false, false, true, false, 2},
        {"not while a profile is applied", true, true, false, false, false, false, 0},
        {"not while the settings load", true, false, true, false, false, false, 0},
        {"before any profile only the mark", false, false, false, false, false, true, 0},
        {"a forgotten record is not active", true, false, false, true, false, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFakePorts ports;
        CDspPart part(ports);
        SDspState record;
        record.id = 42;
        if (c.takeProfile) part.TakeProfile(&record);
        if (c.forgetProfile) {
            SDspState other;
            part.ForgetProfile(&other);
            EXPECT_EQ(part.Options().activeProfile, &record) << "another record leaves it";
            part.ForgetProfile(&record);
        }
        const bool taken = c.takeProfile && !c.forgetProfile;
        EXPECT_EQ(part.Options().activeProfile, taken ? &record : nullptr);
        EXPECT_EQ(part.Options().activeProfileId, taken ? 42 : 0);
        part.MutableOptions().applyingProfile = c.applying;
        part.SetSettingsLoading(c.loading);
        EXPECT_EQ(part.Options().loadingSettings, c.loading);

        const bool noted = part.NoteChange([](SDspState& s) { s.compressor.preset = 2; });
        EXPECT_EQ(noted, c.noted);
        EXPECT_EQ(part.ChangedUnapplied(), c.unapplied);
        EXPECT_EQ(record.compressor.preset, c.recorded);
    }
}

// The workers on a real library database and engine, rendering tracks sox
// made: the port gives the database, the result comes back through it.
class DspPartWorkers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        dbHost_.MakeFolders(dir_.path());
        db::SetHost(&dbHost_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        ASSERT_EQ(engine_.InitializeBegin("dsp-part", "_32", nullptr, nullptr, nullptr), 0u);
        engine_.system->SetBasePath(nullptr);
        started_ = true;
        ports_.db = db_.get();
    }
    void TearDown() override {
        part_.reset();
        if (started_) engine_.Shutdown();
        db_.reset();
        db::SetHost(nullptr);
    }
    // A quarter second of a sine at half scale, by sox.
    std::string Track(const std::string& name) {
        const std::string path = dir_.File(name + ".wav");
        EXPECT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                             "0.25", "sine", "440", "vol", "0.5"}));
        return path;
    }

    kt::TempDir dir_{"dsp-part"};
    test_support::TestHost dbHost_;
    std::unique_ptr<CDb> db_;
    sfx::mini::System& engine_ = sfx::mini::System::Instance();
    bool started_ = false;
    CFakePorts ports_;
    std::unique_ptr<CDspPart> part_ = std::make_unique<CDspPart>(ports_);
};

TEST_F(DspPartWorkers, AWorkerIsMadeOnceAndItsResultReachesThePort) {
    CNormalize* worker = part_->Worker(CNormalize::kModeGain);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(part_->Worker(CNormalize::kModeGain), worker);
    EXPECT_EQ(part_->PeekWorker(CNormalize::kModeGain), worker);
    EXPECT_EQ(part_->PeekWorker(CNormalize::kModeTempo), nullptr);
    // A mode the part has no worker for.
    EXPECT_EQ(part_->Worker(7), nullptr);

    worker->AddJob(41, Track("a"), analysis::SRegion{}, -1, true, true);
    worker->Wake();
    const auto results = ports_.WaitForResults(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_tuple(uint64_t{41}, uint8_t{1}, uint8_t{1}));
    // The gain the worker stored is in the library.
    EXPECT_TRUE(db_->FindDSPProto(41).has_value());

    // Handed over, the worker is no longer the part's.
    std::unique_ptr<CNormalize> taken = part_->TakeWorker(CNormalize::kModeGain);
    EXPECT_EQ(taken.get(), worker);
    EXPECT_EQ(part_->PeekWorker(CNormalize::kModeGain), nullptr);
}

}  // namespace
}  // namespace ovix::mp::dsp
