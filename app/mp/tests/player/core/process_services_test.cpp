// The global services: creation and destruction order, feature flags, the
// shutting-down flag and the log sinks.
#include "player/core/process_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/waveform_capture.h"
#include "services/worker_thread.h"
#include "tracks/track_text.h"
#include "uikit/install.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

// One list for both sources of events: the observer writes slot names such as "+mdns", while
// Service<N> writes numbers such as "+3". The tests compare the whole list, so order counts.
std::vector<std::string> g_events;

// Every object the services make or delete, as the observer reports it.
void Record(const char* name, bool created) {
    g_events.push_back((created ? "+" : "-") + std::string(name));
}

// A stand-in for a service of an area above the core.
class FakeService : public IGlobalService {};

// One that leaves its own trace, to show its destructor runs.
template <int N>
class Service : public IGlobalService {
public:
    // Writes its event from the constructor and destructor, so it needs no observer. A "-3" in the
    // list proves that the derived destructor ran through the IGlobalService pointer.
    Service() { g_events.push_back("+" + std::to_string(N)); }
    ~Service() override { g_events.push_back("-" + std::to_string(N)); }
};

// A factory is a plain function pointer, so each number needs a function of its own, and the
// template supplies one per N. The object it returns is later deleted by DestroyGlobalServices.
template <int N>
IGlobalService* Make() {
    return new Service<N>;
}

IGlobalService* MakeFake() { return new FakeService; }

// The same factory serves all the given slots: the names in the event list come from the slot the
// observer reports, not from the object's type.
void InstallFakes(std::initializer_list<EGlobalService> slots) {
    for (EGlobalService slot : slots) SetGlobalServiceFactory(slot, &MakeFake);
}

// A null factory marks a slot as not installed. The table belongs to the process, so factories
// left in it would make services in later tests.
void RemoveFactories() {
    for (uint32_t s = 0; s < kGlobalServiceCount; ++s) {
        SetGlobalServiceFactory(static_cast<EGlobalService>(s), nullptr);
    }
}

class GlobalServicesOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // Other tests of the process install every area's factories and may
        // leave services behind: these tests start from the interface kit's
        // factories alone and no service.
        DestroyGlobalServices();
        RemoveFactories();
        g_events.clear();
        // Set only after the leftovers are destroyed and the list is cleared, so that the events
        // hold just what the test itself causes.
        SetGlobalServiceObserver(&Record);
        ovix::mp::uikit::InstallGlobalServiceFactories();
    }
    void TearDown() override {
        // Destroys first, while the services' slots are still as the test left them, and then
        // takes away the observer and the factories, so that no test after this one reports into
        // g_events.
        DestroyGlobalServices();
        SetGlobalServiceObserver(nullptr);
        RemoveFactories();
    }
};

TEST_F(GlobalServicesOrder, CreateAndDestroyInTheirOrders) {
    // The order of this list has no effect on the order of creation. Themes, output volumes and
    // waveform capture are not in it, yet they appear among the events: the interface kit's
    // factories supply the themes.
    InstallFakes({kServiceMdns, kServiceRadioDirectory, kServiceFsWatch, kServiceAudioProfiles,
                  kServiceNewsFeed, kServiceBackupRestore, kServiceRecordingSetups,
                  kServiceEffectChain, kServiceRemoteConsole, kServiceTaskProcessor,
                  kServiceMountTable});
    ASSERT_TRUE(CreateGlobalServices());
    // The mount table has no place in the creation: the mount code makes it.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{
                  "+mdns", "+output-volumes", "+radio-directory", "+fs-watch", "+themes",
                  "+audio-profiles", "+news-feed", "+backup-restore", "+recording-setups",
                  "+effect-chain", "+waveform-capture", "+remote-console", "+task-processor"}));
    // The slot stays empty although InstallFakes gave it a factory above.
    EXPECT_EQ(GetGlobalService(kServiceMountTable), nullptr);
    ASSERT_NE(GetLogger(), nullptr);
    ASSERT_NE(GetThemeStore(), nullptr);
    ASSERT_NE(GetWaveformCapture(), nullptr);
    ASSERT_NE(GetOutputVolumes(), nullptr);
    for (float v : GetOutputVolumes()->volume) EXPECT_EQ(v, 0.5f);

    // Storing the object hands it over: DestroyGlobalServices deletes it, as "-mount-table" below
    // shows.
    SetGlobalService(kServiceMountTable, new FakeService);
    g_events.clear();
    DestroyGlobalServices();
    // This is not the creation order reversed. Audio profiles, news feed, backup and recording
    // setups go in the same order they were made, the mount table goes next to last, and mdns,
    // which was made first, goes last.
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "-task-processor", "-remote-console", "-waveform-capture",
                            "-effect-chain", "-themes", "-fs-watch", "-radio-directory",
                            "-audio-profiles", "-news-feed", "-backup-restore", "-recording-setups",
                            "-output-volumes", "-mount-table", "-mdns"}));
    // Deleting must also empty the slot, or a later lookup would return a dangling pointer and a
    // later creation would skip the service.
    for (uint32_t s = 0; s < kGlobalServiceCount; ++s) {
        EXPECT_EQ(GetGlobalService(static_cast<EGlobalService>(s)), nullptr) << s;
    }
    EXPECT_EQ(GetThemeStore(), nullptr);
    EXPECT_EQ(GetWaveformCapture(), nullptr);
    EXPECT_EQ(GetOutputVolumes(), nullptr);
    g_events.clear();
    DestroyGlobalServices();  // nothing left: nothing happens
    EXPECT_TRUE(g_events.empty());
}

