// The input task bodies: touches (with the tap filter) to the touch pointer,
// wheel pans, arrow and page keys to the focused list view (or the track list
// the browser shows), the orientation task, and the key handling that posts
// them.
#include <cmath>

#include "ovixgfx/device.h"
#include "ovixgfx/module_services.h"
#include "player/core/player_posts.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/host/view_size.h"
#include "player/ports/screen_calls.h"
#include "player/tasks/input_tasks.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/window_data.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen.h"
#include "uikit/image_items.h"
#include "util/key_codes.h"

namespace ovix::mp {

namespace {

// The roller's event flags for a wheel pan's begin and change.
constexpr uint32_t kScrollFlagsBegin = ListRoller::kDown;
constexpr uint32_t kScrollFlagsChange = ListRoller::kMove;

// The touch position less the viewport's origin, which the host's positions
// include.
void CorrectByViewport(int32_t& x, int32_t& y) {
    ovix::gfx::IDevice* device = util::PlayerDevice();
    const int32_t* viewport = device != nullptr ? device->GetViewport() : nullptr;
    if (viewport == nullptr || (viewport[0] == 0 && viewport[1] == 0)) return;
    x -= viewport[0];
    y -= viewport[1];
}

// The roller the wheel and the list keys move: the focused list view's; else,
// while the browser's layer shows a play list's tracks, the main screen's
// track list, which is the main screen's own roller and no list view of the
// layer (the layer then has none, and the keys and the wheel went nowhere).
ListRoller* FrontRoller(CPlayerInterface& screens) {
    if (ListView* list = screens.GetFocusedListView()) return &list->GetRoller();
    const SBrowserLayer* layer = screens.InterfacePorts().Screens().GetCurrentBrowserLayer();
    const ui::SMainScreen& s = ui::MainScreen();
    if (layer == nullptr || layer->IsTop() || !layer->ShowsList() || s.listRoller == nullptr ||
        s.listRollerLayer == nullptr || s.listRollerLayer->IsVisible() == 0)
        return nullptr;
    return s.listRoller;
}

}  // namespace

bool TapFilterDrops(int64_t downTime, int32_t downX, int32_t downY, int64_t moveTime, int32_t x,
                    int32_t y, const float* scale) {
    if (downTime == 0 || moveTime - downTime >= kTapFilterMs) return false;
    const float sx = scale != nullptr ? scale[0] : 1.0f;
    const float sy = scale != nullptr ? scale[1] : 1.0f;
    const float dx = static_cast<float>(x) * sx - static_cast<float>(downX) * sx;
    const float dy = static_cast<float>(y) * sy - static_cast<float>(downY) * sy;
    return std::lround(dx * dx + dy * dy) <= kTapRadiusSquared;
}

void CPlayerInterface::TouchTask(oxautil::EventObject* task) {
    STouchArgs args{};
    if (!GetTaskArgs<kTaskTouch>(task, args) || InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    CorrectByViewport(args.x, args.y);
    if (args.phase == kTouchTaskUp) {
        InterfacePorts().ScreensPart().EndTapFilter();
    } else if (args.phase == kTouchTaskDown) {
        InterfacePorts().ScreensPart().NoteTouchDown(
            {args.phase, args.pointer, args.x, args.y, args.timeStamp});
    }
    TouchInputTask(args.phase, args.pointer, args.x, args.y, args.timeStamp);
}

void CPlayerInterface::TouchMoveTask(oxautil::EventObject* task) {
    STouchArgs args{};
    if (!GetTaskArgs<kTaskTouchMove>(task, args) ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    CorrectByViewport(args.x, args.y);
    const screens::STouchDown& down = InterfacePorts().ScreensPart().LastTouchDown();
    if (TapFilterDrops(down.timeStamp, down.x, down.y, args.timeStamp, args.x, args.y,
                       TouchPointerScale()))
        return;
    InterfacePorts().ScreensPart().EndTapFilter();
    TouchInputTask(args.phase, args.pointer, args.x, args.y, args.timeStamp);
}

void CPlayerInterface::ScrollTask(oxautil::EventObject* task) {
    SScrollArgs args{};
    if (!GetTaskArgs<kTaskScroll>(task, args) || InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    ListRoller* roller = FrontRoller(*this);
    if (roller == nullptr) return;
    InterfacePorts().OnUserActivity();
    if (args.phase == kScrollEnd) {
        roller->EndGesture();
        return;
    }
    const float amount = gfx::DisplayMetrics().pixelScale[1] * static_cast<float>(args.delta);
    roller->Scroll(true, static_cast<uint64_t>(args.timeStamp),
                   args.phase == kScrollBegin ? kScrollFlagsBegin : kScrollFlagsChange, 0.0f,
                   amount);
}

void CPlayerInterface::ListStepTask(oxautil::EventObject* task) {
    SListStepArgs args{};
    if (!GetTaskArgs<kTaskListStep>(task, args) ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    ListRoller* roller = FrontRoller(*this);
    if (roller == nullptr) return;
    // A step up shows the row before the first: the rows move down.
    roller->ScrollRows(args.step == 1 ? -1.0f : 1.0f, 1.0f);
    InterfacePorts().OnUserActivity();
}

void CPlayerInterface::ListPageTask(oxautil::EventObject* task) {
    SListPageArgs args{};
    if (!GetTaskArgs<kTaskListPage>(task, args) ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    ListRoller* roller = FrontRoller(*this);
    if (roller == nullptr) return;
    roller->ScrollPage(args.pageUp != 0);
    InterfacePorts().OnUserActivity();
}

void CPlayerInterface::OrientationTask(oxautil::EventObject* task) {
    SOrientationArgs args{};
    if (!GetTaskArgs<kTaskOrientation>(task, args)) return;
    // Lays out only when the layout differs from the one laid out (or the
    // rotation settings keep it).
    OnOrientationRequest(args.code);
}

ListView* CPlayerInterface::GetFocusedListView() {
    if (ListView* dialogList = GetFocusedDialogListView()) return dialogList;
    return GetBrowserListView(InterfacePorts().Screens());
}

void CPlayerInterface::PostListStep(int32_t step) {
    STaskPayload<kTaskListStep>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskListStep>(BodyOf<&CPlayerInterface::ListStepTask>, &payload);
    if (payload != nullptr) SetTaskArgs(payload, SListStepArgs{step});
    InterfacePorts().PostTask(task);
}

void PostListPage(CPlayerInterface& player, bool pageUp) {
    STaskPayload<kTaskListPage>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskListPage>(BodyOf<&CPlayerInterface::ListPageTask>, &payload);
    if (payload != nullptr) SetTaskArgs(payload, SListPageArgs{static_cast<uint8_t>(pageUp)});
    player.InterfacePorts().PostTask(task);
}

bool CPlayerInterface::OnKeyboardKey(uint64_t key) {
    switch (key) {
        case keys::kPageUp:
        case keys::kPageDown:
            PostListPage(*this, key == keys::kPageUp);
            return true;
        case keys::kUp:
            PostListStep(1);
            return true;
        case keys::kDown:
            PostListStep(-1);
            return true;
        case keys::kLeft:
        case keys::kRight:
            // The right arrow brings the page on the right (towards the
            // library) into view: the pages move left.
            ui::AnimateMainScreenPage(&*this, key == keys::kRight ? -1 : 1, 0);
            return true;
        default:
            return false;
    }
}

void CPlayerInterface::HandleHardwareKey(int32_t key) {
    if (key >= 0) OnRemoteKey(key);
}

}  // namespace ovix::mp
