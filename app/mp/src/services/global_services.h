// The slots of the player's long-lived services: the area that owns one installs how
// its service is made, and the slots make them in one fixed order and delete
// them in another. Beside them, the objects this layer owns itself (the
// output volumes, the waveform capture) and the hooks through which the
// network layers are started and stopped. The player core drives all of it
// (player/process_services.h); the areas below it only install and look up.
//
// Threads: installing, making and deleting run on the thread of the core's
// start and stop entries, under the player's global lock; lookups run on the
// main thread.
#pragma once

#include <cstdint>

namespace ovix::mp::util {

class CWaveformCapture;

// A long-lived service owned here but made by the area it belongs to: mDNS
// browsing, radio directory, file-system watch, the theme store, audio
// profiles, news feed, backup and restore, recording set-ups, effect chain,
// remote console, background tasks, the mount table. Deleted through its
// destructor.
class IGlobalService {
public:
    virtual ~IGlobalService() = default;
};

// The services' slots, in the order of creation.
enum EGlobalService : uint32_t {
    kServiceMdns,
    kServiceRadioDirectory,
    kServiceFsWatch,
    kServiceThemes,
    kServiceAudioProfiles,
    kServiceNewsFeed,
    kServiceBackupRestore,
    kServiceRecordingSetups,
    kServiceEffectChain,
    kServiceRemoteConsole,
    kServiceTaskProcessor,
    kServiceMountTable,  // made by the mount code, only deleted here
    kGlobalServiceCount
};

// The area that owns a service installs how it is made (main thread, before
// the services are made); null removes it. Each area does so in one
// InstallGlobalServiceFactories of its own (<area>/install.h), which the
// player core calls.
using GlobalServiceFactory = IGlobalService* (*)();
void SetGlobalServiceFactory(EGlobalService slot, GlobalServiceFactory factory);
// The slot's name in traces ("mdns", "task-processor" ...); null past the end.
const char* GlobalServiceName(EGlobalService slot);
// The service in a slot, or null; SetGlobalService stores one made elsewhere
// (the mount table), which this module then owns.
IGlobalService* GetGlobalService(EGlobalService slot);
void SetGlobalService(EGlobalService slot, IGlobalService* service);
// The factory of a service made without arguments, and the service in a slot
// as its own type: what each area's installer and getters need.
template <class T>
IGlobalService* MakeGlobalService() {
    return new T;
}
template <class T>
T* GlobalServiceAs(EGlobalService slot) {
    return static_cast<T*>(GetGlobalService(slot));
}

// The volume table: one volume per output kind 0 to 5, each 0.5 at creation.
struct SOutputVolumes {
    float volume[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
};

// Makes, in their order, the services that do not exist yet and have a
// factory, and the objects owned here.
void MakeGlobalServices();
// Deletes what exists, in the reverse order of its own.
void DeleteGlobalServices();

// Told of every service object right after it is made and right before it
// is deleted, with the slot's name or "output-volumes", "waveform-capture";
// start-up traces and tests follow the order with it. Main thread; null
// removes it.
using GlobalServiceObserver = void (*)(const char* name, bool created);
void SetGlobalServiceObserver(GlobalServiceObserver observer);

SOutputVolumes* GetOutputVolumes();
CWaveformCapture* GetWaveformCapture();

// The hooks of the network layers (web files, SFTP, SMB with the networking
// core, the UPnP control point), installed by their own areas: each area's
// installer reads the current set, fills in its own hooks and stores the set
// again (main thread, before the network services start). A null hook is
// skipped.
struct SNetServiceHooks {
    void (*set_web_files_running)(bool running) = nullptr;
    void (*start_sftp)() = nullptr;
    void (*stop_sftp)() = nullptr;
    void (*set_smb_context)(bool running) = nullptr;
    void (*create_upnp)() = nullptr;
    void (*delete_upnp)() = nullptr;
};
void SetNetServiceHooks(const SNetServiceHooks& hooks);
SNetServiceHooks GetNetServiceHooks();
// Runs the start hooks: web files, SFTP, SMB, UPnP.
void RunNetServiceStarts();
// Runs the UPnP control point's delete hook.
void RunUpnpStop();
// Runs the stop hooks: SMB, web files (unless bit 0 of `keep`), SFTP.
void RunNetServiceStops(uint32_t keep);

// While one lives, the calling thread's work starts no network service (the
// UPnP control point): a count of a list's entries reads what the running
// services reach, and a list only a service not running could read cannot
// be read now. Scopes nest.
class CNoNetServiceStart {
public:
    CNoNetServiceStart();
    ~CNoNetServiceStart();
    CNoNetServiceStart(const CNoNetServiceStart&) = delete;
    CNoNetServiceStart& operator=(const CNoNetServiceStart&) = delete;

private:
    bool outer_;
};
// False inside a CNoNetServiceStart scope of the calling thread.
bool NetServiceStartsAllowed();

}  // namespace ovix::mp::util
