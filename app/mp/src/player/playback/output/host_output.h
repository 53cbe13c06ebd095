// The output a Linux host names on its command line before the start, and
// how the device choice applies it. Without a choice (or with the ALSA one)
// the device choice runs as it stands; the ALSA "null" device and the file
// driver replace what it chose at its end.
//
// Threads: set by the host's main thread before APP_Start; read by the
// engine start under the global player lock.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {

enum class EHostOutput : int32_t {
    kDefault = 0,   // the device choice's own (on Linux the ALSA default)
    kAlsaNull = 1,  // ALSA's "null" device: the real driver path, no sound
    kFile = 2,      // the file driver writing a 32-bit float WAV at real-time pace
};

struct SHostOutputChoice {
    EHostOutput kind = EHostOutput::kDefault;
    std::string path;   // kFile: the WAV written (see ApplyHostOutputChoice)
    uint32_t rate = 0;  // the output rate; 0: the device's own (44100 for the file)
};

// The process's choice; a copy.
SHostOutputChoice HostOutputChoice();
void SetHostOutputChoice(const SHostOutputChoice& choice);

// Applies the choice to the engine client after the device choice: the
// device, its format and the output file the master mix takes over. False
// when the chosen output cannot be had (the file cannot be made, ALSA has no
// "null" device); the client keeps the device choice's own then. A file
// offers every rate: it takes the command line's, else `device_rate` (the
// rate the device was asked for), else 44100 Hz. The file is begun anew at
// each open of the local output, but for the first open after the output
// was away on a network renderer: that one goes on in the file, after what
// played before (the file stands for the one local device while the
// renderer plays).
bool ApplyHostOutputChoice(uint32_t device_rate = 0);

// The output opens on a network renderer: the local output is away until
// the next ApplyHostOutputChoice.
void NoteHostOutputAway();

}  // namespace ovix::mp
