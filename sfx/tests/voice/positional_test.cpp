// Panning tables, distance models, the positional computation and the listener.
#include "voice/positional.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "sfx/system.h"
#include "voice/listener.h"
#include "voice_fakes.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using testing_voice::FloatFormat;
using testing_voice::TestBus;
using testing_voice::TestVoice;

constexpr long double kPiL = std::numbers::pi_v<long double>;
// Expected angles are computed in long double, so rounding in the reference value stays far below
// the tolerances used against the float tables.
long double Deg(long double d) { return d * kPiL / 180.0L; }

// Unit vectors are normalised with one step of the inverse square root
// estimate, which gives this length for a unit vector: listener-frame
// coordinates come out scaled by it.
constexpr double kK = 0.99830717;

// The table is returned even when the build answers an error. A test that cares about success has
// to pass answer, because the helper checks nothing itself.
std::unique_ptr<SPanTable> Table(uint32_t mask, const SSpeakerLayout* layout = nullptr,
                                 uint32_t* answer = nullptr) {
    auto t = std::make_unique<SPanTable>();
    InitPanTable(t.get());
    const uint32_t r = BuildPanTable(t.get(), mask, layout, 343.5f);
    if (answer != nullptr) *answer = r;
    return t;
}

TEST(PanTable, RingsAndRows) {
    auto t = Table(0x3F);
    EXPECT_EQ(t->ringSize, 5u);
    // Speaker indices in ascending azimuth: -110, -30, 0, 30 and 110 degrees. Index 3 has no place
    // in the ring, which is why its gain is zero in each row checked below.
    const uint32_t ring[] = {4, 0, 2, 1, 5};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(t->ringSpeakers[k], ring[k]);
    EXPECT_EQ(t->speedOfSound, 343.5f);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(t->gains[0][k], k == 2 ? 1.0f : 0.0f);
    // With 2048 rows to a turn, row 512 is 90 degrees to the right. It lies between speaker 1 at
    // 30 and speaker 5 at 110 degrees: (90 - 30) / 80 = 0.75 of the segment, and 0.75 x 90 gives
    // the pan angle 67.5.
    EXPECT_NEAR(t->gains[512][1], static_cast<double>(std::cos(Deg(67.5L))), 1e-6);
    EXPECT_NEAR(t->gains[512][5], static_cast<double>(std::sin(Deg(67.5L))), 1e-6);
    for (uint32_t i = 0; i < SPanTable::kDirections; ++i) {
        EXPECT_EQ(t->gains[i][3], 0.0f);
        // Each row is a sine/cosine pair: its energy is 1.
        double energy = 0;
        for (int k = 0; k < 11; ++k) energy += double{t->gains[i][k]} * t->gains[i][k];
        ASSERT_NEAR(energy, 1.0, 1e-6) << i;
    }
    // Row 1024 (straight behind) lies on the wrap segment BR (110) -> BL (-110).
    EXPECT_NEAR(t->gains[1024][5], static_cast<double>(std::cos(Deg(45.0L))), 1e-6);
    // The wrap segment runs from 110 to 250 degrees, so 180 is (180 - 110) / 140 = 0.5 of the way.
    // That makes the pan angle 45 degrees and both gains equal.
    EXPECT_NEAR(t->gains[1024][4], static_cast<double>(std::sin(Deg(45.0L))), 1e-6);

    // A mask with a single speaker still yields a ring of two entries, the first at -90 degrees,
    // so a mono bus has a segment to pan across.
    auto mono = Table(0x1);
    EXPECT_EQ(mono->ringSize, 2u);
    EXPECT_EQ(mono->ringSpeakers[0], 0u);
    EXPECT_EQ(mono->ringSpeakers[1], 1u);
    EXPECT_FLOAT_EQ(mono->ringAzimuths[0], static_cast<float>(-kPiL / 2));

    uint32_t answer = 0;
    Table(0, nullptr, &answer);
    EXPECT_EQ(answer, 3u);
    Table(0xFFF, nullptr, &answer);
    EXPECT_EQ(answer, 3u);
    // Speaker 4 leads this ring although bit 4 is not set in 0x30F. Without an explicit layout, a
    // ring entry is therefore no proof that the bus mask holds that speaker.
    auto other = Table(0x30F, nullptr, &answer);  // 5 speakers + LFE: the ring of 4/5 speakers
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(other->ringSize, 4u);
    EXPECT_EQ(other->ringSpeakers[0], 4u);
}

