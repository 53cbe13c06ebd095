#include "upnp/output_driver.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "oxalib/mutex.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "sfx/device_info.h"
#include "sfx/driver.h"
#include "sfx/encoder_params.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "upnp/cast/cast_host.h"
#include "upnp/chromecast.h"
#include "upnp/install.h"
#include "upnp/output_driver_bridge.h"
#include "upnp/renderer.h"
#include "upnp/renderer_session.h"
#include "upnp/stream_file.h"
#include "upnp/upnp.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/speaker_setups.h"

// libupnp's headers define offsetof their own way: they come after the
// engine's, whose layout checks use the standard one.
#include <upnp.h>

namespace ovix::mp::upnp {

namespace {

namespace result = sfx::result;

constexpr const char* kDriverKey = "DRV<upnp>";
constexpr uint32_t kDriverOpenSize = sizeof(sfx::SDriverOpenParams);
// The control point could not start or its address is gone.
constexpr uint32_t kNetworkDown = 6;

// The format names the user chooses from, with the stream format each gives
// and its bits per sample ("LPCM" picks its key by the renderer's entry).
struct SFormatName {
    const char* name;
    const char* key;
    uint16_t bits;
};
constexpr SFormatName kFormatNames[] = {
    {"LPCM", "FMT<L24>", 24},         {"LPCM 16-bit", "FMT<L16>", 16},
    {"FLAC", "FMT<flac>", 24},        {"FLAC 16-bit", "FMT<flac>", 16},
    {"FLAC 32-bit", "FMT<flac>", 32}, {"OGG Vorbis", "FMT<vorbis>", 32},
    {"MP3", "FMT<mpeg>", 16},         {"WAV", "FMT<wav>", 24},
    {"WAV 16-bit", "FMT<wav>", 16},   {"WAV 32-bit", "FMT<wav>", 32},
};

const SFormatName& FindFormatName(const std::string& name) {
    for (const SFormatName& entry : kFormatNames) {
        if (util::EqualsNoCase(name, entry.name)) return entry;
    }
    return kFormatNames[0];
}

uint32_t RateIndex(uint32_t rate) {
    const uint32_t mask = util::SampleRateToMask(rate);
    return mask != 0 ? static_cast<uint32_t>(std::countr_zero(mask)) : 0u;
}

uint32_t RateBits(uint32_t low, uint32_t high) {
    uint32_t bits = 0;
    for (uint32_t i = low; i <= high && i < 32; ++i) bits |= 1u << i;
    return bits;
}

void FixLayout(sfx::SAudioFormat& format) {
    format.channelMask = util::DefaultSpeakerMask(format.channels);
    format.blockAlign = format.channels * format.bitsPerSample / 8;
}

bool IsLpcmKey(const char* key) {
    return key != nullptr &&
           (std::strcmp(key, "FMT<L16>") == 0 || std::strcmp(key, "FMT<L24>") == 0);
}

OutputSettingsFn& SettingsSource() {
    static OutputSettingsFn source;
    return source;
}

SOutputSettings ReadSettings() {
    const OutputSettingsFn& source = SettingsSource();
    return source ? source() : SOutputSettings{};
}

// The driver's work behind the engine's driver object of either build (the
// engine calls that object, which hands each call on; output_driver_bridge.h).
// The engine objects it calls itself (the factory, the file and local
// drivers, the master mix's callback, the option collection) are reached
// through the player's view of the engine, as the engine client reaches them.
class COutputDriverCore final : public IOutputDriverCore,
                                public IStreamEncoder,
                                public oxa::threads::recursive_mutex {
public:
    COutputDriverCore(sfx::IFactory* factory, WrapCallbackFn wrap)
        : factory_(factory), wrap_(wrap) {
        info_ = sfx::MakeEmptyDriverInfo();
        open_ = sfx::MakeEmptyDriverOpenParams();
    }

    uint32_t Close() override;
    uint32_t Open(const void* params, uint32_t size) override;
    uint32_t Start(uint32_t flags) override;
    uint32_t Stop() override;
    uint32_t Poll() override;
    uint32_t GetInfo(void* destination, uint32_t length) override;
    uint32_t EnumerateDevices(DeviceFn fn, void* user) override;
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override;

    int32_t StartEncoder() override;
    bool RenderChunk() override { return Poll() == result::kOk; }

private:
    ~COutputDriverCore() override;
    void ReadDopOption(sfx::ITagCollection* options);
    uint32_t StopLocked();
    // The receiver's load on cast_load_ (below); EndCastLoad cancels it and
    // joins it, within a poll slice of the session's.
    void LoadOnReceiver(CChromecast* cast, std::string content_type);
    void EndCastLoad();

    sfx::IFactory* const factory_;
    const WrapCallbackFn wrap_;
    sfx::IDriver* inner_ = nullptr;
    // The opened inner driver that Poll drives, and the lock that keeps a
    // Stop from closing it under a running render step.
    sfx::IDriver* rendering_ = nullptr;
    std::mutex render_mutex_;
    uint64_t device_ = 0;
    // A renderer's calls that wait for its answers, in the output's order:
    // the engine opens and starts a driver on the player's main thread.
    std::shared_ptr<CRendererSession> renderer_;
    uint32_t block_ms_ = 0;
    std::string url_;
    SStreamInfo metadata_;
    ovix::auto_deref_ptr<CUpnpFile> pipe_;
    sfx::SDriverOpenParams open_;
    sfx::SDriverInfo info_;
    const char* key_ = nullptr;
    std::string name_;
    SProtocolInfo record_;
    sfx::IDriver* keep_alive_ = nullptr;
    sfx::SFlacEncoderParams flac_{};
    int32_t kind_ = 1;
    bool network_up_ = true;
    uint8_t dop_ = 0;
    bool opened_ = false;
    // The engine starts a driver on the player's main thread, and a
    // receiver's connection, authentication, application start and load each
    // wait on it (a receiver that accepts and never answers holds a
    // connection 10 s, an unanswered request 15 s): they run on a thread of
    // their own, which touches only the members below and device_ and url_
    // (fixed while it runs). Volume calls made meanwhile would wait for the
    // session: the last level is kept and sent once the load is done.
    std::thread cast_load_;
    std::atomic<bool> cast_loading_{false};
    std::atomic<bool> cast_load_cancelled_{false};
    std::atomic<float> cast_pending_volume_{NAN};
    std::mutex cast_outcome_mutex_;  // a cancel and the failure's notice exclude each other
};

COutputDriverCore::~COutputDriverCore() {
    EndCastLoad();
    if (renderer_ != nullptr) renderer_->Close(false);
    if (keep_alive_ != nullptr) keep_alive_->Close();
}

void COutputDriverCore::ReadDopOption(sfx::ITagCollection* options) {
    dop_ = 0;
    if (options == nullptr) return;
    const sfx::STagItem* item = options->Find("drv_opt__dop");
    if (item != nullptr && item->data != nullptr && item->size >= 1 &&
        item->kind == sfx::kTagKindNumber) {
        dop_ = *static_cast<const uint8_t*>(item->data);
    }
}

uint32_t COutputDriverCore::EnumerateDevices(DeviceFn fn, void* user) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (fn == nullptr) return 0;
    CUPnP* cp = GetUPnP();
    if (cp == nullptr) return result::kNotPrepared;
    const SOutputSettings settings = ReadSettings();
    const SOutputFormatChoice choice = GetOutputFormatSetting(
        settings.format, static_cast<uint32_t>(settings.channel_mask), settings.rate, true);
    sfx::SAudioDeviceInfo device{};
    device.apiKey = "API<ovixsfx>";
    device.id = 0;
    std::string name;
    CChromecast* cast = kind_ == 2 ? GetChromecast() : nullptr;
    const bool named =
        device_ != 0 && (kind_ == 2 ? cast != nullptr && cast->GetDeviceName(device_, &name)
                                    : cp->GetDeviceName(device_, name));
    if (!named || name.empty()) name = "UPnP Audio";
    std::snprintf(device.name, sizeof device.name, "%s", name.c_str());
    device.driverKind = 18;
    device.driverKey = kDriverKey;
    device.driverIndex = 0;
    device.capabilities = 3;
    device.format.sampleKind = sfx::kSampleKindSigned;
    device.format.channels = choice.channels;
    device.format.sampleRate = choice.rate;
    device.format.bitsPerSample = 16;
    FixLayout(device.format);
    if (device_ != 0) {
        sfx::SAudioFormat format = device.format;
        SNegotiatedStream stream;
        const uint64_t key = device_;
        if (NegotiateStream(
                settings, kind_ == 2, false,
                [cp, key](const char* k, SProtocolInfo& out) {
                    return cp->GetRendererFormat(key, k, out);
                },
                format, stream) == result::kOk) {
            device.format.bitsPerSample = format.bitsPerSample;
            device.format.channels = std::max<uint32_t>(stream.record.max_channels, 1);
            device.format.sampleRate = stream.record.max_rate;
            FixLayout(device.format);
            device.rateMask |= stream.rate_mask;
        }
    }
    if ((dop_ & 3) != 0) {
        constexpr struct {
            uint32_t bit;
            uint32_t flag;
        } kDop[] = {{11, 0x800}, {13, 0x1000}, {15, 0x2000}, {17, 0x4000}, {19, 0x8000}};
        for (const auto& d : kDop) {
            if ((device.rateMask & (1u << d.bit)) != 0) device.capabilities |= d.flag;
        }
    }
    const uint32_t trailing[6] = {1, 400, 10, 5000, 2, 8};
    device.driverClass = trailing[0];
    std::memcpy(device.driverValues, trailing + 1, sizeof device.driverValues);
    fn(&device, sizeof device, user);
    return 1;
}

uint32_t COutputDriverCore::Open(const void* record, uint32_t size) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (record == nullptr || size != kDriverOpenSize) return result::kBadArgument;
    const auto* params = static_cast<const sfx::SDriverOpenParams*>(record);
    const sfx::SDriverOpenParams empty = sfx::MakeEmptyDriverOpenParams();
    if (std::memcmp(params, &empty, sizeof empty) == 0) return result::kBadArgument;
    const sfx::SAudioFormat& asked = params->format;
    if (asked.sampleKind == sfx::kSampleKindUnknown && asked.bitsPerSample == 0 &&
        asked.validBits == 0 && asked.sampleRate == 0 && asked.channelMask == 0 &&
        asked.blockAlign == 0) {
        return result::kBadArgument;
    }
    if (params->callback == nullptr || params->deviceName == nullptr) return result::kBadArgument;
    if (opened_) return result::kAlreadyRegistered;
    ReadDopOption(params->options);

