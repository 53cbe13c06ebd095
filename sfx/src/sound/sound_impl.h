// CSound and the software sound CSoundSW: the implementation behind ISound.
//
// Locks, in the order they may be taken:
//   system lock  ->  sound lock (the voice lock)  ->  child sound lock
//   ->  stream lock  ->  pool lock (a parent's busy/idle lists)  ->  snapshot spin flag
// (the base path's lock is a leaf: a sound reads the prefix under its own
// lock and takes nothing under that one). Two sounds' locks are held together
// only as a parent's and its child's: a successor is linked, prepared and
// started under its own lock alone, and the host's callbacks run with no
// sound lock held (see the events below), so a callback may lock any sound.
// The stream lock is held alone while a buffer is decoded (task 2); it is
// never held together with a wait on the sound lock. A child's Stop takes
// only its parent's pool lock, never the parent's sound lock, so a render
// thread stopping a child cannot meet a Play on the parent in the other order.
//
// Threads: host threads (the ISound operations), the bus render thread (the
// delivery hooks, sound lock held by the caller), the system's task thread
// (fills, fades, positional and child updates).
//
// Events: an event is raised under the sound lock (a play, a stop, a rewind,
// a fade's end, a crossfade's start) and queued with the start of a successor
// it brings; the queue runs when the thread lets go of its outermost hold of
// the lock (OnVoiceUnlocked), in the order raised: the host's callback on
// that thread, a successor started under its own lock. A thread that finds
// another one running the queue leaves its events to it, so one sound's
// callbacks never overlap and keep their order. OnRangeEnd alone is asked
// under the lock: its answer decides the block being fetched.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/system_impl.h"
#include "oxalib/mutex.h"
#include "resample/sound_resampler.h"
#include "sfx/mix.h"
#include "sfx/sound.h"
#include "sfx/stream_format.h"
#include "sound/audio_buffer.h"
#include "voice/positional_params.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

class CSoundSW;

// The gain factor of a replay-gain tag's decibels: a factor that is not
// finite, zero or subnormal counts as 0 dB, so a garbage tag neither mutes a
// track nor fails its open.
float TagDecibelsToFactor(float decibels);
// The gain factor a caller asks for in decibels: one that underflows to zero
// or a subnormal (-inf dB, or below about -758 dB) is silence; one that
// overflows (+inf dB) stays at unity. NaN is refused by the caller.
float GainDecibelsToFactor(float decibels);

// Sound status bits (in the source base's status word).
inline constexpr uint32_t kSndAttached = 0x4;
inline constexpr uint32_t kSndStopped = 0x10;
inline constexpr uint32_t kSndPlaying = 0x20;
inline constexpr uint32_t kSndHeadRelative = 0x40;
inline constexpr uint32_t kSndMuted = 0x80;
inline constexpr uint32_t kSndInaudible = 0x100;
inline constexpr uint32_t kSndPitchZero = 0x200;
inline constexpr uint32_t kSndStreamOpen = 0x800;
inline constexpr uint32_t kSndStreamed = 0x1000;
inline constexpr uint32_t kSndInMemory = 0x2000;
inline constexpr uint32_t kSndMemoryCopy = 0x4000;
inline constexpr uint32_t kSndRange = 0x8000;
inline constexpr uint32_t kSndNotOpened = 0x10000;
inline constexpr uint32_t kSndEndOfData = 0x20000;
inline constexpr uint32_t kSndEndOfRange = 0x40000;
inline constexpr uint32_t kSndFinished = 0x80000;
inline constexpr uint32_t kSndMarked = 0x1000000;
inline constexpr uint32_t kSndChild = 0x2000000;
inline constexpr uint32_t kSndSyncFill = 0x4000000;
inline constexpr uint32_t kSndPositionalFresh = 0x8000000;
inline constexpr uint32_t kSndPositionalDeferred = 0x10000000;
inline constexpr uint32_t kSndRewindPlay = 0x20000000;

// The memory PCM format's factory key: a sound made from memory opens it.
inline constexpr char kFormatMemPcm[] = "FMT<mempcm>";

