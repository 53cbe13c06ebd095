// The output analyser driven step by step as its thread would (pushes from
// the render side, one RunOnce per step): delay rings, 512-sample windows,
// the level against sox's stats and numpy, the spectrum against numpy's FFT
// under the same window, both sample widths, channel mixing and gain; the
// automatic gain's level step over it (its smoothing and when it reports an
// excess); then the real thread fed from another thread (the hand-off TSan
// watches).
#include "services/dsp_analyser.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis_test_support.h"
#include "kestrov/testing.h"
#include "services/agp_processor.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"

namespace {

using analysis_test::Noise;

using ovix::mp::CAGPProcessor;
using ovix::mp::CDSPAsync;

constexpr uint8_t kBoth = CDSPAsync::kRequestLevel | CDSPAsync::kRequestSpectrum;

// A sine made by sox (float samples, one channel).
std::vector<float> SoxSine(const kestrov::testing::TempDir& dir, int rate, double seconds, int freq,
                           const std::string& volume) {
    const std::string path = dir.File("sine.f32");
    EXPECT_TRUE(kestrov::testing::Run({"sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b",
                                       "32", "-e", "floating-point", "-t", "raw", path, "synth",
                                       std::to_string(seconds), "sine", std::to_string(freq), "vol",
                                       volume}));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

// sox's "RMS lev dB" of float samples.
double SoxRmsDb(const kestrov::testing::TempDir& dir, int rate, const std::vector<float>& x) {
    const std::string path = dir.File("stats.f32");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(x.data()),
               static_cast<std::streamsize>(x.size() * sizeof(float)));
    std::string out, err;
    EXPECT_TRUE(
        kestrov::testing::RunCapture({"sox", "-r", std::to_string(rate), "-c", "1", "-b", "32",
                                      "-e", "floating-point", "-t", "raw", path, "-n", "stats"},
                                     out, &err));
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RMS lev dB", 0) == 0) return std::stod(line.substr(10));
    }
    ADD_FAILURE() << "no RMS level in sox stats: " << err;
    return 0.0;
}

// One step as the analyser thread and the consumers take it.
void Step(CDSPAsync& a) {
    a.Request(kBoth);
    a.RunOnce();
}

template <class T>
void Push(CDSPAsync& a, const std::vector<float>& left, const std::vector<float>& right, size_t at,
          size_t frames) {
    std::vector<T> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i) {
        l[i] = static_cast<T>(left[at + i]);
        r[i] = static_cast<T>(right.empty() ? 0.0f : right[at + i]);
    }
    const T* planes[2] = {l.data(), r.data()};
    if constexpr (sizeof(T) == 4) {
        a.PushSamplesFloat(planes, static_cast<uint32_t>(frames));
    } else {
        a.PushSamplesDouble(planes, static_cast<uint32_t>(frames));
    }
}

CDSPAsync& Ready(CDSPAsync& a, int32_t rate, int32_t channels, bool doubles) {
    a.SetFormat(rate, channels);
    a.SetBlockFillerDouble(doubles);
    a.SetLevelWanted(true);
    a.SetSpectrumWanted(true);
    // The closed block after the reset is measured at once and opened.
    Step(a);
    return a;
}

// Asked for levels and spectra before any output told it a format (an
// output that failed as it opened), the analyser measures nothing and stays.
TEST(DspAnalyser, RequestsBeforeAnyFormatMeasureNothing) {
    CDSPAsync a;
    a.SetLevelWanted(true);
    a.SetSpectrumWanted(true);
    Step(a);
    Step(a);
    EXPECT_EQ(a.GetLevelCounter(), 1);
    EXPECT_EQ(a.GetSpectrumCounter(), 1);
}

