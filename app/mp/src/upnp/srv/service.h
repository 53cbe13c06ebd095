// The framework the player's own UPnP services stand on: a service holds its
// state variables and its action table, builds its service description from
// them, stores the arguments of a SOAP action and adds the answer's, and
// composes the GENA events, with the "LastChange" moderation of the AV
// services. libupnp does the wire work; the framework hands it documents,
// names and values.
//
// Threads: handlers run on libupnp's workers, one request at a time (the
// device host's request lock); work on player state goes to the main thread
// through RunOnMainThread. The state lock guards the variables: answers read
// them shared, everything that writes a value or a changed mark takes it
// exclusively. The completion mutex is apart, so a waiting handler holds no
// state lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "upnp/description.h"

struct _IXML_Document;
struct _IXML_Element;
struct s_UpnpActionRequest;
struct s_UpnpSubscriptionRequest;

namespace ovix {
class IFile;
}

namespace ovix::mp::upnp::srv {

class CRenderDevice;
class CRenderService;

// Variable flags: evented directly (sendEvents "yes"), or only inside the
// service's LastChange.
constexpr uint32_t kEvented = 1;
constexpr uint32_t kModerated = 2;

enum EDataType : uint32_t {
    kTypeString = 0,
    kTypeBoolean = 1,
    kTypeI2 = 2,
    kTypeI4 = 3,
    kTypeUi2 = 4,
    kTypeUi4 = 5,
};
// The SCPD's name of a data type; "string" for an unknown index.
const char* DataTypeName(uint32_t type);

struct SAllowedValues {
    const char* const* values = nullptr;
    uint64_t count = 0;
};

struct SValueRange {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t step = 0;  // 0: no step
};

// A state variable of an own service. The base record's name, attribute
// text (`qualifier`), value and changed mark are used.
struct SParam : upnp::SParam {
    // The value the subscribers were last told (in an event pass, or the
    // first LastChange): a write that is not quiet marks the variable when
    // it differs from this, not from the value an answer's quiet write left.
    std::string told;
    uint32_t flags = 0;
    uint32_t type = kTypeString;
    const SAllowedValues* allowed = nullptr;
    const SValueRange* range = nullptr;
    const char* default_value = nullptr;
};

constexpr uint32_t kIn = 0;
constexpr uint32_t kOut = 1;

struct SArgument {
    const char* name;
    uint32_t direction;  // kIn or kOut
    uint32_t variable;   // index into the service's variables
};

struct SArgumentList {
    const SArgument* items = nullptr;
    uint64_t count = 0;
};

using ActionHandler = bool (*)(CRenderService& service, s_UpnpActionRequest* request);

struct SAction {
    const char* name = nullptr;
    ActionHandler handler = nullptr;
    const SArgumentList* arguments = nullptr;
};

// The kind of a device (1 renderer, 2 server); 0 for none.
uint32_t DeviceKindOf(const CRenderDevice* device);

// "/dmr/" for the renderer, "/dms/" for the server, else empty.
std::string GetDevicePathPrefix(uint32_t device_kind);

// Replaces the five XML special characters by their entities and leaves out
// what XML has no place for (XmlCharacters).
std::string EscapeXml(const std::string& text);

// An element `name` added as the last child of `parent`, holding `text` when
// one is given; null when it could not be made.
_IXML_Element* AppendElement(_IXML_Document* doc, _IXML_Element* parent, const char* name,
                             const char* text = nullptr);
// A description document of the own devices or services, printed: the root
// element `root` in the namespace `ns` (its default namespace too) with the
// specVersion 1.0, then what `fill` adds under the root. Empty when the
// document or its root could not be made.
std::string PrintDescriptionDocument(
    const char* ns, const char* root,
    const std::function<void(_IXML_Document*, _IXML_Element*)>& fill);

// What the player lends the services: a call posted to its main thread (its
// task 84), the calls still queued run at once, the frame rate raised while
// requests come, and a delayed event pass (its task 83). Without a poster a
// main-thread call is not made.
struct SPlayerHooks {
    void (*post_call)(void (*function)(void* user, void* argument), void* user,
                      void* argument) = nullptr;
    void (*run_pending_calls)() = nullptr;
    void (*boost_frame_rate)() = nullptr;
    void (*post_event_pass)() = nullptr;
    // Whether a path is the file of a track in the library (any thread, by
    // the library's own lookup); without it the media server serves no file.
    bool (*is_library_file)(const std::string& path) = nullptr;
    // Opens a library file that lies on a network source (an SMB, SFTP, FTP
    // or WebDAV URL) for reading, through the player's own file opener and
    // the logins it keeps: a new file owned by the caller (Release), or null.
    // Any thread; only called for a path is_library_file accepted.
    ovix::IFile* (*open_network_file)(const std::string& path) = nullptr;
};
void SetPlayerHooks(const SPlayerHooks& hooks);
const SPlayerHooks& GetPlayerHooks();

class CRenderService : public upnp::SService {
public:
    // The main-thread waits: 10 s, 5 s for the transport's status answers.
    static constexpr int kMainThreadWaitMs = 10000;
    static constexpr int kStatusWaitMs = 5000;
    // A LastChange goes out at most this often (the AV services' moderation):
    // changes made sooner are held, and the next pass sends them together.
    static constexpr int64_t kLastChangeModerationMs = 200;

