// A locale text reaching the player: the interface language (the host
// part's), or the device locale the start hands over (the start values');
// what the two say about the layout, the fonts and the legacy code page
// is the host part's (host_part_data.cpp).
//
// Threads: the main thread (the start entry, the string tables' load).
#include <string>

#include "player/host/host_part.h"
#include "player/host/host_part_data.h"

namespace ovix::mp {

const std::string& CPlayerHost::InterfaceLanguage() const { return HostPart().UiLanguage(); }

void CPlayerHost::SetLanguageFlags(const char* code) { HostPart().SetFontPreferences(code); }

void CPlayerHost::SetLanguage(const char* locale, bool uiLanguage) {
    const std::string text = locale != nullptr ? locale : "";
    if (!uiLanguage) StartValues().startLocale = text;
    HostPart().ApplyLocale(text, uiLanguage, StartValues().startLocale);
}

}  // namespace ovix::mp
