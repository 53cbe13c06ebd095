/*
 * Runs one ALSA playback or capture stream. Open settles format and periods with the device and
 * sizes the buffers; Start launches the renderer, if there is one, and then an I/O thread that
 * moves one device period per turn. In playback, data goes from the callback through the
 * renderer's blocks and the carry-over into the period buffer and on to ALSA; in capture, what was
 * read goes straight to the callback. The driver's recursive lock covers Open, Start and Stop,
 * while the I/O thread learns of a stop from an atomic flag and its own stop request.
 */
#include "drivers/alsa_driver.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "core/library_state.h"
#include "drivers/open_params_check.h"
#include "drivers/period_layout.h"
#include "drivers/silence.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// The device cache lives until the library's clean-up; the first driver made
// while no clean-up is registered registers it.
oxa::threads::mutex g_setup_mutex;
bool g_setup_done = false;

// Resetting the flag lets a driver made after the clean-up register again; without it the cache
// filled from then on would not be emptied by the next clean-up.
void CleanupDevices(void*) {
    std::lock_guard<oxa::threads::mutex> guard(g_setup_mutex);
    g_setup_done = false;
    ClearAlsaDeviceCache();
}

// Gives up instead of waiting when the mutex is taken, since its holder is already registering or
// cleaning up. Without a library state the flag stays false, and the next driver made tries again.
void SetupOnce() {
    if (!g_setup_mutex.try_lock()) return;
    if (!g_setup_done) {
        if (CLibraryState* state = LibraryState()) {
            g_setup_done = true;
            state->cleanup.add(&CleanupDevices);
        }
    }
    g_setup_mutex.unlock();
}

