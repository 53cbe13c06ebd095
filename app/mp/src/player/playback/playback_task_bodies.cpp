// The task bodies that finish on the main thread the steps of playback and
// of the audio engine that other threads or delayed requests start: the
// result of an asynchronous source open and its retry, skipping while a seek
// key is held, the engine restart, the USB output reopen, resuming from
// suspension, the background keep-alive check ("APP_TERMINATE_CHECK"), the
// screen wake lock ("UI_WAKE_LOCK"), the volume and equaliser sliders'
// changes, and the release of a sound the engine still held. The core posts
// them (core/player_posts.cpp) and its queue runs them; what they need of the
// host and the screens above the playback they ask through its ports.
//
// Every body first checks that the node's type and payload size are its own.
// Main thread, under the global player lock.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "db/db.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "oxalib/file.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/task_body_helpers.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/next_sound.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/state/player_state.h"
#include "player/tasks/playback_task_args.h"
#include "player/tasks/stream_record.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

using task_bodies::ReadArgs;
using task_bodies::WriteArgs;

// Delays of the bodies' own posts.
constexpr uint32_t kRetryAsStreamDelayMs = 5000;
constexpr int32_t kSkipRepeatMs = 100;
constexpr uint32_t kKeepAliveCheckMs = 60000;
// A sound opened within this long of the start or of the last faded start
// plays at once.
constexpr int64_t kEarlyStartMs = 60000;
// Seek units and origins of the engine's sounds.
constexpr uint32_t kSeekUnitMs = 0;
constexpr uint32_t kSeekFromCurrent = 2;
// The USB output kind.
constexpr int32_t kOutputKindUsb = 17;
// Settings-dirty bit of the gain row ("SETTING__GAIN").
constexpr uint32_t kGainRowBit = 13;

// The arguments after the owned members or the body.
struct SSkipStepArgs {  // 55
    int32_t stepMs;
};
struct SForceArgs {  // 60
    int32_t force;
};
struct SKeepAliveArgs {  // 67
    int32_t periodMs;
};

// The engine sound of a handle; null for 0 or a stale handle.
ovix::sfx::ISound* CurrentSoundObject(uint32_t handle) {
    return handle != 0 ? sfx::mini::System::Instance().SoundFromHandle(handle) : nullptr;
}
// Whether a load is pending under exactly this name: a newer request wins.
bool IsPendingLoad(const CPlayerPlayback& player, const std::string& name) {
    return player.PlayState().PendingOpen() != 0 && player.PendingLoadName() == name;
}
// The value of a key of the opened source's record, or "".
std::string OpenedValue(const std::map<std::string, std::string>* values, const char* key) {
    if (values == nullptr) return {};
    const auto it = values->find(key);
    return it != values->end() ? it->second : std::string();
}
// Makes the sound of a file the background open handed over and plays it:
// alone (a URL the user opened) or as the current entry of the active list
// (a stream or share entry the list started). False when the engine made no
// sound of it.
bool PlayOpenedSound(CPlayerPlayback& player, ovix::IFile* file, const std::string& url,
                     const std::string& mime, bool stream, bool standalone, bool play,
                     const std::pair<int64_t, int64_t>& resume) {
    const uint32_t sound =
        player.CreateSoundObject(url.c_str(), file, stream ? "SRC<url>" : "SRC<file>", true,
                                 &resume, mime.empty() ? nullptr : mime.c_str(), 0);
    if (sound == 0 || sound == sfx::mini::kNoHandle) return false;
    if (standalone || player.PlaybackPorts().PlayerLists().ActiveList() == nullptr) {
        player.OpenAndPlay(url.c_str(), sound, false, nullptr, play, nullptr);
        return true;
    }
    player.ChangeTrack(0, sound, nullptr);
    if (play) player.Play(0);
    return true;
}
// The list whose start waited for a background open that failed: it is
// asked to go on once the retry delay passed.
uint64_t RetryListId(const CPlayerLists& player, bool standalone) {
    return !standalone && player.ActiveList() != nullptr ? player.ActiveList()->id : 0;
}
uint64_t ActiveListId(const CPlayerLists& player) {
    return player.ActiveList() != nullptr ? player.ActiveList()->id : 0;
}
// The background task processor again after the engine came back (a
// second start of a running one does nothing).
void StartTaskProcessor() {
    if (CTaskProcessor* processor = online::GetTaskProcessor()) processor->Start();
}
// The open driver hears whether anyone is looking: it renders further ahead
// while the interface is away. A driver without the control ignores it.
void SendOutputHidden(bool hidden) {
    sfx::SMasterMixStatus status{};
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.driver == nullptr)
        return;
    uint32_t value = hidden ? 1 : 0;
    uint32_t length = sizeof value;
    status.driver->Control(sfx::kDriverControlRenderAhead, &value, &length);
}

}  // namespace

