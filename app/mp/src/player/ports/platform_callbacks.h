// The core's side of the host's callback slots: the 23 cells the host fills,
// the active boost hook, and one wrapper per slot that answers as the table
// of unset slots says when the host left the cell empty.
//
// Threads: the host fills the cells before the start, on its main thread;
// afterwards they are only read. The wrappers run on the player's main thread
// (the frame, the background updater) unless a caller's comment says more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/ports/app_entry.h"
#include "tracks/track_text.h"

namespace ovix::mp {

// The cell of a slot id, or null (also for an id outside 0..22).
PlatformCallback GetPlatformCallback(int32_t id);
// Stores `fn` when 0 <= id <= 22; other ids are ignored.
void SetPlatformCallback(int32_t id, PlatformCallback fn);

// The active boost hook: a copy of cell 10 made by a successful start,
// cleared at the end of the shut-down.
void ArmBoostHook();
void ClearBoostHook();

}  // namespace ovix::mp

namespace ovix::mp::platform {

// Slot 10, through the active boost hook only (any thread).
void BoostFrameRate();

void SetDockRotation(int32_t rotateWhenDocked);
// Converts the player's UTF-16 text to UTF-8 for the host.
void ShowKeyboard(bool show, int32_t keyboardKind, const char16_t* initialText);
// Unset: the current output device's own volume, 1.0 without a device.
float GetSystemVolume();
// Unset: the current output device's volume, nothing without a device.
void SetSystemVolume(float volume);
// True when the host serves the system volume (cell 2 set).
bool HasVolumeControl();
void NotifyMuteChanged(bool muted);
void NotifySettingChanged(const char* key);
// A null URL is not passed.
void OpenUrl(const char* url);
void HandOverText(const char* text);
void NotifyLevelAdjust(float level, float level2, float gainDb);
void CheckAudioRoute(bool idleSuspended);
// The pasteboard's text in `out` (left empty when unset); its length in bytes.
int32_t GetPasteboardText(std::string& out);
// Slot 12: the record is built only when the slot is set, its texts from the
// track's text record ("" for an absent one). Track number and count are 0
// unless the caller numbers the entry (a play list, an entry, numbering on).
struct SNowPlayingNumbers {
    int32_t trackNumber = 0;
    int32_t trackCount = 0;
};
void SetNowPlayingInfo(int32_t state, intptr_t identity, SNowPlayingNumbers numbers,
                       const util::STrackText& texts, int64_t elapsedMs, int64_t remainingMs);
// Unset: the track id.
intptr_t NotifyRatingChanged(int64_t track, const char* path, int32_t rating);
void SetNowPlayingPosition(int64_t elapsedMs, int64_t remainingMs, bool forced, float rate);
// Without image bytes the path goes out as a local file path, or "LOGO" (the
// application's logo) when it does not resolve to one.
void SetLockScreenArtwork(const char* path, const void* bytes, size_t count);
void Vibrate(int32_t value);
// Nothing for a null path; "multiple_uri://" lists go out as "audio/*", a
// single path with the MIME type of its extension ("audio/*" without one).
void ShareFiles(const char* paths);
// Unset: {null, null}. A null text goes out as "".
SPlatformPointerPair PostUiMessage(const char* name, const char* text);
// Unset: kMediaDbNoSlot.
int32_t GetMediaDbConnection(const SMediaDbConnectionId* id, IMPMediaDBConnection** connection);
void ScheduleWakeAlarm(bool enable, int32_t hour, int32_t minute);
// Unset: false (no recording without the host's permission).
bool HasRecordPermission();
// Unset: 0.
int32_t OpenFileSelector(const char* typeFilter);

}  // namespace ovix::mp::platform