// The records of listed ports to `fn` in the listing's order, the first one
// marked the default, until `fn` answers 0; the number reported.
uint32_t ReportPorts(const std::vector<AlsaPort>& ports, bool output, DeviceInfoFn fn, void* user) {
    uint32_t reported = 0;
    for (const AlsaPort& port : ports) {
        SAudioDeviceInfo info;
        // A port that cannot be opened is passed over and does not use up the default mark, which
        // goes to the first device really reported.
        if (!BuildAlsaDevice(port, output, &info)) continue;
        // Set on the local copy, so the cached record stays unmarked and can be reported later in
        // another place of the listing.
        if (reported == 0) info.capabilities |= kDeviceCapDefault;
        ++reported;
        if (fn(&info, sizeof(info), user) == 0) break;
    }
    return reported;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Carry-over and fill

bool CarryBuffer::Reserve(uint32_t bytes) {
    // The buffer grows and does not shrink. Held bytes are copied before the old block is freed,
    // and a failed allocation leaves buffer and contents as they were.
    if (capacity >= bytes) return true;
    auto* grown = static_cast<uint8_t*>(oxa::memory::aligned_allocate(bytes, 16));
    if (grown == nullptr) return false;
    if (held > 0) std::memcpy(grown, data, held);
    oxa::memory::aligned_free(data);
    data = grown;
    capacity = bytes;
    return true;
}

void CarryBuffer::Free() {
    oxa::memory::aligned_free(data);
    data = nullptr;
    capacity = held = 0;
}

// Reads whole units from the source, whatever size is asked for, and returns the bytes placed.
// With size 4096, unit 1500 and an empty carry-over, two units go straight in (3000 bytes); a
// third is read into the carry-over, 1096 bytes of it fill the destination and 404 stay held. The
// next fill starts with those 404. A result below size means that the source returned 0, is
// missing, or the carry-over could not grow.
uint32_t FillFromSource(uint8_t* destination, uint32_t size, IRWCallback* source,
                        CarryBuffer* carry, uint32_t unit) {
    uint32_t written = 0;
    // What the previous fill could not place goes first.
    if (carry->held > 0) {
        const uint32_t n = std::min(carry->held, size);
        std::memcpy(destination, carry->data, n);
        carry->held -= n;
        if (carry->held > 0) std::memmove(carry->data, carry->data + n, carry->held);
        written = n;
    }
    if (source == nullptr || unit == 0) return written;
    // Whole units straight into the destination while it is aligned.
    while (written < size && size - written >= unit &&
           (reinterpret_cast<uintptr_t>(destination + written) & 3u) == 0) {
        const uint32_t got = source->Read(destination + written, unit);
        if (got == 0) return written;
        // Clamped, so that a source claiming more than it was asked for cannot push written past
        // size.
        written += std::min(got, unit);
    }
    // The tail through the carry-over: whatever does not fit stays for the next fill.
    while (written < size) {
        // The carry-over is empty whenever this line is reached: bytes are left over only when the
        // destination is full, which ends the loop. Reading over its start therefore loses
        // nothing.
        if (!carry->Reserve(unit)) return written;
        const uint32_t got = std::min(source->Read(carry->data, unit), unit);
        if (got == 0) return written;
        const uint32_t n = std::min(got, size - written);
        std::memcpy(destination + written, carry->data, n);
        written += n;
        carry->held = got - n;
        if (carry->held > 0) std::memmove(carry->data, carry->data + n, carry->held);
    }
    return written;
}

// ---------------------------------------------------------------------------------------------
// Context

class CAlsaDriver::Context {
public:
    class CRendererCallback;
    class IoWorker;

    explicit Context(CAlsaDriver* owner) : driver(owner) {}
    ~Context();

    // One device period: the stand-in for the device's render callback.
    void Render(uint8_t* destination, uint32_t size);
    bool StartIo();
    void StopIo();

    // Not owned; Close deletes the context before the driver itself.
    CAlsaDriver* driver;
    IRWCallback* source = nullptr;  // the driver callback or the renderer callback
    CarryBuffer carry;
    PcmHandle pcm;
    // Set before the I/O thread starts and cleared before it is joined. The loop and the retries
    // in FillPeriod both end on it.
    std::atomic<bool> started{false};
    CDriverRenderer* renderer = nullptr;
    CRendererCallback* renderer_callback = nullptr;
    // The I/O thread's period and buffer.
    uint32_t period_frames = 0;
    // One device period, period_frames * blockAlign. It can differ from the unit read from the
    // source, which is why the carry-over exists.
    uint32_t io_bytes = 0;
    uint8_t* io_buffer = nullptr;
    // Used by the thread while it runs, so it is deleted after the join.
    IoWorker* io_body = nullptr;
    oxa::threads::thread* io_thread = nullptr;
    // A copy of the settled info_.format, which the I/O thread reads without taking the driver's
    // lock.
    SAudioFormat format{};
    // A device that does not wait (ALSA's "null"): the I/O thread keeps the
    // pace of `clock` instead, `buffer_frames` ahead for playback, unless the
    // open asked for no pacing (kDriverFlagUnpaced).
    bool clock_paced = false;
    uint32_t buffer_frames = 0;
    CDeviceClock clock;
    // Since Open: the render thread's blocks, the I/O thread's xruns.
    CRealtimeCounters counters;
};

// Hands the renderer's blocks out in the sizes the fill asks for.
class CAlsaDriver::Context::CRendererCallback final : public IRWCallback {
public:
    CRendererCallback(Context* context, uint32_t planes) : context_(context), planes_(planes) {}
    void Destroy() override { delete this; }
    // Takes a new block when the last one is used up, so reads can be smaller than blocks: a
    // 4096-byte block asked for in 1500s gives 1500, 1500 and 1096. Returns 0 when the renderer
    // has no block; left_ is then still 0, so the next call asks again.
    uint32_t Read(void* buffer, uint32_t size) override {
        if (left_ == 0) {
            offset_ = 0;
            void* data = nullptr;
            uint32_t bytes = 0;
            if (context_->renderer == nullptr ||
                context_->renderer->NextBlock(&data, &bytes) != result::kOk)
                return 0;
            // Points into the renderer's memory without a copy, and is read until left_ reaches 0.
            block_ = data;
            left_ = bytes;
        }
        const uint32_t take = std::min(left_, size);
        if (planes_ == 0) {
            std::memcpy(buffer, static_cast<uint8_t*>(block_) + offset_, take);
            offset_ += take;
        } else {
            // In the planar case buffer and block are arrays of plane pointers, and sizes count
            // all planes together. With two planes a take of 1024 copies 512 bytes from each, so
            // offset_ moves by 512 while left_ falls by 1024.
            const uint32_t per_plane = take / planes_;
            auto** out = static_cast<uint8_t**>(buffer);
            auto** in = static_cast<uint8_t**>(block_);
            for (uint32_t i = 0; i < planes_; ++i) std::memcpy(out[i], in[i] + offset_, per_plane);
            offset_ += per_plane;
        }
        left_ -= take;
        return take;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool SetPosition(uint64_t) override { return false; }

private:
    Context* context_;
    void* block_ = nullptr;
    uint32_t offset_ = 0;
    uint32_t left_ = 0;
    uint32_t planes_;
};

// The playback or capture loop.
class CAlsaDriver::Context::IoWorker final : public oxa::threads::thread_func {
public:
    explicit IoWorker(Context* context) : context_(context) {}
    void on_start() override {
        if (oxa::threads::thread* self = owner()) self->set_priority(11, 0);
    }
    // Runs without the driver's lock, because Stop holds that lock while it joins this thread:
    // waiting for it here would block both. The fields read from the driver and the context are
    // set by Open, before Start.
    uint32_t run() override {
        Context& c = *context_;
        snd_pcm_t* pcm = c.pcm.get();
        const bool output = c.driver->direction_ == 0;
        const uint32_t frame_bytes = c.format.blockAlign;
        // Started on this thread, just before the first period, so that the time Start spends
        // waiting for the renderer does not count as lateness.
        if (c.clock_paced)
            c.clock.Start(c.format.sampleRate, output ? c.buffer_frames : 0, NowNs());
        while (!is_stop_requested() && c.started.load(std::memory_order_acquire)) {
            if (output) {
                c.Render(c.io_buffer, c.io_bytes);
                uint32_t done = 0;
                // ALSA may take fewer frames than offered, so the rest is offered again from where
                // it stopped. After a recovered error the same rest is written, and no rendered
                // audio is skipped.
                while (done < c.period_frames && !is_stop_requested()) {
                    const snd_pcm_sframes_t n = snd_pcm_writei(
                        pcm, c.io_buffer + size_t{done} * frame_bytes, c.period_frames - done);
                    if (n < 0) {
                        // The notification runs on this thread, so its receiver must not call Stop
                        // from it: StopIo would make the thread join itself.
                        if (!RecoverDevice(pcm, static_cast<int>(n), &c.counters)) {
                            // The device is gone (unplugged, taken away): the
                            // loop ends and the master mix is told.
                            if (c.driver->notify_ != nullptr)
                                c.driver->notify_(c.driver->notify_context_,
                                                  kDriverNotifyOutputFailed, nullptr);
                            // started stays set after this, so a later Stop still joins the
                            // thread, drops the PCM and stops the renderer.
                            return 1;
                        }
                        continue;
                    }
                    done += static_cast<uint32_t>(n);
                }
                // Counts the frames really written, which are fewer than a period when a stop cut
                // the loop short.
                if (c.clock_paced) KeepPace(c, done);
            } else {
                const snd_pcm_sframes_t n = snd_pcm_readi(pcm, c.io_buffer, c.period_frames);
                if (n < 0) {
                    if (!RecoverDevice(pcm, static_cast<int>(n), &c.counters)) return 1;
                    continue;
                }
                if (IRWCallback* callback = c.driver->callback_; callback != nullptr && n > 0)
                    callback->Write(c.io_buffer, static_cast<uint32_t>(n) * frame_bytes);
                if (c.clock_paced) KeepPace(c, static_cast<uint32_t>(n));
            }
        }
        return 0;
    }

private:
    static uint64_t NowNs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
    }
    // Waits until the clock has caught up with `frames` more (at most about
    // one period: each call adds one).
    static void KeepPace(Context& c, uint32_t frames) {
        const uint64_t now = NowNs();
        const uint64_t due = c.clock.Advance(frames, now);
        // Relative sleeps, measured again after each wake: a clock shifted for
        // the whole process (faketime) leaves relative waits alone but not
        // absolute ones.
        for (uint64_t at = now; due > at; at = NowNs()) {
            const uint64_t wait = due - at;
            timespec span{};
            span.tv_sec = static_cast<time_t>(wait / 1000000000u);
            span.tv_nsec = static_cast<long>(wait % 1000000000u);
            clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
        }
    }

    Context* context_;
};

namespace {

// Whether the chain of plugins under the PCM ends at a null device: its dump
// (the only public view of a plugin's slaves) names one.
bool EndsAtNull(snd_pcm_t* pcm) {
    snd_output_t* out = nullptr;
    if (snd_output_buffer_open(&out) < 0) return false;
    bool found = false;
    if (snd_pcm_dump(pcm, out) >= 0) {
        char* text = nullptr;
        // The text belongs to out, so it has to be searched before out is closed. If the dump
        // fails the answer is false.
        const size_t length = snd_output_buffer_string(out, &text);
        found = text != nullptr &&
                std::string_view(text, length).find("Null PCM") != std::string_view::npos;
    }
    snd_output_close(out);
    return found;
}

}  // namespace

CAlsaDriver::Context::~Context() {
    // The thread goes first, because it uses the renderer, the PCM, the carry-over and the I/O
    // buffer released below.
    StopIo();
    delete renderer;
    renderer = nullptr;
    if (renderer_callback != nullptr) renderer_callback->Destroy();
    renderer_callback = nullptr;
    pcm.reset();
    carry.Free();
    oxa::memory::aligned_free(io_buffer);
}

// Brings the PCM back after an interrupted call, an xrun or a suspend, which are the errors
// snd_pcm_recover handles; any other error comes back as a failure. Only an xrun (-EPIPE) is
// counted, and only once recovery has worked.
bool RecoverDevice(snd_pcm_t* pcm, int error, CRealtimeCounters* counters) {
    if (snd_pcm_recover(pcm, error, 1) < 0) return false;
    if (error == -EPIPE && counters != nullptr) counters->CountXrun();
    return true;
}

void CDeviceClock::Start(uint32_t rate, uint32_t ahead_frames, uint64_t now_ns) {
    rate_ = rate;
    ahead_ = ahead_frames;
    origin_ns_ = now_ns;
    frames_ = 0;
}

// Adds frames and returns the time to wait for. At 48000 Hz with 4800 frames ahead and 480 per
// call, the first ten calls return the origin, so the buffer fills at once; the eleventh counts
// 5280 frames and is due at 480 of them, 10 ms after the origin.
uint64_t CDeviceClock::Advance(uint32_t frames, uint64_t now_ns) {
    // Without a rate there is no pace: the time due is now, and the caller does not sleep.
    if (rate_ == 0) return now_ns;
    frames_ += frames;
    auto at = [this](uint64_t frame) { return origin_ns_ + frame * 1000000000u / rate_; };
    const uint64_t due = frames_ > ahead_ ? at(frames_ - ahead_) : origin_ns_;
    // Late by more than a buffer (a period for capture): counted again from
    // now, with these frames the first.
    const uint64_t late_ns = at(ahead_ > 0 ? ahead_ : frames) - origin_ns_;
    if (now_ns > due && now_ns - due > late_ns) {
        origin_ns_ = now_ns;
        frames_ = 0;
        // Goes one level deep at most: with the origin at now_ns the new due time cannot lie
        // before it.
        return Advance(frames, now_ns);
    }
    // The origin moves on now and then, so that the products stay small.
    if (frames_ >= uint64_t{rate_} * 3600u && frames_ > ahead_) {
        const uint64_t whole = frames_ - ahead_;
        // Moves the origin to the time just computed as due and leaves ahead_ frames counted, so
        // later due times continue the same line. An hour at 48000 Hz is 172800000 frames, whose
        // product with 1000000000 still fits 64 bits.
        origin_ns_ = at(whole);
        frames_ -= whole;
    }
    return due;
}

void FillPeriod(uint8_t* destination, uint32_t size, IRWCallback* source, CarryBuffer* carry,
                uint32_t unit, const SAudioFormat& format, const std::atomic<bool>& started) {
    // Whatever the source cannot fill is silence in the device format, never
    // the previous period's stale bytes.
    if (source == nullptr) {
        FillSilence(destination, size, format);
        return;
    }
    uint32_t done = FillFromSource(destination, size, source, carry, unit);
    // A source that can retry is asked again until the period is full. The started test lets Stop
    // end this loop, which the join in StopIo would otherwise wait on.
    while (done < size && source->CanRetry() && started.load(std::memory_order_acquire))
        done += FillFromSource(destination + done, size - done, source, carry, unit);
    if (done < size) FillSilence(destination + done, size - done, format);
}

// The unit is the driver's period_bytes_, which Open also uses to size the renderer's blocks and
// the carry-over. Without a driver callback the period is silence.
void CAlsaDriver::Context::Render(uint8_t* destination, uint32_t size) {
    FillPeriod(destination, size, driver->callback_ != nullptr ? source : nullptr, &carry,
               driver->period_bytes_, format, started);
}

// A failure at any step releases both objects and clears the pointers, so a later Start can try
// again and StopIo finds nothing to join.
bool CAlsaDriver::Context::StartIo() {
    io_body = new (std::nothrow) IoWorker(this);
    if (io_body == nullptr) return false;
    io_thread = new (std::nothrow)
        oxa::threads::thread(nullptr, driver->direction_ == 0 ? "sfx:drv_play" : "sfx:drv_capt");
    if (io_thread != nullptr) {
        io_thread->set_func(io_body);
        if (io_thread->start()) return true;
    }
    delete io_thread;
    io_thread = nullptr;
    delete io_body;
    io_body = nullptr;
    return false;
}

void CAlsaDriver::Context::StopIo() {
    if (io_thread != nullptr) {
        io_thread->request_stop();
        // The join comes before both deletes, as the thread may still be inside run() until then.
        // Calling this with no thread running does nothing.
        io_thread->join();
        delete io_thread;
        io_thread = nullptr;
    }
    delete io_body;
    io_body = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Driver

IDriver* CreatePlatformDriver(bool output) {
    auto* driver = new (std::nothrow) CAlsaDriver(output);
    if (driver == nullptr) return nullptr;
    if (!driver->IsReady()) {
        // Close instead of delete, because it also releases the context and whatever it holds.
        driver->Close();
        return nullptr;
    }
    return driver;
}

CAlsaDriver::CAlsaDriver(bool output) : info_(MakeEmptyDriverInfo()), direction_(output ? 0 : 1) {
    // May be null when memory is short, so the methods that need the context test for it first.
    context_ = new (std::nothrow) Context(this);
    SetupOnce();
}

CAlsaDriver::~CAlsaDriver() = default;

CDriverRenderer* CAlsaDriver::Renderer() const {
    return context_ != nullptr ? context_->renderer : nullptr;
}

uint32_t CAlsaDriver::DevicePeriodFrames() const {
    return context_ != nullptr ? context_->period_frames : 0u;
}

// Ends the driver's life: after kOk the pointer must not be used again. The driver's lock is not
// held here, since a guard would unlock a mutex that "delete this" has already destroyed.
uint32_t CAlsaDriver::Close() {
    // kNotPrepared means there is no context, hence nothing to stop, and the driver is still
    // released. Any other failure leaves it alive.
    if (const uint32_t r = Stop(); r != result::kOk && r != result::kNotPrepared) return r;
    delete context_;
    context_ = nullptr;
    // Comes after the context is gone, because the renderer and the I/O thread draw on this
    // callback.
    if (callback_ != nullptr) callback_->Destroy();
    callback_ = nullptr;
    delete this;
    return result::kOk;
}

uint32_t CAlsaDriver::Open(const SDriverOpenParams* params, uint32_t size) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (const uint32_t r = CheckDriverOpenParams(params, size); r != result::kOk) return r;
    const SAudioFormat& f = params->format;
    // A rate of 0 leaves nothing to size periods by.
    if (params->framesPerBlock == 0 || f.sampleRate == 0) return result::kBadArgument;
    if (context_ == nullptr) return result::kNotPrepared;
    Context& c = *context_;
    const bool output = direction_ == 0;

    info_.driverKey = "DRV<default>";
    // One listing serves the port's lookup and its record.
    const std::vector<AlsaPort> ports = ListAlsaPorts(output);
    AlsaPort port;
    if (params->deviceIndex == 0) {
        // Index 0 opens no PCM: the steps that need a device are skipped, and the format stays as
        // asked apart from being normalized.
        info_.deviceIndex = 0;
    } else {
        if (!FindAlsaPortIn(ports, params->deviceIndex, &port)) return result::kNotFound;
        info_.deviceIndex = params->deviceIndex;
    }
    struct Match {
        int64_t index;
        SAudioDeviceInfo found;
        bool any;
    } match{info_.deviceIndex, MakeEmptyDeviceInfo(), false};
    // Looks up the record by index; when none matches, the empty one is kept. Building a record
    // may open and close the PCM itself, so this comes before the open below, which keeps it.
    ReportPorts(
        ports, output,
        [](const SAudioDeviceInfo* info, uint32_t, void* user) -> uint32_t {
            auto* m = static_cast<Match*>(user);
            if (oxa::strings::equals_nocase(info->driverKey, "DRV<default>") &&
                info->driverIndex == m->index) {
                m->found = *info;
                m->any = true;
                return 0;
            }
            return 1;
        },
        &match);
    info_.device = match.found;
    info_.format = params->format;
    SAudioFormat& format = info_.format;

    // The device's own answers to the rate and channel count asked for.
    HwParams hw;
    if (info_.deviceIndex != 0) {
        snd_pcm_t* raw = nullptr;
        // Opened in blocking mode, unlike the probe: the waits inside snd_pcm_writei and
        // snd_pcm_readi are what times the I/O loop.
        if (snd_pcm_open(&raw, port.name.c_str(),
                         output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0) < 0)
            return result::kNoMemory;
        // The context owns the handle from here, so the error returns below need not close it.
        c.pcm.reset(raw);
        snd_pcm_hw_params_t* hw_raw = nullptr;
        if (snd_pcm_hw_params_malloc(&hw_raw) < 0) return result::kNoMemory;
        hw.reset(hw_raw);
        if (snd_pcm_hw_params_any(raw, hw.get()) < 0 ||
            snd_pcm_hw_params_set_access(raw, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
            return result::kUnsupportedFormat;
        unsigned rate = format.sampleRate;
        int dir = 0;
        if (snd_pcm_hw_params_set_rate_near(raw, hw.get(), &rate, &dir) < 0)
            return result::kUnsupportedFormat;
        // The device's nearest rate replaces the one asked for, and the periods and buffers below
        // are computed from it.
        if (rate != 0 && rate != format.sampleRate) {
            format.sampleRate = rate;
            info_.device.rateMask = 0;
            const uint32_t top = ovix::mp::util::SampleRateToMask(rate);
            // Sets the bits from 1 << 7 up to that of the new rate; if top were 1 << 10, bits 7 to
            // 10. The test for 0 ends the loop after bit 31, where the shift gives 0 and 0 <= top
            // would hold for ever.
            for (uint32_t bit = 1u << 7; bit != 0 && bit <= top; bit <<= 1)
                info_.device.rateMask |= bit;
        }
        unsigned channels = format.channels;
        if (snd_pcm_hw_params_set_channels_near(raw, hw.get(), &channels) < 0)
            return result::kUnsupportedFormat;
        const uint32_t n = std::min<uint32_t>(channels, kMaxDeviceChannels);
        // A lower count is taken over together with its default mask, so 6 channels asked of a
        // stereo device become 2; a higher one leaves the format as asked.
        if (n < format.channels) {
            format.channels = n;
            format.channelMask = DefaultChannelMask(n);
        }
    }
    // Runs after the rate and channel changes, because blockAlign sizes the buffers and divides
    // byte counts further on, and so must not be 0.
    NormalizeAudioFormat(&format, nullptr);
    if (format.blockAlign == 0) return result::kUnsupportedFormat;
    c.format = format;

    if (c.pcm != nullptr) {
        snd_pcm_t* pcm = c.pcm.get();
        const snd_pcm_format_t alsa_format = AlsaFormatOf(format);
        if (alsa_format == SND_PCM_FORMAT_UNKNOWN ||
            snd_pcm_hw_params_set_format(pcm, hw.get(), alsa_format) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, hw.get(), format.channels) < 0)
            return result::kUnsupportedFormat;
    }

    c.source = params->callback;
    c.counters.Reset();  // no thread runs before Start
    const uint32_t rate = format.sampleRate;
    SPeriodLayout layout =
        ComputeBaseLayout(rate, params->framesPerBlock, params->latencyMs,
                          info_.device.driverValues[1], info_.device.driverValues[2]);
    info_.latencyMs = layout.latencyMs;
    // Stands when no PCM is open; with one, the device layout replaces it below.
    period_bytes_ = params->framesPerBlock * format.blockAlign;

    if (c.pcm != nullptr) {
        snd_pcm_t* pcm = c.pcm.get();
        // The device period closest to one block of the mix, in whole milliseconds.
        const uint32_t block_ms = params->framesPerBlock * 1000u / rate;
        snd_pcm_uframes_t period = uint64_t{block_ms} * rate / 1000u;
        int dir = 0;
        if (period == 0) period = 1;
        if (snd_pcm_hw_params_set_period_size_near(pcm, hw.get(), &period, &dir) < 0)
            return result::kFailed;
        layout = ComputeDeviceLayout(rate, layout.bufferFrames, static_cast<uint32_t>(period));
        snd_pcm_uframes_t buffer = uint64_t{layout.periods} * period;
        if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw.get(), &buffer) < 0 ||
            snd_pcm_hw_params(pcm, hw.get()) < 0)
            return result::kFailed;
        snd_pcm_hw_params_get_period_size(hw.get(), &period, &dir);
        snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);
        // A null device takes and gives samples at any speed, and so does a
        // capture through plugins that end at one (the file plugin reading
        // its input file over null): those keep the clock's pace.
        c.clock_paced = (snd_pcm_type(pcm) == SND_PCM_TYPE_NULL || (!output && EndsAtNull(pcm))) &&
                        (params->flags & kDriverFlagUnpaced) == 0;
        c.buffer_frames = static_cast<uint32_t>(buffer);
        info_.latencyMs = layout.latencyMs;
        info_.periodsPer1000s = layout.periodsPer1000s;
        period_bytes_ = layout.unitFrames * format.blockAlign;
        c.period_frames = static_cast<uint32_t>(period);

        if (output && params->callback != nullptr) {
            // A renderer left from an earlier Open is replaced. It exists for playback with a
            // callback; capture hands its data to the callback directly.
            delete c.renderer;
            c.renderer = new (std::nothrow) CDriverRenderer();
            if (c.renderer == nullptr) return result::kNoMemory;
            if (c.renderer->Open(11, 0, params->callback, format, period_bytes_,
                                 static_cast<int32_t>(layout.periods), 1, 0) != result::kOk)
                return result::kNoMemory;
            c.renderer->SetMaxLatency(200);
            c.renderer->SetCounters(&c.counters);
            if (c.renderer_callback == nullptr)
                c.renderer_callback = new (std::nothrow) Context::CRendererCallback(&c, 0);
            if (c.renderer_callback == nullptr) return result::kNoMemory;
            // Render now draws on the renderer's finished blocks, and no longer on the caller's
            // callback itself.
            c.source = c.renderer_callback;
        }
        // The I/O buffer of one device period, and room for two fill units of carry-over.
        oxa::memory::aligned_free(c.io_buffer);
        c.io_bytes = c.period_frames * format.blockAlign;
        c.io_buffer = static_cast<uint8_t*>(oxa::memory::aligned_allocate(c.io_bytes, 16));
        if (c.io_buffer == nullptr) return result::kNoMemory;
        // Capture hands this buffer out after each read; a device that reads
        // without writing into it (the "null" device) must give silence, not
        // whatever the memory held.
        if (!output) FillSilence(c.io_buffer, c.io_bytes, format);
        // FillFromSource reserves one unit, so room for two made here spares the I/O thread an
        // allocation while it plays.
        if (params->callback != nullptr && format.channels > 0 &&
            !c.carry.Reserve(2 * period_bytes_))
            return result::kNoMemory;
    }

    // Taken over at the very end: after an Open that failed earlier, Close does not destroy the
    // callback passed to it, and the options have not been released.
    callback_ = params->callback;
    notify_ = params->notify;
    notify_context_ = params->notifyContext;
    if (params->options != nullptr) params->options->Release();
    return result::kOk;
}

