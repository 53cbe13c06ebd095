// The parametric equaliser's set-up, its layout child and the enlarged
// response plot on a real GUI manager with the list dialogs' test host and a
// player without an interface: the slider maps and value rules at the edge
// values their set-up states; a band slider edits the shown set and reaches
// the player once per frame however many moves the frame brings; Cancel puts
// the preset back (and only a real change marks the preset file), Done keeps
// it; texts that give no finite number leave every value box as it was; the
// layout's Done resizes the open dialog's preset (channel sets copied from the
// common set) and picks a channel the preset has; a band's button opens the
// filter set-up on that band of the preset being edited (not the player's
// current one): its typed gain and Q reach that preset, its Cancel puts the
// band back; the enlarged plot is a copy that outlives its source's rebuild
// and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/value_labels.h"
#include "ui/dsp/eq/eq_layout_dialog.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "ui/dsp/eq/response_plot_dialog.h"
#include "ui/dsp/filters/filter_setup_dialog.h"
#include "ui/widgets/controls/builders.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

constexpr uint32_t kEqFileBit = 1u << 3;

// A parametric preset of `bands` bands (the catalogue's layout), id 7.
SEQPresetRef* MakeTestPreset(int32_t bands) {
    auto* p = new SEQPreset();
    p->id = 7;
    p->name = "test";
    SEqBandBlock block;
    GetParametricTemplate(bands, block);
    p->WriteBandBlock(block);
    p->SetBandCount(bands);
    return MakeEqPresetRef(p);
}

class EqDialogsTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        savedRanges_ = g_eqRanges;
        // The plots' grid takes its font from the player's device.
        util::SetPlayerDevice(host_->device);
        player_ = new CPlayer();
        CEqSetupDialog::RegisterClass(true);
        CEqLayoutDialog::RegisterClass(true);
        CResponsePlotDialog::RegisterClass(true);
        CDSPFilterSetupDialog::Register(true);
        preset_ = MakeTestPreset(10);
        ASSERT_TRUE(player_->SetCurrentEqPreset(preset_, false));
    }
    void TearDown() override {
        host_->Frame();
        CEqSetupDialog::RegisterClass(false);
        CEqLayoutDialog::RegisterClass(false);
        CResponsePlotDialog::RegisterClass(false);
        CDSPFilterSetupDialog::Register(false);
        util::SetPlayerDevice(nullptr);
        DeleteHost();
        delete player_;
        ReleaseEqPresetRef(preset_);
        g_eqRanges = savedRanges_;
        DialogScreenTest::TearDown();
    }
    SEQPreset& Preset() { return *preset_->object; }
    CEqSetupDialog* OpenSetup() {
        auto* d = dynamic_cast<CEqSetupDialog*>(EQSetupDialog::Show(nullptr, 0, 0));
        EXPECT_NE(nullptr, d);
        return d;
    }
    // One tick of the dialog's window, as a frame delivers it.
    static void Tick(IDialogWindow* d) {
        ovix::gfx::SGUIWindowEvent e = {};
        e.window = d->GetWindow();
        e.type = 1;
        d->OnWindowEvent(&e);
    }

    CPlayer* player_ = nullptr;
    SEQPresetRef* preset_ = nullptr;

private:
    SEqRanges savedRanges_{};
};