TEST(DspAnalyser, RingsTakeTheLatencyRoundedToWindows) {
    struct Case {
        int32_t rate;
        int32_t channels;
        uint32_t outputMs;
        uint32_t delayMs;
        bool doubles;
        uint32_t bytes;
    };
    // 20 ms at 44.1 kHz is 882 samples, raised to 1024; 120 ms at 48 kHz is
    // 5760, rounded up to 6144; 20 ms at 192 kHz 3840, to 4096 doubles.
    const Case cases[] = {
        {44100, 2, 20, 0, false, 1024 * 4},
        {48000, 2, 20, 100, false, 6144 * 4},
        {192000, 1, 20, 0, true, 4096 * 8},
        {8000, 2, 0, 0, false, 1024 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        CDSPAsync a;
        a.SetTimings(c.outputMs, c.delayMs);
        Ready(a, c.rate, c.channels, c.doubles);
        const std::vector<float> x(512, 0.25f);
        c.doubles ? Push<double>(a, x, x, 0, 512) : Push<float>(a, x, x, 0, 512);
        EXPECT_EQ(a.GetRingSize(0), c.bytes);
        EXPECT_EQ(a.GetRingSize(1), c.channels == 2 ? c.bytes : 0u);
    }
    // The mono speaker set-up fills only the first ring.
    CDSPAsync a;
    a.SetMonoOutput(true);
    Ready(a, 44100, 2, false);
    const std::vector<float> x(512, 0.25f);
    Push<float>(a, x, x, 0, 512);
    EXPECT_EQ(a.GetRingSize(0), 4096u);
    EXPECT_EQ(a.GetRingSize(1), 0u);
}

// The render thread must not allocate: every change of what sizes the rings
// makes them at once, on the calling thread, so they are there before the
// first push after it and a push keeps them as they are.
TEST(DspAnalyser, SetUpChangesMakeTheRingsBeforeAnyPush) {
    struct Change {
        const char* name;
        void (*apply)(CDSPAsync&);
        bool doubles;  // the width in force after the change
        uint32_t bytes0;
        uint32_t bytes1;
    };
    const Change changes[] = {
        {"format", [](CDSPAsync& a) { a.SetFormat(44100, 2); }, false, 1024 * 4, 1024 * 4},
        {"rate", [](CDSPAsync& a) { a.SetFormat(192000, 2); }, false, 4096 * 4, 4096 * 4},
        {"width", [](CDSPAsync& a) { a.SetBlockFillerDouble(true); }, true, 4096 * 8, 4096 * 8},
        {"delay", [](CDSPAsync& a) { a.SetTimings(20, 100); }, true, 23040 * 8, 23040 * 8},
        {"mono set-up", [](CDSPAsync& a) { a.SetMonoOutput(true); }, true, 23040 * 8, 0},
        {"stereo set-up", [](CDSPAsync& a) { a.SetMonoOutput(false); }, true, 23040 * 8, 23040 * 8},
        {"channels", [](CDSPAsync& a) { a.SetFormat(48000, 1); }, true, 6144 * 8, 0},
        {"float width", [](CDSPAsync& a) { a.SetBlockFillerDouble(false); }, false, 6144 * 4, 0},
    };
    CDSPAsync a;
    EXPECT_EQ(a.GetRingSize(0), 0u);
    a.SetLevelWanted(true);
    a.SetSpectrumWanted(true);
    const std::vector<float> x(512, 0.25f);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(a);
        EXPECT_EQ(a.GetRingSize(0), c.bytes0);
        EXPECT_EQ(a.GetRingSize(1), c.bytes1);
        Step(a);
        c.doubles ? Push<double>(a, x, x, 0, 512) : Push<float>(a, x, x, 0, 512);
        EXPECT_TRUE(a.IsPending());
        EXPECT_EQ(a.GetRingSize(0), c.bytes0);
        EXPECT_EQ(a.GetRingSize(1), c.bytes1);
    }
    // A change drops the window that pointed into the old rings; samples of
    // a width the rings were not made for are not taken.
    a.SetBlockFillerDouble(true);
    EXPECT_FALSE(a.IsPending());
    Step(a);
    Push<float>(a, x, x, 0, 512);
    EXPECT_FALSE(a.IsPending());
    Push<double>(a, x, x, 0, 512);
    EXPECT_TRUE(a.IsPending());
}