    CUPnP* cp = GetUPnP();
    if (cp == nullptr) return result::kNotPrepared;
    // A stopped control point whose end still runs is not waited for here
    // (its open may come from the main thread): the output fails as without a
    // network, and the player goes back to the local device.
    if (!cp->IsRunning() && (CUPnP::IsStopping() || !cp->Start())) return kNetworkDown;

    const std::string id = params->deviceName;
    // A receiver's id names the Chromecast front's device; the stream is the
    // same one, served by the control point's web server.
    kind_ = id.rfind(CChromecast::kIdPrefix, 0) == 0 ? 2 : 1;
    CChromecast* cast = kind_ == 2 ? GetChromecast() : nullptr;
    if (kind_ == 2 && cast == nullptr) return result::kNotFound;
    device_ = kind_ == 2 ? cast->FindDeviceKey(id.c_str()) : cp->FindDeviceKey(id.c_str());
    if (device_ == 0) return result::kNotFound;

    bool listed = false;
    EnumerateDevices(
        [](const void* device, uint32_t, void* user) -> uint32_t {
            auto* self = static_cast<COutputDriverCore*>(user);
            self->info_.device = *static_cast<const sfx::SAudioDeviceInfo*>(device);
            return 1;
        },
        this);
    listed = info_.device.driverKey != nullptr;
    if (!listed) return result::kNotFound;
    if (!pipe_) pipe_.reset(cp->AcquireStreamFile());
    if (!pipe_) return result::kNoMemory;

