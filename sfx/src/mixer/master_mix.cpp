/*
 * Mixes the input voices of one master bus and hands the result to an output driver, or to a
 * caller that renders block by block without one. Open settles format, block rate, driver and bus;
 * after Start the driver's data callback reaches Render, which runs one pass over the inputs per
 * bus block and converts the bus to the output format. A recursive mutex covers rendering and most
 * settings, while spin locks cover the run and mute flags and the group mask. Driverless mixes use
 * BeginRender, RenderInputs and EndRender, in that order.
 */
#include "mixer/master_mix.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/cfactory.h"
#include "core/services.h"
#include "core/system_impl.h"
#include "dsd/dsd_transport.h"
#include "oxalib/file.h"
#include "sfx/factory.h"
#include "sfx/result.h"
#include "sfx/system.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using SpinGuard = std::lock_guard<oxa::threads::spin_lock>;
using MixGuard = std::lock_guard<oxa::threads::recursive_mutex>;

// The block rate for blocks of a whole number of frames at `rate`: the
// requested one clamped to 1,000 ... 16,000,000 and lowered until it divides
// rate x 1000. With PCM-to-DSD output it is lowered further until a block of
// the driver (at `rate`, the DoP frame rate) holds a multiple of 8 frames:
// the bus runs at half that rate with blocks of a multiple of 4 frames, and
// each bus frame becomes two DoP frames, so the converter's output of one
// bus block then fills exactly one driver block. (A driver that imposes a
// period of its own gets its frames through the master mix's carry-over.)
uint64_t ChooseBlockRate(uint64_t requested, uint32_t rate, bool dsd) {
    // Block rates count blocks per 1000 seconds, so scaled / n is the number of frames in a block.
    const uint64_t scaled = static_cast<uint64_t>(rate) * 1000;
    // The search ends at 1000 at the latest, which divides rate x 1000 for any rate. At 48000 a
    // request of 44000 falls to 40000, which is 1200 frames a block.
    uint64_t n = std::clamp<uint64_t>(requested, 1000, 16000000);
    while (scaled % n != 0) --n;
    // At a DoP rate of 176400 a request of 100000 means 1764 frames, no multiple of 8, so it falls
    // to 98000 and 1800 frames. At 1000 the search stops even if the multiple of 8 is not met.
    if (dsd) {
        while (n > 1000 && (scaled % n != 0 || (scaled / n) % 8 != 0)) --n;
    }
    return n;
}

}  // namespace

// The driver's data callback: renders through the master mix.
class CMasterMixCallback final : public IRWCallback, public oxa::memory::class_linker {
public:
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;
    explicit CMasterMixCallback(CMasterMix* mix) : mix_(mix) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* buffer, uint32_t bytes) override { return mix_->Render(buffer, bytes); }
    bool CanRetry() override { return mix_->Bus().OutputHeld(); }
    void EndOfBurst() override { mix_->EndOfBurst(); }
    // This side only feeds the driver: no data is accepted from it, and a position change is
    // acknowledged without effect.
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return true; }

private:
    CMasterMix* mix_;  // not counted: the master mix outlives its driver
};

// The body of "sfx:master-%d": pumps a driver without a thread of its own.
class CMasterMix::ThreadWorker final : public oxa::threads::thread_func {
public:
    ThreadWorker(CMasterMix* mix, IDriver* driver, uint32_t interval)
        : mix_(mix), driver_(driver), interval_(interval) {}
    void on_start() override {
        // Raise towards the top of the thread's policy (level 10 of 12).
        if (oxa::threads::thread* self = owner()) self->set_priority(10, 0);
    }
    uint32_t run() override {
        // The wait comes before each poll, and interval_ is the latency the mix was opened with. A
        // stop request or the first poll that does not return kOk ends the loop, with exit code 0
        // in both cases.
        while (sleep_unless_stopped(interval_)) {
            if (driver_ != nullptr && driver_->Poll() != result::kOk) break;
        }
        (void)mix_;
        return 0;
    }

private:
    CMasterMix* mix_;
    IDriver* driver_;
    uint32_t interval_;
};

