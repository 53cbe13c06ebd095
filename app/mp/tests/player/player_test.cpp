/*
 * Exercises the player object through its public accessors: the state it is built with, what its
 * parts and ports answer while it lives, and what is left after the interface is released or the
 * player is shut down. A test that needs a player builds one on its stack, and the object makes
 * itself reachable through the global pointer and the context until its scope ends. Tests that
 * post background work register a task processor as a global service first, read its queue under
 * the queue's mutex, and withdraw the service at the end. Queued work is mostly inspected rather
 * than run; the share-listing test is the one that starts the processor.
 */
#include "player/player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/core/store_link.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/lists/net_enumeration.h"
#include "player/ports/core_ports.h"
#include "player/ports/dsp_ports.h"
#include "player/ports/lists_ports.h"
#include "player/ports/playback_ports.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part_data.h"
#include "player/start/start_part_pointer.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "playlists/play_list.h"
#include "services/dsp_data_listener.h"
#include "services/global_services.h"
#include "services/unavailable_log.h"
#include "settings/audio_devices.h"
#include "tracks/track_text.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

// One key of the defaults table: its row, its key as the row names it, the
// field that holds it and the value the table gives ("on" 1, "off" 0).
struct DefaultCase {
    // Row and key only label a failing check. The field is chosen by the reader alone, so a key
    // can differ from its field's name, as "Enabled" does from EqEnabled.
    const char* row;
    const char* key;
    // A plain function pointer is enough because the readers capture nothing, and returning double
    // lets switches, whole numbers and fractions share one table.
    double (*read)(const CPlayer&);
    double expected;
};

// Expands to a lambda without captures, which converts to the reader's function pointer. The
// argument is pasted as a member name, so a misspelt or removed setting stops the build instead of
// failing at run time.
#define FIELD(field) [](const CPlayer& p) { return static_cast<double>(p.Settings().field); }

// A period of 0 stands for a timer that is not armed. The armed ones are 1, 2, 8, 9 and 10, with
// periods 1000, 500, 5000, 150 and 30000.
TEST(Player, ArmsExactlyTheFiveStartTimers) {
    CPlayer player;
    // The array is sized by the timer count. If the count grows, the added entries are 0, so a new
    // timer that starts armed fails here until its period is listed; if it shrinks below twelve,
    // the list no longer compiles.
    const int32_t expected[core::kTimerCount] = {0, 1000, 500, 0, 0, 0, 0, 0, 5000, 150, 30000, 0};
    for (int i = 0; i < core::kTimerCount; ++i) {
        EXPECT_EQ(player.Timer(i).period, expected[i]) << "timer " << i;
        EXPECT_EQ(player.Timer(i).elapsed, 0) << "timer " << i;
    }
}