    open_ = *params;
    open_.latencyMs = std::min<uint32_t>(open_.latencyMs, 10000);
    info_.driverKey = kDriverKey;
    info_.deviceIndex = open_.deviceIndex;
    info_.flags = open_.flags;
    info_.format = open_.format;
    info_.latencyMs = open_.latencyMs;

    SNegotiatedStream stream;
    const uint64_t key = device_;
    const SOutputSettings settings = ReadSettings();
    const uint32_t negotiated = NegotiateStream(
        settings, kind_ == 2, (dop_ & 2) != 0,
        [cp, key](const char* k, SProtocolInfo& out) { return cp->GetRendererFormat(key, k, out); },
        info_.format, stream);
    if (negotiated != result::kOk) return negotiated;
    key_ = stream.key;
    name_ = stream.name;
    info_.device.rateMask |= stream.rate_mask;

    const char* address = UpnpGetServerIpAddress();
    const unsigned port = UpnpGetServerPort();
    const std::string host = address != nullptr ? address : "127.0.0.1";
    char url[160];
    const char* ext = nullptr;
    if (std::strcmp(key_, "FMT<mpeg>") == 0) {
        ext = "mp3";
    } else if (std::strcmp(key_, "FMT<vorbis>") == 0) {
        ext = "ogg";
    } else if (std::strcmp(key_, "FMT<flac>") == 0) {
        ext = "flac";
    } else if (std::strcmp(key_, "FMT<wav>") == 0) {
        ext = "wav";
    } else if (IsLpcmKey(key_)) {
        ext = std::strcmp(key_, "FMT<L16>") == 0 ? "L16" : "L24";
    } else {
        return result::kUnsupportedFormat;
    }
    std::snprintf(url, sizeof url, "http://%s:%u/cli/stream.%s", host.c_str(), port, ext);
    url_ = url;
    if (std::strcmp(key_, "FMT<flac>") == 0) {
        flac_ = StreamFlacEncoderParams();
        open_.encoderParams = &flac_;
        open_.encoderParamsSize = sizeof flac_;
    } else {
        open_.encoderParams = nullptr;
        open_.encoderParamsSize = 0;
    }

