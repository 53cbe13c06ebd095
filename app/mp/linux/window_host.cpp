#include "linux/window_host.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "linux/core_bridge.h"
#include "linux/desktop_services.h"
#include "linux/mpris.h"
#include "linux/object_tree_dump.h"
#include "linux/orientation.h"
#include "linux/platform_actions.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/run_end.h"
#include "linux/surface_shot.h"
#include "linux/ui_queue.h"
#include "ovixgfx/headless_context.h"
#include "player/ports/app_entry.h"
#include "util/key_codes.h"

namespace ovix::mp::host {
namespace {

constexpr int32_t kTouchPointer = 0;
constexpr float kTouchPressure = 1.0f;
// A resize counts once the window has kept its size this long.
constexpr int64_t kResizeSettleMs = 200;
// How often the loop wakes to collect ended xdg-open children at the latest.
constexpr int kReapIntervalMs = 1000;
constexpr size_t kModeSettingSize = 32;
// Script frames and the frames a picture waits through run at 60 a second,
// whatever the core asks for, so that "frames 60" lasts about a second.
constexpr int64_t kScriptFrameMs = 16;
// A tap holds the touch down for at least this many frames and at least
// 80 ms, as a finger does: rows take a press of 49 ms or less for an
// accidental touch. Two frames let the press be seen before the release; a
// longer count made a tap a long press wherever frames were slow (a loaded
// machine drawing 100 ms frames held five for half a second).
constexpr int32_t kTapFrames = 2;
constexpr int32_t kTapLeastMs = 80;
// A picture waits this long for a steady frame, then is taken as it is (a
// playing track's displays may never rest).
constexpr int64_t kSteadyWaitMs = 10000;
// A size step waits this long for the window to take its new size.
constexpr int64_t kSizeWaitMs = 5000;

// The key code command 40 carries for a list key; 0 for the others.
int32_t ListKeyCode(EHostKey key) {
    switch (key) {
        case EHostKey::kLeft:
            return keys::kLeft;
        case EHostKey::kRight:
            return keys::kRight;
        case EHostKey::kUp:
            return keys::kUp;
        case EHostKey::kDown:
            return keys::kDown;
        case EHostKey::kPageUp:
            return keys::kPageUp;
        case EHostKey::kPageDown:
            return keys::kPageDown;
        case EHostKey::kBackspace:
        case EHostKey::kReturn:
            break;
        case EHostKey::kEscape:
            // The window's Escape: the window in front closes, else back.
            return kKeyCodeEscape;
    }
    return 0;
}

// The host key of an SDL key, false for keys the host does not take.
bool HostKeyOf(SDL_Keycode code, EHostKey& key) {
    switch (code) {
        case SDLK_LEFT:
            key = EHostKey::kLeft;
            return true;
        case SDLK_RIGHT:
            key = EHostKey::kRight;
            return true;
        case SDLK_UP:
            key = EHostKey::kUp;
            return true;
        case SDLK_DOWN:
            key = EHostKey::kDown;
            return true;
        case SDLK_PAGEUP:
            key = EHostKey::kPageUp;
            return true;
        case SDLK_PAGEDOWN:
            key = EHostKey::kPageDown;
            return true;
        case SDLK_BACKSPACE:
            key = EHostKey::kBackspace;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            key = EHostKey::kReturn;
            return true;
        default:
            return false;
    }
}

const char* StepName(EScriptOp op) {
    switch (op) {
        case EScriptOp::kFrames:
            return "frames";
        case EScriptOp::kTap:
            return "tap";
        case EScriptOp::kDown:
            return "down";
        case EScriptOp::kMove:
            return "move";
        case EScriptOp::kUp:
            return "up";
        case EScriptOp::kWheel:
            return "wheel";
        case EScriptOp::kKey:
            return "key";
        case EScriptOp::kText:
            return "text";
        case EScriptOp::kSize:
            return "size";
        case EScriptOp::kGrant:
            return "grant";
        case EScriptOp::kWithdraw:
            return "withdraw";
        case EScriptOp::kShot:
            return "shot";
        case EScriptOp::kExpect:
            return "expect";
        case EScriptOp::kDump:
            return "dump";
        case EScriptOp::kCommand:
            return "cmd";
        case EScriptOp::kBackup:
            return "backup";
        case EScriptOp::kRestore:
            return "restore";
        case EScriptOp::kImport:
            return "import";
        case EScriptOp::kSystemVolume:
            return "sysvol";
        case EScriptOp::kRoute:
            return "route";
        case EScriptOp::kInterrupt:
            return "interrupt";
        case EScriptOp::kNetwork:
            return "net";
        case EScriptOp::kPower:
            return "power";
        case EScriptOp::kFtpShare:
            return "ftpshare";
        case EScriptOp::kUiMessage:
            return "uimsg";
        case EScriptOp::kOpenUrl:
            return "open";
        case EScriptOp::kDialog:
            return "dialog";
        case EScriptOp::kAwait:
            return "await";
    }
    return "?";
}

// The pointer's calls into the core; downs, ups and the pan's ends are logged,
// moves are too many to.
class CCoreInputSink final : public IInputSink {
public:
    explicit CCoreInputSink(CHostLog& log) : log_(log) {}
    void TouchDown(float x, float y) override {
        log_.Line("touch down %.0f %.0f", x, y);
        APP_TouchDown(kTouchPointer, kTouchPressure, x, y);
    }
    void TouchMove(float x, float y) override {
        APP_TouchMove(kTouchPointer, kTouchPressure, x, y);
    }
    void TouchUp(float x, float y) override {
        log_.Line("touch up %.0f %.0f", x, y);
        APP_TouchUp(kTouchPointer, kTouchPressure, x, y);
    }
    void Scroll(int32_t phase, int32_t delta) override {
        if (phase != kScrollChanged) log_.Line("scroll phase %d", phase);
        APP_Scroll(phase, delta);
    }

private:
    CHostLog& log_;
};

// SDL's video subsystem for the window's life.
class CSdlVideo {
public:
    CSdlVideo() = default;
    ~CSdlVideo() {
        if (up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    CSdlVideo(const CSdlVideo&) = delete;
    CSdlVideo& operator=(const CSdlVideo&) = delete;
    bool Start() {
        up_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        return up_;
    }

private:
    bool up_ = false;
};

class CSdlWindowSurface final : public ISurface {
public:
    ~CSdlWindowSurface() override {
        if (context_ != nullptr) {
            SDL_GL_MakeCurrent(window_, nullptr);
            SDL_GL_DeleteContext(context_);
        }
        if (window_ != nullptr) SDL_DestroyWindow(window_);
    }

    bool Open(int32_t width, int32_t height, std::string& error) {
        // The host reads SIGINT and SIGTERM from its signalfd; SDL must not
        // turn them into quit events of its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Mesa's GLX makes no OpenGL ES 1 contexts; EGL on X11 does.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            error = "no X display (DISPLAY is not set); try --headless";
            return false;
        }
        if (!video_.Start()) {
            error = std::string("cannot open the X display \"") + display + "\" (" +
                    SDL_GetError() + "); try --headless";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ =
            SDL_CreateWindow("KestrovPX", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                             height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
        if (window_ == nullptr) {
            error = std::string("no OpenGL ES 1.1 config on the X display (") + SDL_GetError() +
                    "); try --headless";
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        const char* version =
            context_ != nullptr ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : nullptr;
        if (version == nullptr || std::strstr(version, "OpenGL ES-CM 1.") == nullptr) {
            error = std::string("no OpenGL ES 1.1 config on the X display (") +
                    (context_ == nullptr ? SDL_GetError() : version) + "); try --headless";
            return false;
        }
        // Presents wait for nothing: the loop paces itself.
        SDL_GL_SetSwapInterval(0);
        // Text input runs only while the core shows its keyboard.
        SDL_StopTextInput();
        // A frame in which the core draws nothing presents the last picture
        // again, and a screenshot reads it: the swap keeps the back buffer
        // where the configuration allows (else each drawn frame is whole anyway).
        const EGLDisplay egl_display = eglGetCurrentDisplay();
        const EGLSurface egl_surface = eglGetCurrentSurface(EGL_DRAW);
        if (egl_display != EGL_NO_DISPLAY && egl_surface != EGL_NO_SURFACE)
            eglSurfaceAttrib(egl_display, egl_surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            x_display_ = info.info.x11.display;
            x_window_ = static_cast<uint64_t>(info.info.x11.window);
        }
        return true;
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void Present() override { SDL_GL_SwapWindow(window_); }
    void DrawableSize(int32_t& width, int32_t& height) override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        width = w;
        height = h;
    }
    int EventFd() override { return x_display_ != nullptr ? ConnectionNumber(x_display_) : -1; }
    uint64_t WindowId() override { return x_window_; }
    bool EventsPending() override { return x_display_ != nullptr && XPending(x_display_) > 0; }
    bool Resize(int32_t width, int32_t height) override {
        SDL_SetWindowSize(window_, width, height);
        return true;
    }
    bool ShowInFront() override {
        SDL_ShowWindow(window_);
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
        return true;
    }

private:
    CSdlVideo video_;  // first in, last out
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    Display* x_display_ = nullptr;
    uint64_t x_window_ = 0;
};

class CPbufferSurface final : public ISurface {
public:
    ~CPbufferSurface() override {
        if (open_) gfx::headless::DestroyContext();
    }
    bool Open(int32_t width, int32_t height, std::string& error) {
        std::string why;
        open_ = gfx::headless::MakeCurrentContext(width, height, 0, &why);
        if (!open_) error = "no headless OpenGL ES 1.1 surface: " + why;
        width_ = width;
        height_ = height;
        return open_;
    }
    bool MakeCurrent() override {
        return gfx::headless::MakeCurrentContext(width_, height_, 0, nullptr);
    }
    // A pbuffer keeps its size; a new one replaces it (the caller has torn
    // the core's interface down first, and sets it up again after).
    bool Replace(int32_t width, int32_t height, std::string& error) override {
        gfx::headless::DestroyContext();
        open_ = false;
        return Open(width, height, error);
    }
    void Present() override { glFlush(); }
    void DrawableSize(int32_t& width, int32_t& height) override {
        width = width_;
        height = height_;
    }

private:
    bool open_ = false;
    int32_t width_ = 0, height_ = 0;
};

void Drain(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

}  // namespace

std::unique_ptr<CWindowHost> CWindowHost::Open(SPlatformState& state, std::string& error) {
    const SHostOptions& options = state.options;
    std::unique_ptr<ISurface> surface;
    if (options.headless) {
        auto pbuffer = std::make_unique<CPbufferSurface>();
        if (!pbuffer->Open(options.surface_width, options.surface_height, error)) return nullptr;
        surface = std::move(pbuffer);
    } else {
        auto window = std::make_unique<CSdlWindowSurface>();
        if (!window->Open(options.surface_width, options.surface_height, error)) return nullptr;
        surface = std::move(window);
    }
    std::unique_ptr<CWindowHost> host(
        new CWindowHost(state, std::move(surface), !options.headless));
    if (!host->queue_wake_.Valid()) {
        error = std::string("cannot make the UI queue's descriptor: ") + std::strerror(errno);
        return nullptr;
    }
    return host;
}

CWindowHost::CWindowHost(SPlatformState& state, std::unique_ptr<ISurface> surface, bool windowed)
    : state_(state),
      surface_(std::move(surface)),
      windowed_(windowed),
      queue_wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      sink_(std::make_unique<CCoreInputSink>(state.log)),
      touch_(*sink_),
      wheel_(*sink_),
      core_steps_(state) {
    state_.log.Line("%s open: %dx%d, OpenGL ES 1.1, no depth",
                    windowed_ ? "window \"KestrovPX\"" : "headless pbuffer",
                    state_.options.surface_width, state_.options.surface_height);
    // The window by its X id, for tools that drive it (xdotool, import).
    if (surface_->WindowId() != 0)
        state_.log.Line("X window 0x%llx", static_cast<unsigned long long>(surface_->WindowId()));
    // SDL keeps the screen awake by default; the player asks for it only
    // while it wants it (UI_WAKE_LOCK).
    if (windowed_) SDL_EnableScreenSaver();
    const int wake = queue_wake_.Get();
    state_.ui_events.on_posted = [wake] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    };
    state_.ui_events.on_wake_lock = [this](bool keep_awake) { SetWakeLock(keep_awake); };
    state_.ui_events.on_now_playing = [] { MM_UpdateNowPlayingInfoCenter(); };
    if (state_.options.run_ms) end_ms_ = MonotonicMs() + *state_.options.run_ms;
}

CWindowHost::~CWindowHost() {
    // Run dropped it already unless it never ran; its hide hook reaches this
    // object, so it goes while the object is whole.
    if (keyboard_ != nullptr) ShowKeyboard(false, 0, nullptr);
    state_.ui_events.on_posted = nullptr;
    state_.ui_events.on_wake_lock = nullptr;
    state_.ui_events.on_now_playing = nullptr;
    if (state_.view_controller == this) state_.view_controller = nullptr;
}

std::string CWindowHost::ClipboardText() const {
    if (!windowed_ || SDL_HasClipboardText() != SDL_TRUE) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
}

void CWindowHost::SetWakeLock(bool keep_awake) {
    state_.log.Line("screen saver %s", keep_awake ? "disabled" : "enabled");
    if (!windowed_) return;
    if (keep_awake) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void CWindowHost::ReadSides() {
    int32_t width = 0, height = 0;
    surface_->DrawableSize(width, height);
    min_side_px_ = std::min(width, height);
    max_side_px_ = std::max(width, height);
}

void CWindowHost::SetupGL() {
    surface_->MakeCurrent();
    // A desktop window: scale 1, no status bar, no insets.
    ReadSides();
    int32_t width = 0, height = 0;
    surface_->DrawableSize(width, height);
    const int32_t orientation = OrientationOfSize(width, height);
    state_.view_controller = this;
    ApplyOrientation(orientation);
    if (state_.surface_shown.load() != 1) {
        state_.surface_shown.store(1);
        state_.log.Line("APP_SetSurfaceState(0, 0, 1)");
        const int32_t answer = APP_SetSurfaceState(0, 0, 1);
        state_.log.Line("APP_SetSurfaceState answered %d", answer);
        if (answer != 0) state_.surface_shown_at = MonotonicMs();
    }
    // The forced mode as the settings have it now.
    char mode[kModeSettingSize] = {};
    if (APP_GetSetting("ForceDisplayMode", mode, sizeof mode))
        state_.forced_display_mode = std::atoi(mode);
    ApplyForcedOrientation();
}

void CWindowHost::TearDownGL() {
    surface_->MakeCurrent();
    if (state_.surface_shown.load() == 1) {
        state_.log.Line("APP_SetSurfaceState(1, 0, 0)");
        if (APP_SetSurfaceState(1, 0, 0) != 0) state_.surface_shown.store(0);
    }
}

void CWindowHost::RestartGL() {
    if (!can_be_visible_) return;
    state_.log.Line("surface rebuilt");
    ClearScreenGL();
    TearDownGL();
    SetupGL();
}

void CWindowHost::ClearScreenGL() {
    surface_->MakeCurrent();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    surface_->Present();
    BoostFPS();
}

void CWindowHost::BoostFPS() { pacer_.Boost(state_.surface_shown.load() == 1); }

void CWindowHost::ApplyOrientation(int32_t orientation) {
    if (!FlipsWithinFamily(orientation_, orientation)) ClearScreenGL();
    orientation_ = orientation;
    const SViewSize view = ViewSizeFor(orientation, min_side_px_, max_side_px_);
    geometry_.height_px = view.height_px;
    state_.log.Line("orientation %d: APP_SetViewSize(%d, %d, %d, %d, 0, 0)", orientation,
                    min_side_px_, max_side_px_, view.width_px, view.height_px);
    APP_SetViewSize(min_side_px_, max_side_px_, view.width_px, view.height_px, 0, 0);
}

void CWindowHost::ChangeOrientation(int32_t orientation) {
    if (ReadBoolSetting("FullScreen") || FlipsWithinFamily(orientation_, orientation)) {
        ApplyOrientation(orientation);
    } else {
        RestartGL();
    }
}

void CWindowHost::ScheduleForcedOrientation() { forced_orientation_pending_ = true; }

void CWindowHost::ApplyForcedOrientation() {
    forced_orientation_pending_ = false;
    int32_t width = 0, height = 0;
    surface_->DrawableSize(width, height);
    const SWindowSize wanted = WindowSizeForMode(state_.forced_display_mode, width, height);
    if (wanted.width == width && wanted.height == height) return;
    state_.log.Line("forced display mode %d: window %dx%d", state_.forced_display_mode,
                    wanted.width, wanted.height);
    if (!surface_->Resize(wanted.width, wanted.height))
        state_.log.Line("the headless surface keeps its size");
}

void CWindowHost::SetUIVisible(bool visible) {
    surface_->MakeCurrent();
    const bool shown = state_.surface_shown.load() == 1;
    if (visible != shown) {
        state_.surface_shown.store(visible ? 1 : 0);
        state_.log.Line("APP_SetSurfaceState(0, %d, %d)", visible ? 0 : 1, visible ? 1 : 0);
        if (APP_SetSurfaceState(0, visible ? 0 : 1, visible ? 1 : 0) != 0)
            state_.surface_shown_at = visible ? MonotonicMs() : 0;
    }
    if (visible) {
        int32_t width = 0, height = 0;
        surface_->DrawableSize(width, height);
        const int32_t now = OrientationOfSize(width, height);
        if (now != orientation_) {
            ReadSides();
            ChangeOrientation(now);
        }
        BoostFPS();
    }
}

void CWindowHost::OnAppVisible(bool visible) {
    state_.log.Line("onAppVisible: %s", visible ? "YES" : "NO");
    can_be_visible_ = visible;
    if (visible) {
        SetUIVisible(true);
    } else {
        SetUIVisible(false);
        if (surface_->MakeCurrent()) glFinish();
    }
}

void CWindowHost::DrawFrame(bool forced) {
    pacer_.FrameStarting(forced);
    const int64_t started = MonotonicMs();
    const auto took_from = std::chrono::steady_clock::now();
    // Without a window nobody sees a frame but the pictures the script or
    // --shot take: the others run unseen, updated and walked whole but
    // drawing next to nothing.
    const bool seen = windowed_ || PictureDue(started);
    const bool drew = seen ? APP_Frame() : APP_FrameUnseen();
    if (frames_left_ > 0) --frames_left_;
    // The picture is read before the present, while the drawn buffer is
    // certainly the one read.
    if (drew && picture_) TakePicture(started, seen);
    if (drew) surface_->Present();
    const int64_t took_us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - took_from)
                                .count();
    ++frame_count_;
    if (drew && step_frames_line_ > 0) step_frame_us_.push_back(static_cast<int32_t>(took_us));
    frame_us_total_ += took_us;
    frame_us_most_ = std::max(frame_us_most_, took_us);
    // The first frame shown after a press or a release: what a click costs
    // until the screen can answer it.
    if (drew && input_at_ms_ >= 0) {
        state_.log.Line("frame shown %lld ms after the touch",
                        static_cast<long long>(MonotonicMs() - input_at_ms_));
        input_at_ms_ = -1;
    }
    // What a start is waited on for: the first frame the core drew, and the
    // first one showing the picture the start settles on (bench/ reads both).
    if (drew && !first_frame_logged_) {
        first_frame_logged_ = true;
        state_.log.Line("first frame drawn%s", seen ? "" : " (unseen)");
    }
    if (drew && !first_steady_logged_ && APP_IsSteady()) {
        first_steady_logged_ = true;
        state_.log.Line("first steady frame: frame %lld", static_cast<long long>(frame_count_));
    }
    const int32_t interval = APP_GetFrameInterval(nullptr, nullptr);
    pacer_.FrameDone(WantedFrameRate(drew, started, interval, MonotonicMs()));
    last_frame_ms_ = started;
}

bool CWindowHost::ShowKeyboard(bool show, int32_t type, const char* text) {
    if (!show) {
        if (keyboard_ == nullptr) return true;
        // Out of the member first: the model's end asks to hide once more.
        std::unique_ptr<CKeyboardTextModel> gone = std::move(keyboard_);
        gone->CancelAndClose();
        if (windowed_) SDL_StopTextInput();
        state_.log.Line("keyboard hidden");
        gone.reset();
        return true;
    }
    if (keyboard_ == nullptr) {
        keyboard_ = std::make_unique<CKeyboardTextModel>(
            type, text, MM_KeyboardHooks([this] { ShowKeyboard(false, 0, nullptr); }));
        state_.log.Line("keyboard shown: type %d", type);
    }
    if (windowed_) SDL_StartTextInput();
    return true;
}

void CWindowHost::AddFolder() {
    switch (picker_.Start()) {
        case CFolderPicker::EStartResult::kStarted:
            state_.log.Line("folder picker open");
            break;
        case CFolderPicker::EStartResult::kBusy:
            state_.log.Line("folder picker open already");
            break;
        case CFolderPicker::EStartResult::kNotInstalled:
            state_.log.Line(
                "no folder picker: zenity is not installed (grant folders with --grant)");
            break;
        case CFolderPicker::EStartResult::kFailed:
            state_.log.Line("no folder picker: zenity could not be started");
            break;
    }
}

void CWindowHost::TakePickedFolder() {
    const std::optional<std::string> folder = picker_.Read();
    if (!folder) return;
    if (folder->empty()) {
        state_.log.Line("folder picker closed: no folder chosen");
        return;
    }
    if (state_.grants) state_.grants->Grant(*folder, true);
}

void CWindowHost::HandleKey(EHostKey key) {
    // While the keyboard shows, the keys edit its text; list keys do nothing.
    if (keyboard_ != nullptr) {
        if (key == EHostKey::kBackspace) keyboard_->OnBackspace();
        if (key == EHostKey::kReturn) keyboard_->OnReturn();
        return;
    }
    const int32_t code = ListKeyCode(key);
    if (code != 0) MM_SendCommand(PCMD_HARDWARE_KEY, kCommandOrdinary, code);
}

void CWindowHost::SetScript(std::vector<SScriptStep> steps) {
    script_.clear();
    for (SScriptStep& step : steps) {
        // Frames the core asks for sooner (an animation's 10 ms) come sooner:
        // a frames step lasts its frames at 60 a second all the same, as it
        // does without a surface, so that a wait means the same time at any
        // frame pace.
        if (step.op == EScriptOp::kFrames && step.least_ms == 0)
            step.least_ms = static_cast<int32_t>(std::min<int64_t>(
                int64_t{step.count} * kScriptFrameMs, std::numeric_limits<int32_t>::max()));
        if (step.op != EScriptOp::kTap) {
            script_.push_back(std::move(step));
            continue;
        }
        // A tap is a press held for a few frames and at least 80 ms, however
        // fast or slow they run.
        SScriptStep down = step, hold = step, up = step;
        down.op = EScriptOp::kDown;
        hold.op = EScriptOp::kFrames;
        hold.count = kTapFrames;
        hold.least_ms = kTapLeastMs;
        up.op = EScriptOp::kUp;
        script_.insert(script_.end(), {down, hold, up});
    }
    next_step_ = 0;
    scripted_ = true;
}

bool CWindowHost::ScriptRunning() const {
    return scripted_ && (next_step_ < script_.size() || frames_left_ > 0 || picture_.has_value() ||
                         frames_until_ms_ >= 0 || size_wait_until_ms_ >= 0 || !awaited_.empty());
}

void CWindowHost::FailCheck(const std::string& line) {
    state_.log.Line("%s", line.c_str());
    std::fprintf(stderr, "kestrovpx: %s\n", line.c_str());
    exit_code_ = kExitCheckFailed;
    stop_ = true;
}

void CWindowHost::LogStepFrameCosts() {
    if (step_frames_line_ <= 0) return;
    // A log line holds at most 1 KiB: the costs go out a hundred a line.
    constexpr size_t kCostsPerLine = 100;
    const size_t count = step_frame_us_.size();
    state_.log.Line("script line %d: %zu frames drawn", step_frames_line_, count);
    for (size_t from = 0; from < count; from += kCostsPerLine) {
        std::string costs;
        char one[16];
        for (size_t i = from; i < std::min(count, from + kCostsPerLine); ++i) {
            std::snprintf(one, sizeof one, " %.2f",
                          static_cast<double>(step_frame_us_[i]) / 1000.0);
            costs += one;
        }
        state_.log.Line("script line %d: frame costs (ms):%s", step_frames_line_, costs.c_str());
    }
    step_frames_line_ = 0;
    step_frame_us_.clear();
}

bool CWindowHost::PictureDue(int64_t now) const {
    if (!picture_ || picture_->step.op == EScriptOp::kDump) return false;
    if (picture_->after_frames) return frames_left_ <= 1;
    return picture_->next_seen || now - picture_->since_ms >= kSteadyWaitMs;
}

void CWindowHost::TakePicture(int64_t now, bool seen) {
    if (picture_->after_frames) {
        if (frames_left_ > 0) return;
    } else if (!APP_IsSteady()) {
        picture_->next_seen = false;
        if (now - picture_->since_ms < kSteadyWaitMs) return;
        state_.log.Line("no steady frame in %lld ms: the picture is taken as it is",
                        static_cast<long long>(kSteadyWaitMs));
    }
    // Steady after an unseen frame: the next one, drawn to be seen, is the
    // picture (when it is still steady).
    if (!seen && picture_->step.op != EScriptOp::kDump) {
        picture_->next_seen = true;
        return;
    }
    const SPictureWait wait = *picture_;
    picture_.reset();
    const std::string at =
        wait.step.line > 0 ? "script line " + std::to_string(wait.step.line) + ": " : std::string();
    if (wait.step.op == EScriptOp::kDump) {
        std::string error;
        int32_t count = 0;
        if (!WriteObjectTree(wait.step.text, geometry_, count, error)) {
            FailCheck(at + error);
            return;
        }
        state_.log.Line("%sobject tree of %d objects written to %s", at.c_str(), count,
                        wait.step.text.c_str());
        return;
    }
    int32_t width = 0, height = 0;
    surface_->DrawableSize(width, height);
    const gfx::headless::Pixels pixels = ReadSurfacePixels(width, height);
    const SScriptStep& step = wait.step;
    const std::string where =
        step.line > 0 ? "script line " + std::to_string(step.line) + ": " : std::string();
    if (step.op == EScriptOp::kShot) {
        std::string error;
        if (!WriteShot(step.text, pixels, error)) {
            FailCheck(where + error);
            return;
        }
        state_.log.Line("%spicture of %dx%d written to %s", where.c_str(), width, height,
                        step.text.c_str());
        if (wait.stop_after) {
            state_.log.Line("picture taken: stopping");
            stop_ = true;
        }
        return;
    }
    char wanted[8], found[8];
    std::snprintf(wanted, sizeof wanted, "%06X", step.rgb);
    uint32_t rgb = 0;
    if (!PixelAt(pixels, step.x, step.y, rgb)) {
        FailCheck(where + "expect " + std::to_string(step.x) + " " + std::to_string(step.y) +
                  ": outside the " + std::to_string(width) + "x" + std::to_string(height) +
                  " surface");
        return;
    }
    std::snprintf(found, sizeof found, "%06X", rgb);
    const std::string text = where + "expect " + std::to_string(step.x) + " " +
                             std::to_string(step.y) + " " + wanted + " within " +
                             std::to_string(step.tolerance) + ": found " + found;
    if (!ColourWithin(rgb, step.rgb, step.tolerance)) {
        FailCheck(text);
        return;
    }
    state_.log.Line("%s", text.c_str());
}

void CWindowHost::ResizeHeadless(int32_t width, int32_t height) {
    state_.log.Line("surface resized to %dx%d", width, height);
    state_.log.Line("surface rebuilt");
    TearDownGL();
    std::string error;
    if (!surface_->Replace(width, height, error)) {
        FailCheck("no surface of " + std::to_string(width) + "x" + std::to_string(height) + ": " +
                  error);
        return;
    }
    ReadSides();
    SetupGL();
    ++resizes_applied_;
}

bool CWindowHost::RunStep(const SScriptStep& step, int64_t now) {
    const char* name = StepName(step.op);
    switch (step.op) {
        case EScriptOp::kFrames:
            state_.log.Line("script line %d: frames %d", step.line, step.count);
            step_frames_line_ = step.line;
            step_frame_us_.clear();
            frames_left_ = step.count;
            frames_until_ms_ = step.least_ms > 0 ? now + step.least_ms : -1;
            break;
        case EScriptOp::kTap:  // expanded by SetScript
        case EScriptOp::kDown:
        case EScriptOp::kMove:
        case EScriptOp::kUp: {
            state_.log.Line("script line %d: %s %d %d", step.line, name, step.x, step.y);
            const float x = static_cast<float>(step.x), y = static_cast<float>(step.y);
            if (step.op == EScriptOp::kMove) {
                touch_.Motion(geometry_, x, y);
            } else if (step.op == EScriptOp::kUp) {
                input_at_ms_ = now;
                touch_.ButtonUp(geometry_, x, y);
            } else {
                input_at_ms_ = now;
                touch_.ButtonDown(geometry_, x, y);
            }
            break;
        }
        case EScriptOp::kWheel:
            state_.log.Line("script line %d: wheel %d", step.line, step.count);
            // One notch at a time, as a wheel turns; the script counts towards
            // later rows, the pan takes SDL's sense.
            for (int32_t i = 0; i < std::abs(step.count); ++i)
                wheel_.Wheel(step.count > 0 ? -1 : 1, now);
            break;
        case EScriptOp::kKey:
            state_.log.Line("script line %d: key", step.line);
            HandleKey(step.key);
            break;
        case EScriptOp::kText:
            // Typed text stays out of the log but for its length.
            state_.log.Line("script line %d: text of %zu bytes", step.line, step.text.size());
            if (keyboard_ != nullptr) {
                keyboard_->OnTextInput(step.text.c_str());
            } else {
                state_.log.Line("script line %d: no keyboard shown: the text goes nowhere",
                                step.line);
            }
            break;
        case EScriptOp::kSize: {
            state_.log.Line("script line %d: size %dx%d", step.line, step.width, step.height);
            int32_t width = 0, height = 0;
            surface_->DrawableSize(width, height);
            if (width == step.width && height == step.height) break;
            if (!windowed_) {
                ResizeHeadless(step.width, step.height);
                break;
            }
            size_wanted_width_ = step.width;
            size_wanted_height_ = step.height;
            resizes_seen_by_step_ = resizes_applied_;
            size_wait_until_ms_ = now + kSizeWaitMs;
            surface_->Resize(step.width, step.height);
            break;
        }
        case EScriptOp::kGrant:
        case EScriptOp::kWithdraw:
        case EScriptOp::kBackup:
        case EScriptOp::kRestore:
        case EScriptOp::kImport:
        case EScriptOp::kSystemVolume:
        case EScriptOp::kRoute:
        case EScriptOp::kInterrupt:
        case EScriptOp::kNetwork:
        case EScriptOp::kPower:
        case EScriptOp::kFtpShare:
        case EScriptOp::kUiMessage:
        case EScriptOp::kOpenUrl:
            core_steps_.Run(step);
            break;
        case EScriptOp::kShot:
        case EScriptOp::kExpect:
        case EScriptOp::kDump:
            state_.log.Line("script line %d: %s", step.line, name);
            // "now": at the next frame, as --frames takes its picture.
            picture_ = SPictureWait{step, step.now, now, false};
            break;
        case EScriptOp::kCommand:
            input_at_ms_ = now;
            core_steps_.Run(step);
            break;
        case EScriptOp::kDialog:
            state_.log.Line("script line %d: dialog %s", step.line, step.text.c_str());
            input_at_ms_ = now;
            if (!APP_OpenDialog(step.text.c_str()))
                state_.log.Line("dialog %s: no dialog", step.text.c_str());
            break;
        case EScriptOp::kAwait:
            // The text itself stays out of the log: its own line would hold it.
            state_.log.Line("script line %d: await", step.line);
            awaited_ = step.text;
            break;
    }
    return !stop_;
}

void CWindowHost::AdvanceScript(int64_t now) {
    while (scripted_ && !stop_) {
        // The running step's wait.
        if (frames_left_ > 0 || picture_) return;
        if (!awaited_.empty()) {
            if (!state_.log.Seen(awaited_, awaited_line_, awaited_line_)) return;
            awaited_.clear();
        }
        if (frames_until_ms_ >= 0) {
            if (now < frames_until_ms_) return;
            frames_until_ms_ = -1;
        }
        if (size_wait_until_ms_ >= 0) {
            int32_t width = 0, height = 0;
            surface_->DrawableSize(width, height);
            const bool settled = width == size_wanted_width_ && height == size_wanted_height_ &&
                                 resize_due_ms_ < 0 && resizes_applied_ != resizes_seen_by_step_;
            if (!settled && now < size_wait_until_ms_) return;
            size_wait_until_ms_ = -1;
            if (!settled) {
                FailCheck("script line " + std::to_string(script_[next_step_ - 1].line) +
                          ": the window did not take the size " +
                          std::to_string(size_wanted_width_) + "x" +
                          std::to_string(size_wanted_height_) + " (it is " + std::to_string(width) +
                          "x" + std::to_string(height) + ")");
                return;
            }
        }
        if (!core_steps_.Finish()) return;
        LogStepFrameCosts();
        if (next_step_ >= script_.size()) {
            state_.log.Line("script done: stopping");
            stop_ = true;
            return;
        }
        const SScriptStep step = script_[next_step_++];
        if (!RunStep(step, now)) return;
    }
}

void CWindowHost::StopOnClose() {
    if (stop_) return;
    state_.log.Line("window closed: stopping");
    stop_ = true;
}

void CWindowHost::HandleSdlEvents(int64_t now) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            // A window manager's close comes as the window's close event
            // and, the window being the last one, a quit event after it:
            // one stop, told once.
            case SDL_QUIT:
                StopOnClose();
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        StopOnClose();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        if (can_be_visible_) OnAppVisible(false);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        if (!can_be_visible_) OnAppVisible(true);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        resize_due_ms_ = now + kResizeSettleMs;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        // What the window showed is gone: the core draws
                        // its next frame even while its drawing pauses.
                        if (state_.surface_shown.load() == 1) APP_SurfaceExposed();
                        BoostFPS();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        // SDL drops a press that comes with the focus: a
                        // driver of the window presses once this is logged.
                        state_.log.Line("window focus gained");
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        touch_.FocusLost();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT ||
                    event.button.which == SDL_TOUCH_MOUSEID)
                    break;
                input_at_ms_ = now;
                const float x = static_cast<float>(event.button.x);
                const float y = static_cast<float>(event.button.y);
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    touch_.ButtonDown(geometry_, x, y);
                } else {
                    touch_.ButtonUp(geometry_, x, y);
                }
                break;
            }
            case SDL_MOUSEMOTION:
                if (event.motion.which != SDL_TOUCH_MOUSEID)
                    touch_.Motion(geometry_, static_cast<float>(event.motion.x),
                                  static_cast<float>(event.motion.y));
                break;
            case SDL_KEYDOWN: {
                EHostKey key = EHostKey::kDown;
                SKeyCommand typed;
                const bool desktop =
                    (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
                if (HostKeyOf(event.key.keysym.sym, key))
                    HandleKey(key);
                else if (keyboard_ == nullptr &&
                         HiddenKeyboardCommand(static_cast<int32_t>(event.key.keysym.sym), desktop,
                                               typed))
                    // With the keyboard shown the text input delivers the
                    // characters instead.
                    MM_SendCommand(typed.command, kCommandOrdinary, typed.code);
                break;
            }
            case SDL_TEXTINPUT:
                if (keyboard_ != nullptr) keyboard_->OnTextInput(event.text.text);
                break;
            case SDL_TEXTEDITING:
                if (keyboard_ != nullptr)
                    keyboard_->OnTextEditing(event.edit.text, event.edit.start, event.edit.length);
                break;
            case SDL_MOUSEWHEEL: {
                int32_t notches = event.wheel.y;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                wheel_.Wheel(notches, now);
                break;
            }
            default:
                break;
        }
    }
}

