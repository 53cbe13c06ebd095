// The screens' two layers on their own, each against a recording stand-in
// for its port (no player is made; the host's layer they read the
// interface's suspension and the settings from is built on a quiet port of
// its own): the interface's remote and media keys post their commands as the
// platform's, at once, and a suspended interface takes the mute key alone;
// the browser's delayed position save keeps the place the browser names and
// marks its settings row through the port.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/host_ports.h"
#include "player/ports/interface_ports.h"
#include "player/ports/screens_layer_ports.h"
#include "player/ports/screens_ports.h"
#include "ui/screens/browser/browser_layer.h"
#include "util/key_codes.h"

namespace ovix::mp {
namespace {

// The host's layer asks nothing of its port in these cases.
class CQuietHostPorts final : public host::IHostPorts {
public:
    // The whole port is inert: void calls return at once, and queries answer false, zero, null or
    // an empty container. The one exception is TaskQueue, which throws. The host's layer can
    // therefore be built and have its suspension set without a player behind it.
    void SetCodePage(int32_t) override {}
    void PostWakeLockUpdate() override {}
    bool InterfaceBuilt() const override { return false; }
    void RequestLayout() override {}
    void ApplyOrientationLayout(int32_t, bool) override {}
    void RefreshAlbumArtItem() override {}
    int32_t RefreshCategory(int32_t) override { return 0; }
    void RefreshListViews(int32_t) override {}
    int32_t GetBrowserStackSize(int32_t) const override { return 0; }
    int32_t CurrentBrowserCategory() const override { return 0; }
    bool TopListShown() const override { return false; }
    void TruncateCurrentBrowserStack(int32_t) override {}
    void ApplyViewSize(const SViewSizeArgs&) override {}
    bool IsRecorderCapturing() const override { return false; }
    // Returns false and keeps no hold on the event, as there is no queue here to put it in.
    bool PostTask(oxautil::EventObject*) override { return false; }
    void PostTaskDelayed(oxautil::EventObject*, int32_t) override {}
    void PostTaskReplace(oxautil::EventObject*) override {}
    // The return type is a reference, so there is no null or empty value to give back. Throwing
    // ends the case with the name of the call, where a made-up queue would let the case go on with
    // a wrong premise.
    CTaskQueue& TaskQueue() override { throw std::logic_error("TaskQueue"); }
    void RunQueuedTasksNow(uint32_t) override {}
    void PostCommand(int32_t, uint32_t, int32_t, int64_t, int32_t) override {}
    void PostNowPlayingUpdate() override {}
    void PostRatingRefresh() override {}
    void PostListRefresh(int32_t, int32_t) override {}
    void PostListsRefresh(bool, bool, bool) override {}
    int64_t RunTime() const override { return 0; }
    int32_t AppRunState() const override { return 0; }
    // Stays false also in the rows where the test suspends the interface. Those rows vary only the
    // state set on the host through SetInterfaceSuspended, not what its port answers.
    bool Suspended() const override { return false; }
    void SetNetworkAvailable(bool) override {}
    void SetDirtyFlag(uint32_t) override {}
    void MarkDirtyAreas(uint32_t) override {}
    bool SaveSettings(bool) override { return false; }
    // Hands out a reference, so the map has to be a member that lives as long as the port; a local
    // one would dangle. GrantedFolders depends on folders_ in the same way.
    const OpenListMap& OpenLists() const override { return openLists_; }
    CPlayList* FindPlayList(int32_t, uint64_t) override { return nullptr; }
    void SetSourceOrder(std::vector<uint32_t>) override {}
    void ForgetRatingRecord() override {}
    const std::vector<std::string>& GrantedFolders() const override { return folders_; }
    bool LoadingSettings() const override { return false; }
    bool IsPlaying() const override { return false; }
    void RefreshTimeTexts() override {}
    void PostToast(int32_t, const char*) override {}

private:
    // Nothing fills these two members, so the host sees no open lists and no granted folders.
    OpenListMap openLists_;
    std::vector<std::string> folders_;
};

// One noted PostCommand call. It is a plain aggregate, so the rows of the key table and the
// push_back in the port can both build it from a brace list, in the order command, flags,
// argument, delay. A new field has to be added to both.
struct SPosted {
    int32_t command;
    uint32_t flags;
    int32_t argument;
    int32_t delayMs;
    // Member by member equality, which std::vector's own comparison uses. Two lists are equal only
    // with the same length, the same order and the same four values in each record.
    bool operator==(const SPosted&) const = default;
};

// Answers the host's layer and notes the commands posted; any other call
// fails the case.
class CFakeInterfacePorts final : public interface::IInterfacePorts {
public:
    // Keeps a reference to the host and does not own it, so the host must outlive this port. The
    // test sees to that by declaring the host before the layer that takes the port.
    explicit CFakeInterfacePorts(CPlayerHost& hostLayer) : host(hostLayer) {}
    CPlayerHost& host;
    // Grows by one record for each post, in call order, so a command posted twice shows up as two
    // records and one left out as a shorter list.
    std::vector<SPosted> commands;

