// The per-frame playback update: the engine threads' reports turned into
// main-thread reactions, a pending skip, the playback timers and the ramps;
// and the two reactions themselves, the start and the end of the current
// sound (which decides what plays next), with the walk to the next entry.
#include <algorithm>
#include <memory>

#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/crossfade_steps.h"
#include "player/playback/level_ramps.h"
#include "player/playback/next_sound.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/playback_rules.h"
#include "player/playback/station_info.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/screen_calls.h"
#include "player/ports/ui_hosts.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/net_state_job.h"
#include "player/tasks/stream_record.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "services/lost_servers.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using namespace frame;
using ovix::sfx::ISound;

constexpr int32_t kPositionTickMs = 50;
constexpr float kCountedFraction = 0.9f;
constexpr int32_t kStreamRetryMs = 3000;
// A track that stops more than this short of its length did not reach its end.
constexpr int64_t kEarlyEndMs = 1000;
// The output past the list's end that its stages' hold fits in, with room.
constexpr uint64_t kListEndHoldMs = 100;
constexpr const char* kNoNextIcon = "button_flat_next_on.png";
constexpr int32_t kNoNextToast = 0;

// No source this player opens keeps flags for one play: the URL file's state lives and ends
// with its file, and the radio directories' stations are plain URL entries, so there is
// nothing to clear when a play stops.
void ClearSourcePlayFlags() {}

// Tells the file output whether the play has ended for good: its stop then
// keeps only the output's latency of the silence after the last sound,
// however late the stop comes. The output's latency, 0 when none is open.
uint32_t TellPlayEnded(sfx::IMasterMix* master, bool ended) {
    sfx::SMasterMixStatus status{};
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.driver == nullptr)
        return 0;
    uint32_t flag = ended ? 1u : 0u, length = sizeof flag;
    status.driver->Control(sfx::kDriverControlEndedPlay, &flag, &length);
    return status.driverInfo != nullptr ? status.driverInfo->latencyMs : 0u;
}

// Whether the entry's network source is out of reach: the network-state
// check then looks again instead of the walk trying the rest of the list.
// The network counts as the sources' survey counts it: a player resting
// with the network given up still reaches its shares.
bool UnreachableNetworkSource(CPlayerPlayback& player, const PLEntry& entry) {
    return IsNetworkSourceUnreachable(entry.FullPath(),
                                      player.PlaybackPorts().IsNetworkUpForSources());
}

rules::SLoopFacts LoopFacts(const CPlayerPlayback& p) {
    rules::SLoopFacts f;
    f.loopOn = p.PlaybackPorts().Settings().PbMode;
    f.mode = p.PlaybackPorts().Settings().PbModeType;
    f.hasList = p.PlaybackPorts().PlayerLists().ActiveList() != nullptr;
    if (f.hasList) {
        f.listKind = p.PlaybackPorts().PlayerLists().ActiveList()->type;
        f.entryCount = p.PlaybackPorts().PlayerLists().ActiveList()->GetEntryCount();
    }
    return f;
}

// The track info bar alternates a cut second line on the position beat, and
// goes back to the first form once nothing plays.
void UpdateTrackInfoBar(const CPlayerPlayback& player) {
    if (player.PlaybackPorts().InterfaceSuspended()) return;
    ui::UpdateTrackInfoBar();
}

bool IsQueue(const CPlayList* list) {
    return list != nullptr && list->type == kListQueue && list->dynamicQueue != 0;
}

// What the end of the current track finds, which decides what follows it.
rules::SEndFacts EndFacts(const CPlayerPlayback& p) {
    CPlayList* list = p.PlaybackPorts().PlayerLists().ActiveList();
    const bool renderer = list != nullptr && list->type == kListRenderer;
    rules::SEndFacts facts;
    // A track that ends while a stop fades it out ends the play as the stop
    // would: the fade's end stops (and rewinds) this track.
    facts.stoppedByUser = p.PlaybackPart().Marks().stopReason != 0 || playback::StopFadeRunning(p);
    facts.explicitNext = p.PlaybackPart().Preload().explicitNext;
    facts.repeat = playback::RepeatsThisTrack(p);
    // A stream without a length ends only when its server dropped it: it is
    // asked for again. The own renderer's URI does too, unless a control
    // point gave a next URI to follow it, or its metadata named a finite
    // track (a server that sends it without a length): that ends as a track.
    facts.streamEnded =
        (p.PlaybackPart().TimeTexts().unknownLength || p.IsStreamSource()) &&
        (!renderer || (list->GetNext(list->position, kPlaybackOrder).entry == nullptr &&
                       (p.PlayState().CurrentEntry() == nullptr ||
                        !RendererEntryIsTrack(*p.PlayState().CurrentEntry()))));
    facts.hold = playback::HoldsOnThisTrack(p);
    facts.captureRuns = util::IsCaptureRunning();
    return facts;
}

