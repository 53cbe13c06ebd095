// The unignore choosers over a real library file: the entries are the
// ignore table's rows as sqlite3 orders them (ids past 2^63 included, bound
// as the library stores them), the shown names follow the separators, Done
// takes exactly the ticked rows out of the table and nothing when none is
// ticked.
#include "ui/sources/unignore_choosers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/source_paths.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "ovixsql/sql.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/library_dialog_fixture.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using EKind = CUnignoreListener::EKind;

class UnignoreChoosersTest : public testing::TLibraryDialogTest<> {
protected:
    UnignoreChoosersTest() : TLibraryDialogTest("unignore") {}
};

TEST(UnignoreShownName, TheNameFollowsTheLaterSeparator) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/music/a/b.flac", "b.flac"},
        {"/music/a\\b\\c.mp3", "c.mp3"},
        {"x/y\\z.ogg", "z.ogg"},
        {"x\\y/z.ogg", "z.ogg"},
        {"/music/folder/", "/music/folder/"},
        {"plain.wav", "plain.wav"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUnignoreListener::ShownName(EKind::kSongs, c.path, 1), c.shown) << c.path;
        EXPECT_EQ(CUnignoreListener::ShownName(EKind::kPlaylists, c.path, 1), c.shown) << c.path;
    }
}

TEST_F(UnignoreChoosersTest, FoldersShowTheirWholePathSoEqualNamesStayApart) {
    Sql("INSERT INTO plist_directory_ignore (guid, path) VALUES (11, '/music/a/Disc 1'), "
        "(12, '/music/b/Disc 1'), (13, '');"
        "INSERT INTO plist_directory (guid, path) VALUES (13, '/music/c/Disc 1');");
    auto* chooser = CUnignoreListener::Open(EKind::kFolders, nullptr);
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> names;
    for (const auto& e : chooser->Entries()) names.push_back(e->name);
    // The ignore row without a path is shown by the folder table's.
    std::vector<std::string> expected = {"/music/c/Disc 1", "/music/a/Disc 1", "/music/b/Disc 1"};
    for (std::string& e : expected) fs::MakeDisplayPath(e);
    EXPECT_EQ(names, expected);
}

TEST_F(UnignoreChoosersTest, DoneTakesExactlyTheTickedRowsOutAlsoPastTwoToTheSixtyThird) {
    // 2^63 + 5 as the library stores it: a negative signed 64-bit value.
    Sql("INSERT INTO plist_music_ignore_v2 (guid, path) VALUES (-9223372036854775803, "
        "'/music/z/high.flac'), (42, '/music/a/low.flac'), (43, '/music/m/keep.flac');");
    const std::string rows = Sqlite3("SELECT guid FROM plist_music_ignore_v2 ORDER BY path;");
    struct SCase {
        std::vector<size_t> ticked;  // entry positions
        std::string left;            // sqlite3's answer after Done
    };
    const SCase cases[] = {
        {{}, "-9223372036854775803\n42\n43"},
        {{0, 2}, "43"},
    };
    for (const SCase& c : cases) {
        auto* chooser = CUnignoreListener::Open(EKind::kSongs, nullptr);
        ASSERT_NE(chooser, nullptr);
        std::string ids;
        for (const auto& e : chooser->Entries())
            ids += (ids.empty() ? "" : "\n") + std::to_string(e->id);
        EXPECT_EQ(ids, rows);
        auto* listener = dynamic_cast<CUnignoreListener*>(chooser->Listener());
        ASSERT_NE(listener, nullptr);
        for (size_t at : c.ticked) listener->OnIdSelected(chooser, chooser->Entries()[at]->id);
        listener->OnApplied(chooser);
        EXPECT_EQ(Sqlite3("SELECT guid FROM plist_music_ignore_v2 ORDER BY guid;"), c.left);
        static_cast<IDialogWindow*>(chooser)->Close(true);
        host_->Frame();
    }
}

}  // namespace
}  // namespace ovix::mp
