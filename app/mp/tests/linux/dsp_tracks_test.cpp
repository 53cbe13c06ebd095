// The DSP checks' tracks are what they say (soxi, sox stats), and the
// measure tells apart what the checks must tell apart: sox's equaliser
// against itself, and against a Q of 1.3 instead of 1.41 (a quarter of a dB
// off, where the checks allow a tenth); ffmpeg's crossfeed as a 2x2 matrix.
#include "dsp_tracks.h"

#include <gtest/gtest.h>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

TEST(DspTracks, TheTracksAndTheMeasureAgreeWithSoxAndFfmpeg) {
    // Only the tools run here, none of the player's code.
    KESTROV_SKIP_UNDER_SANITIZERS("no code under test");
    const std::string noise = DspTrack(kDspNoise);
    ASSERT_FALSE(noise.empty()) << "the DSP tracks could not be made";
    std::string seconds;
    ASSERT_TRUE(kt::RunCapture({"soxi", "-D", noise}, seconds));
    EXPECT_DOUBLE_EQ(std::stod(seconds), 10.0);
    EXPECT_NEAR(DspMeasure({"level", noise})["rms.1"], -20.0, 0.05);

    kt::TempDir scratch("kestrov-dsp-tracks");
    const std::string eq = scratch.File("eq.wav"), near = scratch.File("near.wav");
    ASSERT_TRUE(SoxReference(noise, {"equalizer", "1000", "1.41q", "6"}, eq));
    ASSERT_TRUE(SoxReference(noise, {"equalizer", "1000", "1.3q", "6"}, near));
    std::string error;
    auto same = DspMeasure({"transfer", noise, eq, eq}, &error);
    ASSERT_FALSE(same.empty()) << error;
    EXPECT_LT(same["LL.deviation"], 0.01);
    EXPECT_GT(DspMeasure({"transfer", noise, near, eq})["LL.deviation"], 0.1);

    const std::string feed = scratch.File("bs2b.wav");
    ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-i", noise, "-af", "bs2b=fcut=700:feed=45",
                         "-c:a", "pcm_f32le", feed}));
    auto matrix = DspMeasure({"transfer", noise, feed, "-", "--pairs", "all", "--hi", "15000"});
    // The cross paths carry the other channel, lowered (4.5 dB feed and its
    // low pass): nothing like the silence a flat transfer has there.
    EXPECT_GT(matrix["LR.gain"], -60.0);
    EXPECT_GT(matrix["common.deviation"], 10.0);
    EXPECT_LT(DspMeasure({"transfer", noise, feed, feed, "--pairs", "all"})["common.deviation"],
              0.01);
}

}  // namespace
}  // namespace ovix::mp::host::testing
