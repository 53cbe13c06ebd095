#include "linux/host_app.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "linux/core_bridge.h"
#include "linux/core_steps.h"
#include "linux/desktop_services.h"
#include "linux/host_folders.h"
#include "linux/host_options.h"
#include "linux/host_script.h"
#include "linux/instance_lock.h"
#include "linux/mpris.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"
#include "linux/window_host.h"
#include "player/ports/app_entry.h"
#include "shares/web_files.h"

namespace ovix::mp::host {

SPlatformState* g_platform_state = nullptr;

namespace {

using Clock = std::chrono::steady_clock;

// How often the loop wakes to collect ended xdg-open children when nothing
// else wakes it.
constexpr int kReapIntervalMs = 1000;
// How long a start waits for another player on its library: a stop takes at
// most 5 s after a signal, so a restart right after one gets through.
constexpr int kInstanceWaitMs = 10000;

// Blocks SIGINT and SIGTERM on this thread for the object's life.
class CBlockedSignals {
public:
    CBlockedSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        ok_ = ::pthread_sigmask(SIG_BLOCK, &set_, &previous_) == 0;
    }
    ~CBlockedSignals() {
        if (ok_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    CBlockedSignals(const CBlockedSignals&) = delete;
    CBlockedSignals& operator=(const CBlockedSignals&) = delete;

    bool Ok() const { return ok_; }
    const sigset_t& Set() const { return set_; }

private:
    sigset_t set_{};
    sigset_t previous_{};
    bool ok_ = false;
};

// Sets g_platform_state for the record's life.
class CPublishedState {
public:
    explicit CPublishedState(SPlatformState& state) { g_platform_state = &state; }
    ~CPublishedState() { g_platform_state = nullptr; }
    CPublishedState(const CPublishedState&) = delete;
    CPublishedState& operator=(const CPublishedState&) = delete;
};

int Fail(const std::string& error) {
    std::fprintf(stderr, "kestrovpx: %s\n", error.c_str());
    return kExitFailed;
}

// The desktop's services, after the start: the media-player interface, the
// audio route, the charging state, the folder watchers and the network's
// reachability.
void InitServices(SPlatformState& state) { state.desktop->Start(); }

// Before the stop: the services end first, so nothing reaches a stopping
// core; the object itself goes after the stop, when no callback can come.
void StopServices(SPlatformState& state) {
    if (state.desktop != nullptr) state.desktop->Stop();
}

// Until SIGINT or SIGTERM, the run time ends or the script (when given) is
// done. Boosts are drained: without a surface the core's background updater
// runs the frames at its own pace.
void RunLoop(SPlatformState& state, CSurfacelessScript* script) {
    const bool timed = state.options.run_ms.has_value();
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(state.options.run_ms.value_or(0));
    std::vector<pollfd> fds;
    for (;;) {
        if (CoreEnding(state.log) || state.signal_stop->Taken()) return;
        state.ui_events.RunDue(MonotonicMs());
        if (script != nullptr && script->Advance(MonotonicMs())) return;
        int timeout =
            script != nullptr ? script->TimeoutMs(MonotonicMs(), kReapIntervalMs) : kReapIntervalMs;
        const int64_t drain = state.ui_events.NextDrainMs();
        if (drain >= 0)
            timeout = std::min<int64_t>(timeout, std::max<int64_t>(0, drain - MonotonicMs()));
        if (timed) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                state.log.Line("run time of %lld ms over: stopping",
                               static_cast<long long>(*state.options.run_ms));
                return;
            }
            if (left < timeout) timeout = static_cast<int>(left);
        }
        fds.assign({{state.signals.Get(), POLLIN, 0}, {state.boost_event.Get(), POLLIN, 0}});
        size_t desktop_first = fds.size();
        if (state.desktop != nullptr) {
            state.desktop->AddPollFds(fds, desktop_first);
            timeout = state.desktop->TimeoutMs(timeout);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            state.log.Line("poll failed: %s; stopping", std::strerror(errno));
            return;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0 && state.signal_stop->Take()) return;
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n =
                ::read(state.boost_event.Get(), &count, sizeof count);
        }
        if (state.desktop != nullptr && ready >= 0) state.desktop->Serve(fds, desktop_first);
        if (state.play_wanted.exchange(false) && !state.playing.load()) SendStartPlay();
        state.url_opener.ReapExited();
    }
}

}  // namespace

