// The view-size body (task 4): the sizes the host reports become the layout
// values every screen reads (screen and layout size, the square and wide
// layouts stretched to 5:3, the part of the layout the reference screen
// fills), the layout scale against the 480 x 800 reference, the grid, the
// camera's depth and the device's viewport; a flip between portrait and
// landscape after the first layout rebuilds the GUI.
#include "player/host/view_size.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "player/core/player_posts.h"
#include "player/host/player_object.h"
#include "player/host/touch_pointer.h"
#include "player/ports/gui_build.h"
#include "player/ports/host_ports.h"
#include "player/tasks/task_release.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {

namespace {

// 5/3 in single precision: a square screen is laid out as a 3:5 portrait.
constexpr float kSquareStretch = 1.6666667f;
// A square view this wide or wider is taken as one pixel narrower, which
// makes it the large square layout rather than the stretched one.
constexpr int32_t kLargeSquare = 1440;

// The orientation task (type 1) run at once with the code.
void RunOrientationTask(CPlayer& player, int32_t code) {
    STaskPayload<kTaskOrientation>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskOrientation>(BodyOf<&CPlayer::OrientationTask>, &payload);
    if (payload != nullptr) SetTaskArgs(payload, SOrientationArgs{code});
    player.OrientationTask(task);
    ReleaseTask(task);
}

}  // namespace