uint32_t CAlsaDriver::Start(uint32_t) {
    if (context_ == nullptr) return result::kNotPrepared;
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    Context& c = *context_;
    if (c.started.load()) return result::kOk;
    // Set before the renderer and the I/O thread start, since the loop would end at once if it
    // found the flag false. Each failure below clears it again.
    c.started.store(true, std::memory_order_release);
    // Lists the devices anew, because this one may have been unplugged since Open.
    if (!FindAlsaPort(info_.deviceIndex, direction_ == 0, nullptr)) {
        c.started.store(false);
        return result::kNotFound;
    }
    if (c.pcm == nullptr) return result::kOk;
    if (c.renderer != nullptr) {
        if (c.renderer->Start() != result::kOk) {
            c.started.store(false);
            return result::kFailed;
        }
        // Gives the renderer time to have a block ready, so that playback does not begin with
        // silence.
        c.renderer->WaitRendered(5000, 0);
    }
    // Prepare is needed at each start, as the drop in Stop leaves the PCM unprepared. Capture is
    // started here, while playback begins with the frames the I/O thread writes.
    if (snd_pcm_prepare(c.pcm.get()) < 0 || (direction_ == 1 && snd_pcm_start(c.pcm.get()) < 0) ||
        !c.StartIo()) {
        c.started.store(false);
        if (c.renderer != nullptr) c.renderer->Stop();
        return result::kFailed;
    }
    return result::kOk;
}