CMasterMix::CMasterMix() : driverInfo_(MakeEmptyDriverInfo()) {
    number_ = NextMasterMixNumber();
    target_.ownerVoice = static_cast<IMasterMix*>(this);
    target_.ownerMaster = this;
    stats_.master = this;
    // A constructor cannot return an error, so a failed allocation leaves this empty and Open
    // reports kNoMemory.
    syncLock_.reset(new (std::nothrow) ovix::common::ISyncLockT<oxa::threads::recursive_mutex>());
}

CMasterMix::~CMasterMix() {
    // The thread goes before its body (the members' order).
    thread_.Stop();
    // system_ is set early in Open, so this also runs for a mix whose Open failed before it was
    // added to the system.
    if (system_ != nullptr) system_->RemoveMasterMix(this);
    // The driver's callback and event handler point into this object, so the driver goes while the
    // bus and the locks still exist.
    if (driver_ != nullptr) driver_->Destroy();
    if (userData_ != nullptr) userData_->Destroy();
}

// Takes the flag lock alone, so a caller does not wait for a block being rendered under the mix
// lock.
bool CMasterMix::IsStarted() {
    SpinGuard g(flagLock_);
    return started_ != 0;
}

bool CMasterMix::MutedFlag() {
    SpinGuard g(flagLock_);
    return muted_ != 0;
}

bool MasterMixIsStarted(CMasterMix* master) { return master->IsStarted(); }

namespace {
// The positional update finds a master mix's panning table through this
// lookup (installed once, before any master mix exists).
const bool g_panTableLookupInstalled = [] {
    SetMasterPanTableLookup([](CMasterMix* m) -> const SPanTable* { return m->PanTable(); });
    return true;
}();
}  // namespace

// Through the installed lookup, not PanTable() itself: whoever installs one
// answers for every master mix.
const SPanTable* CMasterMix::PositionalPanTable() { return MasterMixPanTable(this); }

bool MasterMixIsMuted(CMasterMix* master) { return master->MutedFlag(); }

// Takes ownership of the object: the previous one is destroyed on replacement and the last one by
// the destructor. Setting the same pointer again changes nothing, since destroying it first would
// leave a dangling pointer behind.
void CMasterMix::SetUserData(ovix::IDestroyable* data) {
    MixGuard g(*this);
    if (data == userData_) return;
    if (userData_ != nullptr) userData_->Destroy();
    userData_ = data;
}

// What is returned is the bus format as Open settled it. With DSD output its sample rate is the
// bus rate, not the rate the driver runs at.
uint32_t CMasterMix::GetFormat(SAudioFormat* out) {
    if (out == nullptr) return result::kBadArgument;
    *out = format_;
    return result::kOk;
}

void CMasterMix::SetVolume(float gain) {
    MixGuard g(*this);
    // The upper limit is applied last, so it wins if the range is given the wrong way round.
    double v = std::min(std::max(static_cast<double>(gain), volumeMin_), volumeMax_);
    // Rounding to float here means GetVolume returns exactly the value in force.
    volume_ = static_cast<double>(static_cast<float>(v));
}

float CMasterMix::GetVolume() {
    MixGuard g(*this);
    return static_cast<float>(volume_);
}

// The current volume is not clamped again; a new range acts from the next SetVolume on.
void CMasterMix::SetVolumeRange(float minimum, float maximum) {
    MixGuard g(*this);
    volumeMin_ = minimum;
    volumeMax_ = maximum;
}

void CMasterMix::GetVolumeRange(float* minimum, float* maximum) {
    MixGuard g(*this);
    if (minimum) *minimum = static_cast<float>(volumeMin_);
    if (maximum) *maximum = static_cast<float>(volumeMax_);
}

void CMasterMix::SetMute(bool mute) {
    MixGuard g(*this);
    // Where both locks are needed the mix lock is taken first and the flag lock inside it. Keep
    // that order, as the reverse could deadlock against IsMuted or GetState.
    SpinGuard f(flagLock_);
    muted_ = mute ? 1 : 0;
}

bool CMasterMix::IsMuted() {
    MixGuard g(*this);
    return MutedFlag();
}

