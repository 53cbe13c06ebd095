// Directory listings, natural order, and copying and removing folder trees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "oxalib/fs.h"
#include "oxalib/hash.h"
#include "scratch_dir.h"

namespace {

using oxa::fs::dir_list;
using oxa::fs::kind_directory;
using oxa::fs::kind_file;
using oxa::fs::kind_read_only;
using oxa_files_test::read_file;
using oxa_files_test::scratch_dir;
using oxa_files_test::write_file;

// Tests an in-memory directory listing, the name order it sorts by, and the functions that copy
// and remove folder trees. Listings are filled by hand or read from real folders made in a scratch
// directory, then turned into maps or name lists for comparison. The tree tests build a small
// fixed tree, call one library function, and look at the result by other means, such as diff,
// std::filesystem or reading the files back.
std::map<std::string, std::uint32_t> as_map(const dir_list& l) {
    std::map<std::string, std::uint32_t> m;
    for (const auto& e : l) m[e.name] = e.attributes;
    return m;
}

// Keeps the listing's own order, which as_map loses by sorting, so tests of insertion and sort
// order use this one.
std::vector<std::string> names(const dir_list& l) {
    std::vector<std::string> v;
    for (const auto& e : l) v.push_back(e.name);
    return v;
}

// ---- listing -------------------------------------------------------------------------------

TEST(DirList, ReadClassifiesAndFilters) {
    scratch_dir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "ro.txt", "r");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("sub", (dir / "to_dir").c_str()), 0);
    // The target is read-only, so the link shows whether attributes come from the file behind it.
    ASSERT_EQ(::symlink("ro.txt", (dir / "to_ro").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir / "broken").c_str()), 0);  // skipped: no status

    dir_list l;
    // Four entries made here, counting the two files, the folder and nothing else twice, plus the
    // two working links and the two dot entries come to seven names; the broken link is left out.
    EXPECT_EQ(l.read(dir.path().c_str(), 0, 0), 7u);
    // Entry types the listing reports directly carry no read-only bit; others are taken from
    // the status of what they point at.
    const std::map<std::string, std::uint32_t> expected = {
        {".", kind_directory},
        {"..", kind_directory},
        {"a.txt", kind_file},
        {"ro.txt", kind_file},
        {"sub", kind_directory},
        {"to_dir", kind_directory},
        {"to_ro", kind_file | kind_read_only},
    };
    EXPECT_EQ(as_map(l), expected);

    // The second argument drops entries that have any of the given bits and the third keeps only
    // entries that have them. Without folders, a.txt, ro.txt and to_ro remain; with folders only,
    // the two dot entries, sub and to_dir.
    EXPECT_EQ(l.read(dir.path().c_str(), kind_directory, 0), 3u);
    EXPECT_EQ(as_map(l).count("sub"), 0u);
    EXPECT_EQ(l.read(dir.path().c_str(), 0, kind_directory), 4u);
    EXPECT_TRUE(l.find("to_dir") != nullptr);
    // Only to_ro counts, although ro.txt has the same mode, because ro.txt is classified without
    // reading its status.
    EXPECT_EQ(l.read(dir.path().c_str(), 0, kind_read_only), 1u);
    // The read-only bit is set as well, so is_file must look at the file bit and not compare the
    // whole value.
    EXPECT_TRUE(l.is_file("to_ro"));

    // Reading again empties first; a folder that cannot be opened gives 0 and an empty list.
    EXPECT_EQ(l.read((dir / "missing").c_str(), 0, 0), 0u);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.read(nullptr, 0, 0), 0u);
}

