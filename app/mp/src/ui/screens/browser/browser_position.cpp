// The browser position text a play list keeps: where in the library browser
// it was opened, as "TOP:3,ITR:2,POS:10|TYPE:5,GUID:12345,LPOS:7;", written,
// read back and replayed in the browser.
#include <cstdlib>
#include <string>
#include <vector>

#include "oxalib/fstring.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "playlists/resume_refs.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_layer.h"

namespace ovix::mp {

namespace {

using Piece = oxa::strings::fstring<char>;

// An item's key (before its first ':') and value (up to the next ':').
struct SItem {
    // Text before the first colon, or the whole item when it has none; ParseBrowserPosition
    // compares it exactly, case included.
    std::string key;
    std::string value;
};

// Splits "POS:10" into "POS" and "10". A second colon ends the value, so "POS:10:7" still gives
// "10", and an item without a colon gets an empty value, which ToNumber turns into 0.
SItem SplitItem(const Piece& item) {
    const std::string text(item.c_str(), item.length());
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return {text, {}};
    const std::size_t end = text.find(':', colon + 1);
    return {text.substr(0, colon),
            text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1)};
}

// Decimal (or "0x" hexadecimal) text; what does not read is 0.
int64_t ToNumber(const std::string& value) {
    if (value.empty()) return 0;
    // Base 0 lets the prefix choose the base, so a leading 0 means octal and "010" reads as 8.
    // FormatBrowserPosition writes plain decimal without padding. Reading stops at the first
    // character that does not fit, and out-of-range text is clamped to the 64-bit limits.
    return static_cast<int64_t>(std::strtoll(value.c_str(), nullptr, 0));
}

}  // namespace

// Splits at '|' first, then ',' for the head and ';' then ',' for the path. Unknown keys are
// skipped and a missing head key leaves that member of record as it was, so pass a fresh record. A
// false result can still leave record filled in.
bool CPlayerScreens::ParseBrowserPosition(CPlayerState::BrowserPosition& record, const char* text) {
    if (text == nullptr || *text == '\0') return false;
    std::vector<Piece> pieces;
    SplitText(text, '|', pieces);
    if (pieces.empty()) return false;

    std::vector<Piece> items;
    SplitText(std::string(pieces[0].c_str(), pieces[0].length()), ',', items);
    for (const Piece& piece : items) {
        const SItem item = SplitItem(piece);
        const auto value = static_cast<int32_t>(ToNumber(item.value));
        if (item.key == "TOP") {
            record.top = value;
        } else if (item.key == "ITR") {
            record.iterator = value;
        } else if (item.key == "POS") {
            record.position = value;
        }
    }

    // Unlike the head members, the path never keeps old steps, even when the text has no second
    // part.
    record.path.clear();
    if (pieces.size() > 1) {
        std::vector<Piece> elements;
        SplitText(std::string(pieces[1].c_str(), pieces[1].length()), ';', elements);
        for (const Piece& element : elements) {
            CPlayerState::BrowserPosition::SElement out;
            std::vector<Piece> fields;
            SplitText(std::string(element.c_str(), element.length()), ',', fields);
            for (const Piece& field : fields) {
                const SItem item = SplitItem(field);
                if (item.key == "TYPE") {
                    out.type = static_cast<int32_t>(ToNumber(item.value));
                } else if (item.key == "GUID") {
                    // The GUID keeps all 64 bits, while the other numbers are narrowed to 32.
                    out.guid = ToNumber(item.value);
                } else if (item.key == "LPOS") {
                    out.listPosition = static_cast<int32_t>(ToNumber(item.value));
                }
            }
            record.path.push_back(out);
        }
    }
    // A top of 14 is refused only here, after everything has been read.
    return record.top != 14;
}

// Replaces text. An empty path leaves it ending in '|', and every path element ends in ';', the
// last one too.
void CPlayerScreens::FormatBrowserPosition(const CPlayerState::BrowserPosition& record,
                                           std::string& text) {
    text.clear();
    text += "TOP:" + std::to_string(record.top) + ",ITR:" + std::to_string(record.iterator) +
            ",POS:" + std::to_string(record.position) + "|";
    for (const CPlayerState::BrowserPosition::SElement& element : record.path) {
        text += "TYPE:" + std::to_string(element.type) + ",GUID:" + std::to_string(element.guid) +
                ",LPOS:" + std::to_string(element.listPosition) + ";";
    }
}

void CPlayerScreens::ShowListByRef(const char* text) {
    CPlayerState::BrowserPosition record;
    if (!ParseBrowserPosition(record, text)) return;
    // Without a browser there is nothing to move yet: its build shows it.
    if (GetCurrentBrowserLayer() == nullptr) {
        // The raw text is held, not the parsed record.
        ScreensPart().HoldBrowserPosition(text);
        return;
    }
    // Back to the top of the current category over its category layers.
    while (true) {
        // Category and layer are read anew on each pass, since BrowserBack can change both.
        const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
        SBrowserLayer* layer = GetCurrentBrowserLayer();
        if (c < 0 || c >= CPlayerState::kCategoryCount || BrowserIndex(c) <= 0 ||
            layer == nullptr || layer->category > 12)
            break;
        if (!BrowserBack()) return;
    }
    if (!NavigateBrowser(record.top)) return;
    // Looked up again at each use, because opening an item can change the current layer. The top
    // layer shows the list view held by the screens part, other layers own theirs.
    auto viewOf = [this]() -> ListView* {
        SBrowserLayer* layer = GetCurrentBrowserLayer();
        if (layer == nullptr) return nullptr;
        return layer->IsTop() ? ScreensPart().TopListView() : layer->listView.get();
    };
    if (ListView* view = viewOf(); view != nullptr && record.position != 0)
        view->SetTopIndex(record.position, false);
    // Each step opens the first group row whose kind and id both match. A step without a match is
    // passed over, and the next one is searched for in the same list.
    for (const CPlayerState::BrowserPosition::SElement& element : record.path) {
        ListView* view = viewOf();
        if (view == nullptr) break;
        for (ListView::ListEntryBase* entry : view->Entries()) {
            auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
            if (row == nullptr || row->rowType != kRowTypeGroup ||
                row->kind != static_cast<uint32_t>(element.type) ||
                row->itemId != static_cast<uint64_t>(element.guid))
                continue;
            OpenBrowserItem(row, 0);
            // The list position belongs to the list just opened, not to the one holding the row.
            if (ListView* opened = viewOf(); opened != nullptr && element.listPosition != 0)
                opened->SetTopIndex(element.listPosition, false);
            // Leaves the entries of the earlier list once a row has been opened from it.
            break;
        }
    }
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    // With an iterator of 2 and a browser index of 5 this calls BrowserBackTo(3); at an index of 2
    // or less nothing is undone.
    if (c >= 0 && c < CPlayerState::kCategoryCount && record.iterator < BrowserIndex(c))
        BrowserBackTo(record.iterator + 1);
}

}  // namespace ovix::mp
