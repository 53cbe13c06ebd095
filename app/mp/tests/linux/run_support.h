// What the run tests of the real program share: reading what it wrote,
// starting it headless or as a plain child, and the reference samples of a
// song it played.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "linux/signal_stop.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {

// How often `part` stands in `text` (a log, a dump), overlapping finds
// counted.
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The bytes as upper-case hexadecimal digits, as SQLite's hex() gives a
// name whatever bytes it holds.
inline std::string HexOf(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789ABCDEF"[b >> 4];
        out += "0123456789ABCDEF"[b & 15];
    }
    return out;
}

// The path a "file://" URL names, its %XX escapes decoded (a blank or a
// non-ASCII letter of the path comes so); empty for any other URL.
inline std::string FileUrlPath(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return {};
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        const int lower = c | 0x20;
        return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
    };
    std::string path;
    for (size_t i = 7; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && digit(url[i + 1]) >= 0 &&
            digit(url[i + 2]) >= 0) {
            path += static_cast<char>(digit(url[i + 1]) * 16 + digit(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    return path;
}

// The pages the log says the screen settled on, in order (0 artwork, 1
// display, 2 library).
inline std::vector<int> SettledPages(const std::string& log) {
    std::vector<int> pages;
    const std::string mark = "main screen: page ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        pages.push_back(log[at + mark.size()] - '0');
    return pages;
}

// A whole file (a log, a tree dump) as text; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls the log at `log` until it holds `text` or `bound_ms` passed:
// whether it came.
inline bool AwaitLogLine(const std::string& log, const std::string& text, int bound_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (ReadWholeFile(log).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Pixels of two pictures that differ by more than `fuzz` (ImageMagick's
// compare -metric AE, which writes the count to standard error and exits 1
// when they differ); -1 when it cannot tell.
inline long DifferingPixels(const std::string& a, const std::string& b, const char* fuzz = "3%") {
    std::string out;
    kestrov::testing::RunCapture(
        {"sh", "-c",
         std::string("compare -metric AE -fuzz ") + fuzz + " \"$1\" \"$2\" null: 2>&1; true", "sh",
         a, b},
        out);
    try {
        return std::stol(out);
    } catch (...) {
        return -1;
    }
}

// ImageMagick's geometry of the box `w` x `h` whose top left is (x, y).
inline std::string CropGeometry(int x, int y, int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
}

// The box `geometry` of `picture`, its alpha channel dropped, written to
// `part`; false when convert fails.
inline bool CropOpaque(const std::string& picture, const std::string& geometry,
                       const std::string& part) {
    std::string out;
    return kestrov::testing::RunCapture(
        {"convert", picture, "-crop", geometry, "+repage", "-alpha", "off", part}, out);
}

// Pixels of the whole shot that differ from the golden `golden` (a file of
// app/mp/tests/linux/golden/) by more than 3 % (ImageMagick's compare), its
// alpha channel dropped into `flat` first; -1 when it cannot tell.
inline long PixelsDifferingFromGolden(const std::string& flat, const std::string& shot,
                                      const std::string& golden) {
    std::string out;
    if (!kestrov::testing::RunCapture({"convert", shot, "-alpha", "off", flat}, out)) return -1;
    return DifferingPixels(
        flat, std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/" + golden);
}

// A set-up dialog's picture checked region by region against its dump
// (app/mp/tests/linux/dialog_regions.py, whose CHECK words `checks` are):
// empty when every check holds, else the failures it printed.
inline std::string DialogRegionFailures(const std::string& dump, const std::string& shot,
                                        const std::string& window,
                                        const std::vector<std::string>& checks) {
    std::vector<std::string> argv = {
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/dialog_regions.py", dump, shot,
        window};
    argv.insert(argv.end(), checks.begin(), checks.end());
    std::string out, err;
    if (kestrov::testing::RunPythonCapture(argv, out, &err)) return std::string();
    return out.empty() ? "dialog_regions.py failed: " + err : out;
}

// Starts `args` with `env` in `cwd`, standard output and error into files,
// and leaves it running; its process id, or -1 when it could not be started.
inline pid_t StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& cwd, const std::string& out, const std::string& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid < 0 ? -1 : pid;
}

// The exit status of a program StartProgram started, as waitpid gives it
// (-1 for one that never started).
inline int WaitForProgram(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// Runs `args` with `env` in `cwd`, standard output and error into files;
// the exit status as waitpid gives it.
inline int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::string& cwd, const std::string& out, const std::string& err) {
    return WaitForProgram(StartProgram(args, env, cwd, out, err));
}

// RunProgram's arguments, for runs that go side by side.
struct SProgramRun {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd;
    std::string out;
    std::string err;
};

// The processors this process may run on (its affinity mask), at least one.
inline size_t ProcessorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

// Starts the runs, as RunProgram would each, in their order and at most
// `at_once` running at a time (each next one as soon as one ends), and waits
// for all; the exit statuses in the runs' order. For runs that spend most of
// their time waiting (on the clock, a window's server, the screen at rest)
// and whose checks need standard output and error apart.
inline std::vector<int> RunProgramsSideBySide(const std::vector<SProgramRun>& runs,
                                              size_t at_once = SIZE_MAX) {
    std::vector<pid_t> pids(runs.size(), -1);
    std::vector<int> statuses(runs.size(), -1);
    std::vector<bool> ended(runs.size(), false);
    size_t next = 0, running = 0, done = 0;
    while (done < runs.size()) {
        for (; next < runs.size() && running < std::max<size_t>(at_once, 1); ++next) {
            const SProgramRun& run = runs[next];
            pids[next] = StartProgram(run.args, run.env, run.cwd, run.out, run.err);
            if (pids[next] < 0) {
                ended[next] = true;
                ++done;
            } else {
                ++running;
            }
        }
        bool reaped = false;
        for (size_t i = 0; i < next; ++i) {
            if (ended[i]) continue;
            int status = 0;
            const pid_t waited = ::waitpid(pids[i], &status, WNOHANG);
            if (waited == 0) continue;
            statuses[i] = waited == pids[i] ? status : -1;
            ended[i] = reaped = true;
            ++done;
            --running;
        }
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return statuses;
}

// Waits up to `bound_ms` for the child `pid` to end: its status as waitpid
// gives it, or -1 when it still ran then; it is then killed and reaped, so
// that a test that fails leaves no program behind.
inline int WaitBounded(pid_t pid, int bound_ms) {
    if (pid < 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return -1;
}

// How long the program may take to end after SIGTERM before a test takes it
// for hung: what its own stop after a signal may take before it ends the
// process, and a second for the exit after.
inline int TermExitBoundMs() { return kSignalStopMs + 1000; }

// Sends SIGTERM to the child `pid` and waits for its end as WaitBounded does,
// TermExitBoundMs() at most: its status, or -1 when it still ran then (it is
// killed and reaped).
inline int TerminateBounded(pid_t pid) {
    if (pid < 0) return -1;
    ::kill(pid, SIGTERM);
    return WaitBounded(pid, TermExitBoundMs());
}

// A local server the test starts (Python's http.server, pyftpdlib ...) that
// writes the port it listens on to `portFile` once it listens: it runs
// until the guard goes (TerminateBounded), its output in the sandbox as
// NAME.out and NAME.err.
struct SPortServer {
    pid_t pid = -1;
    std::string port;  // empty when it did not listen within 10 s
    SPortServer() = default;
    SPortServer(const SPortServer&) = delete;
    SPortServer& operator=(const SPortServer&) = delete;
    ~SPortServer() { TerminateBounded(pid); }
};
inline void StartPortServer(SPortServer& server, const ProgramSandbox& box, const std::string& name,
                            const std::vector<std::string>& argv, const std::string& portFile) {
    server.pid = StartProgram(argv, {"PATH=/usr/bin:/bin"}, box.root.path(),
                              box.root.File(name + ".out"), box.root.File(name + ".err"));
    if (server.pid <= 0) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server.port = ReadWholeFile(portFile);
}

// The shell function `stop_bounded PID` for a test's driver script: it sends
// TERM to PID (a child of the script), waits for its end and leaves its exit
// status in $status. A program still running TermExitBoundMs() after the
// signal is killed (status 137) and a line on standard error says so. The
// guard writes nowhere: a sleep left holding the test's pipe would hold its
// reader.
inline std::string ShellStopBounded() {
    const int ms = TermExitBoundMs();
    const std::string seconds = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
    return "stop_bounded() {\n"
           "  kill -TERM $1\n"
           "  ( trap 'kill $s 2>/dev/null; exit 0' TERM; sleep " +
           seconds +
           " & s=$!; wait $s && kill -KILL $1 ) >/dev/null 2>&1 &\n"
           "  stop_guard=$!\n"
           "  wait $1\n"
           "  status=$?\n"
           "  kill -TERM $stop_guard 2>/dev/null\n"
           "  wait $stop_guard 2>/dev/null\n"
           "  [ $status -ne 137 ] || echo \"the program had not stopped " +
           std::to_string(ms) +
           " ms after TERM: killed\" >&2\n"
           "}\n";
}

// The end of a driver script that started the program as $pid: it stops it
// with stop_bounded (defined here) and prints "exit N", N its exit status,
// 137 when it had to be killed.
inline std::string ShellStopAndSayExit() {
    return ShellStopBounded() + "stop_bounded $pid\necho \"exit $status\"\n";
}

// A command line for RunSideBySide, its standard output and error going
// into the file `output`.
struct SSideRun {
    std::vector<std::string> argv;
    std::string output;
};

// Starts every command at once and waits for all of them; whether each
// exited with 0. For program runs that spend most of their time waiting (on
// the clock, a song, the screen at rest) rather than working, such as two
// screen sizes of one check.
inline std::vector<bool> RunSideBySide(const std::vector<SSideRun>& runs) {
    std::vector<pid_t> pids;
    for (const SSideRun& run : runs) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const std::string& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            const int o = ::open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0) ::_exit(127);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        pids.push_back(pid);
    }
    std::vector<bool> exited_ok;
    for (const pid_t pid : pids) {
        int status = 0;
        exited_ok.push_back(pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0);
    }
    return exited_ok;
}

// The command line of a short first start without a surface, `extra` words
// added: it makes the library and stores the settings, which a test may then
// change as the settings screens would.
inline std::vector<std::string> FirstStartArguments(const ProgramSandbox& box,
                                                    const std::vector<std::string>& extra) {
    std::vector<std::string> args = box.Arguments(1500);
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// What such a first start leaves in a sandbox as ProgramSandbox makes it
// (its data, settings and cache folders, its log, what it printed), made
// once for the test run by one start in a sandbox of its own, and copied
// into each sandbox that asks for the same start: most run tests start the
// program on a library made before and need nothing else of the start that
// made it, and a start cost more than many cases' checks. Only for first
// starts whose words name no file or address (a scan of a music folder is
// its sandbox's own) and sandboxes as they were made. The folder the start's
// state was copied from (its "out.txt" and "err.txt" what it printed), or
// empty, without a failure, when it was not: for the other starts, and when
// the first start failed, which the caller then makes in the sandbox itself,
// so that the failure is its own.
inline std::string CopyMadeFirstStart(const ProgramSandbox& box,
                                      const std::vector<std::string>& extra) {
    namespace fs = std::filesystem;
    for (const std::string& word : extra)
        if (word.find('/') != std::string::npos) return {};
    if (!box.AsMade()) return {};
    // The set is the program's: a rebuilt program makes it again.
    std::error_code ec;
    const auto size = fs::file_size(KESTROVPX_PROGRAM, ec);
    if (ec) return {};
    const auto written = fs::last_write_time(KESTROVPX_PROGRAM, ec);
    if (ec) return {};
    std::string recipe = std::string("first start of ") + KESTROVPX_PROGRAM + " (" +
                         std::to_string(size) + " bytes, written " +
                         std::to_string(written.time_since_epoch().count()) + ") with";
    for (const std::string& word : extra) recipe += " " + word;
    const std::string made =
        kestrov::testing::SharedFixtures("first-start", recipe, {}, [&](const std::string& out) {
            ProgramSandbox first("first-start");
            if (RunProgram(FirstStartArguments(first, extra), first.Environment(), first.cwd,
                           first.root.File("out.txt"), first.root.File("err.txt")) != 0)
                return false;
            std::vector<std::string> copy = {"cp", "-a"};
            for (const char* file : {"data", "config", "cache", "host.log", "out.txt", "err.txt"})
                if (fs::exists(first.root.File(file), ec)) copy.push_back(first.root.File(file));
            copy.push_back(out);
            if (!kestrov::testing::Run(copy)) return false;
            // A state that names the folder it was made in (a path stored in
            // the library or the settings) would be another sandbox's in a
            // copy: it is kept, marked, so that every start makes its own.
            for (const char* folder : {"data", "config", "cache"}) {
                fs::recursive_directory_iterator it(out + "/" + folder, ec), end;
                for (; !ec && it != end; it.increment(ec)) {
                    if (!it->is_regular_file(ec) ||
                        ReadWholeFile(it->path().string()).find(first.root.path()) ==
                            std::string::npos)
                        continue;
                    const std::string why = "the first start's " +
                                            fs::relative(it->path(), out, ec).string() +
                                            " names its sandbox: each sandbox makes its own";
                    std::cerr << why << "\n";
                    std::ofstream(out + "/named-sandbox.txt") << why << "\n";
                    return true;
                }
            }
            return true;
        });
    if (made.empty() || fs::exists(made + "/named-sandbox.txt", ec)) return {};
    std::vector<std::string> copy = {"cp", "-a"};
    for (const char* folder : {"data", "config", "cache"})
        if (fs::exists(made + "/" + folder, ec)) copy.push_back(made + "/" + folder);
    copy.push_back(box.root.path());
    if (!kestrov::testing::Run(copy)) {
        ADD_FAILURE() << "the first start's state could not be copied into " << box.root.path();
        return {};
    }
    // The program appends to its log, as the start after this one will.
    std::ofstream(box.Log(), std::ios::binary | std::ios::app) << ReadWholeFile(made + "/host.log");
    return made;
}

// Makes the library by such a first start (CopyMadeFirstStart's where it can,
// else the program's own); its exit status as RunProgram gives it.
inline int RunFirstStart(const ProgramSandbox& box, const std::vector<std::string>& extra) {
    const std::string made = CopyMadeFirstStart(box, extra);
    if (!made.empty()) {
        for (const char* printed : {"out.txt", "err.txt"})
            WriteText(box.root.File(printed), ReadWholeFile(made + "/" + printed));
        return 0;
    }
    return RunProgram(FirstStartArguments(box, extra), box.Environment(), box.cwd,
                      box.root.File("out.txt"), box.root.File("err.txt"));
}

// RunFirstStart's run as a command line for RunSideBySide (the first starts
// of several sandboxes side by side), its output into the sandbox's
// "first-start.txt". Where the made start is copied in (now), the command
// only prints what that start printed.
inline SSideRun FirstStartRun(const ProgramSandbox& box, const std::vector<std::string>& extra) {
    const std::string printed = box.root.File("first-start.txt");
    const std::string made = CopyMadeFirstStart(box, extra);
    if (!made.empty()) return {{"cat", made + "/out.txt", made + "/err.txt"}, printed};
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : box.Environment()) argv.push_back(e);
    for (const std::string& a : FirstStartArguments(box, extra)) argv.push_back(a);
    return {argv, printed};
}

// RunFirstStart with the null output, its log removed after: a start with a
// surface that follows finds the library made already, so that it asks for
// no language or sources by itself (the start that makes a library does),
// and writes a log of its own. For runs that look at the main screen as a
// library without music shows it.
inline int MakeLibraryFirst(const ProgramSandbox& box) {
    const int status = RunFirstStart(box, {"--audio", "null"});
    std::filesystem::remove(box.Log());
    return status;
}

// The same first start, but it stops once a line of its log holds `awaited`
// (a script's await) rather than after a fixed time: with --music,
// "ui message DB_UPDATED" stops it once the scan has filled the library. The
// run time only bounds a start that never gets there (without a surface
// that ends the run without a failure: the caller checks what it left).
inline int RunFirstStartUntil(const ProgramSandbox& box, const std::vector<std::string>& extra,
                              const std::string& awaited) {
    constexpr int kBoundMs = 30000;
    const std::string steps = box.root.File("first-start-steps.txt");
    WriteText(steps, "await \"" + awaited + "\"\n");
    std::vector<std::string> args = box.Arguments(kBoundMs);
    args.insert(args.end(), {"--script", steps});
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                      box.root.File("err.txt"));
}

// The log lines of what the start that makes a library asks by itself when
// it has a surface and no source: the language dialog first, then (once no
// dialog is open) the sources prompt. Later starts of a library without a
// source only say how to get music in the notice line.
inline constexpr char kLanguageChoiceShown[] = "new library: language choice shown";
inline constexpr char kSourcePromptShown[] = "explanation SOURCE shown";

// The frames a script gives a press, a release or a key before it waits
// for the screen at rest (a dump waits for the steady frame) rather than for
// a count of frames long enough: the program takes the input in at the next
// frame, and what that starts (a task, a rebuild, an animation, a track
// opening) keeps the frames from being steady until it is drawn. A slow
// machine then takes as long as it needs, a fast one no longer.
inline constexpr int kHandOverFrames = 3;

// Shell functions for a client script on the program's private bus: `pc`
// runs playerctl on the player, `art` reads the art's address into $url
// (appending it to $out/urls.txt), `same` tells whether the file it names
// holds the bytes of $ref.
inline constexpr char kArtAddressShell[] = R"SH(pc() { playerctl -p kestrovpx "$@"; }
art() { url=$(pc metadata mpris:artUrl 2>/dev/null); echo "$url" >> $out/urls.txt; }
same() { case "$url" in file://*) cmp -s "$(env printf '%b' "$(printf '%s' "${url#file://}" | sed 's/%/\\x/g')")" "$ref" ;; *) return 1 ;; esac; }
)SH";

// The script lines of a finger's tap at (x, y): down, 12 frames, up, then 20
// frames for a dialog to settle.
inline std::string ScriptTap(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes 20\n";
}

// The script lines that type `text` into the value box at (x, y): the tap
// that opens its text entry (20 frames for the entry to take the keys), its
// old text erased with `erase` BackSpaces, the new text, Return and 10
// frames for the box to take it.
inline std::string ScriptTypeInto(int x, int y, const std::string& text, int erase = 8) {
    std::string s = "tap " + std::to_string(x) + " " + std::to_string(y) + "\nframes 20\n";
    for (int i = 0; i < erase; ++i) s += "key BackSpace\n";
    return s + "text \"" + text + "\"\nkey Return\nframes 10\n";
}

// A new library's first steps: the language chooser's Done, then the source
// prompt that follows once the choice is stored, awaited: on a busy machine
// it comes later than a tap's frames, and a tap meant for it lands on the
// screen under it.
inline std::string ScriptLanguageDone() {
    return "frames 30\n" + ScriptTap(373, 773) + "await \"" + kSourcePromptShown + "\"\n";
}

// A tap once the screen is at rest: its dump into `settle` first (a dump
// waits for the steady frame), then the tap and the hand-over frames.
inline std::string SettledTap(const std::string& settle, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "dump " + ScriptWord(settle) + "\ndown " + at + "\nframes 12\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

// A long press at (x, y), held 1.3 s at least, then the hand-over frames.
inline std::string ScriptHold(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 80 1300\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

// The texts of the shown labels below the dumped window of that id, in order.
inline std::vector<std::string> ShownWindowTexts(const std::vector<SDumpedObject>& tree,
                                                 const std::string& window) {
    std::vector<std::string> texts;
    int depth = -1;
    for (const SDumpedObject& o : tree) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0) {
            if (o.kind == "group" && o.name == window) depth = o.depth;
            continue;
        }
        if (o.kind == "label" && o.shown && !o.text.empty()) texts.push_back(o.text);
    }
    return texts;
}

// A row of the 800x480 screen's first page between the top strip and the
// play controls, which keep the presses on their half of it (and left of
// the artwork buttons' column at x 635 to 709): where a drag turns the page.
inline constexpr int kAbovePlayControls = 150;

// The script lines of a finger's drag along the row y (400 unless given)
// from x `from` to `to` in steps of 34 px, one a frame, then the release and
// `settle` frames. The first three moves come with the press, as a quick
// finger's do: the swipe filter holds a press back for 150 ms and takes it
// for a swipe on those moves, before the hold runs out however slowly a busy
// machine draws the frames between them.
inline std::string ScriptDrag(int from, int to, int settle, int y = 400) {
    const int step = to < from ? -34 : 34;
    const std::string row = " " + std::to_string(y) + "\n";
    std::string s = "down " + std::to_string(from) + row;
    int moves = 0;
    for (int x = from + (step < 0 ? -20 : 20); step < 0 ? x >= to : x <= to; x += step) {
        s += "move " + std::to_string(x) + row;
        if (++moves >= 3) s += "frames 1\n";
    }
    return s + "up " + std::to_string(to) + row + "frames " + std::to_string(settle) + "\n";
}

// The command line `words`, run in the sandbox's folder with the drawing
// environment (a window's with `windowed`) alone.
inline std::vector<std::string> InDrawingEnvironment(const ProgramSandbox& box, bool windowed,
                                                     std::initializer_list<std::string> words) {
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, windowed)) argv.push_back(e);
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// The command line of a headless run of the program in the sandbox, with
// the drawing environment alone and the program's `words` after
// "--headless".
inline std::vector<std::string> HeadlessCommand(const ProgramSandbox& box,
                                                std::initializer_list<std::string> words) {
    std::vector<std::string> argv = InDrawingEnvironment(box, false, {KESTROVPX_PROGRAM});
    argv.push_back("--headless");
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// `env` (a sandbox's, or the drawing one) with held_open.cpp's library
// preloaded, holding the opens of files named `name` until `release` exists.
// A library the environment preloads already stays, after it. Under the
// address sanitizer its runtime then no longer comes first, which it is told
// to allow.
inline std::vector<std::string> HeldOpenEnvironment(std::vector<std::string> env,
                                                    const std::string& name,
                                                    const std::string& release) {
    std::string preload = PreloadPath(KESTROV_HELD_OPEN), sanitizer = "verify_asan_link_order=0";
    for (auto it = env.begin(); it != env.end();) {
        if (it->rfind("LD_PRELOAD=", 0) == 0) {
            preload += ":" + it->substr(11);
        } else if (it->rfind("ASAN_OPTIONS=", 0) == 0) {
            sanitizer = it->substr(13);
        } else {
            ++it;
            continue;
        }
        it = env.erase(it);
    }
    env.push_back("LD_PRELOAD=" + preload);
    if (kestrov::testing::UnderSanitizers()) env.push_back("ASAN_OPTIONS=" + sanitizer);
    env.push_back("KESTROV_HELD_NAME=" + name);
    env.push_back("KESTROV_RELEASE_PATH=" + release);
    return env;
}

// One headless run of the program over `music` with `steps` as its script,
// its sound into `wav` (the loop off, a minute at most, the sandbox's
// resources and log, then `extra`); the log it wrote.
inline std::string RunScriptIntoWav(const ProgramSandbox& box, const std::string& music,
                                    const std::string& wav, const std::string& steps,
                                    const std::vector<std::string>& extra = {}) {
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    std::vector<std::string> command =
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off",
                              "--script", script, "--run-ms", "60000", "--resources", box.resources,
                              "--log", box.Log(), "--music", music});
    command.insert(command.end(), extra.begin(), extra.end());
    std::filesystem::remove(box.Log());
    EXPECT_TRUE(kestrov::testing::Run(command));
    return ReadWholeFile(box.Log());
}

// The sandbox's music folder holding one 440 Hz tone of `seconds` as
// "tone.flac" (sox; each length made once per build and copied); the
// folder, or empty when sox failed.
inline std::string ToneMusic(const ProgramSandbox& box, const char* seconds) {
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    const std::string recipe =
        std::string("sox -n -r 44100 -c 2 -b 16 tone.flac synth ") + seconds + " sine 440 vol 0.3";
    const std::string made = kestrov::testing::SharedFixtures(
        std::string("route-tone-") + seconds, recipe, {}, [&](const std::string& out) {
            return kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                          out + "/tone.flac", "synth", seconds, "sine", "440",
                                          "vol", "0.3"});
        });
    std::error_code copied;
    if (made.empty() ||
        !std::filesystem::copy_file(made + "/tone.flac", music + "/tone.flac", copied))
        return {};
    return music;
}