TEST(PanTable, ExplicitLayout) {
    // The pairs are deliberately out of azimuth order, and they include speaker 3, which is left
    // out of the ring. Azimuths are in radians.
    const SSpeakerPosition pairs[] = {{0, -1.0f}, {3, 0.0f}, {1, -1.5f}, {2, 0.2f}};
    const SSpeakerLayout layout{0xF, pairs, 4};
    // Starting from 9 shows that the 0 expected below was really written by the build.
    uint32_t answer = 9;
    auto t = Table(0xF, &layout, &answer);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(t->ringSize, 3u);
    EXPECT_EQ(t->ringSpeakers[0], 0u);
    EXPECT_EQ(t->ringSpeakers[1], 1u);
    EXPECT_EQ(t->ringSpeakers[2], 2u);
    EXPECT_EQ(t->ringAzimuths[0], -1.0f);
    EXPECT_EQ(t->ringAzimuths[1], 0.0f);  // -1.5 is not above -1.0: raised to -1.0 + 1
    EXPECT_EQ(t->ringAzimuths[2], 0.2f);  // already above 0.0
}

TEST(DistanceModels, Table) {
    // effective is the distance the model used after its limits were applied. far is false in the
    // rows where no usable range exists: equal limits, reversed limits or an unknown model.
    struct Case {
        uint32_t model;
        float d, r0, r1, rolloff;
        double gain, effective;
        bool far;
    };
    // Inverse: 1 / (1 + 1 x (4 - 1)) = 0.25. A distance of 0.005 is raised to 0.01, which makes
    // the gain 100. Linear: 1 - (5 - 1) / (9 - 1) = 0.5. Exponential: 4 to the power -2 = 1/16.
    // The clamped models first pull the distance into r0..r1, so 400 becomes 100 and the gain
    // 0.01. Model 6 and the reversed range leave the distance alone and give gain 1.
    const Case cases[] = {
        {kDistanceInverse, 4.0f, 1.0f, 100.0f, 1.0f, 0.25, 4.0, true},
        {kDistanceInverse, 0.005f, 1.0f, 100.0f, 1.0f, 1.0 / (1.0 + (0.01 - 1.0)), 0.01, true},
        {kDistanceInverseClamped, 400.0f, 1.0f, 100.0f, 1.0f, 0.01, 100.0, true},
        {kDistanceInverseClamped, 0.5f, 2.0f, 100.0f, 1.0f, 1.0, 2.0, true},
        {kDistanceLinear, 5.0f, 1.0f, 9.0f, 1.0f, 0.5, 5.0, true},
        {kDistanceLinear, 50.0f, 1.0f, 9.0f, 1.0f, 0.0, 9.0, true},
        {kDistanceLinear, 5.0f, 3.0f, 3.0f, 1.0f, 1.0, 3.0, false},
        {kDistanceLinearClamped, 0.5f, 1.0f, 9.0f, 2.0f, 1.0, 1.0, true},
        {kDistanceExponential, 4.0f, 1.0f, 9.0f, 2.0f, 1.0 / 16.0, 4.0, true},
        {kDistanceExponentialClamped, 40.0f, 1.0f, 8.0f, 1.0f, 0.125, 8.0, true},
        {6, 40.0f, 1.0f, 8.0f, 1.0f, 1.0, 40.0, false},
        {kDistanceInverse, 40.0f, 8.0f, 1.0f, 1.0f, 1.0, 40.0, false},
    };
    for (const Case& c : cases) {
        const SDistanceGain g = DistanceAttenuation(c.model, c.d, c.r0, c.r1, c.rolloff);
        // The tolerance grows with gains above 1: the row with gain 100 gets 2e-4, since a float
        // cannot hold 100 to within 2e-6.
        EXPECT_NEAR(g.gain, c.gain, 2e-6 * std::max(1.0, c.gain)) << c.model << " " << c.d;
        EXPECT_NEAR(g.effective, c.effective, 1e-6) << c.model << " " << c.d;
        EXPECT_EQ(g.far, c.far) << c.model << " " << c.d;
    }
}

