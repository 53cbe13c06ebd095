#include "ui/widgets/widget_host.h"

#include "services/seam_log.h"

namespace ovix::mp::ui {

namespace {
IWidgetHost g_default_host;
IWidgetHost* g_host = nullptr;
}  // namespace

// SEAM: the player's frame-interval requests reach the widgets once it installs its host.
void IWidgetHost::RequestFrameInterval(uint64_t& handle, int32_t ms) {
    MP_SEAM("IWidgetHost::RequestFrameInterval");
}

void IWidgetHost::CancelFrameInterval(uint64_t& handle) { handle = 0; }

// SEAM: the rating task is the player's; without its host nothing is posted.
void IWidgetHost::PostRatingTask(int64_t track_id, int32_t rating) {
    MP_SEAM("IWidgetHost::PostRatingTask");
}

// SEAM: the current track is the player's.
int64_t IWidgetHost::GetCurrentTrackId() {
    MP_SEAM("IWidgetHost::GetCurrentTrackId");
    return 0;
}

// SEAM: the platform keyboard is the player's.
void IWidgetHost::ShowKeyboard(int32_t owner_kind, int32_t mode, const char16_t* text, bool show) {
    MP_SEAM("IWidgetHost::ShowKeyboard");
}

// SEAM: the keyboard toggle task is the player's.
void IWidgetHost::PostToggleKeyboard() { MP_SEAM("IWidgetHost::PostToggleKeyboard"); }

// SEAM: the keyboard text is the player's; without a keyboard it is empty.
std::u16string IWidgetHost::GetKeyboardText() {
    MP_SEAM("IWidgetHost::GetKeyboardText");
    return {};
}

// SEAM: the keyboard text is the player's.
void IWidgetHost::SetKeyboardText(const char16_t* text) { MP_SEAM("IWidgetHost::SetKeyboardText"); }

// SEAM: the browser's search state is the player's.
void IWidgetHost::ResetSearchState() { MP_SEAM("IWidgetHost::ResetSearchState"); }

// SEAM: haptic feedback goes through the player to the platform.
void IWidgetHost::HapticFeedback() { MP_SEAM("IWidgetHost::HapticFeedback"); }

IWidgetHost& WidgetHost() { return g_host != nullptr ? *g_host : g_default_host; }

void SetWidgetHost(IWidgetHost* host) { g_host = host; }

}  // namespace ovix::mp::ui