// On success the caller's references to the output file and the tags are consumed; on failure they
// stay with the caller. Every error path therefore has to return without calling
// releaseCallerObjects.
uint32_t CMasterMix::Open(const SMasterMixArgs* args, uint32_t size) {
    if (args == nullptr) return result::kBadArgument;
    if (LibraryFactory() == nullptr) return result::kNotPrepared;
    if (size != sizeof(SMasterMixArgs) || !std::isfinite(args->speedOfSound))
        return result::kBadArgument;
    MixGuard lock(*this);
    auto releaseCallerObjects = [args] {
        if (args->outputFile != nullptr) args->outputFile->Release();
        if (args->tags != nullptr) args->tags->Release();
    };
    // A second Open on a working mix changes nothing and succeeds, yet still consumes the caller's
    // references, so the ownership rule is the same for both kinds of success.
    if (opened_ && system_ != nullptr && (Driverless() || driver_ != nullptr)) {
        releaseCallerObjects();
        return result::kOk;
    }
    if (!syncLock_) return result::kNoMemory;
    if (args->system == nullptr) return result::kBadArgument;

    system_ = static_cast<CSystem*>(args->system);
    openFlags_ = args->openFlags;
    latency_ = args->latency;
    uint32_t dsd = DsdRateFromFlags(openFlags_);
    const bool floatDefault = system_->SampleSelector() == 2;

    SAudioFormat fmt;
    uint32_t order[8] = {};
    bool haveOrder = false;
    uint64_t blockRate = 0;
    uint8_t effectFlag = 0;
    bool monoFold = false;
    // A failure after the driver has opened closes the driver again, before
    // the caller gets its objects back: a driver left open would finish its
    // output later through objects the caller has released.
    auto closeDriver = [this](uint32_t code) {
        if (driver_ != nullptr) driver_->Destroy();
        driver_ = nullptr;
        return code;
    };
    // Runs at most twice: a first attempt with DSD output that the driver cannot carry clears dsd,
    // and without dsd each path leaves the loop. The format is rebuilt from args on each pass
    // because the DSD attempt overwrites kind, bits and rate.
    for (;;) {
        fmt = args->format;
        fmt.channels = std::min<uint32_t>(args->format.channels, 8);
        fmt.sampleRate = args->format.sampleRate ? args->format.sampleRate : 44100;
        if (fmt.sampleKind == kSampleKindUnknown)
            fmt.sampleKind = floatDefault ? kSampleKindFloat : kSampleKindSigned;
        if (fmt.bitsPerSample == 0) fmt.bitsPerSample = floatDefault ? 32 : 16;
        // DoP packs 16 DSD bits and an 8-bit marker into a 24-bit sample, here held in 32 bits. A
        // DSD rate of 2822400 therefore needs 176400 frames a second.
        if (dsd != 0) {
            fmt.sampleKind = kSampleKindSigned;
            fmt.bitsPerSample = 32;
            fmt.validBits = 24;
            fmt.sampleRate = dsd / 16;
        }
        NormalizeAudioFormat(&fmt, nullptr);
        if (fmt.bitsPerSample > 64) return result::kBadArgument;

        haveOrder = false;
        if (args->channelOrder != nullptr) {
            // Entries must lie below the channel count after the cap of 8. This loop does not
            // reject duplicates.
            for (uint32_t c = 0; c < fmt.channels; ++c) {
                if (args->channelOrder[c] >= fmt.channels) return result::kBadArgument;
                order[c] = args->channelOrder[c];
            }
            haveOrder = true;
        }

        blockRate = ChooseBlockRate(args->blockRate, fmt.sampleRate, dsd != 0);

        if (!Driverless()) {
            const char* key = args->driverKey;
            // The default driver stands in for a missing key only with selector 0; with other
            // selectors a missing key creates no driver.
            if (key == nullptr && system_->SampleSelector() == 0) key = "DRV<default>";
            if (key != nullptr) {
                CFactory* factory = LibraryFactory();
                IDriverFactory* df = factory ? factory->FindDriver(key, kDriverOutput) : nullptr;
                IDriver* d = df ? df->Create() : nullptr;
                if (d != nullptr) {
                    // A driver left from an earlier failed Open is replaced only once its
                    // successor exists.
                    if (driver_ != nullptr) driver_->Destroy();
                    driver_ = d;
                }
            }
        }
        // Reached on purpose by driverless mixes. A mix that wanted a driver and got none also
        // leaves here and is turned down near the end of Open.
        if (driver_ == nullptr) {
            effectFlag = 0;
            break;
        }

        SDriverOpenParams p = MakeEmptyDriverOpenParams();
        p.deviceIndex = args->deviceIndex;
        p.deviceName = args->deviceName;
        p.flags = args->renderMode;
        p.format = fmt;
        // Copies the caller's block over the run of fields that begins at bitRateMode, so the
        // order and sizes of those fields must match the layout of driverBlock.
        std::memcpy(&p.bitRateMode, args->driverBlock, sizeof args->driverBlock);
        // Rounded up to a multiple of 4 frames: 44100 with a block rate of 100000 gives 441, which
        // becomes 444.
        p.framesPerBlock = static_cast<uint32_t>(
            ((static_cast<uint64_t>(fmt.sampleRate) * 1000 / blockRate) + 3) & ~uint64_t{3});
        p.latencyMs = args->latency;
        auto* callback = new (std::nothrow) CMasterMixCallback(this);
        if (callback == nullptr) return result::kNoMemory;
        p.callback = callback;
        if (args->outputFile != nullptr) {
            // The driver gets a reference of its own, and below a clone of the tags, so the
            // caller's own references can be released when Open succeeds. If the driver fails to
            // open, both are given back here along with the callback.
            args->outputFile->AddRef();
            p.output = args->outputFile;
        }
        p.options = args->tags != nullptr ? args->tags->Clone() : nullptr;
        p.notify = &CMasterMix::DriverEvent;
        p.notifyContext = this;
        const uint32_t code = driver_->Open(&p, sizeof p);
        if (code != result::kOk) {
            callback->Destroy();
            if (p.options != nullptr) p.options->Release();
            if (args->outputFile != nullptr) args->outputFile->Release();
            if (dsd == 0) return code;
        } else {
            driverInfo_ = MakeEmptyDriverInfo();
            driver_->GetInfo(&driverInfo_, sizeof driverInfo_);
            effectFlag = (driverInfo_.flags & 0x6) != 0 ? 1 : 0;
            // The caller's channel order was checked against the requested channels, so it is
            // dropped when the driver settled on another count. A mono request on such a driver
            // also turns on the bus's mono fold.
            if (args->format.channels != driverInfo_.format.channels) {
                haveOrder = false;
                if (args->format.channels == 1) monoFold = true;
            }
            NormalizeAudioFormat(&fmt, &driverInfo_.format);
            if (dsd == 0) break;
            // The carrier must run at this DSD rate's DoP rate (16 DSD bits
            // per frame): another transport rate would play it at another speed.
            if (IsDsdTransportFormat(driverInfo_.format) &&
                driverInfo_.format.sampleRate == dsd / 16) {
                // Up to here fmt carried the DoP frame rate for the driver; from now on it
                // describes the PCM bus that feeds the converter.
                fmt.sampleRate = BusRateForDsdRate(dsd);
                break;
            }
        }
        // PCM-to-DSD the driver cannot carry: once more as plain PCM.
        driver_->Destroy();
        driver_ = nullptr;
        // The flags are cleared in the member itself, so GetStatus shows that the mix runs as
        // plain PCM.
        openFlags_ &= ~(kMasterDsdMask | kMasterDsdPerChannel);
        dsd = 0;
    }

    if (driver_ != nullptr) {
        // A mask must name one speaker per channel. Two channels with a six-speaker mask, for
        // instance, get the default mask for two.
        if (static_cast<uint32_t>(std::popcount(fmt.channelMask)) != fmt.channels)
            fmt.channelMask = DefaultChannelMask(fmt.channels);
        renderMode_ = args->renderMode;
        // A period reported by the driver overrides the block rate chosen above.
        if (driverInfo_.periodsPer1000s != 0) blockRate = driverInfo_.periodsPer1000s;
    }
    format_ = fmt;
    const uint32_t code =
        target_.bus.Open(&format_, blockRate, effectFlag, haveOrder ? order : nullptr, dsd,
                         openFlags_ & kMasterDsdPerChannel);
    if (code != result::kOk) return closeDriver(code);
    format_ = target_.bus.format;
    target_.bus.SetMonoFold(monoFold);
    // With 441 frames of 16-bit stereo this is 441 x 2 x 16 / 8 = 1764 bytes. Render and EndRender
    // count in this unit, and Render produces nothing while it is 0.
    blockBytes_ =
        static_cast<uint32_t>(target_.bus.frames) * format_.channels * format_.bitsPerSample / 8u;
    // Having this buffer is also what sends Render down the DoP path. A bus block of 900 frames at
    // 88200 for a driver at 176400 needs 1800 frames, and 1801 are reserved.
    if (driver_ != nullptr && target_.bus.PcmToDsd() != nullptr && format_.sampleRate != 0) {
        // Room for the DoP frames of one bus block (the driver's rate over the
        // bus rate per bus frame, rounded up) and one frame to spare.
        const uint64_t busFrames = static_cast<uint64_t>(target_.bus.frames);
        const uint32_t busRate = format_.sampleRate;
        const uint64_t frames =
            (busFrames * driverInfo_.format.sampleRate + busRate - 1) / busRate + 1;
        const uint64_t bytes = frames * format_.blockAlign;
        // The capacity is kept in 32 bits, so a larger size is refused rather than cut off.
        if (bytes == 0 || bytes > 0xFFFFFFFFu) return closeDriver(result::kNoMemory);
        dopCarry_.reset(new (std::nothrow) uint8_t[bytes]);
        if (!dopCarry_) return closeDriver(result::kNoMemory);
        dopCarryCapacity_ = static_cast<uint32_t>(bytes);
        dopCarryOffset_ = 0;
        dopCarryHeld_ = 0;
    }

    // The table is allocated and initialised once and kept if Open is tried again; its contents
    // are built anew for the final channel mask. A missing speaker layout is no error, the build
    // then gets null.
    if ((openFlags_ & kMasterNoPanner) == 0 && (system_->Flags() & kSystemNoSoundUpdater) == 0) {
        if (!panner_) {
            panner_.reset(
                static_cast<SPanTable*>(oxa::memory::aligned_allocate(sizeof(SPanTable), 16)));
            if (!panner_) return closeDriver(result::kNoMemory);
            InitPanTable(panner_.get());
        }
        const SSpeakerLayout* layout = nullptr;
        if (system_->GetSpeakerLayout(format_.channelMask, &layout) != result::kOk)
            layout = nullptr;
        const uint32_t pc =
            BuildPanTable(panner_.get(), format_.channelMask, layout, args->speedOfSound);
        if (pc != 0) return closeDriver(pc);
    }
    if (!Driverless() && driver_ == nullptr) return result::kNotSupported;

    // The system learns of the mix only after every step that can fail, so a failed Open leaves no
    // entry to undo.
    id_ = MakeObjectId(kTagMasterMix, NextObjectId(kKindMasterMix));
    system_->AddMasterMix(this);
    opened_ = 1;
    releaseCallerObjects();
    return result::kOk;
}

