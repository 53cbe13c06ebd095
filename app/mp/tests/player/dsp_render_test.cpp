// The player's DSP setters end to end: a short sox fixture plays through the
// engine client's file driver (32-bit float WAV, unpaced) on the player's
// output, with the setters called under the global player lock, and what
// comes out is compared with the source and with numpy and scipy references.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../sfxmini/file_render.h"
#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "ovixsql/sql.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/preset_import.h"
#include "player/host/rows/settings_rows.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "services/global_services.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

namespace {

namespace kt = kestrov::testing;
using namespace ovix::mp;
using namespace ovix::sfx;
using ovix::sfx::mini::System;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr const char* kScript = "app/mp/tests/player/dsp_reference.py";

// The sources, made once per build by sox: white noise, a 1 kHz tone, a
// left-only tone, a noise burst followed by silence, and a tone that steps
// from quiet to loud.
std::string Sources() {
    static const std::string folder = [] {
        const std::string f32 = "-r 48000 -c 2 -e floating-point -b 32";
        const std::string recipe =
            "sox -R " + f32 +
            " noise: synth 2 whitenoise vol 0.25; tone: synth 2 sine 1000 vol 0.5; left: synth 1 "
            "sine 500 vol 0.5 remix 1 0; burst: synth 0.2 whitenoise vol 0.5 pad 0 1; step: 0.5 s "
            "at 0.03 then 0.5 s at 0.5";
        return kt::SharedFixtures("dsp-sources", recipe, {}, [](const std::string& dir) {
            const auto sox = [&](const std::string& name, std::vector<std::string> effects) {
                std::vector<std::string> argv = {"sox", "-R",    "-n",
                                                 "-r",  "48000", "-c",
                                                 "2",   "-e",    "floating-point",
                                                 "-b",  "32",    dir + "/" + name};
                argv.insert(argv.end(), effects.begin(), effects.end());
                return kt::Run(argv);
            };
            return sox("noise.wav", {"synth", "2", "whitenoise", "vol", "0.25"}) &&
                   sox("tone.wav", {"synth", "2", "sine", "1000", "vol", "0.5"}) &&
                   sox("left.wav",
                       {"synth", "1", "sine", "500", "vol", "0.5", "remix", "1", "0"}) &&
                   sox("burst.wav",
                       {"synth", "0.2", "whitenoise", "vol", "0.5", "pad", "0", "1"}) &&
                   sox("quiet.wav", {"synth", "0.5", "sine", "1000", "vol", "0.03"}) &&
                   sox("loud.wav", {"synth", "0.5", "sine", "1000", "vol", "0.5"}) &&
                   kt::Run({"sox", dir + "/quiet.wav", dir + "/loud.wav", dir + "/step.wav"});
        });
    }();
    return folder;
}

std::string Source(const std::string& name) { return Sources() + "/" + name + ".wav"; }

std::vector<float> SourceSamples(const std::string& name) {
    return sfx_mini_testing::FloatWaveSamples<float>(Source(name));
}

using PlayerSetup = std::function<void(CPlayer&)>;
using Step = std::function<void(CPlayer&, uint32_t elapsedMs)>;

struct Rendered {
    std::vector<float> samples;
    uint32_t blockFrames = 0;
    std::string error;
    size_t frames() const { return samples.size() / kChannels; }
};

class DspRender : public ::testing::Test {
protected:
    // Plays the source on a fresh player's output: `setup` runs under the
    // player lock before the sound starts, `step` after every block with the
    // time the block took.
    Rendered Render(const std::string& name, const PlayerSetup& setup, const Step& step = {}) {
        Rendered r;
        const std::string target = dir_.File(name + "-" + std::to_string(++renders_) + ".wav");
        auto player = std::make_unique<CPlayer>();
        System& client = System::Instance();
        if (client.InitializeBegin("dsp", "_64", nullptr, nullptr, nullptr) != result::kOk) {
            r.error = "the engine did not start";
            client.Shutdown();
            return r;
        }
        client.system->SetBasePath(nullptr);
        ISound* sound =
            client.CreateSound2D(Source(name).c_str(), kSoundOpenShared | kSoundOpenSyncFill, 0,
                                 "SRC<file>", 0, nullptr);
        SAudioFormat format{};
        if (sound == nullptr || sound->GetFormat(&format) != result::kOk ||
            !sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19, target)) {
            r.error = "no sound or no file output";
            if (sound != nullptr) sound->Release();
            client.Shutdown();
            return r;
        }
        IMasterMix* master = client.masters[0];
        SMasterMixStatus status{};
        master->GetStatus(&status, sizeof status);
        r.blockFrames = status.framesPerBlock;
        player->PlaybackPart().SetCurrentSound(client.AddSoundHandle(sound));
        {
            PlayerLockScope lock;
            player->ResetDspDefaults();
            setup(*player);
        }
        ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
        bool ok = sound->Play(0) == result::kOk;
        uint64_t frames = 0;
        uint32_t elapsedMs = 0;
        for (int blocks = 0; ok && (sound->GetPlayState() & kPlayStatePlaying) != 0; ++blocks) {
            ok = blocks < 100000 && master->Process() == result::kOk;
            frames += r.blockFrames;
            const auto nowMs = static_cast<uint32_t>(frames * 1000 / format.sampleRate);
            if (step) {
                PlayerLockScope lock;
                step(*player, nowMs - elapsedMs);
            }
            elapsedMs = nowMs;
        }
        ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
        client.CloseBackend(0);  // the driver finalises the file
        player->PlaybackPart().SetCurrentSound(0);
        sound->Release();
        client.Shutdown();
        player.reset();
        if (!ok) r.error = "playback failed";
        r.samples = sfx_mini_testing::FloatWaveSamples<float>(target);
        return r;
    }

