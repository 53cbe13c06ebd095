// Where the current track is: the position query (made relative to a cue
// track inside its file), the seek with its A-B repeat rules, the elapsed,
// remaining and total texts and the album-art refresh post. Main thread.
#include <cmath>
#include <cstdio>

#include "analysis/recorder/recorder.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/screen_calls.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_queue.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {

namespace {

using namespace frame;
using ovix::sfx::ISound;
using ovix::sfx::SSoundPlaybackInfo;

constexpr int32_t kQuickFailureLimit = 4;
constexpr int64_t kLongFormatMs = 3600000;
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
    if (player.CurrentSound() == 0) return;
    player.ApplySoundPlayRange(nullptr, player.CurrentSound(), repeat);
    player.ApplySoundFades(player.CurrentSound());
}

// The rows of the current track show its running time: they point their
// time label at the elapsed-time text, which is formatted after this.
void ShowRowProgress(CPlayerPlayback& player, const SSoundPlaybackInfo& info) {
    player.PlaybackPart().Ports().ShowRowProgress(info.positionMs);
}

// The track list is in view while the main screen shows its library page.
bool MainListVisible() { return util::MainScreenPage().page == -kLibraryPageIndex; }

const SSoundPlaybackInfo kNoInfo{-1, -1, 0, 0};

void FormatEmpty(char (&text)[32], bool soundExists, bool longForm) {
    std::snprintf(
        text, sizeof text, "%s",
        soundExists ? (longForm ? "00:00:00" : "00:00") : (longForm ? "--:--:--" : "--:--"));
}

}  // namespace

bool CPlayerPlayback::GetPlaybackInfo(ISound* sound, SSoundPlaybackInfo& out, bool quick) {
    if (MonitoringInput(sound == nullptr) || sound == nullptr) {
        out = kNoInfo;
        return true;
    }
    if (sound->GetPlaybackInfo(&out, sizeof out, quick) != 0) return false;
    if (PlaybackPart().Ranges().start >= 0) {
        out.positionMs = std::max<int64_t>(0, out.positionMs - PlaybackPart().Ranges().start);
        out.remainingMs = std::max<int64_t>(0, PlaybackPart().Ranges().length - out.positionMs);
    }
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
            PlaybackPart().Position().quickInfoFailures = 0;
            info = quick;
        } else if (++PlaybackPart().Position().quickInfoFailures > kQuickFailureLimit) {
            GetPlaybackInfo(sound, info, false);
        }
    } else {
        GetPlaybackInfo(sound, info, false);
    }
    PlaybackPart().PlaybackInfo() = {info.totalFrames, info.positionFrames, info.positionMs,
                                     info.remainingMs};
    const int64_t total = info.positionMs + info.remainingMs;
    if (total < 1) return 0;
    PlaybackPart().Position().fraction =
        static_cast<float>(static_cast<double>(info.positionMs) / static_cast<double>(total));
    // The played fraction keeps its last value once the sound stops.
    if (IsPlaying()) PlaybackPart().Position().played = PlaybackPart().Position().fraction;
    return static_cast<int32_t>(std::lround(PlaybackPart().Position().fraction * kFractionScale));
}

const CPlayerPlayback::SPlaybackInfo& CPlayerPlayback::CurrentPlayPosition() {
    // The position refresh keeps the times a second or so behind a playing
    // sound, so they are asked for anew. A stopped sound's engine position
    // may have gone back to its start: the kept times stand for it.
    if (IsPlaying()) GetPositionFraction();
    return PlaybackPart().PlaybackInfo();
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
    if (PlaybackModes().abPending == 2 &&
        (target < PlaybackModes().abPointA ||
         target > PlaybackModes().abPointA + PlaybackModes().abLength)) {
        EndPendingAction();
    } else if (PlaybackModes().abPending == 1 && target <= PlaybackModes().abPointA) {
        EndPendingAction();
    }
    suspendedSound = 0;
    sound->Seek(ovix::sfx::kUnitFrames, 0, target);
}

void CPlayerPlayback::EndPendingAction() {
    if (PlaybackModes().abPending == 0) return;
    const bool ranged = PlaybackModes().abPending == 2;
    // Cleared first: the sound's range is made from these, and leaving the
    // A-B repeat gives it the entry's own range back.
    PlaybackModes().abPending = 0;
    PlaybackModes().abPointA = 0;
    PlaybackModes().abLength = 0;
    if (ranged) ReapplyPlayRange(*this, RepeatsThisTrack());
    SetPlaybackMode(settings.PbMode, true, false);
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
    if (!uiSuspended && MainListVisible()) ShowRowProgress(*this, info);
    int64_t elapsed = info.positionMs;
    int64_t left = info.remainingMs;
    // The sound plays at the tempo's rate (1 while tempo is off): the texts
    // tell the listener's time, not the file's.
    if (const int64_t f = std::lround(dsp.playbackRate * 1000.0f); f != 0) {
        elapsed = elapsed * 1000 / f;
        left = left * 1000 / f;
    }
    const bool exists = sound != nullptr;
    const char* timeFormat = longForm ? timeFormatLong : timeFormatShort;
    const auto format = [this, timeFormat](char(&text)[32], int64_t ms) {
        PlaybackPorts().FormatClockText(timeFormat, ms, text);
    };
    if (elapsed < 1) {
        if (!PlaybackPart().TimeTexts().hideZeroElapsed)
            FormatEmpty(PlaybackPart().TimeTexts().elapsed, exists, longForm);
    } else {
        format(PlaybackPart().TimeTexts().elapsed, elapsed);
    }
    if ((elapsed == 0 && left == 0) || left < 0)
        FormatEmpty(PlaybackPart().TimeTexts().remaining, exists, longForm);
    else
        format(PlaybackPart().TimeTexts().remaining, left);
    if (pbTimer == kShowTotal) {
        if (elapsed + left < 0)
            FormatEmpty(PlaybackPart().TimeTexts().total, exists, longForm);
        else
            format(PlaybackPart().TimeTexts().total, elapsed + left);
    }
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
    const int64_t total = info.positionMs + info.remainingMs;
    const bool exists = GetCurrentSoundSlot() != nullptr;
    PlaybackPart().TimeTexts().longFormat = total >= kLongFormatMs || (exists && total == 0) ||
                                            PlaybackPart().TimeTexts().unknownLength;
}

void CPlayerPlayback::PostAlbumArtRefresh() {
    posts::SendPost(*this, posts::AlbumArtRefreshPost());
}

void CPlayerPlayback::PostSoundRelease(ovix::IRefCounted* sound) {
    if (sound == nullptr) return;
    posts::SendPost(*this, posts::SoundReleasePost(sound));
}

}  // namespace ovix::mp
