// The main screen's panels: which page the swiped layer rests on, the play
// controls made on first use and shown on the first page, the arrangement of
// the panels after a refresh or a page change, the auto-hide, and closing
// the overlays a tap outside them dismisses.
//
// Threads: the main thread, under the global player lock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ovixgfx/slider.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/analysis_panels.h"
#include "ui/screens/main/layout_tests.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/meters/waveform.h"
#include "ui/widgets/panels/gain_ctrl.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/track_category.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace main_panels {

// The page row's y.
constexpr int32_t kHomeHeight = 0;

// The layer's offset that brings page k (0 now playing, 1 the controls, 2
// the library) into view: its slot on the moving layer, one page width a
// slot to the left. A landscape phone screen puts the controls page first,
// so the page's number is not its slot.
int32_t PageOffset(int32_t k, int32_t width) { return -util::ScreenGrid().panelSlots[k] * width; }

bool RestsOnPage(const CPlayerInterface& player, int32_t k) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended() ||
        ui::MainScreen().moveLayer == nullptr)
        return false;
    const util::SMainScreenPage& page = util::MainScreenPage();
    const int32_t width = ui::CurrentMainLayout().pageWidth;
    return page.offset[0] == PageOffset(k, width) && page.offset[1] == kHomeHeight;
}

ui::IPlayCtrlWidget* PlayControlsOf(CPlayerInterface& player) {
    return dynamic_cast<ui::IPlayCtrlWidget*>(player.InterfacePorts().ScreensPart().PlayControls());
}

ui::ITopCtrlWidget* TopStripOf(CPlayerInterface& player) {
    return dynamic_cast<ui::ITopCtrlWidget*>(player.InterfacePorts().ScreensPart().TopControls());
}

// Posts the top strip a user event {code, value}.
void PostToTopStrip(CPlayerInterface& player, uint32_t code, uint64_t value) {
    ui::ITopCtrlWidget* strip = TopStripOf(player);
    gfx::IGUIWindow* window = strip != nullptr ? strip->GetWindow() : nullptr;
    if (window == nullptr) return;
    const gfx::SGUIWindowParams p = {code, value, 0};
    window->PostEvent(kWindowMessage, &p);
}

void HideLibraryCategoryBar() {
    if (IDialogWindow* strip = ui::WidgetHost().GetLibraryCategoryWidget()) strip->OnBack(true);
}

// When the library page is reached, the main list view shows its first
// layer afresh.
void RefreshFirstLayerList(CPlayerInterface& player) {
    const int32_t category =
        static_cast<int32_t>(player.InterfacePorts().ScreensPart().CurrentCategory());
    if (category < 0 || category >= CPlayerState::kCategoryCount ||
        player.InterfacePorts().Screens().BrowserIndex(category) > 0)
        return;
    if (GetBrowserListView(player.InterfacePorts().Screens()) != nullptr)
        player.InterfacePorts().PlayerLists().RefreshMainList();
}

// The lookup bar open over a window (the search's) rather than the page's
// own: a page landing leaves it, and its keyboard, to that window.
bool WindowLookupOpen() {
    const ui::LookupCtrlWidget* lookup = ui::WidgetHost().GetLookupWidget();
    return lookup != nullptr && lookup->Parent() != ui::MainScreen().topHook;
}

void HideLetterLookup() {
    if (ui::LookupCtrlWidget* lookup = ui::WidgetHost().GetLookupWidget()) lookup->OnBack(true);
}

// The root layer of a panel's window, or null.
gfx::IRenderable* PanelRoot(IDialogWindow* panel) {
    gfx::IGUIWindow* window = panel != nullptr ? panel->GetWindow() : nullptr;
    return window != nullptr ? window->GetRoot() : nullptr;
}

// Puts the listed children of the layer in the list's order, in the places
// they hold among its other children.
void RestackOnLayer(gfx::IRenderableGroup& layer, const std::vector<gfx::IRenderable*>& wanted) {
    std::vector<gfx::IRenderable*> children;
    for (uint32_t more = layer.First(); more != 0; more = layer.Next())
        children.push_back(layer.Current());
    std::vector<gfx::IRenderable*> mine;
    for (gfx::IRenderable* root : wanted)
        if (std::find(children.begin(), children.end(), root) != children.end())
            mine.push_back(root);
    std::vector<gfx::IRenderable*> order = children;
    size_t next = 0;
    for (gfx::IRenderable*& child : order)
        if (std::find(mine.begin(), mine.end(), child) != mine.end()) child = mine[next++];
    // From the first place that changes, every child goes to the top in
    // turn; the layer's reference travels with it.
    size_t first = 0;
    while (first < order.size() && order[first] == children[first]) ++first;
    for (size_t i = first; i < order.size(); ++i)
        if (layer.Remove(order[i]) == gfx::result::ok && layer.Add(order[i], 0) != gfx::result::ok)
            order[i]->Release();
}