    // Writes interleaved samples as raw little-endian floats for the reference.
    std::string Raw(const std::vector<float>& samples, const std::string& name) {
        const std::string path = dir_.File(name + ".f32");
        EXPECT_TRUE(kt::WriteFile(path, kt::AsBytes(samples)));
        return path;
    }

    // In the test's one interpreter: numpy and scipy are read once, not for
    // every measure.
    std::string Reference(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {std::string(KESTROV_SOURCE_DIR) + "/" + kScript};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_TRUE(kt::RunPythonCapture(argv, out)) << argv[1];
        return out;
    }

    double PeakFrequency(const std::vector<float>& samples, const std::string& name) {
        const std::string out = Reference({"peak", std::to_string(kRate), Raw(samples, name), "2"});
        return std::strtod(out.c_str(), nullptr);
    }

    kt::TempDir dir_{"dsp-render"};
    int renders_ = 0;
};

// The RMS of one channel over frames [from, to).
double Rms(const std::vector<float>& s, uint32_t channel, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size() / kChannels);
    if (to <= from) return 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i * kChannels + channel]) * s[i * kChannels + channel];
    return std::sqrt(sum / double(to - from));
}

size_t Frames(double seconds) { return static_cast<size_t>(seconds * kRate); }

// Frames from the first to the last one that is not silent: how long the
// sound lasts in a file that the output goes on writing for a few blocks
// (and that a stage with a latency of its own starts late).
size_t SoundingFrames(const std::vector<float>& s) {
    size_t first = 0;
    size_t last = s.size();
    while (last > 0 && std::fabs(s[last - 1]) <= 1e-4f) --last;
    while (first < last && std::fabs(s[first]) <= 1e-4f) ++first;
    return (last - first + kChannels - 1) / kChannels;
}

// Bit-for-bit equality over the source's length; the count of differences.
size_t DifferingSamples(const std::vector<float>& got, const std::vector<float>& want) {
    if (got.size() < want.size()) return want.size();
    size_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i)
        bad += std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(want[i]);
    return bad;
}

// Selects a catalogue preset with its preamp.
void SelectGraphicPreset(CPlayer& p, int32_t index) {
    SEQPresetRef* ref = MakeEqPresetRef(CreateGraphicPreset(index, static_cast<uint32_t>(index)));
    p.SelectEqPreset(ref, true);
    ReleaseEqPresetRef(ref);
}

// Makes a catalogue preset the current one and switches the equaliser on.
void UseGraphicPreset(CPlayer& p, int32_t index) {
    SelectGraphicPreset(p, index);
    p.SetEqEnabled(true);
}

struct SwitchCase {
    const char* name;
    PlayerSetup on;
    PlayerSetup off;
};

TEST_F(DspRender, EachSwitchTurnedOffAgainGivesTheSource) {
    const std::vector<SwitchCase> cases = {
        {"agc", [](CPlayer& p) { p.SetAgcEnabled(true); },
         [](CPlayer& p) { p.SetAgcEnabled(false); }},
        {"compressor", [](CPlayer& p) { p.SetCompressorEnabled(true); },
         [](CPlayer& p) { p.SetCompressorEnabled(false); }},
        {"equaliser", [](CPlayer& p) { UseGraphicPreset(p, 1); },
         [](CPlayer& p) { p.SetEqEnabled(false); }},
        {"reverb", [](CPlayer& p) { p.SetReverbEnabled(true); },
         [](CPlayer& p) { p.SetReverbEnabled(false); }},
        {"tempo",
         [](CPlayer& p) {
             p.MutableSettings().TempoValue = 1.25f;
             p.MutableDspOptions().tempoSaveTone = true;
             p.SetTempoEnabled(true);
         },
         [](CPlayer& p) { p.SetTempoEnabled(false); }},
        {"crossfeed", [](CPlayer& p) { p.SetCrossfeedEnabled(true); },
         [](CPlayer& p) { p.SetCrossfeedEnabled(false); }},
        {"surround",
         [](CPlayer& p) {
             p.MutableDspOptions().stereoDspType = 1;
             p.SetSurroundEnabled(true);
         },
         [](CPlayer& p) { p.SetSurroundEnabled(false); }},
        {"all stages by mask",
         [](CPlayer& p) {
             UseGraphicPreset(p, 3);
             p.SwitchDspStages(0x1000 | 0x2000 | 0x200 | 0x2 | 0x40000, true);
         },
         [](CPlayer& p) {
             p.SwitchDspStages(0x1000 | 0x4000 | 0x2000 | 0x200 | 0x2 | 0x40000, false);
         }},
    };
    const std::vector<float> source = SourceSamples("noise");
    ASSERT_FALSE(source.empty());
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered r = Render("noise", [&](CPlayer& p) {
            c.on(p);
            c.off(p);
        });
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(DifferingSamples(r.samples, source), 0u);
        // Left on, the stage does change the sound.
        const Rendered on = Render("noise", c.on);
        ASSERT_TRUE(on.error.empty()) << on.error;
        EXPECT_GT(DifferingSamples(on.samples, source), source.size() / 2);
    }
}

