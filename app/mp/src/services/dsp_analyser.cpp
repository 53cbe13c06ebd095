#include "services/dsp_analyser.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "oxalib/memory.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

constexpr int32_t kBlock = CDSPAsync::kBlockSamples;
// Between steps with nothing announced the thread still looks this often;
// every window, every request that finds one and the stop are announced.
constexpr int64_t kIdleWaitMs = 1000;
// The same while the bursts' ends are told and measured at: leaving that
// wakes the thread, so this is only the bound of a wait nothing ends.
constexpr int64_t kBurstEndsWaitMs = 5000;
constexpr int32_t kMinRingSamples = 1024;

using Guard = std::lock_guard<oxa::threads::spin_lock>;

}  // namespace

CDSPAsync::CDSPAsync() : CThread(0, "mp:dsp_analyzer") {
    stepTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

CDSPAsync::~CDSPAsync() {
    Stop();
    FreeRings();
    if (stepTimer_ >= 0) ::close(stepTimer_);
}

void CDSPAsync::SetStepDelay(int32_t ms) {
    stepDelayMs_.store(std::max(ms, 0), std::memory_order_release);
    stepArmed_.store(false, std::memory_order_release);
    // A wake its consumer never waited for (a pause or a stop it saw in its
    // flags first) goes with the time: the next start waits afresh.
    stepWoken_.store(false, std::memory_order_release);
    if (stepTimer_ >= 0) {
        const itimerspec none{};
        ::timerfd_settime(stepTimer_, 0, &none, nullptr);
    }
}

void CDSPAsync::ArmStepTimer() {
    const int32_t ms = stepDelayMs_.load(std::memory_order_acquire);
    if (ms <= 0 || stepTimer_ < 0) return;
    // A time already armed stays: the consumer steps after the first
    // result it has not yet woken for, as it would have had it woken for it.
    if (stepArmed_.exchange(true, std::memory_order_acq_rel)) return;
    itimerspec at{};
    at.it_value.tv_sec = ms / 1000;
    at.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    ::timerfd_settime(stepTimer_, 0, &at, nullptr);
}

void CDSPAsync::WakeStepWaiter() {
    stepWoken_.store(true, std::memory_order_release);
    if (stepTimer_ < 0) {
        WakeResultWaiters();
        return;
    }
    itimerspec now{};
    now.it_value.tv_nsec = 1;
    ::timerfd_settime(stepTimer_, 0, &now, nullptr);
}

bool CDSPAsync::WaitForStepTime(int32_t idleMs) {
    if (stepTimer_ < 0) {
        // Without a timer: the result's wake, then the delay.
        const bool came = WaitForResult(idleMs);
        if (stepWoken_.exchange(false, std::memory_order_acq_rel) || !came) return false;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(stepDelayMs_.load(std::memory_order_acquire)));
        return true;
    }
    pollfd timer{stepTimer_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&timer, 1, std::max(idleMs, 0));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        stepWoken_.store(false, std::memory_order_release);
        return false;
    }
    // Cleared before the expiry is taken: a result from here on arms a new time.
    stepArmed_.store(false, std::memory_order_release);
    uint64_t expiries = 0;
    [[maybe_unused]] const ssize_t got = ::read(stepTimer_, &expiries, sizeof expiries);
    return !stepWoken_.exchange(false, std::memory_order_acq_rel);
}

// One step takes whatever was announced meanwhile.
void CDSPAsync::WaitForWork() {
    bool bursts = false;
    {
        Guard lock(stateLock_);
        bursts = rendersAhead_ != 0 && burstEndsTold_ != 0;
    }
    work_.Wait(bursts ? kBurstEndsWaitMs : kIdleWaitMs);
}

void CDSPAsync::WakeForWork() { work_.Post(); }

void CDSPAsync::FreeRings() {
    SRing old[2];
    {
        Guard lock(stateLock_);
        for (int32_t ch = 0; ch < 2; ++ch) std::swap(old[ch], rings_[ch]);
    }
    for (SRing& ring : old)
        if (ring.buffer != nullptr) oxa::memory::aligned_free(ring.buffer);
}

