// The player core as a platform host sees it: the flat entry points the host
// calls and the 23 callback slots through which the core calls the host.
//
// Threads: the host calls every entry point from its main thread. The core
// calls the slots from its frame on the main thread and, while the surface is
// gone, from its background updater; the now-playing slots (12, 14, 15) may
// come from either. Texts cross as zero-terminated UTF-8 and are lent for the
// length of the call only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ovix::mp {

class IMPMediaDBConnection;

// Slot 12's record; it lives on the caller's stack for the length of the call.
struct SNowPlayingInfo {
    int32_t state;         // bit 0: playing
    intptr_t identity;     // changes with the track; -1 while the recorder's entry is shown
    int32_t track_number;  // entry index in the play list plus 1, or 0
    int32_t track_count;   // entries in the play list, or 0
    const char* title;     // never null: "" when absent
    const char* album;
    const char* artist;
    const char* composer;
    const char* genre;
    int64_t elapsed_ms;
    int64_t remaining_ms;
};

// Slot 19's question: {the hash of the connection's name, version, family}.
struct SMediaDbConnectionId {
    uint32_t id;
    uint32_t version;
    uint32_t family;
};
inline constexpr uint32_t kMediaDbConnectionVersion = 1;
inline constexpr uint32_t kMediaDbConnectionFamily = 0x37BCA41E;
inline constexpr uint32_t kMediaDbMusicLibraryId = 0xCD6B8686;
inline constexpr uint32_t kMediaDbGrantedFoldersId = 0xC07D7314;
// Slot 19's answers.
inline constexpr int32_t kMediaDbFound = 0;
inline constexpr int32_t kMediaDbNoSlot = 3;  // the core's answer while the slot is empty
inline constexpr int32_t kMediaDbNotFound = 8;

// Slot 18 answers a pair of pointers.
struct SPlatformPointerPair {
    const void* first;
    const void* second;
};

// The callback slots, by id; the wrapper in the core that calls each is named
// in the comment. Slots 4, 7, 8 and 20 exist for hosts that serve them.
enum EPlatformCallback : int32_t {
    kCallbackDockRotation = 0,           // SetDockRotation
    kCallbackShowKeyboard = 1,           // ShowKeyboard
    kCallbackGetSystemVolume = 2,        // GetSystemVolume
    kCallbackSetSystemVolume = 3,        // SetSystemVolume
    kCallbackMuteChanged = 4,            // NotifyMuteChanged
    kCallbackSettingChanged = 5,         // NotifySettingChanged
    kCallbackOpenUrl = 6,                // OpenUrl
    kCallbackHandOverText = 7,           // HandOverText
    kCallbackLevelAdjust = 8,            // NotifyLevelAdjust
    kCallbackCheckAudioRoute = 9,        // CheckAudioRoute
    kCallbackBoostFrameRate = 10,        // BoostFrameRate
    kCallbackGetPasteboardText = 11,     // GetPasteboardText
    kCallbackSetNowPlayingInfo = 12,     // SetNowPlayingInfo
    kCallbackRatingChanged = 13,         // NotifyRatingChanged
    kCallbackNowPlayingPosition = 14,    // SetNowPlayingPosition
    kCallbackLockScreenArtwork = 15,     // SetLockScreenArtwork
    kCallbackVibrate = 16,               // Vibrate
    kCallbackShareFiles = 17,            // ShareFiles
    kCallbackPostUiMessage = 18,         // PostUiMessage
    kCallbackGetMediaDbConnection = 19,  // GetMediaDbConnection
    kCallbackScheduleWakeAlarm = 20,     // ScheduleWakeAlarm
    kCallbackHasRecordPermission = 21,   // HasRecordPermission
    kCallbackOpenFileSelector = 22,      // OpenFileSelector
};
inline constexpr int32_t kPlatformCallbackCount = 23;

// The function type of each slot.
using DockRotationFn = void (*)(int32_t rotate_when_docked);
using ShowKeyboardFn = void (*)(int32_t show, int32_t keyboard_kind, const char* initial_text);
using GetSystemVolumeFn = float (*)();
using SetSystemVolumeFn = void (*)(float volume);
using MuteChangedFn = void (*)(int32_t muted);
using SettingChangedFn = void (*)(const char* key);
using OpenUrlFn = void (*)(const char* url);
using HandOverTextFn = void (*)(const char* text);
using LevelAdjustFn = void (*)(float level, float level2, float gain_db);
using CheckAudioRouteFn = void (*)(bool idle_suspended);
using BoostFrameRateFn = void (*)();
// Points `text` at bytes that stay valid until the next call; answers their length.
using GetPasteboardTextFn = int32_t (*)(const char** text);
using SetNowPlayingInfoFn = void (*)(const SNowPlayingInfo* info);
using RatingChangedFn = intptr_t (*)(int64_t track, const char* path, int32_t rating);
using NowPlayingPositionFn = void (*)(int64_t elapsed_ms, int64_t remaining_ms, int32_t forced,
                                      float rate);