TEST_F(DspRender, VolumeAndPreampScaleTheSamples) {
    const std::vector<float> source = SourceSamples("noise");
    const double minus6dB = std::pow(10.0, -6.0 / 20.0);
    const std::vector<std::tuple<const char*, PlayerSetup, double>> cases = {
        {"volume", [](CPlayer& p) { p.SetGlobalVolume(-600, true, true); }, minus6dB},
        {"preamp", [](CPlayer& p) { p.SetPreampGain(-600, true, true); }, minus6dB},
        // The USB driver dialog's range maps the device volume: half of the
        // range's upper end 0.8, lifted onto its floor, 0.2 + 0.8 x 0.4.
        {"device volume in its range",
         [](CPlayer& p) {
             MutableEngineOptions(p).USBMinVolume = 0.2f;
             MutableEngineOptions(p).USBMaxVolume = 0.8f;
             p.SetHardwareVolume(1, 0.5f);
         },
         0.52},
    };
    for (const auto& [name, setup, gain] : cases) {
        SCOPED_TRACE(name);
        const Rendered r = Render("noise", setup);
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_GE(r.samples.size(), source.size());
        double worst = 0;
        for (size_t i = 0; i < source.size(); ++i)
            worst = std::max(worst, std::fabs(r.samples[i] - source[i] * gain));
        EXPECT_LE(worst, 1e-6);
    }
}

TEST_F(DspRender, LevelsAreReadBackFromTheOutput) {
    const Rendered r = Render("tone", [](CPlayer& p) {
        System::Instance().listener->SetGain(0.5f);
        // The file driver has no volume of its own: the device volume is the
        // output bus's gain, written and read back there.
        p.SetHardwareVolume(1, 0.3f);
        p.DspPart().SetVolumeLevel(0.2f);
        p.RefreshLevelsFromOutput();
        EXPECT_EQ(p.MasterVolume(), 0.5f);
        EXPECT_EQ(p.MasterVolumeMb(), -602);
        EXPECT_EQ(p.VolumeLevel(), 0.3f);
        // Read back through the same range, the level is the one set.
        MutableEngineOptions(p).USBMinVolume = 0.2f;
        MutableEngineOptions(p).USBMaxVolume = 0.8f;
        p.SetHardwareVolume(1, 0.5f);
        p.RefreshLevelsFromOutput();
        EXPECT_FLOAT_EQ(p.VolumeLevel(), 0.5f);
        MutableEngineOptions(p).USBMinVolume = 0.0f;
        MutableEngineOptions(p).USBMaxVolume = 1.0f;
        p.SetHardwareVolume(1, 1.0f);
        p.SetGlobalVolume(0, true, true);
    });
    ASSERT_TRUE(r.error.empty()) << r.error;
}

TEST_F(DspRender, GraphicPresetsMatchTheCookbookPeakingCascade) {
    const std::vector<float> source = SourceSamples("noise");
    std::vector<std::string> args = {"response", std::to_string(kRate), Raw(source, "noise"), "2"};
    for (int32_t index = 0; index < 21; ++index) {
        // The running equaliser takes the selected preset's block and preamp.
        const Rendered r = Render("noise", [&](CPlayer& p) {
            UseGraphicPreset(p, 0);
            SelectGraphicPreset(p, index);
        });
        ASSERT_TRUE(r.error.empty()) << r.error;
        std::unique_ptr<SEQPreset> preset(CreateGraphicPreset(index, 0));
        std::string filterArg = Raw(r.samples, "eq" + std::to_string(index)) + ":" +
                                std::to_string(preset->preamp) + ":";
        for (uint32_t b = 0; b < 10; ++b) {
            const SEQBand& band = preset->GetBand(-1, b);
            filterArg +=
                (b ? "," : "") + std::to_string(band.frequency) + "/" + std::to_string(band.gain);
        }
        args.push_back(filterArg);
    }
    std::istringstream lines(Reference(args));
    int rows = 0;
    int k, band;
    double f, measured, expected;
    while (lines >> k >> band >> f >> measured >> expected) {
        ++rows;
        EXPECT_NEAR(measured, expected, 0.1) << "preset " << k << " band " << band << " at " << f;
    }
    EXPECT_EQ(rows, 210);
}

TEST_F(DspRender, ATextFilterListMadeCurrentMatchesTheCookbookCascade) {
    // A kHz frequency with a fraction, Hz and kHz, the three filter kinds of
    // such lists; a filter switched off and a number out of order.
    const std::string text =
        "Preamp: -4.5 dB\n"
        "Filter 2: ON PK Fc 1.5 kHz Gain 5.0 dB Q 1.41\n"
        "Filter 1: ON LSC Fc 105 Hz Gain -3.5 dB Q 0.71\n"
        "Filter 3: OFF PK Fc 400 Hz Gain 9.0 dB Q 2.00\n"
        "Filter 4: ON HSC Fc 8 kHz Gain 2.5 dB Q 0.70\n"
        "Filter 5: ON PK Fc 250 Hz Gain -6.0 dB Q 4.00\n";
    uint32_t currentId = 0;
    const Rendered r = Render("noise", [&](CPlayer& p) {
        SEQPreset* preset = ParseFilterListText(text, "list");
        ASSERT_NE(preset, nullptr);
        SEQPresetRef* box = MakeEqPresetRef(preset);
        box->object->id = static_cast<uint32_t>(p.GetMaxEqPresetId() + 1);
        p.AddEqPreset(box, true, false);
        ReleaseEqPresetRef(box);
        p.SetEqEnabled(true);
        currentId = static_cast<uint32_t>(p.DspOptions().currentEqPresetId);
    });
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(currentId, 1u);
    const std::vector<float> source = SourceSamples("noise");
    std::istringstream lines(Reference(
        {"cascade", std::to_string(kRate), Raw(source, "noise"), "2", Raw(r.samples, "list"),
         "-4.5", "LS/105/-3.5/0.71", "PK/1500/5.0/1.41", "HS/8000/2.5/0.70", "PK/250/-6.0/4.00"}));
    int rows = 0;
    int band;
    double f, measured, expected;
    while (lines >> band >> f >> measured >> expected) {
        ++rows;
        EXPECT_NEAR(measured, expected, 0.1) << "band " << band << " at " << f;
    }
    EXPECT_EQ(rows, 4);
}