// Windows trail the pushes by the ring: with a 1024-sample ring the first
// window is the zeroed ring, the one of the second push the first push's
// first 512 frames. The block is (L + R) / 2 times the gain, or L times the
// gain in mono; its level and spectrum against numpy.
TEST(DspAnalyser, BlockLevelAndSpectrumMatchNumpy) {
    struct Case {
        const char* name;
        int32_t channels;
        bool mono;
        float gain;
        bool doubles;
        size_t frames;  // per push; only 512 are taken
    };
    const Case cases[] = {
        {"stereo float", 2, false, 1.0f, false, 512},
        {"stereo double", 2, false, 1.0f, true, 512},
        {"mono bus", 1, false, 1.0f, false, 512},
        {"mono set-up", 2, true, 0.5f, false, 512},
        {"gain, long buffers", 2, false, 0.7f, true, 1000},
    };
    const std::vector<double> norm = analysis_test::Reference("window", {});
    ASSERT_EQ(norm.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDSPAsync a;
        a.SetMonoOutput(c.mono);
        a.SetCorrectionGain(c.gain);
        Ready(a, 44100, c.channels, c.doubles);
        EXPECT_NEAR(a.GetWindowNormalisation(), norm[0], norm[0] * 1e-5);
        const std::vector<float> left = Noise(c.frames * 3, 11, 0.8f);
        const std::vector<float> right = Noise(c.frames * 3, 12, 0.8f);
        auto push = [&](size_t k) {
            c.doubles ? Push<double>(a, left, right, k * c.frames, c.frames)
                      : Push<float>(a, left, right, k * c.frames, c.frames);
        };
        push(0);
        Step(a);
        // The first window is silence.
        EXPECT_EQ(a.GetLastMeanSquare(), 0.0f);
        EXPECT_EQ(a.GetLevelCounter(), 3);
        push(1);
        Step(a);
        EXPECT_EQ(a.GetLevelCounter(), 4);
        EXPECT_EQ(a.GetSpectrumCounter(), 4);

        std::vector<float> block(512);
        for (size_t i = 0; i < 512; ++i) {
            const bool both = c.channels == 2 && !c.mono;
            block[i] = both ? (left[i] + right[i]) * (c.gain * 0.5f) : left[i] * c.gain;
        }
        const std::vector<double> ms = analysis_test::Reference("meansquare", block, {"441:512"});
        ASSERT_EQ(ms.size(), 1u);
        EXPECT_NEAR(a.GetLastMeanSquare(), ms[0], ms[0] * 1e-4);

        const std::vector<double> ref = analysis_test::Reference("spectrum", block);
        ASSERT_EQ(ref.size(), 257u);
        std::vector<float> spectrum(257);
        ASSERT_TRUE(a.CopySpectrum(spectrum.data()));
        double peak = 0.0;
        for (double v : ref) peak = std::max(peak, v);
        for (size_t k = 0; k < 257; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(spectrum[k], ref[k], peak * 1e-5 + ref[k] * 1e-4);
        }
    }
}

// A full-scale sine centred on a bin reads 1 there after the window
// normalisation; a 1 kHz sine at -20 dBFS from sox reads sox's RMS + 3 dB
// (the meter's 0 dB is a full-scale sine).
TEST(DspAnalyser, SineLevelsAgainstSox) {
    kestrov::testing::TempDir dir("dsp-analyser");
    {
        CDSPAsync a;
        Ready(a, 44100, 1, false);
        std::vector<float> x(512 * 4);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(std::sin(2.0 * M_PI * 32.0 * static_cast<double>(i) / 512.0));
        for (size_t k = 0; k < 3; ++k) {
            Push<float>(a, x, {}, k * 512, 512);
            Step(a);
        }
        std::vector<float> spectrum(257);
        ASSERT_TRUE(a.CopySpectrum(spectrum.data()));
        EXPECT_NEAR(spectrum[32] * a.GetWindowNormalisation(), 1.0, 0.01);
        EXPECT_LT(spectrum[20] * a.GetWindowNormalisation(), 1e-6);
    }
    const std::vector<float> sine = SoxSine(dir, 48000, 0.5, 1000, "0.1");
    ASSERT_GE(sine.size(), 512u * 10);
    const double soxDb = SoxRmsDb(dir, 48000, sine);
    EXPECT_NEAR(soxDb, -23.01, 0.05);
    CDSPAsync a;
    Ready(a, 48000, 2, false);
    for (size_t k = 0; k < 10; ++k) {
        Push<float>(a, sine, sine, k * 512, 512);
        Step(a);
    }
    EXPECT_NEAR(CAGPProcessor::MeanSquareDb(a.GetLastMeanSquare()), soxDb + 3.0103, 0.1);
}

