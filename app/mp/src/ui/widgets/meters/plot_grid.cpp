/*
 * Draws a labelled plot grid with an optional draggable grip, and the filter response curves that
 * lie over such a plot. CreatePlotGrid builds box, lines and labels, writes the plot's origin and
 * size back into its parameters and then adds the grip, whose context turns drags into axis
 * values. For response curves SLogFrequencyScale::Update has to run first: it picks a frequency
 * per pixel column, QueryResponse fills the matching values, and DrawCurve turns them into an area
 * and an outline. The logarithmic rule is written out separately for labels, grip and scale, so a
 * change to one has to be made in all.
 */
#include "ui/widgets/meters/plot_grid.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/primitives.h"
#include "sfx/voice.h"
#include "sfxmini/sfx_mini.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/meters/meter_bars.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr const char* kGridName = "Lyr[GRID-SPEC]";
constexpr const char* kGridFont = "FreeSans9";
// The bins of the player's spectrum: the x maximum snaps to a whole number of
// them, which with 256 leaves it as it is.
constexpr float kSpectrumSize = 256;

// Positions are units, each vertex carries no colour: the material does.
constexpr uint32_t kGridLineBuffer = gfx::VB_2D | gfx::VB_STATIC;

// Keeps logarithms and quotients finite: log(0) is minus infinity, while log(FLT_MIN) is about
// -87.3. Negative values pass unchanged.
float NotZero(float v) { return v == 0.0f ? FLT_MIN : v; }

// Needs a real colour, unlike the material helper of the meter bars, which accepts null.
void ColourMaterial(gfx::IRenderable* item, const float colour[4], uint32_t flags, float width) {
    gfx::SMaterial m = {};
    std::copy(colour, colour + 4, m.colour);
    m.flags = flags;
    m.blendMode = flags;
    m.pointSize = width;
    item->SetMaterial(&m);
}

// A grid line group: set-up {1, 132, 0, 0}.
gfx::ILineGroup* GridLines() {
    ovix::auto_deref_ptr<gfx::ILineGroup> lines(
        util::CreateGfxObject<gfx::ILineGroup>(gfx::CLSID_LineGroup));
    if (!lines) return nullptr;
    const gfx::SVertexGroupDesc desc = {GL_LINES, kGridLineBuffer, 0, 0};
    if (lines->Init(&desc) != 0) return nullptr;
    return lines.detach();
}

// The vertex colours are zero because the groups filled with this carry none; ColourMaterial gives
// them their colour.
void AddLine(gfx::ILineGroup* lines, float x1, float y1, float x2, float y2) {
    const gfx::SVertex3D a = {x1, y1, -1, 0, 0, 0, 0, 0, 0};
    const gfx::SVertex3D b = {x2, y2, -1, 0, 0, 0, 0, 0, 0};
    lines->AddLine(&a, &b);
}

// To be called once the last line is in, as it commits the group before handing it to the grid.
void FinishGridLines(gfx::IRenderableGroup* grid, gfx::ILineGroup* lines) {
    lines->Commit();
    ColourMaterial(lines, CurrentTheme().GridColour(), kColouredLineMaterial, 1);
    grid->Add(lines, 0);
    lines->SetVisible(1);
}

// A grid label of `text` in the label colour, scaled (0.85, 1, 1), its boxes
// fitting the text.
gfx::IGUITextLabel* GridLabel(gfx::IGUIManager* gui, gfx::IGUIFont* font, const char* text) {
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetFont(font);
    label->SetTextA(text, static_cast<uint32_t>(std::strlen(text)), 0);
    const gfx::vec3 scale = {0.85f, 1, 1};
    label->SetScale(&scale);
    SetTint(label, CurrentTheme().colourTable[kThemeTextSoft]);
    const float* size = label->GetTextSize();
    // Measured last, since width and height depend on the font and text set above.
    label->SetBoxes(0, 0, label->GetTextWidth(), size != nullptr ? size[1] : 0);
    return label;
}

float LabelHeight(gfx::IGUITextLabel* label) {
    const float* size = label->GetTextSize();
    return size != nullptr ? size[1] : 0;
}

FilterResponseFn g_response_entry = nullptr;

