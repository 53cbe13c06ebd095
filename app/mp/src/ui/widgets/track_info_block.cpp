/*
 * Answers calls without making or showing an item: Create returns false and the item pointers keep
 * their null defaults, UpdateNotice reports no notice, and the text width is 0.
 */
#include "ui/widgets/track_info_block.h"

namespace ovix::mp::ui {

bool TrackInfo::Create(IDialogWindow*, ovix::gfx::IRenderableGroup*, int32_t, int32_t,
                       ovix::gfx::GUIValueCallback, ovix::gfx::EventCallback, bool, int32_t,
                       int32_t) {
    return false;
}

void TrackInfo::UpdateTitle() {}

void TrackInfo::UpdateSubtitle(bool) {}

bool TrackInfo::UpdateNotice() { return false; }

void TrackInfo::Alternate(uint64_t) {}

void TrackInfo::Redraw() {}

bool TrackInfo::ShowText(ovix::gfx::IGUITextLabel*, const char*) { return false; }

float TrackInfo::TextWidth() const { return 0; }

}  // namespace ovix::mp::ui
