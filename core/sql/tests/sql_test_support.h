#pragma once
// Shared helpers of the database tests: a private temporary folder, the sqlite3 command-line
// tool as the independent reader and writer, and devices opened on files or ":memory:".

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ovixsql/sql.h"

namespace sqltest {

// A folder made by mkdtemp, removed with its content at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovixsql.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Runs SQL through the sqlite3 tool (read from a file, so no shell quoting is involved) and
// answers its output: one line per row, columns separated by "|".
inline std::string Cli(const std::string& db, const std::string& sql) {
    const std::string script = db + ".cli.sql";
    {
        std::ofstream out(script, std::ios::binary);
        out << sql;
    }
    std::string command = OVIXSQL_SQLITE3_CLI;
    command += " -batch -noheader -separator '|' '";
    command += db;
    command += "' < '";
    command += script;
    command += "' 2>&1";
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) output.append(buf, n);
        pclose(p);
    }
    std::remove(script.c_str());
    return output;
}

// A device holder that releases its reference.
struct DeviceRef {
    ovix::sql::IDevice* device = nullptr;
    DeviceRef() = default;
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    ~DeviceRef() {
        if (device != nullptr) device->Release();
    }
    ovix::sql::IDevice* operator->() const { return device; }
    ovix::sql::IDevice* get() const { return device; }
};

inline void MakeDevice(DeviceRef& ref) {
    const ovix::SIdRecord id{ovix::sql::kClassDevice, 1, ovix::sql::kModuleId};
    void* out = nullptr;
    ASSERT_EQ(ovix::sql::CreateInstance(&id, &out), 0u);
    ref.device = static_cast<ovix::sql::IDevice*>(out);
}

inline ovix::sql::SConnectParams SqliteParams(const char* path, bool writable = true,
                                              bool create = true) {
    ovix::sql::SConnectParams p{};
    p.database = path;
    p.text1_or_flags =
        (writable ? ovix::sql::kConnectWritable : 0) | (create ? ovix::sql::kConnectCreate : 0);
    return p;
}

// A connected SQLite device on `path`.
inline void OpenSqlite(DeviceRef& ref, const std::string& path, std::uint32_t options = 0) {
    MakeDevice(ref);
    ASSERT_EQ(ref->Open("sqlite", options), 0u);
    const auto p = SqliteParams(path.c_str());
    ASSERT_EQ(ref->Connect(&p, sizeof(p)), 0u);
    ASSERT_TRUE(ref->IsConnected());
}

}  // namespace sqltest
