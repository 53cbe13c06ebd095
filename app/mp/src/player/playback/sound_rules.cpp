/*
 * Turns plain values (paths, MIME types, rates, masks, times) into the decisions a new sound
 * needs. The source rules build on each other: the network test asks the entry's classes, which
 * fall back to the path's URL kind. The rate rules all rest on one table, where an index doubles
 * as a bit number in device masks and 0 means no rate. ChooseOutputRate chains them: a multiplied
 * rate first, then the nearest index the mask offers, then that index's rate.
 */
#include "player/playback/sound_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "oxalib/text.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::sound_rules {

namespace {

// Index 21 repeats the rate of index 19: DSD64 as a PCM rate and as a DSD rate.
constexpr uint32_t kRates[kRateIndexCount] = {
    0,       8000,    11025,   16000,   22050,   24000,    32000,    44100,    48000,
    88200,   96000,   176400,  192000,  352800,  384000,   705600,   768000,   1411200,
    1536000, 2822400, 3072000, 2822400, 5644800, 11289600, 22579200, 45158400, 90316800};

// The span of mask bits considered for PCM output, 44100 (index 7) to 3072000 (index 20). Bits
// outside it are ignored by both mask functions below.
constexpr int32_t kFirstMaskIndex = 7;
constexpr int32_t kLastMaskIndex = 20;

}  // namespace

bool IsCueEntry(const PLEntry& entry) { return entry.cueId != 0 && entry.cueId != ~uint64_t{0}; }

SSourceClass ClassifyPath(const char* path) {
    SSourceClass c;
    switch (fs::ClassifyUrl(path)) {
        case fs::kSourceHttp:
            // Of the web kind's schemes only the web's own: the streaming
            // schemes are no stream class here.
            c.stream = util::IsHttpUrl(path);
            break;
        case fs::kSourceSmb:
            c.smb = true;
            break;
        case fs::kSourceUpnp:
            c.upnp = true;
            break;
        case fs::kSourceFtp:
            c.ftp = true;
            break;
        case fs::kSourceSftp:
            // Both flags are set, so a test of ftp alone, as in IsNetworkEntry, covers SFTP too.
            c.ftp = c.sftp = true;
            break;
        default:
            break;
    }
    return c;
}

SSourceClass ClassifyEntry(const char* path, bool isStreamUrl, bool hasFixedType) {
    if (isStreamUrl && !hasFixedType) {
        SSourceClass c;
        c.stream = true;
        return c;
    }
    if (hasFixedType && !isStreamUrl) return {};
    return ClassifyPath(path);
}

bool IsNetworkEntry(const PLEntry& entry) {
    const std::string path = entry.FullPath();
    const SSourceClass cls =
        ClassifyEntry(path.c_str(), entry.pathIsUrl != 0, entry.entryFlag != 0);
    return cls.stream || cls.smb || cls.upnp || cls.ftp;
}

int32_t ReadAheadMs(bool remote, bool sftp, int32_t netBufferMs) {
    if (!remote) return 10000;
    return sftp ? std::max(netBufferMs, 30000) : netBufferMs;
}

const char* FormatKeyForMime(const char* mime, bool byMime) {
    if (mime == nullptr) return nullptr;
    // Tested before byMime, so a local file of this type gets its key too.
    if (oxa::strings::equals_nocase(mime, "audio/x-ape")) return "FMT<multi>";
    if (!byMime) return nullptr;
    static constexpr struct {
        const char* mime;
        const char* key;
    } kKeys[] = {{"audio/mpeg", "FMT<mpeg>"},  {"audio/aac", "FMT<multi>"},
                 {"audio/ogg", "FMT<vorbis>"}, {"audio/opus", "FMT<opus>"},
                 {"audio/flac", "FMT<flac>"},  {"audio/wav", "FMT<wav>"}};
    for (const auto& k : kKeys)
        if (oxa::strings::equals_nocase(mime, k.mime)) return k.key;
    return nullptr;
}

const char* ChooseMimeType(const char* callerMime, const char* pathMime) {
    if (callerMime == nullptr) return pathMime;
    // Servers report Opus in Ogg as plain Ogg; the extension knows better.
    if (oxa::strings::equals_nocase(callerMime, "audio/ogg") &&
        oxa::strings::equals_nocase(pathMime, "audio/opus"))
        return "audio/opus";
    return callerMime;
}

