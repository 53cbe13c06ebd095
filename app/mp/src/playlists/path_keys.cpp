/*
 * Joins a component onto a path in place, separator first and then the component, checking the
 * length after each append so that a failed one leaves an empty path, not a cut-off one.
 */
#include "playlists/path_keys.h"

#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

// Appends units and reports whether the path grew by them.
bool AppendOrEmpty(oxa::strings::fstring<char>& path, const char* text, std::size_t count) {
    const std::uint32_t before = path.length();
    path.append(text, count);
    if (path.length() == before + count) return true;
    path.assign(nullptr, 0);
    return false;
}

}  // namespace

void AppendPathComponent(oxa::strings::fstring<char>& path,
                         const oxa::strings::fstring<char>& component, char separator) {
    if (component.empty()) return;
    if (path.empty()) {
        path = component;
        return;
    }
    if (separator == 0) separator = fs::GetPathSeparator(path.c_str());
    // Taken before the separator goes on, so "a" + "/b" gives "a//b", while "a/" + "/b" gives
    // "a/b".
    const char last = path.data[path.length() - 1];
    // Stop here on failure: the path is now empty, and going on would leave the bare component as
    // the result.
    if (last != separator && !AppendOrEmpty(path, &separator, 1)) return;

    const char* tail = component.c_str();
    std::size_t count = component.length();
    if (last == '/') {
        while (count > 0 && (*tail == '/' || *tail == '\\')) {
            ++tail;
            --count;
        }
        if (count == 0) return;
    }
    AppendOrEmpty(path, tail, count);
}

}  // namespace ovix::mp