// Every key the defaults table lists, typed from the table's text.
TEST(Player, SettingsDefaultsFollowTheTable) {
    // Nothing is changed on this player before the checks, so the values read are those the
    // constructor leaves.
    CPlayer player;
    const DefaultCase cases[] = {
        {"SETTING__GAIN", "AGP", FIELD(AGP), 1},
        {"SETTING__GAIN", "AGPSens", FIELD(AGPSens), 1.0},
        {"SETTING__GAIN", "AGPResetGain", FIELD(AGPResetGain), 1},
        {"SETTING__GAIN", "AGPResetGainValue", FIELD(AGPResetGainValue), 0},
        {"SETTING__GAIN", "DitherType", FIELD(DitherType), 2},
        {"SETTING__GAIN", "CrossfadeManual", FIELD(CrossfadeManual), 1},
        {"SETTING__GAIN", "CrossfadeIn", FIELD(CrossfadeIn), 5250},
        {"SETTING__GAIN", "CrossfadeOut", FIELD(CrossfadeOut), 5250},
        {"SETTING__EQ", "Enabled", FIELD(EqEnabled), 0},
        {"SETTING__EQ", "PresetBindSpeaker", FIELD(PresetBindSpeaker), -1},
        {"SETTING__EQ", "PresetBindJack", FIELD(PresetBindJack), -1},
        {"SETTING__EQ", "PresetBindA2DP", FIELD(PresetBindA2DP), -1},
        {"SETTING__EQ", "PresetBindHDMI", FIELD(PresetBindHDMI), -1},
        {"SETTING__EQ", "PresetBindUSB", FIELD(PresetBindUSB), -1},
        {"SETTING__EQ", "PresetBindUPNP", FIELD(PresetBindUPNP), -1},
        {"SETTING__EQ", "BodePlotSpec", FIELD(BodePlotSpec), 1},
        {"SETTING__DSP_TEMPO", "Value", FIELD(TempoValue), 1.0},
        {"SETTING__DSP_TEMPO", "ValuePS", FIELD(TempoValuePS), 1.0},
        {"SETTING__DSP_REVERB", "Id", FIELD(ReverbId), 2},
        {"SETTING__DSP_REVERB", "MixLevel", FIELD(ReverbMixLevel), 0.6},
        {"SETTING__PLISTBHVR", "PbMode", FIELD(PbMode), 1},
        {"SETTING__PLISTBHVR", "PbModeType", FIELD(PbModeType), 2},
        {"SETTING__PLISTBHVR", "Shuffle", FIELD(Shuffle), 0},
        {"SETTING__PLISTBHVR", "PlistOnceRewind", FIELD(PlistOnceRewind), 1},
        {"SETTING__UI", "TrackFmt", FIELD(TrackFmt), 1},
        {"SETTING__UI", "TrackNr", FIELD(TrackNr), 1},
        {"SETTING__UI", "DspWidgets", FIELD(DspWidgets), 1},
        {"SETTING__UI", "FreqScaleType", FIELD(FreqScaleType), 1},
        {"SETTING__UI", "SpectrScale", FIELD(SpectrScale), 0.615},
        {"SETTING__UI", "LockDSPPlot", FIELD(LockDSPPlot), 1},
        {"SETTING__UI", "PbModeToggle", FIELD(PbModeToggle), 1},
        {"SETTING__UI", "BodePlotMin", FIELD(BodePlotMin), 20},
        {"SETTING__UI", "PbModeButton", FIELD(PbModeButton), 1},
        {"SETTING__UI", "ShuffleModeButton", FIELD(ShuffleModeButton), 1},
        {"SETTING__UI", "ScrollTags", FIELD(ScrollTags), 1},
        {"SETTING__WAKE", "Weekdays", FIELD(Weekdays), 127},
        {"SETTING__MLIBRARY", "GuessMetadata", FIELD(GuessMetadata), 1},
        {"SETTING__MLIBRARY", "NoMusicBackup", FIELD(NoMusicBackup), 1},
        {"SETTING__OPT", "Clock", FIELD(OptClock), 0},
        {"SETTING__OPT", "SleepTimer", FIELD(OptSleepTimer), 1},
        {"SETTING__OPT", "WakeTimer", FIELD(OptWakeTimer), 1},
        {"SETTING__OPT", "Playlist", FIELD(OptPlaylist), 1},
        {"SETTING__OPT", "Queue", FIELD(OptQueue), 1},
        {"SETTING__OPT", "RecentlyAdded", FIELD(OptRecentlyAdded), 1},
        {"SETTING__OPT", "RecentlyPlayed", FIELD(OptRecentlyPlayed), 0},
        {"SETTING__OPT", "MostPlayed", FIELD(OptMostPlayed), 0},
        {"SETTING__MISC", "FastSeekTime", FIELD(FastSeekTime), 1500},
        {"SETTING__MISC", "RewindPCT", FIELD(RewindPCT), 30},
        {"SETTING__MISC", "StopFadeOut", FIELD(StopFadeOut), 500},
        {"SETTING__MISC", "VibratorDur", FIELD(VibratorDur), 50},
        {"SETTING__MISC", "ActiveFPSSleepTime", FIELD(ActiveFPSSleepTime), 16},
        {"SETTING__MISC", "ReplayGain", FIELD(ReplayGain), 1},
        {"SETTING__MISC", "ReplayGainAlbumList", FIELD(ReplayGainAlbumList), 1},
        {"SETTING__MISC", "AutoRotate", FIELD(AutoRotate), 1},
        {"SETTING__MISC", "LockScreenAArt", FIELD(LockScreenAArt), 1},
        {"SETTING__MISC", "ListDamping3", FIELD(ListDamping3), 0.055},
        {"SETTING__MISC", "SwipeScreen", FIELD(SwipeScreen), 1},
        {"SETTING__MISC", "SwipePlay", FIELD(SwipePlay), 1},
        {"SETTING__MISC", "UIListDemo", FIELD(UIListDemo), 1},
        {"SETTING__MISC", "UIGroupAArt", FIELD(UIGroupAArt), 548},
        {"SETTING__MISC", "GroupAllSongs", FIELD(GroupAllSongs), -1},
        {"SETTING__MISC", "EQSensitivity", FIELD(EQSensitivity), 0.45},
        {"SETTING__MISC", "JackAutoStop", FIELD(JackAutoStop), 1},
        {"SETTING__MISC", "MediaButton", FIELD(MediaButton), 1},
        {"SETTING__MISC", "MediaButtonSignalVolume", FIELD(MediaButtonSignalVolume), 0.7},
        {"SETTING__MISC", "A2DP", FIELD(A2DP), 1},
        {"SETTING__MISC", "AVRCP", FIELD(AVRCP), 1},
        {"SETTING__MISC", "PlayOnStartDelay", FIELD(PlayOnStartDelay), 1},
        {"SETTING__MISC", "HWGainSlider", FIELD(HWGainSlider), 1},
        {"SETTING__MISC", "ProximityCtrlUI", FIELD(ProximityCtrlUI), 1},
        {"SETTING__MISC", "AudioFocusVolume", FIELD(AudioFocusVolume), 0.3},
        {"SETTING__MISC", "SfxFrequency", FIELD(SfxFrequency), -1},
        {"SETTING__MISC", "Upmix", FIELD(Upmix), 1},
        {"SETTING__MISC", "SfxDSDVolCtrl", FIELD(SfxDSDVolCtrl), 1},
        {"SETTING__MISC", "TapHideCtrl", FIELD(TapHideCtrl), 1},
        {"SETTING__MISC", "TapTitleCtrl", FIELD(TapTitleCtrl), 1},
        {"SETTING__MISC", "TrListTrackNr", FIELD(TrListTrackNr), 1},
        {"SETTING__MISC", "TrListAlbumInAlbum", FIELD(TrListAlbumInAlbum), 1},
        {"SETTING__MISC", "TrListTime", FIELD(TrListTime), 1},
        {"SETTING__MISC", "CtrlColor", FIELD(CtrlColor), 0x666666},
        {"SETTING__MISC", "CtrlAlphaB", FIELD(CtrlAlphaB), 0.7},
        {"SETTING__MISC", "CtrlAlphaT", FIELD(CtrlAlphaT), 0.7},
        {"SETTING__MISC", "LyricsWakeLock", FIELD(LyricsWakeLock), 1},
        {"SETTING__MISC", "LyricsTs", FIELD(LyricsTs), 1},
        {"SETTING__MISC", "ClockWakeLock", FIELD(ClockWakeLock), 1},
        {"SETTING__MISC", "NetSMB1", FIELD(NetSMB1), 1},
        {"SETTING__MISC", "NetMeta", FIELD(NetMeta), 1},
        {"SETTING__MISC", "NetBufferSize", FIELD(NetBufferSize), 15000},
        {"SETTING__MISC", "NetBufferPreload", FIELD(NetBufferPreload), 5000},
        {"SETTING__MISC", "NetPreferDirect", FIELD(NetPreferDirect), 1},
        {"SETTING__MISC", "OutVolumeLimit", FIELD(OutVolumeLimit), 100},
        {"SETTING__MISC", "UPnPStreamSizeType", FIELD(UPnPStreamSizeType), 2},
        {"SETTING__MISC", "OutFrequency", FIELD(OutFrequency), -1},
        {"SETTING__MISC", "NormGain", FIELD(NormGain), 1},
        {"SETTING__MISC", "NormGainRef", FIELD(NormGainRef), -14},
        {"SETTING__MISC", "NormDCOffset", FIELD(NormDCOffset), 1},
        {"SETTING__MISC", "EQPresetListFilerGenre", FIELD(EQPresetListFilerGenre), 1},
        {"SETTING__MISC", "EQPresetListFilerAlbum", FIELD(EQPresetListFilerAlbum), 1},
        {"SETTING__MISC", "EQPresetListFilerFolder", FIELD(EQPresetListFilerFolder), 1},
        {"SETTING__MISC", "USBReplaceVolume", FIELD(USBReplaceVolume), 1},
        {"SETTING__MISC", "USBVolumeCtrl", FIELD(USBVolumeCtrl), 1},
    };
    // Pins the number of rows, so that a line lost or added by accident is noticed. Adding a
    // default means adding its line above and raising this count with it.
    EXPECT_EQ(std::size(cases), 101U);
    // The tolerance absorbs float rounding: 0.6 held as a float widens to about 0.60000002, which
    // is unequal to the double 0.6 but only some 2e-8 away. It is still far too small to hide a
    // whole number that is off by one.
    for (const DefaultCase& c : cases)
        EXPECT_NEAR(c.read(player), c.expected, 1e-6) << c.row << " " << c.key;
    // "Network" follows the platform's feature flag 20; the volumes start at 1.0.
    EXPECT_EQ(player.Settings().OptNetwork, util::GetPlatformFeature(20) != 0);
    EXPECT_EQ(player.VolumeLevel(), 1.0f);
    EXPECT_EQ(player.MasterVolume(), 1.0f);
    EXPECT_EQ(player.SoundGain(), 1.0f);
    EXPECT_EQ(player.IdlePollResult(), 255);
    EXPECT_EQ(player.BaseFrameInterval(), 16);
    EXPECT_EQ(player.CorePart().FrameTimeWindow(), 2);
    EXPECT_EQ(player.CurrentSound(), 0u);
    // The category order starts as the identity: position 0 holds category 0, position 1 holds
    // category 1, and so on.
    for (int i = 0; i < CPlayer::kCategoryCount; ++i) EXPECT_EQ(player.CategoryOrder()[i], i);
    // -1 is the value for no descriptor held, the same one the shutdown test expects once the
    // device has been let go.
    EXPECT_EQ(player.CorePart().DeviceDescriptor().Get(), -1);
}

