// The main screen's record of kept items and settings, the layout values and
// theme colours its build and layout read, and its release. The build is in
// main_screen_build.cpp, the layout passes in main_screen_layout.cpp.
#include "ui/screens/main/main_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ovixgfx/module.h"
#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/dsp/eq_preset_list.h"
#include "player/host/panel_screens.h"
#include "player/ports/gui_build.h"
#include "player/ports/panels_ports.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/list_roller.h"
#include "ui/screens/main/swipe.h"
#include "ui/screens/views/view_calls.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/letter_strip.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace {

void CopyRgba(const float in[4], float out[4]) { std::copy(in, in + 4, out); }

}  // namespace

SMainScreen& MainScreen() {
    static SMainScreen screen;
    return screen;
}

SMainScreenSettings& MainScreenSettings() {
    static SMainScreenSettings settings;
    return settings;
}

bool SetMainWallpaper(bool shown) {
    bool& wallpaper = MainScreenSettings().wallpaper;
    if (wallpaper == shown) return false;
    wallpaper = shown;
    return true;
}

void MoveLevelKnob(ELevelSlider which, int32_t value) {
    SMainScreen& s = MainScreen();
    gfx::IGUISlider* slider = which == ELevelSlider::kVolume   ? s.volume.slider
                              : which == ELevelSlider::kPreamp ? s.preamp.slider
                                                               : s.global.slider;
    // A slider the user holds follows the finger: a refresh of the levels
    // that lands mid-drag (the lists' refresh after a start, a volume read
    // back late) would put the thumb at the last value the player applied,
    // away from under the finger, and the rest of the drag would carry on
    // from there. The drag's own value reaches the player; a later refresh
    // shows the player's.
    if (slider != nullptr && (slider->GetState() & gfx::GUISTATE_PRESSED) == 0)
        slider->SetValue(value, 0);
}

SMainLayout CurrentMainLayout() {
    SMainLayout l;
    if (const SViewSize* size = GetLastViewSize()) {
        l.layoutWidth = std::abs(size->layoutWidth);
        l.layoutHeight = std::abs(size->layoutHeight);
        l.wide = size->layoutWidth < 0 && size->layoutHeight < 0;
        l.titleBarHeight = size->titleBarHeight;
        l.sidePanelWidth = size->sidePanelWidth;
        l.square = size->viewWidth == size->viewHeight && size->viewWidth != 0;
    }
    l.split = l.layoutHeight != 0 && l.layoutHeight < l.layoutWidth;
    const int32_t unit = util::ScreenGrid().gridUnit;
    l.pageWidth = unit > 0 ? unit : 480;
    l.pageHeight = (l.wide || l.square || l.split) ? 480 : 800;
    l.contentHeight = (l.wide || l.square || l.split) ? 480 : 720;
    l.artWidth = l.pageWidth;
    l.artHeight = l.wide ? l.pageHeight : l.contentHeight;
    l.excessX = dialogs::Stretch(0);
    l.excessY = dialogs::Stretch(1);
    return l;
}

float MainExcessY() {
    const float excess = CurrentMainLayout().excessY;
    return excess > 0 ? excess : 1.0f;
}

void MainBackgroundColour(float out[4]) {
    if (const CUITheme* theme = GetThemeStore()) {
        CopyRgba(theme->colourTable[kThemeWindowBg], out);
        return;
    }
    std::fill(out, out + 4, 0.0f);
}

void MainAccentColour(float alpha, float out[4]) {
    const CUITheme* theme = GetThemeStore();
    UnpackColour(theme != nullptr ? theme->accentColour : CUITheme::kDefaultAccentColour, alpha,
                 out);
}

void MainBaseColour(float out[4]) { CopyRgba(CurrentTheme().colourTable[kThemeButtonFg], out); }

void MainHighlightColour(float alpha, float out[4]) {
    CopyRgba(CurrentTheme().sliderSelected, out);
    out[3] = alpha;
}

void ReleaseMainScreen(ovix::gfx::IRenderer*) {
    // The items belong to the GUI manager's tree and to the renderer, which
    // the GUI release takes down; only the roller is the module's own.
    SMainScreen& screen = MainScreen();
    // The slider serves the roller: it goes first.
    delete screen.fastScroll;
    delete screen.letterIndex;
    delete screen.listRoller;
    delete screen.swipe;
    util::SPlayerScene& scene = util::PlayerScene();
    scene.scrollLayer = nullptr;
    for (ovix::gfx::IPositional*& panel : scene.panels) panel = nullptr;
    // The equaliser panel's items go with the tree.
    if (CPlayerPanels* player = GetPlayerPart<CPlayerPanels>()) {
        player->PanelsPorts().EqPanel() = {};
        ForgetEqPlot(*player);
    }
    screen = {};
}

}  // namespace ovix::mp::ui
