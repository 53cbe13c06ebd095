// The crossfeed, surround and crossover set-up dialogs and the crossover's
// settings dialog over a player, on a real GUI manager with the list
// dialogs' test host: the slider maps at the positions the dialogs name,
// the refresh clamps (typed values out of range, NaN, infinities, a negative
// zero, an empty text), the preset buttons, Undo's factory values, Cancel's
// restore of every preset and the index, the rows Done marks, the crossover's
// delay conversions, its speaker mask and its 2.1 emulation, and the
// settings dialog's unit pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/install.h"
#include "ui/dsp/stand_in_filter_dialog.h"
#include "ui/dsp/stereo/crossfeed_setup_dialog.h"
#include "ui/dsp/stereo/crossover_settings_dialog.h"
#include "ui/dsp/stereo/crossover_setup_dialog.h"
#include "ui/dsp/stereo/surround_setup_dialog.h"
#include "ui/widgets/widget_fixture.h"
#include "uikit/image_items.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {
namespace {

constexpr uint32_t kCrossfeedRowBit = 1u << settings::kAreaDspCrossfeed;
constexpr uint32_t kSurroundRowBit = 1u << settings::kAreaDspSurround;
constexpr uint32_t kCrossoverRowBit = 1u << settings::kAreaDspCrossover;

// The texts typed into every value label: what no clamp may let through
// ("0.0e999" parses to NaN, 4 KiB of digits to an infinity).
const std::u16string kStereoDigits4k(4096, u'9');
const char16_t* const kStereoBadTexts[] = {u"nan",
                                           u"inf",
                                           u"-inf",
                                           u"1e40",
                                           u"-1e40",
                                           u"-0",
                                           u"",
                                           u"abc",
                                           u"99999999999999999999",
                                           u"0.0e999",
                                           kStereoDigits4k.c_str()};

// The typed text, for the trace (the texts are ASCII).
std::string StereoTraceText(const char16_t* text) {
    std::string out;
    for (; *text != 0 && out.size() < 24; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

class StereoSetupDialogs : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        // Placeholder art for the sliders' tracks and thumbs and the radio
        // buttons: a slider without a track has no travel to place.
        art_ = dir_.path();
        const uint8_t white[4] = {255, 255, 255, 255};
        for (const char* name :
             {"slider2_background.png", "slider2_button_off.png", "slider2_button_sel.png",
              "led_rd_on.png", "led_rd_off.png", "led_rd_sel.png"})
            ui::testing::WriteFlatPng(art_ + "/" + name, 96, 96, white);
        host_->device->SetResourceFolder(art_.c_str());
        util::SetPlayerDevice(host_->device);
        player_ = new CPlayer();
        player_->ResetDspDefaults();
        player_->MutableSettings().SfxFrequency = 44100;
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
    template <class D>
    D* Open(IDialogWindow* opened) {
        auto* d = dynamic_cast<D*>(opened);
        EXPECT_NE(nullptr, d);
        return d;
    }
    // A drag of a slider to `position`: the slider's value, then its callback.
    static void Drag(ovix::gfx::IGUISlider* slider, ovix::gfx::GUIValueCallback callback,
                     int32_t position) {
        ASSERT_NE(nullptr, slider);
        slider->SetValue(position, 0);
        callback(position, slider);
    }
    // A tap on a radio button: its value flips, then its callback runs.
    static void Tap(ovix::gfx::IGUIButton* button, ovix::gfx::GUIValueCallback callback) {
        ASSERT_NE(nullptr, button);
        const int32_t v = button->GetValue() != 0 ? 0 : 1;
        button->SetValue(v, 0);
        callback(v, button);
    }
    static std::vector<int32_t> Lit(const std::vector<ovix::gfx::IGUIButton*>& buttons) {
        std::vector<int32_t> out;
        for (auto* b : buttons) out.push_back(b != nullptr ? b->GetValue() : -1);
        return out;
    }
    uint32_t TakeDirty() {
        const uint32_t bits = player_->DirtyAreas();
        player_->TakeDirtyAreas();
        return bits;
    }

    CPlayer* player_ = nullptr;
    kestrov::testing::TempDir dir_{"stereo-dialogs"};
    std::string art_;
};

TEST(StereoSetupMaps, SliderPositionsAndValues) {
    using F = CCrossfeedSetupDialog;
    using S = CSurroundSetupDialog;
    using X = CCrossoverSetupDialog;
    struct FloatCase {
        float (*map)(int32_t);
        int32_t position;
        float value;
    } floats[] = {
        {&F::FrequencyFromPos, 0, 250.0f},     {&F::FrequencyFromPos, 10000, 5000.0f},
        {&F::FrequencyFromPos, 5000, 2625.0f}, {&F::LevelFromPos, 0, 0.01f},
        {&F::LevelFromPos, 10000, 17.0f},      {&F::LevelFromPos, 5000, 8.505f},
        {&S::AttenuationFromPos, 0, 0.5f},     {&S::AttenuationFromPos, 10000, 10.0f},
        {&S::DelayFromPos, 0, 20.0f},          {&S::DelayFromPos, 10000, 210.0f},
        {&X::DelayFromPos, 10000, 20.0f},      {&X::AttenuationFromPos, 0, -3.0f},
        {&X::AttenuationFromPos, 10000, 0.0f}, {&X::RangeFromPos, 10000, 500.0f},
        {&X::RangeFromPos, 39, 1.0f},
    };
    for (const FloatCase& c : floats) EXPECT_NEAR(c.value, c.map(c.position), 1e-4) << c.position;
    struct IntCase {
        int32_t (*map)(int32_t);
        int32_t position;
        int32_t value;
    } ints[] = {
        {&S::LowFromPos, 0, 10},
        {&S::LowFromPos, 10000, 800},
        {&S::HighFromPos, 0, 4000},
        {&S::HighFromPos, 10000, 16000},
    };
    for (const IntCase& c : ints) EXPECT_EQ(c.value, c.map(c.position)) << c.position;
    // The factory presets' positions the dialogs name.
    EXPECT_EQ(947, F::FrequencyPos(700));
    EXPECT_EQ(2643, F::LevelPos(4.5f));
    EXPECT_EQ(2405, S::LowPos(200));
    EXPECT_EQ(4167, S::HighPos(9000));
    EXPECT_EQ(5263, S::AttenuationPos(5.5f));
    EXPECT_EQ(789, S::DelayPos(35));
}

TEST_F(StereoSetupDialogs, CrossfeedFactoryValuesTypedValuesAndPresetButtons) {
    auto* d = Open<CCrossfeedSetupDialog>(CrossfeedSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FrequencyRow().slider);
    ASSERT_NE(nullptr, d->LevelRow().slider);
    EXPECT_EQ(947, CCrossfeedSetupDialog::FrequencyPos(
                       player_->DspOptions().crossfeedPresets[0].Frequency));
    EXPECT_EQ(2643,
              CCrossfeedSetupDialog::LevelPos(player_->DspOptions().crossfeedPresets[0].Level));
    EXPECT_EQ("700", ShownText(d->FrequencyRow().valueLabel));
    EXPECT_EQ("4.50", ShownText(d->LevelRow().valueLabel));
    ASSERT_EQ(3u, d->PresetButtons().size());
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), Lit(d->PresetButtons()));