    // The bodies that only call Unexpected need no return statement, even where a reference is
    // promised, because Unexpected is marked noreturn. Dropping that mark would leave these
    // functions running off their end in the compiler's eyes.
    CPlayerScreens& Screens() override { Unexpected("Screens"); }
    CPlayerState& State() override { Unexpected("State"); }
    screens::CScreensPart& ScreensPart() override { Unexpected("ScreensPart"); }
    screens::SArtState& Art() override { Unexpected("Art"); }
    screens::SMeterState& Meters() override { Unexpected("Meters"); }
    ovix::gfx::IGUIManager* GuiRoot() const override { Unexpected("GuiRoot"); }
    int32_t InterfaceVisibility() const override { Unexpected("InterfaceVisibility"); }
    // The method is const yet gives a host that can be changed: const on the port does not reach
    // through a reference member.
    CPlayerHost& PlayerHost() const override { return host; }
    CPlayerLists& PlayerLists() const override { Unexpected("PlayerLists"); }
    CPlayerDsp& PlayerDsp() const override { Unexpected("PlayerDsp"); }
    CPlayerPanels& PlayerPanels() const override { Unexpected("PlayerPanels"); }
    // The play/pause row passes only if the layer posts its toggle without asking whether anything
    // plays; a question here would throw out of OnRemoteKey.
    bool IsPlaying() const override { Unexpected("IsPlaying"); }
    uint32_t CurrentSound() const override { Unexpected("CurrentSound"); }
    PLEntry* CurrentEntry() const override { Unexpected("CurrentEntry"); }
    int64_t NextWakeAlarm() const override { Unexpected("NextWakeAlarm"); }
    bool NoticeShown() const override { Unexpected("NoticeShown"); }
    const WString& NoticeText() const override { Unexpected("NoticeText"); }
    bool PlayWhenLoaded() const override { Unexpected("PlayWhenLoaded"); }
    bool SeekPending() const override { Unexpected("SeekPending"); }
    int32_t TimeLabelMode() const override { Unexpected("TimeLabelMode"); }
    playback::CPlaybackPart& PlaybackPart() const override { Unexpected("PlaybackPart"); }
    const SFormatTexts& FormatTexts() const override { Unexpected("FormatTexts"); }
    const STimeTexts& TimeTexts() const override { Unexpected("TimeTexts"); }
    const STrackFlags& TrackFlags() const override { Unexpected("TrackFlags"); }
    const CPlayerState::SPlaybackInfo& PlaybackInfo() const override { Unexpected("PlaybackInfo"); }
    SPlaybackModes& PlaybackModes() override { Unexpected("PlaybackModes"); }
    const SProfileSilence& ProfileSilence() const override { Unexpected("ProfileSilence"); }
    const SPlayRange& RangeAdjustment() const override { Unexpected("RangeAdjustment"); }
    util::STrackText& TrackTextRecord() override { Unexpected("TrackTextRecord"); }
    ovix::sfx::ISound* GetCurrentSoundSlot() const override { Unexpected("GetCurrentSoundSlot"); }
    bool GetFormatInfo(uint32_t&) const override { Unexpected("GetFormatInfo"); }
    bool GetPlaybackInfo(ovix::sfx::ISound*, ovix::sfx::SSoundPlaybackInfo&, bool) override {
        Unexpected("GetPlaybackInfo");
    }
    int32_t GetPositionFraction() override { Unexpected("GetPositionFraction"); }
    int32_t GetSleepTimerLeftMs() const override { Unexpected("GetSleepTimerLeftMs"); }
    void GetSoundSourceName(uint32_t, std::string&) const override {
        Unexpected("GetSoundSourceName");
    }
    bool HasActiveTimer() const override { Unexpected("HasActiveTimer"); }
    bool IsStreamSource() const override { Unexpected("IsStreamSource"); }
    bool StationPlays() const override { Unexpected("StationPlays"); }
    bool SeekHeld() const override { Unexpected("SeekHeld"); }
    uint32_t SoundRate() const override { Unexpected("SoundRate"); }
    bool VariableBitrate() const override { Unexpected("VariableBitrate"); }
    int64_t PlayRangeStart() const override { Unexpected("PlayRangeStart"); }
    uint64_t OutputOpenedAt() const override { Unexpected("OutputOpenedAt"); }
    int64_t ConfiguredOutputDeviceId() const override { Unexpected("ConfiguredOutputDeviceId"); }
    void UpdateFormatTexts() override { Unexpected("UpdateFormatTexts"); }
    void UpdateTimeTexts(bool) override { Unexpected("UpdateTimeTexts"); }
    void RefreshMuteDisplay() override { Unexpected("RefreshMuteDisplay"); }
    void RefreshPlaybackInfo() override { Unexpected("RefreshPlaybackInfo"); }
    void RefreshPlaybackModeState() override { Unexpected("RefreshPlaybackModeState"); }
    void HoldSeek(bool) override { Unexpected("HoldSeek"); }
    // Both overloads of RequestSeek report the same name, so a failure message alone does not tell
    // which of them was called.
    void RequestSeek(int32_t) override { Unexpected("RequestSeek"); }
    void RequestSeek(int32_t, bool) override { Unexpected("RequestSeek"); }
    void SeekSound(uint32_t, int64_t, int64_t) override { Unexpected("SeekSound"); }
    void SeekToFraction(int32_t, bool, bool) override { Unexpected("SeekToFraction"); }
    bool StopPlayback(uint32_t, int32_t) override { Unexpected("StopPlayback"); }
    bool SetPlaybackModeType(int32_t) override { Unexpected("SetPlaybackModeType"); }
    bool OpenAllSongs(bool, bool) override { Unexpected("OpenAllSongs"); }
    int32_t PromptSourceSetup(int32_t, bool) override { Unexpected("PromptSourceSetup"); }
    void SetWakeTimer(int64_t, bool, bool) override { Unexpected("SetWakeTimer"); }
    void CancelWakeTimer(bool) override { Unexpected("CancelWakeTimer"); }
    void SelectOutputDevice(int64_t) override { Unexpected("SelectOutputDevice"); }
    void SetBitrate(int32_t) override { Unexpected("SetBitrate"); }
    void SetFilterEnabled(bool) override { Unexpected("SetFilterEnabled"); }
    void SetOutputStageOption(bool) override { Unexpected("SetOutputStageOption"); }
    void PostAlbumArtRefresh() override { Unexpected("PostAlbumArtRefresh"); }
    bool PostLockScreenArtFetch(const std::string&, bool) override {
        Unexpected("PostLockScreenArtFetch");
    }
    void PostToast(int32_t, const char*) override { Unexpected("PostToast"); }
    void ShowFailedNotice(util::EOpenFailure) override { Unexpected("ShowFailedNotice"); }
    void ShowLoadingNotice() override { Unexpected("ShowLoadingNotice"); }
    void ShowPlayerNotice(const char*, const char*) override { Unexpected("ShowPlayerNotice"); }
    int64_t OpenDeviceId() const override { Unexpected("OpenDeviceId"); }
    uint32_t GetDeviceFrequency() const override { Unexpected("GetDeviceFrequency"); }
    void SetDeviceFrequency(uint32_t) override { Unexpected("SetDeviceFrequency"); }
    std::string GetDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo&) const override {
        Unexpected("GetDeviceDisplayName");
    }
    CPlayerState::SOutputFormat GetOutputFormat() override { Unexpected("GetOutputFormat"); }
    void ApplyDevice() override { Unexpected("ApplyDevice"); }
    SEngineOptions& MutableEngineOptions() override { Unexpected("MutableEngineOptions"); }
    void SaveDeviceConfig() override { Unexpected("SaveDeviceConfig"); }
    bool SetDirectUsb(bool) override { Unexpected("SetDirectUsb"); }
    bool SetFollowSourceRate(bool, bool) override { Unexpected("SetFollowSourceRate"); }
    bool SetDsdOptions(bool, bool, bool) override { Unexpected("SetDsdOptions"); }
    void SetBalance(float) override { Unexpected("SetBalance"); }
    void SetReverseStereo(bool) override { Unexpected("SetReverseStereo"); }
    void SetPhaseInvert(bool, uint32_t) override { Unexpected("SetPhaseInvert"); }
    void SetDitherEnabled(bool) override { Unexpected("SetDitherEnabled"); }
    void SetHwGainSlider(bool) override { Unexpected("SetHwGainSlider"); }
    void SetPlotEqSumm(bool) override { Unexpected("SetPlotEqSumm"); }
    void SetBodePlotSpec(bool) override { Unexpected("SetBodePlotSpec"); }
    void ApplyPlayRange(const SPlayRange*) override { Unexpected("ApplyPlayRange"); }
    void EndPendingAction() override { Unexpected("EndPendingAction"); }
    const core::SIntervalTimer& Timer(int) const override { Unexpected("Timer"); }
    void ArmTimer(int, int32_t) override { Unexpected("ArmTimer"); }
    void StopTimer(int) override { Unexpected("StopTimer"); }
    void AddUpdateTarget(IUpdateTarget*) override { Unexpected("AddUpdateTarget"); }
    void AddUpdateTargetWithInterval(IUpdateTarget*) override {
        Unexpected("AddUpdateTargetWithInterval");
    }
    void RemoveUpdateTarget(IUpdateTarget*) override { Unexpected("RemoveUpdateTarget"); }
    void RemoveUpdateTargetWithInterval(IUpdateTarget*) override {
        Unexpected("RemoveUpdateTargetWithInterval");
    }
    void RequestFrameInterval(uint64_t&, int32_t) override { Unexpected("RequestFrameInterval"); }
    void CancelFrameInterval(uint64_t&) override { Unexpected("CancelFrameInterval"); }
    void DropFrameRequests() override { Unexpected("DropFrameRequests"); }
    void EndSkipFrames() override { Unexpected("EndSkipFrames"); }
    void RearmFrameTimer() override { Unexpected("RearmFrameTimer"); }
    void RechooseFrameRateLater() override { Unexpected("RechooseFrameRateLater"); }
    int32_t BaseFrameInterval() const override { Unexpected("BaseFrameInterval"); }
    uint32_t FrameDelta() const override { Unexpected("FrameDelta"); }
    bool IsDrawingPaused() const override { Unexpected("IsDrawingPaused"); }
    bool Closing() const override { Unexpected("Closing"); }
    bool Resting() const override { Unexpected("Resting"); }
    bool IsBusy() const override { Unexpected("IsBusy"); }
    const SEngineOptions& EngineOptions() const override { Unexpected("EngineOptions"); }
    int32_t FtpServerSource() const override { Unexpected("FtpServerSource"); }
    void SetFtpServerSource(int32_t) override { Unexpected("SetFtpServerSource"); }
    void NoteNewsItems(int32_t) override { Unexpected("NoteNewsItems"); }
    void OnResumeFromSuspend() override { Unexpected("OnResumeFromSuspend"); }
    void OnUserActivity() override { Unexpected("OnUserActivity"); }
    int32_t PollPlaybackState() override { Unexpected("PollPlaybackState"); }
    bool TakePollResult(uint8_t) override { Unexpected("TakePollResult"); }
    void RefreshState() override { Unexpected("RefreshState"); }
    void PostNetOutputDevice(upnp::SDevice*, bool) override { Unexpected("PostNetOutputDevice"); }
    void PostOpenUsbDevice(bool, bool) override { Unexpected("PostOpenUsbDevice"); }
    bool SaveSettings(bool) override { Unexpected("SaveSettings"); }
    void SetDirtyFlag(uint32_t) override { Unexpected("SetDirtyFlag"); }
    uint64_t ServicesNow() const override { Unexpected("ServicesNow"); }
    int64_t WallClockNow() const override { Unexpected("WallClockNow"); }
    const SSettingRowValues& RowValues() const override { Unexpected("RowValues"); }
    void SetActiveFrameInterval(int32_t) override { Unexpected("SetActiveFrameInterval"); }
    bool NetworkAvailable() const override { Unexpected("NetworkAvailable"); }
    void PostNetStateCheck(bool, bool, bool) override { Unexpected("PostNetStateCheck"); }
    void DropPendingDeviceOpen() override { Unexpected("DropPendingDeviceOpen"); }
    void ApplyFeatureOptions(bool) override { Unexpected("ApplyFeatureOptions"); }
    CTaskQueue& TaskQueue() const override { Unexpected("TaskQueue"); }
    oxautil::EventQueue& GetTaskQueue() override { Unexpected("GetTaskQueue"); }
    CEventBus* EventBus() const override { Unexpected("EventBus"); }
    void DispatchOnBus(const char*, const void*) override { Unexpected("DispatchOnBus"); }
    bool PostTask(oxautil::EventObject*) override { Unexpected("PostTask"); }
    void PostTaskReplace(oxautil::EventObject*) override { Unexpected("PostTaskReplace"); }
    void DropQueuedTasks(int32_t) override { Unexpected("DropQueuedTasks"); }
    bool PostCall(util::IPlayerContext::MainCall, const void*, UserDataList, bool,
                  uint32_t) override {
        Unexpected("PostCall");
    }
    // The one way of posting this port accepts. The 64-bit argument is left unnamed and is not
    // recorded, so the rows say nothing about its value; the other four values are compared
    // exactly.
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument, int64_t,
                     int32_t delayMs) override {
        commands.push_back({commandId, flags, firstArgument, delayMs});
    }
    void PostNamedCommand(const char*, const uint8_t*, int32_t, int32_t) override {
        Unexpected("PostNamedCommand");
    }
    // Throws, as PostNamedCommand does, so a key that went through the queue or by name instead of
    // PostCommand would fail its row and not just leave an empty list.
    void QueueCommand(int32_t, int32_t, int32_t) override { Unexpected("QueueCommand"); }
    void RemoveQueuedCommands(int32_t) override { Unexpected("RemoveQueuedCommands"); }
    void CancelBrowserPositionSave() override { Unexpected("CancelBrowserPositionSave"); }
    void OpenExternalUrl(const char*) override { Unexpected("OpenExternalUrl"); }
    void PostAnalysisUpdate(uint32_t) override { Unexpected("PostAnalysisUpdate"); }
    void PostClearList(CPlayerState::SListRef) override { Unexpected("PostClearList"); }
    void PostLyrics(SLyricsList*) override { Unexpected("PostLyrics"); }
    void PostNewsNotice(bool) override { Unexpected("PostNewsNotice"); }
    void PostNowPlayingUpdate() override { Unexpected("PostNowPlayingUpdate"); }
    void PostRatingRefresh() override { Unexpected("PostRatingRefresh"); }
    void PostSetRating(uint64_t, int32_t) override { Unexpected("PostSetRating"); }
    void PostSourceEnable(uint32_t, bool, bool) override { Unexpected("PostSourceEnable"); }
    // The mute key has to arrive as a command. Changing the volume here, or redrawing through
    // RefreshMuteDisplay, would throw before the recorded list is compared.
    void PostVolumeChange(int32_t, bool) override { Unexpected("PostVolumeChange"); }
    void PostListRefresh(int32_t, int32_t) override { Unexpected("PostListRefresh"); }
    void PostDbUpdated(int32_t, bool, bool, bool) override { Unexpected("PostDbUpdated"); }
    void PostMediaServerUpdate() override { Unexpected("PostMediaServerUpdate"); }
    void OpenGenAi() override { Unexpected("OpenGenAi"); }

private:
    // GoogleTest by default catches an exception that leaves a test body and reports its text, so
    // the failure names the port method that was called. The throw also leaves the loop over the
    // rows, so later rows do not run after it.
    [[noreturn]] static void Unexpected(const char* name) {
        throw std::logic_error(std::string("unexpected call: ") + name);
    }
};

