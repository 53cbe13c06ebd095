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
// The sound's one filter: the user's record while the filter switch is on,
// else the source filter's cut up to the output's Nyquist frequency, else
// none.
void ApplySoundFilterTo(CPlayerPlayback& player, ovix::sfx::ISound* sound);
// The output stage: the AGP reset value from the preamp, the equaliser
// plot's refresh (task 93).
void UpdateAgpResetGainValue(CPlayerPlayback& player);

// A file output renders now what played since its writer's last wake-up,
// so that the file holds the play up to this moment before a quit, an engine
// restart or an output reopen changes what plays (waited for, a second at
// most; any other output answers at once). No engine lock may be held: the
// writer's render takes them.
void RenderFileOutputToNow();
// The engine's release at the player's end.
void ReleaseEngine(CPlayerPlayback& player);
// The engine restart's first step: saves the settings, notes the play
// state and the position and closes the current sound, which cannot
// outlive the engine. Answers bit 0 = was playing, bit 8 = the
// normaliser worker ran, the upper 32 bits = the position fraction (a
// float's bits).
uint64_t StopEngineForRestart(CPlayerPlayback& player, int32_t mode);
// The restarted engine takes the effect, DSP and output-stage settings.
void ReapplyEngineSettings(CPlayerPlayback& player);
// The output stage and the whole DSP chain put onto a new output.
void ReapplyOutputStage(CPlayerPlayback& player);
void ReapplyDspChain(CPlayerPlayback& player);
// Opens (or with `reopen` opens again) the configured output device.
int32_t OpenOutputDevice(CPlayerPlayback& player, bool reopen);
// What follows every output open: the device record, its volume, the
// output stage, the route mask kept in step with the device.
void OnOutputDeviceOpened(CPlayerPlayback& player);
void CloseOutputDevice(CPlayerPlayback& player);
void StopOutputBus(CPlayerPlayback& player, bool updateScreens);
void FillDriverOptions(CPlayerPlayback& player, const SAudioDeviceEntry* device, bool flag);
void RefreshPlaybackWidgets(CPlayerPlayback& player, bool analysis);
// Native DSD: the current sound by the player's flag, another by its
// stream's format name.
bool IsDsdSound(const CPlayerPlayback& player, uint32_t sound);
// Asks the platform to open the pending USB device ("HW_OPEN_USB_DEVICE").
void PostUsbDeviceMessage(CPlayerPlayback& player);
// Keeps a duplicate of the USB device's descriptor (-1: none).
void SetUsbDeviceFd(CPlayerPlayback& player, int fd);
// With upmix on and a speaker mode other than the plain layout: the
// mode's spread of the sound's channels (util::BuildUpmixMatrix) as its
// output matrix towards `bus`. The plain layout keeps the engine's own
// mix by the two layouts; a DSD-over-PCM sound keeps its channels.
void ApplyUpmixMatrix(CPlayerPlayback& player, void* bus, uint32_t sound);
}  // namespace ovix::mp::playback
