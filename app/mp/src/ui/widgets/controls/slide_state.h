// The slides of panels that come in to their place and go out the same way:
// the play controls and the track info bar move alike from below (SSlide),
// the level meter, the waveform strip and the category strips from the side
// (SSideSlide), so each
// kind's speed, last touch and direction live in one record.
//
// Threads: the main thread, as its widget.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ovix::mp::ui {

// The pace both kinds of slide keep. A frame of `delta` ms moves a panel
// speed times `delta` times kStep; after it a slide-out speeds up by the
// frame's growth less a tenth (never slowing down) and a slide-in by the
// whole growth, which a speed that fell to nothing starts again.
struct SSlidePace {
    static constexpr float kStep = 0.0875f;
    // The least speed a slide-out starts at.
    static constexpr float kOutStart = 3.0f;

    static float Growth(float delta) { return 1 + delta * 0.0066666673f; }
    static void AfterOutFrame(float& speed, float delta) {
        speed *= std::max(Growth(delta) * 0.9f, 1.0f);
    }
    static void AfterInFrame(float& speed, float delta) {
        speed *= Growth(delta);
        if (std::fabs(speed) <= 1e-6f) speed = 0.1f;
    }
};

struct SSlide {
    // What one frame of the slide did.
    enum class EStep : uint8_t {
        kIdle,     // no slide runs
        kMoving,   // the panel moved and moves on
        kArrived,  // the slide-in reached the panel's place
        kGone,     // the slide-out left the screen: the panel closes
    };

    float speed = 0.5f;
    uint64_t lastActivity = 0;  // the last touch or arrival, ms of the frame clock
    uint8_t showing = 1;
    uint8_t hiding = 0;

    // Starts the slide-out, at least at its start speed.
    void StartSlideOut() {
        hiding = 1;
        speed = std::max(speed, SSlidePace::kOutStart);
    }
    // Turns a running slide-out back in at `time`; false when none ran.
    bool CancelSlideOut(uint64_t time) {
        if (!hiding) return false;
        lastActivity = time;
        speed = 0.5f;
        showing = 1;
        hiding = 0;
        return true;
    }
    // The back key on the panel: the slide-out when `hide`, else a running
    // one turned back in at `time`. True when a slide starts or turns and the
    // panel wants frames for it.
    bool Back(bool hide, uint64_t time) {
        if (!hide) return CancelSlideOut(time);
        StartSlideOut();
        return true;
    }
    // One frame of `delta` ms for a panel `height` high whose root stands at
    // `y` (0 in place, -height out of sight): `y` becomes the new place.
    EStep Step(float& y, float height, uint32_t delta, uint64_t time) {
        const float d = static_cast<float>(delta);
        const float step = d * SSlidePace::kStep;
        if (hiding) {
            y -= speed * step;
            SSlidePace::AfterOutFrame(speed, d);
            if (y >= -height) return EStep::kMoving;
            y = -height;
            return EStep::kGone;
        }
        if (!showing || y >= 0) return EStep::kIdle;
        y += speed * step;
        SSlidePace::AfterInFrame(speed, d);
        if (y <= 0) return EStep::kMoving;
        showing = 0;
        lastActivity = time;
        y = 0;
        return EStep::kArrived;
    }
};

// The slide of a panel that comes in from one side to its place and goes out
// to the same side again: from the right (`side` 1) or from the left (-1).
struct SSideSlide {
    using EStep = SSlide::EStep;

    float side = 1;
    float speed = 10;
    uint64_t lastActivity = 0;  // the last touch or arrival, ms of the frame clock
    uint8_t opening = 1;
    uint8_t closing = 0;

    // Starts the slide-out, at least at its start speed.
    void StartSlideOut() {
        closing = 1;
        speed = std::max(speed, SSlidePace::kOutStart);
    }
    // Turns a running slide-out back into a slide-in; false when none ran.
    bool CancelSlideOut() {
        if (!closing) return false;
        speed = 10;
        opening = 1;
        closing = 0;
        return true;
    }
    // Whether the next frame moves a panel whose root stands at `x`, at rest
    // at `target` (Step's rule): a slide-out, or a slide-in short of its
    // place.
    bool Moves(float x, float target) const {
        return closing != 0 || (opening != 0 && side * x > side * target);
    }
    // One frame of `delta` ms at `time` for a panel whose root stands at `x`,
    // at rest at `target`, out of sight from `width` on (from -`width` on the
    // left): `x` becomes the new place (unclamped on the way out). A slide-in
    // that stands beyond its place already stays idle.
    EStep Step(float& x, float target, float width, uint32_t delta, uint64_t time) {
        if (!closing && !opening) return EStep::kIdle;
        const float t = static_cast<float>(delta);
        const float step = speed * t * SSlidePace::kStep;
        if (closing) {
            x += side * step;
            SSlidePace::AfterOutFrame(speed, t);
            return side * x >= width ? EStep::kGone : EStep::kMoving;
        }
        if (side * x < side * target) return EStep::kIdle;
        x -= side * step;
        SSlidePace::AfterInFrame(speed, t);
        if (side * x > side * target) return EStep::kMoving;
        x = target;
        opening = 0;
        lastActivity = time;
        return EStep::kArrived;
    }
};

}  // namespace ovix::mp::ui
