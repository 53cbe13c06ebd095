// What the tests of every module share: a private scratch folder, running the
// reference tools (sox, ffmpeg, flac, python3 ...) and moving bytes between
// files and typed vectors.
//
// Only test programs link this; nothing here is thread-safe beyond what the
// C library gives (run tools from one thread at a time, or from separate
// TempDirs).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A path the build gives a test program at run time (the source tree, the
// scratch area, fixture folders, helper programs; see kestrov_test_settings
// in cmake/KestrovHelpers.cmake): the environment variable `name` when set,
// else the line "name=value" of the settings file beside the program. The
// string lives as long as the program. A setting found nowhere ends the
// program with a message. The build's definitions (KESTROV_SOURCE_DIR,
// KESTROV_TEST_TMP, an area's fixture folders ...) expand to this call.
extern "C" const char* kestrov_test_setting(const char* name);

// No build definition says how the code under test is built (the tests'
// objects are shared between builds): ask kestrov::testing::UnderSanitizers().
#pragma GCC poison KESTROV_ASAN

namespace kestrov::testing {

using Bytes = std::vector<uint8_t>;

// Whether the code under test is built with the address and
// undefined-behaviour sanitizers (the program links the address sanitizer's
// runtime). Asked at run time, not by a build definition: the tests' own
// objects are the same in the plain and the sanitizer build, which takes
// them from the plain one (cmake/KestrovHelpers.cmake).
bool UnderSanitizers();

// The sanitizer pass runs only what can find a memory fault: a case, or a
// part of one (a row of its table, a run of its batch), whose code another
// case already drives there (it differs by a screen size, pixels, timing, a
// repeated round, a bigger input) is left out of it. `why` names what
// drives that code under the sanitizers. True under the sanitizers, after
// a line on standard output that says what is left out and why; false in
// the plain pass, which runs everything.
bool LeftOutUnderSanitizers(const std::string& what, const std::string& why);

}  // namespace kestrov::testing

// Skipped cases. Under CI (CI=true in the environment, as .ci/run runs)
// the machine has every package scripts/install-deps.sh --tests names, so a
// case that skips there because something it needs is missing (a program,
// the peers' namespaces, a display) has found a fault of the machine or of
// the list: the programs' main (test_main.cpp) fails the program, the reason
// beside each such case. A developer's machine may lack them, and skips.
// A case left out by design starts its reason with one of these markers,
// and is counted apart (.ci/run prints both counts):
//   KESTROV_SKIP_UNDER_SANITIZERS      the sanitizer pass runs it elsewhere
//   KESTROV_SKIP_NOT_IN_THIS_BUILD     it checks arithmetic the other engine
//                                      build (64- or 32-bit) or build type has
//   KESTROV_SKIP_NOT_ON_THIS_PROCESSOR it checks a kernel for instructions the
//                                      processor lacks
#define KESTROV_LEFT_OUT_UNDER_SANITIZERS "left out under the sanitizers: "
#define KESTROV_NOT_IN_THIS_BUILD "not in this build: "
#define KESTROV_NOT_ON_THIS_PROCESSOR "not on this processor: "

// A whole case left out of the sanitizer pass (as LeftOutUnderSanitizers
// says): GoogleTest reports it skipped there, with `why`.
#define KESTROV_SKIP_UNDER_SANITIZERS(why)        \
    if (!::kestrov::testing::UnderSanitizers()) { \
    } else                                        \
        GTEST_SKIP() << KESTROV_LEFT_OUT_UNDER_SANITIZERS << (why)
// The reason follows with <<.
#define KESTROV_SKIP_NOT_IN_THIS_BUILD() GTEST_SKIP() << KESTROV_NOT_IN_THIS_BUILD
#define KESTROV_SKIP_NOT_ON_THIS_PROCESSOR() GTEST_SKIP() << KESTROV_NOT_ON_THIS_PROCESSOR