// A stall's loading notice goes: the notice line empties and the progress
// notice hides.
void HideStallNotice(CPlayerPlayback& player) {
    player.PlaybackPart().Notice().Clear();
    const SEventArg hidden{kEventArgInt, 0};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PROGRESS_NOTICE", &hidden);
}

}  // namespace

bool playback::RepeatsThisTrack(const CPlayerPlayback& player) {
    return rules::RepeatsTrack(LoopFacts(player));
}

bool playback::HoldsOnThisTrack(const CPlayerPlayback& player) {
    return rules::HoldsTrack(LoopFacts(player));
}

void CPlayerPlayback::UpdatePlayback() {
    // The reports are taken in one snapshot, cleared before any reaction
    // runs: a report made meanwhile waits for the next frame, and the
    // reports of one snapshot run in the order stopped, rewound, started,
    // next started, so the old sound's stop and the next sound's start of a
    // switch are never seen the other way round (four separate flags, read
    // one after the other, could take a start made after the stop's read and
    // leave the stop for the next frame).
    const uint32_t reports = PlaybackPart().EngineCells().TakePending();
    // A range's end that played on comes before any stop: a stop reported
    // with it is of the next track, or of the sound the end left.
    if ((reports & playback::PendingBit(playback::kPendingPlayedOn)) != 0)
        playback::OnRangePlayedOn(*this);
    if ((reports & playback::PendingBit(playback::kPendingStopped)) != 0) OnPlaybackStopped();
    if ((reports & playback::PendingBit(playback::kPendingRewound)) != 0) {
        SeekToFraction(-1, false, true);
        PlaybackPart().Position().played = 0.0f;
        PostAlbumArtRefresh();
        PlaybackPorts().SetDirtyFlag(kPlaybackStateBit);
    }
    if ((reports & (playback::PendingBit(playback::kPendingStarted) |
                    playback::PendingBit(playback::kPendingNextStarted))) != 0)
        OnPlaybackStarted();
    // A dropped stream asked for again that gave no sound to play (its server
    // refused it or stayed away): the reconnection is over.
    if (PlaybackPart().Reconnect().Running() && !PlaybackPart().Reconnect().Armed() &&
        PlayState().PendingOpen() == 0) {
        ISound* sound = GetCurrentSoundSlot();
        if (sound == nullptr || (sound->GetPlayState() & ovix::sfx::kPlayStatePlaying) == 0)
            playback::EndStreamReconnect(*this);
    }

    if (PlaybackPart().Search().SkipPending()) {
        if (playback::PlayNextEntry(*this, false)) {
            Play(0);
        } else if (PlayState().IsPlaying() || PlayState().PlayWhenLoaded()) {
            StopSoundState(true);
            RewindCurrentSound();
        }
        PlaybackPart().Search().SetSkipPending(false);
    }

    if (PlaybackPorts().TakeDueTimer(kSleepTimer)) playback::OnSleepTimerExpired(*this);
    if (PlaybackPorts().TakeDueTimer(kSleepNoticeTimer)) {
        PlaybackPorts().StopTimer(kSleepNoticeTimer);
        PlaybackPorts().StopTimer(kSleepBlinkTimer);
        PlaybackPorts().ArmTimer(kSleepDisplayTimer, 1000);
    }
    if (PlaybackPorts().TakeDueTimer(kSleepBlinkTimer) && !PlaybackPorts().InterfaceSuspended()) {
        const SEventArg blink{kEventArgBool, -1};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__TIMER_SLEEP", &blink);
    }
    if (PlaybackPorts().TakeDueTimer(kSleepDisplayTimer)) playback::UpdateSleepTimerDisplay(*this);
    if (PlaybackPorts().TakeDueTimer(kPositionTimer)) {
        playback::WatchNetworkStall(*this);
        PlaybackPart().Position().refreshRunning = true;
        SeekToFraction(-1, false, false);
        PlaybackPart().Position().refreshRunning = false;
        PlaybackPorts().UpdatePlayControls();
        UpdateTrackInfoBar(*this);
        if (PlaybackPorts().TakeDueTimer(kPositionSaveTimer))
            PlaybackPorts().SetDirtyFlag(kPlaybackStateBit);
    }
    if (PlaybackPorts().TakeDueTimer(kPendingSeekTimer)) playback::ApplyPendingSeek(*this);

    const uint32_t frameDelta = PlaybackPorts().FrameDelta();
    const uint64_t frameTime = PlaybackPorts().LastFrameTime();
    playback::UpdateVolumeRamp(
        *this, RampStep(frameDelta, frameTime, PlaybackPart().VolumeRampStartMark()));
    PlaybackPart().StepFade(RampStep(frameDelta, frameTime, PlaybackPart().FadeStartMark()));
    playback::UpdateSoundGainRamp(
        *this, RampStep(frameDelta, frameTime, PlaybackPart().GainRampStartMark()));
    playback::UpdateAnalyserFeed(*this);
}

