// The start part on its own, against a stand-in for its port (no player is
// built): the orientation mask reaches the platform only when it changes; the
// settings load's marks give an older library its interface defaults and a
// new database one marked row at the load and one save at the interface
// pass; the stored list position is tried once; what the start does once per
// process it does once; the start's folders derive from the host's roots, the
// plug-ins from the product data's alone, and a library folder reset goes
// back to the product data's; the load pass restores the last list only
// when the history is kept, and a restore (timers kept) neither refreshes the
// sources nor plays on start; the refresh after the interface pass leaves the
// visible state once and brings the track in again only after that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/ports/start_ports.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_data.h"
#include "player/state/frame_timers.h"

namespace ovix::mp::start {
namespace {

// Records what the part asks of the rest of the player, in order; the calls
// the part itself never makes record nothing.
class CFakePorts final : public IStartPorts {
public:
    std::vector<std::string> calls;
    // What the stand-in answers.
    SStartOptions options;
    bool hasInterface = false;
    bool hasListOrSound = false;
    int32_t sleepTimerPeriod = 0;

    void SetDockRotation(int32_t mask) override {
        calls.push_back("rotation " + std::to_string(mask));
    }
    void ApplyFirstRunDefaults() override { calls.push_back("defaults"); }
    void MarkMiscRowChanged() override { calls.push_back("mark misc"); }
    void SaveSettings() override { calls.push_back("save"); }

    void ResetDspDefaults() override {}
    void ApplyHostMiscItems() override {}
    void SetAgpActive(bool) override {}
    bool HasAnalysisWorker(bool) const override { return false; }
    void StartAnalysisWorker(bool) override {}
    void SetDspSettingsLoading(bool) override {}
    bool DspProfileApplied() const override { return false; }
    bool InterfaceBuilt() const override { return hasInterface; }
    int32_t ReportedOrientation() const override { return 3; }
    int32_t CurrentBrowserCategory() const override { return 5; }
    bool UpnpChooserOpen() const override { return false; }
    void ApplyOrientationLayout(int32_t, bool) override {}
    void ForgetScreenLayout() override {}
    void RefreshAllCategoryCounts(bool) override {}
    int32_t PromptSourceSetup(int32_t, bool) override { return 0; }
    void ShowListByRef(const char*) override {}
    bool NavigateBrowser(int32_t) override { return false; }
    int32_t BrowserIndex(int32_t) const override { return 0; }
    void UpdateMeterWidgets() override {}
    void CheckDatabaseNotice() override {}
    void SetAnimatedWidgetsRunning(bool) override {}
    void RepostViewSize() override {}
    void UpdateEqWidgets() override {}
    void PostEqUiRebuild(bool, uint32_t, int32_t) override {}
    void RefreshOutputControls() override {}
    void SetUiVisibility(int32_t state) override {
        calls.push_back("visibility " + std::to_string(state));
    }
    bool InterfaceVisible() const override { return false; }
    void CountInterfaceVisible() override { calls.push_back("visible"); }
    bool InterfaceSuspended() const override { return false; }
    void RefreshMuteDisplay() override {}
    bool ChangeTrack(uint32_t, uint32_t, const uint64_t*) override {
        calls.push_back("change track");
        return true;
    }
    void RefreshPlaybackModeState() override {}
    void PostToast(int32_t, const char*) override {}
    void ApplyPerSoundDsp(ovix::sfx::ISound*) override {}
    void SelectPlaybackProfile() override {}
    void OnAudioRouteChange(uint32_t, int32_t, bool) override {}

