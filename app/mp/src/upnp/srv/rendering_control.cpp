// The own devices' RenderingControl (the renderer's volume and mute of the
// one channel "Master") and ConnectionManager (the protocols the renderer
// takes or the server offers, and one fixed connection).
#include <upnp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "upnp/srv/device_host.h"
#include "upnp/srv/services.h"
#include "upnp/srv/volume_hooks.h"
#include "upnp/xml.h"

namespace ovix::mp::upnp::srv {

namespace {

SVolumeHooks g_volume_hooks;
std::mutex g_volume_hooks_mutex;

// RenderingControl's variables and actions, by index.
enum : size_t {
    kRcsInstance = 0,
    kRcsChannel = 1,
    kRcsPresetName = 2,
    kRcsPresetList = 3,
    kRcsVolume = 4,
    kRcsMute = 5,
};
enum : size_t {
    kListPresets = 0,
    kSelectPreset = 1,
    kGetMute = 2,
    kSetMute = 3,
    kGetVolume = 4,
    kSetVolume = 5,
};

constexpr const char* kMasterOnly[] = {"Master"};
constexpr SAllowedValues kChannels{kMasterOnly, 1};
constexpr const char* kFactoryOnly[] = {"FactoryDefaults"};
constexpr SAllowedValues kPresets{kFactoryOnly, 1};
constexpr SValueRange kVolumeRange{0, 100, 1};
constexpr const char* kChannelAttribute = "Channel=\"Master\"";

constexpr SArgument kListPresetsArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                          {"CurrentPresetNameList", kOut, kRcsPresetList}};
constexpr SArgument kSelectPresetArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                           {"PresetName", kIn, kRcsPresetName}};
constexpr SArgument kGetMuteArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                      {"Channel", kIn, kRcsChannel},
                                      {"CurrentMute", kOut, kRcsMute}};
constexpr SArgument kSetMuteArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                      {"Channel", kIn, kRcsChannel},
                                      {"DesiredMute", kIn, kRcsMute}};
constexpr SArgument kGetVolumeArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                        {"Channel", kIn, kRcsChannel},
                                        {"CurrentVolume", kOut, kRcsVolume}};
constexpr SArgument kSetVolumeArgs[] = {{"InstanceID", kIn, kRcsInstance},
                                        {"Channel", kIn, kRcsChannel},
                                        {"DesiredVolume", kIn, kRcsVolume}};
constexpr SArgumentList kListPresetsList{kListPresetsArgs, 2};
constexpr SArgumentList kSelectPresetList{kSelectPresetArgs, 2};
constexpr SArgumentList kGetMuteList{kGetMuteArgs, 3};
constexpr SArgumentList kSetMuteList{kSetMuteArgs, 3};
constexpr SArgumentList kGetVolumeList{kGetVolumeArgs, 3};
constexpr SArgumentList kSetVolumeList{kSetVolumeArgs, 3};

// The player's commands the service queues.
constexpr int32_t kCommandMute = 5;
constexpr int32_t kCommandSystemVolume = 12;

IXML_Document* RequestDocument(UpnpActionRequest* request) {
    return request != nullptr ? UpnpActionRequest_get_ActionRequest(request) : nullptr;
}

// The volume and mute actions name the one channel exactly, then an
// instance that exists.
bool MasterChannel(CRenderService& service, UpnpActionRequest* request) {
    std::string channel;
    if (!FirstElementText(RequestDocument(request), "Channel", channel) || channel != "Master")
        return false;
    return service.ResolveInstance(request) != nullptr;
}

// The standard fault of a request whose arguments are wrong.
constexpr int kRcsErrorInvalidArgs = 402;

// A signed 32-bit reading of a text: leading blanks and a sign, then digits
// up to the first other character; 0 without digits, the nearest bound past
// the range.
int32_t ReadInt32(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A whole number in decimal: blanks around it and a sign, then digits only.
bool IsWholeNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const size_t last = text.find_last_not_of(" \t\r\n");
    size_t i = first;
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i > last) return false;
    for (; i <= last; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool ReadsTrue(const std::string& text) {
    return text == "1" || EqualsNoCase(text.c_str(), "true") || EqualsNoCase(text.c_str(), "yes");
}

void QueueCommand(int32_t command, int32_t first, int32_t second) {
    if (const auto queue = GetVolumeHooks().queue_command) queue(command, first, second);
}

// A Get on the master channel answers what the player holds now: read on
// the main thread, whose state it is, not raced on a worker.
bool AnswerFromPlayer(CRenderService& s, UpnpActionRequest* r, size_t action,
                      void (*read)(CRenderingControlService&)) {
    if (!MasterChannel(s, r)) return false;
    s.RunOnMainThread(
        [read](CRenderService& self) { read(static_cast<CRenderingControlService&>(self)); },
        CRenderService::kMainThreadWaitMs);
    return s.AddOutArguments(r, action) > 0;
}

// A Set on the master channel, with its wish; without the wish there is
// nothing to set.
bool ReadWish(CRenderService& s, UpnpActionRequest* r, const char* argument, std::string& wish) {
    return MasterChannel(s, r) && FirstElementText(RequestDocument(r), argument, wish);
}

bool ListPresets(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, kListPresets) > 0;
}

