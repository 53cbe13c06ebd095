// The needle level meter of the main screen: a needle over a dB scale from
// -60 to +3 dB with an inner percent scale, the level in whole dB under the
// pivot, and a red clip LED in the top-right corner that lights above 0 dB.
// The needle follows the analyser's level with fixed rise and fall rates and
// a hold that is spent once the needle reaches it. While the meter lives it
// keeps the player's level analysis running.
//
// Ownership: the dialog framework owns the widget (it deletes itself when its
// window closes); the widget host keeps a plain pointer to it while it lives.
// Threads: the main thread inside the player's frame; the analyser's level is
// written on its own thread and only read here, atomically, by the host.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/widgets/controls/slide_state.h"
#include "ui/widgets/meters/meter_events.h"

namespace ovix::gfx {
class ILineGroup;
class IGUITextLabel;
class ITexture;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The meter's rules, apart from the toolkit so that they can be checked alone.
namespace needle {

inline constexpr float kFloorDb = -60.0f;
inline constexpr float kTopDb = 3.0f;
// The level shown without an analyser.
inline constexpr float kNoLevelDb = -32768.0f;

// The level in dB of the analyser's level value x (a mean square): 10 *
// log10(2x), so a full-scale sine reads 0 dB; kNoLevelDb without analyser.
float LevelDb(bool present, float x);

// The needle's state: the meter value m, the held target c and the smoothed
// read-out t, all in dB.
struct SBallistics {
    float meter = kFloorDb;
    float held = kFloorDb;
    float shown = 0;
    // One frame of `dt` ms at level `level` dB: the hold rises to the level
    // (clamped to the scale), the needle rises at 0.05 dB/ms towards the hold
    // or falls at 0.0125 dB/ms, and a rise that reaches the hold spends it.
    void Step(float level, uint32_t dt);
    // The read-out's smoothing, once per frame.
    void Smooth() { shown = 0.1f * meter + 0.9f * shown; }
};

// The needle's rotation about z in degrees: 60 at -60 dB, -60 at +3 dB.
float NeedleDegrees(float meter);
// The angle of scale mark `db` in degrees, counter-clockwise from the x axis.
float TickDegrees(float db);
// The read-out: round(t) as a signed integer, a space, the unit text; at
// most 15 characters.
std::string ReadoutText(float shown, const std::string& unit);

}  // namespace needle

class IRmsWidget : public IDialogWindow {
public:
    // True when the meter value is exactly at the floor of the scale.
    virtual bool IsAtRest() = 0;
    // True while nothing plays and the meter, shown, still moves by the clock
    // towards rest (the needle falls, the read-out catches up): the picture
    // changes without anything else asking. Playback moves the meter for as
    // long as it lasts, so a playing meter does not count.
    virtual bool IsMovingToRest() = 0;
};

class RmsWidget final : public IRmsWidget, public PlayerRMSRequest, public TMeterEvents<RmsWidget> {
public:
    static constexpr const char* kWindowId = "RMS-DISPLAY";

    RmsWidget();
    ~RmsWidget() override;

    // Opens the meter (null when it cannot be made).
    static IRmsWidget* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    // true: slide out and close; false during a slide-out: stamp the time.
    bool OnBack(bool closing) override;
    bool IsAtRest() override { return state_.meter == needle::kFloorDb; }
    bool IsMovingToRest() override;

    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* object);

    // State the tests and the player read.
    const needle::SBallistics& Ballistics() const { return state_; }
    bool IsActive() const { return active_ != 0; }
    float RestY() const { return restY_; }
    ovix::gfx::IGUITextLabel* ValueLabel() { return valueLabel_; }
    ovix::gfx::ILineGroup* Needle() { return needle_; }
    ovix::gfx::IRenderableGroup* NeedleGroup() { return needleGroup_; }
    ovix::gfx::ITexture* LedOn() { return ledOn_; }
    ovix::gfx::IRenderableGroup* Face() { return face_; }

private:
    friend class TMeterEvents<RmsWidget>;

    void PlaceVertically();
    // Whether the needle or its read-out is still away from rest.
    bool Moving() const;
    // Whether the main screen shows the meter's page, the only time it moves.
    bool PageShows();
    bool BuildFace();
    void RefreshActive();
    void OnFrameTick(uint64_t time, uint32_t dt) override;
    void SetSlideFrames(bool on);
    // `shown`: the meter's page shows, so that a moving needle needs frames.
    void KeepLiveFrames(bool shown);

    float restX_ = 0, restY_ = 0;
    float targetX_ = 0;
    int32_t height_ = 0, width_ = 0;
    SSideSlide slide_;
    // All held by the window layer.
    ovix::gfx::IRenderableGroup* display_ = nullptr;
    ovix::gfx::IRenderableGroup* face_ = nullptr;
    ovix::gfx::IRenderableGroup* needleGroup_ = nullptr;
    ovix::gfx::ILineGroup* needle_ = nullptr;
    ovix::gfx::ITexture* ledOn_ = nullptr;
    ovix::gfx::ITexture* ledOff_ = nullptr;
    ovix::gfx::IGUITextLabel* valueLabel_ = nullptr;
    uint8_t active_ = 0;
    needle::SBallistics state_;
    std::string unit_;
    uint64_t liveRequest_ = 0;
    uint64_t slideRequest_ = 0;
};

}  // namespace ovix::mp::ui
