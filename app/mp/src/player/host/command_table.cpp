// The command table: the numbered requests of the platform (remote buttons,
// routes, interruptions, keyboard, battery, network, application state) and
// of player code, each carried out on the parts it reaches; it stands in the
// host because a command may touch any part. The core queues the commands
// and runs the table through its port; the search-play link the core's open
// of a URL hands over is played here, where the lists are in sight.
//
// Commands run inside the frame's queue drain, or at once on the poster's
// thread under the global lock when flagged so (player_posts.cpp posts them).
#include "player/host/command_table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/recorder/recorder.h"
#include "db/cache/library_cache.h"
#include "db/db.h"
#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part_data.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/core/task_body_helpers.h"
#include "player/host/player_object.h"
#include "player/host/screens_part_data.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/track_end.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/folder_browser.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/state/engine_options.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "util/player_context.h"
#include "util/search/search_link.h"
#include "util/text.h"

namespace ovix::mp {

namespace commands {
namespace {

// Commands and the proximity timer: their delays.
constexpr int32_t kProximityDelayMs = 1000;
constexpr int32_t kOutputRestartDelayMs = 100;
constexpr uint32_t kReachabilityDelayMs = 5000;
constexpr int64_t kChargeResumeAfterMs = 14999;
constexpr double kPositionEpsilon = 1e-6;
// Audio-session states (command 22).
constexpr int32_t kSessionLost = 0;
constexpr int32_t kSessionActive = 1;
constexpr int32_t kSessionLowered = 2;
// Application run states (command 34).
constexpr int32_t kRunForeground = 0;
constexpr int32_t kRunBackground = 1;
constexpr int32_t kRunExpiring = 2;
// The recorder's capture-state bits the predicates read.
constexpr uint32_t kCaptureActiveBit = 0x80;
constexpr uint32_t kCaptureIdleBit = 0x400;

// ---- What the commands ask of their neighbours ----

// The recorder as the commands see it: whether it holds a capture, and the
// capture's state flags.
struct SRecorderState {
    bool exists = false;
    bool busy = false;
    uint32_t captureState = 0;
};
SRecorderState ReadRecorderState() {
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || !recorder->HasCapture()) return {};
    return {true, false, recorder->CaptureState()};
}
// Hands a command to the recorder: a pause (with bit value 2 of `a`, the
// end of the recording), an interruption's start (a = 1) or end (a = 0), or
// a start or resume. False when there is no recorder or it could not start.
bool RecorderCommand(int32_t command, int32_t a) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return false;
    switch (command) {
        case kPause:
            if ((a & 2) != 0)
                recorder->Stop(false);
            else
                recorder->Pause();
            return true;
        case kInterruption:
            recorder->OnInterruption(a == 1);
            return true;
        case kRecording:
            return recorder->Record();
        default:
            // A USB device's answer: this player records from ALSA devices only.
            return false;
    }
}
// Dropping the UI hold gives back the frame interval a held skip asked for
// and lets the frame rate be chosen again after the usual pause.
void DropUiHold(CPlayer& player) {
    player.EndSkipFrames();
    player.RechooseFrameRateLater();
}
// The resume operation: playback of the active list starts (or resumes) with
// the command's origin, forced start, bit 7 and platform mark.
bool ResumePlayback(CPlayer& player, uint32_t origin, bool forced, bool bit7, bool platform) {
    return playback::StartPlayback(player, origin, forced ? 1u : 0u, bit7 ? 1u : 0u,
                                   platform ? 1u : 0u);
}
// The button-sound option of the connection and controls settings.
bool ActionToneWanted(const CPlayer& player) { return player.RowValues().MediaButtonSignal; }
// Back out of the front window: the folder list goes one folder up, any
// other dialog closes.
void NavigateBack(CPlayer& player, IDialogWindow* folderDialog) {
    if (ui::FolderBrowserBack(folderDialog)) return;
    player.CloseFrontDialog();
}
// Nothing the player holds blocks the back step: its dialogs take their own
// back key before it reaches the command, and no other item of the player
// claims it.
bool HoldsBlockingItem() { return false; }
// Resetting the output stops its master, so the driver lets go of what it
// holds; the start that follows it waits the given delay, so the driver has
// let go before it starts again. Without an open output nothing is done.
const char kOutputRestartKey = 0;
void RestartOutputCall(const UserDataList&) {
    if (CPlayer* player = GetPlayer()) player->RestartOutput();
}
void OutputControl(CPlayer& player, bool reset, bool restart, int32_t delayMs) {
    if (dsp::OutputMaster() == nullptr) return;
    if (reset) {
        player.StopOutput(false);
        if (restart) player.PostCall(&RestartOutputCall, &kOutputRestartKey, {}, true, delayMs);
    } else if (restart) {
        player.RestartOutput();
    }
}
// The platform hid its keyboard: a shown entry ends as a closed keyboard
// commits it; false when none showed.
bool EndTextEntry(CPlayer& player) {
    if (!player.ScreensPart().Keyboard().visible) return false;
    player.CloseKeyboard();
    return true;
}
// A whole text (pasted or dictated) replaces the shown keyboard's text; false
// when no keyboard shows, so nothing hidden is changed.
bool DeliverText(CPlayer& player, const WString& text) {
    if (!player.ScreensPart().Keyboard().visible) return false;
    const std::u16string wide(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
    player.SetKeyboardText(wide.c_str());
    return true;
}
// A lowered session (another application speaks) ramps the output from
// where it stands down to the stored "AudioFocusVolume" level, and its end
// back to full level, over the output ramp the stops and the mute use. A
// ramp already running (a stop's fade) is left to finish.
void RampSessionGain(CPlayer& player, bool lowered) {
    sfx::ISubMix* output = dsp::EffectHost();
    if (output == nullptr) return;
    float level = 1.0f;
    {
        dsp::COutputLock lock;
        level = output->GetVolume();
    }
    player.StartVolumeFade(0, nullptr, 0, nullptr, level,
                           lowered ? player.Settings().AudioFocusVolume : 1.0f);
}
// The output device is opened again a second after a lost session came back
// while nothing played: the platform hands the device back only a while
// after it reports the session, and the main thread must not wait for it.
constexpr uint32_t kSessionReopenDelayMs = 1000;
const char kSessionReopenKey = 0;
void ReopenOutputCall(const UserDataList&) {
    if (CPlayer* player = GetPlayer()) player->ReopenOutputDevice(false);
}
void ReopenOutputAfterSession(CPlayer& player) {
    player.PostCall(&ReopenOutputCall, &kSessionReopenKey, {}, true, kSessionReopenDelayMs);
}
// The output plays to a network renderer or receiver, which a lost audio
// session of this machine leaves playing.
bool ExternalOutputInUse() {
    const CPlayer* player = GetPlayer();
    return player != nullptr && player->EngineOptions().networkOutput != nullptr;
}
// No settings row stores an option to hold the USB device through a lost
// session, so it is off: a lost session closes the USB device, as it should
// when another program takes the sound.
bool UsbHoldOption() { return false; }
// An interruption the platform reported has not ended yet.
bool InterruptionPending(const CPlayer& player) {
    return player.PlaybackPart().OutputControls().Interrupted();
}
// The charger options of the connection and controls settings.
void ChargingOptions(const CPlayer& player, bool& resumeOnCharge, bool& stopOnUnplug) {
    resumeOnCharge = player.RowValues().PowerAutoPlay;
    stopOnUnplug = player.RowValues().PowerAutoStop;
}
void NowPlayingWidget(bool show) { ui::ShowPlayingNowCard(show); }
// The current sound's position and length as its engine sound reports them;
// false without a sound or a known length.
bool ReadPlayback(const CPlayer& player, int64_t& positionMs, int64_t& durationMs) {
    ovix::sfx::ISound* sound = task_bodies::CurrentSoundObject(player);
    if (sound == nullptr) return false;
    ovix::sfx::SSoundPlaybackInfo info{};
    if (sound->GetPlaybackInfo(&info, sizeof info, false) != 0 || info.remainingMs < 0)
        return false;
    positionMs = info.positionMs;
    durationMs = info.positionMs + info.remainingMs;
    return true;
}
// The play position as a fraction of the track; 0 without a sound.
double PlayPositionValue(const CPlayer& player) {
    int64_t position = 0;
    int64_t duration = 0;
    if (!ReadPlayback(player, position, duration) || duration <= 0) return 0.0;
    return static_cast<double>(position) / static_cast<double>(duration);
}
// Network use follows the run state: coming back restores it; going into the
// background gives it up while the player rests idle and nothing plays.
void RunStateChanged(CPlayer& player, int32_t from, int32_t to) {
    if (from == kRunBackground && to == kRunForeground) {
        player.SetNetworkAvailable(true);
        // DSD over PCM needs its output as it was set up for it.
        if (player.IsDopSound(player.CurrentSound())) player.ReopenOutputDevice(false);
    } else if (to == kRunBackground && from != kRunBackground && player.Suspended() &&
               !player.IsPlaying()) {
        player.SetNetworkAvailable(false);
    }
}
// A USB device that left is forgotten by the platform that reported it; on
// Linux a USB DAC is one more ALSA card of the device list, which drops it
// by itself, and no platform reports one by descriptor and id: nothing here
// keeps one to forget.
void ForgetOutputDevice(int64_t deviceId) { (void)deviceId; }
// A list's groups are the sections its loaders made (the folders of a
// folder list), and the player steps through entries only, never by
// section: the move finds no group to go to and the command flashes its
// image.
bool MovePlayListGroup(bool next) {
    (void)next;
    return false;
}
// The play command a resuming link queues, with its flags and delay.
constexpr int32_t kResumeCommand = 1;
constexpr uint32_t kResumeFlags = 1;
constexpr int32_t kResumeDelayMs = 1;
// The list that holds every track, where a found track is played.
constexpr uint64_t kAllTracksListId = 5;

// The best-scoring library item of `kind` for the words (the first found
// among equal scores); 0 when none passes.
uint64_t BestSearchItem(CDb& db, int32_t kind, const std::vector<util::WString>& words,
                        size_t length) {
    uint64_t best = 0;
    int32_t bestScore = 0;
    auto consider = [&](uint64_t id, const util::WString& name) {
        const int32_t score = util::SearchScore(words, name);
        if (score > bestScore && util::SearchScorePasses(score, length)) {
            best = id;
            bestScore = score;
        }
    };
    auto wide = [](const auto& text) {
        util::WString out;
        out.assign(text.data(), text.size());
        return out;
    };
    switch (kind) {
        case util::kSearchKindGenre:
            for (const CDb::SCategoryProto* genre : *db.GetGenres())
                consider(genre->id, wide(genre->name));
            break;
        case util::kSearchKindArtist:
            for (const CDb::SArtistProto* artist : *db.GetArtists())
                consider(artist->guid, wide(artist->name));
            break;
        case util::kSearchKindAlbum:
            for (const CDb::SAlbumProto* album : *db.GetAlbums())
                consider(album->guid, wide(album->name));
            break;
        case util::kSearchKindTrack:
            for (const CDb::SMusicProto* track : *db.GetTrackDetailsList())
                consider(track->guid, util::WideFromUtf8(track->title.c_str()));
            break;
        default:
            break;
    }
    return best;
}

// The place of a track in a list, as its section and entry numbers.
bool TrackPlace(CPlayList& list, uint64_t trackId, CPlayerState::SListPosition& place) {
    int32_t group = 0;
    for (auto g = list.groups.begin(); g != list.groups.end(); ++g, ++group) {
        int32_t entry = 0;
        for (auto e = (*g)->entries.begin(); e != (*g)->entries.end(); ++e, ++entry) {
            if ((*e)->id != trackId) continue;
            place.group = group;
            place.entry = entry;
            return true;
        }
    }
    return false;
}

// ---- Steps ----

void Feedback(CPlayer& player, uint32_t flags) {
    if ((flags & kFlagNotPressed) != 0) return;
    if (ActionToneWanted(player) && (flags & kFlagRemoteButton) != 0)
        playback::PlayActionTone(player);
    player.HapticFeedback();
}

bool IsCaptureActive(const SRecorderState& recorder) {
    return !recorder.busy && (recorder.captureState & kCaptureActiveBit) != 0;
}
bool IsCaptureIdle(const SRecorderState& recorder) {
    return recorder.captureState == 0 || (recorder.captureState & kCaptureIdleBit) != 0;
}

// A replacing task of a type with its arguments after the body.
template <uint32_t Type, class Args>
void PostReplacing(CPlayerTasks& player, TaskBody body, const Args& args, uint32_t delayMs) {
    STaskPayload<Type>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<Type>(body, &payload);
    SetTaskArgs(payload, args);
    task->delay = delayMs;
    player.PostTaskReplace(task);
}

void Rewind(CPlayer& player, uint32_t flags) {
    DropUiHold(player);
    player.RewindCurrentSound();
    Feedback(player, flags);
}

void Pause(CPlayer& player, uint32_t flags, uint32_t origin, int32_t a) {
    const SRecorderState recorder = ReadRecorderState();
    if (recorder.exists && (IsCaptureActive(recorder) || !IsCaptureIdle(recorder))) {
        if (RecorderCommand(kPause, a)) Feedback(player, flags);
        return;
    }
    DropUiHold(player);
    if (player.StopPlayback(origin, a)) {
        Feedback(player, flags);
        return;
    }
    if ((a & 2) != 0 && std::fabs(PlayPositionValue(player)) > kPositionEpsilon)
        Rewind(player, flags);
}

void Skip(CPlayer& player, uint32_t flags, int32_t a, bool forward) {
    const int32_t step = player.Settings().FastSeekTime;
    if (a == 1 && step > 0) {
        player.PostSkip(forward ? step : -step, 0);
        player.RequestSkipFrames();
        Feedback(player, flags);
        return;
    }
    DropUiHold(player);
    // The release of a held skip ends it: its task reposts itself until the
    // sound refuses, which at a track's end would be the next track's start.
    player.EndSkip();
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "skip: end");
}

void LibraryRescan(CPlayer& player, int32_t a, int64_t b) {
    const auto delay = static_cast<uint32_t>(RescanDelayMs(a, player.IsPlaying()));
    if (b != 0 && b != -1 && b != -2) return;
    // The pass posts the library update of each source it switches, so that
    // the browser follows even when no refresh comes after it (b = -1).
    player.UpdateSourceAvailability(true);
    if (b == -1) return;
    if (b == 0) {
        ScheduleSourceRefreshBatch(false, 0, true, delay);
        return;
    }
    // The start's source paths: the sources that hold them, else all.
    int32_t scheduled = 0;
    if (CDb* db = GetPlayerDatabase()) {
        for (const std::string& path : player.StartValues().sourcePaths) {
            const uint64_t folder = db->FindFolderByPath(path);
            const uint32_t source = folder != 0 ? db->GetTopLevelFolderSource(folder) : 0;
            if (source == 0) continue;
            ScheduleSourceRefreshBatch(false, source, true, delay);
            ++scheduled;
        }
    }
    if (scheduled == 0) ScheduleSourceRefreshBatch(false, 0, true, delay);
}

void Proximity(CPlayer& player, int32_t a) {
    const bool hidden = player.InterfaceSuspended() || player.InBackground();
    if (!player.ProximityControl() || (hidden && !player.Settings().ProximityCtrlUI)) return;
    player.OnUserActivity();
    if (a == 1 && player.ProximityCoveredAt() == 0) {
        player.NoteProximityCovered(player.LastFrameTime());
        PostReplacing<kTaskProximityTimer>(player, BodyOf<&CPlayer::ProximityTimerTask>,
                                           SProximityArgs{kTogglePlay}, kProximityDelayMs);
        return;
    }
    if (a != 0 || player.ProximityCoveredAt() == 0) return;
    // Uncovered: a second cover within the second turns the toggle into a
    // next, a third into a previous.
    bool queued = false;
    {
        oxautil::EventQueue& queue = player.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        if (oxautil::EventObject* task = queue.find(kTaskProximityTimer)) {
            if (auto* payload = TaskPayload<STaskPayload<kTaskProximityTimer>>(task)) {
                SProximityArgs args{};
                std::memcpy(&args, payload->args, sizeof args);
                uint32_t delay = task->delay;
                if (args.command == kTogglePlay) {
                    args.command = kNextTrack;
                    delay = kProximityDelayMs;
                } else if (args.command == kNextTrack) {
                    args.command = kPreviousTrack;
                    delay = 0;
                }
                std::memcpy(payload->args, &args, sizeof args);
                queue.redelay(task, delay);
                queued = true;
            }
        }
    }
    if (!queued) player.EndProximityCover();
}

void UsbDevice(CPlayer& player, int32_t a, int64_t b) {
    if (a == -1) {
        ForgetOutputDevice(b);
    } else {
        player.CorePart().DeviceDescriptor().Keep(a);
    }
    RecorderCommand(kUsbDevice, a);
    if (a != -1) platform::PostUiMessage("HW_CLOSE_USB_FD", std::to_string(a).c_str());
}

void AudioSession(CPlayer& player, uint32_t origin, int32_t a) {
    const int32_t previous = player.AudioSession().state;
    if (ReadRecorderState().exists || a == previous) return;
    if (a != kSessionLost && a != kSessionActive && a != kSessionLowered) return;
    if (a == kSessionActive) {
        // The mark is read before the store clears it.
        const bool resume = player.AudioSession().resumePlaying;
        player.SetAudioSessionState(kSessionActive, previous == kSessionLost);
        if (previous == kSessionLowered) {
            RampSessionGain(player, false);
            return;
        }
        if (!player.IsPlaying()) ReopenOutputAfterSession(player);
        if (resume && !InterruptionPending(player))
            ResumePlayback(player, origin, false, false, false);
        return;
    }
    if (a == kSessionLowered && !ExternalOutputInUse()) {
        player.SetAudioSessionState(kSessionLowered, false);
        if (!player.Muted()) RampSessionGain(player, true);
        return;
    }
    // Lost (or lowered while an external output plays): playback stops.
    player.SetAudioSessionState(kSessionLost, true);
    player.StopPlayback(origin, 0);
    if (!UsbHoldOption()) player.CloseUsbDevice();
}

void Interruption(CPlayer& player, uint32_t origin, int32_t a) {
    const bool recording = ReadRecorderState().exists;
    // Kept while it lasts: a route that comes meanwhile does not start playback.
    player.PlaybackPart().OutputControls().NoteInterruption(a);
    if (a == 1 || a == 2) {
        if (recording) {
            // Either kind of beginning ends the file; the end starts the next.
            RecorderCommand(kInterruption, 1);
        } else {
            // A second report of the same interruption keeps what the first found.
            player.NoteInterruptionBegan(player.IsPlaying());
            player.StopPlayback(kFlagInterruption, 0);
        }
        return;
    }
    if (a != 0) return;
    const bool resume = player.TakeResumeAfterInterruption();
    const CRecorder* recorder = CRecorder::Instance();
    if (recording || (recorder != nullptr && recorder->WasInterrupted()))
        RecorderCommand(kInterruption, a);
    else if (resume)
        ResumePlayback(player, origin, false, false, false);
}

void RunState(CPlayer& player, int32_t a) {
    const int32_t previous = player.AppRunState();
    int32_t state = a;
    if (state == kRunExpiring) {
        player.StartBackgroundKeepAlive();
        state = kRunBackground;
    }
    if (state != kRunForeground && state != kRunBackground) return;
    player.SetAppRunState(state);
    RunStateChanged(player, previous, state);
}

void TextDelivered(CPlayer& player, uint32_t flags, int32_t a, int64_t b) {
    // The text lives in the caller's memory: it is read only while the
    // caller waits (a synchronous command), never from a queued copy of the
    // pointer, and never past the length given.
    if (a <= 0 || b == 0 || (flags & kCommandAtOnce) == 0) return;
    WString text;
    util::Utf8AppendToWide(text, reinterpret_cast<const char*>(static_cast<intptr_t>(b)),
                           static_cast<size_t>(a));
    if (DeliverText(player, text)) player.OnUserActivity();
}

}  // namespace

