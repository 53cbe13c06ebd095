// What the library database tests share: a private folder, a host that hands
// the database its folders and identity, databases written by Python's
// sqlite3 (the reference) and a folder of English strings for the open's
// language step.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/localization.h"
#include "kestrov/testing.h"

namespace ovix::mp::test_support {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that are no database: a fixed pseudo-random pattern.
inline std::string Garbage(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// The whole standard output of a shell command line (the reference tools'
// answers); empty when the shell cannot be started.
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Runs statements through the sqlite3 program (the reference) on a file;
// answers its output, one line per row with "|" between columns.
inline std::string RunSqlite(const std::string& dir, const std::string& path,
                             const std::string& statements, bool read_only = false) {
    const std::string file = dir + "/statements.sql";
    WriteFile(file, statements + "\n");
    return ShellOutput(std::string("sqlite3 -batch ") + (read_only ? "-readonly " : "") + "'" +
                       path + "' < '" + file + "' 2>&1");
}

// A database in rollback-journal mode with the settings table and a table
// "t" of `rows` rows.
inline void MakeDatabase(const std::string& dir, const std::string& path, int rows) {
    RunSqlite(dir, path,
              "CREATE TABLE IF NOT EXISTS settings (name VARCHAR(64) NOT NULL UNIQUE, version "
              "INTEGER, data TEXT, PRIMARY KEY (name));"
              "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
              "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                  std::to_string(rows - 1) +
                  ") INSERT INTO t (v) SELECT printf('row %d %.100c', i, 'x') FROM c;");
}

// The reference's answer to a statement on a file, read only.
inline std::string Query(const std::string& dir, const std::string& path,
                         const std::string& statement) {
    return RunSqlite(dir, path, statement + ";", true);
}

// Library databases in every layout library_layouts.py writes (Python's
// sqlite3, the reference), made once for every test process of the build:
// "<folder>/<layout>.db".
inline const std::string& LayoutScript() {
    static const std::string script =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/db/library_layouts.py";
    return script;
}
inline const std::string& LayoutFolder() {
    static const std::string folder = kestrov::testing::SharedFixtures(
        "library-layouts", "python3 library_layouts.py make", {LayoutScript()},
        [](const std::string& out) {
            return kestrov::testing::RunPython({LayoutScript(), "make", out});
        });
    return folder;
}

// A connection of the database layer of its own, without the database
// object's open: for a second reader, or a writer in a child process.
struct DeviceRelease {
    void operator()(sql::IDevice* device) const { device->Release(); }
};
using DevicePtr = std::unique_ptr<sql::IDevice, DeviceRelease>;
// Null when the layer cannot connect; the layer must be started (a CDb exists).
inline DevicePtr ConnectRaw(const std::string& path, bool writable) {
    const SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
    void* made = nullptr;
    if (sql::CreateInstance(&id, &made) != sql::result::ok) return nullptr;
    DevicePtr device(static_cast<sql::IDevice*>(made));
    sql::SConnectParams params{};
    params.database = path.c_str();
    if (writable) params.text1_or_flags = sql::kConnectWritable;
    if (device->Open("sqlite", writable ? 0 : 1) != sql::result::ok ||
        device->Connect(&params, sizeof params) != sql::result::ok)
        return nullptr;
    return device;
}

class TestHost : public db::IDbHost {
public:
    std::string library;
    std::string fallback;
    std::string identity = "test-device";
    int newDatabaseMarks = 0;
    std::string GetLibraryFolder() override { return library; }
    std::string ResetLibraryFolder() override { return fallback; }
    std::string GetDeviceIdentity() override { return identity; }
    void MarkNewDatabase() override { ++newDatabaseMarks; }
    ILocalizationHost* GetLocalizationHost() override { return &strings; }
    // The thread that made the host counts as the main thread.
    std::thread::id mainThread = std::this_thread::get_id();
    bool IsMainThread() override { return std::this_thread::get_id() == mainThread; }

    // An English-only string folder: the open loads a language or fails.
    struct Strings : ILocalizationHost {
        std::string media;
        SFolders GetFolders() override { return {media, {}, "en_US"}; }
    } strings;

    // The library, fallback and string folders made under `root`, with the
    // English strings.
    void MakeFolders(const std::string& root) {
        library = root + "/lib";
        fallback = root + "/default";
        strings.media = root + "/media";
        for (const std::string& d : {library, fallback, strings.media}) fs::create_directories(d);
        WriteFile(strings.media + "/strings.xml",
                  "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>");
        WriteFile(strings.media + "/en.xml",
                  "<resources><string name=\"LBL__OK\">OK</string></resources>");
    }
};

class DbFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrov-db-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        host_.MakeFolders(dir_);
        db::SetHost(&host_);
    }
    void TearDown() override {
        db::SetHost(nullptr);
        fs::remove_all(dir_);
    }
    // Installs a host of the test's own kind, with this fixture's folders.
    void InstallHost(TestHost& host) {
        host.library = host_.library;
        host.fallback = host_.fallback;
        host.strings.media = host_.strings.media;
        db::SetHost(&host);
    }
    std::string DbPath() const { return host_.library + "/kestrovpx.db"; }
    // Names in the library folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(host_.library))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    TestHost host_;
};

}  // namespace ovix::mp::test_support
