// The equaliser panel: its build on the display page (a slider per band
// shown, the band switch, the preset line with its caption, the gain-scale
// labels) and what touching it does; the band sliders and their frequency
// labels follow the current preset, the colours and the enabled look follow
// the equaliser state, and the rest of the player asks for a refresh
// through one deferred rebuild task.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/db.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/dsp/eq_preset_list.h"
#include "player/dsp/option_writes.h"
#include "player/host/panel_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/panels_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/controls/builders.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/user_data.h"

namespace ovix::mp {

using ui::EThemeColour;
using ui::GetThemeColour;
using ui::MainScreen;
using ui::SetTint;
using ui::SMainScreen;

namespace {

// Flags of the deferred rebuild.
constexpr uint32_t kRebuildPlot = 1;    // response plot and its widget
constexpr uint32_t kRebuildPanel = 2;   // labels, colours and slider values
constexpr uint32_t kRebuildLabels = 4;  // labels and colours
// The wait before the rebuild runs. Requests posted within it merge into the queued task, so a
// burst, such as a drag of the band switch, ends in one refresh.
constexpr uint32_t kRebuildDelayMs = 16;
// Sliders count in hundredths of a dB.
constexpr float kSliderScale = 100.0f;
// The panel's design box in layout units and the most sliders it shows.
constexpr int32_t kEqPanelWidth = 300;
constexpr float kEqPanelHeight = 350;
// Caps the slider count in ComputeEqPanelLayout. A preset with more bands than sliders is reached
// through the band switch, which shifts the shown window of bands.
constexpr int32_t kEqMaxSliders = 10;
// The preset line's ticks, the hook under it, and the band hook's strip
// under a slider's track.
constexpr float kPresetTick = 14;
constexpr float kPresetHookHeight = 40;
// Gives the band hook a box from y = -30 to 0, measured from the slider's own position.
constexpr float kBandHookDepth = 30;
// Shared by the build, which names the hook, and PlacePresetLine, which finds it by this name. The
// panel state holds no pointer to it.
constexpr const char* kPresetHookName = "IEHook[EQ-PRST]";
// GL_LINES, the line group's primitive.
constexpr uint32_t kGlLines = 0x0001;

// A gain-scale label's text: the gain's integer part.
std::string EqGainLabelText(float gain) {
    char text[32];
    // The cast cuts toward zero, so -12.5 reads "-12". SetEqGainRange formats the end labels the
    // same way when the range changes.
    std::snprintf(text, sizeof text, "%d", static_cast<int>(gain));
    return text;
}

// What a rebuild request carries through the task queue. When requests merge, the flags are or-ed
// together and the later band replaces the earlier one.
struct SEqRebuildArgs {  // 91
    uint32_t flags;
    int32_t band;
};

// Falls back when there is no database, the lookup fails, or it yields an empty text or the key
// itself, so a raw key does not reach the screen.
std::string UnitText(const char* key, const char* fallback) {
    std::string text;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || !db->GetLocalizedStdText(key, text) || text.empty() || text == key)
        return fallback;
    return text;
}

// The panel's three looks of sliders and labels.
enum class EEqLook { kMarked, kBandColours, kActive, kInactive };

// Writes all four components of out. Band and bandCount are read only for kBandColours, which is
// why SetEqSlidersEnabled can pass zeros for both.
void LookColour(EEqLook look, int32_t band, int32_t bandCount, float out[4]) {
    switch (look) {
        case EEqLook::kMarked:
            GetThemeColour(EThemeColour::SliderSelect, out);
            return;
        case EEqLook::kActive:
            GetThemeColour(EThemeColour::SliderDefault, out);
            return;
        case EEqLook::kInactive:
            GetThemeColour(EThemeColour::Label1, out);
            return;
        case EEqLook::kBandColours: {
            // A hue ramp over the band positions, low bands red, high bands blue.
            const float t = bandCount > 1 ? static_cast<float>(band) / (bandCount - 1) : 0.0f;
            out[0] = 1.0f - t;
            // Green rises to the middle of the ramp and falls again. With five bands, band 0 is
            // (1, 0, 0), band 1 is (0.75, 0.5, 0.25), band 2 is (0.5, 1, 0.5) and band 4 is (0, 0,
            // 1).
            out[1] = 1.0f - std::fabs(2.0f * t - 1.0f);
            out[2] = t;
            out[3] = 1.0f;
            return;
        }
    }
}

}  // namespace

// Builds the label under a slider. 62.5 gives "63 Hz", 1250 gives 13 tenths and so "1.3 kHz", and
// 16000 gives 160 tenths and so "16 kHz". The unit texts come from the caller, already translated.
std::string FormatEqBandFrequency(float frequency, const std::string& hz, const std::string& khz) {
    char text[64];
    if (frequency >= 1000.0f) {
        // Tenths of a kHz, halves away from zero.
        const long tenths = std::lround(frequency / 100.0f);
        // A whole number of kHz is printed without a decimal, which keeps the narrow labels short.
        if (tenths % 10 != 0)
            std::snprintf(text, sizeof text, "%ld.%ld %s", tenths / 10, tenths % 10, khz.c_str());
        else
            std::snprintf(text, sizeof text, "%ld %s", tenths / 10, khz.c_str());
    } else {
        std::snprintf(text, sizeof text, "%ld %s", std::lround(frequency), hz.c_str());
    }
    return text;
}

// Keeps the window of shown bands inside the preset: with 16 bands and 10 sliders an offset of 9
// becomes 6, and with no more bands than sliders it becomes 0. There is no lower bound here, so a
// negative offset comes back unchanged; BuildEqPanel raises it to 0 before calling.
int32_t ClampedEqBandOffset(int32_t offset, int32_t bandCount, int32_t sliders) {
    return bandCount > sliders ? std::min(offset, bandCount - sliders) : 0;
}

// Runs twice in a build: first with a slider width of 0 to learn the counts, then with the first
// slider's real width to get the spacing. The counts do not depend on sliderWidth, so lists sized
// after the first pass still fit after the second.
SEqPanelLayout ComputeEqPanelLayout(int32_t presetBands, float sliderWidth, float excessX,
                                    float excessY) {
    SEqPanelLayout l;
    // A preset with fewer than four bands, or none at all, still gets a panel laid out for four.
    l.bandCount = std::max(presetBands, 4);
    const auto design = static_cast<int32_t>(std::lround(kEqPanelWidth * excessX));
    // The outer lower bound of 4 also keeps the division by sliderCount - 1 below away from zero,
    // whatever the scaling returns.
    l.sliderCount = std::max(
        ui::ScaleCount(4, std::min(l.bandCount, kEqMaxSliders), kEqPanelWidth, design, excessX), 4);
    l.bandSwitch = l.bandCount > l.sliderCount;
    // The width left over is shared among the gaps, so the last slider ends at the box's edge. Ten
    // sliders 28 wide leave 20, and the step is 28 + 20 / 9, about 30.2. If the sliders need more
    // than the box, spare counts as 0 and they stand edge to edge.
    const float spare = kEqPanelWidth - sliderWidth * static_cast<float>(l.sliderCount);
    l.step = sliderWidth + std::max(spare, 0.0f) / static_cast<float>(l.sliderCount - 1);
    // Few sliders would drift far apart, so the step stops at 60 and the row starts at 20. Five
    // sliders 40 wide would get a step of 65; instead they stand at 20, 80, 140, 200 and 260, and
    // the last still ends at 300.
    if (l.step >= 60) {
        l.firstX = 20;
        l.step = 60;
    }
    // Lifts the sliders to make room for the band switch when there is one. An excessY of zero or
    // less is replaced by 1 so that the division holds.
    l.y = l.bandSwitch ? 27 / (excessY > 0 ? excessY : 1.0f) : 0;
    return l;
}

