// The core's entry points other than the start and the stop (the platform
// host sees them in ports/app_entry.h): frames, the surface and the view,
// input, commands, URLs, picked files and folders, and setting reads. Input never runs here: it
// becomes player tasks that the next frame runs on the main thread.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/backup_restore.h"
#include "player/core/core_part_data.h"
#include "player/core/named_settings.h"
#include "player/core/process_services.h"
#include "player/host/player_object.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/state/app_state.h"
#include "player/tasks/input_tasks.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "util/time/time_text.h"

namespace ovix::mp {

namespace {

// Commands with this flag run at once, under the global lock.
constexpr uint32_t kCommandSynchronous = 0x04;
// Marks a command as coming from the host.
constexpr uint32_t kCommandFromHost = 0x20;

static_assert(sizeof(STouchArgs) == sizeof(STaskPayload<kTaskTouch>::args));
static_assert(sizeof(SScrollArgs) == sizeof(STaskPayload<kTaskScroll>::args));

template <uint32_t Type, class Args>
oxautil::EventObject* MakeArgsTask(TaskBody body, const Args& args) {
    STaskPayload<Type>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<Type>(body, &payload);
    if (payload != nullptr) std::memcpy(payload->args, &args, sizeof args);
    return task;
}

int64_t FrameClock(const CPlayer& player) { return player.SharedNow(); }

// The monotonic time at which the last frame read its clock; 0 before the
// first frame.
std::atomic<int64_t> g_frameReadMs{0};

// A touch's time on the frame clock, taken when it arrives rather than when
// its task runs: the clock's last frame plus the time since. Stamped by the
// frame alone, a press and its release would each round to a frame, and a
// 60 ms tap could measure 48 ms and count as an accidental touch.
int64_t TouchStamp(const CPlayer& player) {
    const int64_t frame = FrameClock(player);
    const int64_t read = g_frameReadMs.load(std::memory_order_acquire);
    if (read == 0) return frame;
    const int64_t since = static_cast<int64_t>(oxa::time::monotonic_ms()) - read;
    return frame + std::max<int64_t>(0, since);
}

void PostTouch(uint32_t type, int32_t phase, int32_t pointer, float x, float y) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    const STouchArgs args = {phase, pointer, static_cast<int32_t>(x), static_cast<int32_t>(y),
                             TouchStamp(*player)};
    if (type == kTaskTouchMove) {
        // The move task keeps only the latest position: one queued at most.
        player->PostTaskReplace(
            MakeArgsTask<kTaskTouchMove>(BodyOf<&CPlayer::TouchMoveTask>, args));
    } else {
        player->PostTask(MakeArgsTask<kTaskTouch>(BodyOf<&CPlayer::TouchTask>, args));
    }
    platform::BoostFrameRate();
}

// Copies at most size - 1 bytes and a zero; with size 0 nothing is written.
void CopyOut(const std::string& value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    const size_t count = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
}

// Frame step 7: the swipe controller's clock.
void AdvanceSwipeClock() {
    ui::AdvanceSwipeClock(static_cast<uint32_t>(oxa::time::monotonic_ms()));
}

}  // namespace

}  // namespace ovix::mp

using namespace ovix::mp;

namespace {

bool RunFrame(bool unseen) {
    PlayerLockScope lock;
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    if (ui::IsReleaseRequested()) {
        ui::ReleaseGui(true);
        ui::SetReleaseRequested(false);
    }
    if (ui::IsRebuildRequested()) {
        ui::ReleaseGui(true);
        player->RepostViewSize();
        if (!ui::BuildGui()) return false;
        ui::SetRebuildRequested(false);
        // What the look's tests count: one rebuild for one change.
        if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", "interface rebuilt");
    }
    // A pause draws its first two frames; from then on a frame draws only
    // when its update asked for drawing again (the pause ended).
    bool draws = player->CorePart().StepDrawingPause();
    const auto read = static_cast<int64_t>(oxa::time::monotonic_ms());
    player->OnFrame();
    g_frameReadMs.store(read, std::memory_order_release);
    if (!draws && !player->IsDrawingPaused()) draws = true;
    if (player->InterfaceSuspended() || player->InBackground() || !draws) {
        if (!unseen) ui::RedrawIfLastUnseen();
        return true;
    }
    AdvanceSwipeClock();
    return ui::DrawFrame(unseen);
}

}  // namespace

extern "C" {

void APP_SetPlatformCallback(int32_t id, PlatformCallback fn) { SetPlatformCallback(id, fn); }

bool APP_Frame() { return RunFrame(false); }

bool APP_FrameUnseen() { return RunFrame(true); }

int32_t APP_GetFrameInterval(void*, bool* drawing_wanted) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return 0;
    if (drawing_wanted != nullptr)
        *drawing_wanted = !player->InterfaceSuspended() && player->IsDrawingPaused();
    if (player->InterfaceSuspended() || player->InBackground())
        return player->GetFrameIntervalBackground();
    return GetAppliedFrameInterval();
}

void APP_SurfaceExposed() {
    PlayerLockScope lock;
    if (CPlayer* player = GetPlayer()) player->RearmFrameTimer();
}

