// The main screen's build: the moving layer with its three pages (artwork,
// display with the DSP buttons, the equaliser panel, the middle controls and
// the volume panel, library with its header), the background rectangle, the
// two hook layers and what hangs on them. It decides names, images, label
// keys, colours, ranges, press behaviour and first visibility; the layout
// passes (main_screen_layout.cpp) decide where things sit, the callbacks
// (main_screen_callbacks.h) what they do.
//
// Ownership: every item is handed to its parent group (or the GUI manager's
// top-level list, or the renderer for the background) as soon as it exists,
// so a failed build leaves nothing the GUI release does not free. The three
// pages wait unattached until their contents are built; a failure on the way
// releases them here.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/settings_block.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_roller.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_callbacks.h"
#include "ui/screens/main/swipe.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/controls/sliders.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

using dialogs::AddTo;
using dialogs::NewItem;

// The pages' places on the moving layer, in page unit widths (480 units,
// or the layout's page width: 800 in landscape, where the orientation
// layout lays the pages 800 apart).
constexpr int32_t kArtworkPage = 0;
constexpr int32_t kDisplayPage = 1;
constexpr int32_t kLibraryPage = 2;
constexpr float kPageUnits = 480;
constexpr float kMidControlsHeight = 303;
constexpr float kHeaderHeight = 80;
// Units between a DSP button's top edge and its caption's foot.
constexpr float kDspCaptionGap = 6;

// A group with the box (0, 0)-(width, height) as bounding and hit box, or
// null.
gfx::IRenderableGroup* NewLayer(const char* name, float width, float height) {
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return nullptr;
    if (name != nullptr) group->SetName(name);
    group->SetBoxes(0, 0, width, height);
    group->eventBox[0] = 0, group->eventBox[1] = 0;
    group->eventBox[2] = width, group->eventBox[3] = height;
    group->AddFlags(gfx::DIRTY_EVENT_BOX);
    return group;
}

// A page layer takes touches across the whole page: a landscape page is 800
// units wide while its layer keeps the 480-unit box the layout passes measure
// from, and the GUI routes a touch only into children whose parent's touch
// area holds it, so controls placed beyond 480 would never be reached.
void SpanPageWidth(gfx::IRenderableGroup* layer, float pageWidth) {
    if (layer == nullptr || layer->eventBox[2] >= pageWidth) return;
    layer->eventBox[2] = pageWidth;
    layer->AddFlags(gfx::DIRTY_EVENT_BOX | gfx::DIRTY_ABS_EVENT_BOX);
}

void SetImage(SImageRequest& request, const char* file, const float* tint = nullptr) {
    request = {};
    request.file = file;
    if (tint != nullptr) std::copy(tint, tint + 4, request.tint);
}

// A text label of `text` (not a key) in "FreeSansBold8" that a layout
// callback places; the parent takes it. Null when it cannot be made.
gfx::IGUITextLabel* NewPlainLabel(gfx::IGUIManager* gui, gfx::IRenderableGroup* parent,
                                  const char* name, const char* text, const float colour[4]) {
    auto* label = NewItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    if (name != nullptr) label->SetName(name);
    label->SetFont(GetGuiFont(gui, "FreeSansBold8"));
    if (colour != nullptr) SetTint(label, colour);
    if (text != nullptr) label->SetTextA(text, 0, 0);
    return AddTo(parent, label) ? label : nullptr;
}

struct SBuild {
    CPlayerInterface* player = nullptr;
    gfx::IDevice* device = nullptr;
    gfx::IRenderer* renderer = nullptr;
    gfx::IGUIManager* gui = nullptr;
    SMainLayout layout;
    SMainScreen& screen = MainScreen();
};

// A control's parameters on the build's device, in `parent`, its press going
// to `click` with the player as its owner.
template <class Params>
Params ControlParams(const SBuild& b, gfx::IRenderableGroup* parent, gfx::GUIValueCallback click) {
    Params p;
    p.device = b.device;
    p.parent = parent;
    p.click = click;
    p.owner = b.player;
    return p;
}

// One DSP button of the display page.
struct SDspButtonRow {
    const char* name;
    const char* icons[3];
    const char* labelKey;
    gfx::GUIValueCallback click;
    gfx::IGUIButton* SMainScreen::*button;
    gfx::IGUITextLabel* SMainScreen::*label;  // null: the label is not kept
};

