// The capture proxy and its two targets.
#include "drivers/capture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/cfactory.h"
#include "core/services.h"
#include "oxalib/text.h"
#include "sfx/device_info.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

namespace {

using Guard = std::lock_guard<oxa::threads::recursive_mutex>;

constexpr char kDefaultDriverKey[] = "DRV<default>";
constexpr char kDefaultFormatKey[] = "FMT<wav>";
// Bits 6 to 10, 0x7C0 as a mask. OpenMonitor takes them out of the caller's monitorOpenFlags
// before it adds kSoundOpenStream.
constexpr uint32_t kMonitorClearedFlags = 0x1Fu << 6;  // open flags the monitor never gets
constexpr float kChainSpeedOfSound = 343.5f;

// The library hands the object back as an untyped pointer and it is cast straight to T, with no
// check that they match. The class id and T must therefore agree at each call. On failure *out
// stays null.
template <class T>
uint32_t CreateById(uint32_t class_id, T** out) {
    *out = nullptr;
    const ovix::SIdRecord id{class_id, 1, kEngineFamily};
    void* object = nullptr;
    const uint32_t answer = ILibrary::QueryInterface(&id, &object);
    if (answer != result::kOk) return answer;
    // An OK answer without an object becomes kNoMemory, so a caller that sees kOk can use *out
    // without testing it.
    if (object == nullptr) return result::kNoMemory;
    *out = static_cast<T*>(object);
    return result::kOk;
}

// Opens a sound over a memory callback. The sound's stream takes the callback
// over once its own Open succeeded; when the sound's Open fails, the callback
// is destroyed here unless the stream destroyed it already or still holds it.
template <class Callback>
uint32_t OpenSoundOver(ISound* sound, SSoundDesc* desc, Callback* callback) {
    // The callback holds the address of this local flag while Open runs, so a callback that
    // outlives the call must have its watch taken off before the function returns.
    bool destroyed = false;
    callback->Watch(&destroyed);
    desc->memoryData = static_cast<IRWCallback*>(callback);
    const uint32_t answer = sound->Open(desc, sizeof(SSoundDesc));
    if (!destroyed) callback->Watch(nullptr);
    // All three conditions matter: a callback already destroyed must not be destroyed twice, and a
    // sound that reports a stream format still has a stream holding it.
    if (answer != result::kOk && !destroyed && sound->GetStreamFormat() == nullptr)
        callback->Destroy();
    return answer;
}

}  // namespace

// Stands in when a file capture names no target: stereo, 16 bits, 44100 Hz, which makes 2 * 16 / 8
// = 4 bytes a frame.
SStreamFormatTarget DefaultCaptureTarget() {
    SStreamFormatTarget target{};
    MakeAudioFormat(&target.format, 2, 16, 44100);
    target.format.totalFrames = -1;
    NormalizeAudioFormat(&target.format, nullptr);
    return target;
}

// ---------------------------------------------------------------------------------------------
// Per-block path

uint32_t CCaptureCallback::Write(const void* source, uint32_t bytes) {
    // Multiplying before dividing keeps the arithmetic whole: 2 channels of 16 bits give 32 / 8 =
    // 4 bytes. A result of 0 makes ProcessBlock leave the progress alone.
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8u;
    return proxy_->ProcessBlock(source, bytes, frame_bytes);
}

