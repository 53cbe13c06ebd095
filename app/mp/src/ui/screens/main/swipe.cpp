#include "ui/screens/main/swipe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "ovixgfx/animator.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/player_commands.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "ui/dialogs/list_roller.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/screens/main/track_info_bar.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

constexpr const char* kSwipeLayerName = "Lyr[SWIPE]";
// Moves shorter than this (units, and squared units for the main layer)
// are no swipe.
constexpr int32_t kSwipeDistance = 15;
// The band along the library page's right edge where the fast-scroll bar
// takes its presses itself.
constexpr int32_t kFastScrollBand = 100;
// The main screen's pages (0 the artwork, 2 the library), which lie at the
// slots the screen's shape gives them on the moving layer.
constexpr int32_t kArtworkPageNumber = 0;
constexpr int32_t kLibraryPageNumber = 2;
// The capture kinds of a drag: release, held and move.
constexpr uint32_t kCaptureKinds[] = {1, 2, 3};

bool IsPress(const gfx::SGUIEvent& e) { return (e.flags & gfx::GUIEVENT_PRESS) != 0; }
bool IsRelease(const gfx::SGUIEvent& e) {
    return (e.flags & (gfx::GUIEVENT_RELEASE | gfx::GUIEVENT_POINTER_HIDE)) != 0;
}
bool IsMove(const gfx::SGUIEvent& e) { return (e.flags & gfx::GUIEVENT_MOVE) != 0; }

gfx::SEventAnswer Handled(gfx::IObject* item) { return {1, item != nullptr ? item->GetId() : 0}; }
constexpr gfx::SEventAnswer kUnhandled = {0, 0};

// Whether page k is the one the layer rests on: MainScreenPage().page is
// minus the slot in view, and a landscape screen puts the artwork page in
// the second slot, so the page's number alone does not say it.
bool OnPage(int32_t k) { return util::MainScreenPage().page == -util::ScreenGrid().panelSlots[k]; }
int32_t HomeX() { return util::MainScreenPage().offset[0]; }
int32_t HomeY() { return util::MainScreenPage().offset[1]; }

void PutLayerHome() { util::SetMainScreenOffset(util::PackOffset(HomeX(), HomeY())); }

void Capture(gfx::IGUIPointer* pointer, uint64_t id) {
    if (pointer == nullptr) return;
    for (uint32_t kind : kCaptureKinds) pointer->SetCapture(kind, id);
}

// Gives up the captures `id` holds (none of another item's).
void ReleaseCapture(gfx::IGUIPointer* pointer, uint64_t id) {
    if (pointer == nullptr) return;
    for (uint32_t kind : kCaptureKinds)
        if (pointer->IsCapturing(kind, id)) pointer->SetCapture(kind, 0);
}

bool HoldsCapture(gfx::IGUIPointer* pointer, uint64_t id) {
    if (pointer == nullptr || id == 0) return false;
    for (uint32_t kind : kCaptureKinds)
        if (pointer->IsCapturing(kind, id)) return true;
    return false;
}

// Whether (x, y) lies on the open play controls.
bool OnPlayControls(gfx::IGUIManager* gui, int32_t x, int32_t y) {
    gfx::IGUIWindow* window = gui != nullptr ? gui->FindWindow(kPlayControlsWindowId) : nullptr;
    gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr;
    if (root == nullptr || !root->IsVisible()) return false;
    root->UpdateEventBox();
    const float* b = root->absEventBox;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= b[0] && fx <= b[2] && fy >= b[1] && fy <= b[3];
}

// The main screen has no artwork widget of its own, so no drag starts on one.
bool ArtworkWidgetShown() { return false; }

// The command a swipe stands for: next or previous track sideways, the
// next or previous group of the category up and down.
void PostSwipeCommand(CPlayerInterface& player, bool horizontal, int32_t delta) {
    if (horizontal) {
        if (delta > 0)
            player.InterfacePorts().PostCommand(commands::kPreviousTrack, 0, 1, 0, 0);
        else
            player.InterfacePorts().PostCommand(commands::kNextTrack, 0, 0, 0, 0);
    } else {
        player.InterfacePorts().PostCommand(commands::kPlayListGroup, 0, delta > 0 ? 0 : -1, 0, 0);
    }
}