const SDspButtonRow kDspButtons[] = {
    {"EQ",
     {"button_sq_eq_off.png", "button_sq_eq_on.png", "button_sq_eq_sel.png"},
     "LBL__EQ",
     &OnEqButton,
     &SMainScreen::eqButton,
     &SMainScreen::eqButtonLabel},
    {"PREAMP",
     {"button_sq_preamp_off.png", "button_sq_preamp_on.png", "button_sq_preamp_sel.png"},
     "LBL__PREAMP",
     &OnPreampButton,
     &SMainScreen::preampButton,
     nullptr},
    {"COMPRESSOR",
     {"button_sq_compressor_off.png", "button_sq_compressor_on.png",
      "button_sq_compressor_sel.png"},
     "DLG_STGS__COMPRESSOR_TITLE",
     &OnCompressorButton,
     &SMainScreen::compressorButton,
     &SMainScreen::compressorButtonLabel},
    {"AGC",
     {"button_sq_agc_off.png", "button_sq_agc_on.png", "button_sq_agc_sel.png"},
     "LBL__AGC",
     &OnAgcButton,
     &SMainScreen::agcButton,
     &SMainScreen::agcButtonLabel},
    {"AGP",
     {"button_sq_agp_off.png", "button_sq_agp_on.png", "button_sq_agp_sel.png"},
     "LBL__AGP",
     &OnAgpButton,
     &SMainScreen::agpButton,
     nullptr},
};

// The player's switch a DSP button starts from; -1 for a button that starts
// off whatever the player holds.
int32_t DspButtonState(const CPlayerInterface* player, const char* name) {
    if (player == nullptr) return 0;
    const std::string n = name;
    if (n == "COMPRESSOR")
        return player->InterfacePorts().PlayerDsp().DspOptions().compressorEnabled ? 1 : 0;
    if (n == "AGC") return player->InterfacePorts().PlayerDsp().DspOptions().agcEnabled ? 1 : 0;
    if (n == "AGP") return player->InterfacePorts().PlayerHost().Settings().AGP ? 1 : 0;
    return 0;
}

void BuildDspButtons(SBuild& b) {
    for (const SDspButtonRow& row : kDspButtons) {
        auto p = ControlParams<SButtonParams>(b, b.screen.displayPage, row.click);
        p.tag = row.name;
        SetImage(p.frames[0], "button_sq_off.png");
        SetImage(p.frames[1], "button_sq_on.png");
        SetImage(p.frames[2], "button_sq_sel.png");
        for (int i = 0; i < 3; ++i) SetImage(p.icons[i], row.icons[i]);
        p.pressMode = gfx::GUIBUTTON_MODE_RELEASE;
        p.inputFlags = gfx::GUIBUTTON_NO_MOVE_CHECK;
        p.longPressMs = kLongPressMs;
        p.initialState = DspButtonState(b.player, row.name);
        gfx::IGUIButton* button = CreateButton(p);
        // The rest of the row is skipped; the screen goes on without it.
        if (button == nullptr) return;
        // The caption stands above its frame, as the middle controls' do:
        // the frame's art fills the button's box, so a caption inside its
        // top edge would lie on the frame's border and the icon, and a long
        // one ("COMPRESSOR") is wider than the button; above it the caption
        // has the page's background and its column's width.
        gfx::IGUITextLabel* label =
            CreateTextLabel(button->GetOverlayGroup(), row.labelKey, 0, kDspCaptionGap);
        // Hidden until the row layout shows the configured ones.
        button->SetVisible(0);
        b.screen.*row.button = button;
        if (row.label != nullptr) b.screen.*row.label = label;
    }
}

struct SMiddleRow {
    const char* name;  // null: unnamed
    const char* labelKey;
    gfx::GUIValueCallback click;
    bool held;  // press mode 1, options 2, hold 1000 ms
    gfx::IGUIButton* SMainScreen::*button;
    gfx::IGUITextLabel* SMainScreen::*label;
};

const SMiddleRow kMiddleControls[] = {
    {nullptr, "LBL__MUTE", &OnMuteButton, false, &SMainScreen::muteButton, &SMainScreen::muteLabel},
    {"But[RECORDDSP]", "LBL__FILTER", &OnFilterButton, true, &SMainScreen::filterButton,
     &SMainScreen::filterLabel},
    {"But[SILENCE]", "LBL__SILENCE", &OnSilenceButton, true, &SMainScreen::silenceButton,
     &SMainScreen::silenceLabel},
};

bool BuildMiddleControls(SBuild& b) {
    gfx::IRenderableGroup* layer = NewLayer("Lyr[MID-CTRL]", 0, kMidControlsHeight);
    if (!AddTo(b.screen.displayPage, layer)) return false;
    b.screen.middleControls = layer;
    float widest = 0;
    for (const SMiddleRow& row : kMiddleControls) {
        auto p = ControlParams<SRadioButtonParams>(b, layer, row.click);
        // The parametric filter's and silence detection's switches are the
        // screens' own; until they report one, both start off.
        p.initialState = 0;
        gfx::IGUIButton* button = CreateRadioButton(p);
        if (button == nullptr) break;
        if (row.name != nullptr) button->SetName(row.name);
        if (row.held) {
            button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
            button->SetOptions(gfx::GUIBUTTON_NO_MOVE_CHECK);
            button->SetHoldTime(kLongPressMs, b.gui);
        }
        b.screen.*row.button = button;
        b.screen.*row.label = CreateTextLabel(button->GetOverlayGroup(), row.labelKey, 0, 10);
        widest = std::max(widest, WidthInUnits(button));
    }
    layer->SetBoxes(0, 0, widest, kMidControlsHeight);
    layer->eventBox[0] = 0, layer->eventBox[1] = 0;
    layer->eventBox[2] = widest, layer->eventBox[3] = kMidControlsHeight;
    layer->AddFlags(gfx::DIRTY_EVENT_BOX);
    return true;
}

