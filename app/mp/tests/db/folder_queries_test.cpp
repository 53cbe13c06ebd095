// The folder tree's readers on a library the sqlite3 program wrote: on the
// main thread (the caches) and on a worker (SQL) they give the same answers,
// ids from paths are xz's CRC-64, and a parent cycle ends every walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "library_rows.h"
#include "util/player_context.h"

namespace ovix::mp::test_support {
namespace {

using Ids = std::vector<std::uint64_t>;

// Builds one library with a normal tree, a share, a parent cycle and an orphan, and offers helpers
// that ask the same question on the main thread and on a worker. Reference ids come from the xz
// program and not from the util hash, so an error in that hash can't hide by being on both sides
// of a comparison.
class FolderQueries : public LibraryTest {
protected:
    void SetUp() override {
        // The base has to be set up first: building the rows below already calls Id, which runs xz
        // with the base's dir_.
        LibraryTest::SetUp();
        // Source 1: "/music" with a tree; source 2: an SMB share; "/loop/p"
        // and "/loop/q" are each other's parent (a damaged library), with
        // "/loop/q/r" below them; "/gone/x" has a parent that is not stored.
        std::string rows =
            "INSERT INTO plist (guid, name) VALUES (1, 'Music'), (2, 'Share');"
            "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (" +
            Id("/music") + ", 1, '/music'), (" + Id("smb://server/share") +
            ", 2, 'smb://server/share');";
        // Only appends SQL text. The parent is given as a path and stored as its hash, with no
        // check that such a folder exists, which is how "/loop" and "/gone" get their odd parents.
        auto folder = [&](const std::string& path, const std::string& parent) {
            rows += "INSERT INTO plist_directory (guid, parent, path) VALUES (" + Id(path) + ", " +
                    Id(parent) + ", " + Sql(path) + ");";
        };
        // A folder that is its own parent is the top of its tree. "/music/b" goes in before
        // "/music/a", so a result in path order can't come from the order of insertion.
        folder("/music", "/music");
        folder("/music/b", "/music");
        folder("/music/a", "/music");
        folder("/music/a/x", "/music/a");
        folder("/music/a/x/deep", "/music/a/x");
        folder("/music/b/y", "/music/b");
        folder("smb://server/share", "smb://server/share");
        // The backslash is part of the hashed text; the same path with a slash would be a
        // different folder id.
        folder("smb://server/share\\sub", "smb://server/share");
        folder("/loop/p", "/loop/q");
        folder("/loop/q", "/loop/p");
        folder("/loop/q/r", "/loop/q");
        folder("/gone/x", "/gone");
        // Tracks (ids: the CRC-64 of their paths): two in "/music/a/x", one
        // holding a cue sheet of 12 cue tracks in ".../deep", one in
        // "/music/b/y"; album 500; art and a playlist file in "/music/a/x".
        auto track = [&](const std::string& folder, const std::string& name, int ms,
                         const std::string& cue) {
            // Two rows per track: the details, and a plist_music row that makes the track part of
            // source 1. Without the second one the source's track count would miss it.
            rows +=
                "INSERT INTO plist_music_details (guid, loc, filename, album, duration, cue) "
                "VALUES (" +
                Id(folder + "/" + name) + ", " + Id(folder) + ", " + Sql(name) + ", 500, " +
                std::to_string(ms) + ", " + cue +
                ");"
                "INSERT INTO plist_music (guid, plist) VALUES (" +
                Id(folder + "/" + name) + ", 1);";
        };
        track("/music/a/x", "one.flac", 1000, "0");
        track("/music/a/x", "two.flac", 2000, "0");
        // The file's own 9000 ms differ on purpose from the 12 x 100 ms of its cue tracks, so the
        // statistics show which of the two was summed.
        track("/music/a/x/deep", "side.flac", 9000, "900");
        track("/music/b/y", "three.flac", 5000, "0");
        // The current cue layout: 8 fields per track, each cue track 100 ms
        // long, starting at 100 ms times its number.
        std::string data, ids;
        for (int n = 1; n <= 12; ++n) {
            // For n = 5 this gives "5|500|0|P|T5||100||": eight fields, each closed by a
            // separator, two of them empty. The second is the start and the seventh the length,
            // both in milliseconds, as the span test reads them back.
            data += std::to_string(n) + "|" + std::to_string(n * 100) + "|0|P|T" +
                    std::to_string(n) + "||100||";
            ids += std::to_string(1200 + n) + "|";
        }
        // The tracks column is packed: the low bits hold the 12 cue tracks, and the 8 shifted by
        // 48 matches the eight fields written per track. The album name is written as UTF-8 bytes
        // with a letter outside ASCII, so a wrong conversion to or from wide text would show.
        rows +=
            "INSERT INTO plist_music_cue (guid, music, album, tracks, data, track_guids) "
            "VALUES (900, " +
            Id("/music/a/x/deep/side.flac") + ", 500, " +
            std::to_string((1ull << 56) | (8ull << 48) | 12) + ", '" + data + "', '" + ids +
            "');"
            "INSERT INTO plist_album (guid, name, artist) VALUES (500, 'Gr\xc3\xbcn', 0);"
            "INSERT INTO plist_art (guid, loc, path) VALUES (80, " +
            Id("/music/a/x") +
            ", 'cover.jpg');"
            "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES (70, "
            "'L', " +
            Id("/music/a/x") + ", 'list.m3u', 1);";
        Write(rows);
    }

