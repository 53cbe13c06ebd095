// A private X server for a test: xvfb-run -a (a free display from :99 up and
// an authority cookie of its own, so that no client reaches another server)
// around a placeholder command that reports the display and waits; ending the
// placeholder ends the server. Tests that use one skip when xvfb-run or
// xdotool is missing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {

// Shell lines of a script under X that wait (a minute at most) until the
// program, whose log is $LOG, has its surface up: the core starts first.
// A script begun with kXStart gives up when the surface never comes.
inline constexpr const char* kAwaitSurface =
    "n=0\n"
    "until grep -q 'APP_SetSurfaceState answered' \"$LOG\" || [ $n -ge 600 ]; do\n"
    "  sleep 0.1; n=$((n + 1))\n"
    "done\n"
    "[ $n -lt 600 ] || ! command -v missed >/dev/null 2>&1 ||"
    " missed \"the program's surface did not come up in a minute\"\n";

// Shell functions for a script under X whose program logs to $LOG: `seen
// TEXT` prints how many lines of the log hold TEXT (a fixed string); `await
// TEXT COUNT` waits (a minute at most, then prints what it missed) until more
// than COUNT lines do. A step that must follow the program's answer to the
// one before (a page reached, a panel at rest, a press taken) waits for the
// answer's line instead of guessing how long the program takes on a busy
// machine. A miss is told by `missed TEXT`: kXStart's gives the script up,
// else it only prints TEXT.
inline constexpr const char* kMissedLine = "no new line with";
inline constexpr const char* kLogWaits =
    "command -v missed >/dev/null 2>&1 || missed() { echo \"$1\"; }\n"
    "seen() { grep -c -F -- \"$1\" \"$LOG\"; }\n"
    "await() {\n"
    "  n=0\n"
    "  until [ \"$(seen \"$1\")\" -gt \"$2\" ] || [ $n -ge 600 ]; do\n"
    "    sleep 0.1; n=$((n + 1))\n"
    "  done\n"
    "  [ $n -lt 600 ] || missed \"no new line with '$1' in the log\"\n"
    "}\n";

// Shell lines (after kLogWaits) that put the pointer over the window $id and
// its keyboard focus on it, and wait until the program has taken the focus:
// SDL drops a press that arrives together with the focus, as the first
// press of a script would on a busy machine.
// xdotool's own wait for the focus has no end of its own: a minute at most.
inline constexpr const char* kAwaitFocus =
    "xdotool mousemove --window \"$id\" 20 20\n"
    "timeout 60 xdotool windowfocus --sync \"$id\" ||"
    " missed \"xdotool gave the window $id no focus in a minute\"\n"
    "await 'window focus gained' 0\n";

// The start of a script under X whose arguments are the log ($LOG), then
// the program, started in the background ($pid), whose window it finds ($id,
// a minute at most). Its functions: `stop_program` ends the program with
// TERM and leaves its exit status in $status; one still running
// TermExitBoundMs() later is killed (137), and a line says so (stop_bounded
// of run_support.h). `missed TEXT` tells TEXT, stops the program and ends
// the script without an "exit 0" line: the first wait that misses fails the
// test at once, instead of the script going on through every later wait
// (each a minute at most) past CTest's limit.
inline const std::string kXStart =
    ShellStopBounded() +
    "set -u\n"
    "LOG=$1\n"
    "shift\n"
    "\"$@\" &\n"
    "pid=$!\n"
    "stop_program() { stop_bounded $pid; }\n"
    "missed() {\n"
    "  echo \"$1\"\n"
    "  stop_program\n"
    "  echo \"the script gave up; the program stopped with $status\"\n"
    "  exit 1\n"
    "}\n"
    "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n"
    "[ -n \"$id\" ] || missed \"no window named KestrovPX in a minute\"\n";

// The end of a script begun with kXStart: the program stopped, its exit
// status as "exit N".
inline constexpr const char* kXStop = "stop_program\necho \"exit $status\"\n";

// A finger's input through X, on the window $id. A drag moves within the
// swipe filter's hold (150 ms), in steps of about a frame: a press held
// still that long goes to the control under it instead. The whole drag is one xdotool run (its own
// sleeps between the steps), so that starting a program per step on a busy
// machine cannot stretch it past the hold. A tap is held past the hold.
// How long the script lets the program settle after a tap or a drag: the
// program runs several times slower under the address sanitizer, and a tap
// given before the list it opened is shown lands on the list before.
inline const char* const kXSettle = kestrov::testing::UnderSanitizers() ? "sleep 3\n" : "sleep 1\n";

