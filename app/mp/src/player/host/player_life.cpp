#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "analysis/normalize.h"
#include "analysis/recorder/recorder.h"
#include "kinds/file_kinds.h"
#include "online/lyrics.h"
#include "ovixnet/address.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/ftp_share.h"
#include "player/core/net_outputs.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/dsp/option_writes.h"
#include "player/host/player_object.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/transport_steps.h"
#include "player/ports/core_ports.h"
#include "player/ports/host_ports.h"
#include "player/ports/lists_ports.h"
#include "player/ports/panels_ports.h"
#include "player/ports/play_state.h"
#include "player/ports/screens_ports.h"
#include "player/ports/start_ports.h"
#include "player/ports/ui_hosts.h"
#include "player/ports/update_target.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "tracks/stream_source.h"
#include "tracks/track_text.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

std::atomic<int32_t> g_appliedFrameInterval{16};

constexpr uint32_t kNetworkFeature = 20;
constexpr int32_t kUsbOutputKind = 17;
// Re-armed when the shut-down poll sees the playback state change.
constexpr int kPlaybackChangeTimer = 11;
// Timers armed at construction: clock refresh, playback-state poll, settings
// save, and the 150 ms and 30 s housekeeping ticks.
constexpr std::pair<int, int32_t> kArmedTimers[] = {
    {1, 1000}, {2, 500}, {8, 5000}, {9, 150}, {10, 30000}};

}  // namespace

namespace {

// Search results are play lists of this kind, one per result table.
constexpr int32_t kSearchListKind = 21;
constexpr int32_t kSearchListCount = 15;

// The track that plays from a search result goes on playing from the
// all-songs list, so that releasing the search list does not stop it.
void MoveActiveSearchToAllSongs(CPlayer& player) {
    const auto [kind, id] = GetFixedList(kListAllSongs);
    CPlayList* songs = player.FindPlayList(static_cast<int32_t>(kind), id);
    if (songs == nullptr)
        songs = player.OpenPlayList(static_cast<int32_t>(kind), id, true, nullptr);
    if (songs == nullptr) return;
    PLPosition at;
    if (!songs->FindEntryPos(at, static_cast<uint64_t>(player.GetCurrentTrackId()))) return;
    // The cursor moves; the sound goes on untouched.
    songs->SetCurrentPos(at);
    player.SetActiveList(songs);
    // The held sound was kept for a start from the search list.
    playback::ForgetHeldSound(player);
    if (player.IsPlaying()) player.Play(0);
    player.SetDirtyFlag(17);
    player.SetDirtyFlag(18);
}

}  // namespace

void CPlayerTasks::OnBusEvent(void* listener, const void*) {
    // The listener is the whole player: its construction subscribes it.
    auto* player = static_cast<CPlayer*>(static_cast<CPlayerTasks*>(listener));
    if (player == nullptr) return;
    for (int32_t id = 0; id < kSearchListCount; ++id) {
        CPlayList* list = player->FindPlayList(kSearchListKind, id);
        if (list == nullptr) continue;
        if (list == player->ActiveList() && !player->Closing()) MoveActiveSearchToAllSongs(*player);
        player->ReleasePlayList(list, nullptr);
    }
}

int32_t GetAppliedFrameInterval() { return g_appliedFrameInterval.load(); }
void SetAppliedFrameInterval(int32_t ms) { g_appliedFrameInterval.store(ms); }

