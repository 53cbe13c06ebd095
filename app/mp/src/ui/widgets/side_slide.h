// One frame of a panel's slide on its dialog's root: the level meter, the
// waveform strip and the two category strips move by their SSideSlide
// (slide_state.h) this way, the play controls and the track info bar by their
// SSlide, and each closes once a slide-out has left the screen.
//
// Threads: the main thread, as its widget.
#pragma once

#include <cstdint>

#include "ui/widgets/controls/slide_state.h"

namespace ovix::mp {
class IDialogWindow;
}  // namespace ovix::mp

namespace ovix::mp::ui {

// Where a slide-out that left the screen leaves the root: where the frame's
// step took it (the meters), or just outside its side, side × width (the
// category strips).
enum class EGonePlace { kWhereItWent, kJustOutside };

// One frame of `delta` ms at `time` of `slide` on `dialog`'s root (nothing
// without a window): the root moves sideways, its y kept; a slide-out that
// left the screen closes the dialog and hides the root. The arguments are
// SSideSlide::Step's. Answers the step.
SSideSlide::EStep SlideSideways(IDialogWindow& dialog, SSideSlide& slide, float target, float width,
                                uint32_t delta, uint64_t time, EGonePlace gone);

// One frame of `delta` ms at `time` of `slide` on `dialog`'s root for a panel
// `height` high (nothing without a window): the root moves vertically, its x
// kept; a slide-out that left the screen closes the dialog and hides the root.
// Answers the step.
SSlide::EStep SlideVertically(IDialogWindow& dialog, SSlide& slide, float height, uint32_t delta,
                              uint64_t time);

// Whether the next SlideSideways of `slide` on `dialog`'s shown root moves it
// (false without a window or once the root is hidden).
bool SlideMoves(IDialogWindow& dialog, const SSideSlide& slide, float target);

}  // namespace ovix::mp::ui
