#pragma once
// Shared helpers of the database tests: the sqlite3 command-line tool as the independent
// reader and writer, and devices opened on files or ":memory:".

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kestrov/testing.h"
#include "ovixsql/sql.h"

namespace sqltest {

using kestrov::testing::TempDir;

// Runs SQL through the sqlite3 tool (read from a file, so no shell quoting is involved) and
// answers its output: one line per row, columns separated by "|". A run that fails answers
// its output followed by "<sqlite3 failed>".
inline std::string Cli(const std::string& db, const std::string& sql) {
    const std::string script = db + ".cli.sql", output = db + ".cli.out";
    kestrov::testing::WriteFile(script, sql);
    const bool ok = kestrov::testing::Run({"sqlite3", "-batch", "-noheader", "-separator", "|", db},
                                          output, script);
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
    std::remove(script.c_str());
    std::remove(output.c_str());
    return std::string(bytes.begin(), bytes.end()) + (ok ? "" : "<sqlite3 failed>");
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
