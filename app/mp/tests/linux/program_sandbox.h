// A private home for the real program as the README starts it: its own HOME
// and XDG folders, ALSA's "null" device as the default (no sound card), a
// resources folder with English strings, and sqlite3 to read what it left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "resident_driver.h"

namespace ovix::mp::host::testing {

// The run time given to a scripted run: the program stops at the script's
// end, and a run that reaches this budget first fails, so it only has to be
// longer than the slowest machine needs, never tuned to a fast one.
inline constexpr int kScriptRunBudgetMs = 180000;

// Debian's Python, whose packages (numpy, PIL, mutagen) the tests' drawing,
// comparing and tagging tools import: never a python3 found first on PATH.
inline constexpr char kPython[] = "/usr/bin/python3";

// Writes a test's file, its folders made first; throws (failing the test)
// when the path is not inside a live scratch folder.
inline void WriteText(const std::string& path, const std::string& text) {
    kestrov::testing::CheckScratchPath(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// `path` as one word of a script step: quoted, so that a checkout or home
// whose folders hold blanks still gives the step one file, with the quote,
// the backslash and the line breaks escaped as the script's words take them.
inline std::string ScriptWord(const std::string& path) {
    std::string word = "\"";
    for (const char c : path) {
        switch (c) {
            case '"':
                word += "\\\"";
                break;
            case '\\':
                word += "\\\\";
                break;
            case '\n':
                word += "\\n";
                break;
            case '\t':
                word += "\\t";
                break;
            default:
                word += c;
        }
    }
    return word + "\"";
}

// `library` as an LD_PRELOAD entry. The dynamic loader splits that list at
// blanks and colons and has no escape for either, so a library whose path
// (the checkout's) holds one is reached through a link of its own in a
// private folder below /tmp, made once and removed when the tests end.
inline std::string PreloadPath(const std::string& library) {
    if (library.find_first_of(" \t\n:") == std::string::npos) return library;
    struct SLinks {
        std::string folder = kestrov::testing::MakeScratchFolder("/tmp/kestrov-preload-XXXXXX");
        ~SLinks() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };
    static const SLinks links;
    const std::string link =
        links.folder + "/" + std::filesystem::path(library).filename().string();
    std::error_code ec;
    if (!std::filesystem::is_symlink(link, ec)) std::filesystem::create_symlink(library, link);
    return link;
}

// The sqlite3 program's answer to `sql` on `db`, trailing blanks cut.
inline std::string Sqlite(const std::string& db, const std::string& sql) {
    std::string out;
    EXPECT_TRUE(kestrov::testing::RunCapture({"sqlite3", "-batch", "-noheader", db, sql}, out))
        << sql;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// `text` as an SQL text literal, as sqlite3's quote() writes one: in single
// quotes, each quote inside doubled, so that a path holding one (a home
// named after its user, "O'Brien") stays one value of the statement.
inline std::string SqlText(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A library's stored stop without its 500 ms fade-out (the interface's row,
// "SETTING__MISC"), so that a run's levels hold to its end and silence
// follows a stop at once; with `list_hint_off`, the lists' opening hint off
// too. Made while the program is stopped, as the settings screens would.
inline void StopWithoutFade(const std::string& db, bool list_hint_off = false) {
    std::string data = "replace(data, ';StopFadeOut:500;', ';StopFadeOut:0;')";
    if (list_hint_off) data = "replace(" + data + ", ';UIListDemo:1;', ';UIListDemo:0;')";
    Sqlite(db, "UPDATE settings SET data = " + data + " WHERE name = 'SETTING__MISC';");
}

class ProgramSandbox {
    // The files a new sandbox holds, below its folder.
    struct SMadeFile {
        const char* path;
        const char* text;
    };
    static constexpr SMadeFile kMadeFiles[] = {
        {"home/.asoundrc", "pcm.!default { type null }\n"},
        {"resources/media/strings.xml",
         "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>\n"},
        {"resources/media/en.xml", "<resources><string name=\"LBL__OK\">OK</string></resources>\n"},
    };

public:
    explicit ProgramSandbox(const std::string& name)
        : root(name),
          home(root.File("home")),
          cwd(root.File("cwd")),
          resources(root.File("resources")) {
        std::filesystem::create_directories(cwd);
        for (const SMadeFile& f : kMadeFiles) WriteText(root.File(f.path), f.text);
        std::filesystem::create_directories(resources + "/lib");
    }

    // Whether the program would find the sandbox as it was made: no data,
    // settings or caches yet, and nothing put into its home, its current
    // folder or its resources.
    bool AsMade() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const char* folder : {"data", "config", "cache"})
            if (fs::exists(root.File(folder), ec) || ec) return false;
        std::vector<std::string> found;
        for (const char* folder : {"home", "cwd", "resources"}) {
            fs::recursive_directory_iterator it(root.File(folder), ec), end;
            for (; !ec && it != end; it.increment(ec))
                found.push_back(fs::relative(it->path(), root.path(), ec).string());
            if (ec) return false;
        }
        std::sort(found.begin(), found.end());
        if (found != std::vector<std::string>{"home/.asoundrc", "resources/lib", "resources/media",
                                              "resources/media/en.xml",
                                              "resources/media/strings.xml"})
            return false;
        for (const SMadeFile& f : kMadeFiles) {
            std::ifstream in(root.File(f.path), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            if (text != f.text) return false;
        }
        return true;
    }

    // Where the program keeps its library database.
    std::string LibraryFolder() const {
        return root.File("data") + "/kestrovpx/Documents/KestrovPX";
    }
    std::string Log() const { return root.File("host.log"); }
    // The whole environment the program gets. Its folders are checked each
    // time: a sandbox whose folder vanished fails the test here instead of
    // starting the program on paths that no longer exist.
    std::vector<std::string> Environment() const {
        for (const std::string* folder : {&home, &cwd, &resources})
            kestrov::testing::CheckScratchPath(*folder);
        return {"HOME=" + home,
                "XDG_DATA_HOME=" + root.File("data"),
                "XDG_CACHE_HOME=" + root.File("cache"),
                "XDG_CONFIG_HOME=" + root.File("config"),
                "LANG=en_US.UTF-8",
                "PATH=/usr/bin:/bin",
                ShaderCacheSetting(),
                RasteriserThreadsSetting()};
    }
    // Mesa's software rasteriser starts a worker thread a core and hands
    // each frame's tiles to them: on a machine whose cores run several
    // tests at once that only adds the workers' hand-overs and wake-ups to
    // the frame's own work. The test run's choice (scripts/test.sh sets
    // LP_NUM_THREADS=0: the drawing thread rasterises) goes to the program
    // too; the pixels are the same either way.
    static std::string RasteriserThreadsSetting() {
        const char* threads = std::getenv("LP_NUM_THREADS");
        if (threads == nullptr || *threads == '\0') return "LP_NUM_THREADS=0";
        return std::string("LP_NUM_THREADS=") + threads;
    }
    // Mesa's software rasteriser compiles each shader it draws with through
    // LLVM, half of a short start's processor time. The test run keeps one
    // shader cache for every program it starts (scripts/test.sh names it in
    // KESTROV_SHADER_CACHE; Mesa writes each entry to a file of its own and
    // renames it into place, so programs running side by side share it);
    // without one the cache is off, as a sandbox's own cache folder would
    // only hold shaders no later start reads.
    static std::string ShaderCacheSetting() {
        const char* shared = std::getenv("KESTROV_SHADER_CACHE");
        if (shared == nullptr || *shared == '\0') return "MESA_SHADER_CACHE_DISABLE=true";
        return std::string("MESA_SHADER_CACHE_DIR=") + shared;
    }
    // The program and its arguments: headless, stopping after `run_ms`.
    std::vector<std::string> Arguments(int run_ms) const {
        return {KESTROVPX_PROGRAM, "--no-gui", "--run-ms", std::to_string(run_ms),
                "--resources",     resources,  "--log",    Log()};
    }

    kestrov::testing::TempDir root;
    const std::string home;
    const std::string cwd;
    const std::string resources;
};

// Whether `program` is on the path (tests that need one skip without it).
inline bool ProgramOnPath(const char* program) {
    std::string out;
    return kestrov::testing::RunCapture({"sh", "-c", std::string("command -v ") + program}, out) &&
           !out.empty();
}

// The sandbox's environment with the leaks of system libraries named as
// theirs for the address sanitizer: libsmbclient's process-wide talloc state
// and libupnp's two strings of a session with real devices' announcements
// past UpnpFinish (scripts/lsan.supp says why), and for a program that draws
// Mesa's EGL driver and libdbus under SDL.
inline std::vector<std::string> LeakCheckedEnvironment(const ProgramSandbox& box) {
    const std::string suppressions = box.root.File("lsan.supp");
    WriteText(suppressions, "leak:libEGL_mesa\nleak:libdbus-1\nleak:libtalloc\nleak:libupnp\n");
    std::vector<std::string> env = box.Environment();
    // Quoted: the sanitizers' options end a value at a blank or a colon.
    env.push_back("LSAN_OPTIONS=suppressions=\"" + suppressions + "\":print_suppressions=0");
    return env;
}

// The sandbox's environment for a program that draws.
// Short stacks only: the full stacks that would name an unloaded driver's
// allocations deadlock inside LLVM's JIT (its frame registration holds the
// unwinder's lock while it allocates) as soon as the main screen's first
// frame compiles its shaders.
inline std::vector<std::string> DrawingEnvironment(const ProgramSandbox& box,
                                                   bool windowed = false) {
    std::vector<std::string> env = LeakCheckedEnvironment(box);
    // With Mesa's DRI driver loaded from the start, SDL's unloading leaves
    // nothing nameless (resident_driver.h) and the window's program checks
    // its leaks too; without the driver at its usual place it checks none.
    const std::string driver =
        kestrov::testing::UnderSanitizers() ? SoftwareDriDriver() : std::string();
    if (!driver.empty()) {
        // Not the driver itself: every program of a client script would load
        // it, with Mesa and LLVM, for nothing. The preloaded library loads it
        // into the player alone (resident_driver_preload.cpp).
        env.push_back("LD_PRELOAD=" + PreloadPath(KESTROV_RESIDENT_DRIVER_PRELOAD));
        env.push_back("KESTROV_RESIDENT_DRIVER=" + driver);
        // That library then comes before the sanitizer's runtime in the list.
        // (Without the interception of __tls_get_addr, as scripts/test.sh
        // says why.)
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:intercept_tls_get_addr=0");
        return env;
    }
    if (windowed) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

}  // namespace ovix::mp::host::testing