// The render thread must not allocate, so every ring is made here, on the
// thread that changes what sizes it: the latency (output period plus the
// analysis delay) in samples of the rate, at least 1024 and a whole number
// of windows, in samples of the producer's width, one ring per channel
// taken. The new rings are made before the state lock is taken and swapped
// in under it; the old ones are freed after.
void CDSPAsync::BuildRings() {
    SRing made[2];
    const int32_t taken = TakenChannels();
    const uint32_t width = fillerDouble_ ? sizeof(double) : sizeof(float);
    const uint64_t ms = static_cast<uint64_t>(outputMs_.load(std::memory_order_relaxed)) +
                        delayMs_.load(std::memory_order_relaxed);
    uint64_t samples =
        std::max<uint64_t>(ms * static_cast<uint64_t>(std::max(rate_, 0)) / 1000, kMinRingSamples);
    samples = (samples + kBlock - 1) / kBlock * kBlock;
    if (rate_ > 0 && samples * width <= UINT32_MAX) {
        const auto size = static_cast<uint32_t>(samples * width);
        for (int32_t ch = 0; ch < taken; ++ch) {
            auto* buffer = static_cast<uint8_t*>(oxa::memory::aligned_allocate(size, 16));
            if (buffer == nullptr) break;
            std::memset(buffer, 0, size);
            made[ch].buffer = buffer;
            made[ch].size = size;
            made[ch].width = width;
            made[ch].read = (kBlock * width) % size;
        }
    }
    {
        Guard lock(stateLock_);
        for (int32_t ch = 0; ch < 2; ++ch) std::swap(made[ch], rings_[ch]);
        // The first window may close as soon as a block is in; a window
        // still pending points into the old rings.
        accumulator_ = kBlock;
        pendingCount_ = 0;
        pendingFlag_.store(0, std::memory_order_release);
    }
    for (SRing& ring : made)
        if (ring.buffer != nullptr) oxa::memory::aligned_free(ring.buffer);
}

// The rings are sized for the rate, the sample width, the delay and the
// channels taken: a change of any of them makes new ones at once.
void CDSPAsync::SetTimings(uint32_t outputMs, uint32_t delayMs) {
    const bool output = outputMs_.exchange(outputMs, std::memory_order_relaxed) != outputMs;
    const bool delay = delayMs_.exchange(delayMs, std::memory_order_relaxed) != delayMs;
    if ((output || delay) && rate_ > 0) BuildRings();
}

void CDSPAsync::SetMonoOutput(bool mono) {
    if (mono_.exchange(mono, std::memory_order_relaxed) != mono && rate_ > 0) BuildRings();
}

void CDSPAsync::SetBlockFillerDouble(bool doubles) {
    if (fillerDouble_ == doubles) return;
    fillerDouble_ = doubles;
    if (rate_ > 0) BuildRings();
}

int32_t CDSPAsync::TakenChannels() const {
    if (mono_.load(std::memory_order_relaxed)) return std::min(channels_, 1);
    return channels_;
}

int32_t CDSPAsync::SetFormat(int32_t rate, int32_t channels) {
    channels = std::clamp(channels, 0, 2);
    if (rate == rate_ && channels == channels_) return 1;
    rate_ = rate;
    channels_ = channels;
    BuildRings();
    for (std::vector<float>* v : {&spectrumA_, &spectrumB_, &window_, &block_})
        v->assign(kBlock, 0.0f);
    {
        Guard lock(spectrumLock_);
        published_ = spectrumA_.data();
    }
    CreateLevelMeter();
    if (!fft_) {
        fft_ = std::make_unique<SFftWork>();
        const int32_t count = sfx::mini::RealDftWorkIndexCount(kBlock);
        fft_->indices.assign(static_cast<size_t>(std::max(count, 18)), 0);
        fft_->table.assign(kBlock / 2, 0.0f);
    }
    // Blackman-Harris, in float with the step constants rounded to float.
    const float step1 = static_cast<float>(2.0 * M_PI / 511.0);
    const float step2 = static_cast<float>(4.0 * M_PI / 511.0);
    const float step3 = static_cast<float>(6.0 * M_PI / 511.0);
    float sum = 0.0f;
    for (int32_t n = 0; n < kBlock; ++n) {
        const float x = static_cast<float>(n);
        window_[n] = 0.35875f - 0.48829f * std::cos(step1 * x) + 0.14128f * std::cos(step2 * x) -
                     0.01168f * std::cos(step3 * x);
        sum += window_[n];
    }
    windowNorm_ = sum > 0.0f ? 4.0f / (sum * sum) : 1.0f;
    Reset();
    return 1;
}

