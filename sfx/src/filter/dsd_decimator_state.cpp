/*
 * Precomputes the filter's partial sums so that DSD input can be filtered a byte at a time: the
 * signed sum of eight taps is worked out once for each byte value and can then be read by index.
 * The mono and stereo constructors take their values from the same entry function and in the same
 * order, so their tables agree. Both also preset the history and position.
 */
#include "filter/dsd_decimator_state.h"

#include <cstring>

namespace ovix::OVIX_SFX_NS::filter {

const double kDsdDecimatorTapTable[kDsdDecimatorTaps] = {
    0.09950731974056658,    0.09562845727714668,    0.08819647126516944,    0.07782552527068175,
    0.06534876523171299,    0.05172629311427257,    0.0379429484910187,     0.02490921351762261,
    0.0133774746265897,     0.003883043418804416,   -0.003284703416210726,  -0.008080250212687497,
    -0.01067241812471033,   -0.01139427235000863,   -0.0106813877974587,    -0.00900790507876605,
    -0.006828859761015335,  -0.004535184322001496,  -0.002425035959059578,  -0.0006922187080790708,
    0.0005700762133516592,  0.001353838005269448,   0.001713709169690937,   0.001742046839472948,
    0.001545601648013235,   0.001226696225277855,   0.0008704322683580222,  0.000538163620053565,
    0.000266446345425276,   7.002968738383528e-05,  -5.279407053811266e-05, -0.0001140625650874684,
    -0.0001304796361231895, -0.0001189970287491285, -9.396247155265073e-05, -6.577634378272832e-05,
    -4.07492895872535e-05,  -2.17407957554587e-05,  -9.163058931391722e-06, -2.017460145032201e-06,
    1.249721855219005e-06,  2.166655190537392e-06,  1.930520892991082e-06,  1.319400334374195e-06,
    7.410039764949091e-07,  3.423230509967409e-07,  1.244182214744588e-07,  3.130441005359396e-08,
};

float DsdDecimatorTableEntry(int row, unsigned byte) {
    // Fixed order, first tap first; flipping every bit negates every partial
    // sum exactly, so entries e and 255 - e are exact negatives.
    const double* taps = kDsdDecimatorTapTable + 8 * row;
    double v = 0.0;
    // Bit 7 goes with taps[0] and bit 0 with taps[7], so byte 0x80 gives taps[0] minus the other
    // seven. Bits above the low eight are not tested.
    for (int m = 0; m < 8; ++m) v += ((byte >> (7 - m)) & 1u) ? taps[m] : -taps[m];
    return static_cast<float>(v);
}

SDsdDecimatorState::SDsdDecimatorState() : position(0) {
    // Rows are stored in reverse: row 0 lands in tables[5] and row 5 in tables[0].
    for (int t = 0; t < kDsdDecimatorTables; ++t)
        for (unsigned e = 0; e < 256; ++e)
            tables[kDsdDecimatorTables - 1 - t][e] = DsdDecimatorTableEntry(t, e);
    // Zero bytes would not mean silence here, since a clear bit counts as -1 and byte 0 therefore
    // selects the negated sum of a whole row.
    std::memset(history, kDsdIdleByte, sizeof(history));
}

SDsdDecimatorStateX2::SDsdDecimatorStateX2() : position(0) {
    for (int t = 0; t < kDsdDecimatorTables; ++t) {
        for (unsigned e = 0; e < 256; ++e) {
            const float v = DsdDecimatorTableEntry(t, e);
            // The unused lane must be exactly zero, because entries from lane0 and lane1 are added
            // and anything else would leak into the other channel.
            lane0[kDsdDecimatorTables - 1 - t][e] = oxa::math::vfloat_x2_t(v, 0.0f);
            lane1[kDsdDecimatorTables - 1 - t][e] = oxa::math::vfloat_x2_t(0.0f, v);
        }
    }
    std::memset(history, kDsdIdleByte, sizeof(history));
}

}  // namespace ovix::OVIX_SFX_NS::filter
