// Saving the changed settings rows: periodically through a named
// transaction that the background task processor commits, at close directly
// on the calling thread. A row stays marked until a save of it committed.
#include <mutex>

#include "db/db.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "ovixsql/sql.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/ports/player_hosts.h"
#include "services/app_log.h"

namespace ovix::mp {

namespace {

constexpr const char* kSettingsTransaction = "settings";

void LogSaveFailure(const char* what, uint32_t mask) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "settings save %s; rows 0x%08x stay marked", what, mask);
}

}  // namespace

// A changed settings area waits for the next save.
void CPlayerCore::SetDirtyFlag(uint32_t bit) {
    if (bit < 32) dirtyMask |= 1u << bit;
}

bool CPlayerCore::SaveSettings(bool now) {
    if (dirtyMask == 0) return true;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->GetConnection() == nullptr) {
        static std::once_flag logged;
        std::call_once(logged, [this] { LogSaveFailure("without a library database", dirtyMask); });
        return false;
    }
    CTaskProcessor* processor = online::GetTaskProcessor();
    const uint32_t mask = dirtyMask;

    if (now) {
        // Earlier saves still waiting for their commit go first, in their
        // order, so no row is written twice out of order.
        if (processor != nullptr) processor->CommitQueuedTransactions(kSettingsTransaction);
        const bool saved = db->SaveSettingAreas(mask, nullptr);
        dirtyMask = saved ? 0 : (dirtyMask | mask);
        if (!saved) LogSaveFailure("failed", mask);
        return saved;
    }

    auto transaction = sql::BeginNamedTransaction(db->GetConnection(), kSettingsTransaction);
    if (!transaction) {
        // An earlier "settings" transaction is still open: the next timer tries again.
        LogSaveFailure("found no transaction", mask);
        return false;
    }
    dirtyMask = 0;
    if (!db->SaveSettingAreas(mask, transaction.get())) {
        transaction->ClearPending();
        dirtyMask |= mask;
        LogSaveFailure("failed", mask);
        return false;
    }
    if (processor != nullptr && processor->IsStarted()) {
        SCommitTask record;
        record.head.handler = &CTaskProcessor::OnCommitTransaction;
        record.transaction = transaction.get();
        record.areas = mask;
        if (oxautil::EventObject* task = NewTask(kBgCommitTransaction, record)) {
            // The task holds the reference from here on.
            transaction.detach();
            processor->Post(task);
            return true;
        }
    }
    if (sql::CommitNamedTransaction(transaction.get()) != sql::result::ok) {
        dirtyMask |= mask;
        LogSaveFailure("commit failed", mask);
        return false;
    }
    return true;
}

void CPlayerCore::TakeBackFailedSettingsCommits() {
    if (CTaskProcessor* processor = online::GetTaskProcessor())
        dirtyMask |= processor->TakeFailedCommitAreas();
}

}  // namespace ovix::mp
