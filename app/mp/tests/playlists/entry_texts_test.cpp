// The entry texts by display mode: file names in place of the tag texts, the
// texts guessed from folder and file names, the folder-list option, the sort
// setting loaded once, and the sort that follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/sort_modes.h"
#include "sfxmini/sfx_mini.h"
#include "test_engine.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

class TextsHost final : public IListsHost {
public:
    bool FileNamesAsTexts() override { return file_names; }
    bool GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                           uint32_t& flags) override {
        ++asked;
        if (!stored) return false;
        mode = stored_mode;
        flags = stored_flags;
        return true;
    }

    bool file_names = false;
    bool stored = false;
    uint32_t stored_mode = 0;
    uint32_t stored_flags = 0;
    int asked = 0;
};

// The player's option that lets the guess split file names.
class GuessingPlayer final : public util::IPlayerContext {
public:
    bool GetOption(util::EPlayerOption option) override {
        return option == util::EPlayerOption::GuessMetadata;
    }
};

struct EntryRow {
    const char* path;
    uint64_t cueId = 0;
    const char* folder = nullptr;  // folder group; null: the path stands alone
};

std::string TextOf(const WString& text) { return util::ToUtf8(text); }

class EntryTexts : public ::testing::Test {
protected:
    void SetUp() override { SetListsHost(&host); }
    void TearDown() override { SetListsHost(nullptr); }

    // One section of entries with tag texts "T<n>", "Ar", "Al" and ids 1.
    void Fill(CPlayList& list, uint32_t kind, const std::vector<EntryRow>& rows) {
        list.type = kind;
        list.id = 3;
        auto* section = new PLGroup(0, "top");
        list.groups.push_back(section);
        int64_t next_folder = 1;
        int n = 0;
        for (const EntryRow& s : rows) {
            auto* e = new PLEntry;
            e->id = static_cast<uint64_t>(++n);
            e->path = s.path;
            e->cueId = s.cueId;
            e->titleText = util::WideFromUtf8(("T" + std::to_string(n)).c_str());
            e->artist = util::WideFromUtf8("Ar");
            e->album = util::WideFromUtf8("Al");
            e->artistId = e->albumId = e->composerId = 1;
            e->genre = 1;
            if (s.folder != nullptr) {
                e->group = new PLGroup(next_folder, s.folder);
                list.folderGroups.emplace(next_folder++, e->group);
            }
            section->entries.push_back(e);
        }
    }

    // "title/artist/album" of each entry in list order.
    static std::vector<std::string> Texts(const CPlayList& list) {
        std::vector<std::string> out;
        for (const PLEntry* e : list.groups.front()->entries)
            out.push_back(TextOf(e->titleText) + "/" + TextOf(e->artist) + "/" + TextOf(e->album));
        return out;
    }

    TextsHost host;
};

TEST_F(EntryTexts, FileNamesReplaceTheTexts) {
    CPlayList list;
    Fill(list, kListPlaylistFile,
         {{"Music/Artist/01 Song.flac"},
          {"readme"},
          {"album.live/readme"},
          {"Disc/track.wav", 77},
          {"/x/.hidden"},
          {"a."},
          {"Ünï/Çödé.ogg"}});
    CPlayList::SortSetting setting{kSortDefault, kSortFlagFileNameTexts};
    list.UpdateEntryTitles(&setting);
    EXPECT_EQ(Texts(list),
              (std::vector<std::string>{"01 Song/flac/", "/Ar/", "album/Ar/", "T4/wav/",
                                        "/x//hidden/", "a/Ar/", "Çödé/ogg/"}));
    for (const PLEntry* e : list.groups.front()->entries) {
        EXPECT_EQ(e->artistId, 0u);
        EXPECT_EQ(e->albumId, 0u);
        EXPECT_EQ(e->composerId, 0u);
        EXPECT_EQ(e->genre, 0u);
    }
}

