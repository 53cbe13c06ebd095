// The real program with a surface: without a display it stops with one line
// before the core starts; under Xvfb it opens its window "KestrovPX", starts
// the core and closes cleanly on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `args` with `env` in `cwd`, standard output and error into files;
// the exit status as waitpid gives it.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& cwd, const std::string& out, const std::string& err) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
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
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

bool OnPath(const char* program) {
    std::string out;
    return kestrov::testing::RunCapture({"sh", "-c", std::string("command -v ") + program}, out) &&
           !out.empty();
}

TEST(WindowRun, WithoutADisplayOneLineAndNothingStarts) {
    ProgramSandbox box("kestrovpx-no-display");
    ASSERT_TRUE(box.root.ok());
    // The environment has no DISPLAY at all.
    const std::vector<std::string> env = box.Environment();
    for (const std::string& e : env) ASSERT_NE(e.rfind("DISPLAY=", 0), 0u);
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram(
        {KESTROVPX_PROGRAM, "--window", "--resources", box.resources, "--log", box.Log()}, env,
        box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string text = ReadText(err);
    EXPECT_EQ(text, "kestrovpx: no X display (DISPLAY is not set); try --headless\n");
    EXPECT_EQ(ReadText(out), "");
    // The core never started: no library database, no start in the log.
    EXPECT_FALSE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
    EXPECT_EQ(ReadText(box.Log()).find("APP_Start"), std::string::npos);
}

TEST(WindowRun, HeadlessRunsWithoutAnyDisplayAndStopsOnTime) {
    ProgramSandbox box("kestrovpx-headless");
    ASSERT_TRUE(box.root.ok());
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram({KESTROVPX_PROGRAM, "--headless", "--size", "800x480", "--run-ms",
                                   "1500", "--resources", box.resources, "--log", box.Log()},
                                  box.Environment(), box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(err);
    const std::string log = ReadText(box.Log());
    EXPECT_NE(log.find("headless pbuffer open: 800x480"), std::string::npos) << log;
    // Landscape: the larger side across.
    EXPECT_NE(log.find("orientation 3: APP_SetViewSize(480, 800, 800, 480, 0, 0)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("run time of 1500 ms over"), std::string::npos) << log;
    EXPECT_LT(log.find("onAppWillTerminate"), log.find("APP_Shutdown"));
}

TEST(WindowRun, UnderXvfbTheWindowOpensAndClosesOnSigterm) {
    if (!OnPath("xvfb-run") || !OnPath("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool missing";
    ProgramSandbox box("kestrovpx-window");
    ASSERT_TRUE(box.root.ok());
    std::vector<std::string> env = box.Environment();
    // The script runs inside xvfb-run: it starts the program, waits for its
    // window by name, sends SIGTERM and reports the program's exit status and
    // the window's geometry.
    const std::string script = box.root.File("run.sh");
    WriteText(script,
              "set -u\n"
              "\"$@\" &\n"
              "pid=$!\n"
              "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n 1)\n"
              "[ -n \"$id\" ] && xdotool getwindowgeometry \"$id\"\n"
              "sleep 1\n"
              "kill -TERM $pid\n"
              "wait $pid\n"
              "echo \"exit $?\"\n");
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    const int status = RunProgram(
        {"xvfb-run", "-a", "-s", "-screen 0 1024x1024x24", "sh", script, KESTROVPX_PROGRAM,
         "--window", "--resources", box.resources, "--log", box.Log()},
        env, box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    const std::string printed = ReadText(out);
    const std::string log = ReadText(box.Log());
    EXPECT_NE(printed.find("Geometry: 480x800"), std::string::npos) << printed << ReadText(err);
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed << ReadText(err) << log;
    // The surface came up, went down before the core stopped, and the core
    // ran and stopped.
    const size_t shown = log.find("APP_SetSurfaceState(0, 0, 1)");
    const size_t viewed = log.find("APP_SetViewSize(480, 800, 480, 800, 0, 0)");
    const size_t signal = log.find("stopping");
    const size_t terminate = log.find("onAppWillTerminate");
    const size_t shutdown = log.find("APP_Shutdown");
    EXPECT_NE(shown, std::string::npos) << log;
    EXPECT_NE(viewed, std::string::npos) << log;
    EXPECT_NE(signal, std::string::npos) << log;
    EXPECT_NE(terminate, std::string::npos) << log;
    EXPECT_NE(shutdown, std::string::npos) << log;
    EXPECT_LT(terminate, shutdown);
    EXPECT_TRUE(fs::exists(box.LibraryFolder() + "/kestrovpx.db"));
}

}  // namespace
}  // namespace ovix::mp::host::testing
