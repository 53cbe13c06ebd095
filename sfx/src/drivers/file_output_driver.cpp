#include "drivers/file_output_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/cfactory.h"
#include "core/services.h"
#include "drivers/open_params_check.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/encoder_params.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// The most a real-time step gathers before it writes (a long latency at a
// high rate and many channels would otherwise ask for megabytes).
constexpr uint64_t kMaxBurstBytes = uint64_t{1} << 20;

// The most silence held back from the file: a stop after the play's end comes
// far sooner however busy the machine, and a pause's silence reaches the file
// at most this late.
constexpr uint64_t kMaxHeldQuietMs = 10000;

// What the held silence is written from.
constexpr uint8_t kZeros[65536] = {};

bool IsSilent(const uint8_t* data, uint32_t bytes) {
    return bytes != 0 && data[0] == 0 && std::memcmp(data, data + 1, bytes - 1) == 0;
}

// The format keys the factory may hold, in registration order (the built-in
// formats, then the plug-ins'). The factory keeps no names, so its formats
// are found by asking for each of these.
constexpr const char* kFormatKeys[] = {
    "FMT<null>", "FMT<mempcm>", "FMT<wav>",  "FMT<au>",    "FMT<mpeg>",
    "FMT<flac>", "FMT<vorbis>", "FMT<opus>", "FMT<speex>", "FMT<mempcm-opt>",
};

bool IsMemoryFormat(const char* key) {
    return oxa::strings::equals_nocase(key, "FMT<mempcm>") ||
           oxa::strings::equals_nocase(key, "FMT<mempcm-opt>");
}

// Asks a new stream format of the factory whether it writes `wanted`; 0
// accepted, 34 with the nearest proposal, another code refused.
uint32_t CheckWrite(IStreamFormatFactory* factory, const SAudioFormat& wanted,
                    SAudioFormat* nearest) {
    IStreamFormat* format = factory->CreateFormat();
    if (format == nullptr) return result::kNoMemory;
    SAudioFormat proposal = kUnsetAudioFormat;
    const uint32_t answer = format->CheckWriteFormat(&wanted, &proposal);
    format->Release();
    if (answer == result::kUnsupportedFormat && nearest != nullptr) *nearest = proposal;
    return answer;
}

}  // namespace

