/*
 * Runs the player core inside the test process and turns its callbacks and locked state into
 * values a test can check. The callbacks are plain functions without a context argument, so what
 * they report goes into one process-wide record that the harness reads back as copies.
 * Construction empties that record, registers the callbacks and picks the output before the core
 * starts; destruction shuts the core down before it undoes those settings. Commands and state
 * reads go through the player lock, while the record has its own mutex.
 */
#include "playback_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "player/ports/app_entry.h"
#include "player/tasks/player_lock.h"
#include "services/unavailable_log.h"

namespace ovix::mp::testing {
namespace {

// The file driver's choice of APP_SetOutputDriver.
constexpr int32_t kFileOutput = 2;
// APP_Command's ordinary request, the host's, with the mark APP_Command adds
// to every platform command.
constexpr uint32_t kOrdinaryCommand = 1;
constexpr uint32_t kPlatformCommand = 0x20;
constexpr int32_t kPlayCommand = 1;

struct SRecorded {
    mutable std::mutex mutex;  // guards the fields below
    std::vector<CPlaybackHarness::SPosition> positions;
    std::vector<std::string> messages;
};

// Built on first use and shared by the whole process, so two harnesses alive at once would mix
// their reports.
SRecorded& Recorded() {
    static SRecorded recorded;
    return recorded;
}

void OnPosition(int64_t elapsed, int64_t remaining, int32_t forced, float rate) {
    SRecorded& r = Recorded();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.positions.push_back({elapsed, remaining, forced, rate});
}

SPlatformPointerPair OnUiMessage(const char* name, const char*) {
    SRecorded& r = Recorded();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The name is copied into a string, so the record doesn't depend on the caller's pointer; a
    // null name is kept as an empty entry.
    r.messages.emplace_back(name != nullptr ? name : "");
    return {nullptr, nullptr};
}

}  // namespace

CPlaybackHarness::CPlaybackHarness(const std::string& wav, uint32_t rate) {
    {
        SRecorded& r = Recorded();
        std::lock_guard<std::mutex> guard(r.mutex);
        // Without this, a "DB_UPDATED" left by an earlier harness would end PlayFolder's wait
        // before the new scan had reported.
        r.positions.clear();
        r.messages.clear();
    }
    APP_SetPlatformCallback(kCallbackNowPlayingPosition,
                            reinterpret_cast<PlatformCallback>(&OnPosition));
    APP_SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&OnUiMessage));
    APP_SetOutputDriver(kFileOutput, wav.c_str(), rate);
    started_ = folders_.Start(folders_.Args()) == 1;
    // No surface: the background updater runs the frames, as without a GUI.
    if (started_) APP_SetSurfaceState(0, 1, 0);
}

CPlaybackHarness::~CPlaybackHarness() {
    // The core stops while its callbacks are still registered; only then are they and the driver
    // choice reset for the next start in this process.
    Stop();
    APP_SetPlatformCallback(kCallbackNowPlayingPosition, nullptr);
    APP_SetPlatformCallback(kCallbackPostUiMessage, nullptr);
    APP_SetOutputDriver(0, nullptr, 0);
}

void CPlaybackHarness::Stop() {
    if (stopped_) return;
    // Set first, so the destructor's call after an explicit Stop() does nothing.
    stopped_ = true;
    APP_Shutdown(nullptr);
}

void CPlaybackHarness::AddMusic(const std::string& folder) {
    const char* folders[] = {folder.c_str()};
    APP_AddMusicFolders(folders, 1);
}

// The timeout applies to each of the two waits separately: with 15000 ms, a failing call can take
// about 30 s.
bool CPlaybackHarness::PlayFolder(const std::string& folder, int timeout_ms) {
    AddMusic(folder);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto updated = [this] {
        for (const std::string& m : UiMessages())
            if (m == "DB_UPDATED") return true;
        return false;
    };
    while (!updated()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Command(kPlayCommand);
    return WaitFor([](CPlayer& p) { return p.IsPlaying() && p.CurrentSound() != 0; }, timeout_ms);
}

void CPlaybackHarness::Command(int32_t id, int32_t a, int64_t b) {
    PlayerLockScope lock;
    // Without a player the command is dropped silently; otherwise it is posted with flags 0x21 (1
    // | 0x20).
    if (CPlayer* player = GetPlayer())
        player->PostCommand(id, kOrdinaryCommand | kPlatformCommand, a, b, 0);
}

void CPlaybackHarness::WithPlayer(const std::function<void(CPlayer&)>& fn) {
    PlayerLockScope lock;
    // `fn` is skipped when there is no player, so callers set their result beforehand: false in
    // Playing() and WaitFor(), 0 in CurrentTrack().
    if (CPlayer* player = GetPlayer()) fn(*player);
}

bool CPlaybackHarness::WaitFor(const std::function<bool(CPlayer&)>& holds, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        bool held = false;
        WithPlayer([&](CPlayer& player) { held = holds(player); });
        if (held) return true;
        // Checked after the condition, so even a timeout of 0 tests it once; the lock is already
        // released during the sleep.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<CPlaybackHarness::SPosition> CPlaybackHarness::Positions() const {
    SRecorded& r = Recorded();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The record only grows during a harness's life, so an earlier copy's size marks where newer
    // reports begin.
    return r.positions;
}

std::vector<std::string> CPlaybackHarness::UiMessages() const {
    SRecorded& r = Recorded();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.messages;
}

std::string CPlaybackHarness::UnavailableMet() {
    std::string text;
    for (const std::string& name : util::LoggedUnavailable()) text += name + "\n";
    return text;
}

bool CPlaybackHarness::Playing() {
    bool playing = false;
    WithPlayer([&](CPlayer& p) { playing = p.IsPlaying() && p.CurrentSound() != 0; });
    return playing;
}

int64_t CPlaybackHarness::CurrentTrack() {
    int64_t id = 0;
    WithPlayer([&](CPlayer& p) { id = p.GetCurrentTrackId(); });
    return id;
}

}  // namespace ovix::mp::testing