// Works on a bare block with no player around it. The initialiser leaves CrossfadeIn at 0 and
// AGPSens at 0, while a built player reports 5250 and 1.0, so those defaults have to be written
// after the block is initialised; initialising again later would wipe them.
TEST(Player, InitialiserClearsWhatTheConstructorFillsLater) {
    SSettingsBlock block;
    // Values that are neither zero nor the table's defaults, so a field the initialiser skipped
    // would show.
    block.CrossfadeIn = 7;
    block.AGPSens = 3.0f;
    block.netText = "x";
    CPlayer::InitSettingsBlock(block);
    EXPECT_EQ(block.CrossfadeIn, 0);
    EXPECT_EQ(block.AGPSens, 0.0f);
    EXPECT_TRUE(block.netText.empty());
    // Not every field is cleared to zero: this switch comes out on, and the speaker setup below is
    // whatever the lookup gives for mask 0.
    EXPECT_TRUE(block.TapHideCtrl);
    EXPECT_FALSE(block.OnScreenCtrls);
    EXPECT_EQ(block.outSpeakerSetup, util::FindSpeakerSetupByMask(0));
}

// Every part up to the host and the whole object, as GetPlayerPart and GetRunningPlayerPart
// answer it, is `player` seen as that part (null when `player` is null).
template <class... Parts>
void ExpectPartsAre(CPlayer* player, bool running) {
    // The part type is deduced from the two pointers. Comparing after static_cast matters because
    // a base part may sit at a different address from the whole object; the cast applies that
    // offset, and it keeps a null player null.
    const auto expect = [&]<class Part>(Part* part, Part* runningPart) {
        EXPECT_EQ(part, static_cast<Part*>(player));
        EXPECT_EQ(runningPart, running ? static_cast<Part*>(player) : nullptr);
    };
    (expect(GetPlayerPart<Parts>(), GetRunningPlayerPart<Parts>()), ...);
}

