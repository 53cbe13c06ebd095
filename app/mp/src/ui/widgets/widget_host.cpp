#include "ui/widgets/widget_host.h"

namespace ovix::mp::ui {

namespace {
IWidgetHost g_default_host;
IWidgetHost* g_host = nullptr;
}  // namespace

// The defaults answer as a player without a GUI: the player installs its host
// with the GUI and removes it at the release, so these run only in between
// (and in tests of the widgets alone).

void IWidgetHost::RequestFrameInterval(uint64_t& handle, int32_t) { handle = 0; }

void IWidgetHost::CancelFrameInterval(uint64_t& handle) { handle = 0; }

void IWidgetHost::PostRatingTask(int64_t, int32_t) {}

int64_t IWidgetHost::GetCurrentTrackId() { return 0; }

void IWidgetHost::ShowKeyboard(int32_t, int32_t, const char16_t*, bool) {}

void IWidgetHost::PostToggleKeyboard() {}

std::u16string IWidgetHost::GetKeyboardText() { return {}; }

void IWidgetHost::SetKeyboardText(const char16_t*) {}

// Without a player there is no search state to reset.
void IWidgetHost::ResetSearchState() {}

void IWidgetHost::HapticFeedback() {}

// Play controls: nothing loaded, nothing playing.
SPlayCtrlFacts IWidgetHost::GetPlayCtrlFacts() { return {}; }

IWidgetHost& WidgetHost() { return g_host != nullptr ? *g_host : g_default_host; }

void SetWidgetHost(IWidgetHost* host) { g_host = host; }

void KeepFrameInterval(uint64_t& handle, bool wanted, int32_t ms) {
    IWidgetHost& host = WidgetHost();
    if (wanted && handle == 0)
        host.RequestFrameInterval(handle, ms);
    else if (!wanted && handle != 0)
        host.CancelFrameInterval(handle);
}

void DropFrameInterval(uint64_t& handle) {
    if (handle != 0) WidgetHost().CancelFrameInterval(handle);
    handle = 0;
}

void RestartFrameInterval(uint64_t& handle, int32_t ms) {
    DropFrameInterval(handle);
    if (ms > 0) WidgetHost().RequestFrameInterval(handle, ms);
}

}  // namespace ovix::mp::ui