const char* FileExtensionOfFormat(const char* key) {
    static constexpr struct {
        const char* key;
        const char* extension;
    } kExtensions[] = {{"FMT<au>", "au"},      {"FMT<wav>", "wav"},   {"FMT<flac>", "flac"},
                       {"FMT<vorbis>", "ogg"}, {"FMT<speex>", "spx"}, {"FMT<mpeg>", "mp3"}};
    for (const auto& e : kExtensions)
        if (oxa::strings::equals_nocase(key, e.key)) return e.extension;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Threads

class CFileOutputDriver::thread_worker_rt final : public oxa::threads::thread_func {
public:
    explicit thread_worker_rt(CFileOutputDriver* driver) : driver_(driver) {}
    void on_start() override {
        if (oxa::threads::thread* self = owner()) self->set_priority(9, 0);
    }
    uint32_t run() override {
        using clock = std::chrono::steady_clock;
        const std::chrono::milliseconds period(driver_->latency_ms_);
        uint64_t stamp = oxa::time::monotonic_ms();
        clock::time_point due = clock::now() + period;
        uint64_t asked = 0;
        while (!is_stop_requested() && driver_->AwaitWakeUp(due, asked)) {
            const uint64_t now = oxa::time::monotonic_ms();
            const auto elapsed = static_cast<uint32_t>(now - stamp);
            stamp = now;
            // An ask renders what played up to it and leaves the period's
            // wake-ups where they were.
            const bool periodic = clock::now() >= due;
            const bool going =
                asked != 0 ? driver_->RealTimeStepWhole(elapsed) : driver_->RealTimeStep(elapsed);
            if (asked != 0) driver_->TellAsked(asked, going);
            if (!going) break;
            if (periodic) due = clock::now() + period;
        }
        driver_->EndWriterWaits();
        return 0;
    }

private:
    CFileOutputDriver* driver_;
};

class CFileOutputDriver::thread_worker_nrt final : public oxa::threads::thread_func {
public:
    explicit thread_worker_nrt(CFileOutputDriver* driver) : driver_(driver) {}
    void on_start() override {
        if (oxa::threads::thread* self = owner()) self->set_priority(9, 0);
    }
    uint32_t run() override {
        while (!is_stop_requested() && !driver_->stop_mark_.load(std::memory_order_relaxed)) {
            if (!driver_->WriteBlock()) return result_;
        }
        return 0;
    }
    uint32_t result_ = 0;

private:
    CFileOutputDriver* driver_;
};

// ---------------------------------------------------------------------------------------------
// Driver

IDriver* CreateFileDriver() { return new (std::nothrow) CFileOutputDriver(); }

CFileOutputDriver::CFileOutputDriver() : info_(MakeEmptyDriverInfo()) {}

CFileOutputDriver::~CFileOutputDriver() = default;

uint32_t CFileOutputDriver::Close() {
    if (const uint32_t r = Stop(); r != result::kOk) return r;
    if (stream_ != nullptr) stream_->Finalize();
    StopWriter();
    if (callback_ != nullptr) callback_->Destroy();
    callback_ = nullptr;
    if (stream_ != nullptr) stream_->Release();
    stream_ = nullptr;
    if (event_callback_ != nullptr) event_callback_->Destroy();
    event_callback_ = nullptr;
    oxa::memory::aligned_free(block_);
    block_ = nullptr;
    oxa::memory::aligned_free(burst_);
    burst_ = nullptr;
    delete this;
    return result::kOk;
}

uint32_t CFileOutputDriver::EnumerateDevices(DeviceInfoFn fn, void* user) {
    if (fn == nullptr) return 0;
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    SAudioFormat probe = kUnsetAudioFormat;
    probe.sampleKind = kSampleKindSigned;
    probe.channels = 8;
    probe.bitsPerSample = 16;
    probe.sampleRate = 44100;
    probe.totalFrames = -1;
    NormalizeAudioFormat(&probe, nullptr);
    format_list_.clear();

    CFactory* factory = LibraryFactory();
    if (factory == nullptr) return 0;
    std::lock_guard<CFactory> factory_guard(*factory);
    uint32_t n = 0;
    for (const char* key : kFormatKeys) {
        if (IsMemoryFormat(key)) continue;
        IStreamFormatFactory* format_factory = factory->FindFormat(key);
        if (format_factory == nullptr) continue;
        SAudioFormat accepted = probe;
        SAudioFormat nearest = kUnsetAudioFormat;
        const uint32_t answer = CheckWrite(format_factory, probe, &nearest);
        if (answer == result::kUnsupportedFormat)
            accepted = nearest;
        else if (answer != result::kOk)
            continue;
        NormalizeAudioFormat(&accepted, nullptr);

        // The channel range: one channel and eight channels asked for in turn.
        auto range_end = [&](uint32_t channels) {
            SAudioFormat ask = accepted;
            ask.channels = channels;
            ask.channelMask = 0;
            NormalizeAudioFormat(&ask, nullptr);
            SAudioFormat proposal = kUnsetAudioFormat;
            const uint32_t r = CheckWrite(format_factory, ask, &proposal);
            if (r == result::kOk) return channels;
            return r == result::kUnsupportedFormat ? proposal.channels : 0u;
        };
        SAudioDeviceInfo device = MakeEmptyDeviceInfo();
        device.apiKey = "API<ovixsfx>";
        device.id = n;
        std::snprintf(device.name, sizeof(device.name), "%s", key);
        device.driverKind = 19;
        device.portKind = 0;
        device.driverKey = "DRV<file>";
        device.driverIndex = n;
        device.capabilities =
            kDeviceCapOutput | (oxa::strings::equals_nocase(key, "FMT<wav>") ? 1u : 0u);
        device.format = accepted;
        if (device.format.channels > 2) {
            device.format.channels = 2;
            device.format.channelMask = 0;
            NormalizeAudioFormat(&device.format, nullptr);
        }
        device.formatMask = 0;
        device.rateMask = 0x1FFFFE;
        device.driverClass = 0;
        device.driverValues[3] = range_end(1);
        device.driverValues[4] = range_end(8);
        format_list_[n] = key;
        ++n;
        if (fn(&device, sizeof(device), user) == 0) break;
    }
    return n;
}

uint32_t CFileOutputDriver::Open(const SDriverOpenParams* params, uint32_t size) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (const uint32_t r = CheckDriverOpenParams(params, size); r != result::kOk) return r;
    if (params->callback == nullptr || params->framesPerBlock == 0) return result::kBadArgument;

    EnumerateDevices([](const SAudioDeviceInfo*, uint32_t, void*) -> uint32_t { return 1; },
                     nullptr);
    if (format_list_.empty()) return result::kNotFound;

    std::string key;
    if (params->deviceName != nullptr) {
        key = params->deviceName;
    } else {
        const auto low = static_cast<uint32_t>(static_cast<uint64_t>(params->deviceIndex));
        if (auto it = format_list_.find(low); it != format_list_.end()) key = it->second;
    }
    uint32_t position = static_cast<uint32_t>(format_list_.size());
    for (const auto& [index, name] : format_list_) {
        if (oxa::strings::equals_nocase(name.c_str(), key.c_str())) {
            position = index;
            break;
        }
    }

    info_.format = params->format;
    latency_ms_ = std::clamp<uint32_t>(params->latencyMs, 1, 10000);
    frames_per_block_ = params->framesPerBlock;

    CFactory* factory = LibraryFactory();
    IStreamFormatFactory* format_factory =
        factory != nullptr && !key.empty() ? factory->FindFormat(key.c_str()) : nullptr;
    if (format_factory == nullptr) return result::kFailed;
    if (stream_ != nullptr) stream_->Release();
    stream_ = format_factory->CreateFormat();
    if (stream_ == nullptr) return result::kNoMemory;

    // The creation record: the player's block when it names a parameter
    // record, else the defaults of the key.
    SStreamFormatTarget target{};
    target.format = info_.format;
    SFlacEncoderParams flac{kFlacFormatKey, 4, 0, 0};
    SMpegEncoderSettings mpeg = MpegDefaultSettings();
    mpeg.key = kMpegFormatKey;
    mpeg.quality = 2;
    if (params->encoderParams != nullptr) {
        target.bitRateMode = params->bitRateMode;
        target.minBitRate = params->minBitRate;
        target.maxBitRate = params->maxBitRate;
        target.nominalBitRate = params->nominalBitRate;
        target.encoderParams = params->encoderParams;
        target.encoderParamsSize = params->encoderParamsSize;
    } else {
        target.bitRateMode = 0;
        target.minBitRate = target.maxBitRate = target.nominalBitRate = 320000;
        if (oxa::strings::equals_nocase(key.c_str(), "FMT<flac>")) {
            target.encoderParams = &flac;
            target.encoderParamsSize = sizeof(flac);
        } else if (oxa::strings::equals_nocase(key.c_str(), "FMT<mpeg>")) {
            target.encoderParams = &mpeg;
            target.encoderParamsSize = sizeof(mpeg);
        } else if (oxa::strings::equals_nocase(key.c_str(), "FMT<vorbis>")) {
            target.bitRateMode = 1;  // quality mode, the encoder's own quality record
        }
    }
    SAudioFormat nearest = kUnsetAudioFormat;
    const uint32_t check = stream_->CheckWriteFormat(&target.format, &nearest);
    if (check == result::kUnsupportedFormat)
        target.format = nearest;
    else if (check != result::kOk)
        return check;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;

    if (ITagCollection* tags = stream_->GetTags()) {
        if (params->options != nullptr) {
            tags->CopyFrom(params->options);
        } else {
            SLibraryDescription description{};
            ILibrary::QueryDescription(&description, sizeof(description));
            char title[96];
            std::snprintf(title, sizeof(title), "Master output: %.2d-%.2d-%d %02d:%02d:%02d", day,
                          month, year, local.tm_hour, local.tm_min, local.tm_sec);
            char date[16];
            std::snprintf(date, sizeof(date), "%d", year);
            if (description.banner != nullptr)
                IUtil::TagAddStringC(tags, "ENCODER", description.banner, 0, 0);
            IUtil::TagAddStringC(tags, "TNID__ARTIST", "KESTROV SFX", 0, 0);
            IUtil::TagAddStringC(tags, "TNID__TITLE", title, 0, 0);
            IUtil::TagAddStringC(tags, "TNID__DATE", date, 0, 0);
        }
    }

    char file_name[128];
    std::snprintf(file_name, sizeof(file_name), "master_output-%.2d-%.2d-%d-%02d_%02d_%02d", day,
                  month, year, local.tm_hour, local.tm_min, local.tm_sec);
    if (const char* extension = FileExtensionOfFormat(key.c_str())) {
        std::strncat(file_name, ".", sizeof(file_name) - std::strlen(file_name) - 1);
        std::strncat(file_name, extension, sizeof(file_name) - std::strlen(file_name) - 1);
    }

    SStreamFormatRequest request{};
    request.selector = 0xFFFFFFFFu;
    if (params->output != nullptr) {
        request.source = "SRC<IFile>";
        request.fileOrPath = static_cast<ovix::IFile*>(params->output);
    } else {
        request.source = "SRC<file>";
        request.fileOrPath = file_name;
    }
    request.target = &target;
    if (const uint32_t created = stream_->Create(&request, sizeof(request)); created != 0)
        return created;
    // A later failure closes the stream again. The stream took over the
    // reference of a file handed in, which stays the caller's: the caller
    // releases it, once, when the open fails.
    auto undo_create = [this, params](uint32_t code) {
        if (params->output != nullptr) params->output->AddRef();
        stream_->Release();
        stream_ = nullptr;
        return code;
    };

    info_.driverKey = "DRV<file>";
    info_.deviceIndex = position;
    struct Match {
        int64_t index;
        SAudioDeviceInfo found;
    } match{position, MakeEmptyDeviceInfo()};
    EnumerateDevices(
        [](const SAudioDeviceInfo* device, uint32_t, void* user) -> uint32_t {
            auto* m = static_cast<Match*>(user);
            if (oxa::strings::equals_nocase(device->driverKey, "DRV<file>") &&
                device->driverIndex == m->index) {
                m->found = *device;
                return 0;
            }
            return 1;
        },
        &match);
    info_.device = match.found;
    info_.latencyMs = latency_ms_;

    SStreamFormatTarget written{};
    stream_->GetTargetFormat(&written);
    NormalizeAudioFormat(&info_.format, &written.format);

    if (info_.format.sampleRate != params->format.sampleRate) {
        const uint64_t periods = frames_per_block_ != 0
                                     ? uint64_t{info_.format.sampleRate} * 1000u / frames_per_block_
                                     : 0u;
        info_.periodsPer1000s = periods;
        frames_per_block_ =
            periods != 0 ? static_cast<uint32_t>(
                               (uint64_t{info_.format.sampleRate} * 1000u / periods + 3u) & ~3ull)
                         : 0u;
    }

    const uint64_t bytes = uint64_t{frames_per_block_} * info_.format.blockAlign;
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return undo_create(result::kNoMemory);
    if (bytes > block_capacity_) {
        oxa::memory::aligned_free(block_);
        block_ = static_cast<uint8_t*>(oxa::memory::aligned_allocate(bytes, 16));
        block_capacity_ = block_ != nullptr ? static_cast<uint32_t>(bytes) : 0u;
        if (block_ == nullptr) return undo_create(result::kNoMemory);
    }
    block_size_ = static_cast<uint32_t>(bytes);

    // A wake-up owes the latency's blocks, give or take the timer's slack.
    const uint64_t latency_frames = uint64_t{latency_ms_} * info_.format.sampleRate / 1000u;
    const uint64_t burst_blocks = (latency_frames + frames_per_block_ - 1) / frames_per_block_ + 2;
    const uint64_t burst_bytes =
        std::max<uint64_t>(bytes, std::min(burst_blocks, kMaxBurstBytes / bytes) * bytes);
    if (burst_bytes > burst_capacity_) {
        oxa::memory::aligned_free(burst_);
        burst_ = static_cast<uint8_t*>(oxa::memory::aligned_allocate(burst_bytes, 16));
        burst_capacity_ = burst_ != nullptr ? static_cast<uint32_t>(burst_bytes) : 0u;
        if (burst_ == nullptr) return undo_create(result::kNoMemory);
    }
    burst_held_ = 0;
    quiet_kept_ = latency_frames * info_.format.blockAlign;
    quiet_bound_ = std::max<uint64_t>(1, kMaxHeldQuietMs * info_.format.sampleRate / 1000u) *
                   info_.format.blockAlign;
    quiet_run_ = 0;
    quiet_held_ = 0;

    info_.flags = params->flags & (kDriverFlagPolled | kDriverFlagUnpaced);
    callback_ = params->callback;
    notify_ = params->notify;
    notify_context_ = params->notifyContext;
    if (params->options != nullptr) params->options->Release();
    return result::kOk;
}

