// The player's side of the remote console: the manager starts with the
// identifiers and settings the player holds, makes and restores backups
// through the player, and the settings window shows when its link ended.
//
// Threads: StartRemoteConsole and StopRemoteConsole on the main thread; the
// host's backup and restore on the console's thread, as the backup code
// expects.
#include <string>

#include "online/install.h"
#include "online/remote_console.h"
#include "player/core/backup_restore.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/ports/screen_calls.h"
#include "player/state/settings_block.h"

namespace ovix::mp {

namespace {

class CConsoleHost final : public IRConsoleHost {
public:
    void StartConsole() override {
        if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->StartRemoteConsole();
    }
    std::string MakeBackup() override { return BackupUserData(); }
    bool Restore(const std::string& archive) override { return ReceiveRestoreArchive(archive); }
    void OnLinkEnded() override {
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        if (player != nullptr && !player->CorePorts().InterfaceSuspended())
            ui::RebuildListWindow(player->CorePorts().GuiRoot(), "SETTINGS");
    }
};

CConsoleHost g_console_host;

}  // namespace

// Nothing connects until the user has set a key and a host or an address.
void CPlayerCore::StartRemoteConsole() {
    CRConsoleMgr* console = online::GetRConsoleMgr();
    if (console == nullptr || CorePorts().Settings().RConsoleKey.empty() ||
        (CorePorts().Settings().RConsoleHost.empty() &&
         CorePorts().Settings().RConsoleAddr.empty()))
        return;
    console->SetHost(&g_console_host);
    CRConsoleMgr::SStart start;
    // The player keeps no console account of its own: the service knows the
    // player by its hardware identifier.
    start.hardware_id = CorePorts().StartDeviceId();
    start.link.host = CorePorts().Settings().RConsoleHost;
    start.link.address = CorePorts().Settings().RConsoleAddr;
    start.link.port = static_cast<uint16_t>(CorePorts().Settings().RConsolePort);
    start.link.key = CorePorts().Settings().RConsoleKey;
    start.temp_folder = CorePorts().StartTempFolder();
    console->Start(start);
}

void CPlayerCore::StopRemoteConsole() {
    CRConsoleMgr* console = online::GetRConsoleMgr();
    if (console == nullptr) return;
    console->Stop();
    if (Closing()) console->SetHost(nullptr);
}

}  // namespace ovix::mp