// What a sound writes into the render pass's job for one bus (the render
// pass presets `gain`, reads everything back and writes `consumed`).
struct SSoundRenderJob {
    const void* block;  // interleaved frames in `format`
    uint32_t frames;
    const SAudioFormat* format;
    uint8_t newBlock;
    const bus_sample_t* channelGains;  // one per channel
    const int32_t* speakerMap;         // eight entries, -1 unused
    uint32_t openFlags;
    int32_t resamplerKind;
    IResampler* resampler;
    double gain;  // preset by the render pass, multiplied by the sound
    double rate;  // playback rate factor
    const std::vector<SEffectChainEntry>* effects;
    uint32_t consumed;  // frames the pass used (for AdvanceBlock)
};

// An IRWCallback over the block of a memory PCM copy: reads from its own
// position, appends when written. The block belongs to the SMemData.
class CStaticSndCallback;

// The in-memory reader of a whole-stream container.
struct SMemoryReader {
    uint8_t repositioned = 0;
    SAudioBuffer* container = nullptr;  // one reference
    uint64_t chunkEnd = 0;              // byte offset of the current chunk's end
    size_t next = 0;                    // index of the next chunk to hand out
};

struct SFadeState {
    int64_t inLength = 0;
    int32_t inCount = 0;
    std::vector<float> inCurve;  // pairs
    int64_t outLength = 0;
    int32_t outCount = 0;
    std::vector<float> outCurve;
    double gain = 1.0;
    int64_t inRemaining = 0;
    int64_t outProgress = 0;
    uint32_t pendingFrames = 0;
};

class CSound : public TSourceForwarder<ISound> {
public:
    // IVoice / ISource: the source base's operations (TSourceForwarder);
    // GetFormat, SetOutputs and SetEffectChain are the software sound's own.

    // The sound's own operations after ISound's.
    virtual uint32_t OpenStream(const SSoundDesc* desc) = 0;
    uint32_t InitPositional(uint32_t flags) override;
    // Total and position as GetPlaybackInfo computes them, without the lock.
    virtual void GetLengthAndPosition(SSoundPlaybackInfo* out) = 0;

    ISound* Interface() { return this; }
    static CSound* FromInterface(ISound* sound) { return static_cast<CSound*>(sound); }

protected:
    explicit CSound(uint32_t kind) : TSourceForwarder<ISound>(kind) {}
    ~CSound() override = default;
};

class CSoundSW final : public CSound, public oxa::memory::class_linker {
public:
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;

    CSoundSW();
    ~CSoundSW() override;

    // IVoice
    uint32_t GetFormat(SAudioFormat* out) override;
    uint32_t SetOutputs(IVoice* const* buses, uint32_t count) override;
    // ISource: a chain is carried by a private sub-mix, made and dropped
    // outside the sound lock (it registers with the system, whose lock
    // comes first).
    uint32_t SetEffectChain(const SEffectChain* chain) override;

    // ISound
    uint32_t Open(const SSoundDesc* desc, uint32_t size) override;
    uint32_t SetCallback(ISoundCallback* callback) override;
    const char* GetName() override;
    ITagCollection* GetTags() override;
    uint32_t UpdateTags() override;
    IStreamFormat* GetStreamFormat() override { return stream_; }
    uint32_t GetStreamInfo(SSoundStreamInfo* out, uint32_t size) override;
    uint32_t GetPlaybackInfo(SSoundPlaybackInfo* out, uint32_t size, bool no_wait) override;
    uint32_t SetFade(const SSoundFade* fade) override;
    uint32_t StartFadeOut(const SSoundFade* fade) override;
    uint32_t SetPlayRange(const SSoundPlayRange* range) override;
    uint32_t SetNextSound(ISound* next) override;
    uint32_t SetCrossfadeSound(ISound* next) override;
    uint32_t GetPlayState() override;
    uint32_t Play(uint32_t flags) override { return PlayWithOffset(flags, 0); }
    uint32_t Stop(uint32_t flags) override;
    uint32_t Rewind() override;
    uint32_t Seek(uint32_t unit, uint32_t origin, int64_t value) override;
    uint32_t MakePositional(uint32_t flags) override;
    uint32_t SetDistanceRange(double minimum, double maximum) override;
    uint32_t GetDistanceRange(double* minimum, double* maximum) override;
    uint32_t SetDistanceCurve(const SCurvePoints* curve) override;
    uint32_t SetRolloffFactor(float factor) override;
    float GetRolloffFactor() override;
    uint32_t SetAirAbsorption(float factor) override;
    float GetAirAbsorption() override;
    uint32_t SetPitch(float pitch) override;
    float GetPitch() override;
    uint32_t SetHeadRelative(bool head_relative) override;
    uint32_t SetDirectGains(int32_t mode, float direct, float filter) override;
    uint32_t SetPan(uint32_t mode, float pan) override;
    uint32_t SetGainDecibels(float decibels) override;
    uint32_t SetResamplerQuality(uint32_t open_flags) override;
    uint32_t PreloadBuffers(uint32_t percent, IBreakCondition* condition) override;

