// The main screen's equaliser plot on the player page: a row of analyser
// bars, the current preset's curve over a logarithmic frequency axis, the
// box that shows the gain of the band being touched and the box naming the
// channel whose bands are edited. The player builds the whole plot on each
// main-screen refresh and after a size change, and the curve alone whenever
// the equaliser changes; the band colours the curve and the set-up dialogs
// draw in are the theme's, by band.
//
// Threads: the main thread, under the player lock.
#include "ui/screens/views/eq_plot_host.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/primitives.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/dsp/option_writes.h"
#include "player/host/panel_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/panels_ports.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/eq_presets.h"
#include "sfx/voice.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/views/view_calls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/meters/eq_plot.h"
#include "ui/widgets/meters/meter_bars.h"
#include "ui/widgets/meters/plot_grid.h"
#include "uikit/gfx_objects.h"
#include "uikit/theme_store.h"
#include "util/units/output_names.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

namespace gfx = ovix::gfx;

// The plot's items (none until built; the tree holds them, the group also
// one reference of the player's), its frequency scale and the bands and
// colours of the last curve.
struct SEqPlotState {
    static constexpr size_t kMaxBars = 256;
    gfx::IRenderableGroup* group = nullptr;
    std::array<gfx::ILineGroup*, kMaxBars> bars{};
    int32_t barCount = 0;
    gfx::IRenderableGroup* curve = nullptr;
    gfx::IRenderableGroup* gainBox = nullptr;
    gfx::IGUITextLabel* gainLabel = nullptr;
    gfx::IRenderableGroup* channelBox = nullptr;
    gfx::IGUITextLabel* channelLabel = nullptr;
    // The channel box's background set, resized with it.
    gfx::IRectangle* channelBackground[2] = {nullptr, nullptr};
    ui::SLogFrequencyScale scale;
    std::vector<SEQBand*> bandPointers;
    std::vector<ui::SPlotColours> bandColours;
};

void FreeEqPlotState(SEqPlotState* state) { delete state; }

namespace {

// The plot's state, made on first use; the screens' part holds it.
SEqPlotState& EqPlot(CPlayerPanels& player) {
    screens::CScreensPart& part = player.PanelsPorts().ScreensPart();
    if (part.EqPlot() == nullptr) part.SetEqPlot(new SEqPlotState);
    return *part.EqPlot();
}

// The analyser bars the plot's row holds on every layout.
// The curve comes at once when switched on; going off waits, so that a
// switch off and on again within that time leaves the plot as it was.
constexpr uint32_t kPlotOnDelayMs = 1, kPlotOffDelayMs = 10000;
constexpr int32_t kEqPlotBars = 64;
// The plot's frequency axis is logarithmic.
constexpr int32_t kLogarithmic = 1;
constexpr float kChannelBoxHeight = 30;
// The curves go straight into plain groups: drawn through render-to-texture
// groups, they leave the text labels drawn after them garbled.
constexpr bool kPlainCurves = true;

using PlotColours = ui::SPlotColours;

float GainSpan() { return 2.0f * (g_eqRanges.gainMax - g_eqRanges.gainMin); }

void ThemeText(float out[4]) { ui::GetThemeColour(ui::EThemeColour::CommonD, out, 1.0f); }

gfx::IGUITextLabel* BoxLabel(const char* name, const char* font, float textSize) {
    gfx::IGUIManager* gui = ui::GuiManagerOf(nullptr);
    float colour[4];
    ThemeText(colour);
    gfx::IGUITextLabel* label = ui::NewFontLabel(gui, font, textSize, colour);
    if (label != nullptr) label->SetName(name);
    return label;
}

void SetLabelText(gfx::IGUITextLabel* label, const std::string& text) {
    if (label != nullptr) label->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
}

// The speaker names of a preset with `channels` channel sets: mono for one,
// else the first plain layout of that many speakers; none outside 1-10.
std::vector<std::string> ChannelNames(uint32_t channels) {
    std::vector<std::string> names;
    if (channels < 1 || channels > 10) return names;
    for (uint32_t i = 0; i < util::GetSpeakerSetupCount(); ++i) {
        const util::SSpeakerSetup* setup = util::GetSpeakerSetup(i);
        if (setup == nullptr || setup->mask == 0) continue;
        const bool mono = setup->kind == 3;
        if ((channels == 1) != mono || (!mono && setup->kind != 0)) continue;
        if (static_cast<uint32_t>(std::popcount(setup->mask)) != channels) continue;
        util::GetSpeakerNames(setup->mask, names);
        break;
    }
    return names;
}

// The engine's set-ups of a band set, one response each (bands switched off
// are left out).
struct SBandResponses {
    std::vector<sfx::SFilterParams> setups;
    std::vector<sfx::SFilterResponseRequest> requests;
    std::vector<ui::SPlotResponse> responses;

