// The main screen's layout passes: the display page's DSP-button row with
// the equaliser panel, the volume panel and the middle controls beside it;
// and the whole screen for a layout kind (3 portrait, 4 landscape), which
// also places the library page's header controls and sizes its list layers.
// Positions are layout units, y growing upwards.
#include <algorithm>
#include <cmath>
#include <memory>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/dsp/eq_preset_list.h"
#include "player/host/interface_screens.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/main/artwork_buttons.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/letter_strip.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr int32_t kMaxDspColumns = 5;
constexpr float kRowMargin = 20;
// The least room between two captions of neighbouring columns, and between
// a caption and the page's edge.
constexpr float kCaptionGap = 4;
// In the wide layout the list rows are this much narrower than the layout,
// which leaves the page's right part to the header controls' column.
constexpr int32_t kWideRowInset = 143;

// The button the DSP-button configuration names by its type; null for a
// button that does not exist.
gfx::IGUIButton* DspButtonOf(const SMainScreen& s, int32_t type) {
    switch (type) {
        case kDspButtonEq:
            return s.eqButton;
        case kDspButtonCompressor:
            return s.compressorButton;
        case kDspButtonAgc:
            return s.agcButton;
        case kDspButtonAgp:
            return s.agpButton;
        case kDspButtonPreamp:
            return s.preampButton;
        case 0:
            return s.widgetDspButtons[0];
        case 1:
            return s.widgetDspButtons[1];
        case 3:
            return s.widgetDspButtons[2];
        case 5:
            return s.widgetDspButtons[3];
        default:
            return nullptr;
    }
}

// The x of the first band slider inside the equaliser panel, and the right
// edge of what the panel shows: the last slider's label layer, or the gain
// scale's labels hung at the panel's right when they reach further (the
// switches beside the panel would otherwise cover them). While the panel
// holds no sliders, 0 and the panel's width.
void EqPanelExtent(CPlayerInterface& player, const SMainScreen& s, float& firstX,
                   float& lastRight) {
    firstX = 0;
    lastRight = s.eqPanel != nullptr ? WidthInUnits(s.eqPanel) : 0;
    const SEqPanelState& panel = player.InterfacePorts().PlayerDsp().EqPanel();
    if (s.eqPanel == nullptr || panel.layer != s.eqPanel || panel.bandSliders.empty() ||
        panel.bandSliders.front() == nullptr || panel.bandSliders.back() == nullptr)
        return;
    const gfx::IGUISlider* first = panel.bandSliders.front();
    gfx::IGUISlider* last = panel.bandSliders.back();
    firstX = first->position.x;
    const gfx::IRenderableGroup* labels = last->GetOverlayGroup();
    lastRight = last->position.x + (labels != nullptr ? WidthInUnits(labels) : WidthInUnits(last));
    for (gfx::IGUITextLabel* gain : {panel.rangeLabels[0], panel.zeroLabel, panel.rangeLabels[1]}) {
        if (gain == nullptr) continue;
        lastRight = std::max(lastRight, gain->position.x + WidthInUnits(gain));
    }
}

void MoveTo(gfx::IPositional* item, float x, float y) {
    if (item != nullptr) SetXY(item, x, y);
}

// The place of an item in cell i of three equal cells along the library
// header: a row across the page (orientation 1) or a column at its right
// (orientation 3), the grid offset added.
void CellPlacement(const SMainLayout& l, int32_t i, int32_t orientation, gfx::IPositional* item,
                   float out[2]) {
    const float w = WidthInUnits(item), h = HeightInUnits(item);
    const int32_t n = 3;
    int32_t span = 0;
    if (orientation == 1)
        span = l.pageWidth - 80;
    else if (orientation == 3)
        span = l.contentHeight - 120;
    const int32_t c = span / n;
    const int32_t m = c * (i + 1) - c / 2;
    if (orientation == 3) {
        out[0] = static_cast<float>(l.pageWidth - (l.pageWidth - 480) / 2 + 87) - w / 2;
        out[1] = static_cast<float>(60 + m) - h / 2;
    } else {
        // Five units below the page's bottom edge the buttons would reach
        // past the surface: the row stands on the edge.
        out[0] = static_cast<float>(40 + m) - w / 2;
        out[1] = -item->boundingBox[1] / ScaleY();
    }
    out[0] += l.gridOffset[0];
    out[1] += l.gridOffset[1];
}

void PlaceInCell(const SMainLayout& l, int32_t i, int32_t orientation, gfx::IPositional* item) {
    if (item == nullptr) return;
    float at[2];
    CellPlacement(l, i, orientation, item, at);
    SetXY(item, at[0], at[1]);
}