// The record the snap animator carries: the frame request it holds while it
// runs.
struct SSnapUserData final : public ovix::IDestroyable {
    uint64_t request = 0;
    void Destroy() override { delete this; }
    ~SSnapUserData() override {
        if (request == 0) return;
        if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
            player->InterfacePorts().CancelFrameInterval(request);
    }
};

void OnSnapFinished(gfx::IAnimator* animator, gfx::IRenderable*, const void*) {
    // The layer on its page exactly, and the panels for that page.
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>()) player->OnScreenSnapDone();
    if (SwipeController* c = GetSwipeController(); c != nullptr && c->runningSnaps > 0)
        --c->runningSnaps;
    if (auto* data = dynamic_cast<SSnapUserData*>(animator->GetUserData());
        data != nullptr && data->request != 0) {
        if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
            player->InterfacePorts().CancelFrameInterval(data->request);
        data->request = 0;
    }
    // The page the screen settled on, for whoever follows the run.
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "main screen: page %d", -util::MainScreenPage().page);
}

// Starts the snap of "Lyr[MOV-X]" to `target` at `speed`.
bool AnimateTo(CPlayerInterface* player, float target, float speed) {
    SwipeController* c = GetSwipeController();
    gfx::IRenderableGroup* move = MainScreen().moveLayer;
    gfx::IDevice* device = util::PlayerDevice();
    if (c == nullptr || move == nullptr || device == nullptr) return false;
    const SIdRecord id = {gfx::CLSID_LinearAnimator, 1, gfx::kModuleId};
    auto* animator = dynamic_cast<gfx::IAnimatorLinear*>(device->CreateAnimator(&id));
    if (animator == nullptr) return false;
    const float distance = target - move->GetPosition()->x;
    const gfx::SAnimatorCallbacks callbacks = {nullptr, &OnSnapFinished, nullptr};
    animator->SetTarget(move, &callbacks);
    // The toolkit's animator moves by direction x speed and stops at the
    // distance; its direction's sign says which side the distance lies.
    const gfx::vec3 direction = {distance < 0 ? -1.0f : 1.0f, 0, 0};
    const gfx::vec3 velocity = {speed, 0, 0};
    const gfx::vec3 way = {distance, 0, 0};
    animator->SetDirection(&direction);
    animator->SetSpeed(&velocity);
    animator->SetDistance(&way);
    animator->Reset();
    animator->SetRunning(1);
    animator->SetAutoRemove(1);
    ++c->runningSnaps;
    auto* data = new SSnapUserData();
    player->InterfacePorts().RequestFrameInterval(data->request, 10);
    animator->SetUserData(data);
    if (device->AddAnimator(animator) != 0) {
        animator->Release();
        --c->runningSnaps;
        return false;
    }
    return true;
}

bool SnapAllowed(const CPlayerInterface* player) {
    const SwipeController* c = GetSwipeController();
    return player != nullptr && c != nullptr &&
           !player->InterfacePorts().PlayerHost().InterfaceSuspended() && c->runningSnaps == 0 &&
           MainScreen().moveLayer != nullptr;
}

// The swipe filter's press test.
bool AcceptPress(SwipeController& c, CPlayerInterface* player, const gfx::SGUIEvent& e) {
    if (c.flags & SwipeController::kTracking) return false;
    if (player != nullptr && player->CountOpenDialogs() > 0) return false;
    gfx::IRenderableGroup* move = MainScreen().moveLayer;
    if (move == nullptr || !move->IsVisible() || !move->IsEnabled()) return false;
    const SMainLayout l = CurrentMainLayout();
    if (OnPage(kLibraryPageNumber)) {
        const ListRoller* roller = MainScreen().listRoller;
        if (roller != nullptr && !roller->held() && roller->IsCoasting()) return false;
        if (l.Narrow() && e.x >= l.pageWidth - kFastScrollBand && e.x <= l.pageWidth && e.y >= 0 &&
            e.y <= l.contentHeight)
            return false;
    }
    if (OnPage(kArtworkPageNumber) && OnPlayControls(c.gui, e.x, e.y)) return false;
    return true;
}

