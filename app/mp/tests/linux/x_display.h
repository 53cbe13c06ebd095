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

#include <array>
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
// How long the script lets the program settle after a tap (XTap) that no
// line of the log answers, such as a tap opening a list: the program runs
// several times slower under the address sanitizer, and a tap given before
// the list it opened is shown lands on the list before. A drag and a press
// (XPress) end at once: the step after them awaits the line that answers
// them (ThenAwait), such as the page the drag leads to.
inline const char* const kXSettle = kestrov::testing::UnderSanitizers() ? "sleep 3\n" : "sleep 1\n";

// A drag along the row y = 400 from `from` to `to` (px), in steps of 34 px.
inline std::string XDrag(int from, int to) {
    const int step = to < from ? -34 : 34;
    std::string s = "xdotool mousemove --window \"$id\" " + std::to_string(from) +
                    " 400 mousedown 1 sleep 0.016";
    for (int x = from + (step < 0 ? -20 : 20); step < 0 ? x >= to : x <= to; x += step)
        s += " mousemove --window \"$id\" " + std::to_string(x) + " 400 sleep 0.016";
    return s + " mouseup 1\n";
}

inline std::string XDragToLibrary() { return XDrag(420, 60); }

// A press on a control held past the swipe filter's hold, then released.
inline std::string XPress(int x, int y) {
    return "xdotool mousemove --window \"$id\" " + std::to_string(x) + " " + std::to_string(y) +
           " mousedown 1\nsleep 0.2\nxdotool mouseup 1\n";
}

