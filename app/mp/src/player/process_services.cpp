/*
 * Keeps the process-wide state behind the declarations in process_services.h as file-local
 * globals: pointers, slots, factories, hooks and flags. Factories are installed first;
 * CreateGlobalServices then fills the empty slots from them and builds the objects this module
 * makes itself, and DestroyGlobalServices takes them down in an order of its own. The logger
 * outlives that teardown, stopped but still allocated, until the exit handler deletes it. The
 * feature and shutdown flags are atomic because other threads read them; the pointers, slots and
 * hooks are plain and rely on the caller's lock.
 */
#include "util/global_services.h"

#include <openssl/rand.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include "oxalib/debug.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "util/ids.h"
#include "util/player_context.h"
#include "util/theme_store.h"
#include "util/time_text.h"
#include "util/waveform_capture.h"
#include "util/worker_thread.h"

namespace ovix::mp::util {

namespace {

oxalcp::CLog* g_logger = nullptr;
STrackIds g_unknown_ids;
SOutputVolumes* g_volumes = nullptr;
CWaveformCapture* g_waveform = nullptr;
ovix::mp::CUITheme* g_themes = nullptr;
GlobalServiceObserver g_observer = nullptr;
// Indexed by EGlobalService. A non-null entry is owned here, and a null one means the service was
// not made or has been dropped.
IGlobalService* g_services[kGlobalServiceCount] = {};
GlobalServiceFactory g_factories[kGlobalServiceCount] = {};
SNetServiceHooks g_net_hooks;

// All zero until InitPlatformFeatures copies the defaults in, so a flag read before that reports
// 0.
std::atomic<uint8_t> g_features[kPlatformFeatureCount] = {};
std::atomic<uint8_t> g_output_default{0};
std::atomic<uint16_t> g_start_low{0};
std::atomic<uint16_t> g_start_high{0};
std::atomic<bool> g_shutting_down{false};

// The thread clean-up hook's key and its user data (which tells it apart from
// other entries of the same key).
constexpr uint64_t kCleanupKey = 0;
// Only its address matters; the value is never read.
char g_cleanup_tag;
bool g_cleanup_registered = false;

// The position is the feature index that SetPlatformFeature and GetPlatformFeature take, so an
// entry inserted in the middle would shift the meaning of every later one.
constexpr uint8_t kFeatureDefaults[kPlatformFeatureCount] = {
    1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0,
};

// Nulling the pointer lets the handler run more than once, as CreateGlobalServices asks for it on
// every call.
void DeleteLoggerAtExit(void*) {
    delete g_logger;
    g_logger = nullptr;
}

void CleanupThreadAtExit(void* argument, void* user_data) {
    EngineThreadCleanup(argument, user_data);
}

void DiscardSink(int, const char*, const char*, std::size_t, void*) {}

void PrintSink(int level, const char* category, const char* text, std::size_t, void*) {
    PrintTrace(level, category != nullptr ? category : "", text);
}

// Module levels 0 to 3 become Information, Warning, Error and Debug.
void LogText(const char* category, uint32_t level, const char* text) {
    static const int kLevels[4] = {oxalcp::level_information, oxalcp::level_warning,
                                   oxalcp::level_error, oxalcp::level_debug};
    // The level is checked before it indexes kLevels. Text that arrives before the logger exists
    // is dropped, not queued. The text goes through "%s", so a percent sign in it is printed and
    // not taken as a format.
    if (g_logger == nullptr || level > 3 || text == nullptr) return;
    g_logger->print(kLevels[level], category, "%s", text);
}

void LogError(const char* category, int32_t id, const char* what) {
    if (g_logger == nullptr || what == nullptr) return;
    g_logger->print(oxalcp::level_fatal, category, "error id[%d] what: %s", id, what);
}

// Must stay in the order of EGlobalService, since the slot is the index: kServiceMountTable is 10
// and picks "mount-table".
constexpr const char* kServiceNames[kGlobalServiceCount] = {
    "mdns",           "radio-directory", "fs-watch",         "audio-profiles",
    "news-feed",      "backup-restore",  "recording-setups", "effect-chain",
    "remote-console", "task-processor",  "mount-table",
};

void Observe(const char* name, bool created) {
    if (g_observer != nullptr) g_observer(name, created);
}

// Makes the object of a slot when it has none and a factory is installed.
void Make(EGlobalService slot) {
    // A filled slot is left alone, so a second CreateGlobalServices makes only what is absent. A
    // factory that returns null leaves the slot empty without telling the observer, and the next
    // call tries again.
    if (g_services[slot] == nullptr && g_factories[slot] != nullptr) {
        g_services[slot] = g_factories[slot]();
        if (g_services[slot] != nullptr) Observe(kServiceNames[slot], true);
    }
}

// The observer hears of the object while it still exists, and the slot is cleared only after the
// destructor has returned.
void Drop(EGlobalService slot) {
    if (g_services[slot] == nullptr) return;
    Observe(kServiceNames[slot], false);
    delete g_services[slot];
    g_services[slot] = nullptr;
}

// Takes the pointer by reference so that the global itself is set. The counterpart of Make for
// objects that are not IGlobalService and have no factory.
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
    delete object;
    object = nullptr;
}

}  // namespace