void CPlayerPlayback::OnPlaybackStarted() {
    PlaybackPart().SetPlaying(true);
    PlaybackPart().SoundFacts().startedAtMs = oxa::time::monotonic_ms();
    if (PlaybackPart().TakeStoppedAtListEnd() && PlayState().OutputKind() == kOutputFile)
        TellPlayEnded(dsp::OutputMaster(), false);
    // The started sound's format is known now; the texts follow it before
    // the play controls show them.
    PlaybackPart().FormatTexts().NotePlayerStarted();
    UpdateFormatTexts();
    if (!PlaybackPorts().InterfaceSuspended()) PlaybackPorts().RefreshPlayControls();
    PlaybackPart().Reconnect() = {};
    PlaybackPorts().SetTimerPeriod(kPositionTimer, kPositionTickMs);
    SeekToFraction(-1, false, true);
    if (PlaybackPorts().TakePollResult(static_cast<uint8_t>(PlaybackPorts().PollPlaybackState()))) {
        PlaybackPorts().UpdateMeterWidgets();
        PlaybackPorts().RechooseFrameRateLater();
    }
    // An analysis that pauses while nothing plays follows the play state.
    if (PlaybackPorts().PlayerDsp().Analysis().pauseWhenIdle) PlaybackPorts().PostAnalysisUpdate(0);
    PlaybackPorts().SetDirtyFlag(kPlaybackStateBit);
    // A station's song that came while its stream opened, and what its
    // information fetch answered meanwhile.
    playback::ShowLastStreamBlock(*this);
    const auto early = PlaybackPart().Texts().TakeEarlyStreamInfo();
    if (auto* record = dynamic_cast<SStreamRecord*>(early.get());
        record != nullptr && record->trackId == PlaybackPorts().PlayerLists().GetCurrentTrackId())
        playback::OnStreamInfo(*this, record);
    PlaybackPorts().PostNowPlayingUpdate();
    playback::DispatchPlayState(*this, true);
}

void playback::WatchNetworkStall(CPlayerPlayback& player) {
    ISound* sound = player.GetCurrentSoundSlot();
    std::string source;
    if (player.PlayState().IsPlaying() && sound != nullptr)
        player.GetSoundSourceName(player.PlayState().CurrentSound(), source);
    if (source.empty() || util::ServerName(source).empty()) {
        playback::EndNetworkStall(player);
        player.PlaybackPart().NetworkStall() = {};
        return;
    }
    ovix::sfx::SSoundPlaybackInfo info{};
    if (!player.GetPlaybackInfo(sound, info, false)) return;
    using EStallStep = playback::CNetworkStall::EStallStep;
    switch (player.PlaybackPart().NetworkStall().Step(player.PlayState().CurrentSound(),
                                                      info.positionMs, oxa::time::monotonic_ms())) {
        case EStallStep::kResumed:
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "playback: %s sends again",
                                 util::ServerName(source).c_str());
            [[fallthrough]];
        case EStallStep::kNoticeEnds:
            HideStallNotice(player);
            return;
        case EStallStep::kMoved:
        case EStallStep::kStands:
            return;
        case EStallStep::kStalled:
            player.ShowLoadingNotice();
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "playback: waiting for %s at %lld ms",
                                 util::ServerName(source).c_str(),
                                 static_cast<long long>(info.positionMs));
            return;
    }
}

void playback::DispatchPlayState(CPlayerPlayback& player, bool on) {
    const SEventArg state{kEventArgBool, on ? 1 : 0};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PLAY_STATE", &state);
}

void playback::EndStreamReconnect(CPlayerPlayback& player) {
    if (player.PlaybackPart().Reconnect().End()) playback::DispatchPlayState(player, false);
}