namespace kestrov::testing {

// CI=true in the environment: nothing a case needs may be missing.
bool UnderCi();

// While one lives, the thread that made it checks files as any user would:
// its root overrides of the permission bits (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER) are out of its effective set, so a
// read-only folder refuses it, and root's runs (CI's) check what a user
// meets. Capabilities are a thread's own: the program's other threads keep
// theirs. Without those capabilities it changes nothing.
class PermissionBitsEnforced {
public:
    PermissionBitsEnforced();
    ~PermissionBitsEnforced();
    PermissionBitsEnforced(const PermissionBitsEnforced&) = delete;
    PermissionBitsEnforced& operator=(const PermissionBitsEnforced&) = delete;

private:
    uint32_t saved_[2] = {};
    bool dropped_ = false;
};

// While one lives, the process's local time is `zone`'s (TZ set, and read
// again by tzset); at its end TZ is what it was, or unset where it was
// unset, and read again.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const std::string& zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace kestrov::testing

namespace kestrov::testing {

// What a test's scratch helper throws when its folder is missing or a path
// it would write comes out empty, relative or at the root. GoogleTest
// reports the exception as the test's failure, and nothing is written: a
// helper that fell back to "" + "/music" would scatter files over "/".
class ScratchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `path` when a test may write there: absolute, not the root nor a name
// right below it, and, inside the build's scratch area, within a scratch
// folder that still exists. Throws ScratchError otherwise. Every helper that
// makes HOME, XDG or scratch folders, or writes a test's files, checks its
// paths here.
const std::string& CheckScratchPath(const std::string& path);

// A folder of its own below the build's test scratch area, made with mkdtemp
// and removed with everything in it when the object goes. The constructor
// throws ScratchError when the folder cannot be made, and File() when the
// folder has gone (or the name would leave it), so a test never goes on
// with a path that falls back to the root.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // `name` below the folder ("" names the folder itself, with a '/').
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// A private folder made with mkdtemp from `pattern` (an absolute
// "/tmp/name-XXXXXX"), for helpers that keep their scratch outside the
// build's area. Throws ScratchError when it cannot be made.
std::string MakeScratchFolder(const std::string& pattern);

// `text` as one word of a POSIX shell line: in single quotes, each quote
// inside closed, escaped and opened again, so that blanks, `$` and
// backquotes in a path stay part of it.
std::string ShellWord(const std::string& text);

// `text` with every byte but the ASCII letters and digits and those of
// `kept` as %XX (upper-case hexadecimal digits).
std::string PercentEncoded(const std::string& text, const std::string& kept);

// `path` as a URL's path: every byte but the unreserved ones (letters,
// digits, "-._~") and "/" percent-encoded, as a file URL or a request line
// carries a blank or a non-ASCII letter.
std::string UrlPath(const std::string& path);

// Runs a program (an absolute path, or a name looked up on PATH) and waits for
// it. Standard output goes to `stdout_file` (empty: /dev/null), standard input
// comes from `stdin_file` (empty: /dev/null); standard error passes through.
// True when it ran and exited with 0.
bool Run(const std::vector<std::string>& argv, const std::string& stdout_file = {},
         const std::string& stdin_file = {});

// Several programs at once, at most `parallel` running at a time (for tests
// that make many fixtures). Besides Run's redirections a command may open
// further files for reading as descriptors 3, 4, ... True when all exited 0.
struct Command {
    std::vector<std::string> argv;
    std::string stdout_file;                // empty: /dev/null
    std::string stdin_file;                 // empty: /dev/null
    std::vector<std::string> extra_inputs;  // opened for reading as descriptors 3, 4, ...
};
bool RunAll(const std::vector<Command>& commands, int parallel = 8);

// As Run, collecting standard output into `output` (and standard error into
// `error` when given).
bool RunCapture(const std::vector<std::string>& argv, Bytes& output, std::string* error = nullptr);
bool RunCapture(const std::vector<std::string>& argv, std::string& output,
                std::string* error = nullptr);

// As RunCapture (standard output only) for a reference tool that reads
// shared fixtures alone (SharedFixtures' sets, named by what made them,
// which tests only read): its answer is kept with the fixtures, keyed by the
// command line and the tool's own file, so that each such command runs once
// for both passes and every test process. A command with any other path in
// its arguments (a test's own file, a file it would write, a path inside a
// shell's command) runs each time, as RunCapture runs it. For tools whose
// answer depends on their
// arguments and the files' bytes alone (ffprobe's fields, a decoder's
// samples), never on the time or the machine.
bool RunCaptureOfFixtures(const std::vector<std::string>& argv, std::string& output);

// xmllint's reading of the XPath `expression` over the document `text`
// (its last newline dropped), or "<xmllint failed>".
std::string XmllintXPath(const std::string& text, const std::string& expression);

// A FLAC file's metadata blocks as `metaflac --list` reads them, in file
// order: each block's type number and length; empty when metaflac fails.
struct SFlacBlock {
    int type = -1;
    uint64_t length = 0;
};
std::vector<SFlacBlock> MetaflacBlocks(const std::string& path);
// The byte offset of the first audio frame behind those blocks: "fLaC", then
// each block's 4-byte header and its body.
uint64_t FlacAudioOffset(const std::vector<SFlacBlock>& blocks);

// Runs Python as Run runs `/usr/bin/python3 argv...` (argv: a script's path,
// or "-c" and the code, then the arguments), in one interpreter the test
// process keeps for all its scripts (testing/src/python_runner.py): numpy and
// scipy are read once a process, not once a script. The script sees what
// python3 would give it (sys.argv, sys.path[0], this process's environment
// and working folder, the redirections); what it changes of the
// interpreter's state is put back after it. A script the interpreter does
// not come back from (it ended the process) runs again in a python3 of its
// own, as does every script in a child process of the test's.
bool RunPython(const std::vector<std::string>& argv, const std::string& stdout_file = {},
               const std::string& stdin_file = {});
// As RunCapture, for RunPython's scripts.
bool RunPythonCapture(const std::vector<std::string>& argv, std::string& output,
                      std::string* error = nullptr);

// The pattern of the test-time reference scripts: `input` is written to a
// file, the script runs as `python3 script mode in out args...` (RunPython),
// and the file it writes comes back in `output`. `script` is relative to the source tree.
bool RunPythonReference(const std::string& script, const std::string& mode, const Bytes& input,
                        const std::vector<std::string>& args, Bytes& output);

// Fixtures made once and shared by every test process of the build (CTest
// runs each test suite as a process of its own, so a per-process set would be
// made again for every suite). `make` writes the set into the folder it is
// given; the set is found again by `name` and a hash of `recipe` (what `make`
// runs, with its arguments, but written without the folder) and of the
// contents of `inputs` (the scripts and tools it runs), so a changed script
// or tool makes a new set. One process makes a set while the others wait for
// it, in a private folder renamed into place when complete, so nobody sees a
// half-made set. Returns the folder, or empty when `make` failed.
//
// The sets live in $KESTROV_FIXTURE_CACHE when set (both test passes may share
// one), else in the build's test-fixtures folder. Tests must only read them.
std::string SharedFixtures(const std::string& name, const std::string& recipe,
                           const std::vector<std::string>& inputs,
                           const std::function<bool(const std::string& folder)>& make);

bool ReadFile(const std::string& path, Bytes& data);
Bytes ReadFile(const std::string& path);  // empty when unreadable
bool WriteFile(const std::string& path, const Bytes& data);
bool WriteFile(const std::string& path, const std::string& text);

// The lines of a text, without their line ends (a last line end adds no
// empty line); with `skip_empty`, empty lines are left out.
std::vector<std::string> SplitLines(const std::string& text, bool skip_empty = false);

// Native-order reinterpretation between bytes and typed samples (a partial
// trailing element is dropped).
template <class T>
std::vector<T> AsVector(const Bytes& bytes) {
    std::vector<T> v(bytes.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}
template <class T>
Bytes AsBytes(const std::vector<T>& values) {
    Bytes b(values.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
    return b;
}

}  // namespace kestrov::testing