const char* GlobalServiceName(EGlobalService slot) {
    return slot < kGlobalServiceCount ? kServiceNames[slot] : nullptr;
}

void SetGlobalServiceObserver(GlobalServiceObserver observer) { g_observer = observer; }

// Takes effect at the next CreateGlobalServices; a service already in the slot stays as it is.
void SetGlobalServiceFactory(EGlobalService slot, GlobalServiceFactory factory) {
    if (slot < kGlobalServiceCount) g_factories[slot] = factory;
}

IGlobalService* GetGlobalService(EGlobalService slot) {
    return slot < kGlobalServiceCount ? g_services[slot] : nullptr;
}

void SetGlobalService(EGlobalService slot, IGlobalService* service) {
    if (slot >= kGlobalServiceCount) return;
    // Storing the pointer the slot already holds must not delete it. Any other value, null
    // included, deletes the old service first. The observer is not told on this path.
    if (g_services[slot] != service) delete g_services[slot];
    g_services[slot] = service;
}

bool CreateGlobalServices() {
    if (g_logger == nullptr) g_logger = new oxalcp::CLog;
    oxa::trace::set_sink(&DiscardSink);

    // Album, artist, performer, composer and genre all get the placeholder "-/-". The ids computed
    // from it stay in g_unknown_ids, so the text can be freed at once.
    STrackText unknown;
    for (uint32_t kind : {kTagAlbum, kTagArtist, kTagPerformer, kTagComposer, kTagGenre}) {
        unknown.text[kind] = WideFromUtf8("-/-");
    }
    ComputeTrackIds(&unknown, &g_unknown_ids);
    FreeTrackText(&unknown);

    oxa::os::at_exit(&DeleteLoggerAtExit);
    // Registered once per create and destroy cycle. Without a callback list the flag stays false,
    // and a later call tries again.
    if (!g_cleanup_registered) {
        if (oxa::os::callback_list* list = oxa::threads::global_exit_callbacks()) {
            list->add(kCleanupKey, &CleanupThreadAtExit, &g_cleanup_tag);
            g_cleanup_registered = true;
        }
    }

    // The order is fixed: later services may look earlier ones up while they
    // are made, and destruction runs in its own order below.
    Make(kServiceMdns);
    MakeOwned(g_volumes, "output-volumes");
    Make(kServiceRadioDirectory);
    Make(kServiceFsWatch);
    MakeOwned(g_themes, "themes");
    for (EGlobalService slot : {kServiceAudioProfiles, kServiceNewsFeed, kServiceBackupRestore,
                                kServiceRecordingSetups, kServiceEffectChain}) {
        Make(slot);
    }
    MakeOwned(g_waveform, "waveform-capture");
    Make(kServiceRemoteConsole);
    Make(kServiceTaskProcessor);
    return true;
}

// Not the exact mirror of creation: the file watch and radio directory go before the audio
// profiles, although they were made earlier. mDNS, made first, goes last.
void DestroyGlobalServices() {
    Drop(kServiceTaskProcessor);
    Drop(kServiceRemoteConsole);
    DropOwned(g_waveform, "waveform-capture");
    Drop(kServiceEffectChain);
    DropOwned(g_themes, "themes");
    for (EGlobalService slot : {kServiceFsWatch, kServiceRadioDirectory, kServiceAudioProfiles,
                                kServiceNewsFeed, kServiceBackupRestore, kServiceRecordingSetups}) {
        Drop(slot);
    }
    DropOwned(g_volumes, "output-volumes");
    // CreateGlobalServices never makes this one; it is here only if SetGlobalService stored it.
    Drop(kServiceMountTable);
    Drop(kServiceMdns);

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
    if (g_logger != nullptr) g_logger->shutdown();
}

oxalcp::CLog* GetLogger() { return g_logger; }
const STrackIds& GetUnknownTextIds() { return g_unknown_ids; }
SOutputVolumes* GetOutputVolumes() { return g_volumes; }
ovix::mp::CUITheme* GetThemeStore() { return g_themes; }
CWaveformCapture* GetWaveformCapture() { return g_waveform; }

void InitPlatformFeatures(uint16_t low, uint16_t high) {
    g_start_low.store(low);
    g_start_high.store(high);
    for (uint32_t i = 0; i < kPlatformFeatureCount; ++i) g_features[i].store(kFeatureDefaults[i]);
    g_output_default.store(0);
    // Applies to the whole process: a write to a closed socket or pipe then fails with EPIPE
    // instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
}

void SetPlatformFeature(uint32_t index, uint32_t value) {
    if (index < kPlatformFeatureCount && value <= 1) {
        g_features[index].store(static_cast<uint8_t>(value));
    }
}