// Only the factory defaults exist; nothing is applied.
bool SelectPreset(CRenderService& s, UpnpActionRequest* r) {
    return s.StoreInArguments(r, kSelectPreset) > 0;
}

bool GetMute(CRenderService& s, UpnpActionRequest* r) {
    return AnswerFromPlayer(s, r, kGetMute,
                            [](CRenderingControlService& self) { self.RefreshMute(true); });
}

bool SetMute(CRenderService& s, UpnpActionRequest* r) {
    std::string wish;
    if (!ReadWish(s, r, "DesiredMute", wish)) return false;
    const bool on = ReadsTrue(wish);
    // The player takes exactly this switch, and tells no one of it: the
    // stored value is the switch it will have, marked for every subscriber
    // (the one that asked among them).
    static_cast<CRenderingControlService&>(s).StoreMuteWish(on);
    QueueCommand(kCommandMute, on ? 1 : 0, 0);
    return true;
}

bool GetVolume(CRenderService& s, UpnpActionRequest* r) {
    // Not quiet: a volume the subscribers have not heard yet (the player
    // took a SetVolume, its event pass is still to come) goes to all of them
    // with the pass after this answer, not to the asking one alone.
    return AnswerFromPlayer(s, r, kGetVolume, [](CRenderingControlService& self) {
        if (const auto volume = GetVolumeHooks().volume) self.RefreshVolume(volume(), false);
    });
}

bool SetVolume(CRenderService& s, UpnpActionRequest* r) {
    if (!MasterChannel(s, r)) return false;
    // A wish that is missing, empty or no number names no volume: the
    // control point hears its arguments were wrong, and the player's volume
    // stays.
    std::string wish;
    if (!FirstElementText(RequestDocument(r), "DesiredVolume", wish) || !IsWholeNumber(wish)) {
        UpnpActionRequest_set_ErrCode(r, kRcsErrorInvalidArgs);
        UpnpActionRequest_strcpy_ErrStr(r, "Invalid Args");
        return false;
    }
    // The stored Volume stays what subscribers were last told: the player
    // announces the volume it took, and the event pass then finds it changed
    // and sends it to every subscriber. Storing the wish here made that
    // announcement look like no change, so no other control point heard it.
    // The player takes hundredths of a percent; it keeps the result within
    // its own range. Scaled in single precision, cut toward zero, and held
    // inside 32 bits so no wish overflows.
    const float span = static_cast<float>(kVolumeRange.maximum - kVolumeRange.minimum);
    const float scaled = static_cast<float>(ReadInt32(wish)) * 10000.0f / span;
    int32_t hundredths = 0;
    if (scaled >= 2147483520.0f)
        hundredths = INT32_MAX;
    else if (scaled <= -2147483520.0f)
        hundredths = INT32_MIN;
    else
        hundredths = static_cast<int32_t>(scaled);
    QueueCommand(kCommandSystemVolume, hundredths, 3);
    return true;
}

// ConnectionManager's tables.
constexpr const char* kConnectionStatuses[] = {
    "OK", "ContentFormatMismatch", "InsufficientBandwidth", "UnreliableChannel", "Unknown"};
constexpr SAllowedValues kConnectionStatusValues{kConnectionStatuses, 5};
constexpr const char* kDirections[] = {"Input", "Output"};
constexpr SAllowedValues kDirectionValues{kDirections, 2};

enum : size_t {
    kCmPeerManager = 0,
    kCmSink = 1,
    kCmStatus = 2,
    kCmTransportId = 3,
    kCmDirection = 4,
    kCmRcsId = 5,
    kCmProtocolInfo = 6,
    kCmConnectionId = 7,
    kCmSource = 8,
    kCmConnectionIds = 9,
};