bool CFileOutputDriver::WriteToStream(const uint8_t* data, uint32_t bytes) {
    const uint32_t w = stream_ != nullptr ? stream_->Write(data, bytes) : 0u;
    if (w == 0 || w == 0xFFFFFFFFu) {
        if (event_callback_ != nullptr)
            event_callback_->OnDriverEvent(this, kDriverEventWriteFailed);
        // The writer ends with this write: the file takes nothing more, the
        // silence held back included (the master mix is told once).
        quiet_held_ = 0;
        if (notify_ != nullptr) notify_(notify_context_, kDriverNotifyOutputFailed, nullptr);
        return false;
    }
    return true;
}

bool CFileOutputDriver::WriteBlock() {
    const uint32_t n = callback_ != nullptr ? callback_->Read(block_, block_size_) : 0u;
    if (n == 0) {
        oxa::threads::sleep(1);
        return true;
    }
    if (write_suspended_.load(std::memory_order_relaxed)) return true;
    if (IsSilent(block_, n)) {
        const uint32_t take = TakeQuiet(n);
        if (take != 0 && !WriteToStream(block_, take)) return false;
        return quiet_held_ < quiet_bound_ || WriteHeldQuiet();
    }
    return EndQuietRun(false) && WriteToStream(block_, n);
}