    explicit SBandResponses(const std::vector<SEQBand*>& bands) {
        setups.resize(bands.size());
        requests.resize(bands.size());
        responses.resize(bands.size());
        static_assert(sizeof(SEQBand) == sizeof(sfx::SFilterParams));
        for (size_t i = 0; i < bands.size(); ++i) {
            if (bands[i] != nullptr) std::memcpy(&setups[i], bands[i], sizeof setups[i]);
            requests[i] = {0, &setups[i], 1};
            responses[i] = {&requests[i], setups[i].kind != sfx::kFilterKindNull ? 1u : 0u};
        }
    }
};

// A tap on the plot opens the equaliser set-up.
gfx::SEventAnswer OnEqPlotTouch(void* event, gfx::IObject*) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (e == nullptr || (e->flags & gfx::GUIEVENT_PRESS) == 0) return {0, 0};
    EQSetupDialog::Show(nullptr, 0, 0);
    return {1, 0};
}

// A tap on the channel box steps to the next channel set.
gfx::SEventAnswer OnChannelBoxTouch(void* event, gfx::IObject*) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (e == nullptr || player == nullptr || (e->flags & gfx::GUIEVENT_PRESS) == 0) return {0, 0};
    const SEQPreset* preset = player->PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? player->PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const auto channels = static_cast<int32_t>(preset != nullptr ? preset->ChannelSetCount() : 0);
    if (channels > 0)
        player->SetEqChannel(
            ui::NextEqChannel(player->PanelsPorts().DspOptions().eqChannel, channels));
    return {1, 0};
}

void SetHitBox(gfx::IPositional* item, float width, float height) {
    item->eventBox[0] = 0, item->eventBox[1] = 0;
    item->eventBox[2] = width * ui::ScaleX(), item->eventBox[3] = height * ui::ScaleY();
    item->AddFlags(gfx::DIRTY_EVENT_BOX);
}

}  // namespace

// ---- Band colours ----

namespace {

SEqBandColours BandColoursOf(int32_t band, int32_t count) {
    if (const CUITheme* theme = GetThemeStore()) {
        const auto it = theme->eqBandColours.find(band);
        if (it != theme->eqBandColours.end()) return it->second;
    }
    const std::array<float, 8> hue = util::HueToRgb(band, count);
    SEqBandColours c;
    std::copy(hue.begin(), hue.begin() + 4, c.line);
    std::copy(hue.begin() + 4, hue.end(), c.area);
    return c;
}

}  // namespace

CPlayerState::SColourPair CPlayerPanels::GetBandColors(int32_t bandIndex, int32_t bandCount) const {
    const SEqBandColours c = BandColoursOf(bandIndex, bandCount);
    return {dialogs::PackRgb(c.line), dialogs::PackRgb(c.area)};
}

void CPlayerPanels::SetBandColors(int32_t bandIndex, const CPlayerState::SColourPair& colours,
                                  bool save) {
    CUITheme* theme = GetThemeStore();
    if (theme == nullptr || bandIndex < 0 || bandIndex > kThemeLastEqBand) return;
    SEqBandColours& c = theme->eqBandColours[bandIndex];
    UnpackColour(colours.line, 1.0f, c.line);
    UnpackColour(colours.area, 1.0f, c.area);
    if (save) theme->Save();
}

void CPlayerPanels::SetEqBandColours(int32_t band, uint32_t lineColour, uint32_t areaColour,
                                     bool save) {
    SetBandColors(band, {lineColour, areaColour}, save);
}

