// The dynamics, silence-detection, tempo-and-pitch and plug-in set-up dialogs
// on a real GUI manager with the list dialogs' test host, over a player
// without an interface: the slider maps at the positions their closed forms
// name; what Done, Undo and Cancel leave in the player (values, switches,
// preamp, marked rows); the refresh's clamps after typed values; texts that
// give no finite number ("nan", "inf", "1e40") refused by every value box,
// "-0" and empty texts ending inside the ranges; the compressor's limiter
// switch and label formats; the tempo dialog's cents, arrows and kept tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/chain/effect_plugin_setup_dialog.h"
#include "ui/dsp/chain/tempo_pitch_dialog.h"
#include "ui/dsp/dynamics/agc_setup_dialog.h"
#include "ui/dsp/dynamics/auto_gain_setup_dialog.h"
#include "ui/dsp/dynamics/compressor_setup_dialog.h"
#include "ui/dsp/dynamics/silence_detection_setup_dialog.h"
#include "ui/dsp/stand_in_filter_dialog.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

constexpr uint32_t kGainRowBit = 1u << settings::kAreaGain;
constexpr uint32_t kCompressorRowBit = 1u << settings::kAreaDspCompressor;
constexpr uint32_t kAgcRowBit = 1u << settings::kAreaDspAgc;

// Texts a value box must not turn into a non-finite value (the editor's
// parse turns some of them into infinities or NaN, others into numbers).
const std::u16string kNonFinite[] = {u"nan",
                                     u"inf",
                                     u"-inf",
                                     u"1e40",
                                     u"-1e40",
                                     u"0.0e999",
                                     u"-0",
                                     u"",
                                     std::u16string(400, u'9'),
                                     u"-" + std::u16string(400, u'9')};

// What the value box's editor stores for `typed` into a float.
// What the value editor makes of a typed text: NaN when it refuses the text
// (the field keeps what it held).
float ParsedFloat(const std::u16string& typed) {
    float value = std::numeric_limits<float>::quiet_NaN();
    IDialogWindow::SLabelEditorUD ud(IDialogWindow::SLabelEditorUD::kFloat, &value, nullptr, 0);
    OnLabelEdited(typed.c_str(), &ud);
    return value;
}

class DynamicsDialogs : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        // The plots draw on the player's device through the engine.
        util::SetPlayerDevice(host_->device);
        ASSERT_EQ(engine_.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        player_ = new CPlayer();
        player_->ResetDspDefaults();
        CAgpSetupDialog::Register(true);
        CSilenceDetectionSetupDialog::Register(true);
        CCompressorSetupDialog::Register(true);
        CAgcSetupDialog::Register(true);
        CTempoPitchDialog::Register(true);
        CEffectPluginSetupDialog::Register(true);
    }
    void TearDown() override {
        CAgpSetupDialog::Register(false);
        CSilenceDetectionSetupDialog::Register(false);
        CCompressorSetupDialog::Register(false);
        CAgcSetupDialog::Register(false);
        CTempoPitchDialog::Register(false);
        CEffectPluginSetupDialog::Register(false);
        host_->Frame();
        delete player_;
        engine_.Shutdown();
        util::SetPlayerDevice(nullptr);
        DialogScreenTest::TearDown();
    }
    template <class D>
    static D* As(IDialogWindow* opened) {
        auto* d = dynamic_cast<D*>(opened);
        EXPECT_NE(nullptr, d);
        return d;
    }
    static void Flip(ovix::gfx::IGUIItem* sw, ovix::gfx::GUIValueCallback callback) {
        ASSERT_NE(nullptr, sw);
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        callback(v, sw);
    }

    CPlayer* player_ = nullptr;
    sfx::mini::System engine_;
};