// Services whose area installed no factory are skipped, in creation and
// in destruction; a second creation makes only what is missing.
TEST_F(GlobalServicesOrder, PartialCreationAndRepeatedCreation) {
    InstallFakes({kServiceFsWatch, kServiceTaskProcessor});
    CreateGlobalServices();
    EXPECT_EQ(g_events, (std::vector<std::string>{"+output-volumes", "+fs-watch", "+themes",
                                                  "+waveform-capture", "+task-processor"}));
    // Keeps the three pointers so that the second creation can be shown to leave the existing
    // objects in place and not replace them.
    ovix::mp::CUITheme* themes = GetThemeStore();
    CWaveformCapture* capture = GetWaveformCapture();
    IGlobalService* task = GetGlobalService(kServiceTaskProcessor);

    g_events.clear();
    InstallFakes({kServiceNewsFeed});
    CreateGlobalServices();
    EXPECT_EQ(g_events, (std::vector<std::string>{"+news-feed"}));
    EXPECT_EQ(GetThemeStore(), themes);
    EXPECT_EQ(GetWaveformCapture(), capture);
    EXPECT_EQ(GetGlobalService(kServiceTaskProcessor), task);

    g_events.clear();
    DestroyGlobalServices();
    // The news feed was made last, by the second call, but is deleted between fs-watch and
    // output-volumes. Destruction follows the fixed order of the slots, not the time each object
    // was made.
    EXPECT_EQ(g_events, (std::vector<std::string>{"-task-processor", "-waveform-capture", "-themes",
                                                  "-fs-watch", "-news-feed", "-output-volumes"}));
}

TEST_F(GlobalServicesOrder, ThemeStoreStartsWithTheBuiltInColours) {
    CreateGlobalServices();
    const ovix::mp::CUITheme* themes = GetThemeStore();
    ASSERT_NE(themes, nullptr);
    EXPECT_EQ(themes->textColour, 0xDADEF3u);
    // The control panel's grey.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(themes->panelColour[i], 0.4f);
    EXPECT_EQ(themes->panelColour[3], 1.0f);
    // Grid lines: the accent 0x7388D7 at alpha 0.4.
    EXPECT_FLOAT_EQ(themes->GridColour()[0], 115.0f / 255);
    EXPECT_FLOAT_EQ(themes->GridColour()[1], 136.0f / 255);
    EXPECT_FLOAT_EQ(themes->GridColour()[2], 215.0f / 255);
    EXPECT_FLOAT_EQ(themes->GridColour()[3], 0.4f);
    // A changed theme goes back to the built-in look on reset; the panel
    // colour is the player's and stays.
    ovix::mp::CUITheme changed;
    changed.textColour = 0x102030;
    // 0.5 differs from the built-in alpha of 1.0, so the check after the reset can tell a kept
    // value from a restored one.
    changed.panelColour[3] = 0.5f;
    changed.GridColour()[0] = 0;
    changed.ResetDefaults();
    EXPECT_EQ(changed.textColour, themes->textColour);
    EXPECT_EQ(changed.panelColour[3], 0.5f);
    EXPECT_EQ(changed.GridColour()[0], themes->GridColour()[0]);
}

