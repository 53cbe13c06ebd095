// The sort modes: one "comes first" test per mode over records that hold
// what the test compares, found once per entry (texts after their articles,
// the library's years, names, tempos and ratings), then the section's nodes
// relinked in the sorted order. The records are merged exactly as the
// list's own merge sort merges its nodes, so every list comes out as that
// sort would leave it, ties and all.
#include "playlists/sort_modes.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// One entry as a sort compares it. `text` and `album` point into the
// entry's texts or the host's records, and then into CSortKeys' copies;
// `year` into the host's records, which the sort's caller keeps still while
// it runs.
struct SSortItem {
    PLEntryList::iterator node;
    const PLEntry* entry = nullptr;
    // The mode's leading text: the title, the artist or the composer name,
    // after its articles in natural order.
    const unsigned short* text = nullptr;
    // The album text, after its articles in natural order.
    const unsigned short* album = nullptr;
    const unsigned short* year = nullptr;  // when `has` (year modes)
    int32_t number = 0;                    // rating or tempo
    bool has = false;                      // the library has the year, name or tempo
};

// Texts as unit sequences, unfolded: one that is a prefix of the other comes
// first (year texts, and the natural keys).
int CompareUnits(const unsigned short* a, const unsigned short* b) {
    static constexpr unsigned short kEmpty[1] = {0};
    if (a == nullptr) a = kEmpty;
    if (b == nullptr) b = kEmpty;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// Whether the first text comes before the second in the chosen family; in
// natural order both are the natural keys of the texts after their articles
// (CSortKeys), whose unit order is the natural order.
bool KeyFirst(const unsigned short* a, const unsigned short* b, bool natural) {
    if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
    if (natural) return CompareUnits(a, b) < 0;
    return CompareNoCaseW(a, b) < 0;
}

unsigned UnitCount(const unsigned short* text) {
    unsigned n = 0;
    if (text != nullptr) {
        while (text[n] != 0) ++n;
    }
    return n;
}

// A text as the chosen family compares it.
const unsigned short* SortKey(const WString& text, bool natural) {
    return natural ? SkipLeadingArticle(text.data, text.length()) : text.data;
}

bool DiscTrackFirst(const PLEntry& a, const PLEntry& b) {
    if (a.discNumber != b.discNumber) return a.discNumber < b.discNumber;
    return a.trackNumber < b.trackNumber;
}

// The album rule in the chosen family (the records' album keys) ...
bool AlbumFirst(const SSortItem& a, const SSortItem& b, bool natural) {
    if (a.entry->albumId == b.entry->albumId) return DiscTrackFirst(*a.entry, *b.entry);
    return KeyFirst(a.album, b.album, natural);
}

// ... and in the plain family, which the library modes' ties use.
bool PlainAlbumFirst(const PLEntry& a, const PLEntry& b) {
    if (a.albumId == b.albumId) return DiscTrackFirst(a, b);
    return KeyFirst(a.album.data, b.album.data, false);
}

// Entries of two folder groups with different names order by those names;
// an entry without a folder group comes before one with a group, so the
// order stays a total one. Empty: the groups do not decide.
std::optional<bool> FolderGroupFirst(const PLEntry& a, const PLEntry& b) {
    if (a.group == b.group) return std::nullopt;
    if (a.group == nullptr || b.group == nullptr) return a.group == nullptr;
    if (a.group->name == b.group->name) return std::nullopt;
    return util::NaturalLess(a.group->name, b.group->name);
}

bool YearAlbumFirst(const SSortItem& a, const SSortItem& b, bool natural) {
    if (a.entry->albumId == b.entry->albumId) return DiscTrackFirst(*a.entry, *b.entry);
    if (a.has && b.has) {
        if (const int order = CompareUnits(a.year, b.year); order != 0) return order < 0;
    }
    return KeyFirst(a.album, b.album, natural);
}

// What the merges move: a record's leading text beside the record, so that
// a title sort reads only the texts.
struct SSortRef {
    const unsigned short* text = nullptr;
    const SSortItem* item = nullptr;
};

// The test of a mode over two records.
template <uint32_t Mode>
bool ItemFirst(const SSortRef& ra, const SSortRef& rb, bool natural) {
    [[maybe_unused]] const SSortItem& a = *ra.item;
    [[maybe_unused]] const SSortItem& b = *rb.item;
    [[maybe_unused]] const PLEntry& ea = *a.entry;
    [[maybe_unused]] const PLEntry& eb = *b.entry;
    if constexpr (Mode == kSortTitle) {
        return KeyFirst(ra.text, rb.text, natural);
    } else if constexpr (Mode == kSortDefault) {
        if (const auto by_folder = FolderGroupFirst(ea, eb)) return *by_folder;
        return AlbumFirst(a, b, natural);
    } else if constexpr (Mode == kSortArtist || Mode == kSortArtistAlbum) {
        if (ea.artistId != eb.artistId) return KeyFirst(ra.text, rb.text, natural);
        return AlbumFirst(a, b, natural);
    } else if constexpr (Mode == kSortComposer) {
        if (ea.composerId == eb.composerId) return PlainAlbumFirst(ea, eb);
        const uint64_t unknown = util::GetUnknownTextIds().composer;
        if (ea.composerId == unknown) return false;
        if (eb.composerId == unknown) return true;
        if (!a.has && !b.has) return PlainAlbumFirst(ea, eb);
        if (a.has != b.has) return a.has;
        if (natural) return KeyFirst(ra.text, rb.text, true);
        return CompareNoCaseW(ra.text, rb.text) < 0;
    } else if constexpr (Mode == kSortAlbum) {
        return AlbumFirst(a, b, natural);
    } else if constexpr (Mode == kSortYearAlbum) {
        return YearAlbumFirst(a, b, natural);
    } else if constexpr (Mode == kSortArtistYearAlbum) {
        if (ea.artistId != eb.artistId) return KeyFirst(ra.text, rb.text, natural);
        return YearAlbumFirst(a, b, natural);
    } else if constexpr (Mode == kSortRating) {
        if (a.number != b.number) return a.number > b.number;
        return PlainAlbumFirst(ea, eb);
    } else if constexpr (Mode == kSortTempo) {
        if (!a.has || !b.has) return !a.has && b.has;
        if (a.number != b.number) return a.number < b.number;
        return PlainAlbumFirst(ea, eb);
    } else if constexpr (Mode == kSortTrackNr) {
        return DiscTrackFirst(ea, eb);
    } else if constexpr (Mode == kSortFileName) {
        return util::NaturalLess(ea.path, eb.path);
    } else if constexpr (Mode == kSortFilePath) {
        if (const auto by_folder = FolderGroupFirst(ea, eb)) return *by_folder;
        return util::NaturalLess(ea.path, eb.path);
    } else {
        static_assert(Mode == kSortFileTime);
        if (ea.fileTime != eb.fileTime) return ea.fileTime < eb.fileTime;
        return util::NaturalLess(ea.path, eb.path);
    }
}

// What the mode compares of one entry, asked of the library once. The
// lookups a test might skip are pure, so asking them ahead changes nothing.
void FillItem(SSortItem& item, uint32_t mode, bool natural, IListsHost& host) {
    const PLEntry& e = *item.entry;
    switch (mode) {
        case kSortDefault:
        case kSortArtist:
        case kSortAlbum:
        case kSortYearAlbum:
        case kSortArtistYearAlbum:
        case kSortArtistAlbum:
            // The modes whose album rule follows the chosen family.
            item.album = SortKey(e.album, natural);
            break;
        default:
            break;
    }
    switch (mode) {
        case kSortTitle:
            item.text = SortKey(e.titleText, natural);
            break;
        case kSortArtist:
        case kSortArtistAlbum:
            item.text = SortKey(e.artist, natural);
            break;
        case kSortArtistYearAlbum:
            item.text = SortKey(e.artist, natural);
            item.has = host.FindAlbumYear(e.albumId, item.year);
            break;
        case kSortYearAlbum:
            item.has = host.FindAlbumYear(e.albumId, item.year);
            break;
        case kSortComposer:
            if (e.composerId != util::GetUnknownTextIds().composer) {
                item.has = host.FindComposerName(e.composerId, item.text);
                if (item.has && natural) {
                    item.text = SkipLeadingArticle(item.text, UnitCount(item.text));
                }
            }
            break;
        case kSortRating:
            item.number = host.GetTrackRating(e.id);
            break;
        case kSortTempo:
            item.has = host.FindTrackTempo(e.id, item.number);
            break;
        default:
            break;
    }
}

// The records' texts copied side by side, so that the comparisons read one
// block of memory instead of every entry's own buffers; in natural order
// each text's natural key instead, so that a comparison neither parses digit
// runs nor folds letters again. A null text stays null (it sorts before an
// empty one).
class CSortKeys {
public:
    void Gather(std::vector<SSortItem>& items, bool natural) {
        if (natural) return GatherNatural(items);
        std::size_t units = 0;
        for (const SSortItem& item : items) units += Units(item.text) + Units(item.album);
        units_.resize(units);
        unsigned short* at = units_.data();
        for (SSortItem& item : items) {
            item.text = Copy(item.text, at);
            item.album = Copy(item.album, at);
        }
    }

private:
    // Offsets while the keys grow, pointers once they are all made.
    void GatherNatural(std::vector<SSortItem>& items) {
        units_.clear();
        offsets_.clear();
        for (const SSortItem& item : items) {
            for (const unsigned short* text : {item.text, item.album}) {
                offsets_.push_back(text != nullptr ? units_.size() : kNoKey);
                if (text != nullptr) util::AppendNaturalKeyW(text, units_);
            }
        }
        const std::size_t* offset = offsets_.data();
        for (SSortItem& item : items) {
            item.text = KeyAt(*offset++);
            item.album = KeyAt(*offset++);
        }
    }
    const unsigned short* KeyAt(std::size_t offset) const {
        return offset != kNoKey ? units_.data() + offset : nullptr;
    }
    static std::size_t Units(const unsigned short* text) {
        return text != nullptr ? UnitCount(text) + 1 : 0;
    }
    static const unsigned short* Copy(const unsigned short* text, unsigned short*& at) {
        if (text == nullptr) return nullptr;
        const unsigned short* const copy = at;
        while ((*at++ = *text++) != 0) {
        }
        return copy;
    }

    static constexpr std::size_t kNoKey = ~std::size_t{0};
    std::vector<unsigned short> units_;
    std::vector<std::size_t> offsets_;
};

// Merges the sorted runs [first, first + left) and [first + left, first +
// left + right); an item of the later run goes first only when it comes
// strictly first, as the list's merge takes them.
template <class Less>
void MergeRuns(SSortRef* first, std::size_t left, std::size_t right, SSortRef* buffer,
               const Less& less) {
    std::copy(first, first + left, buffer);
    const SSortRef* l = buffer;
    const SSortRef* const l_end = buffer + left;
    SSortRef* r = first + left;
    SSortRef* const r_end = r + right;
    SSortRef* out = first;
    while (l != l_end && r != r_end) {
        if (less(*r, *l)) {
            *out++ = *r++;
        } else {
            *out++ = *l++;
        }
    }
    std::copy(l, l_end, out);  // the rest of the later run is in place
}

// A run of a power of two items from its two halves, as the list's sort
// builds its runs of that size.
template <class Less>
void SortRun(SSortRef* first, std::size_t count, SSortRef* buffer, const Less& less) {
    if (count < 2) return;
    if (count == 2) {
        if (less(first[1], first[0])) std::swap(first[0], first[1]);
        return;
    }
    const std::size_t half = count / 2;
    SortRun(first, half, buffer, less);
    SortRun(first + half, half, buffer, less);
    MergeRuns(first, half, half, buffer, less);
}

// The order std::list::sort leaves: runs of the powers of two in the count,
// the largest at the front, each sorted alone, then merged from the back
// (each run with everything after it). Merging in that shape makes the same
// comparisons with the same outcomes, so even a test that is no strict weak
// order (texts of two artist ids that tie while their albums do not) gives
// the list's order.
template <class Less>
void SortAsList(std::vector<SSortRef>& items, std::vector<SSortRef>& buffer, const Less& less) {
    const std::size_t n = items.size();
    buffer.resize(n);
    std::vector<std::size_t> runs;  // each run's start
    std::size_t start = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const std::size_t size = std::size_t{1} << bit;
        if ((n & size) == 0) continue;
        SortRun(items.data() + start, size, buffer.data(), less);
        runs.push_back(start);
        start += size;
    }
    for (std::size_t i = runs.size() - 1; i-- > 0;) {
        const std::size_t left = runs[i + 1] - runs[i];
        MergeRuns(items.data() + runs[i], left, n - runs[i + 1], buffer.data(), less);
    }
}