// The running flag is separate from the pointer because a closing player still exists: with a
// player and false, the plain getters must answer it while the running ones answer null.
void ExpectPlayerParts(CPlayer* player, bool running) {
    ExpectPartsAre<CPlayerTasks, CPlayerCore, CPlayerLists, CPlayerDsp, CPlayerPlayback,
                   CPlayerHost, CPlayer>(player, running);
    // The start's part the player holds, for the start's callbacks.
    EXPECT_EQ(start::GetStartPart(), player != nullptr ? &player->StartPart() : nullptr);
}

TEST(Player, GlobalPointerAndContextLiveWithThePlayer) {
    // Checked before anything is built, so that a player still registered from an earlier test
    // shows up here and not as a puzzling failure further down.
    EXPECT_EQ(GetPlayer(), nullptr);
    EXPECT_FALSE(util::Player().HasPlayer());
    ExpectPlayerParts(nullptr, false);
    {
        // The inner scope ends the player's life in the middle of the test, which lets the checks
        // after it see what the destructor leaves behind.
        CPlayer player;
        EXPECT_EQ(GetPlayer(), &player);
        // Each part up to the host reaches the same object as its own part,
        // and while it runs, the running player's part is that one too.
        EXPECT_EQ(GetRunningPlayer(), &player);
        ExpectPlayerParts(&player, true);
        util::IPlayerContext& context = util::Player();
        EXPECT_TRUE(context.HasPlayer());
        EXPECT_FALSE(context.IsClosing());
        // Set through the context and read back from the player, which shows that both act on the
        // same object.
        context.SetClosing();
        EXPECT_TRUE(player.Closing());
        // Once the shut-down has begun, the running player's parts are gone
        // with it; the player itself is still there.
        EXPECT_EQ(GetRunningPlayer(), nullptr);
        ExpectPlayerParts(&player, false);
        context.MarkSettingsChanged();
        // Only some dirty bit is required here; which one stands for the settings is left open.
        EXPECT_NE(player.DirtyAreas(), 0u);
        // Both values are tried, so an answer that is constant, or copied once when the player was
        // built, would fail one of the two checks.
        player.MutableSettings().GuessMetadata = false;
        EXPECT_FALSE(context.GetOption(util::EPlayerOption::GuessMetadata));
        player.MutableSettings().GuessMetadata = true;
        EXPECT_TRUE(context.GetOption(util::EPlayerOption::GuessMetadata));
        // The stored switches the tag reader and the playlist readers ask
        // for answer as the player holds them.
        player.MutableRowValues().RatingIgnoreTags = true;
        EXPECT_TRUE(context.GetOption(util::EPlayerOption::RatingIgnoreTags));
        player.MutableRowValues().RatingIgnoreTags = false;
        EXPECT_FALSE(context.GetOption(util::EPlayerOption::RatingIgnoreTags));
        EXPECT_TRUE(context.GetOption(util::EPlayerOption::DbAArt)) << "on at the start";
        // This option answers from the library flag, unlike the rating switch above, which answers
        // from the row values.
        player.SetLibraryFlag(util::kLibAlbumArtist, false);
        EXPECT_FALSE(context.GetOption(util::EPlayerOption::DbAArt));
        // The decoder options ask for precise lengths while "PreciseDur" is on.
        for (const bool precise : {true, false}) {
            player.MutableSoundOptions().PreciseDur = precise;
            // Both outputs start at 1, so a call that left them untouched would fail. The value
            // must be written as 0 each time, and the flags as 0x20 or 0 depending on the switch.
            uint32_t value = 1, flags = 1;
            context.GetDecoderOptions(value, flags);
            EXPECT_EQ(value, 0u);
            EXPECT_EQ(flags, precise ? 0x20u : 0u);
        }
        // Not wired to a queue yet: nothing is posted.
        EXPECT_FALSE(context.PostCall(nullptr, nullptr, {}, false, 0));
    }
    EXPECT_EQ(GetPlayer(), nullptr);
    ExpectPlayerParts(nullptr, false);
    EXPECT_FALSE(util::Player().HasPlayer());
}

