#include "linux/window_host.h"

#include <GLES/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "linux/orientation.h"
#include "linux/platform_callbacks.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"
#include "ovixgfx/headless_context.h"
#include "player/app_entry.h"

namespace ovix::mp::host {
namespace {

constexpr int32_t kTouchPointer = 0;
constexpr float kTouchPressure = 1.0f;
// A resize counts once the window has kept its size this long.
constexpr int64_t kResizeSettleMs = 200;
// How often the loop wakes to collect ended xdg-open children at the latest.
constexpr int kReapIntervalMs = 1000;
constexpr size_t kBoolSettingSize = 8;
constexpr size_t kModeSettingSize = 32;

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
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
            x_display_ = info.info.x11.display;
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
    bool EventsPending() override { return x_display_ != nullptr && XPending(x_display_) > 0; }
    bool Resize(int32_t width, int32_t height) override {
        SDL_SetWindowSize(window_, width, height);
        return true;
    }

private:
    CSdlVideo video_;  // first in, last out
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    Display* x_display_ = nullptr;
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
    void Present() override { glFlush(); }
    void DrawableSize(int32_t& width, int32_t& height) override {
        width = width_;
        height = height_;
    }

private:
    bool open_ = false;
    int32_t width_ = 0, height_ = 0;
};

bool ReadBoolSetting(const char* key) {
    char value[kBoolSettingSize] = {};
    APP_GetSetting(key, value, sizeof value);
    return IsTrueSettingText(value);
}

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
      wheel_(*sink_) {
    state_.log.Line("%s open: %dx%d, OpenGL ES 1.1, no depth",
                    windowed_ ? "window \"KestrovPX\"" : "headless pbuffer",
                    state_.options.surface_width, state_.options.surface_height);
    // SDL keeps the screen awake by default; the player asks for it only
    // while it wants it (UI_WAKE_LOCK).
    if (windowed_) SDL_EnableScreenSaver();
    const int wake = queue_wake_.Get();
    state_.ui_events.on_posted = [wake] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    };
    state_.ui_events.on_wake_lock = [this](bool keep_awake) { SetWakeLock(keep_awake); };
    state_.ui_events.on_now_playing = [this] {
        state_.log.Line("now playing hand-over: no now-playing display on this host");
    };
    if (state_.options.run_ms) end_ms_ = MonotonicMs() + *state_.options.run_ms;
}

CWindowHost::~CWindowHost() {
    state_.ui_events.on_posted = nullptr;
    state_.ui_events.on_wake_lock = nullptr;
    state_.ui_events.on_now_playing = nullptr;
    if (state_.view_controller == this) state_.view_controller = nullptr;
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
    const bool drew = APP_Frame();
    if (drew) surface_->Present();
    const int32_t interval = APP_GetFrameInterval(nullptr, nullptr);
    pacer_.FrameDone(WantedFrameRate(drew, started, interval, MonotonicMs()));
    last_frame_ms_ = started;
}

void CWindowHost::HandleSdlEvents(int64_t now) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                state_.log.Line("window closed: stopping");
                stop_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        state_.log.Line("window closed: stopping");
                        stop_ = true;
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
                        BoostFPS();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        touch_.FocusLost();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT &&
                    event.button.which != SDL_TOUCH_MOUSEID)
                    touch_.ButtonDown(geometry_, static_cast<float>(event.button.x),
                                      static_cast<float>(event.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT &&
                    event.button.which != SDL_TOUCH_MOUSEID)
                    touch_.ButtonUp(geometry_, static_cast<float>(event.button.x),
                                    static_cast<float>(event.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (event.motion.which != SDL_TOUCH_MOUSEID)
                    touch_.Motion(geometry_, static_cast<float>(event.motion.x),
                                  static_cast<float>(event.motion.y));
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
    }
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
    enum { kSignals, kBoost, kQueue, kDisplay, kCount };
    pollfd fds[kCount] = {{state_.signals.Get(), POLLIN, 0},
                          {state_.boost_event.Get(), POLLIN, 0},
                          {queue_wake_.Get(), POLLIN, 0},
                          {surface_->EventFd(), POLLIN, 0}};
    const nfds_t count = fds[kDisplay].fd >= 0 ? kCount : kDisplay;
    while (!stop_) {
        int64_t now = MonotonicMs();
        if (end_ms_ >= 0 && now >= end_ms_) {
            state_.log.Line("run time of %lld ms over: stopping",
                            static_cast<long long>(*state_.options.run_ms));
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
        }
        if (forced_orientation_pending_) ApplyForcedOrientation();
        state_.ui_events.RunDue(now);
        if (state_.surface_shown.load() == 1) {
            if (pacer_.ForcedRedrawDue(true)) {
                DrawFrame(true);
                pacer_.ForcedRedrawDone();
            } else if (pacer_.TimeoutMs(last_frame_ms_, now) == 0) {
                DrawFrame(false);
            }
        }
        now = MonotonicMs();
        // Whatever Xlib already read would not wake poll: take it first.
        int timeout = Timeout(now);
        if (surface_->EventsPending()) timeout = 0;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) {
            state_.log.Line("poll failed: %s; stopping", std::strerror(errno));
            break;
        }
        if (ready > 0 && (fds[kSignals].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(state_.signals.Get(), &info, sizeof info) == sizeof info) {
                state_.log.Line("signal %s: stopping",
                                ::strsignal(static_cast<int>(info.ssi_signo)));
                break;
            }
        }
        if (ready > 0 && (fds[kBoost].revents & POLLIN) != 0) {
            Drain(state_.boost_event.Get());
            BoostFPS();
        }
        if (ready > 0 && (fds[kQueue].revents & POLLIN) != 0) Drain(queue_wake_.Get());
        // The play the library's first update asked for goes out from here,
        // outside the core's frame.
        if (state_.play_wanted.exchange(false) && !state_.playing.load())
            MM_SendCommand(PCMD_PLAY, kCommandOrdinary);
        if (windowed_) HandleSdlEvents(MonotonicMs());
        state_.url_opener.ReapExited();
    }
    // onAppWillTerminate: nothing pending to make visible; the surface goes.
    state_.log.Line("onAppWillTerminate");
    TearDownGL();
    state_.view_controller = nullptr;
}

}  // namespace ovix::mp::host