TEST(DirList, AddFindRemove) {
    dir_list l;
    // Returns a pointer to the entry's attributes, which start at 0 and are filled in by the
    // caller.
    std::uint32_t* a = l.add("one");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, 0u);
    *a = kind_file;
    *l.add("two") = kind_directory;
    *l.add(".") = kind_directory;
    *l.add("..") = kind_directory;
    // The pointer is the one from before three more names were added, so entries must stay where
    // they are as the listing grows.
    EXPECT_EQ(l.add("one"), a);  // one name, one entry
    EXPECT_EQ(l.size(), 4u);
    EXPECT_EQ(names(l), (std::vector<std::string>{"one", "two", ".", ".."}));

    EXPECT_EQ(l.find("one"), a);
    EXPECT_EQ(l.find(std::string("one")), a);
    EXPECT_EQ(l.find("three"), nullptr);
    EXPECT_EQ(l.find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(l.add(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_TRUE(l.is_file("one"));
    EXPECT_FALSE(l.is_file("two"));
    EXPECT_FALSE(l.is_file("three"));

    l.remove_dots();
    EXPECT_EQ(names(l), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(l.remove("one"));
    // The second removal finds nothing and says so.
    EXPECT_FALSE(l.remove("one"));
    EXPECT_EQ(l.find("one"), nullptr);
    *l.add("one") = 1;
    EXPECT_EQ(names(l), (std::vector<std::string>{"two", "one"}));  // new entries at the end

    // A copy has entries of its own: neither the changed value nor the removal below may show in
    // the first listing.
    dir_list copy(l);
    *copy.find("two") = 99;
    EXPECT_EQ(*l.find("two"), kind_directory);
    EXPECT_EQ(*copy.find("two"), 99u);
    EXPECT_TRUE(copy.remove("two"));
    EXPECT_NE(l.find("two"), nullptr);

    l.clear();
    EXPECT_TRUE(l.empty());
    // Clearing must empty the lookup index along with the entries, or this would find an entry
    // that is gone.
    EXPECT_EQ(l.find("two"), nullptr);
}

// Two names with the same lookup3 hash are still two entries.
TEST(DirList, CollidingNamesStaySeparate) {
    const std::string a = "track26466.flac", b = "track135044.flac";
    // Guards the test itself: if the hash function changed, these names might no longer collide
    // and the rest would prove nothing.
    ASSERT_EQ(oxa::hash::hash_bytes(a.data(), static_cast<std::uint32_t>(a.size())),
              oxa::hash::hash_bytes(b.data(), static_cast<std::uint32_t>(b.size())));

    dir_list l;
    *l.add(a) = kind_file;
    // Only the other name is stored, so an equal hash must not be taken as a match without
    // comparing the names.
    EXPECT_EQ(l.find(b), nullptr);
    EXPECT_FALSE(l.is_file(b));
    EXPECT_FALSE(l.remove(b));
    *l.add(b) = kind_directory;
    EXPECT_EQ(l.size(), 2u);
    EXPECT_EQ(*l.find(a), kind_file);
    EXPECT_EQ(*l.find(b), kind_directory);
    EXPECT_TRUE(l.is_file(a));
    EXPECT_FALSE(l.is_file(b));
    EXPECT_EQ(l.add(b), l.find(b));
    EXPECT_EQ(l.size(), 2u);

    // Removing either one keeps the other, whichever came first.
    EXPECT_TRUE(l.remove(b));
    EXPECT_EQ(l.find(b), nullptr);
    ASSERT_NE(l.find(a), nullptr);
    EXPECT_EQ(*l.find(a), kind_file);
    *l.add(b) = kind_directory;
    // This time the entry added first goes while the later one stays, the opposite of the removal
    // above.
    EXPECT_TRUE(l.remove(a));
    EXPECT_EQ(l.find(a), nullptr);
    EXPECT_FALSE(l.remove(a));
    ASSERT_NE(l.find(b), nullptr);
    EXPECT_EQ(*l.find(b), kind_directory);
    *l.add(a) = kind_file;
    // The copy must be able to tell the two names apart too, and to lose them one by one.
    dir_list copy(l);
    EXPECT_EQ(*copy.find(a), kind_file);
    EXPECT_EQ(*copy.find(b), kind_directory);
    EXPECT_TRUE(copy.remove(b));
    EXPECT_TRUE(copy.remove(a));
    EXPECT_TRUE(copy.empty());

    // The same through a real folder.
    scratch_dir dir;
    write_file(dir / a, "a");
    ASSERT_EQ(::mkdir((dir / b).c_str(), 0700), 0);
    // The two names and the two dot entries.
    EXPECT_EQ(l.read(dir.path().c_str(), 0, 0), 4u);
    EXPECT_TRUE(l.is_file(a));
    EXPECT_EQ(*l.find(b), kind_directory);
}

// ---- natural order -------------------------------------------------------------------------

TEST(NaturalOrder, PairTable) {
    struct pair_case {
        const char* a;
        const char* b;
        bool less;
    };
    // Pairs that are false both ways, such as "a 1" and "a1", count as equal. In "track2" and
    // "track10" the digit runs compare as numbers, 2 below 10, and for the same reason "v1.10" is
    // not below "v1.9". Null sorts before the empty string and is not below itself, which keeps
    // the order usable for sorting.
    const pair_case cases[] = {
        {"x01", "x1", true},  // a leading zero compares from the left
        {"x1", "x01", false},
        {"a_b", "ab", true},  // '_' is below 'b'
        {"track2", "track10", true},
        {"track10", "track2", false},
        {"Track2", "track 3", true},
        {"track 3", "track10", true},
        {"ABC", "abd", true},  // A-Z fold
        {"abc", "ABC", false},
        {"ABC", "abc", false},
        {"a 1", "a1", false},  // spaces are skipped: equal
        {"a1", "a 1", false},
        {"x9y", "x10y", true},
        {"x10a", "x10b", true},
        {"x007", "x07", true},  // left-aligned runs: the shorter... no: '0' vs '7' decides
        {"x12", "x13", true},
        {"v1.10", "v1.9", false},
        {"\xC3\xA9", "a", true},  // bytes 0x80-0xFF sort before ASCII
        {"a", "ab", true},
        {"", "a", true},
        {"", "", false},
        {nullptr, "", true},
        {"", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, so those names are replaced in the
        // trace.
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " < " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(oxa::fs::natural_less(c.a, c.b), c.less);
    }
}

TEST(NaturalOrder, SortIsStableAndKeepsTheIndex) {
    dir_list l;
    for (const char* n : {"track10", "Track2", "track 3", "b 1", "b1", " b1", "a"}) *l.add(n) = 1;
    l.sort();
    // "b 1", "b1" and " b1" are equal in this order, so they keep the order in which they were
    // added.
    EXPECT_EQ(names(l),
              (std::vector<std::string>{"a", "b 1", "b1", " b1", "Track2", "track 3", "track10"}));
    // Sorting moves entries, so each name is looked up again to show that the index still leads to
    // it.
    for (const char* n : {"track10", "Track2", "track 3", "b 1", "b1", " b1", "a"})
        EXPECT_NE(l.find(n), nullptr) << n;
    // Lookup goes by the exact name: only one of the three names that sort as equal is removed,
    // and 6 of 7 remain.
    EXPECT_TRUE(l.remove("b1"));
    EXPECT_EQ(l.size(), 6u);
}

// ---- trees ---------------------------------------------------------------------------------

void make_tree(const std::string& root) {
    // The root must exist and hold none of these names, since mkdir fails on an existing folder.
    // Parents are made before their children.
    ASSERT_EQ(::mkdir((root + "/d1").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/d1/d2").c_str(), 0700), 0);
    // A folder without entries, so that copying must create folders for their own sake and not
    // only for the files in them.
    ASSERT_EQ(::mkdir((root + "/empty").c_str(), 0755), 0);
    write_file(root + "/top.txt", "top");
    write_file(root + "/d1/mid.bin", oxa_files_test::pattern(9000));
    write_file(root + "/d1/d2/deep.txt", "deep");
}

// Gives 0 only when the command ran and exited with 0. The text goes through the shell, so callers
// put quotes around paths.
int run(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(DirTree, CopyMatchesTheSourceByDiff) {
    scratch_dir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dst.c_str(), 0755), 0);
    make_tree(src);
    // A time long past, so a copy stamped with the current time cannot match by chance.
    ASSERT_TRUE(oxa::fs::set_file_time((src + "/top.txt").c_str(), 1200000000));

    ASSERT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), src.c_str(), false), 0);
    // diff -r exits with a nonzero status when contents differ or a name exists on one side only,
    // so 0 means the trees match in both directions.
    EXPECT_EQ(run("diff -r '" + src + "' '" + dst + "' >/dev/null"), 0);
    oxa::fs::attributes a;
    ASSERT_EQ(oxa::fs::get_attributes((dst + "/top.txt").c_str(), &a), 0);
    EXPECT_EQ(a.modified, 1200000000);  // the source's time is carried over
}

TEST(DirTree, CopyKeepsOrReplacesExistingEntries) {
    scratch_dir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dst.c_str(), 0755), 0);
    make_tree(src);
    write_file(dst + "/top.txt", "mine");
    write_file(dst + "/extra.txt", "extra");
    // An empty d1 already in the destination tells skipping an existing folder apart from merging
    // into it.
    ASSERT_EQ(::mkdir((dst + "/d1").c_str(), 0755), 0);

    // Without overwrite: the existing file and the existing folder are left alone.
    ASSERT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), src.c_str(), false), 0);
    EXPECT_EQ(read_file(dst + "/top.txt"), "mine");
    // An existing folder is skipped with all that is below it, so nothing is merged into d1, while
    // the absent folder "empty" is still created.
    EXPECT_FALSE(std::filesystem::exists(dst + "/d1/mid.bin"));
    EXPECT_TRUE(std::filesystem::exists(dst + "/empty"));

    // With overwrite: everything is copied, extra entries stay.
    ASSERT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), src.c_str(), true), 0);
    EXPECT_EQ(read_file(dst + "/top.txt"), "top");
    EXPECT_EQ(read_file(dst + "/d1/d2/deep.txt"), "deep");
    EXPECT_EQ(read_file(dst + "/extra.txt"), "extra");

    EXPECT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), (dir / "missing").c_str(), true), -1);
    // The destination must exist beforehand; the copy does not create its top folder.
    EXPECT_EQ(oxa::fs::copy_dir_tree((dir / "missing").c_str(), src.c_str(), true), -1);
    EXPECT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), (src + "/top.txt").c_str(), true), -1);
    EXPECT_EQ(oxa::fs::copy_dir_tree(nullptr, src.c_str(), true), -1);
}