// flac -d's samples of a file as floats, from its first frame with a
// non-zero sample on.
inline std::vector<float> DecodedFromFirstSound(const std::string& flac, uint32_t channels) {
    std::vector<float> samples = FlacSamples(flac);
    size_t first = 0;
    while (first + channels <= samples.size()) {
        bool silent = true;
        for (uint32_t c = 0; c < channels; ++c) silent = silent && samples[first + c] == 0.0f;
        if (!silent) break;
        first += channels;
    }
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first));
    return samples;
}

// A stretch of a WAV whose frames equal the reference's bit for bit: from WAV
// frame `wav` and reference frame `ref` on, `frames` long.
struct SSourceRun {
    size_t wav = 0;
    size_t ref = 0;
    size_t frames = 0;
};

// Every stretch of at least `shortest` frames of `wave` that holds the
// reference's frames unchanged (interleaved, the WAV's channel count), in
// WAV order. A stretch is found by its first four frames, which must stand
// once in the reference (noise, a sweep): the reference is indexed by them
// once, so a song of minutes is mapped in one pass.
inline std::vector<SSourceRun> SourceRuns(const SWaveSamples& wave, const std::vector<float>& ref,
                                          size_t shortest) {
    constexpr size_t kKeyFrames = 4;
    std::vector<SSourceRun> runs;
    const size_t ch = wave.channels;
    if (ch == 0) return runs;
    const size_t ref_frames = ref.size() / ch, frames = wave.samples.size() / ch;
    const auto key = [ch](const float* at) {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < kKeyFrames * ch; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, at + i, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        return h;
    };
    // The index sorted by key, then by place: of frames with the same key the
    // first in the reference is found (a sorted array: a hash map of a
    // song's millions of frames cost more than the rest of the test).
    std::vector<std::pair<uint64_t, size_t>> index;
    if (ref_frames >= kKeyFrames) index.reserve(ref_frames - kKeyFrames + 1);
    for (size_t r = 0; r + kKeyFrames <= ref_frames; ++r) index.emplace_back(key(&ref[r * ch]), r);
    std::sort(index.begin(), index.end());
    const auto same = [&](size_t f, size_t r) {
        return std::memcmp(&wave.samples[f * ch], &ref[r * ch], ch * sizeof(float)) == 0;
    };
    size_t f = 0;
    while (f + kKeyFrames <= frames) {
        const uint64_t k = key(&wave.samples[f * ch]);
        const auto found =
            std::lower_bound(index.begin(), index.end(), std::make_pair(k, size_t{0}));
        if (found == index.end() || found->first != k) {
            ++f;
            continue;
        }
        SSourceRun run{f, found->second, 0};
        while (run.wav + run.frames < frames && run.ref + run.frames < ref_frames &&
               same(run.wav + run.frames, run.ref + run.frames))
            ++run.frames;
        if (run.frames == 0) {
            ++f;
            continue;
        }
        if (run.frames >= shortest) runs.push_back(run);
        f = run.wav + run.frames;
    }
    return runs;
}

