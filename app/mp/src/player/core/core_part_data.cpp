#include "player/core/core_part_data.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>

#include "oxalib/hash.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/ports/core_ports.h"
#include "player/ports/update_target.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_queue.h"
#include "services/app_log.h"

namespace ovix::mp::core {

namespace {

uint32_t NameHash(const char* name) {
    return oxa::hash::hash_bytes(name, static_cast<uint32_t>(std::strlen(name)));
}

}  // namespace

CCorePart::CCorePart(ICorePorts& ports) : ports_(ports) {}

CCorePart::~CCorePart() = default;

uint64_t CCorePart::ReadFrameClock() const {
    return frameClock_ != nullptr ? frameClock_() : oxa::time::monotonic_ms();
}

int64_t CCorePart::WallClockNow() const {
    return wallClock_ != nullptr ? wallClock_() : static_cast<int64_t>(std::time(nullptr));
}

uint32_t CCorePart::BeginFrame(uint64_t now, bool counted) {
    if (counted) ++frameCount_;
    frameDelta_ = static_cast<uint32_t>(now - lastFrameTime_);
    lastFrameTime_ = now;
    runTime_ += frameDelta_;
    sharedNow_.store(static_cast<int64_t>(now), std::memory_order_release);
    return frameDelta_;
}

void CCorePart::RestartFrameClock(uint64_t now) {
    lastFrameTime_ = now;
    frameDelta_ = 0;
}

void CCorePart::CountSecond() {
    SFrameStats& s = frameStats_;
    const int32_t window = frameTimeWindowSec_;
    const int32_t n = std::exchange(frameCount_, 0);
    if (window == 0) {
        s.averageFrameMs = 0;
        return;
    }
    if (s.windowSeconds < window) {
        ++s.windowSeconds;
        s.windowFrames += n;
    } else {
        s.previousAverage =
            s.previousAverage != 0 ? (s.windowFrames + s.previousAverage) / 2 : s.windowFrames;
        s.windowSeconds = 1;
        s.windowFrames = n;
    }
    s.totalFrames += n;
    ++s.totalSeconds;
    s.highestFps = std::max(s.highestFps, n);
    const int32_t perSecond = s.windowFrames / s.windowSeconds;
    const int32_t m =
        s.previousAverage == 0 ? perSecond : (perSecond + s.previousAverage / window) / 2;
    s.averageFrameMs = m != 0 ? 1000 / m : 0;
}

void CCorePart::SetDrawingPaused(bool paused) {
    if (!paused) {
        pausedFrames_.store(0);
    } else {
        int32_t running = 0;
        pausedFrames_.compare_exchange_strong(running, 1);
    }
}

bool CCorePart::StepDrawingPause() {
    const int32_t count = pausedFrames_.load();
    if (count == 0) return true;
    if (count > kPausedFramesDrawn) return false;
    pausedFrames_.store(count + 1);
    return true;
}

const SIntervalTimer& CCorePart::Timer(int index) const {
    static const SIntervalTimer kNone;
    return index >= 0 && index < kTimerCount ? timers_[index] : kNone;
}

void CCorePart::SetTimer(int index, SIntervalTimer timer) {
    if (index >= 0 && index < kTimerCount) timers_[index] = timer;
}

void CCorePart::SetTimerPeriod(int index, int32_t periodMs) {
    if (index >= 0 && index < kTimerCount) timers_[index].period = periodMs;
}

void CCorePart::RestartTimer(int index) {
    if (index >= 0 && index < kTimerCount) timers_[index].elapsed = 0;
}

void CCorePart::AdvanceTimers(uint32_t deltaMs) {
    const int64_t room = std::numeric_limits<int32_t>::max();
    for (SIntervalTimer& timer : timers_) {
        if (timer.period >= 1)
            timer.elapsed = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(timer.elapsed) + deltaMs, room));
    }
}

bool CCorePart::TakeDueTimer(int index) {
    if (index < 0 || index >= kTimerCount) return false;
    SIntervalTimer& timer = timers_[index];
    if (timer.period == 0 || timer.elapsed < timer.period) return false;
    const bool counted = timer.elapsed > 0;
    timer.elapsed = 0;
    return counted;
}

bool CCorePart::TakeDueTimerOnClockBeat(int index) {
    if (!TakeDueTimer(index)) return false;
    const SIntervalTimer& clock = timers_[frame::kClockTimer];
    SIntervalTimer& timer = timers_[index];
    const int32_t beat = std::min(clock.period, timer.period);
    if (index != frame::kClockTimer && beat > 0 &&
        (clock.period % timer.period == 0 || timer.period % clock.period == 0))
        timer.elapsed = clock.elapsed % beat;
    return true;
}

void CCorePart::RechooseFrameRateLater() {
    ArmTimer(frame::kFrameRateTimer, frame::kRechooseDelayMs);
}

bool CCorePart::TakePollResult(uint8_t result) {
    if (result == idlePollResult_) return false;
    idlePollResult_ = result;
    return true;
}

void CCorePart::Rest() {
    if (resting_) return;
    resting_ = true;
    RechooseFrameRateLater();
}