// Turns a band offset into a thumb position from 0 to 10000; EqBandOffsetOfSwitch is the inverse.
// With 16 bands and 10 sliders there are 6 spare bands, so offset 2 gives 3333, and 3333 gives
// 1.9998 and rounds back to 2.
int32_t EqBandSwitchValue(int32_t offset, int32_t bandCount, int32_t sliderCount) {
    const int32_t spare = bandCount - sliderCount;
    // With no bands to spare there is nothing to scroll, and the division below would have a zero
    // or negative divisor.
    if (spare <= 0) return 0;
    return static_cast<int32_t>(
        std::lround(static_cast<double>(offset) * 10000.0 / static_cast<double>(spare)));
}

int32_t EqBandOffsetOfSwitch(int32_t value, int32_t bandCount, int32_t sliderCount) {
    const int32_t spare = bandCount - sliderCount;
    if (spare <= 0) return 0;
    // Rounding snaps the thumb's travel to whole bands. With 6 spare bands an inner offset covers
    // about 1667 positions and the two end offsets about half that.
    const auto offset = static_cast<int32_t>(
        std::lround(static_cast<double>(value) * 0.0001 * static_cast<double>(spare)));
    // A position outside 0 to 10000 still gives an offset that keeps all sliders within the bands.
    return std::clamp(offset, 0, spare);
}

int32_t EqSliderValue(float gainDb) {
    return static_cast<int32_t>(std::lround(gainDb * kSliderScale));
}

