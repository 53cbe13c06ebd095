/*
 * Keeps process-wide flags and runs the steps that bring the services under the player up and
 * down. CreateGlobalServices starts logging and registers a thread clean-up hook before it makes
 * the services; DestroyGlobalServices deletes the services first and stops the logger last.
 * Shutdown is an atomic flag plus a list of download stops: MarkShuttingDown raises the flag, then
 * requests the listed stops, and a CShutdownStop made later reads the flag itself. The rest covers
 * feature switches, seeding of OpenSSL's random generator and a stamp that identifies the build.
 */
#include "player/core/process_services.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "db/install.h"
#include "fs/install.h"
#include "fs/url_file.h"
#include "online/install.h"
#include "oxalib/debug.h"
#include "oxalib/thread.h"
#include "player/core/net_outputs.h"
#include "player/core/small_tasks.h"
#include "player/core/tasks_part.h"
#include "player/ports/screen_calls.h"
#include "playlists/install.h"
#include "services/net_quit.h"
#include "services/worker_thread.h"
#include "settings/install.h"
#include "shares/install.h"
#include "shares/smb_client.h"
#include "uikit/install.h"
#include "upnp/install.h"
#include "util/ids.h"
#include "util/player_context.h"
#include "util/time/time_text.h"

namespace ovix::mp::util {

namespace {

std::atomic<uint8_t> g_features[kPlatformFeatureCount] = {};
std::atomic<uint8_t> g_output_default{0};
std::atomic<uint16_t> g_start_low{0};
std::atomic<uint16_t> g_start_high{0};
std::atomic<bool> g_shutting_down{false};
// The downloads' stops the mark requests; guarded by g_shutdown_stops_mutex.
std::mutex g_shutdown_stops_mutex;
// The pointers are borrowed: a CShutdownStop lists its stop when made and takes it out when
// destroyed, so the stop must outlive that object.
std::vector<CUrlTransferStop*> g_shutdown_stops;

// The thread clean-up hook's key and its user data (which tells it apart from
// other entries of the same key).
constexpr uint64_t kCleanupKey = 0;
// Its address is the tag; the value is not used.
char g_cleanup_tag;
// A plain bool without a lock, so CreateGlobalServices and DestroyGlobalServices must not run at
// the same time.
bool g_cleanup_registered = false;

constexpr uint8_t kFeatureDefaults[kPlatformFeatureCount] = {
    1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0,
};

void CleanupThreadAtExit(void* argument, void* user_data) {
    EngineThreadCleanup(argument, user_data);
}

void DiscardSink(int, const char*, const char*, std::size_t, void*) {}

void PrintSink(int level, const char* category, const char* text, std::size_t, void*) {
    PrintTrace(level, category != nullptr ? category : "", text);
}

}  // namespace

void InstallGlobalServiceFactories() {
    upnp::InstallGlobalServiceFactories();
    online::InstallGlobalServiceFactories();
    fs::InstallGlobalServiceFactories();
    uikit::InstallGlobalServiceFactories();
    settings::InstallGlobalServiceFactories();
    db::InstallGlobalServiceFactories();
    ui::InstallScreenServiceFactories();
    fs::InstallNetServiceHooks();
    fs::InstallMediaSources();
    playlists::InstallPlaylistReader();
    shares::InstallNetServiceHooks();
    // Passed as a function pointer: the sweep is not posted here but when the SMB layer calls the
    // hook.
    smb::SetLayerMadeHook(&small_tasks::PostSmbSweep);
    upnp::InstallNetServiceHooks();
    InstallServerEventHandlers();
    InstallNetOutputHost();
    InstallStreamTitleHooks();
}

bool CreateGlobalServices() {
    CreateLogger();
    oxa::trace::set_sink(&DiscardSink);
    if (!g_cleanup_registered) {
        // Without a callback list the flag stays false, so a later call tries again and
        // DestroyGlobalServices has nothing to remove.
        if (oxa::os::callback_list* list = oxa::threads::global_exit_callbacks()) {
            list->add(kCleanupKey, &CleanupThreadAtExit, &g_cleanup_tag);
            g_cleanup_registered = true;
        }
    }

    MakeGlobalServices();
    return true;
}

void DestroyGlobalServices() {
    DeleteGlobalServices();

    oxa::trace::set_sink(&PrintSink);
    if (g_cleanup_registered) {
        if (oxa::os::callback_list* list = oxa::threads::global_exit_callbacks()) {
            void* user = nullptr;
            // Entries of the same key registered by others go back in.
            while (list->remove(kCleanupKey, &user) && user != &g_cleanup_tag) {
                list->add(kCleanupKey, &CleanupThreadAtExit, user);
            }
        }
        g_cleanup_registered = false;
    }
    StopLogger();
}

void InitPlatformFeatures(uint16_t low, uint16_t high) {
    g_start_low.store(low);
    g_start_high.store(high);
    for (uint32_t i = 0; i < kPlatformFeatureCount; ++i) g_features[i].store(kFeatureDefaults[i]);
    g_output_default.store(0);
    // Writing to a connection that the other side has closed would otherwise end the process with
    // SIGPIPE; ignored, the write fails with EPIPE and the caller can handle it.
    std::signal(SIGPIPE, SIG_IGN);
}

void SetPlatformFeature(uint32_t index, uint32_t value) {
    // An index out of range or a value other than 0 and 1 is dropped without a report, and the
    // feature keeps its setting.
    if (index < kPlatformFeatureCount && value <= 1) {
        g_features[index].store(static_cast<uint8_t>(value));
    }
}

uint8_t GetPlatformFeature(uint32_t index) {
    return index < kPlatformFeatureCount ? g_features[index].load() : 0;
}

uint16_t GetStartFlags() { return g_start_low.load(); }
uint8_t GetOutputDefaultFlag() { return g_output_default.load(); }

void MarkShuttingDown() {
    g_shutting_down.store(true);
    // Before the stop joins the threads that may wait on a server.
    QuitNetworkWaits();
    {
        std::lock_guard<std::mutex> lock(g_shutdown_stops_mutex);
        for (CUrlTransferStop* stop : g_shutdown_stops) stop->Request();
    }
    // There may be no player yet, or none any more; the flag and the stops above work without one.
    IPlayerContext& player = Player();
    if (player.HasPlayer()) player.SetClosing();
}

// The mark is stored before the mark's pass takes the lock: an entry listed
// after that pass sees it.
CShutdownStop::CShutdownStop(CUrlTransferStop& stop) : stop_(stop) {
    std::lock_guard<std::mutex> lock(g_shutdown_stops_mutex);
    g_shutdown_stops.push_back(&stop_);
    if (g_shutting_down.load()) stop_.Request();
}

// The constructor listed the stop, so the search finds it. Taking the mutex also means that a pass
// of MarkShuttingDown is either finished with this stop or will not see it.
CShutdownStop::~CShutdownStop() {
    std::lock_guard<std::mutex> lock(g_shutdown_stops_mutex);
    g_shutdown_stops.erase(std::find(g_shutdown_stops.begin(), g_shutdown_stops.end(), &stop_));
}

// Lowers the process flag and the network quit alone. Stops that were already requested stay so,
// and IsShuttingDown still answers true while a player reports that it is closing.
void ClearShuttingDown() {
    g_shutting_down.store(false);
    ClearNetworkQuit();
}

void MarkShuttingDownAndSave() {
    MarkShuttingDown();
    IPlayerContext& player = Player();
    if (player.HasPlayer()) player.MarkSettingsChanged();
}

bool IsShuttingDown() {
    if (g_shutting_down.load()) return true;
    IPlayerContext& player = Player();
    return player.HasPlayer() && player.IsClosing();
}

void StartNetServices() {
    SeedOpenSslRandom();
    RunNetServiceStarts();
}

void StopUpnp() { RunUpnpStop(); }

void StopNetServices(uint32_t keep) { RunNetServiceStops(keep); }

void SeedOpenSslRandom() {
    // Does nothing when OpenSSL already reports itself seeded, and gives up after 128 rounds so
    // that a start cannot hang here.
    for (int round = 0; round < 128 && RAND_status() != 1; ++round) {
        uint64_t words[8] = {};
        int reading = 0;
        for (int group = 0; group < 4; ++group) {
            for (int i = 0; i < 4; ++i, ++reading) {
                oxa::time::time_of_day now{};
                oxa::time::get_time_of_day(now);
                // Every reading lands in one word, rotated so that the fast
                // changing microseconds spread over all its bits.
                const uint64_t value = static_cast<uint64_t>(now.seconds) << 20 ^
                                       static_cast<uint64_t>(now.microseconds);
                const int shift = (reading * 13) % 64;
                // Sixteen readings fill eight words, two to a word: readings 0 and 8 both go into
                // word 0, rotated by 0 and by 40 bits (104 % 64). A shift of 0 is handled apart
                // because value >> 64 is undefined in C++.
                words[reading % 8] ^= shift == 0 ? value : (value << shift | value >> (64 - shift));
                if (i == 1) oxa::threads::sleep(1);
            }
        }
        RAND_add(words, sizeof words, 32.0);
    }
}

// Packs both numbers into one: code 2 and detail 5 give 0x00020005. The detail must lie within 0
// to 65535, or its upper bits mix with the code. The unsigned casts keep the shift well defined
// for a negative code.
int32_t MakeStartResult(int32_t code, int32_t detail) {
    return static_cast<int32_t>(static_cast<uint32_t>(detail) |
                                (static_cast<uint32_t>(code) << 16));
}

uint64_t GetBuildStamp() {
    // Computed on the first call and then kept; C++ runs the initialiser of a local static once,
    // even when several threads arrive together.
    static const uint64_t stamp = [] {
        std::string text = "Sat Jul 19 15:26:09 2025";
        text += "7224" + std::string("3") + "10" + "2025";
        text += "1759516820846";
        // The compiler's own build time and date make the text change with
        // every build.
        text += __TIME__;
        text += __DATE__;
        // The system's description is part of the hashed text, so one build can give different
        // stamps on different machines.
        std::string processor, vector_unit;
        GetSystemDescription(processor, vector_unit);
        text += " " + processor + " " + vector_unit;
        return Crc64Hash(text.data(), text.size());
    }();
    return stamp;
}

}  // namespace ovix::mp::util