uint32_t CFileOutputDriver::TakeQuiet(uint32_t n) {
    const uint64_t before = quiet_run_;
    quiet_run_ += n;
    if (!HoldsQuiet()) return n;
    // A run whose held part outgrew the bound was written then; the rest of
    // it is written as it comes.
    if (before >= quiet_kept_ + quiet_bound_) return n;
    const uint64_t take = before >= quiet_kept_ ? 0 : std::min<uint64_t>(n, quiet_kept_ - before);
    quiet_held_ += n - take;
    return static_cast<uint32_t>(take);
}

bool CFileOutputDriver::WriteHeldQuiet() {
    const uint32_t frame = std::max<uint32_t>(1, info_.format.blockAlign);
    const uint64_t chunk = sizeof(kZeros) / frame * frame;
    while (quiet_held_ > 0) {
        const auto n = static_cast<uint32_t>(std::min(quiet_held_, chunk));
        if (!WriteToStream(kZeros, n)) return false;
        quiet_held_ -= n;
    }
    return true;
}

bool CFileOutputDriver::EndQuietRun(bool drop) {
    quiet_run_ = 0;
    if (drop) quiet_held_ = 0;
    return WriteHeldQuiet();
}

bool CFileOutputDriver::WriteBurst() {
    const uint32_t held = burst_held_;
    burst_held_ = 0;
    return held == 0 || WriteToStream(burst_, held);
}