TEST(DynamicsDialogMaps, SlidersMapAsTheirClosedForms) {
    using A = CAgpSetupDialog;
    EXPECT_EQ(10000, A::StrengthPos(1.0f));
    EXPECT_EQ(4949, A::StrengthPos(0.5f));
    EXPECT_EQ(0, A::ResetGainPos(-30.0f));
    EXPECT_EQ(5000, A::ResetGainPos(-15.0f));
    EXPECT_EQ(10000, A::ResetGainPos(0.0f));
    EXPECT_FLOAT_EQ(0.01f, A::StrengthFromPos(0));
    EXPECT_FLOAT_EQ(1.0f, A::StrengthFromPos(10000));
    EXPECT_FLOAT_EQ(-30.0f, A::ResetGainFromPos(0));
    EXPECT_NEAR(0.0f, A::ResetGainFromPos(10000), 1e-5);

    using S = CSilenceDetectionSetupDialog;
    EXPECT_FLOAT_EQ(-80.0f, S::ThresholdFromPos(0));
    EXPECT_FLOAT_EQ(0.0f, S::ThresholdFromPos(10000));
    EXPECT_EQ(10, S::TimeFromPos(0));
    EXPECT_EQ(1500, S::TimeFromPos(10000));
    EXPECT_EQ(5000, S::ThresholdPos(-40.0f));
    EXPECT_EQ(0, S::TimePos(10));
    EXPECT_EQ(10000, S::TimePos(1500));

    using C = CCompressorSetupDialog;
    for (int32_t p : {1, 2500, 5000, 7500, 10000})
        EXPECT_NEAR(std::pow(60.0, p / 10000.0), C::RatioFromPos(p), 1e-4) << p;
    EXPECT_EQ(0.0f, C::RatioFromPos(0));
    EXPECT_EQ(10000, C::RatioPos(60.0f));
    EXPECT_EQ(10000, C::RatioPos(100.0f));
    EXPECT_EQ(0, C::RatioPos(1.0f));
    EXPECT_EQ(std::lround(10000 * std::log(4.0) / std::log(60.0)), C::RatioPos(4.0f));
    // One decimal from 1000 ms, two from 1, three below.
    EXPECT_EQ("1500.0", ui::FormatValue(C::ReleaseFormat(1500.0f), 1500.0f));
    EXPECT_EQ("260.00", ui::FormatValue(C::ReleaseFormat(260.0f), 260.0f));
    EXPECT_EQ("0.500", ui::FormatValue(C::ReleaseFormat(0.5f), 0.5f));
    EXPECT_EQ("0.500", ui::FormatValue(C::AttackFormat(0.5f), 0.5f));

    using T = CTempoPitchDialog;
    const T::SFields f;
    EXPECT_NEAR(-1900.0f, T::CentsFromPos(f, 0), 0.01);
    EXPECT_NEAR(1900.0f, T::CentsFromPos(f, 10000), 0.01);
    EXPECT_NEAR(0.3337f, T::RatioOfCents(-1900), 1e-4);
    EXPECT_NEAR(2.9966f, T::RatioOfCents(1900), 1e-4);
    EXPECT_EQ(-1900.0f, T::CentsOfRatio(0.0f));
    EXPECT_EQ(-1900.0f, T::CentsOfRatio(-3.0f));
    EXPECT_NEAR(1200.0f, T::CentsOfRatio(2.0f), 1e-3);
}

