// The player's side of what the dialogs and the widgets ask of it: the
// dialog host (device, dialog layer, dialog stack, frame requests, per-frame
// targets, activity, settings) and the widget host (frame requests, the
// rating task, the current track, the keyboard, haptics). The GUI build
// installs both before the main screen, hangs the dialog layer above it and
// reopens the dialogs that were open at the last release; the release saves
// the open dialogs before their windows close and removes both hosts last,
// after the dialogs are gone.
//
// Threads: the main thread, under the global player lock.
#pragma once

namespace ovix::gfx {
class IGUIManager;
}

namespace ovix::mp {
class CDialogStack;
class CPlayerInterface;
class CPlayerPlayback;
}  // namespace ovix::mp

namespace ovix::mp {
// The player's notice: the key's localised text upper-cased, then the suffix
// (playback_notices.cpp).
void ShowPlayerNotice(CPlayerPlayback& player, const char* key, const char* suffix);
}  // namespace ovix::mp

namespace ovix::mp::ui {

void InstallUiHosts(CPlayerInterface& player);
// The top control strip's host (top_ctrls_host.cpp), installed and removed
// with the others.
void InstallTopCtrlHost(CPlayerInterface& player);
void RemoveTopCtrlHost();
// Makes the dialog layer "Lyr[DIALOGS]" on top of the manager's items; false
// when it cannot be made.
bool AttachDialogLayer(ovix::gfx::IGUIManager* manager);
// Reopens the dialogs the last release saved.
void RestoreDialogs();
// Keeps the open dialogs' state through the release.
void SaveDialogs();
// Forgets the dialog layer and restores the hosts' defaults.
void RemoveUiHosts();
// The player's dialog stack (it outlives the GUI).
CDialogStack& PlayerDialogStack();
// Forgets the dialogs the stack keeps for the next build.
void ClearPlayerDialogs();

}  // namespace ovix::mp::ui
