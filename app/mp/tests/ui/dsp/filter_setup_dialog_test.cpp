// The filter set-up dialog and its advanced child over a real player and
// the real engine (the 32-bit build bound as the player binds it), on a GUI
// manager with the list dialogs' test host: a typed Q on a peaking band, a
// low shelf and the pass filters chosen in the advanced dialog, each band as
// the engine designs it against sox's filter of the same parameters (its
// impulse response, transformed by numpy); the sound filter edited
// standalone (one apply per frame during a drag, Cancel restores, Done
// marks the gain settings); bad typed values; a band the preset cannot
// hold; a read-only preset; a crossover speaker at 800x480; a parent closed
// under its child; no preset at all.
#include "ui/dsp/filters/filter_setup_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/player.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "sfx/voice.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/appearance/colour_picker.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/filters/filter_advanced_dialog.h"
#include "ui/dsp/install.h"
#include "ui/widgets/meters/plot_grid.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using Dialog = CDSPFilterSetupDialog;

// Both sides of each comparison are designed at this rate: it goes to sox as the script's first
// argument and to the engine as the rate of the request. The crossover test uses a rate of its
// own.
constexpr int32_t kRate = 44100;

// The frequencies the transfers are compared at: 20 Hz to 20 kHz, 60 a decade.
std::vector<double> AudioBand() {
    std::vector<double> out;
    // Three decades of 60 steps give 181 points. The factor 1.0001 is slack for the rounding that
    // builds up over 180 multiplications; without it the point at 20 kHz could fall just past the
    // limit and be lost.
    for (double f = 20; f <= 20000.0 * 1.0001; f *= std::pow(10.0, 1.0 / 60)) out.push_back(f);
    return out;
}

// sox's response of `effect` at the frequencies, in dB.
std::vector<double> SoxResponse(const std::vector<std::string>& effect,
                                const std::vector<double>& freqs) {
    // The script is handed the sample rate, then the effect's name and its arguments in sox's own
    // order. The frequencies travel apart from these as raw doubles, and the answer comes back in
    // the same form.
    std::vector<std::string> args = {std::to_string(kRate)};
    args.insert(args.end(), effect.begin(), effect.end());
    kt::Bytes out;
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. A
    // short or empty answer is stopped later by the size checks in ExpectLikeSox.
    EXPECT_TRUE(kt::RunPythonReference("app/mp/tests/ui/dsp/sox_filter_response.py", "sox",
                                       kt::AsBytes(freqs), args, out));
    return kt::AsVector<double>(out);
}

// The engine's response of one band at the frequencies, in dB.
std::vector<double> EngineResponse(const SEQBand& band, const std::vector<double>& freqs) {
    // The engine works on floats, so the frequencies are narrowed here. The array structs below
    // only point into these two vectors, which is why values has its full size before the call and
    // both must outlive it.
    std::vector<float> in(freqs.begin(), freqs.end()), values(freqs.size());
    sfx::SFloatArray out = {values.data(), static_cast<uint32_t>(values.size())};
    const sfx::SFloatArray at = {in.data(), static_cast<uint32_t>(in.size())};
    const sfx::SFilterResponseRequest request = {0, &band, 0};
    ui::FilterResponseFn entry = ui::GetFilterResponseEntry();
    EXPECT_NE(nullptr, entry);
    // A return other than 0 counts as failure. The empty vector then differs in size from the
    // frequencies, so the caller fails on the size and never indexes it.
    if (entry == nullptr || entry(&out, &request, kRate, &at, 0) != 0) return {};
    return {values.begin(), values.end()};
}

// A standalone owner that counts what it hears.
struct SCountingHandler final : public ui::IDSPFilterStandaloneEventHandler {
    // The counts live outside the handler, in the test's own frame, so they can still be read
    // after the dialog has closed, whatever has become of the handler. The record last keeps its
    // default until one of the calls that carry a band arrives; an attach leaves it alone.
    struct SHeard {
        int attach = 0, done = 0, undo = 0, revert = 0, change = 0;
        SEQBand last{};
    };
    explicit SCountingHandler(SHeard* heard) : heard(heard) {}
    void OnAttach(SEQBand**) override { ++heard->attach; }
    void OnDone(SEQBand** b) override { ++heard->done, heard->last = **b; }
    void OnUndo(SEQBand** b) override { ++heard->undo, heard->last = **b; }
    void OnRevert(SEQBand** b) override { ++heard->revert, heard->last = **b; }
    void OnChange(SEQBand** b) override { ++heard->change, heard->last = **b; }
    SHeard* heard;
};