// The height of a library list row before the vertical stretch (it and the
// top strip are drawn that much shorter in layout units).
constexpr float kListRowUnits = 80;

// The room the top strip takes at the page's top, in layout units, where the
// strip stays open on every page (it slides away in the wide and compact
// layouts, which leave none).
float TopStripRoom() {
    const SDialogLayout d = CurrentDialogLayout();
    return d.wide || d.compact ? 0.0f : std::round(kTopStripPixels / ScaleY());
}

// The list area of the portrait and landscape layouts: from where the list
// layer stands (above the header bar in portrait) to the page's far edge, so
// that no row hangs off the screen, less the top strip's room where the
// strip stays open on every page (it slides away in the wide and compact
// layouts); that room takes the rest of a row, so the area holds whole rows
// and a list paged to its end shows its last row whole. Taken from the page
// height, not the layer's box, so that a second pass gives the same height;
// the rows start flush with the area (no offset). Other layouts keep the
// layer's height. All of it in layout units: the page is its height tall on
// any screen, and a row and the strip are as short as the list view and the
// strip make them (a taller screen stretches them less than the page).
void ComputeListArea(int32_t layoutKind, const float extent[2], float& height, float& offset) {
    offset = 0;
    height = extent[1];
    if (layoutKind != CPlayerState::kLayoutPortrait && layoutKind != CPlayerState::kLayoutLandscape)
        return;
    const SMainLayout l = CurrentMainLayout();
    const SMainScreen& s = MainScreen();
    const float base = s.listEntries != nullptr ? s.listEntries->position.y : 0;
    float area = static_cast<float>(l.pageHeight) - base;
    if (const float strip = TopStripRoom(); strip > 0) {
        const float row = kListRowUnits / ScaleY();
        area -= strip;
        area = std::floor(area / row + 1e-3f) * row;
    }
    if (area > 0) height = area;
}

void LayoutLibraryBrowser(CPlayerInterface& player) {
    LayoutBrowser(player.InterfacePorts().Screens());
}

// The library page's fast-scroll slider, made anew for the new layout (with
// the letter display), its rail along the list area below the top strip;
// none when it cannot be made.
void RenewFastScroll(CPlayerInterface&) {
    SMainScreen& s = MainScreen();
    delete s.fastScroll;
    s.fastScroll = nullptr;
    if (s.libraryPage == nullptr || s.listRoller == nullptr) return;
    auto widget = std::make_unique<FastScrollWidget>();
    if (widget->Create(util::PlayerDevice(), s.libraryPage, s.listRoller, true, TopStripRoom()))
        s.fastScroll = widget.release();
}

// The library page's letter index strip, made anew for the new layout.
void RenewLetterBar(CPlayerInterface&) {
    SMainScreen& s = MainScreen();
    delete s.letterIndex;
    s.letterIndex = nullptr;
    if (s.libraryPage == nullptr) return;
    auto strip = std::make_unique<SLetterIndex>();
    if (strip->Create(util::PlayerDevice(), s.libraryPage)) s.letterIndex = strip.release();
}

void SetBothBoxes(gfx::IPositional* item, float w, float h) {
    if (item == nullptr) return;
    item->SetBoxes(0, 0, w, h);
    item->eventBox[0] = 0, item->eventBox[1] = 0, item->eventBox[2] = w, item->eventBox[3] = h;
    item->AddFlags(gfx::DIRTY_EVENT_BOX);
}

}  // namespace

int32_t ScaleCount(int32_t a, int32_t b, int32_t c, int32_t d, float excessX) {
    const int32_t low = std::min(a, b);
    if (c == 0) return std::min(low, b);
    const auto fit = static_cast<int32_t>(std::trunc(
        static_cast<float>(low) * static_cast<float>(d) * excessX / static_cast<float>(c)));
    return std::min(std::max(low, fit), b);
}

namespace {
// The volume panel's slider captions (one slider shows at a time, all at
// one place), centred over their sliders, keep inside the page; the left
// edge of the widest, from which the middle controls' captions keep away.
float FitGainCaptions(SMainScreen& s, float pageWidth) {
    float leftmost = pageWidth;
    if (s.volumePanel == nullptr) return leftmost;
    for (SMainSlider* kept : {&s.volume, &s.preamp, &s.global}) {
        gfx::IGUISlider* slider = kept->slider;
        gfx::IGUITextLabel* label = kept->nameLabel;
        if (slider == nullptr || label == nullptr) continue;
        gfx::IRenderableGroup* overlay = slider->GetOverlayGroup();
        if (overlay == nullptr || label->parent != overlay) continue;
        const float x = s.volumePanel->position.x + slider->position.x + overlay->position.x;
        const float centre = x + WidthInUnits(overlay) / 2;
        FitTextLabel(label, 2 * (pageWidth - centre) - kCaptionGap);
        leftmost = std::min(leftmost, x + label->position.x);
    }
    return leftmost;
}
}  // namespace