constexpr SArgument kConnectionIdsArgs[] = {{"ConnectionIDs", kOut, kCmConnectionIds}};
constexpr SArgument kConnectionInfoArgs[] = {
    {"ConnectionID", kIn, kCmConnectionId},
    {"RcsID", kOut, kCmRcsId},
    {"AVTransportID", kOut, kCmTransportId},
    {"ProtocolInfo", kOut, kCmProtocolInfo},
    {"PeerConnectionManager", kOut, kCmPeerManager},
    {"PeerConnectionID", kOut, kCmConnectionId},
    {"Direction", kOut, kCmDirection},
    {"Status", kOut, kCmStatus},
};
constexpr SArgument kProtocolInfoArgs[] = {{"Source", kOut, kCmSource}, {"Sink", kOut, kCmSink}};
constexpr SArgumentList kConnectionIdsList{kConnectionIdsArgs, 1};
constexpr SArgumentList kConnectionInfoList{kConnectionInfoArgs, 8};
constexpr SArgumentList kProtocolInfoList{kProtocolInfoArgs, 2};

// Each answers only its stored values; the connection id asked for is not
// read, as the one connection always exists.
bool GetCurrentConnectionIDs(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, 0) > 0;
}
bool GetCurrentConnectionInfo(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, 1) > 0;
}
bool GetProtocolInfo(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, 2) > 0;
}

std::string ProtocolInfoList(uint32_t device_kind, bool sink) {
    struct SEntry {
        const char* mime;
        bool served;  // the server offers it too
    };
    static constexpr SEntry kEntries[] = {
        {"audio/mp3", true},
        {"audio/x-mp3", true},
        {"audio/mpeg", true},
        {"audio/mpeg3", true},
        {"audio/x-ms-wma", true},
        {"audio/wma", true},
        {"audio/wav", true},
        {"audio/x-wav", true},
        {"audio/ogg", true},
        {"audio/x-ogg", true},
        {"application/octet-stream", true},
        {"audio/flac", true},
        {"audio/x-flac", true},
        {"audio/musepack", true},
        {"audio/x-musepack", true},
        {"audio/wavpack", true},
        {"audio/x-wavpack", true},
        {"audio/ape", true},
        {"audio/x-ape", true},
        {"audio/mp4", true},
        {"audio/m4a", true},
        {"audio/x-alac", true},
        {"audio/3gpp", true},
        {"audio/aiff", true},
        {"audio/x-aiff", true},
        {"audio/aif", true},
        {"audio/x-aif", true},
        {"audio/x-caf", true},
        {"audio/dsf", true},
        {"audio/x-dsf", true},
        {"audio/dff", true},
        {"audio/x-dff", true},
        {"audio/dsd", false},
        {"audio/x-dsd", false},
        {"audio/basic", true},
    };
    // The renderer takes, the server offers; neither list the other side.
    if ((sink && device_kind != kDeviceRenderer) || (!sink && device_kind != kDeviceServer))
        return {};
    std::string out;
    for (const SEntry& e : kEntries) {
        if (!sink && !e.served) continue;
        if (!out.empty()) out += ',';
        out += "http-get:*:";
        out += e.mime;
        out += ":*";
    }
    return out;
}

}  // namespace

void SetVolumeHooks(const SVolumeHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_volume_hooks_mutex);
    g_volume_hooks = hooks;
}

const SVolumeHooks& GetVolumeHooks() {
    // Installed once before the devices start; read without the lock after.
    return g_volume_hooks;
}

bool CRenderingControlService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("RenderingControl");
    AddVariable("A_ARG_TYPE_InstanceID", 0, kTypeUi4, nullptr, nullptr, "0");
    AddVariable("A_ARG_TYPE_Channel", 0, kTypeString, &kChannels, nullptr, "Master");
    AddVariable("A_ARG_TYPE_PresetName", 0, kTypeString, &kPresets);
    AddVariable("PresetNameList", kModerated, kTypeString, nullptr, nullptr, "FactoryDefaults");
    AddVariable("Volume", kModerated, kTypeUi2, nullptr, &kVolumeRange, "100", kChannelAttribute);
    AddVariable("Mute", kModerated, kTypeBoolean, nullptr, nullptr, "0", kChannelAttribute);
    AddVariable("LastChange", kEvented, kTypeString);
    AddAction("ListPresets", &ListPresets, &kListPresetsList);
    AddAction("SelectPreset", &SelectPreset, &kSelectPresetList);
    AddAction("GetMute", &GetMute, &kGetMuteList);
    AddAction("SetMute", &SetMute, &kSetMuteList);
    AddAction("GetVolume", &GetVolume, &kGetVolumeList);
    AddAction("SetVolume", &SetVolume, &kSetVolumeList);
    // Init runs on the main thread, where the player's volume is read.
    const SVolumeHooks& hooks = GetVolumeHooks();
    if (hooks.volume != nullptr) {
        const float volume = hooks.volume();
        announced_volume_.store(volume);
        RefreshVolume(volume, true);
    }
    RefreshMute(true);
    return true;
}

