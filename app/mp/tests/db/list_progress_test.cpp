// Playback progress: what the library keeps of a list the player left (its
// resume text and shuffle order, read back with the sqlite3 program), and
// what loading it restores in a list: the shuffle order while the player
// shuffles, and the entry to continue with.
#include "db/list_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db_test_support.h"
#include "util/ids.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;

// A list of entry ids with a current entry and an optional shuffle order.
struct FakeList final : SPlayList {
    std::uint32_t type = 5;
    std::uint64_t id = 77;
    // Zero counts as having no key: such a list is stored under a hash of its type and id, as the
    // last test shows.
    std::uint64_t key = 0;
    std::string resume;
    std::vector<std::int64_t> entries;
    bool shuffled = false;
    std::vector<std::int64_t> sequence;
    bool playerShuffles = false;
    std::int64_t current = -1;

    std::uint32_t Type() const override { return type; }
    std::uint64_t Id() const override { return id; }
    std::uint64_t Key() const override { return key; }
    std::string& ResumeText() override { return resume; }
    const std::string& ResumeText() const override { return resume; }
    std::uint32_t EntryCount() const override { return static_cast<std::uint32_t>(entries.size()); }
    bool IsShuffled() const override { return shuffled; }
    void ShuffleSequence(std::vector<std::int64_t>& ids) const override { ids = sequence; }
    bool PlayerShuffles() const override { return playerShuffles; }
    // Starts from an empty order, so this must run before the first AppendToShuffle; a later call
    // would throw away what was appended.
    void BeginShuffleOrder() override {
        shuffled = true;
        sequence.clear();
    }
    bool Holds(std::int64_t entry) const {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    // An id the list doesn't hold is refused and the sequence stays as it was, so a restored order
    // simply closes up over missing entries.
    bool AppendToShuffle(std::int64_t entry) override {
        if (!Holds(entry)) return false;
        sequence.push_back(entry);
        return true;
    }
    // "EGUID:<id>" anywhere in the text.
    std::int64_t ResumeEntryOf(const std::string& text) const override {
        // std::stoll stops at the first character that is no digit, so "EGUID:20;EPRGR:2500" gives
        // 20. The 6 skips the tag itself. A tag with no number after it would throw.
        const auto at = text.find("EGUID:");
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + 6));
    }
    // Refusal leaves the current entry unchanged, which the test with a deleted resume entry
    // relies on.
    bool MakeCurrent(std::int64_t entry) override {
        if (!Holds(entry)) return false;
        current = entry;
        return true;
    }
};

class ListProgress : public DbFolderTest {
protected:
    void SetUp() override {
        DbFolderTest::SetUp();
        db_ = std::make_unique<CDb>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // database that didn't open.
        ASSERT_TRUE(db_->Open());
    }
    void TearDown() override {
        // The database object goes first, while the base fixture it was opened under is still set
        // up.
        db_.reset();
        DbFolderTest::TearDown();
    }
    std::string Sql(const std::string& statement) { return Query(dir_, DbPath(), statement); }
    // Hashes the raw bytes of type, then of id. The parameter widths matter: a different integer
    // size would feed other bytes and give another key.
    static std::uint64_t KeyOf(std::uint32_t type, std::uint64_t id) {
        return util::Crc64Hash(&type, sizeof type, &id, sizeof id);
    }

    std::unique_ptr<CDb> db_;
};

TEST_F(ListProgress, AnEmptyResumeTextWritesNothing) {
    FakeList list;
    list.entries = {1, 2, 3};
    EXPECT_FALSE(db_->SavePlayListProgress(list, 1));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM plist_progress"), "0\n");
}

TEST_F(ListProgress, AnUnshuffledListIsStoredWithAnEmptyShuffleTextAndResumesAtItsEntry) {
    FakeList list;
    list.key = 4242;
    list.entries = {10, 20, 30};
    list.resume = "PGUID:77;PTYPE:5;EGUID:20;EPRGR:2500!TOP:3";
    ASSERT_TRUE(db_->SavePlayListProgress(list, 1));
    // The comparison prints 1 only for an empty text; a NULL in the column would print nothing, so
    // the two can't be confused.
    EXPECT_EQ(Sql("SELECT guid, type, lguid, data, shuffle = '' FROM plist_progress"),
              "77|5|4242|PGUID:77;PTYPE:5;EGUID:20;EPRGR:2500!TOP:3|1\n");

    FakeList back;
    back.key = 4242;
    back.entries = {10, 20, 30};
    // The player shuffles here, so the empty stored order is the only reason the list stays
    // unshuffled.
    back.playerShuffles = true;
    SResumeTarget target;
    ASSERT_TRUE(db_->LoadPlayListProgress(back, target));
    EXPECT_EQ(back.resume, list.resume);
    EXPECT_FALSE(back.shuffled);  // nothing stored, nothing shuffled
    EXPECT_EQ(target.entryId, 20);
    EXPECT_TRUE(target.found);
    EXPECT_EQ(back.current, 20);
}

