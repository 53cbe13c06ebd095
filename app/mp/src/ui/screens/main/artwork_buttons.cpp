#include "ui/screens/main/artwork_buttons.h"

#include <algorithm>
#include <cstdlib>

#include "ovixgfx/button.h"
#include "ovixgfx/primitives.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/gui_build.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/panels/top_ctrls.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the area's files.
namespace artwork_buttons {

// The play controls' height in the design's units.
constexpr float kPlayControlsUnits = 250;
// How far the play controls' loop and record-settings buttons, at the
// panel's two ends, stand above its top edge; the switch column can lie
// over the second of them on a wide screen.
constexpr float kPlayControlsSideReach = 18;

// The screen as it is turned: the host gives the view's sides short side
// first whatever the orientation, and the layout's size (negative for the
// square wide layout) across and down. Without a layout size, the view's.
void OrientedViewSize(const ui::SViewSize& view, int32_t& width, int32_t& height) {
    width = std::abs(view.layoutWidth), height = std::abs(view.layoutHeight);
    if (width == 0 || height == 0) width = view.viewWidth, height = view.viewHeight;
}

}  // namespace artwork_buttons

using namespace artwork_buttons;

SLayoutTests LayoutTestsOf(int32_t width, int32_t height) {
    SLayoutTests t;
    if (width <= 0 || height <= 0) return t;
    const int32_t shortSide = std::min(width, height), longSide = std::max(width, height);
    // No layout of this host is fixed by the device.
    t.fixed = false;
    t.wide = height < width && !t.fixed;
    t.square = shortSide == longSide;
    t.nearSquare = shortSide + 1 == longSide;
    return t;
}

SLayoutTests CurrentLayoutTests() {
    const ui::SViewSize* view = ui::GetLastViewSize();
    if (view == nullptr) return {};
    int32_t width = 0, height = 0;
    OrientedViewSize(*view, width, height);
    return LayoutTestsOf(width, height);
}

SArtworkButtonPlaces PlaceArtworkButtonsFor(const SArtworkButtonInputs& in) {
    const SLayoutTests& t = in.tests;
    const bool sq = t.square, f = t.fixed, ns = t.nearSquare;
    const bool n = t.wide && !f;  // the wide layout proper
    const float s = in.unitScale > 0 ? in.unitScale : 1;
    const auto k = static_cast<float>(in.buttonSize);

    // 1. The area's height, and whether the fixed layout's placement holds.
    float v = in.bottom - in.top;
    bool c = f;
    if (!in.artOnly) {
        if (!n && !sq && !f && !ns) {
            c = false;
            v = static_cast<float>(in.topAreaHeight) - kTopStripPixels / s;
        }
        if (n) c = false;
    } else if ((!n && !f && !sq && !ns) || (ns && !f)) {
        v = static_cast<float>(in.topAreaHeight);
        c = false;
    }

    // 2. The two columns at half a button from the area's sides.
    const auto h = static_cast<float>(in.buttonSize / 2);
    const float d = in.right - (in.buttonWidth + in.left);
    float x1 = d - h, x2 = h, y = k, u = in.buttonHeight + k;

    // 3 and 4. Above the play controls where they share the column.
    bool toFive = false;
    if (c || !t.wide) {
        if (!in.artOnly && !sq && !c && !ns) y = kPlayControlsUnits / s + k;
        if (!sq && !c && !ns) toFive = true;
    }
    if (!toFive) {
        float e = in.defaultArtwork ? ui::GetPlayCtrlHeightFactor() * kPlayControlsUnits / s : 0;
        if (!in.artOnly) {
            y = k;
            if (!n) {
                if (!f && ns) {
                    x1 = d - k;
                    x2 = k;
                    e = 0;
                }
            } else {
                x2 = k + h;
                e = 0;
                x1 = d - x2;
            }
            u = kTopStripPixels / s + in.buttonHeight + y + e;
            y = kPlayControlsUnits / s + y - e;
            // A wide screen's column between the strip and the play
            // controls is lower than two buttons with a button's margin
            // around each: the rows would cross, the upper one under the
            // lower. What the two buttons leave of the column is shared
            // between the three gaps instead.
            if (n && v - u < y + in.buttonHeight) {
                const float low = (kPlayControlsUnits + kPlayControlsSideReach) / s;
                const float high = v - kTopStripPixels / s;
                const float gap = std::max(0.0f, (high - low - 2 * in.buttonHeight) / 3);
                y = low + gap;
                u = v - (high - gap - in.buttonHeight);
            }
        }
    }

    // 5. The full track information bar pushes the lower buttons up.
    if (in.trackInfoShown && !in.trackInfoCompact) y += 2 * k + 60;

    // 6. A screen with rounded corners keeps both columns off the sides.
    if (in.feature24 && in.viewHeight != 0) {
        const float a = f ? x2 : x2 + 25, b = f ? x1 : x1 - 25;
        if (in.viewHeight < in.viewWidth) {
            x2 = a;
            x1 = b;
        }
    }

    SArtworkButtonPlaces out;
    out.previous[0] = x1, out.previous[1] = v - u;
    out.next[0] = x1, out.next[1] = y;
    out.volume[0] = x2, out.volume[1] = v - u;
    out.artwork[0] = x2, out.artwork[1] = y;
    out.dsp[0] = x2, out.dsp[1] = y;
    return out;
}