// Steps in the order that use requires: the flag ends the loop, the join makes sure nothing
// touches the PCM, the drop discards what is still queued, and the renderer stops once nobody asks
// it for blocks. A driver that is not started answers kOk.
uint32_t CAlsaDriver::Stop() {
    if (context_ == nullptr) return result::kNotPrepared;
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    Context& c = *context_;
    if (!c.started.load()) return result::kOk;
    c.started.store(false, std::memory_order_release);
    if (c.pcm == nullptr) return result::kOk;
    c.StopIo();
    snd_pcm_drop(c.pcm.get());
    if (c.renderer != nullptr) c.renderer->Stop();
    return result::kOk;
}

uint32_t CAlsaDriver::Poll() {
    return (info_.flags & kDriverFlagPolled) != 0 ? result::kOk : result::kAlreadyRegistered;
}

uint32_t CAlsaDriver::GetInfo(void* destination, uint32_t length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (destination == nullptr || length == 0) return result::kBadArgument;
    // A short length gets the leading bytes of the record; a longer one leaves the rest of the
    // destination untouched.
    std::memcpy(destination, &info_, std::min<uint32_t>(length, sizeof(info_)));
    return result::kOk;
}

uint32_t CAlsaDriver::EnumerateDevices(DeviceInfoFn fn, void* user) {
    if (fn == nullptr) return 0;
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    const bool output = direction_ == 0;
    // fn runs with the driver's lock held. The lock is recursive, so fn may call this driver again
    // from the same thread.
    return ReportPorts(ListAlsaPorts(output), output, fn, user);
}