bool CCorePart::EndRest() {
    if (!resting_) return false;
    resting_ = false;
    idlePollResult_ = 0;
    RechooseFrameRateLater();
    return true;
}

void CCorePart::SetAudioSession(int32_t state, int64_t now, bool playing) {
    audioSession_.state = state;
    if (state == 1) {
        audioSession_.activeSince = now;
        audioSession_.resumePlaying = false;
    } else {
        audioSession_.resumePlaying = playing;
    }
}

bool CCorePart::HoldKeepAlive(ovix::IDestroyable* output) {
    if (keepAlive_ != nullptr || Closing()) return false;
    keepAlive_ = output;
    return true;
}

void CCorePart::NoteFtpServerPlace(const uint8_t* address, uint16_t port) {
    ftpServerPlace_ = {};
    if (address == nullptr) return;
    std::memcpy(ftpServerPlace_.address, address, sizeof ftpServerPlace_.address);
    ftpServerPlace_.port = port;
}

void CCorePart::RequestFrameInterval(uint64_t& handle, int32_t ms) {
    if (handle != 0) CancelFrameInterval(handle);
    if (!ports_.InterfaceBuilt()) return;
    const uint32_t id = frameRequestCounter_++;
    if (frameRequests_.size() < kFrameRequestLimit) {
        frameRequests_.emplace_back(id, ms);
        std::stable_sort(
            frameRequests_.begin(), frameRequests_.end(), [](const auto& a, const auto& b) {
                return static_cast<uint32_t>(a.second) < static_cast<uint32_t>(b.second);
            });
    }
    ports_.ChooseFrameInterval(ms);
    handle = (static_cast<uint64_t>(static_cast<uint32_t>(ms)) << 32) | id;
}

void CCorePart::CancelFrameInterval(uint64_t& handle) {
    if (handle == 0) return;
    const auto id = static_cast<uint32_t>(handle);
    auto found = std::find_if(frameRequests_.begin(), frameRequests_.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (found != frameRequests_.end()) {
        // Erasing keeps the rest in order; the longer interval takes effect
        // when the rechoice comes.
        frameRequests_.erase(found);
        ports_.RechooseFrameRate();
    }
    handle = 0;
}

int32_t CCorePart::CapByRequests(int32_t ms) const {
    return frameRequests_.empty() ? ms : std::min(ms, frameRequests_.front().second);
}

void CCorePart::AddUpdateTarget(IUpdateTarget* target) {
    if (target == nullptr || target->registered) return;
    target->registered = true;
    updateTargets_.push_back(target);
}

void CCorePart::RemoveUpdateTarget(IUpdateTarget* target) {
    if (target == nullptr || !target->registered) return;
    target->registered = false;
    updateTargets_.erase(std::remove(updateTargets_.begin(), updateTargets_.end(), target),
                         updateTargets_.end());
}

void CCorePart::UpdateTargets(uint32_t deltaMs) {
    for (size_t i = 0; i < updateTargets_.size();) {
        IUpdateTarget* target = updateTargets_[i];
        if (target != nullptr) target->Update(deltaMs);
        if (i < updateTargets_.size() && updateTargets_[i] == target) ++i;
    }
}

void CCorePart::AddSecondTickObject(int32_t outputKind, ISecondTickObject* object) {
    secondTickObjects_.push_back({outputKind, object});
}

void CCorePart::TickSecondObjects() {
    for (const SSecondTickEntry& entry : secondTickObjects_) {
        if (entry.object != nullptr) entry.object->OnSecondTick();
    }
}

void CCorePart::ReleaseSecondTickObjects() {
    for (SSecondTickEntry& entry : secondTickObjects_) {
        if (entry.object != nullptr) entry.object->Release();
    }
    secondTickObjects_.clear();
}

void CCorePart::AddNamedSetting(const char* name, NamedSettingReader reader) {
    namedSettings_.emplace(NameHash(name), reader);
}

CCorePart::NamedSettingReader CCorePart::FindNamedSetting(const char* name) const {
    const auto found = namedSettings_.find(NameHash(name));
    return found != namedSettings_.end() ? found->second : nullptr;
}

void CCorePart::RunTask(oxautil::EventObject* task) {
    if (task == nullptr || task->event_data == nullptr) return;
    try {
        ports_.RunTaskBody(task);
    } catch (const std::exception& e) {
        // A synchronous caller must not see a body's exception.
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task type %u failed: %s", task->event_type, e.what());
    } catch (...) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task type %u failed", task->event_type);
    }
}

void CCorePart::RunQueuedNow(uint32_t type) {
    oxautil::EventQueue& queue = tasks_.Queued();
    for (;;) {
        oxautil::EventObject* task = nullptr;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            task = queue.remove(type);
        }
        if (task == nullptr) return;
        // Released when the run ends, however it ends.
        struct SReleaseAfter {
            oxautil::EventObject* task;
            ~SReleaseAfter() { ReleaseTask(task); }
        } const held{task};
        ports_.RunTaskBody(held.task);
    }
}

}  // namespace ovix::mp::core