TEST_F(EntryTexts, TheSettingIsLoadedOnceAndTheListSortedAfterwards) {
    host.stored = true;
    host.stored_mode = kSortTitle;
    host.stored_flags = kSortFlagFileNameTexts | kSortFlagDescending;
    CPlayList list;
    Fill(list, kListFolder, {{"b.mp3"}, {"c.flac"}, {"a.ogg"}});
    list.UpdateEntryTitles();
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(list.sortMode, kSortTitle);
    EXPECT_EQ(list.sortFlags, kSortFlagFileNameTexts | kSortFlagDescending);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"c/flac/", "b/mp3/", "a/ogg/"}));

    // A setting already there is kept: neither the library nor the caller's
    // setting is asked again.
    CPlayList::SortSetting other{kSortFileName, 0};
    list.UpdateEntryTitles(&other);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(list.sortMode, kSortTitle);

    // A caller's setting wins over the library while both fields are 0.
    CPlayList fresh;
    Fill(fresh, kListFolder, {{"b.mp3"}, {"a.ogg"}});
    CPlayList::SortSetting title_up{kSortTitle, kSortFlagFileNameTexts};
    fresh.UpdateEntryTitles(&title_up);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(Texts(fresh), (std::vector<std::string>{"a/ogg/", "b/mp3/"}));
}

TEST_F(EntryTexts, FolderListsFollowTheFileNameOption) {
    host.file_names = true;
    for (uint32_t kind : {kListFolderTree, kListFolder}) {
        CPlayList list;
        Fill(list, kind, {{"x/Song.mp3"}});
        CPlayList::SortSetting none{kSortDefault, 0};
        list.UpdateEntryTitles(&none);
        EXPECT_EQ(Texts(list).front(), kind == kListFolderTree ? "Song/mp3/" : "T1/Ar/Al") << kind;
    }
}

TEST_F(EntryTexts, GuessedTextsComeFromFolderAndFileName) {
    util::testing::BindEngine();
    GuessingPlayer player;
    util::SetPlayerContext(&player);
    CPlayList list;
    Fill(list, kListFolderTree,
         {{"07 - Artist - Title.mp3", 0, "/m/Folder"}, {"01.mp3", 0, "/m/Folder"}});
    // Bit 0 chooses the guess even where the folder-list option would show
    // file names.
    host.file_names = true;
    CPlayList::SortSetting guess{kSortTrackNr, kSortFlagNamesAsMetadata};
    list.UpdateEntryTitles(&guess);
    const auto texts = Texts(list);
    ASSERT_EQ(texts.size(), 2u);
    // Sorted by the guessed track numbers: 01 before 07; a file without a
    // guessed title shows its path.
    EXPECT_EQ(texts[0], "01.mp3/-/-/Folder");
    EXPECT_EQ(texts[1], "Title/Artist/Folder");
    EXPECT_EQ(list.groups.front()->entries.front()->trackNumber, 1);
    EXPECT_EQ(list.groups.front()->entries.back()->trackNumber, 7);
    util::SetPlayerContext(nullptr);
}

// Without an engine bound. One an earlier test of the process bound is
// stopped first: the tests that need it bind it again.
class EntryTextsWithoutEngine : public EntryTexts {};

TEST_F(EntryTextsWithoutEngine, NoTagCollectionLeavesTextsAndOrder) {
    sfx::mini::System& client = sfx::mini::System::Instance();
    if (client.IsBound()) client.Shutdown();
    ASSERT_EQ(sfx::mini::Entries().query_interface, nullptr);
    CPlayList list;
    Fill(list, kListFolderTree, {{"b/2 - B.mp3"}, {"a/1 - A.mp3"}});
    CPlayList::SortSetting guess{kSortFileName, kSortFlagNamesAsMetadata};
    list.UpdateEntryTitles(&guess);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"T1/Ar/Al", "T2/Ar/Al"}));
}

}  // namespace
}  // namespace ovix::mp
