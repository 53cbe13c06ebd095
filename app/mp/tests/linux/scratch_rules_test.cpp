// Scratch folders that vanish under a running test (a /tmp cleaner, a disk
// emptied mid-run) and homes that resolve to the root: the test helpers
// fail instead of falling back to "/", and the program refuses to start
// with one line and exit status 2. Nothing here writes at the root: the
// checks compare the root's listing before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "linux/host_app.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "scratch_files.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The names right below the root now.
std::set<std::string> RootNames() {
    std::set<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/", ec))
        names.insert(e.path().filename().string());
    return names;
}

TEST(ScratchFolders, PathsOutsideALiveScratchFolderAreRefused) {
    kt::TempDir dir("scratch-rules");
    ASSERT_TRUE(dir.ok());
    const std::string live = dir.File("home/.asoundrc");
    const std::string area = fs::path(dir.path()).parent_path().string();
    const struct {
        const char* name;
        std::string path;
        bool refused;
    } kCases[] = {
        {"empty", "", true},
        {"relative", "music/a.flac", true},
        {"the root", "/", true},
        {"a name at the root", "/music", true},
        {"a database at the root", "/kestrovpx.db", true},
        {"the root spelled long", "//./", true},
        {"climbing to the root", "/tmp/../music", true},
        {"a gone test folder in the scratch area", area + "/gone-XXXXXX/home/.asoundrc", true},
        {"inside a live test folder", live, false},
        {"a live test folder itself", dir.path(), false},
        {"outside the scratch area", "/tmp/kestrov-elsewhere/x.txt", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.refused)
            EXPECT_THROW(kt::CheckScratchPath(c.path), kt::ScratchError) << c.path;
        else
            EXPECT_NO_THROW(kt::CheckScratchPath(c.path)) << c.path;
    }
    // Names that would leave the folder or replace it.
    for (const char* name : {"/music", "../music", "a/../../music"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(dir.File(name), kt::ScratchError);
    }
    EXPECT_EQ(dir.File("a/../b"), dir.path() + "/a/../b");
    EXPECT_EQ(dir.File(""), dir.path() + "/");
    for (const char* pattern : {"", "relative-XXXXXX", "/XXXXXX", "/tmp/no-pattern"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(kt::MakeScratchFolder(pattern), kt::ScratchError);
    }
}

TEST(ScratchFolders, AVanishedSandboxFailsTheTestAndWritesNothingAtTheRoot) {
    const std::set<std::string> before = RootNames();
    ProgramSandbox box("scratch-vanished");
    ASSERT_TRUE(box.root.ok());
    const std::string folder = box.root.path();
    // The folder goes under the test, as when /tmp is emptied mid-run.
    std::error_code ec;
    fs::remove_all(folder, ec);
    ASSERT_FALSE(fs::exists(folder));
    // Every helper that names, makes or writes the sandbox's paths fails.
    EXPECT_THROW(box.root.File("music"), kt::ScratchError);
    EXPECT_THROW(box.root.File("kestrovpx.db"), kt::ScratchError);
    EXPECT_THROW(box.Log(), kt::ScratchError);
    EXPECT_THROW(box.LibraryFolder(), kt::ScratchError);
    EXPECT_THROW(box.Environment(), kt::ScratchError);
    EXPECT_THROW(DrawingEnvironment(box), kt::ScratchError);
    EXPECT_THROW(HeadlessCommand(box, {"--audio", "null"}), kt::ScratchError);
    EXPECT_THROW(WriteText(box.home + "/.asoundrc", "pcm.!default { type null }\n"),
                 kt::ScratchError);
    EXPECT_THROW(WriteScratchFile(box.cwd + "/out.wav", "RIFF"), kt::ScratchError);
    // Nothing made the folder again, and nothing appeared at the root.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(RootNames(), before);
}

// The program, started with a folder that resolves to the root, stops at
// once: exit status 2, one line naming the variable, nothing written.
TEST(ScratchFolders, TheProgramRefusesAFolderAtTheRoot) {
    ProgramSandbox box("scratch-root-homes");
    ASSERT_TRUE(box.root.ok());
    const std::set<std::string> before = RootNames();
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::vector<std::string> extra;
        const char* says;
    } kCases[] = {
        {"data home", {"HOME=" + box.home, "XDG_DATA_HOME=/"}, {}, "XDG_DATA_HOME is the root"},
        {"config home", {"HOME=" + box.home, "XDG_CONFIG_HOME=/"}, {}, "XDG_CONFIG_HOME"},
        {"config home spelled long",
         {"HOME=" + box.home, "XDG_CONFIG_HOME=//."},
         {},
         "XDG_CONFIG_HOME is the root"},
        {"home", {"HOME=/"}, {}, "HOME is the root"},
        {"base option", {"HOME=" + box.home}, {"--base", "/"}, "--base names the root"},
        {"empty base option", {"HOME=" + box.home}, {"--base="}, "--base needs a value"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"env", "-i", "-C", box.cwd, "PATH=/usr/bin:/bin"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        for (const char* a : {KESTROVPX_PROGRAM, "--no-gui", "--run-ms", "2000", "--audio", "null"})
            argv.emplace_back(a);
        argv.push_back("--music");
        argv.push_back(box.root.File("music"));
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
        const int status = RunProgram(argv, {}, box.cwd, out, err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
        const std::string said = ReadWholeFile(err);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(ReadWholeFile(out), "");
    }
    EXPECT_FALSE(fs::exists(box.home + "/.local"));
    EXPECT_FALSE(fs::exists(box.home + "/.config"));
    EXPECT_EQ(RootNames(), before);
}

}  // namespace
}  // namespace ovix::mp::host::testing