    // IPositional
    uint32_t SetPosition(const float* position) override;
    uint32_t GetPosition(float* position) override;
    uint32_t SetVelocity(const float* velocity) override;
    uint32_t GetVelocity(float* velocity) override;
    uint32_t SetOrientation(const float* orientation) override;
    uint32_t GetOrientation(float* orientation) override;
    uint32_t SetDirectivity(const float* directivity) override;
    uint32_t GetDirectivity(float* directivity) override;
    uint32_t SetPositional(const float* position, const float* velocity, const float* orientation,
                           const float* directivity) override;
    uint32_t GetPositional(float* position, float* velocity, float* orientation,
                           float* directivity) override;

    // CSound
    uint32_t OpenStream(const SSoundDesc* desc) override;
    void GetLengthAndPosition(SSoundPlaybackInfo* out) override;

    // CSource hooks
    uint32_t InitPositional(uint32_t flags) override;

    // ISystemVoice
    void StopVoice() override { Stop(0); }
    void DisconnectOutputs() override { SetOutputs(nullptr, 0); }
    void MuteVoice(bool mute) override { SetMute(mute); }
    uint32_t OpenSound(const void* open_record, uint32_t size) override {
        return Open(static_cast<const SSoundDesc*>(open_record), size);
    }
    void RequestPositionalUpdate() override;
    void UpdatePositional() override;
    void ApplyToChildren() override;
    SAudioBuffer* TakeFreeBuffer() override;
    void FillBuffer(SAudioBuffer* buffer) override;
    void UnlockStream() override { streamLock_.unlock(); }
    void FinishFill(SAudioBuffer* buffer) override;
    uint32_t TakePendingFadeFrames() override;
    void ApplyFadeFrames(uint32_t frames) override;

    // Render hooks (sound lock held by the render pass).
    void PrepareRender(SSoundRenderJob* job, uint64_t pass_id, const void* bus);
    uint32_t FetchBlock(const void** block, uint32_t frames_wanted, const void* bus);
    void AdvanceBlock(SSoundRenderJob* job);
    // After a pass in which the sound finished: stop and hand over.
    void OnRenderFinished(uint32_t unused_frames);
    // The render pass records the master mix whose pass reached the sound;
    // the positional update takes that master mix's panning table.
    void RecordRenderContext(IPanningMaster* master) { renderMaster_ = master; }
    // The render pass tells whether the sound's resampler converts its rate
    // in this pass: its delay line is then flushed with silence at the end.
    void SetResampling(bool active) { resampling_ = active; }
    // The private sub-mix that carries the sound's effect chain, or null.
    ISubMix* EffectBus() const { return effectSubMix_; }

    // Play with a start offset (the gapless hand-over passes its unused frames).
    uint32_t PlayWithOffset(uint32_t flags, int32_t start_offset);

