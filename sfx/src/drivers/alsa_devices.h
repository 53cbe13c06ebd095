// The ALSA side of the platform driver: the PCM devices the system lists, the
// device records built for them (probed once and kept for the life of the
// library), and an owning wrapper for an open PCM handle.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sfx/build.h"
#include "sfx/device_info.h"

namespace ovix::OVIX_SFX_NS {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const {
        if (pcm != nullptr) snd_pcm_close(pcm);
    }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter>;

// One PCM device of one direction as ALSA names it.
struct AlsaPort {
    std::string name;         // what snd_pcm_open takes ("null", "default", "hw:CARD=..")
    std::string description;  // first line of the description, may be empty
    uint32_t hash = 0;        // the device index: lookup3 hash of the name
};

// The PCM devices ALSA lists for the direction (snd_device_name_hint), in its
// order but for the system's default output, which comes first: "default",
// else a card's "default:CARD=.."/"sysdefault:..", else the first device but
// "null", which leads only when it is alone.
std::vector<AlsaPort> ListAlsaPorts(bool output);

// While one lives, its thread's listings (ListAlsaPorts, of either direction)
// are cut from one listing of ALSA's devices, made at the first of them: each
// listing parses ALSA's whole configuration again (about 1.5 ms), and one
// device list asks for both directions in a row. Nested ones share the
// outermost one's listing; once it ends, the next listing is ALSA's again.
class AlsaListingScope {
public:
    AlsaListingScope();
    ~AlsaListingScope();
    AlsaListingScope(const AlsaListingScope&) = delete;
    AlsaListingScope& operator=(const AlsaListingScope&) = delete;
};

// The listed port whose hash is the low 32 bits of index; false for -1, 0 or none.
bool FindAlsaPort(int64_t index, bool output, AlsaPort* out);
// The same among ports listed already: each listing costs ALSA a parse of its
// whole configuration.
bool FindAlsaPortIn(const std::vector<AlsaPort>& ports, int64_t index, AlsaPort* out);

// The record of a port: from the direction's cache, or probed (the PCM opened
// without blocking, its rates and channels read) and then cached. False when
// the PCM cannot be opened: such a device is not reported.
bool BuildAlsaDevice(const AlsaPort& port, bool output, SAudioDeviceInfo* out);
// Empties both caches (library clean-up, tests).
void ClearAlsaDeviceCache();

// The ALSA sample format of an engine format, SND_PCM_FORMAT_UNKNOWN when
// there is none (a 32-bit container with fewer valid bits is taken as
// high-aligned, as S32).
snd_pcm_format_t AlsaFormatOf(const SAudioFormat& format);

// The rate table probed for a device, lowest first.
inline constexpr uint32_t kProbeRates[] = {8000,   11025,  16000,  22050, 24000,  32000,
                                           44100,  48000,  88200,  96000, 176400, 192000,
                                           352800, 384000, 705600, 768000};

// Buffer duration reported for a device (the platform default, 1024 frames at 44100 Hz).
inline constexpr double kDefaultBufferSeconds = 0.023219954;
// Most channels a device record or an open offers.
inline constexpr uint32_t kMaxDeviceChannels = 8;

}  // namespace ovix::OVIX_SFX_NS