    record_ = stream.record;
    record_.stream_format = info_.format;
    std::string protocol = record_.protocol == 1 ? "http-get" : "";
    protocol += ":*:" + record_.GetContentType() + ":" + record_.GetDlnaFeatures();
    metadata_ = SStreamInfo{};
    metadata_.protocol_info = protocol;

    if (info_.format.sampleRate != open_.format.sampleRate) {
        const uint32_t block = RecomputeBlockFrames(open_.format.sampleRate, open_.framesPerBlock,
                                                    info_.format.sampleRate);
        if (block == 0) return result::kBadArgument;
        open_.framesPerBlock = block;
    }
    metadata_.format = info_.format;
    char title[160];
    std::snprintf(title, sizeof title, "KESTROV [%s, %u, %u/%u]", name_.c_str(),
                  info_.format.channels, static_cast<unsigned>(info_.format.bitsPerSample),
                  info_.format.sampleRate);
    metadata_.title = title;
    metadata_.stream_name = title;
    block_ms_ =
        info_.format.sampleRate != 0
            ? static_cast<uint32_t>(uint64_t{open_.framesPerBlock} * 1000 / info_.format.sampleRate)
            : 0;

    // A local output kept open beside the stream, as on devices whose audio
    // session ends without one; the stream goes on without it.
    if (keep_alive_ == nullptr) {
        if (sfx::IFactory* factory = factory_) {
            if (sfx::IDriverFactory* local =
                    factory->FindDriver("DRV<default>", sfx::kDriverOutput)) {
                keep_alive_ = local->Create();
                if (keep_alive_ != nullptr) {
                    sfx::SDriverOpenParams quiet = sfx::MakeEmptyDriverOpenParams();
                    quiet.deviceIndex = 0;
                    quiet.format.sampleKind = sfx::kSampleKindSigned;
                    quiet.format.channels = 2;
                    quiet.format.bitsPerSample = 16;
                    quiet.format.sampleRate = 44100;
                    FixLayout(quiet.format);
                    quiet.framesPerBlock = 4096;
                    quiet.latencyMs = 250;
                    if (keep_alive_->Open(&quiet, sizeof quiet) != result::kOk) {
                        keep_alive_->Close();
                        keep_alive_ = nullptr;
                    }
                }
            }
        }
    }

    cp->SetStreamRecord(&record_,
                        AnnouncedStreamLength(settings.stream_size_type, stream.kind == 2));
    // The renderer's connection is prepared and the volumes brought in
    // step on the session's thread, before anything the output asks later.
    if (kind_ == 1) {
        renderer_ = CRendererSession::Open(device_, protocol);
        if (renderer_ == nullptr) return result::kNoMemory;
    }
    // A successful open lets go of the options the caller handed over.
    if (params->options != nullptr) params->options->Release();
    open_.options = nullptr;
    opened_ = true;
    return result::kOk;
}

uint32_t COutputDriverCore::Start(uint32_t) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    CUPnP* cp = GetUPnP();
    if (cp == nullptr || !cp->IsRunning() || !pipe_ || !opened_) return result::kNotPrepared;
    if (inner_ != nullptr) return result::kOk;
    sfx::IDriverFactory* file =
        factory_ != nullptr ? factory_->FindDriver("DRV<file>", sfx::kDriverOutput) : nullptr;
    if (file == nullptr) return result::kNotFound;
    inner_ = file->Create();
    if (inner_ == nullptr) return result::kNoMemory;

    CUpnpFile::SBinding binding;
    binding.encoder = this;
    binding.format = info_.format;
    binding.buffer_ms = std::max<uint32_t>(open_.latencyMs, block_ms_);
    binding.chunk = open_.framesPerBlock;
    binding.swap_bits = IsLpcmKey(key_) ? info_.format.bitsPerSample : 0u;
    pipe_->Bind(binding);

    if (kind_ == 2) {
        // The receiver's session opens with the load (its authentication,
        // connection and application start), off this thread; the volume
        // and play state follow its status from then on.
        CChromecast* cast = GetChromecast();
        if (cast == nullptr) {
            util::LogWarning("UPNP", "cast receiver %llu: no Chromecast front; local output",
                             static_cast<unsigned long long>(device_));
            pipe_->Unbind();
            inner_->Close();
            inner_ = nullptr;
            cast::CastHost().ShowFailedNotice();
            cast::CastHost().SwitchOutputDevice(0);
            return result::kNotFound;
        }
        EndCastLoad();  // none runs: every stop ended it
        cast_load_cancelled_ = false;
        cast_pending_volume_ = NAN;
        cast_loading_ = true;
        cast_load_ =
            std::thread(&COutputDriverCore::LoadOnReceiver, this, cast, record_.content_format);
    } else if (renderer_ != nullptr) {
        renderer_->Play(url_, metadata_);
    }
    if (keep_alive_ != nullptr) keep_alive_->Start(0);
    return result::kOk;
}

