/*
 * Converts resume references between text and fields. Parsing runs one splitter twice, first at
 * "!" to part the list reference from the browser text, then at ";" within the first piece, and
 * matches each field by its key, so field order is free. Writing appends the same four keys in a
 * fixed order. No state is kept between calls.
 */
#include "playlists/resume_refs.h"

#include <cstring>
#include <string_view>

namespace ovix::mp {

namespace {

using Text = oxa::strings::fstring<char>;

// The browser text after "root" and the character that follows it.
constexpr std::string_view kBrowserRoot = "root";

// "key:value[:...]": the value up to the next ':' (empty without a ':').
std::string ValueOf(std::string_view field, std::string_view& key) {
    const std::size_t colon = field.find(':');
    // Without a ':' the whole field becomes the key. The key is a view into the caller's
    // characters, so the field must outlive it; the value is a copy.
    key = field.substr(0, colon);
    if (colon == std::string_view::npos) return {};
    const std::string_view rest = field.substr(colon + 1);
    return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

void SplitText(const std::string& text, char separator, std::vector<Text>& out) {
    out.clear();
    const std::size_t end = std::strlen(text.c_str());  // a zero byte ends the text
    const char* data = text.data();
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (data[i] != separator) continue;
        Text piece;
        if (i > start) piece.assign(data + start, i - start);
        out.push_back(std::move(piece));
        start = i + 1;
    }
    if (start < end) {
        Text piece;
        piece.assign(data + start, end - start);
        out.push_back(std::move(piece));
    }
}

bool ParseResumeReference(SResumeReference& out, const std::string& text) {
    if (text.empty()) return false;
    std::vector<Text> parts;
    SplitText(text, '!', parts);
    // Reached when the text starts with a zero byte: it is not empty, yet gives no pieces.
    if (parts.empty()) return false;
    std::vector<Text> fields;
    SplitText(parts[0].c_str(), ';', fields);

    // Values gather in locals so that a rejected text leaves `out` untouched. A repeated key
    // overwrites the earlier value, and an unknown one is skipped.
    int32_t kind = 0;
    int64_t list_id = -1;
    int64_t entry_id = -1;
    int64_t progress = 0;
    for (const Text& field : fields) {
        if (field.empty()) continue;
        std::string_view key;
        const std::string value = ValueOf(field.c_str(), key);
        if (key == "PTYPE") {
            kind = oxa::strings::to_int32(value.c_str());
        } else if (key == "PGUID") {
            list_id = oxa::strings::to_int64(value.c_str());
        } else if (key == "EGUID") {
            entry_id = oxa::strings::to_int64(value.c_str());
        } else if (key == "EPRGR") {
            progress = oxa::strings::to_int64(value.c_str());
        }
    }
    // -1 stands for a missing id, so an id of -1 is refused while -3 passes. Missing progress is
    // accepted as 0.
    if (kind == 0 || list_id == -1 || entry_id == -1) return false;

    out.listKind = kind;
    out.listId = list_id;
    out.entryId = entry_id;
    out.progress = progress;
    out.positionRestored = 0;
    out.browserText = Text();
    // Only the second piece is read: "...!A!B" keeps "A".
    if (parts.size() > 1) {
        const std::string_view browser = parts[1].c_str();
        // "root:TOP:0" leaves "TOP:0"; "root" or "root:" leaves the text empty.
        if (browser.substr(0, kBrowserRoot.size()) == kBrowserRoot) {
            // "root" and the character after it go, whatever that character is.
            if (browser.size() > kBrowserRoot.size() + 1) {
                const std::string_view rest = browser.substr(kBrowserRoot.size() + 1);
                out.browserText.assign(rest.data(), rest.size());
            }
        } else {
            out.browserText.assign(browser.data(), browser.size());
        }
    }
    return true;
}

std::string MakeResumeReference(int64_t list_id, int32_t list_kind, int64_t entry_id,
                                int64_t progress) {
    Text text;
    // Each length passed must match its literal: 6 here, 7 for those with a leading ';'.
    text.assign("PGUID:", 6);
    text.append_int64(list_id);
    text.append(";PTYPE:", 7);
    text.append_int32(list_kind);
    text.append(";EGUID:", 7);
    text.append_int64(entry_id);
    text.append(";EPRGR:", 7);
    text.append_int64(progress);
    return text.c_str();
}

}  // namespace ovix::mp
