// The core's side of the host's callback slots (platform_callbacks.h): the
// cells and the boost hook, and the wrappers the player calls, each answering
// as the table of unset slots says while the host left its cell empty.
#include "player/ports/platform_callbacks.h"

#include <atomic>
#include <cstring>

#include "fs/source_paths.h"
#include "oxalib/fs.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Written by the host before the start, read afterwards from the main thread
// and, for the boost hook, from any thread that queued work.
std::atomic<PlatformCallback> g_cells[kPlatformCallbackCount] = {};
// Kept apart from the cell so that boosts start and stop with ArmBoostHook and ClearBoostHook:
// filling the cell alone does not make BoostFrameRate call anything.
std::atomic<BoostFrameRateFn> g_boostHook{nullptr};

// The slots share one untyped function pointer, so `Fn` must be the exact signature the host
// registered for `id`; the cast hides a mismatch from the compiler. There is no range check here,
// so pass only enumerators below kPlatformCallbackCount.
template <class Fn>
Fn Cell(EPlatformCallback id) {
    // Acquire pairs with the release store in SetPlatformCallback: whatever the host wrote before
    // it registered the function is visible to the thread that calls it.
    return reinterpret_cast<Fn>(g_cells[id].load(std::memory_order_acquire));
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

constexpr const char* kAnyAudio = "audio/*";
constexpr const char* kMultipleUri = "multiple_uri://";
constexpr const char* kAppLogo = "LOGO";
// The engine client's back-end of the player's output.
constexpr uint32_t kOutputBackend = 0;

// The kind of the device the player's output runs on, false without one.
bool OpenOutputDeviceKind(uint32_t& kind) {
    sfx::IMasterMix* master = sfx::mini::System::Instance().masters[kOutputBackend];
    sfx::SMasterMixStatus status{};
    // The order of the tests matters: `status` is read only after GetStatus succeeded, and
    // `driverInfo` may still be null then. On false `kind` keeps the caller's value.
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.driverInfo == nullptr)
        return false;
    kind = status.driverInfo->device.driverClass;
    return true;
}

// The open output device's own volume; false when there is no device or its
// driver has no volume of its own (ALSA and the file driver have none).
bool ReadOutputDeviceVolume(float& volume) {
    uint32_t kind = 0;
    return OpenOutputDeviceKind(kind) &&
           sfx::mini::System::Instance().GetDeviceVolume(kOutputBackend, kind, &volume, false);
}

// Sets the open output device's own volume; nothing without one.
void WriteOutputDeviceVolume(float volume) {
    uint32_t kind = 0;
    if (OpenOutputDeviceKind(kind))
        sfx::mini::System::Instance().SetDeviceVolume(kOutputBackend, kind, false, volume);
}

// The artwork path as a local file, when it names one.
bool ResolveLocalFile(const char* path, std::string& out) {
    if (path == nullptr || path[0] != '/' || !oxa::fs::file_exists(path)) return false;
    out = path;
    return true;
}

}  // namespace

PlatformCallback GetPlatformCallback(int32_t id) {
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and is refused
    // like an id past the last slot.
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kPlatformCallbackCount)) return nullptr;
    return g_cells[id].load(std::memory_order_acquire);
}

// A null `fn` empties the cell, and the slot's wrapper goes back to its unset answer. A boost hook
// already armed keeps its old function until it is armed again or cleared.
void SetPlatformCallback(int32_t id, PlatformCallback fn) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kPlatformCallbackCount)) return;
    g_cells[id].store(fn, std::memory_order_release);
}

// With an empty cell this stores null, which leaves the same state as ClearBoostHook.
void ArmBoostHook() { g_boostHook.store(Cell<BoostFrameRateFn>(kCallbackBoostFrameRate)); }
void ClearBoostHook() { g_boostHook.store(nullptr); }

}  // namespace ovix::mp

