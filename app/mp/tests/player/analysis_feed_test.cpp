// The analysis feed on the real engine: the core plays a sox sine at -20 dBFS
// through the file driver; the listener goes onto the output mix with the
// first analysis update, and the analyser then measures what the render
// thread hands it: the level sox's stats give the same file (+3 dB, the
// meter's 0 dB being a full-scale sine) and a spectrum that peaks at 1 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "playback_harness.h"
#include "player/player.h"
#include "services/agp_processor.h"
#include "services/dsp_data_listener.h"

namespace ovix::mp {
namespace {

// sox's "RMS lev dB" of a file's first channel.
double SoxRmsDb(const std::string& file) {
    std::string out, err;
    EXPECT_TRUE(
        kestrov::testing::RunCapture({"sox", file, "-n", "remix", "1", "stats"}, out, &err));
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("RMS lev dB", 0) == 0) return std::stod(line.substr(10));
    ADD_FAILURE() << err;
    return 0.0;
}

TEST(PlayerAnalysisFeed, ThePlayedSineReachesTheAnalyser) {
    kestrov::testing::TempDir dir("analysis-feed");
    const std::string music = dir.File("music");
    std::filesystem::create_directories(music);
    const std::string tone = music + "/tone.flac";
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone,
                                       "synth", "2", "sine", "1000", "vol", "0.1"}));
    const double soxDb = SoxRmsDb(tone);

    testing::CPlaybackHarness harness(dir.File("out.wav"));
    ASSERT_TRUE(harness.Started());
    ASSERT_TRUE(harness.PlayFolder(music)) << testing::CPlaybackHarness::UnavailableMet();
    ASSERT_TRUE(harness.WaitFor([](CPlayer& p) { return p.HasOutputListener(); }, 10000))
        << testing::CPlaybackHarness::UnavailableMet();
    harness.WithPlayer([](CPlayer& p) {
        p.SetLevelWanted(true);
        p.SetSpectrumWanted(true);
    });
    CDSPDataListener* listener = GetDspDataListener();
    ASSERT_NE(listener, nullptr);
    CDSPAsync& analyser = listener->Analyser();
    EXPECT_EQ(analyser.GetRate(), 44100);
    EXPECT_EQ(analyser.GetChannels(), 2);

    // The loudest block measured and the spectrum taken with it: blocks
    // before the start, across the ends and after the end hold less of the
    // sine, never more.
    int32_t levels = 0;
    int32_t lastLevel = analyser.GetLevelCounter(), lastSpectrum = analyser.GetSpectrumCounter();
    float loudest = 0.0f;
    std::vector<float> spectrum(CDSPAsync::kSpectrumValues), loudestSpectrum;
    for (int i = 0; i < 1000 && levels < 12; ++i) {
        analyser.Request(CDSPAsync::kRequestLevel | CDSPAsync::kRequestSpectrum);
        analyser.WaitForResult(10);
        if (analyser.GetLevelCounter() == lastLevel ||
            analyser.GetSpectrumCounter() == lastSpectrum)
            continue;
        lastLevel = analyser.GetLevelCounter();
        lastSpectrum = analyser.GetSpectrumCounter();
        ++levels;
        const float level = analyser.GetLastMeanSquare();
        ASSERT_TRUE(analyser.CopySpectrum(spectrum.data()));
        if (level > loudest) {
            loudest = level;
            loudestSpectrum = spectrum;
        }
    }
    ASSERT_GE(levels, 12);
    EXPECT_NEAR(CAGPProcessor::MeanSquareDb(loudest), soxDb + 3.0103, 1.0);
    ASSERT_FALSE(loudestSpectrum.empty());
    size_t peak = 0;
    for (size_t k = 1; k < loudestSpectrum.size(); ++k)
        if (loudestSpectrum[k] > loudestSpectrum[peak]) peak = k;
    // 1 kHz lies between bins 11 and 12 of 44100 / 512 Hz; its power there
    // is that of a 0.1 sine (-20 dB) within the window's scalloping.
    EXPECT_TRUE(peak == 11 || peak == 12) << peak;
    const double peakDb =
        10.0 * std::log10(loudestSpectrum[peak] * analyser.GetWindowNormalisation());
    EXPECT_NEAR(peakDb, 20.0 * std::log10(0.1), 1.5);
    harness.Stop();
}

}  // namespace
}  // namespace ovix::mp