int32_t COutputDriverCore::StartEncoder() {
    // Not under the driver's mutex: Start holds it while it tells the
    // renderer the URI, and a renderer may fetch the stream before it
    // answers (gmediarender does, within SetAVTransportURI), which starts
    // the encoder here; both waited for each other until the action timed
    // out. What this reads is set before the stream file was bound; the
    // render lock keeps a Stop from closing the inner driver meanwhile.
    std::lock_guard<std::mutex> render(render_mutex_);
    if (inner_ == nullptr || !pipe_) return static_cast<int32_t>(result::kNotPrepared);
    auto* proxy = static_cast<sfx::IRWCallback*>(wrap_(open_.callback));
    if (proxy == nullptr) return static_cast<int32_t>(result::kNoMemory);
    sfx::SDriverOpenParams params = open_;
    // The encoder writes the negotiated stream, the format this driver
    // reported to the engine (and the pipe was bound to), not the one the
    // engine first asked for: a 24-bit stream opened at the asked 16 bits
    // took the mix's 24-bit blocks at the wrong width and wrote no frame.
    params.format = info_.format;
    params.deviceIndex = 0;
    params.deviceName = IsLpcmKey(key_) ? "FMT<wav>" : key_;
    params.flags = sfx::kDriverFlagPolled | sfx::kDriverFlagUnpaced;
    params.callback = proxy;
    params.output = pipe_.get();
    params.options = nullptr;
    params.notify = nullptr;
    params.notifyContext = nullptr;
    // The stream takes over a reference of the file it writes into, ours
    // until it starts.
    auto handed = ovix::auto_deref_ptr<CUpnpFile>::shared(pipe_.get());
    uint32_t code = inner_->Open(&params, sizeof params);
    if (code == result::kOk) code = inner_->Start(0);
    if (code != result::kOk) {
        handed.reset();
        proxy->Destroy();
        util::LogWarning("UPNP", "stream encoder %s could not start (%u)", params.deviceName, code);
        return static_cast<int32_t>(code);
    }
    handed.detach();  // the stream's now
    rendering_ = inner_;
    return 0;
}

uint32_t COutputDriverCore::Poll() {
    std::lock_guard<std::mutex> render(render_mutex_);
    return rendering_ != nullptr ? rendering_->Poll() : result::kNotPrepared;
}

void COutputDriverCore::LoadOnReceiver(CChromecast* cast, std::string content_type) {
    bool loaded = cast->Load(device_, url_, content_type, true, false, &cast_load_cancelled_);
    if (loaded) {
        cast->Play(device_, true);
        cast_loading_ = false;
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("UPNP", "cast receiver %llu: the stream loaded",
                             static_cast<unsigned long long>(device_));
        // A level set while the load ran; one set from now on goes at once.
        const float level = cast_pending_volume_.exchange(NAN);
        if (!std::isnan(level)) cast->SetVolume(device_, level);
        return;
    }
    cast_loading_ = false;
    std::lock_guard<std::mutex> hold(cast_outcome_mutex_);
    if (cast_load_cancelled_) return;  // the output was left meanwhile
    util::LogWarning("UPNP", "cast receiver %llu did not load the stream; local output",
                     static_cast<unsigned long long>(device_));
    // Nothing will ever read the stream: the user is told, and the player
    // leaves the network output now (its stop closes the stream), as it does
    // when an open channel fails, instead of playing into it until the
    // watchdog notices.
    cast::CastHost().ShowFailedNotice();
    cast::CastHost().SwitchOutputDevice(0);
}