// Runs each key through a fresh host and layer and checks two results together: whether
// OnRemoteKey says it took the key, and the exact list of commands that reached the port. Both
// matter, since a key could be reported as taken without posting, or post and be reported as not
// taken.
TEST(InterfaceLayer, TheRemoteKeysPostTheirCommandsAndASuspendedInterfaceTakesTheMuteAlone) {
    // The two flags are combined and compared as one number, so a post with just one of them, or
    // with a further bit set, does not match.
    constexpr uint32_t kAsPlatform = kCommandPlatform | kCommandAtOnce;
    // A row holds the input (key and suspension) and the two expected results. In the table the
    // outer braces of the last column make the vector and the inner ones a single record; a bare
    // {} means that nothing may be posted.
    struct Case {
        int32_t key;
        bool suspended;
        bool taken;
        std::vector<SPosted> posted;
    };
    // The first five rows run with the interface active, the last with it suspended. Mute is the
    // key whose argument is -1 where the others pass 0, and -5 stands for a key the layer does not
    // take. For the last row, the host is suspended, OnRemoteKey must still return true, and the
    // list must be exactly one record: kMute, kAsPlatform, -1, 0.
    const Case cases[] = {
        {keys::kPlayPause, false, true, {{commands::kTogglePlay, kAsPlatform, 0, 0}}},
        {keys::kSettings, false, true, {{commands::kOpenSettings, kAsPlatform, 0, 0}}},
        {keys::kSearch, false, true, {{commands::kGlobalSearch, kAsPlatform, 0, 0}}},
        {keys::kMute, false, true, {{commands::kMute, kAsPlatform, -1, 0}}},
        {-5, false, false, {}},
        {keys::kPlayPause, true, false, {}},
        {keys::kSettings, true, false, {}},
        {keys::kSearch, true, false, {}},
        {keys::kEscape, true, false, {}},
        {keys::kMute, true, true, {{commands::kMute, kAsPlatform, -1, 0}}},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so neither suspension nor recorded commands carry over to the
        // next one. The host comes before the layer because locals are destroyed in reverse order:
        // the layer and its port, which refers to the host, go first.
        CPlayerHost host;
        host.InstallHostPart(std::make_unique<CQuietHostPorts>());
        host.SetInterfaceSuspended(c.suspended);
        auto made = std::make_unique<CFakeInterfacePorts>(host);
        // Taken before the move, since made is null afterwards. The object itself stays where it
        // is and now belongs to the layer, so the reference is good for as long as the layer keeps
        // the port.
        CFakeInterfacePorts& ports = *made;
        CPlayerInterface layer;
        layer.InstallInterfacePorts(std::move(made));
        // EXPECT and not ASSERT, so a wrong answer still lets the posted commands be compared and
        // the remaining rows run. The key and the suspension are printed because they identify the
        // row; the same key appears in more than one.
        EXPECT_EQ(layer.OnRemoteKey(c.key), c.taken) << c.key << " " << c.suspended;
        // Compares the full list, so for a key that is refused this also proves that nothing was
        // posted on the way to the refusal.
        EXPECT_EQ(ports.commands, c.posted) << c.key << " " << c.suspended;
    }
}

