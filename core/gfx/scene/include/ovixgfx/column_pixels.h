#pragma once
// Which pixels a one-pixel-wide vertical line lights, worked out on the
// processor the way the software rasteriser this toolkit is drawn and tested
// with (Mesa's llvmpipe) lights them: its diamond-exit rule at the two ends,
// its planes snapped to 1/256 of a pixel, pixel centres at .5 and its
// top-left fill convention. A line group of columns uses it to send a run of
// such lines as a few rectangles that light the same pixels.
//
// The answer is given only where it cannot depend on what is not known here:
// the last bits of the rasteriser's own arithmetic (each coordinate is moved
// by a small amount either way and every answer must agree), whether the
// surface is stored top row first (both ways must agree) and the fill
// convention of a plane that falls on a pixel centre (such a line is no
// answer). Threads: any.

#include <cstdint>

namespace ovix::gfx {

// A column's pixels: rows first..last of the column (window rows, 0 at the
// bottom as OpenGL counts them); none when last < first.
struct SColumnPixels {
    int32_t column = 0;
    int32_t first = 0;
    int32_t last = -1;
};

// The pixels of the line from (x, y0) to (x, y1) in window coordinates (the
// viewport's, pixel edges at whole numbers). False when no sure answer.
bool VerticalLinePixels(double x, double y0, double y1, SColumnPixels* out);

}  // namespace ovix::gfx