uint32_t CMasterMix::GetStatus(void* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return result::kBadArgument;
    MixGuard g(*this);
    // Driver and driver info are handed out as bare pointers without a reference, so they must not
    // be used beyond the life of the mix.
    const SMasterMixStatus s{openFlags_, static_cast<uint32_t>(target_.bus.frames), driver_,
                             &driverInfo_};
    // A smaller buffer gets the leading part of the structure, and bytes beyond the structure in a
    // larger one stay untouched.
    std::memcpy(buffer, &s, std::min<uint32_t>(size, sizeof s));
    return result::kOk;
}

uint32_t CMasterMix::Start(uint32_t options) {
    if (Driverless() || IsStarted()) return result::kOk;
    if (!opened_ || system_ == nullptr || driver_ == nullptr) return result::kNotPrepared;
    {
        // Waiting input changes are applied before the driver runs, so the first block already
        // works on the current inputs.
        MixGuard g(target_.inputsLock);
        target_.ApplyPendingChanges(0);
    }
    {
        SpinGuard f(flagLock_);
        // Set before the driver starts, because a failure event may arrive during the start and
        // clear active_ again. Setting the flags afterwards would wipe out that report.
        active_ = 1;
        failed_ = 0;
    }
    const uint32_t code = driver_->Start(((renderMode_ | options) & kRenderStartOption) ? 16 : 0);
    if (code != result::kOk) {
        SpinGuard f(flagLock_);
        active_ = 0;
        return code;
    }
    // Two modes need polling from outside the driver: one gets a thread that polls at the latency
    // interval, the other leaves it to the caller through Process, which refuses to work without
    // the flag set here.
    if ((renderMode_ & 6) == kRenderDriverPumped) {
        StartThread();
    } else if (renderMode_ & kRenderCallerPumps) {
        openFlags_ |= kMasterManualPump;
    }
    SpinGuard f(flagLock_);
    started_ = 1;
    // The first pass after a start follows no pass of the one before: a
    // sub-mix's gain is no move from the block that ended the last play.
    ++blockCounter_;
    return result::kOk;
}

