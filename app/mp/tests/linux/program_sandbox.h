// A private home for the real program as the README starts it: its own HOME
// and XDG folders, ALSA's "null" device as the default (no sound card), a
// resources folder with English strings, and sqlite3 to read what it left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp::host::testing {

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The sqlite3 program's answer to `sql` on `db`, trailing blanks cut.
inline std::string Sqlite(const std::string& db, const std::string& sql) {
    std::string out;
    EXPECT_TRUE(kestrov::testing::RunCapture({"sqlite3", "-batch", "-noheader", db, sql}, out))
        << sql;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class ProgramSandbox {
public:
    explicit ProgramSandbox(const std::string& name)
        : root(name),
          home(root.File("home")),
          cwd(root.File("cwd")),
          resources(root.File("resources")) {
        std::filesystem::create_directories(cwd);
        WriteText(home + "/.asoundrc", "pcm.!default { type null }\n");
        WriteText(resources + "/media/strings.xml",
                  "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>\n");
        WriteText(resources + "/media/en.xml",
                  "<resources><string name=\"LBL__OK\">OK</string></resources>\n");
        std::filesystem::create_directories(resources + "/lib");
    }

    // Where the program keeps its library database.
    std::string LibraryFolder() const {
        return root.File("data") + "/kestrovpx/Documents/KestrovPX";
    }
    std::string Log() const { return root.File("host.log"); }
    // The whole environment the program gets.
    std::vector<std::string> Environment() const {
        return {"HOME=" + home,
                "XDG_DATA_HOME=" + root.File("data"),
                "XDG_CACHE_HOME=" + root.File("cache"),
                "XDG_CONFIG_HOME=" + root.File("config"),
                "LANG=en_US.UTF-8",
                "PATH=/usr/bin:/bin"};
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

}  // namespace ovix::mp::host::testing