    // The milliseconds the moderation counts in, from any monotonic start;
    // the steady clock unless a test installs its own (null restores it).
    using Clock = int64_t (*)();
    static void SetClock(Clock clock);
    // That clock's milliseconds now.
    static int64_t NowMs();

    CRenderService();
    virtual ~CRenderService();
    CRenderService(const CRenderService&) = delete;
    CRenderService& operator=(const CRenderService&) = delete;

    // Stores the device; a service also sets its paths and fills its
    // variables and actions.
    virtual bool Init(CRenderDevice* device);
    // Once the root device is registered.
    virtual void Start() = 0;
    // The namespace of the LastChange document; null without one.
    virtual const char* GetEventNamespace() const { return nullptr; }
    // Composes LastChange and sends the changed evented variables. A
    // LastChange due within the moderation time of the last one is held: its
    // changes stay marked and a later event pass is asked for.
    virtual void SendEvents(int device_handle, const std::string& udn);

    // The service description: every action and variable in table order.
    std::string BuildScpd() const;
    void AppendScpdAction(_IXML_Document* doc, _IXML_Element* list, size_t action) const;
    void AppendScpdStateVariable(_IXML_Document* doc, _IXML_Element* table, size_t variable) const;

    // The service an InstanceID names (this one for none or 0); null for an
    // unknown instance.
    CRenderService* ResolveInstance(s_UpnpActionRequest* request);
    // Copies the action's present in-arguments into their variables.
    int StoreInArguments(s_UpnpActionRequest* request, size_t action);
    // Adds the action's out-arguments to the answer; 0 for an unknown
    // instance; 501 with libupnp's message when it cannot add one.
    int AddOutArguments(s_UpnpActionRequest* request, size_t action);

    // Runs `function` on the player's main thread and waits for it up to
    // `timeout_ms`; true when it completed in time. A late completion leaves
    // the flag set, so the next wait returns at once.
    bool RunOnMainThread(std::function<void(CRenderService&)> function, int timeout_ms);

    // Writes a variable when the text differs; unless quiet, marks it
    // changed when it differs from what the subscribers were last told. The
    // caller holds the state lock exclusively (the Locked form) or not (the
    // plain form). True when the value changed.
    bool RefreshLocked(size_t variable, const std::string& value, bool quiet = false);
    bool Refresh(size_t variable, const std::string& value, bool quiet = false);
    // Marks a variable changed when its value is not what the subscribers
    // were last told (a value an action stored, or an answer wrote quietly,
    // that the player's state confirms). Exclusive lock held.
    void TellLocked(size_t variable);