TEST(DistanceCurve, ValidateAndEvaluate) {
    // Two floats make one point, a position and its gain. One point spans no segment, so it is
    // refused with 3.
    const float one[] = {0, 1};
    EXPECT_EQ(ValidateDistanceCurve(one, 1), 3u);
    const float bad[] = {0, 1, 1, NAN};
    EXPECT_EQ(ValidateDistanceCurve(bad, 2), 3u);
    const float first_nan[] = {0, NAN, 1, 0};
    EXPECT_EQ(ValidateDistanceCurve(first_nan, 2), 0u);
    const float pts[] = {0.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f};
    // The count is in points, not floats. The position on the curve is (d - r0) / (r1 - r0): for d
    // = 3 that is 2 / 10 = 0.2, between the points (0, 1) and (0.5, 0.5), which gives 0.8.
    const SDistanceCurveView c{pts, 3};
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(c, 0.5f, 1.0f, 11.0f), 1.0f);   // before r0
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(c, 3.0f, 1.0f, 11.0f), 0.8f);   // t = 0.2
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(c, 8.5f, 1.0f, 11.0f), 0.25f);  // t = 0.75
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(c, 50.0f, 1.0f, 11.0f), 0.0f);
    // A reversed range reads no point outside the list.
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(c, 5.0f, 4.0f, 2.0f), 1.0f);
}

// A positional sound on one bus with its pan table, computed directly.
struct Scene {
    std::unique_ptr<SPanTable> table;
    TestBus bus;
    TestVoice sound{kVoiceKindPositionalSound};
    // state.matrices holds the address of this member and in.speakerMap points at map, so a Scene
    // has to stay where it was built.
    CSourceOutputMatrix* matrix = nullptr;
    SPositionalState state = DefaultPositionalState();
    SPositionalInputs in{};
    int32_t map[8] = {0, 1, -1, -1, -1, -1, -1, -1};

    Scene(uint32_t bus_mask, uint32_t bus_channels, uint32_t convention)
        : table(Table(bus_mask)), bus(kVoiceKindMasterMix, FloatFormat(bus_channels, 48000)) {
        // The format has to come first, because SetOutputs refuses a voice that has none. The
        // matrix is looked up only after the voice is connected and attached to the bus.
        sound.Open(FloatFormat(1, 48000));
        sound.MakePositional();
        IVoice* list[] = {&bus};
        sound.SetOutputs(list, 1);
        bus.AddInput(&sound, 0);
        matrix = sound.FindOutputMatrix(&bus);
        state.matrices = &matrix;
        state.matrixCount = 1;
        // The listener lives only until the end of the constructor. What remains is its snapshot
        // in the inputs, which tests edit directly to change the listener.
        CListener listener(nullptr, convention);
        in.listener = listener.Snapshot();
        in.table = table.get();
        // The high-frequency flag is left out here, so a test that checks the filter has to add it
        // before calling Place.
        in.flags =
            kPosComputePan | kPosComputeDoppler | (convention == 1 ? kPosComputeNegativeZ : 0u);
        in.speakerMap = map;
        in.channels = 1;
        SPositionalParams& p = *sound.Positional();
        p.distanceModel = kDistanceInverseClamped;
        p.minDistance = 1.0f;
        p.maxDistance = 10000.0f;
        float def[6];
        DefaultOrientationFor(convention, def);
        std::memcpy(p.front, def, sizeof(p.front));
        std::memcpy(p.up, def + 3, sizeof(p.up));
    }
    // Writes the position straight into the parameters, without the change tracking of
    // SetPositionalParams, and computes at once. Gain can be read right after it returns.
    void Place(float x, float y, float z) {
        SPositionalParams& p = *sound.Positional();
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        ComputePositionalGains(sound, p, state, in);
    }
    // The sound is mono, so column 0 holds its gain for each output speaker.
    double Gain(uint32_t speaker) const {
        return static_cast<double>(matrix->matrix.At(speaker, 0));
    }
};