namespace {

class CBackgroundHost final : public IBackgroundFrameHost {
public:
    explicit CBackgroundHost(CPlayer& player) : player_(player) {}
    void RunFrame() override { player_.OnFrame(); }
    uint32_t GetFrameIntervalBackground() override {
        return static_cast<uint32_t>(player_.GetFrameIntervalBackground());
    }
    // An own device's request waits for its main-thread call.
    void RunAwaitedTasks() override { player_.RunQueuedTasksNow(kTaskUpnpCall); }

private:
    CPlayer& player_;
};

// What the utilities ask of the player, answered from its members.
class CPlayerContext final : public util::IPlayerContext {
public:
    explicit CPlayerContext(CPlayer& player) : player_(player) {}
    bool HasPlayer() override { return true; }
    bool IsClosing() override { return player_.Closing(); }
    void SetClosing() override { player_.CorePart().SetClosing(true); }
    void MarkSettingsChanged() override { player_.SetDirtyFlag(settings::kAreaMisc); }
    bool GetOption(util::EPlayerOption option) override {
        switch (option) {
            case util::EPlayerOption::GuessMetadata:
                return player_.Settings().GuessMetadata;
            case util::EPlayerOption::PreciseDur:
                return player_.SoundOptions().PreciseDur;
            case util::EPlayerOption::NetPreferDirect:
                return player_.Settings().NetPreferDirect;
            case util::EPlayerOption::RatingIgnoreTags:
                return player_.RowValues().RatingIgnoreTags;
            case util::EPlayerOption::DbAArt:
                // The library row writes the word from the main thread while
                // the scan and the playlist readers ask from theirs.
                return (player_.LibraryFlags() & util::kLibAlbumArtist) != 0;
            case util::EPlayerOption::IgnoreArticles:
                // "DbNoPrefix": the roller files a title after its article.
                return (player_.LibraryFlags() & util::kLibNoPrefix) != 0;
            default:
                return false;
        }
    }
    bool PostCall(MainCall fn, const void* key, UserDataList args, bool replace,
                  uint32_t delay_ms) override {
        return player_.PostCall(fn, key, std::move(args), replace, delay_ms);
    }
    // No decoder of the engine takes an option value from the player; the
    // flags ask for precise lengths on every source the player opens with
    // its options (a local file gets them from the opening itself).
    void GetDecoderOptions(uint32_t& value, uint32_t& flags) override {
        value = 0;
        flags = player_.SoundOptions().PreciseDur ? util::kOpenPreciseDuration : 0;
    }
    // A driver reported its device back: queue the USB output's re-open.
    // Not on Linux: no USB device is driven directly, so another output's
    // report (a file output that could not write) is logged and the output
    // left as it is: opened again, its file would start over empty.
    void ReopenUsbDevice() override {
        if (player_.OutputKind() == kOutputUsb) {
            player_.PostOpenUsbDevice(false, false);
            return;
        }
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "output driver reported a failure; the output is left as it is");
    }
    bool HasCapture() override {
        const CRecorder* recorder = CRecorder::Instance();
        return recorder != nullptr && recorder->HasCapture();
    }
    uint32_t GetCaptureState() override {
        const CRecorder* recorder = CRecorder::Instance();
        return recorder != nullptr ? recorder->CaptureState() : 0;
    }
    void OnRecordFailed(bool failed) override {
        if (CRecorder* recorder = CRecorder::Instance()) recorder->Stop(failed);
    }

private:
    CPlayer& player_;
};

}  // namespace

void CPlayerCore::InitSettingsBlock(SSettingsBlock& block) {
    block.leadTexts[0].clear();
    block.leadTexts[1].clear();
    block.AGPSens = 0.0f;
    block.CrossfadeIn = 0;
    block.CrossfadeOut = 0;
    block.TrackFmt = 1;
    block.TrackNr = true;
    block.PbModeToggle = true;
    block.PbModeButton = true;
    block.ShuffleModeButton = true;
    block.ScrollTags = true;
    block.AutoHidePlayCtrl = false;
    block.SwipeTrack = false;
    block.PNowColorBG = false;
    block.GroupSwitchModeButton = false;
    block.OnScreenCtrls = false;
    block.StopFadeOut = 0;
    block.TapHideCtrl = true;
    block.TapTitleCtrl = true;
    block.NetSMB1 = true;
    block.NetMeta = true;
    block.UPnPMetaFileFallback = false;
    block.NetPreferDirect = true;
    block.UPnPDMR = false;
    block.UPnPDMS = false;
    block.NetSrcUpdDelay = 0;
    block.NetBufferSize = 15000;
    block.NetBufferPreload = 5000;
    block.UPnPPushTags = false;
    block.OutReplaceDevVolume = false;
    block.OutVolumeLimit = 100;
    block.UPnPStreamSizeType = 2;
    block.NormGain = true;
    block.NormDCOffset = true;
    block.NormGainR128 = false;
    block.NormStrict = false;
    block.NormGainRef = -14.0f;
    block.netText.clear();
    block.outOptionValue = 0;
    block.outOptionText.clear();
    block.outSpeakerSetup = util::FindSpeakerSetupByMask(0);
}