// Each section of two or more entries by the mode's test; descending runs the
// same test with the entries exchanged, so equivalent entries keep their
// order both ways.
template <uint32_t Mode>
void SortSectionsBy(PLGroupList& groups, bool descending) {
    IListsHost& host = ListsHost();
    const bool natural = host.SortsAfterArticles();
    std::vector<SSortItem> items;
    std::vector<SSortRef> refs;
    std::vector<SSortRef> buffer;
    CSortKeys keys;
    for (PLGroup* section : groups) {
        PLEntryList& entries = section->entries;
        if (entries.size() < 2) continue;
        items.clear();
        items.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            SSortItem& item = items.emplace_back();
            item.node = it;
            item.entry = *it;
            FillItem(item, Mode, natural, host);
        }
        keys.Gather(items, natural);
        refs.clear();
        for (const SSortItem& item : items) refs.push_back({item.text, &item});
        if (descending) {
            SortAsList(refs, buffer, [natural](const SSortRef& a, const SSortRef& b) {
                return ItemFirst<Mode>(b, a, natural);
            });
        } else {
            SortAsList(refs, buffer, [natural](const SSortRef& a, const SSortRef& b) {
                return ItemFirst<Mode>(a, b, natural);
            });
        }
        // Relinking keeps every node, so positions into the section stay valid.
        for (const SSortRef& ref : refs) entries.splice(entries.end(), entries, ref.item->node);
    }
}

