// The window host in this process on a private X server, against the fake
// core, driven by real X input from xdotool: typed keys reach the keyboard's
// model while the core shows it and list keys become command 40 while it is
// hidden; an unmapped (minimised) window draws no frames until it is mapped
// again.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"
#include "linux/host_app.h"
#include "linux/window_host.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

class XInputTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        for (auto& [name, saved] : saved_) {
            const char* old = std::getenv(name);
            if (old != nullptr) saved = old;
        }
        if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
            GTEST_SKIP() << "xvfb-run or xdotool missing";
        // SDL unloads Mesa's EGL and its software driver when the window
        // goes, so the allocations they never free would name no module and
        // escape the sanitizer's suppressions: they stay loaded here.
        for (const char* library :
             {"libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            ::dlopen(library, RTLD_NOW | RTLD_NODELETE);
        display_ = std::make_unique<CXDisplay>();
        ASSERT_FALSE(display_->Name().empty()) << "xvfb-run did not come up";
        ::setenv("DISPLAY", display_->Name().c_str(), 1);
        ::setenv("XAUTHORITY", display_->Authority().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, saved] : saved_) {
            if (saved) {
                ::setenv(name, saved->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
        display_.reset();
        HostFixture::TearDown();
    }

    // Runs the host in a window while `input` (a shell script; the window's
    // id in $id) runs beside it; the host stops once the script is
    // done (a SIGTERM the next frame raises on the host's thread).
    int RunWithInput(const std::string& input, std::string& printed) {
        // A fresh log: the window's id is read from it.
        std::filesystem::remove(Dir().File("host.log"));
        std::atomic<bool> done{false};
        bool raised = false;
        auto previous = FakeCore().on_frame;
        FakeCore().on_frame = [&done, &raised, previous] {
            if (previous) previous();
            if (done.load() && !raised) {
                raised = true;
                ::raise(SIGTERM);
            }
        };
        const std::string script =
            // The window by the id the host logs as it opens it (on a
            // loaded two-core machine that can take a while: the wait ends
            // as soon as it is there).
            "n=0\n"
            "until id=$(sed -n 's/.*X window \\(0x[0-9a-f]*\\)$/\\1/p' \"$1\") && [ -n \"$id\" ] "
            "|| [ $n -ge 1200 ]; do sleep 0.1; n=$((n + 1)); done\n"
            "[ -n \"$id\" ] || { echo 'no window'; exit 1; }\n"
            "sleep 0.5\n" +
            input;
        // The script starts before the host does, from this thread: a child
        // started while the host opens its window would inherit whatever
        // descriptor a library of the host holds open at that moment without
        // close-on-exec (libdbus's pipe from its bus launcher, which it reads
        // to the end), and the host's start would wait for the script to end.
        const std::string out = Dir().File("input.txt");
        const pid_t helper_pid = StartScript(script, out);
        std::thread helper([&done, helper_pid] {
            int status = 0;
            if (helper_pid > 0) {
                while (::waitpid(helper_pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            done.store(true);
        });
        const int code =
            RunWords({"--window", "--run-ms", "180000", "--base", Base(), "--caches",
                      CachesParent(), "--resources", Resources(), "--log", Dir().File("host.log")});
        helper.join();
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(out);
        printed.assign(bytes.begin(), bytes.end());
        return code;
    }
    // `sh -c script sh <the host's log>`, its output and errors into `out`;
    // its id, or -1 when it could not start. posix_spawn returns once the
    // child runs the shell, so its descriptors are settled by then.
    pid_t StartScript(const std::string& script, const std::string& out) {
        const std::string log = Dir().File("host.log");
        const char* argv[] = {"sh", "-c", script.c_str(), "sh", log.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int failed =
            ::posix_spawnp(&pid, "sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? pid : -1;
    }
    static std::vector<std::string> Commands(const std::vector<std::string>& prefixes) {
        std::vector<std::string> found;
        for (const std::string& call : FakeCore().calls) {
            for (const std::string& prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }

    std::unique_ptr<CXDisplay> display_;
    // The X variables as they were before the test.
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"DISPLAY", std::nullopt},
                                                                    {"XAUTHORITY", std::nullopt}};
};

// The pointer over the window and the keyboard's focus on it.
const char kFocus[] =
    "xdotool mousemove --window \"$id\" 20 20\n"
    "xdotool windowfocus --sync \"$id\"\n"
    "sleep 0.3\n";

TEST_F(XInputTest, KeysEditTheShownKeyboardsTextAndStepListsWhileItIsHidden) {
    struct Case {
        bool shown;
        std::string keys;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {true,
         "xdotool type --delay 80 'x y'\nxdotool key BackSpace\nxdotool key Down\nsleep 0.5\n",
         {"Command 14 1 120 0 0", "Command 14 1 32 0 0", "Command 14 1 121 0 0",
          "Command 16 1 -1 0 0", "Command 13 1 0 0 0"}},
        // With the keyboard hidden a printable key is a typed character for
        // the player's hotkeys and Escape its key code; BackSpace does nothing.
        {false,
         "xdotool key Down\nxdotool key Next\nxdotool type --delay 80 'x'\nxdotool key "
         "BackSpace\nxdotool key Escape\nsleep 0.5\n",
         {"Command 40 1 40 0 0", "Command 40 1 34 0 0", "Command 14 1 120 0 0",
          "Command 40 1 27 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? "keyboard shown" : "keyboard hidden");
        ResetFakeCore();
        bool sent = false;
        const bool shown = c.shown;
        FakeCore().on_surface = [&sent, shown] {
            if (sent || !shown) return;
            sent = true;
            Cell<ShowKeyboardFn>(kCallbackShowKeyboard)(1, 0, nullptr);
        };
        std::string printed;
        // Typing waits until the host has shown the keyboard (on a busy
        // machine the core's request comes after the window is focused).
        const std::string await_keyboard =
            c.shown ? "n=0\n"
                      "until grep -q 'keyboard shown' \"$1\" || [ $n -ge 1200 ]; do\n"
                      "  sleep 0.1; n=$((n + 1))\n"
                      "done\n"
                    : "";
        ASSERT_EQ(RunWithInput(std::string(kFocus) + await_keyboard + c.keys, printed), kExitOk)
            << Log();
        EXPECT_EQ(Commands({"Command 13", "Command 14", "Command 16", "Command 40"}), c.commands)
            << printed << Log();
        // Typed text reaches the log by its length only.
        EXPECT_EQ(Log().find(" a 120 "), std::string::npos) << Log();
        if (c.shown) {
            EXPECT_NE(Log().find("command 14 flags 1: text of 1 unit"), std::string::npos);
        }
    }
}

TEST_F(XInputTest, AnUnmappedWindowDrawsNoFramesUntilItIsMappedAgain) {
    // Frame times and the helper's times of the unmap and the map, as the
    // wall clock's ms (date +%s%3N is what the shell has).
    auto ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    std::vector<int64_t> frames;
    std::atomic<int64_t> unmapped{-1}, mapped{-1};
    const std::string marks = Dir().File("marks");
    // The first frame leaves a mark the script waits for before it unmaps
    // the window: on a loaded two-core machine the host's first frame may
    // come well after it logged the window's id.
    const std::string drawn = marks + ".drawn";
    FakeCore().on_frame = [&frames, ms, drawn] {
        frames.push_back(ms());
        if (frames.size() == 1) std::ofstream(drawn) << "1\n";
    };
    std::string printed;
    const std::string input =
        "n=0\n"
        "until [ -e '" +
        drawn +
        "' ] || [ $n -ge 1200 ]; do sleep 0.1; n=$((n + 1)); done\n"
        "xdotool windowunmap --sync \"$id\"\n"
        "date +%s%3N > '" +
        marks +
        ".unmapped'\n"
        "sleep 1.5\n"
        "date +%s%3N > '" +
        marks +
        ".mapped'\n"
        "xdotool windowmap --sync \"$id\"\n"
        "sleep 1\n";
    ASSERT_EQ(RunWithInput(input, printed), kExitOk) << printed << Log();
    auto read_mark = [&](const std::string& file) -> int64_t {
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(file);
        if (bytes.empty()) return -1;
        return std::stoll(std::string(bytes.begin(), bytes.end()));
    };
    unmapped = read_mark(marks + ".unmapped");
    mapped = read_mark(marks + ".mapped");
    ASSERT_GE(unmapped.load(), 0) << printed;
    ASSERT_GT(mapped.load(), unmapped.load());
    // Frames before the unmap, none while unmapped (after the hide has been
    // handled), frames again after the map.
    size_t before = 0, during = 0, after = 0;
    for (const int64_t t : frames) {
        if (t < unmapped.load()) {
            ++before;
        } else if (t > unmapped.load() + 300 && t < mapped.load()) {
            ++during;
        } else if (t > mapped.load()) {
            ++after;
        }
    }
    EXPECT_GT(before, 0u);
    EXPECT_EQ(during, 0u) << Log();
    EXPECT_GT(after, 0u) << Log();
    const std::string log = Log();
    const size_t hidden = log.find("onAppVisible: NO");
    const size_t shown = log.find("onAppVisible: YES", hidden);
    ASSERT_NE(hidden, std::string::npos) << log;
    EXPECT_NE(shown, std::string::npos) << log;
    // Hidden: the interface kept and the core's background updater started.
    EXPECT_NE(log.find("APP_SetSurfaceState(0, 1, 0)", hidden), std::string::npos) << log;
}

}  // namespace
}  // namespace ovix::mp::host::testing