void CDSPAsync::CreateLevelMeter() {
    meter_.reset();
    meter_ = rms::CreateLevelMeter(rate_);
}

void CDSPAsync::Reset() {
    std::fill(block_.begin(), block_.end(), 0.0f);
    std::fill(spectrumA_.begin(), spectrumA_.end(), 0.0f);
    std::fill(spectrumB_.begin(), spectrumB_.end(), 0.0f);
    if (meter_) meter_->Reset();
    lastMeanSquare_.store(0.0f, std::memory_order_release);
    levelCounter_.store(1, std::memory_order_release);
    spectrumCounter_.store(1, std::memory_order_release);
    fill_ = kBlock;
    {
        Guard lock(stateLock_);
        requests_ = 0;
        deferred_ = 0;
        blockOpen_ = 0;
        // Under the state lock: the producer writes the rings only while it
        // holds it.
        for (SRing& ring : rings_)
            if (ring.buffer != nullptr) std::memset(ring.buffer, 0, ring.size);
    }
    // The requests are gone: a consumer waiting for their result asks again.
    WakeResultWaiters();
}

void CDSPAsync::UpdateRunState() {
    if (!IsStarted()) return;
    bool wanted = false;
    {
        Guard lock(stateLock_);
        wanted = spectrumWanted_ != 0 || levelWanted_ != 0;
    }
    thread_worker* worker = GetWorker();
    if (worker == nullptr) return;
    if (wanted) {
        // A window left from before the pause is stale.
        if (worker->is_paused()) pendingFlag_.store(0, std::memory_order_release);
        worker->resume();
    } else {
        worker->StopAndWait(false);
    }
}

void CDSPAsync::SetSpectrumWanted(bool on) {
    Guard lock(stateLock_);
    spectrumWanted_ = on ? 1 : 0;
}

void CDSPAsync::SetLevelWanted(bool on) {
    Guard lock(stateLock_);
    levelWanted_ = on ? 1 : 0;
}

bool CDSPAsync::IsSpectrumWanted() const {
    Guard lock(stateLock_);
    return spectrumWanted_ != 0;
}

bool CDSPAsync::IsLevelWanted() const {
    Guard lock(stateLock_);
    return levelWanted_ != 0;
}

void CDSPAsync::SetRendersAhead(bool ahead) {
    bool left = false, wake = false;
    {
        Guard lock(stateLock_);
        const uint8_t value = ahead ? 1 : 0;
        if (rendersAhead_ == value) return;
        left = rendersAhead_ != 0 && burstEndsTold_ != 0;
        rendersAhead_ = value;
        // Another output says again where its bursts end (or does not); what
        // waited for a burst's end is asked now.
        burstEndsTold_ = 0;
        if (deferred_ != 0) wake = RequestLocked(std::exchange(deferred_, 0));
    }
    // The thread, which the bursts' ends measured for, and the consumer,
    // which the hook stepped for, pace themselves again.
    if (wake || left) WakeForWork();
    if (left) ArmStepTimer();
}

void CDSPAsync::SetStepHook(StepHook hook, void* user) {
    std::lock_guard<std::mutex> lock(hookMutex_);
    hookUser_ = user;
    hook_.store(hook, std::memory_order_release);
}

