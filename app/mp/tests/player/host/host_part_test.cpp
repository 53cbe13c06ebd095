// The host part on its own, against a stand-in for its port (no player is
// built): the legacy code page a locale text picks reaches the port, the
// layout and text flags follow the interface language and the fonts either
// side; a screen's request to stay awake has the wake lock decided again,
// and the power lock keeps it awake only on external power; the surface
// away answers what it was at each change; a report that the network came
// back waits while held; an interruption's end resumes what ran when it
// began, once; the orientation is kept as reported, portrait until one is;
// the options of the vibration and the proximity sensor are kept as stored,
// and a cover noted at the frame clock's start still counts as one; the
// interface language is the last one loaded, whatever device locale comes
// after; a notice stays pending until it is acknowledged; the album-art
// switch changes only with its low byte; the volume widget shows once a
// quiet interval passed; the show request is taken once; a masked store
// into a settings row's word keeps the bits outside the mask and answers a
// change only when the word changed, and the first run's art-effect reset
// leaves the other row values alone; the auto-connect ids keep the order
// they came in, each once. And the host's layer on the same stand-in: it
// decides whether the screen stays awake on the play's state its port
// reports, and takes the volume widget's turn on the port's clock.
#include "player/host/host_part.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/encoding.h"
#include "player/host/host_part_data.h"
#include "player/ports/host_ports.h"
#include "player/state/settings_row_values.h"

namespace ovix::mp::host {
namespace {

// Records the code pages and the wake-lock updates the part asks for; the
// screens' calls, which the part itself never makes, record nothing. For the
// host's layer, the run time and the play's state are the test's to set, and
// the calls of the parts below record their names.
class CFakePorts final : public IHostPorts {
public:
    std::vector<int32_t> pages;
    int32_t wakeLockUpdates = 0;
    int64_t runTime = 0;
    bool suspended = false;
    bool playing = false;
    std::vector<std::string> calls;

    void SetCodePage(int32_t page) override { pages.push_back(page); }
    void PostWakeLockUpdate() override { ++wakeLockUpdates; }

    bool InterfaceBuilt() const override { return false; }
    void RequestLayout() override {}
    void ApplyOrientationLayout(int32_t, bool) override {}
    void RefreshAlbumArtItem() override {}
    int32_t RefreshCategory(int32_t) override { return 0; }
    void RefreshListViews(int32_t) override {}
    int32_t GetBrowserStackSize(int32_t) const override { return 0; }
    int32_t CurrentBrowserCategory() const override { return 5; }
    bool TopListShown() const override { return false; }
    void TruncateCurrentBrowserStack(int32_t) override {}
    void ApplyViewSize(const SViewSizeArgs&) override {}
    bool IsRecorderCapturing() const override { return false; }

    bool PostTask(oxautil::EventObject*) override { return Note("PostTask"), false; }
    void PostTaskDelayed(oxautil::EventObject*, int32_t) override { Note("PostTaskDelayed"); }
    void PostTaskReplace(oxautil::EventObject*) override { Note("PostTaskReplace"); }
    CTaskQueue& TaskQueue() override { std::abort(); }
    void RunQueuedTasksNow(uint32_t) override { Note("RunQueuedTasksNow"); }
    void PostCommand(int32_t, uint32_t, int32_t, int64_t, int32_t) override { Note("PostCommand"); }
    void PostNowPlayingUpdate() override { Note("PostNowPlayingUpdate"); }
    void PostRatingRefresh() override { Note("PostRatingRefresh"); }
    void PostListRefresh(int32_t, int32_t) override { Note("PostListRefresh"); }
    void PostListsRefresh(bool, bool, bool) override { Note("PostListsRefresh"); }
    int64_t RunTime() const override { return runTime; }
    int32_t AppRunState() const override { return 0; }
    bool Suspended() const override { return suspended; }
    void SetNetworkAvailable(bool) override { Note("SetNetworkAvailable"); }
    void SetDirtyFlag(uint32_t) override { Note("SetDirtyFlag"); }
    void MarkDirtyAreas(uint32_t) override { Note("MarkDirtyAreas"); }
    bool SaveSettings(bool) override { return Note("SaveSettings"), false; }
    const OpenListMap& OpenLists() const override { return openLists_; }
    CPlayList* FindPlayList(int32_t, uint64_t) override { return nullptr; }
    void SetSourceOrder(std::vector<uint32_t>) override { Note("SetSourceOrder"); }
    void ForgetRatingRecord() override { Note("ForgetRatingRecord"); }
    const std::vector<std::string>& GrantedFolders() const override { return folders_; }
    bool LoadingSettings() const override { return false; }
    bool IsPlaying() const override { return playing; }
    void RefreshTimeTexts() override { Note("RefreshTimeTexts"); }
    void PostToast(int32_t, const char*) override { Note("PostToast"); }

private:
    void Note(const char* name) { calls.emplace_back(name); }

