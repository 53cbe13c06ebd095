// The main screen: its one record of kept items, the build and release, and
// the layout passes.
#include "player/main_screen.h"

#include "services/seam_log.h"

namespace ovix::mp::ui {

SMainScreen& MainScreen() {
    static SMainScreen screen;
    return screen;
}

// SEAM: BuildMainScreen comes with the main screen; without it the build fails.
bool BuildMainScreen(ovix::gfx::IDevice*, ovix::gfx::IRenderer*, ovix::gfx::IGUIManager*) {
    MP_SEAM("ui::BuildMainScreen");
    return false;
}

// SEAM: the main screen's layers, swipe controller and list roller go with it.
void ReleaseMainScreen(ovix::gfx::IRenderer*) {
    MP_SEAM("ui::ReleaseMainScreen");
    MainScreen() = {};
}

// SEAM: the DSP-button row comes with the main screen; nothing is placed yet.
void LayoutDspButtons(CPlayer&) { MP_SEAM("ui::LayoutDspButtons"); }

// SEAM: the main-screen layout comes with the main screen; nothing is placed yet.
void LayoutMainScreen(CPlayer&, int32_t) { MP_SEAM("ui::LayoutMainScreen"); }

}  // namespace ovix::mp::ui