// Holds what a dialog needs to run: the engine, the player, the registered dialogs and one preset.
// The helpers call the dialogs' static handlers directly instead of sending input, and run the
// host's frames themselves, so a test decides exactly when deferred work happens.
class FilterSetupDialogTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        // Zero is success. A fatal failure here skips the test body but not TearDown, which then
        // meets a null player_; deleting that does nothing.
        ASSERT_EQ(engine_.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        player_ = new CPlayer();
        dspdialogs::RegisterDialogs();
        ui::ColorPickerDialog::Register(true);
    }
    void TearDown() override {
        // The frames come first, while the dialogs are still registered and the player exists, so
        // that closing work left for a later frame still finds both. The rest is taken down in an
        // order that leaves the player and the engine until after the host.
        for (int i = 0; i < 3; ++i) host_->Frame();
        ui::ColorPickerDialog::Register(false);
        dspdialogs::UnregisterDialogs();
        DeleteHost();
        // The pointer is null here for tests that made no preset, and for the one that releases
        // its presets itself and clears the pointer.
        ReleaseEqPresetRef(preset_);
        delete player_;
        engine_.Shutdown();
        DialogScreenTest::TearDown();
    }
    // A preset of `count` peaking bands at 1 kHz, 0 dB, Q 0.7071, made current.
    SEQPreset* MakePreset(int32_t count) {
        auto* p = new SEQPreset();
        p->id = 7;
        p->SetBandCount(count);
        // SEQBand is filled in the order kind, frequency, form, width value, gain. Kind 11 is the
        // peaking band, and form 0 means that the width value is a Q.
        for (int32_t i = 0; i < count; ++i)
            p->SetBand(kEqCommonSet, static_cast<uint32_t>(i),
                       SEQBand{11, 1000.0f, 0, 0.70710677f, 0.0f});
        // The fixture keeps this reference and TearDown releases it; the pointer returned is only
        // borrowed. A second call would overwrite the reference, so a test that needs another
        // preset must release the first one before it.
        preset_ = MakeEqPresetRef(p);
        player_->SelectEqPreset(preset_, false);
        return p;
    }
    Dialog* OpenBand(int32_t band, uint8_t read_only = 0) {
        // Null comes back both when Show opens nothing and when the window is of another class,
        // since dynamic_cast passes null through. The frame in between lets the new dialog run
        // once before a test touches it.
        IDialogWindow* d = DSPFilterSetupDialog::Show(1, preset_, -1, band, nullptr, read_only);
        host_->Frame();
        return dynamic_cast<Dialog*>(d);
    }
    // A tap on one of the parameter buttons.
    static void Press(Dialog* d, int32_t param) {
        // An index outside the list throws from at(). The ASSERT below leaves only this helper, so
        // the test itself carries on after it.
        ovix::gfx::IGUIButton* b = d->ParamButtons().at(static_cast<size_t>(param));
        ASSERT_NE(nullptr, b);
        b->SetValue(1, 0);
        Dialog::OnParamButton(1, b);
    }
    // `typed` through the value label's editor.
    static void Type(Dialog* d, const char16_t* typed) {
        ovix::gfx::IGUITextLabel* label = d->ValueLabel();
        ASSERT_NE(nullptr, label);
        // The editor's record may hang on the label's parent or on the label itself. The parent is
        // tried first; if its user data is of another type the cast gives null and the label is
        // asked.
        ovix::gfx::IObject* target = label->parent != nullptr ? label->parent : label;
        auto* ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(target->GetUserData());
        if (ud == nullptr) ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(label->GetUserData());
        ASSERT_NE(nullptr, ud);
        OnLabelEdited(typed, ud);
    }
    void Done(IDialogWindow* d) {
        // The handler does its work within this call, and the two frames after it let the window
        // go. Callers treat d as gone from here on; a parent dialog beneath it stays usable.
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    void Cancel(IDialogWindow* d) {
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    // Reads the preset and not the dialog's working copy, so it shows what has really been
    // applied. It is a live reference: a later edit changes what it refers to.
    const SEQBand& Band0() const { return preset_->object->GetBand(kEqCommonSet, 0); }
    // The engine's band against sox's effect, 20 Hz to 20 kHz.
    void ExpectLikeSox(const SEQBand& band, const std::vector<std::string>& effect, double tol) {
        const std::vector<double> freqs = AudioBand();
        const std::vector<double> ours = EngineResponse(band, freqs);
        const std::vector<double> sox = SoxResponse(effect, freqs);
        // Both sizes are checked before the loop, because a response that failed is an empty
        // vector and would be read out of bounds.
        ASSERT_EQ(freqs.size(), ours.size());
        ASSERT_EQ(freqs.size(), sox.size());
        // Only the largest difference is judged, and its frequency is kept for the message. One
        // bad point out of 181 is therefore enough to fail, where an average could hide it.
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < freqs.size(); ++i)
            if (std::fabs(ours[i] - sox[i]) > worst) worst = std::fabs(ours[i] - sox[i]), at = i;
        EXPECT_LE(worst, tol) << "at " << freqs[at] << " Hz: " << ours[at] << " against " << sox[at]
                              << " (sox " << effect[0] << ")";
    }

    CPlayer* player_ = nullptr;
    SEQPresetRef* preset_ = nullptr;
    sfx::mini::System engine_;
};

