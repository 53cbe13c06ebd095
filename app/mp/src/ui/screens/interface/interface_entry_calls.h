// What the interface's entries call of each other across the screens' files
// (the main-screen widgets, the panels they close, the layouts, the
// keyboard's text and the page step): taken out of the player's screens
// members because nothing outside the screens names them.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace ovix::mp {

// True for a main-screen widget (the play and top controls, gain, spectrum,
// category bars, lookup, bottom controls, wait strip, track information,
// waveform, level meter): one the player or the widget host records, or a
// window of one of theirs that is still fading out.
bool IsMainScreenWidget(const CPlayer& player, IDialogWindow* window);
// The list filter bar toggled; only on the library page.
void ToggleListFilterBar(CPlayer& player);
// The full-page spectrum, made when none is open; null while the interface
// is suspended.
IDialogWindow* OpenSpectrumWidget(const CPlayer& player);
// The top strip slid up when it shows.
void CloseTopBarPanel(const CPlayer& player);
// A layout's size in pixels on this display, and whether the display has
// the size of the layout in use.
CPlayer::SLayoutSize GetLayoutSize(int32_t layout);
bool IsLayoutActive();

// A typed code unit joins the keyboard's text: false when the keyboard is
// hidden or its kind refuses the unit. Enter ends the text (a dialog's
// keeps a line break) and hides the keyboard.
bool KeyboardChar(CPlayer& player, char16_t unit);
void KeyboardEnter(CPlayer& player);
// Posts the page step (type 50): towards the start with `pageUp`.
void PostListPage(CPlayer& player, bool pageUp);

}  // namespace ovix::mp