// Answers the engine's own status, or 1 when the entry is not found or empty; QueryResponse takes
// anything but 0 as failure. The `void*` arguments have to point to the types `Entry` names, as
// the casts check nothing.
uint32_t EngineResponse(void* results, const void* request, uint32_t rate, const void* frequencies,
                        uint32_t add) {
    // Looked up by name on the first call and kept from then on. The position in the name list
    // less 6 is the slot in `util`, so a name at position 9 means slot 3. A negative result, which
    // is also the answer for no match, counts as not found. The name list and the slot table have
    // to keep that offset.
    static const int index = [] {
        for (uint32_t i = 0; i < sfx::mini::kBoundEntryCount; ++i) {
            if (std::strcmp(sfx::mini::kBoundEntryNames[i], "IUtil::GetFilterFrequencyResponse") ==
                0)
                return static_cast<int>(i) - 6;
        }
        return -1;
    }();
    if (index < 0) return 1;
    using Entry = uint32_t (*)(sfx::SFloatArray*, const sfx::SFilterResponseRequest*, uint32_t,
                               const sfx::SFloatArray*, uint32_t);
    auto entry = reinterpret_cast<Entry>(sfx::mini::Entries().util[index]);
    if (entry == nullptr) return 1;
    return entry(static_cast<sfx::SFloatArray*>(results),
                 static_cast<const sfx::SFilterResponseRequest*>(request), rate,
                 static_cast<const sfx::SFloatArray*>(frequencies), add);
}

}  // namespace

// ---- Axis values ----

float PlotLowestFrequency(float magnitude, float width, float host_lowest) {
    // What one unit of width is worth: 24000 over 480 units gives 50. A host limit of 20 lowers
    // that to 20, one of 80 leaves it at 50. A width of 0 gives 0, which the logarithmic formulas
    // pass through NotZero.
    float f = width != 0 ? magnitude / width : 0;
    if (host_lowest > 0 && host_lowest < f) f = host_lowest;
    return f;
}

int32_t PlotLabelValue(const SPlotXAxis& axis, int32_t i, int32_t divisions, int32_t step,
                       float magnitude) {
    if (axis.logarithmic) {
        const float d = axis.width;
        const float x =
            divisions != 0 ? static_cast<float>(i) * d / static_cast<float>(divisions) : d;
        // The right end, and a plot without divisions, answers the maximum itself, free of the
        // rounding in the power below.
        if (x >= d) return static_cast<int32_t>(std::lround(magnitude));
        const double f = NotZero(axis.lowest);
        // Equals lowest * (magnitude / lowest)^(x / d), written as a power of two. From 20 to
        // 20000 in three divisions the labels are 20, 200, 2000 and 20000: the lines stand evenly
        // while the values grow by a constant factor.
        const double v =
            f * std::pow(2.0, (std::log(static_cast<double>(NotZero(magnitude))) - std::log(f)) *
                                  x / (std::log(2.0) * NotZero(d)));
        return static_cast<int32_t>(std::lround(v));
    }
    // A negative maximum counts up to 0: four divisions with a step of 25 give -100, -75, -50, -25
    // and 0.
    if (axis.maximum < 0) return i * step - divisions * step;
    // The first label shows the lowest value instead of 0, cut to a whole number: 46.9 reads 46.
    return static_cast<int32_t>(
        std::trunc(static_cast<float>(i * step) + (i == 0 ? axis.lowest : 0.0f)));
}

void FormatPlotLabel(int32_t value, char (&out)[16]) {
    // 12000 gives "12k", while 22050 has 50 left over and 10000 fails the strict comparison, so
    // both print in full.
    if (value > 10000) {
        const double thousands = value / 1000.0;
        const double fraction = thousands - std::trunc(thousands);
        if (std::lround(1000 * fraction) == 0) {
            std::snprintf(out, sizeof out, "%dk", static_cast<int>(thousands));
            return;
        }
    }
    std::snprintf(out, sizeof out, "%d", static_cast<int>(value));
}

void FormatPlotYLabel(float value, char (&out)[16]) {
    // Zero has no sign and is padded to three characters, the length of a label such as "-30".
    if (value == 0.0f) {
        std::snprintf(out, sizeof out, "  0");
        return;
    }
    // Sign and size are printed apart and the size is rounded: -29.6 gives "-30", 6 gives "+6".
    std::snprintf(out, sizeof out, "%c%d", value > 0 ? '+' : '-',
                  static_cast<int>(std::lround(std::fabs(value))));
}

