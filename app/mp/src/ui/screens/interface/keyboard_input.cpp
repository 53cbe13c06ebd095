// The player's keyboard block: showing and hiding the on-screen keyboard for
// a text, and the typed characters, deletions and whole texts the platform
// sends while it shows.
#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/host/interface_screens.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/keyboard_state.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

namespace {

constexpr char16_t kFirstPrivateUse = 0xE000;
constexpr char16_t kLastPrivateUse = 0xF8FF;
// DEVENT_TYPE__KEYBOARD's kind: the visibility changed.
constexpr int64_t kKeyboardEventVisible = 1;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool KeyboardAccepts(uint32_t type, char16_t unit) {
    if (unit >= kFirstPrivateUse && unit <= kLastPrivateUse) return false;
    if (type != kKeyboardNumeric) return true;
    if (unit >= u'0' && unit <= u'9') return true;
    switch (unit) {
        case u'+':
        case u',':
        case u'-':
        case u'.':
        case u'\t':
        case u'\n':
        case u'\f':
        case u'\r':
            return true;
        default:
            return false;
    }
}

void RemoveLastCharacter(std::u16string& text) {
    if (text.empty()) return;
    const size_t size = text.size();
    const bool pair =
        size >= 2 && IsLowSurrogate(text[size - 1]) && IsHighSurrogate(text[size - 2]);
    text.resize(size - (pair ? 2 : 1));
}

namespace {

// Tells the platform and the bus how the keyboard stands now.
void AnnounceKeyboard(CPlayerInterface& player) {
    platform::ShowKeyboard(player.keyboard.visible, static_cast<int32_t>(player.keyboard.type),
                           player.keyboard.text.c_str());
    const SEventArg argument{kKeyboardEventVisible, player.keyboard.visible ? 1 : 0};
    if (player.eventBus) player.DispatchOnBus("DEVENT_TYPE__KEYBOARD", &argument);
}

// The text the keyboard edits shows its new content.
void RefreshKeyboardTarget(const SKeyboardState& keyboard) {
    if (keyboard.mode == kKeyboardForFilterBar) {
        // The open lookup bar shows the new text and searches the list with it.
        ui::LookupCtrlWidget* bar = ui::WidgetHost().GetLookupWidget();
        if (bar != nullptr && bar->GetWindow() != nullptr) {
            const ovix::gfx::SGUIWindowParams changed = {ui::LookupCtrlWidget::kEventText, 0, 0};
            bar->GetWindow()->PostEvent(kWindowMessage, &changed);
        }
    } else if (keyboard.mode == kKeyboardForDialog) {
        // The open text entry shows the whole new text on its next frame.
        IDialogWindow* entry = ui::WidgetHost().GetTextEntry();
        if (entry != nullptr && entry->GetWindow() != nullptr) {
            const ovix::gfx::SGUIWindowParams changed = {0, 0, 0};
            entry->GetWindow()->PostEvent(kWindowMessage, &changed);
        }
    }
}

}  // namespace

void CPlayerInterface::ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* text,
                                    bool show) {
    // The owner kind is whose text is edited; `mode` the keyboard's kind.
    const auto target = static_cast<uint32_t>(ownerKind);
    if (!show) {
        // Only the text that asked for the keyboard hides it.
        if (!keyboard.visible || keyboard.mode != target) return;
        keyboard.mode = 0;
    } else {
        keyboard.mode = target;
        // The platform tells of a keyboard it took away through a queued
        // command; one still queued now was sent for a keyboard hidden before
        // this one shows (the player hid it itself, as when the interface is
        // made anew with a text entry open) and would end the new entry.
        // Dropped before the platform is asked, so that a failure to show
        // this one is still told.
        RemoveQueuedCommands(commands::kKeyboardClosed);
    }
    keyboard.visible = show;
    keyboard.type = static_cast<uint32_t>(mode);
    keyboard.text = text != nullptr ? std::u16string(text) : std::u16string();
    AnnounceKeyboard(*this);
}

void CPlayerInterface::ToggleKeyboard() {
    keyboard.visible = !keyboard.visible;
    AnnounceKeyboard(*this);
}

bool KeyboardChar(CPlayerInterface& player, char16_t unit) {
    if (!player.keyboard.visible || !KeyboardAccepts(player.keyboard.type, unit)) return false;
    player.keyboard.text.push_back(unit);
    RefreshKeyboardTarget(player.keyboard);
    return true;
}

bool CPlayerInterface::KeyboardBackspace() {
    if (keyboard.visible && !keyboard.text.empty()) {
        RemoveLastCharacter(keyboard.text);
        RefreshKeyboardTarget(keyboard);
    }
    return keyboard.visible;
}

void KeyboardEnter(CPlayerInterface& player) {
    if (!player.keyboard.visible) return;
    if (player.keyboard.mode == kKeyboardForDialog) {
        player.keyboard.text.push_back(u'\n');
        RefreshKeyboardTarget(player.keyboard);
    } else if (player.keyboard.mode == kKeyboardForFilterBar) {
        player.keyboard.text.clear();
        // The filter bar has its text; it slides out.
        if (ui::LookupCtrlWidget* bar = ui::WidgetHost().GetLookupWidget()) bar->OnBack(true);
    }
    player.keyboard.visible = false;
    AnnounceKeyboard(player);
}

// Closing the keyboard commits the entry as Return does.
void CPlayerInterface::CloseKeyboard() { KeyboardEnter(*this); }

IDialogWindow* CPlayerInterface::OpenTextEntryDialog(const char16_t* text, int32_t mode) {
    // One text entry at a time, and none while the interface is away.
    if (uiSuspended) return nullptr;
    if (IDialogWindow* open = ui::WidgetHost().GetTextEntry()) return open;
    return ui::EditTextFieldDialog::Show(text, mode);
}

void CPlayerInterface::SetKeyboardText(const char16_t* text) {
    keyboard.text = text != nullptr ? std::u16string(text) : std::u16string();
    RefreshKeyboardTarget(keyboard);
}

}  // namespace ovix::mp
