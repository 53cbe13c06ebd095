// The own media server's ContentDirectory: Browse hands the walk of the
// library to the player's main thread and waits for its own answer; the
// update id rises by one at each library change notice and is evented once
// by the delayed event pass.
//
// Threads: the actions run on libupnp's workers one at a time; the walk on
// the main thread. Each Browse has its own completion signal, so a late
// walk of a request that gave up never completes a later one.
#include "upnp/srv/content_directory.h"

#include <upnp.h>
#include <upnptools.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "upnp/srv/content_tree.h"
#include "upnp/srv/services.h"

namespace ovix::mp::upnp::srv {
namespace {

TLockedHooks<SContentHooks> g_content_hooks;

SContentHooks ContentHooks() { return g_content_hooks.Get(); }

// The format must hold exactly one string placeholder, filled by text. Without a logger nothing
// happens.
void LogContent(const char* format, const char* text) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_warning, "UPNP", format, text);
}

// Variable indexes, in the order of the service description.
enum : uint32_t {
    // Each value is a position in variables_, so this order must match the AddVariable calls in
    // Init.
    kBrowseFlag = 0,
    kCount,
    kFilter,
    kIndex,
    kObjectId,
    kResult,
    kSortCriteria,
    kUpdateId,
    kContainerUpdateIds,
    kSearchCapabilities,
    kSortCapabilities,
    kSystemUpdateId,
};

enum : size_t {
    // Action numbers, in the order of the AddAction calls in Init; the three getters pass theirs
    // to AddOutArguments.
    kBrowse = 0,
    kGetSearchCapabilities,
    kGetSortCapabilities,
    kGetSystemUpdateId,
};

const char* const kBrowseFlags[] = {"BrowseMetadata", "BrowseDirectChildren"};
const SAllowedValues kBrowseFlagList{kBrowseFlags, std::size(kBrowseFlags)};

// RequestedCount, NumberReturned and TotalMatches all name kCount, so one stored value cannot
// serve the last two at once.
const SArgument kArgsBrowse[] = {
    {"ObjectID", kIn, kObjectId},    {"BrowseFlag", kIn, kBrowseFlag},
    {"Filter", kIn, kFilter},        {"StartingIndex", kIn, kIndex},
    {"RequestedCount", kIn, kCount}, {"SortCriteria", kIn, kSortCriteria},
    {"Result", kOut, kResult},       {"NumberReturned", kOut, kCount},
    {"TotalMatches", kOut, kCount},  {"UpdateID", kOut, kUpdateId}};
const SArgument kArgsSearchCaps[] = {{"SearchCaps", kOut, kSearchCapabilities}};
const SArgument kArgsSortCaps[] = {{"SortCaps", kOut, kSortCapabilities}};
const SArgument kArgsSystemUpdateId[] = {{"Id", kOut, kSystemUpdateId}};

const SArgumentList kBrowseList{kArgsBrowse, std::size(kArgsBrowse)};
const SArgumentList kSearchCapsList{kArgsSearchCaps, std::size(kArgsSearchCaps)};
const SArgumentList kSortCapsList{kArgsSortCaps, std::size(kArgsSortCaps)};
const SArgumentList kSystemUpdateIdList{kArgsSystemUpdateId, std::size(kArgsSystemUpdateId)};

// One Browse: the answer being filled and its own completion signal. The
// request and the main-thread call each hold a reference; either may drop
// the last.
struct SBrowseJob {
    SBrowseJob(std::string object_id, uint32_t start, uint32_t count, bool metadata,
               std::string server)
        : tree(std::move(object_id), start, count, metadata, std::move(server)) {}
    // Written by the main thread without the mutex. Browse reads it only after seeing done under
    // the mutex, when the walk no longer changes it.
    CContentTree tree;
    std::string printed;
    std::mutex mutex;
    std::condition_variable done_signal;
    // Guarded by mutex together with printed, which is filled before this turns true.
    bool done = false;
};

// Takes over the heap-held shared_ptr that Browse passes as user, so the job outlives a Browse
// that has timed out. The walk and the printing run without the mutex, which is held just to
// publish the text.
void FillOnMainThread(void* user, void*) {
    std::unique_ptr<std::shared_ptr<SBrowseJob>> held(
        static_cast<std::shared_ptr<SBrowseJob>*>(user));
    if (held == nullptr || *held == nullptr) return;
    SBrowseJob& job = **held;
    CContentTree& tree = job.tree;
    // Metadata of object 0 is answered here without the hook. The children of 0, and any other id,
    // go to the fill hook; with no hook the tree is printed as it was constructed.
    if (tree.metadata() && tree.object_id() == "0") {
        tree.AddRoot();
    } else if (const auto fill = ContentHooks().fill) {
        fill(tree);
    }
    std::string printed = tree.Print();
    // Setting done under the mutex means a waiting Browse cannot miss the signal between its test
    // and its sleep.
    std::lock_guard<std::mutex> lock(job.mutex);
    job.printed = std::move(printed);
    job.done = true;
    job.done_signal.notify_all();
}

