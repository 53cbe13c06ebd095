/*
 * Works out how many 80-unit rows fill the screen and where the panel layers stand, keeping the
 * results in process-wide objects. The display's stretch goes through StretchMargin into
 * ExtraRows, whose rows and remainder end up in cellCount and extent. SetReferenceSizes has to run
 * before the grid computations and SetPanelSlots, which read the reference width and grid unit it
 * stores.
 */
#include "uikit/screen_grid.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/module.h"
#include "ovixgfx/object.h"
#include "ovixgfx/renderer.h"

namespace ovix::mp::util {

namespace {

// The part of an 80-unit row that a vertically stretched display adds.
float StretchMargin() {
    // A stretch of 1.25 gives 80 - 64 = 16 units, 1 gives 0, and a stretch below 1 gives a
    // negative margin, which is why callers also keep a copy clamped at 0.
    const float u = ovix::gfx::DisplayMetrics().unitStretch[1];
    return 80.0f - 80.0f / u;
}

struct SExtraRows {
    int32_t rows;
    float remainder;
};

// A raw value below 0.1 adds no row; the remainder is what the rows leave of
// the raw value, in design units.
SExtraRows ExtraRows(float t) {
    const float counted = t < 0.1f ? 0.0f : t;
    // Adding 0.7 before rounding gives at least one row from 0.1 up and two from about 0.8. For t
    // = 0.5 this is round(1.2) = 1 row and a remainder of 0.5 x 80 = 40 units.
    const int32_t r = counted <= 0.0f ? 0 : static_cast<int32_t>(std::round(counted + 0.7f));
    return {r, std::fabs((t - static_cast<float>(r)) * 80.0f)};
}

// Callers test this before IsLandscape, so a square or forced-compact screen never takes the
// landscape branch. A grid whose sides are both still 0 is compact as well.
bool IsCompact(const SScreenGrid& g) { return g.shapeA == g.shapeB || g.forceCompact != 0; }
bool IsLandscape(const SScreenGrid& g) { return g.screenH != 0 && g.screenW > g.screenH; }

}  // namespace

SScreenGrid& ScreenGrid() {
    static SScreenGrid grid;
    return grid;
}

float PixelsPerUnit(int axis) {
    const float s = ovix::gfx::DisplayMetrics().pixelScale[axis];
    return s != 0 ? s : 1.0f;
}

int32_t ScreenWidthUnits() {
    const SScreenGrid& g = ScreenGrid();
    const float perUnit = ovix::gfx::DisplayMetrics().pixelScale[0];
    // Written as a negated comparison so that a NaN scale also falls back to the undivided width.
    // With a scale of 2.5, a width of 1200 becomes 480.
    if (!(perUnit > 0.0f)) return g.screenW;
    return static_cast<int32_t>(std::lround(static_cast<float>(g.screenW) / perUnit));
}

SPlayerScene& PlayerScene() {
    static SPlayerScene scene;
    return scene;
}

// Changes only the stored sizes: rows and panel positions keep their old values until
// ComputeScreenGrid and SetPanelSlots are called again.
void SetReferenceSizes(int32_t mode) {
    SScreenGrid& g = ScreenGrid();
    const bool compact = IsCompact(g);
    if (mode == 1) {
        g.referenceWidth = compact ? 480 : 800;
        g.gridUnit = 480;
        g.panelHeight = compact ? 480 : 720;
    } else if (mode == 3) {
        g.referenceWidth = 480;
        g.panelHeight = 480;
        g.gridUnit = compact ? 480 : 800;
    }
}

void ComputeScreenGrid() {
    SScreenGrid& g = ScreenGrid();
    const float m = StretchMargin();
    const float d = std::max(m, 0.0f);
    g.layoutWidth = g.referenceWidth;
    g.centre[0] = static_cast<float>(g.layoutWidth / 2);
    g.centre[1] = 0;
    g.cleared[0] = g.cleared[1] = 0;
    SExtraRows extra{};
    if (IsCompact(g)) {
        g.baseCells[0] = g.baseCells[1] = 5;
        // The factor 0.0125 is 1/80 and turns units into rows. With a margin of 16: (80 + 16) / 80
        // = 1.2, so 2 extra rows, a remainder of 64, 7 cells, an end of 480 and a shift of -64.
        extra = ExtraRows((m * 5 + d) * 0.0125f);
        g.cellCount = extra.rows + 5;
        g.extent[0] = 0;
        g.extent[1] = d + 400 + extra.remainder;
        g.extent[2] = -extra.remainder;
    } else if (IsLandscape(g)) {
        g.baseCells[0] = g.baseCells[1] = 6;
        // The count follows the reference width, not baseCells: 480 gives 6 rows, 800 gives 10.
        const int32_t o = g.referenceWidth / 80;
        extra = ExtraRows(static_cast<float>(o) * 0.0125f * m);
        g.cellCount = extra.rows + o;
        g.extent[0] = 0;
        g.extent[1] = static_cast<float>(o * 80) + extra.remainder;
        g.extent[2] = -extra.remainder;
    } else {
        g.baseCells[0] = g.baseCells[1] = 8;
        extra = ExtraRows((m * 8 + d) * 0.0125f);
        g.cellCount = extra.rows + 8;
        g.extent[0] = 0;
        g.extent[1] = d + 640 + extra.remainder;
        g.extent[2] = d - extra.remainder;
        if (g.compactMarkFlag) g.compactMarker = 5.0f;
    }
    g.remainder = extra.remainder;
}

void ComputeScreenGridFor(int32_t mode, float start) {
    SScreenGrid& g = ScreenGrid();
    const float m = StretchMargin();
    const float d = std::max(m, 0.0f);
    SExtraRows extra{};
    if (mode == 4) {
        const int32_t o = g.referenceWidth / 80;
        extra = ExtraRows(static_cast<float>(o) * 0.0125f * m);
        g.cellCount = extra.rows + o;
        g.extent[0] = start;
        g.extent[1] = static_cast<float>(o * 80) + extra.remainder;
        g.extent[2] = -extra.remainder;
    } else {
        // Every mode other than 4 takes its row count from the screen's shape. The start value
        // goes into extent[0] alone; the end does not include it.
        const bool compact = IsCompact(g);
        const int32_t n = compact ? 5 : IsLandscape(g) ? 6 : 8;
        extra = ExtraRows((m * static_cast<float>(n) + d) * 0.0125f);
        g.cellCount = extra.rows + n;
        g.extent[0] = start;
        g.extent[1] = static_cast<float>(n * 80) + d + extra.remainder;
        g.extent[2] = compact ? -extra.remainder : d - extra.remainder;
    }
    g.remainder = extra.remainder;
}

void SetPanelSlots(int32_t first, int32_t second, int32_t third) {
    SScreenGrid& g = ScreenGrid();
    g.panelSlots[0] = first;
    g.panelSlots[1] = second;
    g.panelSlots[2] = third;
    for (int i = 0; i < 3; ++i) {
        // A missing layer is skipped, but its slot is already stored. With a grid unit of 480,
        // slots 0, 1, 2 stand at x = 0, 480, 960.
        ovix::gfx::IPositional* panel = PlayerScene().panels[i];
        if (panel == nullptr) continue;
        const ovix::gfx::vec3 p = {static_cast<float>(g.panelSlots[i] * g.gridUnit), 0, 0};
        panel->SetPosition(&p);
    }
}

void ResetScreenFlip() {
    SPlayerScene& scene = PlayerScene();
    if (scene.camera != nullptr) {
        const ovix::gfx::vec3 zero = {0, 0, 0};
        scene.camera->SetRotation(&zero);
        scene.camera->SetPosition(&zero);
    }
    scene.screenFlipped = 0;
}

}  // namespace ovix::mp::util
