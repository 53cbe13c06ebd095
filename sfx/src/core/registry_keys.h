// Keys of the engine factory's registry and the names it accepts, the same for
// both engine builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovix::sfx::core {

// Characters of a name that take part in its key.
inline constexpr size_t kNameKeyChars = 64;
inline constexpr size_t kExtensionKeyChars = 16;

// The key of a format, source or codec-container name (limit kNameKeyChars) or
// of a file extension (kExtensionKeyChars): the lookup3 hash of the first
// `limit` characters with ASCII a to z upper-cased. So a name matches itself in
// any mix of letter case, and two names that agree up to the limit are one.
uint32_t NameKey(std::string_view name, size_t limit);
inline uint32_t NameKey(const char* name) { return NameKey(std::string_view(name), kNameKeyChars); }
inline uint32_t ExtensionKey(std::string_view extension) {
    return NameKey(extension, kExtensionKeyChars);
}

// The extension of a file name: the text after the last "." when the name has
// at least 2 characters, that "." is not its first character, no "/" follows
// it and the text after it is not empty. Empty when there is none.
std::string_view FileExtension(std::string_view name);

// Whether a file in a plug-in folder is taken for a plug-in library: its name
// begins, ignoring ASCII case, with "libplugin", "plugin", "libformat" or
// "format", is longer than 5 characters and contains ".so".
bool IsPluginFileName(std::string_view name);

}  // namespace ovix::sfx::core