namespace ui {

// The panel's helpers and callbacks; named, as the area compiles its files
// together.
namespace eq_panel_parts {

namespace gfx = ovix::gfx;

// The band a panel item stands for: its slot (the item's integer record)
// plus the band offset; -1 without a record or a player.
int32_t BandOf(gfx::IObject* item, const CPlayerPanels& player) {
    auto* data = item != nullptr ? dynamic_cast<UserData*>(item->GetUserData()) : nullptr;
    // The cast gives null for a record of another class, and a UserData of another kind is refused
    // too, so a foreign value is not taken for a slot.
    if (data == nullptr || data->kind != UserData::kInteger) return -1;
    // The offset is read at the time of the call, so one slider edits different bands as the
    // switch moves: slot 3 is band 3 at offset 0 and band 8 at offset 5.
    return static_cast<int32_t>(data->value) + player.PanelsPorts().DspOptions().eqBandOffset;
}

// The hook's record: the slot and the slider it hangs on (borrowed from the
// item tree, which holds both).
struct SBandHookUD : public IUserDataBase {
    // The slot without the band offset; OnEqBandHook adds the offset when it opens the editor, so
    // the record stays valid when the band switch moves.
    int32_t slot = 0;
    gfx::IGUISlider* slider = nullptr;
};

// The width the caption and the preset line are centred in.
struct SWidthUD : public IUserDataBase {
    float width = 0;
};

// Divides the display scale out of the bounding box, which gives layout units that can be added to
// positions. A null layer counts as 0 wide.
float LayerWidth(const gfx::IPositional* layer) {
    return layer != nullptr ? (layer->boundingBox[2] - layer->boundingBox[0]) / ScaleX() : 0.0f;
}
float LayerHeight(const gfx::IPositional* layer) {
    return layer != nullptr ? (layer->boundingBox[3] - layer->boundingBox[1]) / ScaleY() : 0.0f;
}

// The track picture is held as the slider's caption object. A null slider or one without a track
// is left alone, so callers need not test first.
void TrackTint(gfx::IGUISlider* slider, const float colour[4]) {
    if (gfx::IRenderable* track = slider != nullptr ? slider->GetCaption() : nullptr)
        SetTint(track, colour);
}

// The look the build gives a track: the base colour at 95 % of its alpha.
void RestingTrackColour(float out[4]) {
    MainBaseColour(out);
    out[3] *= 0.95f;
}

// Null when the list is empty and also when the first slot has not been filled yet, since the
// build sizes the list with nulls. The placement callbacks depend on this test.
gfx::IGUISlider* FirstSlider(const SEqPanelState& panel) {
    return panel.bandSliders.empty() ? nullptr : panel.bandSliders.front();
}

using dialogs::AddTo;
using dialogs::NewItem;

// Sets the touch area in the item's own coordinates and marks it dirty. Without the mark, the
// absolute box that Inside compares against could still describe the old area.
void SetHitBox(gfx::IPositional* item, float x0, float y0, float x1, float y1) {
    item->eventBox[0] = x0, item->eventBox[1] = y0;
    item->eventBox[2] = x1, item->eventBox[3] = y1;
    item->AddFlags(gfx::DIRTY_EVENT_BOX);
}

// Makes a tinted label in the panel's font; a null name leaves it unnamed. The label is not in any
// layer yet, so the caller has to add it, and a null result means it could not be made.
gfx::IGUITextLabel* NewLabel(gfx::IGUIManager* gui, const char* name, const float colour[4]) {
    auto* label = NewItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    if (name != nullptr) label->SetName(name);
    label->SetFont(GetGuiFont(gui, "FreeSansBold8"));
    SetTint(label, colour);
    return label;
}

// ---- callbacks --------------------------------------------------------------------

void OnEqBandChange(int32_t value, gfx::IRenderable* slider) {
    // The callback is given the slider but no player, so the player is looked up on each call and
    // the call ends quietly when there is none.
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (player == nullptr) return;
    const int32_t band = BandOf(slider, *player);
    // Drops the -1 that BandOf gives for an item without a record as well as bands past the last
    // one the panel handles; kEqLastPanelBand itself is still accepted.
    if (band < 0 || band > kEqLastPanelBand) return;
    player->PanelsPorts().SetEqBandGain(band, static_cast<float>(value) * 0.01f);
}

void OnEqBandState(uint32_t newState, uint32_t oldState, uint32_t, gfx::IRenderable* item) {
    const bool pressed = (newState & gfx::GUISTATE_PRESSED) != 0;
    // Other state bits may change while the pressed bit stays as it was. Leaving here keeps the
    // tint and the gain display tied to the start and end of a press.
    if (pressed == ((oldState & gfx::GUISTATE_PRESSED) != 0)) return;
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (player == nullptr) return;
    const int32_t band = BandOf(item, *player);
    if (band < 0 || band > kEqLastPanelBand) return;
    auto* slider = dynamic_cast<gfx::IGUISlider*>(item);
    float colour[4];
    if (pressed) {
        MainBaseColour(colour);
        // Pulls each colour component toward the middle, so the pressed track differs from the
        // resting one on dark and light themes alike: 0 becomes 0.1, 1 becomes 0.9 and 0.5 stays.
        // Alpha is not touched.
        for (int i = 0; i < 3; ++i) colour[i] = 0.8f * colour[i] + 0.1f;
    } else {
        RestingTrackColour(colour);
    }
    TrackTint(slider, colour);
    player->ShowEqBandGain(band, pressed ? 1 : 0);
}

void OnEqBandRepeat(uint32_t count, gfx::IGUISlider* slider) {
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    // A single press is ignored; from the second press in a row the band goes back to 0 dB.
    if (player == nullptr || count < 2) return;
    const int32_t band = BandOf(slider, *player);
    if (band < 0 || band > kEqLastPanelBand) return;
    // The preset's setter applies the equaliser and marks the preset file.
    player->PanelsPorts().SetEqBandGain(band, 0.0f);
    // Brings the thumb to the gain just stored, since the change came from the presses and not
    // from a drag.
    if (slider != nullptr) slider->SetValue(0, 0);
}

// Tests the pointer against the item's absolute touch box, edges included. The box is updated
// first, because the item may have moved or had its hit box changed since the last event.
bool Inside(gfx::IPositional* item, const gfx::SGUIEvent* e) {
    item->UpdateEventBox();
    const float* box = item->absEventBox;
    const float x = static_cast<float>(e->x), y = static_cast<float>(e->y);
    return box[0] <= x && x <= box[2] && box[1] <= y && y <= box[3];
}

// A tap on a band's label strip. A press captures the pointer and lights the track; the release
// ends the capture, restores the track and, if still over the strip, opens the filter editor.
// Returning {0, 0} leaves the event unclaimed.
gfx::SEventAnswer OnEqBandHook(void* event, gfx::IObject* object) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    auto* hook = dynamic_cast<gfx::IPositional*>(object);
    auto* record = hook != nullptr ? dynamic_cast<SBandHookUD*>(hook->refreshData) : nullptr;
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (e == nullptr || e->pointer == nullptr || hook == nullptr || record == nullptr ||
        player == nullptr)
        return {0, 0};
    const gfx::SEventAnswer handled = {1, object->GetId()};
    if ((e->flags & gfx::GUIEVENT_PRESS) != 0 && Inside(hook, e)) {
        // The band labels stand over the band switch: a press on the switch
        // is the switch's.
        gfx::IGUISlider* bandSwitch = player->PanelsPorts().EqPanel().bandSwitch;
        if (bandSwitch != nullptr && Inside(bandSwitch, e)) return {0, 0};
        // The capture marks this hook as the owner of the press. The release branch checks it, so
        // a release whose press began on another item does nothing here.
        e->pointer->SetCapture(dialogs::kTouchCapture, object->GetId());
        float colour[4];
        MainAccentColour(1.0f, colour);
        TrackTint(record->slider, colour);
        return handled;
    }
    if ((e->flags & gfx::GUIEVENT_RELEASE) == 0) return {0, 0};
    // Read before the capture is cleared on the next line, because the answer decides whether this
    // release belongs to the hook.
    const bool captured = e->pointer->IsCapturing(dialogs::kTouchCapture, object->GetId());
    if (captured) e->pointer->SetCapture(dialogs::kTouchCapture, 0);
    if (!captured) return {0, 0};
    // Sliding off the strip before letting go cancels the tap: the editor stays closed, but the
    // code below still restores the track.
    if (Inside(hook, e)) {
        DSPFilterSetupDialog::Show(1, nullptr, -1,
                                   record->slot + player->PanelsPorts().DspOptions().eqBandOffset,
                                   nullptr, 0);
    }
    float colour[4];
    RestingTrackColour(colour);
    TrackTint(record->slider, colour);
    return handled;
}

// Lets the preset hook step aside where its strip overlaps the sliders. Slots still null are
// skipped.
bool OnAnyBandSlider(const SEqPanelState& panel, const gfx::SGUIEvent* e) {
    for (gfx::IGUISlider* slider : panel.bandSliders)
        if (slider != nullptr && Inside(slider, e)) return true;
    return false;
}

// Takes red, green and blue from colour and ignores its alpha: the line gets 0.8 and the caption
// 1. Either item may be missing.
void TintPresetLine(const SEqPanelState& panel, const float colour[4]) {
    float line[4] = {colour[0], colour[1], colour[2], 0.8f};
    if (panel.presetLine != nullptr) SetTint(panel.presetLine, line);
    float caption[4] = {colour[0], colour[1], colour[2], 1.0f};
    if (panel.caption != nullptr) SetTint(panel.caption, caption);
}

// Works like OnEqBandHook with the capture and the release, but highlights the preset line and its
// caption together and opens the preset dialog.
gfx::SEventAnswer OnEqPresetHook(void* event, gfx::IObject* object) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    auto* hook = dynamic_cast<gfx::IPositional*>(object);
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (e == nullptr || e->pointer == nullptr || hook == nullptr || player == nullptr)
        return {0, 0};
    const SEqPanelState& panel = player->PanelsPorts().EqPanel();
    const gfx::SEventAnswer handled = {1, object->GetId()};
    if ((e->flags & gfx::GUIEVENT_PRESS) != 0) {
        // The strip reaches below the line into the top of the sliders, so a press that also falls
        // on a slider is left to that slider.
        if (!Inside(hook, e) || OnAnyBandSlider(panel, e)) return {0, 0};
        e->pointer->SetCapture(dialogs::kTouchCapture, object->GetId());
        float colour[4];
        MainAccentColour(1.0f, colour);
        TintPresetLine(panel, colour);
        return handled;
    }
    if ((e->flags & gfx::GUIEVENT_RELEASE) == 0) return {0, 0};
    if (!e->pointer->IsCapturing(dialogs::kTouchCapture, object->GetId())) return {0, 0};
    e->pointer->SetCapture(dialogs::kTouchCapture, 0);
    if (Inside(hook, e)) EQPresetDialog::Show(false);
    float colour[4];
    MainHighlightColour(1.0f, colour);
    TintPresetLine(panel, colour);
    return handled;
}

