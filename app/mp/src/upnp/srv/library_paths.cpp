#include "upnp/srv/library_paths.h"

#include "util/places/url_coding.h"
#include "util/text.h"

namespace ovix::mp::upnp::srv {
namespace {

// The text a file name gives after its last ".", or none.
std::string_view FileExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return name.substr(dot + 1);
}

bool IsBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The codec skips line breaks and quietly drops an unfinished last group;
// a published name has neither, so anything but whole groups of the
// alphabet is refused before it decodes.
bool IsStrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    for (char c : text) {
        if (!IsBase64Character(c)) return false;
    }
    return true;
}

// An absolute path without NUL and without "." or ".." parts: the only
// form a stored track path has, and one that cannot climb out of a folder.
bool IsPlainAbsolutePath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// A network source's file as the library stores it: a letters-only scheme,
// "://", and no control character (the library check that follows is an
// exact match of a stored path, so nothing else of the text is trusted).
bool IsNetworkUrl(std::string_view path) {
    const std::size_t scheme = path.find("://");
    if (scheme == std::string_view::npos || scheme == 0 || scheme + 3 >= path.size()) return false;
    for (std::size_t i = 0; i < scheme; ++i) {
        const char c = path[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

std::string LowerExtension(std::string_view extension) {
    bool ascii = true;
    std::string out(extension);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    if (ascii) return out;
    WString wide = util::WideFromUtf8(out.c_str());
    if (wide.empty()) return out;  // not UTF-8: kept as it came
    util::MakeLowerWide(wide);
    return util::ToUtf8(wide);
}

}  // namespace

std::string LibraryResourcePath(std::string_view path) {
    std::string out(kLibraryResourcePrefix);
    util::SByteBlock block;
    if (!util::Base64EncodeAppend(path.data(), path.size(), block)) return {};
    out.append(reinterpret_cast<const char*>(block.data), block.length);
    out += '.';
    out += FileExtension(path);
    return out;
}

SLibraryResource DecodeLibraryResourcePath(std::string_view name) {
    SLibraryResource out;
    // Characters 6 to 8 are "lib"; the Base64 text starts at the 10th.
    if (name.size() < 9 || name.substr(5, 3) != "lib") return out;
    const std::size_t dot = name.find('.', 9);
    if (dot == std::string_view::npos) return out;
    out.library = true;
    // A request's query is no part of the name: the type comes from the
    // extension before it.
    std::string_view extension = name.substr(dot + 1);
    extension = extension.substr(0, extension.find('?'));
    out.extension = LowerExtension(extension);
    const std::string_view text = name.substr(9, dot - 9);
    if (!IsStrictBase64(text)) return out;
    util::SByteBlock block;
    if (!util::Base64DecodeAppend(text.data(), text.size(), block)) return out;
    std::string path(reinterpret_cast<const char*>(block.data), block.length);
    if (IsPlainAbsolutePath(path)) {
        out.path = std::move(path);
    } else if (IsNetworkUrl(path)) {
        out.network = true;
        out.path = std::move(path);
    }
    return out;
}

}  // namespace ovix::mp::upnp::srv
