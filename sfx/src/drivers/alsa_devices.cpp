/*
 * Turns ALSA's device name hints into ports, and ports into full device records. ReadHints makes
 * the raw listing, ListAlsaPorts filters it by direction and puts the default first, and
 * BuildAlsaDevice opens a port to read its limits. The hash of a port's name ties the steps
 * together: it is the device index callers pass back and the key of the record cache. That cache
 * is shared between threads under a mutex, while the listing kept for a scope belongs to one
 * thread and needs no lock.
 */
#include "drivers/alsa_devices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "oxalib/hash.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// Records by port hash, in one map per direction, because the same name can be listed for both
// with different limits.
struct DeviceCache {
    std::mutex mutex;
    std::map<int64_t, SAudioDeviceInfo> maps[2];  // [0] input, [1] output
};

DeviceCache& Cache() {
    static DeviceCache cache;
    return cache;
}

struct HintDeleter {
    void operator()(void** hints) const {
        if (hints != nullptr) snd_device_name_free_hint(hints);
    }
};

// ALSA hands the string over as malloc memory, so it is copied and freed here. A missing hint
// becomes an empty string, which ReadHints takes as "skip" for a name and as "both ways" for IOID.
std::string TakeHint(void* hint, const char* id) {
    char* text = snd_device_name_get_hint(hint, id);
    if (text == nullptr) return {};
    std::string value(text);
    std::free(text);
    return value;
}

uint32_t SampleRateBit(uint32_t rate) { return ovix::mp::util::SampleRateToMask(rate); }

// One PCM device as ALSA lists it, of both directions.
struct SHint {
    AlsaPort port;
    std::string io;  // "Output", "Input", or empty: both ways
};

std::vector<SHint> ReadHints() {
    std::vector<SHint> out;
    void** raw = nullptr;
    if (snd_device_name_hint(-1, "pcm", &raw) < 0 || raw == nullptr) return out;
    // Owns the list on every way out, while the loop walks it through raw up to the null pointer
    // that ends it.
    std::unique_ptr<void*, HintDeleter> hints(raw);
    for (void** hint = raw; *hint != nullptr; ++hint) {
        SHint entry;
        AlsaPort& port = entry.port;
        port.name = TakeHint(*hint, "NAME");
        if (port.name.empty()) continue;
        entry.io = TakeHint(*hint, "IOID");
        port.description = TakeHint(*hint, "DESC");
        if (const size_t eol = port.description.find('\n'); eol != std::string::npos)
            port.description.resize(eol);
        // Hashed from the name alone, so a device keeps its index from one listing to the next
        // while its name stays the same.
        port.hash =
            oxa::hash::hash_bytes(port.name.data(), static_cast<uint32_t>(port.name.size()));
        out.push_back(std::move(entry));
    }
    return out;
}

// The listing the thread's scopes share: made at their first listing, dropped
// when the outermost one ends.
struct SSharedListing {
    int scopes = 0;
    // Kept apart from hints being empty: a system without devices gives an empty listing, which
    // must not be read again at each call.
    bool listed = false;
    std::vector<SHint> hints;
};
thread_local SSharedListing t_shared;

// How well a listed name stands for the system's own output, lower better:
// ALSA's "default" PCM (a sound server's, or the card's through alsa.conf),
// then a card's default or sysdefault, then any other device; "null" only
// when it is all there is. ALSA lists "null" first, so its order alone would
// make a machine with a card play into nothing.
int DefaultRank(const std::string& name) {
    if (name == "default") return 0;
    if (name.rfind("default:", 0) == 0 || name == "sysdefault" || name.rfind("sysdefault:", 0) == 0)
        return 1;
    if (name == "null") return 3;
    return 2;
}

// The device the system would play to moved to the front (the one a
// listing's first place marks the default); the others keep ALSA's order.
void PutDefaultFirst(std::vector<AlsaPort>* ports) {
    if (ports->empty()) return;
    auto best = ports->begin();
    // The strict comparison keeps the earliest of equal ranks. With "null", "hw:A", "default",
    // "hw:B" the best is the third, and the rotation gives "default", "null", "hw:A", "hw:B".
    for (auto it = ports->begin(); it != ports->end(); ++it)
        if (DefaultRank(it->name) < DefaultRank(best->name)) best = it;
    std::rotate(ports->begin(), best, best + 1);
}

}  // namespace