    // Typed below the range: stored, then raised by the refresh.
    TypeInto(d->FrequencyRow().valueLabel, u"100");
    EXPECT_FLOAT_EQ(250.0f, player_->DspOptions().crossfeedPresets[0].Frequency);
    // Above half the output rate: half the output rate.
    TypeInto(d->FrequencyRow().valueLabel, u"30000");
    EXPECT_FLOAT_EQ(22050.0f, player_->DspOptions().crossfeedPresets[0].Frequency);

    // A slider drag reaches the preset at once, the labels at the next tick.
    Drag(d->LevelRow().slider, &CCrossfeedSetupDialog::OnLevelSlider, 10000);
    EXPECT_NEAR(17.0f, player_->DspOptions().crossfeedPresets[0].Level, 1e-4);
    EXPECT_EQ(CCrossfeedSetupDialog::kLevelMoved, d->Pending());
    Tick(d);
    EXPECT_EQ(0u, d->Pending());
    EXPECT_EQ("17.00", ShownText(d->LevelRow().valueLabel));

    // The second button: the first goes off, preset 1 shows.
    Tap(d->PresetButtons()[1], &CCrossfeedSetupDialog::OnPresetButton);
    EXPECT_EQ(1, player_->DspOptions().crossfeedId);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), Lit(d->PresetButtons()));
    EXPECT_EQ(std::to_string(static_cast<int>(player_->DspOptions().crossfeedPresets[1].Frequency)),
              ShownText(d->FrequencyRow().valueLabel));
    // Tapping the lit button again leaves it lit and changes nothing.
    Tap(d->PresetButtons()[1], &CCrossfeedSetupDialog::OnPresetButton);
    EXPECT_EQ(1, player_->DspOptions().crossfeedId);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), Lit(d->PresetButtons()));

    // Undo on the third preset: 650 Hz and 9.5 dB, the others untouched.
    Tap(d->PresetButtons()[2], &CCrossfeedSetupDialog::OnPresetButton);
    player_->MutableDspOptions().crossfeedPresets[2] = {1234.0f, 1.0f};
    Undo(d);
    EXPECT_FLOAT_EQ(650.0f, player_->DspOptions().crossfeedPresets[2].Frequency);
    EXPECT_FLOAT_EQ(9.5f, player_->DspOptions().crossfeedPresets[2].Level);
    EXPECT_FLOAT_EQ(22050.0f, player_->DspOptions().crossfeedPresets[0].Frequency);

    // Cancel: all three presets and the index of the opening.
    TakeDirty();
    Cancel(d);
    EXPECT_EQ(0, player_->DspOptions().crossfeedId);
    EXPECT_FLOAT_EQ(700.0f, player_->DspOptions().crossfeedPresets[0].Frequency);
    EXPECT_FLOAT_EQ(4.5f, player_->DspOptions().crossfeedPresets[0].Level);
    EXPECT_NE(0u, TakeDirty() & kCrossfeedRowBit);
}

