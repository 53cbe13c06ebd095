/*
 * Moves equally sized audio blocks in a circle between two threads. The render thread takes a
 * block from the free list, fills it from the source and appends it to the ready list. NextBlock
 * takes it from there as the current block and gives it back on a later call, by way of the hold
 * list when several are to be held. The lists merely link blocks, while blocks_ owns them. Open
 * has to come before Start, since it makes the blocks and sets fields the render thread reads
 * without a lock.
 */
#include "drivers/driver_renderer.h"

#include <chrono>
#include <new>

#include "drivers/silence.h"
#include "oxalib/memory.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

// The links are part of the block, so a block can be in one list at a time at most. The current
// block is in none.
struct CDriverRenderer::Block {
    Block* prev = nullptr;
    Block* next = nullptr;
    void* data = nullptr;  // the storage, or with planes the plane-pointer array
    uint32_t bytes = 0;    // byte size of the whole block
    void* storage = nullptr;
    uint32_t capacity = 0;
    uint32_t size = 0;
    void** planes = nullptr;
};

// The render-thread body.
class CDriverRenderer::thread_worker final : public oxa::threads::thread_func {
public:
    explicit thread_worker(CDriverRenderer* renderer) : renderer_(renderer) {}
    void on_start() override {
        if (oxa::threads::thread* self = owner())
            self->set_priority(renderer_->priority_level_, renderer_->priority_policy_);
    }
    uint32_t run() override { return renderer_->RenderLoop(this); }

private:
    CDriverRenderer* renderer_;
};

// ---------------------------------------------------------------------------------------------
// Lists (each guarded by its own spin word, held for a few pointer moves only)

void CDriverRenderer::BlockList::Append(Block* block) {
    // Adding at the tail while TakeFirst takes from the head keeps the ready blocks in the order
    // they were rendered.
    lock.lock();
    block->next = nullptr;
    block->prev = last;
    if (last != nullptr)
        last->next = block;
    else
        first = block;
    last = block;
    ++count;
    lock.unlock();
}

CDriverRenderer::Block* CDriverRenderer::BlockList::TakeFirst() {
    lock.lock();
    Block* block = first;
    if (block != nullptr) {
        first = block->next;
        if (first != nullptr)
            first->prev = nullptr;
        else
            last = nullptr;
        block->next = block->prev = nullptr;
        --count;
    }
    lock.unlock();
    return block;
}

// The count is a snapshot: another thread may add or take a block before the caller uses it.
int32_t CDriverRenderer::BlockList::Count() {
    lock.lock();
    const int32_t n = count;
    lock.unlock();
    return n;
}

int32_t CDriverRenderer::ReadyCount() { return ready_.Count(); }
int32_t CDriverRenderer::FreeCount() { return free_.Count(); }

// ---------------------------------------------------------------------------------------------
// Blocks

CDriverRenderer::Block* CDriverRenderer::CreateBlock() {
    if (block_bytes_ == 0) return nullptr;
    // The product is formed in 64 bits so that an overflow shows: 0x80000000 bytes in 2 planes
    // give 0x100000000, which is refused instead of wrapping to 0.
    const uint64_t total = uint64_t{block_bytes_} * (planes_ > 0 ? planes_ : 1u);
    if (total > 0xFFFFFFFFu) return nullptr;
    auto* block = new (std::nothrow) Block();
    if (block == nullptr) return nullptr;
    block->storage = oxa::memory::aligned_allocate(static_cast<size_t>(total), 16);
    if (block->storage == nullptr) {
        delete block;
        return nullptr;
    }
    block->capacity = block->size = block->bytes = static_cast<uint32_t>(total);
    block->data = block->storage;
    if (planes_ > 0) {
        block->planes = new (std::nothrow) void*[planes_];
        if (block->planes == nullptr) {
            FreeBlock(block);
            return nullptr;
        }
        // All planes share the one allocation. With 1024 bytes a plane, plane 1 starts at byte
        // 1024. The storage is 16-byte aligned, but later planes are so only if block_bytes_ is a
        // multiple of 16.
        for (uint32_t i = 0; i < planes_; ++i)
            block->planes[i] = static_cast<uint8_t*>(block->storage) + size_t{i} * block_bytes_;
        block->data = block->planes;
    }
    return block;
}

