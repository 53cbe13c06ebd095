// The common grid of the response plots and the spectrum: a plot area with
// vertical and horizontal grid lines, axis labels and, for a caller that
// listens, a grip the user drags over the plot; the frequency of every
// pixel column of a plot (linear or logarithmic), and curves drawn as one
// vertical line per column from a value source or from the engine's filter
// response at those frequencies.
//
// Positions are layout units, y growing upwards; Sx and Sy are the
// toolkit's unit stretch, Px and Py its pixels per unit.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "oxalib/interfaces.h"

namespace ovix::gfx {
class ICircle;
class IDevice;
class IGUIButton;
class ILineGroup;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::draw {

// The grip of a plot grid: puts it at a value pair.
class IPlotGridGrip {
public:
    virtual ~IPlotGridGrip() = default;
    virtual void SetValue(const float value[2]) = 0;
    // The grid's owner lets the grid go, or goes itself. A press keeps the
    // grip with the GUI manager until it ends, after the grid's lines and
    // markers went: from here the grip draws nothing and tells no one.
    virtual void Forget() = 0;
};

}  // namespace ovix::mp::draw

namespace ovix::mp::ui {

// Receives the grip's (x, y) value and the listener's user value on every move.
using PlotGripCallback = void (*)(float x, float y, void* user);

// The plot area's place inside the grid.
inline constexpr float kPlotAreaX = 22, kPlotAreaY = 25;

struct SPlotGridParams {
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    int32_t width = 0, height = 0;
    float position[2] = {0, 0};
    bool logarithmic = false;
    bool snapMaximum = true;
    int32_t yMinimum = 0, yMaximum = 0;
    int32_t xDivisions = 10, yDivisions = 6;
    // A negative maximum gives a linear axis labelled from minus it up to 0.
    int32_t xMaximum = 0;
    PlotGripCallback gripListener = nullptr;
    void* gripUser = nullptr;
    float gripValue[2] = {0, 0};
    // Out.
    float origin[2] = {0, 0};
    float plotSize[2] = {0, 0};
    draw::IPlotGridGrip* grip = nullptr;
};

// Builds the layer "Lyr[GRID-SPEC]" into the parent; null when the font,
// the layer, the plot area or a line group cannot be made. A grip that
// cannot be made leaves the grid without one.
ovix::gfx::IRenderableGroup* CreatePlotGrid(SPlotGridParams& params);

// The x axis of a grid: logarithmic or linear from the lowest frequency F
// to the maximum over a plot area `width` wide.
struct SPlotXAxis {
    bool logarithmic = false;
    float lowest = 0;   // F
    float maximum = 0;  // the x maximum as given
    float width = 0;    // D
};
// F of a grid whose axis ends at `magnitude` over `width` units: one unit's
// share of it, or the player's lowest plotted frequency when that is
// positive and smaller.
float PlotLowestFrequency(float magnitude, float width, float host_lowest);
// The value of x label i of `divisions`, G the label step and `magnitude`
// the axis end (|x maximum|).
int32_t PlotLabelValue(const SPlotXAxis& axis, int32_t i, int32_t divisions, int32_t step,
                       float magnitude);
// The text of an x label: "%d", or "%dk" above 10000 when the value is a
// whole number of thousands.
void FormatPlotLabel(int32_t value, char (&out)[16]);
// The text of a y label: "  0", else the sign and the rounded magnitude.
void FormatPlotYLabel(float value, char (&out)[16]);
// The grip's x position for a value, and the value of a grip whose centre is
// `centre` units into a plot area `area_width` wide.
float PlotValueToX(const SPlotXAxis& axis, float value);
float PlotXToValue(const SPlotXAxis& axis, float centre, float area_width);

// The grip: the user data of the grip button, destroyed with it.
class CPlotGridGripContext final : public draw::IPlotGridGrip, public ovix::IDestroyable {
public:
    void SetValue(const float value[2]) override;
    void Forget() override;
    void Destroy() override { delete this; }
    // A move of the grip by (dx, dy) whole units: clamped to the plot area,
    // the cross-hair and markers follow and the listener hears the values.
    void Drag(float dx, float dy);