// Runs on the driver's thread and takes no capture lock, because Stop holds that lock while it
// waits for this thread. A block goes through the pre callback, the chain, the post callback, the
// monitor and the file, in that order. The answer is the full byte count even when the file
// refuses the data, so a write failure does not end the capture.
uint32_t CCaptureProxy::ProcessBlock(const void* source, uint32_t bytes, uint32_t frame_bytes) {
    // The pre callback gets the block as the device delivered it; the post callback further down
    // gets what the chain made of it.
    if (pre_callback_ != nullptr) pre_callback_->Write(source, bytes);
    const void* block = source;
    if (chain_mix_ != nullptr && chain_sound_ != nullptr && chain_fifo_ != nullptr) {
        // The captured block must be in the FIFO before RenderBlock is called, since the chain
        // sound plays from it into the mix.
        chain_fifo_->Write(source, bytes);
        // The chain renders one block of its own; the rest of a longer block is silence.
        const uint32_t room = std::max(bytes, chain_block_bytes_);
        // With 4096 bytes captured and a chain block of 3840, room is 4096 and the last 256 bytes
        // are zeroed. A longer chain block sets the room instead, so the render stays inside the
        // buffer. If the reservation fails, the unprocessed block is passed on.
        if (chain_output_.Reserve(room)) {
            // The buffer is reused from block to block, so a render that gave nothing must be
            // cleared or the previous block's sound would be heard again.
            if (chain_block_bytes_ == 0 ||
                chain_mix_->RenderBlock(chain_output_.data, chain_block_bytes_) == 0)
                std::memset(chain_output_.data, 0, chain_block_bytes_);
            if (room > chain_block_bytes_)
                std::memset(chain_output_.data + chain_block_bytes_, 0, room - chain_block_bytes_);
            block = chain_output_.data;
        }
    }
    if (post_callback_ != nullptr) post_callback_->Write(block, bytes);
    // The monitor is given whole frames even when one channel was chosen; its callback was made
    // with the full format and picks the channel itself.
    if (memory_callback_ != nullptr) memory_callback_->Write(block, bytes);
    uint32_t written_frames = 0;
    // Suspending skips the file only: callbacks, monitor and captured-frame count go on. A write
    // failure is latched, and no method here clears it, so the file is not tried again. Relaxed
    // order is enough because neither flag announces other data.
    if (writer_ != nullptr && !write_suspended_.load(std::memory_order_relaxed) &&
        !write_failed_.load(std::memory_order_relaxed)) {
        if (file_channel_ >= 0) {
            // The file holds the chosen channel alone: its samples, as they came.
            const uint32_t s = file_sample_bytes_;
            const uint32_t frame = file_input_frame_bytes_;
            // Whole frames only. For 16-bit stereo, 4096 bytes are 1024 frames of 4 bytes, and one
            // channel of them takes 2048 bytes.
            const uint32_t frames = frame != 0 ? bytes / frame : 0;
            const uint32_t wanted = frames * s;
            uint32_t done = 0;
            if (wanted != 0 && file_channel_output_.Reserve(wanted)) {
                // Points at the chosen channel's sample in the first frame. For channel 1 of
                // 16-bit stereo that is offset 2, and the loop then copies bytes 2-3, 6-7, 10-11
                // and so on, packed together.
                const auto* in = static_cast<const uint8_t*>(block) +
                                 size_t{static_cast<uint32_t>(file_channel_)} * s;
                for (uint32_t i = 0; i < frames; ++i)
                    std::memcpy(file_channel_output_.data + size_t{i} * s, in + size_t{i} * frame,
                                s);
                done = writer_->Write(file_channel_output_.data, wanted);
            }
            // A buffer that could not be reserved also leaves done at 0 and counts as a failed
            // write. A partial write does not set the flag, and an empty block is no failure.
            if (done == 0 && wanted != 0) write_failed_.store(true, std::memory_order_relaxed);
            written_frames = s != 0 ? done / s : 0;
        } else {
            const uint32_t written = writer_->Write(block, bytes);
            if (written == 0 && bytes != 0) write_failed_.store(true, std::memory_order_relaxed);
            written_frames = frame_bytes != 0 ? written / frame_bytes : 0;
        }
    }
    if (frame_bytes != 0) {
        // Both counters change under one lock, so GetProgress never sees one without the other.
        // currentFrame counts frames captured, reserved[0] frames the writer took; they drift
        // apart while writing is suspended or after it failed.
        oxa::threads::unique_lock<oxa::threads::spin_lock> guard(progress_lock_);
        progress_.currentFrame += bytes / frame_bytes;
        progress_.reserved[0] += written_frames;
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Targets

uint32_t CCaptureTargetBase::Release() {
    // The last reference is refused while the proxy is still open, since the proxy goes on using
    // the target. The answer 1 says that one reference remains.
    if (ref_count() == 1 && !proxy_->IsClosed()) return 1;
    return release();
}

CCaptureRawPCM::CCaptureRawPCM(CCaptureProxy* proxy) : CCaptureTargetBase(proxy) {
    format_ = kUnsetAudioFormat;
}

CCaptureFile::CCaptureFile(CCaptureProxy* proxy) : CCaptureTargetBase(proxy) {
    target_ = SStreamFormatTarget{};
    target_.format = kUnsetAudioFormat;
}

// After a successful Open the driver owns the callback and the copied options; after a failed one
// both are given up here. The caller's own driverOptions are not touched: the target's Open
// releases them once everything else has succeeded.
uint32_t CCaptureProxy::OpenDriver(const SCaptureDesc* desc, int64_t device_index,
                                   const SAudioFormat& format) {
    SDriverOpenParams params{};
    params.deviceIndex = device_index;
    params.flags = desc->driverFlags;
    params.format = format;
    // Both targets fit block_rate_ to the sample rate before they call this, so the block size
    // must not be worked out any earlier.
    params.framesPerBlock = FramesPerBlock(format.sampleRate);
    params.latencyMs = desc->bufferingMs;
    auto* callback = new (std::nothrow) CCaptureCallback(this, format);
    if (callback == nullptr) return result::kNoMemory;
    params.callback = callback;
    if (desc->driverOptions != nullptr) {
        auto* copy = new (std::nothrow) CTagCollection();
        if (copy == nullptr) {
            callback->Destroy();
            return result::kNoMemory;
        }
        // The driver gets a collection of its own, so the caller's can be released without regard
        // to how long the driver lives.
        copy->CopyFrom(desc->driverOptions);
        params.options = copy;
    }
    const uint32_t answer = state_.driver->Open(&params, sizeof(params));
    if (answer != result::kOk) {
        if (params.options != nullptr) params.options->Release();
        callback->Destroy();
    }
    return answer;
}

// `format` is what the monitor plays, with one channel if one was chosen; `full_format` is how the
// blocks arrive from the driver. Lack of memory fails the capture, but a monitor sound that will
// not open is dropped and the answer is still OK.
uint32_t CCaptureProxy::OpenMonitor(const SCaptureDesc* desc, const SAudioFormat& format,
                                    const SAudioFormat& full_format, int32_t channel) {
    if (state_.monitorSound == nullptr) return result::kOk;
    CCaptSoundMemoryCallback* callback =
        channel >= 0 ? new (std::nothrow)
                           CCaptChSelectSoundMemoryCallback(full_format, block_rate_, channel)
                     : new (std::nothrow) CCaptSoundMemoryCallback(full_format, block_rate_);
    if (callback == nullptr) return result::kNoMemory;
    if (!callback->IsReady()) {
        callback->Destroy();
        return result::kNoMemory;
    }
    memory_callback_ = callback;
    SSoundDesc sound{};
    sound.memoryFormat = format;
    sound.memoryFormat.totalFrames = -1;
    sound.memoryFramesPerBlock = FramesPerBlock(format.sampleRate);
    sound.system = desc->system;
    sound.openFlags = (desc->monitorOpenFlags & ~kMonitorClearedFlags) | kSoundOpenStream;
    sound.callback = desc->monitorCallback;
    if (OpenSoundOver(state_.monitorSound, &sound, callback) != result::kOk) {
        // The capture records on without a monitor.
        state_.monitorSound->Release();
        state_.monitorSound = nullptr;
        // OpenSoundOver has already settled who destroys the callback. The pointer must go too, or
        // ProcessBlock would write to an object that may no longer exist.
        memory_callback_ = nullptr;
    }
    return result::kOk;
}

// Sets up a capture without a file: blocks reach only the callbacks and the monitor. The steps
// depend on each other: the block rate is fitted before the chain and driver use it, and the
// monitor waits for the format the driver really opened with. After a failure, what was already
// made stays in the proxy for its destructor.
uint32_t CCaptureRawPCM::Open(const SCaptureDesc* desc, uint32_t size) {
    if (desc == nullptr || size != sizeof(SCaptureDesc) || desc->format == nullptr)
        return result::kBadArgument;
    // -1 keeps all channels; otherwise the index must exist in the requested format, so stereo
    // allows 0 and 1.
    if (desc->selectedChannel != -1 &&
        (desc->selectedChannel < 0 ||
         static_cast<uint32_t>(desc->selectedChannel) >= desc->format->channels))
        return result::kBadArgument;
    CCaptureProxy& p = *proxy_;
    Guard guard(p);
    NormalizeAudioFormat(&format_, desc->format);
    p.block_rate_ = FitCaptureBlockRate(p.block_rate_, format_.sampleRate);
    if ((desc->flags & kCaptureProcessingChain) != 0) {
        const uint32_t answer = p.SetUpChain(desc->system, format_);
        if (answer != result::kOk) return answer;
    }
    uint32_t answer = p.OpenDriver(desc, desc->deviceIndex, format_);
    if (answer != result::kOk) return answer;
    SDriverInfo info = MakeEmptyDriverInfo();
    p.state_.driver->GetInfo(&info, sizeof(info));
    // The driver's reported format replaces the requested one, so the status and the monitor
    // describe the data as it arrives.
    NormalizeAudioFormat(&format_, &info.format);
    // Kept before the channel count is cut to 1, because the monitor's callback still needs the
    // layout of the incoming frames.
    const SAudioFormat full = format_;
    if (desc->selectedChannel >= 0) {
        format_.channels = 1;
        NormalizeAudioFormat(&format_, nullptr);
    }
    // The status points into the target rather than at a copy, so the pointer is good only while
    // the target lives.
    p.state_.format = &format_;
    answer = p.OpenMonitor(desc, format_, full, desc->selectedChannel);
    if (answer != result::kOk) return answer;
    // The caller's reference is used up only when the whole Open succeeds; after an error the
    // caller still holds it.
    if (desc->driverOptions != nullptr) desc->driverOptions->Release();
    return result::kOk;
}

// Sets up a capture to a file: find the device, make the writer, open the driver, then create the
// file in the format the driver settled on. Early returns leave the writer, chain and driver in
// the proxy, whose destructor releases them.
uint32_t CCaptureFile::Open(const SCaptureDesc* desc, uint32_t size) {
    if (desc == nullptr || size != sizeof(SCaptureDesc)) return result::kBadArgument;
    CCaptureProxy& p = *proxy_;
    Guard guard(p);

    // The device the record names must be in the API's device list.
    IDeviceInfoCollection* list = nullptr;
    if (CreateById(kIdDeviceInfoCollection, &list) != result::kOk) return result::kNoMemory;
    bool found = false;
    int64_t device_index = -1;
    // A list that cannot be loaded leaves found false and ends as kNotFound, the same as a device
    // that is not in it.
    if (list->Load(desc->apiKey, nullptr) == result::kOk) {
        const uint32_t count = list->GetCount();
        for (uint32_t i = 0; i < count && !found; ++i) {
            const SAudioDeviceInfo* device = list->GetAt(i);
            // Index and driver key must both match, as the index alone could belong to another
            // driver. Case in the key is ignored.
            if (device != nullptr && device->driverIndex == desc->deviceIndex &&
                oxa::strings::equals_nocase(device->driverKey, desc->driverKey)) {
                found = true;
                device_index = device->driverIndex;
            }
        }
    }
    list->Release();
    if (!found) return result::kNotFound;

    CFactory* factory = LibraryFactory();
    IStreamFormatFactory* formats =
        factory != nullptr
            ? factory->FindFormat(desc->formatKey != nullptr ? desc->formatKey : kDefaultFormatKey)
            : nullptr;
    IStreamFormat* writer = formats != nullptr ? formats->CreateFormat() : nullptr;
    if (writer == nullptr) return result::kEncoderFailed;
    p.writer_ = writer;

    // A copy, since the format is rewritten below with the driver's and perhaps cut to one
    // channel; the caller's record stays as it was.
    target_ = desc->target != nullptr ? *desc->target : DefaultCaptureTarget();

    // Tags are filled in before Create, so the writer has them when it starts the file.
    if (ITagCollection* tags = writer->GetTags()) {
        if (desc->tags != nullptr) tags->CopyFrom(desc->tags);
        SLibraryDescription about{};
        ILibrary::QueryDescription(&about, sizeof(about));
        const char* banner = about.banner != nullptr ? about.banner : "";
        // The size counts the closing zero: a banner of 10 characters gives 11.
        const STagItem vendor{
            "VENDOR", kTagKindText, 0, banner, static_cast<uint32_t>(std::strlen(banner) + 1), 0};
        tags->Add(&vendor);
    }

    p.block_rate_ = FitCaptureBlockRate(p.block_rate_, target_.format.sampleRate);
    if ((desc->flags & kCaptureProcessingChain) != 0) {
        const uint32_t answer = p.SetUpChain(desc->system, target_.format);
        if (answer != result::kOk) return answer;
    }
    uint32_t answer = p.OpenDriver(desc, device_index, target_.format);
    if (answer != result::kOk) return answer;
    SDriverInfo info = MakeEmptyDriverInfo();
    p.state_.driver->GetInfo(&info, sizeof(info));
    NormalizeAudioFormat(&target_.format, &info.format);
    const SAudioFormat full = target_.format;
    const int32_t channel = desc->selectedChannel;
    p.file_channel_ = -1;
    if (channel != -1) {
        const uint32_t s = full.bitsPerSample / 8u;
        // Checked only now because the channel count comes from the opened driver. ProcessBlock
        // copies whole bytes per sample, so 24 bits pass with s = 3, while 12 bits are refused
        // because 12 % 8 is 4.
        if (channel < 0 || static_cast<uint32_t>(channel) >= full.channels || s == 0 ||
            full.bitsPerSample % 8u != 0)
            return result::kBadArgument;
        // The file's format becomes mono: for 16-bit stereo the frame shrinks from 4 bytes to 2.
        // The mask described the full layout and is cleared before normalizing.
        target_.format.channels = 1;
        target_.format.channelMask = 0;
        target_.format.blockAlign = s;
        NormalizeAudioFormat(&target_.format, nullptr);
        p.file_channel_ = channel;
        p.file_sample_bytes_ = s;
        // The step between frames comes from the full format, not the file's: 6 channels of 24
        // bits make 18 bytes, of which 3 are kept.
        p.file_input_frame_bytes_ = full.channels * s;
    }

    SStreamFormatRequest request{};
    request.selector = 0xFFFFFFFFu;
    request.source = desc->sourceKey;
    request.fileOrPath = desc->pathOrFile;
    request.target = &target_;
    answer = writer->Create(&request, kStreamFormatRequestSize);
    if (answer != result::kOk) return answer;
    // Tells Close that there is a file to finalize.
    p.writer_created_ = true;
    p.state_.format = &target_.format;
    answer = p.OpenMonitor(desc, target_.format, full, channel >= 0 ? channel : -1);
    if (answer != result::kOk) return answer;
    if (desc->driverOptions != nullptr) desc->driverOptions->Release();
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Proxy

CCaptureProxy::CCaptureProxy() = default;

// The state is set directly rather than through Close, because the target refuses its last release
// while the proxy is open. The driver is closed before the callbacks, writer and monitor go, since
// its capture callback leads back to them through ProcessBlock.
CCaptureProxy::~CCaptureProxy() {
    // A target is released only by a closed proxy.
    state_.flags = kCaptureStateClosed;
    if (chain_sound_ != nullptr) chain_sound_->Release();
    chain_sound_ = nullptr;
    if (chain_mix_ != nullptr) chain_mix_->Release();
    chain_mix_ = nullptr;
    if (target_ != nullptr) target_->Release();
    target_ = nullptr;
    if (state_.driver != nullptr) state_.driver->Close();
    state_.driver = nullptr;
    if (pre_callback_ != nullptr) pre_callback_->Destroy();
    if (post_callback_ != nullptr) post_callback_->Destroy();
    pre_callback_ = post_callback_ = nullptr;
    if (writer_ != nullptr) writer_->Release();
    writer_ = nullptr;
    if (state_.monitorSound != nullptr) state_.monitorSound->Release();
    state_.monitorSound = nullptr;
    // Belongs to the monitor sound's stream, so the pointer is only dropped here.
    memory_callback_ = nullptr;
    if (user_data_ != nullptr) user_data_->Destroy();
    user_data_ = nullptr;
}

// The proxy owns the data and destroys it when it is replaced or when the proxy ends. Setting the
// same pointer again keeps it; null destroys the old data and leaves none.
void CCaptureProxy::SetUserData(ovix::IDestroyable* data) {
    Guard guard(*this);
    if (user_data_ != nullptr && user_data_ != data) user_data_->Destroy();
    user_data_ = data;
}

// Builds a mix without a driver, which renders only when ProcessBlock asks, and a streaming sound
// over a FIFO that plays into it. After a failure the parts made so far stay in the members for
// the destructor.
uint32_t CCaptureProxy::SetUpChain(ISystem* system, const SAudioFormat& format) {
    uint32_t answer = CreateById(kIdMasterMix, &chain_mix_);
    if (answer != result::kOk) return answer;
    SMasterMixArgs args{};
    args.system = system;
    args.openFlags = kMasterDriverless;
    args.format = format;
    args.blockRate = block_rate_;
    args.speedOfSound = kChainSpeedOfSound;
    args.deviceIndex = -1;
    answer = chain_mix_->Open(&args, sizeof(args));
    if (answer != result::kOk) return answer;
    SMasterMixStatus status{};
    if (chain_mix_->GetStatus(&status, sizeof(status)) == result::kOk) {
        SAudioFormat out{};
        chain_mix_->GetFormat(&out);
        // Bytes of one rendered block: 480 frames of 16-bit stereo make 480 * 4 = 1920. The mix is
        // asked for its own format, which need not be the requested one.
        chain_block_bytes_ = status.framesPerBlock * (out.channels * out.bitsPerSample / 8u);
    }

    answer = CreateById(kIdSound, &chain_sound_);
    if (answer != result::kOk) return answer;
    auto* fifo = new (std::nothrow) CSoundMixCallback();
    if (fifo == nullptr) return result::kNoMemory;
    SSoundDesc sound{};
    sound.memoryFormat = format;
    sound.memoryFormat.totalFrames = -1;
    sound.memoryFramesPerBlock = FramesPerBlock(format.sampleRate);
    sound.system = system;
    sound.openFlags = kSoundOpenStream;
    answer = OpenSoundOver(chain_sound_, &sound, fifo);
    if (answer != result::kOk) return answer;
    // Set only once the sound's stream has taken the FIFO over. ProcessBlock tests this pointer,
    // so it must not name a FIFO that a failed open has destroyed.
    chain_fifo_ = fifo;
    IVoice* bus = chain_mix_;
    answer = chain_sound_->SetOutputs(&bus, 1);
    if (answer != result::kOk) return answer;
    answer = chain_sound_->Play(kPlayRewind);
    if (answer == result::kOk) state_.chainSound = chain_sound_;
    return answer;
}

// Picks the target by what the descriptor carries: a format means raw blocks, otherwise a path or
// file means a file capture, and the format wins if both are given. The driver and monitor objects
// are made first because the target's Open uses them.
uint32_t CCaptureProxy::Open(const SCaptureDesc* desc, uint32_t size) {
    if (desc == nullptr || size != sizeof(SCaptureDesc) || desc->system == nullptr)
        return result::kBadArgument;
    Guard guard(*this);
    // target_ stays set even when a later step fails, so another attempt needs a new capture
    // object.
    if (target_ != nullptr) return result::kAlreadyRegistered;
    if (desc->format != nullptr)
        target_ = new (std::nothrow) CCaptureRawPCM(this);
    else if (desc->pathOrFile != nullptr)
        target_ = new (std::nothrow) CCaptureFile(this);
    else
        return result::kNoMemory;
    if (target_ == nullptr) return result::kNoMemory;

    CFactory* factory = LibraryFactory();
    IDriverFactory* drivers =
        factory != nullptr
            ? factory->FindDriver(desc->driverKey != nullptr ? desc->driverKey : kDefaultDriverKey,
                                  kDriverInput)
            : nullptr;
    if (drivers == nullptr) return result::kBadArgument;
    state_.driver = drivers->Create();
    if (state_.driver == nullptr) return result::kNoMemory;

    // Only a sound can serve as monitor: any other object would be used as one.
    if (desc->monitorId[0] != 0 || desc->monitorId[1] != 0 || desc->monitorId[2] != 0) {
        // A monitor id of another class, or one the library cannot create, is passed over and the
        // capture opens without a monitor.
        if (desc->monitorId[0] == kIdSound) {
            const ovix::SIdRecord id{desc->monitorId[0], desc->monitorId[1], desc->monitorId[2]};
            void* object = nullptr;
            if (ILibrary::QueryInterface(&id, &object) == result::kOk && object != nullptr)
                state_.monitorSound = static_cast<ISound*>(object);
        }
    }

    pre_callback_ = desc->preCallback;
    post_callback_ = desc->postCallback;
    // A first limit on the rate alone; the target fits it to the sample rate once that is known.
    block_rate_ = ClampCaptureBlockRate(desc->blockRate);

    const uint32_t answer = target_->Open(desc, size);
    if (answer != result::kOk) {
        // After a failure the callbacks are forgotten, not destroyed: they remain the caller's.
        // Only after a successful Open does the destructor destroy them.
        pre_callback_ = post_callback_ = nullptr;
        return answer;
    }
    state_.flags |= kCaptureStateOpen;
    opened_once_ = true;
    return result::kOk;
}

// Asks a temporary format object, so it needs neither an open capture nor the capture lock.
uint32_t CCaptureProxy::CheckWriteFormat(const char* format_key, const SAudioFormat* wanted,
                                         SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    CFactory* factory = LibraryFactory();
    IStreamFormatFactory* formats = factory != nullptr ? factory->FindFormat(format_key) : nullptr;
    if (formats == nullptr) return result::kEncoderFailed;
    IStreamFormat* format = formats->CreateFormat();
    if (format == nullptr) return result::kNoMemory;
    const uint32_t answer = format->CheckWriteFormat(wanted, nearest);
    format->Release();
    return answer;
}

uint32_t CCaptureProxy::GetStatus(void* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return result::kBadArgument;
    Guard guard(*this);
    if (target_ == nullptr) return result::kInvalidHandle;
    // The failure flag is added to a copy, so state_ itself holds only what Open, Start, Stop and
    // Close set. A closed capture does not report it.
    SCaptureStatus status = state_;
    if (write_failed_.load(std::memory_order_relaxed) && (status.flags & kCaptureStateClosed) == 0)
        status.flags |= kCaptureStateWriteFailed;
    // A smaller buffer gets the leading part of the record; in a larger one the bytes past the
    // record are left as they were.
    std::memcpy(buffer, &status, std::min<uint32_t>(size, sizeof(status)));
    return result::kOk;
}

uint32_t CCaptureProxy::GetProgress(void* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return result::kBadArgument;
    // Only the spin lock: a block callback may ask for the progress while
    // Stop, holding the capture lock, waits for the driver's thread.
    oxa::threads::unique_lock<oxa::threads::spin_lock> spin(progress_lock_);
    std::memcpy(buffer, &progress_, std::min<uint32_t>(size, sizeof(progress_)));
    return result::kOk;
}

uint32_t CCaptureProxy::Control(uint32_t code, void* buffer, uint32_t* length) {
    if (code != kDriverControlSuspendWrite) return result::kNotSupported;
    if (buffer == nullptr || length == nullptr || *length < sizeof(uint32_t))
        return result::kBadArgument;
    uint32_t flag = 0;
    // Copied bytewise, so the buffer need not be aligned for a 32-bit value.
    std::memcpy(&flag, buffer, sizeof flag);
    // No capture lock: a block callback may ask while Stop waits for the driver's thread.
    write_suspended_.store(flag != 0, std::memory_order_relaxed);
    return result::kOk;
}

// The driver starts first, so a driver that fails leaves the monitor silent and the capturing flag
// unset. The result of the monitor's Play does not change the answer.
uint32_t CCaptureProxy::Start() {
    Guard guard(*this);
    if (target_ == nullptr || state_.driver == nullptr) return result::kInvalidHandle;
    const uint32_t answer = state_.driver->Start(0);
    if (answer != result::kOk) return answer;
    state_.flags |= kCaptureStateCapturing;
    if (state_.monitorSound != nullptr) state_.monitorSound->Play(kPlayRewind);
    return result::kOk;
}

// If the driver will not stop, the capturing flag stays set and the error is returned, which also
// keeps Close from finishing the file while blocks may still arrive.
uint32_t CCaptureProxy::Stop() {
    Guard guard(*this);
    if (target_ == nullptr || state_.driver == nullptr) return result::kInvalidHandle;
    if (memory_callback_ != nullptr) memory_callback_->Signal();
    if (state_.monitorSound != nullptr) state_.monitorSound->Stop(0);
    const uint32_t answer = state_.driver->Stop();
    if (answer == result::kOk) {
        state_.flags &= ~kCaptureStateCapturing;
        state_.flags |= kCaptureStateOpen;
    }
    return answer;
}

// Closing twice is harmless: the second call answers OK at once. The driver must be stopped before
// Finalize, as its thread writes to the same writer. If Stop or Finalize fails, the state is not
// set to closed, so Close can be called again.
uint32_t CCaptureProxy::Close() {
    Guard guard(*this);
    if ((state_.flags & kCaptureStateClosed) != 0) return result::kOk;
    if (target_ == nullptr || state_.driver == nullptr) return result::kInvalidHandle;
    uint32_t answer = Stop();
    if (answer != result::kOk) return answer;
    target_->Close();
    // A writer whose Create failed holds no file to finish.
    if (writer_ != nullptr && writer_created_) {
        answer = writer_->Finalize();
        if (answer != result::kOk) return answer;
        // Cleared only after success, so a failed Finalize is tried again by the next Close.
        writer_created_ = false;
        // After a write the file refused, the writer's position is what the
        // file holds: a full disk takes buffered writes with it, and keeps
        // the whole frames of a write it took in part. A writer that resets
        // its position when it finishes leaves the frames it took.
        if (write_failed_.load(std::memory_order_relaxed)) {
            SStreamFormatStatus held{};
            writer_->GetStatus(&held);
            oxa::threads::unique_lock<oxa::threads::spin_lock> spin(progress_lock_);
            // If 5000 frames were counted but the writer holds 4800, the progress is corrected to
            // 4800. A position of 0 leaves the count alone.
            if (held.currentFrame > 0) progress_.reserved[0] = held.currentFrame;
        }
    }
    state_.flags = kCaptureStateClosed;
    return result::kOk;
}

uint32_t CCaptureProxy::Release() {
    if (ref_count() == 1) {
        // The last release closes first; a capture that never opened has
        // nothing to close and goes whatever Close answers.
        const uint32_t answer = Close();
        // Answering 1 without releasing keeps the object alive, so the caller can try again after,
        // say, a Finalize that failed.
        if (answer != result::kOk && opened_once_) return 1;
    }
    return release();
}

// The pointer is stored as an ICapture, and the caller must read it back as that type, since a
// base class can lie at another address than the whole object. Without memory *out is not written.
uint32_t CreateCapture(const ovix::SIdRecord*, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    auto* capture = new (std::nothrow) CCaptureProxy();
    if (capture == nullptr) return result::kNoMemory;
    *out = static_cast<ICapture*>(capture);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