    // --- Read by tests and the render pass (sound lock held) ---
    uint32_t SoundStatus() const { return status_; }
    size_t BufferCount() const { return buffers_.size(); }
    uint32_t BufferBytes() const { return buffers_.empty() ? 0 : buffers_[0]->capacity; }
    uint32_t FramesPerBlock() const { return blockFrames_; }
    uint32_t FramesPerRead() const { return framesPerRead_; }
    uint32_t ReadyCount() const { return ready_.count; }
    uint32_t FreeCount() const { return free_.count; }
    float GainFactor() const { return gainFactor_; }
    int64_t Position() const { return position_; }
    int32_t StartOffset() const { return startOffset_; }
    void ClearStartOffset() { startOffset_ = 0; }
    // Stop(kStopHoldAfterBlock): asked (its next block is the last it
    // plays), then holding (it renders nothing and keeps its position).
    enum class EHold : uint8_t { kNone, kAsked, kHolding };
    EHold Hold() const { return hold_; }
    void BeginHolding() { hold_ = EHold::kHolding; }
    int16_t ReadFailureLimit() const { return readFailureLimit_; }
    const int32_t* SpeakerMap() const { return speakerMap_; }
    SMemData* MemoryCopy() const { return memData_; }
    SAudioBuffer* MemoryContainer() const { return reader_.container; }
    CSoundSW* Parent() const { return parent_; }
    uint32_t BusyChildren();
    uint32_t IdleChildren();
    const std::vector<CSoundSW*>& Children() const { return children_; }
    bool FillingNow() const { return filling_ != 0; }
    double Pitch() const { return pitch_; }
    IResampler* Resampler() const { return resampler_; }
    int32_t ResamplerKind() const { return resamplerKind_; }
    // The stream carries DSD over PCM ("FMT<dop>"): it must reach the output
    // bit for bit (unity gain and rate, no filters).
    bool IsDoP() const { return isDop_ != 0; }
    // The positional state (null unless positional).
    const SPositionalState* PositionalState() const { return posState_.get(); }

protected:
    bool IsFillingBuffer() override { return filling_ != 0 || fillingBuffer_ != nullptr; }
    uint32_t SetSoundEffectChain(const SEffectChain* chain) override;
    ISource* EffectSubMix() override;
    void OnOutputsEmptied() override;
    bool HasChildVoices() override { return !children_.empty(); }
    // A sound opened with kSoundOpenDirectChannels maps channel n to bus
    // channel n (1); any other by the two layouts (0).
    uint32_t MatrixMapping() override;

private:
    friend class CSoundTestAccess;

    // Open helpers.
    uint32_t OpenSource(const SSoundDesc* d, ovix::IFile* caller_file);
    uint32_t OpenMemoryPcm(const SSoundDesc* d);
    uint32_t OpenChildren(const SSoundDesc* d);
    uint32_t BlockRecord();
    void ComputeGainFactor(const SStreamFormatInfo& info);
    void FillStreamInfo();
    void RefreshSnapshot();
    void FillPlaybackInfo(SSoundPlaybackInfo* info);
    int64_t TotalFrames();
    void Teardown();
    // The stream, its buffers, the memory copy and the in-memory container.
    void ReleaseStreamObjects();
    void PostFill();
    bool Synchronous() const { return (status_ & kSndSyncFill) != 0; }
    bool Streaming() const { return (status_ & kSndStreamed) != 0; }
    void SetStatus(uint32_t set, uint32_t clear) { status_ = (status_ | set) & ~clear; }
    void Attach();
    void Detach();
    void CreateResampler();
    void DestroyResampler();
    int64_t ToFrames(uint32_t unit, int64_t value) const;
    // SetPan's matrix writes in the 32-bit build (sound.cpp).
    uint32_t PanIntoMatrix(OutputMatrix* matrix, uint32_t channel, float pan);

    // Buffers and streaming.
    uint32_t PrepareBuffers(int32_t milliseconds);
    void ReturnBuffer(SAudioBuffer* buffer);
    uint32_t PlaceBuffer(SAudioBuffer* buffer, SBufferList* temporary, bool read_ok, bool at_end);
    void FlushTemporary(SBufferList* list);
    bool ReadInto(SAudioBuffer* buffer, bool* at_end);
    uint32_t FetchFromBuffers(const void** out, uint32_t frames_wanted);
    uint32_t FetchFromMemory(const void** out, uint32_t frames_wanted);
    uint32_t FetchSource(const void** out, uint32_t frames_wanted);
    void RepositionStream(int64_t frame, bool flush);
    void RewindLocked(bool flush);
    void ClearEndMarks();
    void FillNow();
    void PositionReader(int64_t frame);
    void RequeueUnlisted();
    void DropBuffers();
    uint32_t LoadWholeStream();
    // Reads the stream into the container's chunks, frames of `frame_bytes`
    // in decoding units of `unit_bytes`.
    uint32_t DecodeIntoChunks(SAudioBuffer* container, uint32_t frame_bytes, uint32_t unit_bytes);
    // Asks the stream for its source's 16-bit samples in place of floats
    // (kIdSource16Samples); whether it delivers them from now on.
    bool AskSource16Samples();
    // Bytes of one frame as the whole load holds it.
    uint32_t HeldFrameBytes() const;
    bool TailWanted();
    // A linked next sound (no crossfade) that will go on with this sound's
    // resampler: the samples held in its delay line come out ahead of the
    // next sound's own, so no silence pushes them out first.
    bool HandsResamplerOn() const;
    // Whether `successor` takes over this sound's resampler: it resamples
    // alike from the same source rate and channel count.
    bool ContinuesResampling(const CSoundSW& successor) const;
    uint32_t MakeMemoryCopy();
    bool HasFilledWaiting() const;

