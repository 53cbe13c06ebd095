// The platform callbacks the host registers with the core; what they share
// with the host's other parts (the command sending among it) is in
// platform_actions.h. Each callback but the vibration (which does nothing on
// a desktop) writes one log line; one whose service this machine lacks says
// so in that line.
#pragma once

#include <cstdint>

#include "player/ports/app_entry.h"

namespace ovix::mp::host {

struct SPlatformState;

// The slots registered, in registration order; 4, 7 and 8 are not served by
// this host.
inline constexpr int32_t kRegisteredCallbacks[] = {0,  5,  1,  10, 2,  3,  11, 16, 6,  12,
                                                   13, 14, 15, 19, 18, 17, 9,  22, 21, 20};

// Registers every slot of kRegisteredCallbacks, in that order.
void MM_RegisterPlatformCallbacks();

// The handlers, by slot.
void MM_OnForcedDisplayMode(int32_t mode);                         // 0
void MM_OnKeyboard(int32_t show, int32_t kind, const char* text);  // 1
void MM_OnSettingChanged(const char* key);                         // 5
// Slot 6, MM_OpenExternalUrl, is shared with the host's other parts
// (platform_actions.h).
void MM_OnRouteCheck(bool idle_suspended);                                     // 9
float MM_GetSystemVolume();                                                    // 2
void MM_SetSystemVolume(float volume);                                         // 3
void MM_OnBoostFrameRate();                                                    // 10
int32_t MM_GetPasteboardText(const char** text);                               // 11
void MM_SetNowPlayingInfo(const SNowPlayingInfo* info);                        // 12
intptr_t MM_OnRatingChanged(int64_t track, const char* path, int32_t rating);  // 13
void MM_SetNowPlayingPosition(int64_t elapsed_ms, int64_t remaining_ms, int32_t forced,
                              float rate);                                        // 14
void MM_SetNowPlayingArtwork(const char* path, const void* bytes, size_t count);  // 15
void MM_Vibrate(int32_t value);                                                   // 16
void MM_ShareFiles(const char* paths, const char* mime_type);                     // 17
SPlatformPointerPair MM_OnUiMessage(const char* name, const char* text);          // 18
int32_t MM_GetMediaDbConnection(const SMediaDbConnectionId* id,
                                IMPMediaDBConnection** connection);       // 19
int32_t MM_OpenFileSelector(const char* type_filter);                     // 22
bool MM_HasRecordPermission();                                            // 21
void MM_ScheduleWakeAlarm(int32_t enable, int32_t hour, int32_t minute);  // 20

// Platform callback 18's table: "UI_CLEAR_SCREEN" clears the surface when
// there is one, "UI_WAKE_LOCK" posts the wake lock (its text true when it
// begins with "1" or equals "true" in any case), "SETTINGS_RESTORED" asks in
// the log for a restart; the folder messages are the granted folders';
// "HW_DEVICE_CHANGED" with "1" has the main loop read the route of the output
// card again; "DB_UPDATED" and "DB_SOURCE_MODIFIED" are logged. Answers true
// when the name was one of these.
bool MM_HandleUiMessage(SPlatformState& state, const char* name, const char* text);

}  // namespace ovix::mp::host