CPlayerState::CPlayerState() = default;

// Out of line: the owned objects' types are complete here.
CPlayerState::~CPlayerState() = default;

// The play's view is the playback part's: every part reads the play through
// it, out of line so that the state's header needs none of its types.
void CPlayerState::AttachPlayState(const playback::IPlayState& state) { playState_ = &state; }
bool CPlayerState::IsPlaying() const { return playState_->IsPlaying(); }
uint32_t CPlayerState::CurrentSound() const { return playState_->CurrentSound(); }
uint32_t CPlayerState::PreloadedSound() const { return playState_->PreloadedSound(); }
PLEntry* CPlayerState::CurrentEntry() const { return playState_->CurrentEntry(); }
PLEntry* CPlayerState::PreloadedEntry() const { return playState_->PreloadedEntry(); }
bool CPlayerState::SeekPending() const { return playState_->SeekPending(); }
int64_t CPlayerState::NextWakeAlarm() const { return playState_->NextWakeAlarm(); }
uint32_t CPlayerState::ActionTone() const { return playState_->ActionTone(); }
uint32_t CPlayerState::OutputRouteKind() const { return playState_->OutputRouteKind(); }
int32_t CPlayerState::OutputKind() const { return playState_->OutputKind(); }
int32_t CPlayerState::OutputAudioSession() const { return playState_->OutputAudioSession(); }
bool CPlayerState::OutputOwnVolume() const { return playState_->OutputOwnVolume(); }
bool CPlayerState::Muted() const { return playState_->Muted(); }
int64_t CPlayerState::AwaitedPreload() const { return playState_->AwaitedPreload(); }
int64_t CPlayerState::PendingOpen() const { return playState_->PendingOpen(); }
bool CPlayerState::PlayWhenLoaded() const { return playState_->PlayWhenLoaded(); }
bool CPlayerState::NoticeShown() const { return playState_->NoticeShown(); }
const WString& CPlayerState::NoticeText() const { return playState_->NoticeText(); }
int32_t CPlayerState::TimeLabelMode() const { return playState_->TimeLabelMode(); }
bool CPlayerState::EngineReportWaits() const { return playState_->EngineReportWaits(); }
bool CPlayerState::SkipPending() const { return playState_->SkipPending(); }
bool CPlayerState::StoppedAtListEnd() const { return playState_->StoppedAtListEnd(); }
bool CPlayerState::ListEndRendered(uint64_t renderedFrames) const {
    return playState_->ListEndRendered(renderedFrames);
}

