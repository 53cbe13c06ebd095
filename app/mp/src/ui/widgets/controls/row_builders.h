// The control builders the library rows use (the dialog area lies below the
// widgets, so the rows reach the panel, square-button and radio-button
// builders through the table installed here).
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::ui {

// Installs the builders for the library rows; Uninstall leaves them without.
void InstallRowBuilders();
void UninstallRowBuilders();

}  // namespace ovix::mp::ui