TEST_F(StereoSetupDialogs, CrossfeedDoneKeepsTheEditsAndMarksItsRow) {
    auto* d = Open<CCrossfeedSetupDialog>(CrossfeedSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    TypeInto(d->LevelRow().valueLabel, u"9.5");
    TakeDirty();
    Done(d);
    EXPECT_FLOAT_EQ(9.5f, player_->DspOptions().crossfeedPresets[0].Level);
    EXPECT_EQ(kCrossfeedRowBit, TakeDirty() & kCrossfeedRowBit);
}

TEST_F(StereoSetupDialogs, BadTypedTextsEndFiniteAndInRangeInEveryLabel) {
    auto* cf = Open<CCrossfeedSetupDialog>(CrossfeedSetupDialog::Show());
    ASSERT_NE(nullptr, cf);
    for (const char16_t* typed : kStereoBadTexts) {
        SCOPED_TRACE(StereoTraceText(typed));
        TypeInto(cf->FrequencyRow().valueLabel, typed);
        TypeInto(cf->LevelRow().valueLabel, typed);
        const SCrossfeedPreset& p = player_->DspOptions().crossfeedPresets[0];
        EXPECT_TRUE(std::isfinite(p.Frequency) && p.Frequency >= 250 && p.Frequency <= 22050);
        EXPECT_TRUE(std::isfinite(p.Level) && p.Level >= 0.01f && p.Level <= 17);
    }
    Cancel(cf);

    auto* s = Open<CSurroundSetupDialog>(SurroundSetupDialog::Show());
    ASSERT_NE(nullptr, s);
    for (const char16_t* typed : kStereoBadTexts) {
        for (auto* row : {&s->LowRow(), &s->HighRow(), &s->AttenuationRow(), &s->DelayRow()})
            TypeInto(row->valueLabel, typed);
        const SSurroundPreset& p = player_->DspOptions().surroundPresets[0];
        EXPECT_TRUE(p.lowFrequency >= 10 && p.lowFrequency <= 800) << p.lowFrequency;
        EXPECT_TRUE(p.highFrequency >= 4000 && p.highFrequency <= 16000) << p.highFrequency;
        EXPECT_TRUE(std::isfinite(p.attenuation) && p.attenuation >= 0.5f && p.attenuation <= 10);
        EXPECT_TRUE(std::isfinite(p.delay) && p.delay >= 20 && p.delay <= 210);
    }
    Cancel(s);

    auto* x = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, x);
    for (const char16_t* typed : kStereoBadTexts) {
        TypeInto(x->DelayRow().valueLabel, typed);
        TypeInto(x->AttenuationRow().valueLabel, typed);
        Tick(x);
        const SCrossoverOutputRecord& r = player_->DspOptions().crossoverPresets[0].outputs[0];
        EXPECT_TRUE(std::isfinite(r.Delay)) << r.Delay;
        EXPECT_TRUE(std::isfinite(r.Gain)) << r.Gain;
    }
    Cancel(x);
    // In 2.1 emulation the range label stands for the filter row.
    player_->MutableDspOptions().crossoverDelayHF = true;
    x = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, x);
    for (const char16_t* typed : kStereoBadTexts) {
        SCOPED_TRACE(StereoTraceText(typed));
        TypeInto(x->RangeRow().valueLabel, typed);
        Tick(x);
        EXPECT_TRUE(std::isfinite(player_->DspOptions().crossoverPresets[0].outputs[0].RangeHF));
    }
    Cancel(x);
    player_->MutableDspOptions().crossoverDelayHF = false;
    EXPECT_EQ(0, std::memcmp(&player_->DspOptions().crossoverPresets[0].outputs[0],
                             &player_->DspOptions().crossoverPresets[1].outputs[0],
                             sizeof(SCrossoverOutputRecord)));
}