// Tints a panel's background with the panel colour at the panel's weight
// (an unset weight is opaque), as the panel did when it was made.
void TintPanelBackground(IDialogWindow* panel, uint32_t colour, float weight) {
    auto* root = dynamic_cast<gfx::IRenderableGroup*>(PanelRoot(panel));
    gfx::IRenderable* back = root != nullptr ? root->FindByName("Img[BACK]") : nullptr;
    if (back == nullptr) return;
    const float c[4] = {static_cast<float>((colour >> 16) & 0xff) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xff) / 255.0f,
                        static_cast<float>(colour & 0xff) / 255.0f, weight > 0 ? weight : 1.0f};
    ui::SetTint(back, c);
}

}  // namespace main_panels

using namespace main_panels;

bool CPlayerInterface::IsScreenPage0() const { return RestsOnPage(*this, 0); }

bool CPlayerInterface::IsScreenPage1() const { return RestsOnPage(*this, 1); }

bool CPlayerInterface::IsScreenPage2() const { return RestsOnPage(*this, 2); }

void CPlayerInterface::ShowPlayControls() {
    if (InterfacePorts().PlayerHost().InterfaceSuspended() ||
        InterfacePorts().InterfaceVisibility() != frame::kUiVisible || CountOpenDialogs() != 0 ||
        !IsScreenPage0())
        return;
    if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) {
        controls->OnBack(false);
        if (gfx::IGUIWindow* window = controls->GetWindow()) {
            const gfx::SGUIWindowParams p = {ui::PlayCtrlWidget::kEventTouched, 0, 0};
            window->PostEvent(kWindowMessage, &p);
        }
        return;
    }
    // The panel keeps its slot itself (the widget host's SetPlayControls);
    // a failed open leaves it empty for the next call.
    ui::PlayCtrlWidget::Show(false);
}

void CPlayerInterface::ShowTopControls() {
    if (InterfacePorts().PlayerHost().InterfaceSuspended() ||
        InterfacePorts().InterfaceVisibility() != frame::kUiVisible || CountOpenDialogs() != 0)
        return;
    if (InterfacePorts().ScreensPart().TopControls() == nullptr) {
        // The strip keeps its slot itself; a failed open leaves it empty for
        // the next call.
        ui::TopCtrlWidget::Show(1);
        return;
    }
    if (IsScreenPage0()) PostToTopStrip(*this, ui::TopCtrlWidget::kEventOpenClose, 0);
}

void CPlayerInterface::ShowMainControls() {
    ShowPlayControls();
    if (InterfacePorts().ScreensPart().TopControls() != nullptr)
        PostToTopStrip(*this, ui::TopCtrlWidget::kEventOpenClose, 0);
    else
        ShowTopControls();
}