    OpenListMap openLists_;
    std::vector<std::string> folders_;
};

using Pages = std::vector<int32_t>;

// The device locale handed over first, then the interface language when one
// is chosen, as the start and the string tables' load hand them.
void ApplyDeviceThenInterface(CHostPart& part, const char* device, const char* ui) {
    const std::string deviceLocale = device;
    part.ApplyLocale(deviceLocale, false, deviceLocale);
    if (ui != nullptr) part.ApplyLocale(ui, true, deviceLocale);
}

TEST(HostPart, TheCodePageOfALocaleReachesThePort) {
    namespace cp = oxa::strings;
    const struct {
        const char* device;
        const char* ui;  // null: none chosen
        Pages pages;
    } cases[] = {
        {"ru_RU", nullptr, {cp::codepage_cyrillic}},
        {"cs_CZ", nullptr, {cp::codepage_central_european}},
        {"ja_JP", nullptr, {cp::codepage_japanese}},
        {"zh_TW", nullptr, {cp::codepage_chinese_traditional}},
        {"sr", nullptr, {cp::codepage_cyrillic}},
        // A device locale no row takes: the western page.
        {"xx", nullptr, {cp::codepage_western}},
        {"", nullptr, {cp::codepage_western}},
        // An interface language no row takes leaves the device's page.
        {"ru_RU", "en", {cp::codepage_cyrillic}},
        {"ru_RU", "pl_PL", {cp::codepage_cyrillic, cp::codepage_central_european}},
        // Simplified Chinese texts on a Traditional Chinese device: Big5.
        {"zh_TW", "zh_CN", {cp::codepage_chinese_traditional, cp::codepage_chinese_traditional}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + (c.ui != nullptr ? c.ui : "-"));
        CFakePorts ports;
        CHostPart part(ports);
        ApplyDeviceThenInterface(part, c.device, c.ui);
        EXPECT_EQ(ports.pages, c.pages);
        EXPECT_EQ(ports.wakeLockUpdates, 0);
    }
}

TEST(HostPart, TheFlagsFollowTheInterfaceLanguageAndTheFontsEitherSide) {
    const struct {
        const char* ui;
        const char* device;
        bool thai, rtl, chinese, japanese, french, traditional;
    } cases[] = {
        {"th_TH", "en_US", true, false, false, false, false, false},
        {"AR_eg", "en_US", false, true, false, false, false, false},
        {"ar", "en_US", false, false, false, false, false, false},
        {"zh_CN", "zh_TW", false, false, true, false, false, true},
        {"ja_JP", "en_US", false, false, false, true, false, false},
        // The unit words follow the device when the language is not French.
        {"en_GB", "fr_CA", false, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ui) + " / " + c.device);
        CFakePorts ports;
        CHostPart part(ports);
        ApplyDeviceThenInterface(part, c.device, c.ui);
        EXPECT_EQ(part.ThaiLayout(), c.thai);
        EXPECT_EQ(part.RightToLeftLayout(), c.rtl);
        EXPECT_EQ(part.ChineseLanguage(), c.chinese);
        EXPECT_EQ(part.JapaneseLanguage(), c.japanese);
        EXPECT_EQ(part.FrenchUnits(), c.french);
        EXPECT_EQ(part.PreferTraditionalChinese(), c.traditional);
        EXPECT_EQ(part.PreferJapanese(), c.japanese);
    }
    // A language code alone sets both font preferences anew.
    CFakePorts ports;
    CHostPart part(ports);
    ApplyDeviceThenInterface(part, "zh_TW", "ja_JP");
    ASSERT_TRUE(part.PreferTraditionalChinese());
    ASSERT_TRUE(part.PreferJapanese());
    part.SetFontPreferences(nullptr);
    EXPECT_FALSE(part.PreferTraditionalChinese());
    EXPECT_FALSE(part.PreferJapanese());
}

TEST(HostPart, ACategoryOutsideTheLibraryIsNeitherShownNorSet) {
    CFakePorts ports;
    CHostPart part(ports);
    const CHostPart::CategoriesShown all = part.Shown();
    part.SetCategoryShown(0, false);
    for (const int32_t outside : {-1, CHostPart::kCategoryCount}) {
        part.SetCategoryShown(outside, true);
        EXPECT_FALSE(part.CategoryShown(outside)) << outside;
    }
    part.SetCategoryShown(0, true);
    EXPECT_EQ(all, part.Shown());
    EXPECT_FALSE(part.Vibrator());
    part.SetCategoryShown(12, false);
    EXPECT_FALSE(part.CategoryShown(12));
    EXPECT_TRUE(part.CategoryShown(11));
}

TEST(HostPart, AScreensRequestToStayAwakeHasTheWakeLockDecidedAgain) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.ScreenAwakeRequested());
    part.SetWakeRequestClock(true);
    EXPECT_TRUE(part.ScreenAwakeRequested());
    part.SetWakeRequestLyrics(true);
    part.SetWakeRequestClock(false);
    // The lyrics screen still asks.
    EXPECT_TRUE(part.ScreenAwakeRequested());
    part.SetWakeRequestLyrics(false);
    EXPECT_FALSE(part.ScreenAwakeRequested());
    EXPECT_EQ(ports.wakeLockUpdates, 4);
    EXPECT_TRUE(ports.pages.empty());
}

