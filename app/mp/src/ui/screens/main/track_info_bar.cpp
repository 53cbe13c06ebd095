/*
 * Reuses the track info bar the widget host already holds, or shows a new one once the suspension
 * and window checks pass.
 */
#include "ui/screens/main/track_info_bar.h"

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/host/screens_part.h"
#include "ui/widgets/panels/track_info.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

void ShowTrackInformation(CPlayerScreens& player) {
    if (player.ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    ovix::gfx::IDevice* device = util::PlayerDevice();
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (gui == nullptr || gui->FindWindow(kPlayControlsWindowId) != nullptr) return;
    // The cast gives null for an empty slot and for a bar of another type, so both fall through to
    // Show.
    if (auto* bar = dynamic_cast<TrackInfoWidget*>(WidgetHost().GetTrackInfoBar())) {
        bar->OnBack(false);
        bar->RefreshTexts();
        return;
    }
    TrackInfoWidget::Show(false);
}

}  // namespace ovix::mp::ui
