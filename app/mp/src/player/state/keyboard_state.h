// The on-screen keyboard as the player keeps it: whether it shows, for which
// text (the list filter bar or the top dialog's text field), of which kind,
// and the text typed so far in UTF-16 code units.
//
// Threads: the player's main thread, or under the global player lock.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {

// Whose text the keyboard edits.
inline constexpr uint32_t kKeyboardForFilterBar = 1;
inline constexpr uint32_t kKeyboardForDialog = 2;
// The numeric keyboard kind; every other kind types free text.
inline constexpr uint32_t kKeyboardNumeric = 1;

struct SKeyboardState {
    bool visible = false;
    uint32_t mode = 0;  // kKeyboardFor*, 0 once hidden
    uint32_t type = 0;
    std::u16string text;
};

// Whether a typed unit may join the text: never a private-use character; on
// the numeric keyboard only digits, "+", ",", "-", "." and tab, line feed,
// form feed or carriage return.
bool KeyboardAccepts(uint32_t type, char16_t unit);

// Removes the last character of `text`: both units of a surrogate pair.
void RemoveLastCharacter(std::u16string& text);

}  // namespace ovix::mp