TEST_F(StereoSetupDialogs, SurroundTypedEdgesUndoAndCancel) {
    auto* d = Open<CSurroundSetupDialog>(SurroundSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    for (const char* shown : {"200", "9000", "5.50", "35.00"}) {
        bool found = false;
        for (auto* row : {&d->LowRow(), &d->HighRow(), &d->AttenuationRow(), &d->DelayRow()})
            found = found || ShownText(row->valueLabel) == shown;
        EXPECT_TRUE(found) << shown;
    }
    ASSERT_EQ(8u, d->PresetButtons().size());

    TypeInto(d->LowRow().valueLabel, u"5");
    EXPECT_EQ(10u, player_->DspOptions().surroundPresets[0].lowFrequency);
    EXPECT_EQ("10", ShownText(d->LowRow().valueLabel));
    TypeInto(d->HighRow().valueLabel, u"20000");
    EXPECT_EQ(16000u, player_->DspOptions().surroundPresets[0].highFrequency);
    Drag(d->DelayRow().slider, &CSurroundSetupDialog::OnDelaySlider, 10000);
    EXPECT_FLOAT_EQ(210.0f, player_->DspOptions().surroundPresets[0].delay);

    // The eighth preset, edited, then Undo: its factory values.
    Tap(d->PresetButtons()[7], &CSurroundSetupDialog::OnPresetButton);
    EXPECT_EQ(7, player_->DspOptions().surroundId);
    TypeInto(d->AttenuationRow().valueLabel, u"9");
    player_->MutableDspOptions().surroundPresets[7].ModeId = 3;
    Undo(d);
    const SSurroundPreset& p7 = player_->DspOptions().surroundPresets[7];
    EXPECT_EQ(0u, p7.ModeId);
    EXPECT_FLOAT_EQ(2.0f, p7.attenuation);
    EXPECT_FLOAT_EQ(30.0f, p7.delay);
    EXPECT_EQ(800u, p7.lowFrequency);
    EXPECT_EQ(9000u, p7.highFrequency);

    TakeDirty();
    Cancel(d);
    EXPECT_EQ(0, player_->DspOptions().surroundId);
    EXPECT_EQ(200u, player_->DspOptions().surroundPresets[0].lowFrequency);
    EXPECT_EQ(9000u, player_->DspOptions().surroundPresets[0].highFrequency);
    EXPECT_FLOAT_EQ(35.0f, player_->DspOptions().surroundPresets[0].delay);
    EXPECT_NE(0u, TakeDirty() & kSurroundRowBit);
}

TEST_F(StereoSetupDialogs, CrossoverDelayConversionsAndSpeakerMask) {
    player_->MutableDspOptions().crossoverDelayType = 1;  // time
    auto* d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(8u, d->SpeakerButtons().size());
    ASSERT_EQ(3u, d->PresetButtons().size());
    SCrossoverPreset& preset = player_->MutableDspOptions().crossoverPresets[0];

    // The right speaker: 1000 µs typed is 1 ms.
    Tap(d->SpeakerButtons()[1], &CCrossoverSetupDialog::OnSpeakerButton);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 0, 0, 0, 0, 0}), Lit(d->SpeakerButtons()));
    TypeInto(d->DelayRow().valueLabel, u"1000");
    Tick(d);
    EXPECT_FLOAT_EQ(1.0f, preset.outputs[1].Delay);
    EXPECT_EQ("1000", ShownText(d->DelayRow().valueLabel));

    // The side-left speaker is channel bit 9.
    Tap(d->SpeakerButtons()[6], &CCrossoverSetupDialog::OnSpeakerButton);
    Drag(d->AttenuationRow().slider, &CCrossoverSetupDialog::OnAttenuationSlider, 0);
    Tick(d);
    EXPECT_FLOAT_EQ(-3.0f, preset.outputs[9].Gain);
    EXPECT_NE(0u, preset.outputMask & (1u << 9));
    // Back to 0 dB and no delay: its bit goes.
    Drag(d->AttenuationRow().slider, &CCrossoverSetupDialog::OnAttenuationSlider, 10000);
    Tick(d);
    EXPECT_EQ(0u, preset.outputMask & (1u << 9));

    // A filter frequency above half the rate less 5 Hz is pulled down.
    preset.outputs[9].band = {4, 90000.0f, 0, 0.70710677f, 0};
    Tap(d->SpeakerButtons()[7], &CCrossoverSetupDialog::OnSpeakerButton);
    Tap(d->SpeakerButtons()[6], &CCrossoverSetupDialog::OnSpeakerButton);
    EXPECT_FLOAT_EQ(22045.0f, preset.outputs[9].band.frequency);

    // The filter switch sets FilterOn; the bit follows the active filter.
    ASSERT_NE(nullptr, d->FilterSwitch());
    d->FilterSwitch()->SetValue(1, 0);
    CCrossoverSetupDialog::OnFilterSwitch(1, d->FilterSwitch());
    Tick(d);
    EXPECT_EQ(1u, preset.outputs[9].FltEnabled);
    EXPECT_NE(0u, preset.outputMask & (1u << 9));

    // The same preset button again changes nothing.
    const SCrossoverPreset before = preset;
    Tap(d->PresetButtons()[0], &CCrossoverSetupDialog::OnPresetButton);
    EXPECT_EQ(0, std::memcmp(&before, &preset, sizeof before));
    EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), Lit(d->PresetButtons()));

    TakeDirty();
    Cancel(d);
    EXPECT_EQ(0.0f, player_->DspOptions().crossoverPresets[0].outputs[1].Delay);
    EXPECT_EQ(0u, player_->DspOptions().crossoverPresets[0].outputs[9].FltEnabled);
    EXPECT_NE(0u, TakeDirty() & kCrossoverRowBit);
}

