// The capture's classes: the proxy behind ICapture, its two targets (raw PCM
// for callbacks and a monitor sound only, or a file written through a stream
// format), the block callback the input driver calls, the FIFO that feeds the
// processing chain's sound, and the memory callbacks that feed the monitor
// sound.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/capture.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS {

// ---------------------------------------------------------------------------------------------
// Block rate and size

inline constexpr uint64_t kDefaultCaptureBlockRate = 200000;

// The stored block rate of a request: 0 gives 200000, anything else is held
// within 1000 and 16000000.
uint64_t ClampCaptureBlockRate(uint64_t requested);
// Lowers `rate` until sample_rate x 1000 is a multiple of it (200000 should it reach 0).
uint64_t FitCaptureBlockRate(uint64_t rate, uint32_t sample_rate);
// Frames per block, rounded up to a multiple of 4; 0 for a rate of 0.
uint32_t CaptureFramesPerBlock(uint32_t sample_rate, uint64_t rate);

// ---------------------------------------------------------------------------------------------
// Callbacks

// A data source that a reader may be waiting on: Signal wakes it.
class IMemoryCallback : public IRWCallback {
public:
    virtual void Signal() = 0;
};

// Lets the one who hands a callback to a sound learn whether the sound's
// stream has already destroyed it (the stream takes it over only once its own
// Open succeeded). Set and read on the thread that opens the sound.
class CDestroyWatch {
public:
    void Watch(bool* destroyed) { watch_ = destroyed; }

protected:
    ~CDestroyWatch() {
        if (watch_ != nullptr) *watch_ = true;
    }

private:
    bool* watch_ = nullptr;
};

// A growable byte buffer {capacity, stored bytes, data}.
struct CCaptureBytes {
    uint32_t capacity = 0;
    uint32_t stored = 0;
    uint8_t* data = nullptr;
    ~CCaptureBytes();
    // Room for `bytes` in all; false (and emptied) when it cannot grow.
    bool Reserve(uint32_t bytes);
    // Appends; false (and emptied) when it cannot grow.
    bool Append(const void* source, uint32_t bytes);
    // Removes `bytes` from the front.
    void Consume(uint32_t bytes);
    void Clear();
};

// The processing chain's FIFO: the capture writes a block into it and, in the
// same call on the driver's thread, the chain sound's memory stream reads it
// back, so it has no lock.
class CSoundMixCallback final : public IRWCallback, public CDestroyWatch, public oxa::noncopyable {
public:
    void Destroy() override { delete this; }
    // Delivers n bytes: the stored ones first, zeros for the rest.
    uint32_t Read(void* destination, uint32_t bytes) override;
    uint32_t Write(const void* source, uint32_t bytes) override;
    bool SetPosition(uint64_t) override { return true; }
    uint32_t Stored() const { return buffer_.stored; }

private:
    CCaptureBytes buffer_;
};

// The monitor sound's data source: the driver's thread writes each block, the
// thread that reads the monitor sound's stream reads. Both hold the mutex; a
// reader waits at most once per read, for at most eight block durations, and
// then delivers silence at once.
class CCaptSoundMemoryCallback : public IMemoryCallback, public CDestroyWatch {
public:
    // Made from the format of the data it receives and the block rate.
    CCaptSoundMemoryCallback(const SAudioFormat& format, uint64_t block_rate);
    void Destroy() override { delete this; }
    // False when the buffer of two blocks could not be allocated.
    bool IsReady() const { return buffer_.data != nullptr || threshold_ == 0; }
    uint32_t Read(void* destination, uint32_t bytes) override;
    uint32_t Write(const void* source, uint32_t bytes) override;
    bool SetPosition(uint64_t) override { return false; }
    void Signal() override;

