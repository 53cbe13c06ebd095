// The screen's globals a layout test changes: the display metrics, the
// screen grid and the player's scene are kept while one of these lives, the
// grid and the scene start from their defaults, and all three are put back
// as they were at its end.
#pragma once

#include "ovixgfx/module_services.h"
#include "uikit/screen_grid.h"

namespace ovix::mp::util::testing {

class CScreenGlobalsScope {
public:
    CScreenGlobalsScope()
        : metrics_(ovix::gfx::DisplayMetrics()), grid_(ScreenGrid()), scene_(PlayerScene()) {
        ScreenGrid() = SScreenGrid{};
        PlayerScene() = SPlayerScene{};
    }
    ~CScreenGlobalsScope() {
        ovix::gfx::DisplayMetrics() = metrics_;
        ScreenGrid() = grid_;
        PlayerScene() = scene_;
    }
    CScreenGlobalsScope(const CScreenGlobalsScope&) = delete;
    CScreenGlobalsScope& operator=(const CScreenGlobalsScope&) = delete;

private:
    ovix::gfx::SDisplayMetrics metrics_;
    SScreenGrid grid_;
    SPlayerScene scene_;
};

}  // namespace ovix::mp::util::testing
