// The user mounts: the translations between prefixed and real paths, the
// assignment of folders to slots, and mounts.xml, written here and checked by
// xmllint, or written by the test and read back.
#include "fs/mount_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs_test_support.h"
#include "kestrov/testing.h"

namespace ovix::mp::fs {
namespace {

using testing::MountScope;
using testing::TestHost;

// Runs ResolveUsdPath on a string that already holds text, so a refusal can be told from a refusal
// that still wrote: "(none)" means the output was left alone, "(written: ...)" means it was
// changed although the call returned false. The path tables compare against "(none)" and so check
// both at once.
std::string Resolve(const char* path, bool* resolved = nullptr) {
    std::string out = "untouched";
    CUniString<std::string> view(out);
    const bool ok = ResolveUsdPath(view, path);
    if (resolved != nullptr) *resolved = ok;
    return ok ? out : (out == "untouched" ? std::string("(none)") : "(written: " + out + ")");
}

// The length goes along with the pointer, and the view writes through to `out`, which is why `out`
// is what gets returned. On refusal the content of `out` is not looked at, unlike in Resolve.
std::string MakeUsd(const std::string& path) {
    std::string out;
    CUniString<std::string> view(out);
    return MakeUsdPath(view, path.c_str(), static_cast<uint32_t>(path.size())) ? out : "(none)";
}

// The order of the members matters: `scope` is built from `host`, so it is declared after it and
// destroyed before it, and `dir` outlives both.
class Mounts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // CMountTable::FilePath() follows this folder, so each Save, Load and Commit below works
        // on a mounts.xml inside the test's own temporary directory.
        host.product_data = dir.path();
    }
    // Evaluates the expression on the saved mounts.xml with xmllint, an XML reader independent of
    // the table's own Load. The result goes through a file, and one final newline is dropped so
    // that the text compares exactly.
    std::string Xpath(const std::string& expression) {
        const std::string out = dir.File("xpath.out");
        EXPECT_TRUE(kestrov::testing::Run(
            {"xmllint", "--xpath", expression, CMountTable::FilePath()}, out));
        std::ifstream in(out);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    kestrov::testing::TempDir dir{"fs-mounts"};
    TestHost host;
    MountScope scope{host};
};

TEST_F(Mounts, PrefixedPathsResolveUnderTheirLiveFolder) {
    ASSERT_EQ(MountScope::Mount({"/mnt/card"}), std::vector<std::string>{"usd0://"});
    const struct {
        const char* path;
        const char* real;  // null: does not resolve
    } cases[] = {
        {"usd0://Music/a.mp3", "/mnt/card/Music/a.mp3"},
        {"USD0://Music/a.mp3", "/mnt/card/Music/a.mp3"},
        {"usd0:///Music", "/mnt/card/Music"},
        {"usd0://", "/mnt/card/"},
        // An empty slot, a step out of the folder and other schemes name
        // nothing here.
        {"usd4://x/y", nullptr},
        {"usd0://../etc/passwd", nullptr},
        {"usd0://Music/../../x", nullptr},
        {"usd0://a\\..\\..\\x", nullptr},
        {"usd0://..", nullptr},
        {"/mnt/card/a", nullptr},
        {"usd8://a", nullptr},
    };
    // A null `real` expects both a false return and "(none)", so a refused path must also leave
    // the output string as it was.
    for (const auto& c : cases) {
        bool resolved = false;
        const std::string real = Resolve(c.path, &resolved);
        EXPECT_EQ(resolved, c.real != nullptr) << c.path;
        EXPECT_EQ(real, c.real != nullptr ? c.real : "(none)") << c.path;
    }
    // Names that only contain dots are names.
    EXPECT_EQ(Resolve("usd0://a..b/...x"), "/mnt/card/a..b/...x");
}

TEST_F(Mounts, AFolderWithItsFinalSlashResolvesTheSame) {
    MountScope::Mount({"/mnt/card/"});
    EXPECT_EQ(Resolve("usd0://"), "/mnt/card/");
    EXPECT_EQ(Resolve("usd0:///Music/a"), "/mnt/card//Music/a");
    EXPECT_EQ(MakeUsd("/mnt/card/Music/a"), "usd0://Music/a");
    EXPECT_EQ(MakeUsd("/mnt/card/"), "usd0://");
}

TEST_F(Mounts, RealPathsMapBackOnlyInsideTheFolder) {
    MountScope::Mount({"/mnt/card"});
    const struct {
        const char* path;
        const char* prefixed;
    } cases[] = {
        {"/mnt/card", "usd0://"},
        {"/mnt/card/", "usd0://"},
        {"/mnt/card//Music/a", "usd0://Music/a"},
        {"/mnt/card/Music/a.mp3", "usd0://Music/a.mp3"},
        // Only a text prefix of the folder, another case, a shorter path.
        {"/mnt/cards/a", "(none)"},
        {"/mnt/card2", "(none)"},
        {"/MNT/card/a", "(none)"},
        {"/mnt/car", "(none)"},
        {"", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeUsd(c.path), c.prefixed) << c.path;
}

TEST_F(Mounts, TheFirstSlotInSlotOrderWinsTheReverseMapping) {
    // Remembered: /mnt/a/b in slot 0 and /mnt/a in slot 2.
    {
        // The bindings have to be on disk before Mount is called. This table is gone at the end of
        // the block, and the file is all that carries them over.
        CMountTable table;
        table.folders[0] = "/mnt/a/b";
        table.folders[2] = "/mnt/a";
        table.Save();
    }
    EXPECT_EQ(MountScope::Mount({"/mnt/a", "/mnt/a/b"}),
              (std::vector<std::string>{"usd2://", "usd0://"}));
    EXPECT_EQ(MakeUsd("/mnt/a/b/c"), "usd0://c");
    EXPECT_EQ(MakeUsd("/mnt/a/x"), "usd2://x");
    EXPECT_EQ(LiveMountFolder(0), "/mnt/a/b");
    EXPECT_EQ(LiveMountFolder(1), "");
    EXPECT_EQ(LiveMountFolder(2), "/mnt/a");
}

// Natural order compares runs of digits by value: USB2, usb9, usb10, where plain text order would
// put usb10 before usb9. In the second case nine folders meet eight slots, so the last in order,
// "/m/i", gets none and stays in the list as its real path.
TEST_F(Mounts, FoldersTakeFreeSlotsInNaturalOrder) {
    const struct {
        std::vector<std::string> reported;
        std::vector<std::string> after;
        std::vector<std::string> live;  // slots 0.. in order
    } cases[] = {
        {{"/mnt/usb10", "/mnt/usb9", "/mnt/USB2"},
         {"usd0://", "usd1://", "usd2://"},
         {"/mnt/USB2", "/mnt/usb9", "/mnt/usb10"}},
        {{"/m/i", "/m/h", "/m/g", "/m/f", "/m/e", "/m/d", "/m/c", "/m/b", "/m/a"},
         {"usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://",
          "/m/i"},
         {"/m/a", "/m/b", "/m/c", "/m/d", "/m/e", "/m/f", "/m/g", "/m/h"}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MountScope::Mount(c.reported), c.after);
        for (uint32_t slot = 0; slot < CMountTable::kSlotCount; ++slot) {
            // Slots beyond the end of `live` must be empty. As the cases share one fixture, the
            // last one also shows that an empty report clears the eight slots filled by the case
            // before it.
            EXPECT_EQ(LiveMountFolder(slot), slot < c.live.size() ? c.live[slot] : "") << slot;
        }
    }
}

TEST_F(Mounts, AnotherAssignmentStartsFromTheRealFolders) {
    EXPECT_EQ(MountScope::Mount({"/mnt/b", "/mnt/a"}),
              (std::vector<std::string>{"usd0://", "usd1://"}));
    // The list as the browser keeps it: prefixes, and a new folder.
    ExternalStorageFolders().push_back("/mnt/0");
    RemapMounts();
    EXPECT_EQ(ExternalStorageFolders(),
              (std::vector<std::string>{"usd0://", "usd1://", "usd2://"}));
    EXPECT_EQ(LiveMountFolder(0), "/mnt/0");
    EXPECT_EQ(LiveMountFolder(1), "/mnt/a");
    EXPECT_EQ(LiveMountFolder(2), "/mnt/b");
}

TEST_F(Mounts, APrefixWhoseSlotIsEmptyBecomesEmptyAndTakesNoSlot) {
    MountScope::Mount({"/mnt/a"});
    // The browser's list still names slot 3, which no folder holds now. The
    // list is sorted as it stands, prefixes and all, before they resolve.
    ExternalStorageFolders() = {"usd3://", "usd3://x", "usd0://", "/mnt/b"};
    RemapMounts();
    EXPECT_EQ(ExternalStorageFolders(), (std::vector<std::string>{"usd0://", "usd1://", "", ""}));
    EXPECT_EQ(LiveMountFolder(0), "/mnt/b");
    EXPECT_EQ(LiveMountFolder(1), "/mnt/a");
    EXPECT_EQ(LiveMountFolder(2), "");
}

TEST_F(Mounts, RememberedSlotsWinAndStayTakenWhileAbsent) {
    {
        CMountTable table;
        table.folders[0] = "/mnt/gone";
        table.folders[5] = "/mnt/kept";
        table.Save();
    }
    // In order the folders are kept, new1, new2. The first goes to its remembered slot 5. Slot 0
    // stays reserved for the absent /mnt/gone, so new1 starts at slot 1.
    EXPECT_EQ(MountScope::Mount({"/mnt/new1", "/mnt/kept", "/mnt/new2"}),
              (std::vector<std::string>{"usd5://", "usd1://", "usd2://"}));
    EXPECT_EQ(LiveMountFolder(0), "");
    EXPECT_EQ(Resolve("usd0://x"), "(none)");
    EXPECT_EQ(Resolve("usd5://x"), "/mnt/kept/x");
    // Automatic slots are not remembered.
    ASSERT_NE(GetMountTable(), nullptr);
    // The table holds the remembered bindings only; the live folders are kept apart from it. Slot
    // 1 is live with /mnt/new1 while its table entry stays empty.
    EXPECT_EQ(GetMountTable()->folders[1], "");
}

TEST_F(Mounts, MoveSwapsWithTheFormerHolder) {
    CMountTable table;
    table.folders[1] = "/mnt/x";
    table.folders[3] = "/mnt/y";
    // The arguments are the folder, the slot it leaves and the slot it takes, with -1 for none on
    // either side. A swap needs a slot to leave: here /mnt/y moves into slot 1.
    table.Move("/mnt/x", 1, 3);
    EXPECT_EQ(table.folders[1], "/mnt/y");
    EXPECT_EQ(table.folders[3], "/mnt/x");
    table.Move("/mnt/z", -1, 1);  // not remembered: the holder loses its slot
    EXPECT_EQ(table.folders[1], "/mnt/z");
    // Starts out of range, so the 1 expected below can only have come from Find.
    uint32_t slot = 9;
    EXPECT_FALSE(table.Find("/mnt/y", slot));
    table.Move("/mnt/x", 3, -1);  // cleared
    EXPECT_EQ(table.folders[3], "");
    EXPECT_TRUE(table.Find("/mnt/z", slot));
    EXPECT_EQ(slot, 1u);
    // Folders are compared with regard to case.
    EXPECT_FALSE(table.Find("/mnt/Z", slot));
}

TEST_F(Mounts, SavedBindingsAreWellFormedXmlThatReadsBack) {
    CMountTable table;
    // The ampersand and the angle brackets must be escaped in the file, and the accented name must
    // pass through as UTF-8.
    table.folders[0] = "/mnt/a & b";
    table.folders[2] = "/mnt/<c>";
    table.folders[7] = "/mnt/\xC3\xA9t\xC3\xA9";
    table.Save();
    ASSERT_TRUE(kestrov::testing::Run({"xmllint", "--noout", CMountTable::FilePath()}));
    // Empty slots are not written: three of the eight are set, so there are three elements.
    EXPECT_EQ(Xpath("count(/mounts/mount)"), "3");
    EXPECT_EQ(Xpath("string(/mounts/mount[@usdx_index='0'])"), "/mnt/a & b");
    EXPECT_EQ(Xpath("string(/mounts/mount[@usdx_index='2'])"), "/mnt/<c>");
    EXPECT_EQ(Xpath("string(/mounts/mount[@usdx_index='7'])"), "/mnt/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Xpath("string(/mounts/mount[1]/@usdx_index)"), "0");

    CMountTable back;
    back.Load();
    for (uint32_t slot = 0; slot < CMountTable::kSlotCount; ++slot)
        EXPECT_EQ(back.folders[slot], table.folders[slot]) << slot;
}

TEST_F(Mounts, LoadReadsTheIndexTextsAsTheFoundationDoes) {
    std::ofstream(CMountTable::FilePath()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                              "<mounts>\n"
                                              "  <mount usdx_index=\"2\">/first</mount>\n"
                                              "  <mount usdx_index=\"0x2\">/second</mount>\n"
                                              "  <mount usdx_index=\"#2\">/third</mount>\n"
                                              "  <mount usdx_index=\"9\">/nine</mount>\n"
                                              "  <mount usdx_index=\"-1\">/minus</mount>\n"
                                              "  <mount usdx_index=\"abc\">/letters</mount>\n"
                                              "  <mount usdx_index=\"4\"></mount>\n"
                                              "  <mount>/no-index</mount>\n"
                                              "  <Mount usdx_index=\"5\">/case</Mount>\n"
                                              "</mounts>\n";
    // Makes sure the hand-written file is well-formed, so that the result below comes from the
    // index texts and not from the handling of a broken file.
    ASSERT_TRUE(kestrov::testing::Run({"xmllint", "--noout", CMountTable::FilePath()}));
    CMountTable table;
    table.folders[4] = "/kept";
    table.Load();
    // A later element replaces an earlier one for the same slot, so "#2" wins slot 2. "abc" reads
    // as 0, while an absent index is skipped, or "/no-index" would have replaced "/letters". Index
    // 9 has no slot, element names are case-sensitive, and the empty text leaves "/kept" alone
    // because Load does not clear the table first.
    const char* const expected[CMountTable::kSlotCount] = {"/letters", "", "/third", "",
                                                           "/kept",    "", "",       ""};
    for (uint32_t slot = 0; slot < CMountTable::kSlotCount; ++slot)
        EXPECT_EQ(table.folders[slot], expected[slot]) << slot;
}

// A broken file is kept beside as "mounts.xml.bad" with its bytes; the next
// save writes a new one.
TEST_F(Mounts, AMissingOrBrokenFileRemembersNothing) {
    // An empty file, an unclosed root and a well-formed file with another root element are all
    // treated as broken.
    for (const char* content : {"", "<mounts><mount usdx_index=\"1\">/a</mount>", "<other/>"}) {
        std::ofstream(CMountTable::FilePath()) << content;
        CMountTable table;
        table.Load();
        for (const auto& folder : table.folders) EXPECT_EQ(folder, "") << content;
        EXPECT_FALSE(std::filesystem::exists(CMountTable::FilePath())) << content;
        std::ifstream kept(CMountTable::FilePath() + ".bad", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), content);
    }
    // Now the case of no file at all, where Load simply leaves the table empty.
    std::remove(CMountTable::FilePath().c_str());
    CMountTable table;
    table.Load();
    EXPECT_EQ(table.folders[1], "");
}

TEST_F(Mounts, CommitSavesRemapsAndTellsTheBrowser) {
    MountScope::Mount({"/mnt/a", "/mnt/b"});
    CMountTable* table = GetMountTable();
    ASSERT_NE(table, nullptr);
    // The user binds /mnt/b to slot 6.
    table->Move("/mnt/b", -1, 6);
    table->Commit();
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(Xpath("string(/mounts/mount[@usdx_index='6'])"), "/mnt/b");
    // Commit applies the binding at once: /mnt/b leaves slot 1 for slot 6, and /mnt/a, which has
    // no binding, takes the first free slot again.
    EXPECT_EQ(LiveMountFolder(6), "/mnt/b");
    EXPECT_EQ(LiveMountFolder(0), "/mnt/a");
    EXPECT_EQ(LiveMountFolder(1), "");
}

TEST_F(Mounts, TheFileLivesInTheProductDataFolder) {
    EXPECT_EQ(CMountTable::FilePath(), dir.File("mounts.xml"));
    // The path is worked out anew on each call and joined with exactly one slash; without a folder
    // it is the bare file name.
    host.product_data = dir.path() + "/";
    EXPECT_EQ(CMountTable::FilePath(), dir.File("mounts.xml"));
    host.product_data.clear();
    EXPECT_EQ(CMountTable::FilePath(), "mounts.xml");
    EXPECT_STREQ(CMountTable::DisplayRoot(0), "/SD");
    // The first root carries no number and the others count from one, so slot 7 shows as "/SD8".
    // The index past the last slot gives null.
    EXPECT_STREQ(CMountTable::DisplayRoot(7), "/SD8");
    EXPECT_EQ(CMountTable::DisplayRoot(8), nullptr);
}

}  // namespace
}  // namespace ovix::mp::fs