// The log's pause command `paused` came before a library reload and the
// play command `resumed` after it: the reload fell inside the pause.
inline void ExpectReloadWhilePaused(const std::string& log, const std::string& paused,
                                    const std::string& resumed) {
    const size_t pause = log.find(paused);
    const size_t reload = log.find("library reload", pause);
    const size_t play = log.find(resumed, pause);
    ASSERT_NE(pause, std::string::npos) << log;
    ASSERT_NE(reload, std::string::npos) << log;
    EXPECT_LT(reload, play) << log;
}

// What a WAV of one pause and one play of a noise track holds against the
// track's samples (`source`, the WAV's channel count): the track from its
// first frame on, unchanged, up to the pause; then a fade (the source's
// samples scaled down, never up) into silence, which it reaches from below a
// hundredth of the source's level, not cut off; after the play, at once and
// unchanged, the source frame after the last one faded, for at least
// `frames_after` frames. Empty when so; else what differs, in words.
inline std::string PauseAndPlayOfSource(const SWaveSamples& played,
                                        const std::vector<float>& source, size_t frames_after) {
    const size_t ch = played.channels;
    if (ch == 0) return "no WAV";
    const std::vector<SSourceRun> runs = SourceRuns(played, source, 441);
    if (runs.size() < 2) return std::to_string(runs.size()) + " stretches of the source";
    const SSourceRun& before = runs[0];
    const SSourceRun& after = runs[1];
    if (before.ref != 0 || before.wav != FirstSoundingFrame(played))
        return "the track does not start at its first frame: WAV frame " +
               std::to_string(before.wav) + " holds source frame " + std::to_string(before.ref);
    const auto quiet = [&](size_t f) {
        for (size_t c = 0; c < ch; ++c)
            if (played.samples[f * ch + c] != 0.0f) return false;
        return true;
    };
    // Silence for a tenth of a second ends the fade.
    const size_t tenth = played.rate / 10;
    size_t silence = before.wav + before.frames;
    float gain = 1.0f;
    for (; silence < after.wav; ++silence) {
        bool rest = true;
        for (size_t f = silence; f < std::min(after.wav, silence + tenth) && rest; ++f)
            rest = quiet(f);
        if (rest) break;
        const size_t r = before.ref + (silence - before.wav);
        for (size_t c = 0; c < ch; ++c) {
            const float s = source[r * ch + c], o = played.samples[silence * ch + c];
            if (std::fabs(s) < 1e-3f) continue;
            const float g = o / s;
            if (g < -1e-6f || g > gain + 1e-3f)
                return "WAV frame " + std::to_string(silence) + " is no fade of the source";
            gain = std::min(gain, g);
        }
    }
    if (gain > 0.01f)
        return "the fade is cut to silence at WAV frame " + std::to_string(silence) +
               " from a gain of " + std::to_string(gain);
    for (size_t f = silence; f < after.wav; ++f)
        if (!quiet(f)) return "WAV frame " + std::to_string(f) + " sounds in the pause";
    const size_t next = before.ref + (silence - before.wav);
    if (after.ref != next)
        return "the play goes on with source frame " + std::to_string(after.ref) + ", not " +
               std::to_string(next) + " after the last one faded";
    if (after.frames < frames_after)
        return "only " + std::to_string(after.frames) + " frames of the source after the play";
    return {};
}