TEST_F(StereoSetupDialogs, CrossoverDistanceAndEmulation) {
    player_->MutableDspOptions().crossoverDelayType = 0;  // distance
    auto* d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    TypeInto(d->DelayRow().valueLabel, u"1");
    Tick(d);
    EXPECT_FLOAT_EQ(2.9112082f, player_->DspOptions().crossoverPresets[0].outputs[0].Delay);
    EXPECT_EQ("1.0000", ShownText(d->DelayRow().valueLabel));
    EXPECT_EQ(nullptr, d->RangeRow().slider);
    EXPECT_NE(nullptr, d->FilterRow());
    Cancel(d);

    // With 2.1 emulation the range row stands for the filter row and the
    // filter is forced off; without it the range is forced to 0.
    player_->MutableDspOptions().crossoverDelayHF = true;
    player_->MutableDspOptions().crossoverPresets[0].outputs[0].FltEnabled = 1;
    d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(nullptr, d->FilterRow());
    ASSERT_NE(nullptr, d->RangeRow().slider);
    EXPECT_EQ(0u, player_->DspOptions().crossoverPresets[0].outputs[0].FltEnabled);
    Drag(d->RangeRow().slider, &CCrossoverSetupDialog::OnRangeSlider, 2000);
    Tick(d);
    EXPECT_FLOAT_EQ(100.0f, player_->DspOptions().crossoverPresets[0].outputs[0].RangeHF);
    Done(d);
    player_->MutableDspOptions().crossoverDelayHF = false;
    d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    EXPECT_FLOAT_EQ(0.0f, player_->DspOptions().crossoverPresets[0].outputs[0].RangeHF);
    Cancel(d);
}