void CDriverRenderer::FreeBlock(Block* block) {
    if (block == nullptr) return;
    oxa::memory::aligned_free(block->storage);
    delete[] block->planes;
    delete block;
}

// Call it with the render thread stopped. The lists are emptied first so that none keeps a link to
// freed memory; the blocks are then freed once each through blocks_, which also covers the current
// one.
void CDriverRenderer::FreeAllBlocks() {
    while (free_.TakeFirst() != nullptr) {
    }
    while (ready_.TakeFirst() != nullptr) {
    }
    while (hold_.TakeFirst() != nullptr) {
    }
    current_ = nullptr;
    for (Block* block : blocks_) FreeBlock(block);
    blocks_.clear();
}

// ---------------------------------------------------------------------------------------------
// Owner side

CDriverRenderer::CDriverRenderer() = default;

CDriverRenderer::~CDriverRenderer() {
    StopThread();
    FreeAllBlocks();
}

uint32_t CDriverRenderer::Open(int priority_level, int priority_policy, IRWCallback* source,
                               const SAudioFormat& format, uint32_t block_bytes,
                               int32_t minimum_blocks, int32_t hold_count, uint32_t planes) {
    priority_level_ = priority_level;
    priority_policy_ = priority_policy;
    source_ = source;
    hold_count_ = hold_count;
    minimum_ = minimum_blocks;
    block_bytes_ = block_bytes;
    planes_ = planes;
    format_ = format;
    target_.store(minimum_blocks);

    period_ms_ = 0;
    if (format.sampleRate != 0) {
        const uint32_t frames = format.blockAlign != 0
                                    ? block_bytes / (planes > 0 ? planes : 1u) / format.blockAlign
                                    : 0u;
        // Rounded down: 4096 bytes without planes, at 4 bytes a frame and 48000 Hz, are 1024
        // frames and give 21 ms. The period stays 0 when the rate or the frame size is 0.
        period_ms_ = static_cast<uint32_t>(uint64_t{frames} * 1000u / format.sampleRate);
    }
    // The consumer can keep hold_count blocks at once, the current one and hold_count - 1 in the
    // hold list. With a hold count of 3 the minimum becomes 4, which leaves one block to render
    // into.
    if (hold_count >= minimum_) minimum_ = hold_count + 1;
    // The target follows the raised minimum: a target below it would let the
    // render thread free blocks the consumer's hold list needs, and starve it.
    target_.store(minimum_);
    // On a failure the blocks made so far stay in blocks_, and the destructor frees them.
    for (int32_t i = 0; i < minimum_; ++i) {
        Block* block = CreateBlock();
        if (block == nullptr) return result::kNoMemory;
        try {
            blocks_.push_back(block);
        } catch (...) {
            FreeBlock(block);
            return result::kNoMemory;
        }
        free_.Append(block);
        WakeRenderThread();
    }
    // Happens only with a negative hold count, as a count of 0 or more has already raised such a
    // minimum to at least 1.
    if (minimum_ <= 0) return result::kNoMemory;
    std::lock_guard<std::mutex> guard(ready_mutex_);
    ready_flag_ = false;
    return result::kOk;
}

uint32_t CDriverRenderer::Start() {
    std::lock_guard<oxa::threads::mutex> guard(mutex_);
    if (thread_.Running()) return result::kOk;
    body_.reset(new (std::nothrow) thread_worker(this));
    if (body_ == nullptr) return result::kNoMemory;
    if (thread_.Start("sfx:drv_render", *body_) != result::kOk) {
        body_.reset();
        return result::kNoMemory;
    }
    return result::kOk;
}