// The screens' part wants a port too; it frees the layers the case pushed.
class CQuietScreensPartPorts final : public screens::IScreensPorts {
public:
    // Matches the plain new with which the case makes its layers. The three empty methods below
    // have nothing to release, as the case makes no list view, equalizer plot or list search.
    void FreeBrowserLayer(SBrowserLayer* layer) override { delete layer; }
    void FreeListView(ListView*) override {}
    void FreeEqPlot(SEqPlotState*) override {}
    void FreeListFind(SListFind*) override {}
    // Each category counts as shown, so the category number the case picks cannot be turned down
    // as hidden.
    bool CategoryShown(int32_t) const override { return true; }
};

// Answers the host's layer and notes the settings areas marked; any other
// call fails the case.
class CFakeScreensLayerPorts final : public screens::IScreensLayerPorts {
public:
    // Same lifetime rule as in the interface's port: the host is borrowed and must outlive this
    // object.
    explicit CFakeScreensLayerPorts(CPlayerHost& hostLayer) : host(hostLayer) {}
    CPlayerHost& host;
    // A list and not a merged bit mask, so that a second mark of the same bit can be seen. Or-ing
    // the bits together would make one save and two saves look alike.
    std::vector<uint32_t> marked;

    CPlayerState& State() override { Unexpected("State"); }
    CPlayerInterface& Interface() override { Unexpected("Interface"); }
    CPlayerHost& PlayerHost() const override { return host; }
    CPlayerLists& PlayerLists() const override { Unexpected("PlayerLists"); }
    CPlayerDsp& PlayerDsp() const override { Unexpected("PlayerDsp"); }
    CPlayerPanels& PlayerPanels() const override { Unexpected("PlayerPanels"); }
    SEngineOptions& MutableEngineOptions() override { Unexpected("MutableEngineOptions"); }
    PLEntry* CurrentEntry() const override { Unexpected("CurrentEntry"); }
    bool IsPlaying() const override { Unexpected("IsPlaying"); }
    void CloseCurrentSound(bool, bool, bool) override { Unexpected("CloseCurrentSound"); }
    void FlushSoundReleases() override { Unexpected("FlushSoundReleases"); }
    bool MoveToPrevious() override { Unexpected("MoveToPrevious"); }
    void NextTrack() override { Unexpected("NextTrack"); }
    bool Play(int32_t) override { Unexpected("Play"); }
    void PostToast(int32_t, const char*) override { Unexpected("PostToast"); }
    int32_t PromptSourceSetup(int32_t, bool) override { Unexpected("PromptSourceSetup"); }
    int64_t SoundTrackId() const override { Unexpected("SoundTrackId"); }
    void StopSoundState(bool) override { Unexpected("StopSoundState"); }
    const STrackFlags& TrackFlags() const override { Unexpected("TrackFlags"); }
    const STrackLines& TrackLines() const override { Unexpected("TrackLines"); }
    void DropQueuedNetOutputBits(uint32_t) override { Unexpected("DropQueuedNetOutputBits"); }
    const SEngineOptions& EngineOptions() const override { Unexpected("EngineOptions"); }
    bool IsBusy() const override { Unexpected("IsBusy"); }
    bool IsNetworkUsable() const override { Unexpected("IsNetworkUsable"); }
    void PostControlPointCheck(bool) override { Unexpected("PostControlPointCheck"); }
    void PostNetOutputSwitch(uint64_t) override { Unexpected("PostNetOutputSwitch"); }
    void PostNetOutputUpdate(bool, int32_t) override { Unexpected("PostNetOutputUpdate"); }
    void ScheduleNetOutputCheck(bool, int32_t) override { Unexpected("ScheduleNetOutputCheck"); }
    // Notes the value as given, with no check of which bit it is; the case compares it afterwards.
    void SetDirtyFlag(uint32_t bit) override { marked.push_back(bit); }
    void DispatchOnBus(const char*, const void*) override { Unexpected("DispatchOnBus"); }
    // Unlike the interface's port above, this one takes no commands: the position save has to do
    // its work directly and not post a further command.
    void PostCommand(int32_t, uint32_t, int32_t, int64_t, int32_t) override {
        Unexpected("PostCommand");
    }
    // Pushing layers onto the browser's stack happens with this port installed too, so a push that
    // asked for a list refresh would end the case here.
    void PostListRefresh(int32_t, int32_t) override { Unexpected("PostListRefresh"); }
    void PostListsRefresh(bool, bool, bool) override { Unexpected("PostListsRefresh"); }
    void PostNamedCommand(const char*, const uint8_t*, int32_t, int32_t) override {
        Unexpected("PostNamedCommand");
    }
    bool PostTask(oxautil::EventObject*) override { Unexpected("PostTask"); }
    void PostTaskReplace(oxautil::EventObject*) override { Unexpected("PostTaskReplace"); }
    void QueueCommand(int32_t, int32_t, int32_t) override { Unexpected("QueueCommand"); }

private:
    [[noreturn]] static void Unexpected(const char* name) {
        throw std::logic_error(std::string("unexpected call: ") + name);
    }
};