bool playback::StreamReconnecting(const CPlayerPlayback& player) {
    return player.PlaybackPart().Reconnect().Running();
}

void playback::EndNetworkStall(CPlayerPlayback& player) {
    if (!player.PlaybackPart().NetworkStall().NoticeShown()) return;
    player.PlaybackPart().NetworkStall().NoticeTakenDown();
    HideStallNotice(player);
}

void playback::OnRangePlayedOn(CPlayerPlayback& player) {
    ISound* sound = player.PlaybackPart().EngineCells().TakeRangePlayedOn();
    // A sound let go of since is no longer the player's to move on.
    if (sound == nullptr ||
        sound !=
            player.PlaybackPart().EngineCells().callbackSound.load(std::memory_order_acquire) ||
        sound != player.GetCurrentSoundSlot())
        return;
    // The end of the track, taken as a stop's would be, moves on into the
    // next cue track, which plays on in this sound from where it stands.
    if (!player.PlaybackPart().Search().Backwards() &&
        rules::DecideEnd(EndFacts(player)) == rules::EEndAction::kMoveOn &&
        playback::PlaysOnInSameSound(player, player.PlayState().CurrentEntry()) &&
        player.IsSameFileContinuation(player.FindNextEntry())) {
        player.OnPlaybackStopped();
        return;
    }
    // The end means something else now (the list, the loop mode or a stop
    // changed since the sound was armed): the track ends where the sound
    // stands, as one that no track follows in its sound ends, and a sound it
    // keeps is back inside the track's range.
    const PLEntry* ended = player.PlayState().CurrentEntry();
    sound->Stop(0);
    if (player.GetCurrentSoundSlot() == sound && player.PlayState().CurrentEntry() == ended)
        player.ApplyPlayRange(nullptr);
}