TEST(Player, DirtyFlagSetsOneBit) {
    CPlayer player;
    player.SetDirtyFlag(0);
    player.SetDirtyFlag(17);
    player.SetDirtyFlag(40);  // out of range: ignored
    // Bit 0 gives 0x1 and bit 17 gives 0x20000, together 0x20001. If 40 were wrapped to 32 bits
    // instead of ignored, it would set bit 8 and give 0x20101. The exact match also requires a new
    // player to start with no dirty bits.
    EXPECT_EQ(player.DirtyAreas(), 0x20001u);
}

TEST(Player, ReleaseUiTwiceDoesItsWorkOnce) {
    CPlayer player;
    // Only compared with null while the GUI steps stand in for the toolkit.
    alignas(std::max_align_t) unsigned char root[64] = {};
    player.ScreensPart().GuiRoot().Attach(reinterpret_cast<ovix::gfx::IGUIManager*>(root));
    // The delay keeps the task waiting in the queue, and nothing here runs the queue, so only the
    // release can take it out.
    player.PostTaskDelayed(MakeTask(kTaskSaveBrowserPosition), 5000);
    // Art remembered for the interface that goes.
    player.Art().shown = {kArtFileSignature, "/music/a/cover.jpg"};
    player.ScreensPart().Art().pending = true;
    std::vector<int64_t> released;
    struct Hear {
        // A static function cannot see the test's locals, so the vector travels as the subscriber
        // pointer. Only the first number of the event's argument is kept.
        static void On(void* list, const void* arg) {
            static_cast<std::vector<int64_t>*>(list)->push_back(
                static_cast<const int32_t*>(arg)[0]);
        }
    };
    player.EventBus()->Subscribe(&released, DEVENT_TYPE__TRACK_LIST, &Hear::On);
    player.ReleaseUi();
    // The second call must find nothing left to do: the generation count below stays at 1 and the
    // track list hears no second event.
    player.ReleaseUi();
    EXPECT_EQ(player.ScreensPart().GuiGenerations(), 1u);
    EXPECT_EQ(player.GuiRoot(), nullptr);
    EXPECT_EQ(player.InterfaceVisibility(), 8);
    EXPECT_TRUE(player.InterfaceSuspended());
    EXPECT_FALSE(player.ScreensPart().GuiReleasing());
    // The queued position save went, the track list heard {1, 0} once.
    EXPECT_EQ(player.TaskQueue().RemoveTasks(kTaskSaveBrowserPosition), 0u);
    // One element rather than two proves that the repeated release published nothing.
    EXPECT_EQ(released, (std::vector<int64_t>{1}));
    // The art went with the interface: the next one loads its art again.
    EXPECT_EQ(player.Art().item, nullptr);
    EXPECT_EQ(player.Art().shown.signature, 0u);
    EXPECT_EQ(player.Art().shown.path, "");
    EXPECT_FALSE(player.ScreensPart().Art().pending);
}