void OnEqBandSwitch(int32_t value, gfx::IRenderable*) {
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (player == nullptr) return;
    const SEqPanelState& panel = player->PanelsPorts().EqPanel();
    // Uses the counts stored at build time, the same ones that placed the thumb, so a position
    // decodes with the scale it was encoded with.
    const int32_t offset = EqBandOffsetOfSwitch(value, panel.bandCount, panel.sliderCount);
    // Many thumb positions map to one offset. Without this test each small movement within a step
    // would store, post and mark the settings again.
    if (offset == player->PanelsPorts().DspOptions().eqBandOffset) return;
    // Stored before the rebuild is posted, because the task reads the offset from the options when
    // it runs and does not carry it in its arguments.
    player->PanelsPorts().StoreEqBandOffset(offset);
    // The sliders stay in place when the window moves. Their labels, colours and values are
    // refreshed for the new bands, so nothing is built anew.
    player->PostEqUiRebuild(false, kRebuildPanel, -1);
    player->PanelsPorts().SetDirtyFlag(settings::kAreaUi);
}

// ---- placement --------------------------------------------------------------------

void PlaceEqCaption(gfx::IObject* object, IDestroyable* data) {
    auto* label = dynamic_cast<gfx::IGUITextLabel*>(object);
    auto* record = dynamic_cast<SWidthUD*>(data);
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (label == nullptr || record == nullptr || player == nullptr) return;
    gfx::IGUISlider* first = FirstSlider(player->PanelsPorts().EqPanel());
    // The panel state is read afresh on each layout pass. After ResetEqPanelRefs the slider list
    // is empty, and the caption is then left where it is.
    if (first == nullptr) return;
    // Centres the caption over the row of sliders. With the first slider at 20, a width of 280 and
    // a caption 40 wide, x is 20 + 120 = 140.
    const float x = first->position.x + (record->width - WidthInUnits(label)) / 2;
    const float y = first->position.y + LayerHeight(first->GetOverlayGroup()) + 10 / MainExcessY();
    SetXY(label, x, y);
}

// Puts the line on top of the first slider's label layer and moves its touch hook along with it.
// The line's ticks are measured from the first slider, so x must be that slider's position.
void PlacePresetLine(gfx::IObject* object, IDestroyable*) {
    auto* line = dynamic_cast<gfx::IPositional*>(object);
    CPlayerPanels* player = GetPlayerPart<CPlayerPanels>();
    if (line == nullptr || player == nullptr) return;
    const SEqPanelState& panel = player->PanelsPorts().EqPanel();
    gfx::IGUISlider* first = FirstSlider(panel);
    if (first == nullptr) return;
    const float x = first->position.x;
    const float y = first->position.y + LayerHeight(first->GetOverlayGroup());
    SetXY(line, x, y);
    if (panel.layer == nullptr) return;
    // The hook starts 20 units below the line. At 40 units high it reaches from 20 below to 20
    // above the line's base, which covers the 14-unit ticks.
    if (auto* hook = dynamic_cast<gfx::IPositional*>(panel.layer->FindByName(kPresetHookName)))
        SetXY(hook, x, y - 20);
}

// The width of the layer holding the label, in layout units, or 0 when the label has no parent.
float HostWidth(gfx::IPositional* label) {
    gfx::IPositional* parent = label->GetParent();
    return parent != nullptr ? LayerWidth(parent) : 0.0f;
}
float HostHeight(gfx::IPositional* label) {
    gfx::IPositional* parent = label->GetParent();
    return parent != nullptr ? LayerHeight(parent) : 0.0f;
}

// The gain labels stand 7 units past the panel's right edge. This one sits near the bottom of the
// scale; its siblings use the middle and the top, and all follow the panel's box.
void PlaceGainMin(gfx::IObject* object, IDestroyable*) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    SetXY(label, HostWidth(label) + 7, HeightInUnits(label) / 2 + 10 / MainExcessY());
}
void PlaceGainZero(gfx::IObject* object, IDestroyable*) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    // Centres the label on the panel's height: a 10-unit label in a 350-unit panel goes to 170.
    SetXY(label, HostWidth(label) + 7, (HostHeight(label) - HeightInUnits(label)) / 2);
}
void PlaceGainMax(gfx::IObject* object, IDestroyable*) {
    auto* label = dynamic_cast<gfx::IPositional*>(object);
    if (label == nullptr) return;
    SetXY(label, HostWidth(label) + 7,
          HostHeight(label) - 20 / MainExcessY() - HeightInUnits(label) / 2);
}

// ---- build ------------------------------------------------------------------------

bool BuildBandSliders(gfx::IDevice* device, gfx::IGUIManager* gui, gfx::IRenderableGroup* layer,
                      SEqPanelState& panel, int32_t presetBands, const SMainLayout& ml,
                      SEqPanelLayout& l) {
    static const char* const kFaces[3] = {"slider_led_off.png", "slider_led_on.png",
                                          "slider_led_sel.png"};
    float accent[4];
    MainAccentColour(1.0f, accent);
    const uint32_t rgb = dialogs::PackRgb(accent);
    // The range is fixed in hundredths of a dB when the sliders are made, so -12 dB becomes -1200.
    // SetEqGainRange updates existing sliders when the gain limits change.
    const int32_t low = EqSliderValue(g_eqRanges.gainMin);
    const int32_t high = EqSliderValue(g_eqRanges.gainMax);
    float labelColour[4];
    MainAccentColour(1.0f, labelColour);
    // Stops at the first item that cannot be made. Sliders already added stay in the layer and in
    // the panel's lists, where ResetEqPanelRefs can clear them.
    for (int32_t i = 0; i < l.sliderCount; ++i) {
        gfx::IGUISlider* slider = CreateMainSlider(device, gui, kFaces, rgb, l.bandSwitch);
        if (slider == nullptr) return false;
        char name[128];
        FormatName128(name, "Sld[EQ-%d]", i + 1);
        slider->SetName(name);
        slider->SetRange(low, high);
        // Stores the slot and not the band. BandOf adds the current offset, so the record need not
        // change when the band switch moves.
        slider->SetUserData(new UserData(UserData::kInteger, i));
        slider->SetValueCallback(&OnEqBandChange);
        slider->SetStateCallback(&OnEqBandState);
        slider->SetMultiPressCallback(&OnEqBandRepeat, 2);
        slider->SetValue(0, 0);
        // The spacing follows from the first slider's width.
        if (i == 0)
            l = ComputeEqPanelLayout(presetBands, WidthInUnits(slider), ml.excessX, ml.excessY);
        // Comes after the spacing has been recomputed, so even the first slider is placed with the
        // final layout. Since l is the caller's and its slider count does not change with the
        // width, the loop bound holds too.
        SetXY(slider, l.firstX + static_cast<float>(i) * l.step, l.y);
        if (!AddTo(layer, slider)) return false;
        // Recorded once the layer has taken the slider, so the list does not point to one that was
        // refused.
        panel.bandSliders[static_cast<size_t>(i)] = slider;

        // The hook opens the band's filter editor from the band's label
        // strip under the track: over the whole label layer it would take
        // every press meant for the thumb.
        gfx::IRenderableGroup* labels = slider->GetOverlayGroup();
        // Owned here until detach hands it to AddTo, so an early return in between releases the
        // hook.
        ovix::auto_deref_ptr<gfx::IGUIEventHook> hook(
            NewItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook));
        if (!hook || labels == nullptr) return false;
        FormatName128(name, "IEHook[EQ-%d]", i + 1);
        hook->SetName(name);
        const float w = LayerWidth(labels);
        hook->SetBoxes(0, -kBandHookDepth, w, 0);
        SetHitBox(hook.get(), 0, -kBandHookDepth, w, 0);
        hook->SetEventCallback(&OnEqBandHook);
        auto* record = new SBandHookUD;
        record->slot = i;
        record->slider = slider;
        hook->refreshData = record;
        // In front of the sliders, where the slider stands.
        SetXY(hook.get(), slider->position.x, slider->position.y);
        if (!AddTo(layer, hook.detach(), 1)) return false;  // the layer's, or released

        gfx::IGUITextLabel* value = NewLabel(gui, nullptr, labelColour);
        if (value == nullptr) return false;
        // A placeholder until UpdateEqFrequencyLabels writes the frequency at the end of the
        // build.
        value->SetTextA("-", 0, 0);
        SetXY(value, 0, -17);
        if (!AddTo(labels, value)) return false;
        panel.bandLabels[static_cast<size_t>(i)] = value;
    }
    return true;
}

