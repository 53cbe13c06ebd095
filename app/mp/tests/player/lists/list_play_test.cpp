// Playing from lists over the fixture library: a tap on the entry that is
// already current only asks for play, a list with saved progress starts at
// its saved entry, a local playlist file becomes the queue, a library file
// plays inside its folder's list, and sequential play finds the neighbouring
// album of the artist, wrapping past the last artist, the next playlist file
// of the library and the next folder (also one under another parent),
// wrapping past the last one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "list_test_support.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/state/list_play_values.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {
namespace {

class ListPlay : public testing::LibraryPlayerTest {
protected:
    // The ids of the queued commands, oldest first; the queue is emptied of them.
    std::vector<uint32_t> TakeCommands() {
        std::vector<uint32_t> commands;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskExecuteCommand)) {
            SCommandRecord record;
            if (GetTaskArgs<kTaskExecuteCommand>(task, record)) commands.push_back(record.command);
            ReleaseTask(task);
        }
        return commands;
    }
    CPlayList* OpenAlbum(std::size_t index) {
        const uint64_t id = (*db_->GetAlbums())[index]->guid;
        return player_.OpenPlayList(kListAlbum, id, true, nullptr);
    }
};

// The resume pair of an entry: a track inside a file (a cue sheet's tracks, the
// first one's start 0 included) at its start plus the progress of its
// length; a whole file (start -1) or a track without a length by the
// progress of the opened track.
TEST(ResumePoint, ATrackInsideAFileResumesInsideItAndAWholeFileByItsProgress) {
    const struct {
        const char* what;
        int64_t start, duration, progress;     // progress in ten-thousandths
        std::pair<int64_t, int64_t> expected;  // {ten-thousandths, ms}
    } kCases[] = {
        {"a cue sheet's first track", 0, 3000, 5000, {0, 1500}},
        {"a later track", 3000, 3000, 5000, {0, 4500}},
        {"a later track without progress", 6000, 3000, 0, {0, 0}},
        {"a whole file", -1, 200000, 2500, {2500, 0}},
        {"a track without a length", 0, 0, 2500, {2500, 0}},
        {"a stream that cannot seek", -1, -1, 5000, {5000, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lists::ResumePairFor(c.start, c.duration, c.progress), c.expected);
    }
}

TEST_F(ListPlay, TappingTheCurrentEntryOnlyAsksForPlay) {
    CPlayList* list = OpenAlbum(0);
    ASSERT_NE(list, nullptr);
    player_.ActivatePlayList(list, false, false);
    PLEntry* entry = list->GetCurrentEntry();
    ASSERT_NE(entry, nullptr);
    entry->add_ref();
    player_.PlaybackPart().SetCurrentEntry(entry);
    TakeCommands();

    const CPlayer::SListPosition first{0, 0};
    EXPECT_TRUE(player_.PlayListEntry(list, &first));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t>{1});
    EXPECT_EQ(player_.ActiveList(), list);
    EXPECT_EQ(list->GetCurrentEntry(), entry);
    // A place the list does not have fails.
    const CPlayer::SListPosition past{0, 10000};
    EXPECT_FALSE(player_.PlayListEntry(list, &past));
    EXPECT_TRUE(TakeCommands().empty());
    player_.PlaybackPart().SetCurrentEntry(nullptr);
    entry->release();
}

TEST_F(ListPlay, AListWithSavedProgressStartsAtItsSavedEntry) {
    CPlayList* list = OpenAlbum(0);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetEntryCount(), 3u);
    PLPosition third;
    ASSERT_TRUE(list->PositionAt(third, 2));
    list->SetCurrentPos(third);
    const uint64_t saved = list->GetCurrentEntry()->id;
    player_.ActivatePlayList(list, false, false);
    player_.ReleasePlayList(list, nullptr);  // leaving it keeps the progress

    CPlayList* again = OpenAlbum(0);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetCurrentEntry()->id, saved);
    // The start itself waits for the sound; the list is active at the saved entry.
    player_.PlayListEntry(again, nullptr);
    EXPECT_EQ(player_.ActiveList(), again);
    EXPECT_EQ(again->GetCurrentEntry()->id, saved);
    EXPECT_EQ(player_.PlaybackPart().ResumePosition(), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST_F(ListPlay, ALocalPlaylistFileBecomesTheQueue) {
    const std::string path = dir_.File("mix.m3u");
    std::ofstream(path) << "#EXTM3U\n"
                        << dir_.File("one.flac") << "\n"
                        << dir_.File("two.flac") << "\n"
                        << dir_.File("three.flac") << "\n";
    player_.OpenAndPlay(path.c_str(), 0, false, nullptr, false, nullptr);
    CPlayList* queue = player_.FindPlayList(kListQueue, 6);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetEntryCount(), 3u);
    EXPECT_EQ(player_.ActiveList(), queue);

    // Another list replaces its content.
    const std::string other = dir_.File("one.m3u");
    std::ofstream(other) << dir_.File("four.flac") << "\n";
    player_.OpenAndPlay(other.c_str(), 0, false, nullptr, false, nullptr);
    EXPECT_EQ(player_.FindPlayList(kListQueue, 6), queue);
    EXPECT_EQ(queue->GetEntryCount(), 1u);
}

