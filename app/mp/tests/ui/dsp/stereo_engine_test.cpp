// The surround and crossover set-up dialogs over a player on the real
// engine: a sox noise fixture with equal channels plays through the engine
// client's file driver (32-bit float WAV, unpaced) while the dialogs set the
// stages up under the player lock, and what comes out is measured by scipy
// (cross-correlation lag, levels, H1 transfers) against sox's own filters:
// a speaker delayed by 1 ms is 1 ms times the rate later, one at -3 dB is
// 3 dB down, a speaker's 100 Hz high-pass is sox's; Cancel makes the
// channels equal again, and a surround edit Cancel undoes gives the
// opening's output bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../sfxmini/file_render.h"
#include "kestrov/testing.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/tasks/player_lock.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/install.h"
#include "ui/dsp/stereo/crossover_setup_dialog.h"
#include "ui/dsp/stereo/surround_setup_dialog.h"
#include "uikit/image_items.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using ovix::sfx::mini::System;

constexpr uint32_t kStereoRate = 48000;
constexpr const char* kStereoScript = "app/mp/tests/ui/dsp/stereo_reference.py";

// Made once per build by sox: 4 s of white noise, the same in both channels.
std::string StereoSources() {
    static const std::string folder = [] {
        const std::string recipe =
            "sox -R -r 48000 -c 1 -e floating-point -b 32 noise: synth 4 whitenoise vol 0.25 "
            "remix 1 1; highpass: highpass -2 100 0.707q";
        return kt::SharedFixtures("stereo-sources", recipe, {}, [](const std::string& dir) {
            return kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "1", "-e", "floating-point",
                            "-b", "32", dir + "/mono.wav", "synth", "4", "whitenoise", "vol",
                            "0.25"}) &&
                   kt::Run({"sox", dir + "/mono.wav", "-c", "2", dir + "/noise.wav", "remix", "1",
                            "1"}) &&
                   kt::Run({"sox", dir + "/noise.wav", "-t", "f32", dir + "/noise.f32"}) &&
                   kt::Run({"sox", dir + "/noise.wav", "-t", "f32", dir + "/highpass.f32",
                            "highpass", "-2", "100", "0.707q"});
        });
    }();
    return folder;
}

using RenderSetup = std::function<void(CPlayer&)>;

class StereoEngine : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        util::SetPlayerDevice(host_->device);
        player_ = new CPlayer();
        player_->ResetDspDefaults();
        dspdialogs::RegisterDialogs();
    }
    void TearDown() override {
        host_->Frame();
        dspdialogs::UnregisterDialogs();
        util::SetPlayerDevice(nullptr);
        DeleteHost();
        delete player_;
        DialogScreenTest::TearDown();
    }

    // Plays the noise on a fresh engine into a float file: `setup` runs
    // under the player lock once the output is open and before the sound
    // starts. The raw interleaved samples' path, or "" when it failed.
    std::string Render(const RenderSetup& setup) {
        const std::string target = dir_.File("render-" + std::to_string(++renders_) + ".wav");
        System& client = System::Instance();
        if (client.InitializeBegin("stereo", "_64", nullptr, nullptr, nullptr) !=
            sfx::result::kOk) {
            client.Shutdown();
            return "";
        }
        client.system->SetBasePath(nullptr);
        const std::string source = StereoSources() + "/noise.wav";
        sfx::ISound* sound =
            client.CreateSound2D(source.c_str(), sfx::kSoundOpenShared | sfx::kSoundOpenSyncFill, 0,
                                 "SRC<file>", 0, nullptr);
        sfx::SAudioFormat format{};
        if (sound == nullptr || sound->GetFormat(&format) != sfx::result::kOk ||
            !sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19, target)) {
            if (sound != nullptr) sound->Release();
            client.Shutdown();
            return "";
        }
        sfx::IMasterMix* master = client.masters[0];
        player_->PlaybackPart().SetCurrentSound(client.AddSoundHandle(sound));
        {
            PlayerLockScope lock;
            setup(*player_);
        }
        ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
        bool ok = sound->Play(0) == sfx::result::kOk;
        for (int blocks = 0; ok && (sound->GetPlayState() & sfx::kPlayStatePlaying) != 0; ++blocks)
            ok = blocks < 100000 && master->Process() == sfx::result::kOk;
        ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
        client.CloseBackend(0);
        player_->PlaybackPart().SetCurrentSound(0);
        sound->Release();
        client.Shutdown();
        if (!ok) return "";
        const std::vector<float> samples = sfx_mini_testing::FloatWaveSamples<float>(target);
        const std::string raw = target + ".f32";
        EXPECT_TRUE(kt::WriteFile(raw, kt::AsBytes(samples)));
        return raw;
    }
    // In the test's one interpreter: numpy and scipy are read once.
    double Measure(std::vector<std::string> args) {
        std::vector<std::string> argv = {std::string(KESTROV_SOURCE_DIR) + "/" + kStereoScript};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_TRUE(kt::RunPythonCapture(argv, out)) << args[0];
        return std::strtod(out.c_str(), nullptr);
    }
    static void Tap(ovix::gfx::IGUIButton* button, ovix::gfx::GUIValueCallback callback) {
        ASSERT_NE(nullptr, button);
        const int32_t v = button->GetValue() != 0 ? 0 : 1;
        button->SetValue(v, 0);
        callback(v, button);
    }
    void Cancel(IDialogWindow* d) { IDialogWindow::OnCancelButton(0, d->GetClientLayer()); }
    void Done(IDialogWindow* d) { IDialogWindow::OnDoneButton(0, d->GetClientLayer()); }
    static std::vector<float> Samples(const std::string& raw) {
        return kt::AsVector<float>(kt::ReadFile(raw));
    }

    CPlayer* player_ = nullptr;
    kt::TempDir dir_{"stereo-engine"};
    int renders_ = 0;
};

