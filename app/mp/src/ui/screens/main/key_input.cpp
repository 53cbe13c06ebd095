// Key input: the remote and media keys the platform delivers as command 40,
// the typed characters of command 14 (text entry first, then the library
// page's lookup or search, then the hotkeys), and Escape.
//
// Threads: the main thread, under the global player lock.
#include <cstdint>

#include "ovixgfx/button.h"
#include "player/core/player_commands.h"
#include "player/core/player_posts.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/state/frame_timers.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen.h"
#include "util/key_codes.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the area's files.
namespace key_input {

// The category of the browser's TOP list layers.
constexpr int32_t kTopBrowserCategory = 14;

// The flags the keys' commands carry: a platform request run at once.
constexpr uint32_t kKeyCommandFlags = kCommandPlatform | kCommandAtOnce;
// The pages of the main screen: the home page the snap goes back to, and the
// library.
constexpr int32_t kPageHomePage = 1;
constexpr int32_t kPageLibraryPage = 2;
// The pending seek of a hotkey, ten-thousandths of the track a step.
constexpr int32_t kSeekStep = 1000;

// The second interface hold belongs to a phone's modal platform screens,
// which a desktop does not show: it is never set.
bool SecondHoldSet() { return false; }

bool RestsOn(const CPlayerInterface& player, int32_t page) {
    switch (page) {
        case 0:
            return player.IsScreenPage0();
        case 1:
            return player.IsScreenPage1();
        case 2:
            return player.IsScreenPage2();
        default:
            return false;
    }
}

// Upper-cases a hotkey character: a-z directly; the punctuation between
// "Z" and the letters and after them stays as it is.
int32_t HotkeyCase(int32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    return c;
}

// The seek step of the hotkey row Q to P; -1 for another character.
int32_t SeekRowIndex(int32_t c) {
    static constexpr char kRow[] = "QWERTYUIOP";
    for (int32_t i = 0; kRow[i] != 0; ++i)
        if (kRow[i] == c) return i;
    return -1;
}

// Step 1: the character edits an open text entry. True when one is open:
// a character the entry refuses (a letter in a number) is dropped there, and
// never falls through to the lookup or the hotkeys behind the entry.
bool TypeIntoTextEntry(CPlayerInterface& player, int32_t c) {
    if (!player.InterfacePorts().ScreensPart().Keyboard().visible) return false;
    switch (c) {
        case '\b':
            player.KeyboardBackspace();
            break;
        case '\n':
        case keys::kEscape:
            KeyboardEnter(player);
            break;
        default:
            KeyboardChar(player, static_cast<char16_t>(c));
            break;
    }
    return true;
}

// Step 3: on the library page a printable character that is no hotkey opens
// the lookup bar (when the browser shows one of its lookup buttons) or the
// global search (on the browser's top view), whose text it begins: the
// keyboard they show takes it as the first character typed.
void OpenLookupForCharacter(CPlayerInterface& player, int32_t character) {
    if (!RestsOn(player, kPageLibraryPage) || player.CountOpenDialogs() != 0) return;
    const ui::SMainScreen& s = ui::MainScreen();
    const bool lookupShown = (s.lookupButton != nullptr && s.lookupButton->IsVisible() != 0) ||
                             (s.lupButton != nullptr && s.lupButton->IsVisible() != 0);
    if (lookupShown) {
        player.InterfacePorts().Screens().OpenLookupControl(true);
    } else if (player.InterfacePorts().Screens().GetCurrentBrowserLayerCategory() ==
               kTopBrowserCategory) {
        player.InterfacePorts().Screens().ShowGlobalSearch(false);
    } else {
        return;
    }
    KeyboardChar(player, static_cast<char16_t>(character));
}

}  // namespace key_input

using namespace key_input;

bool CPlayerInterface::OnRemoteKey(int32_t key) {
    if ((InterfacePorts().PlayerHost().InterfaceSuspended() || SecondHoldSet()) &&
        key != keys::kMute)
        return false;
    switch (key) {
        case keys::kPlayPause:
            InterfacePorts().PostCommand(commands::kTogglePlay, kKeyCommandFlags, 0, 0, 0);
            return true;
        case keys::kSettings:
            InterfacePorts().PostCommand(commands::kOpenSettings, kKeyCommandFlags, 0, 0, 0);
            return true;
        case keys::kEscape:
            return OnEscapeKey();
        case keys::kPageUp:
        case keys::kPageDown:
        case keys::kLeft:
        case keys::kUp:
        case keys::kRight:
        case keys::kDown:
            // The list and page keys: a page or a row of the front list, a
            // page of the main screen.
            return OnKeyboardKey(static_cast<uint64_t>(key));
        case keys::kSearch:
            InterfacePorts().PostCommand(commands::kGlobalSearch, kKeyCommandFlags, 0, 0, 0);
            return true;
        case keys::kMute:
            InterfacePorts().PostCommand(commands::kMute, kKeyCommandFlags, -1, 0, 0);
            return true;
        default:
            return false;
    }
}

bool CPlayerInterface::OnEscapeKey() {
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return true;
    // Posted as the platform posts them: ordinary, first argument 1, 1 ms on.
    auto post = [this](int32_t command) {
        InterfacePorts().PostCommand(command, kCommandPlatform, 1, 0, 1);
    };
    if (CountOpenDialogs() != 0) {
        post(commands::kBackNavigation);
        return true;
    }
    const bool home = RestsOn(*this, kPageHomePage);
    if (InterfacePorts().Screens().GetCurrentBrowserLayerCategory() > 12) {
        if (!home) post(commands::kSnapPage);
        return true;
    }
    if (RestsOn(*this, kPageLibraryPage))
        post(commands::kBrowserBack);
    else if (!home)
        post(commands::kSnapPage);
    return true;
}

bool CPlayerInterface::OnKeyboardChar(int32_t character) {
    if (TypeIntoTextEntry(*this, character)) return true;
    if (InterfacePorts().PlayerHost().InterfaceSuspended() || SecondHoldSet()) return false;
    const bool printable = character > 31 && character != 127;
    // Step 2: the hotkeys; this host runs a single layout, where they always
    // act, on the library page too.
    const int32_t c = HotkeyCase(character);
    switch (c) {
        case ' ':
            InterfacePorts().PostCommand(
                InterfacePorts().IsPlaying() ? commands::kPause : commands::kPlay, kKeyCommandFlags,
                0, 0, 0);
            return true;
        case 'B':
            InterfacePorts().PostCommand(commands::kPreviousTrack, kKeyCommandFlags, 0, 0, 0);
            return true;
        case 'N':
            InterfacePorts().PostCommand(commands::kNextTrack, kKeyCommandFlags, 0, 0, 0);
            return true;
        case 'M':
            InterfacePorts().PostCommand(commands::kOpenSettings, kKeyCommandFlags, 0, 0, 0);
            return true;
        case 'S':
            InterfacePorts().PostCommand(commands::kGlobalSearch, kKeyCommandFlags, 0, 0, 0);
            return true;
        case 'D':
            DSPSettingsDialog::Show();
            return true;
        default:
            break;
    }
    const int32_t row = SeekRowIndex(c);
    if (row < 0) {
        if (printable) OpenLookupForCharacter(*this, character);
        return false;
    }
    InterfacePorts().RequestSeek(row * kSeekStep, false);
    InterfacePorts().SetDirtyFlag(frame::kPlaybackStateBit);
    return true;
}

}  // namespace ovix::mp