// The intake hands every buffer to the waveform's grabber while it is
// wanted: channels mixed, times the correction gain; mono takes channel 0.
TEST(DspAnalyser, GrabberGetsTheMixedBuffer) {
    ovix::mp::util::MakeGlobalServices();
    ovix::mp::util::CWaveformCapture* wave = ovix::mp::util::GetWaveformCapture();
    ASSERT_NE(wave, nullptr);
    struct Case {
        bool mono;
        float gain;
        float expected;
    };
    const Case cases[] = {{false, 1.0f, 0.3f}, {false, 0.5f, 0.15f}, {true, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        wave->Reset();
        wave->Reserve(256);  // as the listener's set-up makes room for its blocks
        wave->SetEnabled(true);
        CDSPAsync a;
        a.SetMonoOutput(c.mono);
        a.SetCorrectionGain(c.gain);
        a.SetFormat(48000, 2);
        const std::vector<float> left(256, 0.5f), right(256, 0.1f);
        for (int k = 0; k < 2; ++k) Push<float>(a, left, right, 0, 256);
        ASSERT_TRUE(wave->IsFull());
        const auto snap = wave->Snapshot();
        ASSERT_EQ(snap.count, 512u);
        EXPECT_EQ(snap.rate, 48000);
        EXPECT_EQ(snap.channels, c.mono ? 1 : 2);
        EXPECT_FLOAT_EQ(snap.samples[0], c.expected);
        EXPECT_FLOAT_EQ(snap.samples[511], c.expected);
    }
    ovix::mp::util::DeleteGlobalServices();
}

TEST(DspAnalyser, FormatResetAndRequests) {
    CDSPAsync a;
    Ready(a, 44100, 2, false);
    const std::vector<float> x(512 * 3, 0.5f);
    for (size_t k = 0; k < 3; ++k) {
        Push<float>(a, x, x, k * 512, 512);
        Step(a);
    }
    const float level = a.GetLastMeanSquare();
    EXPECT_GT(level, 0.2f);
    const int32_t counter = a.GetLevelCounter();
    // The same format changes nothing.
    EXPECT_EQ(a.SetFormat(44100, 2), 1);
    EXPECT_EQ(a.GetLastMeanSquare(), level);
    EXPECT_EQ(a.GetLevelCounter(), counter);
    // A reset measures the zeroed block at the next request.
    a.Reset();
    EXPECT_EQ(a.GetLevelCounter(), 1);
    Step(a);
    EXPECT_EQ(a.GetLevelCounter(), 2);
    EXPECT_EQ(a.GetLastMeanSquare(), 0.0f);
    // Without a request nothing is measured; a level alone leaves the
    // spectrum's counter where it is; what nobody wants is not measured.
    a.RunOnce();
    EXPECT_EQ(a.GetLevelCounter(), 2);
    a.Request(CDSPAsync::kRequestLevel);
    Push<float>(a, x, x, 0, 512);
    a.RunOnce();
    EXPECT_EQ(a.GetLevelCounter(), 3);
    EXPECT_EQ(a.GetSpectrumCounter(), 2);
    a.SetLevelWanted(false);
    a.Request(CDSPAsync::kRequestLevel);
    Push<float>(a, x, x, 512, 512);
    a.RunOnce();
    EXPECT_EQ(a.GetLevelCounter(), 3);
    // Channels are kept to two; null planes are refused (a block of real
    // ones would close the first window).
    CDSPAsync b;
    EXPECT_EQ(b.SetFormat(44100, 6), 1);
    EXPECT_EQ(b.GetChannels(), 2);
    b.SetLevelWanted(true);
    Step(b);
    const float* none[2] = {nullptr, nullptr};
    const float* half[2] = {x.data(), nullptr};
    b.PushSamplesFloat(none, 512);
    b.PushSamplesFloat(half, 512);
    b.PushSamplesFloat(nullptr, 512);
    EXPECT_FALSE(b.IsPending());
    Push<float>(b, x, x, 0, 512);
    EXPECT_TRUE(b.IsPending());
}

// The real thread fed from another thread as the render thread would, a
// consumer asking for levels and spectra and waiting for them.
// sox's waveform of `kind` ("sine", "square") at `volume`, 48 kHz.
std::vector<float> SoxWave(const kestrov::testing::TempDir& dir, const std::string& kind,
                           const std::string& volume) {
    const std::string path = dir.File(kind + volume + ".f32");
    EXPECT_TRUE(kestrov::testing::Run({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e",
                                       "floating-point", "-t", "raw", path, "synth", "0.5", kind,
                                       "1000", "vol", volume}));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

// The automatic gain's step over the analyser: with sensitivity 1 the
// smoothed level is the level; the hook hears of it only while it stands
// above 0 dB and the block went past full scale, and not while the
// smoothing is kept.
TEST(DspAnalyser, TheAutomaticGainReportsOnlyAnExcessPastFullScale) {
    kestrov::testing::TempDir dir("dsp-analyser-agp");
    const struct {
        const char* kind;
        const char* volume;
        bool keepSmoothing;
        bool reported;
    } cases[] = {
        {"square", "1.0", false, true},   // mean square 1: 3 dB over a full-scale sine
        {"square", "1.0", true, false},   // the smoothing kept
        {"sine", "1.0", false, false},    // 0 dB: not above it
        {"square", "0.5", false, false},  // -3 dB
        {"sine", "0.1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.volume + (c.keepSmoothing ? " kept" : ""));
        const std::vector<float> wave = SoxWave(dir, c.kind, c.volume);
        ASSERT_GE(wave.size(), 512u * 8);
        const double soxDb = SoxRmsDb(dir, 48000, wave);
        CDSPAsync a;
        Ready(a, 48000, 1, false);
        CAGPProcessor agp;
        agp.SetAnalyser(&a);
        agp.SetSensitivity(1.0f);
        std::vector<float> heard;
        agp.SetExcessHook(
            [](void* user, float db) { static_cast<std::vector<float>*>(user)->push_back(db); },
            &heard);
        for (size_t k = 0; k < 8; ++k) {
            Push<float>(a, wave, {}, k * 512, 512);
            Step(a);
            EXPECT_TRUE(agp.UpdateLevel(c.keepSmoothing, false)) << k;
        }
        // Against a full-scale sine, 3 dB above sox's full-scale square.
        const double level = soxDb + 3.0103;
        EXPECT_NEAR(agp.GetLevel(), level, 0.1);
        if (c.keepSmoothing) {
            EXPECT_FLOAT_EQ(CAGPProcessor::kSilentDb, agp.GetSmoothedLevel());
        } else {
            EXPECT_NEAR(agp.GetSmoothedLevel(), level, 0.1);
        }
        if (c.reported) {
            ASSERT_FALSE(heard.empty());
            EXPECT_NEAR(heard.back(), level, 0.1);
        } else {
            EXPECT_TRUE(heard.empty()) << heard.front();
        }
        EXPECT_FALSE(agp.UpdateLevel(false, false)) << "no new level, no step";
        agp.SetAnalyser(nullptr);
    }
}

// With sensitivity 0.5 the smoothed level halves its distance to the level
// each step, from silence (-120 dB); the hook first hears of it once it
// passes 0 dB.
TEST(DspAnalyser, TheAutomaticGainSmoothsTheLevelBySensitivity) {
    kestrov::testing::TempDir dir("dsp-analyser-agp-smooth");
    const std::vector<float> wave = SoxWave(dir, "square", "1.0");
    ASSERT_GE(wave.size(), 512u * 8);
    CDSPAsync a;
    Ready(a, 48000, 1, false);
    CAGPProcessor agp;
    agp.SetAnalyser(&a);
    agp.SetSensitivity(0.5f);
    int heard = 0;
    agp.SetExcessHook([](void* user, float) { ++*static_cast<int*>(user); }, &heard);
    double want = CAGPProcessor::kSilentDb;
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        Push<float>(a, wave, {}, k * 512, 512);
        Step(a);
        ASSERT_TRUE(agp.UpdateLevel(false, false));
        want += (agp.GetLevel() - want) * 0.5;
        EXPECT_NEAR(agp.GetSmoothedLevel(), want, 1e-3);
        EXPECT_EQ(heard > 0, want > 0.0) << heard;
    }
    EXPECT_GT(heard, 0);
    agp.ResetLevels();
    EXPECT_FLOAT_EQ(CAGPProcessor::kSilentDb, agp.GetSmoothedLevel());
    agp.SetAnalyser(nullptr);
}

// A 1 kHz tone 5.9 dB past full scale (a sine near full scale through an
// equaliser peak) whose gain takes each posted correction a latency later,
// as the output plays it: the gain settles at full scale (within 0.5 dB
// under it), however late the correction shows and however slow the
// smoothing, and no excess is corrected twice.
TEST(DspAnalyser, TheAutomaticGainCorrectsEachExcessOnce) {
    kestrov::testing::TempDir dir("dsp-analyser-agp-latency");
    // 0.5 s of 1 kHz: a whole number of periods, so it repeats seamlessly.
    const std::vector<float> wave = SoxWave(dir, "sine", "1.0");
    ASSERT_EQ(wave.size(), 24000u);
    constexpr double kExcessDb = 5.9;
    constexpr size_t kBlock = 512;
    constexpr size_t kBlocks = 400;  // 4.3 s at 48 kHz
    const struct {
        float sensitivity;
        size_t latencyBlocks;  // 21 blocks: 224 ms, the file output's latency
    } cases[] = {{1.0f, 0}, {1.0f, 21}, {0.3f, 21}, {0.05f, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity << ", latency "
                                        << c.latencyBlocks << " blocks");
        CDSPAsync a;
        Ready(a, 48000, 1, false);
        CAGPProcessor agp;
        agp.SetAnalyser(&a);
        agp.SetSensitivity(c.sensitivity);
        std::vector<float> posted;
        agp.SetExcessHook(
            [](void* user, float db) { static_cast<std::vector<float>*>(user)->push_back(db); },
            &posted);
        // The corrections posted, each with the block from which it plays.
        std::vector<std::pair<size_t, float>> corrections;
        size_t taken = 0;
        double gainDb = kExcessDb;
        std::vector<float> played;
        for (size_t k = 0; k < kBlocks; ++k) {
            for (const auto& [from, db] : corrections)
                if (from == k) gainDb -= db;
            const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
            std::vector<float> block(kBlock);
            for (size_t i = 0; i < kBlock; ++i)
                block[i] = gain * wave[(k * kBlock + i) % wave.size()];
            if (k >= kBlocks - 48) played.insert(played.end(), block.begin(), block.end());
            Push<float>(a, block, {}, 0, kBlock);
            Step(a);
            ASSERT_TRUE(agp.UpdateLevel(false, false)) << k;
            for (; taken < posted.size(); ++taken)
                corrections.emplace_back(k + 1 + c.latencyBlocks, posted[taken]);
        }
        ASSERT_FALSE(posted.empty());
        // The level of the last 0.5 s played, against a full-scale sine.
        const double settledDb = SoxRmsDb(dir, 48000, played) + 3.0103;
        // At most the full-scale mark (twice the mean square 1.01) and the
        // level's jitter from block to block.
        EXPECT_LE(settledDb, 0.05) << "corrected " << kExcessDb - gainDb << " dB";
        EXPECT_GE(settledDb, -0.5)
            << "corrected " << kExcessDb - gainDb << " dB, posted " << posted.size() << " times";
        agp.SetAnalyser(nullptr);
    }
}

TEST(DspAnalyserThread, FeedsLevelsAndSpectraAcrossThreads) {
    CDSPAsync a;
    a.SetFormat(44100, 2);
    a.SetLevelWanted(true);
    a.SetSpectrumWanted(true);
    a.Start();
    a.UpdateRunState();
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<float> l(512), r(512);
        uint64_t n = 0;
        while (!done.load()) {
            for (size_t i = 0; i < 512; ++i, ++n) {
                l[i] = r[i] = static_cast<float>(
                    0.1 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 44100.0));
            }
            const float* planes[2] = {l.data(), r.data()};
            a.PushSamplesFloat(planes, 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int32_t levels = 0, spectra = 0;
    int32_t lastLevel = a.GetLevelCounter(), lastSpectrum = a.GetSpectrumCounter();
    std::vector<float> spectrum(257);
    for (int i = 0; i < 100000 && (levels < 20 || spectra < 20); ++i) {
        a.Request(kBoth);
        a.WaitForResult(10);
        if (a.GetLevelCounter() != lastLevel) {
            lastLevel = a.GetLevelCounter();
            ++levels;
        }
        if (a.GetSpectrumCounter() != lastSpectrum) {
            lastSpectrum = a.GetSpectrumCounter();
            ++spectra;
            ASSERT_TRUE(a.CopySpectrum(spectrum.data()));
        }
    }
    done = true;
    producer.join();
    EXPECT_GE(levels, 20);
    EXPECT_GE(spectra, 20);
    EXPECT_NEAR(CAGPProcessor::MeanSquareDb(a.GetLastMeanSquare()), -20.0, 0.3);
    // 1 kHz falls between bins 11 and 12 of 86.13 Hz.
    const float peak = std::max(spectrum[11], spectrum[12]);
    for (size_t k = 20; k < 257; ++k) EXPECT_LT(spectrum[k], peak * 1e-3f);
    // Nobody wants anything: the thread pauses.
    a.SetLevelWanted(false);
    a.SetSpectrumWanted(false);
    a.UpdateRunState();
    ASSERT_NE(a.GetWorker(), nullptr);
    EXPECT_TRUE(a.GetWorker()->is_paused());
    a.Stop();
}

// A thread of this process by its name, and its sleeps so far (voluntary
// context switches); -1 when there is none.
long Sleeps(const std::string& name) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    long sleeps = -1;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        if (comm != name) continue;
        std::ifstream status(dir + "/status");
        const std::string key = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.rfind(key, 0) == 0) sleeps = std::stol(line.substr(key.size()));
        break;
    }
    ::closedir(tasks);
    return sleeps;
}