// ---- The curve ----

// The curve of a preset's band set (the channel's, the common set for
// -1) over a logarithmic axis `size` units wide at `rate`: one curve per
// band in its band colours, or the summed response in one colour. The
// reference is borrowed; the caller owns the group (null when it cannot
// be made).
gfx::IRenderableGroup* CPlayerPanels::CreateEqResponseCurve(SEQPresetRef* presetReference,
                                                            int32_t channel, const float size[2],
                                                            const float origin[2], float dbSpan,
                                                            int32_t rate, bool oneColour) {
    SEQPreset* preset = presetReference != nullptr ? presetReference->object : nullptr;
    if (preset == nullptr || size == nullptr || origin == nullptr) return nullptr;
    std::vector<SEQBand*> bands;
    preset->GetBandPointers(channel, bands);
    ui::SLogFrequencyScale scale;
    scale.Update(kLogarithmic, size, rate);
    std::vector<PlotColours> colours(bands.size());
    if (!oneColour) {
        for (size_t i = 0; i < bands.size(); ++i) {
            const SEqBandColours c =
                BandColoursOf(static_cast<int32_t>(i), static_cast<int32_t>(bands.size()));
            std::copy(c.line, c.line + 4, colours[i].line);
            std::copy(c.area, c.area + 4, colours[i].fill);
        }
    }
    SBandResponses responses(bands);
    return ui::DrawResponseCurves(scale, origin, responses.responses, colours, oneColour, dbSpan,
                                  kPlainCurves);
}

// The main screen's equaliser plot loses its curve.
void CPlayerPanels::DropEqCurve() {
    SEqPlotState& plot = EqPlot(*this);
    if (plot.curve == nullptr) return;
    if (plot.group != nullptr && plot.group->Remove(plot.curve) == gfx::result::ok)
        plot.curve->Release();
    plot.curve = nullptr;
}

void CPlayerPanels::PostBodePlotRefresh(bool on) {
    STaskPayload<kTaskEqControls>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEqControls>(BodyOf<&CPlayerPanels::BodePlotRefreshTask>, &payload);
    if (task == nullptr) return;
    SetTaskArgs(payload, on);
    PanelsPorts().TaskQueue().PostTaskReplaceDelayed(task, on ? kPlotOnDelayMs : kPlotOffDelayMs);
}

void CPlayerPanels::BodePlotRefreshTask(oxautil::EventObject* task) {
    bool on = false;
    if (!GetTaskArgs<kTaskEqControls>(task, on) || PanelsPorts().InterfaceSuspended() ||
        PanelsPorts().GuiRoot() == nullptr)
        return;
    // The curve follows the option as it stands now (a later switch replaced
    // this task's word), and the bands take the colours that go with it.
    UpdateEqCurve();
    RefreshEqColours();
}

// The current preset's curve alone on the plot (nothing while the interface
// is suspended or the plot's option is off).
void CPlayerPanels::UpdateEqCurve() {
    if (PanelsPorts().InterfaceSuspended()) return;
    SEqPlotState& plot = EqPlot(*this);
    DropEqCurve();
    if (!PanelsPorts().Settings().BodePlotSpec || plot.group == nullptr) return;
    SEQPresetRef* reference = PanelsPorts().CurrentEqPreset();
    SEQPreset* preset = reference != nullptr ? reference->object : nullptr;
    if (preset == nullptr) {
        ReleaseEqPresetRef(reference);
        return;
    }
    preset->GetBandPointers(PanelsPorts().DspOptions().eqChannel, plot.bandPointers);
    const bool oneColour = PanelsPorts().Settings().PlotEQSumm;
    const auto count = static_cast<int32_t>(plot.bandPointers.size());
    if (!oneColour) {
        plot.bandColours.assign(plot.bandPointers.size(), PlotColours{});
        for (int32_t i = 0; i < count; ++i) {
            const SEqBandColours c = BandColoursOf(i, count);
            std::copy(c.line, c.line + 4, plot.bandColours[static_cast<size_t>(i)].line);
            std::copy(c.area, c.area + 4, plot.bandColours[static_cast<size_t>(i)].fill);
        }
    } else if (plot.bandColours.size() != plot.bandPointers.size()) {
        plot.bandColours.resize(plot.bandPointers.size());
    }
    const float size[2] = {ui::WidthInUnits(plot.group), ui::HeightInUnits(plot.group)};
    plot.scale.Update(kLogarithmic, size, PanelsPorts().OutputFrequency());
    const float origin[2] = {0, 0};
    SBandResponses responses(plot.bandPointers);
    plot.curve = ui::DrawResponseCurves(plot.scale, origin, responses.responses, plot.bandColours,
                                        oneColour, GainSpan(), kPlainCurves);
    ReleaseEqPresetRef(reference);
    if (plot.curve == nullptr) return;
    // Over the bars, under the two boxes. The band sliders are the panel's
    // own, built with it and kept while it shows: none come or go with the
    // curve.
    plot.group->Add(plot.curve, 0);
}