bool CFileOutputDriver::RealTimeStep(uint32_t elapsed_ms) {
    frames_owed_ += elapsed_ms * 0.001 * info_.format.sampleRate;
    // One write a wake-up instead of one a block: a wake-up owes the
    // latency's blocks (the player's 220 ms: nineteen), and each write call
    // costs the system two to three times what a page of its bytes does.
    // What the step pulled leaves the driver before the step returns (the
    // stream's file keeps no more of it than it kept of a block's).
    burst_held_ = 0;
    // Whoever listens to the render learns where each wake-up's blocks end
    // (the player's level analysis waits for the next burst's).
    struct SBurstEnd {
        IRWCallback* callback;
        bool read = false;
        ~SBurstEnd() {
            if (read && callback != nullptr) callback->EndOfBurst();
        }
    } burst_end{callback_};
    while (frames_owed_ >= frames_per_block_) {
        if (stop_mark_.load(std::memory_order_relaxed)) {
            WriteBurst();
            return false;
        }
        if (uint64_t{burst_held_} + block_size_ > burst_capacity_ && !WriteBurst()) return false;
        // The block is pulled into the burst where that keeps the block's
        // 16-byte alignment, else into the block and copied over.
        uint8_t* at = burst_ + burst_held_;
        uint8_t* into = burst_held_ % 16 == 0 ? at : block_;
        const uint32_t n =
            callback_ != nullptr ? std::min(callback_->Read(into, block_size_), block_size_) : 0u;
        frames_owed_ -= frames_per_block_;
        burst_end.read = true;
        if (n == 0) {
            oxa::threads::sleep(1);
            continue;
        }
        if (write_suspended_.load(std::memory_order_relaxed)) continue;
        if (IsSilent(into, n)) {
            const uint32_t take = TakeQuiet(n);
            if (into != at) std::memcpy(at, into, take);
            burst_held_ += take;
            if (quiet_held_ >= quiet_bound_ && !(WriteBurst() && WriteHeldQuiet())) return false;
            continue;
        }
        if (quiet_run_ != 0) {
            // The held silence goes before the sound that ends it.
            const bool held = quiet_held_ != 0;
            if (held && !WriteBurst()) return false;
            if (!EndQuietRun(false)) return false;
            if (held) at = burst_;
        }
        if (into != at) std::memmove(at, into, n);
        burst_held_ += n;
    }
    return WriteBurst();
}

