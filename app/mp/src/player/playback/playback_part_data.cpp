// The playback part's data and the calls that keep it: the output fade's
// ramp, the fade times a new sound takes, the background opens' names.
#include "player/playback/playback_part_data.h"

#include <algorithm>
#include <cmath>

namespace ovix::mp::playback {

namespace {

constexpr int32_t kFadeFrameMs = 33;
constexpr int32_t kDefaultFadeMs = 500;
constexpr uint64_t kMsPerMinute = 60000;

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

void CPlaybackPart::StepFade(uint32_t deltaMs) {
    if (fade_.durationMs == 0) return;
    fade_.elapsedMs += static_cast<int32_t>(deltaMs);
    const SOutputFade& f = fade_;
    const float level = f.elapsedMs < f.durationMs
                            ? f.to + static_cast<float>(f.durationMs - f.elapsedMs) *
                                         (f.from - f.to) / static_cast<float>(f.durationMs)
                            : f.to;
    ports_.SetOutputLevel(level);
    if (f.elapsedMs >= f.durationMs) EndFade();
}

void CPlaybackPart::EndFade() {
    if (fade_.durationMs == 0 && fade_.completion == nullptr) return;
    // Cleared before the completion runs: it may start the next fade.
    const SOutputFade fade = std::exchange(fade_, SOutputFade{});
    if (fade.completion != nullptr) fade.completion(fade.userData, fade.argument);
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

bool CPlaybackPart::TakeSleepMinutes(int32_t minutes) {
    if (minutes == sleepMinutesShown_) return false;
    sleepMinutesShown_ = minutes;
    return true;
}

void CPlaybackPart::ArmWakeStop(uint64_t now, int64_t minutes) {
    if (minutes < 1) {
        wakeStopAt_ = 0;
        return;
    }
    const auto m = static_cast<uint64_t>(minutes);
    wakeStopAt_ = m > (UINT64_MAX - now) / kMsPerMinute ? UINT64_MAX : now + m * kMsPerMinute;
}

bool CPlaybackPart::TakeWakeStopDue(uint64_t now) {
    if (wakeStopAt_ == 0 || now < wakeStopAt_) return false;
    wakeStopAt_ = 0;
    return true;
}

void CPlaybackPart::SetProfileSilenceParams(float thresholdDb, uint32_t silenceMs,
                                            uint32_t soundMs) {
    profileSilence_.threshold = thresholdDb;
    profileSilence_.silenceMs = silenceMs;
    profileSilence_.soundMs = soundMs;
}

void CPlaybackPart::NotePreloadPending(const std::string& path, uint32_t sound) {
    opens_.preload = path;
    opens_.preloadSound = sound;
}

void CPlaybackPart::ClearPreloadPending() {
    opens_.preload.clear();
    opens_.preloadSound = 0;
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

void SPlaybackPartFree::operator()(CPlaybackPart* part) const { delete part; }

PlaybackPartPtr MakePlaybackPart(IPlaybackPorts& ports) {
    return PlaybackPartPtr(new CPlaybackPart(ports));
}

}  // namespace ovix::mp::playback