using LockScreenArtworkFn = void (*)(const char* path, const void* bytes, size_t count);
using VibrateFn = void (*)(int32_t value);
using ShareFilesFn = void (*)(const char* paths, const char* mime_type);
using PostUiMessageFn = SPlatformPointerPair (*)(const char* name, const char* text);
using GetMediaDbConnectionFn = int32_t (*)(const SMediaDbConnectionId* id,
                                           IMPMediaDBConnection** connection);
using ScheduleWakeAlarmFn = void (*)(int32_t enable, int32_t hour, int32_t minute);
using HasRecordPermissionFn = bool (*)();
using OpenFileSelectorFn = int32_t (*)(const char* type_filter);

// What a slot cell holds: one of the types above, cast.
using PlatformCallback = void (*)();

// One object of the GUI as APP_VisitObjectTree reports it; it and its texts
// live for the length of the visitor's call only.
struct SObjectTreeItem {
    int32_t depth;           // 0 for the GUI manager's own items
    const char* kind;        // "group", "button", "slider", "label", "text", "prim", ...
    const char* role;        // the place in a GUI item: "face 0"-"face 2", "caption",
                             // "child", "overlay", "line"; "" for a group's children
    const char* name;        // the stored name ("" none)
    const char* debug_name;  // the debug name a build with assertions keeps ("" none)
    int32_t visible;         // its own flag
    int32_t shown;           // visible, not culled, and so is every container above it
    int32_t enabled;
    float box[4];      // absolute bounding box x1 y1 x2 y2, the core's pixels
                       // (origin bottom-left)
    float hit[4];      // absolute event box, the same way
    const char* text;  // a text label's shown text in UTF-8, null for other kinds
    int32_t state;     // a button's or slider's state bits (1 off, 2 on, 4 pressed),
                       // -1 for other kinds
};
using ObjectTreeVisitor = void (*)(void* user, const SObjectTreeItem* item);
// Takes one folder of the library's stored sources (see APP_VisitSourceFolders).
using SourceFolderVisitor = void (*)(void* user, const char* folder);

// Hands the value-cipher key and vector (32 bytes) to the library database
// before the start; the bytes are copied.
void SetValueCipherKey(const uint8_t* key, size_t size);

}  // namespace ovix::mp

// Start-up values.
inline constexpr int32_t kAppInterfaceVersion = 11098;
inline constexpr int32_t kAppPlatformKindLimit = 5;  // kinds above are refused