// A "search-play://" link: resumes, or plays the library list whose name
// best matches the link's words (the core's open of a URL hands it over).
void PlaySearchLink(CPlayer& player, const std::string& text) {
    const util::SSearchLink link = util::ParseSearchLink(text);
    oxalcp::CLog* log = util::GetLogger();
    if (link.action == util::SSearchLink::kResume) {
        if (log != nullptr) log->information("MP", "search-play: resume");
        player.PostCommand(kResumeCommand, kResumeFlags, 0, 0, kResumeDelayMs);
        return;
    }
    if (link.action != util::SSearchLink::kSearch) return;
    const std::vector<util::WString> words = util::SearchWords(link.words);
    const size_t length = util::SearchWordsLength(words);
    CDb* db = GetPlayerDatabase();
    if (length == 0 || db == nullptr) return;
    for (const int32_t kind : util::SearchRounds(link.kind)) {
        const uint64_t id = BestSearchItem(*db, kind, words, length);
        if (id == 0) continue;
        if (log != nullptr)
            log->information("MP", "search-play: list kind %d item %lld", kind,
                             static_cast<long long>(id));
        CPlayList* loaded = nullptr;
        if (kind != util::kSearchKindTrack) {
            player.PlayListEntry(player.FindOrLoadPlayList(kind, id, &loaded), nullptr);
            return;
        }
        CPlayList* list = player.FindOrLoadPlayList(kind, kAllTracksListId, &loaded);
        CPlayerState::SListPosition place;
        if (list != nullptr && TrackPlace(*list, id, place)) player.PlayListEntry(list, &place);
        return;
    }
    if (log != nullptr)
        log->information("MP", "search-play: no list of kind %d matches", link.kind);
}

