#pragma once
// A named transaction: statements collected under a name that is unique among the open named
// transactions of its database, run as one BEGIN ... COMMIT block when committed.
//
// Lock order: the transaction's mutex, then the database lock (for the run), then the
// database's error mutex; a release takes the transaction's mutex, then the registry's.
// The database must outlive its named transactions.

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "ovixsql/sql.h"
#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"

namespace ovix::sql {

class NamedTransaction final : public INamedTransaction,
                               public oxa::pointers::reference_counted,
                               public oxa::memory::class_linker {
public:
    enum State : std::int32_t {
        kNew = 0,
        kOpen = 1,
        kCommitted = 2,
        kClearing = 3,
        kFailed = 4,
    };

    NamedTransaction(IDatabase* db, const char* name, bool async, bool commit_on_release);
    ~NamedTransaction() override;

    std::uint32_t AddRef() override { return add_ref(); }
    // The last release commits an open transaction made with commit-on-release; otherwise
    // its statements are dropped unrun.
    std::uint32_t Release() override;
    const char* GetName() override { return name_.c_str(); }
    std::uint32_t GetPendingCount() override;
    void ClearPending() override;

    // Registers the name and queues BEGIN; false when the name is taken or it was begun.
    bool Begin();
    void Add(const Statement& s);
    // Runs the pending statements (the first failure stops the run) and COMMIT, or ROLLBACK.
    // True only when every statement and the COMMIT succeeded.
    bool Commit();
    State GetState();

private:
    bool Register();
    void Unregister();

    oxa::threads::recursive_mutex mutex_;  // guards everything below
    std::vector<OwnedStatement> pending_;
    IDatabase* db_;  // not owned
    State state_ = kNew;
    std::string name_;
    std::uint32_t hash_;
    bool registered_ = false;
    bool commit_on_release_;
    bool async_;
};

}  // namespace ovix::sql
