// Where the current track is: the engine's position query (the playback part
// makes it a cue track's times and keeps it), the seek with its A-B repeat
// rules, the elapsed, remaining and total texts the part writes of it, and
// the album-art refresh post. Main thread.
#include <cmath>

#include "analysis/recorder/recorder.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/playback/ab_repeat.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {

namespace {

using namespace frame;
using ovix::sfx::ISound;
using ovix::sfx::SSoundPlaybackInfo;
using playback::STimeTextForm;

constexpr int32_t kShowTotal = 2;
// The library page is the third of the main screen's pages (artwork,
// display, library): in view, the moving layer stands two pages left.
constexpr int32_t kLibraryPageIndex = 2;

// While the input is heard through the output, the times shown are not a
// track's: a capturing recorder (or one with no sound beside it) shows none.
bool MonitoringInput(bool noSound) {
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || !recorder->IsMonitoring()) return false;
    return noSound || recorder->IsCapturing();
}

// Leaving an A-B repeat: the current sound gets the entry's play range
// again (looping when the track repeats) and its fades.
void ReapplyPlayRange(CPlayerPlayback& player, bool repeat) {
    if (player.PlayState().CurrentSound() == 0) return;
    playback::ApplySoundPlayRange(player, nullptr, player.PlayState().CurrentSound(), repeat);
    playback::ApplySoundFades(player, player.PlayState().CurrentSound());
}

// The rows of the current track show its running time: they point their
// time label at the elapsed-time text, which is formatted after this.
void ShowRowProgress(CPlayerPlayback& player, const SSoundPlaybackInfo& info) {
    player.PlaybackPart().Ports().ShowRowProgress(info.positionMs);
}

// The track list is in view while the main screen shows its library page.
bool MainListVisible() { return util::MainScreenPage().page == -kLibraryPageIndex; }

const SSoundPlaybackInfo kNoInfo{-1, -1, 0, 0};

}  // namespace

bool CPlayerPlayback::GetPlaybackInfo(ISound* sound, SSoundPlaybackInfo& out, bool quick) {
    if (MonitoringInput(sound == nullptr) || sound == nullptr) {
        out = kNoInfo;
        return true;
    }
    if (sound->GetPlaybackInfo(&out, sizeof out, quick) != 0) return false;
    PlaybackPart().MakeRangeRelative(out.positionMs, out.remainingMs);
    return true;
}

int32_t CPlayerPlayback::GetPositionFraction() {
    ISound* sound = GetCurrentSoundSlot();
    if (sound == nullptr) return 0;
    SSoundPlaybackInfo info{
        PlaybackPart().PlaybackInfo().totalFrames, PlaybackPart().PlaybackInfo().positionFrames,
        PlaybackPart().PlaybackInfo().positionMs, PlaybackPart().PlaybackInfo().remainingMs};
    if (PlaybackPart().Seek().held) {
        SSoundPlaybackInfo quick{};
        if (GetPlaybackInfo(sound, quick, true)) {
            PlaybackPart().NoteQuickAnswer();
            info = quick;
        } else if (PlaybackPart().QuickQueryGivesUp()) {
            GetPlaybackInfo(sound, info, false);
        }
    } else {
        GetPlaybackInfo(sound, info, false);
    }
    return PlaybackPart().TakePosition(
        {info.totalFrames, info.positionFrames, info.positionMs, info.remainingMs});
}

const CPlayerState::SPlaybackInfo& playback::CurrentPlayPosition(CPlayerPlayback& player) {
    // The position refresh keeps the times a second or so behind a playing
    // sound, so they are asked for anew. A stopped sound's engine position
    // may have gone back to its start: the kept times stand for it.
    if (player.PlayState().IsPlaying()) player.GetPositionFraction();
    return player.PlaybackPart().PlaybackInfo();
}