TEST_F(StereoSetupDialogs, CrossoverOpensOverHugeSlotsAndFullMasks) {
    struct Case {
        int32_t slot;
        uint32_t mask;
    } cases[] = {{std::numeric_limits<int32_t>::min(), 0xFFFFFFFFu},
                 {std::numeric_limits<int32_t>::max(), 0x3},
                 {-1, 0}};
    for (const Case& c : cases) {
        player_->MutableDspOptions().crossoverId = c.slot;
        player_->MutableDspOptions().crossfeedId = c.slot;
        player_->MutableDspOptions().surroundId = c.slot;
        for (auto& p : player_->MutableDspOptions().crossoverPresets) p.outputMask = c.mask;
        for (IDialogWindow* d : {CCrossoverSetupDialog::Show(), CrossfeedSetupDialog::Show(),
                                 SurroundSetupDialog::Show()}) {
            ASSERT_NE(nullptr, d) << c.slot;
            Tick(d);
            Cancel(d);
        }
    }
}

TEST_F(StereoSetupDialogs, CrossoverSettingsUnitPairUndoAndDone) {
    auto* d = Open<CCrossoverSettingsDialog>(CCrossoverSettingsDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3u, d->Switches().size());
    // Done without a change marks nothing.
    TakeDirty();
    Done(d);
    EXPECT_EQ(0u, TakeDirty() & kCrossoverRowBit);

    d = Open<CCrossoverSettingsDialog>(CCrossoverSettingsDialog::Show());
    ASSERT_NE(nullptr, d);
    auto flip = [](const general::CSetupListDialog::SSwitch& s) {
        const int32_t v = s.item->GetValue() != 0 ? 0 : 1;
        s.item->SetValue(v, 1);
        general::CSetupListDialog::OnBoundSwitch(v, s.item);
    };
    // Switching off the lit unit leaves it lit.
    flip(d->Switches()[1]);
    EXPECT_EQ(1, d->Switches()[1].item->GetValue());
    EXPECT_EQ(1, d->Fields()->distance);
    // Time on: distance off.
    flip(d->Switches()[2]);
    EXPECT_EQ(0, d->Switches()[1].item->GetValue());
    EXPECT_EQ(1, d->Fields()->time);
    flip(d->Switches()[0]);
    EXPECT_EQ(1, d->Fields()->emulation);
    Undo(d);
    EXPECT_EQ(0, d->Fields()->emulation);
    EXPECT_EQ(1, d->Fields()->distance);
    EXPECT_EQ(0, d->Fields()->time);
    EXPECT_EQ(1, d->Switches()[1].item->GetValue());
    flip(d->Switches()[2]);
    flip(d->Switches()[0]);
    Done(d);
    EXPECT_TRUE(player_->DspOptions().crossoverDelayHF);
    EXPECT_EQ(1, player_->DspOptions().crossoverDelayType);
    EXPECT_NE(0u, TakeDirty() & kCrossoverRowBit);
}

