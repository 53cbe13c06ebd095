/*
 * Holds the state of one UPnP service, describes it as an SCPD document, answers actions from it
 * and sends its events. A derived service calls Init, then SetPaths, AddVariable and AddAction;
 * the tables they fill are afterwards addressed by index. Values change under state_lock_, and
 * each variable keeps the value, the value last told to subscribers and a changed mark. SendEvents
 * folds marked moderated variables into LastChange and notifies, while AcceptSubscription gives a
 * new subscriber the full state. Work that belongs to the main thread goes out through a player
 * hook, and the caller waits for it with a timeout.
 */
#include "upnp/srv/service.h"

#include <ixml.h>
#include <upnp.h>
#include <upnptools.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "upnp/xml.h"
#include "util/steady_ms.h"

namespace ovix::mp::upnp::srv {

namespace {

// Empty until SetPlayerHooks runs, so users test the hook they need for null before calling it.
SPlayerHooks g_hooks;
std::mutex g_hooks_mutex;

// Set before the devices start (tests), read by whichever thread sends.
std::atomic<CRenderService::Clock> g_clock{&util::SteadyMs};

// Indexed by a variable's type number, so the order here has to match the type constants the
// services pass to AddVariable.
constexpr const char* kTypeNames[] = {"string", "boolean", "i2", "i4", "ui2", "ui4"};

// The format must hold exactly one %s, which text fills. Without a logger the message is dropped.
void LogService(const char* format, const char* text) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "UPNP", format, text);
}

// A payload posted to the main thread: the call and the service it
// completes.
struct SPostedCall {
    // Owned by the payload, as the call can run after the poster has stopped waiting. It should
    // capture by value and not refer to the poster's stack.
    std::function<void(CRenderService&)> function;
    CRenderService* service;
};

}  // namespace

// Runs a payload that RunOnMainThread allocated and frees it, so each payload may be run only
// once. No lock is held around the function, which leaves it free to take state_lock_ itself, as a
// refresh does.
void RunPostedCall(void* user, void*) {
    auto* call = static_cast<SPostedCall*>(user);
    if (call == nullptr) return;
    if (call->function) call->function(*call->service);
    // Comes after the function, so that a woken waiter finds its effects in place, and before the
    // delete, as the service pointer is read from the payload.
    call->service->Complete();
    delete call;
}

// A type number past the table reads as "string".
const char* DataTypeName(uint32_t type) {
    return type < std::size(kTypeNames) ? kTypeNames[type] : kTypeNames[0];
}

// The prefix starts and ends with a slash, so a service name can follow directly. Any other kind
// gives an empty prefix, and the paths built on it then have no leading slash.
std::string GetDevicePathPrefix(uint32_t device_kind) {
    if (device_kind == 1) return "/dmr/";
    if (device_kind == 2) return "/dms/";
    return {};
}

// Strips a hexadecimal marker and reports the base to parse with: "#1F", "$1F" and "0x1F" all give
// "1F" and 16, while "31" comes back whole with 10. The digits are not checked here. The pointer
// goes into the caller's text, which must outlive it and stay unchanged.
const char* NumberDigits(const std::string& text, int& base) {
    base = 10;
    if (!text.empty() && (text[0] == '#' || text[0] == '$')) {
        base = 16;
        return text.c_str() + 1;
    }
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        return text.c_str() + 2;
    }
    return text.c_str();
}

// Works character by character and does not recognise entities already present: "&lt;" becomes
// "&amp;lt;". BuildEventText relies on this to escape a whole document a second time.
std::string EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : XmlCharacters(text)) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// With a null text the element stays empty, ready for children. The new element belongs to the
// document's tree and is freed with it, so callers keep the pointer only while the document lives.
// Null means the element could not be created; if only the text node fails, the element is still
// added without text.
IXML_Element* AppendElement(IXML_Document* doc, IXML_Element* parent, const char* name,
                            const char* text) {
    IXML_Element* element = ixmlDocument_createElement(doc, name);
    if (element == nullptr) return nullptr;
    if (text != nullptr) {
        IXML_Node* node = ixmlDocument_createTextNode(doc, text);
        if (node != nullptr) ixmlNode_appendChild(&element->n, node);
    }
    ixmlNode_appendChild(&parent->n, &element->n);
    return element;
}