TEST(EqDialogMaps, SlidersAndSpansAtTheirStatedValues) {
    using D = CEqSetupDialog;
    EXPECT_FLOAT_EQ(0.0f, D::PreampFromPos(5000));
    EXPECT_FLOAT_EQ(-30.0f, D::PreampFromPos(0));
    EXPECT_FLOAT_EQ(30.0f, D::PreampFromPos(10000));
    EXPECT_EQ(5000, D::PreampPos(0.0f));
    EXPECT_EQ(10000, D::PreampPos(45.0f)) << "a typed 45 dB shows at the slider's end";
    EXPECT_FLOAT_EQ(0.0f, D::GainFromPos(5000, -12, 12));
    EXPECT_EQ(5000, D::GainPos(0.0f, -12, 12));
    EXPECT_EQ(0, D::GainPos(NAN, -12, 12));
    struct Span {
        float lo, hi;
        bool correction;
        int32_t want[2];
    } spans[] = {{-12, 12, false, {-12, 12}},
                 {-11, 11, false, {-12, 12}},
                 {-5, 5, false, {-6, 6}},
                 {-3, 3, true, {-12, 12}}};
    for (const Span& s : spans) {
        int32_t out[2];
        D::PlotSpan(s.lo, s.hi, s.correction, out);
        EXPECT_EQ(s.want[0], out[0]) << s.lo;
        EXPECT_EQ(s.want[1], out[1]) << s.hi;
    }

    using L = CEqLayoutDialog;
    EXPECT_EQ(4, L::BandsFromPos(0));
    EXPECT_EQ(60, L::BandsFromPos(10000));
    EXPECT_EQ(0, L::ChannelsFromPos(0));
    EXPECT_EQ(8, L::ChannelsFromPos(10000));
    EXPECT_EQ(30, L::PlotMinFromPos(10000));
    EXPECT_EQ(18, L::GainRangeFromPos(10000));
    EXPECT_FLOAT_EQ(30.0f, L::QMaxFromPos(10000));
    EXPECT_EQ(10000, L::GainRangePos(40)) << "a typed 40 sits at the slider's end";
    struct Clamped {
        int32_t bands, gain;
        float step, q;
        int32_t wantBands, wantGain;
        float wantStep, wantQ;
    } rules[] = {{100, 40, 0.125f, 1.0f, 60, 40, 0.13f, 2.0f},
                 {2, 0, 0.123f, 31.0f, 4, 1, 0.12f, 31.0f},
                 {10, 12, 1.7f, NAN, 10, 12, 1.0f, 2.0f}};
    for (const Clamped& c : rules) {
        L::SFields f;
        f.bands = c.bands, f.gainRange = c.gain, f.sliderStep = c.step, f.qMax = c.q;
        L::Clamp(f, true);
        EXPECT_EQ(c.wantBands, f.bands);
        EXPECT_EQ(c.wantGain, f.gainRange);
        EXPECT_FLOAT_EQ(c.wantStep, f.sliderStep);
        EXPECT_FLOAT_EQ(c.wantQ, f.qMax);
    }
}

TEST_F(EqDialogsTest, ADragAppliesOncePerFrameAndCancelPutsThePresetBack) {
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(10u, d->BandRows().size());
    CEqSetupDialog::CWindowData* data = d->Data();
    ASSERT_NE(nullptr, data);
    const SEQPreset before = Preset();
    const uint32_t applies = data->liveApplies;
    // Five moves in one frame: the preset follows each, the player once.
    for (int32_t p : {5100, 5200, 5300, 6000, 7500})
        CEqSetupDialog::OnBandSlider(p, d->BandRows()[2].slider);
    EXPECT_EQ(applies, data->liveApplies);
    Tick(d);
    EXPECT_EQ(applies + 1, data->liveApplies);
    Tick(d);
    EXPECT_EQ(applies + 1, data->liveApplies) << "a frame without a move applies nothing";
    EXPECT_FLOAT_EQ(6.0f, Preset().GetBand(kEqCommonSet, 2).gain);
    EXPECT_EQ(preset_, player_->DspOptions().currentEqPreset)
        << "the edited preset is the one in use";
    player_->TakeDirtyAreas();
    Cancel(d);
    EXPECT_TRUE(Preset() == before) << "Cancel restores the preset";
    EXPECT_NE(0u, player_->DirtyAreas() & kEqFileBit);
}

TEST_F(EqDialogsTest, DoneKeepsTheEditsAndMarksTheFileOnlyForAChange) {
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    player_->TakeDirtyAreas();
    Done(d);
    EXPECT_EQ(0u, player_->DirtyAreas() & kEqFileBit) << "nothing changed";
    d = OpenSetup();
    ASSERT_NE(nullptr, d);
    CEqSetupDialog::OnBandSlider(7500, d->BandRows()[0].slider);
    CEqSetupDialog::OnPreampSlider(4000, d->PreampRow().slider);
    Done(d);
    EXPECT_FLOAT_EQ(6.0f, Preset().GetBand(kEqCommonSet, 0).gain);
    EXPECT_FLOAT_EQ(-6.0f, Preset().preamp);
    EXPECT_NE(0u, player_->DirtyAreas() & kEqFileBit);
}

