// The library's folder browser as the player drives it: the screens build
// these over the dialog (ui/screens/browser/source_selection.cpp), so the
// player knows the browser only as a window.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <string>

namespace ovix::mp {
class IDialogWindow;
}

namespace ovix::mp::ui {

// The open folder browser, or null.
IDialogWindow* FindOpenFolderBrowser();
// The browser follows the places as they are now: a root that went takes the
// selections under it along. A window that is no folder browser is left alone
// by this and the next two.
void UpdateFolderBrowserRoots(IDialogWindow* window, const std::string& roots);
// A granted folder joins the browser's roots; a withdrawn one leaves.
void SetFolderBrowserExtraRoot(IDialogWindow* window, const std::string& url, bool present);
// Up one folder, closing the browser when no level is left; false when the
// window is no folder browser.
bool FolderBrowserBack(IDialogWindow* window);

}  // namespace ovix::mp::ui