void CPlayerPlayback::OnPlaybackStopped() {
    const rules::SEndFacts facts = EndFacts(*this);
    const bool hold = facts.hold;
    const bool streamEnded = facts.streamEnded;
    ISound* sound = GetCurrentSoundSlot();
    // The played share is sampled with the position reports, a second or so
    // apart: a short song's last sample can fall below the counted share
    // though the song played to its end. Where the sound stood at its stop
    // counts too (a stopped sound gone back to its start adds nothing).
    float played = PlaybackPart().Position().played;
    ovix::sfx::SSoundPlaybackInfo atStop{};
    if (PlayState().IsPlaying() && sound != nullptr && GetPlaybackInfo(sound, atStop, false)) {
        const int64_t total = atStop.positionMs + atStop.remainingMs;
        if (total > 0)
            played = std::max(played, static_cast<float>(static_cast<double>(atStop.positionMs) /
                                                         static_cast<double>(total)));
    }

    // A network track that stops well short of its end while its server was
    // lost (a read failed or got nothing for its bound) ended for that: the
    // user is told, naming the server, before the next track plays.
    std::string lostServer;
    if (PlayState().IsPlaying() && !facts.stoppedByUser && !streamEnded &&
        atStop.remainingMs > kEarlyEndMs) {
        std::string source;
        GetSoundSourceName(PlayState().CurrentSound(), source);
        if (util::ServerLostSince(source,
                                  static_cast<int64_t>(PlaybackPart().SoundFacts().startedAtMs))) {
            lostServer = util::ServerName(source);
            if (oxalcp::CLog* log = util::GetLogger())
                log->warning("MP",
                             "playback: the connection to %s was lost, %lld ms before the "
                             "track's end",
                             lostServer.c_str(), static_cast<long long>(atStop.remainingMs));
        }
    }

    playback::EndNetworkStall(*this);
    PlaybackPart().NetworkStall() = {};
    PlaybackPart().SetPlaying(false);
    PlaybackPorts().StopTimer(kPositionTimer);
    if (!PlaybackPorts().InterfaceSuspended()) PlaybackPorts().RefreshPlayControls();
    // The position beat ends here: the bar's last update shows the first form.
    UpdateTrackInfoBar(*this);
    SeekToFraction(-1, false, true);
    ClearSourcePlayFlags();
    if (played >= kCountedFraction && !streamEnded) PlaybackPorts().PostPlayCount();

    auto stopHere = [this](ISound* current) {
        PlaybackPart().NoteStoppedAtListEnd();
        // The stages after the sounds give out what they hold of its end
        // within this much more of the output (the tempo's vocoder holds a
        // frame of 1024 samples at 44.1 kHz, some 23 ms at any rate), and
        // the output's latency of silence follows it; the file output stops
        // when they have been rendered, and keeps no more silence than that.
        if (sfx::IMasterMix* master = dsp::OutputMaster()) {
            const uint64_t afterMs =
                kListEndHoldMs +
                (PlayState().OutputKind() == kOutputFile ? TellPlayEnded(master, true) : 0u);
            PlaybackPart().SetListEndOutFrames(
                master->RenderedFrames() +
                static_cast<uint64_t>(
                    std::max(0, PlaybackPorts().PlayerDsp().GetOutputFrequency())) *
                    afterMs / 1000);
        }
        RewindCurrentSound();
        if (current != nullptr && PlayState().CurrentEntry() != nullptr &&
            PlayState().CurrentEntry()->start >= 0 && PlayState().CurrentEntry()->duration != 0) {
            // A cue track stops silently: its file plays on past its range.
            current->Stop(ovix::sfx::kPlayNoCallback);
            playback::SetPendingFlag(*this, playback::kPendingStarted, false);
        }
        if (PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
            PlaybackPorts().PlayerLists().ActiveList()->GetEntryCount() > 1 &&
            PlayState().CurrentEntry() != nullptr)
            PlaybackPorts().PlayerLists().ActiveList()->SetCurrent(PlayState().CurrentEntry());
    };

    bool started = false;
    bool movedOn = false;
    switch (rules::DecideEnd(facts)) {
        case rules::EEndAction::kUserStop:
            PlaybackPart().Preload().explicitNext = false;
            break;
        case rules::EEndAction::kReplay:
            // A one-entry list keeps its cursor on the entry.
            if (ChangeTrack(0, 0, nullptr)) started = Play(0);
            PlaybackPart().Preload().explicitNext = false;
            break;
        case rules::EEndAction::kStay:
            // A held track waits at its start for the next play.
            if (facts.hold && !facts.streamEnded) RewindCurrentSound();
            break;
        case rules::EEndAction::kMoveOn: {
            const bool found = PlaybackPart().Search().Backwards()
                                   ? MoveToPrevious()
                                   : playback::PlayNextEntry(*this, false);
            if (found) {
                movedOn = true;
                // A running fade's ramp starts the sound itself.
                if (!PlaybackPart().FadeRunning()) Play(0);
                break;
            }
            switch (rules::DecideListEnd(PlaybackPorts().Settings().PbMode,
                                         PlaybackPorts().Settings().PbModeType,
                                         PlaybackPorts().Settings().PlistOnceRewind)) {
                case rules::EListEndAction::kNeighbourList:
                    if (!PlaybackPorts().PlayerLists().ContinueToNeighbourList(true, false))
                        stopHere(sound);
                    break;
                case rules::EListEndAction::kBackToFirst:
                    if (PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
                        PlaybackPorts().PlayerLists().ActiveList()->Rewind() != nullptr)
                        ChangeTrack(0, 0, nullptr);
                    else
                        stopHere(sound);
                    break;
                case rules::EListEndAction::kStopRewind:
                    stopHere(sound);
                    break;
            }
            break;
        }
    }
    PlaybackPorts().SetDirtyFlag(kPlaybackStateBit);
    // A track that stopped and was not followed: its rows show its length
    // again, on whatever page stands (the list's rows follow the running
    // time only while the list is in view), not the running time, which
    // rests at "00:00" once the sound is gone back to its start.
    if (!started && !movedOn && !PlayState().IsPlaying()) PlaybackPorts().ShowRowLengths();
    if (!started) {
        // When the list moved on, a retired sound that still plays is a
        // crossfade's old sound fading out under the new one: its fade's end
        // stops it and its stop callback releases it. Stopped here, it would
        // cut the crossfade off at its first frame. (The sound cannot go away
        // while it is read: releases are posted, and they run on this thread.)
        ISound* retired = PlaybackPart().EngineCells().retiredSound.load(std::memory_order_acquire);
        const bool fadesOut = movedOn && retired != nullptr &&
                              (retired->GetPlayState() & ovix::sfx::kPlayStatePlaying) != 0;
        if (!fadesOut) {
            if ((retired = PlaybackPart().EngineCells().retiredSound.exchange(
                     nullptr, std::memory_order_acq_rel)) != nullptr) {
                retired->Stop(0);
                PostSoundRelease(retired);
            }
        }
        ISound* preloaded =
            ovix::sfx::mini::System::Instance().SoundFromHandle(PlayState().PreloadedSound());
        if (preloaded != nullptr && (preloaded->GetPlayState() & ovix::sfx::kPlayStatePlaying)) {
            playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
            playback::ArmPreload(*this, PlayState().CurrentEntry());
        }
        PlaybackPart().Seek().position = -1;
        PlaybackPart().Seek().pending = true;
        PlaybackPorts().PostNowPlayingUpdate();

        sound = GetCurrentSoundSlot();
        bool silentStop = hold && PlayState().CurrentEntry() != nullptr;
        if (played >= kCountedFraction && IsQueue(PlaybackPorts().PlayerLists().ActiveList()) &&
            PlaybackPorts().PlayerLists().ActiveList()->GetEntryCount() == 1 &&
            PlayState().CurrentEntry() != nullptr) {
            PlaybackPorts().PlayerLists().ActiveList()->RemoveEntry(PlayState().CurrentEntry());
            PlaybackPorts().PlayerLists().ActiveList()->RebuildIndex();
            PlaybackPorts().PlayerLists().SelectPlayList(PlaybackPorts().PlayerLists().ActiveList(),
                                                         true, false);
            silentStop = true;
        }
        if (silentStop && sound != nullptr) {
            sound->Stop(ovix::sfx::kPlayNoCallback);
            playback::SetPendingFlag(*this, playback::kPendingStarted, false);
        }
        if (sound != nullptr && streamEnded)
            PlaybackPart().NoteEndedStream(oxa::time::monotonic_ms());
        // Its retry (below) is armed before the stop is told: whoever
        // follows the play state learns that the stream is asked for again.
        if (!PlaybackPart().Steps().Stopping() && streamEnded) PlaybackPart().Reconnect().Arm();
        playback::DispatchPlayState(*this, false);
    }
    if (!lostServer.empty()) {
        ShowPlayerNotice(*this, "NOTIFY__SERVER_LOST", (": " + lostServer).c_str());
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "notice NOTIFY__SERVER_LOST: %s",
                             util::ToUtf8(PlayState().NoticeText()).c_str());
    }
    PlaybackPart().Search().SetBackwards(false);
    if (!PlaybackPart().Steps().Stopping() && streamEnded) {
        PlaybackPart().Reconnect().Arm();
        PlaybackPorts().PostCommand(kCommandPlay, 0, 0, 0, kStreamRetryMs);
    }
}