// On the logarithmic axis x is width * ln(value / lowest) / ln(maximum / lowest): with 20 to 20000
// over 300 units, 200 lands at 100. Values from the maximum up land on the right edge, but one
// below the lowest gives a negative x, since nothing clamps that side.
float PlotValueToX(const SPlotXAxis& axis, float value) {
    if (axis.logarithmic) {
        if (value >= axis.maximum) return axis.width;
        // In double: a lowest value of the smallest float would overflow the quotients.
        const double f = std::log(static_cast<double>(NotZero(axis.lowest)));
        return static_cast<float>(axis.width * (std::log(static_cast<double>(NotZero(value))) - f) /
                                  (std::log(static_cast<double>(NotZero(axis.maximum))) - f));
    }
    const float range = axis.maximum - axis.lowest;
    return range != 0 ? axis.width * value / range : 0;
}

// On the logarithmic axis this undoes PlotValueToX: 100 of 300 units between 20 and 20000 gives
// 200 again. The width passed in need not be axis.width; Drag hands over the width of the grip's
// parent.
float PlotXToValue(const SPlotXAxis& axis, float centre, float area_width) {
    if (axis.logarithmic) {
        if (centre >= area_width) return axis.maximum;
        // 0.6931472 below is ln 2, which turns the natural logarithms into an exponent of two.
        const double f = NotZero(axis.lowest);
        return static_cast<float>(
            f * std::pow(2.0, (std::log(static_cast<double>(NotZero(axis.maximum))) - std::log(f)) *
                                  centre / (0.6931472 * NotZero(area_width))));
    }
    // An area without width would divide by zero and answers the lowest value instead.
    return area_width != 0 ? axis.lowest + (axis.maximum - axis.lowest) * centre / area_width
                           : axis.lowest;
}

// ---- The grip ----

void CPlotGridGripContext::Follow(float px, float py) {
    // Line vertices need the scale applied by hand, while SetXY takes the unscaled units. Both
    // describe the same point, so the factors belong on the vertices and not on the markers.
    const float sx = ScaleX(), sy = ScaleY();
    if (crossHair != nullptr) {
        const gfx::SVertex3D h0 = {0, sy * py, 0, 0, 0, 0, 0, 0, 0};
        const gfx::SVertex3D h1 = {sx * plotSize[0], sy * py, 0, 0, 0, 0, 0, 0, 0};
        const gfx::SVertex3D v0 = {sx * px, 0, 0, 0, 0, 0, 0, 0, 0};
        const gfx::SVertex3D v1 = {sx * px, sy * plotSize[1], 0, 0, 0, 0, 0, 0, 0};
        crossHair->SetLine(0, &h0, &h1);
        crossHair->SetLine(1, &v0, &v1);
        crossHair->Commit();
    }
    // The small negative offsets put the markers across the plot's left and bottom edges.
    if (yMarker != nullptr) SetXY(yMarker, -2, py);
    if (xMarker != nullptr) SetXY(xMarker, px, -3);
}

// Places grip, cross-hair and markers without calling the listener, so a value set from outside
// does not come back as a drag. With -60 to 0 over a height of 300, a y value of -30 gives 30 *
// 300 / 60 = 150. Null leaves everything where it is.
void CPlotGridGripContext::SetValue(const float value[2]) {
    if (value == nullptr) return;
    const SPlotXAxis axis = {logarithmic != 0, lowest, xMaximum, width};
    const float px = PlotValueToX(axis, value[0]);
    const int32_t range = yMaximum - yMinimum;
    const float py =
        range != 0 ? (value[1] - static_cast<float>(yMinimum)) * height / static_cast<float>(range)
                   : 0;
    // The position is the grip's corner, so half its size is taken off to centre it on the point.
    if (grip != nullptr) {
        SetXY(grip, px - WidthInUnits(grip) / 2, py - HeightInUnits(grip) / 2);
    }
    Follow(px, py);
}

// After this Drag returns at once, and SetValue and Follow move nothing. The axis values stay as
// they were.
void CPlotGridGripContext::Forget() {
    listener = nullptr;
    user = nullptr;
    grip = nullptr;
    crossHair = nullptr;
    yMarker = nullptr;
    xMarker = nullptr;
}

