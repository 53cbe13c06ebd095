/*
 * Keeps the main screen's offset and page index in step with its scrolling layer, turns the camera
 * over, and derives text sizes and item counts from the display scale. The page width is read from
 * the screen grid on each call, so after the grid unit changes the stored offset is out of date
 * until it is set again. Placement and spectrum values are shared objects handed out by reference.
 */
#include "uikit/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ovixgfx/button.h"
#include "ovixgfx/module.h"
#include "ovixgfx/object.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/slider.h"
#include "uikit/screen_grid.h"
#include "util/player_values.h"

namespace ovix::mp::util {

namespace {

SMainScreenPage& Page() {
    static SMainScreenPage page;
    return page;
}

float DisplayScale() { return ovix::gfx::DisplayMetrics().scale; }

// The state bits of the items that have them (buttons and sliders), else 0.
uint32_t StateBits(ovix::gfx::IGUIItem* item) {
    if (auto* button = dynamic_cast<ovix::gfx::CGUIButton*>(item)) return button->GetState();
    if (auto* slider = dynamic_cast<ovix::gfx::CGUISlider*>(item)) return slider->GetState();
    return 0;
}

}  // namespace

const SMainScreenPage& MainScreenPage() { return Page(); }

void SnapToPage(int32_t& offset) {
    const int32_t width = ScreenGrid().gridUnit;
    if (width == 0) return;
    // Rounds the magnitude and puts the sign back afterwards, so both directions snap alike: with
    // a width of 480, -700 becomes -480 and -720 becomes -960.
    const double pages = std::round(std::fabs(static_cast<double>(offset)) / width);
    const auto snapped = static_cast<int32_t>(pages * width);
    offset = offset < 0 ? -snapped : snapped;
}

void SetMainScreenOffset(uint64_t packed_xy) {
    const auto x = static_cast<int32_t>(static_cast<uint32_t>(packed_xy));
    const auto y = static_cast<int32_t>(static_cast<uint32_t>(packed_xy >> 32));
    SMainScreenPage& page = Page();
    page.offset[0] = x;
    page.offset[1] = y;
    const int32_t width = ScreenGrid().gridUnit;
    // The division truncates towards zero, so -479 at width 480 is still page 0 and -480 is page
    // -1. An offset between pages needs SnapToPage first to get the nearest page.
    page.page = width != 0 ? x / width : 0;
    if (ovix::gfx::IPositional* layer = PlayerScene().scrollLayer) {
        const ovix::gfx::vec3 p = {static_cast<float>(x), static_cast<float>(y), 0};
        layer->SetPosition(&p);
    }
}

void SetMainScreenHomeAtCurrentPage() {
    // Call this after the new grid unit is stored: page -1 then moves from -480 to -800 when the
    // unit goes from 480 to 800. A grid unit of 0 resets the page to 0.
    SetMainScreenOffset(PackOffset(Page().page * ScreenGrid().gridUnit, 0));
}

void FlipScreen() {
    SPlayerScene& scene = PlayerScene();
    if (scene.camera != nullptr) {
        const SScreenGrid& g = ScreenGrid();
        const ovix::gfx::vec3 rotation = {0, 0, -180};
        // Half a turn about the origin swings the picture out of view, so the camera is moved by
        // the screen size as well; a 480 x 800 screen with origin 0 gives (-480, -800).
        const ovix::gfx::vec3 position = {-static_cast<float>(g.screenW + scene.screenOrigin[0]),
                                          -static_cast<float>(g.screenH + scene.screenOrigin[1]),
                                          0};
        scene.camera->SetRotation(&rotation);
        scene.camera->SetPosition(&position);
    }
    // Set even without a camera, as ResetScreenFlip clears it, so the flag records the request.
    scene.screenFlipped = 1;
}

bool IsScreenFlipped() { return PlayerScene().screenFlipped != 0; }

SListViewPlacement& ListViewPlacement() {
    static SListViewPlacement placement;
    return placement;
}

const SListViewPlacement& GetListViewPlacement() { return ListViewPlacement(); }

STextSize ScaledTextSize(float width, float height, bool scale_width, bool text_factor) {
    // The default height is filled in before scaling. At display scale 1.5, a height of 0 becomes
    // 18 with scale 1.5 reported, or stays 12 with scale 1 when the width is scaled instead.
    if (std::fabs(height) <= 1e-6f) height = text_factor ? 12.0f * PlayerTextSizeFactor() : 12.0f;
    const float scale = DisplayScale();
    if (scale_width) return {width * scale, height, 1.0f, 1.0f};
    return {width, height * scale, scale, 1.0f};
}

int32_t FitItemCount(int32_t count, int32_t maximum, int32_t design_width,
                     int32_t available_width) {
    const int32_t n = std::min(count, maximum);
    int32_t fitting = 0;
    if (design_width != 0) {
        fitting = static_cast<int32_t>(static_cast<float>(n) * static_cast<float>(available_width) *
                                       DisplayScale() / static_cast<float>(design_width));
    }
    // A narrow width never reduces the count. For 5 items, a maximum of 8, design width 480 and
    // 720 available at scale 1, 7.5 truncates to 7; with 240 available the answer stays 5.
    return std::min(std::max(n, fitting), maximum);
}

bool IsClickEvent(ovix::gfx::IGUIItem* item) {
    if (item == nullptr) return false;
    auto* button = dynamic_cast<ovix::gfx::IGUIButton*>(item);
    if (button != nullptr && button->IsLongPress()) return true;
    // Both bits must be set and no others; one of them alone answers false.
    return StateBits(item) == (ovix::gfx::GUISTATE_OFF | ovix::gfx::GUISTATE_ON);
}

SSpectrumLayout& SpectrumLayout() {
    static SSpectrumLayout layout;
    return layout;
}

// Assigns the defaults into the same object, so references already handed out stay valid.
void ResetSpectrumLayout() { SpectrumLayout() = SSpectrumLayout{}; }

}  // namespace ovix::mp::util