// The power lock keeps the screen awake only on external power, which only
// the report 1 means; the wake lock and a screen's request do either way.
TEST(HostPart, ThePowerLockKeepsTheScreenAwakeOnlyOnExternalPower) {
    struct Case {
        const char* what;
        int32_t report;
        bool wakeLock, powerLock, clockAsks, awake;
    };
    const Case cases[] = {
        {"nothing asks", 1, false, false, false, false},
        {"power lock on battery", 0, false, true, false, false},
        {"power lock charging", 1, false, true, false, true},
        {"another report is not external power", 2, false, true, false, false},
        {"the wake lock on battery", 0, true, false, false, true},
        {"the clock screen on battery", 0, false, false, true, true},
    };
    for (const Case& c : cases) {
        CFakePorts ports;
        CHostPart part(ports);
        part.NotePowerReport(c.report);
        part.SetWakeRequestClock(c.clockAsks);
        EXPECT_EQ(part.OnExternalPower(), c.report == 1) << c.what;
        EXPECT_EQ(part.KeepsScreenAwake(c.wakeLock, c.powerLock), c.awake) << c.what;
    }
    // Unplugging lets the power lock go.
    CFakePorts ports;
    CHostPart part(ports);
    part.NotePowerReport(1);
    part.NotePowerReport(0);
    EXPECT_FALSE(part.KeepsScreenAwake(false, true));
}

// The play lock keeps the screen awake while the player is not suspended
// (paused, its output still open) and whenever it plays; never while off.
TEST(HostPart, ThePlayLockKeepsTheScreenAwakeUntilTheSuspensionUnlessItPlays) {
    struct Case {
        bool playLock, suspended, playing, awake;
    };
    const Case cases[] = {
        {false, false, true, false}, {true, false, false, true}, {true, false, true, true},
        {true, true, false, false},  {true, true, true, true},   {false, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHostPart::PlayKeepsScreenAwake(c.playLock, c.suspended, c.playing), c.awake)
            << c.playLock << c.suspended << c.playing;
}

// The surface away and back: each change answers what it was before, which
// the interface's suspension is told; a repeated change answers the new state.
TEST(HostPart, TheSurfaceAwayAnswersWhatItWasAtEachChange) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.InBackground());
    EXPECT_FALSE(part.SetInBackground(true));
    EXPECT_TRUE(part.InBackground());
    EXPECT_TRUE(part.SetInBackground(true));
    EXPECT_TRUE(part.SetInBackground(false));
    EXPECT_FALSE(part.InBackground());
    EXPECT_FALSE(part.SetInBackground(false));
    EXPECT_EQ(ports.wakeLockUpdates, 0);
}