TEST(PositionalGains, DirectionIndices) {
    // The scaled distance is 5 x 0.99830717 = 4.9915, which gives 0.20034 instead of 0.2. The
    // difference is far larger than the 1e-6 tolerance, so the factor cannot be left out of the
    // expected values.
    const double g = 1.0 / (5.0 * kK);  // inverse model, r0 = 1, effective distance 5k
    const double c675 = static_cast<double>(std::cos(Deg(67.5L)));
    const double s675 = static_cast<double>(std::sin(Deg(67.5L)));
    const double h = static_cast<double>(std::sqrt(0.5L));
    Scene s(0x3F, 6, 1);
    s.Place(0, 0, -5);  // ahead: index 0
    EXPECT_NEAR(s.Gain(2), g, 1e-6);
    EXPECT_NEAR(s.Gain(0), 0.0, 1e-7);
    s.Place(5, 0, 0);  // right: index 512
    EXPECT_NEAR(s.Gain(1), c675 * g, 1e-6);
    EXPECT_NEAR(s.Gain(5), s675 * g, 1e-6);
    s.Place(0, 0, 5);  // behind: index 1024
    EXPECT_NEAR(s.Gain(4), h * g, 1e-6);
    EXPECT_NEAR(s.Gain(5), h * g, 1e-6);
    s.Place(-5, 0, 0);  // left: index 1536
    EXPECT_NEAR(s.Gain(0), c675 * g, 1e-6);
    EXPECT_NEAR(s.Gain(4), s675 * g, 1e-6);
    EXPECT_NEAR(s.state.distance, 5.0 * kK, 1e-5);
    EXPECT_EQ(s.state.rateFactor, 1.0f);

    // Convention 0: the third axis is the front, so straight ahead is index 1024.
    Scene z(0x3F, 6, 0);
    z.Place(0, 0, 5);
    EXPECT_NEAR(z.Gain(4), h * g, 1e-6);
    EXPECT_NEAR(z.Gain(5), h * g, 1e-6);
    EXPECT_NEAR(z.Gain(2), 0.0, 1e-7);
}

// The lookup against the constant-power pan computed directly with long double
// trigonometry, round the whole 5.1 ring at two distances: the table's 2048 steps
// are fine enough that no gain is off by more than one step of the angle.
TEST(PanTable, LookupFollowsDirectTrigonometry) {
    auto t = Table(0x3F);
    struct Speaker {
        uint32_t index;
        long double degrees;
    };
    // Speaker 4 appears twice, at -110 and again at 250 degrees, so the segment behind the
    // listener can be searched like the others.
    const Speaker ring[] = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}, {4, 250}};
    const long double step = kPiL / 1024.0L;  // the widest angle between two table rows
    // Radius 1 equals the minimum distance passed below and leaves no spread; radius 0.5 blends
    // the pan with an equal share for each speaker.
    for (const long double radius : {1.0L, 0.5L}) {
        for (int a = -179; a <= 180; a += 7) {
            const long double phi = Deg(a);
            // Azimuth 0 points along -z and grows towards +x, matching the lookup's idea of ahead
            // and right.
            const float x = static_cast<float>(radius * std::sin(phi));
            const float z = static_cast<float>(-radius * std::cos(phi));
            bus_sample_t gains[SPanTable::kSpeakers];
            LookupPanGains(*t, x, z, 1.0f, 0.5f, gains);

            long double want[SPanTable::kSpeakers] = {};
            // Angles below -110 move up one turn to reach the last segment. For -179 this gives
            // 181, and (181 - 110) / 140 x 90 is a pan angle of about 45.6 degrees.
            const long double wrapped = a < -110 ? a + 360.0L : static_cast<long double>(a);
            for (int j = 0; j < 5; ++j) {
                if (ring[j].degrees <= wrapped && wrapped < ring[j + 1].degrees) {
                    const long double theta = (wrapped - ring[j].degrees) /
                                              (ring[j + 1].degrees - ring[j].degrees) * kPiL / 2;
                    want[ring[j].index] = std::cos(theta);
                    want[ring[j + 1].index] = std::sin(theta);
                }
            }
            // The radius is taken from the rounded floats handed to the lookup. At 0.5 the spread
            // is 0.5 / sqrt(5) = 0.2236 for each speaker, before the direct gain of 0.5 is
            // applied.
            const long double r = std::hypot(static_cast<long double>(x), z);
            const long double base = (1.0L - std::min(r, 1.0L)) / std::sqrt(5.0L);
            for (uint32_t k = 0; k < SPanTable::kSpeakers; ++k) {
                const long double expected = (want[k] * std::min(r, 1.0L) + base) * 0.5L;
                EXPECT_NEAR(static_cast<double>(gains[k]), static_cast<double>(expected),
                            static_cast<double>(step * 2))
                    << "azimuth " << a << " radius " << static_cast<double>(radius) << " speaker "
                    << k;
            }
        }
    }
}

