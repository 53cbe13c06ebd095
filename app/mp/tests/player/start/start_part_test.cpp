// The start part on its own, against a stand-in for its port (no player is
// built): the orientation mask reaches the platform only when it changes; the
// settings load's marks give an older library its interface defaults and a
// new database one marked row at the load and one save at the interface
// pass; the stored list position is tried once; what the start does once per
// process it does once; the start's folders derive from the host's roots, the
// plug-ins from the product data's alone, and a library folder reset goes
// back to the product data's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/ports/start_ports.h"
#include "player/start/start_part_data.h"

namespace ovix::mp::start {
namespace {

// Records what the part asks of the rest of the player, in order; the calls
// the part itself never makes record nothing.
class CFakePorts final : public IStartPorts {
public:
    std::vector<std::string> calls;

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
    bool InterfaceBuilt() const override { return false; }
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
    void SetUiVisibility(int32_t) override {}
    bool InterfaceVisible() const override { return false; }
    void CountInterfaceVisible() override {}
    bool InterfaceSuspended() const override { return false; }
    void RefreshMuteDisplay() override {}
    bool ChangeTrack(uint32_t, uint32_t, const uint64_t*) override { return false; }
    void RefreshPlaybackModeState() override {}
    void PostToast(int32_t, const char*) override {}
    void ApplyPerSoundDsp(ovix::sfx::ISound*) override {}
    void SelectPlaybackProfile() override {}
    void OnAudioRouteChange(uint32_t, int32_t, bool) override {}
};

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

}  // namespace
}  // namespace ovix::mp::start
