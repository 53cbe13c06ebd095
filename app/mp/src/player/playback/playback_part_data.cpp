// The playback part's data and the calls that keep it: the output fade's
// ramp, the fade times a new sound takes, the background opens' names, the
// position and the time texts, the A-B repeat's end.
#include "player/playback/playback_part_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxalib/hash.h"
#include "sfx/sound.h"

namespace ovix::mp::playback {

namespace {

constexpr int32_t kFadeFrameMs = 33;
constexpr int32_t kDefaultFadeMs = 500;
// The longest a fade's end waits for the sound to hold: longer than the
// output's lead over the frame (the file output's burst of 220 ms), short
// enough for an output that renders nothing not to hold up the stop.
constexpr int32_t kFadeEndHoldMs = 500;
constexpr uint64_t kMsPerMinute = 60000;
// The position's scale: ten-thousandths of the track.
constexpr int32_t kPositionScale = 10000;
// Quick position queries that may fail in a row before a full one is made.
constexpr int32_t kQuickFailureLimit = 4;
// From an hour on the time texts show the hours.
constexpr int64_t kLongFormatMs = 3600000;
// A noted stream that stays current this long is opened again.
constexpr uint64_t kStaleStreamMs = 45000;
// A network track's position that stands this long while it plays is
// waiting for its server.

// The text of a time not known: zeros of a sound, dashes of none.
void WriteEmptyTime(char (&text)[32], bool soundExists, bool longForm) {
    std::snprintf(
        text, sizeof text, "%s",
        soundExists ? (longForm ? "00:00:00" : "00:00") : (longForm ? "--:--:--" : "--:--"));
}

}  // namespace

CPlaybackPart::SFadeTimes CPlaybackPart::SoundFadeTimes(int32_t crossfadeInMs,
                                                        int32_t crossfadeOutMs) const {
    if (!modes_.fadesOn) return {};
    const int32_t in = modes_.crossfadeMode ? crossfadeInMs : modes_.fadeInMs;
    const int32_t out = modes_.crossfadeMode ? crossfadeOutMs : modes_.fadeOutMs;
    // 0 would mean no fade to the engine; a fade asked for is at least 1 ms.
    return {in == 0 ? 1 : in, out == 0 ? 1 : out};
}

bool CPlaybackPart::StartFade(int32_t durationMs, FadeCompletion completion, int32_t argument,
                              void* userData, float from, float to) {
    const float scale = std::max({std::fabs(from), std::fabs(to), 1.0f});
    if (fade_.durationMs != 0 || std::fabs(from - to) <= 1e-6f * scale) return false;
    fade_.elapsedMs = 0;
    fade_.durationMs = durationMs > 0 ? durationMs : kDefaultFadeMs;
    fade_.from = from;
    fade_.to = to;
    fade_.completion = completion;
    fade_.argument = argument;
    fade_.userData = userData;
    ports_.MarkRampStart(fade_.startedAt);
    if (fade_.frameRequest == 0) ports_.RequestFrameInterval(fade_.frameRequest, kFadeFrameMs);
    ports_.SetOutputLevel(from);
    return true;
}

void CPlaybackPart::GlideFade() {
    if (fade_.durationMs == 0) return;
    fade_.glides = ports_.GlideOutputLevel(fade_.to, fade_.durationMs, fade_.holdsSound);
}

void CPlaybackPart::StepFade(uint32_t deltaMs) {
    if (fade_.durationMs == 0) return;
    if (fade_.glides) {
        fade_.elapsedMs += static_cast<int32_t>(deltaMs);
        if (ports_.OutputGlides() && fade_.elapsedMs < fade_.durationMs + kFadeEndHoldMs) return;
        // An output that rendered nothing of it is given its end level.
        if (ports_.OutputGlides()) ports_.SetOutputLevel(fade_.to);
        fade_.glides = false;
        // The output held the sound at the glide's end; one it did not (an
        // output that rendered nothing) is asked to hold as a frame's fade
        // asks it.
        if (fade_.holdsSound && !ports_.PlayingSoundHeld() && ports_.HoldPlayingSound()) {
            fade_.holding = true;
            return;
        }
        EndFade();
        return;
    }
    if (fade_.holding) {
        fade_.heldMs += static_cast<int32_t>(deltaMs);
        if (ports_.PlayingSoundHeld() || fade_.heldMs >= kFadeEndHoldMs) EndFade();
        return;
    }
    fade_.elapsedMs += static_cast<int32_t>(deltaMs);
    const SOutputFade& f = fade_;
    const float level = f.elapsedMs < f.durationMs
                            ? f.to + static_cast<float>(f.durationMs - f.elapsedMs) *
                                         (f.from - f.to) / static_cast<float>(f.durationMs)
                            : f.to;
    ports_.SetOutputLevel(level);
    if (f.elapsedMs < f.durationMs) return;
    if (fade_.holdsSound && ports_.HoldPlayingSound()) {
        fade_.holding = true;
        return;
    }
    EndFade();
}

void CPlaybackPart::EndFade() {
    if (fade_.durationMs == 0 && fade_.completion == nullptr) return;
    // Cleared before the completion runs: it may start the next fade.
    const SOutputFade fade = std::exchange(fade_, SOutputFade{});
    if (fade.completion != nullptr) fade.completion(fade.userData, fade.argument);
    WithdrawFadeFrames(fade);
}

void CPlaybackPart::DropFade() {
    if (fade_.durationMs == 0) return;
    WithdrawFadeFrames(std::exchange(fade_, SOutputFade{}));
}

void CPlaybackPart::WithdrawFadeFrames(const SOutputFade& fade) {
    if (fade.frameRequest != 0) {
        uint64_t handle = fade.frameRequest;
        ports_.CancelFrameInterval(handle);
    }
    ports_.RechooseFrameRate();
}

namespace {

// One step of a ramp; true when it has reached its end (the level is then
// `to`).
bool StepRamp(SRamp& ramp, uint32_t deltaMs, float& level) {
    const int64_t elapsed = static_cast<int64_t>(ramp.elapsed) + deltaMs;
    ramp.elapsed = static_cast<int32_t>(std::min<int64_t>(elapsed, ramp.duration));
    if (elapsed < ramp.duration) {
        level = ramp.to + static_cast<float>(ramp.duration - elapsed) * (ramp.from - ramp.to) /
                              static_cast<float>(ramp.duration);
        return false;
    }
    level = ramp.to;
    return true;
}

}  // namespace

void CPlaybackPart::StartVolumeRamp(int32_t durationMs, float from, float to) {
    volumeRamp_ = {0, durationMs, from, to, volumeRamp_.frameRequest};
    ports_.MarkRampStart(volumeRamp_.startedAt);
}

void CPlaybackPart::StartGainRamp(int32_t durationMs, float from, float to) {
    gainRamp_ = {0, durationMs, from, to, gainRamp_.frameRequest};
    ports_.MarkRampStart(gainRamp_.startedAt);
}

void CPlaybackPart::KeepGainRampFrames(int32_t ms) {
    if (gainRamp_.frameRequest == 0) ports_.RequestFrameInterval(gainRamp_.frameRequest, ms);
}

bool CPlaybackPart::StepVolumeRamp(uint32_t deltaMs, float& level) {
    if (!StepRamp(volumeRamp_, deltaMs, level)) return false;
    volumeRamp_ = {};
    return true;
}

bool CPlaybackPart::StepGainRamp(uint32_t deltaMs, float& level) {
    return StepRamp(gainRamp_, deltaMs, level);
}

void CPlaybackPart::EndGainRamp() {
    ports_.CancelFrameInterval(gainRamp_.frameRequest);
    gainRamp_ = {};
}

uint32_t COutputCheck::WantedFormat(IPlaybackPorts& ports) const {
    return formatQuery_ != nullptr ? ports.QueryOutputFormat() : 0;
}

bool CTimerMarks::TakeSleepMinutes(int32_t minutes) {
    if (minutes == sleepMinutesShown_) return false;
    sleepMinutesShown_ = minutes;
    return true;
}

void CTimerMarks::ArmWakeStop(uint64_t now, int64_t minutes) {
    if (minutes < 1) {
        wakeStopAt_ = 0;
        return;
    }
    const auto m = static_cast<uint64_t>(minutes);
    wakeStopAt_ = m > (UINT64_MAX - now) / kMsPerMinute ? UINT64_MAX : now + m * kMsPerMinute;
}

bool CTimerMarks::TakeWakeStopDue(uint64_t now) {
    if (wakeStopAt_ == 0 || now < wakeStopAt_) return false;
    wakeStopAt_ = 0;
    return true;
}

void CPlaybackPart::NotePreloadPending(const std::string& path, uint32_t sound) {
    opens_.preload = path;
    opens_.preloadSound = sound;
    awaitedPreload_.store(static_cast<int64_t>(oxa::hash::hash_bytes(
                              path.data(), static_cast<uint32_t>(path.size()))),
                          std::memory_order_release);
}

void CPlaybackPart::ClearPreloadPending() {
    opens_.preload.clear();
    opens_.preloadSound = 0;
    awaitedPreload_.store(0, std::memory_order_release);
}

bool CPlaybackPart::NotePreloadRefused(const std::string& name) {
    if (currentSound_ == 0 || name != opens_.preload || opens_.preloadSound != currentSound_)
        return false;
    opens_.refused = name;
    opens_.refusedSound = currentSound_;
    return true;
}

std::pair<std::string, uint32_t> CPlaybackPart::TakeRefused() {
    return {std::exchange(opens_.refused, {}), std::exchange(opens_.refusedSound, 0)};
}

void CPlaybackPart::MakeRangeRelative(int64_t& positionMs, int64_t& remainingMs) const {
    if (ranges_.start < 0) return;
    positionMs = std::max<int64_t>(0, positionMs - ranges_.start);
    remainingMs = std::max<int64_t>(0, ranges_.length - positionMs);
}

int64_t CPlaybackPart::TrackLeftMs(int64_t positionMs, int64_t remainingMs) const {
    if (ranges_.start < 0) return positionMs + remainingMs > 0 ? remainingMs : -1;
    const int64_t played = std::max<int64_t>(positionMs - ranges_.start, 0);
    return std::max<int64_t>(ranges_.length - played, 0);
}

int32_t CPlaybackPart::TakePosition(const SPlaybackInfo& times) {
    playbackInfo_ = times;
    const int64_t total = times.positionMs + times.remainingMs;
    if (total < 1) return 0;
    position_.fraction =
        static_cast<float>(static_cast<double>(times.positionMs) / static_cast<double>(total));
    if (playing_) position_.played = position_.fraction;
    return static_cast<int32_t>(std::lround(position_.fraction * kPositionScale));
}

bool CPlaybackPart::QuickQueryGivesUp() {
    return ++position_.quickInfoFailures > kQuickFailureLimit;
}

void CPlaybackPart::ChooseTimeFormat(int64_t totalMs, bool soundExists) {
    timeTexts_.longFormat =
        totalMs >= kLongFormatMs || (soundExists && totalMs == 0) || timeTexts_.unknownLength;
}

void CPlaybackPart::WriteTimeTexts(const SPlaybackInfo& times, const STimeTextForm& form) {
    int64_t elapsed = times.positionMs;
    int64_t left = times.remainingMs;
    if (const int64_t rate = std::lround(form.playbackRate * 1000.0f); rate != 0) {
        elapsed = elapsed * 1000 / rate;
        left = left * 1000 / rate;
    }
    const auto write = [this, &form](char(&text)[32], int64_t ms) {
        ports_.FormatClockText(form.clockFormat, ms, text);
    };
    if (elapsed < 1) {
        if (!timeTexts_.hideZeroElapsed)
            WriteEmptyTime(timeTexts_.elapsed, form.soundExists, form.longForm);
    } else {
        write(timeTexts_.elapsed, elapsed);
    }
    if ((elapsed == 0 && left == 0) || left < 0)
        WriteEmptyTime(timeTexts_.remaining, form.soundExists, form.longForm);
    else
        write(timeTexts_.remaining, left);
    if (!form.withTotal) return;
    if (elapsed + left < 0)
        WriteEmptyTime(timeTexts_.total, form.soundExists, form.longForm);
    else
        write(timeTexts_.total, elapsed + left);
}

bool CPlaybackPart::StaleStreamDue(uint64_t now) const {
    if (streamWatch_.sound == 0 || !track_.stream || streamWatch_.sound != currentSound_)
        return false;
    return streamWatch_.notedAt == SStreamWatch::kNoteNow ||
           now - streamWatch_.notedAt >= kStaleStreamMs;
}

CPlaybackPart::EPreloadAnswer CPlaybackPart::PreloadAnswerOf(const std::string& name) const {
    if (name.empty() || name != opens_.preload || opens_.preloadSound == 0)
        return EPreloadAnswer::kOther;
    return opens_.preloadSound == currentSound_ ? EPreloadAnswer::kAwaited
                                                : EPreloadAnswer::kForAnotherSound;
}

void CPlaybackPart::TakeSoundFormat(bool newSound, bool formatRead, uint32_t rate,
                                    uint32_t channels) {
    if (newSound) soundFacts_.previousRate = soundFacts_.rate;
    if (!formatRead) return;
    soundFacts_.rate = rate;
    soundFacts_.channels = channels;
}

CPlaybackPart::CPlaybackPart(IPlaybackPorts& ports) : ports_(ports) {}

CPlaybackPart::~CPlaybackPart() = default;

void CPlaybackPart::SetHeldSound(ovix::sfx::ISound* sound) { heldSound_.reset(sound); }

void SPlaybackPartFree::operator()(CPlaybackPart* part) const { delete part; }

PlaybackPartPtr MakePlaybackPart(IPlaybackPorts& ports) {
    return PlaybackPartPtr(new CPlaybackPart(ports));
}

}  // namespace ovix::mp::playback