// An analyser and the automatic gain taking its levels, both running, fed
// a 1 kHz tone in bursts as a file output renders them: 19 blocks of 512
// frames (220 ms) at once.
struct SBurstFeed {
    CDSPAsync a;
    CAGPProcessor agp;
    std::vector<float> l = std::vector<float>(512), r = std::vector<float>(512);
    uint64_t n = 0;

    explicit SBurstFeed(bool rendersAhead) {
        a.SetFormat(44100, 2);
        a.SetRendersAhead(rendersAhead);
        a.SetLevelWanted(true);
        a.Start();
        a.UpdateRunState();
        agp.SetAnalyser(&a);
        agp.SetSensitivity(1.0f);
        agp.Start();
    }

    // One burst at `amplitude`, `pushed(push)` after each of its blocks.
    void Burst(double amplitude, const std::function<void(int push)>& pushed = {}) {
        for (int push = 0; push < 19; ++push) {
            for (size_t i = 0; i < 512; ++i, ++n) {
                l[i] = r[i] = static_cast<float>(
                    amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 44100.0));
            }
            const float* planes[2] = {l.data(), r.data()};
            a.PushSamplesFloat(planes, 512);
            if (pushed) pushed(push);
        }
    }
};

// The gain's and the analyser's threads' sleeps before and over `count`
// calls of `burst`, and the windows measured over them.
struct SWakes {
    long gainBefore, analyserBefore, gain, analyser;
    int32_t windows;
};
SWakes WakesOver(const CDSPAsync& a, int count, const std::function<void()>& burst) {
    SWakes w{};
    w.gainBefore = Sleeps("mp:agp");
    w.analyserBefore = Sleeps("mp:dsp_analyzer");
    const int32_t windowsBefore = a.GetLevelCounter();
    for (int i = 0; i < count; ++i) burst();
    w.gain = Sleeps("mp:agp") - w.gainBefore;
    w.analyser = Sleeps("mp:dsp_analyzer") - w.analyserBefore;
    w.windows = a.GetLevelCounter() - windowsBefore;
    return w;
}

