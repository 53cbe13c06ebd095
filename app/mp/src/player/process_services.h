// The player's process-wide singletons and flags: the application logger and
// the log sinks handed to the engine, the graphics module and the networking
// core, the ids of the unknown track texts, the long-lived services, the
// platform feature flags, the shutting-down flag and the build stamp.
//
// Threads: creation and destruction run on the thread of the core's start and
// stop entries, under the player's global lock. The feature flags and the
// shutting-down flag change on the main thread and may be read anywhere; the
// log sinks may be called from any thread.
#pragma once

#include <cstdint>

#include "util/track_text.h"

namespace oxalcp {
class CLog;
}

namespace ovix::mp {
class CUITheme;
}

namespace ovix::mp::util {

class CWaveformCapture;

// A long-lived service owned here but made by its own subsystem: mDNS
// browsing, radio directory, file-system watch, audio profiles, news feed,
// backup and restore, recording set-ups, effect chain, remote console,
// background tasks, the mount table. Deleted through its destructor.
class IGlobalService {
public:
    virtual ~IGlobalService() = default;
};

// The services' slots, in the order of creation.
enum EGlobalService : uint32_t {
    kServiceMdns,
    kServiceRadioDirectory,
    kServiceFsWatch,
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

// The subsystem of a service installs how it is made (main thread, before
// CreateGlobalServices); null removes it. Each subsystem does so in one
// InstallGlobalServiceFactories of its own, which the player core calls.
using GlobalServiceFactory = IGlobalService* (*)();
void SetGlobalServiceFactory(EGlobalService slot, GlobalServiceFactory factory);
// The slot's name in traces ("mdns", "task-processor" ...); null past the end.
const char* GlobalServiceName(EGlobalService slot);
// The service in a slot, or null; SetGlobalService stores one made elsewhere
// (the mount table), which this module then owns.
IGlobalService* GetGlobalService(EGlobalService slot);
void SetGlobalService(EGlobalService slot, IGlobalService* service);
// The factory of a service made without arguments, and the service in a slot
// as its own type: what each subsystem's installer and getters need.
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

// Creates the logger and the services that do not exist yet, in their order;
// sets the trace output, the unknown-text ids and the exit hooks. True.
bool CreateGlobalServices();
// Deletes what exists in reverse order, restores the trace output, removes
// the thread clean-up hook and stops (not deletes) the logger.
void DestroyGlobalServices();

// Told of every service object right after it is made and right before it
// is deleted, with the slot's name or "output-volumes", "themes",
// "waveform-capture"; start-up traces and tests follow the order with it.
// Main thread; null removes it.
using GlobalServiceObserver = void (*)(const char* name, bool created);
void SetGlobalServiceObserver(GlobalServiceObserver observer);

oxalcp::CLog* GetLogger();
// The theme store, or null outside the services' life.
ovix::mp::CUITheme* GetThemeStore();
const STrackIds& GetUnknownTextIds();
SOutputVolumes* GetOutputVolumes();
CWaveformCapture* GetWaveformCapture();

// Platform feature flags 0 to 30 (the table of defaults is in the source).
inline constexpr uint32_t kPlatformFeatureCount = 31;
void InitPlatformFeatures(uint16_t low, uint16_t high);
// Ignored unless the index is 0 to 30 and the value 0 or 1.
void SetPlatformFeature(uint32_t index, uint32_t value);
uint8_t GetPlatformFeature(uint32_t index);
uint16_t GetStartFlags();
// The platform default of the "Sfx32BitOutput" setting (0 after start).
uint8_t GetOutputDefaultFlag();

void MarkShuttingDown();
void MarkShuttingDownAndSave();
bool IsShuttingDown();

// The hooks of the network layers (web files, SFTP, SMB with the networking
// core, the UPnP control point), installed by their subsystems: each area's
// installer reads the current set, fills in its own hooks and stores the set
// again (main thread, before StartNetServices). A null hook is skipped.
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
void StartNetServices();
void StopUpnp();
// Bit 0 of `keep`: leave the web-file layer running.
void StopNetServices(uint32_t keep);
// Feeds OpenSSL's pool from clock jitter while it reports itself not seeded.
void SeedOpenSslRandom();

// detail | code << 16.
int32_t MakeStartResult(int32_t code, int32_t detail);
uint64_t GetBuildStamp();

// Log sinks handed to the other modules.
void DiscardTrace(const char* text);
void PrintTrace(int level, const char* tag, const char* text);
void LogSfxText(uint32_t level, const char* text);
void LogGfxText(uint32_t level, const char* text);
void LogNetText(uint32_t level, const char* text);
void LogSfxError(int32_t id, const char* what);
void LogGfxError(int32_t id, const char* what);
void LogNetError(int32_t id, const char* what);

}  // namespace ovix::mp::util
