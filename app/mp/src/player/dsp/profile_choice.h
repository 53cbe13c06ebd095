// Which DSP profile applies when: the playback profile a play request makes
// current, a profile the list chose while a sound played applied with the
// next sound, whether a choice in the profile list applies at once, and the
// automatic choice given back. The profiles are the settings' own
// (settings/audio_profiles.h); the player's DSP operations apply them
// (dsp_part.h). Main thread.
#pragma once

namespace ovix::mp {
class CPlayerDsp;
}

namespace ovix::mp::dsp {

// The playback profile a play request makes current.
void SelectPlaybackProfile(CPlayerDsp& player);
// The next sound (a track change, a play): a profile the list chose while
// the sound before played applies now and stays the remembered one. False
// when none waits.
bool ApplyPendingProfile(CPlayerDsp& player);
// Whether a profile chosen in the profile list is applied at once: always
// while the recorder captures, otherwise only while no sound is current (a
// playing track keeps its profile; the choice is remembered instead).
bool CanApplyProfileNow(const CPlayerDsp& player);
// The profile list's choice given back: the remembered profile is forgotten;
// while the recorder captures the profile bound to its input device (else
// the built-in record profile) becomes current, otherwise the built-in
// playback profile unless it is current already.
void SelectAutomaticProfile();

}  // namespace ovix::mp::dsp