int RunHost(int argc, const char* const* argv) {
    auto state = std::make_unique<SPlatformState>();
    std::string error;
    switch (ParseHostOptions(argc, argv, state->options, error)) {
        case EParseResult::kRun:
            break;
        case EParseResult::kHelp:
            std::fputs(HostUsage(), stdout);
            return kExitOk;
        case EParseResult::kBadArguments:
            return Fail(error + " (see --help)");
    }
    // A script is read whole before anything starts: a bad line stops the
    // program here, with nothing made.
    std::vector<SScriptStep> script;
    if (state->options.script && !LoadScript(*state->options.script, script, error))
        return Fail(error);
    // The texts the script awaits count from the first line on.
    for (const SScriptStep& step : script)
        if (step.op == EScriptOp::kAwait) state->log.Watch(step.text);
    if (state->options.no_gui) {
        for (const SScriptStep& step : script) {
            if (CCoreSteps::NeedsSurface(step.op))
                return Fail("script \"" + *state->options.script + "\" line " +
                            std::to_string(step.line) +
                            ": the step needs a surface (--window or --headless), not --no-gui");
        }
    }
    if (!ResolveHostFolders(state->options, ReadHostEnvironment(), state->folders, error))
        return Fail(error);
    // A file named as a music folder would become a library source that holds
    // nothing, kept for good; a missing folder stays one (an unplugged disk
    // comes back).
    for (const std::string& folder : state->options.music) {
        std::error_code ec;
        if (folder.find("://") == std::string::npos && std::filesystem::exists(folder, ec) &&
            !std::filesystem::is_directory(folder, ec))
            return Fail("--music: \"" + folder + "\" is a file, not a folder (see --help)");
    }
    if (state->options.log_file && !state->log.Open(*state->options.log_file, error))
        return Fail(error);
    // One player at a time on a library (instance_lock.h), held to the end.
    CUniqueFd instance;
    std::string holder;
    const std::string lock = InstanceLockPath(state->folders.documents);
    switch (TakeInstanceLock(lock, kInstanceWaitMs, &state->log, instance, holder)) {
        case EInstanceLock::kTaken:
            break;
        case EInstanceLock::kHeld: {
            const std::string why = "the library of \"" + state->folders.documents +
                                    "\" is in use by " + InstanceHolderText(holder) +
                                    "; nothing was started (stop that one first)";
            state->log.Line("%s", why.c_str());
            return Fail(why);
        }
        case EInstanceLock::kUnusable:
            state->log.Line("instance lock %s: %s; starting without it", lock.c_str(),
                            holder.c_str());
            break;
    }
    // After the lock: a start that does not get it leaves the other player's
    // output file as it is.
    if (!PrepareOutputFile(state->options, error)) return Fail(error);
    if (state->options.ca_file) {
        // Checked here so a mistyped path fails at once, not at the first
        // HTTPS request.
        std::error_code ec;
        const std::string pem = std::filesystem::absolute(*state->options.ca_file, ec).string();
        if (ec || ::access(pem.c_str(), R_OK) != 0)
            return Fail("--ca-file: cannot read \"" + *state->options.ca_file + "\"");
        ovix::mp::fs::SetWebCaFile(pem);
    }
    if (state->options.cast_roots) {
        // The same check: a mistyped roots file would only show at the first
        // receiver chosen.
        std::error_code ec;
        const std::string pem =
            std::filesystem::absolute(*state->options.cast_roots, ec).lexically_normal().string();
        if (ec || ::access(pem.c_str(), R_OK) != 0)
            return Fail("--cast-roots: cannot read \"" + *state->options.cast_roots + "\"");
        state->options.cast_roots = pem;
    }
    if (state->options.music_library) {
        if (!LoadMusicLibrary(*state->options.music_library, state->music_library_manifest, error))
            return Fail(error);
        state->music_library.reset(new (std::nothrow) CMPMediaDBConnectionItunes(
            state->music_library_manifest, state->media_cache));
    }

    // Before the core starts a thread: its threads inherit the blocked mask,
    // so the signals reach the signalfd and nothing else.
    CBlockedSignals blocked;
    if (!blocked.Ok()) return Fail("cannot block SIGINT and SIGTERM");
    state->signals = CUniqueFd(::signalfd(-1, &blocked.Set(), SFD_CLOEXEC | SFD_NONBLOCK));
    state->boost_event = CUniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->signals.Valid() || !state->boost_event.Valid())
        return Fail(std::string("cannot make the wake-up descriptors: ") + std::strerror(errno));
    if (state->options.no_gui) {
        // An awaited line wakes the loop at once, from whichever thread logs it.
        const int wake = state->boost_event.Get();
        state->log.OnWatchedLine([wake] {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
        });
    }
    state->signal_stop =
        std::make_unique<CSignalStop>(state->log, state->signals.Get(), state->boost_event.Get());
    if (!state->signal_stop->Watching())
        state->log.Line("no watch of the stop after a signal: a hung stop outlives it");

    // The surface comes before the core: without a display or an OpenGL ES
    // 1.1 config the program stops with one line and nothing started.
    std::unique_ptr<CWindowHost> window;
    if (!state->options.no_gui) {
        window = CWindowHost::Open(*state, error);
        if (window == nullptr) return Fail(error);
        if (state->options.script) window->SetScript(std::move(script));
    }

    CPublishedState published(*state);
    // Made before the start, so that the callbacks find it; started after.
    state->desktop = std::make_unique<CDesktopServices>(*state);
    const bool started = MM_StartCore(*state);
    int checks = kExitOk;
    if (started && window != nullptr) {
        InitServices(*state);
        window->Run();
        checks = window->ExitCode();
    } else if (started) {
        // The loop's wake-up and the now-playing publish without a window.
        const int wake = state->boost_event.Get();
        state->ui_events.on_posted = [wake] {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
        };
        state->ui_events.on_now_playing = [] { MM_UpdateNowPlayingInfoCenter(); };
        InitServices(*state);
        // No window: the surface is gone from the start, the interface kept,
        // and the core's background updater runs the frames.
        state->log.Line("APP_SetSurfaceState(0, 1, 0)");
        const int32_t answer = APP_SetSurfaceState(0, 1, 0);
        state->log.Line("APP_SetSurfaceState answered %d", answer);
        if (state->options.script) {
            CSurfacelessScript steps(*state, std::move(script), true);
            RunLoop(*state, &steps);
        } else {
            RunLoop(*state, nullptr);
        }
    }
    StopServices(*state);
    const bool saved = MM_ShutdownCore(*state);
    state->desktop.reset();
    state->ui_events.Clear();
    state->ui_events.on_posted = nullptr;
    state->ui_events.on_now_playing = nullptr;
    window.reset();
    state->url_opener.ReapExited();
    // The stop is over: a signal no longer ends the process early.
    state->signal_stop.reset();
    if (!started) {
        // Said where the user looks, not only in a log file they named.
        if (state->options.log_file && !state->start_error.empty())
            return Fail(state->start_error + " (log: " + *state->options.log_file + ")");
        return kExitFailed;
    }
    // A run whose settings, presets or database could not be written at the
    // stop did not end well, whatever its checks found.
    return checks == kExitOk && !saved ? kExitCheckFailed : checks;
}

}  // namespace ovix::mp::host