// "LineG[EQ-PRST]": a tick at each slider's centre (none for the middle one
// of an odd count) joined by a line at the ticks' top, open in the middle
// for the caption and a margin each side.
gfx::ILineGroup* BuildPresetLine(const SEqPanelState& panel, float captionWidth, float margin,
                                 float excessX) {
    // The holder releases the group if its setup fails; detach at the end passes the reference to
    // the caller.
    ovix::auto_deref_ptr<gfx::ILineGroup> lines(
        util::CreateGfxObject<gfx::ILineGroup>(gfx::CLSID_LineGroup));
    if (!lines) return nullptr;
    const gfx::SVertexGroupDesc desc = {kGlLines, gfx::VB_2D, 0, 0};
    if (lines->Init(&desc) != 0) return nullptr;
    lines->SetName("LineG[EQ-PRST]");
    float c[4];
    MainAccentColour(0.8f, c);
    util::SetLineMaterial(lines.get(), c, 1);
    // Adds one segment as two vertices, which is how GL_LINES reads them. Both ends carry the
    // line's colour.
    const auto line = [&](float x0, float y0, float x1, float y1) {
        const gfx::SVertex3D a = {x0, y0, 0, c[0], c[1], c[2], c[3], 0, 0};
        const gfx::SVertex3D b = {x1, y1, 0, c[0], c[1], c[2], c[3], 0, 0};
        lines->AddLine(&a, &b);
    };
    const size_t n = panel.bandSliders.size();
    gfx::IGUISlider* first = FirstSlider(panel);
    // Ticks are measured from the first slider because PlacePresetLine later moves the whole group
    // to that slider's position. Absolute positions would add the offset twice.
    const float x0 = first != nullptr ? first->position.x : 0;
    float firstTick = 0, lastTick = 0;
    for (size_t i = 0; i < n; ++i) {
        gfx::IGUISlider* s = panel.bandSliders[i];
        if (s == nullptr) continue;
        // The slider's centre relative to the first slider's left edge. Five sliders 40 wide and
        // 60 apart give 20, 80, 140, 200 and 260 at an excessX of 1.
        const float centre = (s->position.x - x0 + WidthInUnits(s) / 2) * excessX;
        if (i == 0) firstTick = centre;
        lastTick = centre;
        // Comes after lastTick is set, so the skipped middle slider still counts toward the
        // extent. With five sliders this is index 2, where the caption stands.
        if (n % 2 == 1 && i == n / 2) continue;
        line(centre, 0, centre, kPresetTick);
    }
    const float middle = (firstTick + lastTick) / 2;
    // Half the caption plus the margin on each side. With ticks from 20 to 260, a caption of 40
    // and a margin of 10, the gap is 30 and the line runs from 20 to 110 and from 170 to 260.
    const float gap = captionWidth / 2 + margin;
    // The max here and the min below keep a wide caption from pushing a piece past its outer tick;
    // such a piece shrinks to zero length.
    line(firstTick, kPresetTick, std::max(firstTick, middle - gap), kPresetTick);
    line(std::min(lastTick, middle + gap), kPresetTick, lastTick, kPresetTick);
    lines->Commit();
    // The box starts at the first tick and not at 0, so BuildEqPanel adds that left offset back
    // when it sizes the touch hook.
    lines->SetBoxes(firstTick, 0, lastTick, kPresetTick);
    return lines.detach();
}

// Makes the slider that scrolls through the bands, without value, position or callback, which
// BuildEqPanel sets. If a picture fails to load, the holder releases the slider and the result is
// null.
gfx::IGUISlider* BuildBandSwitch(gfx::IDevice* device, gfx::IGUIManager* gui) {
    ovix::auto_deref_ptr<gfx::IGUISlider> slider(
        NewItem<gfx::IGUISlider>(gui, gfx::CLSID_GUISlider));
    if (!slider) return nullptr;
    const char* const thumbs[3] = {"slider2_wide_button_off.png", "slider2_wide_button_sel.png",
                                   "slider2_wide_button_sel.png"};
    const float white[4] = {1, 1, 1, 1};
    for (uint32_t state = 0; state < 3; ++state) {
        SImageRequest request;
        request.file = thumbs[state];
        std::copy(white, white + 4, request.tint);
        gfx::ITexture* face = LoadRequestedImage(device, request, nullptr);
        if (face == nullptr) return nullptr;
        // The state change shows face i with state bit i; until the first,
        // the resting face alone.
        face->SetVisible(state == 0 ? 1 : 0);
        slider->SetFace(state, face);
    }
    // Takes the size from the resting face. It must come before the track is placed, because the
    // track is centred on the slider's height.
    slider->FitToFace(0);
    // The track at the picture's own size: as wide as the panel, it needs
    // no tiling.
    SImageRequest trackRequest;
    trackRequest.file = "slider2_background.png";
    gfx::ITexture* track = LoadRequestedImage(device, trackRequest, nullptr);
    if (track == nullptr) return nullptr;
    SetXY(track, 0, (HeightInUnits(slider.get()) - HeightInUnits(track)) / 2);
    slider->SetCaption(track);
    slider->SetName("Sld[BAND-SWITCH]");
    // The same 0 to 10000 scale that EqBandSwitchValue and EqBandOffsetOfSwitch convert to and
    // from; the three must change together.
    slider->SetRange(0, 10000);
    return slider.detach();
}

}  // namespace eq_panel_parts