uint32_t CMasterMix::StartThread() {
    if (thread_.Running()) return result::kOk;
    // The worker is a member because the thread runs its code until joined; it is freed here only
    // if the thread never started.
    worker_.reset(new (std::nothrow) ThreadWorker(this, driver_, latency_));
    if (!worker_) return result::kNoMemory;
    char name[32];
    std::snprintf(name, sizeof name, "sfx:master-%d", static_cast<int>(number_));
    const uint32_t code = thread_.Start(name, *worker_);
    if (code != result::kOk) worker_.reset();
    return code;
}

uint32_t CMasterMix::Stop() {
    if (Driverless()) return result::kNotSupported;
    if (!IsStarted()) return result::kOk;
    if (!opened_ || system_ == nullptr || driver_ == nullptr) return result::kNotPrepared;
    // A thread that could not be joined (a stop from the thread itself) still
    // runs its body, which therefore stays until a later stop.
    if (thread_.Stop()) worker_.reset();
    // If the driver refuses, started_ stays set and a later Stop tries again.
    const uint32_t code = driver_->Stop();
    if (code != result::kOk) return code;
    {
        MixGuard g(target_.inputsLock);
        target_.ApplyPendingChanges(0);
    }
    SpinGuard f(flagLock_);
    active_ = 0;
    started_ = 0;
    return result::kOk;
}