struct SVolumeRow {
    const char* name;
    int32_t minimum, maximum;
    bool visible;
    gfx::GUIValueCallback change;
    SMainSlider SMainScreen::*slot;
};

const SVolumeRow kVolumeSliders[] = {
    {"Sld[VOLUME]", -6000, 0, true, &OnVolumeSlider, &SMainScreen::volume},
    {"Sld[PREAMP]", -3000, 3000, false, &OnPreampSlider, &SMainScreen::preamp},
    {"Sld[GLOBAL]", 0, 100, false, &OnGlobalSlider, &SMainScreen::global},
};

// The slider's colour and its value label's colour.
void VolumeColours(int index, uint32_t& sliderRgb, float value[4]) {
    float accent[4];
    MainAccentColour(1.0f, accent);
    if (index == 0) {
        sliderRgb = 0x82C0FF;
        UnpackColour(sliderRgb, accent[3], value);
    } else if (index == 1) {
        sliderRgb = dialogs::PackRgb(accent);
        std::copy(accent, accent + 4, value);
    } else {
        sliderRgb = 0x99FF33;
        value[0] = 0.6f, value[1] = 1.0f, value[2] = 0.2f, value[3] = accent[3];
    }
}

bool BuildVolumePanel(SBuild& b) {
    gfx::IRenderableGroup* panel = NewLayer("Lyr[VOLUME]", 0, 0);
    if (!AddTo(b.screen.displayPage, panel)) return false;
    b.screen.volumePanel = panel;
    static const char* const kFaces[3] = {"slider_led_off.png", "slider_led_on.png",
                                          "slider_led_sel.png"};
    // The label layers' extent in the panel's units.
    float box[4] = {0, 0, 0, 0};
    float widestLayer = 0;
    for (int i = 0; i < 3; ++i) {
        const SVolumeRow& row = kVolumeSliders[i];
        uint32_t rgb = 0;
        float valueColour[4];
        VolumeColours(i, rgb, valueColour);
        gfx::IGUISlider* slider = CreateMainSlider(b.device, b.gui, kFaces, rgb, false);
        if (slider == nullptr) break;
        slider->SetName(row.name);
        slider->SetRange(row.minimum, row.maximum);
        slider->SetValue(0, 0);
        slider->SetValueCallback(row.change);
        slider->SetStateCallback(&OnVolumePanelSliderState);
        if (i == 1) slider->SetMultiPressCallback(&OnPreampSliderRepeat, 2);
        AttachOwner(slider, b.player);
        SetXY(slider, 38, 0);
        slider->SetVisible(row.visible ? 1 : 0);
        if (!AddTo(panel, slider)) break;
        SMainSlider& kept = b.screen.*row.slot;
        kept.slider = slider;
        gfx::IRenderableGroup* labels = slider->GetOverlayGroup();
        kept.nameLabel = CreateTextLabel(labels, "LBL__GAIN", 0, 10);
        // The value text stands below the track, at the layer's own origin;
        // the name label's placement (from the top edge) would put it, and
        // the gain hook that follows it, over the thumb at full volume, where
        // the hook would take every press meant for the thumb.
        kept.valueLabel = NewPlainLabel(b.gui, labels, nullptr, "-", valueColour);
        if (kept.valueLabel != nullptr) SetXY(kept.valueLabel, 0, -18);
        if (labels != nullptr) {
            const float* lb = labels->boundingBox;
            const float x0 = slider->position.x + lb[0], y0 = slider->position.y + lb[1];
            const float x1 = slider->position.x + lb[2], y1 = slider->position.y + lb[3];
            // Like every layer here, the panel's box starts at its origin.
            box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
            box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
            widestLayer = std::max(widestLayer, lb[2] - lb[0]);
        }
    }

    float lineColour[4];
    MainAccentColour(1.0f, lineColour);
    struct {
        const char* name;
        gfx::RefreshHook place;
        gfx::IGUITextLabel* SMainScreen::*slot;
    } const gainLabels[] = {
        {"Lbl[GAIN-MIN]", &LayoutGainMinLabel, &SMainScreen::gainMinLabel},
        {"Lbl[GAIN-ZERO]", &LayoutGainZeroLabel, &SMainScreen::gainZeroLabel},
        {"Lbl[GAIN-MAX]", &LayoutGainMaxLabel, &SMainScreen::gainMaxLabel},
    };
    for (const auto& g : gainLabels) {
        gfx::IGUITextLabel* label = NewPlainLabel(b.gui, panel, g.name, nullptr, lineColour);
        if (label == nullptr) continue;
        SetLayoutCallback(label, g.place, nullptr);
        b.screen.*g.slot = label;
    }

    auto* hook = NewItem<gfx::IGUIEventHook>(b.gui, gfx::CLSID_GUIEventHook);
    if (hook != nullptr) {
        hook->SetName("IEHook[GAIN-VALUE]");
        const float w = 1.5f * widestLayer, h = 40;
        hook->SetBoxes(0, 0, w, h);
        hook->eventBox[0] = 0, hook->eventBox[1] = 0, hook->eventBox[2] = w, hook->eventBox[3] = h;
        hook->AddFlags(gfx::DIRTY_EVENT_BOX);
        hook->SetEventCallback(&OnGainHookEvent);
        SetXY(hook, 0, box[3] - 20);
        if (AddTo(panel, hook)) {
            b.screen.gainHook = hook;
            SetLayoutCallback(hook, &LayoutGainHook, nullptr);
        }
    }

    const float m = b.layout.margin;
    panel->SetBoxes(box[0], box[1], box[2], box[3]);
    panel->eventBox[0] = box[0] - m, panel->eventBox[1] = box[1] - 2 * m;
    panel->eventBox[2] = box[2] + m, panel->eventBox[3] = box[3] + 2 * m;
    panel->AddFlags(gfx::DIRTY_EVENT_BOX);
    return true;
}