// The interface's suspension and the surface's background are two states:
// the surface may come back while the interface stays suspended (its resume
// steps end the suspension), and the GUI's release suspends it with no
// background at all.
TEST(HostPart, TheInterfacesSuspensionStandsApartFromTheSurfaceAway) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.InterfaceSuspended());
    EXPECT_FALSE(part.SetInBackground(true));
    EXPECT_FALSE(part.InterfaceSuspended()) << "the surface away suspends nothing by itself";
    EXPECT_FALSE(part.SetInterfaceSuspended(true));
    EXPECT_TRUE(part.SetInBackground(false));
    EXPECT_TRUE(part.InterfaceSuspended()) << "the surface back leaves it to the resume";
    EXPECT_TRUE(part.SetInterfaceSuspended(true));
    EXPECT_TRUE(part.SetInterfaceSuspended(false));
    EXPECT_FALSE(part.InterfaceSuspended());
    EXPECT_FALSE(part.InBackground());
}

// Unreachable until a report; the network coming back waits while that is
// held, its going never does.
TEST(HostPart, AReportThatTheNetworkCameBackWaitsWhileHeldItsGoingNever) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.NetworkReachable());
    EXPECT_FALSE(part.TakeReachabilityReport(true, true));
    EXPECT_FALSE(part.NetworkReachable());
    EXPECT_TRUE(part.TakeReachabilityReport(true, false));
    EXPECT_TRUE(part.NetworkReachable());
    EXPECT_TRUE(part.TakeReachabilityReport(false, true));
    EXPECT_FALSE(part.NetworkReachable());
}

// Playback that ran when an interruption began resumes at its end, once; a
// second report while nothing plays any more keeps it.
TEST(HostPart, AnInterruptionsEndResumesWhatRanWhenItBeganOnce) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.TakeResumeAfterInterruption());
    part.NoteInterruptionBegan(true);
    part.NoteInterruptionBegan(false);
    EXPECT_TRUE(part.TakeResumeAfterInterruption());
    EXPECT_FALSE(part.TakeResumeAfterInterruption());
    part.NoteInterruptionBegan(false);
    EXPECT_FALSE(part.TakeResumeAfterInterruption());
}

TEST(HostPart, TheOrientationIsKeptAsReportedPortraitUntilOneIs) {
    constexpr int32_t kPortrait = 3, kLandscape = 4;
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_EQ(kPortrait, part.Orientation());
    part.SetOrientation(kLandscape);
    ApplyDeviceThenInterface(part, "ar_EG", "th_TH");
    part.SetWakeRequestLyrics(true);
    EXPECT_EQ(kLandscape, part.Orientation());
    part.SetOrientation(kPortrait);
    EXPECT_EQ(kPortrait, part.Orientation());
}

TEST(HostPart, TheVibrationAndProximityOptionsAndTheCoverAreKept) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.Vibrator());
    EXPECT_FALSE(part.ProximityControl());
    part.SetVibrator(true);
    EXPECT_TRUE(part.Vibrator());
    EXPECT_FALSE(part.ProximityControl());
    part.SetProximityControl(true);
    part.SetVibrator(false);
    EXPECT_FALSE(part.Vibrator());
    EXPECT_TRUE(part.ProximityControl());

    const struct {
        uint64_t noted;
        uint64_t kept;
    } covers[] = {{500, 500}, {0, 1}};
    for (const auto& c : covers) {
        EXPECT_EQ(0u, part.ProximityCoveredAt());
        part.NoteProximityCovered(c.noted);
        EXPECT_EQ(c.kept, part.ProximityCoveredAt());
        part.EndProximityCover();
    }
    EXPECT_EQ(0u, part.ProximityCoveredAt());
    // Nothing of it reaches the port: telling the platform is the caller's.
    EXPECT_EQ(ports.wakeLockUpdates, 0);
    EXPECT_TRUE(ports.pages.empty());
}

TEST(HostPart, TheInterfaceLanguageIsTheLastLoadedWhateverTheDeviceSays) {
    CFakePorts ports;
    CHostPart part(ports);
    part.ApplyLocale("ru_RU", false, "ru_RU");
    EXPECT_EQ("", part.UiLanguage());
    part.ApplyLocale("fr_FR", true, "ru_RU");
    part.ApplyLocale("de_DE", false, "de_DE");
    EXPECT_EQ("fr_FR", part.UiLanguage());
    // The unit words follow the kept language, not the device's.
    EXPECT_TRUE(part.FrenchUnits());
    part.ApplyLocale("en", true, "de_DE");
    EXPECT_EQ("en", part.UiLanguage());
    EXPECT_FALSE(part.FrenchUnits());
}

