// What the platform callbacks share with the host's other parts (the
// media-player interface, the desktop services, the window host and the
// script steps): the command sending, the core's boolean settings, the
// keyboard model's hooks, a change of the system volume from outside, the
// opening of an address (slot 6, also the interface's OpenUri) and the
// emptying of the music library's id index. They reach the record through
// g_platform_state, as the callbacks do, and sit below every part that
// calls them.
//
// Threads: any, as the callbacks are called; MM_ChangeSystemVolume on the
// main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "linux/text_input.h"

namespace ovix::mp::host {

// APP_Command with a log line; typed text goes into the line by length.
void MM_SendCommand(int32_t id, int32_t flags, int32_t a = 0, int64_t b = 0, int32_t delay = 0);

// A boolean setting's text: true when it begins with "1" or equals "true" in
// any case.
bool IsTrueSettingText(const char* text);
// The core's boolean setting by name, read as at most 7 characters.
bool ReadBoolSetting(const char* key);

// What a keyboard text-input model of this host reaches: the core through
// MM_SendCommand (typed text logged by length), its settings, the host's
// count of live models, and `hide`, run when the last one goes.
SKeyboardHooks MM_KeyboardHooks(std::function<void()> hide);

// A change of the system volume from outside the player (a media-player
// client, a script): kept, told to the core by the 1000 ms rule, published.
void MM_ChangeSystemVolume(double volume);

// Slot 6: hands an address to the desktop's opener.
void MM_OpenExternalUrl(const char* url);

// The listener's open of an address or a path (a script's, the command line's,
// the media-player interface's OpenUri): handed to the core, and the track it
// brings is the listener's, which the library's first update leaves as it is
// even while the open still waits for its answer.
void MM_OpenForListener(const char* text);

// Empties the music library's id index; the watchers call it when folders
// change.
void MM_ClearMediaCache();

}  // namespace ovix::mp::host
