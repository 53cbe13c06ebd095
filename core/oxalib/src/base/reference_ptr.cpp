// Pointers that their target clears when it dies, and the control record of
// shared references.

#include <new>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"

namespace oxa::pointers {

using spin_word_guard = oxa::threads::spin_guard<std::atomic<uint32_t>>;

reference_ptr_host_base::~reference_ptr_host_base() {
    for (;;) {
        reference_ptr_base* node;
        {
            spin_word_guard guard(lock_);
            if (count_ == 0) break;
            node = first_;
            first_ = node->next_;
            if (first_ != nullptr)
                first_->prev_ = nullptr;
            else
                last_ = nullptr;
            node->host_.store(nullptr, std::memory_order_relaxed);
            node->next_ = node->prev_ = nullptr;
            --count_;
            // Cleared under the lock: a concurrent reset of this node sees no
            // host any more and leaves the node alone.
            node->target_.store(nullptr, std::memory_order_release);
        }
    }
}

uint32_t reference_ptr_host_base::tracked_count() const {
    auto& lock = const_cast<std::atomic<uint32_t>&>(lock_);
    spin_word_guard guard(lock);
    return count_;
}

void reference_ptr_base::unlink() {
    reference_ptr_host_base* host = host_.load(std::memory_order_acquire);
    if (host == nullptr) return;
    spin_word_guard guard(host->lock_);
    if (host_.load(std::memory_order_relaxed) != host) return;  // cleared meanwhile
    if (prev_ != nullptr)
        prev_->next_ = next_;
    else
        host->first_ = next_;
    if (next_ != nullptr)
        next_->prev_ = prev_;
    else
        host->last_ = prev_;
    --host->count_;
    host_.store(nullptr, std::memory_order_relaxed);
    next_ = prev_ = nullptr;
    target_.store(nullptr, std::memory_order_release);
}

void reference_ptr_base::reset_raw(reference_ptr_host_base* host, void* raw) {
    if (raw == target_.load(std::memory_order_acquire)) return;
    unlink();
    if (host == nullptr) return;
    spin_word_guard guard(host->lock_);
    ++host->count_;
    prev_ = host->last_;
    next_ = nullptr;
    if (host->last_ != nullptr)
        host->last_->next_ = this;
    else
        host->first_ = this;
    host->last_ = this;
    host_.store(host, std::memory_order_relaxed);
    target_.store(raw, std::memory_order_release);
}

counted_ref_control* counted_ref_control::create(void* object, void (*dispose)(void*)) {
    void* mem = memory::aligned_allocate(sizeof(counted_ref_control), alignof(counted_ref_control));
    if (mem == nullptr) return nullptr;
    auto* c = new (mem) counted_ref_control();
    c->object = object;
    c->dispose = dispose;
    c->uses = 1;
    return c;
}

void counted_ref_control::acquire() {
    spin_word_guard guard(lock);
    ++uses;
}

void counted_ref_control::drop() {
    bool last;
    {
        spin_word_guard guard(lock);
        last = --uses == 0;
    }
    if (!last) return;
    {
        spin_word_guard guard(lock);
        dispose(object);
        object = nullptr;
    }
    this->~counted_ref_control();
    memory::aligned_free(this);
}

}  // namespace oxa::pointers