TEST_F(StereoEngine, CrossoverSpeakerDelayAttenuationAndHighPass) {
    CCrossoverSetupDialog* d = nullptr;
    const std::string edited = Render([&](CPlayer& p) {
        p.MutableDspOptions().crossoverDelayType = 1;  // delays as time
        // The second-order alignment sox's two-pole high-pass has.
        p.MutableDspOptions().crossoverPresets[0].outputs[0].FltOrder = 2;
        // The crossover runs before the dialog opens: every edit below goes
        // on to the running effect by itself.
        p.SetCrossoverEnabled(true);
        d = dynamic_cast<CCrossoverSetupDialog*>(CCrossoverSetupDialog::Show());
        ASSERT_NE(nullptr, d);
        // The left speaker's filter as the filter dialog writes it, then
        // switched on in its row.
        p.MutableDspOptions().crossoverPresets[0].outputs[0].band = {4, 100.0f, 0, 0.70710677f,
                                                                     0.0f};
        ASSERT_NE(nullptr, d->FilterSwitch());
        d->FilterSwitch()->SetValue(1, 0);
        CCrossoverSetupDialog::OnFilterSwitch(1, d->FilterSwitch());
        Tick(d);
        // The right speaker 1000 µs later and 3 dB down.
        Tap(d->SpeakerButtons()[1], &CCrossoverSetupDialog::OnSpeakerButton);
        TypeInto(d->DelayRow().valueLabel, u"1000");
        TypeInto(d->AttenuationRow().valueLabel, u"-3");
        Tick(d);
    });
    ASSERT_FALSE(edited.empty());
    const std::string noise = StereoSources() + "/noise.f32";
    EXPECT_NEAR(0.0,
                Measure({"transfer", "48000", noise, edited, StereoSources() + "/highpass.f32", "0",
                         "30", "15000"}),
                0.1);
    // The right channel is the source 1 ms later and 3 dB down: channel 1 of
    // the render measured against the source's channel 0.
    const std::vector<float> out = Samples(edited);
    // Channel 1 of the render against the source's channel 0.
    const std::vector<float> src = Samples(noise);
    std::vector<float> pair(std::min(src.size(), out.size()));
    for (size_t i = 0; i + 1 < pair.size(); i += 2) pair[i] = src[i], pair[i + 1] = out[i + 1];
    const std::string paired = dir_.File("paired.f32");
    ASSERT_TRUE(kt::WriteFile(paired, kt::AsBytes(pair)));
    EXPECT_NEAR(1.0e-3 * kStereoRate, Measure({"lag", "48000", paired}), 0.5);
    EXPECT_NEAR(-3.00, Measure({"level", paired, "1"}), 0.05);

    // A new output takes the crossover as it runs (the edited preset), then
    // Cancel: the channels are equal again.
    const std::string cancelled = Render([&](CPlayer& p) {
        p.SetCrossoverEnabled(p.DspOptions().crossoverEnabled);
        Cancel(d);
        host_->Frame();
    });
    ASSERT_FALSE(cancelled.empty());
    const std::vector<float> back = Samples(cancelled);
    ASSERT_GT(back.size(), 2u * kStereoRate);
    size_t unequal = 0;
    for (size_t i = 0; i + 1 < back.size(); i += 2)
        unequal += std::bit_cast<uint32_t>(back[i]) != std::bit_cast<uint32_t>(back[i + 1]);
    EXPECT_EQ(0u, unequal);
}

TEST_F(StereoEngine, SurroundEditsReachTheMixAtOnceAndCancelGivesTheOpeningBack) {
    const auto on = [](CPlayer& p) {
        p.SetStereoDspType(1);
        p.SetSurroundEnabled(true);
    };
    const std::string opening = Render(on);
    ASSERT_FALSE(opening.empty());
    CSurroundSetupDialog* d = nullptr;
    const std::string edited = Render([&](CPlayer& p) {
        on(p);
        d = dynamic_cast<CSurroundSetupDialog*>(SurroundSetupDialog::Show());
        ASSERT_NE(nullptr, d);
        TypeInto(d->AttenuationRow().valueLabel, u"0.5");
        TypeInto(d->DelayRow().valueLabel, u"200");
    });
    ASSERT_FALSE(edited.empty());
    EXPECT_NE(Samples(opening), Samples(edited));
    const std::string cancelled = Render([&](CPlayer& p) {
        on(p);
        Cancel(d);
        host_->Frame();
    });
    ASSERT_FALSE(cancelled.empty());
    EXPECT_EQ(Samples(opening), Samples(cancelled));
}

}  // namespace
}  // namespace ovix::mp