// A correction preset put in force reaches the output bus: its bands and its
// preamp as the cookbook cascade gives them; with the correction switch off
// the sound is the source's.
TEST_F(DspRender, ACorrectionPresetInForceMatchesTheCookbookCascade) {
    const std::string text =
        "Preamp: -4.5 dB\n"
        "Filter 1: ON LSC Fc 105 Hz Gain -3.5 dB Q 0.71\n"
        "Filter 2: ON PK Fc 1.5 kHz Gain 5.0 dB Q 1.41\n"
        "Filter 3: ON HSC Fc 8 kHz Gain 2.5 dB Q 0.70\n";
    const auto correction = [&](bool on) {
        return [&text, on](CPlayer& p) {
            SEQPreset* preset = ParseFilterListText(text, "headphones");
            ASSERT_NE(preset, nullptr);
            SEQPresetRef* box = MakeEqPresetRef(preset);
            box->object->id = static_cast<uint32_t>(p.GetMaxFrcPresetId() + 1);
            p.AddFrcPreset(box, true, false);
            ReleaseEqPresetRef(box);
            p.SetFrcEnabled(on);
        };
    };
    const Rendered r = Render("noise", correction(true));
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::vector<float> source = SourceSamples("noise");
    std::istringstream lines(Reference({"cascade", std::to_string(kRate), Raw(source, "noise"), "2",
                                        Raw(r.samples, "correction"), "-4.5", "LS/105/-3.5/0.71",
                                        "PK/1500/5.0/1.41", "HS/8000/2.5/0.70"}));
    int rows = 0;
    int band;
    double f, measured, expected;
    while (lines >> band >> f >> measured >> expected) {
        ++rows;
        EXPECT_NEAR(measured, expected, 0.1) << "band " << band << " at " << f;
    }
    EXPECT_EQ(rows, 3);

    const Rendered off = Render("noise", correction(false));
    ASSERT_TRUE(off.error.empty()) << off.error;
    EXPECT_EQ(DifferingSamples(off.samples, source), 0u);
}

TEST_F(DspRender, TempoShortensAndShiftsUnlessTheToneIsKept) {
    const std::vector<float> source = SourceSamples("tone");
    const size_t sourceFrames = source.size() / kChannels;
    for (const bool keepTone : {false, true}) {
        SCOPED_TRACE(keepTone ? "SaveTone" : "plain");
        const Rendered r = Render("tone", [&](CPlayer& p) {
            p.MutableSettings().TempoValue = 1.25f;
            p.MutableDspOptions().tempoSaveTone = keepTone;
            p.SetTempoEnabled(true);
        });
        ASSERT_TRUE(r.error.empty()) << r.error;
        // The pitch shifter spreads the last input over one of its frames
        // (1024 frames at 48 kHz) besides the block.
        const double slack = r.blockFrames + (keepTone ? 1024.0 : 0.0);
        EXPECT_NEAR(double(SoundingFrames(r.samples)), sourceFrames / 1.25, slack);
        // The pitch shifter's first frame starts late; measure past it.
        std::vector<float> middle(r.samples.begin() + Frames(0.3) * kChannels,
                                  r.samples.begin() + Frames(1.3) * kChannels);
        const double peak = PeakFrequency(middle, keepTone ? "kept" : "plain");
        EXPECT_NEAR(peak, keepTone ? 1000.0 : 1250.0, 5.0);
    }
}

TEST_F(DspRender, EffectsStandInTheEffectOrderAndAUnityTempoDropsThePitchStage) {
    const auto index = [](uint32_t kind) {
        return System::Instance().EffectIndex(System::Instance().subMixes[0], kind);
    };
    const Rendered r = Render("tone", [&](CPlayer& p) {
        p.MutableDspOptions().effectOrder = {kEffectEqualiser, kEffectCompressor, kEffectAgc};
        p.SetAgcEnabled(true);
        p.SetCompressorEnabled(true);
        UseGraphicPreset(p, 1);
        p.SetReverbEnabled(true);  // not in the order: after every switched-on kind
        EXPECT_EQ(index(kEffectEqualiser), 0);
        EXPECT_EQ(index(kEffectCompressor), 1);
        EXPECT_EQ(index(kEffectAgc), 2);
        EXPECT_EQ(index(kEffectReverb), 3);
        p.SetCompressorEnabled(false);
        EXPECT_EQ(index(kEffectCompressor), -1);
        EXPECT_FALSE(p.DspOptions().compressorEnabled);
        EXPECT_EQ(index(kEffectAgc), 1);
        p.SwitchDspStages(0x1000 | 0x4000 | 0x2, false);

        p.MutableSettings().TempoValue = 1.25f;
        p.MutableDspOptions().tempoSaveTone = true;
        p.SetTempoEnabled(true);
        EXPECT_TRUE(p.DspOptions().pitchStageActive);
        EXPECT_GE(index(kEffectPitchShifter), 0);
        p.SetTempoValue(1.0000005f);  // within the unity tolerance
        EXPECT_FALSE(p.DspOptions().pitchStageActive);
        EXPECT_EQ(index(kEffectPitchShifter), -1);
        p.SetTempoEnabled(false);
    });
    ASSERT_TRUE(r.error.empty()) << r.error;
}