// The parts below the screens read the interface's visibility through their
// ports, each as the screens' part holds it.
TEST(Player, ThePartsBelowReadTheInterfacesVisibilityThroughTheirPorts) {
    CPlayer player;
    for (const int32_t state : {frame::kUiVisible, frame::kUiHidden, frame::kUiGone}) {
        SCOPED_TRACE(state);
        player.ScreensPart().VisibilityStep().Set(state);
        EXPECT_EQ(player.CorePorts().InterfaceVisibility(), state);
        EXPECT_EQ(player.PlaybackPorts().InterfaceVisibility(), state);
        // The start's port answers only yes or no, so hidden and gone both read as false here,
        // while the two ports above pass the state through unchanged.
        EXPECT_EQ(player.StartPart().Ports().InterfaceVisible(), state == frame::kUiVisible);
    }
}

// A suspension and its end, as the suspension's steps run them, reach every
// part below the host through its port, in their order.
TEST(Player, ThePartsBelowSeeASuspensionAndItsEndThroughTheirPorts) {
    CPlayer player;
    std::vector<std::vector<bool>> seen;
    // Takes one sample: a row with one entry per port, in a fixed order. A part added here needs
    // the size of the expected rows below raised as well.
    const auto look = [&] {
        seen.push_back({player.CorePorts().InterfaceSuspended(),
                        player.StartPart().Ports().InterfaceSuspended(),
                        player.Ports().InterfaceSuspended(),
                        player.DspPart().Ports().InterfaceSuspended(),
                        player.PlaybackPorts().InterfaceSuspended()});
    };
    look();
    // The second argument decides whether a later call takes effect: ending the suspension with -1
    // leaves the five ports suspended, and ending it with 0 clears them.
    player.SetUiSuspended(true, 0);
    look();
    player.SetUiSuspended(false, -1);  // the resume's steps alone keep it
    look();
    player.SetUiSuspended(false, 0);
    look();
    const std::vector<bool> none(5, false), all(5, true);
    // The four samples are before, suspended, after the end with -1, and after the end with 0.
    // Comparing whole rows means a single port that lags behind the others breaks the match.
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{none, all, all, none}));
    EXPECT_FALSE(player.InterfaceSuspended());
}