TEST(PositionalGains, SpreadWithinAndBeyondTheRange) {
    Scene s(0x3, 2, 1);
    // The scaled radius is 0.49915, so the spread is 0.50085 / sqrt(2) = 0.3542. The right speaker
    // gets 0.8533 and the others only the spread. The direct gain is 1 inside the minimum
    // distance.
    const double r = 0.5 * kK;
    const double base = (1.0 - r) / std::sqrt(2.0);
    s.Place(0.5f, 0, 0);  // within the minimum distance: the spread stays
    EXPECT_NEAR(s.Gain(0), base, 1e-6);
    EXPECT_NEAR(s.Gain(1), r + base, 1e-6);
    EXPECT_NEAR(s.Gain(3), base, 1e-6);  // every speaker index gets the spread

    // Beyond the maximum distance of a clamped model: no negative spread, the
    // gains are the table row times the direct gain.
    s.sound.Positional()->maxDistance = 10.0f;
    s.Place(20.0f, 0, 0);
    for (uint32_t k = 0; k < 11; ++k) EXPECT_GE(s.Gain(k), 0.0) << k;
    // The distance of about 19.97 is held at the new maximum of 10, so the gain is 1 / (1 + 9) =
    // 0.1.
    EXPECT_NEAR(s.Gain(1), 0.1, 1e-6);
    EXPECT_NEAR(s.Gain(0), 0.0, 1e-7);
}