int32_t APP_SetSurfaceState(int32_t keep_updater, int32_t keep_gui, int32_t shown) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return 0;
    const bool keepUpdater = (keep_updater & 1) != 0;
    if (shown != 0) {
        if (!keepUpdater) {
            player->StopPassiveUpdater();
            MarkMainThread();
        }
        bool built = true;
        {
            PlayerLockScope lock;
            if ((keep_gui & 1) != 0 || !player->InBackground()) {
                if (ui::IsGuiBuilt()) ui::ReleaseGui(true);
                built = ui::BuildGui();
            } else {
                const bool old = player->SetInBackground(false);
                player->SetUiSuspended(false, old);
            }
        }
        if (!built) return 0;
        {
            // A surface shown again holds none of the pictures drawn before:
            // its first frames draw whatever drawing pause ran.
            PlayerLockScope lock;
            player->RearmFrameTimer();
        }
    } else {
        {
            PlayerLockScope lock;
            if (keep_gui == 0) {
                ui::ReleaseGui(true);
            } else if (ui::IsGuiBuilt()) {
                const bool old = player->SetInBackground(true);
                player->SetUiSuspended(true, old);
            }
        }
        if (!keepUpdater) {
            ClearMainThreadMark();
            player->StartPassiveUpdater();
        }
    }
    platform::BoostFrameRate();
    return 1;
}

void APP_SetViewSize(int32_t view_width, int32_t view_height, int32_t layout_width,
                     int32_t layout_height, int32_t title_bar_height, int32_t side_panel_width) {
    PlayerLockScope lock;
    if (GetPlayer() == nullptr) return;
    ui::PostViewSize(
        {view_width, view_height, layout_width, layout_height, title_bar_height, side_panel_width});
    platform::BoostFrameRate();
}

void APP_TouchDown(int32_t pointer, float, float x, float y) {
    PostTouch(kTaskTouch, kTouchTaskDown, pointer, x, y);
}

void APP_TouchUp(int32_t pointer, float, float x, float y) {
    PostTouch(kTaskTouch, kTouchTaskUp, pointer, x, y);
}

void APP_TouchMove(int32_t pointer, float, float x, float y) {
    PostTouch(kTaskTouchMove, kTouchTaskMove, pointer, x, y);
}

void APP_Scroll(int32_t phase, int32_t delta) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    player->PostTask(MakeArgsTask<kTaskScroll>(BodyOf<&CPlayer::ScrollTask>,
                                               SScrollArgs{phase, delta, FrameClock(*player)}));
    platform::BoostFrameRate();
}

void APP_Command(int32_t id, int32_t flags, int32_t a, int64_t b, int32_t delay_ms) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    const uint32_t hostFlags = static_cast<uint32_t>(flags) | kCommandFromHost;
    if ((hostFlags & kCommandSynchronous) != 0) {
        PlayerLockScope lock;
        player->PostCommand(id, hostFlags, a, b, delay_ms);
    } else {
        player->PostCommand(id, hostFlags, a, b, delay_ms);
    }
    platform::BoostFrameRate();
}

bool APP_GetSetting(const char* key_text, char* buffer, size_t size) {
    const std::string key = key_text != nullptr ? key_text : "";
    if (key.empty()) return false;
    std::string value;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) {
        // Before the library exists only the device identifier answers.
        if (!ReadDeviceSetting(key.c_str(), value)) return false;
        CopyOut(value, buffer, size);
        return true;
    }
    if (CPlayer* player = GetPlayer()) {
        PlayerLockScope lock;
        if (player->ReadNamedSetting(key.c_str(), value)) {
            CopyOut(value, buffer, size);
            return true;
        }
    }
    if (!db->GetMiscSettingValue(key.c_str(), value) || value.empty()) return false;
    CopyOut(value, buffer, size);
    return true;
}

void APP_OpenUrl(const char* url) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || url == nullptr) return;
    STaskPayload<kTaskOpenUrl>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskOpenUrl>(BodyOf<&CPlayer::OpenUrlTask>, &payload);
    if (payload != nullptr) {
        payload->url = new std::string(url);
        payload->fd = -1;
    }
    player->PostTaskReplace(task);
    platform::BoostFrameRate();
}

void APP_ShareSourceOverFtp(int32_t sourceId) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || sourceId < 0) return;
    PlayerLockScope lock;
    player->SetFtpServerSource(sourceId);
    player->SetDirtyFlag(settings::kAreaMisc);
}

void APP_FilePicked(const char* path) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || path == nullptr) return;
    player->PostPresetFilePicked(path);
    platform::BoostFrameRate();
}

bool APP_BeginPresetFileImport(int32_t kind, int32_t target_id) {
    constexpr int32_t kImportEq = 1, kImportCorrection = 2, kNewPresets = -1;
    if (kind != kImportEq && kind != kImportCorrection) return false;
    PlayerLockScope lock;
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    SEQPresetRef* target = nullptr;
    if (target_id != kNewPresets) {
        target =
            kind == kImportEq ? player->LockEqPreset(target_id) : player->LockFrcPreset(target_id);
        if (target == nullptr) return false;
    }
    // The request takes its own reference to the target.
    const bool asked = player->BeginPresetFileImport(target, kind);
    ReleaseEqPresetRef(target);
    return asked;
}

bool APP_IsShuttingDown() { return ovix::mp::util::IsShuttingDown(); }

bool APP_TakeShowRequest() {
    CPlayer* player = GetPlayer();
    return player != nullptr && player->TakeShowRequest();
}

bool APP_OpenDialog(const char* window_id) {
    if (window_id == nullptr) return false;
    PlayerLockScope lock;
    CPlayer* player = GetPlayer();
    if (player == nullptr || player->GuiRoot() == nullptr) return false;
    return ui::OpenDialogByWindowId(window_id);
}

bool APP_BackupUserData(char* path, size_t size) {
    const std::string archive = BackupUserData();
    if (archive.empty()) return false;
    CopyOut(archive, path, size);
    return true;
}

bool APP_ReceiveRestoreArchive(const char* archive) {
    if (archive == nullptr || *archive == '\0') return false;
    return ReceiveRestoreArchive(archive);
}

void APP_FolderAccess(const char* path, int32_t granted) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    player->PostFolderAccess(path, granted != 0, false);
    platform::BoostFrameRate();
}

}  // extern "C"
