// The player's task types: the table of every type with its payload size, its
// posting rule and what its payload owns, and the payload layouts as far as
// the queue and the release need them.
//
// A player task is an oxautil::EventObject whose type is the task type and
// whose payload block begins with the body, a function that runs a member of
// the part defining it on the player (BodyOf), followed by the type's
// arguments. Argument bytes
// not named here belong to the type's body. Payload blocks come from the
// foundation allocator, 16-byte aligned, and hold only plain members: owned
// objects are held by pointer and freed by ReleaseTask (task_release.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxautil/eventobject.h"

namespace ovix::mp {

class CPlayerState;
class CPlayerLists;
class CPlayerDsp;
class CPlayerHost;
class CPlayerPanels;
class CPlayerPlayback;
class CPlayerInterface;
class CPlayerScreens;

// A task body: runs on the player with the node as its argument.
using TaskBody = void (*)(CPlayerState& player, oxautil::EventObject* task);

// The body that runs `Member`, a member function of one of the player's parts
// taking the node. It names the part that defines the member, not the whole
// player: a post needs only the header of that part.
template <class Member>
struct STaskMemberPart;
template <class Part>
struct STaskMemberPart<void (Part::*)(oxautil::EventObject*)> {
    using Type = Part;
};
// The part a body runs on, as the player the queue hands it: a layer of the
// tower is a base of the state's; a layer that stands beside the tower is
// reached through the state's accessor for it.
template <class Part, class State>
Part& TaskBodyPart(State& player) {
    if constexpr (std::is_base_of_v<CPlayerState, Part>) {
        return static_cast<Part&>(player);
    } else if constexpr (std::is_same_v<Part, CPlayerLists>) {
        return player.PlayerLists();
    } else if constexpr (std::is_same_v<Part, CPlayerDsp>) {
        return player.PlayerDsp();
    } else if constexpr (std::is_same_v<Part, CPlayerHost>) {
        return player.PlayerHost();
    } else if constexpr (std::is_same_v<Part, CPlayerPlayback>) {
        return player.PlayerPlayback();
    } else if constexpr (std::is_same_v<Part, CPlayerInterface>) {
        return player.PlayerInterface();
    } else if constexpr (std::is_same_v<Part, CPlayerScreens>) {
        return player.PlayerScreens();
    } else {
        static_assert(std::is_same_v<Part, CPlayerPanels>, "a task body of no player layer");
        return player.PlayerPanels();
    }
}
template <auto Member>
void RunTaskMember(CPlayerState& player, oxautil::EventObject* task) {
    using Part = typename STaskMemberPart<decltype(Member)>::Type;
    (TaskBodyPart<Part>(player).*Member)(task);
}
template <auto Member>
inline constexpr TaskBody BodyOf = &RunTaskMember<Member>;

// The body of a task type that a lower part posts for a part above it (the
// core's posts of the lists', the playback's and the screens' tasks, the
// lists' posts of the screens'). The
// table is kept where the whole player is seen (host/task_body_table.cpp),
// so that the post names neither the body nor its part; null for a type
// outside it.
TaskBody RegisteredTaskBody(uint32_t type);

// Task types, named after their bodies.
enum ETaskType : uint32_t {
    kTaskOrientation = 1,
    kTaskScreenUpright = 3,
    kTaskViewSize = 4,
    kTaskPlayRequest = 5,
    kTaskOpenUrl = 6,
    kTaskLyrics = 9,
    kTaskRatingRefresh = 10,
    kTaskStreamInfo = 11,
    kTaskTrackGainState = 12,
    kTaskSetRating = 13,
    kTaskRatingChanged = 14,
    kTaskExecuteCommand = 15,
    kTaskStoreLink = 38,
    kTaskDbUpdated = 40,
    kTaskSourcesChanged = 41,
    kTaskListRefresh = 42,
    kTaskSourceEnable = 43,
    kTaskAnalysisResult = 44,
    kTaskPlatformMessage = 45,
    kTaskTouch = 46,
    kTaskTouchMove = 47,
    kTaskListStep = 48,
    kTaskScroll = 49,
    kTaskListPage = 50,
    kTaskProgressText = 51,
    kTaskSourceOpened = 53,
    kTaskSourceRetry = 54,
    kTaskSkip = 55,
    kTaskDocumentsRescan = 56,
    kTaskNamedCommand = 57,
    kTaskDeliverResult = 58,
    kTaskEngineRestart = 59,
    kTaskOpenUsbDevice = 60,
    kTaskResume = 61,
    kTaskCall = 62,
    kTaskProximityTimer = 63,
    kTaskOpenSettings = 64,
    kTaskProgressUpdate = 65,
    kTaskTerminateCheck = 67,
    kTaskSoundRelease = 68,
    kTaskEqBindingRemoved = 69,
    kTaskSourceRefreshState = 70,
    kTaskSourceModified = 71,
    kTaskAnalysisUpdate = 72,
    kTaskAlbumArtRefresh = 73,
    kTaskNetOutputCheck = 74,
    kTaskNetOutputRestart = 75,
    kTaskNetOutputDevice = 76,
    kTaskNetOutputDeviceCheck = 77,
    kTaskNetDeviceEvent = 78,
    kTaskNetOutputUpdate = 79,
    kTaskServerContent = 80,
    kTaskControlPointCheck = 81,
    kTaskOwnUpnpDevices = 82,
    kTaskOwnDeviceEvent = 83,
    kTaskUpnpCall = 84,
    kTaskNetScanResult = 85,
    kTaskReachability = 87,
    kTaskFtpServerState = 88,
    kTaskFtpClients = 89,
    kTaskOutputUiState = 90,
    kTaskEqUiRebuild = 91,
    kTaskVolumeWidget = 92,
    kTaskEqControls = 93,
    kTaskTrackPosition = 94,
    kTaskWakeLock = 95,
    kTaskReopenTrack = 98,
    kTaskOutputRate = 99,
    kTaskAgpCorrection = 100,
    kTaskRadioDirectory = 101,
    kTaskHaptic = 102,
    kTaskSaveBrowserPosition = 104,
    kTaskFolderAccess = 105,
    kTaskToast = 106,
    kTaskNewsCheck = 107,
    kTaskPlayCount = 108,
    kTaskLibraryJobDone = 109,
    kTaskListsRefresh = 110,
    kTaskVolumeChange = 112,
    kTaskEqBandGain = 113,
    kTaskLoadAgain = 114,
    kTaskClearList = 116,
    kTaskNewsFeed = 117,
    kTaskNewsNotice = 118,
    kTaskNowPlaying = 120,
    kTaskMediaServerUpdate = 122,
    kTaskRestoreBackup = 123,
    kTaskPresetFilePicked = 125,
    kTaskGenAiReply = 126,
};

// Every type is below this.
inline constexpr uint32_t kTaskTypeLimit = 128;

// How a type is posted.
enum class ETaskPostRule : uint8_t {
    kPlain,         // PostTask / PostTaskDelayed
    kReplace,       // at most one queued: PostTaskReplace / PostTaskReplaceDelayed
    kMerge,         // a queued one is updated in place; posted only when none is queued
    kRunAtOnce,     // run by its poster, never queued
    kReplaceByKey,  // queued ones with the same key are replaced
    kPlainByKey,    // posted unless one with the same key is queued
};

// What a payload owns beyond the block; ReleaseTask frees it by this kind.
enum class ETaskOwns : uint8_t {
    kNothing,
    kPlayRequest,   // 5: text, counted reference, record, set
    kTextAndFd,     // 6: text, file descriptor
    kReference,     // 9, 68, 101: counted reference
    kRecord,        // 11, 85: record
    kIdSet,         // 41, 80: set of ids
    kText,          // 51, 65, 78, 105, 117, 123, 125: text
    kSourceOpened,  // 53: counted reference, record, text, map, block
    kTextRecord,    // 54: text, record
    kByteBuffer,    // 57: byte buffer
    kResult,        // 58: result record, receiver
    kCallArgs,      // 62: call arguments
    kTextAndSet,    // 114: text, set
    kGenReply,      // 126: reply record
};

// Whether running a type may change the picture. A host that waits for a
// steady picture before it takes a screenshot does not wait for a delayed
// task that draws nothing.
enum class ETaskDraws : uint8_t {
    kMayDraw,
    kNothing,
    // Draws only when what it brings differs from what the player holds: the
    // steady check reads the queued payload against the player's state
    // (APP_IsSteady).
    kWhenItChanges,
};

struct STaskTypeInfo {
    uint32_t type;
    uint32_t payload_size;  // bytes, the body included
    ETaskPostRule rule;
    ETaskOwns owns;
    ETaskDraws draws = ETaskDraws::kMayDraw;
};

namespace task_table {

using R = ETaskPostRule;
using O = ETaskOwns;
using D = ETaskDraws;

// Every task type. Where a type is also run at once by some posters, the rule
// given is how it is queued. A type marked as drawing nothing is one whose
// body only stores or sends: the browser's place, saved five seconds after
// it last moved, whether the interface shows, told to the open driver (it
// renders further ahead while nobody looks), and a replaced sound's release,
// five seconds after a track change so that its fade can finish (it only
// drops the player's reference; the screen shows the new track), and the
// screen's wake lock, told to the host a moment after the start (the host
// only lets the screen saver run or not). Types that
// draw only when they change something: the network's reachability, the
// lists refresh and the volume sliders' refresh, each queued with a delay of
// a second or more at every start. The
// network outputs' searches and probe only send (a device they find comes
// back as its own device event, which draws); an open UPnP chooser repeats
// them every ten seconds.
inline constexpr std::array<STaskTypeInfo, 89> kTaskTypes = {{
    {kTaskOrientation, 24, R::kRunAtOnce, O::kNothing},
    {kTaskScreenUpright, 24, R::kReplace, O::kNothing},
    {kTaskViewSize, 56, R::kReplace, O::kNothing},
    {kTaskPlayRequest, 56, R::kPlain, O::kPlayRequest},
    {kTaskOpenUrl, 32, R::kReplace, O::kTextAndFd},
    {kTaskLyrics, 24, R::kReplace, O::kReference},
    {kTaskRatingRefresh, 24, R::kReplace, O::kNothing},
    {kTaskStreamInfo, 24, R::kPlain, O::kRecord},
    {kTaskTrackGainState, 24, R::kReplace, O::kNothing},
    {kTaskSetRating, 32, R::kPlain, O::kNothing},
    {kTaskRatingChanged, 32, R::kPlain, O::kNothing},
    {kTaskExecuteCommand, 40, R::kPlain, O::kNothing},
    {kTaskStoreLink, 24, R::kPlain, O::kNothing},
    {kTaskDbUpdated, 24, R::kPlain, O::kNothing},
    {kTaskSourcesChanged, 24, R::kMerge, O::kIdSet},
    {kTaskListRefresh, 24, R::kReplaceByKey, O::kNothing},
    {kTaskSourceEnable, 32, R::kMerge, O::kNothing},
    {kTaskAnalysisResult, 32, R::kPlain, O::kNothing},
    {kTaskPlatformMessage, 24, R::kPlain, O::kNothing},
    {kTaskTouch, 40, R::kPlain, O::kNothing},
    {kTaskTouchMove, 40, R::kMerge, O::kNothing},
    {kTaskListStep, 24, R::kPlain, O::kNothing},
    {kTaskScroll, 32, R::kPlain, O::kNothing},
    {kTaskListPage, 24, R::kPlain, O::kNothing},
    {kTaskProgressText, 32, R::kPlain, O::kText},
    {kTaskSourceOpened, 64, R::kPlain, O::kSourceOpened},
    {kTaskSourceRetry, 48, R::kReplace, O::kTextRecord},
    {kTaskSkip, 24, R::kReplace, O::kNothing},
    {kTaskDocumentsRescan, 24, R::kReplace, O::kNothing},
    {kTaskNamedCommand, 32, R::kPlain, O::kByteBuffer, D::kWhenItChanges},
    {kTaskDeliverResult, 32, R::kPlain, O::kResult},
    {kTaskEngineRestart, 24, R::kReplace, O::kNothing},
    {kTaskOpenUsbDevice, 24, R::kReplace, O::kNothing},
    {kTaskResume, 24, R::kReplace, O::kNothing},
    {kTaskCall, 40, R::kPlain, O::kCallArgs},
    {kTaskProximityTimer, 24, R::kReplace, O::kNothing},
    {kTaskOpenSettings, 24, R::kReplace, O::kNothing},
    {kTaskProgressUpdate, 40, R::kMerge, O::kText},
    {kTaskTerminateCheck, 24, R::kReplace, O::kNothing},
    {kTaskSoundRelease, 24, R::kPlain, O::kReference, D::kNothing},
    {kTaskEqBindingRemoved, 40, R::kPlain, O::kNothing},
    {kTaskSourceRefreshState, 24, R::kPlain, O::kNothing},
    {kTaskSourceModified, 24, R::kPlain, O::kNothing},
    {kTaskAnalysisUpdate, 24, R::kReplace, O::kNothing},
    {kTaskAlbumArtRefresh, 24, R::kReplace, O::kNothing},
    {kTaskNetOutputCheck, 24, R::kReplace, O::kNothing},
    {kTaskNetOutputRestart, 24, R::kReplace, O::kNothing, D::kWhenItChanges},
    {kTaskNetOutputDevice, 24, R::kReplace, O::kNothing},
    {kTaskNetOutputDeviceCheck, 24, R::kReplace, O::kNothing},
    {kTaskNetDeviceEvent, 32, R::kPlain, O::kText},
    {kTaskNetOutputUpdate, 24, R::kMerge, O::kNothing, D::kNothing},
    {kTaskServerContent, 24, R::kMerge, O::kIdSet},
    {kTaskControlPointCheck, 24, R::kReplace, O::kNothing, D::kNothing},
    {kTaskOwnUpnpDevices, 24, R::kReplace, O::kNothing},
    {kTaskOwnDeviceEvent, 24, R::kReplace, O::kNothing},
    {kTaskUpnpCall, 40, R::kPlain, O::kNothing},
    {kTaskNetScanResult, 32, R::kPlain, O::kRecord},
    {kTaskReachability, 24, R::kReplace, O::kNothing, D::kWhenItChanges},
    {kTaskFtpServerState, 40, R::kPlain, O::kNothing},
    {kTaskFtpClients, 24, R::kReplace, O::kNothing},
    {kTaskOutputUiState, 24, R::kReplace, O::kNothing, D::kNothing},
    {kTaskEqUiRebuild, 24, R::kMerge, O::kNothing},
    {kTaskVolumeWidget, 24, R::kReplace, O::kNothing, D::kWhenItChanges},
    {kTaskEqControls, 24, R::kReplace, O::kNothing},
    {kTaskTrackPosition, 40, R::kReplace, O::kNothing},
    {kTaskWakeLock, 24, R::kReplace, O::kNothing, D::kNothing},
    {kTaskReopenTrack, 24, R::kReplace, O::kNothing},
    {kTaskOutputRate, 24, R::kReplace, O::kNothing},
    {kTaskAgpCorrection, 24, R::kMerge, O::kNothing},
    {kTaskRadioDirectory, 24, R::kPlain, O::kReference},
    {kTaskHaptic, 24, R::kReplace, O::kNothing},
    {kTaskSaveBrowserPosition, 24, R::kReplace, O::kNothing, D::kNothing},
    {kTaskFolderAccess, 32, R::kPlain, O::kText},
    {kTaskToast, 32, R::kPlain, O::kNothing},
    {kTaskNewsCheck, 24, R::kReplace, O::kNothing},
    {kTaskPlayCount, 32, R::kPlain, O::kNothing},
    {kTaskLibraryJobDone, 24, R::kReplace, O::kNothing},
    {kTaskListsRefresh, 24, R::kMerge, O::kNothing, D::kWhenItChanges},
    {kTaskVolumeChange, 24, R::kMerge, O::kNothing},
    {kTaskEqBandGain, 24, R::kMerge, O::kNothing},
    {kTaskLoadAgain, 64, R::kReplace, O::kTextAndSet},
    {kTaskClearList, 32, R::kPlainByKey, O::kNothing},
    {kTaskNewsFeed, 24, R::kReplace, O::kText},
    {kTaskNewsNotice, 24, R::kReplace, O::kNothing},
    {kTaskNowPlaying, 24, R::kReplace, O::kNothing},
    {kTaskMediaServerUpdate, 24, R::kReplace, O::kNothing},
    {kTaskRestoreBackup, 24, R::kPlain, O::kText},
    {kTaskPresetFilePicked, 24, R::kReplace, O::kText},
    {kTaskGenAiReply, 40, R::kReplace, O::kGenReply},
}};

}  // namespace task_table

using task_table::kTaskTypes;

// The row of a type, or null for a type the table does not hold.
constexpr const STaskTypeInfo* FindTaskType(uint32_t type) {
    for (size_t i = 0; i < kTaskTypes.size(); ++i)
        if (kTaskTypes[i].type == type) return &kTaskTypes[i];
    return nullptr;
}

// The payload size of a type, 0 for a type the table does not hold. (Kept
// free of pointers: the sanitizer builds reject pointer comparisons in
// constant expressions.)
constexpr uint32_t TaskPayloadSize(uint32_t type) {
    for (size_t i = 0; i < kTaskTypes.size(); ++i)
        if (kTaskTypes[i].type == type) return kTaskTypes[i].payload_size;
    return 0;
}

// True for a type the table marks as drawing nothing; an unknown type may
// draw.
constexpr bool TaskDrawsNothing(uint32_t type) {
    for (size_t i = 0; i < kTaskTypes.size(); ++i)
        if (kTaskTypes[i].type == type) return kTaskTypes[i].draws == ETaskDraws::kNothing;
    return false;
}

// True for a type that draws only when it changes something (see
// ETaskDraws).
constexpr bool TaskDrawsWhenItChanges(uint32_t type) {
    for (size_t i = 0; i < kTaskTypes.size(); ++i)
        if (kTaskTypes[i].type == type) return kTaskTypes[i].draws == ETaskDraws::kWhenItChanges;
    return false;
}

// The start of every payload block. The body's slot keeps the width it had
// as a member pointer, so that every layout below and the sizes of the table
// stay as they are.
struct STaskHeader {
    TaskBody body;
    void* reserved = nullptr;
};
static_assert(sizeof(STaskHeader) == 16);

// The smallest payload: the body and the first argument word.
inline constexpr uint32_t kMinTaskPayload = 24;

// --- What owned payload members point to -----------------------------------

// An object attached to a result record: it is handed the task that carried the
// record when the task is released (null when the record goes without its task).
class ITaskResultAttachment {
public:
    virtual ~ITaskResultAttachment() = default;
    virtual void ReleaseWithTask(oxautil::EventObject* task) = 0;
};

// The completion record a background job hands to a receiver (type 58).
struct STaskResultRecord {
    STaskResultRecord() = default;
    STaskResultRecord(const STaskResultRecord&) = delete;
    STaskResultRecord& operator=(const STaskResultRecord&) = delete;
    // An attachment still present is released without a task.
    ~STaskResultRecord() {
        if (attached != nullptr) attached->ReleaseWithTask(nullptr);
    }

