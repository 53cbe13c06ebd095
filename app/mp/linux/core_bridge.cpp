#include "linux/core_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "linux/desktop_services.h"
#include "linux/host_folders.h"
#include "linux/host_identity.h"
#include "linux/platform_actions.h"
#include "linux/platform_callbacks.h"
#include "linux/platform_commands.h"
#include "linux/unique_fd.h"
#include "linux/value_cipher_key.h"
#include "oxalib/oxalcp/log.h"
#include "player/ports/app_entry.h"
#include "services/app_log.h"

namespace ovix::mp::host {
namespace {

// The core's own messages, one host log line each: "core MP: ...".
void CoreLogLine(int32_t, int64_t, const char* category, const char* text, size_t length, uint32_t,
                 void*) {
    SPlatformState* state = g_platform_state;
    if (state == nullptr || text == nullptr) return;
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    state->log.Line("core %s: %.*s", category != nullptr ? category : "-", static_cast<int>(length),
                    text);
}

// The core's logger writes no console and no files here: its messages go into
// the host's log beside the host's own, where a run can be read as a whole.
void RouteCoreLog() {
    oxalcp::CLog* core_log = util::GetLogger();
    if (core_log == nullptr) return;
    oxalcp::CLog::settings_t settings;
    settings.base_name = "kestrovpx";
    settings.flags = oxalcp::CLog::flag_ignore_config;
    settings.callback = &CoreLogLine;
    core_log->init(&settings);
}

// All feature bits set, both 16-bit halves.
constexpr uint32_t kStartFlags = 0xFFFFFFFFu;
// The player behaves as on the phone it was made for: the core knows platform
// kinds 0 to 5 and the phone shell's is 3.
constexpr int32_t kPlatformKind = 3;
constexpr const char kReservedText[] = "NA";
// The stored device id is read as at most 127 characters.
constexpr size_t kDeviceIdBuffer = 128;
constexpr size_t kDeviceIdCapacity = 127;

// The music folders as the library stores them: absolute, without "." and
// ".." parts or a closing "/"; a granted folder's place ("uwps://" and its
// path) as given.
std::vector<std::string> MusicFolders(const std::vector<std::string>& given) {
    std::vector<std::string> folders;
    for (const std::string& folder : given) {
        // Places and network folders (smb://, ftp://, sftp://, http://) are
        // taken as written.
        if (folder.find("://") != std::string::npos) {
            folders.push_back(folder);
            continue;
        }
        std::error_code ec;
        std::string path = std::filesystem::absolute(folder, ec).lexically_normal().string();
        if (ec || path.empty()) continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        folders.push_back(path);
    }
    return folders;
}

std::string JoinFolders(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) {
        if (!text.empty()) text += ';';
        text += folder;
    }
    return text;
}

// The output the --audio flag names, handed to the core before the start.
void SeedOutputDriver(const SHostOptions& options, CHostLog& log) {
    const char* names[] = {"alsa", "null", "file"};
    log.Line("APP_SetOutputDriver(%s, \"%s\", %u)",
             names[static_cast<int32_t>(options.audio_output)], options.audio_file.c_str(),
             options.audio_rate);
    APP_SetOutputDriver(static_cast<int32_t>(options.audio_output), options.audio_file.c_str(),
                        options.audio_rate);
    if (options.cast_roots) {
        log.Line("APP_SetCastRootsFile(\"%s\")", options.cast_roots->c_str());
        APP_SetCastRootsFile(options.cast_roots->c_str());
    }
    for (const auto& [key, value] : options.settings) {
        // Keys are secrets (the console's, a service's): their values stay out of the log.
        const bool secret = key.size() >= 3 && key.compare(key.size() - 3, 3, "Key") == 0;
        if (secret)
            log.Line("APP_AddMiscSetting(\"%s\", %zu characters)", key.c_str(), value.size());
        else
            log.Line("APP_AddMiscSetting(\"%s\", \"%s\")", key.c_str(), value.c_str());
        APP_AddMiscSetting(key.c_str(), value.c_str());
    }
    if (options.net_if) {
        log.Line("APP_SetNetInterface(\"%s\")", options.net_if->c_str());
        APP_SetNetInterface(options.net_if->c_str());
    }
}

// Creates a folder and its parents; a failure is left for the core to meet.
void MakeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

// Creates a folder the core must write (the library's) and its parents, each
// made the user's alone (MakePrivateFolders), and checks that it can be
// written; false with the folder and the system's reason in `error` when not
// (a read-only disk, a folder of another user): the core's start would only
// fail without saying why.
bool MakeWritableFolder(const std::string& path, std::string& error) {
    if (!MakePrivateFolders(path, error)) return false;
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write in the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The library database the core keeps in its folder, once there, must take
// writes as its folder does: SQLite opens a read-only one (a copy off a
// read-only disk keeps its mode) for reading alone, and every change of the
// run would then be lost without a word. False with the file and the
// system's reason in `error`.
constexpr char kLibraryFile[] = "kestrovpx.db";

bool LibraryFileWritable(const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + kLibraryFile;
    if (::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0) return true;
    error = "cannot write the library file " + path + ": " + std::strerror(errno);
    return false;
}

// The granted folders: the store read back, then the folders of --grant,
// which the start's folder list carries to the core.
std::string StartGrantedFolders(SPlatformState& state) {
    SGrantHooks hooks;
    hooks.folder_access = [](const char* path, int32_t granted) {
        if (g_platform_state != nullptr)
            g_platform_state->log.Line("APP_FolderAccess(\"%s\", %d)", path, granted);
        APP_FolderAccess(path, granted);
    };
    CHostLog* log = &state.log;
    hooks.log = [log](const std::string& line) { log->Line("%s", line.c_str()); };
    state.grants = std::make_unique<CFolderGrants>(std::move(hooks));
    state.grants->ReadStore(state.folders.config + "/bookmark");
    for (const std::string& folder : state.options.grants) state.grants->Grant(folder, false);
    return state.grants->FolderListText(state.folders.documents);
}

// The loop button steps a kept mode through List, ListOnce, Track, Single
// and SingleNext, then turns looping off; from off it turns looping on. So
// --loop reads the mode by name and presses the button only while it differs
// from what was asked: looping on through the list ("1", "List") or looping
// off ("0"). Six states make five presses at most; a mode the button does
// not step (Sequential, LoopAB) stays as it is after the last try.
constexpr int32_t kLoopButtonTries = 7;

bool LoopReadsAs(bool on) {
    char loop[8] = {};
    char mode[32] = {};
    APP_GetSetting("Loop", loop, sizeof loop);
    APP_GetSetting("LoopMode", mode, sizeof mode);
    if (!on) return std::strcmp(loop, "0") == 0;
    return std::strcmp(loop, "1") == 0 && std::strcmp(mode, "List") == 0;
}

void ApplyLoopOption(const SHostOptions& options, CHostLog& log) {
    if (!options.loop.has_value()) return;
    const bool on = *options.loop;
    for (int32_t tries = 0; tries < kLoopButtonTries; ++tries) {
        if (LoopReadsAs(on)) return;
        // At once, so that the next read sees the step. The argument sets
        // looping directly where the button does not step the type.
        MM_SendCommand(PCMD_LOOP_BUTTON, kCommandAtOnce | kCommandOrdinary, on ? 1 : 0);
    }
    if (LoopReadsAs(on)) return;
    char mode[32] = {};
    APP_GetSetting("LoopMode", mode, sizeof mode);
    log.Line("--loop %s: the loop mode stays \"%s\" after %d presses", on ? "on" : "off", mode,
             kLoopButtonTries);
}

}  // namespace

bool PrepareOutputFile(SHostOptions& options, std::string& error) {
    if (options.audio_output != EAudioOutput::kFile) return true;
    std::error_code ec;
    const std::string path =
        std::filesystem::absolute(options.audio_file, ec).lexically_normal().string();
    if (ec || path.empty()) {
        error = "cannot resolve the output file \"" + options.audio_file + "\"";
        return false;
    }
    CUniqueFd probe(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!probe.Valid()) {
        error = "cannot write the output file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    options.audio_file = path;
    return true;
}

bool MM_StartCore(SPlatformState& state) {
    CHostLog& log = state.log;
    // No proximity sensor on this machine; the control stays off.
    const bool proximity_available = false;
    state.proximity_control = false;
    // No audio session on this machine: the route is the output card's.
    state.route_mask = MM_ComputeAudioRouteMask(state.options);
    log.Line("audio route mask %u", state.route_mask);

    MM_RegisterPlatformCallbacks();

    const std::string locale = LocaleFromEnvironment();

    char device_id[kDeviceIdBuffer] = {};
    APP_GetSetting("DeviceId", device_id, kDeviceIdCapacity);
    log.Line("stored device id: %zu bytes", std::strlen(device_id));

    const std::string description = ReadDeviceDescription();

    const SHostFolders& folders = state.folders;
    std::string error;
    // Said in the log and kept for the user's standard error (RunHost).
    auto fail = [&state, &log, &error] {
        log.Line("start failed: %s", error.c_str());
        state.start_error = error;
        return false;
    };
    // The documents folder holds the library's, and each must take new files.
    for (const std::string* folder : {&folders.product_data, &folders.documents})
        if (!MakeWritableFolder(*folder, error)) return fail();
    if (!LibraryFileWritable(folders.product_data, error)) return fail();
    // The caches folder is the core's to make (and to delete), with one
    // mkdir: the cache home it goes into must be there, or a first start on
    // an account without one runs without caches and fails every backup.
    MakeFolder(std::filesystem::path(folders.caches).parent_path().string());
    log.Line("device music library: cannot exist here");
    const std::string folder_list = StartGrantedFolders(state);

    ValueCipherKey key{};
    if (!LoadOrCreateValueCipherKey(folders.cipher_key, key, error)) return fail();
    SetValueCipherKey(key.data(), key.size());
    std::memset(key.data(), 0, key.size());
    log.Line("value-cipher key handed to the database: %zu bytes", key.size());

    SeedOutputDriver(state.options, log);

    // The music folders are the start's source paths too.
    const std::vector<std::string> music = MusicFolders(state.options.music);
    const std::string sources = JoinFolders(music);
    // The log never shows a folder's login (the core keeps it as its server's
    // account).
    std::vector<std::string> shown_music;
    for (const std::string& folder : music) shown_music.push_back(WithoutLogin(folder));
    const std::string shown_sources = JoinFolders(shown_music);
    log.Line(
        "APP_Start(%d, 0x%08X, %u, %d, documents \"%s\", resources \"%s\", product data \"%s\", "
        "caches \"%s\", folders \"%s\", sources \"%s\", device id of %zu bytes, \"%s\", "
        "\"%s\", \"%s\")",
        kAppInterfaceVersion, kStartFlags, state.route_mask, kPlatformKind,
        folders.documents.c_str(), folders.resources.c_str(), folders.product_data.c_str(),
        folders.caches.c_str(), folder_list.c_str(), shown_sources.c_str(), std::strlen(device_id),
        kReservedText, description.c_str(), locale.c_str());
    // The core's log is routed before its start: what the start finds (a
    // damaged library, a damaged settings file) is told in the log too.
    util::CreateLogger();
    RouteCoreLog();
    const int32_t started =
        APP_Start(kAppInterfaceVersion, kStartFlags, static_cast<int32_t>(state.route_mask),
                  kPlatformKind, folders.documents.c_str(), folders.resources.c_str(),
                  folders.product_data.c_str(), folders.caches.c_str(), folder_list.c_str(),
                  sources.c_str(), device_id, kReservedText, description.c_str(), locale.c_str());
    if (started == 0) {
        log.Line("APP_Start answered 0: the player did not start");
        state.start_error = "the player did not start on its library (the log says why)";
        return false;
    }
    log.Line("APP_Start answered %d", started);

    if (!music.empty()) {
        std::vector<const char*> texts;
        for (const std::string& folder : music) texts.push_back(folder.c_str());
        log.Line("APP_AddMusicFolders(%zu folders)", texts.size());
        APP_AddMusicFolders(texts.data(), static_cast<int32_t>(texts.size()));
    }

    MM_SendCommand(PCMD_SET_FEATURE, kCommandAtOnce | kCommandOrdinary, kFeatureProximitySensor,
                   proximity_available ? 1 : 0);
    // The built-in FTP server shares a source on this host too: its rows
    // show (the feature's default).
    // A desktop screen has no cut-outs: their feature flags stay as they are.
    // Nor does it mark folders out of a backup ("NoMusicBackup", and a
    // source's change): said once, here.
    log.Line(
        "not on Linux: backup exclusion (no system backup that a program marks its folders out "
        "of; each backup tool keeps its own exclusions)");

    ApplyLoopOption(state.options, log);
    // Play what the player has; a library still being scanned is asked
    // again at its first update (MM_OnUiMessage).
    SendStartPlay();
    if (state.options.open_text) {
        log.Line("open: %zu bytes from the command line", state.options.open_text->size());
        MM_OpenForListener(state.options.open_text->c_str());
    }
    return true;
}

void SendStartPlay() { MM_SendCommand(PCMD_PLAY, kCommandOrdinary | kCommandNotPressed); }

bool MM_ShutdownCore(SPlatformState& state) {
    CHostLog& log = state.log;
    if (state.surface_shown.load() == 1) {
        log.Line("APP_SetSurfaceState(1, 0, 0)");
        if (APP_SetSurfaceState(1, 0, 0) != 0) state.surface_shown.store(0);
    }
    log.Line("APP_Shutdown(no pump)");
    const bool saved = APP_Shutdown(nullptr) != 0;
    if (!saved)
        log.Line("APP_Shutdown answered 0: a save at the stop failed (the core's lines say which)");
    log.Line("APP_SetLogStream(null)");
    APP_SetLogStream(nullptr);
    return saved;
}

}  // namespace ovix::mp::host