void CPlayerPlayback::SourceOpenedTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskSourceOpened>>(task);
    if (payload == nullptr) return;
    if (PlaybackPorts().PlayerLists().DeferredDbUpdates() != 0)
        PlaybackPorts().PostDbUpdated(-1, false, false, false);
    const auto args = ReadArgs<kTaskSourceOpened, SSourceOpenedArgs>(payload);
    if (args.preload != 0) {
        // The next entry's preload: it never touches the pending load.
        if (payload->name == nullptr) return;
        ovix::IRefCounted* source = std::exchange(payload->source, nullptr);
        auto* file = dynamic_cast<ovix::IFile*>(source);
        if (file == nullptr && source != nullptr) source->Release();
        const std::pair<int64_t, int64_t> resume{
            std::strtoll(OpenedValue(payload->values, "resume-progress").c_str(), nullptr, 10),
            std::strtoll(OpenedValue(payload->values, "resume-position").c_str(), nullptr, 10)};
        // The switch to it from this sound takes a refusal as given.
        if (file == nullptr && OpenedValue(payload->values, "refused") == "1")
            PlaybackPart().NotePreloadRefused(*payload->name);
        playback::FinishBackgroundPreload(*this, *payload->name, file,
                                          OpenedValue(payload->values, "mime"), resume);
        return;
    }
    // A newer request wins: an older result is dropped.
    if (payload->name == nullptr || !IsPendingLoad(*this, *payload->name)) return;
    // The pending load is the loading state: clearing it ends the loading.
    PlaybackPorts().PlayerLists().ClearPendingLoad();
    const bool standalone = args.standalone != 0;
    const std::string loaded = *payload->name;
    if (payload->source != nullptr) {
        // Only a file object is ever handed over; anything else is let go.
        ovix::IRefCounted* source = std::exchange(payload->source, nullptr);
        auto* file = dynamic_cast<ovix::IFile*>(source);
        if (file == nullptr) source->Release();
        std::string url = OpenedValue(payload->values, "url");
        if (url.empty()) url = *payload->name;
        // A stop while the source opened outweighs the request's own play.
        const bool play = PlaybackPart().PendingLoad().TakePlay(args.play != 0);
        // Where a list's entry was left, when the load resumes it.
        const std::pair<int64_t, int64_t> resume{
            std::strtoll(OpenedValue(payload->values, "resume-progress").c_str(), nullptr, 10),
            std::strtoll(OpenedValue(payload->values, "resume-position").c_str(), nullptr, 10)};
        const bool stream = OpenedValue(payload->values, "stream") == "1";
        if (file != nullptr &&
            PlayOpenedSound(*this, file, url, OpenedValue(payload->values, "mime"), stream,
                            standalone, play, resume)) {
            if (!PlayState().IsPlaying()) CheckOutputRate(false);
            // What the station tells of its song comes once it plays.
            if (stream) playback::PostStreamInfoFetch(*this, 0);
            return;
        }
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "play: \"%s\" opened but holds no audio the engine plays",
                         url.c_str());
    }
    if (args.retryAsStream != 0) {
        STaskPayload<kTaskSourceRetry>* retry = nullptr;
        oxautil::EventObject* next =
            MakeTaskOf<kTaskSourceRetry>(BodyOf<&CPlayerPlayback::SourceRetryTask>, &retry);
        retry->url = std::exchange(payload->name, nullptr);
        retry->record = std::exchange(payload->record, nullptr);
        WriteArgs(retry,
                  SSourceRetryArgs{RetryListId(PlaybackPorts().PlayerLists(), standalone), 0});
        next->delay = kRetryAsStreamDelayMs;
        PlaybackPorts().PostTaskReplace(next);
    }
    // What the server said of a failed open goes into the notice.
    const int why = std::atoi(OpenedValue(payload->values, "why").c_str());
    PlaybackPorts().PlayerLists().UpdateLoadNotice(args.retryAsStream != 0,
                                                   static_cast<util::EOpenFailure>(why));
    // A control point that gave the URI hears of it as well, once no retry
    // follows.
    if (args.retryAsStream == 0) NoteRendererOpenFailed(nullptr, loaded);
}