void SortSections(PLGroupList& groups, uint32_t mode, bool descending) {
    switch (mode) {
        case kSortDefault:
            return SortSectionsBy<kSortDefault>(groups, descending);
        case kSortTitle:
            return SortSectionsBy<kSortTitle>(groups, descending);
        case kSortArtist:
            return SortSectionsBy<kSortArtist>(groups, descending);
        case kSortComposer:
            return SortSectionsBy<kSortComposer>(groups, descending);
        case kSortAlbum:
            return SortSectionsBy<kSortAlbum>(groups, descending);
        case kSortYearAlbum:
            return SortSectionsBy<kSortYearAlbum>(groups, descending);
        case kSortArtistYearAlbum:
            return SortSectionsBy<kSortArtistYearAlbum>(groups, descending);
        case kSortArtistAlbum:
            return SortSectionsBy<kSortArtistAlbum>(groups, descending);
        case kSortRating:
            return SortSectionsBy<kSortRating>(groups, descending);
        case kSortTempo:
            return SortSectionsBy<kSortTempo>(groups, descending);
        case kSortTrackNr:
            return SortSectionsBy<kSortTrackNr>(groups, descending);
        case kSortFileName:
            return SortSectionsBy<kSortFileName>(groups, descending);
        case kSortFilePath:
            return SortSectionsBy<kSortFilePath>(groups, descending);
        case kSortFileTime:
            return SortSectionsBy<kSortFileTime>(groups, descending);
        default:
            return;
    }
}

// The kinds whose DEFAULT order is the order they were loaded in.
bool KeepsLoadingOrder(uint32_t kind) {
    switch (kind) {
        case kListPlaylistFile:
        case kListQueue:
        case kListRating:
        case kListRecentlyAdded:
        case kListRecentlyPlayed:
        case kListAssembled:
        case kListMostPlayed:
            return true;
        default:
            return false;
    }
}

}  // namespace

void CPlayList::Sort(uint32_t mode, uint32_t flags) {
    if (mode > kLastSortMode) return;
    const bool descending = (flags & kSortFlagDescending) != 0;
    if (mode != kSortDefault) {
        SortSections(groups, mode, descending);
    } else if (!KeepsLoadingOrder(type)) {
        SortDefaultOrder(descending);
    } else if (descending) {
        for (PLGroup* section : groups) section->entries.reverse();
    }
}

void CPlayList::SortDefaultOrder(bool descending) {
    SortSections(groups, kSortDefault, descending);
}

}  // namespace ovix::mp