void CDriverRenderer::StopThread() {
    // Joined outside the renderer mutex: the render thread and the consumer
    // take it to wake each other. A thread that could not be joined still
    // runs its body, which therefore stays.
    if (!thread_.Stop()) return;
    std::lock_guard<oxa::threads::mutex> guard(mutex_);
    // Done under the mutex, so that a thread waking the render thread finds either a live body or
    // null.
    body_.reset();
}

// The body is dropped before the flag is set. In the other order the consumer could use up the
// flag, still find a body and go back to waiting.
void CDriverRenderer::Stop() {
    StopThread();
    {
        std::lock_guard<std::mutex> guard(ready_mutex_);
        ready_flag_ = true;
    }
    ready_cond_.notify_all();
}

// Polls in steps of 5 ms. With count 0 it ends when the render thread pauses, which it does on
// finding the free list empty; a stopped or paused thread also ends the wait for a count.
void CDriverRenderer::WaitRendered(uint32_t timeout_ms, uint32_t count) {
    const uint64_t deadline = oxa::time::monotonic_ms() + timeout_ms;
    while (oxa::time::monotonic_ms() < deadline) {
        if (count > 0 && ready_.Count() >= static_cast<int32_t>(count)) return;
        bool running;
        {
            std::lock_guard<oxa::threads::mutex> guard(mutex_);
            running = body_ != nullptr && !body_->is_paused() && !body_->is_stop_requested();
        }
        if (!running) return;
        oxa::threads::sleep(5);
    }
}

void CDriverRenderer::SetRenderAhead(bool on, const SAudioFormat& format, uint32_t extra_ms) {
    if (!on) {
        // This also takes back any growth NextBlock added. The render thread then frees the
        // surplus blocks one by one.
        target_.store(minimum_);
        return;
    }
    // For 200 ms at 48000 Hz and 4 bytes a frame this is 38400 bytes, or 9 whole blocks of 4096.
    // With a minimum of 4, a target below 9 becomes 13, and repeating the call leaves it at 13.
    const uint32_t extra_bytes =
        static_cast<uint32_t>(uint64_t{extra_ms} * format.sampleRate * format.blockAlign / 1000u);
    const int32_t d = block_bytes_ != 0 ? static_cast<int32_t>(extra_bytes / block_bytes_) : 0;
    if (target_.load() < d) target_.store(d + minimum_);
}

// ---------------------------------------------------------------------------------------------
// Render thread

void CDriverRenderer::WakeRenderThread() {
    std::lock_guard<oxa::threads::mutex> guard(mutex_);
    if (body_ != nullptr) body_->resume();
}

void CDriverRenderer::Render(Block* block) {
    const uint64_t start = counters_ != nullptr ? ThreadCpuNs() : 0;
    const uint32_t got = source_ != nullptr ? source_->Read(block->data, block->bytes) : 0u;
    if (counters_ != nullptr) counters_->AddBlock(ThreadCpuNs() - start);
    // A short read (the master mix delivers nothing while its output is held
    // silent) still makes a whole block: the rest is silence, so the device
    // keeps its pace and real data resumes as soon as the source has some.
    if (got < block->bytes) {
        if (planes_ == 0) {
            FillSilence(static_cast<uint8_t*>(block->data) + got, block->bytes - got, format_);
        } else {
            // What was read counts as spread evenly over the planes: 1000 bytes in 2 planes of
            // 1024 leave 524 bytes of silence at the end of each.
            const uint32_t per_plane = got / planes_;
            for (uint32_t i = 0; i < planes_; ++i)
                FillSilence(static_cast<uint8_t*>(block->planes[i]) + per_plane,
                            block_bytes_ - per_plane, format_);
        }
    }
    // The block goes into the list before the flag is set, so a consumer woken by the flag finds
    // it there.
    ready_.Append(block);
    {
        std::lock_guard<std::mutex> guard(ready_mutex_);
        ready_flag_ = true;
    }
    ready_cond_.notify_all();
}

