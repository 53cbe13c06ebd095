// The sort modes: one "comes first" test per mode, run by the list's stable
// merge sort over each section's linked entries. Keys are not precomputed:
// a test may skip articles and look library records up again, so sorting
// copies no entry and allocates nothing.
#include "playlists/sort_modes.h"

#include <optional>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"

namespace ovix::mp {

namespace {

// Whether the first text comes before the second in the chosen family.
bool TextFirst(const WString& a, const WString& b, bool natural) {
    if (natural) {
        const unsigned short* sa = SkipLeadingArticle(a.data, a.length());
        const unsigned short* sb = SkipLeadingArticle(b.data, b.length());
        return util::CompareNaturalW(sa, sb) < 0;
    }
    if (a.data == nullptr || b.data == nullptr) return a.data == nullptr && b.data != nullptr;
    return CompareNoCaseW(a.data, b.data) < 0;
}

bool PathFirst(const std::string& a, const std::string& b) {
    return util::CompareNatural(a.c_str(), b.c_str()) < 0;
}

// Year texts as unit sequences, unfolded: a year that is a prefix of the
// other comes first.
int CompareUnits(const unsigned short* a, const unsigned short* b) {
    static constexpr unsigned short kEmpty[1] = {0};
    if (a == nullptr) a = kEmpty;
    if (b == nullptr) b = kEmpty;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

bool DiscTrackFirst(const PLEntry& a, const PLEntry& b) {
    if (a.discNumber != b.discNumber) return a.discNumber < b.discNumber;
    return a.trackNumber < b.trackNumber;
}

bool AlbumFirst(const PLEntry& a, const PLEntry& b, bool natural) {
    if (a.albumId == b.albumId) return DiscTrackFirst(a, b);
    return TextFirst(a.album, b.album, natural);
}

// Entries of two folder groups with different names order by those names;
// an entry without a folder group comes before one with a group, so the
// order stays a total one. Empty: the groups do not decide.
std::optional<bool> FolderGroupFirst(const PLEntry& a, const PLEntry& b) {
    if (a.group == b.group) return std::nullopt;
    if (a.group == nullptr || b.group == nullptr) return a.group == nullptr;
    if (a.group->name == b.group->name) return std::nullopt;
    return PathFirst(a.group->name, b.group->name);
}

// The tests of the modes; `host` answers the library look-ups.
class CSortTests {
public:
    explicit CSortTests(IListsHost& host) : host_(host), natural_(host.SortsAfterArticles()) {}

    bool First(uint32_t mode, const PLEntry& a, const PLEntry& b) const {
        switch (mode) {
            case kSortDefault:
                return DefaultFirst(a, b);
            case kSortTitle:
                return TextFirst(a.titleText, b.titleText, natural_);
            case kSortArtist:
            case kSortArtistAlbum:
                if (a.artistId != b.artistId) return TextFirst(a.artist, b.artist, natural_);
                return AlbumFirst(a, b, natural_);
            case kSortComposer:
                return ComposerFirst(a, b);
            case kSortAlbum:
                return AlbumFirst(a, b, natural_);
            case kSortYearAlbum:
                return YearAlbumFirst(a, b);
            case kSortArtistYearAlbum:
                if (a.artistId != b.artistId) return TextFirst(a.artist, b.artist, natural_);
                return YearAlbumFirst(a, b);
            case kSortRating:
                return RatingFirst(a, b);
            case kSortTempo:
                return TempoFirst(a, b);
            case kSortTrackNr:
                return DiscTrackFirst(a, b);
            case kSortFileName:
                return PathFirst(a.path, b.path);
            case kSortFilePath:
                if (const auto by_folder = FolderGroupFirst(a, b)) return *by_folder;
                return PathFirst(a.path, b.path);
            case kSortFileTime:
                if (a.fileTime != b.fileTime) return a.fileTime < b.fileTime;
                return PathFirst(a.path, b.path);
            default:
                return false;
        }
    }

private:
    bool DefaultFirst(const PLEntry& a, const PLEntry& b) const {
        if (const auto by_folder = FolderGroupFirst(a, b)) return *by_folder;
        return AlbumFirst(a, b, natural_);
    }

    bool ComposerFirst(const PLEntry& a, const PLEntry& b) const {
        if (a.composerId == b.composerId) return AlbumFirst(a, b, false);
        const uint64_t unknown = util::GetUnknownTextIds().composer;
        if (a.composerId == unknown) return false;
        if (b.composerId == unknown) return true;
        const unsigned short* name_a = nullptr;
        const unsigned short* name_b = nullptr;
        const bool has_a = host_.FindComposerName(a.composerId, name_a);
        const bool has_b = host_.FindComposerName(b.composerId, name_b);
        if (!has_a && !has_b) return AlbumFirst(a, b, false);
        if (has_a != has_b) return has_a;
        if (natural_) {
            return util::CompareNaturalW(SkipLeadingArticle(name_a, Length(name_a)),
                                         SkipLeadingArticle(name_b, Length(name_b))) < 0;
        }
        return CompareNoCaseW(name_a, name_b) < 0;
    }

    bool YearAlbumFirst(const PLEntry& a, const PLEntry& b) const {
        if (a.albumId == b.albumId) return DiscTrackFirst(a, b);
        const unsigned short* year_a = nullptr;
        const unsigned short* year_b = nullptr;
        if (host_.FindAlbumYear(a.albumId, year_a) && host_.FindAlbumYear(b.albumId, year_b)) {
            if (const int order = CompareUnits(year_a, year_b); order != 0) return order < 0;
        }
        return TextFirst(a.album, b.album, natural_);
    }

    bool RatingFirst(const PLEntry& a, const PLEntry& b) const {
        const int32_t rating_a = host_.GetTrackRating(a.id);
        const int32_t rating_b = host_.GetTrackRating(b.id);
        if (rating_a != rating_b) return rating_a > rating_b;
        return AlbumFirst(a, b, false);
    }

    bool TempoFirst(const PLEntry& a, const PLEntry& b) const {
        int32_t bpm_a = 0;
        int32_t bpm_b = 0;
        const bool has_a = host_.FindTrackTempo(a.id, bpm_a);
        const bool has_b = host_.FindTrackTempo(b.id, bpm_b);
        if (!has_a || !has_b) return !has_a && has_b;
        if (bpm_a != bpm_b) return bpm_a < bpm_b;
        return AlbumFirst(a, b, false);
    }

    static unsigned Length(const unsigned short* text) {
        unsigned n = 0;
        if (text != nullptr) {
            while (text[n] != 0) ++n;
        }
        return n;
    }

    IListsHost& host_;
    const bool natural_;
};

// Each section of two or more entries by the mode's test; descending runs the
// same test with the entries exchanged, so equivalent entries keep their
// order both ways.
void SortSections(PLGroupList& groups, uint32_t mode, bool descending) {
    const CSortTests tests(ListsHost());
    for (PLGroup* section : groups) {
        if (section->entries.size() < 2) continue;
        section->entries.sort([&](const PLEntry* a, const PLEntry* b) {
            return descending ? tests.First(mode, *b, *a) : tests.First(mode, *a, *b);
        });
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
