// Named transactions.

#include "named_transaction.h"

#include "oxalib/hash.h"

namespace ovix::sql {

using Guard = oxa::threads::unique_lock<oxa::threads::recursive_mutex>;

// The hash is computed from name_, so name_ must stay declared before hash_ in the class.
// Asynchronous mode is kept only when the database has a companion to take the writes.
NamedTransaction::NamedTransaction(IDatabase* db, const char* name, bool async,
                                   bool commit_on_release)
    : db_(db),
      name_(name != nullptr ? name : ""),
      hash_(oxa::hash::hash_bytes(name_.data(), static_cast<std::uint32_t>(name_.size()))),
      commit_on_release_(commit_on_release),
      async_(async && db != nullptr && db->GetCompanion() != nullptr) {}

NamedTransaction::~NamedTransaction() = default;

std::uint32_t NamedTransaction::Release() {
    const std::int32_t count = ref_count();
    // The last reference commits or discards the queue and leaves the database's registry, so no
    // pointer to a destroyed object stays there. The guard's scope ends before release, which may
    // destroy the mutex along with the object.
    if (count == 1) {
        Guard hold(mutex_);
        if (commit_on_release_ && state_ == kOpen)
            Commit();
        else
            pending_.clear();
        Unregister();
    }
    return release();
}

std::uint32_t NamedTransaction::GetPendingCount() {
    Guard hold(mutex_);
    return static_cast<std::uint32_t>(pending_.size());
}

// Drops the queued BEGIN too, so Begin must be called again before Commit can work. The
// registration is kept, which is why Register accepts an already registered object.
void NamedTransaction::ClearPending() {
    Guard hold(mutex_);
    state_ = kClearing;
    pending_.clear();
    state_ = kNew;
}

NamedTransaction::State NamedTransaction::GetState() {
    Guard hold(mutex_);
    return state_;
}

bool NamedTransaction::Register() {
    if (registered_) return true;
    registered_ = db_->RegisterNamed(hash_, this);
    return registered_;
}

void NamedTransaction::Unregister() {
    if (!registered_) return;
    db_->UnregisterNamed(hash_, this);
    registered_ = false;
}

bool NamedTransaction::Begin() {
    Guard hold(mutex_);
    if (state_ != kNew || !Register()) return false;
    // BEGIN is only queued; the database sees nothing of the transaction until Commit.
    pending_.emplace_back(Statement{"BEGIN", 0, nullptr});
    state_ = kOpen;
    return true;
}

void NamedTransaction::Add(const Statement& s) {
    Guard hold(mutex_);
    pending_.emplace_back(s);
}

bool NamedTransaction::Commit() {
    Guard hold(mutex_);
    if (state_ != kOpen) return false;
    // Set before anything runs, so a repeated Commit is refused.
    state_ = kCommitted;
    bool ok = false;
    {
        // Held from BEGIN to COMMIT or ROLLBACK, so other users of this lock cannot slip
        // statements into the transaction.
        Guard db_hold(db_->Lock());
        bool all = !pending_.empty();
        for (const auto& s : pending_) {
            // The first failure stops the batch: with BEGIN, A, B, C queued and B failing, C and
            // COMMIT are skipped and ROLLBACK undoes A.
            if (!db_->Execute(s.View(), async_)) {
                all = false;
                break;
            }
        }
        if (all) {
            // A COMMIT that fails (a deferred constraint, a full disk, a busy database) leaves
            // the transaction open: roll it back and report the failure.
            ok = db_->Execute("COMMIT", async_);
            if (!ok) db_->Execute("ROLLBACK", async_);
        } else {
            db_->Execute("ROLLBACK", async_);
        }
    }
    pending_.clear();
    if (!ok) state_ = kFailed;
    return ok;
}

}  // namespace ovix::sql