// The long clock form shows hundredths only while the recorder's capture is
// noted; the short form never changes.
TEST(HostPart, TheLongClockFormShowsHundredthsOnlyWhileNoted) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_STREQ(part.TimeFormat(false), "%02d:%02d");
    EXPECT_STREQ(part.TimeFormat(true), "%02d:%02d:%02d");
    part.SetClockHundredths(true);
    EXPECT_STREQ(part.TimeFormat(false), "%02d:%02d");
    EXPECT_STREQ(part.TimeFormat(true), "%02d:%02d:%02d.%02d");
    part.SetClockHundredths(false);
    EXPECT_STREQ(part.TimeFormat(true), "%02d:%02d:%02d");
}

// Every notice is pending until the notice row says otherwise; an
// acknowledgement takes only its own notices off, and the row's mask, read
// again, replaces what was acknowledged.
TEST(HostPart, ANoticeStaysPendingUntilItIsAcknowledged) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_EQ(0xFFFFFFFFu, part.PendingNotices());
    part.AcknowledgeNotices(0x20);
    part.AcknowledgeNotices(0x01 | 0x04);
    EXPECT_EQ(~(0x20u | 0x01u | 0x04u), part.PendingNotices());
    part.AcknowledgeNotices(0x20);
    EXPECT_EQ(~(0x20u | 0x01u | 0x04u), part.PendingNotices()) << "acknowledged twice";
    part.SetPendingNotices(0x0F);
    part.AcknowledgeNotices(0x04);
    EXPECT_EQ(0x0Bu, part.PendingNotices());
}

// The album-art switch is told apart by its low byte alone: a value with
// the same low byte is no change, and only a change reaches the caller.
// The tile views start with none and keep the mask as stored.
TEST(HostPart, TheAlbumArtSwitchChangesOnlyWithItsLowByte) {
    CFakePorts ports;
    CHostPart part(ports);
    const struct {
        uint32_t value;
        bool changed;
        uint8_t kept;
    } steps[] = {{0x000, false, 0},   {0x101, true, 1}, {0x201, false, 1},
                 {0x1FF, true, 0xFF}, {0x100, true, 0}, {0xF00, false, 0}};
    for (const auto& c : steps) {
        EXPECT_EQ(c.changed, part.SetAlbumArtFlag(c.value)) << std::hex << c.value;
        EXPECT_EQ(c.kept, part.AlbumArtFlag()) << std::hex << c.value;
    }
    EXPECT_EQ(0u, part.TileViewMask());
    part.SetTileViewMask(0x24);
    EXPECT_EQ(0x24u, part.TileViewMask());
}

// The gain control a system volume change shows takes a turn only once the
// quiet interval has passed since the last one it took, the first counted
// from the run's start; a refused turn does not move the interval on.
TEST(HostPart, TheVolumeWidgetShowsOnceAQuietIntervalPassed) {
    CFakePorts ports;
    CHostPart part(ports);
    const int64_t quiet = CHostPart::kVolumeWidgetQuietMs;
    const struct {
        int64_t now;
        bool shows;
    } steps[] = {{0, false},         {quiet - 1, false},     {quiet, true},
                 {quiet + 1, false}, {2 * quiet - 1, false}, {2 * quiet, true},
                 {5 * quiet, true}};
    for (const auto& c : steps) EXPECT_EQ(c.shows, part.TakeVolumeWidgetTurn(c.now)) << c.now;
}

// The request to show the interface again is taken once however often it
// was made, so the host brings its window back once for a wake alarm.
TEST(HostPart, TheShowRequestIsTakenOnce) {
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_FALSE(part.TakeShowRequest());
    part.AskToShow();
    part.AskToShow();
    EXPECT_TRUE(part.TakeShowRequest());
    EXPECT_FALSE(part.TakeShowRequest());
    part.AskToShow();
    EXPECT_TRUE(part.TakeShowRequest());
}