    SStartOptions StartOptions() const override { return options; }
    void LoadSettingsRows() override { calls.push_back("load rows"); }
    void ApplyFeatureOptions() override {}
    void PostAnalysisUpdate() override {}
    void ForgetPollResult() override {}
    bool TakePlaybackPollChange() override { return false; }
    void RunViewTasksNow() override {}
    bool IsNewLibrary() const override { return false; }
    bool HasDatabase() const override { return true; }
    void PromptThemeChoice() override {}
    bool HasListOrSound() const override { return hasListOrSound; }
    void FallBackToAllSongs() override { calls.push_back("all songs"); }
    void OpenPlayListByRef(const char* reference) override {
        calls.push_back(std::string("open list ") + reference);
    }
    uint32_t NetworkSourceKinds() const override { return 0; }
    bool IsNetworkUsable() const override { return false; }
    bool SharesNeedNetwork() const override { return false; }
    void PostNetStateCheck(bool) override {}
    void ScheduleNetOutputCheck() override {}
    bool NetOutputAutoConnect() const override { return false; }
    void PostNetOutputUpdate() override {}
    void ScheduleFirstRunCheck() override {}
    void ScheduleUnfinishedScans() override {}
    void RefreshSourcesAtStart(uint32_t delayMs) override {
        calls.push_back("refresh sources " + std::to_string(delayMs));
    }
    bool AnalysisQueued(bool) const override { return false; }
    int32_t TimerPeriod(int index) const override {
        return index == frame::kSleepTimer ? sleepTimerPeriod : 0;
    }
    void ArmTimer(int index, int32_t periodMs) override {
        calls.push_back("arm " + std::to_string(index) + " " + std::to_string(periodMs));
    }
    void StopTimer(int index) override { calls.push_back("stop " + std::to_string(index)); }
    bool IsPlaying() const override { return false; }
    void RechooseFrameRateLater() override {}
    void RefreshState() override {}
    void RestartFrameClock() override {}
    void OnUserActivity() override {}
    void PostWakeLockUpdate() override {}
    bool NewsFetchDue() const override { return false; }
    void PostNewsFetch(uint32_t) override {}
    void PostOutputRateCheck() override {}
    void PostPlayOnStart(uint32_t delayMs) override {
        calls.push_back("play in " + std::to_string(delayMs));
    }
    void PostScreenUpright() override {}
    void OrderMainPages() override {}
    void OpenDacModeWindow() override {}
    void AnnounceWakeTimer(bool) override {}
    bool PostCall(util::IPlayerContext::MainCall, const void*, UserDataList, bool,
                  uint32_t) override {
        return false;
    }
    void NotifyBus(const char*) override {}
    void SubscribeSourceDeleted(void*, BusCallback) override {}
    void UnsubscribeAll(void*) override {}
    bool PlayerClosing() const override { return false; }
    void SetFtpServerSource(int32_t) override {}
    void MarkRecorderRowsChanged() override {}
    void PostLibraryUpdated(int32_t) override {}
    void PostListsRefresh() override {}
    void StopSourceRefresh() override {}
};

// The calls of `calls` among `wanted`, in order: the steps a case checks,
// whatever else the pass asks around them.
std::vector<std::string> Among(const std::vector<std::string>& calls,
                               const std::vector<std::string>& wanted) {
    std::vector<std::string> seen;
    for (const std::string& call : calls)
        if (std::find(wanted.begin(), wanted.end(), call) != wanted.end()) seen.push_back(call);
    return seen;
}

using Calls = std::vector<std::string>;

class StartPart : public ::testing::Test {
protected:
    CFakePorts ports_;
    CStartPart part_{ports_};
};

TEST_F(StartPart, TheOrientationMaskReachesThePlatformOnlyWhenItChanges) {
    // The platform's masks: 0 any orientation, 1 portrait, 3 landscape.
    const struct {
        bool autoRotate, docked;
        int32_t mask;
        Calls sent;
    } steps[] = {
        {false, false, 1, {"rotation 1"}},  // the first update always tells it
        {false, false, 1, {}},              // the same mask again: nothing
        {false, true, 3, {"rotation 3"}},   // docked landscape
        {true, true, 0, {"rotation 0"}},    // any orientation
        {true, false, 0, {}},               // rotation on decides alone
        {false, false, 1, {"rotation 1"}},
    };
    EXPECT_EQ(part_.RotationMask(), -1);
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.autoRotate) + std::to_string(s.docked));
        ports_.calls.clear();
        EXPECT_EQ(part_.UpdateRotationMask(s.autoRotate, s.docked), s.mask);
        EXPECT_EQ(ports_.calls, s.sent);
        EXPECT_EQ(part_.RotationMask(), s.mask);
    }
}