TEST_F(EqDialogsTest, TextsWithoutAFiniteNumberLeaveEveryValueBoxAsItWas) {
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    TypeInto(d->PreampRow().valueLabel, u"-6");
    EXPECT_FLOAT_EQ(-6.0f, Preset().preamp);
    EXPECT_EQ("-6.00", ShownText(d->PreampRow().valueLabel));
    for (const char16_t* bad : {u"nan", u"inf", u"-inf", u"1e40", u"-1e40"}) {
        TypeInto(d->PreampRow().valueLabel, bad);
        EXPECT_FLOAT_EQ(-6.0f, Preset().preamp);
        EXPECT_EQ("-6.00", ShownText(d->PreampRow().valueLabel));
    }
    TypeInto(d->PreampRow().valueLabel, u"45");
    EXPECT_FLOAT_EQ(45.0f, Preset().preamp) << "a typed preamp is not limited";
    TypeInto(d->PreampRow().valueLabel, u"-0");
    EXPECT_EQ(0.0f, Preset().preamp);
    EXPECT_FALSE(std::signbit(Preset().preamp));
    TypeInto(d->PreampRow().valueLabel, u"");
    EXPECT_EQ(0.0f, Preset().preamp);

    auto* l = dynamic_cast<CEqLayoutDialog*>(CEqLayoutDialog::Show(nullptr));
    ASSERT_NE(nullptr, l);
    d->AttachChild(l);
    CEqLayoutDialog::SFields* f = l->Fields();
    ASSERT_NE(nullptr, f);
    using R = CEqLayoutDialog;
    for (const char16_t* bad : {u"nan", u"inf", u"1e40", u"-0", u""}) {
        for (R::ERow row :
             {R::kBands, R::kChannels, R::kPlotMin, R::kStep, R::kGainRange, R::kQMax})
            TypeInto(l->Row(row).valueLabel, bad);
        EXPECT_TRUE(f->bands >= 4 && f->bands <= 60);
        EXPECT_TRUE(f->channels >= 0 && f->channels <= 8);
        EXPECT_TRUE(f->plotMinimum >= 0 && f->plotMinimum <= 30);
        EXPECT_TRUE(std::isfinite(f->sliderStep) && f->sliderStep >= 0 && f->sliderStep <= 1);
        EXPECT_GE(f->gainRange, 1);
        EXPECT_TRUE(std::isfinite(f->qMax) && f->qMax >= 2.0f);
    }
    Cancel(l);
    Cancel(d);
}

// The gain range and the Q top are the player's, not a preset's: their rows
// come with the current preset only, whatever the shape of the screen.
TEST_F(EqDialogsTest, LayoutHoldsThePlayerWideRowsOnlyOverTheCurrentPreset) {
    SEQPresetRef* other = MakeTestPreset(10);
    other->object->id = 8;
    for (SEQPresetRef* requested : {static_cast<SEQPresetRef*>(nullptr), other}) {
        auto* l = dynamic_cast<CEqLayoutDialog*>(CEqLayoutDialog::Show(requested));
        ASSERT_NE(nullptr, l);
        const bool wide = requested == nullptr;
        EXPECT_EQ(wide, l->PlayerWide());
        EXPECT_NE(nullptr, l->Row(CEqLayoutDialog::kBands).slider);
        EXPECT_NE(nullptr, l->Row(CEqLayoutDialog::kStep).slider);
        EXPECT_EQ(wide, l->Row(CEqLayoutDialog::kGainRange).slider != nullptr) << wide;
        EXPECT_EQ(wide, l->Row(CEqLayoutDialog::kQMax).slider != nullptr) << wide;
        Cancel(l);
    }
    ReleaseEqPresetRef(other);
}

TEST_F(EqDialogsTest, LayoutDoneResizesTheOpenPresetAndPicksAChannelItHas) {
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    const SEQBand common3 = Preset().GetBand(kEqCommonSet, 3);
    player_->MutableDspOptions().eqChannel = 5;  // a set the preset will not have
    auto* l = dynamic_cast<CEqLayoutDialog*>(CEqLayoutDialog::Show(nullptr));
    ASSERT_NE(nullptr, l);
    d->AttachChild(l);
    EXPECT_EQ("10", ShownText(l->Row(CEqLayoutDialog::kBands).valueLabel));
    TypeInto(l->Row(CEqLayoutDialog::kChannels).valueLabel, u"2");
    EXPECT_EQ("2", ShownText(l->Row(CEqLayoutDialog::kChannels).valueLabel));
    Done(l);
    EXPECT_EQ(2u, Preset().ChannelSetCount());
    EXPECT_EQ(0, d->Data()->channel) << "the preset's first set, not the player's fifth";
    for (int32_t c : {0, 1}) {
        const SEQBand& b = Preset().GetBand(c, 3);
        EXPECT_EQ(common3.kind, b.kind);
        EXPECT_EQ(common3.frequency, b.frequency);
    }
    host_->Frame();  // the posted rebuild
    ASSERT_EQ(2u, d->ChannelButtons().size());
    // A band of the second set: the first set keeps its gain.
    d->ChannelButtons()[1]->SetValue(1, 0);
    CEqSetupDialog::OnChannelButton(1, d->ChannelButtons()[1]);
    EXPECT_EQ(1, d->Data()->channel);
    CEqSetupDialog::OnBandSlider(7500, d->BandRows()[3].slider);
    EXPECT_FLOAT_EQ(6.0f, Preset().GetBand(1, 3).gain);
    EXPECT_FLOAT_EQ(common3.gain, Preset().GetBand(0, 3).gain);
    Done(d);
}