TEST_F(DspRender, StereoAndDynamicsStagesChangeTheSignal) {
    // Crossfeed carries a left-only tone into the right channel.
    const Rendered plain = Render("left", [](CPlayer&) {});
    const Rendered fed = Render("left", [](CPlayer& p) { p.SetCrossfeedEnabled(true); });
    ASSERT_TRUE(plain.error.empty() && fed.error.empty());
    EXPECT_EQ(Rms(plain.samples, 1, 0, plain.frames()), 0.0);
    EXPECT_GT(Rms(fed.samples, 1, Frames(0.1), Frames(0.9)),
              0.05 * Rms(fed.samples, 0, Frames(0.1), Frames(0.9)));

    // Reverb leaves a tail in the silence after the burst.
    const Rendered dry = Render("burst", [](CPlayer&) {});
    const Rendered wet = Render("burst", [](CPlayer& p) { p.SetReverbEnabled(true); });
    ASSERT_TRUE(dry.error.empty() && wet.error.empty());
    EXPECT_EQ(Rms(dry.samples, 0, Frames(0.5), Frames(1.1)), 0.0);
    EXPECT_GT(Rms(wet.samples, 0, Frames(0.5), Frames(1.1)), 1e-4);

    // The AGC and the compressor narrow the step between the two levels.
    const std::vector<float> step = SourceSamples("step");
    const auto stepDb = [](const std::vector<float>& s) {
        return 20.0 * std::log10(Rms(s, 0, Frames(0.8), Frames(0.98)) /
                                 Rms(s, 0, Frames(0.3), Frames(0.48)));
    };
    const double sourceStep = stepDb(step);
    for (const auto& [name, setup] : std::vector<std::pair<const char*, PlayerSetup>>{
             {"agc", [](CPlayer& p) { p.SetAgcEnabled(true); }},
             {"compressor", [](CPlayer& p) { p.SetCompressorEnabled(true); }}}) {
        SCOPED_TRACE(name);
        const Rendered r = Render("step", setup);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_LT(stepDb(r.samples), sourceStep - 1.0);
    }
}

// The output stage's channel switches against sox's remix of the same
// noise: balance 0.35 (left x 0.65), the left channel's phase inverted, the
// two channels exchanged.
// sox's remix of the noise: balance 0.35 (left x 0.65), the left channel's
// phase inverted, the two channels exchanged.
std::string RemixReferences() {
    return kt::SharedFixtures(
        "dsp-stage-remix",
        "sox noise.wav: remix 1v0.65 2; remix 1v-1 2; remix 2 1 (32-bit float, -R)",
        {Source("noise")}, [](const std::string& dir) {
            const auto remix = [&](const std::string& name, std::vector<std::string> args) {
                std::vector<std::string> argv = {
                    "sox", "-R", Source("noise"),  "-e",   "floating-point",
                    "-b",  "32", dir + "/" + name, "remix"};
                argv.insert(argv.end(), args.begin(), args.end());
                return kt::Run(argv);
            };
            return remix("balance.wav", {"1v0.65", "2"}) && remix("phase.wav", {"1v-1", "2"}) &&
                   remix("reverse.wav", {"2", "1"});
        });
}

// The largest difference over the reference's length (1 when shorter).
double WorstDifference(const std::vector<float>& got, const std::vector<float>& want) {
    if (want.empty() || got.size() < want.size()) return 1.0;
    double worst = 0;
    for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, double(std::fabs(got[i] - want[i])));
    return worst;
}

struct SStageCase {
    const char* name;
    PlayerSetup setup;
};
const SStageCase kOutputStageCases[] = {
    {"balance", [](CPlayer& p) { p.SetBalance(0.3456f); }},
    {"phase", [](CPlayer& p) { p.SetPhaseInvert(true, 0x1); }},
    {"reverse", [](CPlayer& p) { p.SetReverseStereo(true); }},
};

TEST_F(DspRender, OutputStageSwitchesMatchSoxRemix) {
    const std::string refs = RemixReferences();
    for (const SStageCase& c : kOutputStageCases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> want =
            sfx_mini_testing::FloatWaveSamples<float>(refs + "/" + c.name + ".wav");
        ASSERT_FALSE(want.empty());
        const Rendered r = Render("noise", c.setup);
        ASSERT_TRUE(r.error.empty()) << r.error;
        EXPECT_LE(WorstDifference(r.samples, want), 1e-6);
    }
}