// The parts below the host store the ReplayGain's modes and the resampler's
// bits through a mask: the word's other bits stay (the rows save the whole
// word), and only a changed word is answered as a change (the resampler's
// store applies the mode to the current sound only then).
TEST(HostPart, AMaskedRowStoreKeepsTheOtherBitsAndAnswersOnlyAChange) {
    const struct {
        uint32_t before, bits, mask, after;
        bool changed;
    } cases[] = {
        {0x8000, 0x4000, 0xC000, 0x4000, true},      // album mode for track mode
        {0x8001, 0x4000, 0xC000, 0x4001, true},      // a bit outside the mask stays
        {0x8000, 0x8000, 0xC000, 0x8000, false},     // the same mode: no change
        {0x8000, 0xFFFF4000, 0xC000, 0x4000, true},  // bits outside the mask ignored
        {0x8000, 0x0001, 0xC000, 0x0000, true},      // neither mode
    };
    for (const auto& c : cases) {
        CFakePorts ports;
        CHostPart part(ports);
        part.MutableRowValues().replayGainFlags = c.before;
        part.MutableRowValues().resamplerFlags = c.before;
        EXPECT_EQ(part.StoreReplayGainModes(c.bits, c.mask), c.changed) << std::hex << c.before;
        EXPECT_EQ(part.RowValues().replayGainFlags, c.after) << std::hex << c.before;
        EXPECT_EQ(part.StoreResamplerBits(c.bits, c.mask), c.changed) << std::hex << c.before;
        EXPECT_EQ(part.RowValues().resamplerFlags, c.after) << std::hex << c.before;
    }
    CFakePorts ports;
    CHostPart part(ports);
    EXPECT_TRUE(part.StoreSpectrumDelay(40));
    EXPECT_FALSE(part.StoreSpectrumDelay(40));
    EXPECT_EQ(part.RowValues().SpectrDelay, 40u);
    EXPECT_TRUE(part.StoreShowAdverts(true));
    EXPECT_FALSE(part.StoreShowAdverts(true));
    EXPECT_TRUE(part.RowValues().ShowAdverts);
}

// The parts below the host store the settings block's fields one at a
// time: a store writes its own field alone and answers only a change (the
// switches mark the settings' area for saving, and apply to the sound, only
// then); the auto gain's sensitivity, which the level analysis reads on its
// own thread, too.
TEST(HostPart, ASettingsStoreWritesItsFieldAloneAndAnswersOnlyAChange) {
    const struct {
        const char* name;
        bool (*store)(CHostPart&);
        bool (*holds)(const CHostPart&);
    } cases[] = {
        {"bool", [](CHostPart& p) { return p.StoreSetting(&SSettingsBlock::Upmix, true); },
         [](const CHostPart& p) { return p.Settings().Upmix; }},
        {"int32", [](CHostPart& p) { return p.StoreSetting(&SSettingsBlock::PresetBindUSB, 17); },
         [](const CHostPart& p) { return p.Settings().PresetBindUSB == 17; }},
        {"uint32", [](CHostPart& p) { return p.StoreSetting(&SSettingsBlock::PhaseInvMask, 0x3u); },
         [](const CHostPart& p) { return p.Settings().PhaseInvMask == 0x3u; }},
        {"float",
         [](CHostPart& p) { return p.StoreSetting(&SSettingsBlock::AGPResetGainValue, -6.5f); },
         [](const CHostPart& p) { return p.Settings().AGPResetGainValue == -6.5f; }},
        {"sound option",
         [](CHostPart& p) { return p.StoreSoundOption(&SSoundOptions::pseudoStereo, true); },
         [](const CHostPart& p) { return p.SoundOptions().pseudoStereo; }},
        {"sensitivity", [](CHostPart& p) { return p.StoreAgpSensitivity(0.25f); },
         [](const CHostPart& p) { return p.Settings().AGPSens == 0.25f; }},
    };
    for (const auto& c : cases) {
        CFakePorts ports;
        CHostPart part(ports);
        part.MutableSettings().PresetBindJack = 4;
        part.MutableSettings().Balance = 0.5f;
        part.MutableSoundOptions().History = true;
        EXPECT_TRUE(c.store(part)) << c.name;
        EXPECT_TRUE(c.holds(part)) << c.name;
        EXPECT_FALSE(c.store(part)) << c.name;
        EXPECT_TRUE(c.holds(part)) << c.name;
        EXPECT_EQ(part.Settings().PresetBindJack, 4) << c.name;
        EXPECT_EQ(part.Settings().Balance, 0.5f) << c.name;
        EXPECT_EQ(part.Settings().PhaseInvMask, c.name == std::string("uint32") ? 0x3u : 0x563Fu)
            << c.name;
        EXPECT_FALSE(part.Settings().AGP) << c.name;
        EXPECT_TRUE(part.SoundOptions().History) << c.name;
        EXPECT_FALSE(part.SoundOptions().muteDop) << c.name;
    }
}