// The shell line that asks the window $id to close as a window manager does
// when its close button is pressed: a WM_PROTOCOLS message carrying
// WM_DELETE_WINDOW, sent to the window. xdotool has no such command (its
// windowclose destroys the window, windowkill drops the connection), so
// python3 sends it through Xlib.
inline std::string XWmClose() {
    return "python3 - \"$id\" <<'EOF'\n"
           "import ctypes, sys\n"
           "x = ctypes.CDLL('libX11.so.6')\n"
           "x.XOpenDisplay.restype = ctypes.c_void_p\n"
           "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
           "x.XInternAtom.restype = ctypes.c_ulong\n"
           "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
           "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,"
           " ctypes.c_void_p]\n"
           "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
           "class Message(ctypes.Structure):\n"
           "    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),"
           " ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),"
           " ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),"
           " ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]\n"
           "class Event(ctypes.Union):\n"
           "    _fields_ = [('xclient', Message), ('pad', ctypes.c_long * 24)]\n"
           "d = x.XOpenDisplay(None)\n"
           "if not d: sys.exit('no display')\n"
           "w = int(sys.argv[1])\n"
           "e = Event()\n"
           "e.xclient.type = 33  # ClientMessage\n"
           "e.xclient.window = w\n"
           "e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)\n"
           "e.xclient.format = 32\n"
           "e.xclient.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)\n"
           "x.XSendEvent(d, w, 0, 0, ctypes.byref(e))\n"
           "x.XSync(d, 0)\n"
           "EOF\n";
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

// A box of a picture: left, top, right, bottom in pixels, right and bottom
// exclusive.
using SXBox = std::array<int, 4>;

// ImageMagick's words that paint `boxes` over a picture, so that two
// pictures compared with the boxes painted over in both differ only beside
// them.
inline std::vector<std::string> PaintedOver(const std::vector<SXBox>& boxes) {
    std::vector<std::string> paint = {"-fill", "#ff00ff"};
    for (const SXBox& r : boxes)
        paint.insert(
            paint.end(),
            {"-draw", "rectangle " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " " +
                          std::to_string(r[2] - 1) + "," + std::to_string(r[3] - 1)});
    return paint;
}

// The shell command (after kXStart or with the window in $id) that prints
// how many pixels of the pictures `a` and `b` (shell words) differ beyond
// ImageMagick's 3 % fuzz.
inline std::string XCountDiffering(const std::string& a, const std::string& b) {
    return "compare -metric AE -fuzz 3% " + a + " " + b + " null: 2>&1";
}

// The shell condition that the count XCountDiffering prints for `a` and `b`
// passes awk's test `test` of it ($1).
inline std::string XCountIs(const std::string& a, const std::string& b, const std::string& test) {
    return XCountDiffering(a, b) + " | awk '{ exit !($1 ~ /^[0-9.e+]+$/ && " + test + ") }'";
}

// A line a script under X prints when the window never showed what a step
// waited for (XTakeOnceShown).
inline constexpr const char* kNeverShownLine = "the window never showed the picture awaited in";

// The shell lines (with the window in $id) that take the window's picture
// into `picture` again and again, a fifth of a second apart, until the shell
// condition `shown` holds ($P is the picture, $Q the one taken before it,
// empty at first): the step after them waits for the screen to show what
// the step before brought, however long a busy machine takes to draw it,
// where no line of the log tells it. A minute at most, then a
// kNeverShownLine.
inline std::string XTakeOnceShown(const std::string& picture, const std::string& shown) {
    return "P='" + picture + "'; Q=''; t=$(($(date +%s) + 60))\n" +
           "until import -window \"$id\" \"$P\" && " + shown + "; do\n" +
           "  [ \"$(date +%s)\" -lt $t ] || { echo \"" + kNeverShownLine + " $P\"; break; }\n" +
           "  Q=\"$P.before.png\"; cp \"$P\" \"$Q\"\n" + "  sleep 0.2\n" + "done\n";
}

// The shell condition (for XTakeOnceShown) that the picture $P is
// `reference` beside `boxes` (painted over in both): at most `most` pixels
// differ.
inline std::string XShowsLike(const std::string& reference, const std::vector<SXBox>& boxes,
                              long most) {
    std::string paint;
    for (const std::string& w : PaintedOver(boxes)) paint += " '" + w + "'";
    return "convert \"$P\"" + paint + " \"$P.a.png\" && convert '" + reference + "'" + paint +
           " \"$P.b.png\" && " +
           XCountIs("\"$P.a.png\"", "\"$P.b.png\"", "$1 + 0 <= " + std::to_string(most));
}

// The shell condition (for XTakeOnceShown) that the box `box` of the
// picture $P differs from `before`'s in more than `least` pixels and is the
// same as in $Q, the picture before it: the change is drawn and stays.
inline std::string XChangedAndStays(const std::string& before, const SXBox& box, long least) {
    const std::string crop = " -crop " + std::to_string(box[2] - box[0]) + "x" +
                             std::to_string(box[3] - box[1]) + "+" + std::to_string(box[0]) + "+" +
                             std::to_string(box[1]) + " +repage";
    return "[ -n \"$Q\" ] && convert \"$P\"" + crop + " \"$P.a.png\" && convert \"$Q\"" + crop +
           " \"$P.q.png\" && convert '" + before + "'" + crop + " \"$P.b.png\" && " +
           XCountIs("\"$P.a.png\"", "\"$P.b.png\"", "$1 + 0 > " + std::to_string(least)) + " && " +
           XCountIs("\"$P.a.png\"", "\"$P.q.png\"", "$1 + 0 == 0");
}

// The shell script (sh -c) behind UnderOwnXServer; its arguments are the
// folder for the server's files, the screen ("WxHxD"), then the command.
inline constexpr const char* kOwnXServer =
    "set -u\n"
    "dir=$1; screen=$2; shift 2\n"
    "auth=$dir/xauthority; cookie=$(mcookie)\n"
    "rm -f \"$dir/xdisplay\"\n"
    ": >\"$auth\"\n"
    // The server takes in every cookie of its file, whatever display an
    // entry names; the client's entry follows once the display is known.
    "xauth -q -f \"$auth\" add :0 . \"$cookie\"\n"
    "Xvfb -displayfd 3 -auth \"$auth\" -screen 0 \"$screen\" -nolisten tcp -noreset"
    " 3>\"$dir/xdisplay\" 2>\"$dir/xvfb.txt\" &\n"
    "server=$!\n"
    // The server goes with the script however it ends.
    "trap 'kill $server 2>/dev/null' EXIT\n"
    "trap 'exit 129' HUP INT TERM\n"
    "n=0\n"
    "until [ -s \"$dir/xdisplay\" ] || [ $n -ge 600 ]; do sleep 0.1; n=$((n + 1)); done\n"
    "[ -s \"$dir/xdisplay\" ] || { echo \"no X server in a minute: $(cat \"$dir/xvfb.txt\")\";"
    " exit 1; }\n"
    "display=:$(cat \"$dir/xdisplay\")\n"
    "xauth -q -f \"$auth\" add \"$display\" . \"$cookie\"\n"
    "DISPLAY=$display XAUTHORITY=$auth \"$@\"\n"
    "status=$?\n"
    "kill $server\n"
    "wait $server\n"
    "trap - EXIT\n"
    "exit $status\n";

// Why a test under an X server of its own (UnderOwnXServer) cannot run here:
// Xvfb, xauth, mcookie and xdotool, and ImageMagick's import when it takes
// pictures; null when it can.
inline const char* MissingXTools(bool pictures) {
    for (const char* tool : {"Xvfb", "xauth", "mcookie", "xdotool"})
        if (!ProgramOnPath(tool)) return "Xvfb, xauth, mcookie or xdotool missing";
    if (pictures && !ProgramOnPath("import")) return "import missing";
    return nullptr;
}

// The command line that runs `command` under an X server of its own (Xvfb
// with the screen `screen`, "WxHxD", keeping on when its last client leaves),
// with DISPLAY and XAUTHORITY set, and ends the server after it; its exit
// status is the command's. The server picks a free display itself
// (-displayfd), so that servers started at once never share one, as
// xvfb-run -a's look at the lock files lets them; and it has an authority
// cookie of its own, so that no client reaches another server. `folder`
// (a scratch folder) takes the server's files. Tests that use one need
// Xvfb, xauth and mcookie.
inline std::vector<std::string> UnderOwnXServer(const std::string& folder,
                                                const std::string& screen,
                                                const std::vector<std::string>& command) {
    std::vector<std::string> argv = {"sh", "-c", kOwnXServer, "sh", folder, screen};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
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