TEST_F(ListPlay, ALibraryFilePlaysInsideItsFolderList) {
    const CDb::SMusicProto* track = (*db_->GetTrackDetailsList())[0];
    std::string path;
    ASSERT_TRUE(db_->GetTrackFilePath(track->guid, path));
    player_.OpenAndPlay(path.c_str(), 0, false, nullptr, false, nullptr);
    CPlayList* folder = player_.FindPlayList(kListFolderTree, track->folder);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(player_.ActiveList(), folder);
    ASSERT_NE(folder->GetCurrentEntry(), nullptr);
    EXPECT_EQ(folder->GetCurrentEntry()->id, track->guid);

    // A file the library does not know plays alone: without a sound nothing plays.
    player_.ActivatePlayList(nullptr, false, false);
    const std::string stranger = dir_.File("stranger.flac");
    player_.OpenAndPlay(stranger.c_str(), 0, false, nullptr, false, nullptr);
    EXPECT_EQ(player_.ActiveList(), nullptr);
}

TEST_F(ListPlay, SequentialPlayFindsTheNeighbouringAlbumOfTheArtist) {
    const auto& artists = *db_->GetArtists();
    ASSERT_GE(artists.size(), 2u);
    const CDb::SArtistProto* first = nullptr;
    for (const CDb::SArtistProto* artist : artists) {
        if (first == nullptr && !artist->albums.empty()) first = artist;
    }
    const CDb::SArtistProto* last = nullptr;
    for (auto it = artists.rbegin(); it != artists.rend() && last == nullptr; ++it) {
        if (!(*it)->albums.empty()) last = *it;
    }
    ASSERT_TRUE(first && last && first != last);
    const uint64_t lastAlbum = last->albums.back()->guid;
    CPlayList* list = player_.OpenPlayList(kListAlbum, lastAlbum, true, nullptr);
    ASSERT_NE(list, nullptr);
    list->browserText =
        "TOP:1,ITR:2,POS:0|TYPE:4,GUID:" + std::to_string(static_cast<int64_t>(last->guid)) +
        ",LPOS:0;TYPE:5,GUID:" + std::to_string(static_cast<int64_t>(lastAlbum)) + ",LPOS:0;";
    player_.ActivatePlayList(list, false, false);
    ASSERT_TRUE(player_.CanContinueInCategory());

    CPlayList* next = nullptr;
    ASSERT_TRUE(player_.ContinueInCategory(1, false, &next));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type, kListAlbum);
    EXPECT_EQ(next->id, first->albums.front()->guid);
    EXPECT_EQ(player_.ActiveList(), list);  // only found

    // Started: the neighbour becomes active with its browser position.
    ASSERT_TRUE(player_.ContinueInCategory(1, false, nullptr));
    EXPECT_EQ(player_.ActiveList(), next);
    CPlayer::BrowserPosition position;
    ASSERT_TRUE(CPlayer::ParseBrowserPosition(position, next->browserText.c_str()));
    ASSERT_EQ(position.path.size(), 2u);
    EXPECT_EQ(position.path[0].guid, static_cast<int64_t>(first->guid));
    EXPECT_EQ(position.path[1].guid, static_cast<int64_t>(next->id));

    // Back again: the last album of the last artist.
    CPlayList* previous = nullptr;
    ASSERT_TRUE(player_.ContinueInCategory(2, false, &previous));
    EXPECT_EQ(previous, list);
}

TEST_F(ListPlay, AGenreContinuesOnlyAmongAtLeastTwoGenres) {
    const auto& genres = *db_->GetGenres();
    ASSERT_FALSE(genres.empty());
    const uint32_t genre = genres.front()->id;
    CPlayList* list = player_.OpenPlayList(kListGenre, genre, true, nullptr);
    ASSERT_NE(list, nullptr);
    list->browserText = "TOP:4,ITR:1,POS:0|TYPE:3,GUID:" + std::to_string(genre) + ",LPOS:0;";
    player_.ActivatePlayList(list, false, false);
    CPlayList* next = nullptr;
    const bool continued = player_.ContinueInCategory(1, false, &next);
    EXPECT_EQ(continued, genres.size() >= 2);
    if (continued) {
        EXPECT_EQ(next->id, genres[1]->id);
    }
    EXPECT_EQ(player_.FindAdjacentItem(kListGenre, genre, 2), genres.back()->id);
}

