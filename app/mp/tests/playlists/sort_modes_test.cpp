// The sort modes in both directions, in natural order after articles and in
// the plain folded order, against orders written out by hand: missing
// library records, the unknown composer, equal keys keeping their order, the
// kinds that keep their loading order and folder groups.
#include "playlists/sort_modes.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"

namespace ovix::mp {
namespace {

// The library as the sort sees it: album years, composer names, tempos and
// ratings by id, and the article option.
class SortHost final : public IListsHost {
public:
    bool SortsAfterArticles() override { return natural; }
    // On a hit, year points into the WString held by the map, so it stays valid until that map
    // entry is changed or erased. On a miss it is left untouched and the false return is the sole
    // signal that the album has no record.
    bool FindAlbumYear(uint64_t album_id, const unsigned short*& year) override {
        const auto it = years.find(album_id);
        if (it == years.end()) return false;
        year = it->second.data;
        return true;
    }
    bool FindComposerName(uint64_t composer_id, const unsigned short*& name) override {
        const auto it = composers.find(composer_id);
        if (it == composers.end()) return false;
        name = it->second.data;
        return true;
    }
    // A missing tempo is reported as false rather than as 0, so the sort can tell "no record" from
    // a stored value. GetTrackRating below has no such signal.
    bool FindTrackTempo(uint64_t track_id, int32_t& bpm) override {
        const auto it = tempos.find(track_id);
        if (it == tempos.end()) return false;
        bpm = it->second;
        return true;
    }
    int32_t GetTrackRating(uint64_t track_id) override {
        const auto it = ratings.find(track_id);
        // An unrated track and one rated 0 look the same to the sort: both give 0.
        return it == ratings.end() ? 0 : it->second;
    }

    // Off by default, so a test that does not set it runs in the plain order.
    bool natural = false;
    std::map<uint64_t, WString> years;
    std::map<uint64_t, WString> composers;
    std::map<uint64_t, int32_t> tempos;
    std::map<uint64_t, int32_t> ratings;
};

// One entry of a case; the label names it in the expected order.
struct SortRow {
    // Must not be null, because Fill copies it into a std::string. The rows are initialised by
    // position, so a field added or moved in this struct shifts the meaning of the values in the
    // tests below.
    const char* label;
    const char* title = nullptr;  // null: no buffer
    uint64_t albumId = 0;
    const char* album = "";
    uint64_t artistId = 0;
    const char* artist = "";
    uint64_t composerId = 0;
    uint16_t disc = 0;
    uint16_t track = 0;
    const char* path = "";
    int64_t fileTime = 0;
    const char* folder = nullptr;  // folder group name; null: no group
};

WString SortText(const char* text) {
    // Null becomes an empty WString, so the optional fields of a row need no check of their own.
    return text != nullptr ? util::WideFromUtf8(text) : WString();
}

class SortModes : public ::testing::Test {
protected:
    void SetUp() override { SetListsHost(&host); }
    // The host is a member of the fixture and dies with it, so the global pointer is cleared
    // before that happens.
    void TearDown() override { SetListsHost(nullptr); }