gfx::SEventAnswer OnSwipeEvent(SwipeController& c, const gfx::SGUIEvent& e, gfx::IObject* layer) {
    if (c.replaying) return kUnhandled;
    if (c.holdTime == SwipeController::kHoldDue) {
        c.samples.emplace_back().Keep(e);
        return Handled(layer);
    }
    if (IsPress(e)) {
        CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
        if (!AcceptPress(c, player, e)) return kUnhandled;
        c.pointer = e.pointer;
        Capture(c.pointer, layer->GetId());
        c.flags = SwipeController::kTracking;
        c.press.Keep(e);
        c.samples.clear();
        c.lastFrameTime = static_cast<uint32_t>(oxa::time::monotonic_ms());
        c.holdElapsed = 0;
        c.holdTime = SwipeController::kHoldMs;
        if (player != nullptr && c.frameRequest == 0)
            player->InterfacePorts().RequestFrameInterval(
                c.frameRequest, player->InterfacePorts().BaseFrameInterval());
        return Handled(layer);
    }
    if ((c.flags & SwipeController::kTracking) == 0) return kUnhandled;
    if (IsRelease(e)) {
        c.flags |= SwipeController::kReleased;
        c.holdTime = SwipeController::kHoldDue;
        c.samples.emplace_back().Keep(e);
        return Handled(layer);
    }
    if (!IsMove(e)) return kUnhandled;
    if (c.samples.size() >= 2) {
        const int32_t dx = std::abs(e.x - c.press.event.x);
        const int32_t dy = std::abs(e.y - c.press.event.y);
        const bool horizontal = dx > kSwipeDistance && dy * 100 / dx < 76;
        const bool vertical =
            !horizontal && OnPage(kArtworkPageNumber) && dy > kSwipeDistance && dx * 100 / dy <= 75;
        if (horizontal || vertical) {
            c.replaying = 1;
            ReleaseCapture(c.pointer, layer->GetId());
            gfx::IRenderableGroup* move = MainScreen().moveLayer;
            gfx::SGUIEvent offered = c.press.Replayable();
            const bool taken = move != nullptr && OnMainLayerEvent(&offered, move).code == 1;
            c.replaying = 0;
            if (taken) {
                c.press.event.flags = 0;
                c.holdTime = SwipeController::kHoldDue;
                c.samples.emplace_back().Keep(e);
                return Handled(layer);
            }
            Capture(c.pointer, layer->GetId());
        }
        if (c.samples.size() > 2) c.holdTime = SwipeController::kHoldDue;
    }
    c.samples.emplace_back().Keep(e);
    return Handled(layer);
}

