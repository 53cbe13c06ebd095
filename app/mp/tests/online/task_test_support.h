// What the task processor's tests share: tasks that record their run, probes
// that run code on the processor thread, a library database on a file with
// named transactions, and the sqlite3 tool as the independent reader.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "online/task_processor.h"
#include "ovixsql/sql.h"

namespace ovix::mp::tasktest {

// The ids of the tasks that ran, in the order they ran.
class Recorder {
public:
    void Add(int32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        ran_.push_back(id);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        ran_.clear();
    }
    std::vector<int32_t> Ran() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ran_;
    }

private:
    std::mutex mutex_;  // guards ran_
    std::vector<int32_t> ran_;
};

struct SMarkTask {
    STaskHead head;
    Recorder* recorder;
    int32_t id;
};

inline void OnMark(CTaskProcessor&, oxautil::EventObject& task) {
    auto* mark = static_cast<SMarkTask*>(task.event_data);
    mark->recorder->Add(mark->id);
}

inline oxautil::EventObject* Mark(uint32_t type, Recorder& recorder, int32_t id) {
    SMarkTask record{{&OnMark}, &recorder, id};
    return NewTask(type, record);
}

// Runs a function on the processor thread (or wherever the task runs).
using ProbeFn = std::function<void(CTaskProcessor&)>;
struct SProbeTask {
    STaskHead head;
    ProbeFn* fn;  // owned by the test
};

inline void OnProbe(CTaskProcessor& processor, oxautil::EventObject& task) {
    (*static_cast<SProbeTask*>(task.event_data)->fn)(processor);
}

inline oxautil::EventObject* Probe(uint32_t type, ProbeFn& fn) {
    SProbeTask record{{&OnProbe}, &fn};
    return NewTask(type, record);
}

// Waits up to 10 s for the condition (a bound on a hang, not a timing test).
template <class Condition>
bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A library database file with one table of rows, each written by a named
// transaction.
class Library {
public:
    Library() : path_(dir_.File("library.db")) {
        const ovix::SIdRecord id{ovix::sql::kClassDevice, 1, ovix::sql::kModuleId};
        void* out = nullptr;
        EXPECT_EQ(ovix::sql::CreateInstance(&id, &out), 0u);
        device_ = static_cast<ovix::sql::IDevice*>(out);
        EXPECT_EQ(device_->Open("sqlite", 0), 0u);
        ovix::sql::SConnectParams p{};
        p.database = path_.c_str();
        p.text1_or_flags = ovix::sql::kConnectWritable | ovix::sql::kConnectCreate;
        EXPECT_EQ(device_->Connect(&p, sizeof p), 0u);
        EXPECT_TRUE(ovix::sql::Execute(
            device_,
            "CREATE TABLE rows(name TEXT NOT NULL, n INT); PRAGMA foreign_keys = ON;"
            "CREATE TABLE refs(id INTEGER PRIMARY KEY);"
            "CREATE TABLE uses(r INT REFERENCES refs(id) DEFERRABLE INITIALLY DEFERRED)"));
    }
    ~Library() { device_->Release(); }

    // A transaction `name` that inserts (name, n) on commit; with `fail` its
    // COMMIT fails (a deferred foreign key). One reference, the caller's.
    ovix::sql::INamedTransaction* Begin(const std::string& name, int n, bool fail = false) {
        auto t = ovix::sql::BeginNamedTransaction(device_, name.c_str());
        EXPECT_TRUE(t) << name;
        if (!t) return nullptr;
        ovix::sql::Query q;
        q.Set("INSERT INTO rows(name, n) VALUES(?, ?)").Bind(name.c_str()).Bind(n);
        EXPECT_EQ(ovix::sql::ExecuteInTransaction(t.get(), q), 0u);
        if (fail) ovix::sql::ExecuteInTransaction(t.get(), "INSERT INTO uses VALUES(424242)");
        return t.detach();
    }

    // A type-6 task owning its transaction.
    oxautil::EventObject* CommitTask(const std::string& name, int n, uint32_t areas = 0,
                                     bool fail = false) {
        SCommitTask record;
        record.head.handler = &CTaskProcessor::OnCommitTransaction;
        record.transaction = Begin(name, n, fail);
        record.areas = areas;
        return NewTask(kBgCommitTransaction, record);
    }

    // True when no transaction of the name is held any more (the name can be
    // taken again): every task that carried it has dropped its reference.
    bool NameFree(const std::string& name) {
        auto t = ovix::sql::BeginNamedTransaction(device_, name.c_str());
        return static_cast<bool>(t);
    }

    void Clear() { EXPECT_TRUE(ovix::sql::Execute(device_, "DELETE FROM rows")); }

    // The rows as sqlite3 reads them: "name|n" lines in insertion order.
    std::string Rows() {
        const std::string script = path_ + ".sql", output = path_ + ".out";
        kestrov::testing::WriteFile(script, "SELECT name, n FROM rows ORDER BY rowid;\n");
        EXPECT_TRUE(kestrov::testing::Run(
            {"sqlite3", "-batch", "-noheader", "-separator", "|", path_}, output, script));
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    kestrov::testing::TempDir dir_;
    std::string path_;
    ovix::sql::IDevice* device_ = nullptr;
};

}  // namespace ovix::mp::tasktest