    // Fills one section of `list` per group of rows.
    void Fill(CPlayList& list, uint32_t kind, const std::vector<std::vector<SortRow>>& sections) {
        list.type = kind;
        // Declared outside the section loop, so rows naming the same folder share one PLGroup even
        // when they stand in different sections.
        std::map<std::string, PLGroup*> folders;  // owned by the list
        int64_t next_folder = 1;
        // Ids run on across sections: the first row is 1, the second 2. The keys of host.tempos
        // and host.ratings rely on this numbering, so reordering rows also moves their tempos and
        // ratings.
        uint64_t next_id = 1;
        for (const auto& rows : sections) {
            auto* section = new PLGroup(0, "top");
            list.groups.push_back(section);
            for (const SortRow& s : rows) {
                auto* e = new PLEntry;
                e->id = next_id++;
                // Skipped for a null title so that titleText keeps its default state, the "no
                // buffer" case, instead of being assigned a converted text.
                if (s.title != nullptr) e->titleText = SortText(s.title);
                e->album = SortText(s.album);
                e->artist = SortText(s.artist);
                e->albumId = s.albumId;
                e->artistId = s.artistId;
                e->composerId = s.composerId;
                e->discNumber = s.disc;
                e->trackNumber = s.track;
                e->path = s.path;
                e->fileTime = s.fileTime;
                if (s.folder != nullptr) {
                    // The reference is to the map's own slot, which operator[] creates as null for
                    // a new name. Assigning to group below therefore records it for the next row
                    // with that folder.
                    PLGroup*& group = folders[s.folder];
                    if (group == nullptr) {
                        group = new PLGroup(next_folder, s.folder);
                        // The key equals the id the group was built with one line above; the
                        // counter moves on only afterwards. The first folder gets id 1 and key 1,
                        // the second 2 and 2.
                        list.folderGroups.emplace(next_folder++, group);
                    }
                    e->group = group;
                }
                section->entries.push_back(e);
                // Keyed by address. If an entry of a later list lands on an address used before,
                // this assignment replaces the old label, so leftovers from earlier cases do not
                // show up in Order.
                labels[e] = s.label;
            }
        }
    }

    // The labels in list order, sections joined by "|".
    std::string Order(const CPlayList& list) {
        std::string out;
        for (const PLGroup* section : list.groups) {
            // The bar is added once something has been written, so two sections holding a, b and c
            // give "a b|c". An empty first section would leave no bar.
            if (!out.empty()) out += "|";
            const char* separator = "";
            for (const PLEntry* e : section->entries) {
                // An entry that did not pass through Fill has no label and would appear as an
                // empty name, since operator[] creates one.
                out += separator + labels[e];
                separator = " ";
            }
        }
        return out;
    }

    std::string Sorted(uint32_t kind, uint32_t mode, uint32_t flags,
                       const std::vector<std::vector<SortRow>>& sections) {
        // Each call builds a new list in row order. Cases that check ties depend on this: sorting
        // an already sorted list again would hide whether equal keys kept their order.
        CPlayList list;
        Fill(list, kind, sections);
        list.Sort(mode, flags);
        return Order(list);
    }