// The five buttons over the artwork area, placed for the layout and the
// widgets shown (the main-screen layout runs it).
void CPlayerInterface::PlaceArtworkButtons() {
    ui::SMainScreen& s = ui::MainScreen();
    if (InterfacePorts().PlayerHost().InterfaceSuspended() || s.artworkBack == nullptr ||
        s.artworkForward == nullptr)
        return;
    SArtworkButtonInputs in;
    // The artwork background spans the art area; until the album art first
    // sizes it, the area is the one it will be given.
    const ui::SMainLayout l = ui::CurrentMainLayout();
    in.right = static_cast<float>(l.pageWidth);
    in.bottom = static_cast<float>(l.wide ? l.pageHeight : l.contentHeight);
    if (const ovix::gfx::IRectangle* area = s.artworkBackground) {
        if (area->boundingBox[2] - area->boundingBox[0] > 1) {
            in.left = area->boundingBox[0];
            in.top = area->boundingBox[1];
            in.right = area->boundingBox[2];
            in.bottom = area->boundingBox[3];
        }
    }
    in.buttonWidth = ui::WidthInUnits(s.artworkBack);
    in.buttonHeight = ui::HeightInUnits(s.artworkBack);
    in.tests = CurrentLayoutTests();
    in.unitScale = ui::ScaleY();
    in.buttonSize = static_cast<int32_t>(in.buttonWidth);
    in.topAreaHeight = l.wide ? l.pageHeight : l.contentHeight;
    in.artOnly = InterfacePorts().ScreensPart().PlayControls() == nullptr &&
                 (InterfacePorts().ScreensPart().TopControls() == nullptr || IsTopControlsOpen());
    in.defaultArtwork = InterfacePorts().Art().defaultArt.Shown();
    if (auto* bar = dynamic_cast<ui::ITrackInfoWidget*>(ui::WidgetHost().GetTrackInfoBar())) {
        in.trackInfoShown = true;
        in.trackInfoCompact = bar->IsHiding();
    }
    in.feature24 = util::GetPlatformFeature(24) != 0;
    if (const ui::SViewSize* view = ui::GetLastViewSize())
        OrientedViewSize(*view, in.viewWidth, in.viewHeight);
    const SArtworkButtonPlaces at = PlaceArtworkButtonsFor(in);
    ui::SetXY(s.artworkBack, at.previous[0], at.previous[1]);
    ui::SetXY(s.artworkForward, at.next[0], at.next[1]);
    if (s.onScreenVolume != nullptr) ui::SetXY(s.onScreenVolume, at.volume[0], at.volume[1]);
    if (s.onScreenArtwork != nullptr) ui::SetXY(s.onScreenArtwork, at.artwork[0], at.artwork[1]);
    if (s.onScreenDsp != nullptr) ui::SetXY(s.onScreenDsp, at.dsp[0], at.dsp[1]);
}

void CPlayerInterface::OnArtworkLayout() {
    if (!InterfacePorts().PlayerHost().InterfaceSuspended()) PlaceArtworkButtons();
}

}  // namespace ovix::mp