void COutputDriverCore::EndCastLoad() {
    if (!cast_load_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(cast_outcome_mutex_);
        cast_load_cancelled_ = true;
    }
    if (CChromecast* cast = GetChromecast()) cast->CancelLoad();
    cast_load_.join();
}

uint32_t COutputDriverCore::StopLocked() {
    if (kind_ == 2) EndCastLoad();
    if (inner_ == nullptr) return result::kOk;
    CUPnP* cp = GetUPnP();
    if (cp == nullptr) return result::kNotPrepared;
    network_up_ = cp->IsRunning();
    if (network_up_ && kind_ == 2) {
        // The media stops without waiting for the receiver's answer, then
        // the channel closes: a later Start loads on a new one.
        if (CChromecast* cast = GetChromecast()) {
            cast->StopMedia(device_, true);
            cast->Close(device_);
        }
    } else if (network_up_ && renderer_ != nullptr) {
        renderer_->StopTransport();
    }
    // The unbind ends a running read at its next check; the encoder is
    // closed only once no read can reach it.
    if (pipe_) pipe_->Unbind();
    {
        std::lock_guard<std::mutex> render(render_mutex_);
        rendering_ = nullptr;
        inner_->Close();
        inner_ = nullptr;
    }
    if (keep_alive_ != nullptr) keep_alive_->Stop();
    return result::kOk;
}

uint32_t COutputDriverCore::Stop() {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    return StopLocked();
}

uint32_t COutputDriverCore::Close() {
    {
        std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
        StopLocked();
        CUPnP* cp = GetUPnP();
        if (cp != nullptr && opened_) {
            if (network_up_ && kind_ == 2) {
                if (CChromecast* cast = GetChromecast()) cast->Close(device_);
            } else if (renderer_ != nullptr) {
                // Its connection ends on the session's thread, and a
                // preparation still waiting for its answer is let go.
                renderer_->Close(network_up_);
                renderer_ = nullptr;
            }
            if (cp->ActiveRenderer() == device_) cp->SetActiveRenderer(0, 0);
            cp->SetStreamRecord(nullptr);
        }
        if (opened_ && open_.callback != nullptr) open_.callback->Destroy();
        open_.callback = nullptr;
        opened_ = false;
    }
    delete this;
    return result::kOk;
}

uint32_t COutputDriverCore::GetInfo(void* destination, uint32_t length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (destination == nullptr || length == 0) return result::kBadArgument;
    std::memcpy(destination, &info_, std::min<uint32_t>(length, sizeof info_));
    return result::kOk;
}