// The first run turns the disco lights and the album-art pulsation off and
// nothing else of the rows' values.
TEST(HostPart, TheFirstRunsArtEffectResetLeavesTheOtherRowValues) {
    CFakePorts ports;
    CHostPart part(ports);
    SSettingRowValues& rows = part.MutableRowValues();
    rows.Disco = 0.7f;
    rows.ArtPulsation = 0.5f;
    rows.WDGIntensity = 3;
    rows.wakeTime = 7 * 3600;
    part.ClearArtEffects();
    EXPECT_EQ(part.RowValues().Disco, 0.0f);
    EXPECT_EQ(part.RowValues().ArtPulsation, 0.0f);
    EXPECT_EQ(part.RowValues().WDGIntensity, 3u);
    EXPECT_EQ(part.RowValues().wakeTime, 7 * 3600);
}

// The auto-connect row saves the ids in the order they came: a known id
// noted again keeps its first place, a forgotten one leaves the others'.
TEST(HostPart, TheAutoConnectIdsKeepTheirOrderEachOnce) {
    CFakePorts ports;
    CHostPart part(ports);
    using Ids = std::vector<int64_t>;
    for (const int64_t id : {int64_t{7}, int64_t{-9000000000000000000}, int64_t{7}, int64_t{12}})
        part.NoteAutoConnectId(id);
    EXPECT_EQ(part.AutoConnectIds(), (Ids{7, -9000000000000000000, 12}));
    part.ForgetAutoConnectId(-9000000000000000000);
    part.ForgetAutoConnectId(99);
    EXPECT_EQ(part.AutoConnectIds(), (Ids{7, 12}));
    part.NoteAutoConnectId(-9000000000000000000);
    EXPECT_EQ(part.AutoConnectIds(), (Ids{7, 12, -9000000000000000000}));
    part.ForgetAutoConnectIds();
    EXPECT_TRUE(part.AutoConnectIds().empty());
}

// The host's layer itself (not only its part), made on the stand-in for its
// port as the player makes it on its own calls: whether the screen stays
// awake is decided on the play's state the port reports, never while the
// interface is suspended or away; the volume widget's quiet interval runs on
// the port's clock. None of it calls the parts below for anything else.
TEST(HostPart, TheLayerDecidesOnThePlayStateAndTheClockItsPortReports) {
    struct Case {
        const char* what;
        bool playLock, suspended, playing, interfaceSuspended, background, awake;
    };
    const Case cases[] = {
        {"the play lock, paused, output open", true, false, false, false, false, true},
        {"the play lock, suspended", true, true, false, false, false, false},
        {"the play lock, suspended but playing", true, true, true, false, false, true},
        {"no play lock, playing", false, false, true, false, false, false},
        {"the interface suspended", true, false, true, true, false, false},
        {"the surface away", true, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto made = std::make_unique<CFakePorts>();
        CFakePorts& ports = *made;
        CPlayerHost host;
        host.InstallHostPart(std::move(made));
        host.MutableRowValues().PlayLock = c.playLock;
        ports.suspended = c.suspended;
        ports.playing = c.playing;
        host.SetInterfaceSuspended(c.interfaceSuspended);
        host.SetInBackground(c.background);
        EXPECT_EQ(host.WantsScreenAwake(), c.awake) << c.what;
        EXPECT_TRUE(ports.calls.empty()) << c.what;
    }

    auto made = std::make_unique<CFakePorts>();
    CFakePorts& ports = *made;
    CPlayerHost host;
    host.InstallHostPart(std::move(made));
    const int64_t quiet = CHostPart::kVolumeWidgetQuietMs;
    const struct {
        int64_t now;
        bool shows;
    } steps[] = {{quiet - 1, false}, {quiet, true}, {2 * quiet - 1, false}, {2 * quiet, true}};
    for (const auto& c : steps) {
        ports.runTime = c.now;
        EXPECT_EQ(c.shows, host.TakeVolumeWidgetTurn()) << c.now;
    }
    EXPECT_TRUE(ports.calls.empty());
}

}  // namespace
}  // namespace ovix::mp::host
