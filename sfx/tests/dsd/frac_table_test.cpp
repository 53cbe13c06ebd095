// The fractional-delay table of the fast DSD resamplers (six taps, eleven
// fractions): the finished plain and paired tables against a numpy build of
// the same windowed-sinc rows and spline fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsd_test_support.h"
#include "resample/frac_interpolator.h"

namespace {

using namespace ovix::OVIX_SFX_NS;
using Plain = r8b::CDSPFracInterpolator<double, 6, 11>;
using Paired = r8b::CDSPFracInterpolator<oxa::math::vfloat64_x2_t, 6, 11>;

constexpr int kRows = 12;
constexpr int kRowValues = 18;  // six taps of (c0, c1, c2)

TEST(FracDelayTable, MatchesNumpyBuild) {
    const r8b::SFractionalWindowRow& w = r8b::FractionalWindowRow(3);
    const std::vector<double> params = {w.p[0], w.p[1], w.p[2], w.p[3], w.exponent};
    std::vector<uint8_t> out;
    ASSERT_TRUE(dsd_test::RunReference("frac_table", dsd_test::Bytes(params), {}, out));
    const std::vector<double> ref = dsd_test::Values<double>(out);
    ASSERT_EQ(ref.size(), static_cast<size_t>(kRows * kRowValues));
    const double* bank = Plain::Bank();
    for (int i = 0; i < kRows * kRowValues; ++i) {
        EXPECT_NEAR(bank[i], ref[i], 1e-13)
            << "row " << i / kRowValues << " value " << i % kRowValues;
    }
}

// Each finished row's c0 values are one normalised filter (they add up to 1);
// the slopes and curvatures of a row add up to 0.
TEST(FracDelayTable, RowsAreNormalised) {
    const double* bank = Plain::Bank();
    for (int r = 0; r < kRows; ++r) {
        double sums[3] = {};
        for (int k = 0; k < 6; ++k) {
            for (int j = 0; j < 3; ++j) sums[j] += bank[r * kRowValues + 3 * k + j];
        }
        EXPECT_NEAR(sums[0], 1.0, 1e-14) << "row " << r;
        EXPECT_NEAR(sums[1], 0.0, 1e-13) << "row " << r;
        EXPECT_NEAR(sums[2], 0.0, 1e-13) << "row " << r;
    }
}

// Row 0 is the whole-sample delay: its centre tap (the third) is the only
// non-zero one.
TEST(FracDelayTable, WholeSampleRowIsAUnitTap) {
    const double* bank = Plain::Bank();
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(bank[3 * k], k == 2 ? 1.0 : 0.0, 1e-14) << "tap " << k;
}

TEST(FracDelayTable, PairedTableHoldsThePlainOneInBothLanes) {
    const double* plain = Plain::Bank();
    const oxa::math::vfloat64_x2_t* paired = Paired::Bank();
    for (int i = 0; i < kRows * kRowValues; ++i) {
        ASSERT_EQ(paired[i].v[0], plain[i]) << i;
        ASSERT_EQ(paired[i].v[1], plain[i]) << i;
    }
}

}  // namespace
