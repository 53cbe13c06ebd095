/*
 * Holds the default host's larger answers and the one pointer through which callers reach either
 * those defaults or an installed host.
 */
#include "ui/dialogs/dialog_host.h"

#include <ctime>

#include "ui/dialogs/library_dialog_entries.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

namespace {
IDialogHost g_defaultHost;
// Not owned: an installed host must outlive its use here, until another call replaces or clears
// it.
IDialogHost* g_host = nullptr;
}  // namespace

ovix::gfx::IDevice* IDialogHost::GetDevice() { return util::PlayerDevice(); }

int64_t IDialogHost::GetWallClock() { return static_cast<int64_t>(std::time(nullptr)); }

void IDialogHost::OpenSongManageDialog(uint32_t kind, uint64_t list_id, int64_t track_id) {
    const SItemKey list{static_cast<int32_t>(kind), list_id};
    SongManageDialog::Show(&list, static_cast<uint64_t>(track_id));
}

void IDialogHost::OpenMultiselectManageDialog() { MultiselectManageDialog::Show(); }

void IDialogHost::GetScanIndicatorColours(bool, float out[2][4]) {
    // One steady colour: the resting colour stands for the blink phase too.
    float resting[4] = {1.0f, 1.0f, 0.8f, 1.0f};
    // A virtual call, so a host overriding just the scan state still gets matching colours from
    // this body.
    if (!IsScanInProgress()) {
        const CUITheme* theme = GetThemeStore();
        const uint32_t rgb =
            theme != nullptr ? theme->buttonLedColour : CUITheme::kDefaultButtonLedColour;
        // Unpacks 0xRRGGBB: 0xFF8000 gives 1.0, about 0.502 and 0.0; alpha keeps its initial 1.0.
        resting[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
        resting[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
        resting[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    }
    for (int i = 0; i < 4; ++i) out[0][i] = out[1][i] = resting[i];
}

// Chosen anew on each call, so a reference kept across SetDialogHost still names the earlier host.
IDialogHost& DialogHost() { return g_host != nullptr ? *g_host : g_defaultHost; }

void SetDialogHost(IDialogHost* host) { g_host = host; }

}  // namespace ovix::mp