// The in-argument's text; empty when it is missing.
std::string Argument(UpnpActionRequest* request, const char* name) {
    std::string text;
    FirstElementText(UpnpActionRequest_get_ActionRequest(request), name, text);
    return text;
}

// Logs which argument was bad and puts the SOAP error on the request. The caller must still return
// false itself.
void FailArguments(UpnpActionRequest* request, const char* name) {
    LogContent("own media server: Browse with an unreadable %s", name);
    UpnpActionRequest_set_ErrCode(request, UPNP_SOAP_E_INVALID_ARGS);
    UpnpActionRequest_strcpy_ErrStr(request, "Invalid Args");
}

// Built anew for each Browse, so the tree gets the address and port libupnp reports at that
// moment.
std::string ServerBase() {
    const char* address = UpnpGetServerIpAddress();
    return std::string("http://") + (address != nullptr ? address : "") + ":" +
           std::to_string(UpnpGetServerPort());
}

// Reads the arguments, has the main thread walk the library, then stores the page in the state
// variables and builds the response from it. True means a response with all four out-arguments was
// set on the request; on false none was set.
bool Browse(CRenderService& base, UpnpActionRequest* request) {
    auto& service = static_cast<CContentDirectoryService&>(base);
    const std::string object_id = Argument(request, "ObjectID");
    // Anything but this exact text, an empty flag included, is treated as a request for the
    // children.
    const bool metadata = Argument(request, "BrowseFlag") == "BrowseMetadata";
    uint32_t start = 0;
    uint32_t count = 0;
    // A missing number reads as empty text, which ParseBrowseNumber accepts as 0; only malformed
    // or oversized text fails here.
    if (!ParseBrowseNumber(Argument(request, "StartingIndex"), start)) {
        FailArguments(request, "StartingIndex");
        return false;
    }
    if (!ParseBrowseNumber(Argument(request, "RequestedCount"), count)) {
        FailArguments(request, "RequestedCount");
        return false;
    }
    const SPlayerHooks& hooks = GetPlayerHooks();
    if (hooks.post_call == nullptr) {
        LogContent("own media server: %s", "no main thread to browse on");
        return false;
    }
    auto job = std::make_shared<SBrowseJob>(object_id, start, count, metadata, ServerBase());
    // The new shared_ptr is the main thread's own reference and is deleted by FillOnMainThread;
    // job stays as this request's reference.
    hooks.post_call(&FillOnMainThread, new std::shared_ptr<SBrowseJob>(job), nullptr);
    // The host's wake came before the walk was queued: an idle main loop
    // would find it only at its next frame.
    if (hooks.boost_frame_rate != nullptr) hooks.boost_frame_rate();
    std::string printed;
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        // The predicate is tested before sleeping, so a walk that has already ended is noticed,
        // and a spurious wake just waits on. After a timeout the late walk fills a job that nobody
        // reads.
        if (!job->done_signal.wait_for(lock,
                                       std::chrono::milliseconds(CRenderService::kMainThreadWaitMs),
                                       [&job] { return job->done; })) {
            LogContent("own media server: %s", "Browse not answered in time");
            return false;
        }
        printed = std::move(job->printed);
    }
    const CContentTree& tree = job->tree;
    // Held until the response is complete, while the state lock taken inside it covers just the
    // variable updates.
    std::lock_guard<std::mutex> answer(service.answer_lock());
    std::string number_returned;
    std::string update_id;
    {
        std::unique_lock<std::shared_mutex> lock(service.state_lock());
        service.RefreshLocked(kResult, printed, true);
        service.RefreshLocked(kCount, std::to_string(tree.added()), true);
        // The system id is read and stored as the UpdateID under one lock, so the variable and the
        // answer carry the same number.
        const std::string system = service.variables()[kSystemUpdateId].value;
        service.RefreshLocked(kUpdateId, system, true);
        number_returned = service.variables()[kCount].value;
        update_id = system;
    }
    // TotalMatches is the container's size, not the page's: written here,
    // since the variable it shares with NumberReturned holds the page's.
    const std::string total = std::to_string(tree.total_matches());
    const char* name = UpnpActionRequest_get_ActionName_cstr(request);
    const char* type = service.serviceType.c_str();
    IXML_Document* result = nullptr;
    // Follows the order of the out-arguments in kArgsBrowse.
    const std::pair<const char*, const std::string*> outs[] = {{"Result", &printed},
                                                               {"NumberReturned", &number_returned},
                                                               {"TotalMatches", &total},
                                                               {"UpdateID", &update_id}};
    int added = 0;
    for (const auto& [argument, value] : outs) {
        // Starting from null, the first call creates the response document and the later ones add
        // to it.
        const int code = UpnpAddToActionResponse(&result, name, type, argument, value->c_str());
        if (code != UPNP_E_SUCCESS) {
            DropActionResult(request, result, code);
            return false;
        }
        ++added;
    }
    // Reached only once every argument is in, so a partly built answer is never set on the
    // request.
    UpnpActionRequest_set_ActionResult(request, result);
    return added > 0;
}