void LayoutDspButtons(CPlayerInterface& player) {
    SMainScreen& s = MainScreen();
    const SMainLayout l = CurrentMainLayout();
    const std::vector<SDspButtonEntry>& entries = MainScreenSettings().dspButtons;

    // 1 to 3: which entries get a place. Mandatory entries always do; an
    // optional one only while the places left exceed the mandatory ones
    // still to come.
    const int32_t capacity =
        ScaleCount(kMaxDspColumns, kMaxDspColumns, 480, l.pageWidth, l.excessX);
    int32_t mandatoryLeft = 0;
    for (const SDspButtonEntry& e : entries)
        if (e.shown && !e.optional && DspButtonOf(s, e.type) != nullptr) ++mandatoryLeft;
    std::vector<gfx::IGUIButton*> taken;
    for (const SDspButtonEntry& e : entries) {
        gfx::IGUIButton* button = DspButtonOf(s, e.type);
        if (button == nullptr) continue;
        const bool mandatory = e.shown && !e.optional;
        const bool take =
            e.shown &&
            (mandatory || capacity - mandatoryLeft - static_cast<int32_t>(taken.size()) > 0);
        button->SetVisible(take ? 1 : 0);
        if (!take) continue;
        if (mandatory) --mandatoryLeft;
        taken.push_back(button);
    }

    // 4: equal columns across the page less a 20-unit margin.
    const bool wideOrSquare = l.wide || l.square;
    const auto n = static_cast<int32_t>(std::min<size_t>(taken.size(), kMaxDspColumns));
    const float parentWidth = s.displayPage != nullptr ? BoxWidth(s.displayPage) : 480;
    for (int32_t i = 0; i < static_cast<int32_t>(taken.size()); ++i) {
        // More than five taken (only mandatory entries past the capacity)
        // share the last column.
        const int32_t column = std::min(i, n - 1);
        SetXY(taken[i], CenterX(taken[i], 0, column, n, parentWidth, kRowMargin),
              wideOrSquare ? -10.0f : 10.0f);
        // A caption centred over its button keeps to the button's column.
        FitTextLabel(CaptionOf(taken[i]->GetOverlayGroup()),
                     (parentWidth - kRowMargin) / static_cast<float>(n) - kCaptionGap);
    }

    // 5 and 6: the equaliser panel.
    float x0 = 0, lastRight = 0;
    EqPanelExtent(player, s, x0, lastRight);
    float x;
    if (wideOrSquare)
        x = l.split && !l.wide ? 350 - x0 : 10;
    else
        x = l.split ? 350 - x0 : (x0 <= 10 ? 20 - x0 : 10);
    const float g = wideOrSquare ? -25.0f : 0.0f;
    MoveTo(s.eqPanel, x, 120 + g);

    // 7: the volume panel and the middle controls share what the panel
    // leaves of the page.
    const float t = x + lastRight;
    const float half = (static_cast<float>(l.pageWidth) - t) / 2 - 5;
    if (s.volumePanel != nullptr) {
        const float vx = t - 10 + half + (half - WidthInUnits(s.volumePanel)) / 2;
        MoveTo(s.volumePanel, vx, 120 + g);
    }
    const float gainLeft = FitGainCaptions(s, static_cast<float>(l.pageWidth));
    if (s.middleControls != nullptr) {
        const float volumeLeft = (s.volumePanel != nullptr ? s.volumePanel->position.x : 0) +
                                 (s.volume.slider != nullptr ? s.volume.slider->position.x : 0);
        const float* box = s.middleControls->boundingBox;
        MoveTo(s.middleControls, t + (volumeLeft - (t + box[2]) + box[0]) / 2, 120 + g);

        // 8: silence, filter and mute in three rows of the layer.
        const float h = HeightInUnits(s.middleControls);
        gfx::IGUIButton* rows[3] = {s.silenceButton, s.filterButton, s.muteButton};
        for (int32_t row = 0; row < 3; ++row) {
            if (rows[row] == nullptr) continue;
            const float m = row == 1 ? 0.0f : -40.0f;
            SetXY(rows[row], 0, CenterY(rows[row], 0, row, 3, h, m));
            // Its captions, centred over the layer, keep between the panel
            // and the volume slider's caption.
            const float centre =
                s.middleControls->position.x + rows[row]->position.x + WidthInUnits(rows[row]) / 2;
            FitTextLabel(CaptionOf(rows[row]->GetOverlayGroup()),
                         2 * std::min(centre - t, gainLeft - centre) - kCaptionGap);
        }
    }
}