uint32_t CMasterMix::GetState() {
    MixGuard g(*this);
    uint32_t state;
    bool muted;
    {
        SpinGuard f(flagLock_);
        // After an output failure started_ is still set but active_ is not, so the state reads 4
        // plus the failure bit until the next Start that gets past its checks.
        state = started_ && active_ ? 2 : 4;
        if (failed_ != 0) state |= kMasterStateOutputFailed;
        muted = muted_ != 0;
    }
    if (muted || target_.bus.OutputHeld()) state |= 0x20;
    return state;
}

// Like the setters below, this holds the lock that Render keeps for a whole request, so a change
// lands between two requests and not inside one.
uint32_t CMasterMix::SetCrossfeed(const SCrossfeedParams* params) {
    MixGuard g(*this);
    SetupCrossfeed(&target_.bus, params);
    return result::kOk;
}

uint32_t CMasterMix::SetSurround(const SSurroundParams* params) {
    MixGuard g(*this);
    return SetupSurround(&target_.bus, params);
}

uint32_t CMasterMix::SetEqualizer(const void* params, float gain) {
    MixGuard g(*this);
    return target_.bus.SetEqualizer(params, gain);
}

uint32_t CMasterMix::SetDither(uint32_t kind) {
    MixGuard g(*this);
    return target_.bus.SetDither(kind);
}

void CMasterMix::SetDcOffset(float value) {
    MixGuard g(*this);
    target_.bus.SetDcOffset(value);
}

void CMasterMix::SetPhaseInvert(uint32_t mask) {
    MixGuard g(*this);
    target_.bus.SetPhaseInvert(mask);
}

void CMasterMix::SetReverseStereo(uint32_t flags) {
    MixGuard g(*this);
    target_.bus.SetReverseStereo(flags);
}

void CMasterMix::SetSilenceDetection(const SSilenceDetectionParams* params) {
    MixGuard g(*this);
    target_.bus.SetSilenceDetection(params);
}

void CMasterMix::SetOutputListener(IOutputListener* listener) {
    MixGuard g(*this);
    target_.bus.SetOutputListener(listener);
}

uint32_t CMasterMix::GetInputs(IVoice** inputs, uint32_t* count) {
    if (inputs == nullptr || count == nullptr) return result::kBadArgument;
    MixGuard g(*this);
    return target_.GetInputs(inputs, count);
}

int32_t CMasterMix::Lock() {
    lock();
    return ++lockDepth_;
}

// The depth counts calls of Lock() alone, so a surplus Unlock() returns 0 and leaves the mutex as
// it is.
int32_t CMasterMix::Unlock() {
    if (lockDepth_ == 0) return 0;
    const int32_t depth = --lockDepth_;
    unlock();
    return depth;
}

