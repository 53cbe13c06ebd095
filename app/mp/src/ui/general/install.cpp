// The general dialogs' classes, registered with the dialog entries when the
// player's interface is built; until then their entries open nothing.
#include "player/ports/ui_hosts.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/help_dialog.h"
#include "ui/general/language_dialog.h"

namespace ovix::mp::ui {

void RegisterGeneralDialogs() {
    RegisterExplainDialog();
    RegisterHelpDialog();
    RegisterLanguageDialog();
}

}  // namespace ovix::mp::ui