void CPlotGridGripContext::Drag(float dx, float dy) {
    if (grip == nullptr) return;
    const float gw = WidthInUnits(grip), gh = HeightInUnits(grip);
    // A grip without a parent is bounded by the drawn plot size instead.
    const float aw = grip->parent != nullptr ? WidthInUnits(grip->parent) : plotSize[0];
    const float ah = grip->parent != nullptr ? HeightInUnits(grip->parent) : plotSize[1];
    // Keeps the grip's centre, not its edges, inside the area: 40 wide in an area of 400, x runs
    // from -20 to 380 and the centre from 0 to 400. The inner max stops the upper bound from
    // falling below the lower one, for which std::clamp is undefined.
    const float x = std::clamp(grip->position.x + dx, -gw / 2, std::max(-gw / 2, aw - gw / 2));
    const float y = std::clamp(grip->position.y + dy, -gh / 2, std::max(-gh / 2, ah - gh / 2));
    SetXY(grip, x, y);
    const float cx = x + gw / 2, cy = y + gh / 2;
    Follow(cx, cy);
    const SPlotXAxis axis = {logarithmic != 0, lowest, xMaximum, width};
    const float vx = PlotXToValue(axis, cx, aw);
    const float vy =
        ah != 0 ? cy * static_cast<float>(yMaximum - yMinimum) / ah + static_cast<float>(yMinimum)
                : static_cast<float>(yMinimum);
    // Called last, when grip, cross-hair and markers already stand at the new point. A centre at
    // 150 of 300 between -60 and 0 reports -30.
    if (listener != nullptr) listener(vx, vy, user);
}

namespace {

// Also null when the user data is of another type, so the event handler ignores such a button.
CPlotGridGripContext* GripContextOf(gfx::IGUIButton* button) {
    return button != nullptr ? dynamic_cast<CPlotGridGripContext*>(button->GetUserData()) : nullptr;
}

// The toolkit reports a drag as raw moves in pixels; the grip moves by whole
// units (y grows upwards in the layout, downwards on the screen).
void OnGripEvent(gfx::SGUIEvent* event, gfx::IGUIButton* button) {
    CPlotGridGripContext* context = GripContextOf(button);
    if (event == nullptr || context == nullptr || (event->flags & gfx::GUIEVENT_MOVE) == 0) return;
    // Cut towards zero: at 3 pixels a unit a move of 7 gives 2 units and one of 2 gives none, in
    // which case Drag is not called.
    const float dx = std::trunc(static_cast<float>(event->dx) / util::PixelsPerUnit(0));
    const float dy = std::trunc(-static_cast<float>(event->dy) / util::PixelsPerUnit(1));
    if (dx != 0 || dy != 0) context->Drag(dx, dy);
}

void OnGripState(uint32_t new_state, uint32_t, uint32_t, gfx::IRenderable* item) {
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (button == nullptr) return;
    gfx::IRenderable* face = button->GetFace(0);
    gfx::SMaterial* m = face != nullptr ? face->GetMaterial() : nullptr;
    if (m == nullptr) return;
    // Changes just the alpha, so the face keeps its theme colour.
    m->colour[3] = (new_state & gfx::GUISTATE_PRESSED) != 0 ? 1.0f : 0.45f;
}

// Leaves p.grip null when the cross-hair or the button cannot be made, and the grid is used
// without a grip. Reads p.plotSize, so CreatePlotGrid has to fill that in first.
void AddGrip(SPlotGridParams& p, gfx::IRenderableGroup* area, float lowest) {
    const float* grid = CurrentTheme().GridColour();
    const float origin[2] = {0, 0};
    // Positions are not pixels here (0), to match the scaled units Follow writes.
    gfx::ILineGroup* cross = CreateLineGroup(origin, 0, false, 1);
    if (cross == nullptr) return;
    cross->ReserveLines(2);
    // Two empty lines for Follow to replace: 0 becomes the horizontal, 1 the vertical.
    for (int i = 0; i < 2; ++i) AddLine(cross, 0, 0, 0, 0);
    cross->Commit();
    const float cross_colour[4] = {grid[0], grid[1], grid[2], 0.45f};
    ColourMaterial(cross, cross_colour, kColouredLineMaterial, 1);
    area->Add(cross, 0);

    const float face[4] = {grid[0], grid[1], grid[2], 0.9f};
    SButtonParams b;
    b.device = p.device;
    b.parent = area;
    b.tag = "GRIP";
    b.font = "FreeSansBold12";
    for (SImageRequest& f : b.frames) {
        f.file = "plot_grip.png";
        std::copy(face, face + 4, f.tint);
    }
    GetThemeColour(EThemeColour::ButtonLabel, b.labelColour);
    b.inputFlags = 3;
    gfx::IGUIButton* grip = CreateButton(b);
    if (grip == nullptr) return;

    auto* context = new CPlotGridGripContext();
    context->plotSize[0] = p.plotSize[0], context->plotSize[1] = p.plotSize[1];
    // The same margins of 32 and 45 as in CreatePlotGrid; changing them in one place alone would
    // move the grip off the grid's values.
    context->width = static_cast<float>(p.width - 32);
    context->height = static_cast<float>(p.height - 45);
    context->yMinimum = p.yMinimum, context->yMaximum = p.yMaximum;
    context->lowest = lowest;
    context->xMaximum = static_cast<float>(p.xMaximum);
    context->listener = p.gripListener, context->user = p.gripUser;
    context->grip = grip;
    context->crossHair = cross;
    context->logarithmic = p.logarithmic ? 1 : 0;
    const float marker_size = 5 * util::PixelsPerUnit(0);
    const float marker[2] = {marker_size, marker_size};
    context->yMarker = CreateCircleMarker(marker, origin, face, true, 15);
    context->xMarker = CreateCircleMarker(marker, origin, face, true, 15);
    if (context->yMarker != nullptr) area->Add(context->yMarker, 0);
    if (context->xMarker != nullptr) area->Add(context->xMarker, 0);

    grip->SetUserData(context);
    grip->SetOptions(gfx::GUIBUTTON_RAW_EVENTS);
    grip->SetRawEventCallback(&OnGripEvent);
    grip->SetStateCallback(&OnGripState);
    GrowHitBox(grip, 25);
    // Comes after the context is complete, because it moves the grip, the cross-hair and both
    // markers to the start value.
    context->SetValue(p.gripValue);
    p.grip = context;
}

}  // namespace

