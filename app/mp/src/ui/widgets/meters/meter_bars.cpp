/*
 * Builds the line groups, vertex strips and circle markers of the meters and plots, and fills line
 * groups with the coloured rungs of a level bar. The two group builders share one template that
 * makes the object, sets it up, gives it a plain material and places it. The bar builders start
 * from such a line group and work out how many lines they need and where the colour bands begin.
 * FillBar then writes the lines, with their colours from BarColour and the current theme. A filled
 * bar has a draw count of 0, so its user has to set one before it shows.
 */
#include "ui/widgets/meters/meter_bars.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The display's point-size and bar-length factors: the phone's platform
// scaled them for its densest screens; this display leaves them at 1.
constexpr float kPointSizeFactor = 1.0f;
constexpr float kBarLengthFactor = 1.0f;

// Vertex-buffer set-up of the groups: 2-D static lines, 2-D kept dynamic
// strips, with per-vertex colours when asked.
constexpr uint32_t kLineBuffer = gfx::VB_2D | gfx::VB_STATIC;
constexpr uint32_t kStripBuffer = gfx::VB_2D | gfx::VB_KEEP_VERTICES | gfx::VB_DYNAMIC;

// Without a colour the material keeps the zeros of `m = {}`, so such a group relies on its vertex
// colours or on a coloured material set later. The line width travels in `pointSize`, and `flags`
// doubles as the blend mode.
void SetLineMaterial(gfx::IRenderable* item, const float* colour, uint32_t flags, float width) {
    gfx::SMaterial m = {};
    if (colour != nullptr) std::copy(colour, colour + 4, m.colour);
    m.flags = flags;
    m.blendMode = flags;
    m.pointSize = width;
    item->SetMaterial(&m);
}

// A null position means the origin.
void Place(gfx::IPositional* item, const float position[2]) {
    const gfx::vec3 at = {position != nullptr ? position[0] : 0,
                          position != nullptr ? position[1] : 0, 0};
    item->SetPosition(&at);
}

// A line or vertex group of `class_id` set up by `desc`, with no colour of
// its own and lines `line_width` wide, at `position`; null when it could not
// be made or set up.
template <class Group>
Group* MakePlacedGroup(uint32_t class_id, const gfx::SVertexGroupDesc& desc,
                       const float position[2], float line_width) {
    // Ownership passes to the caller only at detach(), so the early returns hand out nothing half
    // set up.
    ovix::auto_deref_ptr<Group> group(util::CreateGfxObject<Group>(class_id));
    if (!group) return nullptr;
    if (group->Init(&desc) != 0) return nullptr;
    SetLineMaterial(group.get(), nullptr, kLineMaterial, line_width);
    Place(group.get(), position);
    return group.detach();
}

// The colour of line i of a bar of `count` lines, bottom band below
// `bottom_end`, top band from `top_start`.
void BarColour(int32_t i, int32_t count, int32_t bottom_end, int32_t top_start, float out[4]) {
    const CUITheme& theme = CurrentTheme();
    const float* main = theme.spectrumMain;
    const float* other = nullptr;
    float t = 0;  // the share of the other colour
    if (i < bottom_end) {
        other = theme.spectrumBottom;
        t = 1 - static_cast<float>(i) / static_cast<float>(bottom_end);
    } else if (i >= top_start) {
        other = theme.spectrumTop;
        t = static_cast<float>(i - top_start) / static_cast<float>(count - top_start);
    }
    for (int c = 0; c < 3; ++c)
        out[c] = other != nullptr ? (1 - t) * main[c] + t * other[c] : main[c];
    out[3] = main[3];
}

void FillBar(gfx::ILineGroup* lines, int32_t count, int32_t bottom_end, int32_t top_start,
             float length) {
    // Emptying the group first makes a refill replace the bar; the new lines would otherwise
    // follow the old ones.
    lines->SetLineCount(0);
    if (count > 0) lines->ReserveLines(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        float c[4];
        BarColour(i, count, bottom_end, top_start, c);
        const float y = 2.0f * static_cast<float>(i);
        const gfx::SVertex3D start = {0, y, 0, c[0], c[1], c[2], c[3], 0, 0};
        const gfx::SVertex3D end = {length, y, 0, c[0], c[1], c[2], c[3], 0, 0};
        lines->AddLine(&start, &end);
    }
    // A refill also loses the level shown before, so the caller has to set the draw count again
    // afterwards.
    lines->SetDrawCount(0);
    lines->Commit();
}

}  // namespace