void CPlayerPlayback::SourceRetryTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskSourceRetry>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskSourceRetry, SSourceRetryArgs>(payload);
    if (args.cancelled == 0 && args.listId != 0 &&
        args.listId == ActiveListId(PlaybackPorts().PlayerLists())) {
        ChangeTrack(0, 0, nullptr);
        PlaybackPorts().PlayerLists().UpdateLoadNotice(true);
        return;
    }
    if (args.cancelled == 0 && args.listId == 0 && payload->url != nullptr &&
        payload->record != nullptr) {
        // Asked again as a network stream; the entry record stays with this
        // task (a load request carries no entry).
        PlaybackPorts().PlayerLists().PostSourceLoad(payload->url->c_str(), "SRC<url>", false,
                                                     PlayState().PlayWhenLoaded(), 0, 0, nullptr);
        return;
    }
    PlaybackPorts().PlayerLists().UpdateLoadNotice(false);
}

void CPlayerPlayback::SkipTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSkip>>(task);
    if (payload == nullptr) return;
    ovix::sfx::ISound* sound = CurrentSoundObject(PlayState().CurrentSound());
    if (sound == nullptr) return;
    const auto args = ReadArgs<kTaskSkip, SSkipStepArgs>(payload);
    if (sound->Seek(kSeekUnitMs, kSeekFromCurrent, args.stepMs) != 0) {
        // The sound refused (its end, or a live stream): the skip ends.
        PlaybackPorts().EndSkip();
        return;
    }
    // Paused, no frame refreshes the position: the seek step's refresh
    // shows and tells each place the skip reaches.
    if (!PlayState().IsPlaying()) PlaybackPart().RequestSeek(-1, false);
    // The position slider has no motion of its own to stop: it is set to
    // the sound's position at each refresh, which the seek above brings.
    PlaybackPorts().PostSkip(args.stepMs, kSkipRepeatMs);
}

void CPlayerPlayback::EngineRestartTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskEngineRestart>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskEngineRestart, SRestartArgs>(payload);
    if (!PlaybackPorts().PlayerLists().IsIdleForRestart()) {
        PlaybackPorts().PostEngineRestart(false, args.value);
        return;
    }
    const uint64_t state = playback::StopEngineForRestart(*this, 1);
    const bool wasPlaying = (state & 1) != 0;
    playback::ReleaseEngine(*this);
    if (StartEngine(false, 0) != 0) return;
    if ((state & 0x100) != 0) PlaybackPorts().PlayerDsp().GetNormalizer(0);
    if ((state & 0x200) != 0) PlaybackPorts().PlayerDsp().GetBpmAnalyzer(1);
    StartTaskProcessor();
    playback::ReapplyEngineSettings(*this);
    ChangeTrack(0, 0, nullptr);
    float fraction = 0.0f;
    const auto bits = static_cast<uint32_t>(state >> 32);
    std::memcpy(&fraction, &bits, sizeof fraction);
    // The reopened track goes on where it stood: the pending seek is the one
    // the seek step takes.
    PlaybackPart().RequestSeek(
        static_cast<int32_t>(std::lround(static_cast<double>(fraction) * 10000.0)), false);
    playback::ApplyPendingSeek(*this);
    if (!PlaybackPorts().InterfaceSuspended())
        PlaybackPorts().PlayerLists().SetUiSuspended(false, -1);
    if (wasPlaying) {
        PlaybackPorts().OnResumeFromSuspend();
        PlaybackPorts().QueueCommand(kCommandPlay, 0, 0);
    }
}

void CPlayerPlayback::OpenUsbDeviceTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskOpenUsbDevice>>(task);
    if (payload == nullptr) return;
    const bool force = ReadArgs<kTaskOpenUsbDevice, SForceArgs>(payload).force != 0;
    if (!ReopenOutputDevice(force)) return;
    CheckOutputRate(force);
    if (PlayState().OutputKind() == kOutputKindUsb &&
        PlaybackPart().OutputControls().UsbOutputWished() && PlaybackPorts().Suspended() &&
        !PlayState().IsPlaying())
        PlaybackPorts().PostTask(MakeTaskOf<kTaskResume>(BodyOf<&CPlayerPlayback::ResumeTask>));
}

void CPlayerPlayback::ResumeTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskResume>>(task) == nullptr) return;
    PlaybackPorts().OnResumeFromSuspend();
}

