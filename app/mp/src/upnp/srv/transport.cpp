// The own renderer's AVTransport: a control point's URI (and next URI)
// becomes the player's renderer list (kind 23), its Play, Pause, Stop, Seek,
// Next and Previous become player commands, and the player's state comes
// back through the state variables, the answers and LastChange.
//
// Threads: the handlers run on libupnp's workers one at a time; every step
// that reads or changes player state runs on the main thread through the
// round trip of the service framework, except the commands, which only post.
#include "upnp/srv/transport.h"

#include <ixml.h>
#include <upnp.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/services.h"
#include "util/ids.h"
#include "util/time/time_text.h"

namespace ovix::mp::upnp::srv {
namespace {

TLockedHooks<STransportHooks> g_transport_hooks;

STransportHooks TransportHooks() { return g_transport_hooks.Get(); }

// The player's state now; false when no player lends it.
bool TakeSnapshot(STransportSnapshot& now) {
    const auto snapshot = TransportHooks().snapshot;
    if (snapshot == nullptr) return false;
    snapshot(now);
    return true;
}

// Variable indexes, in the order of the service description.
enum : uint32_t {
    kTransportStatus = 0,
    kTransportState,
    kTransportPlaySpeed,
    kAVTransportURI,
    kAVTransportURIMetaData,
    kNextAVTransportURI,
    kNextAVTransportURIMetaData,
    kNumberOfTracks,
    kCurrentTrack,
    kCurrentTrackURI,
    kCurrentTrackMetaData,
    kCurrentTrackDuration,
    kCurrentMediaDuration,
    kCurrentPlayMode,
    kCurrentTransportActions,
    kRelativeCounterPosition,
    kRelativeTimePosition,
    kAbsoluteCounterPosition,
    kAbsoluteTimePosition,
    kPlaybackStorageMedium,
    kPossiblePlaybackStorageMedia,
    kInstanceId,
    kSeekTarget,
    kSeekMode,
    kCurrentRecordQualityMode,
    kPossibleRecordStorageMedia,
    kRecordStorageMedium,
    kRecordMediumWriteStatus,
    kPossibleRecordQualityModes,
    kLastChange,
};

// Transport state indexes into kStates.
enum : int32_t { kStopped = 0, kPausedPlayback = 1, kPlaying = 3, kTransitioning = 5 };

const char* const kStatuses[] = {"OK", "ERROR_OCCURRED"};
const char* const kStates[] = {"STOPPED",   "PAUSED_PLAYBACK", "PAUSED_RECORDING", "PLAYING",
                               "RECORDING", "TRANSITIONING",   "NO_MEDIA_PRESENT"};
const char* const kSpeeds[] = {"1"};
const char* const kPlayModes[] = {"NORMAL"};
const char* const kMedia[] = {"UNKNOWN", "HDD", "NETWORK", "NONE", "NOT_IMPLEMENTED"};
const char* const kSeekModes[] = {"TRACK_NR", "REL_TIME"};
const char* const kQualityModes[] = {"0:EP", "1:LP", "2:SP", "0:BASIC", "1:MEDIUM", "2:HIGH"};
const char* const kWriteStatuses[] = {"WRITABLE", "PROTECTED", "NOT_WRITABLE", "UNKNOWN",
                                      "NOT_IMPLEMENTED"};

const SAllowedValues kStatusList{kStatuses, std::size(kStatuses)};
const SAllowedValues kStateList{kStates, std::size(kStates)};
const SAllowedValues kSpeedList{kSpeeds, std::size(kSpeeds)};
const SAllowedValues kPlayModeList{kPlayModes, std::size(kPlayModes)};
const SAllowedValues kMediaList{kMedia, std::size(kMedia)};
const SAllowedValues kSeekModeList{kSeekModes, std::size(kSeekModes)};
const SAllowedValues kQualityModeList{kQualityModes, std::size(kQualityModes)};
const SAllowedValues kWriteStatusList{kWriteStatuses, std::size(kWriteStatuses)};
const SValueRange kTrackRange{0, 4294967295LL, 1};

// Action indexes, in the order of the service description.
enum : size_t {
    kGetCurrentTransportActions = 0,
    kGetDeviceCapabilities,
    kGetMediaInfo,
    kGetPositionInfo,
    kGetTransportInfo,
    kGetTransportSettings,
    kNext,
    kPause,
    kPlay,
    kPrevious,
    kSeek,
    kSetAVTransportURI,
    kSetNextAVTransportURI,
    kSetPlayMode,
    kStop,
};

const SArgument kArgsActions[] = {{"InstanceID", kIn, kInstanceId},
                                  {"Actions", kOut, kCurrentTransportActions}};
const SArgument kArgsCapabilities[] = {{"InstanceID", kIn, kInstanceId},
                                       {"PlayMedia", kOut, kPossiblePlaybackStorageMedia},
                                       {"RecMedia", kOut, kPossibleRecordStorageMedia},
                                       {"RecQualityModes", kOut, kPossibleRecordQualityModes}};
const SArgument kArgsMediaInfo[] = {{"InstanceID", kIn, kInstanceId},
                                    {"NrTracks", kOut, kNumberOfTracks},
                                    {"MediaDuration", kOut, kCurrentMediaDuration},
                                    {"CurrentURI", kOut, kAVTransportURI},
                                    {"CurrentURIMetaData", kOut, kAVTransportURIMetaData},
                                    {"NextURI", kOut, kNextAVTransportURI},
                                    {"NextURIMetaData", kOut, kNextAVTransportURIMetaData},
                                    {"PlayMedium", kOut, kPlaybackStorageMedium},
                                    {"RecordMedium", kOut, kRecordStorageMedium},
                                    {"WriteStatus", kOut, kRecordMediumWriteStatus}};
const SArgument kArgsPositionInfo[] = {{"InstanceID", kIn, kInstanceId},
                                       {"Track", kOut, kCurrentTrack},
                                       {"TrackDuration", kOut, kCurrentTrackDuration},
                                       {"TrackMetaData", kOut, kCurrentTrackMetaData},
                                       {"TrackURI", kOut, kCurrentTrackURI},
                                       {"RelTime", kOut, kRelativeTimePosition},
                                       {"AbsTime", kOut, kAbsoluteTimePosition},
                                       {"RelCount", kOut, kRelativeCounterPosition},
                                       {"AbsCount", kOut, kAbsoluteCounterPosition}};
const SArgument kArgsTransportInfo[] = {{"InstanceID", kIn, kInstanceId},
                                        {"CurrentTransportState", kOut, kTransportState},
                                        {"CurrentTransportStatus", kOut, kTransportStatus},
                                        {"CurrentSpeed", kOut, kTransportPlaySpeed}};
const SArgument kArgsSettings[] = {{"InstanceID", kIn, kInstanceId},
                                   {"PlayMode", kOut, kCurrentPlayMode},
                                   {"RecQualityMode", kOut, kCurrentRecordQualityMode}};
const SArgument kArgsInstance[] = {{"InstanceID", kIn, kInstanceId}};
const SArgument kArgsPlay[] = {{"InstanceID", kIn, kInstanceId},
                               {"Speed", kIn, kTransportPlaySpeed}};
const SArgument kArgsSeek[] = {
    {"InstanceID", kIn, kInstanceId}, {"Unit", kIn, kSeekMode}, {"Target", kIn, kSeekTarget}};
const SArgument kArgsSetUri[] = {{"InstanceID", kIn, kInstanceId},
                                 {"CurrentURI", kIn, kAVTransportURI},
                                 {"CurrentURIMetaData", kIn, kAVTransportURIMetaData}};
const SArgument kArgsSetNextUri[] = {{"InstanceID", kIn, kInstanceId},
                                     {"NextURI", kIn, kNextAVTransportURI},
                                     {"NextURIMetaData", kIn, kNextAVTransportURIMetaData}};
const SArgument kArgsPlayMode[] = {{"InstanceID", kIn, kInstanceId},
                                   {"NewPlayMode", kIn, kCurrentPlayMode}};

#define ARGS(a) \
    SArgumentList { a, std::size(a) }
const SArgumentList kListActions = ARGS(kArgsActions);
const SArgumentList kListCapabilities = ARGS(kArgsCapabilities);
const SArgumentList kListMediaInfo = ARGS(kArgsMediaInfo);
const SArgumentList kListPositionInfo = ARGS(kArgsPositionInfo);
const SArgumentList kListTransportInfo = ARGS(kArgsTransportInfo);
const SArgumentList kListSettings = ARGS(kArgsSettings);
const SArgumentList kListInstance = ARGS(kArgsInstance);
const SArgumentList kListPlay = ARGS(kArgsPlay);
const SArgumentList kListSeek = ARGS(kArgsSeek);
const SArgumentList kListSetUri = ARGS(kArgsSetUri);
const SArgumentList kListSetNextUri = ARGS(kArgsSetNextUri);
const SArgumentList kListPlayMode = ARGS(kArgsPlayMode);
#undef ARGS

// The player's commands the transport sends.
constexpr int32_t kCommandPause = 0;
constexpr int32_t kCommandPlay = 1;
constexpr int32_t kCommandNext = 2;
constexpr int32_t kCommandPrevious = 3;
constexpr int32_t kCommandRewind = 18;
constexpr int32_t kCommandSeek = 31;
constexpr int32_t kPauseArgument = 1;
constexpr int32_t kStopArgument = 3;

// The AVTransport service's fault codes a control point reads in a refused
// action's answer, with their texts.
constexpr int kErrorInvalidArgs = 402;
constexpr int kErrorTransitionNotAvailable = 701;
constexpr int kErrorSeekModeNotSupported = 710;
constexpr int kErrorIllegalSeekTarget = 711;
constexpr int kErrorPlaySpeedNotSupported = 717;
constexpr int kErrorInvalidInstanceId = 718;

const char* ErrorText(int code) {
    switch (code) {
        case kErrorInvalidArgs:
            return "Invalid Args";
        case kErrorTransitionNotAvailable:
            return "Transition not available";
        case kErrorSeekModeNotSupported:
            return "Seek mode not supported";
        case kErrorIllegalSeekTarget:
            return "Illegal seek target";
        case kErrorPlaySpeedNotSupported:
            return "Play speed not supported";
        case kErrorInvalidInstanceId:
            return "Invalid InstanceID";
        default:
            return "Action Failed";
    }
}

// Refuses the action with `code`: the host keeps a code the handler named.
bool Refuse(s_UpnpActionRequest* request, int code) {
    UpnpActionRequest_set_ErrCode(request, code);
    UpnpActionRequest_strcpy_ErrStr(request, ErrorText(code));
    return false;
}

// Digits only, at most `most` of them, into `out`; false for anything else.
bool ReadDigits(const std::string& text, size_t most, int64_t& out) {
    if (text.empty() || text.size() > most) return false;
    out = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool ParseSeekTime(const std::string& given, int64_t& ms) {
    // Blanks around the text are a control point's layout, not the time.
    const size_t first = given.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const std::string text = given.substr(first, given.find_last_not_of(" \t\r\n") - first + 1);
    const size_t colon1 = text.find(':');
    const size_t colon2 = colon1 == std::string::npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 == std::string::npos) return false;
    const size_t point = text.find('.', colon2 + 1);
    int64_t hours = 0, minutes = 0, seconds = 0;
    if (!ReadDigits(text.substr(0, colon1), 9, hours) ||
        !ReadDigits(text.substr(colon1 + 1, colon2 - colon1 - 1), 2, minutes) ||
        !ReadDigits(
            text.substr(colon2 + 1, point == std::string::npos ? point : point - colon2 - 1), 2,
            seconds) ||
        minutes > 59 || seconds > 59)
        return false;
    int64_t fraction_ms = 0;
    if (point != std::string::npos) {
        // Decimal places (the first three count), or a fraction F0/F1 below one.
        const std::string part = text.substr(point + 1);
        const size_t slash = part.find('/');
        int64_t numerator = 0, denominator = 0;
        if (slash == std::string::npos) {
            if (!ReadDigits(part, 18, numerator)) return false;
            const std::string milli = (part + "00").substr(0, 3);
            ReadDigits(milli, 3, fraction_ms);
        } else {
            if (!ReadDigits(part.substr(0, slash), 9, numerator) ||
                !ReadDigits(part.substr(slash + 1), 9, denominator) || denominator == 0 ||
                numerator >= denominator)
                return false;
            fraction_ms = numerator * 1000 / denominator;
        }
    }
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction_ms;
    return true;
}

namespace {

void SendCommand(int32_t command, int32_t first, int32_t way, int64_t second = 0) {
    if (const auto send = TransportHooks().command) send(command, first, second, way);
}

std::string TimeText(int64_t ms) {
    std::string out;
    util::FormatTimeHms(ms < 0 ? 0 : ms, out);
    return out;
}

CTransportService& Transport(CRenderService& service) {
    return static_cast<CTransportService&>(service);
}

// The URI argument of a request; false when it is missing.
bool RequestUri(s_UpnpActionRequest* request, const char* name, std::string& out) {
    return FirstElementText(UpnpActionRequest_get_ActionRequest(request), name, out);
}

// Refuses an action with 501 and the reason, logged with its length
// bounded and its control characters masked (the text comes from the
// network).
void RefuseUri(const char* action, const std::string& uri) {
    std::string shown = uri.substr(0, 120);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "own renderer: %s refused %s (not http or https)", action,
                         shown.c_str());
}

// The instance an action names; null, with the action refused as naming
// no instance, when there is none of that id.
CRenderService* Instance(CRenderService& service, s_UpnpActionRequest* request) {
    CRenderService* target = service.ResolveInstance(request);
    if (target == nullptr) Refuse(request, kErrorInvalidInstanceId);
    return target;
}

bool OnAnswer(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    const char* name = UpnpActionRequest_get_ActionName_cstr(request);
    const int action = service.FindAction(name != nullptr ? name : "");
    return action >= 0 && service.AddOutArguments(request, static_cast<size_t>(action)) > 0;
}

// A Get answers what the player holds now: the instance's values refreshed
// on the main thread, whose state they are, then answered.
bool AnswerRefreshed(CRenderService& service, s_UpnpActionRequest* request, size_t action,
                     void (*refresh)(CRenderService&)) {
    CRenderService* target = Instance(service, request);
    if (target == nullptr) return false;
    target->RunOnMainThread(refresh, CRenderService::kStatusWaitMs);
    return service.AddOutArguments(request, action) > 0;
}

bool OnGetMediaInfo(CRenderService& service, s_UpnpActionRequest* request) {
    return AnswerRefreshed(service, request, kGetMediaInfo,
                           [](CRenderService& s) { Transport(s).RefreshMediaInfo(true); });
}

bool OnGetPositionInfo(CRenderService& service, s_UpnpActionRequest* request) {
    return AnswerRefreshed(service, request, kGetPositionInfo,
                           [](CRenderService& s) { Transport(s).RefreshPosition(); });
}

bool OnGetTransportInfo(CRenderService& service, s_UpnpActionRequest* request) {
    return AnswerRefreshed(service, request, kGetTransportInfo,
                           [](CRenderService& s) { Transport(s).RefreshTransportInfo(true); });
}

// The answer of a main-thread step (0: go on, else the fault's code); 0
// when the step did not run in time, so the action goes as it would have.
int StepAnswer(CRenderService& service, void (*step)(CTransportService&)) {
    CTransportService& transport = Transport(service);
    transport.SetStepAnswer(0);
    if (!service.RunOnMainThread([step](CRenderService& s) { step(Transport(s)); },
                                 CRenderService::kMainThreadWaitMs))
        return 0;
    return transport.StepAnswer();
}

// Play, Next and Previous need a track: without one there is nothing to go
// to. Asked of the service's own values, which a URI sets at once and the
// player's track refreshes: the command goes as soon as before (a control
// point may send Next straight after Play).
bool RefusedWithoutMedia(CRenderService& service, s_UpnpActionRequest* request) {
    if (Transport(service).HoldsMedia()) return false;
    Refuse(request, kErrorTransitionNotAvailable);
    return true;
}

bool OnNext(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    if (RefusedWithoutMedia(service, request)) return false;
    SendCommand(kCommandNext, 0, kQueueCommand);
    return true;
}

bool OnPrevious(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    if (RefusedWithoutMedia(service, request)) return false;
    SendCommand(kCommandPrevious, 0, kQueueCommand);
    return true;
}

// Without a track there is nothing to pause either.
bool OnPause(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    if (RefusedWithoutMedia(service, request)) return false;
    SendCommand(kCommandPause, kPauseArgument, kQueueCommand);
    return true;
}

// The player plays at its own speed only: a Play at another one is
// refused rather than played at that speed. A Play that names none plays.
bool OnPlay(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    std::string speed;
    if (FirstElementText(UpnpActionRequest_get_ActionRequest(request), "Speed", speed) &&
        speed != kSpeeds[0])
        return Refuse(request, kErrorPlaySpeedNotSupported);
    if (RefusedWithoutMedia(service, request)) return false;
    SendCommand(kCommandPlay, 0, kPostRenderer);
    return true;
}

bool OnStop(CRenderService& service, s_UpnpActionRequest* request) {
    CRenderService* target = Instance(service, request);
    if (target == nullptr) return false;
    Transport(*target).NoteStop();
    STransportSnapshot now;
    if (const auto snapshot = TransportHooks().snapshot) snapshot(now);
    // The stop of a play that goes on through a reconnection ends it too,
    // as it ends one whose open is on its way (a slow server): its answer
    // would start the track after the Stop.
    if (now.playing || now.reconnecting || now.busy)
        SendCommand(kCommandPause, kStopArgument, kQueueCommand);
    else if (now.has_current_sound)
        SendCommand(kCommandRewind, 0, kRewindIdle);
    // A stopped pause brings no event of the player's: its state is told
    // with the action's.
    target->RunOnMainThread([](CRenderService& s) { Transport(s).RefreshTransportInfo(false); },
                            CRenderService::kStatusWaitMs);
    return true;
}

// A seek names its unit and its target: a unit this renderer lists, and a
// target of that unit's form, are checked here; whether there is a track and
// whether the target lies on it, on the main thread, where the seek goes.
bool OnSeek(CRenderService& service, s_UpnpActionRequest* request) {
    IXML_Document* arguments = UpnpActionRequest_get_ActionRequest(request);
    std::string unit, target_text;
    if (!FirstElementText(arguments, "Unit", unit) ||
        !FirstElementText(arguments, "Target", target_text))
        return Refuse(request, kErrorInvalidArgs);
    CRenderService* target = Instance(service, request);
    if (target == nullptr) return false;
    int64_t value = 0;
    if (unit == kSeekModes[1]) {
        if (!ParseSeekTime(target_text, value)) return Refuse(request, kErrorIllegalSeekTarget);
    } else if (unit == kSeekModes[0]) {
        if (!ReadDigits(target_text, 9, value) || value == 0)
            return Refuse(request, kErrorIllegalSeekTarget);
    } else {
        return Refuse(request, kErrorSeekModeNotSupported);
    }
    if (service.StoreInArguments(request, kSeek) == 0) return false;
    const int code = StepAnswer(*target, [](CTransportService& s) { s.SeekStep(); });
    return code == 0 || Refuse(request, code);
}

// A URI action's URI is checked before anything is stored (a refused URI
// leaves the stored ones as they were), then its arguments are stored: the
// instance they went to, or null when the action fails.
CRenderService* StoreUriAction(CRenderService& service, s_UpnpActionRequest* request,
                               const char* argument, const char* action, size_t index) {
    std::string uri;
    if (!RequestUri(request, argument, uri)) return nullptr;
    if (!IsPlayableTransportUri(uri)) {
        RefuseUri(action, uri);
        return nullptr;
    }
    CRenderService* target = Instance(service, request);
    if (target == nullptr) return nullptr;
    if (service.StoreInArguments(request, index) == 0) return nullptr;
    return target;
}

bool OnSetAVTransportURI(CRenderService& service, s_UpnpActionRequest* request) {
    CRenderService* target =
        StoreUriAction(service, request, "CurrentURI", "SetAVTransportURI", kSetAVTransportURI);
    if (target == nullptr) return false;
    // Storing skips an empty argument: a URI sent without metadata would
    // keep the previous URI's, and its texts would show for the new one.
    std::string metadata;
    const bool has_metadata = RequestUri(request, "CurrentURIMetaData", metadata);
    {
        std::unique_lock<std::shared_mutex> lock(target->state_lock());
        if (!has_metadata) target->RefreshLocked(kAVTransportURIMetaData, "");
        target->RefreshLocked(kNextAVTransportURI, "");
        target->RefreshLocked(kNextAVTransportURIMetaData, "");
    }
    target->RunOnMainThread([](CRenderService& s) { Transport(s).PlayUri(); },
                            CRenderService::kMainThreadWaitMs);
    return true;
}

bool OnSetNextAVTransportURI(CRenderService& service, s_UpnpActionRequest* request) {
    CRenderService* target = StoreUriAction(service, request, "NextURI", "SetNextAVTransportURI",
                                            kSetNextAVTransportURI);
    if (target == nullptr) return false;
    std::string metadata;
    {
        std::unique_lock<std::shared_mutex> lock(target->state_lock());
        if (!RequestUri(request, "NextURIMetaData", metadata))
            target->RefreshLocked(kNextAVTransportURIMetaData, "");
        // Stored unmarked: the subscribers hear of the next URI too.
        target->TellLocked(kNextAVTransportURI);
        target->TellLocked(kNextAVTransportURIMetaData);
    }
    target->RunOnMainThread([](CRenderService& s) { Transport(s).QueueNextUri(); },
                            CRenderService::kMainThreadWaitMs);
    return true;
}

bool OnSetPlayMode(CRenderService& service, s_UpnpActionRequest* request) {
    if (Instance(service, request) == nullptr) return false;
    if (service.StoreInArguments(request, kSetPlayMode) == 0) return false;
    std::unique_lock<std::shared_mutex> lock(service.state_lock());
    service.TellLocked(kCurrentPlayMode);
    return true;
}

}  // namespace

void SetTransportHooks(const STransportHooks& hooks) { g_transport_hooks.Set(hooks); }

bool IsPlayableTransportUri(const std::string& uri) {
    size_t scheme = 0;
    if (uri.size() > 7 && strncasecmp(uri.c_str(), "http://", 7) == 0)
        scheme = 7;
    else if (uri.size() > 8 && strncasecmp(uri.c_str(), "https://", 8) == 0)
        scheme = 8;
    if (scheme == 0) return false;
    // A host must follow, and nothing a URL may not hold.
    const char first = uri[scheme];
    if (first == '/' || first == '?' || first == '#') return false;
    for (const char c : uri) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool ShallowMetadata(const std::string& xml) {
    constexpr int kMaxDepth = 16;
    int depth = 0;
    bool in_tag = false;
    bool first = false;
    bool closing = false;
    bool other = false;  // a declaration, comment or processing instruction
    char previous = 0;
    for (const char c : xml) {
        if (!in_tag) {
            if (c == '<') {
                in_tag = true;
                first = true;
                previous = 0;
            }
            continue;
        }
        if (first) {
            closing = c == '/';
            other = c == '?' || c == '!';
            first = false;
        }
        if (c == '>') {
            in_tag = false;
            if (other) {
            } else if (closing) {
                if (depth > 0) --depth;
            } else if (previous != '/' && ++depth > kMaxDepth) {
                return false;
            }
        }
        previous = c;
    }
    return true;
}

namespace {

bool IsElement(IXML_Node* node, const char* name) {
    if (node == nullptr || ixmlNode_getNodeType(node) != eELEMENT_NODE) return false;
    const char* own = ixmlNode_getNodeName(node);
    return own != nullptr && std::strcmp(own, name) == 0;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadMetadataTags(const std::string& xml) {
    static constexpr struct {
        const char* element;
        const char* key;
    } kTexts[] = {{"dc:title", "TNID__TITLE"},
                  {"upnp:album", "TNID__ALBUM"},
                  {"upnp:artist", "TNID__ARTIST"}};
    std::vector<std::pair<std::string, std::string>> out;
    if (xml.empty() || !ShallowMetadata(xml)) return out;
    IXML_Document* doc = ixmlParseBuffer(xml.c_str());
    if (doc == nullptr) return out;
    IXML_Node* root = ixmlNode_getFirstChild(&doc->n);
    while (root != nullptr && !IsElement(root, "DIDL-Lite")) root = ixmlNode_getNextSibling(root);
    for (IXML_Node* item = root != nullptr ? ixmlNode_getFirstChild(root) : nullptr;
         item != nullptr; item = ixmlNode_getNextSibling(item)) {
        if (!IsElement(item, "item")) continue;
        for (IXML_Node* field = ixmlNode_getFirstChild(item); field != nullptr;
             field = ixmlNode_getNextSibling(field)) {
            for (const auto& wanted : kTexts) {
                if (!IsElement(field, wanted.element)) continue;
                IXML_Node* text = ixmlNode_getFirstChild(field);
                const char* value = text != nullptr && ixmlNode_getNodeType(text) == eTEXT_NODE
                                        ? ixmlNode_getNodeValue(text)
                                        : nullptr;
                if (value != nullptr && value[0] != '\0') out.emplace_back(wanted.key, value);
            }
        }
    }
    ixmlDocument_free(doc);
    return out;
}

bool MetadataNamesTrack(const std::string& xml) {
    if (xml.empty() || !ShallowMetadata(xml)) return false;
    IXML_Document* doc = ixmlParseBuffer(xml.c_str());
    if (doc == nullptr) return false;
    IXML_Node* root = ixmlNode_getFirstChild(&doc->n);
    while (root != nullptr && !IsElement(root, "DIDL-Lite")) root = ixmlNode_getNextSibling(root);
    IXML_Node* item = root != nullptr ? ixmlNode_getFirstChild(root) : nullptr;
    while (item != nullptr && !IsElement(item, "item")) item = ixmlNode_getNextSibling(item);
    bool timed = false, broadcast = false;
    for (IXML_Node* field = item != nullptr ? ixmlNode_getFirstChild(item) : nullptr;
         field != nullptr; field = ixmlNode_getNextSibling(field)) {
        if (IsElement(field, "res")) {
            const char* duration =
                ixmlElement_getAttribute(reinterpret_cast<IXML_Element*>(field), "duration");
            int64_t ms = 0;
            if (duration != nullptr && ParseSeekTime(duration, ms) && ms > 0) timed = true;
        } else if (IsElement(field, "upnp:class")) {
            IXML_Node* text = ixmlNode_getFirstChild(field);
            const char* value = text != nullptr && ixmlNode_getNodeType(text) == eTEXT_NODE
                                    ? ixmlNode_getNodeValue(text)
                                    : nullptr;
            // Its subclasses are broadcasts too.
            static constexpr char kBroadcast[] = "object.item.audioItem.audioBroadcast";
            if (value != nullptr) {
                const std::string name = value;
                const size_t start = name.find_first_not_of(" \t\r\n");
                broadcast = start != std::string::npos &&
                            name.compare(start, sizeof kBroadcast - 1, kBroadcast) == 0;
            }
        }
    }
    ixmlDocument_free(doc);
    return timed && !broadcast;
}

bool CTransportService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("AVTransport");
    variables_.clear();
    actions_.clear();
    struct SRow {
        const char* name;
        uint32_t flags;
        uint32_t type;
        const SAllowedValues* allowed;
        const SValueRange* range;
        const char* default_value;
        const char* initial;
    };
    const SRow rows[] = {
        {"TransportStatus", kModerated, kTypeString, &kStatusList, nullptr, nullptr, "OK"},
        {"TransportState", kModerated, kTypeString, &kStateList, nullptr, nullptr,
         "NO_MEDIA_PRESENT"},
        {"TransportPlaySpeed", kModerated, kTypeString, &kSpeedList, nullptr, nullptr, "1"},
        {"AVTransportURI", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"AVTransportURIMetaData", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"NextAVTransportURI", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"NextAVTransportURIMetaData", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"NumberOfTracks", kModerated, kTypeUi4, nullptr, &kTrackRange, nullptr, "0"},
        {"CurrentTrack", kModerated, kTypeUi4, nullptr, &kTrackRange, nullptr, "0"},
        {"CurrentTrackURI", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"CurrentTrackMetaData", kModerated, kTypeString, nullptr, nullptr, nullptr, ""},
        {"CurrentTrackDuration", kModerated, kTypeString, nullptr, nullptr, nullptr, "00:00:00"},
        {"CurrentMediaDuration", kModerated, kTypeString, nullptr, nullptr, nullptr, "00:00:00"},
        {"CurrentPlayMode", kModerated, kTypeString, &kPlayModeList, nullptr, "NORMAL", "NORMAL"},
        {"CurrentTransportActions", kModerated, kTypeString, nullptr, nullptr, nullptr,
         "Play,Stop,Pause,Seek,Next,Previous"},
        {"RelativeCounterPosition", 0, kTypeI4, nullptr, nullptr, nullptr, "2147483647"},
        {"RelativeTimePosition", 0, kTypeString, nullptr, nullptr, nullptr, "00:00:00"},
        {"AbsoluteCounterPosition", 0, kTypeI4, nullptr, nullptr, nullptr, "2147483647"},
        {"AbsoluteTimePosition", 0, kTypeString, nullptr, nullptr, nullptr, "NOT_IMPLEMENTED"},
        {"PlaybackStorageMedium", kModerated, kTypeString, &kMediaList, nullptr, nullptr,
         "NETWORK"},
        {"PossiblePlaybackStorageMedia", kModerated, kTypeString, nullptr, nullptr, nullptr,
         "NONE,HDD,NETWORK,UNKNOWN"},
        {"A_ARG_TYPE_InstanceID", 0, kTypeUi4, nullptr, nullptr, nullptr, "0"},
        {"A_ARG_TYPE_SeekTarget", 0, kTypeString, nullptr, nullptr, nullptr, ""},
        {"A_ARG_TYPE_SeekMode", 0, kTypeString, &kSeekModeList, nullptr, nullptr, "REL_TIME"},
        {"CurrentRecordQualityMode", kModerated, kTypeString, &kQualityModeList, nullptr, nullptr,
         "NOT_IMPLEMENTED"},
        {"PossibleRecordStorageMedia", kModerated, kTypeString, &kMediaList, nullptr, nullptr,
         "NOT_IMPLEMENTED"},
        {"RecordStorageMedium", kModerated, kTypeString, &kMediaList, nullptr, nullptr, "NONE"},
        {"RecordMediumWriteStatus", kModerated, kTypeString, &kWriteStatusList, nullptr, nullptr,
         "NOT_IMPLEMENTED"},
        {"PossibleRecordQualityModes", kModerated, kTypeString, nullptr, nullptr, nullptr,
         "NOT_IMPLEMENTED"},
        {"LastChange", kEvented, kTypeString, nullptr, nullptr, nullptr, ""},
    };
    for (const SRow& r : rows) {
        const size_t at = AddVariable(r.name, r.flags, r.type, r.allowed, r.range, r.default_value);
        variables_[at].value = r.initial;
    }
    AddAction("GetCurrentTransportActions", &OnAnswer, &kListActions);
    AddAction("GetDeviceCapabilities", &OnAnswer, &kListCapabilities);
    AddAction("GetMediaInfo", &OnGetMediaInfo, &kListMediaInfo);
    AddAction("GetPositionInfo", &OnGetPositionInfo, &kListPositionInfo);
    AddAction("GetTransportInfo", &OnGetTransportInfo, &kListTransportInfo);
    AddAction("GetTransportSettings", &OnAnswer, &kListSettings);
    AddAction("Next", &OnNext, &kListInstance);
    AddAction("Pause", &OnPause, &kListInstance);
    AddAction("Play", &OnPlay, &kListPlay);
    AddAction("Previous", &OnPrevious, &kListInstance);
    AddAction("Seek", &OnSeek, &kListSeek);
    AddAction("SetAVTransportURI", &OnSetAVTransportURI, &kListSetUri);
    AddAction("SetNextAVTransportURI", &OnSetNextAVTransportURI, &kListSetNextUri);
    AddAction("SetPlayMode", &OnSetPlayMode, &kListPlayMode);
    AddAction("Stop", &OnStop, &kListInstance);
    list_id_ = (static_cast<uint64_t>(kDeviceRenderer) << 32) | instance_;
    return true;
}

void CTransportService::Start() {
    {
        std::unique_lock<std::shared_mutex> lock(state_lock_);
        ComposeLastChange(true);
    }
    RefreshTransportInfo(false);
    RefreshMediaInfo(false);
}

uint64_t CTransportService::NewEntryId(const std::string& uri) {
    const uint64_t counter = entry_counter_++;
    return util::Crc64Hash(uri.data(), uri.size(), &counter, sizeof counter);
}

void CTransportService::PlayUri() {
    const std::string uri = Value(kAVTransportURI);
    // Fewer than three texts leave the new URI without pending tags: an
    // earlier URI's texts never stand in for it.
    std::vector<std::pair<std::string, std::string>> tags =
        ReadMetadataTags(Value(kAVTransportURIMetaData));
    if (tags.size() < 3) tags.clear();
    if (const auto pending = TransportHooks().pending_tags) pending(tags);
    if (const auto track = TransportHooks().uri_is_track)
        track(MetadataNamesTrack(Value(kAVTransportURIMetaData)));
    if (const auto play = TransportHooks().play_uri) play(list_id_, uri, NewEntryId(uri));
    // The transport holds the new URI from now on: a URI whose open fails
    // brings no track change, and GetPositionInfo would go on naming the
    // track before it. The action's events carry it, and the status a
    // failed URI before it left; the state follows the player's events.
    RefreshMediaInfo(false);
    RefreshTransportStatus(false);
}

void CTransportService::QueueNextUri() {
    const std::string uri = Value(kNextAVTransportURI);
    if (const auto track = TransportHooks().uri_is_track)
        track(MetadataNamesTrack(Value(kNextAVTransportURIMetaData)));
    if (const auto queue = TransportHooks().queue_next_uri) queue(list_id_, uri, NewEntryId(uri));
}

bool CTransportService::HoldsMedia() {
    std::shared_lock<std::shared_mutex> lock(state_lock_);
    return !variables_[kAVTransportURI].value.empty() ||
           !variables_[kCurrentTrackURI].value.empty();
}

void CTransportService::SeekStep() {
    STransportSnapshot now;
    if (const auto snapshot = TransportHooks().snapshot) snapshot(now);
    if (!now.has_current_entry) {
        step_answer_.store(kErrorTransitionNotAvailable);
        return;
    }
    std::string unit, text, shown;
    {
        std::shared_lock<std::shared_mutex> lock(state_lock_);
        unit = variables_[kSeekMode].value;
        text = variables_[kSeekTarget].value;
        // The number GetPositionInfo gives the entry, taken when it became
        // current: a track that ended before it has left the list since.
        if (last_track_id_ != 0 && last_track_id_ == now.current_id)
            shown = variables_[kCurrentTrack].value;
    }
    int64_t target = -1;
    if (unit == kSeekModes[1]) {
        // Past the track's end, once its sound knows the length, is no place
        // on it; a stream's length is not known.
        const int64_t length = now.elapsed_ms + now.remaining_ms;
        if (!ParseSeekTime(text, target) ||
            (now.has_current_sound && now.remaining_ms >= 0 && length > 0 && target > length))
            target = -1;
    } else if (unit == kSeekModes[0]) {
        // The renderer seeks within the track it holds: to its own number
        // (the one a control point was told) is to its start.
        int64_t own = int64_t{now.current_position} + 1;
        if (int64_t told = 0; ReadDigits(shown, 9, told) && told > 0) own = told;
        int64_t track = 0;
        if (ReadDigits(text, 9, track) && track == own) target = 0;
    }
    if (target < 0) {
        step_answer_.store(kErrorIllegalSeekTarget);
        return;
    }
    step_answer_.store(0);
    // The seek command takes its time in ms as its second argument.
    SendCommand(kCommandSeek, 0, kRunNow, target);
}

void CTransportService::RefreshMediaInfo(bool quiet) {
    STransportSnapshot now;
    if (!TakeSnapshot(now)) return;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    RefreshMediaLocked(now, quiet);
    if (quiet) return;
    // What an answer found first (a GetMediaInfo that took the track change,
    // a GetPositionInfo the length), and the URIs an action stored, stand
    // unmarked: the player's refresh tells the subscribers what they were
    // not told yet.
    for (const uint32_t v : {kAVTransportURI, kAVTransportURIMetaData, kNextAVTransportURI,
                             kNextAVTransportURIMetaData, kNumberOfTracks, kCurrentTrack,
                             kCurrentTrackURI, kCurrentTrackMetaData, kCurrentTrackDuration,
                             kCurrentMediaDuration, kPlaybackStorageMedium})
        TellLocked(v);
}

void CTransportService::RefreshMediaLocked(const STransportSnapshot& now, bool quiet) {
    if (now.has_current_entry) {
        if (now.current_id == last_track_id_) {
            RefreshLengthLocked(now, quiet);
            return;
        }
        const int64_t previous = last_track_id_;
        last_track_id_ = now.current_id;
        RefreshLocked(kCurrentTrack, std::to_string(now.current_position + 1), quiet);
        RefreshLocked(kNumberOfTracks, std::to_string(now.entry_count), quiet);
        RefreshLocked(kCurrentTrackURI, now.source_name, quiet);
        RefreshLocked(kCurrentTrackMetaData, "", quiet);
        RefreshLocked(kPlaybackStorageMedium, now.network_sound ? "NETWORK" : "HDD", quiet);
        const std::string duration = TimeText(now.elapsed_ms + now.remaining_ms);
        RefreshLocked(kCurrentTrackDuration, duration, quiet);
        RefreshLocked(kCurrentMediaDuration, duration, quiet);
        RefreshLocked(kRelativeTimePosition, TimeText(now.elapsed_ms), quiet);
        if (now.renderer_list_active) {
            // The track that ended leaves the list.
            if (now.entry_count > 1 && previous != 0) {
                if (const auto remove = TransportHooks().remove_entry)
                    remove(list_id_, static_cast<uint64_t>(previous));
            }
            const std::string next = variables_[kNextAVTransportURI].value;
            if (!next.empty()) {
                const std::string next_meta = variables_[kNextAVTransportURIMetaData].value;
                RefreshLocked(kAVTransportURI, next, quiet);
                RefreshLocked(kAVTransportURIMetaData, next_meta, quiet);
                RefreshLocked(kCurrentTrackMetaData, next_meta, quiet);
                RefreshLocked(kNextAVTransportURI, "", quiet);
                RefreshLocked(kNextAVTransportURIMetaData, "", quiet);
            } else if (variables_[kAVTransportURI].value == now.source_name) {
                RefreshLocked(kCurrentTrackMetaData, variables_[kAVTransportURIMetaData].value,
                              quiet);
            }
        } else {
            RefreshLocked(kAVTransportURI, now.source_name, quiet);
            RefreshLocked(kAVTransportURIMetaData, "", quiet);
        }
    } else if (last_track_id_ != 0) {
        last_track_id_ = 0;
        for (const uint32_t v : {kCurrentTrack, kNumberOfTracks}) RefreshLocked(v, "0", quiet);
        for (const uint32_t v :
             {kCurrentTrackURI, kCurrentTrackMetaData, kAVTransportURI, kAVTransportURIMetaData})
            RefreshLocked(v, "", quiet);
        RefreshLocked(kPlaybackStorageMedium, "UNKNOWN", quiet);
        for (const uint32_t v :
             {kCurrentTrackDuration, kCurrentMediaDuration, kRelativeTimePosition})
            RefreshLocked(v, "00:00:00", quiet);
    }
}

void CTransportService::RefreshLengthLocked(const STransportSnapshot& now, bool quiet) {
    // An entry becomes current before its sound has opened, with no length
    // yet; its sound's source and the length it learns come with a later
    // refresh of the same entry.
    if (!now.has_current_entry || now.current_id != last_track_id_ || !now.entry_sound) return;
    RefreshLocked(kCurrentTrackURI, now.source_name, quiet);
    RefreshLocked(kPlaybackStorageMedium, now.network_sound ? "NETWORK" : "HDD", quiet);
    const int64_t length = now.elapsed_ms + now.remaining_ms;
    if (length <= 0) return;
    RefreshLocked(kCurrentTrackDuration, TimeText(length), quiet);
    RefreshLocked(kCurrentMediaDuration, TimeText(length), quiet);
}

void CTransportService::RefreshTransportInfo(bool quiet) {
    STransportSnapshot now;
    if (!TakeSnapshot(now)) return;
    int32_t state = kStopped;
    int64_t position = -1;
    const bool plays = now.playing || now.reconnecting;
    int phase = stop_phase_.load();
    if (plays && phase == kStopSeen) {
        stop_phase_.compare_exchange_strong(phase, kNoStop);
        phase = kNoStop;
    } else if (!plays && phase == kStopAsked) {
        stop_phase_.compare_exchange_strong(phase, kStopSeen);
        phase = kStopSeen;
    }
    if (plays) {
        // A dropped station asked for again still plays for the control
        // point: the answers say it is on its way back, the events that the
        // play never stopped.
        state = (now.playing || !quiet) ? kPlaying : kTransitioning;
    } else if (now.renderer_list_active) {
        const double p = now.progress < 0 ? -now.progress : now.progress;
        if (phase == kStopSeen) {
            // Stopped by a Stop: its sound goes back to the start.
            state = kStopped;
            position = 0;
        } else if (p <= 0.000001) {
            state = kStopped;
            position = 0;
        } else if (now.progress >= 0.9) {
            state = kStopped;
            position = now.elapsed_ms + now.remaining_ms;
        } else {
            state = kPausedPlayback;
        }
    } else if (now.has_active_list) {
        state = now.suspended ? kStopped : kPausedPlayback;
    }
    if (quiet && now.busy) state = kTransitioning;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    SetTransportState(state, quiet);
    if (position >= 0) RefreshLocked(kRelativeTimePosition, TimeText(position), quiet);
    StatusLocked(now, quiet);
}

void CTransportService::RefreshTransportStatus(bool quiet) {
    STransportSnapshot now;
    if (!TakeSnapshot(now)) return;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    StatusLocked(now, quiet);
}

void CTransportService::StatusLocked(const STransportSnapshot& now, bool quiet) {
    // A failed open stops the play with no action to answer it: the status
    // is how a control point tells it from a Stop.
    RefreshLocked(kTransportStatus, kStatuses[now.open_failed ? 1 : 0], quiet);
}

void CTransportService::SetTransportState(int32_t state, bool quiet) {
    if (state < 0 || state >= static_cast<int32_t>(std::size(kStates))) return;
    // An answer's quiet write marks nothing: a refresh that finds the state
    // it wrote (a play that stopped while a control point polled) still
    // tells the subscribers the state, and the actions it allows, when they
    // were last told another.
    const bool tell = !quiet && variables_[kTransportState].told != kStates[state];
    if (variables_[kTransportState].value == kStates[state] && !tell) return;
    state_index_ = state;
    RefreshLocked(kTransportState, kStates[state], quiet);
    std::string actions;
    if (state == kStopped)
        actions = "Play";
    else if (state == kPausedPlayback)
        actions = "Play,Stop,Seek";
    else if (state == kPlaying)
        actions = "Stop,Pause,Seek";
    else
        return;
    if (std::strtoull(variables_[kNumberOfTracks].value.c_str(), nullptr, 10) > 1)
        actions += ",Next,Previous";
    RefreshLocked(kCurrentTransportActions, actions, quiet);
}

void CTransportService::RefreshPosition() {
    STransportSnapshot now;
    if (!TakeSnapshot(now)) return;
    int64_t position = now.elapsed_ms;
    // A place past a known length is the track's end; a stream has none,
    // and its place is the time it has played.
    if (now.kept_start_ms >= 0)
        position = now.kept_start_ms;
    else if (now.remaining_ms < 0 && now.elapsed_ms + now.remaining_ms > 0)
        position = now.elapsed_ms + now.remaining_ms;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    RefreshLocked(kRelativeTimePosition, TimeText(position), true);
    // The answer names the track's length too.
    RefreshLengthLocked(now, true);
}

void CTransportService::OnPlayerChanged(bool track_change) {
    RefreshTransportInfo(false);
    if (track_change) RefreshMediaInfo(false);
}

}  // namespace ovix::mp::upnp::srv