// A render in bursts, as a file output makes it: 220 ms of sound at once
// every 220 ms. Each window the gain takes wakes its thread once (at its
// step, the interval after the result), and the analyser once (the window
// with a request waiting, or the request that finds it); nothing wakes
// either in between.
TEST(DspAnalyserThread, ABurstyRenderWakesTheGainAndTheAnalyserOnceAWindow) {
    SBurstFeed feed(false);
    const auto burst = [&] {
        feed.Burst(0.1);
        std::this_thread::sleep_for(std::chrono::milliseconds(220));
    };
    burst();
    burst();
    const SWakes w = WakesOver(feed.a, 5, burst);
    ASSERT_GE(w.gainBefore, 0);
    ASSERT_GE(w.analyserBefore, 0);
    EXPECT_GE(w.windows, 5) << "a window a burst at least";
    EXPECT_LE(w.gain, w.windows + 4) << w.windows << " windows";
    EXPECT_LE(w.analyser, w.windows + 4) << w.windows << " windows";
    // The last window's level, and the smoothing's step for it (at
    // sensitivity 1 the smoothed level is the level).
    EXPECT_NEAR(feed.agp.GetLevel(), -20.0, 0.3);
    EXPECT_FLOAT_EQ(feed.agp.GetSmoothedLevel(), feed.agp.GetLevel());
    feed.agp.Stop();
    feed.a.Stop();
}

