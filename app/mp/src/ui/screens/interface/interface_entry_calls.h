// What the interface's entries call of each other across the screens' files
// (the main-screen widgets, the panels they close, the layouts, the
// keyboard's text, the page step, the widgets kept in step with playback and
// the notices and bars opened on demand): taken out of the player's screens
// members because nothing outside the screens names them.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "player/host/interface_screens.h"

namespace ovix::gfx {
class IGUIItem;
}  // namespace ovix::gfx

namespace ovix::mp {

// True for a main-screen widget (the play and top controls, gain, spectrum,
// category bars, lookup, bottom controls, wait strip, track information,
// waveform, level meter): one the player or the widget host records, or a
// window of one of theirs that is still fading out.
bool IsMainScreenWidget(const CPlayerInterface& player, IDialogWindow* window);
// The list filter bar toggled; only on the library page.
void ToggleListFilterBar(CPlayerInterface& player);
// The full-page spectrum, made when none is open; null while the interface
// is suspended.
IDialogWindow* OpenSpectrumWidget(const CPlayerInterface& player);
// The top strip slid up when it shows.
void CloseTopBarPanel(const CPlayerInterface& player);
// A layout's size in pixels on this display, and whether the display has
// the size of the layout in use.
CPlayerState::SLayoutSize GetLayoutSize(int32_t layout);
bool IsLayoutActive();

// A typed code unit joins the keyboard's text: false when the keyboard is
// hidden or its kind refuses the unit. Enter ends the text (a dialog's
// keeps a line break) and hides the keyboard.
bool KeyboardChar(CPlayerInterface& player, char16_t unit);
void KeyboardEnter(CPlayerInterface& player);
// Posts the page step (type 50): towards the start with `pageUp`.
void PostListPage(CPlayerInterface& player, bool pageUp);

// Widgets the player keeps in step: play-state items (their state is 1
// while playback runs, else the paused display value) and animated dialogs
// (each holds a frame-interval request while listed; SetAnimatedWidgetsRunning
// starts and stops them).
void AddPlayStateWidget(CPlayerInterface& player, ovix::gfx::IGUIItem* widget);
void RemovePlayStateWidget(CPlayerInterface& player, ovix::gfx::IGUIItem* widget);
void AddAnimatedWidget(CPlayerInterface& player, IDialogWindow* widget, int32_t intervalMs);
void RemoveAnimatedWidget(CPlayerInterface& player, IDialogWindow* widget);

// The source scan's progress notice shown.
void PostSourceScanNotice(CPlayerInterface& player);
// The bottom controls: the open ones, else new ones; null while the
// interface is suspended.
IDialogWindow* OpenBottomControls(const CPlayerInterface& player, int32_t mode, CPlayList* list);
// Whether a platform volume change opens the volume panel: never while the
// interface is suspended or hidden, nor within 3000 ms of the last output
// open, nor over an open panel; forced, or otherwise unless the main list
// keeps the volume keys on the display page.
bool ShouldShowVolumePanel(CPlayerInterface& player, bool force);

}  // namespace ovix::mp
