// What the player does with the engine's outputs beside opening them: the
// format shown for the output, a device's stored rate, speaker setup and
// latencies, the recorder's hold on the output and its device's settings,
// the device's own volume, the buses a sound is attached to, the action
// tone, and the per-sound part of the chain on a sound played beside the
// current one. The player's output operations (playback_part.h) open and
// close the devices. Main thread under the global player lock.
#pragma once

#include <cstdint>
#include <vector>

#include "player/state/player_state.h"

namespace ovix {
class IFile;
}

namespace ovix::sfx {
class ISound;
struct SAudioDeviceInfo;
}  // namespace ovix::sfx

namespace ovix::mp {
class CPlayerPlayback;
}

namespace ovix::mp::playback {

// The output format as the screens show it: a DSD-over-PCM output shows
// as DSD at sixteen times the rate it is carried at.
CPlayerState::SOutputFormat GetDisplayFormat(CPlayerPlayback& player,
                                             const CPlayerState::SOutputFormat& format);
// The rate, speaker setup and latencies the engine opens a device of
// `kind` with: the output device table's record of the first device found
// (listed now when `found` is empty), else the defaults.
void ResolveDeviceFormat(CPlayerPlayback& player, int32_t kind,
                         std::vector<ovix::sfx::SAudioDeviceInfo>& found);
// The recorder takes the output over (or gives it back): the output opens
// again when this changed.
void SetRecorderOwnsOutput(CPlayerPlayback& player, bool owns);
// The file the recorder writes the output to (null: none); the player keeps
// a reference.
void SetRecorderOutput(CPlayerPlayback& player, ovix::IFile* output);
// Stores the recorder's output device's rate, speaker setup and latencies
// in the output device table.
void SaveRecorderDeviceSettings(CPlayerPlayback& player);
// Writes the device volume (or the saved USB volume) to the open
// device's hardware where it has a volume of its own.
void ApplyDeviceVolume(CPlayerPlayback& player, uint32_t deviceKind);
// The format the output wants for the current sound (0: the one it has).
uint32_t WantedOutputFormat(CPlayerPlayback& player);
// Adds the output's buses to the sound's outputs (kAttachOk, or
// kAttachFailed when a sound's list of outputs is full).
int32_t AttachSoundToOutputs(CPlayerPlayback& player, uint32_t sound);
// Plays the short action sound (none for a DSD-over-PCM sound).
void PlayActionTone(CPlayerPlayback& player);
// The per-sound part of the chain (the preamp, the filter) on a sound
// the player plays beside the current one (the recorder's monitor).
void ApplyPerSoundDsp(CPlayerPlayback& player, ovix::sfx::ISound* sound);
// The output stage: the AGP reset value from the preamp, the equaliser
// plot's refresh (task 93).
void UpdateAgpResetGainValue(CPlayerPlayback& player);

}  // namespace ovix::mp::playback
