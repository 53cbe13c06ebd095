/*
 * Turns names into case-blind hash keys and picks out file extensions and plug-in file names by
 * plain text tests, without touching the file system.
 */
#include "core/registry_keys.h"

#include "oxalib/hash.h"
#include "oxalib/text.h"

namespace ovix::sfx::core {
namespace {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

// Folding goes into a local buffer, so the caller's text stays unchanged: "Ogg" and "oGG" both
// hash as "OGG".
uint32_t NameKey(std::string_view name, size_t limit) {
    char folded[kNameKeyChars];
    const size_t n = name.size() < limit ? name.size() : limit;
    // limit never exceeds kNameKeyChars at the call sites; keep it safe anyway.
    const size_t used = n < sizeof(folded) ? n : sizeof(folded);
    for (size_t i = 0; i < used; ++i) folded[i] = UpperAscii(name[i]);
    return oxa::hash::hash_bytes(folded, static_cast<uint32_t>(used));
}

// "a.tar.gz" gives "gz", while ".so", "name." and "dir.d/file" give nothing. The result views the
// caller's characters, so it must not outlive them.
std::string_view FileExtension(std::string_view name) {
    if (name.size() < 2) return {};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string_view after = name.substr(dot + 1);
    if (after.empty() || after.find('/') != std::string_view::npos) return {};
    return after;
}

bool IsPluginFileName(std::string_view name) {
    if (name.size() <= 5) return false;
    using oxa::strings::starts_with_nocase;
    if (!starts_with_nocase(name, "libplugin") && !starts_with_nocase(name, "plugin") &&
        !starts_with_nocase(name, "libformat") && !starts_with_nocase(name, "format"))
        return false;
    // This test is case-sensitive and accepts any position: "plugin_x.so.1" passes, "plugin_x.SO"
    // does not.
    return name.find(".so") != std::string_view::npos;
}

}  // namespace ovix::sfx::core