struct SHeaderRow {
    const char* name;
    bool onSetGroup;  // in "Lyr[SET/LUP]", else on the header
    int background;   // 0 none, 1 "sq", 2 "2x"
    const char* icons[3];
    float x;    // in "Lyr[SET/LUP]"
    bool held;  // press mode 1, hold 1000 ms
    bool halvedHitBox;
    bool visible;
    bool accentIcons;  // tinted with the accent colour at alpha 0.5
    gfx::GUIValueCallback click;
    gfx::IGUIButton* SMainScreen::*slot;
};

// One row a button, its fields in the order above.
// clang-format off
const SHeaderRow kHeader[] = {
    {"PREV",    false, 2, {"button_pprev_off.png", "button_pprev_on.png", "button_pprev_sel.png"},                    0,  true,  false, true,  false, &OnPrevButton,        &SMainScreen::prevButton},
    {"CATG",    false, 0, {"button_flat_more.png", "button_flat_more.png", "button_flat_more.png"},                   0,  false, false, true,  true,  &OnCategoryButton,    &SMainScreen::categoryButton},
    {"NEW",     false, 1, {"button_new_off.png", "button_new_sel.png", "button_new_sel.png"},                         0,  false, false, false, false, &OnNewButton,         &SMainScreen::newButton},
    {"SET",     true,  1, {"button_set_play_off.png", "button_set_play_sel.png", "button_set_play_sel.png"},          0,  false, true,  true,  false, &OnSetButton,         &SMainScreen::setButton},
    {"NEW-URL", true,  1, {"button_new_off.png", "button_new_sel.png", "button_new_sel.png"},                         0,  false, true,  false, false, &OnNewUrlButton,      &SMainScreen::newUrlButton},
    {"MSELECT", true,  1, {"button_multiselect_off.png", "button_multiselect_sel.png", "button_multiselect_sel.png"}, 0,  false, true,  false, false, &OnMultiSelectButton, &SMainScreen::multiSelectButton},
    {"SEARCH",  true,  1, {"button_lookup_off.png", "button_lookup_sel.png", "button_lookup_sel.png"},                66, false, true,  true,  false, &OnSearchButton,      &SMainScreen::setSearchButton},
    {"LUP",     true,  1, {"button_lookup_off.png", "button_lookup_sel.png", "button_lookup_sel.png"},                66, false, true,  true,  false, &OnLookupButton,      &SMainScreen::lupButton},
    {"SEARCH",  false, 1, {"button_search_off.png", "button_search_sel.png", "button_search_sel.png"},                0,  false, false, false, false, &OnSearchButton,      &SMainScreen::searchButton},
    {"LOOKUP",  false, 1, {"button_lookup_off.png", "button_lookup_sel.png", "button_lookup_sel.png"},                0,  true,  false, false, false, &OnLookupButton,      &SMainScreen::lookupButton},
    {"NEXT",    false, 2, {"button_pnext_off.png", "button_pnext_on.png", "button_pnext_sel.png"},                    0,  true,  false, true,  false, &OnNextButton,        &SMainScreen::nextButton},
};
// clang-format on

