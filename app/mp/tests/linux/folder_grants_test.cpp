// The bookmark store of granted folders: what a grant writes, what the next
// start reads back, the start's cleaning, a grant inside a granted folder, a
// grant whose store files cannot be written, and withdrawals.
#include "linux/folder_grants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "scratch_files.h"

namespace ovix::mp::host {
namespace {

namespace fs = std::filesystem;
using testing::ReadScratchFile;
using testing::WriteScratchFile;

// Each test gets a fresh temporary tree of real folders and runs CFolderGrants against a store
// folder inside it. Start() stands for one start of the program: it builds a new object, reads the
// store and hooks the object up to the fixture's records. The tests then compare three things: the
// files on disk, the folder list text and the calls noted in access_ and log_. Those two records
// outlive the single starts and keep growing, so a test clears them before it checks a later step.
class BookmarkStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // Grants are stored by real path, so the root is made canonical first; a temporary folder
        // reached through a symbolic link would otherwise not match the expected texts.
        root_ = fs::canonical(dir_.path()).string();
        store_ = root_ + "/config/kestrovpx/bookmark";
        // "/A/B" and "/A/BC" share their leading text without one holding the other. "/A" comes
        // into being as their parent and is a real folder too.
        for (const char* f : {"/A/B", "/A/BC", "/D", "/E"}) fs::create_directories(root_ + f);
    }
    // The hooks keep the fixture's `this`, so the returned object must not outlive the test. With
    // no writer given, write_file stays an empty function.
    std::unique_ptr<CFolderGrants> Start(
        std::function<bool(const std::string&, const std::string&)> writer = {}) {
        SGrantHooks hooks;
        // One entry per call, the path and the number: granting root_ + "/D" notes that path
        // followed by " 1", withdrawing it " 0".
        hooks.folder_access = [this](const char* path, int32_t granted) {
            access_.push_back(std::string(path) + " " + std::to_string(granted));
        };
        hooks.log = [this](const std::string& line) { log_ += line + "\n"; };
        hooks.write_file = std::move(writer);
        auto grants = std::make_unique<CFolderGrants>(std::move(hooks));
        grants->ReadStore(store_);
        return grants;
    }
    // A store folder that does not exist counts as an empty one, because directory_iterator throws
    // on a missing path.
    std::set<std::string> StoreNames() const {
        std::set<std::string> names;
        if (fs::exists(store_))
            for (const auto& e : fs::directory_iterator(store_)) names.insert(e.path().filename());
        return names;
    }

    kestrov::testing::TempDir dir_{"bookmarks"};
    std::string root_, store_, log_;
    std::vector<std::string> access_;
};

TEST_F(BookmarkStore, TwoGrantsMakeTheFolderListAndSurviveARestart) {
    const std::string a = root_ + "/A/B", b = root_ + "/D";
    {
        // The inner scope destroys this object before the second start, so what is listed
        // afterwards can only come from the files.
        auto grants = Start();
        // Given with a "." step and a closing '/': stored as the real path.
        EXPECT_EQ(grants->Grant(root_ + "/A/./B/", true), CFolderGrants::EGrantResult::kGranted);
        EXPECT_EQ(grants->Grant(b, true), CFolderGrants::EGrantResult::kGranted);
        EXPECT_EQ(grants->FolderListText("Docs"), "Docs;" + a + ";" + b + ";");
        EXPECT_EQ(access_, (std::vector<std::string>{a + " 1", b + " 1"}));
    }
    // Four files: two upper-case UUID stems, each with its "-url" partner;
    // both hold the folder's real path.
    const kestrov::testing::Pattern stem(
        "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::set<std::string> folders;
    const std::set<std::string> names = StoreNames();
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& name : names) {
        // A stem has 32 hex digits and 4 hyphens, 36 characters; its "-url" partner has 40 and is
        // passed over. Two distinct folders at the end need two stems, which with their partners
        // account for all four files.
        if (name.size() == 36) {
            EXPECT_TRUE(stem.Matches(name)) << name;
            EXPECT_TRUE(names.count(name + "-url")) << name;
            EXPECT_EQ(ReadScratchFile(store_ + "/" + name),
                      ReadScratchFile(store_ + "/" + name + "-url"));
            folders.insert(ReadScratchFile(store_ + "/" + name));
        }
    }
    EXPECT_EQ(folders, (std::set<std::string>{a, b}));

    // Cleared so that the check below sees the restart alone: reading stored grants back makes no
    // folder_access call.
    access_.clear();
    auto again = Start();
    EXPECT_EQ(again->FolderListText("Docs"), "Docs;" + a + ";" + b + ";");
    EXPECT_TRUE(access_.empty());
    // x.flac is never created; a path below a granted folder resolves without the file being
    // there.
    EXPECT_TRUE(again->Connection().ResolveGrantedPath((a + "/x.flac").c_str(), false));
}

