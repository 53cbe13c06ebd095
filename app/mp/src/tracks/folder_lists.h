// Texts from outside the player: the list of folders the user granted (one
// text of paths joined by ";"), and XML character and entity references from network sources.
//
// Threads: stateless, except IsLibraryFolder, which reads the player's
// library folders.
#pragma once

#include <string>
#include <vector>

#include "oxalib/fstring.h"
#include "util/text.h"

namespace ovix::mp::util {

// The device music library's root; on Linux it has no content.
inline constexpr const char* kDeviceLibraryRoot = "itunes://all";

// Splits `text` at every ";" into `list` (cleared first), sorts it in natural
// order and removes adjacent equal entries.
void ParseFolderList(const std::string& text, std::vector<std::string>& list);
// Appends the device-library root; the caller sorts and removes duplicates.
void AddDeviceLibraryRoot(std::vector<std::string>& list);
// True when the text lies in one of the player's library folders: the folder
// is a prefix (case folded) that the text ends with or follows with '/' or
// '\'; a folder ending with a separator matches every text it prefixes. A
// null text or an empty folder entry never matches.
bool IsLibraryFolder(const char* text);

// Appends the text with its character references (decimal and "#x" hex, low
// 16 bits) and the entities amp, lt, apos, quot and gt decoded; other named
// entities are dropped. 8-bit text is UTF-8 when valid, else the legacy code
// page.
void DecodeXmlEntities(const oxa::strings::fstring<char>& text, WString& out);

}  // namespace ovix::mp::util
