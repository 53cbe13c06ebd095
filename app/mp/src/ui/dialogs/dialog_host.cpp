#include "ui/dialogs/dialog_host.h"

#include <ctime>

#include "ui/dialogs/library_dialog_entries.h"
#include "uikit/image_items.h"

namespace ovix::mp {

namespace {
IDialogHost g_defaultHost;
IDialogHost* g_host = nullptr;
}  // namespace

ovix::gfx::IDevice* IDialogHost::GetDevice() { return util::PlayerDevice(); }

int64_t IDialogHost::GetWallClock() { return static_cast<int64_t>(std::time(nullptr)); }

void IDialogHost::OpenSongManageDialog(uint32_t kind, uint64_t list_id, int64_t track_id) {
    const SItemKey list{static_cast<int32_t>(kind), list_id};
    SongManageDialog::Show(&list, static_cast<uint64_t>(track_id));
}

void IDialogHost::OpenMultiselectManageDialog() { MultiselectManageDialog::Show(); }

IDialogHost& DialogHost() { return g_host != nullptr ? *g_host : g_defaultHost; }

void SetDialogHost(IDialogHost* host) { g_host = host; }

}  // namespace ovix::mp