    // Fades, events, successor.
    void ArmFadeOut();
    void OnStartedEvent(uint32_t flags);
    void OnRewoundEvent();
    void OnStoppedEvent(uint32_t flags);
    void OnSoughtEvent();
    void FadeProgress(uint32_t frames);
    void RearmAfterRangeEnd();
    uint32_t SetSuccessor(ISound* next, bool crossfade);
    void StartCrossfadeSuccessor();
    uint32_t SetFadeLocked(const SSoundFade* fade, bool forced);

    // The queue of events and successor starts (sound_events.cpp).
    enum class EEvent : uint8_t {
        kOpened,
        kStarted,
        kStopped,
        kRewound,
        kFadeInComplete,
        kFadeOutComplete,
        kSuccessorStarting,  // the callback's OnSuccessorStarting
        kStartSuccessor,     // the successor's play (no callback)
    };
    struct SQueuedEvent {
        EEvent kind = EEvent::kOpened;
        uint32_t repeats = 1;  // the same callback event raised again at once
        CSoundSW* successor = nullptr;
        // kStartSuccessor: its start offset, and this sound's resampler
        // handed over (null: none) while it is of the successor's kind.
        int32_t startOffset = 0;
        IResampler* resampler = nullptr;
        int32_t resamplerKind = 0;
    };
    // A handful is raised between two releases of the lock; a callback event
    // beyond the first kQueuedEvents - 2 is dropped, the last two places are
    // kept for successor starts.
    static constexpr size_t kQueuedEvents = 16;
    // Sound lock held. A callback event is queued only while a callback is set.
    void QueueEvent(EEvent kind, CSoundSW* successor = nullptr);
    void QueueSuccessorStart(CSoundSW* successor, int32_t start_offset, IResampler* resampler);
    // Runs the queue (sound lock not held by this thread).
    void DeliverEvents();
    void RunEvent(const SQueuedEvent& event, ISoundCallback* callback);
    // Starts this sound as a sound's successor (no other sound's lock held).
    void StartAsSuccessor(const SQueuedEvent& event);
    void OnVoiceUnlocked() override;

    // Voice pool.
    uint32_t PlayChild();
    void ChildStopped();

