// The track info bar: the compact strip at the top of the main screen that
// shows the playing track's title and second line, centred, while the play
// controls are put away (the player shows one or the other). It slides in
// when opened and out (closing itself) when hidden; a touch turns a slide-out
// back. A tap on it brings the library up at the playing list, a long press
// opens the track's management dialog.
//
// Ownership: the dialog framework owns the widget (it deletes itself when
// its window closes); the widget host keeps a plain pointer to it while it
// lives. Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/slide_state.h"
#include "ui/widgets/panels/track_info_block.h"

namespace ovix::gfx {
class IRenderableGroup;
}

namespace ovix::mp::ui {

class ITrackInfoWidget : public IDialogWindow {
public:
    // The cut second line's alternation, run by the player's playback poll.
    virtual void Update() = 0;
    virtual bool IsHiding() = 0;
};

class TrackInfoWidget final : public ITrackInfoWidget {
public:
    static constexpr const char* kWindowId = "TINFO-WIDGET";
    // User event codes.
    static constexpr uint32_t kEventTouched = 0;

    explicit TrackInfoWidget(bool open_touched);
    ~TrackInfoWidget() override;

    // Opens a new bar (null when it cannot be made).
    static ITrackInfoWidget* Show(bool open_touched);

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // true: slide out (and close); false: turn a running slide-out back.
    bool OnBack(bool hide) override;
    void Update() override;
    bool IsHiding() override { return slide_.hiding != 0; }

    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnControlTouch(void* event, ovix::gfx::IObject* object);
    static void OnInfoTap(int32_t value, ovix::gfx::IRenderable* area);
    static void OnUISuspended(void* listener, const void* argument);
    static void OnTagsUpdated(void* listener, const void* argument);
    static void OnProgressNotice(void* listener, const void* argument);

    // Rewrites both lines (form 0) and centres them.
    void RefreshTexts();

    // State the tests and the player read.
    TrackInfo& Block() { return block_; }
    bool IsShowing() const { return slide_.showing != 0; }
    float Speed() const { return slide_.speed; }
    int32_t Height() const { return height_; }
    uint64_t LastActivity() const { return slide_.lastActivity; }
    bool HoldsFrameRequest() const { return frameRequest_ != 0; }

private:
    void CancelSlideOut(uint64_t time);
    void RequestFrames();
    void DropFrames();
    void OnFrameTick(uint64_t time, uint32_t delta) override;
    // Fits a label to its text within the block and centres it.
    void Centre(ovix::gfx::IGUITextLabel* label);

    TrackInfo block_;
    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    int32_t offset_[2] = {0, 0};
    SSlide slide_{0.25f};
    uint8_t openTouched_ = 0;
    int32_t height_ = 0;
    int32_t width_ = 480;
    uint64_t frameRequest_ = 0;
};

}  // namespace ovix::mp::ui
