/*
 * Keeps process-wide pointers to long-lived services in a slot table, next to two objects it
 * creates itself, and deletes whatever they hold. Installed factories fill the slots when
 * MakeGlobalServices runs, and DeleteGlobalServices empties them in a separate hand-written order,
 * the observer hearing of each step. The network hooks are a plain set of function pointers that
 * the Run functions call in a fixed sequence. Nothing here locks, so callers must serialise
 * changes themselves; the one per-thread state is the flag behind CNoNetServiceStart.
 */
#include "services/global_services.h"

#include "services/waveform_capture.h"

namespace ovix::mp::util {

namespace {

SOutputVolumes* g_volumes = nullptr;
CWaveformCapture* g_waveform = nullptr;
GlobalServiceObserver g_observer = nullptr;
IGlobalService* g_services[kGlobalServiceCount] = {};
GlobalServiceFactory g_factories[kGlobalServiceCount] = {};
SNetServiceHooks g_net_hooks;

// Indexed by the EGlobalService value, so the entries must keep the enum's order: kServiceThemes
// is 3 and reads "themes".
constexpr const char* kServiceNames[kGlobalServiceCount] = {
    "mdns",           "radio-directory", "fs-watch",       "themes",
    "audio-profiles", "news-feed",       "backup-restore", "recording-setups",
    "effect-chain",   "remote-console",  "task-processor", "mount-table",
};

void Observe(const char* name, bool created) {
    if (g_observer != nullptr) g_observer(name, created);
}

// Makes the object of a slot when it has none and a factory is installed.
void Make(EGlobalService slot) {
    if (g_services[slot] == nullptr && g_factories[slot] != nullptr) {
        g_services[slot] = g_factories[slot]();
        // A factory may answer null: the slot then stays empty, the observer hears nothing, and
        // the next MakeGlobalServices tries again.
        if (g_services[slot] != nullptr) Observe(kServiceNames[slot], true);
    }
}

void Drop(EGlobalService slot) {
    if (g_services[slot] == nullptr) return;
    // Reported before the delete, while the object can still be looked up. Clearing the slot
    // afterwards turns a second Drop into a no-op.
    Observe(kServiceNames[slot], false);
    delete g_services[slot];
    g_services[slot] = nullptr;
}

template <class T>
void MakeOwned(T*& object, const char* name) {
    if (object != nullptr) return;
    object = new T;
    Observe(name, true);
}

template <class T>
void DropOwned(T*& object, const char* name) {
    if (object == nullptr) return;
    Observe(name, false);
    // T must be complete here for its destructor to run, which is why the waveform capture's
    // header is included although the services header only declares the class.
    delete object;
    object = nullptr;
}

}  // namespace

const char* GlobalServiceName(EGlobalService slot) {
    return slot < kGlobalServiceCount ? kServiceNames[slot] : nullptr;
}

void SetGlobalServiceObserver(GlobalServiceObserver observer) { g_observer = observer; }

void SetGlobalServiceFactory(EGlobalService slot, GlobalServiceFactory factory) {
    // Affects the next Make only; a service already in the slot stays as it is.
    if (slot < kGlobalServiceCount) g_factories[slot] = factory;
}

IGlobalService* GetGlobalService(EGlobalService slot) {
    return slot < kGlobalServiceCount ? g_services[slot] : nullptr;
}

void SetGlobalService(EGlobalService slot, IGlobalService* service) {
    if (slot >= kGlobalServiceCount) return;
    // Storing the pointer the slot already holds must not delete it, or the slot would keep a
    // dangling one. Null deletes the old service and empties the slot.
    if (g_services[slot] != service) delete g_services[slot];
    g_services[slot] = service;
}

void MakeGlobalServices() {
    // The order is fixed: later services may look earlier ones up while they
    // are made, and destruction runs in its own order below.
    Make(kServiceMdns);
    MakeOwned(g_volumes, "output-volumes");
    Make(kServiceRadioDirectory);
    Make(kServiceFsWatch);
    for (EGlobalService slot :
         {kServiceThemes, kServiceAudioProfiles, kServiceNewsFeed, kServiceBackupRestore,
          kServiceRecordingSetups, kServiceEffectChain}) {
        Make(slot);
    }
    MakeOwned(g_waveform, "waveform-capture");
    Make(kServiceRemoteConsole);
    Make(kServiceTaskProcessor);
}

// Not a plain mirror of the creation order, so a new service needs a place in both functions.
// Empty slots are passed over, and factories, hooks and observer stay installed, so
// MakeGlobalServices can fill the slots again.
void DeleteGlobalServices() {
    Drop(kServiceTaskProcessor);
    Drop(kServiceRemoteConsole);
    DropOwned(g_waveform, "waveform-capture");
    Drop(kServiceEffectChain);
    Drop(kServiceThemes);
    for (EGlobalService slot : {kServiceFsWatch, kServiceRadioDirectory, kServiceAudioProfiles,
                                kServiceNewsFeed, kServiceBackupRestore, kServiceRecordingSetups}) {
        Drop(slot);
    }
    DropOwned(g_volumes, "output-volumes");
    Drop(kServiceMountTable);
    Drop(kServiceMdns);
}

SOutputVolumes* GetOutputVolumes() { return g_volumes; }
CWaveformCapture* GetWaveformCapture() { return g_waveform; }

void SetNetServiceHooks(const SNetServiceHooks& hooks) { g_net_hooks = hooks; }
SNetServiceHooks GetNetServiceHooks() { return g_net_hooks; }

void RunNetServiceStarts() {
    if (g_net_hooks.set_web_files_running != nullptr) g_net_hooks.set_web_files_running(true);
    if (g_net_hooks.start_sftp != nullptr) g_net_hooks.start_sftp();
    if (g_net_hooks.set_smb_context != nullptr) g_net_hooks.set_smb_context(true);
    if (g_net_hooks.create_upnp != nullptr) g_net_hooks.create_upnp();
}

void RunUpnpStop() {
    if (g_net_hooks.delete_upnp != nullptr) g_net_hooks.delete_upnp();
}

void RunNetServiceStops(uint32_t keep) {
    if (g_net_hooks.set_smb_context != nullptr) g_net_hooks.set_smb_context(false);
    // With `keep` 1 or 3 the web files go on running; with 0 or 2 they stop. UPnP is left to
    // RunUpnpStop.
    if ((keep & 1u) == 0 && g_net_hooks.set_web_files_running != nullptr) {
        g_net_hooks.set_web_files_running(false);
    }
    if (g_net_hooks.stop_sftp != nullptr) g_net_hooks.stop_sftp();
}

namespace {
thread_local bool t_no_net_service_start = false;
}  // namespace

// Saves the flag before setting it, so an inner scope that ends restores true and only the
// outermost one restores false.
CNoNetServiceStart::CNoNetServiceStart() : outer_(t_no_net_service_start) {
    t_no_net_service_start = true;
}

CNoNetServiceStart::~CNoNetServiceStart() { t_no_net_service_start = outer_; }

bool NetServiceStartsAllowed() { return !t_no_net_service_start; }

}  // namespace ovix::mp::util