uint32_t CMasterMix::Process() {
    if (Driverless()) return result::kNotSupported;
    if ((openFlags_ & kMasterManualPump) == 0) return result::kAlreadyRegistered;
    // If the poll calls back into Render on this thread, the recursive mutex lets it through.
    MixGuard g(*this);
    if (!IsStarted()) return result::kNotStarted;
    if (driver_ == nullptr) return result::kOk;
    return driver_->Poll();
}

void CMasterMix::SetGroupMask(uint64_t mask) {
    // A lock of its own lets the mask change while a block is being rendered; RenderPass reads it
    // once per block.
    SpinGuard g(groupLock_);
    groupMask_ = mask;
}

uint64_t CMasterMix::GetGroupMask() {
    SpinGuard g(groupLock_);
    return groupMask_;
}

uint64_t CMasterMix::ReadGroupMask() { return GetGroupMask(); }

// A missing listener counts as gain 1. Render asks for this once per converted block, so a new
// listener gain is heard from the next block on.
double CMasterMix::OutputGain() {
    double listener = 1.0;
    if (system_ != nullptr && system_->GetListener() != nullptr)
        listener = static_cast<double>(system_->GetListener()->GetGain());
    return static_cast<double>(static_cast<float>(listener * volume_));
}

uint32_t CMasterMix::RenderPass() {
    ++blockCounter_;
    // Frames are counted before rendering, so the count advances through silent blocks too.
    renderedFrames_.fetch_add(static_cast<uint64_t>(target_.bus.frames), std::memory_order_release);
    // The mix's number in the upper half keeps passes of different mixes apart: mix 3 at block 5
    // gives 0x0000000300000005.
    const uint64_t pass = (static_cast<uint64_t>(number_) << 32) | blockCounter_;
    return target_.RenderBus(&stats_, nullptr, nullptr, pass, ReadGroupMask());
}