void CPlayerPlayback::TerminateCheckTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskTerminateCheck>>(task) == nullptr) return;
    uint32_t mask = 0;
    if (PlaybackPorts().PlayerLists().HasBackgroundWork(mask)) {
        if (mask != 0) {
            STaskPayload<kTaskTerminateCheck>* again = nullptr;
            oxautil::EventObject* next = MakeTaskOf<kTaskTerminateCheck>(
                BodyOf<&CPlayerPlayback::TerminateCheckTask>, &again);
            WriteArgs(again, SKeepAliveArgs{static_cast<int32_t>(kKeepAliveCheckMs)});
            next->delay = kKeepAliveCheckMs;
            PlaybackPorts().PostTaskReplace(next);
        }
        UpdateNowPlayingInfo();
    } else {
        if (PlaybackPorts().AppRunState() == 2) PlaybackPorts().SetAppRunState(1);
        if (PlaybackPorts().HoldsKeepAlive()) PlaybackPorts().ReleaseBackgroundKeepAlive();
    }
    PlaybackPorts().PostPlatformMessage("APP_TERMINATE_CHECK", false);
}

void CPlayerPlayback::SoundReleaseTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskSoundRelease>>(task);
    if (payload == nullptr) return;
    // The engine sound goes with the holder's last reference.
    if (ovix::IRefCounted* holder = std::exchange(payload->reference, nullptr)) holder->Release();
}

void CPlayerPlayback::AlbumArtRefreshTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskAlbumArtRefresh>>(task) == nullptr) return;
    PlaybackPorts().RefreshAlbumArtItem();
}

void CPlayerPlayback::OutputUiStateTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskOutputUiState>>(task);
    if (payload == nullptr) return;
    uint8_t hidden = 0;
    std::memcpy(&hidden, payload->args, sizeof hidden);
    SendOutputHidden(hidden != 0);
}

void CPlayerPlayback::WakeLockTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskWakeLock>>(task) == nullptr) return;
    // The live options, not the stored row: a switch must count before the
    // next save writes it.
    const bool wanted = PlaybackPorts().WantsScreenAwake();
    if (!PlaybackPart().Steps().NoteWakeLock(wanted)) return;
    platform::PostUiMessage("UI_WAKE_LOCK", wanted ? "1" : "0");
}

void CPlayerPlayback::VolumeChangeTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskVolumeChange>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskVolumeChange, SVolumeArgs>(payload);
    PlaybackPorts().PlayerDsp().SetVolumePercent(args.percent, args.fromPlatform != 0, true, true);
    if (!platform::HasVolumeControl()) PlaybackPorts().SetDirtyFlag(kGainRowBit);
}

void CPlayerPlayback::EqBandGainTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskEqBandGain>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskEqBandGain, SBandGainArgs>(payload);
    SetEqBandGain(args.band, args.gainDb);
}

void CPlayerPlayback::LoadAgainTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskLoadAgain>>(task);
    if (payload == nullptr || payload->url == nullptr) return;
    const auto args = ReadArgs<kTaskLoadAgain, lists::SLoadAgainArgs>(payload);
    // The list's entry is the same load: a stop that came to it holds, for
    // the play and for the state the load is in (stopped, not on its way to
    // a play: the own renderer says STOPPED until the next play).
    const bool stopped = PlaybackPart().PendingLoad().Stopped();
    const bool play = args.playWhenLoaded != 0 && !stopped;
    PlaybackPorts().PlayerLists().PostSourceLoad(payload->url->c_str(), args.sourceKey,
                                                 args.standalone != 0, play, args.resumeProgress,
                                                 args.resumePosition, nullptr);
    if (stopped) PlaybackPart().PendingLoad().Stop();
}

void CPlayerPlayback::StreamInfoTask(oxautil::EventObject* task) {
    // The record is the task processor's fetch; the task's release frees it,
    // so the player keeps nothing of it but what it copies.
    auto* payload = TaskPayload<STaskPayload<kTaskStreamInfo>>(task);
    if (payload == nullptr) return;
    // A record fetched for the track before is not this one's.
    auto* record = dynamic_cast<SStreamRecord*>(payload->record);
    if (record == nullptr || record->trackId != PlaybackPorts().PlayerLists().GetCurrentTrackId())
        return;
    if (!PlayState().IsPlaying()) {
        PlaybackPart().Texts().KeepEarlyStreamInfo(std::make_unique<SStreamRecord>(*record));
        return;
    }
    playback::OnStreamInfo(*this, record);
}

}  // namespace ovix::mp