TEST_F(BookmarkStore, TheStartCleansTheStoreAndKeepsWhatNoLongerResolves) {
    // With no folder listed the text is the bare name, without a ';'. This first start also
    // creates the store folder that the files below are written into.
    EXPECT_EQ(Start()->FolderListText("Docs"), "Docs");
    EXPECT_TRUE(fs::is_directory(store_));
    const std::string lone_bookmark = store_ + "/11111111-1111-1111-1111-111111111111";
    const std::string lone_partner = store_ + "/22222222-2222-2222-2222-222222222222-url";
    const std::string vanished = store_ + "/33333333-3333-3333-3333-333333333333";
    WriteScratchFile(lone_bookmark, root_ + "/D");
    WriteScratchFile(lone_partner, root_ + "/E");
    WriteScratchFile(vanished, root_ + "/gone");
    WriteScratchFile(vanished + "-url", root_ + "/gone");
    auto grants = Start();
    // The bookmark without its partner is deleted; the lone partner stays and
    // lists nothing; the folder that is gone stays listed by its "-url" path.
    EXPECT_FALSE(fs::exists(lone_bookmark));
    EXPECT_TRUE(fs::exists(lone_partner));
    // "/E" exists on disk and is still not listed, as its "-url" file has no bookmark beside it.
    EXPECT_EQ(grants->FolderListText("Docs"), "Docs;" + root_ + "/gone;");
    EXPECT_FALSE(grants->Connection().ResolveGrantedPath((root_ + "/gone").c_str(), true));
    // Once back, it resolves on its next use.
    fs::create_directories(root_ + "/gone");
    EXPECT_TRUE(grants->Connection().ResolveGrantedPath((root_ + "/gone/x").c_str(), false));
    // Withdrawing the one that did not resolve, by no text or by its path.
    fs::remove(root_ + "/gone");
    // Each round writes the pair anew, since the withdrawal of the round before deleted it. The
    // lone partner stays in the store throughout and adds nothing to the list.
    for (bool by_path : {false, true}) {
        WriteScratchFile(vanished, root_ + "/gone");
        WriteScratchFile(vanished + "-url", root_ + "/gone");
        auto later = Start();
        later->Withdraw(by_path ? (root_ + "/gone").c_str() : nullptr);
        EXPECT_FALSE(fs::exists(vanished)) << by_path;
        EXPECT_FALSE(fs::exists(vanished + "-url")) << by_path;
        EXPECT_EQ(later->FolderListText("Docs"), "Docs") << by_path;
    }
}

TEST_F(BookmarkStore, AFolderInsideAGrantedOneStoresNothingAndANeighbourIsGranted) {
    auto grants = Start();
    const std::string b = root_ + "/A/B";
    ASSERT_EQ(grants->Grant(b, true), CFolderGrants::EGrantResult::kGranted);
    fs::create_directories(b + "/inner");
    log_.clear();
    EXPECT_EQ(grants->Grant(b + "/inner", true), CFolderGrants::EGrantResult::kAlreadyHeld);
    EXPECT_EQ(grants->Grant(b, true), CFolderGrants::EGrantResult::kAlreadyHeld);
    // Still the two files and the one call of the first grant: neither repeated request added to
    // them.
    EXPECT_EQ(StoreNames().size(), 2u);
    EXPECT_EQ(access_.size(), 1u);
    EXPECT_NE(log_.find("Permission: Permitted access to: " + b + "/inner"), std::string::npos);
    // /A/BC is not inside /A/B.
    EXPECT_EQ(grants->Grant(root_ + "/A/BC", true), CFolderGrants::EGrantResult::kGranted);
    EXPECT_EQ(grants->FolderListText("D"), "D;" + b + ";" + root_ + "/A/BC;");
    // Not a folder.
    EXPECT_EQ(grants->Grant(root_ + "/none", true), CFolderGrants::EGrantResult::kFailed);
}

TEST_F(BookmarkStore, AGrantWhoseFilesCannotBeWrittenLeavesNothing) {
    // A grant writes two files. Round 0 fails the first write; round 1 lets call 0 through and
    // fails call 1, so a complete file has to be taken back as well.
    for (int failing = 0; failing < 2; ++failing) {
        SCOPED_TRACE(failing);
        access_.clear();
        log_.clear();
        // Declared before the grants object, whose writer holds it by reference.
        int calls = 0;
        auto grants = Start([&](const std::string& path, const std::string& bytes) {
            // The failing write leaves a part of the file behind.
            if (calls++ == failing) {
                WriteScratchFile(path, bytes.substr(0, 3));
                return false;
            }
            return WriteFileAtomically(path, bytes);
        });
        EXPECT_EQ(grants->Grant(root_ + "/D", true), CFolderGrants::EGrantResult::kFailed);
        // The three bytes left by the failed write must be gone too, not just the file that was
        // completed.
        EXPECT_TRUE(StoreNames().empty());
        EXPECT_TRUE(access_.empty());
        EXPECT_EQ(grants->FolderListText("Docs"), "Docs");
        EXPECT_FALSE(grants->Connection().ResolveGrantedPath((root_ + "/D").c_str(), true));
        EXPECT_NE(log_.find("Permission: Access could not be granted to: " + root_ + "/D"),
                  std::string::npos)
            << log_;
        EXPECT_EQ(log_.find("Permission: Permitted"), std::string::npos) << log_;
    }
}

TEST_F(BookmarkStore, WithdrawingRemovesBothFilesAndAlwaysTellsTheCore) {
    auto grants = Start();
    const std::string d = root_ + "/D", e = root_ + "/E";
    ASSERT_EQ(grants->Grant(d, true), CFolderGrants::EGrantResult::kGranted);
    ASSERT_EQ(grants->Grant(e, true), CFolderGrants::EGrantResult::kGranted);
    access_.clear();
    grants->Withdraw(d.c_str());
    grants->Withdraw((root_ + "/A").c_str());  // never granted
    // The folder that was never granted is reported with 0 just like the granted one.
    EXPECT_EQ(access_, (std::vector<std::string>{d + " 0", root_ + "/A 0"}));
    EXPECT_EQ(StoreNames().size(), 2u);
    EXPECT_EQ(grants->FolderListText("Docs"), "Docs;" + e + ";");
    EXPECT_FALSE(grants->Connection().ResolveGrantedPath((d + "/x").c_str(), false));
    // A new start reads the store from disk, which shows that the withdrawal reached the files and
    // not just the object in memory.
    EXPECT_EQ(Start()->FolderListText("Docs"), "Docs;" + e + ";");
}

}  // namespace
}  // namespace ovix::mp::host