// The category button stands at the header's left edge, where the row's
// first cell begins only a little way in: its art at full width would lie
// over the back button. The button keeps its place and its touch area; its
// faces are drawn smaller, from that place, to fit the room left of that
// button (a scale of 1 gives them back their size).
void FitFacesLeftOf(gfx::IGUIButton* item, const gfx::IPositional* right) {
    if (item == nullptr) return;
    const float w = WidthInUnits(item);
    const float room = right != nullptr ? right->position.x - item->position.x : w;
    const float s = w > room && room > 0 ? room / w : 1.0f;
    const gfx::vec3 scale = {s, s, 1};
    for (uint32_t i = 0; i < 3; ++i)
        if (gfx::IRenderable* face = item->GetFace(i)) face->SetScale(&scale);
}

void LayoutMainScreen(CPlayerInterface& player, int32_t layoutKind) {
    LayoutDspButtons(player);
    SMainScreen& s = MainScreen();
    const SMainLayout l = CurrentMainLayout();

    // 2: the library header's controls, in a row (portrait) or a column
    // (landscape); the controls of cell 1 overlap and the browser decides
    // which of them shows.
    if (layoutKind == 3 || layoutKind == 4) {
        const int32_t orientation = layoutKind == 3 ? 1 : 3;
        PlaceInCell(l, 0, orientation, s.prevButton);
        PlaceInCell(l, 1, orientation, s.newButton);
        PlaceInCell(l, 1, orientation, s.setLookupGroup);
        PlaceInCell(l, 1, orientation, s.lookupButton);
        if (s.searchButton != nullptr && s.lookupButton != nullptr)
            SetXY(s.searchButton, s.lookupButton->position.x, s.lookupButton->position.y);
        PlaceInCell(l, 2, orientation, s.nextButton);
        if (layoutKind == 3) {
            if (s.categoryButton != nullptr) {
                SetXY(s.categoryButton, 0, 15 / l.excessY);
                FitFacesLeftOf(s.categoryButton, s.prevButton);
            }
            if (s.headerBar != nullptr) {
                s.headerBar->SetVisible(1);
                MoveTo(s.listEntries, 0, s.headerBar->position.y + HeightInUnits(s.headerBar));
            } else {
                MoveTo(s.listEntries, 0, 0);
            }
        } else {
            if (s.categoryButton != nullptr) {
                float cell0[2];
                CellPlacement(l, 0, orientation, s.categoryButton, cell0);
                SetXY(s.categoryButton, cell0[0], 10);
                FitFacesLeftOf(s.categoryButton, nullptr);
            }
            if (s.headerBar != nullptr) s.headerBar->SetVisible(0);
            MoveTo(s.listEntries, 0, 0);
        }
    }

    // 3: both list layers take the list area's height, and the width that
    // holds the rows whole: the list area clips what lies outside it, and
    // the rows of the wide layout are wider than the page unit it is built
    // with (the rest of the page is the header controls' column).
    if (s.listEntries != nullptr && s.listRollerLayer != nullptr) {
        const float ex = s.listEntries->position.x, ey = s.listEntries->position.y;
        SetXY(s.listRollerLayer, ex, ey);
        const SDialogLayout rows = CurrentDialogLayout();
        const float width = rows.wide ? static_cast<float>(rows.width - kWideRowInset)
                                      : static_cast<float>(l.pageWidth);
        const float extent[2] = {width, BoxHeight(s.listEntries)};
        float listHeight = extent[1], offset = 0;
        ComputeListArea(layoutKind, extent, listHeight, offset);
        SetBothBoxes(s.listEntries, extent[0], listHeight);
        SetBothBoxes(s.listRollerLayer, extent[0], listHeight);
        if (layoutKind == 4 || l.square || l.wide) SetXY(s.listEntries, ex, ey + offset);
        SetXY(s.listRollerLayer, ex + l.listScrollOrigin[0], ey + offset + l.listScrollOrigin[1]);
    }

    // The artwork page's buttons follow the art area and the overlays.
    player.SetAlbumArtFrame();
    player.OnArtworkLayout();

    // 4 to 6: the browser in the new size.
    LayoutLibraryBrowser(player);
    RenewFastScroll(player);
    RenewLetterBar(player);
    if (player.InterfacePorts().Screens().BrowserBack())
        player.InterfacePorts().Screens().BrowserForward();
}

}  // namespace ovix::mp::ui
