// The host's view controller: the surface the core draws on (an SDL2 window
// "KestrovPX" on X11 with an OpenGL ES 1.1 context and no depth buffer, or an
// EGL pbuffer without any display for --headless), its frame loop paced by
// the core's wanted interval, visibility, orientation and pointer input.
//
// One thread, the main one, polls everything the loop waits for: the X
// connection, the signalfd, the boost eventfd, the UI queue's eventfd and the
// timers (the next paced frame, the wheel's quiet time, a settling resize,
// the UI queue's drains). A rate of -1 sleeps until input, a timer or a
// boost, and a boost draws at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/core_steps.h"
#include "linux/folder_picker.h"
#include "linux/frame_pacing.h"
#include "linux/host_script.h"
#include "linux/input_convert.h"
#include "linux/text_input.h"
#include "linux/unique_fd.h"
#include "linux/view_controller.h"

namespace ovix::mp::host {

struct SPlatformState;

// The drawable: a window or a pbuffer.
class ISurface {
public:
    virtual ~ISurface() = default;
    virtual bool MakeCurrent() = 0;
    virtual void Present() = 0;
    virtual void DrawableSize(int32_t& width, int32_t& height) = 0;
    // The X connection's descriptor, -1 without one.
    virtual int EventFd() { return -1; }
    // The X window's id, 0 without one.
    virtual uint64_t WindowId() { return 0; }
    // Moves what the display sent into SDL's queue; true when more waits.
    virtual bool EventsPending() { return false; }
    // Asks for a new size (a window); false when the surface cannot change.
    virtual bool Resize(int32_t, int32_t) { return false; }
    // Brings a hidden or minimised window back and in front of the others;
    // false when the surface has no window to show.
    virtual bool ShowInFront() { return false; }
    // Replaces a surface that cannot change its size by one of the new size
    // (a pbuffer); false, with the reason, when none could be made.
    virtual bool Replace(int32_t, int32_t, std::string& error) {
        error = "the surface cannot be replaced";
        return false;
    }
};

class CWindowHost final : public IViewController {
public:
    // Opens the surface the options ask for, before the core starts: a
    // window unless --headless. Null with a one-line reason in `error` (no
    // display, no OpenGL ES 1.1 config, no pbuffer).
    static std::unique_ptr<CWindowHost> Open(SPlatformState& state, std::string& error);
    ~CWindowHost();
    CWindowHost(const CWindowHost&) = delete;
    CWindowHost& operator=(const CWindowHost&) = delete;

    // Sets the surface up and runs the loop until SIGINT or SIGTERM, the
    // window closes, the run time ends, --shot has written its picture or the
    // script is done; then tears the surface down (onAppWillTerminate). The
    // caller then stops the core.
    void Run();

    // Steps to play once the surface is up (--script), parsed before the start.
    void SetScript(std::vector<SScriptStep> steps);
    // kExitOk, or kExitCheckFailed when an expect step failed, a picture
    // could not be written or the run time ran out before the script's end.
    int ExitCode() const { return exit_code_; }

    // What the callbacks and UI messages reach (IViewController).
    void ScheduleForcedOrientation() override;
    bool ShowKeyboard(bool show, int32_t type, const char* text) override;
    // The folder chosen is granted as --grant grants it.
    void AddFolder() override;
    // SDL's clipboard.
    std::string ClipboardText() const override;
    void ClearScreenGL() override;

    void BoostFPS();
    void OnAppVisible(bool visible);

private:
    CWindowHost(SPlatformState& state, std::unique_ptr<ISurface> surface, bool windowed);

    void SetupGL();
    void TearDownGL();
    void RestartGL();
    void SetUIVisible(bool visible);
    void ApplyOrientation(int32_t orientation);
    void ChangeOrientation(int32_t orientation);
    void ApplyForcedOrientation();
    void ReadSides();
    void DrawFrame(bool forced);
    void HandleSdlEvents(int64_t now);
    // The window's close: the loop stops, and the log says so once.
    void StopOnClose();
    void HandleKey(EHostKey key);
    void TakePickedFolder();
    void SetWakeLock(bool keep_awake);
    int Timeout(int64_t now) const;
    void ResizeHeadless(int32_t width, int32_t height);