// The centre of the shown row (a layer named `row_name`, or with an empty
// name the row layer right below the list `list`) one of whose labels shows
// `text`; false when there is none.
inline bool FindRow(const std::vector<SDumpedObject>& tree, const std::string& row_name,
                    const std::string& list, const std::string& text, int& x, int& y) {
    const int top = list.empty() ? -1 : FindObject(tree, list, true);
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& o = tree[i];
        if (!o.shown) continue;
        if (!row_name.empty() && o.AnyName() != row_name) continue;
        if (row_name.empty() && (top < 0 || o.parent != top)) continue;
        for (int j : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (l.shown && l.has_text && l.text == text) {
                x = (o.hit[0] + o.hit[2]) / 2;
                y = (o.hit[1] + o.hit[3]) / 2;
                return true;
            }
        }
    }
    return false;
}

// The mean colour of the box less `inset` a side, "#RRGGBB" (ImageMagick's
// reduction to one pixel); empty for a box with nothing left inside.
inline std::string RegionColour(const std::string& picture, const int b[4], int inset) {
    const int w = b[2] - b[0] - 2 * inset, h = b[3] - b[1] - 2 * inset;
    if (w <= 0 || h <= 0) return {};
    const std::string crop = CropGeometry(b[0] + inset, b[1] + inset, w, h);
    std::string out;
    kestrov::testing::RunCapture({"convert", picture, "-crop", crop, "+repage", "-alpha", "off",
                                  "-scale", "1x1!", "-format", "#%[hex:p{0,0}]", "info:"},
                                 out);
    return out.substr(0, 7);
}

// How far apart two "#RRGGBB" colours are: the largest channel difference
// (256 when either is no such colour).
inline int ColourDistance(const std::string& a, const std::string& b) {
    if (a.size() != 7 || b.size() != 7) return 256;
    int most = 0;
    for (int i = 0; i < 3; ++i) {
        const int x = std::stoi(a.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        const int y = std::stoi(b.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

// numpy's RMS level (dB) of each tenth of a second of a WAV (its last,
// partial tenth left out), one a line.
inline std::vector<double> TenthLevels(const std::string& wav) {
    std::string out;
    EXPECT_TRUE(kestrov::testing::RunPythonCapture(
        {"-c",
         "import sys, numpy, scipy.io.wavfile as w\n"
         "rate, d = w.read(sys.argv[1])\n"
         "d = d.astype(numpy.float64); n = rate // 10\n"
         "for i in range(0, len(d) - n + 1, n):\n"
         "    print(10 * numpy.log10(numpy.mean(d[i:i + n] ** 2) + 1e-30))\n",
         wav},
        out));
    std::vector<double> levels;
    std::istringstream lines(out);
    for (double level = 0; lines >> level;) levels.push_back(level);
    return levels;
}

}  // namespace ovix::mp::host::testing
