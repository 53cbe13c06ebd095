// The device volume on an output without a volume of its own (the file
// driver): the client gives it to the output bus, whose gain scales what the
// driver writes. Measured with sox on the rendered WAV against the source
// sox made, and sample by sample against the source's samples (ffmpeg's reading).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_render.h"
#include "kestrov/testing.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

// Named, not anonymous: the unity build joins the client's tests.
namespace device_volume_test {

using kestrov::testing::TempDir;
using sfx_mini_testing::SamplesOf;
using namespace ovix::sfx;
using ovix::sfx::mini::System;

void Ignore(uint32_t, const char*, void*) {}

// sox's RMS level (dB) of the stretch from 0.1 s to 0.9 s of a file: away
// from the edges, where a last block may hold silence after the sound.
double SoxRmsDb(const std::string& path) {
    std::string out, err;
    if (!kestrov::testing::RunCapture({"sox", path, "-n", "trim", "0.1", "0.8", "stats"}, out,
                                      &err))
        return NAN;
    const size_t at = err.find("RMS lev dB");
    if (at == std::string::npos) return NAN;
    return std::strtod(err.c_str() + at + 10, nullptr);
}

class DeviceVolume : public ::testing::Test {
protected:
    void SetUp() override {
        // One second of a 997 Hz sine at -20 dBFS (its RMS level: a peak of
        // 0.1 x sqrt 2), both channels.
        ASSERT_TRUE(kestrov::testing::Run({"sox", "-R", "-D", "-n", "-r", "44100", "-c", "2", "-e",
                                           "floating-point", "-b", "32", source, "synth", "1",
                                           "sine", "997", "vol", "0.1414213562"}));
        ASSERT_EQ(client.InitializeBegin("volume", "_64", &Ignore, nullptr, nullptr), 0u);
        client.system->SetBasePath(nullptr);
        sound = client.CreateSound2D(source.c_str(), kSoundOpenShared | kSoundOpenSyncFill, 0,
                                     "SRC<file>", 0, nullptr);
        ASSERT_NE(sound, nullptr);
        SAudioFormat format{};
        sound->GetFormat(&format);
        ASSERT_TRUE(sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 21, target));
        kind = client.device.driverKind;
    }
    void TearDown() override {
        if (sound != nullptr) sound->Release();
        client.Shutdown();
    }
    // Plays the sound to its end; the driver finalises the file at the close.
    void Play() {
        ASSERT_TRUE(sfx_mini_testing::PlayToEnd(client, sound, 100000));
        client.CloseBackend(0);
    }

    TempDir dir{"device-volume"};
    const std::string source = dir.File("tone.wav");
    const std::string target = dir.File("out.wav");
    System client;
    ISound* sound = nullptr;
    uint32_t kind = 0;
};

TEST_F(DeviceVolume, WithoutADriverVolumeTheBusGainTakesIt) {
    // The driver has no volume: nothing to read or write without the
    // fallback, and no volume control to offer.
    EXPECT_FALSE(client.CanReadDeviceVolume(0, kind));
    EXPECT_FALSE(client.HasDeviceVolumeControl(0, kind));
    float read = -1.0f;
    EXPECT_FALSE(client.GetDeviceVolume(0, kind, &read, false));
    EXPECT_FALSE(client.SetDeviceVolume(0, kind, false, 0.25f));
    // Another device kind than the open device's is not this output.
    EXPECT_FALSE(client.SetDeviceVolume(0, kind + 1, true, 0.25f));
    ASSERT_TRUE(client.GetDeviceVolume(0, kind, &read, true));
    EXPECT_EQ(read, 1.0f) << "neither refused set reached the bus";

    ASSERT_TRUE(client.SetDeviceVolume(0, kind, true, 0.5f));
    ASSERT_TRUE(client.GetDeviceVolume(0, kind, &read, true));
    EXPECT_EQ(read, 0.5f);
    Play();

    // Half the amplitude: 6.02 dB down on sox's reading of the source.
    const double before = SoxRmsDb(source), after = SoxRmsDb(target);
    ASSERT_FALSE(std::isnan(before) || std::isnan(after));
    EXPECT_NEAR(before, -20.0, 0.05) << "the source as sox measures it";
    EXPECT_NEAR(after, -26.02, 0.05);
    EXPECT_NEAR(after - before, 20.0 * std::log10(0.5), 0.05);

    // And every sample is the source's scaled by the gain.
    const std::vector<double> want = SamplesOf(source), got = SamplesOf(target);
    ASSERT_FALSE(want.empty());
    ASSERT_GE(got.size(), want.size());
    size_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (std::fabs(got[i] - 0.5 * want[i]) > 1e-7) ++bad;
    EXPECT_EQ(bad, 0u);
}

TEST_F(DeviceVolume, TheBusGainFollowsEachSetWhilePlaying) {
    // A quarter for the first half second, then full again: each stretch at
    // its own level.
    ASSERT_TRUE(client.SetDeviceVolume(0, kind, true, 0.25f));
    ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
    ASSERT_EQ(sound->Play(0), result::kOk);
    IMasterMix* master = client.masters[0];
    bool switched = false;
    for (int blocks = 0; (sound->GetPlayState() & kPlayStatePlaying) != 0; ++blocks) {
        ASSERT_LT(blocks, 100000);
        SSoundPlaybackInfo info{};
        ASSERT_EQ(sound->GetPlaybackInfo(&info, sizeof info, false), result::kOk);
        if (!switched && info.positionFrames >= 22050) {
            ASSERT_TRUE(client.SetDeviceVolume(0, kind, true, 1.0f));
            switched = true;
        }
        ASSERT_EQ(master->Process(), result::kOk);
    }
    ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
    client.CloseBackend(0);
    ASSERT_TRUE(switched);

    const std::vector<double> want = SamplesOf(source), got = SamplesOf(target);
    ASSERT_FALSE(want.empty());
    ASSERT_GE(got.size(), want.size());
    // The change lands on a block's edge somewhere after the half second
    // and moves from the quiet level to the full one over at most 63 frames
    // (the 64th is full), rising, so that it does not click: every sample is
    // the quiet one, one of the move, or the full one, in that order.
    size_t quiet = 0, full = 0, moving = 0, misplaced = 0;
    double rising = 0.25;
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i] == 0.0) continue;
        const double gain = got[i] / want[i];
        if (std::fabs(got[i] - 0.25 * want[i]) <= 1e-7) {
            ++quiet;
            if (full != 0 || moving != 0) ++misplaced;
        } else if (std::fabs(got[i] - want[i]) <= 1e-7) {
            ++full;
        } else if (full == 0 && gain > 0.25 && gain < 1.0 && gain >= rising - 1e-6) {
            ++moving;
            rising = gain;
        } else {
            ++misplaced;
        }
    }
    EXPECT_EQ(misplaced, 0u);
    EXPECT_GE(quiet, 44100u);  // both channels of the first half second
    EXPECT_GT(moving, 0u);
    EXPECT_LE(moving, 63u * 2);
    EXPECT_GT(full, 0u);
}

}  // namespace device_volume_test