uint32_t COutputDriverCore::Control(uint32_t code, void* buffer, uint32_t* length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (buffer == nullptr || length == nullptr) return result::kBadArgument;
    CUPnP* cp = GetUPnP();
    if (cp == nullptr || !cp->IsRunning()) return result::kNotPrepared;
    switch (code) {
        case sfx::kDriverControlVolumeCaps: {
            const uint32_t on = kind_ == 1 || kind_ == 2 ? 1u : 0u;
            std::memcpy(buffer, &on, std::min<uint32_t>(*length, 4));
            *length = 4;
            return result::kOk;
        }
        case sfx::kDriverControlGetVolume: {
            float volume = 0.0f;
            CChromecast* cast = kind_ == 2 ? GetChromecast() : nullptr;
            // The receiver's level is not known before its load is done.
            if (cast != nullptr && cast_loading_) return result::kNotPrepared;
            if (cast != nullptr && device_ != 0) {
                // Its level as its statuses last said (they come by
                // themselves at each change) or as last set: a GET_STATUS
                // here would wait for the receiver's answer on the
                // caller's thread.
                if (!cast->GetKnownVolume(device_, &volume)) volume = 0.0f;
                std::memcpy(buffer, &volume, std::min<uint32_t>(*length, 4));
            } else if (kind_ == 1 && device_ != 0) {
                // The renderer is not asked here (its answer would be
                // waited for on the caller's thread): its level as last
                // heard or set, none before its volume is in step.
                if (renderer_ == nullptr || !renderer_->KnownVolume(volume))
                    return result::kNotPrepared;
                std::memcpy(buffer, &volume, std::min<uint32_t>(*length, 4));
            }
            *length = 4;
            return result::kOk;
        }
        case sfx::kDriverControlSetVolume: {
            float volume = 1.0f;
            if (*length != 0) std::memcpy(&volume, buffer, std::min<uint32_t>(*length, 4));
            if (kind_ == 2 && device_ != 0) {
                // Kept for the load's end while it runs, and taken back here
                // when it ended meanwhile (whichever takes it sends it).
                cast_pending_volume_ = volume;
                CChromecast* cast = GetChromecast();
                if (cast != nullptr && !cast_loading_) {
                    const float level = cast_pending_volume_.exchange(NAN);
                    if (!std::isnan(level)) cast->SetVolume(device_, level);
                }
            } else if (kind_ == 1 && device_ != 0 && renderer_ != nullptr) {
                renderer_->SetVolume(volume);
            }
            return result::kOk;
        }
        case 5: {
            if (key_ == nullptr) return result::kNotPrepared;
            std::string text = std::string(info_.device.name) + " [" +
                               (kind_ == 2 ? "Chromecast Audio" : "UPnP Audio") + "] (" + name_ +
                               ")";
            if (*length == 0) return result::kBadArgument;
            const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), *length - 1);
            std::memcpy(buffer, text.data(), n);
            static_cast<char*>(buffer)[n] = '\0';
            *length = n;
            return result::kOk;
        }
        case sfx::kDriverControlOptions: {
            sfx::ITagCollection* options = nullptr;
            std::memcpy(&options, buffer, std::min<uint32_t>(*length, sizeof options));
            ReadDopOption(options);
            return result::kOk;
        }
        case 12: {
            if (!ReadSettings().push_tags) return result::kOk;
            sfx::ITagCollection* tags = nullptr;
            std::memcpy(&tags, buffer, std::min<uint32_t>(*length, sizeof tags));
            if (tags == nullptr) return result::kBadArgument;
            auto text = [tags](const char* name, std::string& out) {
                const sfx::STagItem* item = tags->Find(name);
                if (item == nullptr || item->data == nullptr) return false;
                if (item->kind == sfx::kTagKindText) {
                    out.assign(static_cast<const char*>(item->data),
                               strnlen(static_cast<const char*>(item->data), item->size));
                    return true;
                }
                if (item->kind != sfx::kTagKindText16) return false;
                const auto* units = static_cast<const char16_t*>(item->data);
                const uint32_t count = item->size / 2;
                uint32_t used = 0;
                while (used < count && units[used] != 0) ++used;
                out = util::Utf8OfUtf16Lossy(std::u16string_view(units, used));
                return true;
            };
            std::string value;
            if (text("TNID__TITLE", value)) metadata_.title = value;
            metadata_.artist = text("TNID__ARTIST", value) ? value : std::string();
            metadata_.album = text("TNID__ALBUM", value) ? value : std::string();
            if (kind_ == 1 && opened_ && renderer_ != nullptr) renderer_->SendTags(url_, metadata_);
            return result::kOk;
        }
        default:
            return result::kNotSupported;
    }
}

}  // namespace

sfx::SFlacEncoderParams StreamFlacEncoderParams() {
    return sfx::SFlacEncoderParams{sfx::kFlacFormatKey, 1, 1152, 0};
}

uint32_t RecomputeBlockFrames(uint32_t requested_rate, uint32_t requested_block,
                              uint32_t negotiated_rate) {
    if (requested_block == 0) return 0;
    const uint64_t h = uint64_t{requested_rate} * 1000;
    uint64_t n = h / requested_block;
    while (n > 1 && h % n != 0) --n;
    if (n == 0) return 0;
    const uint64_t frames = (uint64_t{negotiated_rate} * 1000 / n + 3) & ~uint64_t{3};
    return frames <= UINT32_MAX ? static_cast<uint32_t>(frames) : 0u;
}

