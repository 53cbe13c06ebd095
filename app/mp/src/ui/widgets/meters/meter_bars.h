// The small builders plots, the spectrum and the level meters draw with: a
// line group, a vertex strip and a circle marker with their set-up values,
// and the two bar builders that fill a line group with horizontal lines
// whose colour runs from the theme's bottom spectrum colour through its main
// colour to its top colour (the main colour's alpha on every line).
//
// Each answers the new object, which the caller adds to a group (and so
// hands its reference to), or null when it cannot be made.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

namespace ovix::gfx {
class ICircle;
class ILineGroup;
class IVertexGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// Material flags the plots use, passed to the toolkit as given: line width
// and blending (192), the same with a colour (208), and smoothed (464).
inline constexpr uint32_t kLineMaterial = 192;
inline constexpr uint32_t kColouredLineMaterial = 208;
inline constexpr uint32_t kSmoothLineMaterial = 464;

// A 2-D line group at `position` (x, y) whose positions are pixels when
// `pixels` is 1; with `colours` each vertex carries its own colour. Its
// material has no colour and the given line width.
ovix::gfx::ILineGroup* CreateLineGroup(const float position[2], uint16_t pixels, bool colours,
                                       float line_width);
// The same as a vertex group whose set-up count is `count` (the primitive
// mode it is drawn in, passed through), its vertices kept.
ovix::gfx::IVertexGroup* CreateVertexStrip(const float position[2], uint16_t pixels, bool colours,
                                           uint32_t count, float line_width);
// A circle of `segments` segments, filled or not, of `size` (w, h) at
// `position`, in `colour` (smoothed, line width 1).
ovix::gfx::ICircle* CreateCircleMarker(const float size[2], const float position[2],
                                       const float colour[4], bool filled, uint32_t segments);

// A bar of round(L / 2) lines two pixels apart, L = the length `length`
// times the point-size factor, each `value` pixels (times the bar-length
// factor) long: the bottom 3 % blend from the bottom colour to the main
// colour, from 40 % up they blend to the top colour. No line is drawn yet
// (the widget sets how many its level asks).
ovix::gfx::ILineGroup* CreateGradientBar(const float position[2], float value, float length);
// The level meters' bar: a line group filled by FillMeterBar.
ovix::gfx::ILineGroup* CreateMeterBar(const float position[2], float value, float length);
// Fills `lines` with the meter's lines for a bar of `length`: one line per
// two units of the meter total (60 of 60: length / 2 lines), the bottom
// band 3 % of the length, the top band from the main band's end (48 of 60)
// on, each line `value` pixels long. Replaces what the group held.
void FillMeterBar(ovix::gfx::ILineGroup* lines, float value, float length);

}  // namespace ovix::mp::ui
