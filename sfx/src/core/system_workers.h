// The system object's three workers. Each is a thread body owned by the
// system; with kSystemNoThreads no thread runs them and Update pumps them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/system_impl.h"
#include "oxalib/mutex.h"
#include "oxalib/thread.h"

namespace ovix::OVIX_SFX_NS {

// Runs the per-sound tasks. Tasks posted during a pass wait for the next one.
class CSystem::TaskProcessor final : public oxa::threads::thread_func {
public:
    explicit TaskProcessor(CSystem& system) noexcept : system_(system) {}
    ~TaskProcessor() override;

    std::uint32_t run() override;
    // The stop hook: drops every pending task, clearing its sound's marks.
    void on_stop() override { DropPending(); }

    // Appends a task to the pending list and wakes the processor.
    void Post(SystemTask* task);
    // Moves the pending tasks to the pass list and runs them in order; true
    // when a task had to be posted again.
    bool RunPass();
    void Cancel(ISystemVoice* sound);
    void DropPending();

private:
    struct List {
        SystemTask* first = nullptr;
        SystemTask* last = nullptr;
        void PushBack(SystemTask* task);
        void Remove(SystemTask* task);
        SystemTask* PopFront();
        bool Empty() const { return first == nullptr; }
    };

    CSystem& system_;
    // Spin word guarding pending_ and paused_; a leaf (posted under a sound's lock).
    std::atomic<std::uint32_t> lists_lock_{0};
    List pending_;
    List pass_;            // guarded by pass_lock_
    bool paused_ = false;  // the runner paused itself; the next post wakes it (under lists_lock_)
    // Guards pass_. Held through a whole pass; Cancel takes it, so it never
    // removes a running task. Taken before the sound locks its tasks take,
    // never under a sound's lock (CancelTasks is called without one).
    oxa::threads::recursive_mutex pass_lock_;
    bool reposted_ = false;  // set by Repost during a pass (pass lock held)

    friend class CSystem;
    void Repost(SystemTask* task);
};

// Opens sounds asynchronously and finishes deferred releases of voices.
class CSystem::FileLoader final : public oxa::threads::thread_func {
public:
    struct Item {
        bool release;          // a deferred release rather than a load
        ISystemVoice* voice;   // release: the voice
        SLoadRequest request;  // load: the request
    };

    explicit FileLoader(CSystem& system) noexcept : system_(system) { pause(); }
    std::uint32_t run() override;

    // Appends an item and wakes the loader.
    bool Queue(const Item& item);

private:
    friend class CSystem;
    CSystem& system_;
    // Guards input_. A leaf: a voice is handed over only after its own lock
    // is let go.
    oxa::threads::mutex lock_;
    std::deque<Item> input_;
};

// Asks the listed sounds, at most every 10 ms, whether their positional state changed.
class CSystem::SoundUpdater final : public oxa::threads::thread_func {
public:
    explicit SoundUpdater(CSystem&) noexcept { pause(); }
    std::uint32_t run() override;
    // The stop hook: unlists every sound.
    void on_stop() override;

    void Add(ISystemVoice* sound);
    void Remove(ISystemVoice* sound);
    void RunPass();

private:
    // Guards sounds_; held through a whole pass, in which the sounds' locks
    // are only tried. Add and Remove take it under a sound's lock (Play, Stop).
    oxa::threads::mutex lock_;
    std::vector<ISystemVoice*> sounds_;
};

}  // namespace ovix::OVIX_SFX_NS