    std::string first;
    std::string second;
    ITaskResultAttachment* attached = nullptr;  // owned, may be null
};

// The receiver of a result record; the task owns it and destroys it.
class ITaskResultReceiver : public ovix::IDestroyable {
public:
    virtual void Deliver(STaskResultRecord* record, int32_t flags) = 0;
};

// A generated playlist or preset reply (type 126): the text the generation
// window shows (an error text replaces it when the reply cannot be built),
// the two counters the service charged for it, the reply as received (its
// JSON document and further fields) and, for a playlist, the prompt's track
// numbers mapped back to library track ids.
struct SGenReplyDetail {
    std::string text;
    std::map<std::string, std::string> values;
};
struct SGenReply {
    SGenReply() = default;
    SGenReply(const SGenReply&) = delete;
    SGenReply& operator=(const SGenReply&) = delete;
    ~SGenReply() { delete detail; }

    std::string text;
    SGenReplyDetail* detail = nullptr;  // owned, may be null
    uint32_t costs[2] = {0, 0};
    std::unordered_map<uint32_t, uint64_t> trackIds;
    // The number the request carried: the window that sent it knows its
    // result by it.
    uint32_t requestNumber = 0;
};

// --- Payload layouts ----------------------------------------------------------

// The payload of a type: its body and argument bytes that belong to the body.
template <uint32_t Type>
struct STaskPayload : STaskHeader {
    static constexpr uint32_t ID = Type;
    std::byte args[TaskPayloadSize(Type) - sizeof(STaskHeader)];
};

template <>
struct STaskPayload<kTaskPlayRequest> : STaskHeader {
    static constexpr uint32_t ID = kTaskPlayRequest;
    std::string* name;
    ovix::IRefCounted* source;
    ovix::IDestroyable* record;
    std::set<uint32_t>* ids;
    std::byte args[8];
};

template <>
struct STaskPayload<kTaskOpenUrl> : STaskHeader {
    static constexpr uint32_t ID = kTaskOpenUrl;
    std::string* url;
    int32_t fd;  // closed by the release unless -1
    std::byte args[4];
};

// One counted reference (types 9, 68, 101).
template <uint32_t Type>
struct STaskReferencePayload : STaskHeader {
    static constexpr uint32_t ID = Type;
    ovix::IRefCounted* reference;
};
template <>
struct STaskPayload<kTaskLyrics> : STaskReferencePayload<kTaskLyrics> {};
template <>
struct STaskPayload<kTaskSoundRelease> : STaskReferencePayload<kTaskSoundRelease> {};
template <>
struct STaskPayload<kTaskRadioDirectory> : STaskReferencePayload<kTaskRadioDirectory> {};

// One owned record (types 11, 85).
template <>
struct STaskPayload<kTaskStreamInfo> : STaskHeader {
    static constexpr uint32_t ID = kTaskStreamInfo;
    ovix::IDestroyable* record;
};
template <>
struct STaskPayload<kTaskNetScanResult> : STaskHeader {
    static constexpr uint32_t ID = kTaskNetScanResult;
    ovix::IDestroyable* record;
    std::byte args[8];
};

// One owned set of ids (types 41, 80), to which merging posters add.
template <uint32_t Type>
struct STaskIdSetPayload : STaskHeader {
    static constexpr uint32_t ID = Type;
    std::set<uint32_t>* ids;
};
template <>
struct STaskPayload<kTaskSourcesChanged> : STaskIdSetPayload<kTaskSourcesChanged> {};
template <>
struct STaskPayload<kTaskServerContent> : STaskIdSetPayload<kTaskServerContent> {};

// One owned text (types 51, 65, 78, 105, 117, 123, 125).
template <uint32_t Type>
struct STaskTextPayload : STaskHeader {
    static constexpr uint32_t ID = Type;
    std::string* text;
    std::byte args[TaskPayloadSize(Type) - sizeof(STaskHeader) - sizeof(void*)];
};
template <uint32_t Type>
requires(TaskPayloadSize(Type) == sizeof(STaskHeader) + sizeof(void*)) struct STaskTextPayload<Type>
    : STaskHeader {
    static constexpr uint32_t ID = Type;
    std::string* text;
};
template <>
struct STaskPayload<kTaskProgressText> : STaskTextPayload<kTaskProgressText> {};
template <>
struct STaskPayload<kTaskProgressUpdate> : STaskTextPayload<kTaskProgressUpdate> {};
template <>
struct STaskPayload<kTaskNetDeviceEvent> : STaskTextPayload<kTaskNetDeviceEvent> {};
template <>
struct STaskPayload<kTaskFolderAccess> : STaskTextPayload<kTaskFolderAccess> {};
template <>
struct STaskPayload<kTaskNewsFeed> : STaskTextPayload<kTaskNewsFeed> {};
template <>
struct STaskPayload<kTaskRestoreBackup> : STaskTextPayload<kTaskRestoreBackup> {};
template <>
struct STaskPayload<kTaskPresetFilePicked> : STaskTextPayload<kTaskPresetFilePicked> {};

template <>
struct STaskPayload<kTaskSourceOpened> : STaskHeader {
    static constexpr uint32_t ID = kTaskSourceOpened;
    ovix::IRefCounted* source;
    ovix::IDestroyable* record;
    std::string* name;
    std::map<std::string, std::string>* values;
    void* block;  // from oxa::memory::allocate
    std::byte args[8];
};

// Task 53's arguments.
struct SSourceOpenedArgs {
    uint8_t unread;
    uint8_t noCrossfade;
    uint8_t retryAsStream;
    uint8_t play;        // play once made current
    uint8_t standalone;  // a URL opened alone, not a list's entry
    uint8_t preload;     // the next entry's preload, linked behind the current sound
};
static_assert(sizeof(SSourceOpenedArgs) <= sizeof(STaskPayload<kTaskSourceOpened>::args));

template <>
struct STaskPayload<kTaskSourceRetry> : STaskHeader {
    static constexpr uint32_t ID = kTaskSourceRetry;
    std::string* url;
    ovix::IDestroyable* record;
    std::byte args[16];
};
// Task 54's arguments: the list to retry (0 none) and the cancelled mark a
// stop sets on a queued retry.
struct SSourceRetryArgs {
    uint64_t listId;
    uint8_t cancelled;
};
static_assert(sizeof(SSourceRetryArgs) <= sizeof(STaskPayload<kTaskSourceRetry>::args));

template <>
struct STaskPayload<kTaskNamedCommand> : STaskHeader {
    static constexpr uint32_t ID = kTaskNamedCommand;
    std::vector<uint8_t>* buffer;
    std::byte args[8];
};

template <>
struct STaskPayload<kTaskDeliverResult> : STaskHeader {
    static constexpr uint32_t ID = kTaskDeliverResult;
    STaskResultRecord* result;
    ITaskResultReceiver* receiver;
};

template <>
struct STaskPayload<kTaskCall> : STaskHeader {
    static constexpr uint32_t ID = kTaskCall;
    std::vector<ovix::IDestroyable*>* call_args;
    std::byte args[16];
};

template <>
struct STaskPayload<kTaskLoadAgain> : STaskHeader {
    static constexpr uint32_t ID = kTaskLoadAgain;
    std::string* url;
    std::set<uint32_t>* ids;
    std::byte args[32];
};

template <>
struct STaskPayload<kTaskGenAiReply> : STaskHeader {
    static constexpr uint32_t ID = kTaskGenAiReply;
    SGenReply* reply;
    std::byte args[16];
};

// The arguments of the types whose payload the steady check reads besides
// their bodies.
struct SWifiStateArgs {  // 87: the platform's reachability report
    int32_t reachable;
};
struct SListsRefreshArgs {  // 110
    uint8_t rebuildMainList;
    uint8_t resetArt;
};
// Task 71's arguments, as the source jobs post it and its body reads them.
struct SSourceModifiedArgs {
    uint32_t sourceId;
    uint8_t added;
    uint8_t deleted;
};

// Every layout has the table's size.
namespace detail {
template <size_t... I>
constexpr bool AllPayloadSizesMatch(std::index_sequence<I...>) {
    return ((sizeof(STaskPayload<kTaskTypes[I].type>) == kTaskTypes[I].payload_size) && ...);
}
}  // namespace detail
static_assert(detail::AllPayloadSizesMatch(std::make_index_sequence<kTaskTypes.size()>()),
              "a task payload layout differs from its size in the table");

// --- Building tasks -------------------------------------------------------

// A new node of the type with a zeroed payload block of the table's size (or
// `size` for a type outside the table). Never null: an allocation failure
// throws std::bad_alloc, as posting sites do not check.
oxautil::EventObject* MakeTask(uint32_t type, uint32_t size = 0);

// The payload of a task as the layout of its type, or null when the node's
// type or size are not the layout's or it has no payload.
template <class Payload>
Payload* TaskPayload(oxautil::EventObject* task) {
    if (task == nullptr || task->event_data == nullptr || task->event_type != Payload::ID ||
        task->event_size != sizeof(Payload))
        return nullptr;
    return static_cast<Payload*>(task->event_data);
}

// Builds a task of a type and sets its body; the caller fills the arguments.
template <uint32_t Type>
oxautil::EventObject* MakeTaskOf(TaskBody body, STaskPayload<Type>** payload = nullptr) {
    oxautil::EventObject* task = MakeTask(Type);
    STaskPayload<Type>* p = TaskPayload<STaskPayload<Type>>(task);
    if (p != nullptr) p->body = body;
    if (payload != nullptr) *payload = p;
    return task;
}

}  // namespace ovix::mp
