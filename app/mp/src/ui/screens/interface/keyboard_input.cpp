// The player's keyboard block: showing and hiding the on-screen keyboard for
// a text, and the typed characters, deletions and whole texts the platform
// sends while it shows.
#include "player/core/event_bus.h"
#include "player/core/player_commands.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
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
    const SKeyboardState& keyboard = player.InterfacePorts().ScreensPart().Keyboard();
    platform::ShowKeyboard(keyboard.visible, static_cast<int32_t>(keyboard.type),
                           keyboard.text.c_str());
    const SEventArg argument{kKeyboardEventVisible, keyboard.visible ? 1 : 0};
    if (player.InterfacePorts().EventBus())
        player.InterfacePorts().DispatchOnBus("DEVENT_TYPE__KEYBOARD", &argument);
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
    // Only the text that asked for the keyboard hides it.
    if (!InterfacePorts().ScreensPart().SetKeyboard(
            static_cast<uint32_t>(ownerKind), show, static_cast<uint32_t>(mode),
            text != nullptr ? std::u16string(text) : std::u16string()))
        return;
    // The platform tells of a keyboard it took away through a queued
    // command; one still queued now was sent for a keyboard hidden before
    // this one shows (the player hid it itself, as when the interface is
    // made anew with a text entry open) and would end the new entry.
    // Dropped before the platform is asked, so that a failure to show this
    // one is still told.
    if (show) InterfacePorts().RemoveQueuedCommands(commands::kKeyboardClosed);
    AnnounceKeyboard(*this);
}

void CPlayerInterface::ToggleKeyboard() {
    InterfacePorts().ScreensPart().Keyboard().visible =
        !InterfacePorts().ScreensPart().Keyboard().visible;
    AnnounceKeyboard(*this);
}

bool KeyboardChar(CPlayerInterface& player, char16_t unit) {
    SKeyboardState& keyboard = player.InterfacePorts().ScreensPart().Keyboard();
    if (!keyboard.visible || !KeyboardAccepts(keyboard.type, unit)) return false;
    keyboard.text.push_back(unit);
    RefreshKeyboardTarget(keyboard);
    return true;
}

bool CPlayerInterface::KeyboardBackspace() {
    SKeyboardState& keyboard = InterfacePorts().ScreensPart().Keyboard();
    if (keyboard.visible && !keyboard.text.empty()) {
        RemoveLastCharacter(keyboard.text);
        RefreshKeyboardTarget(keyboard);
    }
    return keyboard.visible;
}

void KeyboardEnter(CPlayerInterface& player) {
    SKeyboardState& keyboard = player.InterfacePorts().ScreensPart().Keyboard();
    if (!keyboard.visible) return;
    if (keyboard.mode == kKeyboardForDialog) {
        keyboard.text.push_back(u'\n');
        RefreshKeyboardTarget(keyboard);
    } else if (keyboard.mode == kKeyboardForFilterBar) {
        keyboard.text.clear();
        // The filter bar has its text; it slides out.
        if (ui::LookupCtrlWidget* bar = ui::WidgetHost().GetLookupWidget()) bar->OnBack(true);
    }
    keyboard.visible = false;
    AnnounceKeyboard(player);
}

// Closing the keyboard commits the entry as Return does.
void CPlayerInterface::CloseKeyboard() { KeyboardEnter(*this); }

IDialogWindow* CPlayerInterface::OpenTextEntryDialog(const char16_t* text, int32_t mode) {
    // One text entry at a time, and none while the interface is away.
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return nullptr;
    if (IDialogWindow* open = ui::WidgetHost().GetTextEntry()) return open;
    return ui::EditTextFieldDialog::Show(text, mode);
}

void CPlayerInterface::SetKeyboardText(const char16_t* text) {
    InterfacePorts().ScreensPart().Keyboard().text =
        text != nullptr ? std::u16string(text) : std::u16string();
    RefreshKeyboardTarget(InterfacePorts().ScreensPart().Keyboard());
}

}  // namespace ovix::mp