void CRenderingControlService::Start() {
    {
        std::unique_lock<std::shared_mutex> lock(state_lock_);
        ComposeLastChange(true);
    }
    if (const auto watch = GetVolumeHooks().watch_volume) watch();
}

void CRenderingControlService::RefreshVolume(float fraction, bool quiet) {
    const int64_t low = kVolumeRange.minimum;
    const int64_t high = kVolumeRange.maximum;
    // Single precision, as the player holds it: 0.355 gives 35.5 and so 36.
    const float scaled = fraction * static_cast<float>(high - low);
    int64_t value = low;
    if (scaled >= static_cast<float>(high))
        value = high;
    else if (scaled > static_cast<float>(low))  // also refuses NaN
        value = std::max<int64_t>(low, std::lround(scaled));
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    RefreshLocked(kRcsVolume, std::to_string(value), quiet);
}

void CRenderingControlService::StoreMuteWish(bool on) {
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    const std::string& before = variables_[kRcsMute].value;
    mute_wish_ = {on ? 1 : 0, before == "1" ? 1 : 0, NowMs()};
    RefreshLocked(kRcsMute, on ? "1" : "0");
}

void CRenderingControlService::RefreshMute(bool quiet) {
    const auto muted = GetVolumeHooks().muted;
    const bool on = muted != nullptr && muted();
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    // A SetMute whose event is still held is newer than the player's switch,
    // which takes the queued command only later: an answer leaves it be.
    if (quiet && variables_[kRcsMute].changed) return;
    // So is one already evented while the player's switch is still the one
    // it replaced: a GetMute straight after it would otherwise answer the
    // old switch and store it unheard, and the way back to it would then
    // look like no change to any subscriber. A switch the player moved to
    // (the wish, or one of the user's) ends the wait; a player that takes
    // no wish has the last word after kMuteWishMs.
    if (mute_wish_.wish >= 0) {
        const bool waiting = (mute_wish_.before == 1) == on && (mute_wish_.wish == 1) != on &&
                             NowMs() - mute_wish_.at_ms < kMuteWishMs;
        if (waiting) return;
        mute_wish_.wish = -1;
    }
    RefreshLocked(kRcsMute, on ? "1" : "0", quiet);
}

void CRenderingControlService::OnVolumeChanged(float fraction) {
    announced_volume_.store(fraction);
    volume_changed_.store(1);
    if (const auto pass = GetPlayerHooks().post_event_pass) pass();
}

void CRenderingControlService::SendEvents(int device_handle, const std::string& udn) {
    if (volume_changed_.exchange(0) == 1) RefreshVolume(announced_volume_.load(), false);
    CRenderService::SendEvents(device_handle, udn);
}

bool CConnectionManagerService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("ConnectionManager");
    const uint32_t kind = device != nullptr ? DeviceKindOf(device) : 0;
    AddVariable("A_ARG_TYPE_ConnectionManager", 0, kTypeString);
    AddVariable("SinkProtocolInfo", kEvented, kTypeString);
    AddVariable("A_ARG_TYPE_ConnectionStatus", 0, kTypeString, &kConnectionStatusValues, nullptr,
                "Unknown");
    AddVariable("A_ARG_TYPE_AVTransportID", 0, kTypeI4, nullptr, nullptr, "0");
    AddVariable("A_ARG_TYPE_Direction", 0, kTypeString, &kDirectionValues, nullptr, "Input");
    AddVariable("A_ARG_TYPE_RcsID", 0, kTypeI4, nullptr, nullptr, "0");
    AddVariable("A_ARG_TYPE_ProtocolInfo", 0, kTypeString);
    AddVariable("A_ARG_TYPE_ConnectionID", 0, kTypeI4, nullptr, nullptr, "-1");
    AddVariable("SourceProtocolInfo", kEvented, kTypeString);
    AddVariable("CurrentConnectionIDs", kEvented, kTypeString, nullptr, nullptr, "0");
    // The lists are the initial values, not description defaults.
    Refresh(kCmSink, ProtocolInfoList(kind, true), true);
    Refresh(kCmSource, ProtocolInfoList(kind, false), true);
    AddAction("GetCurrentConnectionIDs", &GetCurrentConnectionIDs, &kConnectionIdsList);
    AddAction("GetCurrentConnectionInfo", &GetCurrentConnectionInfo, &kConnectionInfoList);
    AddAction("GetProtocolInfo", &GetProtocolInfo, &kProtocolInfoList);
    return true;
}

}  // namespace ovix::mp::upnp::srv