bool BuildLibraryHeader(SBuild& b, gfx::IRenderableGroup* header) {
    float barColour[4];
    MainBackgroundColour(barColour);
    barColour[3] = 0.9f;
    SValueBoxParams bar;
    bar.parent = header;
    bar.background = true;
    bar.size[0] = kPageUnits * b.layout.excessX;
    bar.size[1] = kHeaderHeight;
    std::copy(barColour, barColour + 4, bar.colour);
    gfx::IRenderableGroup* barLayer = CreateValueBox(bar);
    if (barLayer == nullptr) return false;
    barLayer->SetEventCallback(&OnMainLayerEvent);
    b.screen.headerBar = barLayer;

    gfx::IRenderableGroup* setGroup = NewLayer("Lyr[SET/LUP]", 0, 0);
    if (!AddTo(header, setGroup)) return false;
    setGroup->SetVisible(0);
    b.screen.setLookupGroup = setGroup;

    float accent[4];
    MainAccentColour(0.5f, accent);
    float span[4] = {0, 0, 0, 0};
    bool anyInGroup = false;
    for (const SHeaderRow& row : kHeader) {
        auto p = ControlParams<SButtonParams>(b, row.onSetGroup ? setGroup : header, row.click);
        p.tag = row.name;
        static const char* const kSq[3] = {"button_sq_off.png", "button_sq_on.png",
                                           "button_sq_sel.png"};
        static const char* const k2x[3] = {"button_sq_2x_off.png", "button_sq_2x_on.png",
                                           "button_sq_2x_sel.png"};
        for (int i = 0; i < 3; ++i) {
            if (row.background == 1) SetImage(p.frames[i], kSq[i]);
            if (row.background == 2) SetImage(p.frames[i], k2x[i]);
            SetImage(p.icons[i], row.icons[i], row.accentIcons ? accent : nullptr);
        }
        p.x = static_cast<int32_t>(row.x);
        if (row.held) {
            p.pressMode = gfx::GUIBUTTON_MODE_RELEASE;
            p.longPressMs = kLongPressMs;
        }
        gfx::IGUIButton* button = CreateButton(p);
        if (button == nullptr) continue;
        if (row.halvedHitBox) ShrinkTouchArea(button);
        button->SetVisible(row.visible ? 1 : 0);
        b.screen.*row.slot = button;
        if (row.onSetGroup) {
            const float x0 = button->position.x, y0 = button->position.y;
            const float x1 = x0 + WidthInUnits(button), y1 = y0 + HeightInUnits(button);
            if (!anyInGroup) {
                span[0] = x0, span[1] = y0, span[2] = x1, span[3] = y1;
                anyInGroup = true;
            } else {
                span[0] = std::min(span[0], x0), span[1] = std::min(span[1], y0);
                span[2] = std::max(span[2], x1), span[3] = std::max(span[3], y1);
            }
        }
    }
    const float w = (span[2] - span[0]) * b.layout.excessX;
    const float h = (span[3] - span[1]) * b.layout.excessY;
    setGroup->SetBoxes(0, 0, w, h);
    setGroup->eventBox[0] = 0, setGroup->eventBox[1] = 0;
    setGroup->eventBox[2] = w, setGroup->eventBox[3] = h;
    setGroup->AddFlags(gfx::DIRTY_EVENT_BOX);
    return true;
}

bool BuildLibraryPage(SBuild& b, gfx::IRenderableGroup* page) {
    const float h = static_cast<float>(b.layout.pageHeight);
    gfx::IRenderableGroup* entries = NewLayer("Lyr[PLIST-E]", kPageUnits, h);
    if (!AddTo(page, entries)) return false;
    // The list area: a list layer taller than the area (whole rows over a
    // height that is not) shows only what lies inside it.
    entries->SetClipping(1);
    b.screen.listEntries = entries;
    gfx::IRenderableGroup* roller = NewLayer("Lyr[PLIST-MROLLER]", kPageUnits, h);
    if (!AddTo(page, roller)) return false;
    // The song list's rows are as many as fit plus one, moved a part of a
    // row at a time: the rows at its ends reach past the area, under the top
    // strip and the buttons at its foot, and are cut at its edges too.
    roller->SetClipping(1);
    b.screen.listRollerLayer = roller;
    gfx::IRenderableGroup* header = NewLayer(nullptr, kPageUnits, h);
    if (!AddTo(page, header)) return false;
    gfx::CopyBoxes(header, page);
    b.screen.libraryHeader = header;
    return BuildLibraryHeader(b, header);
}