// ---- The two boxes ----

void CPlayerPanels::ShowEqBandGain(int32_t band, int32_t value) {
    SEqPlotState& plot = EqPlot(*this);
    if (plot.gainBox == nullptr) return;
    float gain = 0;
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    if (preset != nullptr && band >= 0)
        gain =
            preset->GetBand(PanelsPorts().DspOptions().eqChannel, static_cast<uint32_t>(band)).gain;
    SetLabelText(plot.gainLabel, ui::EqGainBoxText(gain));
    if (value == 1) plot.gainBox->SetVisible(1);
    if (value == 0) plot.gainBox->SetVisible(0);
}

void CPlayerPanels::SetEqChannel(int32_t channel) {
    if (channel == PanelsPorts().DspOptions().eqChannel) return;
    PanelsPorts().StoreEqChannel(channel);
    // Curve, panel values and labels: the other set's bands.
    PostEqUiRebuild(false, 7, -1);
}

void CPlayerPanels::UpdateEqChannelLabel() {
    SEqPlotState& plot = EqPlot(*this);
    if (plot.channelBox == nullptr) return;
    if (PanelsPorts().DspOptions().eqChannel < 0) {
        plot.channelBox->SetVisible(0);
        return;
    }
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const std::vector<std::string> names =
        ChannelNames(preset != nullptr ? preset->ChannelSetCount() : 0);
    if (names.empty() ||
        static_cast<size_t>(PanelsPorts().DspOptions().eqChannel) >= names.size()) {
        plot.channelBox->SetVisible(0);
        return;
    }
    const std::string& name = names[static_cast<size_t>(PanelsPorts().DspOptions().eqChannel)];
    SetLabelText(plot.channelLabel, name);
    float size[2];
    ui::EqChannelBoxSize(name.size(), size);
    plot.channelBox->SetBoxes(0, 0, size[0] * ui::ScaleX(), size[1] * ui::ScaleY());
    SetHitBox(plot.channelBox, size[0], size[1]);
    for (gfx::IRectangle* r : plot.channelBackground)
        if (r != nullptr) r->SetBoxes(0, 0, size[0] * ui::ScaleX(), size[1] * ui::ScaleY());
    if (plot.channelLabel != nullptr)
        ui::SetXY(plot.channelLabel, (size[0] - ui::WidthInUnits(plot.channelLabel)) / 2,
                  (size[1] - ui::HeightInUnits(plot.channelLabel)) / 2);
    plot.channelBox->SetVisible(1);
}

// ---- The whole plot ----

void ForgetEqPlot(CPlayerPanels& player) {
    // The tree the plot hangs in is going: what it holds goes with it.
    SetPlotSpectrumBars(player, nullptr, 0);
    SEqPlotState& plot = EqPlot(player);
    if (plot.group != nullptr) plot.group->Release();
    plot = SEqPlotState{};
}