// Walks one layer through three states in order: no browser, a browser three levels deep, and the
// same browser named a second time. Each state builds on what the one before left behind, the list
// of marks included, so the steps cannot be reordered on their own.
TEST(ScreensLayer, ThePositionSaveKeepsTheBrowsersPlaceAndMarksItsRowThroughThePort) {
    // Declared first so that it is destroyed last; the port handed to the layer below refers to
    // it.
    CPlayerHost host;
    host.InstallHostPart(std::make_unique<CQuietHostPorts>());
    auto made = std::make_unique<CFakeScreensLayerPorts>(host);
    // Taken before ownership moves to the layer, so that the marks can still be read from the
    // test.
    CFakeScreensLayerPorts& ports = *made;
    CPlayerScreens layer;
    layer.InstallScreensLayerPorts(std::move(made));
    // The layer needs two separate ports: its own, installed above, which receives the mark, and
    // this one for the part that holds the category and the kept position. It goes in before the
    // first use of ScreensPart().
    layer.InstallScreensPart(std::make_unique<CQuietScreensPartPorts>());

    // Without a browser there is no place to keep, and nothing is marked.
    layer.RunBrowserPositionSave();
    EXPECT_TRUE(layer.ScreensPart().KeptBrowserPosition().empty());
    EXPECT_TRUE(ports.marked.empty());

    // A category's stack with its TOP record, its root and an opened item.
    constexpr uint32_t kCategory = 2;
    // Set before the pushes and with the same number the lower two layers carry, so the stack
    // built below belongs to the current category.
    layer.ScreensPart().SetCurrentCategory(kCategory);
    // Depth 0 gets kTopCategory with kind 0 and id 0, depth 1 gets category 2 with kind 0 and id
    // 0, and depth 2 gets category 2 with kind 3 and id 42. Only the deepest layer names an item.
    for (uint32_t depth = 0; depth < 3; ++depth) {
        // A new object on each pass, because the std::move in the push gives it away; pushed must
        // not be used after that call.
        CPlayerState::BrowserLayerPtr pushed(new SBrowserLayer);
        pushed->category = depth == 0 ? SBrowserLayer::kTopCategory : kCategory;
        pushed->depth = depth;
        pushed->itemKind = depth == 2 ? 3 : 0;
        pushed->itemId = depth == 2 ? 42 : 0;
        layer.PushBrowserLayer(std::move(pushed), true);
    }
    std::string place;
    layer.BuildBrowserReference(place);
    // An ASSERT, because the later checks compare the kept position with this string. Were it
    // empty, they would also hold when nothing had been kept at all.
    ASSERT_FALSE(place.empty());
    CPlayerState::BrowserPosition record;
    // Shows that the text the layer writes is one its own parser accepts, so the kept place can be
    // read back. On failure the text itself is printed.
    ASSERT_TRUE(CPlayerScreens::ParseBrowserPosition(record, place.c_str())) << place;

    layer.RunBrowserPositionSave();
    EXPECT_EQ(layer.ScreensPart().KeptBrowserPosition(), place);
    // The whole list is compared: the save without a browser added nothing, so exactly one entry
    // is left by this one. The braces make a vector with this bit as its element, not one of that
    // length.
    EXPECT_EQ(ports.marked, std::vector<uint32_t>{CPlayerState::kBrowserPositionBit});

    // Naming the place anew forgets the kept one; the next save keeps and
    // marks it again.
    layer.BuildBrowserReference(place);
    // Naming has a side effect on the kept place, so order counts: code that names the place after
    // a save leaves nothing kept until the next save runs.
    EXPECT_TRUE(layer.ScreensPart().KeptBrowserPosition().empty());
    layer.RunBrowserPositionSave();
    // The stack has not changed since the first save, and place was written again by the second
    // naming, so the save has to arrive at the same text on its own.
    EXPECT_EQ(layer.ScreensPart().KeptBrowserPosition(), place);
    // The list has run on since the start: one entry from each of the two saves with a browser,
    // and none from naming the place. The extra parentheses are needed because the preprocessor
    // would otherwise split the macro's argument at the comma inside the braces.
    EXPECT_EQ(ports.marked, (std::vector<uint32_t>{CPlayerState::kBrowserPositionBit,
                                                   CPlayerState::kBrowserPositionBit}));
}

}  // namespace
}  // namespace ovix::mp
