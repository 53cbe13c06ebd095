// The framed window in which the DSP dialogs draw their response plots, and
// the scale marks of such plots, in the current theme's colours.
//
// Threads: the frame thread (the main thread under the player's lock).
#pragma once

#include "ovixgfx/object.h"

namespace ovix::gfx {
class ILineGroup;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::util {

inline constexpr const char* kDspWindowLayerName = "Lyr[DSP-WINDOW]";
inline constexpr const char* kDspWindowHookName = "IEHook[DSP-WINDOW]";

// Makes the layer "Lyr[DSP-WINDOW]" of `size` (w, h) at `position` (x, y):
// a rectangle in the theme's panel colour underneath, then, with a callback,
// the touch area "IEHook[DSP-WINDOW]" of the same size answering through
// it, made by the GUI manager of the player's device. The layer goes into
// `parent`, which then holds its reference (without a parent the caller
// gets it); with `marks` the plot marks follow (AddPlotMarks, no ticks).
// Null, with nothing left behind, when an object cannot be made or the
// size or position is missing.
ovix::gfx::IRenderableGroup* CreateDspWindow(ovix::gfx::IRenderableGroup* parent,
                                             const float size[2], const float position[2],
                                             ovix::gfx::EventCallback callback, bool marks);

// The backdrop of a display window that stands over the album art (the
// level meter and the waveform of the artwork page): a dark veil through
// which the picture shows, dark so that the light scale and trace read over
// a light picture too. In the theme's panel colour, opaque, the two windows
// hid the cover but for three strips.
inline constexpr float kOverArtVeil[4] = {0, 0, 0, 0.5f};
// Gives the backdrop CreateDspWindow made for `window` the colour `rgba`;
// nothing without one.
void SetDspWindowBackdrop(ovix::gfx::IRenderableGroup* window, const float rgba[4]);

// Adds to `layer` a line group in the theme's grid colour with horizontal
// lines across the width at heights 0, h / 2 and h (both truncated); with
// `ticks` a second group of seven ticks from x 0 to round(display scale *
// (w + 5)) at heights 0, h/6, h/3, h/2, 2h/3, 5h/6 (each rounded) and h.
// Both are visible. Answers the first group (held by the layer), or null
// when a group cannot be made (then nothing is added).
ovix::gfx::ILineGroup* AddPlotMarks(ovix::gfx::IRenderableGroup* layer, const float size[2],
                                    bool ticks);

}  // namespace ovix::mp::util
