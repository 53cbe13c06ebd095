// The player's playback operations that hand the part's data to the rest of
// the player, and the making of the part.
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"

namespace ovix::mp {

void CPlayerPlayback::AttachPlaybackPart(std::unique_ptr<playback::IPlaybackPorts> ports) {
    // The ports must be stored first, because the part keeps a plain reference to them. They are
    // also declared before the part in the class, so the part is destroyed while its ports still
    // exist.
    playbackPorts_ = std::move(ports);
    playbackPart_ = playback::MakePlaybackPart(*playbackPorts_);
}

const playback::IPlayState& CPlayerPlayback::PlayState() const { return *playbackPart_; }

SPlaybackModes& CPlayerPlayback::PlaybackModes() { return PlaybackPart().Modes(); }

// Not a member of the player: it reaches the options through the public PlaybackPart().
SEngineOptions& MutableEngineOptions(CPlayerPlayback& player) {
    return player.PlaybackPart().Engine().Mutable();
}

// PlaybackPart() gives a non-const part even on a const player, so only the return type keeps
// callers from writing here.
const SPlaybackModes& CPlayerPlayback::PlaybackModes() const { return PlaybackPart().Modes(); }

const SProfileSilence& CPlayerPlayback::ProfileSilence() const {
    return PlaybackPart().Profile().Silence();
}

bool CPlayerPlayback::ProfilePseudoStereo() const {
    return PlaybackPart().Profile().PseudoStereo();
}

const std::string& CPlayerPlayback::PendingLoadName() const {
    return PlaybackPart().Opens().pending;
}

// TakeSleepMinutes reports a change only when the minutes differ from those last taken, so a new
// timer could otherwise start on the same number and not be shown.
void CPlayerPlayback::ForgetSleepMinutesShown() {
    PlaybackPart().TimerMarks().ForgetSleepMinutes();
}

bool CPlayerPlayback::LevelRampRunning() const { return PlaybackPart().LevelRampRunning(); }

const STimeTexts& CPlayerPlayback::TimeTexts() const { return PlaybackPart().TimeTexts(); }
const SFormatTexts& CPlayerPlayback::FormatTexts() const {
    return PlaybackPart().FormatTexts().Texts();
}

const STrackFlags& CPlayerPlayback::TrackFlags() const { return PlaybackPart().Track(); }

const SPlaybackInfo& CPlayerPlayback::PlaybackInfo() const { return PlaybackPart().PlaybackInfo(); }

// Any negative start counts as no range. With a start of 60000, MakeRangeRelative turns a position
// of 75000 into 15000.
int64_t CPlayerPlayback::PlayRangeStart() const { return PlaybackPart().Ranges().start; }

const SPlayRange& CPlayerPlayback::RangeAdjustment() const {
    return PlaybackPart().Ranges().adjustment;
}

bool CPlayerPlayback::SeekHeld() const { return PlaybackPart().Seek().held; }

uint64_t CPlayerPlayback::OutputOpenedAt() const { return PlaybackPart().OutputDevice().openedAt; }

// TakeSoundFormat leaves the rate alone when a format could not be read, so this can still be an
// earlier sound's.
uint32_t CPlayerPlayback::SoundRate() const { return PlaybackPart().SoundFacts().rate; }

int64_t CPlayerPlayback::SoundTrackId() const { return PlaybackPart().SoundFacts().trackId; }
bool CPlayerPlayback::VariableBitrate() const {
    return PlaybackPart().SoundFacts().variableBitrate;
}

// For example, 2500 asks for a quarter of the track.
void CPlayerPlayback::RequestSeek(int32_t position) { PlaybackPart().RequestSeek(position); }

void CPlayerPlayback::RequestSeek(int32_t position, bool withFeedback) {
    PlaybackPart().RequestSeek(position, withFeedback);
}

void CPlayerPlayback::HoldSeek(bool held) { PlaybackPart().Seek().held = held; }

void CPlayerPlayback::ResumeNextStartAt(std::pair<int64_t, int64_t> position) {
    // This overwrites a position no start has taken yet, so the last call wins.
    PlaybackPart().ResumePosition() = position;
}

void CPlayerPlayback::ForgetNextWakeAlarm() { PlaybackPart().SetNextWakeAlarm(0); }

}  // namespace ovix::mp