    float plotSize[2] = {0, 0};
    float width = 0, height = 0;  // D and P
    int32_t yMinimum = 0, yMaximum = 0;
    float lowest = 0;
    float xMaximum = 0;
    PlotGripCallback listener = nullptr;
    void* user = nullptr;
    ovix::gfx::IGUIButton* grip = nullptr;
    ovix::gfx::ILineGroup* crossHair = nullptr;
    ovix::gfx::ICircle* yMarker = nullptr;
    ovix::gfx::ICircle* xMarker = nullptr;
    uint8_t logarithmic = 0;

private:
    void Follow(float px, float py);
};

// The frequency of every pixel column of a plot and a value per column.
struct SLogFrequencyScale {
    // Rebuilds the columns for `mode` (1 logarithmic, else linear), a plot
    // of `size` (w, h) units and `rate` Hz, from the lowest plotted
    // frequency (the host's, when positive and below one unit's share of
    // the range) up to the Nyquist frequency; nothing changes when the pixel
    // size, rate and mode are the cached ones.
    void Update(int32_t mode, const float size[2], int32_t rate);

    float columns = 0, rows = 0;
    float size[2] = {0, 0};
    int32_t sampleRate = 0;
    int32_t mode = 0;
    std::vector<float> frequencies;
    std::vector<float> values;
};

using CurveValueCallback = float (*)(int32_t index, int32_t count, void* user);

// A drawn curve: its group and its fill and outline line groups.
struct SCurve {
    ovix::gfx::IRenderableGroup* group = nullptr;
    ovix::gfx::ILineGroup* fill = nullptr;
    ovix::gfx::ILineGroup* outline = nullptr;
};

struct SCurveParams {
    ovix::gfx::IRenderableGroup* parent = nullptr;
    float origin[2] = {0, 0};
    int32_t count = 0, height = 0;  // points and pixels
    float span = 0;
    float lineColour[4] = {0, 0, 0, 0};
    float fillColour[4] = {0, 0, 0, 0};
    CurveValueCallback value = nullptr;
    void* user = nullptr;
    bool plainGroup = false;  // false: drawn into a render-to-texture group
    bool second = true;
    float baseline = 0;
    SCurve* existing = nullptr;  // draw into this curve's group
};

// Draws the curve; all null on failure.
SCurve DrawCurve(const SCurveParams& params);
// The value of point `index` from a std::vector<float> of values.
float GetCurveValue(int32_t index, int32_t count, void* values);

// A filter query is the engine's response request (SFilterResponseRequest),
// passed through as the dialogs made it.
struct SPlotResponse {
    const void* request = nullptr;
    uint32_t enabled = 1;  // 0: skipped by DrawResponseCurves
};
// The line and fill colour of one curve.
struct SPlotColours {
    float line[4] = {0, 0, 0, 0};
    float fill[4] = {0, 0, 0, 0};
};
// The engine's response entry ("IUtil::GetFilterFrequencyResponse": results,
// request, rate, frequencies, add; 0 on success), or null while the engine
// is not bound. A test may put its own in its place (null: the engine's).
using FilterResponseFn = uint32_t (*)(void* results, const void* request, uint32_t rate,
                                      const void* frequencies, uint32_t add);
FilterResponseFn GetFilterResponseEntry();
void SetFilterResponseEntry(FilterResponseFn entry);

// Fills the scale's values with the response of `request` at its
// frequencies (overwriting, or adding with `add`); false when an array is
// empty or the engine refuses.
bool QueryResponse(SLogFrequencyScale& scale, const void* request, bool add);
// The response at the scale's frequencies drawn with DrawCurve; empty when
// an array is empty or the engine refuses.
SCurve DrawResponseCurve(SLogFrequencyScale& scale, const SCurveParams& params,
                         const void* request);
// A group at `origin` holding one curve per enabled response (colour pair i:
// line, fill) or one combined curve in the theme's plot colours; null when
// the group cannot be made. With `plainGroup` the curves are drawn straight
// into plain groups instead of render-to-texture ones.
ovix::gfx::IRenderableGroup* DrawResponseCurves(SLogFrequencyScale& scale, const float origin[2],
                                                const std::vector<SPlotResponse>& responses,
                                                const std::vector<SPlotColours>& colours,
                                                bool combined, float span, bool plainGroup = false);

}  // namespace ovix::mp::ui