namespace ovix::mp::platform {

void BoostFrameRate() {
    // The hook is loaded once into a local, so the pointer tested is the one called even if
    // another thread clears the hook in between.
    if (BoostFrameRateFn fn = g_boostHook.load()) fn();
}

void SetDockRotation(int32_t rotateWhenDocked) {
    if (auto fn = Cell<DockRotationFn>(kCallbackDockRotation)) fn(rotateWhenDocked);
}

void ShowKeyboard(bool show, int32_t keyboardKind, const char16_t* initialText) {
    auto fn = Cell<ShowKeyboardFn>(kCallbackShowKeyboard);
    if (fn == nullptr) return;
    std::string text;
    if (initialText != nullptr) {
        // Counts UTF-16 units, not characters: a letter followed by an emoji outside the basic
        // plane gives 3.
        size_t count = 0;
        while (initialText[count] != 0) ++count;
        util::Utf16ToUtf8(text, reinterpret_cast<const unsigned short*>(initialText), count);
    }
    // `text` dies when this function returns, so the host has to copy it to keep it. A null
    // initial text arrives as "".
    fn(show ? 1 : 0, keyboardKind, text.c_str());
}

float GetSystemVolume() {
    if (auto fn = Cell<GetSystemVolumeFn>(kCallbackGetSystemVolume)) return fn();
    float volume = 1.0f;
    // The result decides, not the variable: a failed read gives 1.0 whatever happened to `volume`.
    return ReadOutputDeviceVolume(volume) ? volume : 1.0f;
}

void SetSystemVolume(float volume) {
    // The return keeps the two paths exclusive; without it the device's own volume would be
    // changed on top of the host's.
    if (auto fn = Cell<SetSystemVolumeFn>(kCallbackSetSystemVolume)) return fn(volume);
    WriteOutputDeviceVolume(volume);
}

// Looks at the getter's cell alone, so it is false even where GetSystemVolume can read the output
// device's own volume.
bool HasVolumeControl() { return GetPlatformCallback(kCallbackGetSystemVolume) != nullptr; }

void NotifyMuteChanged(bool muted) {
    if (auto fn = Cell<MuteChangedFn>(kCallbackMuteChanged)) fn(muted ? 1 : 0);
}

void NotifySettingChanged(const char* key) {
    if (auto fn = Cell<SettingChangedFn>(kCallbackSettingChanged)) fn(OrEmpty(key));
}

void OpenUrl(const char* url) {
    // Only null stops here; an empty URL still goes to the host.
    if (url == nullptr) return;
    if (auto fn = Cell<OpenUrlFn>(kCallbackOpenUrl)) fn(url);
}

void HandOverText(const char* text) {
    if (auto fn = Cell<HandOverTextFn>(kCallbackHandOverText)) fn(OrEmpty(text));
}

void NotifyLevelAdjust(float level, float level2, float gainDb) {
    if (auto fn = Cell<LevelAdjustFn>(kCallbackLevelAdjust)) fn(level, level2, gainDb);
}

void CheckAudioRoute(bool idleSuspended) {
    if (auto fn = Cell<CheckAudioRouteFn>(kCallbackCheckAudioRoute)) fn(idleSuspended);
}

int32_t GetPasteboardText(std::string& out) {
    out.clear();
    auto fn = Cell<GetPasteboardTextFn>(kCallbackGetPasteboardText);
    if (fn == nullptr) return 0;
    const char* text = nullptr;
    const int32_t length = fn(&text);
    // Copied by length, so zero bytes inside the text survive. The returned length is the host's
    // own number: with a null text or a negative length `out` stays empty while that number is
    // still returned.
    if (text != nullptr && length > 0) out.assign(text, static_cast<size_t>(length));
    return length;
}

void SetNowPlayingInfo(int32_t state, intptr_t identity, SNowPlayingNumbers numbers,
                       const util::STrackText& texts, int64_t elapsedMs, int64_t remainingMs) {
    auto fn = Cell<SetNowPlayingInfoFn>(kCallbackSetNowPlayingInfo);
    if (fn == nullptr) return;
    // These strings must stay named locals: the record holds only their c_str() pointers, which
    // have to live until the host's call returns.
    const std::string title = util::ToUtf8(texts.text[util::kTagTitle]);
    const std::string album = util::ToUtf8(texts.text[util::kTagAlbum]);
    const std::string artist = util::ToUtf8(texts.text[util::kTagArtist]);
    const std::string composer = util::ToUtf8(texts.text[util::kTagComposer]);
    const std::string genre = util::ToUtf8(texts.text[util::kTagGenre]);
    // Filled by position, so the order must match SNowPlayingInfo; swapping two texts, say album
    // and artist, would still compile.
    const SNowPlayingInfo record = {
        state,         identity,      numbers.trackNumber, numbers.trackCount,
        title.c_str(), album.c_str(), artist.c_str(),      composer.c_str(),
        genre.c_str(), elapsedMs,     remainingMs};
    fn(&record);
}

intptr_t NotifyRatingChanged(int64_t track, const char* path, int32_t rating) {
    if (auto fn = Cell<RatingChangedFn>(kCallbackRatingChanged))
        return fn(track, OrEmpty(path), rating);
    return static_cast<intptr_t>(track);
}

void SetNowPlayingPosition(int64_t elapsedMs, int64_t remainingMs, bool forced, float rate) {
    if (auto fn = Cell<NowPlayingPositionFn>(kCallbackNowPlayingPosition))
        fn(elapsedMs, remainingMs, forced ? 1 : 0, rate);
}

void SetLockScreenArtwork(const char* path, const void* bytes, size_t count) {
    auto fn = Cell<LockScreenArtworkFn>(kCallbackLockScreenArtwork);
    if (fn == nullptr) return;
    // With image bytes the path goes out unchecked, even when null.
    if (bytes != nullptr && count != 0) return fn(path, bytes, count);
    std::string local;
    // `local` is declared outside the call to keep its c_str() alive during it. "/art/a.jpg" goes
    // out as it is if the file exists, otherwise "LOGO" does.
    fn(ResolveLocalFile(path, local) ? local.c_str() : kAppLogo, bytes, count);
}

void Vibrate(int32_t value) {
    if (auto fn = Cell<VibrateFn>(kCallbackVibrate)) fn(value);
}

void ShareFiles(const char* paths) {
    auto fn = Cell<ShareFilesFn>(kCallbackShareFiles);
    if (fn == nullptr || paths == nullptr) return;
    const char* mime = nullptr;
    // Compares the prefix only. A list skips the MIME lookup, so `mime` stays null and the
    // fallback below applies, as it does for a path without a known type.
    if (std::strncmp(paths, kMultipleUri, std::strlen(kMultipleUri)) != 0)
        mime = fs::MimeTypeFromPath(paths, 0);
    fn(paths, mime != nullptr ? mime : kAnyAudio);
}

SPlatformPointerPair PostUiMessage(const char* name, const char* text) {
    if (auto fn = Cell<PostUiMessageFn>(kCallbackPostUiMessage))
        return fn(OrEmpty(name), OrEmpty(text));
    return {nullptr, nullptr};
}

int32_t GetMediaDbConnection(const SMediaDbConnectionId* id, IMPMediaDBConnection** connection) {
    if (auto fn = Cell<GetMediaDbConnectionFn>(kCallbackGetMediaDbConnection))
        return fn(id, connection);
    // `*connection` is not written on this path, so the caller must check the result before using
    // it.
    return kMediaDbNoSlot;
}

void ScheduleWakeAlarm(bool enable, int32_t hour, int32_t minute) {
    // Switching off drops the time: (false, 7, 30) reaches the host as (0, 0, 0).
    if (auto fn = Cell<ScheduleWakeAlarmFn>(kCallbackScheduleWakeAlarm))
        enable ? fn(1, hour, minute) : fn(0, 0, 0);
}

bool HasRecordPermission() {
    if (auto fn = Cell<HasRecordPermissionFn>(kCallbackHasRecordPermission)) return fn();
    return false;
}

int32_t OpenFileSelector(const char* typeFilter) {
    if (auto fn = Cell<OpenFileSelectorFn>(kCallbackOpenFileSelector))
        return fn(OrEmpty(typeFilter));
    return 0;
}

}  // namespace ovix::mp::platform
