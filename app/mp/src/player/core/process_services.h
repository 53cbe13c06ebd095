// The player's process-wide start and stop: the global services made and
// deleted around the logger, the trace output and the exit hooks, the areas'
// installers called in one place, the network services started and stopped,
// the platform feature flags, the shutting-down flag and the build stamp.
//
// Threads: creation and destruction run on the thread of the core's start and
// stop entries, under the player's global lock. The feature flags and the
// shutting-down flag change on the main thread and may be read anywhere.
#pragma once

#include <cstdint>

#include "services/app_log.h"
#include "services/global_services.h"

namespace ovix::mp {
class CUrlTransferStop;
}

namespace ovix::mp::util {

// Calls every area's installer: the service factories of each area and
// the hooks of the network layers (main thread, before CreateGlobalServices).
void InstallGlobalServiceFactories();

// Creates the logger and the services that do not exist yet, in their order;
// sets the trace output and the exit hooks. True.
bool CreateGlobalServices();
// Deletes what exists in reverse order, restores the trace output, removes
// the thread clean-up hook and stops (not deletes) the logger.
void DestroyGlobalServices();

// Platform feature flags 0 to 30 (the table of defaults is in the source).
inline constexpr uint32_t kPlatformFeatureCount = 31;
void InitPlatformFeatures(uint16_t low, uint16_t high);
// Ignored unless the index is 0 to 30 and the value 0 or 1.
void SetPlatformFeature(uint32_t index, uint32_t value);
uint8_t GetPlatformFeature(uint32_t index);
uint16_t GetStartFlags();
// The platform default of the "Sfx32BitOutput" setting (0 after start).
uint8_t GetOutputDefaultFlag();

// The mark also requests every CShutdownStop that lives.
void MarkShuttingDown();
// The start clears the mark a stop set.
void ClearShuttingDown();
void MarkShuttingDownAndSave();
bool IsShuttingDown();

// Lists a download's stop while it lives, so that the shutting-down mark
// ends the download at once (one listed after the mark is stopped when
// listed): the stop then joins the threads such downloads run on without
// waiting for a slow server. The stop outlives the entry. Any thread.
class CShutdownStop {
public:
    explicit CShutdownStop(CUrlTransferStop& stop);
    ~CShutdownStop();
    CShutdownStop(const CShutdownStop&) = delete;
    CShutdownStop& operator=(const CShutdownStop&) = delete;

private:
    CUrlTransferStop& stop_;
};

// Seeds OpenSSL, then runs the network layers' start hooks.
void StartNetServices();
void StopUpnp();
// Bit 0 of `keep`: leave the web-file layer running.
void StopNetServices(uint32_t keep);
// Feeds OpenSSL's pool from clock jitter while it reports itself not seeded.
void SeedOpenSslRandom();

// detail | code << 16.
int32_t MakeStartResult(int32_t code, int32_t detail);
uint64_t GetBuildStamp();

}  // namespace ovix::mp::util
