// The file output driver ("DRV<file>"): records the master output into a file
// through a writable stream format instead of playing it. Its devices are the
// registered formats that can write ("FMT<wav>" the default). The open
// record's flag word chooses who drives the writing (bit 1: the master mix's
// thread through Poll, else a thread of its own, "sfx:drvo-file") and its pace
// (bit 2: as fast as blocks come, else real time).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/worker_thread.h"
#include "oxalib/mutex.h"
#include "oxalib/thread.h"
#include "sfx/build.h"
#include "sfx/driver.h"
#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS {

class CFileOutputDriver final : public IDriver, public oxa::threads::recursive_mutex {
public:
    CFileOutputDriver();

    void Destroy() override { Close(); }
    uint32_t Close() override;
    uint32_t Open(const SDriverOpenParams* params, uint32_t size) override;
    uint32_t Start(uint32_t flags) override;
    uint32_t Stop() override;
    uint32_t Poll() override;
    uint32_t GetInfo(void* destination, uint32_t length) override;
    uint32_t EnumerateDevices(DeviceInfoFn fn, void* user) override;
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override;
    uint32_t SetCallback(IDriverEventCallback* callback, uint32_t flag) override;

    // The real-time step: owes elapsed_ms of audio and pulls every whole
    // block owed, then hands them to the stream in one write (the blocks of
    // one wake-up reach the file together, before the step returns). False
    // when the stop mark is set (the blocks pulled before it are written) or
    // a write failed.
    bool RealTimeStep(uint32_t elapsed_ms);
    // Pulls one block and writes it; false after a failed write (event 12 sent).
    bool WriteBlock();
    // kDriverControlRenderOwed: asks the paced writer's thread to render the
    // time since its last wake-up and waits up to bound_ms for it.
    uint32_t RenderOwed(uint32_t bound_ms);

    // For tests.
    IStreamFormat* Stream() const { return stream_; }
    uint32_t FramesPerBlock() const { return frames_per_block_; }

    class thread_worker_rt;
    class thread_worker_nrt;

private:
    ~CFileOutputDriver() override;
    // Stops and joins the writer thread, then drops its body.
    void StopWriter();
    // The paced writer's wait for its next wake-up, at `due` or sooner when a
    // render of the time owed is asked (`asked` then names the latest ask);
    // false once the writer is to end.
    bool AwaitWakeUp(std::chrono::steady_clock::time_point due, uint64_t& asked);
    // The asks up to `asked` were served (`rendered`), or the writer ends
    // after a step that failed.
    void TellAsked(uint64_t asked, bool rendered);
    // The writer ends: it takes no more asks, and those waiting are let go.
    void EndWriterWaits();
    // A real-time step that renders whatever is owed, the part of a block
    // owed too.
    bool RealTimeStepWhole(uint32_t elapsed_ms);
    // Writes `bytes` from `data` to the stream; false (event 12 sent, the
    // master mix told) when the stream did not take them.
    bool WriteToStream(const uint8_t* data, uint32_t bytes);
    // Writes the burst gathered so far and empties it.
    bool WriteBurst();
    // Silence: a block whose bytes are all zero (the master mix renders a
    // pass without sound as zeros). Of a run of silent blocks the file takes
    // the first latency's worth as they come; the rest is held as a count and
    // written when sound comes again, at a stop, or once it outgrows
    // kMaxHeldQuietMs. A stop after the play ended for good
    // (kDriverControlEndedPlay) drops it: the file then ends with the
    // output's latency of silence, not with as much as the stop was late.
    // A polled, unpaced writer is a live stream's encoder: its reader asks
    // for each block as the listener's renderer plays it, so it holds no
    // silence (a renderer fed nothing through a pause drops the stream).
    bool HoldsQuiet() const { return info_.flags != (kDriverFlagPolled | kDriverFlagUnpaced); }
    // TakeQuiet answers the bytes of an `n`-byte silent block to write now.
    uint32_t TakeQuiet(uint32_t n);
    // Writes the held silence, if any.
    bool WriteHeldQuiet();
    // Ends a run of silence: what is held is written (or dropped when the
    // play ended), and the next silence starts a new run.
    bool EndQuietRun(bool drop);

    IRWCallback* callback_ = nullptr;
    IStreamFormat* stream_ = nullptr;
    IDriverEventCallback* event_callback_ = nullptr;
    // The master mix's notification, told once when a write fails.
    DriverNotifyFn notify_ = nullptr;
    void* notify_context_ = nullptr;
    uint32_t latency_ms_ = 0;
    uint32_t frames_per_block_ = 0;
    std::map<uint32_t, std::string> format_list_;
    double frames_owed_ = 0;
    uint8_t* block_ = nullptr;  // 16-byte aligned
    uint32_t block_capacity_ = 0;
    uint32_t block_size_ = 0;
    // A real-time step's blocks, gathered for one write: room for a wake-up's
    // blocks (the latency's and two more, at most kMaxBurstBytes, at least
    // one block); a step that owes more writes whenever it is full.
    uint8_t* burst_ = nullptr;  // 16-byte aligned
    uint32_t burst_capacity_ = 0;
    uint32_t burst_held_ = 0;
    SDriverInfo info_;
    uint64_t pacing_stamp_ = 0;
    uint32_t elapsed_ = 0;
    // The writer thread's body, kept while its thread is held.
    std::unique_ptr<oxa::threads::thread_func> body_;
    WorkerThread thread_;
    std::atomic<bool> stop_mark_{false};
    std::atomic<bool> write_suspended_{false};
    std::atomic<bool> ended_play_{false};
    // The paced writer's wake-ups besides its period: the asks for a render
    // of the time owed (counted, so that each asker knows when it was
    // served) and its end. The writer never takes the driver lock; an asker
    // holds it while it waits here.
    std::mutex wake_mutex_;
    std::condition_variable wake_;      // the writer waits on it
    std::condition_variable rendered_;  // the askers wait on it
    uint64_t owed_asked_ = 0;
    uint64_t owed_rendered_ = 0;
    bool writer_ending_ = false;
    // The current run of silent blocks: its bytes so far, those not yet written.
    uint64_t quiet_run_ = 0;
    uint64_t quiet_held_ = 0;
    uint64_t quiet_kept_ = 0;   // the latency's bytes, set at Open
    uint64_t quiet_bound_ = 0;  // the most held, set at Open
};

// The factory function behind "DRV<file>": a new driver owned by the caller.
IDriver* CreateFileDriver();

// The key of a writable stream format's file extension ("FMT<wav>" -> "wav"),
// null for a key without one; letter case of the key is ignored.
const char* FileExtensionOfFormat(const char* key);

}  // namespace ovix::OVIX_SFX_NS