TEST_F(StartPart, TheLoadMarksGiveEachLibraryItsDefaultsAndItsSave) {
    // What a load pass and then an interface pass ask, as the settings load
    // and the database left their marks.
    const struct {
        const char* name;
        bool storedRowOfThisFormat, newDatabase;
        Calls load, interface;
    } cases[] = {
        {"an older library's rows", false, false, {"defaults"}, {}},
        {"rows of this format", true, false, {}, {}},
        // A new database's table is made with it: no older defaults are due,
        // and its rows are saved once.
        {"a new database", false, true, {"mark misc"}, {"mark misc", "save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakePorts ports;
        CStartPart part(ports);
        EXPECT_TRUE(part.FirstRunDefaultsWanted());
        EXPECT_FALSE(part.IsNewDatabase());
        if (c.newDatabase) part.MarkNewDatabase();
        if (c.storedRowOfThisFormat) part.SetFirstRunDefaultsWanted(false);

        part.ApplyLoadMarks();
        EXPECT_EQ(ports.calls, c.load);
        ports.calls.clear();
        part.SaveNewDatabaseOnce();
        EXPECT_EQ(ports.calls, c.interface);
        EXPECT_FALSE(part.IsNewDatabase());

        // The next interface pass saves nothing more.
        ports.calls.clear();
        part.SaveNewDatabaseOnce();
        EXPECT_TRUE(ports.calls.empty());
    }
}

TEST_F(StartPart, TheStoredListPositionIsTriedOnce) {
    part_.SetSavedListRef("6:5");
    part_.SetSavedListPos("PGUID:7;PTYPE:5;EGUID:9;EPRGR:0");
    EXPECT_EQ(part_.TakeSavedListPos(), "PGUID:7;PTYPE:5;EGUID:9;EPRGR:0");
    EXPECT_TRUE(part_.SavedListPos().empty());
    EXPECT_EQ(part_.TakeSavedListPos(), "");
    // The reference of the last playing list stays for the radio's resume.
    EXPECT_EQ(part_.SavedListRef(), "6:5");
    EXPECT_TRUE(ports_.calls.empty());
}

TEST_F(StartPart, TheFoldersDeriveFromTheHostsRootsAndTheLibraryResetsToTheProductData) {
    part_.Values().startLocale = "de_DE";
    part_.StoreFolders("/docs", "/res", "/data", "/caches");
    const SStartValues& v = part_.Values();
    const std::vector<std::pair<std::string, std::string>> folders = {
        {v.documentsRoot, "/docs"},      {v.resourcesFolder, "/res"},
        {v.mediaFolder, "/res/media"},   {v.engineLibFolder, "/res/lib"},
        {v.libraryFolder, "/data"},      {v.dataFolder, "/data"},
        {v.pluginPath, "/data/plugins"}, {v.playlistsFolder, "/data/playlists"},
        {v.cachesFolder, "/caches"},     {v.tempFolder, "/caches/tmp"},
        {v.textureFolder, "/caches/ui"}, {v.textureAbsoluteFolder, "/caches/ui_absolute"},
    };
    for (const auto& [got, want] : folders) EXPECT_EQ(got, want);
    EXPECT_EQ(v.startLocale, "de_DE") << "the folders leave the rest";

    part_.Values().libraryFolder = "/elsewhere/library";
    EXPECT_EQ(part_.ResetLibraryFolder(), "/data");
    EXPECT_EQ(v.libraryFolder, "/data");
    EXPECT_TRUE(ports_.calls.empty());
}

TEST_F(StartPart, WhatTheStartDoesOncePerProcessItDoesOnce) {
    EXPECT_TRUE(part_.ArmFrameTimerOnce());
    EXPECT_FALSE(part_.ArmFrameTimerOnce());
    EXPECT_FALSE(part_.StartupRefreshDone());
    EXPECT_TRUE(part_.MarkStartupRefreshDone());
    EXPECT_TRUE(part_.StartupRefreshDone());
    EXPECT_FALSE(part_.MarkStartupRefreshDone());
    // No DAC-mode window was asked for: the wish is not there to take.
    EXPECT_FALSE(part_.DacModeWindowWanted());
    EXPECT_FALSE(part_.TakeDacModeWindowWish());
    EXPECT_TRUE(ports_.calls.empty());
}

TEST_F(StartPart, TheLoadPassRestoresTheLastListAndAFreshStartAloneRefreshesAndPlays) {
    // The load pass after the engine start (timers not kept) and after a
    // restore (kept): the last list comes back with the history kept, the
    // all-songs list stands in when it did not open, and only a fresh start
    // refreshes the sources and plays on start (after its delay).
    const Calls watched = {"refresh sources 15000", "open list 6:5", "all songs", "play in 2000"};
    const struct {
        const char* name;
        bool keepTimers, history, playOnStart, listOpens;
        Calls asked;
    } cases[] = {
        {"a fresh start",
         false,
         true,
         true,
         true,
         {"refresh sources 15000", "open list 6:5", "play in 2000"}},
        {"a restore", true, true, true, true, {"open list 6:5"}},
        {"no history", false, false, true, true, {"refresh sources 15000", "play in 2000"}},
        {"a last list that does not open",
         false,
         true,
         false,
         false,
         {"refresh sources 15000", "open list 6:5", "all songs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakePorts ports;
        CStartPart part(ports);
        // The list position names the list to open; the browser's text is none.
        part.SetSavedListRef("TOP:5,ITR:1,POS:0|");
        part.SetSavedListPos("6:5");
        ports.options.history = c.history;
        ports.options.playOnStart = c.playOnStart;
        ports.options.playOnStartDelaySeconds = 2;
        ports.hasListOrSound = c.listOpens;
        ASSERT_TRUE(RunStartupPass(part, false, c.keepTimers));
        EXPECT_EQ(ports.calls.front(), "load rows");
        EXPECT_EQ(Among(ports.calls, watched), c.asked);
    }
}

TEST_F(StartPart, TheRefreshLeavesTheVisibleStateOnceAndBringsTheTrackInAfter) {
    // A running sleep timer shows its minutes again from the next second.
    const Calls watched = {"stop 4",       "stop 5",  "arm 6 1000",
                           "change track", "visible", "visibility 0"};
    const struct {
        const char* name;
        bool interface;
        int32_t sleepPeriod;
        Calls first, second;
    } cases[] = {
        {"with an interface", true, 0, {"visible", "visibility 0"}, {"change track"}},
        {"a sleep timer running",
         true,
         60000,
         {"stop 4", "stop 5", "arm 6 1000", "visible", "visibility 0"},
         {"stop 4", "stop 5", "arm 6 1000", "change track"}},
        // The track's widgets are the interface's: nothing to bring in.
        {"without an interface", false, 0, {"visible", "visibility 0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakePorts ports;
        CStartPart part(ports);
        ports.hasInterface = c.interface;
        ports.sleepTimerPeriod = c.sleepPeriod;
        RefreshAfterStartup(part);
        EXPECT_EQ(Among(ports.calls, watched), c.first);
        EXPECT_TRUE(part.StartupRefreshDone());
        ports.calls.clear();
        RefreshAfterStartup(part);
        EXPECT_EQ(Among(ports.calls, watched), c.second);
    }
}

}  // namespace
}  // namespace ovix::mp::start