    // Stream (the system pointer is the source base's).
    std::string name_;
    bool hasName_ = false;
    std::string path_;
    const char* sourceKey_ = nullptr;
    std::string sourceKeyCopy_;
    IStreamFormat* stream_ = nullptr;
    // Guards the stream's reads and seeks (a fill decodes under it alone);
    // taken after the sound lock, never the other way round.
    oxa::threads::mutex streamLock_;
    SSoundStreamInfo streamInfo_{};
    ISoundCallback* callback_ = nullptr;
    // The event queue (sound lock), the flag that it holds something (read
    // without the lock at each release), whether a thread runs it and the
    // callback that thread calls, and a callback replaced meanwhile, which
    // that thread destroys when it is done with it.
    std::array<SQueuedEvent, kQueuedEvents> queued_{};
    size_t queuedCount_ = 0;
    std::atomic<bool> eventsQueued_{false};
    bool delivering_ = false;
    ISoundCallback* deliveringTo_ = nullptr;
    ISoundCallback* retiredCallback_ = nullptr;
    uint32_t blockChannels_ = 0;
    uint32_t blockBits_ = 0;
    uint32_t blockFrames_ = 0;
    uint32_t blockBytesPerFrame_ = 0;
    uint32_t openFlags_ = 0;
    float gainFactor_ = 1.0f;
    double pitch_ = 1.0;
    // Written under the sound lock; atomic because the sound a successor
    // follows reads it under its own lock, to hand its resampler over.
    std::atomic<int32_t> resamplerKind_{1};
    IResampler* resampler_ = nullptr;
    int64_t position_ = 0;
    uint32_t pendingFrames_ = 0;
    uint32_t rangeUnit_ = 0;
    uint32_t rangeLoops_ = 0;
    int64_t rangeStart_ = 0;
    int64_t rangeLength_ = 0;
    uint32_t loopsLeft_ = 0;
    SFadeState* fade_ = nullptr;
    std::vector<float> distanceCurve_;
    // Lock-free playback snapshot (open flag 16).
    bool hasSnapshot_ = false;
    SSoundPlaybackInfo snapshot_{};
    // Guards snapshot_ alone; a leaf, last in the order.
    oxa::threads::spin_lock snapshotLock_;
    CSoundSW* next_ = nullptr;
    uint8_t crossfade_ = 0;
    EHold hold_ = EHold::kNone;
    int32_t startOffset_ = 0;
    CSoundSW* parent_ = nullptr;
    // Children (a parent's); the busy and idle lists have their own lock.
    std::vector<CSoundSW*> children_;
    std::vector<CSoundSW*> busy_;
    std::vector<CSoundSW*> idle_;
    // Guards busy_ and idle_; taken after any sound lock (a child's Stop
    // takes its parent's), only the snapshot flag after it.
    oxa::threads::spin_lock poolLock_;
    uint8_t isDop_ = 0;
    int32_t speakerMap_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int16_t readFailures_ = 0;
    int16_t readFailureLimit_ = 128;
    uint32_t formatOpenFlags_ = 0;
    int32_t bufferMs_ = 0;
    ovix::IFile* file_ = nullptr;  // a caller's file, one reference (children)
    // The stream reads a file whose bytes come over the network.
    bool remoteFile_ = false;
    // Buffers.
    std::vector<SAudioBuffer*> buffers_;
    SBufferList free_;
    SBufferList ready_;
    SAudioBuffer* current_ = nullptr;
    uint32_t readOffset_ = 0;
    SAudioBuffer* fillingBuffer_ = nullptr;
    int32_t filling_ = 0;
    // The stream a running fill reads (one reference) and its outcome,
    // handed from FillBuffer to FinishFill through the sound lock.
    IStreamFormat* fillStream_ = nullptr;
    bool fillOk_ = false;
    bool fillEnd_ = false;
    uint32_t framesPerRead_ = 0;
    uint8_t endMark_ = 0;
    bool inMemory_ = false;  // the in-memory block source is selected
    SMemoryReader reader_;
    // A whole load held in 16-bit samples hands each chunk's floats out of
    // this block (one chunk's worth, made at the load, so the render thread
    // allocates nothing); null for a load held as it was decoded.
    std::unique_ptr<uint8_t, oxa::memory::aligned_deleter> unpacked_;
    SMemData* memData_ = nullptr;  // one reference while the copy is in use
    // Delivery. A sound on several buses renders on each as it would on that
    // bus alone: every output has its own resampler and filter state and its
    // own place in the sound's blocks. The blocks are taken from the sound
    // whole, as one output reaches the newest, and kept until every output
    // has rendered them (the few blocks the buses drift apart). The first
    // output uses the sound's own resampler and filters; with one output
    // there are no states and the sound's blocks are rendered in place.
    struct SOutputState {
        const void* bus = nullptr;
        IResampler* resampler = nullptr;       // own (outputs after the first)
        SourceFilterArray filters;             // own copies of the sound's filters
        uint64_t block = 0;                    // number of its current kept block
        uint32_t offset = 0;                   // frames of that block rendered
        int64_t tailInputEnd = 0;              // source frames to be heard when the tail began
        uint64_t firstTailBlock = UINT64_MAX;  // number of the first kept block of silence
        bool done = false;                     // its resampler has given out the sound's end
        ~SOutputState();
    };
    std::vector<std::unique_ptr<SOutputState>> outputStates_;
    struct SKeptBlock {
        std::vector<uint8_t> bytes;
        bool tail = false;  // silence after the end, for the resamplers
    };
    // A ring of kept blocks: slots and their buffers are reused, so that a
    // steady state allocates nothing.
    std::vector<SKeptBlock> keptRing_;
    size_t keptHead_ = 0;  // slot of the oldest kept block
    size_t keptCount_ = 0;
    uint64_t firstKeptBlock_ = 0;  // number of the oldest kept block
    size_t keptLargest_ = 0;       // bytes of the largest block kept so far
    SKeptBlock& Kept(uint64_t number) {
        return keptRing_[(keptHead_ + static_cast<size_t>(number - firstKeptBlock_)) %
                         keptRing_.size()];
    }
    const SKeptBlock& Kept(uint64_t number) const {
        return keptRing_[(keptHead_ + static_cast<size_t>(number - firstKeptBlock_)) %
                         keptRing_.size()];
    }
    // A slot for a new newest block of `bytes`; null without memory.
    SKeptBlock* KeepNewBlock(size_t bytes);
    SOutputState* fetchOutput_ = nullptr;  // the output of the last FetchBlock
    bool fromKept_ = false;                // that fetch was served from a kept block
    SOutputState* OutputStateFor(const void* bus);
    // Drops the kept blocks and resets the outputs' resamplers (a seek, a
    // detach); with `drop` the states go too.
    void ResetOutputStates(bool drop);
    // Some output has kept frames it has not rendered yet.
    bool OutputsBehind() const;
    void RestartOutputTails();
    // Frames of kept blocks the output has not rendered yet.
    uint64_t KeptFramesAhead(const SOutputState& output) const;
    uint32_t FetchSoundBlock(const void** block);
    bool ResamplerBehind(IResampler* resampler, int64_t end) const;
    IResampler* OutputResampler(size_t index) const;
    void AdvanceSound(uint32_t frames);

public:
    // The sound's filters as the output towards `bus` runs them.
    SourceFilterArray* OutputSourceFilters(const void* bus);

private:
    const uint8_t* block_ = nullptr;
    uint32_t blockLeft_ = 0;
    uint32_t blockExtra_ = 0;  // frames of the current block after a range end
    // Set while the render thread runs the hooks: nothing decodes in place then.
    bool renderThread_ = false;
    struct RenderScope {
        explicit RenderScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
        ~RenderScope() { flag_ = saved_; }
        bool& flag_;
        bool saved_;
    };
    // A seek that could not wait for a running fill: applied by the next
    // reader under the stream lock.
    int64_t deferredSeek_ = 0;
    bool hasDeferredSeek_ = false;
    void ApplyDeferredSeek();
    uint32_t flags2_ = 0;  // bit 1: SetPlayRange is running
    // Positional state (created by InitPositional) and the master mix the
    // render pass last reached the sound from (compared, never dereferenced
    // unless one of the outputs still leads to it).
    std::unique_ptr<SPositionalState> posState_;
    IPanningMaster* renderMaster_ = nullptr;
    // The private effect sub-mix (one reference) while a chain is set; one
    // made ahead by SetEffectChain for SetSoundEffectChain to take; dropped
    // ones waiting to be released without the sound lock.
    // The resampler's flush at the end of the data: silence handed out once
    // after the last block while the rate is converted (made at Play, so
    // the render thread allocates nothing).
    bool resampling_ = false;
    bool tailFed_ = false;
    bool inTail_ = false;
    int64_t tailInputEnd_ = 0;  // source frames fed when the tail began
    uint32_t tailFrames_ = 0;
    std::vector<uint8_t> tailSilence_;
    void PrepareTail();
    ISubMix* effectSubMix_ = nullptr;
    ISubMix* preparedSubMix_ = nullptr;
    std::vector<ISubMix*> retiredSubMixes_;
    SAudioFormat EffectBusFormat(const SEffectChain* chain);
    void RetireEffectSubMix();
    void ReleaseRetiredSubMixes();
};

// The builtins entries of the sounds.
uint32_t CreateSound(const ovix::SIdRecord* id, void** out);
ISystemVoice* SoundSystemVoice(ISound* sound);

}  // namespace ovix::OVIX_SFX_NS