TEST(GlobalServiceNames, EverySlotHasADistinctName) {
    std::vector<std::string> names;
    for (uint32_t s = 0; s < kGlobalServiceCount; ++s) {
        const char* name = GlobalServiceName(static_cast<EGlobalService>(s));
        ASSERT_NE(name, nullptr) << s;
        // Comparing a std::string with a C string compares the characters, so two slots with equal
        // text would fail even if their pointers differed.
        for (const std::string& earlier : names) EXPECT_NE(earlier, name);
        names.push_back(name);
    }
    // The count itself is one past the last slot and has no name.
    EXPECT_EQ(GlobalServiceName(kGlobalServiceCount), nullptr);
}

// Holds copies, because the callback receives pointers and the lines are looked at after it has
// returned.
struct LogLine {
    int level;
    std::string category, text;
};
std::mutex g_lines_mutex;  // guards g_lines
std::vector<LogLine> g_lines;

// Has the signature of the logger's callback. The text is built from pointer and length and so
// does not depend on a terminating zero, and a null category is stored as an empty string, since
// building a std::string from null is not allowed.
void CollectLog(int32_t level, int64_t, const char* category, const char* text, size_t length,
                uint32_t, void*) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    g_lines.push_back({level, category != nullptr ? category : "", std::string(text, length)});
}

// Uses no fixture, so it counts on finding no live service and no other numbered factory: a slot
// that was already filled would not be made again and its "+" event would be absent.
TEST(GlobalServices, ServicesAreMadeAndDeletedThroughTheirOwnCode) {
    g_events.clear();
    SetGlobalServiceFactory(kServiceMdns, &Make<0>);
    SetGlobalServiceFactory(kServiceAudioProfiles, &Make<3>);
    SetGlobalServiceFactory(kServiceEffectChain, &Make<8>);
    SetGlobalServiceFactory(kServiceTaskProcessor, &Make<10>);
    ASSERT_TRUE(CreateGlobalServices());
    EXPECT_EQ(g_events, (std::vector<std::string>{"+0", "+3", "+8", "+10"}));
    ASSERT_NE(GetLogger(), nullptr);
    ASSERT_NE(GetWaveformCapture(), nullptr);
    ASSERT_NE(GetOutputVolumes(), nullptr);
    EXPECT_EQ(GetOutputVolumes()->volume[5], 0.5f);
    // A second call creates nothing new.
    CWaveformCapture* capture = GetWaveformCapture();
    CreateGlobalServices();
    EXPECT_EQ(g_events.size(), 4u);
    EXPECT_EQ(GetWaveformCapture(), capture);
    // The mount table comes from the mount code; it is deleted here.
    SetGlobalService(kServiceMountTable, new Service<11>);
    // Clears the "+11" that the constructor of the mount table's object has just written, along
    // with the four creation events.
    g_events.clear();
    DestroyGlobalServices();
    // 11 sits in the mount table's slot and goes just before 0, the mdns slot, as in the order the
    // named services follow.
    EXPECT_EQ(g_events, (std::vector<std::string>{"-10", "-8", "-3", "-11", "-0"}));
    EXPECT_EQ(GetWaveformCapture(), nullptr);
    EXPECT_EQ(GetGlobalService(kServiceMdns), nullptr);
    DestroyGlobalServices();  // nothing left: nothing happens
    // Later tests also call CreateGlobalServices, and without this they would make the numbered
    // services again.
    RemoveFactories();
}

// Atomic because the hook adds to it on the ending thread while the test reads it on its own.
std::atomic<int> g_cleanups{0};
void CountCleanup() { ++g_cleanups; }

// RunOnce returns false to finish after a single pass. The destructor calls Stop itself, since the
// thread must have ended before the derived part, with its RunOnce, is gone. The tests stop it
// beforehand too, so Stop is called twice on each object.
class OnePass : public thread::CThread {
public:
    OnePass() : CThread(0, "mp:one-pass") {}
    ~OnePass() override { Stop(); }
    bool RunOnce() override { return false; }
};

// While the services live, every ending player thread runs the clean-up.
TEST(GlobalServices, EndingThreadsRunTheCleanupWhileTheServicesLive) {
    AddThreadCleanupHook(&CountCleanup);
    g_cleanups = 0;
    CreateGlobalServices();
    {
        OnePass t;
        t.Start();
        t.Stop();
    }
    // Stop has returned by now, so the thread has ended and its one clean-up has been counted.
    EXPECT_EQ(g_cleanups, 1);
    DestroyGlobalServices();
    {
        OnePass t;
        t.Start();
        t.Stop();
    }
    // The hook is still registered, but with the services destroyed an ending thread no longer
    // runs it, so the count stays at 1.
    EXPECT_EQ(g_cleanups, 1);
    // The hook list outlives the test, so the function is taken out again.
    RemoveThreadCleanupHook(&CountCleanup);
}