// Builds the whole panel in display and fills the panel state with borrowed pointers. It does not
// clear an earlier panel, so ResetEqPanelRefs has to run first, as BuildEqBandControls does. On
// failure it returns false and leaves the items made so far in place.
bool BuildEqPanel(CPlayerPanels* player, gfx::IRenderableGroup* display) {
    using namespace eq_panel_parts;
    if (player == nullptr || display == nullptr) return false;
    gfx::IDevice* device = util::PlayerDevice();
    gfx::IGUIManager* gui = GuiManagerOf(device);
    const SMainLayout ml = CurrentMainLayout();
    SEqPanelState& panel = player->PanelsPorts().EqPanel();

    // 1: the layer.
    auto* layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return false;
    layer->SetName("Lyr[EQ]");
    if (!AddTo(display, layer)) return false;
    // Recorded as soon as the display holds the layer, so that a build which stops further down
    // can still be removed by the next reset.
    panel.layer = layer;
    MainScreen().eqPanel = layer;

    // 2 and 3: the bands and sliders, the state refreshed from the preset.
    SEQPresetRef* reference = player->PanelsPorts().CurrentEqPreset();
    const int32_t presetBands =
        reference != nullptr && reference->object != nullptr ? reference->object->BandCount() : 0;
    // The band count has been read by now; the reference must not be used after this line.
    ReleaseEqPresetRef(reference);
    // With a width of 0 only the counts, the switch flag and y are final. BuildBandSliders
    // replaces the spacing once it can measure a slider.
    SEqPanelLayout l = ComputeEqPanelLayout(presetBands, 0, ml.excessX, ml.excessY);
    panel.bandCount = l.bandCount;
    panel.sliderCount = l.sliderCount;
    // Stores the preset's real count and not the padded l.bandCount. EqUiRebuildTask compares it
    // with the preset's count: with no preset, a stored 4 would differ from 0 and ask for a full
    // build.
    player->PanelsPorts().StoreEqShownBands(presetBands);
    player->PanelsPorts().StoreEqBandSliders(l.sliderCount);
    // A stored offset may come from a preset with more bands, so it is raised to at least 0 and
    // cut to the new window before the switch and the refreshes below read it.
    player->PanelsPorts().StoreEqBandOffset(ClampedEqBandOffset(
        std::max(player->PanelsPorts().DspOptions().eqBandOffset, 0), l.bandCount, l.sliderCount));
    // Sized in full with nulls, so that an index is the slot number from the start. Code that
    // walks these lists skips the nulls.
    panel.bandSliders.assign(static_cast<size_t>(l.sliderCount), nullptr);
    panel.bandLabels.assign(static_cast<size_t>(l.sliderCount), nullptr);

    // 4: the sliders with their hooks and value labels.
    if (!BuildBandSliders(device, gui, layer, panel, presetBands, ml, l)) return false;

    // 5: the panel's boxes.
    const float width = std::round(kEqPanelWidth * ml.excessX);
    layer->SetBoxes(0, 0, width, kEqPanelHeight);
    SetHitBox(layer, 0, 0, width, kEqPanelHeight);

    gfx::IGUISlider* first = panel.bandSliders.front();
    gfx::IGUISlider* last = panel.bandSliders.back();
    // From the first slider's left edge to the last one's right edge, taking the sliders as
    // equally wide. Positions 20 and 260 with a width of 40 give 280.
    const float span = last->position.x - first->position.x + LayerWidth(first->GetOverlayGroup());

    // 6: the caption.
    float captionColour[4];
    GetThemeColour(EThemeColour::CommonD, captionColour);
    gfx::IGUITextLabel* caption = NewLabel(gui, "Lbl[EQ]", captionColour);
    if (caption == nullptr) return false;
    const std::string text = UnitText("LBL__EQ", "EQ");
    const auto upper = UpperText(text.c_str(), nullptr);
    caption->SetText(upper.c_str(), static_cast<uint32_t>(upper.length()), 0);
    if (!AddTo(layer, caption)) return false;
    panel.caption = caption;
    auto* captionRecord = new SWidthUD;
    captionRecord->width = span;
    SetLayoutCallback(caption, &PlaceEqCaption, captionRecord);

    // 7 and 8: the preset line and its hook.
    gfx::ILineGroup* line = BuildPresetLine(panel, WidthInUnits(caption), ml.margin, ml.excessX);
    // The line leaves a gap as wide as the caption, so the caption must exist with its final text
    // before the line is built.
    if (line == nullptr || !AddTo(layer, line)) return false;
    panel.presetLine = line;
    auto* hook = NewItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook);
    if (hook == nullptr) return false;
    hook->SetName(kPresetHookName);
    // The line's box begins at the first tick while the hook begins at the slider's edge. A box
    // from 20 to 260 is 240 wide, and adding the 20 lets the hook reach the last tick.
    const float lineWidth = LayerWidth(line) + line->boundingBox[0] / ScaleX();
    hook->SetBoxes(0, 0, lineWidth, kPresetHookHeight);
    SetHitBox(hook, 0, 0, lineWidth, kPresetHookHeight);
    hook->SetEventCallback(&OnEqPresetHook);
    // Added before the line gets its layout callback, so that PlacePresetLine can find the hook in
    // the layer by name.
    if (!AddTo(layer, hook)) return false;
    auto* lineRecord = new SWidthUD;
    lineRecord->width = lineWidth;
    SetLayoutCallback(line, &PlacePresetLine, lineRecord);

    // 9: the gain-scale labels.
    float lineColour[4];
    MainAccentColour(1.0f, lineColour);
    struct {
        const char* name;
        gfx::RefreshHook place;
        float value;
    } const gains[] = {{"Lbl[EQ-GAIN-MIN]", &PlaceGainMin, g_eqRanges.gainMin},
                       {"Lbl[EQ-GAIN-ZERO]", &PlaceGainZero, 0},
                       {"Lbl[EQ-GAIN-MAX]", &PlaceGainMax, g_eqRanges.gainMax}};
    gfx::IGUITextLabel* made[3] = {};
    for (int k = 0; k < 3; ++k) {
        gfx::IGUITextLabel* label = NewLabel(gui, gains[k].name, lineColour);
        if (label == nullptr) return false;
        // The middle label is a fixed text with a leading blank; the two ends are formatted from
        // the current gain range.
        const std::string gainText = k == 1 ? std::string(" 0") : EqGainLabelText(gains[k].value);
        label->SetTextA(gainText.c_str(), static_cast<uint32_t>(gainText.size()), 0);
        if (!AddTo(layer, label)) return false;
        SetLayoutCallback(label, gains[k].place, nullptr);
        made[k] = label;
    }
    // Index 0 is the minimum and 1 the maximum, the order in which SetEqGainRange rewrites them.
    // The zero label is kept apart because a new range does not change it.
    panel.rangeLabels[0] = made[0];
    panel.zeroLabel = made[1];
    panel.rangeLabels[1] = made[2];

    // 10: the band switch.
    if (l.bandSwitch) {
        gfx::IGUISlider* bandSwitch = BuildBandSwitch(device, gui);
        if (bandSwitch == nullptr) return false;
        bandSwitch->SetValueCallback(&OnEqBandSwitch);
        SetXY(bandSwitch, 0, -15);
        // Shows the stored offset. If setting the value reaches OnEqBandSwitch, it decodes to that
        // same offset and returns without posting a rebuild.
        bandSwitch->SetValue(EqBandSwitchValue(player->PanelsPorts().DspOptions().eqBandOffset,
                                               l.bandCount, l.sliderCount),
                             0);
        // After the value: placing the thumb sets the hit box from the thumb.
        const float* b = bandSwitch->eventBox;
        // Enlarges the touch area by 10 units at the sides and 5 above and below, scaled to the
        // display. The four values are computed before SetHitBox overwrites the box that b points
        // into.
        SetHitBox(bandSwitch, b[0] - 10 * ScaleX(), b[1] - 5 * ScaleY(), b[2] + 10 * ScaleX(),
                  b[3] + 5 * ScaleY());
        if (!AddTo(layer, bandSwitch)) return false;
        panel.bandSwitch = bandSwitch;
    }

    // 11: the look of the equaliser switch; the sliders and their labels
    // show the preset's bands from the first picture on.
    player->SetEqSlidersEnabled(player->PanelsPorts().Settings().EqEnabled);
    // Replaces the "-" placeholders with frequencies; the line after it sets the thumbs to the
    // preset's gains.
    player->UpdateEqFrequencyLabels();
    player->RefreshEqBands();
    return true;
}

