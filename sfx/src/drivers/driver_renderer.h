// Renders a driver's blocks ahead of the device on a thread of its own
// ("sfx:drv_render"), so that the device side (the consumer) only takes
// finished blocks. The number of blocks kept ready grows by one each time the
// consumer had to wait longer than one block's duration, up to a maximum
// latency, and can be raised for a while by the owner.
//
// Three parties: the owner (Open, Start, Stop, SetMaxLatency, SetRenderAhead,
// WaitRendered, destruction; serialised by the owner), the render thread, and
// exactly one consumer thread (NextBlock).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/worker_thread.h"
#include "drivers/realtime_counters.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/driver.h"

namespace ovix::OVIX_SFX_NS {

class CDriverRenderer : public oxa::noncopyable {
public:
    CDriverRenderer();
    // Stops the thread and frees every block.
    ~CDriverRenderer();

    // Stores the set-up and creates `minimum_blocks` blocks of `block_bytes`
    // bytes (per plane when `planes` is not 0). A hold count at or above the
    // minimum raises the minimum to hold + 1. 2 when a block cannot be made
    // (block bytes 0 included) or the minimum ends up 0. The source is not owned.
    uint32_t Open(int priority_level, int priority_policy, IRWCallback* source,
                  const SAudioFormat& format, uint32_t block_bytes, int32_t minimum_blocks,
                  int32_t hold_count, uint32_t planes);
    // Milliseconds the render-ahead may grow to; 0 (the start) stops all growth.
    void SetMaxLatency(uint32_t milliseconds) { max_latency_ms_ = milliseconds; }
    // Starts the render thread; 0, or 2 when it could not be started.
    uint32_t Start();
    // Stops and joins the render thread and wakes a waiting consumer (which then gets 9).
    void Stop();
    // The consumer's call: hands back the previous block and takes the next
    // rendered one. 0 with its data and byte size, 9 once the renderer is stopped.
    uint32_t NextBlock(void** data, uint32_t* bytes);
    // Waits until every free block is rendered (count 0) or at least `count`
    // blocks are ready, at most `timeout_ms`.
    void WaitRendered(uint32_t timeout_ms, uint32_t count);
    // On: keeps extra_ms of audio rendered beyond the minimum; off: back to the minimum.
    void SetRenderAhead(bool on, const SAudioFormat& format, uint32_t extra_ms);
    // Where the render thread counts each block and the CPU time its source
    // took to render it; null (the start) counts nothing. Set while the
    // thread is stopped; the counters must outlive the renderer's next Start.
    void SetCounters(CRealtimeCounters* counters) { counters_ = counters; }

    // For the owner and tests.
    int32_t TargetBlocks() const { return target_.load(std::memory_order_relaxed); }
    int32_t MinimumBlocks() const { return minimum_; }
    uint32_t PeriodMs() const { return period_ms_; }
    int32_t ReadyCount();
    int32_t FreeCount();
    // Blocks owned; only meaningful while the render thread is stopped.
    uint32_t OwnedBlocks() const { return static_cast<uint32_t>(blocks_.size()); }

private:
    struct Block;
    struct BlockList {
        int32_t count = 0;
        Block* first = nullptr;
        Block* last = nullptr;
        oxa::threads::spin_lock lock;
        void Append(Block* block);
        Block* TakeFirst();
        int32_t Count();
    };
    class thread_worker;

    Block* CreateBlock();
    static void FreeBlock(Block* block);
    void FreeAllBlocks();
    void Recycle(Block* block);
    void WakeRenderThread();
    // Stops and joins the render thread, then drops its body.
    void StopThread();
    // The body's loop; answers when a stop was requested.
    uint32_t RenderLoop(thread_worker* body);
    void Render(Block* block);

    IRWCallback* source_ = nullptr;
    Block* current_ = nullptr;
    std::vector<Block*> blocks_;  // every block the renderer owns
    // The render thread's body: set while the thread runs. The render thread
    // and the consumer reach it to wake each other.
    std::unique_ptr<thread_worker> body_;
    oxa::threads::mutex mutex_;  // guards body_
    WorkerThread thread_;        // the owner's alone
    BlockList free_;
    BlockList ready_;
    // The data-ready event: set when a block enters the ready list.
    std::mutex ready_mutex_;
    std::condition_variable ready_cond_;
    bool ready_flag_ = false;
    SAudioFormat format_{};
    uint32_t block_bytes_ = 0;
    uint32_t planes_ = 0;
    uint32_t period_ms_ = 0;
    int32_t minimum_ = 0;
    std::atomic<int32_t> target_{0};
    int32_t hold_count_ = 1;
    BlockList hold_;
    int priority_policy_ = 0;
    int priority_level_ = 11;
    uint32_t max_latency_ms_ = 0;
    CRealtimeCounters* counters_ = nullptr;  // not owned
};

}  // namespace ovix::OVIX_SFX_NS