// The same bursts with the render's time in them, as a file output's
// writer takes it: the burst's first window is measured before the burst is
// rendered to its end. Paced as a device's output is, the gain's next
// request takes the window the rest of the burst handed over, so each burst
// gives two windows; rendered ahead, it takes the next burst's first, so
// the gain and the analyser wake once a burst.
TEST(DspAnalyserThread, ARenderAheadWakesTheGainAndTheAnalyserOnceABurst) {
    constexpr int kBursts = 6;
    struct SCase {
        bool ahead;
        int leastWindows;
        int mostWindows;
    };
    // Two bursts either way of the rule: under load the gain's step may come
    // before a burst's rest is rendered (as it may for a writer that is held
    // up), or after the next burst began.
    for (const SCase& c :
         {SCase{false, 2 * kBursts - 2, 4 * kBursts}, SCase{true, kBursts, kBursts + 2}}) {
        SCOPED_TRACE(c.ahead ? "rendered ahead" : "paced");
        SBurstFeed feed(c.ahead);
        CDSPAsync& a = feed.a;
        bool measured = true;
        const auto burst = [&] {
            const int32_t before = a.GetLevelCounter();
            feed.Burst(0.1, [&](int push) {
                for (int wait = 0; push == 0 && wait < 1000 && a.GetLevelCounter() == before;
                     ++wait)
                    a.WaitForResult(10);
                if (push == 0 && a.GetLevelCounter() == before) measured = false;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(220));
        };
        burst();
        burst();
        const SWakes w = WakesOver(a, kBursts, burst);
        ASSERT_TRUE(measured) << "a burst's first window was not measured within 10 s";
        ASSERT_GE(w.gainBefore, 0);
        ASSERT_GE(w.analyserBefore, 0);
        EXPECT_GE(w.windows, c.leastWindows);
        EXPECT_LE(w.windows, c.mostWindows);
        EXPECT_LE(w.gain, w.windows + 4) << w.windows << " windows";
        EXPECT_LE(w.analyser, w.windows + 4) << w.windows << " windows";
        EXPECT_NEAR(feed.agp.GetLevel(), -20.0, 0.3);
        feed.agp.Stop();
        a.Stop();
    }
}

// The same bursts, the writer saying where each ends (as the file output
// does after each wake-up's blocks): the window a burst handed over for the
// gain's request is measured at the burst's end, on the writer's thread,
// and the gain's step is taken right after it there; its request waits for
// the next burst. Each burst gives one window, its first, and neither the
// analyser's thread nor the gain's wakes for it. The levels follow the
// sound as the gain's own steps do; a paused gain takes no step.
TEST(DspAnalyserThread, ARenderAheadThatTellsItsBurstsEndsIsMeasuredAtTheirEnds) {
    constexpr int kBursts = 6;
    SBurstFeed feed(true);
    CDSPAsync& a = feed.a;
    CAGPProcessor& agp = feed.agp;
    // The windows each burst's end measured.
    std::vector<int32_t> measured;
    const auto burst = [&](double amplitude) {
        const int32_t before = a.GetLevelCounter();
        feed.Burst(amplitude);
        a.EndBurst();
        measured.push_back(a.GetLevelCounter() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(220));
    };
    // The gain's first request (a step of its own, the interval after its
    // start) finds its burst; the first told end starts the measuring there.
    for (int wait = 0; wait < 1000 && a.GetLevelCounter() == 1; ++wait) {
        burst(0.1);
        a.WaitForResult(10);
    }
    ASSERT_GT(a.GetLevelCounter(), 1) << "no level within the bursts of 10 s";
    burst(0.1);
    burst(0.1);
    measured.clear();
    const SWakes w = WakesOver(a, kBursts, [&] { burst(0.1); });
    ASSERT_GE(w.gainBefore, 0);
    ASSERT_GE(w.analyserBefore, 0);
    EXPECT_TRUE(a.StepsForConsumer());
    EXPECT_EQ(measured, std::vector<int32_t>(kBursts, 1)) << "one window at each burst's end";
    // At most their bounds' wake-ups over the bursts' two seconds.
    EXPECT_LE(w.gain, 2);
    EXPECT_LE(w.analyser, 2);
    EXPECT_NEAR(agp.GetLevel(), -20.0, 0.3);
    EXPECT_FLOAT_EQ(agp.GetSmoothedLevel(), agp.GetLevel());
    // Louder bursts: the level is the louder one's, the smoothed level on
    // its way there by halves (one or two steps of them).
    agp.SetSensitivity(0.5f);
    burst(0.3);
    burst(0.3);
    EXPECT_NEAR(agp.GetLevel(), -10.46, 0.3);
    EXPECT_GT(agp.GetSmoothedLevel(), -19.5);
    EXPECT_LT(agp.GetSmoothedLevel(), -11.5);
    // Paused, the gain takes no step, whoever would take it.
    agp.GetWorker()->StopAndWait(true);
    const float smoothed = agp.GetSmoothedLevel();
    burst(0.05);
    burst(0.05);
    EXPECT_FLOAT_EQ(agp.GetSmoothedLevel(), smoothed);
    agp.Stop();
    // Stopped, the gain leaves the analyser to itself.
    EXPECT_FALSE(a.StepsForConsumer());
    a.Stop();
}

}  // namespace