// Null when the font, the grid, the box or a line group cannot be made; a missing label or grip
// does not fail the grid. `p` is output too: its origin, plotSize and grip are set on success.
gfx::IRenderableGroup* CreatePlotGrid(SPlotGridParams& p) {
    gfx::IGUIManager* gui = GuiManagerOf(p.device);
    gfx::IGUIFont* font = gui != nullptr ? GetGuiFont(gui, kGridFont) : nullptr;
    // Checked before anything is built, so there is nothing to undo.
    if (font == nullptr) return nullptr;
    auto* grid = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (grid == nullptr) return nullptr;
    grid->SetDebugName(kGridName);
    const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    grid->SetBoxes(0, 0, w, h);
    SetXY(grid, p.position[0], p.position[1]);
    if (p.parent != nullptr) p.parent->Add(grid, 0);
    // The grid may already hang in the parent, so a failing return below has to go through this,
    // or a half-built grid would stay there.
    auto fail = [&]() -> gfx::IRenderableGroup* {
        if (p.parent != nullptr) p.parent->Remove(grid);
        grid->Release();
        return nullptr;
    };

    const float sx = ScaleX(), sy = ScaleY();
    const float d = w - 32, plot_h = h - 45;
    SValueBoxParams box;
    box.parent = grid;
    box.background = true;
    // The box takes scaled sizes but, below, an unscaled position.
    box.size[0] = sx * d, box.size[1] = sy * plot_h;
    std::copy(CurrentTheme().colourTable[kThemeDspBackground],
              CurrentTheme().colourTable[kThemeDspBackground] + 4, box.colour);
    box.position[0] = kPlotAreaX, box.position[1] = kPlotAreaY;
    gfx::IRenderableGroup* area = CreateValueBox(box);
    if (area == nullptr) return fail();

    // x axis.
    const float magnitude = std::fabs(static_cast<float>(p.xMaximum));
    const float snapped = p.snapMaximum
                              ? magnitude * (kSpectrumSize * std::floor(256 / kSpectrumSize)) / 256
                              : magnitude;
    const float lowest = PlotLowestFrequency(magnitude, d, WidgetHost().GetLowestPlotFrequency());
    const int32_t step =
        p.xDivisions != 0 ? static_cast<int32_t>(std::lround(snapped / p.xDivisions)) : 0;
    // The spacing follows the rounded step, so on a linear axis the lines stand where their labels
    // say: 1000 in 3 divisions over 300 units gives a step of 333 and s = 99.9, with the last line
    // at 299.7 for 999. Zero divisions give a step of 0 and a single line.
    const float s = snapped != 0 ? static_cast<float>(step) * d / snapped : 0;
    const SPlotXAxis axis = {p.logarithmic, lowest, static_cast<float>(p.xMaximum), d};
    gfx::ILineGroup* vertical = GridLines();
    if (vertical == nullptr) return fail();
    for (int32_t i = 0; i <= p.xDivisions; ++i) {
        const float x = kPlotAreaX + static_cast<float>(i) * s;
        char text[16];
        FormatPlotLabel(PlotLabelValue(axis, i, p.xDivisions, step, magnitude), text);
        if (gfx::IGUITextLabel* label = GridLabel(gui, font, text)) {
            const float tw = label->GetTextWidth();
            // Centred on the line unless a label starting at x would pass the right edge; then it
            // ends at that edge. With w = 480 and a label 40 wide, x = 400 gives 380 and x = 450
            // gives 440.
            SetXY(label, x + tw > w ? w - tw : x - tw / 2, 5);
            grid->Add(label, 0);
        }
        AddLine(vertical, sx * x, 18, sx * x, sy * h);
    }
    FinishGridLines(grid, vertical);

    // y axis.
    const int32_t ymin = static_cast<int32_t>(std::floor(p.yMinimum / 2.0)) * 2;
    const int32_t ymax = static_cast<int32_t>(std::ceil(p.yMaximum / 2.0)) * 2;
    const int32_t span = ymax - ymin;
    int32_t k = p.yDivisions;
    if (k % 2 != 0 && ymax != 0) ++k;
    gfx::ILineGroup* horizontal = GridLines();
    if (horizontal == nullptr) return fail();
    float last_y = kPlotAreaY;
    // `k > 0` guards the divisions by k; without any, last_y stays at the plot's foot and the
    // reported height is 0.
    for (int32_t i = 0; i <= k && k > 0; ++i) {
        const float value = static_cast<float>(ymin) + static_cast<float>(i) *
                                                           static_cast<float>(span) /
                                                           static_cast<float>(k);
        const float y = kPlotAreaY + (static_cast<float>(i) / static_cast<float>(k)) * plot_h;
        char text[16];
        FormatPlotYLabel(value, text);
        if (gfx::IGUITextLabel* label = GridLabel(gui, font, text)) {
            // On a whole pixel row: between two, a minus sign's one-pixel
            // stroke spreads over both and fades.
            SetXY(label, 1, std::round(sy * (y - LabelHeight(label) / 2)) / sy);
            grid->Add(label, 0);
        }
        const float x_end = std::round(sx * w);
        AddLine(horizontal, 20, sy * y, x_end, sy * y);
        // The middle line goes in twice, so a translucent grid colour shows stronger there: at 0
        // for -12 to 12, at -30 for -60 to 0 in 6 parts.
        if (i == k / 2) AddLine(horizontal, 20, sy * y, x_end, sy * y);
        last_y = y;
    }
    FinishGridLines(grid, horizontal);

    p.origin[0] = kPlotAreaX + 1, p.origin[1] = kPlotAreaY + 1;
    // Measured to the last lines drawn, so a rounded step can leave it a little off the box's
    // width.
    p.plotSize[0] = static_cast<float>(std::max(p.xDivisions, 0)) * s;
    p.plotSize[1] = last_y - kPlotAreaY;
    // Cleared first, so parameters used a second time do not keep the former grip.
    p.grip = nullptr;
    if (p.gripListener != nullptr) AddGrip(p, area, lowest);
    return grid;
}

