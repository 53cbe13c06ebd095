// The player's playback operations that hand the part's data to the rest of
// the player, and the making of the part.
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"

namespace ovix::mp {

void CPlayerPlayback::AttachPlaybackPart(std::unique_ptr<playback::IPlaybackPorts> ports) {
    playbackPorts_ = std::move(ports);
    playbackPart_ = playback::MakePlaybackPart(*playbackPorts_);
    AttachPlayState(*playbackPart_);
}

SPlaybackModes& CPlayerPlayback::PlaybackModes() { return PlaybackPart().Modes(); }

const SPlaybackModes& CPlayerPlayback::PlaybackModes() const { return PlaybackPart().Modes(); }

const SProfileSilence& CPlayerPlayback::ProfileSilence() const {
    return PlaybackPart().ProfileSilence();
}

bool CPlayerPlayback::ProfilePseudoStereo() const { return PlaybackPart().ProfilePseudoStereo(); }

const std::string& CPlayerPlayback::PendingLoadName() const {
    return PlaybackPart().Opens().pending;
}

const std::string& CPlayerPlayback::CurrentStreamName() const {
    return PlaybackPart().Opens().currentStream;
}

void CPlayerPlayback::ForgetSleepMinutesShown() { PlaybackPart().ForgetSleepMinutes(); }

bool CPlayerPlayback::LevelRampRunning() const { return PlaybackPart().LevelRampRunning(); }

void CPlayerPlayback::NoteRefusedPreload(const std::string& name) {
    PlaybackPart().NotePreloadRefused(name);
}

}  // namespace ovix::mp