// The three flat radio buttons of the artwork page.
void BuildOnScreenControls(SBuild& b, gfx::IRenderableGroup* page) {
    float accent[4];
    MainAccentColour(0.5f, accent);
    struct {
        const char* images[3];
        gfx::GUIValueCallback click;
        bool held;
        bool visible;
        gfx::IGUIButton* SMainScreen::*slot;
    } const rows[] = {
        {{"button_flat_volume_off.png", "button_flat_volume_on.png", "button_flat_volume_on.png"},
         &OnScreenVolumeButton,
         true,
         true,
         &SMainScreen::onScreenVolume},
        // The artwork view and its browse mode are the screens' own; while
        // neither is on the artwork button hides and the dsp button shows.
        {{"button_flat_artwork_off.png", "button_flat_artwork_on.png",
          "button_flat_artwork_on.png"},
         &OnScreenArtworkButton,
         false,
         false,
         &SMainScreen::onScreenArtwork},
        {{"button_flat_dsp_off.png", "button_flat_dsp_on.png", "button_flat_dsp_on.png"},
         &OnScreenDspButton,
         false,
         true,
         &SMainScreen::onScreenDsp},
    };
    for (const auto& row : rows) {
        auto p = ControlParams<SRadioButtonParams>(b, page, row.click);
        SetImage(p.off, row.images[0], accent);
        SetImage(p.on, row.images[1], accent);
        SetImage(p.pressed, row.images[2], accent);
        p.pin = {};
        gfx::IGUIButton* button = CreateRadioButton(p);
        if (button == nullptr) return;
        if (row.held) {
            button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
            button->SetHoldTime(kLongPressMs, b.gui);
        } else {
            button->SetMode(gfx::GUIBUTTON_MODE_PRESS);
            button->SetHoldTime(0, b.gui);
        }
        // The builder's hit box reaches 10 units out; these take 5 less on
        // every side of the button itself.
        button->eventBox[0] = 5, button->eventBox[1] = 5;
        button->eventBox[2] = WidthInUnits(button) - 5;
        button->eventBox[3] = HeightInUnits(button) - 5;
        button->AddFlags(gfx::DIRTY_EVENT_BOX);
        button->SetVisible(row.visible ? 1 : 0);
        b.screen.*row.slot = button;
    }
}

void BuildArtworkSwitches(SBuild& b, gfx::IRenderableGroup* page) {
    float accent[4], highlight[4];
    MainAccentColour(0.5f, accent);
    MainHighlightColour(0.5f, highlight);
    struct {
        bool flip;
        gfx::GUIValueCallback click;
        gfx::IGUIButton* SMainScreen::*slot;
    } const rows[] = {
        {false, &OnArtworkSwitchBack, &SMainScreen::artworkBack},
        {true, &OnArtworkSwitchForward, &SMainScreen::artworkForward},
    };
    for (const auto& row : rows) {
        auto p = ControlParams<SButtonParams>(b, page, row.click);
        SetImage(p.icons[0], "button_flat_artwork_switch.png", accent);
        SetImage(p.icons[1], "button_flat_artwork_switch.png", accent);
        SetImage(p.icons[2], "button_flat_artwork_switch.png", highlight);
        p.flipIcons = row.flip;
        gfx::IGUIButton* button = CreateButton(p);
        if (button == nullptr) continue;
        GrowHitBox(button, 5);
        b.screen.*row.slot = button;
    }
}

bool BuildArtworkPage(SBuild& b, gfx::IRenderableGroup* page) {
    float bg[4];
    MainBackgroundColour(bg);
    const float one[2] = {1, 1}, origin[2] = {0, 0};
    gfx::IRectangle* artBg = util::CreateRectItem(one, bg, origin);
    if (artBg == nullptr) return false;
    artBg->SetName("Lyr[A-BG]");
    artBg->SetVisible(0);
    if (!AddTo(page, artBg)) return false;
    b.screen.artworkBackground = artBg;
    gfx::IRenderableGroup* linker = NewLayer("Lyr[A-LINKER]", kPageUnits, 800);
    SpanPageWidth(linker, static_cast<float>(b.layout.pageWidth));
    if (!AddTo(page, linker)) return false;
    b.screen.artworkLinker = linker;
    if (b.player != nullptr && b.player->InterfacePorts().PlayerHost().Settings().OnScreenCtrls)
        BuildOnScreenControls(b, page);
    BuildArtworkSwitches(b, page);
    return true;
}

// The level bar beside the volume panel's sliders and the markers for the
// analyser bars, waiting on the player page until bars come.
void AttachLevelMeters(SBuild& b) {
    if (b.player == nullptr) return;
    b.player->InterfacePorts().PlayerPanels().BuildLevelBar();
    b.player->InterfacePorts().PlayerPanels().BuildMarkerGraph();
    b.player->InterfacePorts().PlayerPanels().AttachMarkerGraph(nullptr);
}