uint8_t GetPlatformFeature(uint32_t index) {
    // An index past the end reads as 0, the same as a feature that is off.
    return index < kPlatformFeatureCount ? g_features[index].load() : 0;
}

uint16_t GetStartFlags() { return g_start_low.load(); }
uint8_t GetOutputDefaultFlag() { return g_output_default.load(); }

// The module's own flag is set first, so IsShuttingDown answers true even without a player.
// Nothing in this source clears it again.
void MarkShuttingDown() {
    g_shutting_down.store(true);
    IPlayerContext& player = Player();
    if (player.HasPlayer()) player.SetClosing();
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

void SetNetServiceHooks(const SNetServiceHooks& hooks) { g_net_hooks = hooks; }
SNetServiceHooks GetNetServiceHooks() { return g_net_hooks; }

void StartNetServices() {
    // Comes before the hooks so that a layer using OpenSSL starts after the seeding attempt.
    SeedOpenSslRandom();
    if (g_net_hooks.set_web_files_running != nullptr) g_net_hooks.set_web_files_running(true);
    if (g_net_hooks.start_sftp != nullptr) g_net_hooks.start_sftp();
    if (g_net_hooks.set_smb_context != nullptr) g_net_hooks.set_smb_context(true);
    if (g_net_hooks.create_upnp != nullptr) g_net_hooks.create_upnp();
}

void StopUpnp() {
    if (g_net_hooks.delete_upnp != nullptr) g_net_hooks.delete_upnp();
}

void StopNetServices(uint32_t keep) {
    if (g_net_hooks.set_smb_context != nullptr) g_net_hooks.set_smb_context(false);
    // With `keep` 1 the web files go on running; with 0 or 2 they stop. The UPnP control point is
    // untouched here and needs StopUpnp.
    if ((keep & 1u) == 0 && g_net_hooks.set_web_files_running != nullptr) {
        g_net_hooks.set_web_files_running(false);
    }
    if (g_net_hooks.stop_sftp != nullptr) g_net_hooks.stop_sftp();
}

void SeedOpenSslRandom() {
    // No round runs when OpenSSL is already seeded, and the limit of 128 keeps the loop from
    // running forever if it never reports so.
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
                // Sixteen readings fill eight words, two each: readings 5 and 13 both go into
                // words[5], rotated by 1 and 41 bits. Reading 0 has shift 0 and is taken
                // unrotated, because shifting a 64-bit value right by 64 is undefined.
                const int shift = (reading * 13) % 64;
                words[reading % 8] ^= shift == 0 ? value : (value << shift | value >> (64 - shift));
                if (i == 1) oxa::threads::sleep(1);
            }
        }
        RAND_add(words, sizeof words, 32.0);
    }
}

// Code 2 with detail 5 gives 0x00020005. Detail must lie in 0 to 65535, as higher bits would mix
// into the code. The unsigned casts keep the shift defined for a negative code.
int32_t MakeStartResult(int32_t code, int32_t detail) {
    return static_cast<int32_t>(static_cast<uint32_t>(detail) |
                                (static_cast<uint32_t>(code) << 16));
}

uint64_t GetBuildStamp() {
    // Computed on the first call and kept for the life of the process. The processor description
    // is part of the hashed text, so one binary can give different stamps on different machines.
    static const uint64_t stamp = [] {
        std::string text = "Sat Jul 19 15:26:09 2025";
        text += "7224" + std::string("3") + "10" + "2025";
        text += "1759516820846";
        // The compiler's own build time and date make the text change with
        // every build.
        text += __TIME__;
        text += __DATE__;
        std::string processor, vector_unit;
        GetSystemDescription(processor, vector_unit);
        text += " " + processor + " " + vector_unit;
        return Crc64Hash(text.data(), text.size());
    }();
    return stamp;
}

void DiscardTrace(const char*) {}

void PrintTrace(int level, const char* tag, const char* text) {
    static const char* const kFormats[3] = {"%s I| %s\n", "%s W| %s\n", "%s E| %s\n"};
    // Levels here are 0 to 2 for I, W and E; others print nothing. Level 1 with tag "SFX" and text
    // "late" prints "SFX W| late".
    if (level < 0 || level > 2) return;
    std::printf(kFormats[level], tag != nullptr ? tag : "", text != nullptr ? text : "");
}

void LogSfxText(uint32_t level, const char* text) { LogText("SFX", level, text); }
void LogGfxText(uint32_t level, const char* text) { LogText("GFX", level, text); }
void LogNetText(uint32_t level, const char* text) { LogText("NET", level, text); }
void LogSfxError(int32_t id, const char* what) { LogError("SFX", id, what); }
void LogGfxError(int32_t id, const char* what) { LogError("GFX", id, what); }
void LogNetError(int32_t id, const char* what) { LogError("NET", id, what); }

}  // namespace ovix::mp::util
