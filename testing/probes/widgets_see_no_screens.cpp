// area: mp_ui_widgets
// The widgets lie below the screens that arrange them: a widget that needs
// the main screen asks its host.
// clang-format off
#include "ui/widgets/panels/gain_ctrl.h"
#include "ui/screens/browser/list_find.h"
// clang-format on