    uint32_t Threshold() const { return threshold_; }
    int32_t WaitMs() const { return wait_ms_; }
    // A copy of the stored bytes (tests).
    uint32_t CopyStored(void* destination, uint32_t capacity);

protected:
    ~CCaptSoundMemoryCallback() override;
    // The signalled branch of Read, under the mutex.
    virtual uint32_t Deliver(void* destination, uint32_t bytes);

    CCaptureBytes buffer_;  // guarded by mutex_
    SAudioFormat format_;

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;  // signalled when a threshold of bytes is stored, or by Signal
    uint32_t threshold_ = 0;
    int32_t wait_ms_ = 1;
};

// Receives every channel, delivers one.
class CCaptChSelectSoundMemoryCallback final : public CCaptSoundMemoryCallback {
public:
    CCaptChSelectSoundMemoryCallback(const SAudioFormat& format, uint64_t block_rate,
                                     int32_t channel)
        : CCaptSoundMemoryCallback(format, block_rate), channel_(channel) {}

protected:
    uint32_t Deliver(void* destination, uint32_t bytes) override;

private:
    int32_t channel_;
};

class CCaptureProxy;

// The callback the input driver calls with every recorded block (on its own
// thread). Owned by the driver once its Open succeeded.
class CCaptureCallback final : public IRWCallback, public oxa::noncopyable {
public:
    CCaptureCallback(CCaptureProxy* proxy, const SAudioFormat& format)
        : proxy_(proxy), format_(format) {}
    void Destroy() override { delete this; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* source, uint32_t bytes) override;
    bool SetPosition(uint64_t) override { return true; }

private:
    CCaptureProxy* proxy_;
    SAudioFormat format_;  // as requested at open time; counts frames
};

// ---------------------------------------------------------------------------------------------
// Proxy and targets

// What the two targets share: the count, the proxy (no reference) and the
// slots a target does not offer.
class CCaptureTargetBase : public ICapture, public oxa::pointers::reference_counted {
public:
    explicit CCaptureTargetBase(CCaptureProxy* proxy) : proxy_(proxy) {}
    void SetUserData(ovix::IDestroyable*) override {}
    ovix::IDestroyable* GetUserData() override { return nullptr; }
    uint32_t CheckWriteFormat(const char*, const SAudioFormat*, SAudioFormat*) override {
        return result::kNotSupported;
    }
    uint32_t GetStatus(void*, uint32_t) override { return result::kNotSupported; }
    uint32_t Start() override { return result::kNotSupported; }
    uint32_t Stop() override { return result::kNotSupported; }
    uint32_t Close() override { return result::kOk; }
    uint32_t GetProgress(void*, uint32_t) override { return result::kNotSupported; }
    uint32_t AddRef() override { return add_ref(); }
    // Keeps the target (answering 1) while its proxy is not closed.
    uint32_t Release() override;

protected:
    CCaptureProxy* proxy_;
};

class CCaptureRawPCM final : public CCaptureTargetBase {
public:
    explicit CCaptureRawPCM(CCaptureProxy* proxy);
    uint32_t Open(const SCaptureDesc* desc, uint32_t size) override;
    const SAudioFormat& Format() const { return format_; }

private:
    SAudioFormat format_;
};

class CCaptureFile final : public CCaptureTargetBase {
public:
    explicit CCaptureFile(CCaptureProxy* proxy);
    uint32_t Open(const SCaptureDesc* desc, uint32_t size) override;
    const SStreamFormatTarget& Target() const { return target_; }

private:
    SStreamFormatTarget target_;
};

// The engine's default creation record of file capture: 16-bit stereo PCM at
// 44100 Hz, no encoder parameters. Its format is replaced by the driver's.
SStreamFormatTarget DefaultCaptureTarget();