void CPlayerInterface::ShowMainPanel() {
    if (util::IsShuttingDown() || InterfacePorts().Closing() ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    ShowPlayControls();
    ShowTopControls();
}

void CPlayerInterface::ArrangePanels() {
    // Page tests only while the interface is up. The first page shows the
    // play and top controls; the others keep the strip (retracted in the
    // plain portrait layout only by the strip's own rule) and lose the first
    // page's overlays and the keyboard.
    bool postPageButtons = true;
    bool libraryPageShown = false;
    bool firstPage = false;
    if (!InterfacePorts().PlayerHost().InterfaceSuspended()) {
        const bool page2 = IsScreenPage2();
        const bool page1 = !page2 && IsScreenPage1();
        if (page1 || page2) {
            if (InterfacePorts().ScreensPart().TopControls() != nullptr) {
                const SLayoutTests t = CurrentLayoutTests();
                if (!(t.wide || t.square || t.fixed || t.nearSquare))
                    PostToTopStrip(*this, ui::TopCtrlWidget::kEventOpenClose, 0);
                if (page2) libraryPageShown = true;
            } else {
                ShowTopControls();
                if (page2) libraryPageShown = true;
                postPageButtons = false;
            }
        } else if (IsScreenPage0()) {
            firstPage = true;
            ShowPlayControls();
            ShowTopControls();
            ui::CloseGainControl(*this);
            if (!WindowLookupOpen()) HideLetterLookup();
        }
    }
    if (!firstPage) {
        if (InterfacePorts().PlayerHost().InterfaceSuspended() || !IsScreenPage1())
            HideLibraryCategoryBar();
        ui::CloseGainControl(*this);
        if (!WindowLookupOpen()) {
            HideLetterLookup();
            CloseKeyboard();
        }
    }
    if (postPageButtons) PostToTopStrip(*this, ui::TopCtrlWidget::kEventPageButtons, 0);
    if (AnalysisPanelMode(InterfacePorts().PlayerHost().Settings().DspWidgets) != 0)
        UpdateAnalysisPanels(1);
    if (libraryPageShown) RefreshFirstLayerList(*this);
    if (InterfacePorts().InterfaceVisibility() != frame::kUiVisible) {
        if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) controls->OnBack(true);
        if (ui::ITopCtrlWidget* strip = TopStripOf(*this)) strip->OnBack(true);
    }
    InterfacePorts().RechooseFrameRateLater();
    InterfacePorts().PostAnalysisUpdate(0);
}

void ArrangePanelsSeenAgain(CPlayerInterface& player) {
    // A close for good asked of the strip meanwhile is taken back; the page's
    // rule then decides where it rests.
    if (ui::ITopCtrlWidget* strip = TopStripOf(player)) strip->OnBack(false);
    player.ArrangePanels();
}

void CPlayerInterface::ReopenKeptLookup() {
    const std::optional<std::u16string> text = InterfacePorts().ScreensPart().TakeKeptLookupText();
    // Only over the library page it was open on, and never under a window
    // made again (its own lookup or text entry has the keyboard).
    if (!text || InterfacePorts().PlayerHost().InterfaceSuspended() || !IsScreenPage2() ||
        CountOpenDialogs() != 0 || ui::WidgetHost().GetLookupWidget() != nullptr)
        return;
    if (InterfacePorts().Screens().OpenLookupControl(false) == nullptr) return;
    // The bar opens with an empty text; the kept one finds in the list again.
    if (!text->empty()) SetKeyboardText(text->c_str());
}

void CPlayerInterface::RestackPanels() {
    // The overlay panels in the order they lie on each other, the first
    // lowest. Panels hang on different layers (the play controls on the
    // artwork page, others on the dialog layer): each layer orders its own,
    // and they keep the places they hold among the layer's other children,
    // so that a dialog open over the screen stays above them all.
    ui::IWidgetHost& host = ui::WidgetHost();
    IDialogWindow* const panels[] = {InterfacePorts().ScreensPart().PlayControls(),
                                     InterfacePorts().ScreensPart().TopControls(),
                                     host.GetGainWidget(),
                                     host.GetWaveformWidget(),
                                     host.GetRmsWidget(),
                                     host.GetLookupWidget()};
    std::vector<gfx::IRenderable*> roots;
    for (IDialogWindow* panel : panels)
        if (gfx::IRenderable* root = PanelRoot(panel)) roots.push_back(root);
    std::vector<gfx::IRenderableGroup*> layers;
    for (gfx::IRenderable* root : roots) {
        auto* layer = dynamic_cast<gfx::IRenderableGroup*>(root->GetParent());
        if (layer != nullptr && std::find(layers.begin(), layers.end(), layer) == layers.end())
            layers.push_back(layer);
    }
    for (gfx::IRenderableGroup* layer : layers) RestackOnLayer(*layer, roots);
}

void CPlayerInterface::SetPanelColor(uint32_t colour) {
    colour &= 0xFFFFFF;
    InterfacePorts().PlayerHost().MutableSettings().CtrlColor = static_cast<int32_t>(colour);
    if (CUITheme* theme = GetThemeStore()) {
        float rgba[4];
        UnpackColour(colour, 1.0f, rgba);
        std::copy(rgba, rgba + 3, theme->panelColour);
    }
    RepaintAlbumArtTint(*this);
}