bool CFileOutputDriver::RealTimeStepWhole(uint32_t elapsed_ms) {
    // What played up to now reaches the file whole: the block the moment
    // falls in is rendered too, a little ahead (less than a block) of the
    // next step, which owes that much less.
    frames_owed_ += elapsed_ms * 0.001 * info_.format.sampleRate;
    const double block = frames_per_block_;
    if (frames_owed_ > 0 && block > 0) frames_owed_ = std::ceil(frames_owed_ / block) * block;
    return RealTimeStep(0);
}

bool CFileOutputDriver::AwaitWakeUp(std::chrono::steady_clock::time_point due, uint64_t& asked) {
    std::unique_lock<std::mutex> lock(wake_mutex_);
    wake_.wait_until(lock, due, [this] { return writer_ending_ || owed_asked_ != owed_rendered_; });
    asked = owed_asked_ != owed_rendered_ ? owed_asked_ : 0;
    return !writer_ending_;
}

void CFileOutputDriver::TellAsked(uint64_t asked, bool rendered) {
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        if (rendered)
            owed_rendered_ = asked;
        else
            writer_ending_ = true;
    }
    rendered_.notify_all();
}

void CFileOutputDriver::EndWriterWaits() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        writer_ending_ = true;
    }
    wake_.notify_all();
    rendered_.notify_all();
}