uint32_t CAlsaDriver::Control(uint32_t code, void* buffer, uint32_t* length) {
    std::lock_guard<oxa::threads::recursive_mutex> guard(*this);
    if (context_ == nullptr) return result::kNotPrepared;
    if (code != kDriverControlRenderAhead && code != kDriverControlRealtimeCounters)
        return result::kNotSupported;
    if (buffer == nullptr || length == nullptr) return result::kBadArgument;
    if (code == kDriverControlRealtimeCounters) {
        const CRealtimeCounters& counters = context_->counters;
        SDriverRealtimeCounters out{};
        out.xruns = counters.Xruns();
        out.renderedBlocks = counters.Blocks();
        out.renderCpuNs = counters.CpuNs();
        out.worstRenderCpuNs = counters.WorstNs();
        // The unit in frames, for example 4096 bytes at a blockAlign of 8 give 512; 0 while no
        // format has been set.
        out.blockFrames =
            info_.format.blockAlign != 0 ? period_bytes_ / info_.format.blockAlign : 0;
        out.sampleRate = info_.format.sampleRate;
        *length = std::min<uint32_t>(*length, sizeof out);
        std::memcpy(buffer, &out, *length);
        return result::kOk;
    }
    uint32_t value = 0;
    // A length under 4 leaves the remaining bytes of value 0, and all that counts is whether any
    // bit is set.
    std::memcpy(&value, buffer, std::min<uint32_t>(*length, 4));
    // Without a renderer, as in capture, the request is accepted and changes nothing.
    if (CDriverRenderer* renderer = context_->renderer) {
        // What is missing up to 500: a latency of 120 gives 380. The comparison keeps the unsigned
        // subtraction from wrapping for higher latencies.
        const uint32_t extra = info_.latencyMs < 500 ? 500 - info_.latencyMs : 0;
        renderer->SetRenderAhead(value != 0, info_.format, extra);
    }
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
