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
#include "player/core/core_part_data.h"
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
void CPlayerCore::SetDirtyFlag(uint32_t bit) { CorePart().MarkDirtyArea(bit); }

uint32_t CPlayerCore::DirtyAreas() const { return CorePart().DirtyAreas(); }

void CPlayerCore::MarkDirtyAreas(uint32_t mask) { CorePart().MarkDirtyAreas(mask); }

uint32_t CPlayerCore::TakeDirtyAreas() { return CorePart().TakeDirtyAreas(); }

bool CPlayerCore::SaveSettings(bool now) {
    core::CCorePart& part = CorePart();
    const uint32_t mask = part.DirtyAreas();
    if (mask == 0) return true;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->GetConnection() == nullptr) {
        static std::once_flag logged;
        std::call_once(logged, [mask] { LogSaveFailure("without a library database", mask); });
        return false;
    }
    CTaskProcessor* processor = online::GetTaskProcessor();

    if (now) {
        // Earlier saves still waiting for their commit go first, in their
        // order, so no row is written twice out of order.
        if (processor != nullptr) processor->CommitQueuedTransactions(kSettingsTransaction);
        const bool saved = db->SaveSettingAreas(mask, nullptr);
        if (saved) part.TakeDirtyAreas();
        if (!saved) LogSaveFailure("failed", mask);
        return saved;
    }

    auto transaction = sql::BeginNamedTransaction(db->GetConnection(), kSettingsTransaction);
    if (!transaction) {
        // An earlier "settings" transaction is still open: the next timer tries again.
        LogSaveFailure("found no transaction", mask);
        return false;
    }
    part.TakeDirtyAreas();
    if (!db->SaveSettingAreas(mask, transaction.get())) {
        transaction->ClearPending();
        part.MarkDirtyAreas(mask);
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
        part.MarkDirtyAreas(mask);
        LogSaveFailure("commit failed", mask);
        return false;
    }
    return true;
}

void CPlayerCore::TakeBackFailedSettingsCommits() {
    if (CTaskProcessor* processor = online::GetTaskProcessor())
        CorePart().MarkDirtyAreas(processor->TakeFailedCommitAreas());
}

}  // namespace ovix::mp