// The whole plot on the player page, rebuilt.
void CPlayerPanels::BuildEqPlot() {
    SEqPlotState& plot = EqPlot(*this);
    gfx::IRenderableGroup* page = ui::MainScreen().displayPage;
    const ui::SMainLayout ml = ui::CurrentMainLayout();

    // 1 to 3: the size, the bars' widths and the group's place.
    ui::SEqPlotLayout layout;
    layout.scale = ml.excessX;
    layout.verticalScale = ml.excessY;
    layout.margin = ml.margin;
    layout.wide = !ml.Narrow();
    layout.squareOrFixed = ml.square;
    const ui::SEqPlotSize size = ui::ComputeEqPlotSize(layout);
    const int32_t total = static_cast<int32_t>(std::floor(layout.unit * size.widthUnits));
    const std::vector<int32_t> widths = ui::EqPlotBarWidths(total, kEqPlotBars);

    // 4: the old plot goes.
    SetPlotSpectrumBars(*this, nullptr, 0);
    DropEqCurve();
    ui::RemoveFromParent(plot.group);
    if (plot.group != nullptr) plot.group->Release();
    plot.group = nullptr;
    plot.bars.fill(nullptr);
    plot.barCount = 0;
    plot.gainBox = plot.channelBox = nullptr;
    plot.gainLabel = plot.channelLabel = nullptr;
    plot.channelBackground[0] = plot.channelBackground[1] = nullptr;
    if (PanelsPorts().GuiRoot() == nullptr || page == nullptr) return;

    // 5: the group, on the player page.
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return;
    group->SetName("Lyr[EQ-PLOT]");
    group->SetBoxes(0, 0, size.width * ui::ScaleX(), size.height * ui::ScaleY());
    SetHitBox(group, size.width, size.height);
    ui::SetXY(group, size.groupParams[0], size.groupParams[1]);
    group->SetEventCallback(&OnEqPlotTouch);
    if (page->Add(group, 0) != gfx::result::ok) {
        group->Release();
        return;
    }
    group->AddRef();  // the player's own
    plot.group = group;

    // 6: the bars, left to right; the first that cannot be made ends the row.
    float x = 0;
    for (size_t i = 0; i < widths.size() && i < SEqPlotState::kMaxBars; ++i) {
        const float at[2] = {x / layout.unit, 0};
        gfx::ILineGroup* bar = ui::CreateMeterBar(at, static_cast<float>(widths[i]), size.height);
        if (bar == nullptr) break;
        group->Add(bar, 0);
        plot.bars[i] = bar;
        ++plot.barCount;
        x += static_cast<float>(widths[i] + 1);
    }
    // The row shows the playing signal's spectrum.
    SetPlotSpectrumBars(*this, plot.bars.data(), plot.barCount);

    // 7: the curve, then the two boxes (hidden until asked for).
    UpdateEqCurve();
    ui::SValueBoxParams gain;
    gain.parent = group;
    gain.size[0] = 100 * ml.excessX * ui::ScaleX(), gain.size[1] = 60 * ml.excessY * ui::ScaleY();
    plot.gainBox = ui::CreateValueBox(gain);
    if (plot.gainBox != nullptr) {
        plot.gainLabel = BoxLabel("Lbl[GAIN]", "FreeSans20", 20);
        if (plot.gainLabel != nullptr) {
            SetLabelText(plot.gainLabel, ui::EqGainBoxText(0));
            plot.gainBox->Add(plot.gainLabel, 0);
            ui::SetXY(plot.gainLabel, 0, 60 * ml.excessY / 4 - 30);
        }
        plot.gainBox->SetVisible(0);
    }
    ui::SValueBoxParams channel;
    channel.parent = group;
    channel.background = true;
    channel.size[0] = 50 * ml.excessX * ui::ScaleX();
    channel.size[1] = kChannelBoxHeight * ml.excessY * ui::ScaleY();
    channel.position[0] = channel.position[1] = ml.margin / 2;
    plot.channelBox = ui::CreateValueBox(channel);
    if (plot.channelBox != nullptr) {
        plot.channelBackground[0] = channel.backgroundRect;
        plot.channelBackground[1] = channel.shadowRect;
        plot.channelBox->SetEventCallback(&OnChannelBoxTouch);
        plot.channelLabel = BoxLabel("Lbl[CHANNEL]", "FreeSansBold14", 14);
        if (plot.channelLabel != nullptr) plot.channelBox->Add(plot.channelLabel, 0);
        plot.channelBox->SetVisible(0);
        UpdateEqChannelLabel();
    }
}

}  // namespace ovix::mp