TEST(DirTree, CopyStopsOnAFailure) {
    scratch_dir dir;
    const std::string src = dir / "src", dst = dir / "dst";
    ASSERT_EQ(::mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dst.c_str(), 0755), 0);
    make_tree(src);
    write_file(dst + "/d1", "a file where the source has a folder");
    EXPECT_EQ(oxa::fs::copy_dir_tree(dst.c_str(), src.c_str(), true), -1);
    // Even with overwrite, a file is not replaced by a folder; the copy reports -1 and leaves it
    // as it was.
    EXPECT_EQ(read_file(dst + "/d1"), "a file where the source has a folder");
}

TEST(DirTree, RemoveTree) {
    scratch_dir dir;
    const std::string root = dir / "root";
    EXPECT_EQ(oxa::fs::remove_dir_tree(root.c_str(), true), 0);  // missing: nothing to do
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    make_tree(root);
    write_file(dir / "file", "f");
    // A plain file is refused, not deleted, unlike a missing path, which counts as success.
    EXPECT_EQ(oxa::fs::remove_dir_tree((dir / "file").c_str(), true), -1);
    EXPECT_EQ(oxa::fs::remove_dir_tree(nullptr, true), -1);

    // With false the contents go but the root folder stays, ready to be filled again below.
    EXPECT_EQ(oxa::fs::remove_dir_tree(root.c_str(), false), 0);
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_TRUE(std::filesystem::is_empty(root));
    make_tree(root);
    EXPECT_EQ(oxa::fs::remove_dir_tree(root.c_str(), true), 0);
    EXPECT_FALSE(std::filesystem::exists(root));
}

