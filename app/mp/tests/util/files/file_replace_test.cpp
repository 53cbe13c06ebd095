// Replacing a file whole: the new contents and permission bits, a write cut
// short leaving the old file byte for byte as it was, and the background
// writer's order, answers and waits.
#include "util/files/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace ovix::mp::util {
namespace {

namespace stdfs = std::filesystem;

// Each test gets a new folder of its own, and path names a file that does not exist yet. Since
// nothing else writes there, a listing of the folder also shows any temporary file a replacement
// left behind.
struct FileReplace : ::testing::Test {
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the real name
        // is known only after the call.
        std::string pattern = (stdfs::temp_directory_path() / "file-replace-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = (stdfs::path(folder) / "store.xml").string();
    }
    void TearDown() override { stdfs::remove_all(folder); }

    // A missing file reads as an empty text, so a test that expects empty contents has to check
    // the listing as well.
    static std::string Read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The order of the names is unspecified; sort them before comparing more than one.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    }
    // The mask drops the file type and keeps the permission and special bits. A file that cannot
    // be examined gives 0.
    static mode_t Mode(const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string folder;
    std::string path;
};

TEST_F(FileReplace, WritesANewFileAndReplacesAnOldOne) {
    ASSERT_TRUE(ReplaceFileContents(path, "first"));
    EXPECT_EQ(Read(path), "first");
    ASSERT_TRUE(ReplaceFileContents(path, std::string(100000, 'x')));
    EXPECT_EQ(Read(path), std::string(100000, 'x'));
    ASSERT_TRUE(ReplaceFileContents(path, ""));
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(Names(), std::vector<std::string>{"store.xml"});
}

TEST_F(FileReplace, PermissionBitsFollowTheRule) {
    // The umask belongs to the whole process, so it is fixed for the cases and put back after
    // them. With 022, a mode of 0666 becomes 0644.
    const mode_t old = ::umask(022);
    struct Case {
        const char* name;
        mode_t before;  // 0: no old file
        mode_t mode;
        EReplaceMode rule;
        mode_t after;
    } cases[] = {
        {"new file, kept rule: the mode less the umask", 0, 0666, EReplaceMode::kKeepOld, 0644},
        {"old file, kept rule: the old bits", 0640, 0666, EReplaceMode::kKeepOld, 0640},
        {"old file, exact rule: the mode", 0644, 0600, EReplaceMode::kExactly, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove(path);
        if (c.before != 0) {
            std::ofstream(path) << "old";
            // Creating the file applies the umask, so the starting bits are set separately to be
            // exact.
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        }
        ASSERT_TRUE(ReplaceFileContents(path, "new", c.mode, c.rule));
        EXPECT_EQ(Mode(path), c.after);
    }
    ::umask(old);
}

TEST_F(FileReplace, AMissingFolderFailsAndLeavesNothing) {
    EXPECT_FALSE(ReplaceFileContents((stdfs::path(folder) / "none" / "f").string(), "x"));
    // A path that ends in a slash names no file to write.
    EXPECT_FALSE(ReplaceFileContents(folder + "/", "x"));
    EXPECT_TRUE(Names().empty());
}

TEST_F(FileReplace, AWriteCutShortLeavesTheOldFileByteIdentical) {
    const std::string before(64, 'o');
    ASSERT_TRUE(ReplaceFileContents(path, before));
    // The size limit holds for a whole process and would hit the other tests, so a child takes it
    // on. The child leaves through _exit, which skips the fixture's cleanup, and the folder is
    // still there for the parent to look at.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit lies below the new contents' size.
        std::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, writing past 16 bytes fails with an error instead of ending the
        // process. The child's exit code is 0 for a refused replacement, 1 for one that claimed
        // success and 100 if the limit could not be set.
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        ::_exit(ReplaceFileContents(path, std::string(4096, 'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"store.xml"});
}

TEST_F(FileReplace, TheBackgroundWriterKeepsTheOrderAndALaterReplacementWaitsForIt) {
    std::mutex guard;
    std::vector<int> answers;
    // Answers arrive on the writer's thread, hence the lock. Each callback holds its own copy of
    // value and records it as negative if the write failed, so the list shows both order and
    // outcome.
    const auto answer = [&](int value) {
        return [&guard, &answers, value](bool written) {
            std::lock_guard<std::mutex> hold(guard);
            answers.push_back(written ? value : -value);
        };
    };
    std::vector<int> expected;
    for (int i = 1; i <= 20; ++i) {
        // Length and letter differ in each round, from 500 times b to 10000 times u.
        ASSERT_TRUE(
            ReplaceFileContentsInBackground(path, std::string(i * 500, static_cast<char>('a' + i)),
                                            0666, EReplaceMode::kKeepOld, answer(i)));
        expected.push_back(i);
    }
    // A new file that cannot be made is refused at once, and never answered.
    EXPECT_FALSE(ReplaceFileContentsInBackground((stdfs::path(folder) / "none" / "f").string(), "x",
                                                 0666, EReplaceMode::kKeepOld, answer(100)));
    // Everything handed over before it is done when this one starts: its
    // contents are the ones that stay.
    ASSERT_TRUE(ReplaceFileContents(path, "last"));
    {
        std::lock_guard<std::mutex> hold(guard);
        // Equality also shows that all 20 answers were given before the direct replacement
        // returned, and that the refused file added neither 100 nor -100.
        EXPECT_EQ(answers, expected);
    }
    EXPECT_EQ(Read(path), "last");
    EXPECT_EQ(Names(), std::vector<std::string>{"store.xml"});
}

TEST_F(FileReplace, ABackgroundWriteCutShortIsRefusedAtOnceAndLeavesTheOldFile) {
    const std::string before(64, 'o');
    ASSERT_TRUE(ReplaceFileContents(path, before));
    // The limit is set in a child here too. Exit code 0 now means that the call itself returned
    // false, so the failure is known to the caller without a callback or a wait.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        ::_exit(ReplaceFileContentsInBackground(path, std::string(4096, 'n')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"store.xml"});
}

TEST_F(FileReplace, AfterTheWaitEveryHandedFileIsInPlace) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("file-" + std::to_string(i));
        // The first file has length 0, which Read cannot tell from a missing one; the comparison
        // of names below covers it.
        ASSERT_TRUE(ReplaceFileContentsInBackground(folder + "/" + names.back(),
                                                    std::string(i * 3000, 'x')));
    }
    WaitForBackgroundReplacements();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Read(folder + "/" + names[i]), std::string(i * 3000, 'x'));
    std::vector<std::string> found = Names();
    std::sort(found.begin(), found.end());
    // The expected names need sorting too, because as text file-10 comes before file-2.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
    // Nothing handed over: the wait returns at once.
    WaitForBackgroundReplacements();
}

// A direct replacement waits for the background work handed over before it. Made from an answer,
// on the writer's own thread, such a wait would be for itself and never end.
TEST_F(FileReplace, AnAnswerThatReplacesAFileRunsOnTheWriterWithoutWaitingForIt) {
    bool inner = false;
    ASSERT_TRUE(ReplaceFileContentsInBackground(
        path, "first", 0666, EReplaceMode::kKeepOld, [this, &inner](bool replaced) {
            // True only if the outer file was replaced and the inner call succeeded as well.
            inner = replaced && ReplaceFileContents(folder + "/second", "from the answer");
        }));
    WaitForBackgroundReplacements();
    // Reading inner without a lock relies on the wait above, which returns after the answer has
    // run.
    EXPECT_TRUE(inner);
    EXPECT_EQ(Read(path), "first");
    EXPECT_EQ(Read(folder + "/second"), "from the answer");
}

}  // namespace
}  // namespace ovix::mp::util