// Builds the frame that description documents share and lets fill add the rest behind specVersion.
// The result is empty if the document, its root or the printed text could not be made.
std::string PrintDescriptionDocument(
    const char* ns, const char* root,
    const std::function<void(IXML_Document*, IXML_Element*)>& fill) {
    IXML_Document* doc = ixmlDocument_createDocument();
    if (doc == nullptr) return {};
    std::string text;
    if (IXML_Element* element = ixmlDocument_createElementNS(doc, ns, root)) {
        // The namespace passed at creation is kept on the node; this attribute is what puts it
        // into the printed text.
        ixmlElement_setAttribute(element, "xmlns", ns);
        ixmlNode_appendChild(&doc->n, &element->n);
        if (IXML_Element* version = AppendElement(doc, element, "specVersion")) {
            AppendElement(doc, version, "major", "1");
            AppendElement(doc, version, "minor", "0");
        }
        fill(doc, element);
        if (DOMString printed = ixmlDocumenttoString(doc)) {
            // Copied first, since the printed string is the library's allocation and has to go
            // back through its own free function.
            text = printed;
            ixmlFreeDOMString(printed);
        }
    }
    ixmlDocument_free(doc);
    return text;
}

void SetPlayerHooks(const SPlayerHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_hooks = hooks;
}

const SPlayerHooks& GetPlayerHooks() {
    // Installed once before the devices start; read without the lock after.
    return g_hooks;
}

// Gives up a partly built answer. The document is freed and the request's pointer cleared
// together, so the request is not left pointing at freed memory. The error text is cut to 179
// characters before it is copied into the request; the error code is left to the caller.
void DropActionResult(UpnpActionRequest* request, IXML_Document* result, int code) {
    if (result != nullptr) ixmlDocument_free(result);
    UpnpActionRequest_set_ActionResult(request, nullptr);
    const char* message = UpnpGetErrorMessage(code);
    std::string cut = message != nullptr ? message : "";
    if (cut.size() > 179) cut.resize(179);
    UpnpActionRequest_strcpy_ErrStr(request, cut.c_str());
}

// Reads the first element of that name anywhere in the document. Only a non-empty text node as its
// first child counts: a missing element, an empty one or one that starts with a child element
// gives false and leaves out untouched. Callers therefore cannot tell an empty argument from an
// absent one.
bool FirstElementText(IXML_Document* doc, const char* name, std::string& out) {
    if (doc == nullptr || name == nullptr) return false;
    IXML_NodeList* list = ixmlDocument_getElementsByTagName(doc, name);
    if (list == nullptr) return false;
    bool found = false;
    if (IXML_Node* element = ixmlNodeList_item(list, 0)) {
        IXML_Node* child = ixmlNode_getFirstChild(element);
        if (child != nullptr && ixmlNode_getNodeType(child) == eTEXT_NODE) {
            const char* value = ixmlNode_getNodeValue(child);
            if (value != nullptr && *value != '\0') {
                out = value;
                found = true;
            }
        }
    }
    // The list is a separate allocation; the nodes it names stay with the document.
    ixmlNodeList_free(list);
    return found;
}

CRenderService::CRenderService() = default;

CRenderService::~CRenderService() {
    // A call that completes after its caller gave up holds no reference to
    // the flag: the stop runs the queued calls before the service goes.
    std::lock_guard<std::mutex> lock(completion_mutex_);
    completion_.notify_all();
}

bool CRenderService::Init(CRenderDevice* device) {
    device_ = device;
    return true;
}

// Returns the position of the new variable, which argument tables and index enums use as its
// identity, so the order of these calls must match them. In RenderingControl, Volume is the fifth
// call and so index 4. The allowed values, range and default are kept as pointers and have to
// outlive the service.
size_t CRenderService::AddVariable(const char* name, uint32_t flags, uint32_t type,
                                   const SAllowedValues* allowed, const SValueRange* range,
                                   const char* default_value, const char* qualifier) {
    SParam p;
    p.name = name;
    if (qualifier != nullptr) p.qualifier = qualifier;
    p.flags = flags;
    p.type = type;
    p.allowed = allowed;
    p.range = range;
    p.default_value = default_value;
    if (default_value != nullptr) p.value = default_value;
    variables_.push_back(std::move(p));
    // LastChange is found by its name; its index switches on the composing and moderation in
    // SendEvents. A service without this variable sends only its plainly evented ones.
    if (std::strcmp(name, "LastChange") == 0)
        last_change_index_ = static_cast<int32_t>(variables_.size() - 1);
    return variables_.size() - 1;
}