uint64_t CreationFlags(uint64_t base, bool dsdDop, uint32_t dsdCaps, bool preciseDuration,
                       bool followSourceRate, bool upmix, bool monoMode) {
    uint64_t flags = base;
    // Widened before the shift: shifting a 32-bit value by 32 is undefined.
    if (dsdDop) flags |= uint64_t{dsdCaps} << 32;
    if (preciseDuration) flags |= uint64_t{0x20} << 32;
    if (followSourceRate) flags |= uint64_t{0x1000} << 32;
    if (!upmix && !monoMode) flags |= sfx::kSoundOpenDirectChannels;
    return flags;
}

float PreloadFraction(int64_t lengthMs, int32_t crossfadeOutMs) {
    constexpr float kDefault = 0.85f;
    if (lengthMs <= 0) return kDefault;
    const double r = 1.0 - static_cast<double>(crossfadeOutMs) / static_cast<double>(lengthMs);
    if (r > kDefault) return kDefault;
    // A tenth of the track is kept as a margin: 200000 ms with a 40000 ms fade gives 0.8, so 0.7
    // is returned.
    const double earlier = r - 0.1;
    return earlier < 0.0 ? 0.1f : static_cast<float>(earlier);
}

// Either test suffices. With startsBeforeEndMs 6000 the sound is due below 8000 ms left; an
// unknown leftMs leaves only the fraction.
bool PreloadDue(float playedFraction, float preloadFraction, int64_t leftMs,
                int64_t startsBeforeEndMs) {
    return playedFraction >= preloadFraction ||
           (leftMs >= 0 && leftMs < kPreloadLeadMs + std::max<int64_t>(startsBeforeEndMs, 0));
}

// Counts 1024-sample blocks per multiple of 44100: 96000 rounds to 2 blocks, 2048, index 1; 384000
// rounds to 9 and is clamped to 8192, index 3.
int32_t PitchFrameIndex(uint32_t rate) {
    const double blocks = std::round(static_cast<double>(rate) / 44100.0);
    const int64_t size = std::clamp<int64_t>(static_cast<int64_t>(blocks) * 1024, 1024, 8192);
    if (size <= 1024) return 0;
    if (size <= 3072) return 1;
    if (size <= 7168) return 2;
    return 3;
}

// The factor halves as the rate doubles: 44100 * 32, 88200 * 16, 176400 * 8 and 352800 * 4 all
// give 1411200.
int32_t PitchOversampling(uint32_t rate) {
    if (rate < 88200) return 32;
    if (rate < 176400) return 16;
    if (rate < 352800) return 8;
    return 4;
}

uint32_t RateOfIndex(int32_t index) {
    return index > 0 && index < kRateIndexCount ? kRates[index] : 0;
}

int32_t IndexOfRate(uint32_t rate) {
    if (rate == 0) return 0;
    // Searching upwards makes 2822400 answer 19, not its repeat 21, which lies outside the mask
    // span.
    for (int32_t i = 1; i < kRateIndexCount; ++i)
        if (kRates[i] == rate) return i;
    return 0;
}

int32_t NearestMaskIndex(uint32_t mask, uint32_t candidate) {
    const int32_t want = IndexOfRate(candidate);
    if (want == 0) return 0;
    int32_t best = 0;
    double bestDistance = 0.0;
    for (int32_t i = kFirstMaskIndex; i <= kLastMaskIndex; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        if (i == want) return i;
        const double distance = std::fabs(1.0 - static_cast<double>(i) / want);
        // Distance counts table steps, not hertz. For index 16 with only bits 14 and 18 set, both
        // are 2/16 away and "<=" lets 18 win.
        if (best == 0 || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

uint32_t OversampledRate(uint32_t rate, uint32_t factor, uint32_t mask) {
    uint32_t highest = 0;
    for (int32_t i = kFirstMaskIndex; i <= kLastMaskIndex; ++i)
        if ((mask & (1u << i)) != 0) highest = std::max(highest, kRates[i]);
    for (uint32_t f = factor; f >= 2; f /= 2) {
        // The product is 64-bit so it cannot wrap before the comparison. At 96000, factor 8 and a
        // highest rate of 384000, 768000 fails and factor 4 gives 384000. Its own mask bit is not
        // checked here.
        const uint64_t product = uint64_t{rate} * f;
        if (product <= highest && IndexOfRate(static_cast<uint32_t>(product)) != 0)
            return static_cast<uint32_t>(product);
    }
    return rate;
}

}  // namespace ovix::mp::sound_rules