TEST_F(ListPlay, ClearingTheSearchKeepsTheTrackPlayingFromAllSongs) {
    CPlayList* songs = player_.OpenPlayList(kListAllSongs, 5, true, nullptr);
    ASSERT_NE(songs, nullptr);
    ASSERT_GE(songs->GetEntryCount(), 3u);
    PLPosition at;
    ASSERT_TRUE(songs->PositionAt(at, 2));
    auto* search = new CPlayList();
    search->type = kListAssembled;
    search->id = 0;
    search->UpdateKey();
    ASSERT_TRUE(search->AddEntry(songs->EntryAt(at), true));
    player_.ReleasePlayList(songs, nullptr);  // the move opens it again
    search->RebuildIndex();
    search->Rewind();
    ASSERT_TRUE(player_.RegisterPlayList(search));
    player_.ActivatePlayList(search, false, false);
    PLEntry* playing = search->GetCurrentEntry();
    playing->add_ref();
    player_.PlaybackPart().SetCurrentEntry(playing);
    const uint64_t trackId = playing->id;
    player_.TakeDirtyAreas();

    CPlayer::OnBusEvent(&player_, nullptr);
    EXPECT_EQ(player_.FindPlayList(kListAssembled, 0), nullptr);
    CPlayList* now = player_.FindPlayList(kListAllSongs, 5);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(player_.ActiveList(), now);
    ASSERT_NE(now->GetCurrentEntry(), nullptr);
    EXPECT_EQ(now->GetCurrentEntry()->id, trackId);
    EXPECT_EQ(player_.DirtyAreas() & (3u << 17), 3u << 17);
    player_.PlaybackPart().SetCurrentEntry(nullptr);
    playing->release();
}

// Two playlist files, the library's only ones, in a folder of the test's own.
class ListPlayPlaylistFiles : public ListPlay {
protected:
    void PrepareLibrary() override {
        const std::string folder = dir_.File("lists");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/a.m3u") << "#EXTM3U\n"
                                         << dir_.File("one.flac") << "\n"
                                         << dir_.File("two.flac") << "\n";
        std::ofstream(folder + "/b.m3u") << "#EXTM3U\n" << dir_.File("three.flac") << "\n";
        // The fixture's own playlist file goes: these two are the library's.
        Sql("DELETE FROM plist_ext_details_v2;"
            "INSERT INTO plist_directory (guid, parent, path) VALUES (7001, 7001, '" +
            folder +
            "');"
            "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks, data) VALUES "
            "(9001, 'A', 7001, 'a.m3u', 2, ''), (9002, 'B', 7001, 'b.m3u', 1, '');");
    }
};

// Sequential play goes on from a playlist file to the library's next one,
// and past the last back to the first; each opens with its own entries and
// its browser position names it.
TEST_F(ListPlayPlaylistFiles, SequentialPlayGoesOnToTheNextPlaylistFile) {
    const auto& files = *db_->GetExtPlaylists();
    ASSERT_EQ(files.size(), 2u);
    const uint64_t firstId = files[0]->guid;
    const uint64_t secondId = files[1]->guid;
    CPlayList* list = player_.OpenPlayList(kListPlaylistFile, firstId, true, nullptr);
    ASSERT_NE(list, nullptr);
    const int32_t top = static_cast<int32_t>(
        util::ListKindToBrowseCategory(static_cast<uint32_t>(kListPlaylistFile)));
    list->browserText = "TOP:" + std::to_string(top) +
                        ",ITR:1,POS:0|TYPE:2,GUID:" + std::to_string(firstId) + ",LPOS:0;";
    player_.ActivatePlayList(list, false, false);
    ASSERT_TRUE(player_.CanContinueInCategory());

    ASSERT_TRUE(player_.ContinueInCategory(1, false, nullptr));
    CPlayList* next = player_.ActiveList();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type, kListPlaylistFile);
    EXPECT_EQ(next->id, secondId);
    EXPECT_EQ(next->GetEntryCount(), secondId == 9001 ? 2u : 1u);
    CPlayer::BrowserPosition position;
    ASSERT_TRUE(CPlayer::ParseBrowserPosition(position, next->browserText.c_str()));
    ASSERT_EQ(position.path.size(), 1u);
    EXPECT_EQ(position.path[0].guid, static_cast<int64_t>(secondId));
    EXPECT_EQ(position.path[0].type, kListPlaylistFile);

    // Past the last file: the first again, found without being started.
    CPlayList* wrapped = nullptr;
    ASSERT_TRUE(player_.ContinueInCategory(1, false, &wrapped));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->id, firstId);
    EXPECT_EQ(player_.ActiveList(), next);
}