    // The folder id of a path: xz's CRC-64 of its bytes, as SQL text.
    std::string Id(const std::string& path) { return Sql(Crc(path)); }
    // Runs xz once per distinct path and answers from crcs_ after that. Tests fetch the ids they
    // need on the main thread before they start a worker; the map has no lock of its own.
    std::uint64_t Crc(const std::string& path) {
        auto [it, added] = crcs_.try_emplace(path, 0);
        if (added) it->second = XzCrc64(dir_, path);
        return it->second;
    }
    // Keeps the order of the paths, which matters where a test compares the result with an ordered
    // walk.
    Ids Crcs(const std::vector<std::string>& paths) {
        Ids ids;
        for (const auto& path : paths) ids.push_back(Crc(path));
        return ids;
    }

    // Runs the same check on the main thread and on a worker.
    void OnBothThreads(const std::function<void(const char* where)>& check) {
        check("main thread");
        // googletest keeps SCOPED_TRACE per thread, so a trace set out here would not reach
        // failures on the worker. That is why each check receives the label and sets the trace
        // itself.
        OffMainThread([&] { check("worker thread"); });
    }

    std::map<std::string, std::uint64_t> crcs_;
};

TEST_F(FolderQueries, PathsParentsAndIdsFromPathsOnBothThreads) {
    // Resolve the reference ids first: xz runs in the test's own process.
    const std::uint64_t music = Crc("/music"), a = Crc("/music/a"), deep = Crc("/music/a/x/deep");
    const std::uint64_t x = Crc("/music/a/x"), share = Crc("smb://server/share");
    OnBothThreads([&](const char* where) {
        SCOPED_TRACE(where);
        std::string path;
        EXPECT_TRUE(Db().GetFolderPath(deep, path));
        EXPECT_EQ(path, "/music/a/x/deep");
        WString wide;
        EXPECT_TRUE(Db().GetFolderPath(share, wide));
        EXPECT_EQ(util::ToUtf8(wide), "smb://server/share");
        // A failed lookup has to empty the string and not leave an old path behind; the overload
        // for fstring below keeps the same rule.
        path = "stale";
        EXPECT_FALSE(Db().GetFolderPath(12345, path));
        EXPECT_EQ(path, "");
        oxa::strings::fstring<char> narrow;
        EXPECT_FALSE(Db().GetFolderPath(12345, narrow));
        EXPECT_TRUE(narrow.empty());

        EXPECT_EQ(Db().GetFolderParent(x), a);
        // A top folder answers with its own id and an unknown folder with 0. A loop that climbs by
        // parent needs to stop on both.
        EXPECT_EQ(Db().GetFolderParent(music), music);
        EXPECT_EQ(Db().GetFolderParent(12345), 0u);

        EXPECT_EQ(Db().FindFolderByPath("/music/a/x"), x);
        EXPECT_EQ(Db().FindFolderByPath("smb://server/share"), share);
        // The id is the exact bytes' CRC: letter case and separators count.
        EXPECT_EQ(Db().FindFolderByPath("/Music/a/x"), 0u);
        EXPECT_EQ(Db().FindFolderByPath("/music/a/x/"), 0u);
        EXPECT_EQ(Db().FindFolderByPath("/music/a/nothing"), 0u);
    });
}

// Source 0 asks for the top-level folders of all sources. The list is replaced by each call and
// left empty when the source has none, as for source 7.
TEST_F(FolderQueries, TopLevelFoldersAndSources) {
    const std::uint64_t music = Crc("/music"), share = Crc("smb://server/share");
    const std::uint64_t y = Crc("/music/b/y"), sub = Crc("smb://server/share\\sub");
    OnBothThreads([&](const char* where) {
        SCOPED_TRACE(where);
        std::vector<std::string> paths{"stale"};
        EXPECT_TRUE(Db().GetTopLevelFolders(0, paths));
        EXPECT_EQ(paths, (std::vector<std::string>{"/music", "smb://server/share"}));
        EXPECT_TRUE(Db().GetTopLevelFolders(2, paths));
        EXPECT_EQ(paths, (std::vector<std::string>{"smb://server/share"}));
        EXPECT_FALSE(Db().GetTopLevelFolders(7, paths));
        EXPECT_TRUE(paths.empty());
        std::vector<SSourceFolder> entries;
        EXPECT_TRUE(Db().GetTopLevelFolderEntries(1, entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].guid, music);
        EXPECT_EQ(entries[0].path, "/music");

        // GetTopLevelFolderSource knows only the top-level folders themselves, so "/music/b/y"
        // gives 0. GetFolderSource climbs first, from y over "/music/b" to "/music", and answers
        // with that folder's source, 1.
        EXPECT_EQ(Db().GetTopLevelFolderSource(share), 2u);
        EXPECT_EQ(Db().GetTopLevelFolderSource(y), 0u);
        EXPECT_EQ(Db().GetFolderSource(y), 1u);
        EXPECT_EQ(Db().GetFolderSource(sub), 2u);

        // The lookup by folder needs the path of a stored folder, found by its hash. The lookup by
        // path also accepts the beginning of a top-level path, compared by characters and not by
        // whole names: "/MUS" matches "/music". "/Music/b/y" fails in both, as its hash is another
        // one and it is longer than "/music", so it can't be the beginning of it.
        const struct {
            const char* path;
            std::uint32_t byFolder, byPath;
        } cases[] = {
            {"/music/b/y", 1, 1},
            {"smb://server/share\\sub", 2, 2},
            // Above a top-level folder (the server of a share), letter case
            // ignored: the share's source.
            {"smb://server", 0, 2},
            {"SMB://SERVER/", 0, 2},
            {"/MUS", 0, 1},
            // Below a top-level folder, but no library folder.
            {"/music/b/y/none", 0, 0},
            {"/Music/b/y", 0, 0},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(Db().FindSourceByFolderPath(c.path), c.byFolder) << c.path;
            EXPECT_EQ(Db().FindSourceByPath(c.path), c.byPath) << c.path;
        }
    });
}

TEST_F(FolderQueries, TheTextProviderListsTheLibrarysTopLevelFolders) {
    std::vector<std::string> paths;
    // The provider the rest of the program reaches through util::Texts must be this library's own
    // object. If it were another one, the calls below would not be asking the rows written here,
    // so the test stops.
    ASSERT_EQ(&util::Texts(), &Db().Localization());
    EXPECT_TRUE(util::Texts().GetTopLevelFolders(1, paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/music"}));
    EXPECT_FALSE(util::Texts().GetTopLevelFolders(9, paths));
}

// The ancestry runs from the start folder upward, start included, and the return value tells
// whether a top folder was reached. The chain is filled either way: for "/gone/x" it ends with the
// id of "/gone" although no such row exists, and an unknown start lists just itself. From
// "/loop/q/r" the walk goes r, q, p, meets q again and stops, giving {r, q, p} and top 0.
TEST_F(FolderQueries, WalksUpEndAtTheTopAMissingParentOrACycle) {
    const std::uint64_t music = Crc("/music"), a = Crc("/music/a"), x = Crc("/music/a/x");
    const std::uint64_t deep = Crc("/music/a/x/deep"), gone = Crc("/gone"), goneX = Crc("/gone/x");
    const std::uint64_t p = Crc("/loop/p"), q = Crc("/loop/q"), r = Crc("/loop/q/r");
    OnBothThreads([&](const char* where) {
        SCOPED_TRACE(where);
        const struct {
            std::uint64_t start;
            std::uint64_t top;
            Ids ancestry;
        } cases[] = {
            {deep, music, {deep, x, a, music}},
            {music, music, {music}},
            {goneX, 0, {goneX, gone}},
            {12345, 0, {12345}},
            // The cycle: every walk stops at the folder met twice.
            {r, 0, {r, q, p}},
            {p, 0, {p, q}},
        };
        for (const auto& c : cases) {
            // The 7 must disappear: the chain is replaced, not extended.
            Ids chain{7};
            EXPECT_EQ(Db().GetFolderAncestry(c.start, chain), c.top != 0);
            EXPECT_EQ(chain, c.ancestry);
            EXPECT_EQ(Db().GetTopLevelFolderOf(c.start), c.top);
            EXPECT_EQ(Db().GetFolderSource(c.start), c.top != 0 ? 1u : 0u);
        }
        EXPECT_EQ(Db().FindSourceByFolderPath("/loop/q/r"), 0u);
        EXPECT_EQ(Db().FindSourceByPath("/loop/q/r"), 0u);
    });
}

// The start folder isn't part of the result, and it counts as already met. From p the walk finds
// q, then q's children p and r; p is the start and is skipped, leaving {q, r}. From q the children
// are p and r in path order, and p's only child is the start again.
TEST_F(FolderQueries, WalksDownInPathOrderAndSkipWhatTheyCollected) {
    const Ids tree = Crcs({"/music/a", "/music/b", "/music/a/x", "/music/a/x/deep", "/music/b/y"});
    const std::uint64_t music = Crc("/music"), p = Crc("/loop/p"), q = Crc("/loop/q");
    const Ids loopFromP = Crcs({"/loop/q", "/loop/q/r"});
    const Ids loopFromQ = Crcs({"/loop/p", "/loop/q/r"});
    OnBothThreads([&](const char* where) {
        SCOPED_TRACE(where);
        Ids ids;
        EXPECT_EQ(Db().GetSubfolderIds(music, ids, true), 5u);
        EXPECT_EQ(ids, tree);
        ids.clear();
        EXPECT_EQ(Db().GetSubfolderIds(music, ids, false), 2u);
        // A folder's direct children come before anything deeper, so the flat result is the
        // beginning of the deep one.
        EXPECT_EQ(ids, Ids(tree.begin(), tree.begin() + 2));
        ids.clear();
        EXPECT_EQ(Db().GetSubfolderIds(p, ids, true), 2u);
        EXPECT_EQ(ids, loopFromP);
        ids.clear();
        EXPECT_EQ(Db().GetSubfolderIds(q, ids, true), 2u);
        EXPECT_EQ(ids, loopFromQ);
    });
}

// A chain far deeper than any real tree: walked without recursion, in the
// tables and in the folder cache.
TEST_F(FolderQueries, ADeepChainIsWalkedBothWays) {
    // 3000 folders with the ids 1000000 to 1002999, each the parent of the next. The top isn't
    // counted among its own subfolders, hence 2999 in the checks.
    constexpr int kDepth = 3000;
    // These ids are plain numbers and not hashes of the paths, which is enough here because the
    // walks follow only guid and parent. A lookup by path would not find these folders.
    Write(
        "INSERT INTO plist_directory (guid, parent, path) VALUES (1000000, 1000000, '/d');"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        std::to_string(kDepth - 1) +
        ") INSERT INTO plist_directory (guid, parent, path) "
        "SELECT 1000000 + i, 1000000 + i - 1, printf('/d/%05d', i) FROM c;");
    OffMainThread([&] {
        Ids ids;
        EXPECT_EQ(Db().GetSubfolderIds(1000000, ids, true), kDepth - 1u);
        ASSERT_EQ(ids.size(), kDepth - 1u);
        EXPECT_EQ(ids.back(), 1000000u + kDepth - 1);
        EXPECT_EQ(Db().GetTopLevelFolderOf(1000000 + kDepth - 1), 1000000u);
    });
    // The same chain again on the main thread, where the walk goes through the folder records. The
    // last record must be the deepest folder, so the order is checked as well as the number.
    RecordList<CDb::SFolderProto> list;
    EXPECT_TRUE(Db().CollectSubfolders(1000000, list, true));
    ASSERT_EQ(list.size(), kDepth - 1u);
    EXPECT_EQ(list.back()->guid, 1000000u + kDepth - 1);
    EXPECT_EQ(Db().GetTopLevelFolderOf(1000000 + kDepth - 1), 1000000u);
}

// Everything a reader answers about the library, gathered on one thread.
struct SAnswers {
    std::vector<std::string> paths;
    // The ancestry chains of all folders lie one after another in a single list, in the order in
    // which the folders were asked.
    Ids parents, tops, byPath, ancestry, albums;
    std::vector<std::uint32_t> sources;
    std::vector<std::string> files;
    std::string albumName;
    // Compares member by member, so an answer added to this struct later is part of the comparison
    // without further code.
    bool operator==(const SAnswers&) const = default;
};

TEST_F(FolderQueries, TheCachesAndSqlAgree) {
    // The list deliberately includes the cycle, the orphan and a path that isn't stored, since the
    // two ways of reading must also agree on how they fail.
    const std::vector<std::string> folders{
        "/music",   "/music/a",   "/music/a/x",         "/music/a/x/deep",
        "/music/b", "/music/b/y", "smb://server/share", "smb://server/share\\sub",
        "/loop/p",  "/loop/q",    "/loop/q/r",          "/gone/x",
        "/nothing"};
    const Ids ids = Crcs(folders);
    const Ids tracks =
        Crcs({"/music/a/x/one.flac", "/music/a/x/deep/side.flac", "/music/b/y/three.flac"});
    auto gather = [&] {
        SAnswers answers;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::string path;
            // The return value isn't needed: a failed lookup empties the path, so the failure
            // shows up as an empty entry.
            Db().GetFolderPath(ids[i], path);
            answers.paths.push_back(path);
            answers.parents.push_back(Db().GetFolderParent(ids[i]));
            answers.tops.push_back(Db().GetTopLevelFolderOf(ids[i]));
            answers.sources.push_back(Db().GetFolderSource(ids[i]));
            answers.byPath.push_back(Db().FindFolderByPath(folders[i]));
            Ids chain;
            Db().GetFolderAncestry(ids[i], chain);
            answers.ancestry.insert(answers.ancestry.end(), chain.begin(), chain.end());
        }
        for (std::uint64_t track : tracks) {
            std::string file;
            Db().GetTrackFilePath(track, file);
            answers.files.push_back(file);
            answers.albums.push_back(Db().GetTrackAlbum(track));
        }
        std::string file;
        Db().GetExtPlaylistPath(70, file);
        answers.files.push_back(file);
        Db().GetArtFilePath(80, file);
        answers.files.push_back(file);
        WString name;
        Db().GetAlbumName(500, name);
        answers.albumName = util::ToUtf8(name);
        return answers;
    };
    const SAnswers main = gather();
    SAnswers worker;
    // The result is written through a reference and read right after, which works only because
    // OffMainThread returns after the worker has finished.
    OffMainThread([&] { worker = gather(); });
    EXPECT_TRUE(main == worker);
    // A failed comparison of the whole struct prints no contents; these repeat parts of it so that
    // the differing values are shown. The fixed values that follow are needed too, because two
    // readers that both found nothing would also agree.
    EXPECT_EQ(main.paths, worker.paths);
    EXPECT_EQ(main.files, worker.files);
    EXPECT_EQ(main.albumName, "Gr\xc3\xbcn");
    EXPECT_EQ(main.files[0], "/music/a/x/one.flac");
    EXPECT_EQ(main.albums, (Ids{500, 500, 500}));
}

TEST_F(FolderQueries, OnTheMainThreadSubfoldersAndStatisticsComeFromTheCaches) {
    const std::uint64_t music = Crc("/music"), a = Crc("/music/a"), b = Crc("/music/b");
    const std::uint64_t x = Crc("/music/a/x"), deep = Crc("/music/a/x/deep");
    const std::uint64_t y = Crc("/music/b/y"), p = Crc("/loop/p"), q = Crc("/loop/q");
    const std::uint64_t r = Crc("/loop/q/r");
    auto idsOf = [](const RecordList<CDb::SFolderProto>& list) {
        Ids ids;
        for (const auto* folder : list) ids.push_back(folder->guid);
        return ids;
    };
    RecordList<CDb::SFolderProto> list;
    ASSERT_TRUE(Db().CollectSubfolders(music, list, true));
    // Children first, then each child's subtree in child order.
    const Ids got = idsOf(list);
    // The order of siblings in the cache isn't fixed, so the first id decides which of the two
    // results is expected. With a first, both children come out, then a's subtree x and deep, then
    // y from b.
    EXPECT_EQ(got, got[0] == a ? (Ids{a, b, x, deep, y}) : (Ids{b, a, y, x, deep}));
    list.clear();
    ASSERT_TRUE(Db().CollectSubfolders(music, list, false));
    EXPECT_EQ(list.size(), 2u);
    // In the cycle every folder is collected once.
    list.clear();
    ASSERT_TRUE(Db().CollectSubfolders(p, list, true));
    Ids cycle = idsOf(list);
    // The order within the cycle is left open, and the hashes don't sort in any known way, so both
    // sides are sorted before they are compared.
    std::sort(cycle.begin(), cycle.end());
    Ids expected{q, r};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cycle, expected);
    list.clear();
    EXPECT_FALSE(Db().CollectSubfolders(12345, list, true));

    // "/music/a" holds no track itself, "/music/a/x" does.
    EXPECT_EQ(Db().CountFilledSubfolders(music), 0u);
    // Only direct subfolders count: x holds tracks, and deep holds one as well but lies a level
    // lower, so the answer for a is 1.
    EXPECT_EQ(Db().CountFilledSubfolders(a), 1u);
    EXPECT_EQ(Db().CountFilledSubfolders(b), 1u);

    std::uint32_t filled = 9;
    // The totals start at 1 track and 1 ms to show that the call adds to them: with the one track
    // in y they become 2 and 5001. The number of filled subfolders is overwritten instead, from 9
    // to 1.
    SFolderStats own, totals{1, 1};
    const CDb::SFolderProto* folder = Db().FindFolder(b);
    ASSERT_NE(folder, nullptr);
    Db().GetFolderTreeStats(b, folder->subfolders, filled, own, totals);
    EXPECT_EQ(filled, 1u);
    EXPECT_EQ(own.trackCount, 0u);
    EXPECT_EQ(totals.trackCount, 1u + 1);
    EXPECT_EQ(totals.totalMs, 1 + 5000);
    EXPECT_EQ(Db().FindFolder(y)->trackCount, 1);
    EXPECT_EQ(Db().FindFolder(y)->totalDuration, 5000);

    // A worker gets no folder records and no statistics: the collecting call fails, the counts are
    // 0, and GetFolderTreeStats returns without touching its outputs, so the 9 stays. Code on a
    // worker that needs the subfolders has to use GetSubfolderIds, which answers on both threads.
    OffMainThread([&] {
        RecordList<CDb::SFolderProto> none;
        EXPECT_FALSE(Db().CollectSubfolders(music, none, true));
        EXPECT_EQ(Db().CountFilledSubfolders(a), 0u);
        std::uint32_t count = 9;
        SFolderStats mine, sums;
        Db().GetFolderTreeStats(music, {}, count, mine, sums);
        EXPECT_EQ(count, 9u);
        EXPECT_EQ(sums.trackCount, 0u);
        EXPECT_EQ(Db().GetCueTrackCount(900), 0u);
    });
}

TEST_F(FolderQueries, ACueSheetCountsItsCueTracks) {
    const std::uint64_t music = Crc("/music"), deep = Crc("/music/a/x/deep");
    std::uint32_t filled = 9;
    SFolderStats own, totals;
    const CDb::SFolderProto* root = Db().FindFolder(music);
    ASSERT_NE(root, nullptr);
    Db().GetFolderTreeStats(music, root->subfolders, filled, own, totals);
    // This counts direct subfolders with tracks anywhere below them, here a and b.
    // CountFilledSubfolders gives 0 for the same folder because it looks at the tracks directly in
    // them, and counting every filled folder of the tree would give 3: x, deep and y.
    EXPECT_EQ(filled, 2u);
    // Two tracks, one track of 12 cue tracks of 100 ms, one more track.
    EXPECT_EQ(totals.trackCount, 2u + 12 + 1);
    // The sum is 9200 ms. The sheet adds its cue tracks' 1200 ms in place of the file's 9000, or
    // the result would be 17000.
    EXPECT_EQ(totals.totalMs, 1000 + 2000 + 1200 + 5000);
    EXPECT_EQ(Db().FindFolder(deep)->trackCount, 12);
    EXPECT_EQ(Db().FindFolder(deep)->totalDuration, 1200);
    // A source counts the sheet once, by its cue tracks.
    EXPECT_EQ(Db().GetPlaylistTrackCount(1), 2u + 12 + 1);
}

TEST_F(FolderQueries, CueTracksAndEntrySpansOnTheMainThread) {
    const std::uint64_t side = Crc("/music/a/x/deep/side.flac");
    EXPECT_EQ(Db().GetCueTrackCount(900), 12u);
    Ids ids;
    ASSERT_EQ(Db().GetCueTrackIds(900, ids), 12u);
    EXPECT_EQ(ids.front(), 1201u);
    std::uint64_t track = 0;
    std::uint32_t index = 0;
    // The return value is the sheet, and the index counts from 1: id 1205 is the fifth in the
    // stored list, which begins with 1201.
    EXPECT_EQ(Db().GetCueTrackInfo(1205, track, index), 900u);
    EXPECT_EQ(track, side);
    EXPECT_EQ(index, 5u);
    // A cue track plays its sheet's file.
    std::string path;
    EXPECT_TRUE(Db().GetTrackFilePath(1205, path));
    EXPECT_EQ(path, "/music/a/x/deep/side.flac");

    CDb::SEntryFile entry;
    entry.trackId = 1205;
    CDb::SEntrySpan span = Db().GetEntryTimeSpan(&entry);
    // Cue track 5 starts at 5 x 100 ms within side.flac and lasts 100 ms. A player needs both
    // values, since the path alone names the whole file.
    EXPECT_EQ(span.startMs, 500);
    EXPECT_EQ(span.lengthMs, 100);
    // An entry without a known id: the CRC-64 of its path finds the track.
    entry.trackId = 0;
    // Folder and name joined as "/music/a/x/two.flac" hash to the id under which the track was
    // stored. An ordinary track starts at 0 and lasts its full 2000 ms; for "none.flac" the hash
    // has no row and the length falls back to 0.
    entry.folderPath = "/music/a/x";
    entry.name = "two.flac";
    span = Db().GetEntryTimeSpan(&entry);
    EXPECT_EQ(span.startMs, 0);
    EXPECT_EQ(span.lengthMs, 2000);
    entry.name = "none.flac";
    span = Db().GetEntryTimeSpan(&entry);
    EXPECT_EQ(span.lengthMs, 0);
}

// With one of two sources disabled, what only it holds is left out; a track
// both list stays. The hidden sets are filled as the rebuild of the hidden
// content fills them, before the folder cache loads.
TEST_F(FolderQueries, ADisabledSourceHidesWhatOnlyItHolds) {
    // Track three.flac is listed by sources 1 and 3, four.flac by source 3 alone. Art 81 lies in
    // the hidden folder but is also linked to album 500, which stays visible, so hiding has to
    // work on the single art id and not on the album.
    const std::uint64_t other = Crc("/other"), f = Crc("/other/f"), music = Crc("/music");
    const std::uint64_t four = Crc("/other/f/four.flac"), three = Crc("/music/b/y/three.flac");
    Write(
        "INSERT INTO plist (guid, name, data) VALUES (3, 'Other', 'Ignore:1');"
        "INSERT INTO plist_directory_top_level (guid, plist, path) VALUES (" +
        Sql(other) +
        ", 3, '/other');"
        "INSERT INTO plist_directory (guid, parent, path) VALUES (" +
        Sql(other) + ", " + Sql(other) + ", '/other'), (" + Sql(f) + ", " + Sql(other) +
        ", '/other/f');"
        "INSERT INTO plist_music_details (guid, loc, filename, album, duration, cue) VALUES (" +
        Sql(four) + ", " + Sql(f) +
        ", 'four.flac', 501, 4000, 0);"
        "INSERT INTO plist_album (guid, name) VALUES (501, 'Only');"
        "INSERT INTO plist_music (guid, plist) VALUES (" +
        Sql(four) + ", 3), (" + Sql(three) +
        ", 3);"
        "INSERT INTO plist_art (guid, loc, path) VALUES (81, " +
        Sql(f) +
        ", 'front.jpg');"
        "INSERT INTO plist_album_art (album, art) VALUES (500, 80), (500, 81), (501, 81);");
    CDb::SMusicProto* hiddenTrack = Db().FindTrackDetails(four);
    ASSERT_NE(hiddenTrack, nullptr);
    {
        // The sets are filled by hand and have to fit together: the track is marked in its own
        // record and entered in the map, and its album, both folders and the art follow from it.
        // The block ends before the first query, which releases the lock.
        CDb::SHiddenContent& hidden = Db().HiddenContent();
        std::lock_guard<std::mutex> hold(hidden.lock);
        hidden.sources.insert(3);
        hiddenTrack->hidden = 1;
        hidden.tracks[four] = hiddenTrack;
        hidden.albums.insert(501);
        hidden.folders.insert({other, f});
        hidden.art.insert(81);
    }
    RecordList<CDb::SFolderProto> list;
    EXPECT_FALSE(Db().CollectSubfolders(other, list, true));
    EXPECT_EQ(Db().CountFilledSubfolders(other), 0u);
    std::uint32_t filled = 0;
    SFolderStats own, totals;
    Db().GetFolderTreeStats(other, {}, filled, own, totals);
    EXPECT_EQ(totals.trackCount, 0u);
    // Hiding "/other" must leave the other tree whole: all five folders below "/music" are still
    // collected.
    EXPECT_TRUE(Db().CollectSubfolders(music, list, true));
    EXPECT_EQ(list.size(), 5u);
    // Source 1: two tracks, a cue sheet of 12 and the shared track; the
    // disabled source's own count: its track and the shared one.
    EXPECT_EQ(Db().GetPlaylistTrackCount(1), 15u);
    // Asked for directly, a disabled source still counts its tracks, the hidden one included. The
    // shared track is counted in both sources.
    EXPECT_EQ(Db().GetPlaylistTrackCount(3), 2u);
    // Album 501 and folder f have rows and a track, so they fail here only because that content is
    // hidden. Running it on both threads shows that the hidden sets are applied to the SQL results
    // too.
    auto lookUps = [&](const char* where) {
        SCOPED_TRACE(where);
        std::string folder, file;
        EXPECT_FALSE(Db().GetAlbumTrackPath(501, folder, file));
        EXPECT_TRUE(Db().GetAlbumTrackPath(500, folder, file));
        EXPECT_FALSE(Db().GetFolderTrackPath(f, folder, file));
        Ids art;
        EXPECT_FALSE(Db().GetFolderArtIds(f, art));
        EXPECT_TRUE(Db().GetAlbumArtIds(500, art));
        EXPECT_EQ(art, (Ids{80}));
    };
    lookUps("main thread");
    OffMainThread([&] { lookUps("worker thread"); });
}

}  // namespace
}  // namespace ovix::mp::test_support