    // Builds LastChange (always with `all`, else only when a moderated
    // variable changed) and marks it changed. Exclusive lock held.
    void ComposeLastChange(bool all);
    // The changed (or with `all` every) directly evented variables; their
    // marks are cleared and their values told, unless `peek` (a new
    // subscriber's first event, which tells the others nothing). Exclusive
    // lock held.
    int CollectEvented(std::vector<std::string>& names, std::vector<std::string>& values, bool all,
                       bool peek = false);
    // The escaped LastChange text of the changed (every, with `all`)
    // moderated variables; their marks are cleared and their values told,
    // unless `peek`. Exclusive lock held.
    int BuildEventText(std::string& out, bool all, bool peek = false);
    // Answers a new subscriber with every evented variable, the changes
    // still held for their pass sent first to the subscribers before it;
    // -1 when libupnp fails, else the count.
    int AcceptSubscription(int device_handle, s_UpnpSubscriptionRequest* request);

    // Table building for a service's Init.
    size_t AddVariable(const char* name, uint32_t flags, uint32_t type,
                       const SAllowedValues* allowed = nullptr, const SValueRange* range = nullptr,
                       const char* default_value = nullptr, const char* qualifier = nullptr);
    void AddAction(const char* name, ActionHandler handler, const SArgumentList* arguments);
    // The three URL paths: the device's prefix, the name, then
    // "/scpd.xml", "/control" and "/event".
    void SetPaths(const char* name);
    // Index of a variable or action by name; -1 when there is none.
    int FindVariable(const char* name) const;
    int FindAction(const char* name) const;

    CRenderDevice* device() const { return device_; }
    const std::vector<SParam>& variables() const { return variables_; }
    const std::vector<SAction>& actions() const { return actions_; }
    // A copy of a variable's value under the shared lock.
    std::string Value(size_t variable);
    std::shared_mutex& state_lock() { return state_lock_; }
    int32_t last_change_index() const { return last_change_index_; }

protected:
    uint32_t instance_ = 0;
    std::string instance_id_ = "0";
    CRenderDevice* device_ = nullptr;
    std::vector<SParam> variables_;
    std::vector<SAction> actions_;
    std::shared_mutex state_lock_;
    std::mutex completion_mutex_;
    std::condition_variable completion_;
    bool completed_ = false;
    int32_t last_change_index_ = -1;
    // When the last LastChange was composed for the subscribers (the
    // moderation's clock); under the state lock.
    int64_t last_change_sent_ms_ = INT64_MIN / 2;

private:
    friend void RunPostedCall(void*, void*);
    // Sends the changed directly evented variables (LastChange among them
    // once composed) to the subscribers. Exclusive lock held.
    void NotifyChangedLocked(int device_handle, const std::string& udn);
    void Complete();
};

// The text of the first element of that name in a document (its first child
// text node); false when there is none or it holds no text.
bool FirstElementText(_IXML_Document* doc, const char* name, std::string& out);

// Hooks the player installs while a service's workers may read them: each
// read takes a copy under the store's own lock.
template <class Hooks>
class TLockedHooks {
public:
    Hooks Get() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return hooks_;
    }
    void Set(const Hooks& hooks) {
        std::lock_guard<std::mutex> hold(mutex_);
        hooks_ = hooks;
    }

private:
    mutable std::mutex mutex_;
    Hooks hooks_;
};

// Where the digits of a number argument start, and in `base` their base:
// 16 after "#", "$" or "0x" ("0X"), else 10 from the first character.
const char* NumberDigits(const std::string& text, int& base);

// An answer that could not be built: the partial result goes and the
// request carries libupnp's message for `code` (cut to what the answer
// takes) instead.
void DropActionResult(s_UpnpActionRequest* request, _IXML_Document* result, int code);

}  // namespace ovix::mp::upnp::srv
