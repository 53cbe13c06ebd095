#include "analysis/offline_render.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "util/steady_ms.h"

namespace ovix::mp::analysis {

namespace {

namespace sfx = ovix::sfx;

// Open flags of the analysed sound: streamed from its file (a sound decoded
// whole into memory would take a cut file's decodable part for its length)
// with synchronous buffer fills, so that each pumped block has its samples
// without waiting on the stream thread.
constexpr uint32_t kOfflineSoundFlags = sfx::kSoundOpenStream | sfx::kSoundOpenSyncFill;
// Stream open options; the strict one makes the sound give up after 4
// consecutive failed reads instead of 128.
constexpr uint32_t kStreamOptions = 3;
constexpr uint32_t kStrictStreamOptions = 19;
// The bus renders blocks of this many milliseconds.
constexpr uint32_t kBlockMs = 200;
// The pause after each publication, so that the worker's low-priority thread
// leaves the processor to playback now and then.
constexpr int kPublishPauseMs = 5;

// Hands the mix to the caller's listener up to the sound's length: the bus
// renders whole blocks, and the zeros after the sound's last frame are no
// part of the track (they would lower its mean and its loudness). Owned by
// the render, which lets the bus go first.
class CLengthLimit final : public sfx::IOutputListener {
public:
    CLengthLimit(sfx::IOutputListener* target, int64_t frames) : target_(target), left_(frames) {}
    void Destroy() override {}
    void OnOutputData(uint64_t passId, sfx::bus_sample_t** channels, uint32_t frames) override {
        if (left_ >= 0) {
            if (left_ == 0) return;
            if (static_cast<int64_t>(frames) > left_) frames = static_cast<uint32_t>(left_);
            left_ -= frames;
        }
        target_->OnOutputData(passId, channels, frames);
    }

private:
    sfx::IOutputListener* target_;
    int64_t left_;  // frames still to pass on; -1 without a known length
};

}  // namespace

bool RenderOffline(const SRenderRequest& request, IRenderControl& control, ERenderOutcome& outcome,
                   const char*& failure, const SRenderTiming& timing) {
    outcome = ERenderOutcome::kCompleted;
    failure = nullptr;
    // Each way out names its step for the worker's log.
    auto fail = [&failure](const char* step) {
        failure = step;
        return false;
    };
    sfx::mini::System& client = sfx::mini::System::Instance();
    if (!client.IsBound() || client.system == nullptr) return fail("no engine");
    if (!request.network) {
        // Only regular files: a FIFO or a device would block the read, a
        // folder has nothing to render.
        struct stat st {};
        if (::stat(request.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail("not a regular file");
    }

    const ovix::auto_deref_ptr<sfx::ISound> sound(
        client.CreateOfflineSound(request.path.c_str(), kOfflineSoundFlags,
                                  request.strict ? kStrictStreamOptions : kStreamOptions));
    if (!sound) return fail("sound open");
    sfx::SAudioFormat format{};
    if (sound->GetFormat(&format) != sfx::result::kOk || format.sampleRate == 0 ||
        format.channels == 0)
        return fail("sound format");
    int64_t regionOffset = 0;
    int64_t regionLength = -1;
    if (!request.region.IsWhole()) {
        const sfx::SSoundPlayRange range{sfx::kUnitMilliseconds, 1, request.region.start,
                                         request.region.length};
        if (sound->SetPlayRange(&range) != sfx::result::kOk) return fail("play range");
        regionOffset = request.region.start * format.sampleRate / 1000;
        regionLength = request.region.length * format.sampleRate / 1000;
    }

    sfx::SAudioFormat busFormat = sfx::kUnsetAudioFormat;
    busFormat.sampleKind = sfx::kSampleKindFloat;
    busFormat.channels = format.channels;
    busFormat.bitsPerSample = 32;
    busFormat.sampleRate = format.sampleRate;
    busFormat.channelMask = format.channelMask;
    busFormat.totalFrames = -1;

    // The end the position must reach: the region's, else the stream's
    // length when known.
    const int64_t total = regionLength >= 0 ? regionLength : format.totalFrames;
    std::unique_ptr<CLengthLimit> limit;
    const ovix::auto_deref_ptr<sfx::IMasterMix> master(client.CreateMasterMix());
    if (!master) return fail("master mix");
    sfx::SMasterMixArgs args = sfx::mini::DefaultMasterArgs();
    args.system = client.system;
    args.format = busFormat;
    args.blockRate = sfx::mini::BlockRateForPeriod(kBlockMs, format.sampleRate);
    args.driverKey = "DRV<file>";
    args.deviceName = "FMT<null>";
    args.deviceIndex = -1;
    args.renderMode = sfx::kRenderDriverPumped | sfx::kRenderCallerPumps;
    args.latency = kBlockMs;
    if (master->Open(&args, sizeof args) != sfx::result::kOk) return fail("bus open");
    sfx::SAudioFormat mixFormat{};
    if (master->GetFormat(&mixFormat) != sfx::result::kOk) return fail("bus format");
    const uint32_t busBits = client.boundBits != 0 ? client.boundBits : 32;
    sfx::IOutputListener* listener =
        control.MakeListener(mixFormat.channels, mixFormat.sampleRate, busBits);
    if (listener == nullptr) return fail("listener");
    limit = std::make_unique<CLengthLimit>(listener, total);
    master->SetOutputListener(limit.get());
    if (master->Start(8) != sfx::result::kOk) return fail("bus start");
    sfx::SMasterMixStatus status{};
    master->GetStatus(&status, sizeof status);

    const ovix::auto_deref_ptr<sfx::ISubMix> subMix(client.CreateSubMix());
    if (!subMix || subMix->Open(client.system, &mixFormat) != 0) return fail("sub-mix");
    sfx::IVoice* bus = master.get();
    if (subMix->SetOutputs(&bus, 1) != sfx::result::kOk) return fail("sub-mix link");
    struct SDisconnect {
        sfx::ISource* source;
        ~SDisconnect() { source->SetOutputs(nullptr, 0); }
    } subMixLink{subMix.get()};
    if (request.equaliser != nullptr) {
        const sfx::SEffectDescriptor descriptor = sfx::mini::EffectRequest(sfx::kEffectEqualiser);
        if (client.EffectCreate(subMix.get(), &descriptor, request.equaliser, -1) == nullptr)
            return fail("equaliser");
    }
    sfx::IVoice* mix = subMix.get();
    if (sound->SetOutputs(&mix, 1) != sfx::result::kOk) return fail("sound link");
    SDisconnect soundLink{sound.get()};
    if (sound->Play(sfx::kPlayRewind) != sfx::result::kOk) return fail("play");

    // One block of slack either way on the end.
    const int64_t slack = status.framesPerBlock != 0 ? status.framesPerBlock : 1;
    auto position = [&](sfx::SSoundPlaybackInfo& info) {
        if (sound->GetPlaybackInfo(&info, sizeof info, false) != sfx::result::kOk) return false;
        if (regionLength >= 0) {
            info.positionFrames -= regionOffset;
            info.totalFrames = regionLength;
        }
        return true;
    };
    auto reachedEnd = [&](const sfx::SSoundPlaybackInfo& info) {
        return total >= 0 && info.positionFrames + slack >= total;
    };

    bool ended = false;  // the sound played to its end
    bool failed = false;
    int64_t nextPublish = 0;
    int64_t publishedPosition = -1;
    int64_t stalledSince = -1;
    // The furthest position the sound reported: at its end the sound goes
    // back to its start before it stops playing, so the end is judged by
    // this.
    sfx::SSoundPlaybackInfo last{};
    bool known = false;
    for (;;) {
        if ((sound->GetPlayState() & sfx::kPlayStatePlaying) == 0) {
            ended = true;
            break;
        }
        if (master->Process() != sfx::result::kOk) {
            failed = true;
            break;
        }
        sfx::SSoundPlaybackInfo info{};
        if (!position(info)) {
            failed = true;
            break;
        }
        if (!known || info.positionFrames > last.positionFrames) last = info;
        known = true;
        const int64_t now = util::SteadyMs();
        if (now < nextPublish) continue;
        outcome = control.Check();
        if (outcome != ERenderOutcome::kCompleted) break;
        if (info.positionFrames == publishedPosition) {
            // A stalled read: at the end it is the end; short of it the
            // render waits, then gives up.
            if (reachedEnd(info)) {
                ended = true;
                break;
            }
            if (stalledSince < 0) stalledSince = now;
            if (now - stalledSince >= timing.stallMs) {
                failed = true;
                break;
            }
        } else {
            stalledSince = -1;
            publishedPosition = info.positionFrames;
            control.Publish(info);
        }
        nextPublish = now + timing.publishMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPublishPauseMs));
    }

    sound->Stop(0);
    if (outcome != ERenderOutcome::kCompleted) return false;
    if (failed || !ended) return fail("render");
    // A sound that stopped short of its length gave up (a truncated or
    // damaged stream): no measurement. Without a known length the end of
    // the stream is all there is.
    if (total >= 0 && !(known && reachedEnd(last))) return fail("stopped short of the end");
    return true;
}

}  // namespace ovix::mp::analysis