TEST_F(DynamicsDialogs, AutoGainDoneAppliesWhatChangedAndCancelNothing) {
    player_->MutableSettings().AGPSens = 0.5f;
    player_->MutableSettings().AGPResetGain = false;
    player_->MutableSettings().AGPResetGainValue = -3.0f;
    player_->SetPreampGain(-300, false, true);

    // The strength alone: only it changes, and its row is marked.
    auto* d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("0.50", ShownText(d->StrengthRow().valueLabel));
    EXPECT_EQ("-3.00", ShownText(d->ResetGainRow().valueLabel));
    CAgpSetupDialog::OnStrengthSlider(10000, d->StrengthRow().slider);
    EXPECT_EQ("1.00", ShownText(d->StrengthRow().valueLabel));
    EXPECT_FLOAT_EQ(0.5f, player_->Settings().AGPSens) << "nothing before Done";
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().AGPSens);
    EXPECT_EQ(kGainRowBit, player_->DirtyAreas());
    EXPECT_FALSE(player_->Settings().AGPResetGain);
    EXPECT_EQ(-300, player_->SoundGainMb());

    // The same strength again marks nothing.
    d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(0u, player_->DirtyAreas());

    // A reset gain of -6 dB with the switch on: the preamp follows at once.
    d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CAgpSetupDialog::OnResetGainSlider(8000, d->ResetGainRow().slider);
    EXPECT_EQ("-6.00", ShownText(d->ResetGainRow().valueLabel));
    Flip(d->ResetSwitch(), &general::CSetupListDialog::OnBoundSwitch);
    Done(d);
    EXPECT_TRUE(player_->Settings().AGPResetGain);
    EXPECT_NEAR(-6.0f, player_->Settings().AGPResetGainValue, 1e-4);
    EXPECT_EQ(-600, player_->SoundGainMb());
    EXPECT_NEAR(std::pow(10.0, -6.0 / 20), player_->SoundGain(), 1e-6);

    // Undo then Done: strength 1, 0 dB, switch on, preamp 0 dB.
    player_->MutableSettings().AGPSens = 0.2f;
    d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    Undo(d);
    EXPECT_EQ("0.00", ShownText(d->ResetGainRow().valueLabel));
    Done(d);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().AGPSens);
    EXPECT_FLOAT_EQ(0.0f, player_->Settings().AGPResetGainValue);
    EXPECT_EQ(0, player_->SoundGainMb());

    // Cancel after changes leaves every value.
    d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CAgpSetupDialog::OnResetGainSlider(0, d->ResetGainRow().slider);
    CAgpSetupDialog::OnStrengthSlider(0, d->StrengthRow().slider);
    Flip(d->ResetSwitch(), &general::CSetupListDialog::OnBoundSwitch);
    Cancel(d);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().AGPSens);
    EXPECT_TRUE(player_->Settings().AGPResetGain);
    EXPECT_FLOAT_EQ(0.0f, player_->Settings().AGPResetGainValue);
    EXPECT_EQ(0, player_->SoundGainMb());
}