bool CDSPAsync::StepsForConsumer() const {
    if (hook_.load(std::memory_order_acquire) == nullptr) return false;
    Guard lock(stateLock_);
    return rendersAhead_ != 0 && burstEndsTold_ != 0;
}

void CDSPAsync::EndBurst() {
    bool measure = false;
    {
        Guard lock(stateLock_);
        burstEndsTold_ = 1;
        burstOpen_.store(0, std::memory_order_relaxed);
        if (deferred_ != 0) RequestLocked(std::exchange(deferred_, 0));
        // What the burst handed over for a request is measured here, on the
        // writer's thread, instead of waking the analyser's for it; nothing
        // while nothing is wanted (the thread is paused then).
        measure = requests_ != 0 && (spectrumWanted_ != 0 || levelWanted_ != 0) &&
                  (blockOpen_ == 0 || pendingFlag_.load(std::memory_order_acquire) != 0);
    }
    if (measure) {
        std::lock_guard<std::mutex> step(stepMutex_);
        Measure();
    }
}

void CDSPAsync::Request(uint8_t bits) {
    bool wake = false;
    {
        Guard lock(stateLock_);
        wake = RequestLocked(bits);
    }
    if (wake) WakeForWork();
}

bool CDSPAsync::RequestLocked(uint8_t bits) {
    bits &= kRequestLevel | kRequestSpectrum;
    // Asked while a burst whose end will be told is rendered: the burst's
    // windows that follow would answer it at once, a second wake-up a
    // burst; at the burst's end the next burst's first one does.
    if (rendersAhead_ != 0 && burstEndsTold_ != 0 &&
        burstOpen_.load(std::memory_order_relaxed) != 0) {
        deferred_ |= bits;
        return false;
    }
    const uint8_t before = requests_;
    requests_ |= bits;
    // With nothing asked before, no step is filling from the window, so
    // the intake may have its rings back at once: it hands the request
    // the next window it renders.
    if (rendersAhead_ != 0 && before == 0 && requests_ != 0 && blockOpen_ != 0 &&
        pendingFlag_.load(std::memory_order_acquire) != 0) {
        pendingCount_ = 0;
        pendingFlag_.store(0, std::memory_order_release);
        return false;
    }
    // A step has something to measure only in a closed block (after a
    // reset) or a window handed over; without one the intake's next
    // window wakes the thread, so a request alone need not.
    return requests_ != before &&
           (blockOpen_ == 0 || pendingFlag_.load(std::memory_order_acquire) != 0);
}

bool CDSPAsync::CopySpectrum(float* out) const {
    Guard lock(spectrumLock_);
    if (published_ == nullptr || out == nullptr) return false;
    std::memcpy(out, published_, sizeof(float) * kSpectrumValues);
    return true;
}

bool CDSPAsync::WaitForResult(int32_t ms) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // No wait at all for 0 ms: a wait with a deadline already passed still
    // sleeps in the kernel.
    if (ms > 0) {
        wakeCondition_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wakeByte_; });
    }
    const bool woke = wakeByte_;
    wakeByte_ = false;
    return woke;
}

void CDSPAsync::WakeResultWaiters() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeByte_ = true;
    }
    wakeCondition_.notify_all();
    ArmStepTimer();
}

void CDSPAsync::PushSamplesFloat(const float* const* channels, uint32_t frames) {
    PushSamples(channels, frames);
}

void CDSPAsync::PushSamplesDouble(const double* const* channels, uint32_t frames) {
    PushSamples(channels, frames);
}