TEST(Player, ShutdownReleasesItsTasksListsAndDevice) {
    CPlayer player;
    const int device = ::open("/dev/null", O_RDONLY);
    player.CorePart().DeviceDescriptor().Keep(device);
    ::close(device);
    // Establishes that a descriptor is held, so the -1 after the shutdown shows a release and not
    // a descriptor that was never there.
    ASSERT_GE(player.CorePart().DeviceDescriptor().Get(), 0);
    player.PostTask(MakeTask(kTaskDbUpdated));
    // One task is due at once and one is delayed, so the shutdown has to empty the queue of both
    // kinds.
    player.PostTaskDelayed(MakeTask(kTaskStoreLink), 100);
    auto* list = new CPlayList();
    list->type = kListAlbum;
    list->UpdateKey();
    // The list is handed over to the player here and the test does not delete it; the shutdown is
    // expected to leave no open list.
    ASSERT_TRUE(player.RegisterPlayList(list));
    // Makes sure a listener exists first, since the null check after the shutdown would otherwise
    // prove nothing.
    EnsureDspDataListener();
    player.Shutdown();
    // Queued tasks were released unrun, the bus is gone.
    EXPECT_EQ(player.TaskQueue().RemoveTasks(kTaskDbUpdated) +
                  player.TaskQueue().RemoveTasks(kTaskStoreLink),
              0u);
    EXPECT_EQ(player.EventBus(), nullptr);
    EXPECT_TRUE(player.Closing());
    EXPECT_EQ(player.CorePart().DeviceDescriptor().Get(), -1);
    // Masking first requires all of the save bits to be set while allowing other areas to be dirty
    // too.
    EXPECT_EQ(player.DirtyAreas() & CPlayer::kShutdownSaveBits, CPlayer::kShutdownSaveBits);
    // The analysis was released with its listener.
    EXPECT_EQ(GetDspDataListener(), nullptr);
    // The open lists were released.
    EXPECT_TRUE(player.OpenLists().empty());
}

TEST(Player, StoreLinkGoesToTheExternalUrlOpener) {
    platform::OpenStoreLink();  // without a player: nothing
    CPlayer player;
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(player.CorePart().StoreUrl().rfind("https://", 0), 0u);
    // The address travels as a copy to the background task processor, which
    // hands it to the host.
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    platform::OpenStoreLink();
    {
        oxautil::EventQueue::event_list queued;
        // The mutex is held for as long as the queued events are being read, and the block
        // releases it before the service is withdrawn.
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor->Queue().mutex());
        processor->Queue().collect(kBgOpenExternalUrl, queued);
        ASSERT_EQ(queued.size(), 1u);
        const auto* record = TaskPayload<SOpenExternalUrlTask>(*queued.front(), kBgOpenExternalUrl);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->url, nullptr);
        EXPECT_EQ(*record->url, player.CorePart().StoreUrl());
    }
    // The service table outlives the test, so the entry is cleared to keep the next test from
    // finding this processor.
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