class CCaptureProxy final : public ICapture,
                            public oxa::threads::recursive_mutex,
                            public oxa::pointers::reference_counted {
public:
    CCaptureProxy();

    void SetUserData(ovix::IDestroyable* data) override;
    ovix::IDestroyable* GetUserData() override { return user_data_; }
    uint32_t Open(const SCaptureDesc* desc, uint32_t size) override;
    uint32_t CheckWriteFormat(const char* format_key, const SAudioFormat* wanted,
                              SAudioFormat* nearest) override;
    uint32_t GetStatus(void* buffer, uint32_t size) override;
    uint32_t Start() override;
    uint32_t Stop() override;
    uint32_t Close() override;
    uint32_t GetProgress(void* buffer, uint32_t size) override;
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override;

    // The per-block path (driver thread): answers n.
    uint32_t ProcessBlock(const void* source, uint32_t bytes, uint32_t frame_bytes);

    // For tests: the block rate, the writer, the memory callback.
    uint64_t BlockRate() const { return block_rate_; }
    IStreamFormat* Writer() const { return writer_; }
    CCaptSoundMemoryCallback* MemoryCallback() const { return memory_callback_; }
    bool IsClosed() const { return (state_.flags & kCaptureStateClosed) != 0; }

private:
    friend class CCaptureRawPCM;
    friend class CCaptureFile;
    ~CCaptureProxy() override;

    // The processing chain: a driverless master mix and a sound fed by the FIFO.
    uint32_t SetUpChain(ISystem* system, const SAudioFormat& format);
    // Fills and opens the driver for a target (steps shared by both).
    uint32_t OpenDriver(const SCaptureDesc* desc, int64_t device_index, const SAudioFormat& format);
    // Makes the memory callback and opens the monitor sound with it; 2 when
    // the callback's buffer could not be allocated, else 0 (a monitor that
    // does not open is dropped).
    uint32_t OpenMonitor(const SCaptureDesc* desc, const SAudioFormat& format,
                         const SAudioFormat& full_format, int32_t channel);
    uint32_t FramesPerBlock(uint32_t sample_rate) const {
        return CaptureFramesPerBlock(sample_rate, block_rate_);
    }

    CCaptureTargetBase* target_ = nullptr;   // one reference
    oxa::threads::spin_lock progress_lock_;  // guards progress_
    SCaptureProgress progress_{-1, -1, {0, 0}};
    SCaptureStatus state_{};  // the monitor sound and the driver are owned
    CCaptSoundMemoryCallback* memory_callback_ = nullptr;  // owned by the monitor's stream
    IRWCallback* pre_callback_ = nullptr;
    IRWCallback* post_callback_ = nullptr;
    uint64_t block_rate_ = kDefaultCaptureBlockRate;
    IStreamFormat* writer_ = nullptr;  // one reference
    // Set by Control: the block path skips the writer (read on the driver's thread).
    std::atomic<bool> write_suspended_{false};
    // Set on the driver's thread when the writer refuses a block; GetStatus reports it.
    std::atomic<bool> write_failed_{false};
    bool writer_created_ = false;  // Create succeeded: Finalize is due
    bool opened_once_ = false;     // a target Open succeeded once
    ovix::IDestroyable* user_data_ = nullptr;
    IMasterMix* chain_mix_ = nullptr;          // one reference
    ISound* chain_sound_ = nullptr;            // one reference
    CSoundMixCallback* chain_fifo_ = nullptr;  // owned by the chain sound's stream
    // The chain's block in bytes, and the buffer the chain renders into
    // (driver thread only once started).
    uint32_t chain_block_bytes_ = 0;
    CCaptureBytes chain_output_;
    // A file of one chosen channel: the channel (-1 all), the bytes of one
    // of its samples and of a whole input frame, and the buffer its samples
    // are gathered in (driver thread only once started).
    int32_t file_channel_ = -1;
    uint32_t file_sample_bytes_ = 0;
    uint32_t file_input_frame_bytes_ = 0;
    CCaptureBytes file_channel_output_;
};

// Body of object creation by interface id: a new capture (one reference),
// stored as ICapture*; 0, 4 for a null out pointer, 2 without memory.
uint32_t CreateCapture(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