uint32_t CDriverRenderer::RenderLoop(thread_worker* body) {
    uint64_t stamp = 0;  // time of the latest growth
    for (;;) {
        if (!body->sleep_unless_stopped(0)) return 0;
        const int32_t target = target_.load();
        // No lock is needed: while the render thread runs, it alone changes blocks_.
        const int32_t owned = static_cast<int32_t>(blocks_.size());
        if (owned < target) {
            // Growth is limited to one block per 50 ms. The stamp starts at 0, so the first one
            // need not wait.
            if (oxa::time::monotonic_ms() - stamp > 49) {
                Block* block = CreateBlock();
                if (block != nullptr) {
                    try {
                        blocks_.push_back(block);
                    } catch (...) {
                        FreeBlock(block);
                        block = nullptr;
                    }
                }
                if (block != nullptr) {
                    stamp = oxa::time::monotonic_ms();
                    Render(block);
                    continue;
                }
                // A failed attempt is stamped too, so that it is not repeated on each pass.
                stamp = oxa::time::monotonic_ms();
            }
        } else if (target < owned) {
            if (stamp != 0) {
                // Only a free block may go; ready, held and current blocks are still in use. It
                // leaves blocks_ before it is freed, or FreeAllBlocks would free it again.
                if (Block* surplus = free_.TakeFirst()) {
                    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
                        if (*it == surplus) {
                            blocks_.erase(it);
                            break;
                        }
                    }
                    FreeBlock(surplus);
                }
            }
            // Flipping the low bit turns 0 into 1 and back, so without earlier growth a block is
            // freed on every second pass at most.
            stamp ^= 1u;
        }
        Block* block = free_.TakeFirst();
        if (block == nullptr) {
            body->pause();
            // A block recycled between the empty take and the pause would
            // otherwise leave the thread asleep with work waiting.
            if (free_.Count() > 0) body->resume();
            continue;
        }
        Render(block);
    }
}

// ---------------------------------------------------------------------------------------------
// Consumer

void CDriverRenderer::Recycle(Block* block) {
    // Append before waking: the render thread looks at the free list again after pausing, so
    // either that look or this wake catches the block.
    free_.Append(block);
    WakeRenderThread();
}

// A block's data stays untouched until it is recycled. With a hold count of 3, block A survives
// the next two calls and goes back to the free list on the third.
uint32_t CDriverRenderer::NextBlock(void** data, uint32_t* bytes) {
    if (Block* done = current_) {
        current_ = nullptr;
        if (hold_count_ > 1) {
            hold_.Append(done);
            if (hold_.Count() >= hold_count_)
                if (Block* oldest = hold_.TakeFirst()) Recycle(oldest);
        } else {
            Recycle(done);
        }
    }
    for (;;) {
        // Ready blocks are looked for before the body, so those rendered before a stop are still
        // handed out.
        if (Block* block = ready_.TakeFirst()) {
            current_ = block;
            if (data != nullptr) *data = block->data;
            if (bytes != nullptr) *bytes = block->bytes;
            return result::kOk;
        }
        {
            std::lock_guard<oxa::threads::mutex> guard(mutex_);
            if (body_ == nullptr) return result::kNotPrepared;
        }
        const uint64_t began = oxa::time::monotonic_ms();
        {
            std::unique_lock<std::mutex> lock(ready_mutex_);
            if (!ready_flag_)
                ready_cond_.wait_for(lock, std::chrono::milliseconds(5000),
                                     [this] { return ready_flag_; });
            // The flag may stem from a block already taken, and the wait may have timed out after
            // 5 seconds. Both merely lead to another look at the list.
            ready_flag_ = false;
        }
        if (oxa::time::monotonic_ms() - began > period_ms_) {
            // With a 200 ms limit and a 21 ms period the target grows up to 9 blocks. A period or
            // limit of 0 gives 0, and so no growth.
            const int32_t most =
                period_ms_ != 0 ? static_cast<int32_t>(max_latency_ms_ / period_ms_) : 0;
            if (target_.load() < most) target_.fetch_add(1);
        }
    }
}

}  // namespace ovix::OVIX_SFX_NS