TEST_F(FilterSetupDialogTest, ATypedQOnAPeakingBandIsSoxsEqualizer) {
    MakePreset(3);
    // The band edited is not the first, so a write to the wrong slot would show in band 0, which
    // is checked at the end.
    Dialog* d = OpenBand(1);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(Dialog::kParamGain, d->Data()->selected) << "the gain is selected first";
    Type(d, u"6");
    // The value label edits whichever parameter is selected. Without this press 1.41 would be
    // typed into the gain and replace the 6 dB just entered.
    Press(d, Dialog::kParamWidth);
    Type(d, u"1.41");
    EXPECT_EQ("1.410", ShownText(d->ValueLabel()));
    // No frame has run since the typing, so these values can only have come from the edit itself.
    // Moves of the slider or the grip differ: they wait for the next frame.
    const SEQBand& b = preset_->object->GetBand(kEqCommonSet, 1);
    EXPECT_FLOAT_EQ(1.41f, b.value) << "a typed value is applied at once";
    EXPECT_FLOAT_EQ(6.0f, b.gain);
    Done(d);
    EXPECT_EQ(nullptr, FindOpenDialog(Dialog::kWindowId));
    EXPECT_NE(0u, player_->DirtyAreas() & (1u << settings::kAreaEqPresetFile));
    ExpectLikeSox(preset_->object->GetBand(kEqCommonSet, 1), {"equalizer", "1000", "1.41q", "6"},
                  0.1);
    // The other bands are untouched.
    EXPECT_FLOAT_EQ(0.0f, preset_->object->GetBand(kEqCommonSet, 0).gain);
}

