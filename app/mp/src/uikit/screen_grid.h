// The main screen's grid: reference sizes, the number of 80-unit rows a list
// shows (5 compact, 6 landscape, 8 tall) with the extra rows and remainder
// that fill a vertically stretched display, the side-by-side places of the
// three panel layers, and turning the screen upright again.
//
// Threads: the main thread (the values are process-wide and unlocked).
#pragma once

#include <cstdint>

namespace ovix::gfx {
class ICamera;
class IPositional;
}  // namespace ovix::gfx

namespace ovix::mp::util {

// The layout values the list views and the main-screen widgets read.
struct SScreenGrid {
    int32_t shapeA = 0;  // the shorter screen side
    int32_t shapeB = 0;  // the longer one; equal sides mean a square screen
    uint8_t forceCompact = 0;
    // The screen set-up's flag that marks the tall layout as compact.
    uint8_t compactMarkFlag = 0;
    int32_t screenW = 0, screenH = 0;  // layout units
    int32_t referenceWidth = 480;
    int32_t gridUnit = 480;
    int32_t panelHeight = 720;
    int32_t baseCells[2] = {8, 8};
    int32_t cellCount = 8;
    int32_t layoutWidth = 480;
    float centre[2] = {0, 0};
    float remainder = 0;
    float extent[3] = {0, 0, 0};  // start, end, shift of the row area
    int32_t panelSlots[3] = {0, 1, 2};
    float compactMarker = 0;
    // Cleared by every grid computation.
    uint64_t cleared[2] = {0, 0};
    // The rest of what the view-size body stores: the view's offset in the
    // surface, the title bar's height and the side panels' width (pixels),
    // the camera's scale with its flag, and the three scale values (x, y,
    // mean) the touch pointer's position scale comes from.
    int32_t viewOffset[2] = {0, 0};
    int32_t titleBarHeight = 0;
    int32_t sidePanelWidth = 0;
    float cameraScale[2] = {1.0f, 1.0f};
    uint8_t cameraScaleSet = 0;
    float globalScale[3] = {1.0f, 1.0f, 1.0f};
};

SScreenGrid& ScreenGrid();

// The screen's width in layout units, 0 before the first view size: the grid
// keeps the host's layout width as the host gives it, in pixels, which only
// the reference screen draws one to a unit.
int32_t ScreenWidthUnits();
// The display's pixels a layout unit along `axis` (0 across, 1 down), 1
// before the display has told its scale.
float PixelsPerUnit(int axis);

// The player's graphics objects that the layout functions move. Set by the
// first-frame GUI build; not references (the owners keep them alive and clear
// them here before releasing them).
struct SPlayerScene {
    ovix::gfx::ICamera* camera = nullptr;
    // The main screen's horizontally scrolling layer "Lyr[MOV-X]".
    ovix::gfx::IPositional* scrollLayer = nullptr;
    ovix::gfx::IPositional* panels[3] = {nullptr, nullptr, nullptr};
    uint8_t screenFlipped = 0;
    // Where the screen's origin lies; the upside-down camera is moved by
    // the screen size plus this.
    int32_t screenOrigin[2] = {0, 0};
};

SPlayerScene& PlayerScene();

// Mode 1 (portrait screens) and 3 (landscape): reference width, grid unit and
// panel height for the screen's shape. Other modes change nothing.
void SetReferenceSizes(int32_t mode);
// The rows of the current screen (compact, landscape or tall).
void ComputeScreenGrid();
// The rows of a layout mode (4: landscape rows of the reference width) from a
// start value; base cells and centre stay.
void ComputeScreenGridFor(int32_t mode, float start);
// Stores the slot of each panel layer and moves every existing layer to
// (slot x grid unit, 0, 0).
void SetPanelSlots(int32_t first, int32_t second, int32_t third);
// Puts the camera back to no rotation at the origin (when it exists) and
// clears the screen-flipped flag.
void ResetScreenFlip();

}  // namespace ovix::mp::util