// The host-name update, however often asked for, waits once in the task
// processor's queue, a second on, carrying the last request's reconnect.
TEST(PlayerHostNames, TheHostNameUpdateWaitsOnceASecondWhateverTheCallCount) {
    CPlayer player;
    // The default follows a platform feature, so it is switched on explicitly to give the same
    // result on any device.
    player.MutableSettings().OptNetwork = true;
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    // The calls pass true, true and false. A reconnect of 0 in the one waiting record therefore
    // shows that the last request replaced the earlier ones; had the first been kept, it would be
    // 1.
    for (int i = 0; i < 3; ++i) player.PostDnsUpdate(i != 2);
    {
        oxautil::EventQueue::event_list queued;
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor->Queue().mutex());
        processor->Queue().collect(kBgDnsUpdate, queued);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued.front()->delay, 1000u);
        const auto* record = TaskPayload<SDnsUpdateTask>(*queued.front(), kBgDnsUpdate);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->reconnect, 0);
    }
    // It is built: no stand-in says it is missing.
    const std::vector<std::string> seams = util::LoggedUnavailable();
    EXPECT_EQ(std::count(seams.begin(), seams.end(), "CPlayer::PostDnsUpdate"), 0);
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

// A LAN view's share listing goes to the task processor as type 17; its
// job's result comes back to the player as task 85 with the listing as its
// record: loopback, where nothing answers SMB, is listed without shares.
TEST(PlayerNetScan, AnEnumerationsResultComesBackAsTask85) {
    CPlayer player;
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    // Posted before the processor starts, so the job must wait in the queue until then. The id 7,
    // the address and false are all expected back in the listing.
    ASSERT_TRUE(PostNetEnumeration(7, "127.0.0.1", false));
    ASSERT_TRUE(processor->Start());
    oxautil::EventObject* result = nullptr;
    // A steady clock keeps the limit at 30 seconds even if the system time is changed, and the
    // limit keeps a lost result from hanging the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (result == nullptr && std::chrono::steady_clock::now() < until) {
        {
            oxautil::EventQueue& queue = player.TaskQueue().GetTaskQueue();
            // The lock covers only the removal and ends with this inner block. Holding it through
            // the sleep would keep out the worker that has to post the result to this queue.
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            // Removing the event passes it to the test, which must release it itself once it has
            // finished with the payload.
            result = queue.remove(kTaskNetScanResult);
        }
        if (result == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stopped before the checks, because a failed ASSERT returns at once and would leave the
    // worker running.
    processor->Stop();
    ASSERT_NE(result, nullptr) << "no task 85 came";
    const auto* payload = TaskPayload<STaskPayload<kTaskNetScanResult>>(result);
    ASSERT_NE(payload, nullptr);
    // The result must carry the player's own handler as its body. It is only compared here, not
    // run.
    EXPECT_EQ(payload->body, BodyOf<&CPlayer::NetScanResultTask>);
    SNetScanResultArgs args;
    ASSERT_TRUE(GetTaskArgs<kTaskNetScanResult>(result, args));
    EXPECT_EQ(args.code, kNetScanDone);
    // The record is held through a base type, so the cast gives null if a result of another kind
    // came back.
    const auto* listing = dynamic_cast<const SNetEnumeration*>(payload->record);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->id, 7u);
    EXPECT_EQ(listing->address, "127.0.0.1");
    EXPECT_FALSE(listing->subnet);
    // A host that gives no answer is still a finished scan: the code is kNetScanDone, while the
    // listing is marked as not listed and has no shares.
    EXPECT_FALSE(listing->listed);
    EXPECT_TRUE(listing->shares.empty());
    // Comes after the last use of the listing, which is reached through the payload of this event.
    ReleaseTask(result);
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

}  // namespace
}  // namespace ovix::mp