// ---- The frequency scale ----

void SLogFrequencyScale::Update(int32_t new_mode, const float new_size[2], int32_t rate) {
    if (new_size == nullptr) return;
    const float host_lowest = WidgetHost().GetLowestPlotFrequency();
    const float n_columns = std::round(util::PixelsPerUnit(0) * new_size[0]);
    const float n_rows = std::round(util::PixelsPerUnit(1) * new_size[1]);
    // Compared in whole pixels, so a new size that rounds to the same columns and rows keeps the
    // tables.
    if (rate == sampleRate && n_columns == columns && n_rows == rows && new_mode == mode) return;
    columns = n_columns, rows = n_rows;
    size[0] = new_size[0], size[1] = new_size[1];
    sampleRate = rate;
    mode = new_mode;
    const float w = new_size[0];
    const auto n = static_cast<int64_t>(n_columns);
    if (rate > 1 && std::fabs(w) > 1e-6f && n > 0) {
        const float top = static_cast<float>(rate / 2);
        const float tw = std::trunc(w);
        // The rule of PlotLowestFrequency with the width cut to whole units: a rate of 48000 on
        // 400 units gives 24000 / 400 = 60, or 20 if the host goes down to 20.
        float bottom = tw != 0 ? top / tw : top;
        if (host_lowest > 0 && host_lowest < bottom) bottom = host_lowest;
        frequencies.resize(static_cast<size_t>(n));
        if (mode == 1) {
            // The constant factor between columns, (top / bottom)^(1 / (n - 1)), which puts bottom
            // in the first column and top in the last: four columns from 20 to 20000 get a factor
            // of 10. A single column would divide by zero and takes 1.
            const float t = n > 1 ? std::pow(2.0f, std::log(top / bottom) /
                                                       (static_cast<float>(n - 1) * 0.6931472f))
                                  : 1.0f;
            for (int64_t k = 0; k < n; ++k)
                frequencies[k] = bottom * std::pow(t, static_cast<float>(k));
        } else {
            for (int64_t k = 0; k < n; ++k)
                frequencies[k] = bottom + top * static_cast<float>(k) / static_cast<float>(n);
        }
        values.resize(static_cast<size_t>(n));
        if (values.size() != frequencies.size()) frequencies.clear();
    } else {
        // Without a usable rate or width the empty frequency list makes QueryResponse refuse, so
        // no curve comes from old values.
        frequencies.clear();
        values.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
}

// ---- Curves ----

float GetCurveValue(int32_t index, int32_t, void* values) {
    // `values` has to point to a std::vector<float>, which the cast cannot check. An index outside
    // it gives 0.
    const auto* v = static_cast<const std::vector<float>*>(values);
    return v != nullptr && index >= 0 && static_cast<size_t>(index) < v->size() ? (*v)[index] : 0;
}

// Adds a fill and an outline to a new group or to that of p.existing, one pixel column a value.
// With a height of 300, a span of 60 and a baseline of 150, a value of 6 gives y = 30 and top =
// 180.
SCurve DrawCurve(const SCurveParams& p) {
    gfx::IRenderableGroup* group = nullptr;
    const bool fresh = p.existing == nullptr || p.existing->group == nullptr;
    if (!fresh) {
        group = p.existing->group;
    } else {
        group =
            p.plainGroup
                ? util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup)
                : util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroupTexture);
        if (group == nullptr) return {};
        SetXY(group, p.origin[0], p.origin[1]);
        group->SetBoxes(0, 0, static_cast<float>(p.count), static_cast<float>(p.height));
        group->Invalidate(0);
        if (p.parent != nullptr) p.parent->Add(group, 0);
    }
    // Takes down only a group made by this call; a reused one holds earlier curves.
    auto fail = [&]() -> SCurve {
        if (fresh) {
            if (p.parent != nullptr) p.parent->Remove(group);
            group->Release();
        }
        return {};
    };
    const float origin[2] = {0, 0};
    gfx::ILineGroup* fill = CreateLineGroup(origin, 1, false, 1);
    if (fill == nullptr) return fail();
    group->Add(fill, 0);
    gfx::ILineGroup* outline = CreateLineGroup(origin, 1, false, 1);
    if (outline == nullptr) return fail();
    group->Add(outline, 0);
    const uint32_t n = p.count > 0 ? static_cast<uint32_t>(p.count) : 0;
    fill->ReserveLines(n);
    // Room for two outline lines a column: the joint to the previous column and the stroke itself.
    outline->ReserveLines(2 * n + 2);
    // The fill is a column a pixel: sent as rectangles over its runs it
    // lights the same pixels at a fraction of the software rasteriser's cost.
    fill->SetColumnRuns(1);

    const float py = util::PixelsPerUnit(1);
    float previous_top = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float v = p.value != nullptr ? p.value(static_cast<int32_t>(i), p.count, p.user) : 0;
        const float y = p.span != 0 ? v * static_cast<float>(p.height) / p.span : 0;
        float top = y + p.baseline;
        // The outline thickens with the distance from the baseline, up to
        // two pixels. A curve about a middle line keeps one pixel at least:
        // there a value of 0 is a point of the curve (a flat response at
        // 0 dB), not the plot's floor, and drawn thinner it would vanish.
        const float least = p.baseline > 0 ? py : 0.0f;
        // At 2 pixels a unit, y = 30 gives min(60, 4) = 4, so a top of 180 has its stroke from 176
        // up. A value of 0 on baseline 0 has no thickness at all.
        const float thick = std::min(std::max(std::fabs(y) * py, least), 2 * py);
        const float bottom = std::max(top - thick, 0.0f);
        top = std::max(top, 0.0f);
        const float x = static_cast<float>(i);
        // The fill ends where the stroke begins, so translucent colours do not overlap.
        AddLine(fill, x, 0, x, bottom);
        // Closes the gap at steep steps with a vertical line. The first column has no predecessor
        // to join.
        if (i > 0 && std::fabs(previous_top - bottom) > 1)
            AddLine(outline, x, previous_top, x, bottom);
        // Skips a stroke without height, such as one whose ends were both clamped to 0; the
        // relative limit allows for float rounding.
        if (std::fabs(top - bottom) > 1e-6f * std::max(std::fabs(top), std::fabs(bottom)))
            AddLine(outline, x, bottom, x, top);
        previous_top = top;
    }
    ColourMaterial(fill, p.fillColour, kColouredLineMaterial, 1);
    ColourMaterial(outline, p.lineColour, kColouredLineMaterial, 1);
    fill->Commit();
    outline->Commit();
    fill->SetVisible(1);
    outline->SetVisible(1);
    // The fill and outline just made are not in this answer; they are reached through the shared
    // group.
    if (!fresh) return *p.existing;
    return {group, fill, outline};
}