int CWindowHost::Timeout(int64_t now) const {
    int64_t timeout = kReapIntervalMs;
    auto until = [&](int64_t at) {
        if (at >= 0) timeout = std::min(timeout, std::max<int64_t>(0, at - now));
    };
    if (state_.surface_shown.load() == 1) {
        if (pacer_.ForcedRedrawDue(true)) timeout = 0;
        const int paced = pacer_.TimeoutMs(last_frame_ms_, now);
        if (paced >= 0) timeout = std::min<int64_t>(timeout, paced);
        if (WantsFrames()) until(last_frame_ms_ + kScriptFrameMs);
    }
    until(size_wait_until_ms_);
    // A frames step's least time counts once its frames are done: the frames
    // take longer than their 16 ms each, so the time runs out first, and the
    // frames still to come wake the loop by their own pace (above). Counted
    // earlier, the past deadline kept the loop polling without a wait until
    // the last frame.
    if (frames_left_ == 0) until(frames_until_ms_);
    until(wheel_.DeadlineMs());
    until(resize_due_ms_);
    until(state_.ui_events.NextDrainMs());
    until(end_ms_);
    if (forced_orientation_pending_) timeout = 0;
    return static_cast<int>(timeout);
}

void CWindowHost::Run() {
    // The surface comes up as the window appears.
    can_be_visible_ = true;
    RestartGL();
    if (state_.options.shot) {
        SScriptStep shot;
        shot.op = EScriptOp::kShot;
        shot.text = *state_.options.shot;
        frames_left_ = state_.options.frames.value_or(0);
        picture_ = SPictureWait{shot, state_.options.frames.has_value(), MonotonicMs(), true};
    }
    // The picker's pipe is -1 (ignored by poll) while no picker is open.
    enum { kSignals, kBoost, kQueue, kPicker, kDisplay, kCount };
    pollfd fds[kCount] = {{state_.signals.Get(), POLLIN, 0},
                          {state_.boost_event.Get(), POLLIN, 0},
                          {queue_wake_.Get(), POLLIN, 0},
                          {-1, POLLIN, 0},
                          {surface_->EventFd(), POLLIN, 0}};
    const nfds_t count = fds[kDisplay].fd >= 0 ? kCount : kDisplay;
    // The desktop services' descriptors follow the window's own.
    std::vector<pollfd> polled;
    size_t desktop_first = 0;
    while (!stop_) {
        int64_t now = MonotonicMs();
        if (end_ms_ >= 0 && now >= end_ms_) {
            const long long budget = *state_.options.run_ms;
            if (ScriptRunning()) {
                // What the script still had to do (a dump, an expect) never
                // happened: the run did not do what it was asked.
                const std::string at =
                    next_step_ > 0
                        ? "at script line " + std::to_string(script_[next_step_ - 1].line)
                        : "before the script's first line";
                FailCheck("run time of " + std::to_string(budget) + " ms over " + at +
                          ": the script did not finish");
            } else {
                state_.log.Line("run time of %lld ms over: stopping", budget);
            }
            break;
        }
        wheel_.Tick(now);
        if (resize_due_ms_ >= 0 && now >= resize_due_ms_) {
            resize_due_ms_ = -1;
            int32_t width = 0, height = 0;
            surface_->DrawableSize(width, height);
            state_.log.Line("window resized to %dx%d", width, height);
            ReadSides();
            if (state_.surface_shown.load() == 1)
                ChangeOrientation(OrientationOfSize(width, height));
            ++resizes_applied_;
        }
        if (forced_orientation_pending_) ApplyForcedOrientation();
        state_.ui_events.RunDue(now);
        if (state_.surface_shown.load() == 1) {
            if (pacer_.ForcedRedrawDue(true)) {
                DrawFrame(true);
                pacer_.ForcedRedrawDone();
            } else if (pacer_.TimeoutMs(last_frame_ms_, now) == 0 ||
                       (WantsFrames() && now - last_frame_ms_ >= kScriptFrameMs)) {
                DrawFrame(false);
            }
        }
        AdvanceScript(MonotonicMs());
        if (stop_ || CoreEnding(state_.log) || state_.signal_stop->Taken()) break;
        now = MonotonicMs();
        // Whatever Xlib already read would not wake poll: take it first.
        int timeout = Timeout(now);
        if (surface_->EventsPending()) timeout = 0;
        fds[kPicker].fd = picker_.Fd();
        polled.assign(fds, fds + count);
        if (state_.desktop != nullptr) {
            state_.desktop->AddPollFds(polled, desktop_first);
            timeout = state_.desktop->TimeoutMs(timeout);
        }
        const int ready = ::poll(polled.data(), polled.size(), timeout);
        std::copy(polled.begin(), polled.begin() + static_cast<std::ptrdiff_t>(count), fds);
        if (ready < 0 && errno != EINTR) {
            state_.log.Line("poll failed: %s; stopping", std::strerror(errno));
            break;
        }
        if (ready > 0 && (fds[kSignals].revents & POLLIN) != 0 && state_.signal_stop->Take()) break;
        if (ready > 0 && (fds[kBoost].revents & POLLIN) != 0) {
            Drain(state_.boost_event.Get());
            BoostFPS();
        }
        if (ready > 0 && (fds[kQueue].revents & POLLIN) != 0) Drain(queue_wake_.Get());
        if (ready > 0 && fds[kPicker].fd >= 0 && (fds[kPicker].revents & (POLLIN | POLLHUP)) != 0)
            TakePickedFolder();
        // The play the library's first update asked for goes out from here,
        // outside the core's frame.
        if (state_.play_wanted.exchange(false) && !state_.playing.load()) SendStartPlay();
        if (windowed_) HandleSdlEvents(MonotonicMs());
        // The player showed its hidden interface by itself (a wake alarm):
        // the window it draws into comes back too.
        if (APP_TakeShowRequest())
            state_.log.Line(surface_->ShowInFront()
                                ? "the player shows itself: the window is restored and raised"
                                : "the player shows itself: no window to raise");
        if (state_.desktop != nullptr && ready >= 0) state_.desktop->Serve(polled, desktop_first);
        state_.url_opener.ReapExited();
    }
    if (frame_count_ > 0)
        state_.log.Line(
            "%lld frames, %.2f ms each on average, %.2f ms at most",
            static_cast<long long>(frame_count_),
            static_cast<double>(frame_us_total_) / 1000.0 / static_cast<double>(frame_count_),
            static_cast<double>(frame_us_most_) / 1000.0);
    // onAppWillTerminate: nothing pending to make visible; the surface goes.
    state_.log.Line("onAppWillTerminate");
    ShowKeyboard(false, 0, nullptr);
    TearDownGL();
    state_.view_controller = nullptr;
}

}  // namespace ovix::mp::host