void CRenderService::AddAction(const char* name, ActionHandler handler,
                               const SArgumentList* arguments) {
    actions_.push_back(SAction{name, handler, arguments});
}

// Needs device_, so Init must have run. For kind 1 and "RenderingControl" the description lies at
// "/dmr/RenderingControl/scpd.xml", with "/control" and "/event" as its siblings.
void CRenderService::SetPaths(const char* name) {
    uint32_t kind = 0;
    if (device_ != nullptr) kind = DeviceKindOf(device_);
    const std::string base = GetDevicePathPrefix(kind) + name;
    SCPDURL = base + "/scpd.xml";
    controlURL = base + "/control";
    eventSubURL = base + "/event";
}

// Takes no lock: names are set up during Init and only values change later. AcceptSubscription
// calls this while holding state_lock_, which is not recursive, so locking here would deadlock.
int CRenderService::FindVariable(const char* name) const {
    for (size_t i = 0; i < variables_.size(); ++i)
        if (variables_[i].name == name) return static_cast<int>(i);
    return -1;
}

int CRenderService::FindAction(const char* name) const {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (std::strcmp(actions_[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

// Returns a copy, so the text stays valid once the lock is released. An index out of range gives
// an empty string.
std::string CRenderService::Value(size_t variable) {
    std::shared_lock<std::shared_mutex> lock(state_lock_);
    return variable < variables_.size() ? variables_[variable].value : std::string();
}

void CRenderService::AppendScpdAction(IXML_Document* doc, IXML_Element* list, size_t index) const {
    if (index >= actions_.size()) return;
    const SAction& a = actions_[index];
    IXML_Element* action = AppendElement(doc, list, "action");
    if (action == nullptr) return;
    AppendElement(doc, action, "name", a.name);
    if (a.arguments == nullptr) return;
    IXML_Element* arguments = AppendElement(doc, action, "argumentList");
    if (arguments == nullptr) return;
    for (uint64_t i = 0; i < a.arguments->count; ++i) {
        const SArgument& g = a.arguments->items[i];
        IXML_Element* argument = AppendElement(doc, arguments, "argument");
        if (argument == nullptr) continue;
        AppendElement(doc, argument, "name", g.name);
        AppendElement(doc, argument, "direction", g.direction == kOut ? "out" : "in");
        // An argument names its variable by index, so the variables have to be registered before
        // the description is built.
        const char* related =
            g.variable < variables_.size() ? variables_[g.variable].name.c_str() : "";
        AppendElement(doc, argument, "relatedStateVariable", related);
    }
}

// Describes the variable as registered, not its current value: a variable set by Refresh but added
// without a default, such as SinkProtocolInfo, gets no defaultValue.
void CRenderService::AppendScpdStateVariable(IXML_Document* doc, IXML_Element* table,
                                             size_t index) const {
    if (index >= variables_.size()) return;
    const SParam& v = variables_[index];
    IXML_Element* variable = AppendElement(doc, table, "stateVariable");
    if (variable == nullptr) return;
    ixmlElement_setAttribute(variable, "sendEvents", (v.flags & kEvented) != 0 ? "yes" : "no");
    AppendElement(doc, variable, "name", v.name.c_str());
    AppendElement(doc, variable, "dataType", DataTypeName(v.type));
    if (v.allowed != nullptr) {
        IXML_Element* list = AppendElement(doc, variable, "allowedValueList");
        for (uint64_t i = 0; list != nullptr && i < v.allowed->count; ++i)
            AppendElement(doc, list, "allowedValue", v.allowed->values[i]);
    }
    if (v.range != nullptr) {
        IXML_Element* range = AppendElement(doc, variable, "allowedValueRange");
        if (range != nullptr) {
            AppendElement(doc, range, "minimum", std::to_string(v.range->minimum).c_str());
            AppendElement(doc, range, "maximum", std::to_string(v.range->maximum).c_str());
            // A step of 0 stands for none and is left out. Volume's range of 0, 100 and 1 prints
            // all three elements.
            if (v.range->step != 0)
                AppendElement(doc, range, "step", std::to_string(v.range->step).c_str());
        }
    }
    if (v.default_value != nullptr) AppendElement(doc, variable, "defaultValue", v.default_value);
}

// The list elements are created even if some entries fail. Without actions, the variables are left
// out too and only specVersion remains.
std::string CRenderService::BuildScpd() const {
    return PrintDescriptionDocument(
        "urn:schemas-upnp-org:service-1-0", "scpd", [this](IXML_Document* doc, IXML_Element* root) {
            if (actions_.empty()) return;
            IXML_Element* list = AppendElement(doc, root, "actionList");
            for (size_t i = 0; list != nullptr && i < actions_.size(); ++i)
                AppendScpdAction(doc, list, i);
            IXML_Element* table = AppendElement(doc, root, "serviceStateTable");
            for (size_t i = 0; table != nullptr && i < variables_.size(); ++i)
                AppendScpdStateVariable(doc, table, i);
        });
}

// A request without an InstanceID, or with an empty one, means this service. "0", "0x0" and "#0"
// also resolve to it; "1" is a valid number but gives null, as does "0 " with its trailing blank.
CRenderService* CRenderService::ResolveInstance(UpnpActionRequest* request) {
    std::string text;
    if (request == nullptr ||
        !FirstElementText(UpnpActionRequest_get_ActionRequest(request), "InstanceID", text))
        return this;
    int base = 10;
    const char* digits = NumberDigits(text, base);
    char* end = nullptr;
    // strtoull sets errno only on failure, so an old value has to be cleared before the check
    // below. The search for a minus sign is needed because strtoull accepts one and wraps the
    // number instead of failing.
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, base);
    // Not a number, or more than 32 bits: no instance has that id.
    if (end == digits || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull ||
        std::strchr(digits, '-') != nullptr)
        return nullptr;
    // Only instance 0 exists.
    return value == 0 ? this : nullptr;
}

// Stores the request's in arguments as they came and returns how many were found; missing or empty
// ones leave their variable alone. The lock covers the whole loop, so readers see the arguments of
// one request together.
int CRenderService::StoreInArguments(UpnpActionRequest* request, size_t action) {
    if (request == nullptr || action >= actions_.size() || actions_[action].arguments == nullptr)
        return 0;
    IXML_Document* doc = UpnpActionRequest_get_ActionRequest(request);
    const SArgumentList& list = *actions_[action].arguments;
    int stored = 0;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    for (uint64_t i = 0; i < list.count; ++i) {
        const SArgument& a = list.items[i];
        if (a.direction != kIn || a.variable >= variables_.size()) continue;
        std::string text;
        if (!FirstElementText(doc, a.name, text)) continue;
        variables_[a.variable].value = std::move(text);
        // Taking the mark off keeps the stored argument from going out as an event.
        variables_[a.variable].changed = false;
        ++stored;
    }
    return stored;
}

// Adds the stored values of an action's out arguments in table order, the order in which the
// answer lists them. Handlers take a count above 0 as success, so an unknown instance, reported as
// 0, fails the action.
int CRenderService::AddOutArguments(UpnpActionRequest* request, size_t action) {
    if (request == nullptr || action >= actions_.size()) return 0;
    CRenderService* target = ResolveInstance(request);
    if (target == nullptr) return 0;
    const SAction& a = actions_[action];
    if (a.arguments == nullptr) return 0;
    const char* name = UpnpActionRequest_get_ActionName_cstr(request);
    int added = 0;
    // May still be null; the library then creates the document with the first argument and passes
    // it back through the pointer, which is why it is stored in the request after the loop.
    IXML_Document* result = UpnpActionRequest_get_ActionResult(request);
    std::shared_lock<std::shared_mutex> lock(target->state_lock_);
    for (uint64_t i = 0; i < a.arguments->count; ++i) {
        const SArgument& g = a.arguments->items[i];
        if (g.direction != kOut || g.variable >= target->variables_.size()) continue;
        const int code = UpnpAddToActionResponse(&result, name, serviceType.c_str(), g.name,
                                                 target->variables_[g.variable].value.c_str());
        if (code != UPNP_E_SUCCESS) {
            DropActionResult(request, result, code);
            UpnpActionRequest_set_ErrCode(request, UPNP_SOAP_E_ACTION_FAILED);
            return added;
        }
        ++added;
    }
    UpnpActionRequest_set_ActionResult(request, result);
    return added;
}

void CRenderService::Complete() {
    std::lock_guard<std::mutex> lock(completion_mutex_);
    if (!completed_) completed_ = true;
    completion_.notify_all();
}

// Returns true once the call has completed, or false without a hook or after the timeout. A
// timeout does not withdraw the call, which may still run later. Do not call this with state_lock_
// held, as the function may need that lock.
bool CRenderService::RunOnMainThread(std::function<void(CRenderService&)> function,
                                     int timeout_ms) {
    const SPlayerHooks& hooks = GetPlayerHooks();
    if (hooks.post_call == nullptr) {
        LogService("own devices: %s", "no main thread to call");
        return false;
    }
    // Posted before completion_mutex_ is taken: a hook that runs the call at once on this thread
    // reaches Complete, which locks the same mutex. The completion is not lost that way, because
    // the wait tests the flag before sleeping.
    hooks.post_call(&RunPostedCall, new SPostedCall{std::move(function), this}, nullptr);
    std::unique_lock<std::mutex> lock(completion_mutex_);
    const bool done = completion_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                           [this] { return completed_; });
    // Uses up the completion, so the next call waits for its own.
    if (done) completed_ = false;
    return done;
}

// Needs state_lock_ held exclusively. The result says whether the stored value was replaced, which
// is not the same as whether an event is due.
bool CRenderService::RefreshLocked(size_t variable, const std::string& value, bool quiet) {
    if (variable >= variables_.size()) return false;
    SParam& v = variables_[variable];
    const bool differs = v.value != value;
    if (differs) v.value = value;
    // Compared with what subscribers were told, not with the previous value. If "30" was told and
    // a quiet refresh stored "40", a later refresh that is not quiet with "40" replaces nothing
    // but still marks the variable.
    if (!quiet && v.value != v.told) v.changed = true;
    return differs;
}

// Marks a value that was stored quietly, without changing it. One that subscribers already know
// stays as it is.
void CRenderService::TellLocked(size_t variable) {
    if (variable >= variables_.size()) return;
    SParam& v = variables_[variable];
    if (v.value != v.told) v.changed = true;
}

bool CRenderService::Refresh(size_t variable, const std::string& value, bool quiet) {
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    return RefreshLocked(variable, value, quiet);
}

// Writes the moderated variables, all of them or only the marked ones, and returns how many. With
// peek the marks and told values stay, so a text for one subscriber does not use up changes the
// others still have to hear. Without it, the caller must hold state_lock_ exclusively and send the
// result.
int CRenderService::BuildEventText(std::string& out, bool all, bool peek) {
    std::string text = "<Event xmlns=\"";
    if (const char* ns = GetEventNamespace()) text += ns;
    text += "\"><InstanceID val=\"" + instance_id_ + "\">";
    int count = 0;
    for (SParam& v : variables_) {
        if (v.flags != kModerated || (!all && !v.changed)) continue;
        text += "<" + v.name + " ";
        // The qualifier is a finished attribute and goes in unescaped, giving for example <Volume
        // Channel="Master" val="36"/>.
        if (!v.qualifier.empty()) text += v.qualifier + " ";
        text += "val=\"" + EscapeXml(v.value) + "\"/>";
        if (!peek) {
            v.changed = false;
            v.told = v.value;
        }
        ++count;
    }
    text += "</InstanceID></Event>";
    // The document travels as the string value of LastChange, so its markup is escaped once more.
    // A value a&b is a&amp;b in its attribute and a&amp;amp;b in the result.
    out = EscapeXml(text);
    return count;
}

// Moves the marks of the moderated variables onto LastChange, which CollectEvented then picks up.
// If nothing is marked, the previous text stays; with all set, a full text is composed regardless,
// as Start does. The caller holds state_lock_ exclusively.
void CRenderService::ComposeLastChange(bool all) {
    if (instance_ != 0 || last_change_index_ < 0 ||
        static_cast<size_t>(last_change_index_) >= variables_.size())
        return;
    if (!all) {
        bool any = false;
        for (const SParam& v : variables_) any = any || (v.flags == kModerated && v.changed);
        if (!any) return;
    }
    std::string text;
    BuildEventText(text, all);
    variables_[last_change_index_].value = std::move(text);
    variables_[last_change_index_].changed = true;
}

// Appends names and values in matching positions. Callers use the count as the length of both
// lists, so the lists must start empty. Unless peek is set, the collected values count as told
// from here on.
int CRenderService::CollectEvented(std::vector<std::string>& names,
                                   std::vector<std::string>& values, bool all, bool peek) {
    int count = 0;
    for (SParam& v : variables_) {
        if ((v.flags & kEvented) == 0 || (!all && !v.changed)) continue;
        names.push_back(v.name);
        values.push_back(v.value);
        if (!peek) {
            v.changed = false;
            v.told = v.value;
        }
        ++count;
    }
    return count;
}

int64_t CRenderService::NowMs() { return g_clock.load()(); }

// Null restores the steady clock. The clock is shared by all services, not kept per instance.
void CRenderService::SetClock(Clock clock) {
    g_clock.store(clock != nullptr ? clock : &util::SteadyMs);
}

// One event pass. Moderated changes wait until kLastChangeModerationMs has gone by since the last
// LastChange; other evented variables go out in every pass, even while those are held.
void CRenderService::SendEvents(int device_handle, const std::string& udn) {
    bool held = false;
    {
        std::vector<std::string> names;
        std::vector<std::string> values;
        std::unique_lock<std::shared_mutex> lock(state_lock_);
        if (last_change_index_ >= 0) {
            bool due = false;
            for (const SParam& v : variables_) due = due || (v.flags == kModerated && v.changed);
            const int64_t now = g_clock.load()();
            if (due && now - last_change_sent_ms_ < kLastChangeModerationMs) {
                // The marks stay: the held changes go out together later.
                held = true;
            } else if (due) {
                ComposeLastChange(false);
                last_change_sent_ms_ = now;
            }
        }
        // Runs after composing and under the same lock, so a fresh LastChange leaves in this pass
        // and no value can change between composing and collecting.
        NotifyChangedLocked(device_handle, udn);
    }
    // Without the lock: a pass asked for may run at once on this thread.
    if (held) {
        if (const auto pass = GetPlayerHooks().post_event_pass) pass();
    }
}

// Sends the marked evented variables in a single notification. The caller holds state_lock_
// exclusively, as collecting clears marks.
void CRenderService::NotifyChangedLocked(int device_handle, const std::string& udn) {
    std::vector<std::string> names;
    std::vector<std::string> values;
    const int count = CollectEvented(names, values, false);
    if (count <= 0 || device_handle == 0) return;
    // The library takes arrays of C strings. These point into names and values, which must not
    // grow or be destroyed before the call returns.
    std::vector<const char*> n;
    std::vector<const char*> v;
    for (int i = 0; i < count; ++i) {
        n.push_back(names[i].c_str());
        v.push_back(values[i].c_str());
    }
    UpnpNotify(device_handle, udn.c_str(), serviceId.c_str(), n.data(), v.data(), count);
}

// Returns the number of variables in the first event, or -1 on failure. The exclusive lock is held
// through the accept, so no change can fall between the values sent and the moment the subscriber
// is registered.
int CRenderService::AcceptSubscription(int device_handle, UpnpSubscriptionRequest* request) {
    if (request == nullptr) return -1;
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::unique_lock<std::shared_mutex> lock(state_lock_);
    // The changes the moderation still holds go to the subscribers before
    // this one now, which were not told them: the new one's first event
    // holds every value, and would hear them twice from a later pass.
    if (last_change_index_ >= 0) {
        bool held = false;
        for (const SParam& v : variables_) held = held || (v.flags == kModerated && v.changed);
        if (held) {
            ComposeLastChange(false);
            // This send ignores the moderation time but restarts it, so the next LastChange of an
            // event pass keeps its distance.
            last_change_sent_ms_ = g_clock.load()();
        }
    }
    const char* udn = UpnpSubscriptionRequest_get_UDN_cstr(request);
    NotifyChangedLocked(device_handle, udn != nullptr ? udn : "");
    // All evented values, with peek: they go to one subscriber only, so what the others were told
    // must not change.
    const int count = CollectEvented(names, values, true, true);
    for (int i = 0; i < count; ++i) {
        // The stored LastChange holds only the latest changes. A new subscriber needs every
        // moderated variable, so its copy is replaced by a full text while the stored one stays.
        if (static_cast<int>(FindVariable(names[i].c_str())) != last_change_index_) continue;
        std::string fresh;
        if (BuildEventText(fresh, true, true) > 0) values[i] = std::move(fresh);
    }
    std::vector<const char*> n;
    std::vector<const char*> v;
    for (int i = 0; i < count; ++i) {
        n.push_back(names[i].c_str());
        v.push_back(values[i].c_str());
    }
    const int code =
        UpnpAcceptSubscription(device_handle, UpnpSubscriptionRequest_get_UDN_cstr(request),
                               UpnpSubscriptionRequest_get_ServiceId_cstr(request), n.data(),
                               v.data(), count, UpnpSubscriptionRequest_get_SID_cstr(request));
    return code == UPNP_E_SUCCESS ? count : -1;
}

}  // namespace ovix::mp::upnp::srv