// A replacement set by SetFilterResponseEntry wins; setting null brings EngineResponse back.
FilterResponseFn GetFilterResponseEntry() {
    return g_response_entry != nullptr ? g_response_entry : &EngineResponse;
}

void SetFilterResponseEntry(FilterResponseFn entry) { g_response_entry = entry; }

// Fills scale.values with a response for each frequency. `add` asks the entry to add to what is
// there, so the first of a series has to pass false or old values stay in the sum. False when the
// scale is empty or the entry fails.
bool QueryResponse(SLogFrequencyScale& scale, const void* request, bool add) {
    if (scale.frequencies.empty() || scale.values.empty()) return false;
    // Points into the scale's own vectors, so they must not be resized during the call.
    sfx::SFloatArray out = {scale.values.data(), static_cast<uint32_t>(scale.values.size())};
    const sfx::SFloatArray in = {scale.frequencies.data(),
                                 static_cast<uint32_t>(scale.frequencies.size())};
    return GetFilterResponseEntry()(&out, request, static_cast<uint32_t>(scale.sampleRate), &in,
                                    add ? 1 : 0) == 0;
}

// The query overwrites scale.values, so a curve has to be drawn before the next request.
// `params.user` has to lead to those values for the picture to show this response.
SCurve DrawResponseCurve(SLogFrequencyScale& scale, const SCurveParams& params,
                         const void* request) {
    if (!QueryResponse(scale, request, false)) return {};
    return DrawCurve(params);
}