TEST_F(FilterSetupDialogTest, KindsChosenInTheAdvancedDialogAreSoxsFilters) {
    // In the sox arguments, -2 asks for the two-pole filter, the suffix q marks a width as a Q and
    // s marks it as a slope. "%S" is filled in later with the slope the dialog worked out. For sox
    // a slope of 1 is the same shelf as a Q of 0.7071 at any gain, so both shelf cases describe
    // one curve.
    struct Case {
        int32_t kind;
        uint32_t widthKind;  // chosen after the kind
        float gain;
        std::vector<std::string> sox;
        double tolerance;
    } cases[] = {
        // A low shelf in Q, then the same shelf with its width converted to a
        // slope: both are sox's bass of that width.
        {12, 0, 6.0f, {"bass", "6", "1000", "0.70710677q"}, 0.1},
        {12, 2, 6.0f, {"bass", "6", "1000", "%S"}, 0.1},
        {1, 0, 0.0f, {"lowpass", "-2", "1000", "0.70710677q"}, 0.1},
        {4, 0, 0.0f, {"highpass", "-2", "1000", "0.70710677q"}, 0.1},
    };
    for (const Case& c : cases) {
        MakePreset(1);
        // Each case starts from the peaking kind, which none of them expects at the end, so a
        // choice that was not taken over cannot pass unnoticed.
        preset_->object->SetBand(kEqCommonSet, 0, SEQBand{11, 1000.0f, 0, 0.70710677f, c.gain});
        Dialog* d = OpenBand(0);
        ASSERT_NE(nullptr, d);
        IDialogWindow* child = d->OpenSettings();
        ASSERT_NE(nullptr, child);
        host_->Frame();
        auto* advanced = dynamic_cast<CDSPFilterAdvancedSetupDialog*>(child);
        ASSERT_NE(nullptr, advanced);
        ui::IListSelectDialog* kinds = advanced->OpenKindChooser();
        ASSERT_NE(nullptr, kinds);
        host_->Frame();
        // The choice takes effect through the listener. Cancelling the chooser afterwards only
        // closes it; the kind checked below must survive that.
        kinds->Listener()->OnIdSelected(kinds, c.kind);
        IDialogWindow::OnCancelButton(0, kinds->GetClientLayer());
        host_->Frame();
        EXPECT_EQ(static_cast<uint32_t>(c.kind), advanced->Data()->band.kind);
        // With 0 no chooser is opened, and the check after Done then expects the form to be 0
        // still, which means that changing the kind has not changed the form.
        if (c.widthKind != 0) {
            ui::IListSelectDialog* forms = advanced->OpenWidthKindChooser();
            ASSERT_NE(nullptr, forms);
            host_->Frame();
            forms->Listener()->OnIdSelected(forms, c.widthKind);
            IDialogWindow::OnCancelButton(0, forms->GetClientLayer());
            host_->Frame();
        }
        Done(advanced);
        // The parent is still open and its own Done has not run, so the band reached the preset
        // through the child's Done alone.
        const SEQBand applied = Band0();
        EXPECT_EQ(static_cast<uint32_t>(c.kind), applied.kind) << "Done applies the band";
        EXPECT_EQ(c.widthKind, applied.form);
        std::vector<std::string> effect = c.sox;
        for (std::string& arg : effect)
            if (arg == "%S") arg = std::to_string(applied.value) + "s";
        ExpectLikeSox(applied, effect, c.tolerance);
        EXPECT_NE(std::string::npos, util::ToUtf8(d->TitleShown()).find(": "));
        Done(d);
        // The next round's MakePreset would overwrite this pointer, so it is released here. It is
        // also cleared, or TearDown would release the last preset a second time.
        ReleaseEqPresetRef(preset_);
        preset_ = nullptr;
    }
}

TEST_F(FilterSetupDialogTest, CancellingTheAdvancedDialogKeepsTheBand) {
    MakePreset(1);
    Dialog* d = OpenBand(0);
    ASSERT_NE(nullptr, d);
    IDialogWindow* child = d->OpenSettings();
    ASSERT_NE(nullptr, child);
    host_->Frame();
    auto* advanced = dynamic_cast<CDSPFilterAdvancedSetupDialog*>(child);
    ui::IListSelectDialog* kinds = advanced->OpenKindChooser();
    ASSERT_NE(nullptr, kinds);
    host_->Frame();
    kinds->Listener()->OnIdSelected(kinds, 1);
    IDialogWindow::OnCancelButton(0, kinds->GetClientLayer());
    host_->Frame();
    Cancel(advanced);
    // Both copies are checked: the parent's working band and the preset behind it. The kind chosen
    // was held only in the child's own data and went with it.
    EXPECT_EQ(11u, d->Data()->band.kind);
    EXPECT_EQ(11u, Band0().kind);
    Cancel(d);
}