uint32_t CFileOutputDriver::RenderOwed(uint32_t bound_ms) {
    if ((info_.flags & (kDriverFlagPolled | kDriverFlagUnpaced)) != 0) return result::kNotSupported;
    // The writer's own thread (a handler the render ran) would wait for itself.
    if (!thread_.Running() || oxa::threads::current_thread() == thread_.Thread())
        return result::kNotStarted;
    std::unique_lock<std::mutex> lock(wake_mutex_);
    if (writer_ending_) return result::kNotStarted;
    const uint64_t mine = ++owed_asked_;
    wake_.notify_all();
    rendered_.wait_for(lock, std::chrono::milliseconds(bound_ms),
                       [&] { return owed_rendered_ >= mine || writer_ending_; });
    return owed_rendered_ >= mine ? result::kOk : result::kFailed;
}

uint32_t CFileOutputDriver::Start(uint32_t) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    stop_mark_.store(false);
    ended_play_.store(false);
    // A running writer owns the pacing state; only a stopped one starts afresh.
    if (thread_.Running()) return result::kOk;
    frames_owed_ = 0;
    if ((info_.flags & kDriverFlagPolled) != 0) {
        pacing_stamp_ = oxa::time::monotonic_ms();
        elapsed_ = 0;
        return result::kOk;
    }
    {
        // A new writer takes asks again.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        writer_ending_ = false;
        owed_rendered_ = owed_asked_;
    }
    if ((info_.flags & kDriverFlagUnpaced) != 0)
        body_.reset(new (std::nothrow) thread_worker_nrt(this));
    else
        body_.reset(new (std::nothrow) thread_worker_rt(this));
    if (body_ == nullptr) return result::kNoMemory;
    if (const uint32_t r = thread_.Start("sfx:drvo-file", *body_); r != result::kOk) {
        body_.reset();
        return r;
    }
    return result::kOk;
}

void CFileOutputDriver::StopWriter() {
    // The paced writer waits on its own wake-up, not on the stop request.
    EndWriterWaits();
    // A thread that could not be joined (a stop from the writer itself) still
    // runs its body, which therefore stays.
    if (thread_.Stop()) body_.reset();
}

uint32_t CFileOutputDriver::Stop() {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    stop_mark_.store(true);
    // The writing never takes the driver lock, so joining under it is safe.
    if ((info_.flags & kDriverFlagPolled) == 0) StopWriter();
    // With the writer gone, the silence it held is written, or dropped after
    // the play's end.
    if (!thread_.Running()) EndQuietRun(ended_play_.load());
    return result::kOk;
}

uint32_t CFileOutputDriver::Poll() {
    if ((info_.flags & kDriverFlagPolled) == 0) return result::kAlreadyRegistered;
    if ((info_.flags & kDriverFlagUnpaced) == 0) {
        const uint64_t now = oxa::time::monotonic_ms();
        elapsed_ = static_cast<uint32_t>(now - pacing_stamp_);
        pacing_stamp_ = now;
        return RealTimeStep(elapsed_) ? result::kOk : result::kFailed;
    }
    if (stop_mark_.load(std::memory_order_relaxed)) return result::kFailed;
    return WriteBlock() ? result::kOk : result::kFailed;
}

uint32_t CFileOutputDriver::GetInfo(void* destination, uint32_t length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (destination == nullptr || length == 0) return result::kBadArgument;
    std::memcpy(destination, &info_, std::min<uint32_t>(length, sizeof(info_)));
    return result::kOk;
}

uint32_t CFileOutputDriver::Control(uint32_t code, void* buffer, uint32_t* length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (buffer == nullptr || length == nullptr) return result::kBadArgument;
    if (code != kDriverControlSuspendWrite && code != kDriverControlEndedPlay &&
        code != kDriverControlRenderOwed)
        return result::kNotSupported;
    uint32_t value = 0;
    std::memcpy(&value, buffer, std::min<uint32_t>(*length, 4));
    if (code == kDriverControlRenderOwed) return RenderOwed(value);
    (code == kDriverControlSuspendWrite ? write_suspended_ : ended_play_).store(value != 0);
    return result::kOk;
}

uint32_t CFileOutputDriver::SetCallback(IDriverEventCallback* callback, uint32_t flag) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (event_callback_ != nullptr) event_callback_->Destroy();
    event_callback_ = flag != 0 ? callback : nullptr;
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
