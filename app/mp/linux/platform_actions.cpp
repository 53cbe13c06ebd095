/*
 * Passes actions from the host on to the core and the desktop, logging most of them on the way.
 * Commands and listener opens reach the core even when g_platform_state is null; volume changes,
 * external addresses and the cache clearing need the record and do nothing without it. The
 * keyboard hooks route typed text through MM_SendCommand, so its rule of logging text by length
 * covers them too.
 */
#include "linux/platform_actions.h"

#include <strings.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::host {
namespace {

// The setting buffers: a boolean is read as at most 7 characters, the
// keyboard's settings ("WindowBGColor") as at most 127.
constexpr size_t kBoolSettingSize = 8;
constexpr size_t kKeyboardSettingSize = 128;

// The scheme of an address, for a log line that must not carry the rest
// (addresses may hold user names, passwords or tokens).
std::string SchemeOf(const char* url) {
    if (url == nullptr) return "none";
    const char* colon = std::strchr(url, ':');
    if (colon == nullptr || colon - url > 16) return "none";
    return std::string(url, colon);
}

}  // namespace

void MM_SendCommand(int32_t id, int32_t flags, int32_t a, int64_t b, int32_t delay) {
    if (SPlatformState* state = g_platform_state) {
        if (id == PCMD_KEYBOARD_TEXT) {
            // `a` is the text's length in bytes here; `b` is left out of the line.
            state->log.Line("command %d flags %d: text of %d bytes", id, flags, a);
        } else if (id == PCMD_KEYBOARD_CHAR) {
            state->log.Line("command %d flags %d: text of 1 unit", id, flags);
        } else {
            state->log.Line("command %d flags %d a %d b %" PRId64 " delay %d", id, flags, a, b,
                            delay);
        }
    }
    APP_Command(id, flags, a, b, delay);
}

bool IsTrueSettingText(const char* text) {
    // "1", "10" and "TRUE" are true; "yes", "0" and an empty text are false.
    return text != nullptr && (text[0] == '1' || ::strcasecmp(text, "true") == 0);
}

bool ReadBoolSetting(const char* key) {
    // Zeroed, so a setting that writes nothing reads as false.
    char value[kBoolSettingSize] = {};
    APP_GetSetting(key, value, sizeof value);
    return IsTrueSettingText(value);
}

SKeyboardHooks MM_KeyboardHooks(std::function<void()> hide) {
    SKeyboardHooks hooks;
    hooks.send = [](int32_t id, int32_t flags, int32_t a, int64_t b) {
        MM_SendCommand(id, flags, a, b);
    };
    hooks.setting = [](const char* key) {
        char value[kKeyboardSettingSize] = {};
        APP_GetSetting(key, value, sizeof value);
        // Copied into a string, as the buffer ends with this call.
        return std::string(value);
    };
    hooks.hide = std::move(hide);
    // Points into the platform record, so the hooks must not be used after it is gone.
    hooks.views = g_platform_state != nullptr ? &g_platform_state->keyboard_views : nullptr;
    return hooks;
}

void MM_ChangeSystemVolume(double volume) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    const bool told = state->system_volume.ChangeFromOutside(
        volume, MonotonicMs(),
        [](int32_t id, int32_t flags, int32_t a, int64_t b) { MM_SendCommand(id, flags, a, b); });
    state->log.Line("system volume %.4f from outside%s", volume,
                    told ? "" : ": within 1000 ms of the player's own set, not told");
    // Published even when the core was not told, since the volume did change.
    state->ui_events.PostNowPlaying(MonotonicMs());
}

void MM_OpenExternalUrl(const char* url) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr) return;
    const CUrlOpener::EOpenResult result = state->url_opener.Open(url);
    const char* what = result == CUrlOpener::EOpenResult::kStarted   ? "xdg-open started"
                       : result == CUrlOpener::EOpenResult::kRefused ? "refused"
                                                                     : "xdg-open failed to start";
    state->log.Line("callback 6 open url: scheme %s, %zu bytes: %s", SchemeOf(url).c_str(),
                    url == nullptr ? 0 : std::strlen(url), what);
}

void MM_OpenForListener(const char* text) {
    // Set before the open, so a library update arriving during APP_OpenUrl already finds the track
    // taken and does not ask for the start's play.
    if (SPlatformState* state = g_platform_state) state->track_taken.store(true);
    APP_OpenUrl(text);
}

void MM_ClearMediaCache() {
    if (SPlatformState* state = g_platform_state) ClearMediaLibraryIdCache(state->media_cache);
}

}  // namespace ovix::mp::host