// Forgets the panel's borrowed pointers and then takes its layer out of the display. The layer is
// kept in a local first, since both places that hold it are cleared. Works without a player, using
// the screen's pointer.
void ResetEqPanelRefs(CPlayerPanels* player) {
    using namespace eq_panel_parts;
    SMainScreen& screen = MainScreen();
    gfx::IRenderableGroup* layer = screen.eqPanel;
    if (player != nullptr) {
        SEqPanelState& panel = player->PanelsPorts().EqPanel();
        // Falls back on the panel's own pointer when the screen no longer knows the layer.
        if (layer == nullptr) layer = panel.layer;
        // With the lists empty, the refresh methods and placement callbacks find nothing to touch
        // until a new panel is built.
        panel.bandSliders.clear();
        panel.bandLabels.clear();
        panel.rangeLabels[0] = panel.rangeLabels[1] = nullptr;
        panel.layer = nullptr;
        panel.presetLine = nullptr;
        panel.caption = nullptr;
        panel.zeroLabel = nullptr;
        panel.bandSwitch = nullptr;
        panel.bandCount = panel.sliderCount = 0;
    }
    screen.eqPanel = nullptr;
    if (layer == nullptr) return;
    if (gfx::IPositional* parent = layer->GetParent())
        if (auto* group = dynamic_cast<gfx::IRenderableGroup*>(parent)) {
            // The parent held the layer's one reference.
            if (group->Remove(layer) == gfx::result::ok) layer->Release();
        }
}

}  // namespace ui

void CPlayerPanels::BuildEqBandControls() {
    ui::SMainScreen& screen = ui::MainScreen();
    gfx::IRenderableGroup* display = screen.displayPage;
    if (PanelsPorts().GuiRoot() == nullptr || display == nullptr) return;
    // Must come before the build: otherwise the old layer would stay in the display beside the new
    // one with its pointers overwritten.
    ui::ResetEqPanelRefs(&*this);
    // A panel that could not be made whole keeps what it has; the next
    // rebuild tries again.
    if (!ui::BuildEqPanel(&*this, display)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "equaliser panel: an item could not be made");
    }
    // The main screen's layout is the interface's, the layer above the panels.
    ui::LayoutMainScreen(PanelsPorts().Interface(),
                         PanelsPorts().ScreensPart().LayoutKind() != CPlayerState::kLayoutNone
                             ? PanelsPorts().ScreensPart().LayoutKind()
                             : PanelsPorts().Orientation());
}

// Moves the thumbs to the current preset's gains for the shown window and channel. At offset 5,
// slot 2 shows band 7, and a gain of -4.5 dB sets -450. Without a preset the thumbs go to 0.
void CPlayerPanels::RefreshEqBands() {
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const SEqPanelState& panel = PanelsPorts().EqPanel();
    for (size_t i = 0; i < panel.bandSliders.size(); ++i) {
        gfx::IGUISlider* slider = panel.bandSliders[i];
        if (slider == nullptr) continue;
        int32_t value = 0;
        if (preset != nullptr) {
            const auto band = static_cast<uint32_t>(PanelsPorts().DspOptions().eqBandOffset +
                                                    static_cast<int32_t>(i));
            value = static_cast<int32_t>(std::lround(
                preset->GetBand(PanelsPorts().DspOptions().eqChannel, band).gain * kSliderScale));
        }
        slider->SetValue(value, 0);
    }
}

void CPlayerPanels::UpdateEqFrequencyLabels() {
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const SEqPanelState& panel = PanelsPorts().EqPanel();
    // The unit texts are looked up once, before the loop, as they are the same for all labels.
    const std::string hz = UnitText("LBL__SI_HZ", "Hz");
    const std::string khz = UnitText("LBL__SI_KHZ", "kHz");
    for (size_t i = 0; i < panel.bandLabels.size(); ++i) {
        gfx::IGUITextLabel* label = panel.bandLabels[i];
        if (label == nullptr) continue;
        // Without a preset the frequency stays 0 and the labels read 0 with the Hz unit.
        float frequency = 0.0f;
        if (preset != nullptr) {
            const auto band = static_cast<uint32_t>(PanelsPorts().DspOptions().eqBandOffset +
                                                    static_cast<int32_t>(i));
            frequency = preset->GetBand(PanelsPorts().DspOptions().eqChannel, band).frequency;
        }
        const std::string text = FormatEqBandFrequency(frequency, hz, khz);
        label->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
    }
}

// The equaliser panel: the colours of sliders, labels and the preamp
// control; labels, colours and slider values; the enabled look with its
// rebuild request; the sliders' look alone; the band offset clamped for
// a preset's band count.
void CPlayerPanels::RefreshEqColours() {
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const SEqPanelState& panel = PanelsPorts().EqPanel();
    // A stored peak track gain keeps the bands as they are: the panel shows
    // them marked.
    const bool trackLevel = PanelsPorts().PeakTrackGainInForce();
    const bool bandsLocked = preset != nullptr && (preset->lock & SEQPreset::kLockBands) != 0;
    const int32_t bandCount = preset != nullptr ? preset->BandCount() : 0;
    // The first matching case wins. Locked bands or a peak track gain outrank the switch; the hue
    // ramp needs the equaliser on, BodePlotSpec set and more than four bands; otherwise the plain
    // active or inactive look applies.
    EEqLook look = EEqLook::kInactive;
    if (trackLevel || bandsLocked)
        look = EEqLook::kMarked;
    else if (PanelsPorts().Settings().EqEnabled && PanelsPorts().Settings().BodePlotSpec &&
             bandCount > 4)
        look = EEqLook::kBandColours;
    else if (PanelsPorts().Settings().EqEnabled)
        look = EEqLook::kActive;
    // Runs to the longer of the two lists and tests both indexes, so lists of unequal length are
    // handled.
    const size_t count = std::max(panel.bandSliders.size(), panel.bandLabels.size());
    for (size_t i = 0; i < count; ++i) {
        float colour[4];
        // Passes the band and not the slot, so a band keeps its hue when the switch moves it under
        // another slider.
        LookColour(look, PanelsPorts().DspOptions().eqBandOffset + static_cast<int32_t>(i),
                   bandCount, colour);
        if (i < panel.bandSliders.size() && panel.bandSliders[i] != nullptr)
            SetTint(panel.bandSliders[i], colour);
        if (i < panel.bandLabels.size() && panel.bandLabels[i] != nullptr)
            SetTint(panel.bandLabels[i], colour);
    }
    // The preamp slider and its value label are the volume panel's: their
    // marked look (preamp locked, or the per-track condition above) waits for
    // that panel's colours, so that the look the panel built stays as it is.
}