TEST_F(FilterSetupDialogTest, TheSoundFilterHearsEveryEditOncePerFrame) {
    player_->MutableDspOptions().soundFilter = {9, 20000.0f, 1, 1.0f, 0.0f};
    // A copy and not a reference, because the dialog writes its edits into the player's record
    // while it is open.
    const SFilterRecord before = player_->DspOptions().soundFilter;
    auto* d = dynamic_cast<Dialog*>(DSPFilterSetupDialog::ShowRecordFilter());
    ASSERT_NE(nullptr, d);
    host_->Frame();
    EXPECT_EQ(9u, d->Data()->band.kind) << "the player's sound filter, as it is";
    EXPECT_EQ(-17.0f, d->Data()->ranges[1][0]);
    EXPECT_EQ(1.0f, d->Data()->ranges[1][1]);
    // A drag: three moves, then the frame applies once.
    d->SetSliderPosition(1000);
    d->SetSliderPosition(2000);
    // Each move replaces the one before it, so the frame should apply only this last position,
    // 5000 Hz at -3 dB.
    d->MoveGrip(5000.0f, -3.0f);
    EXPECT_EQ(before.gain, player_->DspOptions().soundFilter.gain)
        << "nothing applied before the tick";
    host_->Frame();
    EXPECT_EQ(5000.0f, player_->DspOptions().soundFilter.frequency);
    EXPECT_EQ(-3.0f, player_->DspOptions().soundFilter.gain);
    // The frame must also take the pending bit down; left set, it would bring the same apply again
    // on the next frame.
    EXPECT_EQ(0u, d->PendingWork() & Dialog::kApply);
    // Clears whatever areas are marked so far, so that the check after Cancel speaks for Cancel
    // alone.
    player_->TakeDirtyAreas();
    // Cancel: the filter it opened with, heard at once, the settings unmarked.
    Cancel(d);
    EXPECT_EQ(before.frequency, player_->DspOptions().soundFilter.frequency);
    EXPECT_EQ(before.gain, player_->DspOptions().soundFilter.gain);
    EXPECT_EQ(0u, player_->DirtyAreas() & (1u << settings::kAreaGain));

    d = dynamic_cast<Dialog*>(DSPFilterSetupDialog::ShowRecordFilter());
    ASSERT_NE(nullptr, d);
    host_->Frame();
    // Undo: the owner's default, a low-pass at 11025 Hz.
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(1u, player_->DspOptions().soundFilter.kind);
    EXPECT_EQ(11025.0f, player_->DspOptions().soundFilter.frequency);
    Done(d);
    EXPECT_NE(0u, player_->DirtyAreas() & (1u << settings::kAreaGain));
    EXPECT_EQ(1u, player_->DspOptions().soundFilter.kind) << "Done keeps it";
}

TEST_F(FilterSetupDialogTest, OneApplyPerFrameForAStandaloneOwner) {
    SCountingHandler::SHeard heard;
    SEQBand target{4, 100.0f, 0, 0.70710677f, 0.0f};
    auto* request = new ui::SDSPFilterStandaloneParams();
    // The test deletes neither the request nor the handler after handing them to the dialog. The
    // records heard and target are on its stack and have to outlive the dialog, which writes to
    // both.
    request->handler = new SCountingHandler(&heard);
    request->settings = &target;
    request->type = 4, request->frequency = 100.0f, request->q = 0.70710677f;
    request->rate = kRate;
    for (uint8_t& f : request->flags) f = 1;
    request->gainMin = -17, request->gainMax = 1;
    auto* d = dynamic_cast<Dialog*>(DSPFilterSetupDialog::Show(0, nullptr, -1, 0, request, 0));
    ASSERT_NE(nullptr, d);
    host_->Frame();
    EXPECT_EQ(1, heard.attach);
    for (int frame = 0; frame < 4; ++frame) {
        // The frame number is added so that each frame ends on a new frequency: 300, 301, 302,
        // then 303 Hz. An apply skipped because nothing had changed could not be mistaken for a
        // correct count, and the 303 expected after Done is the very last move, 100 + 50 * 4 + 3.
        for (int move = 0; move < 5; ++move) d->MoveGrip(100.0f + 50 * move + frame, -1.0f);
        host_->Frame();
    }
    EXPECT_EQ(4, heard.change) << "twenty moves over four frames";
    EXPECT_EQ(0, heard.done);
    EXPECT_EQ(100.0f, target.frequency) << "the owner's record only at Done";
    Done(d);
    EXPECT_EQ(1, heard.done);
    EXPECT_EQ(303.0f, target.frequency);
    EXPECT_EQ(0, heard.revert) << "done, then closed: nothing put back";
}

