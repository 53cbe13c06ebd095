// The player commands' arithmetic, kept apart from the command table so that
// each rule can be checked alone: the origin a command hands the stop and
// resume steps, the seek position of a remote position change, the delay of
// a library rescan, the volume of a system-volume change, the loop button's
// step and the extension test of an opened URL. The table itself is the
// host's (host/command_table.h), which the core reaches through its port
// (ports/core_ports.h).
//
// Threads: the arithmetic is pure functions, any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/state/loop_types.h"

namespace ovix::mp::commands {

// Command ids the table names (the rest are numbers in the table itself).
enum ECommand : int32_t {
    kPause = 0,
    kPlay = 1,
    kNextTrack = 2,
    kPreviousTrack = 3,
    kTogglePlay = 4,
    kMute = 5,
    kBrowserBack = 6,
    kSnapPage = 7,
    kUsbOutput = 8,
    kBackNavigation = 9,
    kOutputControl = 10,
    kMediaServicesReset = 11,
    kSystemVolume = 12,
    kKeyboardClosed = 13,
    kTypedCharacter = 14,
    kTextDelivered = 15,
    kBackspace = 16,
    kGlobalSearch = 17,
    kRewind = 18,
    kSkipForward = 19,
    kSkipBackward = 20,
    kAudioRoute = 21,
    kAudioSession = 22,
    kInterruption = 23,
    kEngineRestart = 24,
    kProximity = 25,
    kPlatformFeature = 26,
    kOpenSettings = 27,
    kNowPlayingChanged = 28,
    kCharging = 29,
    kNowPlayingWidget = 30,
    kSeek = 31,
    kLibraryRescan = 32,
    kRateTrack = 33,
    kRunState = 34,
    kUnused35 = 35,
    kReachability = 36,
    kUsbDevice = 37,
    kLoopButton = 38,
    kPlayListGroup = 39,
    kHardwareKey = 40,
    kRecording = 41,
};

// Command flags beyond those of player_posts.h.
inline constexpr uint32_t kFlagInterruption = 0x02;
inline constexpr uint32_t kFlagRemoteButton = 0x40;
// A request the host makes on its own (its start's play), not a press: it
// runs as any other but ends without the press's feedback. The bit is one of
// those the origin leaves out, so the stop and resume steps never see it.
inline constexpr uint32_t kFlagNotPressed = 0x08;
inline constexpr uint32_t kFlagResumeBit7 = 0x80;
// Cleared from the flags to give the origin (at once, 0x08, platform, remote).
inline constexpr uint32_t kOriginClearMask = 0x6C;

// The origin the stop and resume steps get: 1 for ordinary requests, 2 for
// those an interruption caused.
constexpr uint32_t CommandOrigin(uint32_t flags) { return flags & ~kOriginClearMask; }

// The seek position in ten-thousandths of a remote position change of
// `positionMs` into a track of `durationMs`, rounded half away from zero;
// 0 without a duration. Clamped to the track.
int32_t SeekFraction(int64_t positionMs, int64_t durationMs);

// The delay before a library rescan: `a` when it is 1 or more; 10000 ms for
// 0; for a negative `a` 30000 ms while playing and 10000 ms otherwise.
int32_t RescanDelayMs(int32_t a, bool playing);

// The volume percent of a system-volume change (a = volume x 10000): a x 0.01
// rounded half away from zero.
int32_t VolumePercent(int32_t a);

// The loop button's step from a loop type while looping is on: List,
// ListOnce, Track, Single, SingleNext, then back to List with looping off.
struct SLoopStep {
    int32_t type;
    bool loopOn;
};
SLoopStep NextLoopStep(int32_t type);

// Whether an opened URL names a picture: the part after the last dot that
// comes after the last slash, whose first three letters (any case) are png,
// jpg, jpe, jfi, jif or bmp.
bool IsPictureUrl(std::string_view url);

// The prefix of a search-play link.
inline constexpr std::string_view kSearchPlayPrefix = "search-play://";

// The payload of the proximity timer (63), which the table posts and the
// core's timer body reads: the command it will post.
struct SProximityArgs {
    int32_t command;
};

}  // namespace ovix::mp::commands