template <class T>
void CDSPAsync::PushSamples(const T* const* channels, uint32_t frames) {
    constexpr uint32_t S = sizeof(T);
    const int32_t c = TakenChannels();
    if (channels == nullptr || c <= 0 || frames == 0) return;
    for (int32_t ch = 0; ch < c; ++ch)
        if (channels[ch] == nullptr) return;
    const float gain = gain_.load(std::memory_order_relaxed);
    burstOpen_.store(1, std::memory_order_relaxed);

    if (util::CWaveformCapture* wave = util::GetWaveformCapture();
        wave != nullptr && wave->IsEnabled()) {
        if constexpr (S == 4) {
            wave->FeedFloat(channels, frames, c, rate_, gain);
        } else {
            wave->FeedDouble(channels, frames, c, rate_, gain);
        }
    }
    if (pendingFlag_.load(std::memory_order_acquire) != 0) return;

    std::unique_lock<oxa::threads::spin_lock> lock(stateLock_, std::try_to_lock);
    if (!lock.owns_lock() || blockOpen_ == 0) return;
    // The rings are made for the filler's width; a producer of another
    // width (never the case while the set-up holds) is not taken.
    if (rings_[0].buffer == nullptr || rings_[0].width != S) return;
    const uint32_t d = std::min<uint32_t>(frames, kBlock);
    for (int32_t ch = 0; ch < c; ++ch) {
        SRing& ring = rings_[ch];
        if (ring.buffer == nullptr || ring.width != S) continue;
        const uint32_t length = ring.size / S;
        const T* source = channels[ch];
        uint32_t n = d;
        if (n > length) {
            source += n - length;
            n = length;
        }
        uint32_t at = ring.write / S;
        const uint32_t first = std::min(n, length - at);
        std::memcpy(ring.buffer + at * S, source, first * S);
        if (first < n) std::memcpy(ring.buffer, source + first, (n - first) * S);
        at = (at + n) % length;
        ring.write = at * S;
    }
    accumulator_ += static_cast<int32_t>(d);

    const SRing& ring0 = rings_[0];
    uint32_t dist = (ring0.write - ring0.read) / S;
    if (ring0.read >= ring0.write) dist = (ring0.write + ring0.size - ring0.read) / S;
    if (dist < static_cast<uint32_t>(kBlock) || accumulator_ < kBlock) return;

    uint32_t contiguous = 0;
    for (int32_t ch = 0; ch < 2; ++ch) input_[ch] = nullptr;
    for (int32_t ch = 0; ch < c; ++ch) {
        SRing& ring = rings_[ch];
        const uint32_t length = ring.size / S;
        if (ring.buffer == nullptr || length < static_cast<uint32_t>(kBlock)) continue;
        const uint32_t at = ring.read / S;
        const uint32_t run = std::min<uint32_t>(kBlock, length - at);
        input_[ch] = ring.buffer + ring.read;
        if (ch == 0) contiguous = run;
        ring.read = ((at + kBlock) % length) * S;
    }
    pendingCount_ = contiguous;
    accumulator_ -= kBlock;
    pendingFlag_.store(1, std::memory_order_release);
    // Without a request a step would leave the window alone; the request
    // that comes for it wakes the thread. Where the burst's end is told,
    // the window waits for it and is measured there.
    const bool requested = requests_ != 0 && !(rendersAhead_ != 0 && burstEndsTold_ != 0);
    lock.unlock();
    if (requested) work_.Post();
}

template <class T>
void CDSPAsync::FillBlock() {
    if (pendingFlag_.load(std::memory_order_acquire) == 0 || pendingCount_ == 0) return;
    const int32_t c = TakenChannels();
    if (fill_ < kBlock) {
        const uint32_t room = static_cast<uint32_t>(kBlock - fill_);
        const uint32_t k = std::min(pendingCount_, room);
        const T g = static_cast<T>(gain_.load(std::memory_order_relaxed));
        const T* ch0 = static_cast<const T*>(input_[0]);
        const T* ch1 = static_cast<const T*>(input_[1]);
        float* out = block_.data() + fill_;
        if (c == 2 && ch1 != nullptr) {
            const T half = g * static_cast<T>(0.5);
            for (uint32_t i = 0; i < k; ++i) out[i] = static_cast<float>((ch0[i] + ch1[i]) * half);
        } else {
            for (uint32_t i = 0; i < k; ++i) out[i] = static_cast<float>(ch0[i] * g);
        }
        const uint32_t before = pendingCount_;
        pendingCount_ -= k;
        if (before > room) {
            input_[0] = ch0 + k;
            if (ch1 != nullptr) input_[1] = ch1 + k;
        }
        if (pendingCount_ <= static_cast<uint32_t>(kBlock - 1)) {
            pendingCount_ = 0;
            pendingFlag_.store(0, std::memory_order_release);
        }
        fill_ += static_cast<int32_t>(k);
        if (fill_ < kBlock) return;
    }
    Guard lock(stateLock_);
    blockOpen_ = 0;
}