// Takes size, columns and rows from the scale, which has to be up to date. A group without curves
// is still returned; null means the group itself could not be made.
gfx::IRenderableGroup* DrawResponseCurves(SLogFrequencyScale& scale, const float origin[2],
                                          const std::vector<SPlotResponse>& responses,
                                          const std::vector<SPlotColours>& colours, bool combined,
                                          float span, bool plainGroup) {
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return nullptr;
    if (origin != nullptr) SetXY(group, origin[0], origin[1]);
    group->SetBoxes(0, 0, scale.size[0], scale.size[1]);
    SCurveParams c;
    c.parent = group;
    c.count = static_cast<int32_t>(scale.columns);
    c.height = static_cast<int32_t>(scale.rows);
    c.span = span;
    // 0 lies in the middle and the span covers the full height, so a span of 60 shows -30 to 30.
    c.baseline = std::trunc(scale.rows) / 2;
    c.value = &GetCurveValue;
    c.user = &scale.values;
    c.plainGroup = plainGroup;
    if (combined) {
        // One failing response ends the sum and nothing is drawn, as a partial sum would look like
        // a complete curve.
        bool ok = !responses.empty();
        for (size_t i = 0; i < responses.size() && ok; ++i)
            ok = QueryResponse(scale, responses[i].request, i != 0);
        if (ok) {
            std::copy(CurrentTheme().colourTable[kThemeDspLine],
                      CurrentTheme().colourTable[kThemeDspLine] + 4, c.lineColour);
            std::copy(CurrentTheme().colourTable[kThemeDspSurface],
                      CurrentTheme().colourTable[kThemeDspSurface] + 4, c.fillColour);
            c.fillColour[3] = 0.08f;
            DrawCurve(c);
        }
        return group;
    }
    SCurve first;
    // Ends with the shorter list, so a response without colours is left out.
    for (size_t i = 0; i < responses.size() && i < colours.size(); ++i) {
        if (responses[i].enabled == 0) continue;
        std::copy(colours[i].line, colours[i].line + 4, c.lineColour);
        std::copy(colours[i].fill, colours[i].fill + 4, c.fillColour);
        // Later curves join the group of the first one drawn. A failed curve comes back empty, so
        // `first` stays open for the next response that succeeds.
        c.existing = first.group != nullptr ? &first : nullptr;
        SCurve drawn = DrawResponseCurve(scale, c, responses[i].request);
        if (first.group == nullptr) first = drawn;
    }
    return group;
}

}  // namespace ovix::mp::ui