CPlayer::CPlayer() {
    AttachBesides({this, this, this, this, this, this, this});
    // The core part keeps the clocks and the frame's requests everything
    // below reaches, so it is made first.
    AttachCorePart(core::MakeCorePorts(*this));
    // The DSP part asks the whole player through its ports, so it is made
    // here, first, before any setting reaches it.
    AttachDspPart(dsp::MakeDspPorts(*this));
    // So is the playback part, which the settings below reach too.
    AttachPlaybackPart(playback::MakePlaybackPorts(*this));
    AttachPlayState(PlayState());
    // The host holds the whole player, so it is made here rather than with
    // the core part's data.
    CorePart().Tasks().HoldBackgroundHost(std::make_unique<CBackgroundHost>(*this));
    // The lists' part asks the rest of the player through calls that hold
    // the whole object, so it too is made here, before anything reads it.
    InstallListsPart(lists::MakeListsPorts(*this));
    // The start's part too: the settings load reaches its marks.
    InstallStartPart(start::MakeStartPorts(*this));
    InstallHostPart(host::MakeHostPorts(*this));
    InstallScreensLayerPorts(screens::MakeScreensLayerPorts(*this));
    InstallScreensPart(screens::MakeScreensPorts(*this));
    InstallPanelsPorts(panels::MakePanelsPorts(*this));
    InstallInterfacePorts(interface::MakeInterfacePorts(*this));
    InitSettingsBlock(MutableSettings());
    RegisterPlayerInstance(this);

    SSettingsBlock& s = MutableSettings();
    s.AGP = true;
    s.AGPSens = 1.0f;
    s.AGPResetGain = true;
    s.AGPResetGainValue = 0.0f;
    s.DitherType = 2;
    s.CrossfadeManual = true;
    s.CrossfadeIn = 5250;
    s.CrossfadeOut = 5250;
    s.EqEnabled = false;
    s.PresetBindSpeaker = -1;
    s.PresetBindJack = -1;
    s.PresetBindA2DP = -1;
    s.PresetBindHDMI = -1;
    s.PresetBindUSB = -1;
    s.PresetBindUPNP = -1;
    s.BodePlotSpec = true;
    s.TempoValue = 1.0f;
    s.TempoValuePS = 1.0f;
    s.ReverbId = 2;
    s.ReverbMixLevel = 0.6f;
    s.PbMode = true;
    s.PbModeType = 2;
    s.Shuffle = false;
    s.PlistOnceRewind = true;
    s.TrackFmt = 1;
    s.TrackNr = true;
    s.DspWidgets = 1;
    s.FreqScaleType = 1;
    s.SpectrScale = 0.615f;
    s.LockDSPPlot = true;
    s.PbModeToggle = true;
    s.BodePlotMin = 20;
    s.PbModeButton = true;
    s.ShuffleModeButton = true;
    s.ScrollTags = true;
    s.Weekdays = 127;
    s.GuessMetadata = true;
    s.NoMusicBackup = true;
    s.OptClock = false;
    s.OptSleepTimer = true;
    s.OptWakeTimer = true;
    s.OptPlaylist = true;
    s.OptQueue = true;
    s.OptRecentlyAdded = true;
    s.OptRecentlyPlayed = false;
    s.OptMostPlayed = false;
    s.FastSeekTime = 1500;
    s.RewindPCT = 30;
    s.StopFadeOut = 500;
    s.VibratorDur = 50;
    s.ActiveFPSSleepTime = 16;
    s.ReplayGain = true;
    s.ReplayGainAlbumList = true;
    s.AutoRotate = true;
    s.LockScreenAArt = true;
    s.ListDamping3 = 0.055f;
    s.SwipeScreen = true;
    s.SwipePlay = true;
    s.UIListDemo = true;
    s.UIGroupAArt = 548;
    s.GroupAllSongs = -1;
    s.EQSensitivity = 0.45f;
    s.JackAutoStop = true;
    s.MediaButton = true;
    s.MediaButtonSignalVolume = 0.7f;
    s.A2DP = true;
    s.AVRCP = true;
    s.PlayOnStartDelay = 1;
    s.HWGainSlider = true;
    s.ProximityCtrlUI = true;
    s.AudioFocusVolume = 0.3f;
    s.SfxFrequency = -1;
    s.Upmix = true;
    s.SfxDSDVolCtrl = true;
    s.TapHideCtrl = true;
    s.TapTitleCtrl = true;
    s.TrListTrackNr = true;
    s.TrListAlbumInAlbum = true;
    s.TrListTime = true;
    s.CtrlColor = 6710886;
    s.CtrlAlphaB = 0.7f;
    s.CtrlAlphaT = 0.7f;
    s.LyricsWakeLock = true;
    s.LyricsTs = true;
    s.ClockWakeLock = true;
    s.NetSMB1 = true;
    s.NetMeta = true;
    s.NetPreferDirect = true;
    s.NetBufferSize = 15000;
    s.NetBufferPreload = 5000;
    s.OutVolumeLimit = 100;
    s.CastRootsFile = CastRootsSeed();
    s.UPnPStreamSizeType = 2;
    s.OutFrequency = -1;
    s.NormGain = true;
    s.NormDCOffset = true;
    s.NormGainRef = -14.0f;
    s.EQPresetListFilerGenre = true;
    s.EQPresetListFilerAlbum = true;
    s.EQPresetListFilerFolder = true;
    s.USBReplaceVolume = true;
    s.USBVolumeCtrl = true;
    // This platform's start value of the generic output driver switch.
    s.SfxGenericDRV = true;
    s.OptNetwork = util::GetPlatformFeature(kNetworkFeature) != 0;

    CorePart().RestartFrameClock(oxa::time::monotonic_ms());

    for (const auto& [index, period] : kArmedTimers) SetTimerPeriod(index, period);

    CorePart().SetBaseFrameInterval(16);
    CorePart().SetFrameTimeWindow(2);
    ResetOutputLevels();

    CorePart().Tasks().MakeEventBus();
    CreateServiceObjects();

    SubscribeOnBus("DEVENT_TYPE__CLEAR_SEARCH", &CPlayer::OnBusEvent);

    InitPlayListTables();

    MarkMainThread();
    CorePart().Tasks().HoldContext(std::make_unique<CPlayerContext>(*this));
    util::SetPlayerContext(CorePart().Tasks().Context());
    InstallFtpShareView();
    RegisterNamedSettings();
}

