/*
 * Passes util two function pointers: the maker of CUITheme, filed under kServiceThemes, and the
 * theme text colour reader.
 */
#include "uikit/install.h"

#include "services/global_services.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"

namespace ovix::mp::uikit {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceThemes, &util::MakeGlobalService<CUITheme>);
    util::SetThemeColourReader(&GetThemeStoreTextColour);
}

}  // namespace ovix::mp::uikit