// The main layers' press.
gfx::SEventAnswer OnMainPress(SwipeController& c, CPlayerInterface& player, const gfx::SGUIEvent& e,
                              gfx::IObject* item) {
    if (c.runningSnaps > 0) {
        // The screen still slides to its page. A gesture that already went
        // as far as a swipe is a swipe begun too early: the sliding screen
        // takes it and lets it go, since handed on it would reach whatever
        // control lies under the finger as a press (the plot would open
        // the equaliser). A tap still reaches its control.
        for (const SwipeController::SHeldEvent& held : c.samples) {
            const int64_t dx = held.event.x - c.press.event.x;
            const int64_t dy = held.event.y - c.press.event.y;
            if (dx * dx + dy * dy > kSwipeDistance * kSwipeDistance) return Handled(item);
        }
        return kUnhandled;
    }
    const SMainLayout l = CurrentMainLayout();
    SMainScreen& s = MainScreen();
    if (OnPage(kArtworkPageNumber) && s.artworkPage != nullptr && s.artworkPage->IsVisible()) {
        // A gesture whose first move already went far is a swipe, not a tap.
        bool decide = false;
        if (!c.samples.empty()) {
            const int64_t dx = c.samples.front().event.x - c.press.event.x;
            const int64_t dy = c.samples.front().event.y - c.press.event.y;
            decide = (dx * dx > kSwipeDistance && dx * dx >= dy * dy) ||
                     (dy * dy > kSwipeDistance && dy * dy >= dx * dx);
        }
        if (!decide && e.x >= 0 && e.x <= l.pageWidth && e.y >= 0 && e.y <= l.pageHeight &&
            player.CountOpenDialogs() == 0) {
            const bool controlsOpen =
                c.gui != nullptr && c.gui->FindWindow(kPlayControlsWindowId) != nullptr;
            if (!controlsOpen) {
                player.ShowMainPanel();
                return Handled(item);
            }
            if (player.InterfacePorts().PlayerHost().Settings().TapHideCtrl) {
                player.AutoHidePlayControls();
                return Handled(item);
            }
        }
    }
    // The swipe decision, from the held press and its first move.
    if (c.samples.empty()) return kUnhandled;
    const int64_t dx = c.samples.front().event.x - c.press.event.x;
    const int64_t dy = c.samples.front().event.y - c.press.event.y;
    const bool horizontal = dx * dx >= dy * dy && dx * dx > kSwipeDistance;
    const bool vertical = !horizontal && dy * dy > kSwipeDistance;
    if (!horizontal && !vertical) return kUnhandled;
    if (vertical && !player.InterfacePorts().PlayerLists().CanContinueInCategory())
        return kUnhandled;
    // A sideways drag on album art that has more than one candidate swipes
    // through them: the press goes back to the filter, whose replay hands
    // it to the art item under the finger.
    if (horizontal && OnPage(kArtworkPageNumber) && ArtTakesSwipeAt(player, e.x, e.y))
        return kUnhandled;
    if (player.InterfacePorts().PlayerHost().Settings().SwipeTrack && !ArtworkWidgetShown()) {
        PostSwipeCommand(player, horizontal, static_cast<int32_t>(horizontal ? dx : dy));
        c.dragStartTime = 0;
        return Handled(item);
    }
    Capture(e.pointer, item->GetId());
    if (c.dragFrameRequest == 0)
        player.InterfacePorts().RequestFrameInterval(c.dragFrameRequest, 10);
    return Handled(item);
}

void ClearDrag(SwipeController& c) {
    c.dragStartTime = 0;
    c.dragStartX = 0;
    c.dragHorizontal = false;
}

void DropFrames(uint64_t& request) {
    if (request == 0) return;
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        player->InterfacePorts().CancelFrameInterval(request);
    request = 0;
}