// Refreshes the existing widgets without creating any. A changed number of bands needs
// BuildEqBandControls first.
void CPlayerPanels::RefreshEqPanel() {
    if (PanelsPorts().GuiRoot() == nullptr) return;
    UpdateEqFrequencyLabels();
    RefreshEqColours();
    RefreshEqBands();
}

// A quick change between two looks for the sliders alone. It knows nothing of locks or the hue
// ramp; RefreshEqColours settles the full look.
void CPlayerPanels::SetEqSlidersEnabled(bool on) {
    float colour[4];
    LookColour(on ? EEqLook::kActive : EEqLook::kInactive, 0, 0, colour);
    for (gfx::IGUISlider* slider : PanelsPorts().EqPanel().bandSliders)
        if (slider != nullptr) SetTint(slider, colour);
}

// Tints the sliders and sets the button at once, then leaves the plot, labels and final colours to
// the deferred task.
void CPlayerPanels::SetEqPanelEnabled(bool on) {
    SetEqSlidersEnabled(on);
    if (gfx::IGUIButton* button = MainScreen().eqButton) button->SetValue(on ? 1 : 0, 0);
    PostEqUiRebuild(false, kRebuildPlot | kRebuildLabels, -1);
}

void CPlayerPanels::UpdateEqWidgets() { SetEqPanelEnabled(PanelsPorts().Settings().EqEnabled); }

void CPlayerPanels::ClampEqBandOffset(const SEQPresetRef* reference) {
    if (reference == nullptr || reference->object == nullptr) return;
    // Uses the slider count stored by the last build. With a preset of 16 bands and 10 sliders, an
    // offset of 9 becomes 6; without a preset the offset is left alone.
    PanelsPorts().StoreEqBandOffset(ClampedEqBandOffset(PanelsPorts().DspOptions().eqBandOffset,
                                                        reference->object->BandCount(),
                                                        PanelsPorts().DspOptions().eqBandSliders));
}

void CPlayerPanels::SetEqGainRange(float lower, float upper) {
    // The range is the whole program's, as every player shows the same panel.
    if (lower == g_eqRanges.gainMin && upper == g_eqRanges.gainMax) return;
    // Stored before the GUI test, so a range set while no panel exists is picked up when the
    // sliders and labels are built.
    g_eqRanges.gainMin = lower;
    g_eqRanges.gainMax = upper;
    if (PanelsPorts().GuiRoot() == nullptr) return;
    SEqPanelState& panel = PanelsPorts().EqPanel();
    const float ends[2] = {lower, upper};
    for (int i = 0; i < 2; ++i) {
        if (panel.rangeLabels[i] == nullptr) continue;
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%d", static_cast<int>(ends[i]));
        panel.rangeLabels[i]->SetTextA(text, static_cast<uint32_t>(n), 0);
    }
    for (gfx::IGUISlider* slider : panel.bandSliders)
        if (slider != nullptr)
            slider->SetRange(static_cast<int32_t>(std::lround(lower * kSliderScale)),
                             static_cast<int32_t>(std::lround(upper * kSliderScale)));
    // Sets the thumbs again from the preset, now against the new range.
    RefreshEqBands();
}

void CPlayerPanels::PostEqUiRebuild(bool, uint32_t flags, int32_t bandIndex) {
    const SEqRebuildArgs args{flags, bandIndex};
    STaskPayload<kTaskEqUiRebuild>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEqUiRebuild>(BodyOf<&CPlayerPanels::EqUiRebuildTask>, &payload);
    SetTaskArgs(payload, args);
    // The delay leaves time for further requests to find this task still queued and join it.
    task->delay = kRebuildDelayMs;
    // Requests before the rebuild runs join it: their flags add up and the
    // last band asked for is focused.
    PanelsPorts().TaskQueue().PostTaskMerge(
        task, [args](oxautil::EventObject* queued, oxautil::EventObject*) {
            SEqRebuildArgs merged{};
            if (!GetTaskArgs<kTaskEqUiRebuild>(queued, merged)) return;
            // Bits add up, so a request of 2 followed by one of 5 runs as 7 and neither loses its
            // work.
            merged.flags |= args.flags;
            merged.band = args.band;
            if (auto* queuedPayload = TaskPayload<STaskPayload<kTaskEqUiRebuild>>(queued))
                SetTaskArgs(queuedPayload, merged);
        });
}

// Task 91: the deferred rebuild of the equaliser panel.
void CPlayerPanels::EqUiRebuildTask(oxautil::EventObject* task) {
    SEqRebuildArgs args{};
    if (!GetTaskArgs<kTaskEqUiRebuild>(task, args)) return;
    // The interface may have gone away during the delay, so this is tested when the task runs as
    // well.
    if (PanelsPorts().GuiRoot() == nullptr) return;
    const SEQPreset* preset = PanelsPorts().DspOptions().currentEqPreset != nullptr
                                  ? PanelsPorts().DspOptions().currentEqPreset->object
                                  : nullptr;
    const int32_t count = preset != nullptr ? preset->BandCount() : 0;
    uint32_t flags = args.flags;
    // Another number of bands can change the slider count, the spacing and the need for a switch,
    // so the panel is built anew whatever the flags asked for.
    if (count != PanelsPorts().DspOptions().eqShownBandCount) {
        BuildEqBandControls();
        PanelsPorts().StoreEqShownBands(count);
        RefreshEqPanel();
        // The panel has just been refreshed in full, so the label and panel bits are dropped; the
        // plot is drawn even if the request did not ask for it.
        flags = kRebuildPlot;
    }
    // The panel refresh includes the labels and colours, so with both bits set the smaller branch
    // is skipped.
    if ((flags & kRebuildPanel) != 0) {
        RefreshEqPanel();
    } else if ((flags & kRebuildLabels) != 0) {
        UpdateEqFrequencyLabels();
        RefreshEqColours();
    }
    if ((flags & kRebuildPlot) != 0) {
        UpdateEqCurve();
        UpdateEqChannelLabel();
    }
    // Focusing a band waits for band widgets that take the focus.
}

}  // namespace ovix::mp
