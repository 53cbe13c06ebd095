// Shared by the settings tests: a SQLite connection on a scratch file with the
// `settings` and `audio_devices` tables, and the sqlite3 tool as the reader.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kestrov/testing.h"
#include "ovixsql/sql.h"

namespace ovix::mp::settings::testing {

inline constexpr char kCreateTables[] =
    "CREATE TABLE IF NOT EXISTS settings (name VARCHAR(64) NOT NULL UNIQUE,version "
    "INTEGER,data TEXT,PRIMARY KEY (name));"
    "CREATE TABLE IF NOT EXISTS audio_devices (guid INTEGER PRIMARY KEY, name TEXT, data TEXT);";

// Runs SQL through the sqlite3 tool; its output, or "<failed>".
inline std::string Cli(const std::string& db, const std::string& sql) {
    const std::string script = db + ".sql", output = db + ".out";
    kestrov::testing::WriteFile(script, sql);
    const bool ok = kestrov::testing::Run({"sqlite3", "-batch", "-noheader", db}, output, script);
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
    return ok ? std::string(bytes.begin(), bytes.end()) : "<failed>";
}

// A connected device on a file (null when it could not be made); released by
// the holder.
class Connection {
public:
    explicit Connection(const std::string& path) {
        const SIdRecord id{sql::kClassDevice, 1, sql::kModuleId};
        void* out = nullptr;
        if (sql::CreateInstance(&id, &out) != 0) return;
        device_ = static_cast<sql::IDevice*>(out);
        sql::SConnectParams p{};
        p.database = path.c_str();
        p.text1_or_flags = sql::kConnectWritable | sql::kConnectCreate;
        if (device_->Open("sqlite", 1) != 0 || device_->Connect(&p, sizeof p) != 0 ||
            !sql::Execute(device_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL") ||
            !sql::Execute(device_, kCreateTables)) {
            device_->Release();
            device_ = nullptr;
        }
    }
    ~Connection() {
        if (device_ != nullptr) device_->Release();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sql::IDevice* get() const { return device_; }

private:
    sql::IDevice* device_ = nullptr;
};

}  // namespace ovix::mp::settings::testing
