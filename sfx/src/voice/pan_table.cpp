/*
 * Turns a speaker mask into a table of constant-power gains, one row for each of 2048 horizontal
 * directions, so that panning a sound costs one row lookup. BuildPanTable first picks a ring of
 * speakers in ascending azimuth, from the caller's layout or from the fixed rings, then splits
 * each direction between the two ring neighbours around it. LookupPanGains later maps (x, z) to a
 * row by the same index that DirectionAzimuth inverts, so these two must change together.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sfx/positional.h"
#include "sfx/result.h"
#include "sfx/system.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// `speaker` is both the bit index in the channel mask and the index within a table row. Entries
// must stand in ascending degrees, because the builder searches neighbouring pairs.
struct RingSpeaker {
    uint32_t speaker;
    float degrees;
};

struct Ring {
    uint32_t mask;  // 0: a ring chosen by speaker count
    const RingSpeaker* speakers;
    uint32_t count;
};

constexpr RingSpeaker kStereoRing[] = {{0, -90}, {1, 90}};
constexpr RingSpeaker kQuadRing[] = {{4, -165}, {0, -95}, {1, 95}, {5, 165}};
constexpr RingSpeaker k51Ring[] = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}};
constexpr RingSpeaker kWideRing[] = {{4, -160}, {0, -90}, {6, -45}, {2, 0},
                                     {7, 45},   {1, 90},  {5, 160}};
constexpr RingSpeaker k107Ring[] = {{0, -90}, {2, 0}, {1, 90}, {8, 180}};
constexpr RingSpeaker k61BackRing[] = {{4, -145}, {0, -65}, {2, 0}, {1, 65}, {5, 145}, {8, 180}};
constexpr RingSpeaker k51SideRing[] = {{9, -60}, {0, -30}, {2, 0}, {1, 30}, {10, 60}};
constexpr RingSpeaker k71Ring[] = {{4, -160}, {9, -90}, {0, -45}, {2, 0},
                                   {1, 45},   {10, 90}, {5, 160}};
constexpr RingSpeaker k61SideRing[] = {{9, -90}, {0, -30}, {2, 0}, {1, 30}, {10, 90}, {8, 180}};
// Rings by speaker count for the other masks.
constexpr RingSpeaker kFourRing[] = {{4, -135}, {0, -45}, {1, 45}, {5, 135}};
constexpr RingSpeaker kEightRing[] = {{4, -150}, {9, -90}, {0, -30}, {2, 0},
                                      {1, 30},   {10, 90}, {5, 150}};

template <size_t N>
constexpr Ring R(uint32_t mask, const RingSpeaker (&s)[N]) {
    return Ring{mask, s, static_cast<uint32_t>(N)};
}

// An exact mask wins over the speaker count, since masks of equal count may place speakers
// differently: 0x3F and 0x60F both hold six speakers, but their rings reach to 110 and to 60
// degrees.
constexpr Ring kMaskRings[] = {
    R(0x1, kStereoRing),   R(0x3, kStereoRing),   R(0xB, kStereoRing), R(0x33, kQuadRing),
    R(0x3B, kQuadRing),    R(0x3F, k51Ring),      R(0xFF, kWideRing),  R(0x107, k107Ring),
    R(0x13F, k61BackRing), R(0x60F, k51SideRing), R(0x63F, k71Ring),   R(0x70F, k61SideRing),
};

// `size` leaves out the 0x8 speaker. Mask 0xF therefore counts as 3 and gets the stereo ring, in
// which its speaker 2 has no place. A size of 0 or above 8 has no ring.
const Ring* RingForSize(uint32_t size) {
    static constexpr Ring kBySize[] = {R(0, kStereoRing), R(0, kFourRing), R(0, k51Ring),
                                       R(0, k61SideRing), R(0, kEightRing)};
    switch (size) {
        case 1:
        case 2:
        case 3:
            return &kBySize[0];
        case 4:
        case 5:
            return &kBySize[1];
        case 6:
            return &kBySize[2];
        case 7:
            return &kBySize[3];
        case 8:
            return &kBySize[4];
        default:
            return nullptr;
    }
}

constexpr double kPi = std::numbers::pi;

// Chooses the ring; false when none exists.
bool SelectSpeakerRing(SPanTable* t, uint32_t mask, const SSpeakerLayout* layout) {
    t->channelMask = mask;
    uint32_t size = static_cast<uint32_t>(std::popcount(mask));
    t->ringSize = size;
    if (mask == 0 || size >= 12) return false;
    // 0xFFFFFFFF marks an unused slot; Put drops it because it lies beyond kSpeakers.
    for (uint32_t k = 0; k < 8; ++k) {
        t->ringSpeakers[k] = 0xFFFFFFFFu;
        t->ringAzimuths[k] = 0.0f;
    }
    if (mask & 0x8) --size;

    bool chosen = false;
    // A layout counts only when it was made for this very mask. Its azimuths are stored as given
    // and compared with radians later, whereas the fixed rings are converted from degrees. A
    // layout that lists speaker 3 alone falls through to the fixed rings.
    if (layout != nullptr && layout->channel_mask == mask && layout->speakers != nullptr &&
        layout->count >= 1 && layout->count <= 8) {
        uint32_t taken = 0;
        for (uint32_t k = 0; k < layout->count; ++k) {
            if (layout->speakers[k].speaker == 3) continue;
            t->ringSpeakers[taken] = layout->speakers[k].speaker;
            t->ringAzimuths[taken] = layout->speakers[k].azimuth;
            ++taken;
        }
        if (taken != 0) {
            // A ring position without a speaker would leave directions
            // silent: the ring is the pairs that were taken.
            t->ringSize = taken;
            chosen = true;
        }
    }
    if (!chosen) {
        const Ring* ring = nullptr;
        for (const Ring& r : kMaskRings)
            if (r.mask == mask) ring = &r;
        if (ring == nullptr) ring = RingForSize(size);
        if (ring == nullptr) {
            t->ringSize = size;
            return false;
        }
        for (uint32_t k = 0; k < ring->count; ++k) {
            t->ringSpeakers[k] = ring->speakers[k].speaker;
            t->ringAzimuths[k] =
                static_cast<float>(static_cast<double>(ring->speakers[k].degrees) * kPi / 180.0);
        }
        t->ringSize = ring->count;
    }
    // BuildPanTable divides by the gap between neighbours, so azimuths must rise strictly. One
    // that does not is moved to 1 radian past its predecessor: 0.5, 0.5 becomes 0.5, 1.5.
    for (uint32_t k = 1; k < t->ringSize; ++k)
        if (t->ringAzimuths[k] <= t->ringAzimuths[k - 1])
            t->ringAzimuths[k] = t->ringAzimuths[k - 1] + 1.0f;
    return true;
}

// Each quadrant has 512 rows, spaced by the share of one axis in |x| + |z| and not by angle; atan
// turns the share back into radians. Row 256 is pi/4, row 512 is pi/2, row 1024 is -pi and row
// 1536 is -pi/2. Each range stops one row short of its divisor's zero.
double DirectionAzimuth(uint32_t i) {
    const double x = static_cast<double>(i);
    if (i <= 511) return std::atan(x / (512.0 - x));
    if (i <= 1023) return std::atan((x - 512.0) / (1024.0 - x)) + kPi / 2;
    if (i <= 1535) return std::atan((x - 1024.0) / (1536.0 - x)) - kPi;
    return std::atan((x - 1536.0) / (2048.0 - x)) - kPi / 2;
}

void Put(float* row, uint32_t speaker, double value) {
    if (speaker < SPanTable::kSpeakers) row[speaker] = static_cast<float>(value);
}

}  // namespace

void InitPanTable(SPanTable* table) {
    std::memset(table, 0, sizeof(*table));
    for (uint32_t& s : table->ringSpeakers) s = 0xFFFFFFFFu;
    table->speedOfSound = 343.5f;
    table->reservedFactor = 1.0f;
    table->dopplerSpeedFactor = 1.0f;
}

uint32_t BuildPanTable(SPanTable* table, uint32_t channel_mask, const SSpeakerLayout* layout,
                       float speed_of_sound) {
    if (table == nullptr) return result::kBadArgument;
    table->speedOfSound = speed_of_sound;
    if (!SelectSpeakerRing(table, channel_mask, layout)) return result::kBadArgument;

    // Put fills at most two entries of a row, so a rebuild without this would keep gains of the
    // former ring.
    std::memset(table->gains, 0, sizeof(table->gains));
    const uint32_t n = table->ringSize;
    const uint32_t* s = table->ringSpeakers;
    const float* a = table->ringAzimuths;
    for (uint32_t i = 0; i < SPanTable::kDirections; ++i) {
        const double phi = DirectionAzimuth(i);
        float* row = table->gains[i];
        bool placed = false;
        for (uint32_t j = 0; j + 1 < n; ++j) {
            if (a[j] <= phi && phi < a[j + 1]) {
                // Maps the gap between two speakers to 0..pi/2, so that the squares of both gains
                // add up to 1. In the stereo ring, direction 0 lies halfway from -90 to 90
                // degrees: theta is 45 degrees and both speakers get 0.707.
                const double theta = (phi - a[j]) * (kPi / 2) / (double{a[j + 1]} - a[j]);
                Put(row, s[j], std::cos(theta));
                Put(row, s[j + 1], std::sin(theta));
                placed = true;
                break;
            }
        }
        // The direction lies in the gap from the last speaker round the back to the first. In the
        // quad ring, -180 degrees becomes 180, which is 15 of the 30 degrees from 165 to 195, so
        // speakers 5 and 4 get 0.707 each.
        if (!placed) {
            const double p = phi < a[0] ? phi + 2 * kPi : phi;
            const double theta = (p - a[n - 1]) * (kPi / 2) / (double{a[0]} + 2 * kPi - a[n - 1]);
            Put(row, s[n - 1], std::cos(theta));
            Put(row, s[0], std::sin(theta));
        }
    }
    return result::kOk;
}

void LookupPanGains(const SPanTable& table, float x, float z, float m, float J,
                    bus_sample_t* gains) {
    if (m > 0.0f) {
        x = x / m;
        z = z / m;
    }
    const float sum = std::fabs(x) + std::fabs(z);
    const uint32_t S = sum > 0.0f ? static_cast<uint32_t>(std::fabs(x) * 512.0f / sum + 0.5f) : 0u;
    uint32_t i = z > 0.0f ? 1024u - S : S;
    if (x < 0.0f) i = 2048u - i;
    // A tiny negative x rounds S to 0 and gives 2048, which is row 0 again.
    i %= 2048u;
    // Beyond the end of a clamped model the raw distance exceeds the
    // effective one; the spread term must not go negative there.
    const float r = std::min(std::sqrt(x * x + z * z), 1.0f);
    // Near the listener the row fades into an equal share for each speaker. With two ring
    // speakers, x = 0.5, z = 0 and m = 1, r is 0.5 and base 0.354, so speaker 1 gets 0.854 J and
    // speaker 0 gets 0.354 J.
    const float base =
        table.ringSize != 0 ? (1.0f - r) / std::sqrt(static_cast<float>(table.ringSize)) : 0.0f;
    const float* row = table.gains[i];
    for (uint32_t k = 0; k < SPanTable::kSpeakers; ++k)
        gains[k] = static_cast<bus_sample_t>((row[k] * r + base) * J);
}

}  // namespace ovix::OVIX_SFX_NS
