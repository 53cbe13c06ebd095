// The platform callbacks the host registers with the core, and the command
// sending they share with the bridge. Each callback but the vibration (which
// does nothing on a desktop) writes one log line; the
// ones whose platform service a later host brings say so in that line.
#pragma once

#include <cstdint>
#include <functional>

#include "linux/text_input.h"
#include "player/core/app_entry.h"

namespace ovix::mp::host {

// The slots registered, in registration order; 4, 7 and 8 are not served by
// this host.
inline constexpr int32_t kRegisteredCallbacks[] = {0,  5,  1,  10, 2,  3,  11, 16, 6,  12,
                                                   13, 14, 15, 19, 18, 17, 9,  22, 21, 20};

// Registers every slot of kRegisteredCallbacks, in that order.
void MM_RegisterPlatformCallbacks();

// APP_Command with a log line; typed text goes into the line by length.
void MM_SendCommand(int32_t id, int32_t flags, int32_t a = 0, int64_t b = 0, int32_t delay = 0);

// A boolean setting's text: true when it begins with "1" or equals "true" in
// any case.
bool IsTrueSettingText(const char* text);

// The handlers, by slot.
void MM_OnForcedDisplayMode(int32_t mode);                                     // 0
void MM_OnKeyboard(int32_t show, int32_t kind, const char* text);              // 1
void MM_OnSettingChanged(const char* key);                                     // 5
void MM_OpenExternalUrl(const char* url);                                      // 6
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

// What a keyboard text-input model of this host reaches: the core through
// MM_SendCommand (typed text logged by length), its settings, the host's
// count of live models, and `hide`, run when the last one goes.
SKeyboardHooks MM_KeyboardHooks(std::function<void()> hide);

// A change of the system volume from outside the player (a media-player
// client, a script): kept, told to the core by the 1000 ms rule, published.
void MM_ChangeSystemVolume(double volume);

// UI event 1's work: the media-player interface publishes the now-playing
// record (nothing without the interface).
void MM_UpdateNowPlayingInfoCenter();

// Empties the music library's id index; the watchers call it when folders
// change.
void MM_ClearMediaCache();

}  // namespace ovix::mp::host