TEST_F(StereoSetupDialogs, CrossoverFilterRowOpensTheFilterSetUpOnTheSpeakersRecord) {
    auto* d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->FilterRow());
    EXPECT_TRUE(OpensNothingWithoutTheFilterDialog(*d, &CCrossoverSetupDialog::OnFilterRowTap,
                                                   d->FilterRow()->panel));
    // The centre speaker: channel bit 2.
    Tap(d->SpeakerButtons()[2], &CCrossoverSetupDialog::OnSpeakerButton);
    CCrossoverSetupDialog::OnFilterRowTap(0, d->FilterRow()->panel);
    SCrossoverPreset& preset = player_->MutableDspOptions().crossoverPresets[0];
    EXPECT_EQ(1, g_openedFilter.opened);
    EXPECT_EQ(reinterpret_cast<sfx::SFilterParams*>(&preset.outputs[2].band),
              g_openedFilter.settings);
    EXPECT_EQ(3, g_openedFilter.type2);
    EXPECT_EQ(44100, g_openedFilter.rate);
    EXPECT_FLOAT_EQ(-3.0f, g_openedFilter.gainMin);
    EXPECT_FLOAT_EQ(3.0f, g_openedFilter.gainMax);
    EXPECT_TRUE(g_openedFilter.flags);
    IDialogWindow* child = d->GetChildDialog();
    ASSERT_NE(nullptr, child);
    // The filter dialog writes the speaker's filter; once it closed the row
    // shows it.
    const std::string before = util::ToUtf8(d->FilterRow()->text);
    g_openedFilter.settings->kind = 4;
    g_openedFilter.settings->frequency = 100.0f;
    Tick(d);
    child->Destroy();
    EXPECT_EQ(nullptr, d->GetChildDialog());
    Tick(d);
    WString expected;
    util::FormatFilterLabel(4, expected);
    EXPECT_EQ(util::ToUtf8(expected), util::ToUtf8(d->FilterRow()->text)) << before;
    EXPECT_NE(before, util::ToUtf8(d->FilterRow()->text));
    RegisterDialogClass("DSPFILTER-SETUP", nullptr);
    Cancel(d);
    EXPECT_EQ(0u, player_->DspOptions().crossoverPresets[0].outputs[2].band.kind);
}

// While the filter dialog is open its events reach the speaker: an edit,
// an Undo and a revert go into the selected speaker's record of the live
// preset at once (the sound follows), Done shows the filter row again.
TEST_F(StereoSetupDialogs, TheFilterChildsEventsReachTheSelectedSpeakerAtOnce) {
    auto* d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    g_openedFilter = {};
    RegisterDialogClass("DSPFILTER-SETUP", &MakeStandInFilter);
    Tap(d->SpeakerButtons()[2], &CCrossoverSetupDialog::OnSpeakerButton);
    CCrossoverSetupDialog::OnFilterRowTap(0, d->FilterRow()->panel);
    ui::IDSPFilterStandaloneEventHandler* handler = g_openedFilter.handler;
    ASSERT_NE(nullptr, handler) << "the filter dialog tells the crossover of its edits";
    SCrossoverOutputRecord& r = player_->MutableDspOptions().crossoverPresets[0].outputs[2];
    const SEQBand original = *reinterpret_cast<const SEQBand*>(&r.band);
    const std::string rowBefore = util::ToUtf8(d->FilterRow()->text);
    SEQBand edited{};
    edited.kind = 4;
    edited.frequency = 100.0f;
    edited.form = 0;
    edited.value = 0.70710677f;
    SEQBand* working = &edited;
    const struct {
        const char* event;
        void (ui::IDSPFilterStandaloneEventHandler::*call)(SEQBand**);
        float frequency;
    } events[] = {{"change", &ui::IDSPFilterStandaloneEventHandler::OnChange, 100.0f},
                  {"undo", &ui::IDSPFilterStandaloneEventHandler::OnUndo, 250.0f},
                  {"revert", &ui::IDSPFilterStandaloneEventHandler::OnRevert, 80.0f}};
    for (const auto& e : events) {
        edited.frequency = e.frequency;
        (handler->*e.call)(&working);
        EXPECT_EQ(4u, r.band.kind) << e.event;
        EXPECT_FLOAT_EQ(e.frequency, r.band.frequency) << e.event;
        EXPECT_NE(0u, d->Pending() & CCrossoverSetupDialog::kFilterChanged) << e.event;
        Tick(d);
        EXPECT_EQ(0u, d->Pending()) << e.event;
    }
    // Done: the filter row shows the speaker's filter while the child is
    // still open.
    handler->OnDone(&working);
    WString expected;
    util::FormatFilterLabel(4, expected);
    EXPECT_EQ(util::ToUtf8(expected), util::ToUtf8(d->FilterRow()->text)) << rowBefore;
    ASSERT_NE(nullptr, d->GetChildDialog());
    // Cancel with the child open: the presets as they were saved, and the
    // child's revert as it closes with the dialog changes them no more.
    ASSERT_NE(nullptr, d->GetWindowData());
    d->GetWindowData()->OnCancel(d);
    EXPECT_EQ(original.kind, r.band.kind) << "Cancel puts the saved presets back";
    handler->OnRevert(&working);
    EXPECT_EQ(original.kind, r.band.kind) << "a revert after Cancel";
    d->GetChildDialog()->Destroy();
    RegisterDialogClass("DSPFILTER-SETUP", nullptr);
    Cancel(d);
    EXPECT_EQ(original.kind, r.band.kind);
}

