// The player's short animations on main-screen items: the toast icon that
// fades out over the screen, the spin of an item (one turn backwards,
// slowing), and the end of the main screen's snap to a page. Each animator
// holds a 10 ms frame request while it runs and gives it back when it lets
// go of its item.
#include <cmath>
#include <cstdint>

#include "ovixgfx/animator.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/texture.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "services/app_log.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/builders.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/tables/top_ctrl_table.h"

namespace ovix::mp {

namespace {

constexpr int32_t kAnimationFrameMs = 10;
constexpr float kToastIconPixels = 120;
constexpr float kToastFadeSpeed = 0.0005f;  // alpha per ms: 2 s from 1 to 0
constexpr float kSpinStartDegrees = 360;
constexpr float kSpinSpeed = 0.5f;   // degrees per ms at first
constexpr float kSpinDecay = 0.98f;  // every frame
constexpr float kSpinMinimumSpeed = 0.05f;
constexpr uint32_t kAlignCentre = gfx::ALIGN_HCENTER | gfx::ALIGN_VCENTER;

// The user data every player animator carries: the frame request it holds.
// The release callback gives it back; should the animator go without one,
// its destruction does.
struct SAnimatorFrameRequest final : public ovix::IDestroyable {
    uint64_t request = 0;
    void Destroy() override { delete this; }
    ~SAnimatorFrameRequest() override { Withdraw(); }
    void Withdraw() {
        if (request == 0) return;
        if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
            player->InterfacePorts().CancelFrameInterval(request);
        request = 0;
    }
};

void WithdrawFrameRequest(gfx::IAnimator* animator) {
    if (animator == nullptr) return;
    if (auto* data = dynamic_cast<SAnimatorFrameRequest*>(animator->GetUserData()))
        data->Withdraw();
}

// Starts an animator built and attached by the caller: running, released
// when it stops, with its frame request, on the device's list. False (the
// animator released) when the device does not take it.
bool StartAnimator(CPlayerInterface& player, gfx::IDevice* device, gfx::IAnimator* animator) {
    animator->SetRunning(1);
    animator->SetAutoRemove(1);
    auto* data = new SAnimatorFrameRequest();
    player.InterfacePorts().RequestFrameInterval(data->request, kAnimationFrameMs);
    animator->SetUserData(data);
    if (device->AddAnimator(animator) != 0) {
        animator->Release();
        return false;
    }
    return true;
}

// The toast icon's release: the frame request goes and the faded icon
// leaves the hook layer (nothing of it shows at alpha 0).
void OnToastReleased(gfx::IAnimator* animator, gfx::IRenderable* icon, const void*) {
    WithdrawFrameRequest(animator);
    if (auto* group =
            dynamic_cast<gfx::IRenderableGroup*>(icon != nullptr ? icon->GetParent() : nullptr))
        group->Remove(icon);
}

// The spin's release: the item stands upright again.
void OnSpinReleased(gfx::IAnimator* animator, gfx::IRenderable* item, const void*) {
    WithdrawFrameRequest(animator);
    if (item == nullptr) return;
    const gfx::vec3 upright = {0, 0, 0};
    item->SetRotation(&upright);
}

// The toast icon of a kind: the top strip's action icons, whose numbers the
// toast kinds share (1 the sleep timer, 3 ReplayGain, 9 the search, 14 the
// power, the list kinds above).
const char* ToastIconFile(int32_t kind, const char* path) {
    return kind != 0 ? util::GetTopCtrlIcon(kind) : path;
}

}  // namespace

void CPlayerInterface::ShowToastIcon(int32_t iconKind, const char* imagePath) {
    const char* file = ToastIconFile(iconKind, imagePath);
    gfx::IDevice* device = util::PlayerDevice();
    gfx::IRenderableGroup* hook = ui::MainScreen().topHook;
    if (file == nullptr || *file == 0 || device == nullptr || hook == nullptr ||
        InterfacePorts().PlayerHost().InterfaceSuspended())
        return;
    const float size[2] = {kToastIconPixels, kToastIconPixels};
    gfx::ITexture* icon = util::CreateImageItem(device, file, size);
    if (icon == nullptr) return;
    if (hook->Add(icon, 0) != 0) {
        icon->Release();
        return;
    }
    const float offset[2] = {0, 0};
    icon->AlignIn(kAlignCentre, hook, offset);
    const CUITheme* theme = GetThemeStore();
    float tint[4];
    UnpackColour(theme != nullptr ? theme->alertColour : CUITheme::kDefaultAlertColour, 1.0f, tint);
    ui::SetTint(icon, tint);

    const SIdRecord id = {gfx::CLSID_LinearFader, 1, gfx::kModuleId};
    auto* fader = dynamic_cast<gfx::IAnimatorFader*>(device->CreateAnimator(&id));
    if (fader == nullptr) {
        hook->Remove(icon);
        return;
    }
    const gfx::SAnimatorCallbacks callbacks = {nullptr, nullptr, &OnToastReleased};
    fader->SetTarget(icon, &callbacks);
    fader->SetSpeed(kToastFadeSpeed);
    fader->SetEnd(0);
    fader->SetDirection(-1);
    StartAnimator(*this, device, fader);
}

void CPlayerInterface::StartSpinAnimation(gfx::IRenderable* item) {
    gfx::IDevice* device = util::PlayerDevice();
    if (item == nullptr || device == nullptr) return;
    const SIdRecord id = {gfx::CLSID_LinearRotator, 1, gfx::kModuleId};
    auto* rotator = dynamic_cast<gfx::IAnimatorRotator*>(device->CreateAnimator(&id));
    if (rotator == nullptr) return;
    const gfx::vec3 turned = {0, 0, kSpinStartDegrees};
    item->SetRotation(&turned);
    const gfx::SAnimatorCallbacks callbacks = {nullptr, nullptr, &OnSpinReleased};
    rotator->SetTarget(item, &callbacks);
    rotator->SetSpeed(kSpinSpeed, kSpinDecay, kSpinMinimumSpeed);
    rotator->SetEnd(0);
    rotator->SetDirection(-1);
    StartAnimator(*this, device, rotator);
    // The log names what turned: a turn is over before a picture could show it.
    if (oxalcp::CLog* log = util::GetLogger()) {
        const char* name = item->GetName();
        log->information("MP", "spin: \"%s\"", name != nullptr ? name : "");
    }
}

void CPlayerInterface::OnScreenSnapDone() {
    gfx::IRenderableGroup* move = ui::MainScreen().moveLayer;
    if (move == nullptr) return;
    const gfx::vec3* at = move->GetPosition();
    auto x = static_cast<int32_t>(std::lround(at->x));
    const auto y = static_cast<int32_t>(std::lround(at->y));
    util::SnapToPage(x);
    util::SetMainScreenOffset(util::PackOffset(x, y));
    ArrangePanels();
}

}  // namespace ovix::mp