// A link inside the tree to a folder outside it is removed as a link; what it points at is
// never emptied.
TEST(DirTree, RemoveTreeDoesNotFollowLinks) {
    scratch_dir dir;
    const std::string root = dir / "root", outside = dir / "outside";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    write_file(outside + "/precious.txt", "keep");
    make_tree(root);
    // One link lies at the top and one a level down, so the rule is checked in the nested removal
    // too.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/d1/link").c_str()), 0);
    // A link with no target must also be unlinked, since a folder can only be removed once it is
    // empty.
    ASSERT_EQ(::symlink("missing", (root + "/broken").c_str()), 0);

    EXPECT_EQ(oxa::fs::remove_dir_tree(root.c_str(), true), 0);
    // symlink_status does not follow links, so this asks about the path itself.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root)));
    EXPECT_EQ(read_file(outside + "/precious.txt"), "keep");
}

TEST(DirTree, RemoveTreeGoesOnAfterAFailure) {
    scratch_dir dir;
    const std::string root = dir / "root";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    make_tree(root);
    ::chmod((root + "/d1/d2").c_str(), 0500);  // deep.txt cannot be unlinked

    // Permissions do not bind root: then the removal runs in a child as an ordinary user.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it runs no destructors and leaves the scratch directory
    // and the test's report to the parent.
    if (pid == 0) {
        if (::geteuid() == 0) {
            const uid_t nobody = 65534;
            ::chmod(dir.path().c_str(), 0755);
            ::lchown(root.c_str(), nobody, nobody);
            // The ordinary user must own the folders to delete entries from them. lchown changes a
            // link itself and not its target.
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                ::lchown(e.path().c_str(), nobody, nobody);
            // The group goes first, because after setuid the process may no longer change it.
            // Status 2 marks this failure apart from a wrong removal result.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        }
        ::_exit(oxa::fs::remove_dir_tree(root.c_str(), true) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 0 means the removal returned -1 as expected; 1 would mean that it reported another result.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The files that can be deleted are gone despite the failure in d2. Only deep.txt stays,
    // because unlinking it needs write permission on its folder, which mode 0500 withholds.
    EXPECT_FALSE(std::filesystem::exists(root + "/top.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/d1/mid.bin"));
    EXPECT_TRUE(std::filesystem::exists(root + "/d1/d2/deep.txt"));
    ::chmod((root + "/d1/d2").c_str(), 0700);
}

}  // namespace
