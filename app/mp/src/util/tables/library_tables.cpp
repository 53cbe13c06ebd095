/*
 * Translates between browser categories, list kinds, sort modes and their stored or displayed
 * names by indexing constant tables. Two tables point at each other: a category row holds its list
 * kind and a list kind row holds its category, and titles and icons are found by crossing from one
 * to the other. Most getters answer an out-of-range number with null, 0 or a default entry. The
 * category order has its own parser and formatter, which build on the category tokens.
 */
#include "util/tables/library_tables.h"

#include <cstring>

#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

struct SCategory {
    const char* token;
    const char* icon;
    uint32_t list_kind;
};

// The row number is the category id that kListKinds and the top-view functions use, so rows can't
// be reordered alone. Each list_kind must lead back to its own row: ALBUM is row 3 with kind 5,
// and kind 5 names category 3.
const SCategory kCategories[kBrowseCategoryCount] = {
    {"PLIST", "icon_plist.png", 2},        {"ARTIST", "icon_artist.png", 4},
    {"COMPOSER", "icon_composer.png", 13}, {"ALBUM", "icon_album.png", 5},
    {"GENRE", "icon_genre.png", 3},        {"SONG", "icon_song.png", 6},
    {"QUEUE", "icon_queue.png", 7},        {"RADIO", "icon_radio.png", 8},
    {"FOLDER", "icon_folder.png", 9},      {"YEAR", "icon_year.png", 12},
    {"RATING", "icon_rating.png", 11},     {"TEMPO", "icon_cat_tempo.png", 14},
    {"SOURCE", "icon_source.png", 10},
};

// Several kinds may share a category, as 9 and 16 both do with folders (8). Kinds with null texts
// belong to category 5.
struct SListKind {
    const char* title;
    const char* description;
    uint32_t category;
};

// List kinds 2 to 26.
const SListKind kListKinds[25] = {
    {"LBL__PLL_PLAYLISTS", "LBL__PLL_PLAYLISTS", 0},
    {"LBL__PLL_GENRES", "LBL__DESC_GENRE", 4},
    {"LBL__PLL_ARTISTS", "LBL__DESC_ARTIST", 1},
    {"LBL__PLL_ALBUMS", "LBL__DESC_ALBUM", 3},
    {"LBL__SONGS_OR_RECS", "LBL__DESC_TITLE", 5},
    {"LBL__PLL_QUEUE", "LBL__PLL_QUEUE", 6},
    {"LBL__PLL_STREAMING", "LBL__PLL_STREAMING", 7},
    {"LBL__PLL_FOLDERS", "LBL__DESC_FOLDER", 8},
    {"LBL__PLL_SOURCES", "LBL__PLL_SOURCES", 12},
    {"LBL__PLL_RATINGS", "LBL__PLL_RATINGS", 10},
    {"LBL__PLL_YEARS", "LBL__DESC_YEAR", 9},
    {"LBL__PLL_COMPOSERS", "LBL__DESC_COMPOSER", 2},
    {"LBL__PLL_TEMPO", "LBL__PLL_TEMPO", 11},
    {nullptr, nullptr, 5},
    {"LBL__PLL_FOLDERS", "LBL__DESC_FOLDER", 8},
    {nullptr, nullptr, 5},
    {"LBL__PLL_RECENTLY_ADDED", "LBL__PLL_RECENTLY_ADDED", 0},
    {"LBL__PLL_RECENTLY_PLAYED", "LBL__PLL_RECENTLY_PLAYED", 0},
    {nullptr, nullptr, 5},
    {nullptr, nullptr, 5},
    {nullptr, nullptr, 5},
    {nullptr, nullptr, 5},
    {nullptr, nullptr, 5},
    {nullptr, nullptr, 5},
    {"LBL__PLL_MOST_PLAYED", "LBL__PLL_MOST_PLAYED", 0},
};

// Kinds start at 2, so kind 5 reads entry 3; kinds 0, 1 and those above 26 give null.
const SListKind* ListKind(uint32_t kind) {
    return kind >= 2 && kind <= 26 ? &kListKinds[kind - 2] : nullptr;
}

// The position is the sort mode's number, which GetDefaultSortMode returns as a literal; inserting
// a name in the middle would shift those meanings.
const char* const kSortModes[14] = {
    "DEFAULT",      "TITLE",  "ARTIST", "COMPOSER", "ALBUM",    "YEAR_ALBUM", "ARTIST_YEAR_ALBUM",
    "ARTIST_ALBUM", "RATING", "TEMPO",  "TRACK_NR", "FILENAME", "FILEPATH",   "FILETIME",
};

const char* const kLoopImages[7][2] = {
    {"button_flat_loop.png", nullptr},
    {"button_flat_loop_single.png", nullptr},
    {"button_flat_single.png", nullptr},
    {"button_flat_loop_ab.png", "button_flat_loop_ab_begin.png"},
    {"button_flat_plist_once.png", nullptr},
    {"button_flat_sequential.png", nullptr},
    {"button_flat_single_next.png", nullptr},
};

}  // namespace

const char* GetBrowseCategoryToken(uint32_t category) {
    return category < kBrowseCategoryCount ? kCategories[category].token : nullptr;
}