TEST(GlobalServices, UnknownTextIdsAreThoseOfTheDashText) {
    CreateGlobalServices();
    // Only artist, album and genre are set. The unknown album artist and composer must equal the
    // artist's id, so the same text gives the same id in those three roles.
    STrackText r;
    r.text[kTagArtist] = WideFromUtf8("-/-");
    r.text[kTagAlbum] = WideFromUtf8("-/-");
    r.text[kTagGenre] = WideFromUtf8("-/-");
    STrackIds ids;
    ComputeTrackIds(&r, &ids);
    EXPECT_EQ(GetUnknownTextIds().artist, ids.artist);
    EXPECT_EQ(GetUnknownTextIds().album_artist, ids.artist);
    EXPECT_EQ(GetUnknownTextIds().composer, ids.artist);
    EXPECT_EQ(GetUnknownTextIds().album, ids.album);
    EXPECT_EQ(GetUnknownTextIds().genre, ids.genre);
    // Rules out that the comparisons above hold merely because the ids were never computed and are
    // all zero.
    EXPECT_NE(ids.genre, 0u);
    DestroyGlobalServices();
}

TEST(PlatformFeatures, DefaultsAndChanges) {
    InitPlatformFeatures(0xFFFF, 0x1234);
    const uint8_t expected[kPlatformFeatureCount] = {1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0,
                                                     0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};
    for (uint32_t i = 0; i < kPlatformFeatureCount; ++i) {
        EXPECT_EQ(GetPlatformFeature(i), expected[i]) << i;
    }
    EXPECT_EQ(GetStartFlags(), 0xFFFF);
    EXPECT_EQ(GetOutputDefaultFlag(), 0);
    // Index 31 takes no value and reads back as 0, while 30 below can be set. For feature 0 the
    // value 2 is not kept as such: it still reads 1.
    SetPlatformFeature(31, 1);
    SetPlatformFeature(0, 2);
    EXPECT_EQ(GetPlatformFeature(0), 1);
    EXPECT_EQ(GetPlatformFeature(31), 0);
    SetPlatformFeature(30, 1);
    EXPECT_EQ(GetPlatformFeature(30), 1);
    // Puts feature 30 back to its default, since the features are shared by the whole process.
    SetPlatformFeature(30, 0);
}

// Plain flags behind the interface: the test sets exists and closing to play a player's state, and
// reads closing and saved to see what was asked of it.
class ClosingPlayer : public IPlayerContext {
public:
    bool exists = false, closing = false, saved = false;
    bool HasPlayer() override { return exists; }
    bool IsClosing() override { return closing; }
    void SetClosing() override { closing = true; }
    void MarkSettingsChanged() override { saved = true; }
};

// The flag is cleared again at the end: every later test of the process
// would otherwise find the player going away.
TEST(ShuttingDown, FlagAndPlayerClosing) {
    ClosingPlayer player;
    SetPlayerContext(&player);
    EXPECT_FALSE(IsShuttingDown());
    // A player that exists and is closing is enough for IsShuttingDown, before the process's own
    // flag has been set.
    player.exists = true;
    player.closing = true;
    EXPECT_TRUE(IsShuttingDown());
    // Reset so that the check below can only pass if MarkShuttingDownAndSave itself sets it on the
    // player.
    player.closing = false;
    MarkShuttingDownAndSave();
    EXPECT_TRUE(player.closing);
    EXPECT_TRUE(player.saved);
    // With no player left to ask, the result still is true, so it now comes from the process's own
    // flag.
    player.exists = false;
    EXPECT_TRUE(IsShuttingDown());
    // The player is a local object, so its pointer must be taken out before the test ends.
    SetPlayerContext(nullptr);
    ClearShuttingDown();
    EXPECT_FALSE(IsShuttingDown());
}