gfx::ILineGroup* CreateLineGroup(const float position[2], uint16_t pixels, bool colours,
                                 float line_width) {
    const gfx::SVertexGroupDesc desc = {GL_LINES, kLineBuffer | (colours ? gfx::VB_COLOURS : 0u), 1,
                                        pixels};
    return MakePlacedGroup<gfx::ILineGroup>(gfx::CLSID_LineGroup, desc, position, line_width);
}

gfx::IVertexGroup* CreateVertexStrip(const float position[2], uint16_t pixels, bool colours,
                                     uint32_t count, float line_width) {
    const gfx::SVertexGroupDesc desc = {count, kStripBuffer | (colours ? gfx::VB_COLOURS : 0u), 1,
                                        pixels};
    return MakePlacedGroup<gfx::IVertexGroup>(gfx::CLSID_VertexGroup, desc, position, line_width);
}

gfx::ICircle* CreateCircleMarker(const float size[2], const float position[2],
                                 const float colour[4], bool filled, uint32_t segments) {
    ovix::auto_deref_ptr<gfx::ICircle> circle(
        util::CreateGfxObject<gfx::ICircle>(gfx::CLSID_Circle));
    if (!circle) return nullptr;
    if (circle->SetSegments(segments) != 0) return nullptr;
    circle->SetFilled(filled);
    SetLineMaterial(circle.get(), colour, kSmoothLineMaterial, 1);
    circle->SetBoxes(0, 0, size != nullptr ? size[0] : 0, size != nullptr ? size[1] : 0);
    Place(circle.get(), position);
    return circle.detach();
}

gfx::ILineGroup* CreateGradientBar(const float position[2], float value, float length) {
    gfx::ILineGroup* lines = CreateLineGroup(position, 1, true, 1);
    if (lines == nullptr) return nullptr;
    const float l = kPointSizeFactor * length;
    const auto count = static_cast<int32_t>(std::max(0.0f, std::round(l / 2)));
    const auto bottom = static_cast<int32_t>(std::round(0.03f * kPointSizeFactor * l));
    const auto top = static_cast<int32_t>(std::round(0.4f * l));
    // `value` is in units here and becomes pixels, while FillMeterBar takes its value in pixels
    // already.
    FillBar(lines, count, bottom, top, util::PixelsPerUnit(0) * value * kBarLengthFactor);
    return lines;
}

gfx::ILineGroup* CreateMeterBar(const float position[2], float value, float length) {
    gfx::ILineGroup* lines = CreateLineGroup(position, 1, true, 1);
    if (lines == nullptr) return nullptr;
    FillMeterBar(lines, value, length);
    return lines;
}

// Expects a group with pixel positions and vertex colours, as CreateMeterBar makes; without vertex
// colours the bands would not show.
void FillMeterBar(gfx::ILineGroup* lines, float value, float length) {
    if (lines == nullptr) return;
    const util::SSpectrumLayout& layout = util::SpectrumLayout();
    const float total = static_cast<float>(layout.values[1]);
    // A zero here would divide by zero below, so 60 stands in for it.
    const float scale = layout.values[2] != 0 ? static_cast<float>(layout.values[2]) : 60.0f;
    const float main_end = static_cast<float>(layout.values[3]);
    const auto count =
        static_cast<int32_t>(std::max(0.0f, std::trunc(length * 0.5f * total / scale)));
    const auto bottom = static_cast<int32_t>(std::trunc(length * 0.03f * kPointSizeFactor));
    const auto top = static_cast<int32_t>(std::trunc(length * 0.5f * main_end / scale));
    FillBar(lines, count, bottom, top, value);
}

}  // namespace ovix::mp::ui