// Works on a local copy, so a failed parse leaves the caller's order as it was. Exactly 13 known
// names without a repeat can only be a permutation of the categories. An empty text fails because
// its single empty name matches no token.
bool ParseBrowseCategoryOrder(const char* text, BrowseCategoryOrder& order) {
    constexpr auto kCount = static_cast<int32_t>(kBrowseCategoryCount);
    if (text == nullptr) return false;
    BrowseCategoryOrder parsed{};
    std::array<bool, kBrowseCategoryCount> seen{};
    const std::string whole(text);
    std::size_t start = 0;
    int32_t parts = 0;
    while (true) {
        const std::size_t bar = whole.find('|', start);
        const std::string name =
            whole.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // Tested before the write below, so a 14th name can't run past the array. A trailing '|'
        // after 13 names is refused here too, as it starts an empty 14th name.
        if (parts >= kCount) return false;
        int32_t category = -1;
        for (int32_t c = 0; c < kCount; ++c) {
            const char* token = GetBrowseCategoryToken(static_cast<uint32_t>(c));
            if (token != nullptr && name == token) category = c;
        }
        // An unknown name or one named twice would leave a category out of
        // the TOP list and give another two root layers.
        if (category < 0 || seen[category]) return false;
        seen[category] = true;
        parsed[parts++] = category;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (parts != kCount) return false;
    order = parsed;
    return true;
}

// Writes what ParseBrowseCategoryOrder reads back, provided the order is a permutation. An entry
// out of range, including a negative one, which the cast makes huge, leaves an empty name between
// the bars, and the parser then refuses the text.
void FormatBrowseCategoryOrder(const BrowseCategoryOrder& order, std::string& text) {
    constexpr auto kCount = static_cast<int32_t>(kBrowseCategoryCount);
    text.clear();
    for (int32_t i = 0; i < kCount; ++i) {
        if (i > 0) text += '|';
        const char* token = GetBrowseCategoryToken(static_cast<uint32_t>(order[i]));
        if (token != nullptr) text += token;
    }
}

SIconDesc GetBrowseCategoryIcon(uint32_t category) {
    SIconDesc icon{};
    if (category < kBrowseCategoryCount) icon.file = kCategories[category].icon;
    return icon;
}

// The 0 for an unknown category is itself no list kind, so the lookups by kind treat it as unknown
// as well.
uint32_t BrowseCategoryToListKind(uint32_t category) {
    return category < kBrowseCategoryCount ? kCategories[category].list_kind : 0;
}

// Unknown kinds count as songs (5), so GetListKindIcon has an icon file for any number.
uint32_t ListKindToBrowseCategory(uint32_t list_kind) {
    const SListKind* k = ListKind(list_kind);
    return k != nullptr ? k->category : 5;
}

// A negative kind turns into a large unsigned one and so ends at the fallback category 5.
int32_t BrowseCategoryOfKind(int32_t list_kind) {
    return static_cast<int32_t>(ListKindToBrowseCategory(static_cast<uint32_t>(list_kind)));
}

SIconDesc GetListKindIcon(uint32_t list_kind) {
    return GetBrowseCategoryIcon(ListKindToBrowseCategory(list_kind));
}

const char* GetListKindTitleKey(uint32_t list_kind) {
    const SListKind* k = ListKind(list_kind);
    return k != nullptr ? k->title : nullptr;
}

const char* GetListKindDescKey(uint32_t list_kind) {
    const SListKind* k = ListKind(list_kind);
    return k != nullptr ? k->description : nullptr;
}

// Kinds in range can lack a title too: 15, 17 and 20 to 25 show "-".
WString GetListKindText(uint32_t list_kind) {
    const char* key = GetListKindTitleKey(list_kind);
    return key != nullptr ? LocalizedWide(key) : WideFromUtf8("-");
}

WString GetBrowseCategoryText(uint32_t category) {
    if (category >= kBrowseCategoryCount) return WideFromUtf8("-");
    return GetListKindText(BrowseCategoryToListKind(category));
}

// The results index kSortModes: albums (5) sort by TRACK_NR, folders (9 and 16) by FILEPATH, years
// (12) by ALBUM and tempo (14) by TEMPO. For kinds 6 and 11 the list id decides as well: song list
// 5 gets FILETIME, and rating list 0 gets ALBUM.
uint32_t GetDefaultSortMode(uint32_t list_kind, uint64_t list_id) {
    switch (list_kind) {
        case 5:
            return 10;
        case 6:
            return list_id == 5 ? 13 : 0;
        case 9:
        case 16:
            return 12;
        case 11:
            return list_id == 0 ? 4 : 0;
        case 12:
            return 4;
        case 14:
            return 9;
        default:
            return 0;
    }
}

// A mode out of range is written as DEFAULT, so the result is a name that ParseSortMode knows.
const char* GetSortModeKey(uint32_t sort_mode) {
    return sort_mode >= 1 && sort_mode <= 13 ? kSortModes[sort_mode] : kSortModes[0];
}

// A null or unknown name gives 0, which a caller can't tell from a stored "DEFAULT".
uint32_t ParseSortMode(const char* key) {
    if (key == nullptr) return 0;
    for (uint32_t i = 0; i < 14; ++i) {
        if (std::strcmp(key, kSortModes[i]) == 0) return i;
    }
    return 0;
}

std::pair<const char*, const char*> GetLoopModeImages(uint32_t loop_mode) {
    if (loop_mode > 6) return {nullptr, nullptr};
    return {kLoopImages[loop_mode][0], kLoopImages[loop_mode][1]};
}

bool IsEffectTypeAvailable(uint32_t effect_type) {
    constexpr uint32_t kPitchShifter = 9, kCrossover = 16;
    return effect_type != kPitchShifter && effect_type != kCrossover;
}

bool IsTopViewShownByDefault(uint32_t item) {
    switch (item) {
        case 0:
        case 5:
        case 6:
        case 8:
        case 12:
            return true;
        default:
            return false;
    }
}

// No item shown by default is withheld here, so the chooser lists each of them. Numbers from 13 up
// also answer true, so the caller has to keep to real categories.
bool IsTopViewOffered(uint32_t item) { return item != 2 && item != 7 && item != 10 && item != 11; }

}  // namespace ovix::mp::util
