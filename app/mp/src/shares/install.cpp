#include "shares/install.h"

#include "services/global_services.h"
#include "services/net_quit.h"
#include "services/worker_thread.h"
#include "shares/sftp.h"
#include "shares/smb_client.h"
#include "shares/smb_context.h"

namespace ovix::mp::shares {

void InstallNetServiceHooks() {
    util::SNetServiceHooks hooks = util::GetNetServiceHooks();
    hooks.start_sftp = &sftp::Initialize;
    hooks.stop_sftp = &sftp::Shutdown;
    // The caller of the start has no use for the result: a context whose
    // networking core failed to start simply serves no share.
    hooks.set_smb_context = [](bool running) {
        // The share connections end with the networking services.
        if (!running) smb::CloseAllLayers();
        smb::CreateGlobalContext(running ? 1 : 0);
    };
    util::SetNetServiceHooks(hooks);
    // libsmbclient's connections are its own: the quit ends their waits so.
    util::SetNetworkQuitHook([] { smb::CutAllConnections(); });
    util::AddThreadCleanupHook(&sftp::OnThreadExit);
}

}  // namespace ovix::mp::shares
