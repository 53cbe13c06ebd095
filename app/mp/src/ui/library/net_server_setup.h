// What the network server choosers hand the library's pickers: the saved
// entries of one kind as chooser rows, and the folder browser set up over a
// server. Neither shows a password: the rows' texts and the browser's root
// (from which the source's folder paths are made) keep the login at most.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CDirListDialog;

namespace ui {

// Fills the chooser with the saved entries of the kind, by address; each
// row's text is the address without a password. False without a chooser.
bool FillNetServerChooser(uint32_t kind, IListSelectDialog* chooser);
// The folder browser's root over a server: scheme "://", the login and "@"
// when there is one (never a password), host, ":" port when given; with
// `single_root` the first URL's path follows, trailing "/" trimmed, else
// every URL's path is marked selected. False, nothing changed, for an empty
// list or a first URL that does not split or (kinds 2 to 4) names no host.
bool SetupRemoteDirListDialog(uint32_t kind, CDirListDialog* browser,
                              const std::vector<std::string>& urls, bool single_root);
}  // namespace ui

}  // namespace ovix::mp