void CPlayerPlayback::SeekSound(uint32_t soundHandle, int64_t fraction, int64_t ms) {
    ISound* sound = ovix::sfx::mini::System::Instance().SoundFromHandle(soundHandle);
    if (sound == nullptr) return;
    SSoundPlaybackInfo info{};
    if (sound->GetPlaybackInfo(&info, sizeof info, false) != 0) info = kNoInfo;
    int64_t target = 0;
    if (fraction != 0) {
        target = std::llround(static_cast<double>(fraction) * static_cast<double>(0.0001f) *
                              static_cast<double>(info.totalFrames));
    } else if (ms != 0) {
        ovix::sfx::SAudioFormat format{};
        sound->GetFormat(&format);
        target = ms * static_cast<int64_t>(format.sampleRate) / 1000;
    }
    if (playback::SeekLeavesAbRepeat(PlaybackPart().Modes(), target)) EndPendingAction();
    PlaybackPorts().CorePart().Suspension().ForgetSound();
    sound->Seek(ovix::sfx::kUnitFrames, 0, target);
}

void CPlayerPlayback::EndPendingAction() {
    if (PlaybackModes().abPending == 0) return;
    // Ended first: the sound's range is made from the repeat's points, and
    // leaving the repeat gives it the entry's own range back.
    const bool ranged = playback::EndAbRepeat(PlaybackPart().Modes());
    if (ranged) ReapplyPlayRange(*this, playback::RepeatsThisTrack(*this));
    SetPlaybackMode(PlaybackPorts().Settings().PbMode, true, false);
}

void CPlayerPlayback::UpdateTimeTexts(bool longForm) {
    ISound* sound = GetCurrentSoundSlot();
    SSoundPlaybackInfo info{
        PlaybackPart().PlaybackInfo().totalFrames, PlaybackPart().PlaybackInfo().positionFrames,
        PlaybackPart().PlaybackInfo().positionMs, PlaybackPart().PlaybackInfo().remainingMs};
    if (!PlaybackPart().Seek().held) {
        GetPlaybackInfo(sound, info, false);
        PlaybackPart().PlaybackInfo() = {info.totalFrames, info.positionFrames, info.positionMs,
                                         info.remainingMs};
    }
    if (!PlaybackPorts().InterfaceSuspended() && MainListVisible()) ShowRowProgress(*this, info);
    STimeTextForm form;
    form.clockFormat = PlaybackPorts().TimeFormat(longForm);
    form.longForm = longForm;
    form.soundExists = sound != nullptr;
    form.withTotal = PlaybackPart().TimeLabelMode() == kShowTotal;
    form.playbackRate = PlaybackPorts().PlayerDsp().DspOptions().playbackRate;
    PlaybackPart().WriteTimeTexts(
        {info.totalFrames, info.positionFrames, info.positionMs, info.remainingMs}, form);
}

void CPlayerPlayback::RefreshPlaybackInfo() {
    SSoundPlaybackInfo info = kNoInfo;
    GetPlaybackInfo(GetCurrentSoundSlot(), info, false);
    PlaybackPart().PlaybackInfo() = {info.totalFrames, info.positionFrames, info.positionMs,
                                     info.remainingMs};
    ChooseTimeFormat(info);
    PlaybackPart().Position().fraction = 0.0f;
}

void CPlayerPlayback::ChooseTimeFormat(const SSoundPlaybackInfo& info) {
    PlaybackPart().ChooseTimeFormat(info.positionMs + info.remainingMs,
                                    GetCurrentSoundSlot() != nullptr);
}

void CPlayerPlayback::PostAlbumArtRefresh() {
    posts::SendPost(PlaybackPorts(), posts::AlbumArtRefreshPost());
}

void CPlayerPlayback::PostSoundRelease(ovix::IRefCounted* sound) {
    if (sound == nullptr) return;
    posts::SendPost(PlaybackPorts(), posts::SoundReleasePost(sound));
}

}  // namespace ovix::mp