gfx::SEventAnswer OnCapturedEvent(SwipeController& c, CPlayerInterface& player,
                                  const gfx::SGUIEvent& e, gfx::IObject* item) {
    gfx::IRenderableGroup* move = MainScreen().moveLayer;
    if (move == nullptr) return Handled(item);
    const SMainLayout l = CurrentMainLayout();
    const auto width = static_cast<float>(l.pageWidth);
    const float x = move->GetPosition()->x;
    if (IsRelease(e)) {
        DropFrames(c.dragFrameRequest);
        ReleaseCapture(e.pointer, item->GetId());
        if (c.dragStartTime != 0 && c.dragHorizontal && e.time > c.dragStartTime) {
            const float speed = static_cast<float>(e.x - c.dragStartX) /
                                static_cast<float>(e.time - c.dragStartTime);
            if (std::fabs(speed) >= kFlickSpeed) {
                ClearDrag(c);
                AnimateMainScreenPage(&player, speed > 0 ? 1 : -1, std::fabs(speed));
                return Handled(item);
            }
            ClearDrag(c);
            if (x == static_cast<float>(HomeX()) &&
                move->GetPosition()->y == static_cast<float>(HomeY())) {
                PutLayerHome();
            } else if (!SnapAllowed(&player) ||
                       !AnimateTo(&player, static_cast<float>(HomeX()), kSnapSpeed)) {
                // A slow release goes back to the page it left: less than
                // half a page was crossed, or the move would have snapped.
                PutLayerHome();
            }
            return Handled(item);
        }
        ClearDrag(c);
        PutLayerHome();
        return Handled(item);
    }
    if (IsMove(e)) {
        if (!player.InterfacePorts().PlayerHost().Settings().SwipeScreen || e.dx == 0)
            return Handled(item);
        move->MoveX(static_cast<float>(e.dx));
        const float nx = move->GetPosition()->x;
        if (nx >= 0 || nx + 3 * width < width) {
            ClearDrag(c);
            PutLayerHome();
            return Handled(item);
        }
        if (c.dragStartTime == 0) {
            c.dragStartTime = e.time != 0 ? e.time : 1;
            c.dragStartX = e.x;
            c.dragHorizontal = true;
        }
        const float away = nx - static_cast<float>(HomeX());
        if (std::fabs(away) >= width / 2) {
            DropFrames(c.dragFrameRequest);
            ReleaseCapture(e.pointer, item->GetId());
            if (OnPage(kArtworkPageNumber)) player.CloseOverlays(false);
            ClearDrag(c);
            AnimateMainScreenPage(&player, away > 0 ? 1 : -1, 0);
        }
        return Handled(item);
    }
    return Handled(item);
}

SwipeController* g_controller = nullptr;  // main thread

}  // namespace

void SwipeController::SHeldEvent::Keep(const gfx::SGUIEvent& e) {
    event = e;
    hasState = e.state != nullptr;
    hasMessage = e.message != nullptr;
    if (hasState) state = *e.state;
    if (hasMessage) message = *e.message;
}

gfx::SGUIEvent SwipeController::SHeldEvent::Replayable() const {
    gfx::SGUIEvent e = event;
    e.state = hasState ? &state : nullptr;
    e.message = hasMessage ? &message : nullptr;
    e.target = 0;
    return e;
}

SwipeController::~SwipeController() {
    DropFrames(frameRequest);
    DropFrames(dragFrameRequest);
    if (g_controller == this) g_controller = nullptr;
}

SwipeController* GetSwipeController() { return g_controller; }

bool IsMainPageDragged() { return g_controller != nullptr && g_controller->dragStartTime != 0; }

bool CreateSwipeLayer(SwipeController* controller, gfx::IGUIManager* gui) {
    if (controller == nullptr || gui == nullptr) return false;
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return false;
    const SMainLayout l = CurrentMainLayout();
    const float height = (l.wide || l.square) ? 480.0f : static_cast<float>(l.pageHeight);
    group->SetName(kSwipeLayerName);
    group->SetBoxes(0, 0, 480, height);
    // The filter watches presses across the whole page in view, which is
    // 800 units wide in landscape.
    group->eventBox[0] = 0, group->eventBox[1] = 0;
    group->eventBox[2] = std::max(480.0f, static_cast<float>(l.pageWidth));
    group->eventBox[3] = height;
    group->AddFlags(gfx::DIRTY_EVENT_BOX);
    const gfx::vec3 origin = {0, 0, 0};
    group->SetPosition(&origin);
    group->SetEventCallback(&OnSwipeLayerEvent);
    if (gui->AddItem(group) != gfx::result::ok) {
        group->Release();
        return false;
    }
    // The GUI manager holds the item; the controller keeps a reference of
    // its own.
    controller->layer = ovix::auto_deref_ptr<gfx::IRenderableGroup>::shared(group);
    controller->gui = gui;
    g_controller = controller;
    return true;
}

gfx::SEventAnswer OnSwipeLayerEvent(void* event, gfx::IObject* layer) {
    SwipeController* c = GetSwipeController();
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    if (c == nullptr || e == nullptr || layer == nullptr) return kUnhandled;
    return OnSwipeEvent(*c, *e, layer);
}