// Switching the stereo stage to surround while surround is off takes the
// crossfeed off the output bus and puts no surround on it; back to crossfeed,
// the crossfeed is at work again.
TEST_F(DspRender, TheStereoStageTypeSelectsCrossfeedOrSurround) {
    const std::vector<float> source = SourceSamples("left");
    const Rendered surroundOff = Render("left", [](CPlayer& p) {
        p.SetCrossfeedEnabled(true);
        p.SetStereoDspType(1);
    });
    ASSERT_TRUE(surroundOff.error.empty()) << surroundOff.error;
    EXPECT_EQ(DifferingSamples(surroundOff.samples, source), 0u);
    const Rendered fed = Render("left", [](CPlayer& p) { p.SetCrossfeedEnabled(true); });
    const Rendered back = Render("left", [](CPlayer& p) {
        p.SetCrossfeedEnabled(true);
        p.SetStereoDspType(1);
        p.SetStereoDspType(0);
    });
    ASSERT_TRUE(fed.error.empty() && back.error.empty());
    EXPECT_EQ(DifferingSamples(back.samples, fed.samples), 0u);
    EXPECT_GT(Rms(back.samples, 1, Frames(0.1), Frames(0.9)), 0.0);
}

// The per-sound cut filter: a band-stop from the cut frequency to the output's
// Nyquist frequency; a cut above the source's Nyquist frequency (less 20 Hz)
// changes nothing. Measured by scipy's Welch estimates.
TEST_F(DspRender, TheSoundCutFilterStopsTheBandAboveItsFrequency) {
    const std::vector<float> source = SourceSamples("noise");
    const auto cut = [](float frequency) {
        return [frequency](CPlayer& p) {
            std::array<uint8_t, 20> record{};
            const SFilterRecord band{kFilterKindBandStop, frequency, 1, 1.0f, 0.0f};
            std::memcpy(record.data(), &band, sizeof band);
            p.SetSoundFilterParams(record);
            p.SetSourceFilterEnabled(true);
        };
    };
    const Rendered above = Render("noise", cut(24000.0f - 10.0f));
    ASSERT_TRUE(above.error.empty()) << above.error;
    EXPECT_EQ(DifferingSamples(above.samples, source), 0u);

    const Rendered r = Render("noise", cut(12000.0f));
    ASSERT_TRUE(r.error.empty()) << r.error;
    const std::string src = Raw(source, "cut-source"), out = Raw(r.samples, "cut-render");
    const auto bandDb = [&](int low, int high) {
        const std::string text = Reference({"band", std::to_string(kRate), src, out, "2",
                                            std::to_string(low), std::to_string(high)});
        return std::strtod(text.c_str(), nullptr);
    };
    EXPECT_LT(bandDb(14000, 20000), -10.0) << "stopped";
    EXPECT_NEAR(bandDb(200, 5000), 0.0, 1.0) << "passed";

    // Switched off again, the sound plays as it is.
    const Rendered off = Render("noise", [&](CPlayer& p) {
        cut(12000.0f)(p);
        p.SetSourceFilterEnabled(false);
    });
    ASSERT_TRUE(off.error.empty()) << off.error;
    EXPECT_EQ(DifferingSamples(off.samples, source), 0u);
}

// A library database in the test's folder that the players save their rows
// to and load them from, with the player's rows installed.
class CStoredRows {
public:
    explicit CStoredRows(const std::string& folder) {
        host_.library = folder + "/lib";
        host_.strings.media = folder + "/media";
        data_ = folder + "/data";
        ok_ = kt::Run({"mkdir", "-p", host_.library, host_.strings.media, data_}) &&
              kt::WriteFile(
                  host_.strings.media + "/strings.xml",
                  "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>") &&
              kt::WriteFile(host_.strings.media + "/en.xml",
                            "<resources><string name=\"LBL__OK\">OK</string></resources>");
        db::SetHost(&host_);
        db_ = std::make_unique<CDb>();
        ok_ = ok_ && db_->Open();
        online::InstallGlobalServiceFactories();
        ovix::mp::util::MakeGlobalServices();
        SetPlayerDatabase(db_.get());
        InstallPlayerSettingRows();
    }
    ~CStoredRows() {
        SetPlayerDatabase(nullptr);
        ovix::mp::util::DeleteGlobalServices();
        for (uint32_t s = 0; s < ovix::mp::util::kGlobalServiceCount; ++s)
            ovix::mp::util::SetGlobalServiceFactory(static_cast<ovix::mp::util::EGlobalService>(s),
                                                    nullptr);
        db_->Close();
        db_.reset();
        db::SetHost(nullptr);
    }
    bool ok() const { return ok_; }
    // Loads the rows into the player with the player's hosts installed for
    // the load (its preset files in the test's folder).
    void Load(CPlayer& player) {
        SStartValues& v = player.StartValues();
        v.dataFolder = data_;
        v.libraryFolder = host_.library;
        v.resourcesFolder = KESTROV_MEDIA_DIR;
        v.mediaFolder = KESTROV_MEDIA_DIR;
        InstallPlayerHosts(player);
        player.MutableDspOptions().loadingSettings = true;
        db_->LoadSettings();
        player.MutableDspOptions().loadingSettings = false;
        UninstallPlayerHosts();
        db::SetHost(&host_);
    }
    void Clear() { ovix::sql::Execute(db_->GetConnection(), "DELETE FROM settings"); }

private:
    struct SHost : db::IDbHost {
        std::string library;
        std::string GetLibraryFolder() override { return library; }
        std::string ResetLibraryFolder() override { return library; }
        std::string GetDeviceIdentity() override { return "test-device"; }
        ILocalizationHost* GetLocalizationHost() override { return &strings; }
        struct SStrings : ILocalizationHost {
            std::string media;
            SFolders GetFolders() override { return {media, {}, "en_US"}; }
        } strings;
    } host_;
    std::unique_ptr<CDb> db_;
    std::string data_;
    bool ok_ = false;
};