// The play lists' process-wide tables: file kinds and MIME types.
// Filling again keeps their content, so every player made fills them.
void CPlayer::InitPlayListTables() { InitFileKindTables(); }

CPlayer::~CPlayer() {
    // The updater runs this player's frames: it ends before any member goes.
    StopPassiveUpdater();
    // The FTP share ends with the player that shares: its server's threads
    // post to this player.
    {
        ovix::net::Address unused;
        StartFtpShare(0, nullptr, unused, false);
    }
    ReleaseCurrentLyrics();
    dsp::DropCurrentEqPreset(*this);
    ClearPresetImportRequest();
    // The references the track change holds on its entries, before
    // the lists that hold them go.
    if (CurrentEntry() != nullptr) CurrentEntry()->release();
    if (PreloadedEntry() != nullptr) PreloadedEntry()->release();
    playback::EndCrossfadeWait(*this);
    // Song rows left by a GUI that was not released hold entries of the lists.
    FreeSongRows();
    BindSongList(nullptr);
    // The map owns the lists still open; nothing plays from them any more.
    DeleteOpenLists();
    // The dialogs this player opened and a release saved for the next build
    // are its own: a later player of the process starts without them.
    ui::ClearPlayerDialogs();
    if (&util::Player() == CorePart().Tasks().Context()) util::SetPlayerContext(nullptr);
    util::SetFtpServer(nullptr);
    WithdrawPlayerInstance(this);
}

util::IPlayerContext& CPlayer::Context() { return *CorePart().Tasks().Context(); }

bool CPlayer::Shutdown() {
    // The analysis workers first: a render stops within a loop turn, its
    // job keeps its row, and it posts no result to a queue that goes below.
    StopAnalysisWorkers();
    // A picked preset file still waiting for its frame is imported before
    // the queue is dropped, so that the save below holds it.
    RunQueuedTasksNow(kTaskPresetFilePicked);
    CorePart().SetClosing(true);
    util::Player().SetClosing();
    StopSoundState(true);
    if (OutputKind() == kUsbOutputKind) SendUsbClosingRequest();
    if (PollPlaybackState() != 0) SetTimerPeriod(kPlaybackChangeTimer, 3000);
    RefreshState();
    ReleaseUi();
    StopRemoteConsole();
    CorePart().ReleaseSecondTickObjects();
    // The network outputs end before the analysis and the background services.
    CheckNetOutputs(false, true);
    ResetAnalysis(true);
    StopBackgroundServices();
    StopPluginChain();
    MarkDirtyAreas(kShutdownSaveBits);
    const bool saved = SaveSettings(true);
    CloseCurrentSound(true, true, false);
    playback::ReleaseRetiredSounds(*this);
    ReleaseBackgroundKeepAlive();
    ReleasePlayListsExcept(nullptr);
    ActivatePlayList(nullptr, true, true);
    ReleaseOutputObjects();
    DiscardAllTasks();
    DestroyEventBus();
    CloseDeviceDescriptor();
    ReleaseOutputDevice();
    return saved;
}

// The background visuals (the star field and the art's colour background)
// are layers of the main window, made with the interface and dropped with it:
// the player holds no service objects for them.
void CPlayerCore::CreateServiceObjects() {}

// Not on Linux: no USB device is driven directly, so the output is never of
// the USB kind and no device waits for a closing request at shutdown.
void CPlayerCore::SendUsbClosingRequest() {}

// The engine client owns the output objects (the master mixes and their
// sub-mixes) and lets them go when the engine stops, after the player; the
// current track's sound and entry went with CloseCurrentSound before this.
void CPlayerCore::ReleaseOutputObjects() {}

// The device's volume is read and set through the engine client's backend,
// which keeps no device object of its own, and StopPluginChain committed the
// effect plug-in chain earlier in the shutdown: nothing is left to release.
void CPlayerCore::ReleaseOutputDevice() {}

}  // namespace ovix::mp