TEST_F(EqDialogsTest, ABandButtonEditsThatBandOfTheEditedPresetInTheFilterSetUp) {
    // A preset the dialog is opened on that is not the player's current one.
    SEQPresetRef* other = MakeTestPreset(10);
    other->object->id = 8;
    auto* d = dynamic_cast<CEqSetupDialog*>(CEqSetupDialog::Show(other, false, false));
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(10u, d->BandRows().size());
    const SEQPreset current = Preset();
    const SEQBand opening = other->object->GetBand(kEqCommonSet, 2);
    const auto openBand = [&]() -> CDSPFilterSetupDialog* {
        CEqSetupDialog::OnBandButton(1, d->BandRows()[2].button);
        host_->Frame();
        return dynamic_cast<CDSPFilterSetupDialog*>(d->GetChildDialog());
    };
    // The child's value box, as the number keyboard fills it.
    const auto typeInto = [](CDSPFilterSetupDialog* f, const char16_t* typed) {
        ovix::gfx::IGUITextLabel* label = f->ValueLabel();
        ASSERT_NE(nullptr, label);
        ovix::gfx::IObject* target = label->parent != nullptr ? label->parent : label;
        auto* ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(target->GetUserData());
        if (ud == nullptr) ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(label->GetUserData());
        ASSERT_NE(nullptr, ud);
        OnLabelEdited(typed, ud);
    };
    const auto edit = [&](CDSPFilterSetupDialog* f) {
        ASSERT_EQ(CDSPFilterSetupDialog::kParamGain, f->Data()->selected);
        typeInto(f, u"6");
        ovix::gfx::IGUIButton* width =
            f->ParamButtons().at(static_cast<size_t>(CDSPFilterSetupDialog::kParamWidth));
        ASSERT_NE(nullptr, width);
        width->SetValue(1, 0);
        CDSPFilterSetupDialog::OnParamButton(1, width);
        typeInto(f, u"1.41");
    };

    // Cancel in the child: the band as it was.
    CDSPFilterSetupDialog* f = openBand();
    ASSERT_NE(nullptr, f);
    ASSERT_NE(nullptr, f->Data()->preset);
    EXPECT_EQ(other->object, f->Data()->preset->object) << "the edited preset's band";
    edit(f);
    EXPECT_FLOAT_EQ(6.0f, other->object->GetBand(kEqCommonSet, 2).gain);
    EXPECT_FLOAT_EQ(1.41f, other->object->GetBand(kEqCommonSet, 2).value);
    EXPECT_TRUE(Preset() == current) << "the player's current preset is not the one edited";
    Cancel(f);
    host_->Frame();
    EXPECT_EQ(nullptr, d->GetChildDialog());
    const SEQBand cancelled = other->object->GetBand(kEqCommonSet, 2);
    EXPECT_FLOAT_EQ(opening.gain, cancelled.gain);
    EXPECT_FLOAT_EQ(opening.value, cancelled.value);
    EXPECT_EQ(opening.kind, cancelled.kind);
    EXPECT_FLOAT_EQ(opening.frequency, cancelled.frequency);

    // Done in the child: the band keeps the typed values, the parent's
    // Done the preset.
    f = openBand();
    ASSERT_NE(nullptr, f);
    edit(f);
    Done(f);
    host_->Frame();
    EXPECT_EQ(nullptr, d->GetChildDialog());
    Done(d);
    EXPECT_FLOAT_EQ(6.0f, other->object->GetBand(kEqCommonSet, 2).gain);
    EXPECT_FLOAT_EQ(1.41f, other->object->GetBand(kEqCommonSet, 2).value);
    EXPECT_TRUE(Preset() == current);
    ReleaseEqPresetRef(other);
}