TEST_F(ListProgress, AShuffleOrderComesBackOnlyWhileThePlayerShuffles) {
    FakeList list;
    list.key = 99;
    list.entries = {1, 2, 3, 4};
    list.shuffled = true;
    list.sequence = {3, -1, 4, 2};
    // Makes -1 an entry the list holds. Without it AppendToShuffle would refuse -1 on loading and
    // the order would come back as 3, 4, 2.
    list.entries.push_back(-1);
    list.resume = "PGUID:77;PTYPE:5;EGUID:4;EPRGR:0";
    ASSERT_TRUE(db_->SavePlayListProgress(list, 0));
    // Each id is followed by a bar, the last one too.
    EXPECT_EQ(Sql("SELECT shuffle FROM plist_progress WHERE lguid = 99"), "3|-1|4|2|\n");

    struct Case {
        const char* name;
        bool playerShuffles;
        bool shuffled;
        std::vector<std::int64_t> sequence;
    };
    const Case cases[] = {
        {"shuffle on", true, true, {3, -1, 4, 2}},
        {"shuffle off", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeList back;
        back.key = 99;
        back.entries = list.entries;
        back.playerShuffles = c.playerShuffles;
        SResumeTarget target;
        ASSERT_TRUE(db_->LoadPlayListProgress(back, target));
        EXPECT_EQ(back.shuffled, c.shuffled);
        EXPECT_EQ(back.sequence, c.sequence);
        EXPECT_EQ(back.current, 4);  // resumes at the saved entry either way
        EXPECT_TRUE(target.found);
    }
}

TEST_F(ListProgress, DeletedEntriesDropOutOfTheRestoredOrder) {
    FakeList list;
    list.key = 5;
    list.entries = {1, 2, 3, 4};
    list.shuffled = true;
    list.sequence = {4, 1, 3, 2};
    list.resume = "EGUID:3";
    ASSERT_TRUE(db_->SavePlayListProgress(list, 1));

    FakeList back;
    back.key = 5;
    // Of the stored order 4, 1, 3, 2 the list refuses 4 and 2, which leaves 1, 3 in their saved
    // sequence.
    back.entries = {1, 3};  // 2 and 4 were deleted since
    back.playerShuffles = true;
    SResumeTarget target;
    ASSERT_TRUE(db_->LoadPlayListProgress(back, target));
    EXPECT_EQ(back.sequence, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(back.current, 3);

    // A saved entry that is gone leaves the list where it was.
    FakeList gone;
    gone.key = 5;
    gone.entries = {1};
    gone.current = 1;
    SResumeTarget missing;
    // Loading still succeeds because the row exists; only target.found tells that entry 3 could
    // not be made current.
    ASSERT_TRUE(db_->LoadPlayListProgress(gone, missing));
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(gone.current, 1);
}

TEST_F(ListProgress, AListWithoutKeyIsSavedLoadedAndDeletedUnderTheKeyOfItsTypeAndId) {
    FakeList list;
    list.type = 12;
    // Wider than 32 bits, so an id cut short on its way to the hash would give a different key.
    list.id = 0x1234567890ABULL;
    list.entries = {8};
    // A text that would change the statement if it were pasted in.
    list.resume = "EGUID:8;x'); DROP TABLE plist_progress; --";
    ASSERT_TRUE(db_->SavePlayListProgress(list, 1));
    // SQLite integers are signed 64-bit, so a key with its top bit set prints as a negative
    // number; the cast gives the expected text the same form.
    EXPECT_EQ(Sql("SELECT lguid, data FROM plist_progress"),
              std::to_string(static_cast<std::int64_t>(KeyOf(12, 0x1234567890ABULL))) + "|" +
                  list.resume + "\n");

    // The copy keeps type, id and the zero key; with its text cleared, a match afterwards can only
    // come from the database.
    FakeList back = list;
    back.resume.clear();
    SResumeTarget target;
    ASSERT_TRUE(db_->LoadPlayListProgress(back, target));
    EXPECT_EQ(back.resume, list.resume);

    // Saving again replaces the row.
    list.resume = "EGUID:8;again";
    ASSERT_TRUE(db_->SavePlayListProgress(list, 1));
    EXPECT_EQ(Sql("SELECT COUNT(*), data FROM plist_progress"), "1|EGUID:8;again\n");

    EXPECT_TRUE(db_->DeletePlaybackProgress(list));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM plist_progress"), "0\n");
    // The copy still carries "EGUID:8;again", so the empty text expected below shows that a load
    // which finds no row clears the old text as well as returning false.
    FakeList none = list;
    SResumeTarget nothing;
    EXPECT_FALSE(db_->LoadPlayListProgress(none, nothing));
    EXPECT_TRUE(none.resume.empty());
}

}  // namespace
}  // namespace ovix::mp