extern "C" {

// Stores `fn` in cell `id` when 0 <= id <= 22; may be called before the start.
void APP_SetPlatformCallback(int32_t id, ovix::mp::PlatformCallback fn);
// Stores the core's output stream (standard output at load); nothing reads it.
void APP_SetLogStream(FILE* stream);
// 1 when the player runs, 0 on any failure.
int32_t APP_Start(int32_t interface_version, uint32_t platform_flags, int32_t route_mask,
                  int32_t platform_kind, const char* documents, const char* resources,
                  const char* product_data, const char* caches, const char* granted_folders,
                  const char* sources, const char* device_id, const char* reserved,
                  const char* device_description, const char* locale);
// Null pump: stops at once on the calling thread. Otherwise the stop runs on a
// worker and the pump is called between 100 ms waits. 1 when everything the
// stop saved (the settings, the preset files, the database's safety copy) was
// written, 0 when a save failed (logged with what and why).
int32_t APP_Shutdown(void (*pump)());
void APP_Stop(int32_t asynchronous);
bool APP_Frame();
// APP_Frame for a picture nobody will look at: the frame runs whole (every
// update, layout, animation and texture drawn into), but its render draws
// next to nothing. A headless host runs the frames it does not keep so.
bool APP_FrameUnseen();
// `ignored` is not read; `drawing_wanted` may be null.
int32_t APP_GetFrameInterval(void* ignored, bool* drawing_wanted);
int32_t APP_SetSurfaceState(int32_t keep_updater, int32_t keep_gui, int32_t shown);
// Linux hosts, on the main thread: the shown surface lost what it showed (an
// expose: the window mapped again, uncovered or moved), so the next frame
// draws whatever drawing pause runs.
void APP_SurfaceExposed();
void APP_SetViewSize(int32_t view_width, int32_t view_height, int32_t layout_width,
                     int32_t layout_height, int32_t title_bar_height, int32_t side_panel_width);
void APP_TouchDown(int32_t pointer, float ignored, float x, float y);
void APP_TouchUp(int32_t pointer, float ignored, float x, float y);
void APP_TouchMove(int32_t pointer, float ignored, float x, float y);
void APP_Scroll(int32_t phase, int32_t delta);
void APP_Command(int32_t id, int32_t flags, int32_t a, int64_t b, int32_t delay_ms);
// Copies at most size - 1 bytes and a zero; true when the key has a value.
bool APP_GetSetting(const char* key, char* buffer, size_t size);
void APP_OpenUrl(const char* url);
// Makes the library source the one the built-in FTP server shares (0: none),
// as its row's share switch does; the server follows 2 s later.
void APP_ShareSourceOverFtp(int32_t sourceId);
void APP_FilePicked(const char* path);
// Linux hosts, on the main thread: asks for a preset file as the preset
// dialogs do, before the host hands the file over by APP_FilePicked. Kind 1
// equaliser presets, 2 correction presets; `target_id` names the preset of
// that kind that the file's first preset is poured into, -1 for new presets.
// False (nothing asked) for another kind, an id no preset of the kind has, or
// when the platform's file selector does not open.
bool APP_BeginPresetFileImport(int32_t kind, int32_t target_id);
void APP_FolderAccess(const char* path, int32_t granted);
// Linux hosts, on a thread of their own as a remote console calls (never the
// main thread): writes a backup archive of the user's data and copies its
// path out (at most size - 1 bytes and a zero); false when none was written.
bool APP_BackupUserData(char* path, size_t size);
// Linux hosts, as above: unpacks a backup archive and schedules its restore;
// false when the archive is refused.
bool APP_ReceiveRestoreArchive(const char* archive);
// Linux hosts: the music folders named on the command line, after a start
// that succeeded. A folder that no library source holds becomes a source named
// after its last path component; sources that hold them are refreshed.
void APP_AddMusicFolders(const char* const* folders, int32_t count);
// Linux hosts, after a start that succeeded (main thread): hands `visitor`
// each folder of this device's file system (an absolute path) that a stored
// source of the library holds, a source that refreshes itself (not switched
// off, its automatic refresh on), so that the host watches the sources of
// earlier starts too; answers how many it handed.
int32_t APP_VisitSourceFolders(ovix::mp::SourceFolderVisitor visitor, void* user);
// Linux hosts, before the start: the output named on the command line. Kind 0
// the device choice's own (the ALSA default), 1 ALSA's "null" device, 2 the
// file driver writing a 32-bit float WAV to `path` at real-time pace; `rate`
// is the output rate, 0 for the device's own (44100 for the file).
void APP_SetOutputDriver(int32_t kind, const char* path, uint32_t rate);
// Linux hosts, before the start: the PEM file of trusted Cast roots named on
// the command line; it becomes the "CastRootsFile" setting (null or empty:
// the stored setting stays).
void APP_SetCastRootsFile(const char* path);
// Linux hosts, before the start: the network interface whose IPv4 address
// the UPnP control point serves on (null or empty: the first up one).
void APP_SetNetInterface(const char* name);
// Linux hosts, before the start: an item of the miscellaneous settings row
// (its key and value as text) that replaces the stored one once the settings
// are loaded, and is stored with the row. An unknown key changes nothing.
void APP_AddMiscSetting(const char* key, const char* value);
// Linux hosts, after a frame: true when its picture is the steady one: the
// interface is built and shown, no rebuild waits, no animator runs and no task
// is queued (ready or delayed). A host's screenshot waits for it.
bool APP_IsSteady();
// Linux hosts, between frames: true once the core marked itself as shutting
// down from inside its run (the user declined the privacy notice); the host
// then ends the program as at a signal, through its usual stop. Any thread.
bool APP_IsShuttingDown();
// Linux hosts, between frames: true once after the player showed its hidden
// interface by itself (a wake alarm rang), so that the host brings its window
// back and in front. Any thread.
bool APP_TakeShowRequest();
// Linux hosts, on the main thread: opens the dialog of a window id as its
// opener would (a script's way to a dialog without walking the screens to it);
// false when nothing opened: no interface, no opener for that id, or the
// dialog could not open.
bool APP_OpenDialog(const char* window_id);
// Linux hosts, after a frame: visits the GUI's objects depth first (the GUI
// manager's items, its overlay, then windows whose root hangs nowhere else),
// containers before their contents. The count of objects visited, or -1 while
// no GUI is built.
int32_t APP_VisitObjectTree(ovix::mp::ObjectTreeVisitor visitor, void* user);

}  // extern "C"