TEST_F(FilterSetupDialogTest, BadTypedValuesLeaveFiniteValues) {
    MakePreset(2);
    Dialog* d = OpenBand(0);
    ASSERT_NE(nullptr, d);
    // These cover the words for not-a-number and infinity, numbers too large for a float (its
    // limit is about 3.4e38), a negative zero, and text without a number.
    const char16_t* typed[] = {u"nan", u"inf", u"-inf", u"1e40", u"-1e40", u"-0", u"", u"abc"};
    for (int32_t param : {Dialog::kParamFrequency, Dialog::kParamGain, Dialog::kParamWidth}) {
        Press(d, param);
        for (const char16_t* t : typed) {
            Type(d, t);
            // The frame is run as well, so that a value left for a deferred apply is caught along
            // with one written at once.
            host_->Frame();
            const SEQBand& b = Band0();
            EXPECT_TRUE(std::isfinite(b.frequency) && std::isfinite(b.gain) &&
                        std::isfinite(b.value))
                << param << " " << util::ToUtf8(util::WideFromUtf8(""));
            EXPECT_GT(b.frequency, 0.0f) << "a frequency at or below 0 becomes 1 Hz";
            EXPECT_GE(b.value, 0.0f);
        }
    }
    // The frequency typed as 0 or below is 1 Hz; above the top it stays.
    Press(d, Dialog::kParamFrequency);
    Type(d, u"0");
    EXPECT_EQ(1.0f, Band0().frequency);
    Type(d, u"-250");
    EXPECT_EQ(1.0f, Band0().frequency);
    // A typed frequency is kept as it is, while the slider has a top of its own: half the rate
    // less 1 Hz, as the crossover test shows.
    Type(d, u"30000");
    EXPECT_EQ(30000.0f, Band0().frequency);
    Cancel(d);
    EXPECT_EQ(1000.0f, Band0().frequency) << "Cancel puts the band back";
}

TEST_F(FilterSetupDialogTest, BandsThePresetCannotHoldOpenNothing) {
    MakePreset(60);
    preset_->object->SetBand(kEqCommonSet, 2, SEQBand{200, 500.0f, 7, 2.0f, 3.0f});
    Dialog* odd = OpenBand(2);
    ASSERT_NE(nullptr, odd) << "a band of kind 200 opens";
    EXPECT_EQ(3.0f, odd->Data()->band.gain);
    Cancel(odd);
    // The slots of this preset run from 0 to 59. Band 70 lies past them and must leave no window
    // behind, while 59, opened below, is the last one that is valid.
    EXPECT_EQ(nullptr, OpenBand(70)) << "band 70 of a preset of 60 slots";
    EXPECT_EQ(nullptr, FindOpenDialog(Dialog::kWindowId));
    Dialog* last = OpenBand(59);
    ASSERT_NE(nullptr, last);
    Cancel(last);
}

TEST_F(FilterSetupDialogTest, WithoutAnyPresetNothingOpens) {
    // Makes sure that there is no current preset the dialog could use in place of the missing one.
    // The standalone tests also pass a null preset, but they supply a request.
    ASSERT_EQ(nullptr, player_->DspOptions().currentEqPreset);
    EXPECT_EQ(nullptr, DSPFilterSetupDialog::Show(1, nullptr, -1, 0, nullptr, 0));
    EXPECT_EQ(nullptr, FindOpenDialog(Dialog::kWindowId));
}

TEST_F(FilterSetupDialogTest, AReadOnlyBandOnlyShows) {
    MakePreset(1);
    // OpenBand passes 0 for read_only, so it is this lock that makes the dialog read-only. It has
    // to be set before the dialog opens.
    preset_->object->lock = SEQPreset::kLockBands;
    Dialog* d = OpenBand(0);
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->Data()->readOnly);
    EXPECT_EQ(0, d->ParamSlider()->enabled) << "the slider is disabled";
    // This goes straight to the dialog, past the disabled slider, so the dialog itself has to
    // refuse the move. The frame after it gives a wrongly queued apply its chance to show.
    d->MoveGrip(3000.0f, 5.0f);
    host_->Frame();
    EXPECT_EQ(1000.0f, Band0().frequency) << "a read-only band is never written";
    Cancel(d);
    EXPECT_EQ(1000.0f, Band0().frequency);
    EXPECT_EQ(0.0f, Band0().gain);
}