// A drag along the row y = 400 from `from` to `to` (px), in steps of 34 px.
inline std::string XDrag(int from, int to) {
    const int step = to < from ? -34 : 34;
    std::string s = "xdotool mousemove --window \"$id\" " + std::to_string(from) +
                    " 400 mousedown 1 sleep 0.016";
    for (int x = from + (step < 0 ? -20 : 20); step < 0 ? x >= to : x <= to; x += step)
        s += " mousemove --window \"$id\" " + std::to_string(x) + " 400 sleep 0.016";
    return s + " mouseup 1\n" + kXSettle;
}

inline std::string XDragToLibrary() { return XDrag(420, 60); }

// A press on a control held past the swipe filter's hold, then released.
inline std::string XPress(int x, int y) {
    return "xdotool mousemove --window \"$id\" " + std::to_string(x) + " " + std::to_string(y) +
           " mousedown 1\nsleep 0.2\nxdotool mouseup 1\n";
}

inline std::string XTap(int x, int y) {
    return "xdotool mousemove --window \"$id\" " + std::to_string(x) + " " + std::to_string(y) +
           " mousedown 1\nsleep 0.2\nxdotool mouseup 1\n" + kXSettle;
}

// The shell lines of `action`, then a wait (kLogWaits) until the log holds
// each of `texts` once more than before the action.
inline std::string ThenAwait(const std::string& action, const std::vector<std::string>& texts) {
    std::string s;
    for (size_t i = 0; i < texts.size(); ++i)
        s += "c" + std::to_string(i) + "=$(seen '" + texts[i] + "')\n";
    s += action;
    for (size_t i = 0; i < texts.size(); ++i)
        s += "await '" + texts[i] + "' $c" + std::to_string(i) + "\n";
    return s;
}

// The shell lines (after kLogWaits) that wait, a minute at most, until the
// program has written something to `file` (a script's dump), telling the
// miss.
inline std::string AwaitFile(const std::string& file) {
    return "n=0; until [ -s '" + file + "' ] || [ $n -ge 600 ]; do sleep 0.1; n=$((n+1)); done\n" +
           "[ $n -lt 600 ] || missed \"nothing written to " + file + " in a minute\"\n";
}

class CXDisplay {
public:
    CXDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        runner_ = ::fork();
        if (runner_ == 0) {
            // The report goes out on descriptor 3. The server keeps running
            // when its last client leaves (-noreset): one test opens the
            // window again, and a reset under load refuses that connection.
            ::dup2(fds[1], 3);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("xvfb-run", "xvfb-run", "-a", "-s",
                     "-screen 0 1024x1024x24 -nolisten tcp -noreset", "sh", "-c",
                     "echo \"$$ $DISPLAY $XAUTHORITY\" >&3; exec 3>&-; exec sleep 600",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (runner_ < 0) {
            ::close(fds[0]);
            return;
        }
        std::string line;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(fds[0]);
        char display[64] = {}, authority[4096] = {};
        long placeholder = 0;
        if (std::sscanf(line.c_str(), "%ld %63s %4095s", &placeholder, display, authority) == 3) {
            placeholder_ = static_cast<pid_t>(placeholder);
            name_ = display;
            authority_ = authority;
        }
    }
    ~CXDisplay() {
        // xvfb-run stops its server and removes its cookie once its command ends.
        if (placeholder_ > 0) ::kill(placeholder_, SIGTERM);
        if (runner_ > 0) {
            int status = 0;
            ::waitpid(runner_, &status, 0);
        }
    }
    CXDisplay(const CXDisplay&) = delete;
    CXDisplay& operator=(const CXDisplay&) = delete;

    // ":N" and the cookie's file; empty when the server did not come up.
    const std::string& Name() const { return name_; }
    const std::string& Authority() const { return authority_; }

private:
    pid_t runner_ = -1;
    pid_t placeholder_ = -1;
    std::string name_;
    std::string authority_;
};

}  // namespace ovix::mp::host::testing