// The fixture library with a folder one level deeper: two of the special
// folder's tracks move into "special/deep".
class ListPlayFolders : public ListPlay {
protected:
    void PrepareLibrary() override {
        Sql("INSERT INTO plist_directory (guid, parent, path) SELECT 7100, guid, path || "
            "'/deep' FROM plist_directory WHERE path = '/music/special';"
            "UPDATE plist_music_details SET loc = 7100 WHERE filename IN ('rating 9.flac', "
            "'tune.mod');");
    }
    // The folder's id and its parents' up to the top, top first, as sqlite3
    // walks them.
    std::vector<int64_t> Chain(const std::string& path) {
        const std::string rows =
            Ask("WITH RECURSIVE up(g, p, d) AS (SELECT guid, parent, 0 FROM plist_directory WHERE "
                "path = '" +
                path +
                "' UNION ALL SELECT f.guid, f.parent, up.d + 1 FROM plist_directory f JOIN up ON "
                "f.guid = up.p WHERE up.g != up.p) SELECT g FROM up ORDER BY d DESC;");
        std::vector<int64_t> ids;
        std::istringstream lines(rows);
        for (std::string line; std::getline(lines, line);) ids.push_back(std::stoll(line));
        return ids;
    }
};

// Sequential play goes on from a folder to the next folder holding tracks,
// also one under another parent (its browser path then leads down through
// that folder's parents), back again, and past the last folder to the first.
TEST_F(ListPlayFolders, SequentialPlayGoesOnToTheNextFolderThroughItsParents) {
    const std::vector<int64_t> special = Chain("/music/special");
    const std::vector<int64_t> deep = Chain("/music/special/deep");
    ASSERT_EQ(special.size(), 2u);
    ASSERT_EQ(deep.size(), 3u);
    const auto& folders = *db_->GetFolders(true);
    ASSERT_GE(folders.size(), 3u);
    // In path order the deep folder follows the special one and ends the list.
    ASSERT_EQ(static_cast<int64_t>(folders.back()->folder->guid), deep.back());
    ASSERT_EQ(static_cast<int64_t>(folders[folders.size() - 2]->folder->guid), special.back());

    const auto id = static_cast<uint64_t>(special.back());
    CPlayList* list = player_.OpenPlayList(kListFolderTree, id, true, nullptr);
    ASSERT_NE(list, nullptr);
    const int32_t top = static_cast<int32_t>(
        util::ListKindToBrowseCategory(static_cast<uint32_t>(kListFolderTree)));
    list->browserText = "TOP:" + std::to_string(top) +
                        ",ITR:2,POS:0|TYPE:9,GUID:" + std::to_string(special[0]) +
                        ",LPOS:0;TYPE:9,GUID:" + std::to_string(special[1]) + ",LPOS:0;";
    player_.ActivatePlayList(list, false, false);
    ASSERT_TRUE(player_.CanContinueInCategory());

    ASSERT_TRUE(player_.ContinueInCategory(1, false, nullptr));
    CPlayList* next = player_.ActiveList();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->type, kListFolderTree);
    EXPECT_EQ(static_cast<int64_t>(next->id), deep.back());
    EXPECT_EQ(std::to_string(next->GetEntryCount()),
              Ask("SELECT COUNT(*) FROM plist_music_details WHERE loc = 7100;"));
    CPlayer::BrowserPosition position;
    ASSERT_TRUE(CPlayer::ParseBrowserPosition(position, next->browserText.c_str()));
    std::vector<int64_t> shown;
    for (const auto& element : position.path) {
        shown.push_back(element.guid);
        EXPECT_EQ(element.type, kListFolderTree);
    }
    EXPECT_EQ(shown, deep);

    CPlayList* back = nullptr;
    ASSERT_TRUE(player_.ContinueInCategory(2, false, &back));
    EXPECT_EQ(back, list);
    CPlayList* wrapped = nullptr;
    ASSERT_TRUE(player_.ContinueInCategory(1, false, &wrapped));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->id, folders.front()->folder->guid);
    EXPECT_EQ(player_.ActiveList(), next);
}

TEST(OpenForPlayPaths, ParentsAndFileNamesOfPathsAndUrls) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    const Case cases[] = {
        {"http://radio.example", "http://", "radio.example"},
        {"smb://server/share/song.flac", "smb://server/share", "song.flac"},
        {"song.flac", "", "song.flac"},
        {"", "", ""},
        {"C:\\music\\a.mp3", "C:\\music", "a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOfPath(c.path), c.parent);
        EXPECT_EQ(FileNameOfPath(c.path), c.name);
    }
}

}  // namespace
}  // namespace ovix::mp