AlsaListingScope::AlsaListingScope() { ++t_shared.scopes; }

AlsaListingScope::~AlsaListingScope() {
    if (--t_shared.scopes > 0) return;
    t_shared.listed = false;
    t_shared.hints.clear();
}

std::vector<AlsaPort> ListAlsaPorts(bool output) {
    // Backs the pointer below when no scope is open; it is filled later, but its address stays the
    // same.
    std::vector<SHint> own;
    const std::vector<SHint>* hints = &own;
    if (t_shared.scopes > 0) {
        if (!t_shared.listed) {
            t_shared.hints = ReadHints();
            t_shared.listed = true;
        }
        hints = &t_shared.hints;
    } else {
        own = ReadHints();
    }
    std::vector<AlsaPort> ports;
    for (const SHint& hint : *hints) {
        // A missing IOID means the device works both ways.
        if (!hint.io.empty() && hint.io != (output ? "Output" : "Input")) continue;
        ports.push_back(hint.port);
    }
    PutDefaultFirst(&ports);
    return ports;
}

bool FindAlsaPort(int64_t index, bool output, AlsaPort* out) {
    if (index == -1 || index == 0) return false;
    return FindAlsaPortIn(ListAlsaPorts(output), index, out);
}

bool FindAlsaPortIn(const std::vector<AlsaPort>& ports, int64_t index, AlsaPort* out) {
    // Tested before the listing, so that these two values cost no parse of ALSA's configuration.
    if (index == -1 || index == 0) return false;
    // The upper half is ignored: 0x100000005 finds the port whose hash is 5. On equal hashes the
    // first port listed wins, and a miss leaves *out as it was.
    const auto hash = static_cast<uint32_t>(static_cast<uint64_t>(index) & 0xFFFFFFFFu);
    for (const AlsaPort& port : ports) {
        if (port.hash == hash) {
            if (out != nullptr) *out = port;
            return true;
        }
    }
    return false;
}

void ClearAlsaDeviceCache() {
    DeviceCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.maps[0].clear();
    cache.maps[1].clear();
}