void ApplyViewSize(CPlayer& player, const SViewSizeArgs& args) {
    util::SScreenGrid& g = util::ScreenGrid();
    gfx::SDisplayMetrics& scale = gfx::DisplayMetrics();

    // 1. What the previous report left.
    const bool first = (g.shapeA == 0 && g.shapeB == 0) || args.forceFirstLayout != 0;
    const bool wasLandscape = g.screenH != 0 && g.screenH < g.screenW && g.forceCompact == 0;
    const bool wide = args.wideLayout != 0;

    // 2.
    int32_t w = args.width;
    const int32_t h = args.height;
    int32_t layoutWidth = args.layoutWidth;
    const int32_t layoutHeight = args.layoutHeight;
    if (w >= kLargeSquare && w == h) {
        --w;
        --layoutWidth;
    }

    // 3.
    g.viewOffset[0] = args.offsetX;
    g.viewOffset[1] = args.offsetY;
    g.screenW = layoutWidth;
    g.screenH = layoutHeight;
    g.forceCompact = wide ? 1 : 0;
    g.titleBarHeight = args.titleBarHeight;
    g.sidePanelWidth = args.sidePanelWidth;

    // 4. A square (or the wide layout) is laid out as 3:5.
    int32_t m = h;
    if (w == h || wide) {
        const int32_t o = wide ? h : w;
        g.screenH = static_cast<int32_t>(static_cast<float>(wide ? layoutHeight : layoutWidth) *
                                         kSquareStretch);
        m = static_cast<int32_t>(static_cast<float>(o) * kSquareStretch);
    }

    // 5.
    const int32_t lo = std::min(w, m), hi = std::max(w, m);
    g.shapeA = lo;
    g.shapeB = hi;
    int32_t scaleSize[2] = {lo, hi};

    // 6. How much of the layout the screen's shape leaves over.
    int32_t o = g.screenW;
    const int32_t t = g.screenH;
    int32_t u = std::min(o, t), v = std::max(o, t);
    const int32_t dw = hi - v, dh = lo - u;
    const int32_t shrinkV = dw < dh ? dh - dw : (dh < dw ? 0 : dw);
    const int32_t shrinkU = dw < dh ? 0 : (dh < dw ? dw - dh : dh);

    // 7.
    const bool landscape = !wide && layoutHeight != 0 && layoutHeight < layoutWidth;

    // 8. The layout centred in the view where their shapes differ.
    int32_t offsetH = 0, offsetV = 0, extent = t;
    if (!(u == lo && v == hi)) {
        v -= shrinkV;
        u -= shrinkU;
        scaleSize[0] = u;
        scaleSize[1] = v;
        const int32_t across = landscape ? v : u;
        const int32_t along = landscape ? u : v;
        offsetH = (o - across) / 2;
        offsetV = (t - along) / 2;
        extent = along;
        o = across;
    }

    // 9. The large square: one pixel back.
    if (!wide && lo + 1 == hi) {
        scaleSize[0] = u + 1;
        o += 1;
    }

    // 10. The layout scale (a non-uniform one counts itself).
    ComputeLayoutScale(scaleSize[0], scaleSize[1], landscape);
    g.cameraScale[0] = g.cameraScale[1] = 1.0f;
    g.cameraScaleSet = 1;
    g.globalScale[0] = scale.pixelScale[0];
    g.globalScale[1] = scale.pixelScale[1];
    g.globalScale[2] = scale.pixelScale[2];

    // 11. A square keeps its own sizes as the stored ones.
    if (w == h || wide) {
        g.shapeA = w;
        g.shapeB = h;
        g.screenW = layoutWidth;
        g.screenH = layoutHeight;
    }

    // 12. A new scale leaves no layout behind: every layout pass computes
    // its boxes from the scale it runs with and the player keeps no laid-out
    // text between passes.

    // 13.
    player.SetOrientation(landscape ? CPlayer::kLayoutLandscape : CPlayer::kLayoutPortrait);
    util::SetReferenceSizes(landscape ? 3 : 1);
    util::ComputeScreenGrid();

    ovix::gfx::IDevice* device = util::PlayerDevice();
    if (player.InterfaceSuspended()) {
        // 14. In the background only the old picture is cleared away.
        if (player.InBackground() && device != nullptr)
            if (ovix::gfx::IRenderer* renderer = device->GetRenderer()) renderer->Clear();
    } else if (g.shapeA != g.shapeB && !wide && !first && wasLandscape != landscape &&
               ui::IsGuiBuilt()) {
        // 15. A flip between portrait and landscape builds the GUI anew (a
        // GUI that is down is built for the new size when it comes up).
        TouchPointerSetScale(g.globalScale[0], g.globalScale[1]);
        ui::RebuildGui(player);
        player.OnUserActivity();
        return;
    } else {
        // 16. Camera depth and viewport for the layout.
        if (ovix::gfx::ICamera* camera = util::PlayerScene().camera) {
            const ovix::gfx::vec3 cameraScale = {g.cameraScale[0], g.cameraScale[1], 1.0f};
            camera->SetScale(&cameraScale);
            camera->SetNear(static_cast<float>(-(extent / 2)));
            camera->SetFar(static_cast<float>(extent / 2));
        }
        if (device != nullptr) {
            const int32_t left = args.offsetX + offsetH;
            const int32_t top = args.offsetY + offsetV;
            const int32_t viewport[4] = {left, top, left + o + 2 * args.sidePanelWidth,
                                         top + extent + args.titleBarHeight};
            device->SetViewport(viewport);
            ovix::gfx::IGUIManager* manager = device->GetGUIManager();
            if (args.sidePanelWidth > 0 && manager != nullptr && scale.pixelScale[0] != 0.0f) {
                ovix::gfx::vec3 at = *manager->GetPosition();
                at.x = static_cast<float>(args.sidePanelWidth) / scale.pixelScale[0];
                manager->SetPosition(&at);
            }
        }
        // 17.
        RunOrientationTask(player, player.Orientation());
        if (scale.uniform == 0 && wasLandscape != landscape) {
            player.LayoutMeterBar();
            player.LayoutMeterWidgets();
        }
    }

    // 18.
    TouchPointerSetScale(g.globalScale[0], g.globalScale[1]);
    player.OnUserActivity();
}

void ComputeLayoutScale(int32_t width, int32_t height, bool landscape) {
    gfx::UpdateDisplayMetrics(width, height, landscape);
}

SViewSizeArgs ViewSizeArgsOf(const ui::SViewSize& size) {
    SViewSizeArgs args;
    args.width = size.viewWidth;
    args.height = size.viewHeight;
    args.layoutWidth = std::abs(size.layoutWidth);
    args.layoutHeight = std::abs(size.layoutHeight);
    args.titleBarHeight = size.titleBarHeight;
    args.sidePanelWidth = size.sidePanelWidth;
    args.wideLayout = size.layoutWidth < 0 && size.layoutHeight < 0 ? 1 : 0;
    return args;
}

oxautil::EventObject* MakeViewSizeTask(const SViewSizeArgs& args) {
    STaskPayload<kTaskViewSize>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskViewSize>(BodyOf<&CPlayer::ViewSizeTask>, &payload);
    if (payload != nullptr) SetTaskArgs(payload, args);
    return task;
}

void CPlayerHost::ViewSizeTask(oxautil::EventObject* task) {
    SViewSizeArgs args;
    if (!GetTaskArgs<kTaskViewSize>(task, args)) return;
    HostPorts().ApplyViewSize(args);
}

}  // namespace ovix::mp