uint32_t CMasterMix::Render(void* buffer, uint32_t bytes) {
    MixGuard g(*this);
    const uint32_t blockBytes = blockBytes_;
    if (blockBytes == 0) return 0;
    if (buffer == nullptr || (driverInfo_.flags & 0x8) != 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (dopCarry_) return RenderDop(out, bytes);
    // Only whole blocks are filled: 10000 bytes with blocks of 1764 give 5 blocks and 8820 bytes,
    // and the return value tells the driver so.
    const uint32_t blocks = bytes / blockBytes;
    uint32_t produced = 0;
    for (uint32_t i = 0; i < blocks; ++i) {
        if (RenderPass() != 0) {
            // The conversion may deliver less than a block, so the next one is placed right behind
            // what was really written.
            produced += target_.bus.RenderOutput(out + produced, blockBytes, format_, OutputGain());
        } else {
            std::memset(out + produced, 0, blockBytes);
            produced += blockBytes;
        }
    }
    return produced;
}

void CMasterMix::EndOfBurst() {
    MixGuard g(*this);
    target_.bus.EndOfBurst();
}

uint32_t CMasterMix::RenderDop(uint8_t* out, uint32_t bytes) {
    // A bus block becomes more DoP frames than it has bus frames (two at the
    // usual bus rate), and the driver's request need not match them: frames
    // come from the carry-over first, then from as many new blocks as the
    // request needs, and what the last block leaves over is carried.
    const uint32_t frameBytes = format_.blockAlign;
    if (frameBytes == 0) return 0;
    // Cutting the request to whole frames keeps the carry-over from being split inside a frame.
    const uint32_t wanted = bytes - bytes % frameBytes;
    uint32_t produced = 0;
    // Bus frames converted without a DoP frame coming out in this request.
    uint64_t unanswered = 0;
    while (produced < wanted) {
        if (dopCarryHeld_ == 0) {
            if (RenderPass() == 0) {
                // Nothing plays: the rest of the request is silence.
                std::memset(out + produced, 0, wanted - produced);
                return wanted;
            }
            // The buffer is refilled only when empty, so writing from its start cannot overwrite
            // frames still waiting.
            dopCarryOffset_ = 0;
            dopCarryHeld_ =
                target_.bus.RenderOutput(dopCarry_.get(), dopCarryCapacity_, format_, OutputGain());
            if (dopCarryHeld_ == 0) {
                // Held silent: the request ends short.
                if (target_.bus.OutputHeld()) break;
                // The converter's resampler is still filling at the start:
                // convert on, but never more than a second of blocks that
                // give nothing.
                unanswered += static_cast<uint64_t>(target_.bus.frames);
                if (unanswered > format_.sampleRate) break;
                continue;
            }
            unanswered = 0;
        }
        // With 1800 DoP frames per block, a request for 1000 leaves 800 behind. The next one takes
        // those 800, renders a block, takes 200 of it and leaves 1600.
        const uint32_t n = std::min(dopCarryHeld_, wanted - produced);
        std::memcpy(out + produced, dopCarry_.get() + dopCarryOffset_, n);
        produced += n;
        dopCarryOffset_ += n;
        dopCarryHeld_ -= n;
    }
    return produced;
}

// On success the lock stays held until EndRender, so the whole sequence must run on one thread. On
// failure it is already released, and EndRender must not follow.
uint32_t CMasterMix::BeginRender() {
    lock();
    if (!Driverless()) {
        unlock();
        return result::kAlreadyRegistered;
    }
    ++blockCounter_;
    renderedFrames_.fetch_add(static_cast<uint64_t>(target_.bus.frames), std::memory_order_release);
    // A pass number other than 0 marks the sequence as open for RenderInputs.
    manualPass_ = (static_cast<uint64_t>(number_) << 32) | blockCounter_;
    manualRendered_ = 0;
    return result::kOk;
}

uint32_t CMasterMix::RenderInputs() {
    MixGuard g(*this);
    if (manualPass_ == 0) return result::kNotStarted;
    // Repeated calls belong to the same pass and their results add up; EndRender writes silence if
    // the sum is not positive.
    manualRendered_ += static_cast<int32_t>(
        target_.RenderBus(&stats_, nullptr, nullptr, manualPass_, ReadGroupMask()));
    return result::kOk;
}

uint32_t CMasterMix::EndRender(void* buffer, uint32_t* length) {
    uint32_t code = result::kOk;
    if (buffer == nullptr || length == nullptr || *length == 0) {
        code = length != nullptr && *length == 0 && buffer != nullptr ? result::kBadBufferSize
                                                                      : result::kBadArgument;
    } else if (blockBytes_ == 0 || *length / blockBytes_ != 1) {
        // The buffer must be exactly one block. With 1764 bytes a block, 1000 and 3528 end here,
        // while 2000 holds one block and a rest and gives kBlockMismatch.
        code = result::kBadBufferSize;
    } else if (*length % blockBytes_ != 0) {
        code = result::kBlockMismatch;
    } else if (manualRendered_ > 0) {
        *length = target_.bus.RenderOutput(buffer, *length, format_, OutputGain());
    } else {
        std::memset(buffer, 0, blockBytes_);
        *length = blockBytes_;
    }
    // Reached on errors as well, so a refused buffer still closes the pass and gives the lock
    // back.
    manualPass_ = 0;
    manualRendered_ = 0;
    unlock();
    return code;
}

uint32_t CMasterMix::AddRef() { return add_ref(); }

uint32_t CMasterMix::Release() {
    if (ref_count() == 1) {
        // If the driver will not stop, the last reference is kept, so the object is not destroyed
        // while callbacks may still arrive.
        if (!Driverless() && Stop() != result::kOk) return static_cast<uint32_t>(ref_count());
        sched_yield();
        // No further pass will pick up input changes, so the inputs are cleared and the change is
        // applied right here. The guard's scope ends before release(), which may destroy the mutex
        // with the object.
        target_.SetInputs(nullptr, 0);
        MixGuard g(target_.inputsLock);
        target_.ApplyPendingChanges(1);
    }
    return release();
}

uint32_t CMasterMix::DriverEvent(void* context, uint32_t event, void* data) {
    auto* mix = static_cast<CMasterMix*>(context);
    if (event == kDriverNotifyOutputFailed && mix != nullptr) {
        // Needs just the flag lock, so the driver can report a failure while another thread
        // renders. started_ is left alone so that Stop still reaches the driver.
        SpinGuard f(mix->flagLock_);
        mix->active_ = 0;
        mix->failed_ = 1;
    }
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

// The new mix is unopened: until Open succeeds, Start on a mix that uses a driver returns
// kNotPrepared.
uint32_t CreateMasterMix(const ovix::SIdRecord*, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    auto* mix = new (std::nothrow) CMasterMix();
    if (mix == nullptr) return result::kNoMemory;
    *out = mix->Interface();
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