snd_pcm_format_t AlsaFormatOf(const SAudioFormat& format) {
    switch (format.sampleKind) {
        case kSampleKindSigned:
            switch (format.bitsPerSample) {
                case 8:
                    return SND_PCM_FORMAT_S8;
                case 16:
                    return SND_PCM_FORMAT_S16_LE;
                // 24 bits means three packed bytes per sample, not a four-byte container, so the
                // frame size must be counted the same way.
                case 24:
                    return SND_PCM_FORMAT_S24_3LE;
                case 32:
                    return SND_PCM_FORMAT_S32_LE;
                default:
                    return SND_PCM_FORMAT_UNKNOWN;
            }
        case kSampleKindUnsigned:
            switch (format.bitsPerSample) {
                case 8:
                    return SND_PCM_FORMAT_U8;
                case 16:
                    return SND_PCM_FORMAT_U16_LE;
                case 24:
                    return SND_PCM_FORMAT_U24_3LE;
                case 32:
                    return SND_PCM_FORMAT_U32_LE;
                default:
                    return SND_PCM_FORMAT_UNKNOWN;
            }
        case kSampleKindFloat:
            if (format.bitsPerSample == 32) return SND_PCM_FORMAT_FLOAT_LE;
            if (format.bitsPerSample == 64) return SND_PCM_FORMAT_FLOAT64_LE;
            return SND_PCM_FORMAT_UNKNOWN;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

bool BuildAlsaDevice(const AlsaPort& port, bool output, SAudioDeviceInfo* out) {
    const int64_t index = port.hash;
    DeviceCache& cache = Cache();
    {
        // The lock is not held while the device is probed below, since an open can take long. Two
        // threads may therefore probe the same port, and the later record replaces the earlier
        // one.
        std::lock_guard<std::mutex> guard(cache.mutex);
        auto& map = cache.maps[output ? 1 : 0];
        if (auto it = map.find(index); it != map.end()) {
            *out = it->second;
            return true;
        }
    }

    snd_pcm_t* raw = nullptr;
    // A failed open is not cached, so a device that was busy is tried again at the next call.
    if (snd_pcm_open(&raw, port.name.c_str(),
                     output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                     SND_PCM_NONBLOCK) < 0)
        return false;
    PcmHandle pcm(raw);
    snd_pcm_hw_params_t* hw_raw = nullptr;
    if (snd_pcm_hw_params_malloc(&hw_raw) < 0) return false;
    HwParams hw(hw_raw);
    if (snd_pcm_hw_params_any(pcm.get(), hw.get()) < 0) return false;

    SAudioDeviceInfo info = MakeEmptyDeviceInfo();
    unsigned max_channels = 2;
    if (snd_pcm_hw_params_get_channels_max(hw.get(), &max_channels) < 0) max_channels = 2;
    // Kept within 2 to 8: a mono device is recorded with 2 channels, one that offers 32 with 8.
    uint32_t channels = max_channels < 2 ? 2u : max_channels;
    if (channels > kMaxDeviceChannels) channels = kMaxDeviceChannels;

    info.apiKey = "API<ovixsfx>";
    // CAlsaDriver::Open looks for this key when it matches a record to its index, so the two must
    // stay equal.
    info.driverKey = "DRV<default>";
    info.driverKind = 8;
    info.portKind = 0;
    info.driverIndex = index;
    info.capabilities = output ? kDeviceCapOutput : kDeviceCapInput;
    info.driverClass = 1;

    std::string name =
        port.description.empty() ? port.name : port.description + " (" + port.name + ")";
    if (name.empty()) name = "Unnamed";
    std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());

    info.format.sampleKind = output ? kSampleKindSigned : kSampleKindFloat;
    info.format.channels = channels;
    info.format.bitsPerSample = 32;
    info.format.sampleRate = 44100;
    // 0.023219954 s becomes 23 whole milliseconds.
    info.driverValues[0] = static_cast<uint32_t>(std::lround(kDefaultBufferSeconds * 1000.0));
    // Open passes entries 1 and 2 on to ComputeBaseLayout.
    info.driverValues[1] = 5;
    info.driverValues[2] = 500;
    info.driverValues[3] = 1;
    info.driverValues[4] = channels;
    info.formatMask |= 0x80000;

    // Rates: the highest and lowest table rates the device takes, and every
    // table rate between them.
    const uint32_t lowest = output ? 32000u : 8000u;
    constexpr size_t kCount = sizeof(kProbeRates) / sizeof(kProbeRates[0]);
    // Both starting rates must stay in kProbeRates, because the search below has no other end.
    size_t low_index = 0;
    while (kProbeRates[low_index] != lowest) ++low_index;
    auto accepted = [&](uint32_t rate) {
        return snd_pcm_hw_params_test_rate(pcm.get(), hw.get(), rate, 0) == 0;
    };
    // Searched from the top down. When no rate is accepted, maximum and minimum both stay at the
    // starting rate and the mask holds that one alone.
    uint32_t maximum = lowest;
    for (size_t i = kCount; i-- > low_index;) {
        if (accepted(kProbeRates[i])) {
            maximum = kProbeRates[i];
            break;
        }
    }
    uint32_t minimum = lowest;
    for (size_t i = low_index; i < kCount && kProbeRates[i] <= maximum; ++i) {
        if (accepted(kProbeRates[i])) {
            minimum = kProbeRates[i];
            break;
        }
    }
    for (size_t i = low_index; i < kCount; ++i)
        if (kProbeRates[i] >= minimum && kProbeRates[i] <= maximum)
            info.rateMask |= SampleRateBit(kProbeRates[i]);
    unsigned near = 44100;
    int dir = 0;
    // Must follow the rate tests: it narrows hw to a single rate, and the tests would then refuse
    // the others.
    if (snd_pcm_hw_params_set_rate_near(pcm.get(), hw.get(), &near, &dir) < 0) near = 44100;
    // The nearest rate can lie outside the probed range, so it is clamped: with 48000 to 192000
    // accepted, 44100 is recorded as 48000.
    info.format.sampleRate = near < minimum ? minimum : near > maximum ? maximum : near;
    NormalizeAudioFormat(&info.format, nullptr);

    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        cache.maps[output ? 1 : 0][index] = info;
    }
    *out = info;
    return true;
}

}  // namespace ovix::OVIX_SFX_NS
