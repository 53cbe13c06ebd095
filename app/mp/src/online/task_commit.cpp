// Type 6: committing a named transaction of the library database on the
// processor thread, and the settings save's way to commit its queued ones
// at close.
#include <cstring>
#include <vector>

#include "online/task_log.h"
#include "online/task_processor.h"
#include "ovixsql/sql.h"

namespace ovix::mp {

namespace {

bool IsCommitNamed(oxautil::EventObject& task, const char* name) {
    const SCommitTask* commit = TaskPayload<SCommitTask>(task, kBgCommitTransaction);
    if (commit == nullptr || commit->transaction == nullptr) return false;
    const char* own = commit->transaction->GetName();
    return own != nullptr && std::strcmp(own, name) == 0;
}

}  // namespace

void CTaskProcessor::OnCommitTransaction(CTaskProcessor& processor, oxautil::EventObject& task) {
    SCommitTask* commit = TaskPayload<SCommitTask>(task, kBgCommitTransaction);
    if (commit == nullptr) return;
    if (ovix::sql::CommitNamedTransaction(commit->transaction) == ovix::sql::result::ok) return;
    // Nothing of it was written: the areas it carried must be saved again.
    if (commit->areas != 0) {
        processor.failed_commit_areas_.fetch_or(commit->areas, std::memory_order_acq_rel);
    }
    tasklog::CommitFailed(
        commit->transaction != nullptr ? commit->transaction->GetName() : "(none)", commit->areas);
}

void CTaskProcessor::CommitQueuedTransactions(const char* name) {
    if (name == nullptr) return;
    std::vector<oxautil::EventObject*> named;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue_.mutex());
        // Take every commit out in queue order; those of other names go back
        // in the same order (each list keeps its own).
        std::vector<oxautil::EventObject*> others;
        while (oxautil::EventObject* task = queue_.remove(kBgCommitTransaction)) {
            (IsCommitNamed(*task, name) ? named : others).push_back(task);
        }
        for (oxautil::EventObject* task : others) queue_.add(task);
    }
    for (oxautil::EventObject* task : named) {
        OnCommitTransaction(*this, *task);
        ReleaseTask(task);
    }
}

}  // namespace ovix::mp