void CDSPAsync::ComputeSpectrum() {
    toggle_ ^= 1;
    std::vector<float>& target = toggle_ == 1 ? spectrumB_ : spectrumA_;
    float* a = block_.data();
    for (int32_t n = 0; n < kBlock; ++n) a[n] *= window_[n];
    const sfx::mini::RealDftFloatFn dft = sfx::mini::RealDftFloat();
    if (dft == nullptr || !fft_) return;
    dft(kBlock, 1, a, fft_->indices.data(), fft_->table.data(), nullptr);
    const float nyquist = a[1];
    a[1] = 0.0f;
    for (int32_t i = 0; i < kBlock / 2; ++i)
        target[i] = a[2 * i] * a[2 * i] + a[2 * i + 1] * a[2 * i + 1];
    target[kBlock / 2] = nyquist * nyquist;
    Guard lock(spectrumLock_);
    published_ = target.data();
}

bool CDSPAsync::RunOnce() {
    std::lock_guard<std::mutex> step(stepMutex_);
    Measure();
    return true;
}

void CDSPAsync::Measure() {
    uint8_t open = 0, requests = 0, levelWanted = 0, spectrumWanted = 0;
    {
        Guard lock(stateLock_);
        open = blockOpen_;
        requests = requests_;
        levelWanted = levelWanted_;
        spectrumWanted = spectrumWanted_;
    }
    if (requests == 0) return;
    // Before its first format (an output whose open never told it one) the
    // analyser has no block to measure.
    if (block_.size() != static_cast<size_t>(kBlock)) return;
    if (open != 0) {
        if (fillerDouble_) {
            FillBlock<double>();
        } else {
            FillBlock<float>();
        }
        Guard lock(stateLock_);
        if (blockOpen_ != 0) return;
    }
    const bool level = levelWanted != 0 && (requests & kRequestLevel) != 0 && meter_ != nullptr;
    if (level)
        lastMeanSquare_.store(meter_->Process(block_.data(), kBlock), std::memory_order_release);
    const bool spectrum = spectrumWanted != 0 && (requests & kRequestSpectrum) != 0;
    if (spectrum) ComputeSpectrum();
    {
        Guard lock(stateLock_);
        fill_ = 0;
        blockOpen_ = 1;
        if (level) {
            requests_ &= static_cast<uint8_t>(~kRequestLevel);
            levelCounter_.fetch_add(1, std::memory_order_acq_rel);
        }
        if (spectrum) {
            requests_ &= static_cast<uint8_t>(~kRequestSpectrum);
            spectrumCounter_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wake = !wakeByte_;
        wakeByte_ = true;
    }
    // Outside the mutex: the waiter it wakes takes the mutex at once instead
    // of sleeping on it again.
    if (wake) wakeCondition_.notify_all();
    // Rendered ahead with the bursts' ends told, the consumer's step is taken
    // here: its request waits for the burst's end whenever it is asked, so
    // the interval the timer keeps would only cost the consumer a wake-up.
    bool stepped = false;
    if (level) {
        bool bursts = false;
        {
            Guard lock(stateLock_);
            bursts = rendersAhead_ != 0 && burstEndsTold_ != 0;
        }
        if (bursts) {
            std::lock_guard<std::mutex> lock(hookMutex_);
            if (const StepHook hook = hook_.load(std::memory_order_acquire)) {
                hook(hookUser_);
                stepped = true;
            }
        }
    }
    if (!stepped) ArmStepTimer();
}

}  // namespace ovix::mp
