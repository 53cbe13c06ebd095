/*
 * Builds and cuts path texts by their characters. The separator is the caller's or, when that is
 * 0, the one fs::GetPathSeparator picks for the path, so joining and stripping follow the same
 * rule. The ".." test takes both slashes as separators, while IsPathUnder leaves the choice to its
 * caller. AppendPath runs JoinPath on a fresh string.
 */
#include "util/places/paths.h"

#include <utility>

#include "oxalib/text.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::util {

void JoinPath(std::string& out, const std::string& base, const std::string& tail, char separator) {
    // An empty base leaves what out already holds, and the tail is then joined to that. The tail
    // must not be out itself, because this assignment would overwrite it before it is read.
    if (!base.empty()) out = base;
    if (tail.empty()) return;
    if (out.empty()) {
        out = tail;
        return;
    }
    const char sep = separator != 0 ? separator : fs::GetPathSeparator(out.c_str());
    const bool after_slash = out.back() == '/';
    if (out.back() != sep) out.push_back(sep);
    std::size_t skip = 0;
    if (after_slash) {
        while (skip < tail.size() && (tail[skip] == '/' || tail[skip] == '\\')) ++skip;
    }
    out.append(tail, skip, std::string::npos);
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool IsReservedNameChar(uint32_t c) {
    switch (c) {
        case '"':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

bool StartsWithDriveLetter(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const char c = path[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasDotDotComponent(std::string_view path) {
    std::size_t start = 0;
    // The "<=" admits one last, possibly empty part after a final separator. For "a/.." the second
    // round spans 2 to 4 and matches; "a..b" is a single part and does not.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool IsPathUnder(std::string_view path, std::string_view folder, std::string_view separators,
                 EPathCase compare) {
    if (folder.empty() || path.size() < folder.size()) return false;
    const bool prefixed = compare == EPathCase::kExact
                              ? path.substr(0, folder.size()) == folder
                              : oxa::strings::starts_with_nocase_latin1(path, folder);
    if (!prefixed) return false;
    auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    // Equal lengths are settled here, so the index below is read only when the path is longer than
    // the folder.
    if (path.size() == folder.size() || is_separator(folder.back())) return true;
    return is_separator(path[folder.size()]);
}

bool StripDirectory(WString& text, unsigned short separator) {
    const std::size_t n = text.length();
    if (n == 0) return false;
    unsigned short sep = separator;
    if (sep == 0) {
        const std::string head = ToUtf8(text).substr(0, 6);
        sep = fs::GetPathSeparator(head.c_str());
    }
    auto last_of = [&](unsigned short c) -> long {
        for (std::size_t i = n; i-- > 0;) {
            if (text.data[i] == c) return static_cast<long>(i);
        }
        return -1;
    };
    long at = last_of(sep);
    if (at < 0) {
        sep = sep == '\\' ? '/' : '\\';
        at = last_of(sep);
    }
    if (at < 0 || static_cast<std::size_t>(at) == n - 1) return false;
    text.assign(text.data + at + 1, text.data + n);
    return true;
}

}  // namespace ovix::mp::util

namespace ovix::mp::fs {

void AppendPath(std::string& out, const std::string& base, const std::string& tail) {
    // Starting empty makes an empty base yield the tail alone, and out is replaced only after both
    // inputs have been read.
    std::string joined;
    util::JoinPath(joined, base, tail);
    out = std::move(joined);
}

}  // namespace ovix::mp::fs