TEST_F(FilterSetupDialogTest, ACrossoverSpeakerAt800x480) {
    SetTestScreen(800, 480);
    SCountingHandler::SHeard heard;
    SEQBand target{0, 0.0f, 3, 0.0f, 0.0f};
    auto* request = new ui::SDSPFilterStandaloneParams();
    request->handler = new SCountingHandler(&heard);
    request->settings = &target;
    request->type2 = 3;
    request->rate = 48000;
    for (uint8_t& f : request->flags) f = 1;
    request->gainMin = -3, request->gainMax = 3;
    auto* d = dynamic_cast<Dialog*>(DSPFilterSetupDialog::Show(0, nullptr, -1, 0, request, 0));
    ASSERT_NE(nullptr, d);
    host_->Frame();
    // The plot reaches one step beyond the gain limits on either side: -3 to 3 in the request
    // becomes -4 to 4 here.
    EXPECT_EQ(-4, d->GainBounds().lower);
    EXPECT_EQ(4, d->GainBounds().upper);
    EXPECT_NE(nullptr, d->Grid());
    EXPECT_EQ(u"LBL__FILTER: -/-",
              std::u16string(reinterpret_cast<const char16_t*>(d->TitleShown().c_str()),
                             d->TitleShown().length()));
    Press(d, Dialog::kParamFrequency);
    // Position 10000 is the slider's top end, which for a rate of 48000 stands for 48000 / 2 - 1 =
    // 23999 Hz.
    d->SetSliderPosition(10000);
    host_->Frame();
    EXPECT_EQ(23999.0f, heard.last.frequency) << "half the rate less 1";
    Cancel(d);
    EXPECT_EQ(1, heard.revert);
    EXPECT_EQ(0.0f, heard.last.frequency) << "reverted to the band it opened with";
}

TEST_F(FilterSetupDialogTest, AParentClosedUnderItsChild) {
    MakePreset(1);
    Dialog* d = OpenBand(0);
    ASSERT_NE(nullptr, d);
    IDialogWindow* child = d->OpenSettings();
    ASSERT_NE(nullptr, child);
    host_->Frame();
    auto* advanced = dynamic_cast<CDSPFilterAdvancedSetupDialog*>(child);
    // Changes the child's own copy to a kind the preset does not have, so that a write by the
    // orphaned child would show as something other than 11.
    advanced->Data()->band.kind = 13;
    d->Close(true);
    host_->Frame();
    // The child may have closed together with its parent, and its pointer may then be stale. That
    // is why it is looked up by window id before it is used again; either outcome is accepted.
    EXPECT_EQ(nullptr, FindFilterSetupDialog());
    // The child's Done finds no parent: nothing is written.
    if (FindOpenDialog(CDSPFilterAdvancedSetupDialog::kWindowId) != nullptr) Done(advanced);
    host_->Frame();
    EXPECT_EQ(11u, Band0().kind);
    EXPECT_EQ(nullptr, FindOpenDialog(CDSPFilterAdvancedSetupDialog::kWindowId));
}

TEST_F(FilterSetupDialogTest, DoublePressAndZoom) {
    MakePreset(1);
    // The width, 3 octaves, and the gain, 5 dB, both differ from their neutral values, so each
    // reset can be seen. Form 1 makes the width a bandwidth.
    preset_->object->SetBand(kEqCommonSet, 0, SEQBand{11, 1000.0f, 1, 3.0f, 5.0f});
    Dialog* d = OpenBand(0);
    ASSERT_NE(nullptr, d);
    // A double press resets the parameter that is selected. No button has been pressed yet, so
    // this one falls on the gain, the selection a dialog opens with.
    Dialog::OnParamMultiPress(2, d->ParamSlider());
    EXPECT_EQ(0.0f, d->Data()->band.gain);
    Press(d, Dialog::kParamWidth);
    Dialog::OnParamMultiPress(2, d->ParamSlider());
    EXPECT_EQ(1.0f, d->Data()->band.value) << "a bandwidth's neutral width is an octave";
    Press(d, Dialog::kParamFrequency);
    Dialog::OnParamMultiPress(2, d->ParamSlider());
    EXPECT_EQ(1000.0f, d->Data()->band.frequency) << "the frequency stays";
    host_->Frame();
    EXPECT_EQ(0.0f, Band0().gain);
    // The scale of 1000 Hz is kept as a plot rate of 2000, twice the highest frequency shown. The
    // slider's top follows the same rule as at full width: 2000 / 2 - 1 = 999 Hz.
    Dialog::OnScaleSlider(1000, d->ScaleSlider());
    host_->Frame();
    EXPECT_EQ(2000u, d->Data()->plotRate);
    d->SetSliderPosition(10000);
    host_->Frame();
    EXPECT_EQ(999.0f, Band0().frequency) << "zoomed to 1000 Hz: the top is 999 Hz";
    Cancel(d);
}