TEST_F(EqDialogsTest, TheEnlargedPlotIsACopyThatOutlivesItsSource) {
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    CEqSetupDialog::OnBandSlider(7500, d->BandRows()[1].slider);
    Tick(d);
    const int32_t* source = d->Plot().GetPlotSize();
    ASSERT_GT(source[0], 0);
    const int32_t w = source[0], h = source[1];
    ASSERT_NE(nullptr, d->Data());
    auto* big =
        dynamic_cast<CResponsePlotDialog*>(CResponsePlotDialog::Show(&d->Data()->plotContext));
    ASSERT_NE(nullptr, big);
    d->AttachChild(big);
    ASSERT_NE(nullptr, big->Plot());
    // Twice the source, as far as the dialog's client area holds it.
    const float* room = big->GetClientLayer()->boundingBox;
    EXPECT_EQ(std::min<int32_t>(2 * w, std::lround(room[2] - room[0])),
              big->Plot()->GetPlotSize()[0]);
    EXPECT_EQ(std::min<int32_t>(2 * h, std::lround(room[3] - room[1])),
              big->Plot()->GetPlotSize()[1]);
    EXPECT_GT(big->Plot()->GetPlotSize()[1], h) << "higher than its source";
    auto* copy = dynamic_cast<ui::CPlotFilter*>(big->Plot());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(10u, copy->responses.size());
    EXPECT_FLOAT_EQ(6.0f, copy->responses[1]->gain);
    // The source changes and is rebuilt (its band records and plot made
    // again): the copy keeps what it showed.
    CEqSetupDialog::OnBandSlider(2500, d->BandRows()[1].slider);
    d->Rebuild();
    host_->Frame();
    EXPECT_FLOAT_EQ(6.0f, copy->responses[1]->gain);
    EXPECT_NE(static_cast<const void*>(copy->responses[1]),
              static_cast<const void*>(&Preset().GetBand(kEqCommonSet, 1)));
    // Its parent closed under it: the child closes with it, nothing dangles.
    Cancel(d);
}

// The pinned plot ("LockDSPPlot" on) stands in the client layer right on
// top of a list two rows shorter; off, it is the list's first row. Pinning
// and unpinning again and again leaves one plot, no frame behind.
TEST_F(EqDialogsTest, APinnedPlotStandsAboveTheListAndUnpinnedItIsTheFirstRow) {
    player_->MutableSettings().LockDSPPlot = false;
    CEqSetupDialog* d = OpenSetup();
    ASSERT_NE(nullptr, d);
    ListView* view = d->GetListView();
    ASSERT_NE(nullptr, view);
    auto* client = dynamic_cast<ovix::gfx::CRenderableGroup*>(d->GetClientLayer());
    ASSERT_NE(nullptr, client);
    const auto inList = [&] {
        for (ovix::gfx::IPositional* p = d->Plot().PlotBox(); p != nullptr; p = p->parent)
            if (p == view->GetTopLayer()) return true;
        return false;
    };
    ASSERT_TRUE(inList());
    const size_t rowEntries = view->Entries().size();
    const float rowListHeight = ui::BoxHeight(view->GetTopLayer());
    const uint32_t children = client->GetCount();
    for (int round = 0; round < 3; ++round) {
        player_->MutableSettings().LockDSPPlot = true;
        d->OnPlotLockChanged(true);
        host_->Frame();
        EXPECT_FALSE(inList()) << round;
        EXPECT_EQ(rowEntries - 1, view->Entries().size()) << "no plot row";
        ovix::gfx::IRenderableGroup* top = view->GetTopLayer();
        EXPECT_NEAR(rowListHeight - 2 * view->GetRowHeight(), ui::BoxHeight(top), 0.5)
            << "two rows fewer";
        // The plot's frame ends where the list begins, as wide as a row.
        auto* frame = d->Plot().PlotBox()->parent;
        ASSERT_NE(nullptr, frame);
        EXPECT_NEAR(top->position.y + ui::BoxHeight(top), frame->position.y, 0.5);
        EXPECT_NEAR(view->GetRowWidth(), ui::BoxWidth(frame), 0.5);
        EXPECT_EQ(children + 1, client->GetCount()) << "one frame";
        player_->MutableSettings().LockDSPPlot = false;
        d->OnPlotLockChanged(false);
        host_->Frame();
        EXPECT_TRUE(inList()) << round;
        EXPECT_EQ(rowEntries, view->Entries().size());
        EXPECT_NEAR(rowListHeight, ui::BoxHeight(view->GetTopLayer()), 0.5);
        EXPECT_EQ(children, client->GetCount()) << "the frame went";
    }
    Cancel(d);
}

}  // namespace
}  // namespace ovix::mp