TEST(LogSinks, LevelsCategoriesAndFormats) {
    CreateGlobalServices();
    oxalcp::CLog::settings_t settings;
    settings.flags = oxalcp::CLog::flag_ignore_config;  // no console, no files, no writer
    settings.callback = &CollectLog;
    GetLogger()->init(&settings);
    g_lines.clear();
    // Six calls give three lines. Levels 3 and 1 arrive as debug and warning, level 4 is dropped,
    // and the two calls with null text write nothing. LogNetError is logged as fatal, with the id
    // and text put into its own format.
    LogSfxText(3, "debug line");
    LogSfxText(4, "dropped");
    LogGfxText(1, "warning line");
    LogNetText(0, nullptr);
    LogNetError(7, "broken");
    LogSfxError(1, nullptr);
    // An assertion that stops the test here, because the lines below index the first three
    // entries.
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0].level, oxalcp::level_debug);
    EXPECT_EQ(g_lines[0].category, "SFX");
    EXPECT_EQ(g_lines[0].text, "debug line");
    EXPECT_EQ(g_lines[1].level, oxalcp::level_warning);
    EXPECT_EQ(g_lines[1].category, "GFX");
    EXPECT_EQ(g_lines[2].level, oxalcp::level_fatal);
    EXPECT_EQ(g_lines[2].category, "NET");
    EXPECT_EQ(g_lines[2].text, "error id[7] what: broken");
    DestroyGlobalServices();

    ::testing::internal::CaptureStdout();
    // PrintTrace writes to standard output and works after the logger has been destroyed. Level 3
    // prints nothing, while level 1 prints its tag, the letter W and the text.
    PrintTrace(3, "T", "nothing");
    PrintTrace(1, "T", "careful");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "T W| careful\n");
}

TEST(StartResults, CodeAndStamp) {
    // The code goes in the upper 16 bits and the stamp in the lower: -3 * 65536 + 5 = -196603. The
    // sign survives in the upper half, so a caller can test the result for failure with r < 0.
    const int32_t r = MakeStartResult(-3, 5);
    EXPECT_LT(r, 0);
    EXPECT_EQ(r >> 16, -3);
    EXPECT_EQ(r & 0xFFFF, 5);
    EXPECT_EQ(GetBuildStamp(), GetBuildStamp());
    EXPECT_NE(GetBuildStamp(), 0u);
}

TEST(NetServices, HooksRunInTheirOrder) {
    // Static, so that the lambdas can use it without a capture. It then keeps its contents if the
    // test is repeated in one process, hence the clear.
    static std::vector<std::string> calls;
    calls.clear();
    SNetServiceHooks hooks;
    hooks.set_web_files_running = [](bool on) { calls.push_back(on ? "web+" : "web-"); };
    hooks.start_sftp = [] { calls.push_back("sftp+"); };
    hooks.stop_sftp = [] { calls.push_back("sftp-"); };
    hooks.set_smb_context = [](bool on) { calls.push_back(on ? "smb+" : "smb-"); };
    hooks.create_upnp = [] { calls.push_back("upnp+"); };
    hooks.delete_upnp = [] { calls.push_back("upnp-"); };
    SetNetServiceHooks(hooks);
    StartNetServices();
    StopUpnp();
    // The two stops differ in the web files: "web-" occurs once, from the call with 0. Both calls
    // send "smb-" and "sftp-" without checking whether these were already stopped. Neither ends
    // upnp, which has its own StopUpnp.
    StopNetServices(1);
    StopNetServices(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"web+", "sftp+", "smb+", "upnp+", "upnp-", "smb-",
                                               "sftp-", "smb-", "web-", "sftp-"}));
    // An empty set removes the lambdas, so a later start or stop does not write into this test's
    // list.
    SetNetServiceHooks(SNetServiceHooks{});
}

TEST(NetServices, AreasInstallTheirHooksSideBySide) {
    static std::vector<std::string> calls;
    calls.clear();
    SetNetServiceHooks(SNetServiceHooks{});
    // Each area reads the set, fills in its own hooks and stores it again.
    SNetServiceHooks hooks = GetNetServiceHooks();
    hooks.create_upnp = [] { calls.push_back("upnp+"); };
    SetNetServiceHooks(hooks);
    // Reading the set again is what keeps create_upnp: storing a fresh SNetServiceHooks here would
    // wipe the hook the first area installed.
    hooks = GetNetServiceHooks();
    hooks.set_web_files_running = [](bool on) { calls.push_back(on ? "web+" : "web-"); };
    SetNetServiceHooks(hooks);
    StartNetServices();  // the missing hooks are skipped
    StopUpnp();
    StopNetServices(0);
    // "web+" comes before "upnp+" although its hook was installed later, so StartNetServices sets
    // the order. StopUpnp adds nothing, because no delete_upnp was given.
    EXPECT_EQ(calls, (std::vector<std::string>{"web+", "upnp+", "web-"}));
    SetNetServiceHooks(SNetServiceHooks{});
}

}  // namespace
}  // namespace ovix::mp::util
