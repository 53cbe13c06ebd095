#include "ui/dialogs/dialog_host.h"

#include "uikit/image_items.h"

namespace ovix::mp {

namespace {
IDialogHost g_defaultHost;
IDialogHost* g_host = nullptr;
}  // namespace

ovix::gfx::IDevice* IDialogHost::GetDevice() { return util::PlayerDevice(); }

IDialogHost& DialogHost() { return g_host != nullptr ? *g_host : g_defaultHost; }

void SetDialogHost(IDialogHost* host) { g_host = host; }

}  // namespace ovix::mp