// A stage switched on by its setter and saved by one player plays the same
// after a new player loads the saved rows.
TEST_F(DspRender, SavedStagesPlayTheSameAfterANewLoad) {
    CStoredRows rows(dir_.File("stored"));
    ASSERT_TRUE(rows.ok());
    const struct {
        const char* name;
        const char* source;
        uint32_t area;
        PlayerSetup on;
    } cases[] = {
        {"crossfeed preset 2", "left", settings::kAreaDspCrossfeed,
         [](CPlayer& p) {
             p.SetCrossfeedPreset(2);
             p.SetCrossfeedEnabled(true);
         }},
        {"compressor preset 1", "step", settings::kAreaDspCompressor,
         [](CPlayer& p) {
             p.MutableDspOptions().compressorId = 1;
             p.SetCompressorEnabled(true);
         }},
        {"agc preset 2", "step", settings::kAreaDspAgc,
         [](CPlayer& p) {
             p.MutableDspOptions().agcId = 2;
             p.SetAgcEnabled(true);
         }},
        {"surround preset 3", "left", settings::kAreaDspSurround,
         [](CPlayer& p) {
             p.MutableDspOptions().stereoDspType = 1;
             p.SetSurroundPreset(3);
             p.SetSurroundEnabled(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows.Clear();
        const Rendered first = Render(c.source, [&](CPlayer& p) {
            c.on(p);
            p.SetDirtyFlag(c.area);
            EXPECT_TRUE(p.SaveSettings(true));
        });
        const Rendered again = Render(c.source, [&](CPlayer& p) {
            if (c.area == settings::kAreaDspSurround) p.MutableDspOptions().stereoDspType = 1;
            rows.Load(p);
        });
        const Rendered plain = Render(c.source, [](CPlayer&) {});
        ASSERT_TRUE(first.error.empty() && again.error.empty() && plain.error.empty());
        EXPECT_EQ(DifferingSamples(again.samples, first.samples), 0u);
        EXPECT_GT(DifferingSamples(again.samples, plain.samples), plain.samples.size() / 4)
            << "the stage is at work";
    }
}

// A slot chosen while the compressor runs reaches the running effect when
// applied: the sound is the one that slot's preset gives from the start;
// with the compressor off, applying a slot makes no effect.
TEST_F(DspRender, AnAppliedCompressorSlotReachesTheRunningEffect) {
    const auto direct = [](int32_t slot) {
        return [slot](CPlayer& p) {
            p.MutableDspOptions().compressorId = slot;
            p.SetCompressorEnabled(true);
        };
    };
    const Rendered first = Render("step", direct(0));
    const Rendered second = Render("step", direct(1));
    const Rendered applied = Render("step", [](CPlayer& p) {
        p.MutableDspOptions().compressorId = 0;
        p.SetCompressorEnabled(true);
        p.SelectCompressorSlot(1);
        p.ApplyCompressorSlot();
    });
    const Rendered idle = Render("step", [](CPlayer& p) {
        p.SelectCompressorSlot(1);
        p.ApplyCompressorSlot();
    });
    ASSERT_TRUE(first.error.empty() && second.error.empty() && applied.error.empty() &&
                idle.error.empty());
    ASSERT_GT(DifferingSamples(second.samples, first.samples), 0u) << "the presets differ";
    EXPECT_EQ(DifferingSamples(applied.samples, second.samples), 0u);
    EXPECT_EQ(DifferingSamples(idle.samples, SourceSamples("step")), 0u);
}

// The silence detector on the output: with a threshold above the quiet
// first half of the step, it holds that half back after its silence time
// and lets the loud half through after its sound time; values set while it
// is off change nothing.
TEST_F(DspRender, TheSilenceDetectorHoldsTheQuietStretchBack) {
    const std::vector<float> source = SourceSamples("step");
    // Samples of the quiet tone (amplitude 0.03) and of the loud one (0.5).
    const auto quiet = [](const std::vector<float>& v) {
        size_t n = 0;
        for (const float x : v) n += std::fabs(x) > 0.01f && std::fabs(x) < 0.04f;
        return n;
    };
    const auto loud = [](const std::vector<float>& v) {
        size_t n = 0;
        for (const float x : v) n += std::fabs(x) > 0.3f;
        return n;
    };
    const Rendered held = Render("step", [](CPlayer& p) {
        p.SetSilenceDetection(-20.0f, 100, 10);
        p.SetOutputStageOption(true);
    });
    const Rendered off = Render("step", [](CPlayer& p) {
        p.SetSilenceDetection(-20.0f, 100, 10);
        p.ApplySilenceDetection();
    });
    ASSERT_TRUE(held.error.empty() && off.error.empty()) << held.error << off.error;
    EXPECT_EQ(DifferingSamples(off.samples, source), 0u);
    // At most the silence time and a block of the quiet half comes through,
    // and most of the loud half.
    const double perSecond = kRate * kChannels;
    EXPECT_LT(static_cast<double>(quiet(held.samples)), quiet(source) * (0.15 + 0.1) / 0.5);
    EXPECT_GT(static_cast<double>(quiet(source)), 0.3 * perSecond);
    EXPECT_GT(static_cast<double>(loud(held.samples)), loud(source) * 0.8);
}

// An equaliser preset bound to the headphones' output kind is kept by the
// equaliser's settings row: a new player that loads the rows has it.
TEST_F(DspRender, AnOutputKindsEqualiserBindingLastsIntoANewPlayer) {
    CStoredRows rows(dir_.File("stored-binding"));
    ASSERT_TRUE(rows.ok());
    constexpr uint32_t kRouteHeadphones = 1;
    const Rendered first = Render("tone", [](CPlayer& p) {
        p.TakeDirtyAreas();
        p.BindPresetToRoute(kRouteHeadphones, 31);
        EXPECT_TRUE(p.SaveSettings(true));
    });
    ASSERT_TRUE(first.error.empty()) << first.error;
    int32_t bound = -1;
    uint32_t kinds = 0;
    const Rendered again = Render("tone", [&](CPlayer& p) {
        rows.Load(p);
        bound = p.Settings().PresetBindJack;
        p.GetPresetBindings(31, kinds);
    });
    ASSERT_TRUE(again.error.empty()) << again.error;
    EXPECT_EQ(bound, 31);
    EXPECT_EQ(kinds, 1u << 1);
}

// Set by its setter and saved with the miscellaneous row by one player, each
// output stage switch plays the same on a new player that loads the rows.
TEST_F(DspRender, OutputStageSwitchesComeBackAfterANewLoad) {
    CStoredRows rows(dir_.File("stored-stage"));
    ASSERT_TRUE(rows.ok());
    const std::string refs = RemixReferences();
    for (const SStageCase& c : kOutputStageCases) {
        SCOPED_TRACE(c.name);
        rows.Clear();
        const Rendered first = Render("noise", [&](CPlayer& p) {
            c.setup(p);
            p.SetDirtyFlag(settings::kAreaMisc);
            EXPECT_TRUE(p.SaveSettings(true));
        });
        const Rendered again = Render("noise", [&](CPlayer& p) { rows.Load(p); });
        ASSERT_TRUE(first.error.empty() && again.error.empty());
        const std::vector<float> want =
            sfx_mini_testing::FloatWaveSamples<float>(refs + "/" + c.name + ".wav");
        EXPECT_LE(WorstDifference(again.samples, want), 1e-6);
    }
}

TEST_F(DspRender, MuteFadesOverItsTimeThenIsSilent) {
    const std::vector<float> source = SourceSamples("tone");
    const Rendered r = Render(
        "tone",
        [](CPlayer& p) {
            p.MutableSettings().StopFadeOut = 500;
            p.SetMute(true, false);
        },
        [](CPlayer& p, uint32_t ms) { p.PlaybackPart().StepFade(ms); });
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_GE(r.frames(), Frames(1.9));
    const double full = Rms(source, 0, 0, Frames(0.5));
    // A linear ramp: about three quarters at 125 ms, a half at 250 ms, a
    // quarter at 375 ms (each over one 20 ms window, the ramp steps per block).
    for (const double at : {0.125, 0.25, 0.375}) {
        const double level = Rms(r.samples, 0, Frames(at - 0.01), Frames(at + 0.01)) / full;
        EXPECT_NEAR(level, 1.0 - at / 0.5, 0.06) << "at " << at << " s";
    }
    // The fade's end comes in the step after the block that reaches 500 ms;
    // the block after it moves the output down from the last level (under a
    // fiftieth) to silence. After the ramp and those two blocks: digital
    // silence.
    double tail = 0.0;
    for (size_t i = (Frames(0.5) + r.blockFrames) * kChannels;
         i < (Frames(0.5) + 2 * r.blockFrames) * kChannels && i < r.samples.size(); ++i)
        tail = std::max(tail, std::fabs(static_cast<double>(r.samples[i])));
    double peak = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(Frames(0.1)) * kChannels; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(source[i])));
    EXPECT_LT(tail, peak / 50);
    size_t loud = 0;
    for (size_t i = (Frames(0.5) + 2 * r.blockFrames) * kChannels; i < r.samples.size(); ++i)
        loud += std::bit_cast<uint32_t>(r.samples[i]) != 0u;
    EXPECT_EQ(loud, 0u);
}

// Unmuted while the mute's fade runs: the unmute holds, and once the fade
// is over the output plays at its level again, not muted by the fade's end.
TEST_F(DspRender, AnUnmuteWhileTheMuteFadesHolds) {
    const std::vector<float> source = SourceSamples("tone");
    uint32_t elapsed = 0;
    const Rendered r = Render(
        "tone",
        [](CPlayer& p) {
            p.MutableSettings().StopFadeOut = 500;
            p.SetMute(true, false);
        },
        [&elapsed](CPlayer& p, uint32_t ms) {
            const uint32_t before = elapsed;
            elapsed += ms;
            if (before < 100 && elapsed >= 100) p.SetMute(false, false);
            p.PlaybackPart().StepFade(ms);
        });
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_GE(r.frames(), Frames(1.9));
    const double full = Rms(source, 0, Frames(1.0), Frames(1.5));
    EXPECT_NEAR(Rms(r.samples, 0, Frames(1.0), Frames(1.5)) / full, 1.0, 0.01);
}

}  // namespace