uint32_t NegotiateStream(const SOutputSettings& settings, bool chromecast, bool bit_exact,
                         const SinkLookup& sink, sfx::SAudioFormat& format,
                         SNegotiatedStream& out) {
    out = SNegotiatedStream{};
    const SOutputFormatChoice choice = GetOutputFormatSetting(
        settings.format, static_cast<uint32_t>(settings.channel_mask), settings.rate, true);
    const SFormatName* chosen = &FindFormatName(choice.name);
    std::string name = chosen->name;
    const char* key = nullptr;
    uint16_t bits = chosen->bits;
    SProtocolInfo record;
    auto lpcm_key = [&](uint16_t& lpcm_bits) {
        SProtocolInfo lpcm;
        const bool l24 = sink("FMT<L24>", lpcm) && lpcm.content_format.rfind("audio/L24", 0) == 0;
        lpcm_bits = l24 ? 24 : 16;
        return l24 ? "FMT<L24>" : "FMT<L16>";
    };
    out.kind = chromecast ? 2 : 1;
    if (chromecast) {
        if (name == "MP3") {
            key = "FMT<mpeg>";
            record.content_format = "audio/mpeg";
        } else {
            key = "FMT<flac>";
            record.content_format = "audio/flac";
            if (name != "FLAC 16-bit" && name != "FLAC 32-bit") {
                name = "FLAC";
                bits = 24;
            }
        }
        record.protocol = 1;
        record.min_channels = record.max_channels = 2;
        record.min_rate = 44100;
        record.max_rate = 192000;
    } else if (name != "LPCM") {
        key = chosen->key;
        if (!sink(key, record)) key = nullptr;
    }
    if (key == nullptr && !chromecast) {
        const struct {
            const char* key;
            const char* name;
            uint16_t bits;
        } kChain[] = {{nullptr, "LPCM", 24},
                      {"FMT<flac>", "FLAC", 24},
                      {"FMT<wav>", "WAV", 24},
                      {"FMT<vorbis>", "OGG Vorbis", 32},
                      {"FMT<mpeg>", "MP3", 16}};
        for (const auto& step : kChain) {
            uint16_t step_bits = step.bits;
            const char* step_key = step.key != nullptr ? step.key : lpcm_key(step_bits);
            SProtocolInfo found;
            if (sink(step_key, found)) {
                key = step_key;
                name = step.name;
                bits = step_bits;
                record = found;
                break;
            }
        }
        if (key == nullptr) return result::kNotFound;
    }
    if (key != nullptr && name == "LPCM" && IsLpcmKey(key)) key = lpcm_key(bits);
    if (bit_exact) {
        if (name == "FLAC") {
            key = "FMT<flac>";
        } else {
            key = "FMT<wav>";
            name = "WAV";
            bits = 24;
        }
        if (chromecast || !sink(key, record)) return result::kUnsupportedFormat;
    }

    if (record.min_channels != 0 && record.max_channels != 0) {
        const uint32_t clamped =
            std::clamp<uint32_t>(format.channels, record.min_channels, record.max_channels);
        if (clamped != format.channels) {
            format.channels = clamped;
            FixLayout(format);
        }
    }
    if (record.min_rate != 0 && record.max_rate != 0) {
        format.sampleRate = std::clamp(format.sampleRate, record.min_rate, record.max_rate);
    }
    uint32_t low = 0;
    uint32_t high = 0;
    format.sampleKind = sfx::kSampleKindSigned;
    if (std::strcmp(key, "FMT<mpeg>") == 0) {
        format.bitsPerSample = 16;
        format.sampleRate = std::clamp<uint32_t>(format.sampleRate, 32000, 48000);
        low = 6, high = 8;
    } else if (std::strcmp(key, "FMT<vorbis>") == 0) {
        format.sampleKind = sfx::kSampleKindFloat;
        format.bitsPerSample = 32;
        format.sampleRate = std::clamp<uint32_t>(format.sampleRate, 32000, 192000);
        low = 6, high = 12;
    } else if (std::strcmp(key, "FMT<flac>") == 0) {
        format.bitsPerSample = bits;
        if (chromecast) {
            low = RateIndex(record.min_rate), high = RateIndex(record.max_rate);
        } else {
            low = 6, high = 16;
        }
    } else if (std::strcmp(key, "FMT<wav>") == 0) {
        format.bitsPerSample = bits;
        low = 6, high = 16;
    } else if (IsLpcmKey(key)) {
        format.bitsPerSample = std::strcmp(key, "FMT<L24>") == 0 ? 24 : 16;
        low = RateIndex(record.min_rate), high = RateIndex(record.max_rate);
    } else {
        return result::kUnsupportedFormat;
    }
    format.validBits = 0;
    FixLayout(format);
    out.key = key;
    out.name = name;
    out.record = record;
    out.rate_mask = RateBits(low, high);
    return result::kOk;
}

IOutputDriverCore* CreateOutputDriverCore(void* engine_factory, WrapCallbackFn wrap) {
    if (wrap == nullptr) return nullptr;
    return new (std::nothrow) COutputDriverCore(static_cast<sfx::IFactory*>(engine_factory), wrap);
}

bool RegisterOutputDriver(sfx::IFactory* factory, uint32_t engine_bits, OutputSettingsFn settings) {
    SettingsSource() = std::move(settings);
    if (factory == nullptr) return false;
    // The factory is the bound build's, seen through the player's view of
    // the engine: its registration is made in that build's own types.
    if (engine_bits == 64) {
        return ovix::sfx64::netout::RegisterOutputDriver(
            reinterpret_cast<ovix::sfx64::IFactory*>(factory));
    }
    return ovix::sfx::netout::RegisterOutputDriver(factory);
}

}  // namespace ovix::mp::upnp