// The plot's grip: the button whose record is the grip's context.
ovix::gfx::IGUIButton* GripIn(ovix::gfx::IRenderable* item) {
    // Searches depth first and returns the first match. Null is a valid argument and gives null,
    // so the caller need not check the grid before passing it.
    if (item == nullptr) return nullptr;
    auto* button = dynamic_cast<ovix::gfx::IGUIButton*>(item);
    if (button != nullptr && dynamic_cast<ui::CPlotGridGripContext*>(button->GetUserData()))
        return button;
    auto* group = dynamic_cast<ovix::gfx::IRenderableGroup*>(item);
    if (group == nullptr) return nullptr;
    // The group itself keeps the place of First, Next and Current. The children are therefore
    // listed before the search goes down into them, so nothing done there can disturb the walk.
    std::vector<ovix::gfx::IRenderable*> children;
    for (uint32_t more = group->First(); more != 0; more = group->Next())
        children.push_back(group->Current());
    for (ovix::gfx::IRenderable* child : children)
        if (ovix::gfx::IGUIButton* found = GripIn(child)) return found;
    return nullptr;
}

// The grip or the value label held while the plot goes: the dialog closes
// under the finger (Escape), or the interface is rebuilt (a theme, language
// or size change builds the dialog anew). The press keeps the old grip with
// the GUI manager; its moves after that must reach neither the dialog that
// went nor the grid's freed lines, and move no band. The value label's
// record forgets the closed dialog and its variable the same way.
TEST_F(FilterSetupDialogTest, AGripHeldAsItsPlotGoesMovesNothing) {
    MakePreset(1);
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "the dialog closed" : "the dialog built anew");
        Dialog* d = OpenBand(0);
        ASSERT_NE(nullptr, d);
        ovix::gfx::IGUIButton* grip = GripIn(d->Grid());
        ASSERT_NE(nullptr, grip);
        // Stands in for the finger's hold on the button: the reference keeps the old grip, and the
        // context read through it, alive after the plot has gone. It is given back at the end of
        // the round.
        grip->AddRef();
        auto* context = dynamic_cast<ui::CPlotGridGripContext*>(grip->GetUserData());
        ASSERT_NE(nullptr, context);
        ASSERT_NE(nullptr, context->user) << "a shown grip tells its dialog";
        ovix::gfx::IGUITextLabel* label = d->ValueLabel();
        ASSERT_NE(nullptr, label);
        ovix::gfx::IObject* field = label->parent != nullptr ? label->parent : label;
        field->AddRef();
        if (close) {
            d->Close(true);
        } else {
            // Rebuilding keeps the same dialog but replaces its plot, so d stays valid while the
            // grip held here belongs to the old plot and must be cut off just as when the dialog
            // closes.
            ASSERT_TRUE(d->Build());
        }
        host_->Frame();
        EXPECT_EQ(nullptr, context->user);
        EXPECT_EQ(nullptr, context->listener);
        EXPECT_EQ(nullptr, context->crossHair) << "the grid's lines went with it";
        // The drag is tried only once the links are seen to be cleared. With one still set it
        // could reach freed objects and crash the run, where the checks above already report the
        // failure.
        if (context->user == nullptr && context->crossHair == nullptr) context->Drag(40, 10);
        host_->Frame();
        EXPECT_EQ(1000.0f, Band0().frequency) << "a grip that went moves no band";
        EXPECT_EQ(0.0f, Band0().gain);
        if (close) {
            // The record is reached through the field held since before the close, which is why
            // that reference is released only after these checks.
            auto* ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(field->GetUserData());
            ASSERT_NE(nullptr, ud);
            EXPECT_EQ(nullptr, ud->dialog);
            EXPECT_EQ(nullptr, ud->variable()) << "the variable may have gone with the dialog";
        } else {
            EXPECT_EQ(1000.0f, d->Data()->band.frequency);
            Cancel(d);
        }
        field->Release();
        grip->Release();
    }
}

}  // namespace
}  // namespace ovix::mp