TEST_F(DynamicsDialogs, AutoGainTypedValuesAreUnlimitedButFinite) {
    player_->MutableSettings().AGPSens = 0.5f;
    player_->MutableSettings().AGPResetGain = true;
    player_->MutableSettings().AGPResetGainValue = -3.0f;
    auto* d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    CAgpSetupDialog::CWindowData* data = d->Data();
    ASSERT_NE(nullptr, data);
    for (const std::u16string& typed : kNonFinite) {
        const float before[2] = {data->fields.strength, data->fields.resetGain};
        TypeInto(d->StrengthRow().valueLabel, typed);
        TypeInto(d->ResetGainRow().valueLabel, typed);
        const float parsed = ParsedFloat(typed);
        EXPECT_TRUE(std::isfinite(data->fields.strength));
        EXPECT_TRUE(std::isfinite(data->fields.resetGain));
        // Refused when it gives no finite number, else stored as it is.
        EXPECT_EQ(std::isfinite(parsed) ? parsed : before[0], data->fields.strength);
        EXPECT_EQ(std::isfinite(parsed) ? parsed : before[1], data->fields.resetGain);
    }
    Done(d);
    EXPECT_TRUE(std::isfinite(player_->Settings().AGPSens));
    EXPECT_TRUE(std::isfinite(player_->Settings().AGPResetGainValue));
    EXPECT_TRUE(std::isfinite(player_->SoundGain()));
    d = As<CAgpSetupDialog>(AGPSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    // Finite values stand as typed; the sliders show the nearest position.
    TypeInto(d->StrengthRow().valueLabel, u"5");
    TypeInto(d->ResetGainRow().valueLabel, u"-40");
    EXPECT_EQ("5.00", ShownText(d->StrengthRow().valueLabel));
    Done(d);
    EXPECT_FLOAT_EQ(5.0f, player_->Settings().AGPSens);
    EXPECT_FLOAT_EQ(-40.0f, player_->Settings().AGPResetGainValue);
    EXPECT_EQ(-4000, player_->SoundGainMb());
    EXPECT_TRUE(std::isfinite(player_->SoundGain()));
}

TEST_F(DynamicsDialogs, SilenceDetectionClampsAndDoneHandsTheValuesOver) {
    player_->PlaybackPart().Profile().SetSilenceActive(true);
    player_->PlaybackPart().Profile().SetSilenceParams(-30.0f, 200, 500);
    auto* d = As<CSilenceDetectionSetupDialog>(SilenceDetectionSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("-30.00", ShownText(d->ThresholdRow().valueLabel));
    EXPECT_EQ("200", ShownText(d->SilenceRow().valueLabel));
    EXPECT_EQ("500", ShownText(d->SoundRow().valueLabel));
    const struct {
        ovix::gfx::IGUITextLabel* label;
        const char16_t* typed;
        const char* shown;
    } cases[] = {
        {d->ThresholdRow().valueLabel, u"-100", "-80.00"},
        {d->ThresholdRow().valueLabel, u"-0", "0.00"},
        {d->SilenceRow().valueLabel, u"5", "10"},
        {d->SilenceRow().valueLabel, u"5000", "1500"},
        {d->SoundRow().valueLabel, u"-7", "10"},
        {d->SoundRow().valueLabel, u"1499", "1499"},
    };
    for (const auto& k : cases) {
        TypeInto(k.label, k.typed);
        EXPECT_EQ(k.shown, ShownText(k.label));
    }
    CSilenceDetectionSetupDialog::SFields& f = d->Data()->fields;
    for (const std::u16string& typed : kNonFinite) {
        for (auto* label :
             {d->ThresholdRow().valueLabel, d->SilenceRow().valueLabel, d->SoundRow().valueLabel})
            TypeInto(label, typed);
        EXPECT_TRUE(f.threshold >= -80.0f && f.threshold <= 0.0f);
        EXPECT_TRUE(f.silenceMs >= 10 && f.silenceMs <= 1500);
        EXPECT_TRUE(f.soundMs >= 10 && f.soundMs <= 1500);
    }
    // Cancel: the player's values stay.
    Cancel(d);
    EXPECT_FLOAT_EQ(-30.0f, player_->ProfileSilence().threshold);
    EXPECT_EQ(200u, player_->ProfileSilence().silenceMs);
    EXPECT_EQ(500u, player_->ProfileSilence().soundMs);
}

// Each slider's move shows its value, which Done hands over.
TEST_F(DynamicsDialogs, SilenceDetectionSlidersSetTheirValues) {
    player_->PlaybackPart().Profile().SetSilenceActive(true);
    player_->PlaybackPart().Profile().SetSilenceParams(-30.0f, 200, 500);
    auto* d = As<CSilenceDetectionSetupDialog>(SilenceDetectionSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    using S = CSilenceDetectionSetupDialog;
    S::OnThresholdSlider(5000, d->ThresholdRow().slider);
    S::OnSilenceSlider(0, d->SilenceRow().slider);
    S::OnSoundSlider(10000, d->SoundRow().slider);
    EXPECT_EQ("-40.00", ShownText(d->ThresholdRow().valueLabel));
    EXPECT_EQ("10", ShownText(d->SilenceRow().valueLabel));
    EXPECT_EQ("1500", ShownText(d->SoundRow().valueLabel));
    Done(d);
    EXPECT_FLOAT_EQ(-40.0f, player_->ProfileSilence().threshold);
    EXPECT_EQ(10u, player_->ProfileSilence().silenceMs);
    EXPECT_EQ(1500u, player_->ProfileSilence().soundMs);
}

TEST_F(DynamicsDialogs, CompressorRowsLimiterUndoAndCancel) {
    player_->MutableDspOptions().compressorId = 2;
    const auto opening = player_->DspOptions().compressorPresets;
    auto* d = As<CCompressorSetupDialog>(CompressorSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    const auto& rows = d->SliderRows();
    ASSERT_EQ(8u, rows.size());
    // Preset 3's factory values in the table's order.
    const char* shown[] = {"6.00", "-12.00", "100.00", "60.00", "260.00", "6.00", "30.00", "5.00"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(shown[i], ShownText(rows[i].valueLabel)) << i;
    ASSERT_NE(nullptr, d->LimiterSwitch());
    EXPECT_EQ(0, d->LimiterSwitch()->GetValue());

    // A typed ratio above 60 comes back to 60 and the limiter shows on.
    TypeInto(rows[0].valueLabel, u"75");
    EXPECT_EQ("60.00", ShownText(rows[0].valueLabel));
    EXPECT_EQ(1, d->LimiterSwitch()->GetValue());
    EXPECT_TRUE(d->ResponsePlot().Limiter());
    // Off again: preset 3's ratio.
    Flip(d->LimiterSwitch(), &CCompressorSetupDialog::OnLimiterSwitch);
    EXPECT_FLOAT_EQ(6.0f, player_->DspOptions().compressorPresets[2].Ratio);

    // The typed values of the check: ratio 4, threshold -20, knee 0, output
    // gain 0; texts without a finite number change nothing.
    TypeInto(rows[0].valueLabel, u"4");
    TypeInto(rows[1].valueLabel, u"-20");
    TypeInto(rows[2].valueLabel, u"0");
    TypeInto(rows[5].valueLabel, u"0");
    const SCompressorPreset& live = player_->DspOptions().compressorPresets[2];
    const SCompressorPreset typedValues = live;
    for (const std::u16string& typed : kNonFinite) {
        if (std::isfinite(ParsedFloat(typed))) continue;
        for (const auto& row : rows) TypeInto(row.valueLabel, typed);
        EXPECT_EQ(0, std::memcmp(&typedValues, &live, sizeof live)) << "refused, all of them";
    }
    EXPECT_FLOAT_EQ(4.0f, live.Ratio);
    EXPECT_FLOAT_EQ(-20.0f, live.Threshold);
    EXPECT_FLOAT_EQ(0.0f, live.Knee);
    EXPECT_FLOAT_EQ(0.0f, live.OutputGain);
    // Whatever the texts give, the values end inside their ranges.
    for (const std::u16string& typed : kNonFinite) {
        for (const auto& row : rows) TypeInto(row.valueLabel, typed);
        const float lo[8] = {1, -65, 0, 0, 0.001f, 0, 1, -50};
        const float hi[8] = {60, 0, 100, 250, 2500, 250, 1000, 50};
        const float* v = &live.Ratio;
        for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(v[i] >= lo[i] && v[i] <= hi[i]) << i;
    }
    for (size_t i = 0; i < rows.size(); ++i) TypeInto(rows[i].valueLabel, u"4");
    TypeInto(rows[1].valueLabel, u"-20");
    TypeInto(rows[2].valueLabel, u"0");
    TypeInto(rows[5].valueLabel, u"0");
    // Out of range values are kept in range; an output gain beyond the
    // slider's 25 dB stays and puts the slider at its end.
    TypeInto(rows[5].valueLabel, u"40");
    EXPECT_EQ("40.00", ShownText(rows[5].valueLabel));
    TypeInto(rows[4].valueLabel, u"-0");
    EXPECT_FLOAT_EQ(0.001f, live.Release);

    // A slider writes the preset at once and shows with the next tick.
    dspdialogs::CDynamicsSetupDialog* base = d;
    dspdialogs::CDynamicsSetupDialog::OnSlider(10000, rows[2].slider);
    EXPECT_FLOAT_EQ(100.0f, live.Knee);
    EXPECT_NE(0u, base->PendingFlags());
    Tick(d);
    EXPECT_EQ(0u, base->PendingFlags());
    EXPECT_EQ("100.00", ShownText(rows[2].valueLabel));

    // Undo: preset 3's factory values again; Done marks the row.
    Undo(d);
    EXPECT_FLOAT_EQ(6.0f, live.Ratio);
    EXPECT_FLOAT_EQ(-12.0f, live.Threshold);
    EXPECT_FLOAT_EQ(6.0f, live.OutputGain);
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(kCompressorRowBit, player_->DirtyAreas() & kCompressorRowBit);

    // Cancel puts back the presets of the opening.
    d = As<CCompressorSetupDialog>(CompressorSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    player_->MutableDspOptions().compressorPresets = opening;
    const auto before = player_->DspOptions().compressorPresets;
    TypeInto(d->SliderRows()[0].valueLabel, u"9");
    TypeInto(d->SliderRows()[1].valueLabel, u"-40");
    EXPECT_FLOAT_EQ(9.0f, player_->DspOptions().compressorPresets[2].Ratio);
    Cancel(d);
    EXPECT_EQ(0, std::memcmp(&before, &player_->DspOptions().compressorPresets, sizeof before));
}

// The filter row opens the filter set-up on the live preset's side-chain
// filter as the dialog's child: a high-pass at 100 Hz to go back to, every
// field editable at the output's rate, gains from -17 to 1 dB. Without the
// filter dialog nothing opens.
TEST_F(DynamicsDialogs, CompressorFilterRowOpensTheFilterSetUpOnThePresetsFilter) {
    player_->MutableDspOptions().compressorId = 2;
    auto* d = As<CCompressorSetupDialog>(CompressorSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FilterRow());
    EXPECT_TRUE(OpensNothingWithoutTheFilterDialog(*d, &CCompressorSetupDialog::OnFilterRow,
                                                   d->FilterRow()->panel));
    CCompressorSetupDialog::OnFilterRow(0, d->FilterRow()->panel);
    SCompressorPreset& preset = player_->MutableDspOptions().compressorPresets[2];
    EXPECT_EQ(1, g_openedFilter.opened);
    EXPECT_EQ(reinterpret_cast<sfx::SFilterParams*>(&preset.filterKind), g_openedFilter.settings);
    EXPECT_EQ(4, g_openedFilter.type);
    EXPECT_FLOAT_EQ(100.0f, g_openedFilter.frequency);
    EXPECT_EQ(0, g_openedFilter.type2);
    EXPECT_FLOAT_EQ(0.70710677f, g_openedFilter.q);
    EXPECT_EQ(static_cast<int32_t>(player_->GetOutputFrequency()), g_openedFilter.rate);
    EXPECT_FLOAT_EQ(-17.0f, g_openedFilter.gainMin);
    EXPECT_FLOAT_EQ(1.0f, g_openedFilter.gainMax);
    EXPECT_TRUE(g_openedFilter.flags);
    IDialogWindow* child = d->GetChildDialog();
    ASSERT_NE(nullptr, child);
    child->Destroy();
    EXPECT_EQ(nullptr, d->GetChildDialog());
    RegisterDialogClass("DSPFILTER-SETUP", nullptr);
    Cancel(d);
}

TEST_F(DynamicsDialogs, AgcRowsKeepTheirRangesAndCancelRestores) {
    const auto opening = player_->DspOptions().agcPresets;
    auto* d = As<CAgcSetupDialog>(AgcSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    const auto& rows = d->SliderRows();
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ("0.00", ShownText(rows[0].valueLabel));
    EXPECT_EQ("0.10", ShownText(rows[1].valueLabel));
    EXPECT_EQ("-18.00", ShownText(rows[2].valueLabel));
    EXPECT_EQ("18.00", ShownText(rows[3].valueLabel));
    const SAgcPreset& live = player_->DspOptions().agcPresets[0];
    // A window typed as 5 comes back to 2 s; a lower limit above the upper
    // one stays.
    TypeInto(rows[1].valueLabel, u"5");
    EXPECT_EQ("2.00", ShownText(rows[1].valueLabel));
    TypeInto(rows[3].valueLabel, u"6");
    TypeInto(rows[2].valueLabel, u"12");
    EXPECT_FLOAT_EQ(12.0f, live.AmpGainMin);
    EXPECT_FLOAT_EQ(6.0f, live.AmpGainMax);
    TypeInto(rows[0].valueLabel, u"40");
    EXPECT_FLOAT_EQ(18.0f, live.TargetGain);
    for (const std::u16string& typed : kNonFinite) {
        for (const auto& row : rows) TypeInto(row.valueLabel, typed);
        EXPECT_TRUE(live.TargetGain >= -18.0f && live.TargetGain <= 18.0f);
        EXPECT_TRUE(live.Window >= 0.001f && live.Window <= 2.0f);
        EXPECT_TRUE(live.AmpGainMin >= -90.0f && live.AmpGainMin <= 90.0f);
        EXPECT_TRUE(live.AmpGainMax >= -90.0f && live.AmpGainMax <= 90.0f);
    }
    // The plot draws what the preset says.
    for (float g : d->ResponsePlot().Gains()) EXPECT_TRUE(std::isfinite(g));
    Undo(d);
    EXPECT_FLOAT_EQ(0.1f, live.Window);
    TypeInto(rows[3].valueLabel, u"6");
    player_->TakeDirtyAreas();
    Cancel(d);
    EXPECT_EQ(0, std::memcmp(&opening, &player_->DspOptions().agcPresets, sizeof opening));
    EXPECT_EQ(kAgcRowBit, player_->DirtyAreas() & kAgcRowBit);
}

TEST_F(DynamicsDialogs, TempoArrowsTypedValuesKeptToneDoneAndCancel) {
    player_->MutableSettings().TempoValue = 1.0f;
    player_->MutableSettings().TempoValuePS = 1.0f;
    player_->MutableDspOptions().tempoEnabled = false;
    auto* d = As<CTempoPitchDialog>(TempoPitchDialog::Show(false));
    ASSERT_NE(nullptr, d);
    const auto up100 = d->TempoCents().arrows[0];
    ASSERT_NE(nullptr, up100);
    // Seven presses of +100: 700 cents, the effect on, the ratio applied.
    for (int i = 0; i < 7; ++i) CTempoPitchDialog::OnArrow(1, up100);
    EXPECT_EQ("700", ShownText(d->TempoCents().cents));
    EXPECT_TRUE(player_->DspOptions().tempoEnabled);
    EXPECT_NEAR(std::pow(2.0, 700.0 / 1200), player_->Settings().TempoValue, 1e-5);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().TempoValuePS);
    // +100 at 1850 gives 1900; a typed 2500 becomes 1900; ratios of 0 or
    // below give -1900; non-finite texts change nothing.
    TypeInto(d->TempoCents().cents, u"1850");
    CTempoPitchDialog::OnArrow(1, up100);
    EXPECT_EQ("1900", ShownText(d->TempoCents().cents));
    TypeInto(d->TempoCents().cents, u"2500");
    EXPECT_EQ("1900", ShownText(d->TempoCents().cents));
    TypeInto(d->TempoRow().valueLabel, u"0");
    EXPECT_EQ("1900", ShownText(d->TempoCents().cents));
    EXPECT_EQ("0.3337", ShownText(d->TempoRow().valueLabel));
    for (const std::u16string& typed : kNonFinite) {
        const bool refused = !std::isfinite(ParsedFloat(typed));
        const std::string shownBefore = ShownText(d->TempoRow().valueLabel);
        TypeInto(d->TempoRow().valueLabel, typed);
        TypeInto(d->PitchRow().valueLabel, typed);
        TypeInto(d->TempoCents().cents, typed);
        TypeInto(d->PitchCents().cents, typed);
        if (refused) {
            EXPECT_EQ(shownBefore, ShownText(d->TempoRow().valueLabel));
        }
        EXPECT_TRUE(std::isfinite(player_->Settings().TempoValue));
        EXPECT_TRUE(std::isfinite(player_->Settings().TempoValuePS));
        EXPECT_TRUE(player_->Settings().TempoValue >= 0.3337f &&
                    player_->Settings().TempoValue <= 2.9967f);
    }
    TypeInto(d->TempoRow().valueLabel, u"0");
    EXPECT_EQ("0.3337", ShownText(d->TempoRow().valueLabel));
    EXPECT_TRUE(std::isfinite(player_->Settings().TempoValue));
    EXPECT_TRUE(std::isfinite(player_->Settings().TempoValuePS));
    // The tone kept at +300: the pitch shows 300 the other way.
    TypeInto(d->TempoCents().cents, u"300");
    Flip(d->ToneSwitch(), &general::CSetupListDialog::OnBoundSwitch);
    EXPECT_TRUE(player_->DspOptions().tempoSaveTone);
    EXPECT_EQ("300", ShownText(d->PitchCents().cents));
    EXPECT_NEAR(std::pow(2.0, -300.0 / 1200), player_->Settings().TempoValuePS, 1e-5);
    // Cancel: the values and the off state of the opening.
    Cancel(d);
    EXPECT_FALSE(player_->DspOptions().tempoEnabled);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().TempoValue);
    EXPECT_FLOAT_EQ(1.0f, player_->Settings().TempoValuePS);
    EXPECT_FALSE(player_->DspOptions().tempoSaveTone);

    // Undo leaves the effect on with neutral values; Done switches it off.
    d = As<CTempoPitchDialog>(TempoPitchDialog::Show(false));
    ASSERT_NE(nullptr, d);
    TypeInto(d->PitchCents().cents, u"1200");
    EXPECT_NEAR(2.0f, player_->Settings().TempoValuePS, 1e-5);
    Undo(d);
    EXPECT_TRUE(player_->DspOptions().tempoEnabled);
    EXPECT_EQ("0", ShownText(d->PitchCents().cents));
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_FALSE(player_->DspOptions().tempoEnabled);
    EXPECT_NE(0u, player_->DirtyAreas() & (1u << settings::kAreaDspTempo)) << "the data went";

    // Opened to switch the effect on and closed without changes: it stays off.
    d = As<CTempoPitchDialog>(TempoPitchDialog::Show(true));
    ASSERT_NE(nullptr, d);
    Done(d);
    EXPECT_FALSE(player_->DspOptions().tempoEnabled);
}

TEST_F(DynamicsDialogs, EveryDialogOpensAtBothScreenShapes) {
    for (const auto& size : {std::pair{480, 800}, std::pair{800, 480}}) {
        SetTestScreen(size.first, size.second);
        for (IDialogWindow* d : {AGPSetupDialog::Show(), SilenceDetectionSetupDialog::Show(),
                                 CompressorSetupDialog::Show(), AgcSetupDialog::Show(),
                                 TempoPitchDialog::Show(false), VST3SetupDialog::Show()}) {
            ASSERT_NE(nullptr, d) << size.first;
            EXPECT_NE(nullptr, d->GetListView());
            Cancel(d);
        }
    }
}

}  // namespace
}  // namespace ovix::mp