// A 1-by-1 rectangle in the background colour at alpha 1 on "Lyr[VTOP-HOOK]".
gfx::IRectangle* NewHookRectangle(const char* name) {
    gfx::IRenderableGroup* hook = MainScreen().vTopHook;
    if (hook == nullptr) return nullptr;
    float colour[4];
    MainBackgroundColour(colour);
    colour[3] = 1;
    const float one[2] = {1, 1}, origin[2] = {0, 0};
    gfx::IRectangle* rect = util::CreateRectItem(one, colour, origin);
    if (rect == nullptr) return nullptr;
    rect->SetName(name);
    return AddTo(hook, rect) ? rect : nullptr;
}

bool BuildSteps(SBuild& b) {
    SMainScreen& s = b.screen;
    // 1. The library page's list roller.
    s.listRoller = new ListRoller();

    // 2. The moving layer, at the current page.
    const float h = static_cast<float>(b.layout.pageHeight);
    const auto unit = static_cast<float>(b.layout.pageWidth);
    gfx::IRenderableGroup* move = NewLayer(kMoveLayerName, 3 * unit, h);
    if (move == nullptr) return false;
    move->SetEventCallback(&OnMainLayerEvent);
    const float k = static_cast<float>(util::MainScreenPage().page);
    SetXY(move, k * unit, 0);
    if (b.gui->AddItem(move) != gfx::result::ok) {
        move->Release();
        return false;
    }
    s.moveLayer = move;

    // 3. The background, unless the wallpaper shows through an empty colour.
    float bg[4];
    MainBackgroundColour(bg);
    const bool empty = bg[0] == 0 && bg[1] == 0 && bg[2] == 0 && bg[3] == 0;
    if (!(MainScreenSettings().wallpaper && empty)) {
        if (empty) bg[3] = 1;
        const float size[2] = {static_cast<float>(b.layout.pageWidth) * b.layout.excessX,
                               h * b.layout.excessY};
        const float origin[2] = {0, 0};
        gfx::IRectangle* rect = util::CreateRectItem(size, bg, origin);
        if (rect == nullptr) return false;
        rect->SetName(kGlobalBackgroundName);
        // Listed first, so the background is drawn under everything.
        if (b.renderer->Add(rect, 1) != gfx::result::ok) {
            rect->Release();
            return false;
        }
        s.background = rect;
    }

    // 4. The pages (display, artwork, library) wait unattached until step 14
    // hangs them on the moving layer.
    std::array<ovix::auto_deref_ptr<gfx::IRenderableGroup>, 3> pages;
    // A page `index` pages from the left, held in `held` until then; with
    // `events` it takes the main layer's events, as the moving layer does.
    const auto newPage = [&](const char* name, float height, int32_t index, bool events,
                             ovix::auto_deref_ptr<gfx::IRenderableGroup>& held) {
        gfx::IRenderableGroup* page = NewLayer(name, kPageUnits, height);
        if (page == nullptr) return page;
        held.reset(page);
        SpanPageWidth(page, unit);
        if (events) page->SetEventCallback(&OnMainLayerEvent);
        SetXY(page, index * unit, 0);
        return page;
    };
    gfx::IRenderableGroup* display = newPage("Lyr[DISP-MAIN]", h, kDisplayPage, true, pages[0]);
    if (display == nullptr) return false;
    s.displayPage = display;

    // 5 to 8. The display page's controls, the DSP row as the player's list
    // orders it.
    if (b.player != nullptr)
        TakeDspButtonRow(b.player->InterfacePorts().PlayerHost().RowValues().dspButtons);
    BuildDspButtons(b);
    // A panel short of a slider (a picture missing) leaves the screen going
    // on without it, as the volume panel does; only a missing layer ends it.
    CPlayerPanels* panels =
        b.player != nullptr ? &b.player->InterfacePorts().PlayerPanels() : nullptr;
    if (!BuildEqPanel(panels, display) && b.screen.eqPanel == nullptr) return false;
    if (panels != nullptr) panels->BuildEqPlot();
    if (!BuildMiddleControls(b)) return false;
    if (!BuildVolumePanel(b)) return false;

    // 9 and 10. The library page and its header.
    gfx::IRenderableGroup* library = newPage("Lyr[PLIST]", h, kLibraryPage, true, pages[2]);
    if (library == nullptr) return false;
    s.libraryPage = library;
    if (!BuildLibraryPage(b, library)) return false;

    // 11 to 13. The artwork page.
    gfx::IRenderableGroup* artwork =
        newPage("Lyr[L-DISP-LINKER]", 800, kArtworkPage, false, pages[1]);
    if (artwork == nullptr) return false;
    s.artworkPage = artwork;
    if (!BuildArtworkPage(b, artwork)) return false;

    // 14. The pages onto the moving layer, in this order (the order they
    // wait in); each is the layer's from the moment it is handed over.
    for (ovix::auto_deref_ptr<gfx::IRenderableGroup>& page : pages) {
        if (!AddTo(move, page.detach())) {
            s.displayPage = s.artworkPage = s.libraryPage = nullptr;
            return false;
        }
    }
    util::SPlayerScene& scene = util::PlayerScene();
    scene.scrollLayer = move;
    scene.panels[0] = artwork;
    scene.panels[1] = display;
    scene.panels[2] = library;

    // 15. The hook layers over everything.
    for (auto slot : {&SMainScreen::topHook, &SMainScreen::vTopHook}) {
        gfx::IRenderableGroup* hook = NewLayer(
            slot == &SMainScreen::topHook ? "Lyr[TOP-HOOK]" : "Lyr[VTOP-HOOK]", kPageUnits, h);
        if (hook == nullptr) return false;
        SpanPageWidth(hook, unit);
        if (b.gui->AddItem(hook) != gfx::result::ok) {
            hook->Release();
            return false;
        }
        s.*slot = hook;
    }

    // 16 to 18.
    s.swipe = new SwipeController();
    if (!CreateSwipeLayer(s.swipe, b.gui)) return false;
    if (b.layout.titleBarHeight > 0 && !CreateTitleBar()) return false;
    if (b.layout.sidePanelWidth > 0 && !CreateSidePanels()) return false;
    AttachLevelMeters(b);
    return true;
}

}  // namespace