    // The script and the pictures: frames the loop must run now, the next
    // step, and the picture check after a frame (before it is presented).
    bool WantsFrames() const {
        return frames_left_ > 0 || picture_.has_value() || core_steps_.Busy() || !awaited_.empty();
    }
    void AdvanceScript(int64_t now);
    bool RunStep(const SScriptStep& step, int64_t now);
    // Whether the frame starting now is to be seen: it may become a picture.
    bool PictureDue(int64_t now) const;
    void TakePicture(int64_t now, bool seen);
    void FailCheck(const std::string& line);
    // The frames step's frame costs to the log, once it has ended.
    void LogStepFrameCosts();
    // A --script step still to run or waiting for its frames or picture.
    bool ScriptRunning() const;

    // A picture to take once the frame is steady (or after a frame count).
    struct SPictureWait {
        SScriptStep step;   // kShot or kExpect
        bool after_frames;  // --frames: after the count, steady or not
        int64_t since_ms;   // when the wait began
        bool stop_after;    // --shot: the program stops once it is written
        // A steady frame came, unseen: the next frame is drawn to be seen.
        bool next_seen = false;
    };

    SPlatformState& state_;
    std::unique_ptr<ISurface> surface_;
    const bool windowed_;
    CUniqueFd queue_wake_;  // eventfd the UI queue's posts write

    CFramePacer pacer_;
    std::unique_ptr<IInputSink> sink_;
    CPointerTouch touch_;
    CWheelPan wheel_;
    SViewGeometry geometry_;

    bool can_be_visible_ = false;
    bool stop_ = false;
    bool forced_orientation_pending_ = false;
    int64_t last_frame_ms_ = 0;
    int64_t resize_due_ms_ = -1;  // a resize settles then; -1 none
    int64_t end_ms_ = -1;         // --run-ms; -1 none
    int32_t min_side_px_ = 0;
    int32_t max_side_px_ = 0;
    int32_t orientation_ = 0;

    std::unique_ptr<CKeyboardTextModel> keyboard_;  // while the keyboard is shown
    CFolderPicker picker_;

    std::vector<SScriptStep> script_;
    size_t next_step_ = 0;
    bool scripted_ = false;
    int32_t frames_left_ = 0;              // frames a step or --frames waits for
    std::optional<SPictureWait> picture_;  // a shot or expect waiting for its frame
    // Commands, grants, backups, restores and imports; the script waits for
    // a backup or restore while frames go on.
    CCoreSteps core_steps_;
    // A size step waits for the surface to take the size (a window settles
    // first); -1 none.
    int64_t size_wait_until_ms_ = -1;
    // The end of a frames step's least time (a tap's hold); -1 for none.
    int64_t frames_until_ms_ = -1;
    // An await step's text until a line of the log held it (a line after
    // the one the last await took); frames go on.
    std::string awaited_;
    uint64_t awaited_line_ = 0;
    int32_t size_wanted_width_ = 0, size_wanted_height_ = 0;
    uint32_t resizes_applied_ = 0, resizes_seen_by_step_ = 0;
    int exit_code_ = 0;

    // What the frames cost (APP_Frame and the present), for the log's last
    // line, and when the last touch came (-1: its frame was shown).
    int64_t frame_count_ = 0;
    bool first_frame_logged_ = false;
    bool first_steady_logged_ = false;
    int64_t frame_us_total_ = 0;
    int64_t frame_us_most_ = 0;
    int64_t input_at_ms_ = -1;
    // The drawn frames of the running frames step, each one's cost in
    // microseconds, logged when the step ends (bench/ reads them); the
    // step's script line, 0 for none.
    std::vector<int32_t> step_frame_us_;
    int32_t step_frames_line_ = 0;
};

}  // namespace ovix::mp::host