// Needs no walk on the main thread, unlike Browse; an answer with no arguments added counts as a
// failure.
bool GetSearchCapabilities(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, kGetSearchCapabilities) > 0;
}

bool GetSortCapabilities(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, kGetSortCapabilities) > 0;
}

bool GetSystemUpdateId(CRenderService& s, UpnpActionRequest* r) {
    return s.AddOutArguments(r, kGetSystemUpdateId) > 0;
}

}  // namespace

void SetContentHooks(const SContentHooks& hooks) { g_content_hooks.Set(hooks); }

// Reads a whole number of at most 32 bits. Empty text gives 0 and true; on failure out is left at
// 0. For example 25 gives 25, while 4294967296 is one past the largest value and fails.
bool ParseBrowseNumber(const std::string& text, uint32_t& out) {
    out = 0;
    if (text.empty()) return true;
    int base = 10;
    const char* digits = NumberDigits(text, base);
    // strtoull takes signs and blanks; a number here has neither.
    const bool digits_only =
        *digits != '\0' && std::strspn(digits, "0123456789abcdefABCDEF") == std::strlen(digits);
    // The test above lets hex letters through for any base, so base 10 is checked again: 1f is
    // refused there.
    if (!digits_only || (base == 10 && std::strspn(digits, "0123456789") != std::strlen(digits)))
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise refuse
    // a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, base);
    if (end == digits || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool CContentDirectoryService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("ContentDirectory");
    // Emptied first, so that a repeated Init does not append behind old entries and shift the
    // indexes.
    variables_.clear();
    actions_.clear();
    // These calls follow the index enum: SystemUpdateID is the twelfth added, so kSystemUpdateId
    // must be 11. A new variable has to go into both places at the same position.
    AddVariable("A_ARG_TYPE_BrowseFlag", 0, kTypeString, &kBrowseFlagList);
    AddVariable("A_ARG_TYPE_Count", 0, kTypeUi4);
    AddVariable("A_ARG_TYPE_Filter", 0, kTypeString);
    AddVariable("A_ARG_TYPE_Index", 0, kTypeUi4);
    AddVariable("A_ARG_TYPE_ObjectID", 0, kTypeString);
    AddVariable("A_ARG_TYPE_Result", 0, kTypeString);
    AddVariable("A_ARG_TYPE_SortCriteria", 0, kTypeString);
    AddVariable("A_ARG_TYPE_UpdateID", 0, kTypeUi4);
    AddVariable("ContainerUpdateIDs", 0, kTypeString);
    AddVariable("SearchCapabilities", kEvented, kTypeString);
    AddVariable("SortCapabilities", kEvented, kTypeString);
    AddVariable("SystemUpdateID", kEvented, kTypeUi4);
    // Initial values, not defaults of the description.
    variables_[kUpdateId].value = "0";
    variables_[kSystemUpdateId].value = "0";
    // Added in the order of the action enum, with Browse first as 0.
    AddAction("Browse", &Browse, &kBrowseList);
    AddAction("GetSearchCapabilities", &GetSearchCapabilities, &kSearchCapsList);
    AddAction("GetSortCapabilities", &GetSortCapabilities, &kSortCapsList);
    AddAction("GetSystemUpdateID", &GetSystemUpdateId, &kSystemUpdateIdList);
    return true;
}

// Raises the id under the state lock, then asks for an event pass instead of sending an event from
// here.
void CContentDirectoryService::BumpSystemUpdateID() {
    {
        std::unique_lock<std::shared_mutex> lock(state_lock_);
        uint32_t value = 0;
        // Text that does not parse counts as 0, so the next id is 1. From 4294967295 the next id
        // is 0.
        if (!ParseBrowseNumber(variables_[kSystemUpdateId].value, value)) value = 0;
        // The id wraps past 32 bits, as the ui4 it is.
        const std::string raised = std::to_string(static_cast<uint32_t>(value + 1u));
        RefreshLocked(kSystemUpdateId, raised);
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "UPNP", "own media server: update id %s",
                       raised.c_str());
    }
    // Called after the state lock is released, so a pass that runs at once can take that lock
    // itself.
    if (const auto pass = GetPlayerHooks().post_event_pass) pass();
}

}  // namespace ovix::mp::upnp::srv