bool BuildMainScreen(gfx::IDevice* device, gfx::IRenderer* renderer, gfx::IGUIManager* manager) {
    if (device == nullptr || renderer == nullptr || manager == nullptr) return false;
    SBuild b;
    b.player = GetPlayerPart<CPlayerInterface>();
    b.device = device;
    b.renderer = renderer;
    b.gui = manager;
    b.layout = CurrentMainLayout();
    return BuildSteps(b);
}

gfx::IGUISlider* CreateMainSlider(gfx::IDevice* device, gfx::IGUIManager* gui,
                                  const char* const faces[3], uint32_t rgb, bool shortTrack) {
    if (device == nullptr || faces == nullptr) return nullptr;
    ovix::auto_deref_ptr<gfx::IGUISlider> slider(
        NewItem<gfx::IGUISlider>(gui, gfx::CLSID_GUISlider));
    if (!slider) return nullptr;
    float base[4], colour[4];
    MainBaseColour(base);
    UnpackColour(rgb, 1.0f, colour);
    for (uint32_t state = 0; state < 3; ++state) {
        auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        SImageRequest request;
        SetImage(request, "slider_button.png", base);
        gfx::ITexture* button = LoadRequestedImage(device, request, nullptr);
        SetImage(request, faces[state], colour);
        gfx::ITexture* face = LoadRequestedImage(device, request, nullptr);
        if (group == nullptr || button == nullptr || face == nullptr) {
            for (gfx::IRenderable* r :
                 {static_cast<gfx::IRenderable*>(group), static_cast<gfx::IRenderable*>(button),
                  static_cast<gfx::IRenderable*>(face)})
                if (r != nullptr) r->Release();
            return nullptr;
        }
        group->Add(button, 0);
        gfx::CopyBoxes(group, button);
        SetXY(face, (WidthInUnits(button) - WidthInUnits(face)) / 2,
              (HeightInUnits(button) - HeightInUnits(face)) / 2);
        group->Add(face, 0);
        slider->SetFace(state, group);
    }
    // The toolkit shows every face until the state first changes: the faces
    // follow the slider's state from the start, so only its off face shows
    // (the three differ: the light dim, lit, ringed).
    slider->SetStateBits(0, 0);
    slider->FitToFace(0);
    float trackTint[4];
    std::copy(base, base + 4, trackTint);
    trackTint[3] *= 0.95f;
    SImageRequest request;
    SetImage(request, shortTrack ? "slider_background_short.png" : "slider_background.png",
             trackTint);
    gfx::ITexture* track = LoadRequestedImage(device, request, nullptr);
    if (track == nullptr) return nullptr;
    // The track stands centred under the thumb.
    SetXY(track, (WidthInUnits(slider.get()) - WidthInUnits(track)) / 2, 0);
    slider->SetCaption(track);
    const float margins[4] = {0, 0, 0, 0};
    slider->SetThumbMargins(margins);
    const int32_t low = -16777216, high = 16777216;
    slider->SetLowLimit(&low);
    slider->SetHighLimit(&high);
    return slider.detach();
}

bool CreateTitleBar() {
    gfx::IRectangle* bar = NewHookRectangle("Lyr[A-TITLE_BAR]");
    MainScreen().titleBar = bar;
    return bar != nullptr;
}

bool CreateSidePanels() {
    gfx::IRectangle* left = NewHookRectangle("Lyr[A-SIDE_PANEL-L]");
    MainScreen().sidePanelLeft = left;
    gfx::IRectangle* right = left != nullptr ? NewHookRectangle("Lyr[A-SIDE_PANEL-R]") : nullptr;
    MainScreen().sidePanelRight = right;
    return left != nullptr && right != nullptr;
}

}  // namespace ovix::mp::ui