TEST(PositionalGains, DopplerConesAndHighFrequency) {
    Scene s(0x3, 2, 1);
    SPositionalParams& p = *s.sound.Positional();
    // Head-relative, approaching faster than sound: the speed is held one
    // unit below the speed of sound.
    p.headRelative = 1;
    // The sound sits at z = -5, so a positive z velocity moves it towards the listener.
    p.velocity[2] = 400.0f;
    p.dopplerFactor = 1.0f;
    s.Place(0, 0, -5);
    EXPECT_EQ(s.state.sourceSpeed, 342.5f);
    EXPECT_EQ(s.state.listenerSpeed, 0.0f);
    // 343.5 / (343.5 - 342.5) = 343.5. Without the hold the divisor would be negative for a source
    // at 400.
    EXPECT_NEAR(s.state.rateFactor, 343.5, 1e-3);
    p.dopplerFactor = 0.0f;
    s.Place(0, 0, -6);
    EXPECT_EQ(s.state.rateFactor, 1.0f);
    p.headRelative = 0;
    p.velocity[2] = 0.0f;

    // The listener cone: a source straight ahead is at about 176.67 degrees,
    // one behind at about 3.33 (measured against the direction towards the
    // listener).
    s.Place(0, 0, -5);
    // This baseline cancels the distance and pan gains in the ratios below. It also serves the
    // source behind, since ahead and behind both lie midway between the two speakers of this ring.
    const double plain = s.Gain(0);
    const float cone[8] = {0.0f, 3.1415927f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(s.in.listener.directivity, cone, sizeof(cone));
    s.Place(0, 0, -5);
    const double beta = static_cast<double>(std::acos(-0.99830717L) * 180.0L / kPiL);
    EXPECT_NEAR(beta, 176.67, 0.01);
    // The cone falls linearly from gain 1 at angle 0 to gain 0 at 180 degrees. Ahead leaves 1 -
    // 176.67 / 180 = 0.0185, behind about 0.9815.
    EXPECT_NEAR(s.Gain(0) / plain, 1.0 - beta / 180.0, 2e-3);
    s.Place(0, 0, 5);
    EXPECT_NEAR(s.Gain(0) / plain, 1.0 - (180.0 - beta) / 180.0, 2e-3);
    // Restoring the default cone keeps the listener's directivity out of the sound cone checks
    // that follow.
    std::memcpy(s.in.listener.directivity, kDefaultDirectivity, sizeof(cone));

    // The sound's cone: facing away from the listener takes the outer gain;
    // facing it, on the inner angle, gain 1.
    const float sound_cone[8] = {0.0f, 3.1415927f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(p.directivity, sound_cone, sizeof(sound_cone));
    p.front[2] = -1.0f;
    s.Place(0, 0, -5);
    EXPECT_NEAR(s.Gain(0) / plain, 0.5, 1e-2);
    // From z = -5, a front of +z points at the listener. The wide tolerance leaves room for the
    // 3.33 degree offset, which costs 3.33 / 180 x 0.5 = 0.009.
    p.front[2] = 1.0f;
    s.Place(0, 0, -5);
    EXPECT_NEAR(s.Gain(0) / plain, 1.0, 1e-2);
    std::memcpy(p.directivity, kDefaultDirectivity, sizeof(sound_cone));

    // Air absorption: -0.05 dB per unit of absorption distance
    // (distance scale x (r0 / g - r0)).
    s.in.flags |= kPosComputeHighFrequency;
    s.in.listener.distanceScale = 2.0f;
    p.airAbsorption = 1.0f;
    s.Place(0, 0, -5);
    // 2 x (4.9915 - 1) = 7.983 units of absorption distance, or about -0.4 dB.
    const double absorption = 2.0 * (5.0 * kK - 1.0);
    EXPECT_NEAR(s.state.filter.width, -0.05 * absorption, 1e-4);
    s.in.listener.distanceScale = 1.0f;

    // A high-frequency gain of 0 gives the occlusion filter -758 dB.
    s.in.flags |= kPosComputeHighFrequency;
    p.directGainsOverride = 1;
    p.directGain = 1.0f;
    p.filterGain = 0.0f;
    s.Place(0, 0, -5);
    EXPECT_EQ(s.state.highFrequencyGain, 0.0f);
    EXPECT_EQ(s.state.filter.width, -758.0f);
    p.filterGain = 0.5f;
    // With air absorption off, the filter gain alone sets the width: 20 x log10(0.5) is about
    // -6.02 dB.
    p.airAbsorption = 0.0f;
    s.Place(0, 0, -5);
    EXPECT_NEAR(s.state.filter.width, 20.0 * std::log10(0.5), 1e-4);

    // Inaudible below a direct gain of 0.001.
    p.directGain = 0.0001f;
    s.Place(0, 0, -5);
    EXPECT_NE(s.sound.Status() & kSoundInaudible, 0u);
    // The flag has to follow the current gain in both directions, or a sound that faded out would
    // stay marked after it returned.
    p.directGain = 1.0f;
    s.Place(0, 0, -5);
    EXPECT_EQ(s.sound.Status() & kSoundInaudible, 0u);
}

TEST(PositionalParams, SetAndGet) {
    TestVoice v(kVoiceKindPositionalSound);
    const float vel[3] = {1, 2, 3};
    EXPECT_FALSE(v.SetPositionalParams(nullptr, vel, nullptr, nullptr));
    float pos[3] = {9, 9, 9}, orient[6], cone[8];
    // A voice that is not positional still answers the getter with defaults. A null argument skips
    // that output.
    v.GetPositionalParams(pos, nullptr, orient, cone);
    EXPECT_EQ(pos[0], 0.0f);
    EXPECT_EQ(orient[2], 1.0f);
    EXPECT_EQ(cone[0], kTwoPiF);

    v.MakePositional();
    SPositionalParams& p = *v.Positional();
    // The call succeeds but the velocity is dropped: it is only taken together with a position
    // change that is still pending.
    EXPECT_TRUE(v.SetPositionalParams(nullptr, vel, nullptr, nullptr));
    EXPECT_EQ(p.changeFlags, 0u);  // no position change pending
    EXPECT_EQ(p.velocity[0], 0.0f);
    const float where[3] = {1, 0, 0};
    EXPECT_TRUE(v.SetPositionalParams(where, vel, nullptr, nullptr));
    EXPECT_EQ(p.changeFlags, kPosChangePosition | kPosChangeVelocity);
    p.changeFlags = 0;
    // This is about four float steps above 1, so an exact comparison would have reported a change.
    const float nearly[3] = {1.0000005f, 0, 0};  // within the relative tolerance
    v.SetPositionalParams(nearly, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.changeFlags, 0u);
    // Turning the sound away from the defaults first makes the next step visible: vectors too
    // short to normalise bring back front +z and up +y.
    const float side[6] = {1, 0, 0, 0, 0, 1};
    v.SetPositionalParams(nullptr, nullptr, side, nullptr);
    const float tiny[6] = {0, 0, 0, 0, 1e-7f, 0};
    v.SetPositionalParams(nullptr, nullptr, tiny, nullptr);
    EXPECT_EQ(p.front[2], 1.0f);
    EXPECT_EQ(p.up[1], 1.0f);
    const float wild[8] = {-1, 100, 5, -2, 3, 0.5f, 2, -1};
    v.SetPositionalParams(nullptr, nullptr, nullptr, wild);
    // The two angles are held in 0..2 pi, and the third value may reach 2 while the fifth and
    // seventh stop at 1. Negative entries become 0.
    const float limited[8] = {0, kTwoPiF, 2, 0, 1, 0.5f, 1, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p.directivity[k], limited[k]) << k;
    EXPECT_EQ(p.changeFlags, kPosChangeOrientation | kPosChangeDirectivity);
}

TEST(Listener, StoresAndCounts) {
    CListener l(nullptr, 1);
    float o[6];
    l.GetOrientation(o);
    EXPECT_EQ(o[2], -1.0f);
    EXPECT_EQ(o[4], 1.0f);
    // Changes are compared with this starting count, so the test does not depend on what
    // construction does to the counter.
    const uint32_t start = l.ChangeCount();
    const float v[3] = {1, 2, 3};
    l.SetVelocity(v);
    EXPECT_EQ(l.ChangeCount(), start);
    float got[3];
    l.GetVelocity(got);
    EXPECT_EQ(got[0], 0.0f);
    const float p[3] = {0, 0, 0};
    l.SetPositional(p, v, nullptr, nullptr);  // unchanged position: velocity ignored
    EXPECT_EQ(l.ChangeCount(), start);
    const float q[3] = {1, 0, 0};
    // Position and velocity arrive in one call and count as one change.
    l.SetPositional(q, v, nullptr, nullptr);
    EXPECT_EQ(l.ChangeCount(), start + 1);
    l.GetVelocity(got);
    EXPECT_EQ(got[2], 3.0f);
    const float zero[6] = {};
    // A zero orientation restores this convention's default, front -z and up +y, and is still
    // counted as a change.
    l.SetOrientation(zero);
    l.GetOrientation(o);
    EXPECT_EQ(o[2], -1.0f);
    EXPECT_EQ(o[4], 1.0f);
    EXPECT_EQ(l.ChangeCount(), start + 2);
    l.SetGain(0.25f);
    EXPECT_EQ(l.GetGain(), 0.25f);
    SetListenerDistanceScale(&l, 3.0f);
    EXPECT_EQ(l.DistanceScale(), 3.0f);
    EXPECT_EQ(l.Snapshot().distanceScale, 3.0f);
    IListener* made = CreateListener(0);
    ASSERT_NE(made, nullptr);
    made->GetOrientation(o);
    EXPECT_EQ(o[2], 1.0f);
    // A listener obtained from CreateListener is handed back through DestroyListener.
    DestroyListener(made);
}

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
