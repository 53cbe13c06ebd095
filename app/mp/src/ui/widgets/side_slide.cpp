/*
 * Carries one frame of a slide from its state object to the root group of a dialog's window. The
 * two step functions read the root's position, let Step change the moving coordinate, close and
 * hide on a finished slide-out, and write the position back. SlideMoves only asks and changes
 * nothing.
 */
#include "ui/widgets/side_slide.h"

#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/builders.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

SSideSlide::EStep SlideSideways(IDialogWindow& dialog, SSideSlide& slide, float target, float width,
                                uint32_t delta, uint64_t time, EGonePlace gone) {
    gfx::IGUIWindow* window = dialog.GetWindow();
    gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr;
    if (root == nullptr) return SSideSlide::EStep::kIdle;
    float x = root->position.x;
    const float y = root->position.y;
    const SSideSlide::EStep done = slide.Step(x, target, width, delta, time);
    if (done == SSideSlide::EStep::kGone) {
        dialog.Close(true);
        // The root is used after Close, so Close must leave the group alive until this function
        // returns.
        root->SetVisible(0);
        // With side -1 and width 320 the root ends at x = -320, however far the step had taken it.
        if (gone == EGonePlace::kJustOutside) x = slide.side * width;
    }
    if (done != SSideSlide::EStep::kIdle) SetXY(root, x, y);
    return done;
}

SSlide::EStep SlideVertically(IDialogWindow& dialog, SSlide& slide, float height, uint32_t delta,
                              uint64_t time) {
    gfx::IGUIWindow* window = dialog.GetWindow();
    gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr;
    if (root == nullptr) return SSlide::EStep::kIdle;
    const float x = root->position.x;
    float y = root->position.y;
    const SSlide::EStep done = slide.Step(y, height, delta, time);
    if (done == SSlide::EStep::kGone) {
        dialog.Close(true);
        root->SetVisible(0);
    }
    // The step kGone also lands here, so the hidden root still receives its last y.
    if (done != SSlide::EStep::kIdle) SetXY(root, x, y);
    return done;
}

bool SlideMoves(IDialogWindow& dialog, const SSideSlide& slide, float target) {
    gfx::IGUIWindow* window = dialog.GetWindow();
    gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr;
    return root != nullptr && root->IsVisible() && slide.Moves(root->position.x, target);
}

}  // namespace ovix::mp::ui