void CPlayerInterface::SetPanelAlpha(bool top, float opacity) {
    (top ? InterfacePorts().PlayerHost().MutableSettings().CtrlAlphaT
         : InterfacePorts().PlayerHost().MutableSettings().CtrlAlphaB) = opacity;
    if (CUITheme* theme = GetThemeStore())
        (top ? theme->panelAlphaTop : theme->panelAlphaBottom) = opacity;
    RepaintAlbumArtTint(*this);
}

uint32_t PanelColour(const CPlayerInterface& player) {
    const CUITheme* theme = GetThemeStore();
    if (theme == nullptr)
        return static_cast<uint32_t>(player.InterfacePorts().PlayerHost().Settings().CtrlColor) &
               0xFFFFFF;
    uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i) {
        const float c = theme->panelColour[i];
        const int byte = !(c > 0) ? 0 : std::min(static_cast<int>(std::lround(c * 255.0f)), 255);
        rgb = rgb << 8 | static_cast<uint32_t>(byte);
    }
    return rgb;
}

float PanelOpacity(const CPlayerInterface& player, bool top) {
    const CUITheme* theme = GetThemeStore();
    if (theme != nullptr) return top ? theme->panelAlphaTop : theme->panelAlphaBottom;
    return top ? player.InterfacePorts().PlayerHost().Settings().CtrlAlphaT
               : player.InterfacePorts().PlayerHost().Settings().CtrlAlphaB;
}

void RepaintAlbumArtTint(CPlayerInterface& player) {
    // The values stay stored while the interface is suspended; the panels
    // made when it returns read them.
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    const uint32_t colour = PanelColour(player);
    TintPanelBackground(player.InterfacePorts().ScreensPart().TopControls(), colour,
                        PanelOpacity(player, true));
    TintPanelBackground(player.InterfacePorts().ScreensPart().PlayControls(), colour,
                        PanelOpacity(player, false));
    player.AnimateAlbumArt();
}

void CPlayerInterface::AutoHidePlayControls() {
    if (ui::IPlayCtrlWidget* controls = PlayControlsOf(*this)) controls->OnBack(true);
    PostToTopStrip(*this, ui::TopCtrlWidget::kEventOpenClose, 1);
}

void CPlayerInterface::CloseOverlays(bool closeMainPanels) {
    // The DSP buttons are a fixed row of the main screen, never a panel
    // opened over it, so the top bar's is the only main panel to close.
    if (closeMainPanels) CloseTopBarPanel(*this);
    ui::CloseGainControl(*this);
    HideLetterLookup();
    if (InterfacePorts().ScreensPart().Keyboard().visible) KeyboardEnter(*this);
}

void CPlayerInterface::OnPlayControlsOpened() {
    if (util::IsShuttingDown()) return;
    // The track info bar gives the play controls its place.
    OnMainScreenShown();
}

void CPlayerInterface::OnPlayControlsClosed() {
    if (util::IsShuttingDown() || InterfacePorts().ScreensPart().GuiReleasing()) return;
    // For whoever follows the run, as their coming into place is: they
    // slide out by the clock, which a steady frame does not wait for.
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "play controls: closed");
    // The track info bar takes the place back; without one a new bar is made.
    if (IDialogWindow* bar = ui::WidgetHost().GetTrackInfoBar())
        bar->OnBack(false);
    else if (!InterfacePorts().PlayerHost().InterfaceSuspended())
        ui::TrackInfoWidget::Show(false);
    RequestLayout();
    const ui::SBusArg none{0, 0};
    InterfacePorts().DispatchOnBus("DEVENT_TYPE__MAIN_SCR_CHANGED", &none);
}

}  // namespace ovix::mp

namespace ovix::mp {

IDialogWindow* CPlayerInterface::ShowGainControl(bool touched) {
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return nullptr;
    return ui::GainCtrlWidget::Show(touched);
}

// The gain panel shows the device-volume slider alone; the normal display
// the slider the gain control chooses.
void CPlayerInterface::SetVolumeLayerMode(bool preamp, bool global) {
    ShowGainControlSlider(preamp && !global, global);
    const float level = GainControlLevel(*this);
    UpdateGainScale(true, level, level);
}

// The play controls' category button: the bar comes (or comes back).
void CPlayerInterface::ToggleTrackCategoryWidget() {
    if (!InterfacePorts().PlayerHost().InterfaceSuspended()) ui::TrackCategoryWidget::Show();
}

void CPlayerInterface::RestoreVolumeLayer() { RefreshGainControl(); }

}  // namespace ovix::mp