// The plot draws the engine's response of the selected speaker's output:
// the side-left speaker (record 9) at -3 dB lies at -3 dB from 100 Hz to
// 10 kHz, the side-right one beside it (0 dB) on the 0 dB line, whatever
// the records 6 and 7 hold.
TEST_F(StereoSetupDialogs, TheCrossoverPlotShowsTheSelectedSpeaker) {
    // The plot's response comes from an engine effect of its own.
    sfx::mini::System engine;
    ASSERT_EQ(engine.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
    auto* d = Open<CCrossoverSetupDialog>(CCrossoverSetupDialog::Show());
    ASSERT_NE(nullptr, d);
    SCrossoverPreset& preset = player_->MutableDspOptions().crossoverPresets[0];
    preset.outputs[6].Gain = 2.0f;  // records no speaker of the dialog uses
    preset.outputs[7].Gain = 2.0f;
    preset.outputMask |= (1u << 6) | (1u << 7);
    const auto level = [&](float lo, float hi, float& min, float& max) {
        const ui::SLogFrequencyScale& scale = d->Plot().Scale();
        min = 1e9f, max = -1e9f;
        size_t n = 0;
        for (size_t k = 0; k < scale.frequencies.size() && k < scale.values.size(); ++k) {
            if (scale.frequencies[k] < lo || scale.frequencies[k] > hi) continue;
            min = std::min(min, scale.values[k]);
            max = std::max(max, scale.values[k]);
            ++n;
        }
        return n;
    };
    const struct {
        int speaker;
        int position;  // of the attenuation slider
        float db;
    } cases[] = {{6, 0, -3.0f}, {7, 10000, 0.0f}, {6, 0, -3.0f}};
    for (const auto& c : cases) {
        Tap(d->SpeakerButtons()[static_cast<size_t>(c.speaker)],
            &CCrossoverSetupDialog::OnSpeakerButton);
        Drag(d->AttenuationRow().slider, &CCrossoverSetupDialog::OnAttenuationSlider, c.position);
        Tick(d);
        ASSERT_TRUE(d->Plot().HasEffect()) << c.speaker;
        EXPECT_EQ(c.speaker, d->Plot().EffectIndex());
        float min = 0, max = 0;
        ASSERT_GT(level(100.0f, 10000.0f, min, max), 10u) << c.speaker;
        EXPECT_NEAR(c.db, min, 0.05) << c.speaker;
        EXPECT_NEAR(c.db, max, 0.05) << c.speaker;
    }
    Cancel(d);
    host_->Frame();
    engine.Shutdown();
}

}  // namespace
}  // namespace ovix::mp