void Dispatch(CPlayer& player, int32_t id, uint32_t flags, int32_t a, int64_t b) {
    const uint32_t origin = CommandOrigin(flags);
    switch (id) {
        case kPause:
            Pause(player, flags, origin, a);
            return;
        case kPlay:
            if (ResumePlayback(player, origin, a == 1, (flags & kFlagResumeBit7) != 0,
                               (flags & 0x60) != 0))
                Feedback(player, flags);
            return;
        case kNextTrack:
        case kPreviousTrack:
            DropUiHold(player);
            if (id == kNextTrack)
                player.NextTrack();
            else
                player.PreviousTrack((a & 1) != 0);
            Feedback(player, flags);
            return;
        case kMute: {
            const bool on = a == -1 ? !player.Muted() : a != 0;
            player.SetMute(on, b != 0);
            return;
        }
        case kBrowserBack:
            player.BrowserBack();
            return;
        case kSnapPage:
            ui::SnapMainScreenPage(&player);
            return;
        case kUsbOutput: {
            const bool wish = a != 0;
            if (!player.PlaybackPart().OutputControls().WishUsbOutput(wish)) return;
            player.PostOpenUsbDevice(0, false);
            return;
        }
        case kBackNavigation:
            if (player.InterfaceSuspended() || HoldsBlockingItem()) return;
            NavigateBack(player, player.FindFolderListDialog());
            return;
        case kOutputControl:
            OutputControl(player, (a & 1) != 0, (a & 2) != 0,
                          (a & 3) == 3 ? kOutputRestartDelayMs : 0);
            return;
        case kMediaServicesReset:
            if (!ReadRecorderState().exists) player.PostOpenUsbDevice(0, a == 1);
            return;
        case kSystemVolume: {
            if (!player.InterfaceSuspended() && !player.InBackground() &&
                player.TakeVolumeWidgetTurn())
                player.ShowGainControl(false);
            player.SetVolumePercent(VolumePercent(a), true, (b & 2) != 0, (b & 1) != 0);
            return;
        }
        case kKeyboardClosed:
            if (EndTextEntry(player)) player.OnUserActivity();
            return;
        case kTypedCharacter:
            // The shown entry takes it, else the library's lookup and the
            // hotkeys do.
            if (player.OnKeyboardChar(a))
                player.OnUserActivity();
            else if (b != 0)
                player.PostCommand(kHardwareKey, kCommandPlatform | kCommandAtOnce,
                                   static_cast<int32_t>(b), 0, 0);
            return;
        case kTextDelivered:
            TextDelivered(player, flags, a, b);
            return;
        case kBackspace:
            if (a >= 0) return;
            // With no entry, or an empty one, the key goes to the key handling.
            if (player.ScreensPart().Keyboard().visible &&
                !player.ScreensPart().Keyboard().text.empty())
                player.KeyboardBackspace();
            else
                player.HandleHardwareKey(8);
            player.OnUserActivity();
            return;
        case kGlobalSearch:
            player.ShowGlobalSearch(false);
            return;
        case kRewind:
            Rewind(player, flags);
            return;
        case kSkipForward:
        case kSkipBackward:
            Skip(player, flags, a, id == kSkipForward);
            return;
        case kAudioRoute:
            player.OnAudioRouteChange(static_cast<uint32_t>(a), static_cast<int32_t>(b), false);
            return;
        case kAudioSession:
            AudioSession(player, origin, a);
            return;
        case kInterruption:
            Interruption(player, origin, a);
            return;
        case kEngineRestart:
            player.PostEngineRestart(a == 1, static_cast<uint8_t>(b == 1 ? 1 : 0));
            return;
        case kProximity:
            Proximity(player, a);
            return;
        case kPlatformFeature:
            if (a >= 0 && a < 31 && (b == 0 || b == 1))
                util::SetPlatformFeature(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            return;
        case kOpenSettings:
            if (player.InterfaceVisibility() == frame::kUiVisible) {
                oxautil::EventObject* task =
                    MakeTaskOf<kTaskOpenSettings>(BodyOf<&CPlayer::OpenSettingsTask>);
                player.PostTaskReplace(task);
            }
            return;
        case kCharging: {
            bool resumeOnCharge = false;
            bool stopOnUnplug = false;
            ChargingOptions(player, resumeOnCharge, stopOnUnplug);
            player.NotePowerReport(a);
            if (a == 1 && resumeOnCharge && player.RunTime() > kChargeResumeAfterMs)
                ResumePlayback(player, origin, false, false, false);
            else if (a == 0 && stopOnUnplug)
                player.StopPlayback(origin, 0);
            player.PostWakeLockUpdate();
            return;
        }
        case kNowPlayingWidget:
            if (a == 0 || !player.InterfaceSuspended()) NowPlayingWidget(a != 0);
            return;
        case kSeek:
            player.SeekToMs(b, true);
            return;
        case kLibraryRescan:
            LibraryRescan(player, a, b);
            return;
        case kRateTrack: {
            const int64_t track = player.GetCurrentTrackId();
            // Tells the platform too.
            player.SetTrackRating(static_cast<uint64_t>(track), a, true);
            return;
        }
        case kRunState:
            RunState(player, a);
            return;
        case kReachability:
            player.PostWifiState(a == 1 ? 1 : 0, true, kReachabilityDelayMs);
            return;
        case kUsbDevice:
            UsbDevice(player, a, b);
            return;
        case kLoopButton:
            // The button's own cycle, so that with the A-B loop type its
            // presses set the loop's ends.
            player.CycleLoopMode(a != 0);
            return;
        case kPlayListGroup:
            if (!MovePlayListGroup(a == 0) && !player.InterfaceSuspended()) {
                player.PostAlbumArtRefresh();
                player.PostToast(
                    0, a == 0 ? "button_flat_next_group_on.png" : "button_flat_prev_group_on.png");
            }
            Feedback(player, flags);
            return;
        case kHardwareKey:
            player.HandleHardwareKey(a);
            player.OnUserActivity();
            return;
        case kRecording:
            if (RecorderCommand(kRecording, a))
                Feedback(player, flags);
            else
                player.StopPlayback(origin, 0);
            return;
        default:
            // 28 is accepted and ignored; 35 and ids above 41 do nothing.
            return;
    }
}

}  // namespace commands

}  // namespace ovix::mp