    SortHost host;
    std::map<const PLEntry*, std::string> labels;
};

constexpr uint32_t kAsc = 0;
constexpr uint32_t kDesc = kSortFlagDescending;

TEST_F(SortModes, TitlesInNaturalOrderAfterArticlesOrInPlainOrder) {
    struct Case {
        bool natural;
        uint32_t flags;
        std::vector<SortRow> rows;
        const char* expected;
    };
    // Naturally these compare as Who, Zeit, ABBA and xylophone, giving abba who xylo zeit. In the
    // plain order the articles count, so "die zeit" and "the who" fall between "abba" and
    // "xylophone".
    const std::vector<SortRow> articles = {
        {"who", "The Who"}, {"zeit", "Die Zeit"}, {"abba", "ABBA"}, {"xylo", "xylophone"}};
    // "The " keeps its article (too short), "Theatre" and "Anne" have none.
    const std::vector<SortRow> kept = {
        {"theatre", "Theatre"}, {"the", "The "}, {"anne", "Anne"}, {"aaa", "Aaa"}};
    // The natural order compares the digit runs as numbers, 9 before 10. The plain order compares
    // character by character, and '1' comes before '9'.
    const std::vector<SortRow> numbers = {{"t10", "Track 10"}, {"t9", "Track 9"}};
    // "A The Band" loses both articles and sorts as Band, after Bach; "Eine Kleine" sorts as
    // Kleine. In the plain order the leading "a" puts band first.
    const std::vector<SortRow> several = {
        {"band", "A The Band"}, {"bach", "Bach"}, {"eine", "Eine Kleine"}};
    // The row without a title comes before every text when ascending and after them when
    // descending, in both orders.
    const std::vector<SortRow> empty = {{"b", "b"}, {"none"}, {"a", "A"}};
    const Case cases[] = {
        {true, kAsc, articles, "abba who xylo zeit"},
        {true, kDesc, articles, "zeit xylo who abba"},
        {false, kAsc, articles, "abba zeit who xylo"},
        {false, kDesc, articles, "xylo who zeit abba"},
        {true, kAsc, kept, "aaa anne the theatre"},
        {true, kAsc, numbers, "t9 t10"},
        {false, kAsc, numbers, "t10 t9"},
        {true, kDesc, numbers, "t10 t9"},
        {true, kAsc, several, "bach band eine"},
        {false, kAsc, several, "band bach eine"},
        {true, kAsc, empty, "none a b"},
        {true, kDesc, empty, "b a none"},
        {false, kAsc, empty, "none a b"},
        {false, kDesc, empty, "b a none"},
    };
    for (const Case& c : cases) {
        host.natural = c.natural;
        // The inner braces make the rows a single section, so the expected strings hold no bar.
        EXPECT_EQ(Sorted(kListAllSongs, kSortTitle, c.flags, {c.rows}), c.expected)
            << "natural " << c.natural << " flags " << c.flags << " first " << c.rows[0].label;
    }
}

TEST_F(SortModes, ArticleSkipNeedsTheSpaceAndTheLength) {
    struct Case {
        const char* text;
        const char* rest;
    };
    // Skipping does not go on until no article is left: "a an le x" stops at "le x", and "An Le
    // Die Eine x" loses just its first word. An article must be followed by a space, a tab does
    // not count, and something must remain after it, so "A " stays whole while "a b" becomes "b".
    const Case cases[] = {
        {"The Who", "Who"},
        {"A The Band", "Band"},
        {"a an le x", "le x"},
        {"An Le Die Eine x", "Le Die Eine x"},
        {"The ", "The "},
        {"Theatre", "Theatre"},
        {"Anne", "Anne"},
        {"A ", "A "},
        {"a b", "b"},
        {"Eine Frau", "Frau"},
        {"THE\tEnd", "THE\tEnd"},
        {"une fois", "fois"},
        {"Les Misérables", "Misérables"},
    };
    for (const Case& c : cases) {
        const WString text = SortText(c.text);
        const unsigned short* rest = SkipLeadingArticle(text.data, text.length());
        WString got;
        // The returned pointer lies inside the buffer of text, so the distance to text.data is the
        // number of units skipped. For "The Who" that is 4, leaving 7 - 4 = 3 units.
        got.assign(rest, static_cast<std::size_t>(text.length() - (rest - text.data)));
        EXPECT_EQ(util::ToUtf8(got), c.rest) << c.text;
    }
    EXPECT_EQ(SkipLeadingArticle(nullptr, 5), nullptr);
    const WString the = SortText("The Who");
    // The buffer does start with an article, but the length passed is 0. The length argument
    // bounds the skip, not the terminator.
    EXPECT_EQ(SkipLeadingArticle(the.data, 0), the.data);
}

TEST_F(SortModes, PlainComparisonFoldsCaseAndPutsNullFirst) {
    const WString a = SortText("abc"), upper = SortText("ABD"), prefix = SortText("ab"),
                  umlaut = SortText("Äb"), lower_umlaut = SortText("äb");
    // Compared without folding, 'a' (97) would come after 'A' (65) and the sign would be the
    // opposite. Folded, the third letter decides, c before d.
    EXPECT_LT(CompareNoCaseW(a.data, upper.data), 0);
    EXPECT_LT(CompareNoCaseW(prefix.data, a.data), 0);
    // Folding has to reach beyond ASCII: the two umlauts differ in case and must compare equal.
    EXPECT_EQ(CompareNoCaseW(umlaut.data, lower_umlaut.data), 0);
    EXPECT_LT(CompareNoCaseW(nullptr, a.data), 0);
    EXPECT_GT(CompareNoCaseW(a.data, nullptr), 0);
    EXPECT_EQ(CompareNoCaseW(nullptr, nullptr), 0);
}

TEST_F(SortModes, LibraryModesRankMissingRecordsAsTheirRulesSay) {
    // The id is asked for rather than written out, because the sort recognises the unknown
    // composer by it. Expected ascending: named composers by name, then an id without a record
    // (13), then the unknown composer.
    const uint64_t unknown = util::GetUnknownTextIds().composer;
    host.composers[11] = SortText("Bach");
    host.composers[12] = SortText("Alkan");
    host.years[21] = SortText("1999");
    host.years[22] = SortText("2001");
    host.years[23] = SortText("199");
    const std::vector<SortRow> composers = {{"bach", "x", 1, "", 0, "", 11},
                                            {"unknown", "x", 1, "", 0, "", unknown},
                                            {"norecord", "x", 1, "", 0, "", 13},
                                            {"alkan", "x", 1, "", 0, "", 12}};
    // Years against the album texts; without a record the texts decide.
    const std::vector<SortRow> years = {{"y2001", "x", 22, "Alpha"},
                                        {"y1999", "x", 21, "Mu"},
                                        {"noyear", "x", 24, "Zzz"},
                                        {"y199", "x", 23, "Omega"}};
    struct Case {
        uint32_t mode;
        uint32_t flags;
        const std::vector<SortRow>* rows;
        const char* expected;
    };
    const Case cases[] = {
        {kSortComposer, kAsc, &composers, "alkan bach norecord unknown"},
        {kSortComposer, kDesc, &composers, "unknown norecord bach alkan"},
        {kSortYearAlbum, kAsc, &years, "y199 y1999 y2001 noyear"},
        {kSortYearAlbum, kDesc, &years, "noyear y2001 y1999 y199"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(kListAllSongs, c.mode, c.flags, {*c.rows}), c.expected)
            << "mode " << c.mode << " flags " << c.flags;
    }
}

TEST_F(SortModes, ArticlesReachArtistsAlbumsAndComposersButNotThePlainTies) {
    // Under A when the article is skipped, under T in the plain order, so it changes sides with
    // "Bach" when the option is switched.
    host.composers[31] = SortText("The Abc");
    host.composers[32] = SortText("Bach");
    // Album texts "The Abbey" (natural: under A) and "Beta".
    const std::vector<SortRow> albums = {{"beta", "x", 2, "Beta", 5, "Zed"},
                                         {"abbey", "x", 1, "The Abbey", 6, "The Ant"}};
    const std::vector<SortRow> composers = {{"bach", "x", 2, "Beta", 0, "", 32},
                                            {"abc", "x", 1, "The Abbey", 0, "", 31}};
    // One composer, tempo and rating for both: their album ties are plain.
    const std::vector<SortRow> ties = {{"beta", "x", 2, "Beta", 0, "", 31},
                                       {"abbey", "x", 1, "The Abbey", 0, "", 31}};
    // Both entries get the same tempo, and no ratings are set, so both rate 0. Tempo and rating
    // are thus tied and the album rule decides, comparing "beta" with "the abbey" even in natural
    // mode: beta comes first.
    host.tempos = {{1, 90}, {2, 90}};
    struct Case {
        bool natural;
        uint32_t mode;
        const std::vector<SortRow>* rows;
        const char* expected;
    };
    const Case cases[] = {
        {true, kSortAlbum, &albums, "abbey beta"},
        {false, kSortAlbum, &albums, "beta abbey"},
        {true, kSortArtist, &albums, "abbey beta"},
        {false, kSortArtist, &albums, "abbey beta"},  // "The Ant" before "Zed" either way
        {true, kSortComposer, &composers, "abc bach"},
        {false, kSortComposer, &composers, "bach abc"},
        {true, kSortComposer, &ties, "beta abbey"},
        {true, kSortTempo, &ties, "beta abbey"},
        {true, kSortRating, &ties, "beta abbey"},
        {true, kSortYearAlbum, &albums, "abbey beta"},
    };
    for (const Case& c : cases) {
        host.natural = c.natural;
        EXPECT_EQ(Sorted(kListAllSongs, c.mode, kAsc, {*c.rows}), c.expected)
            << "natural " << c.natural << " mode " << c.mode;
    }
}

TEST_F(SortModes, RatingAndTempoOrders) {
    // Entry ids count from 1 in row order: r1 1, r5 2, r0 3, r3 4.
    const std::vector<SortRow> rows = {
        {"r1", "x", 1}, {"r5", "x", 2}, {"r0", "x", 3}, {"r3", "x", 4}};
    // Entry 3 is left out of both maps. It counts as rating 0 but as having no tempo.
    host.ratings = {{1, 1}, {2, 5}, {4, 3}};
    host.tempos = {{1, 120}, {2, 60}, {4, 180}};
    // Ascending means best rated first here; the descending flag turns that round to lowest first.
    EXPECT_EQ(Sorted(kListAllSongs, kSortRating, kAsc, {rows}), "r5 r3 r1 r0");
    EXPECT_EQ(Sorted(kListAllSongs, kSortRating, kDesc, {rows}), "r0 r1 r3 r5");
    // A track without a tempo comes before the slowest known one, 60.
    EXPECT_EQ(Sorted(kListAllSongs, kSortTempo, kAsc, {rows}), "r0 r5 r1 r3");
    EXPECT_EQ(Sorted(kListAllSongs, kSortTempo, kDesc, {rows}), "r3 r1 r5 r0");
}

TEST_F(SortModes, AlbumArtistTrackAndFileModes) {
    // After title and the album and artist fields come composer id, disc and track. The row a1d2
    // is disc 2, track 1, so it follows a1 within album A, and by track number it follows even c1
    // at disc 1, track 3: the disc outranks the track. There a1 and b1 tie at disc 1, track 1 and
    // keep their row order in both directions.
    const std::vector<SortRow> tracks = {
        {"b2", "x", 2, "B", 7, "Zappa", 0, 1, 2}, {"a1d2", "x", 1, "A", 8, "Abba", 0, 2, 1},
        {"a1", "x", 1, "A", 8, "Abba", 0, 1, 1},  {"b1", "x", 2, "B", 7, "Zappa", 0, 1, 1},
        {"c1", "x", 3, "c", 8, "Abba", 0, 1, 3},
    };
    // File names compare naturally and without regard to case although host.natural is off here: 9
    // comes before 10. The times are signed, so -3 is the oldest, and the tie at 5 is decided by
    // the name, which puts f9 before f10 against the row order.
    const std::vector<SortRow> files = {
        {"f10", "x", 0, "", 0, "", 0, 0, 0, "Song 10.flac", 5},
        {"f9", "x", 0, "", 0, "", 0, 0, 0, "song 9.flac", 5},
        {"old", "x", 0, "", 0, "", 0, 0, 0, "zz.flac", -3},
    };
    struct Case {
        uint32_t mode;
        uint32_t flags;
        const std::vector<SortRow>* rows;
        const char* expected;
    };
    const Case cases[] = {
        {kSortAlbum, kAsc, &tracks, "a1 a1d2 b1 b2 c1"},
        {kSortAlbum, kDesc, &tracks, "c1 b2 b1 a1d2 a1"},
        {kSortArtist, kAsc, &tracks, "a1 a1d2 c1 b1 b2"},
        {kSortArtist, kDesc, &tracks, "b2 b1 c1 a1d2 a1"},
        {kSortArtistAlbum, kAsc, &tracks, "a1 a1d2 c1 b1 b2"},
        {kSortTrackNr, kAsc, &tracks, "a1 b1 b2 c1 a1d2"},
        {kSortTrackNr, kDesc, &tracks, "a1d2 c1 b2 a1 b1"},
        {kSortFileName, kAsc, &files, "f9 f10 old"},
        {kSortFileName, kDesc, &files, "old f10 f9"},
        {kSortFileTime, kAsc, &files, "old f9 f10"},
        {kSortFileTime, kDesc, &files, "f10 f9 old"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(kListAllSongs, c.mode, c.flags, {*c.rows}), c.expected)
            << "mode " << c.mode << " flags " << c.flags;
    }
}

TEST_F(SortModes, EqualKeysKeepTheirOrderInBothDirections) {
    // The entries first and second agree in all sort keys and differ just in their ids. The row
    // between them differs in album and track number, so the sort has something to move past them.
    const std::vector<SortRow> same = {{"first", "x", 5, "Al", 1, "Ar", 0, 1, 3},
                                       {"other", "x", 6, "Bl", 1, "Ar", 0, 1, 1},
                                       {"second", "x", 5, "Al", 1, "Ar", 0, 1, 3}};
    for (uint32_t mode :
         {kSortAlbum, kSortArtist, kSortArtistAlbum, kSortTrackNr, kSortYearAlbum}) {
        const std::string up = Sorted(kListAllSongs, mode, kAsc, {same});
        const std::string down = Sorted(kListAllSongs, mode, kDesc, {same});
        EXPECT_LT(up.find("first"), up.find("second")) << mode;
        // Reversing an ascending result would put second before first. Descending must compare
        // with swapped arguments instead.
        EXPECT_LT(down.find("first"), down.find("second")) << mode;
    }
}

// Artists of different ids whose texts tie ("The Who" and "Who" after the
// article, or two spellings in one case) while their albums do not: the
// artist test is then no strict weak order, and the result depends on the
// order of the merges. It must stay the order std::list::sort leaves.
TEST_F(SortModes, TiedTextsOfDifferentIdsKeepTheListSortsOrder) {
    struct Artist {
        uint64_t id;
        const char* text;
    };
    // Skipping articles, ids 1, 2 and 3 tie; in the plain order 2 and 3 do. Ids 4 and 5 tie in
    // both. For example, id 1 with Delta ties with id 2, which ties with id 1 with Alpha, yet
    // Alpha comes before Delta.
    const Artist artists[] = {{1, "The Who"}, {2, "Who"}, {3, "who"}, {4, "Abba"}, {5, "ABBA"}};
    const char* const albums[] = {"Alpha", "beta", "The Gamma", "Delta"};
    // The fixed seed makes each run draw the same data, so a failure can be repeated. The order of
    // the draws (artist, album, track) is part of that.
    std::mt19937 rng(5);
    for (const std::size_t count : {5u, 7u, 13u, 64u, 100u, 1000u}) {
        for (const bool natural : {true, false}) {
            for (const uint32_t flags : {kAsc, kDesc}) {
                host.natural = natural;
                CPlayList list;
                list.type = kListAllSongs;
                auto* section = new PLGroup(0, "top");
                list.groups.push_back(section);
                // Holds the same pointers as the section, not copies, so the final comparison is
                // by identity. Sorting it does not touch the list under test.
                std::list<PLEntry*> reference;
                for (std::size_t i = 0; i < count; ++i) {
                    const Artist& artist = artists[rng() % 5];
                    const uint64_t album = rng() % 4;
                    auto* e = new PLEntry;
                    e->id = i + 1;
                    e->artistId = artist.id;
                    e->artist = SortText(artist.text);
                    e->albumId = album + 1;
                    e->album = SortText(albums[album]);
                    e->trackNumber = static_cast<uint16_t>(rng() % 3);
                    section->entries.push_back(e);
                    reference.push_back(e);
                }
                const auto text_first = [&](const WString& a, const WString& b) {
                    if (natural) {
                        return util::CompareNaturalW(SkipLeadingArticle(a.data, a.length()),
                                                     SkipLeadingArticle(b.data, b.length())) < 0;
                    }
                    return util::CompareFoldedW(a.data, b.data) < 0;
                };
                const auto first = [&](const PLEntry* a, const PLEntry* b) {
                    // When the ids differ, the text result is final even if the texts tie. The
                    // album is consulted only for equal artist ids.
                    if (a->artistId != b->artistId) return text_first(a->artist, b->artist);
                    if (a->albumId != b->albumId) return text_first(a->album, b->album);
                    return a->trackNumber < b->trackNumber;
                };
                reference.sort([&](const PLEntry* a, const PLEntry* b) {
                    // Swapped arguments leave ties as ties, so the merge keeps their earlier order
                    // in the descending direction too.
                    return flags == kDesc ? first(b, a) : first(a, b);
                });
                list.Sort(kSortArtist, flags);
                // Passing both end iterators makes a lost or doubled entry fail as well, since the
                // lengths must agree.
                EXPECT_TRUE(std::equal(reference.begin(), reference.end(), section->entries.begin(),
                                       section->entries.end()))
                    << "count " << count << " natural " << natural << " flags " << flags;
            }
        }
    }
}

TEST_F(SortModes, DefaultOrderByKind) {
    // Sections are sorted each for itself: q and r entries must not mix, and the section with one
    // entry stays in place.
    const std::vector<std::vector<SortRow>> sections = {
        {{"q2", "b", 2, "B"}, {"q1", "a", 1, "A"}, {"q3", "c", 3, "C"}},
        {{"only", "z"}},
        {{"r2", "b", 2, "B"}, {"r1", "a", 1, "A"}}};
    // Lists kept in their loading order: ascending changes nothing, descending
    // reverses each section.
    for (uint32_t kind : {kListPlaylistFile, kListQueue, kListRating, kListRecentlyAdded,
                          kListRecentlyPlayed, kListAssembled, kListMostPlayed}) {
        EXPECT_EQ(Sorted(kind, kSortDefault, kAsc, sections), "q2 q1 q3|only|r2 r1") << kind;
        // This is a reversal of the loaded order, not a sort by key: q2 q1 q3 becomes q3 q1 q2,
        // whereas album order would give q3 q2 q1.
        EXPECT_EQ(Sorted(kind, kSortDefault, kDesc, sections), "q3 q1 q2|only|r1 r2") << kind;
    }
    // Other kinds: by folder group name, then the album rule.
    EXPECT_EQ(Sorted(kListGenre, kSortDefault, kAsc, sections), "q1 q2 q3|only|r1 r2");
    EXPECT_EQ(Sorted(kListGenre, kSortDefault, kDesc, sections), "q3 q2 q1|only|r2 r1");
    const std::vector<SortRow> grouped = {{"b", "x", 1, "Z", 0, "", 0, 0, 0, "1.flac", 0, "/m/b"},
                                          {"a2", "x", 2, "B", 0, "", 0, 0, 0, "2.flac", 0, "/m/a"},
                                          {"a1", "x", 1, "A", 0, "", 0, 0, 0, "9.flac", 0, "/m/a"},
                                          {"alone", "x", 9, "Z", 0, "", 0, 0, 0, "x.flac"}};
    // The entry without a folder group leads, although its album text Z is last. Then /m/a comes
    // before /m/b, and inside /m/a album A precedes B.
    EXPECT_EQ(Sorted(kListFolderTree, kSortDefault, kAsc, {grouped}), "alone a1 a2 b");
    // The folder group still ranks first; the path orders entries within it, so 2.flac (a2)
    // precedes 9.flac (a1), and 1.flac in /m/b stays last.
    EXPECT_EQ(Sorted(kListFolderTree, kSortFilePath, kAsc, {grouped}), "alone a2 a1 b");
    EXPECT_EQ(Sorted(kListFolderTree, kSortFilePath, kDesc, {grouped}), "b a1 a2 alone");
}

TEST_F(SortModes, UnknownModeLeavesTheListAndPositionStaysOnItsEntry) {
    const std::vector<SortRow> rows = {{"c", "c"}, {"a", "a"}, {"b", "b"}};
    EXPECT_EQ(Sorted(kListAllSongs, 14, kAsc, {rows}), "c a b");
    // The descending flag has no effect either: a reversal would have given "b a c".
    EXPECT_EQ(Sorted(kListAllSongs, 0xFFFFFFFF, kDesc, {rows}), "c a b");

    CPlayList list;
    Fill(list, kListAllSongs, {rows});
    list.position.group = list.groups.begin();
    // Second place before the sort, first place after it. A position that kept its place in the
    // order instead of its entry would end up on "b".
    list.position.entry = std::next(list.groups.front()->entries.begin());  // "a"
    PLEntry* const at = *list.position.entry;
    list.Sort(kSortTitle, kAsc);
    EXPECT_EQ(Order(list), "a b c");
    EXPECT_EQ(*list.position.entry, at);
    // The list's own lookup has to agree with the stored iterator after the entries have moved.
    EXPECT_EQ(list.GetCurrentEntry(), at);
}

}  // namespace
}  // namespace ovix::mp