bool playback::PlayNextEntry(CPlayerPlayback& player, bool stopFirst) {
    CPlayList* list = player.PlaybackPorts().PlayerLists().ActiveList();
    if (list == nullptr) return false;
    const uint32_t count = list->GetEntryCount();
    const bool wraps = list->wrapAround != 0 && list->type != kListRenderer;
    for (uint32_t attempt = 0; attempt < count; ++attempt) {
        PLFound next = list->GetNext(list->position, kPlaybackOrder);
        PLEntry* entry = next.entry;
        if (entry != nullptr) {
            if (IsQueue(list) && list->current != nullptr) {
                list->RemoveEntry(list->current);
                list->RebuildIndex();
                player.PlaybackPorts().PlayerLists().SelectPlayList(list, true, false);
                if (list->GetEntryCount() == 0) return true;
            }
            entry = list->MoveNext(kPlaybackOrder);
        } else if (!wraps) {
            if (player.PlaybackPorts().Settings().PbMode &&
                player.PlaybackPorts().Settings().PbModeType == kLoopSequential)
                return player.PlaybackPorts().PlayerLists().ContinueToNeighbourList(true, false);
            if (!player.PlaybackPorts().InterfaceSuspended()) {
                player.PostAlbumArtRefresh();
                player.PostToast(kNoNextToast, kNoNextIcon);
            }
            return false;
        } else {
            entry = list->Rewind();
            if (entry == nullptr) return false;
            if (count == 1 && !playback::IsCrossfadeActive(player)) player.RewindCurrentSound();
        }
        if (entry == nullptr) return false;
        if (entry == player.PlayState().CurrentEntry() && list->unique != 0) {
            // The list does not replay the same entry: it only starts again.
            playback::ArmPreload(player, entry);
            player.RewindCurrentSound();
            player.PostAlbumArtRefresh();
            return true;
        }
        if (stopFirst) player.StopSoundState(true);
        if (player.ChangeTrack(0, 0, nullptr) || player.PlayState().PendingOpen() != 0) return true;
        if (UnreachableNetworkSource(player, *entry)) {
            player.PlaybackPorts().PostNetStateCheck(true, false, false);
            return false;
        }
    }
    return false;
}

}  // namespace ovix::mp