void ReleaseSwipeGesture() {
    SwipeController* c = GetSwipeController();
    if (c == nullptr || (c->flags & SwipeController::kTracking) == 0) return;
    c->replaying = 1;
    if (c->layer) ReleaseCapture(c->pointer, c->layer->GetId());
    if (c->gui != nullptr) {
        if (c->press.event.flags != 0) {
            gfx::SGUIEvent e = c->press.Replayable();
            c->gui->ProcessInput(&e);
        }
        // A replayed event may end in a layout that drops the controller's
        // samples; each goes out from a copy.
        while (!c->samples.empty()) {
            const SwipeController::SHeldEvent held = c->samples.front();
            c->samples.erase(c->samples.begin());
            gfx::SGUIEvent e = held.Replayable();
            c->gui->ProcessInput(&e);
        }
    }
    c->samples.clear();
    DropFrames(c->frameRequest);
    c->flags = 0;
    c->holdTime = 0;
    c->holdElapsed = 0;
    c->replaying = 0;
}

void AdvanceSwipeClock(uint32_t now) {
    SwipeController* c = GetSwipeController();
    if (c == nullptr) return;
    c->frameDelta = static_cast<int32_t>(now - c->lastFrameTime);
    c->lastFrameTime = now;
    if (c->holdTime < 1) return;
    c->holdElapsed += c->frameDelta;
    if (c->holdElapsed >= c->holdTime) ReleaseSwipeGesture();
}

gfx::SEventAnswer OnMainLayerEvent(void* event, gfx::IObject* item) {
    SwipeController* c = GetSwipeController();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    if (c == nullptr || player == nullptr || e == nullptr || item == nullptr) return kUnhandled;
    if (IsPress(*e)) return OnMainPress(*c, *player, *e, item);
    if (!HoldsCapture(e->pointer, item->GetId())) return kUnhandled;
    return OnCapturedEvent(*c, *player, *e, item);
}

bool AnimateMainScreenPage(CPlayerInterface* player, int32_t direction, float speed) {
    if (!SnapAllowed(player) || direction == 0) return false;
    const auto width = static_cast<float>(CurrentMainLayout().pageWidth);
    const float x = MainScreen().moveLayer->GetPosition()->x;
    const float pages = x / width;
    float step = direction > 0 ? 0.6f : -0.6f;
    if (pages > 0) step = -step;
    float target = (pages + step) * width;
    target = std::fmin(0.0f, std::fmax(-2 * width, target));
    const float whole = std::round(std::fabs(target) / width) * width;
    target = target < 0 ? -whole : whole;
    return AnimateTo(player, target, speed > 0 ? speed : kSnapSpeed);
}

bool SnapMainScreenPage(CPlayerInterface* player) {
    if (player == nullptr || player->InterfacePorts().Closing() ||
        MainScreen().moveLayer == nullptr)
        return false;
    const auto width = static_cast<float>(CurrentMainLayout().pageWidth);
    const float x = MainScreen().moveLayer->GetPosition()->x;
    const float towards = -width - x;
    if (towards == 0) return false;
    return AnimateMainScreenPage(player, towards > 0 ? 1 : -1, 0);
}

bool SnapToLibraryPage(CPlayerInterface* player) {
    if (!SnapAllowed(player)) return false;
    const auto width = static_cast<float>(CurrentMainLayout().pageWidth);
    const float library = -2 * width;
    if (MainScreen().moveLayer->GetPosition()->x == library) return false;
    return AnimateTo(player, library, kSnapSpeed);
}

bool IsMainPageMoving() {
    const SwipeController* c = GetSwipeController();
    return c != nullptr && (c->runningSnaps > 0 || c->dragStartTime != 0);
}

}  // namespace ovix::mp::ui

namespace ovix::mp {

void CPlayerInterface::ShowBrowserAtCurrent() {
    ShowCurrentListAndSnap(InterfacePorts().Screens());
}

}  // namespace ovix::mp
