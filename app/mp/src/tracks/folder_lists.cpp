/*
 * Turns text from outside into folder lists and decoded wide text, and tests paths against the
 * player's library folders. Parsing splits, sorts and then drops duplicates. Decoding is one
 * forward pass that hands a short run between an ampersand and a semicolon to the entity helpers
 * and copies other characters unchanged.
 */
#include "tracks/folder_lists.h"

#include <algorithm>
#include <cstring>
#include <list>

#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

// "/Music" holds "/Music/a", never "/MusicVideos".
bool LiesInFolder(const char* text, std::size_t text_length, const std::string& folder) {
    return util::IsPathUnder({text, text_length}, folder, "/\\", util::EPathCase::kFoldLatin1);
}

// The caller must have checked the digit with IsHexDigit: whatever is not 0-9 or a-f is taken as
// A-F.
uint32_t HexValue(unsigned short c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Only `name` is folded, and for A-Z alone, so `word` must be given in lower case.
bool NameStartsWith(const unsigned short* name, std::size_t length, const char* word) {
    const std::size_t n = std::strlen(word);
    if (length < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned short c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned short>(c + 32);
        if (c != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

// The character an entity body (between '&' and ';') stands for; false when
// the entity gives nothing.
bool DecodeEntity(const unsigned short* body, std::size_t length, unsigned short& out) {
    // A capital X does not count: "#X41" falls to the decimal branch and fails on its 'X'.
    if (length >= 2 && body[0] == '#' && body[1] == 'x') {
        if (length < 3 || !IsHexDigit(body[2])) return false;
        uint32_t value = 0;
        for (std::size_t i = 2; i < length && IsHexDigit(body[i]); ++i)
            value = (value << 4) | HexValue(body[i]);
        out = static_cast<unsigned short>(value & 0xFFFF);
        return true;
    }
    if (length >= 1 && body[0] == '#') {
        if (length < 2 || body[1] < '0' || body[1] > '9') return false;
        uint32_t value = 0;
        for (std::size_t i = 1; i < length && body[i] >= '0' && body[i] <= '9'; ++i)
            value = value * 10 + (body[i] - '0');
        // A `value` that wrapped at 32 bits still has the right low 16 bits; "#65601" gives 65.
        out = static_cast<unsigned short>(value & 0xFFFF);
        return true;
    }
    static const struct {
        const char* name;
        unsigned short c;
    } kNames[] = {{"amp", '&'}, {"lt", '<'}, {"apos", '\''}, {"quot", '"'}, {"gt", '>'}};
    for (const auto& e : kNames) {
        // This matches a prefix, so a body of "ampere" decodes as '&' too.
        if (NameStartsWith(body, length, e.name)) {
            out = e.c;
            return true;
        }
    }
    return false;
}

}  // namespace

void ParseFolderList(const std::string& text, std::vector<std::string>& list) {
    list.clear();
    std::list<std::string> parts;
    ovix::sfx::util::SplitToList(text, ';', parts);
    list.assign(parts.begin(), parts.end());
    std::sort(list.begin(), list.end(), NaturalLess);
    // std::unique compares neighbours, so the sort must come first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

void AddDeviceLibraryRoot(std::vector<std::string>& list) { list.emplace_back(kDeviceLibraryRoot); }

bool IsLibraryFolder(const char* text) {
    if (text == nullptr) return false;
    const std::size_t length = std::strlen(text);
    for (const std::string& folder : Player().GetLibraryFolders()) {
        if (LiesInFolder(text, length, folder)) return true;
    }
    return false;
}

void DecodeXmlEntities(const oxa::strings::fstring<char>& text, WString& out) {
    WString wide;
    wide.assign_codepage(text.c_str(), text.length());
    const unsigned short* w = wide.c_str();
    const std::size_t n = wide.length();
    std::size_t i = 0;
    while (i < n) {
        const unsigned short c = w[i];
        // Four characters is the shortest named reference, as in "&lt;"; with fewer left, the
        // ampersand is copied as text.
        if (c == '&' && i + 1 < n && n - i >= 4) {
            std::size_t semicolon = 0;
            // The semicolon may stand at most 10 places after the ampersand, which allows a body
            // of 9 characters. Zero can mean "none found" because k starts at 1 or later.
            for (std::size_t k = i + 1; k < n && k <= i + 10; ++k) {
                if (w[k] == ';') {
                    semicolon = k;
                    break;
                }
            }
            if (semicolon != 0) {
                unsigned short decoded = 0;
                if (DecodeEntity(w + i + 1, semicolon - i - 1, decoded)) out.append(&decoded, 1);
                // Resumes past the semicolon even when nothing was decoded, so "&nbsp;" vanishes.
                // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;".
                i = semicolon + 1;
                continue;
            }
        }
        out.append(&c, 1);
        ++i;
    }
}

}  // namespace ovix::mp::util
