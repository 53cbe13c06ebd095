// Temporary files: names, exclusive creation, clean-up of this process's files only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/text_pattern.h"
#include "oxalib/fs.h"
#include "oxalib/thread.h"
#include "scratch_dir.h"

namespace {

using oxa_files_test::read_file;
using oxa_files_test::scratch_dir;
using oxa_files_test::write_file;

// The counter part of a temporary file's name; -1 when the name has the wrong form.
long long counter_of(const std::string& folder, const std::string& path) {
    if (path.compare(0, folder.size() + 1, folder + "/") != 0) return -1;
    std::string rest = path.substr(folder.size());
    std::vector<std::string> m;
    if (!kestrov::testing::Pattern(R"(/__oxa_tempfile_(\d+)_(-?\d+)\.tmp)").Matches(rest, m))
        return -1;
    return std::stoll(m[1]);
}

// Every test works in a folder of its own and leaves the facility pointing back at it only
// for its own duration.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override { oxa::fs::set_temp_dir(dir_.path().c_str()); }
    void TearDown() override {
        oxa::fs::remove_temp_files();
        oxa::fs::set_temp_dir("/tmp");
    }
    scratch_dir dir_;
};

TEST_F(TempFiles, NamesModesAndOutputs) {
    std::string p1, p2;
    char buf[256];
    FILE* f1 = oxa::fs::create_temp_file(&p1, buf, sizeof buf);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(std::string(buf), p1);
    FILE* f2 = oxa::fs::create_temp_file(&p2, nullptr, 0);
    ASSERT_NE(f2, nullptr);

    long long c1 = counter_of(dir_.path(), p1), c2 = counter_of(dir_.path(), p2);
    ASSERT_GE(c1, 0) << p1;
    ASSERT_GE(c2, 0) << p2;
    EXPECT_NE(p1, p2);  // even within one millisecond: the counter differs
    EXPECT_GT(c2, c1);

    struct stat st;
    ASSERT_EQ(::stat(p1.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Opened for update.
    ASSERT_GE(std::fputs("hello", f1), 0);
    std::rewind(f1);
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 5, f1), 5u);
    EXPECT_STREQ(back, "hello");
    std::fclose(f1);
    std::fclose(f2);

    // The buffer copy is cut to fit and terminated.
    char small[10];
    FILE* f3 = oxa::fs::create_temp_file(nullptr, small, sizeof small);
    ASSERT_NE(f3, nullptr);
    std::fclose(f3);
    EXPECT_EQ(std::string(small), dir_.path().substr(0, 9));
}

TEST_F(TempFiles, RemoveDeletesOnlyThisProcesssFiles) {
    // Files of the same form that another process made.
    write_file(dir_ / "__oxa_tempfile_999999_1.tmp", "foreign");
    write_file(dir_ / "__OXA_TEMPFILE_1_1.tmp", "foreign");

    std::vector<std::string> ours(4);
    for (auto& p : ours) {
        FILE* f = oxa::fs::create_temp_file(&p, nullptr, 0);
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // One is already gone; one was replaced by another file moved over its name.
    ASSERT_EQ(::unlink(ours[0].c_str()), 0);
    write_file(dir_ / "other", "someone else's");
    ASSERT_EQ(::rename((dir_ / "other").c_str(), ours[1].c_str()), 0);

    EXPECT_EQ(oxa::fs::remove_temp_files(), 2u);
    EXPECT_FALSE(std::filesystem::exists(ours[2]));
    EXPECT_FALSE(std::filesystem::exists(ours[3]));
    EXPECT_EQ(read_file(ours[1]), "someone else's");
    EXPECT_EQ(read_file(dir_ / "__oxa_tempfile_999999_1.tmp"), "foreign");
    EXPECT_EQ(read_file(dir_ / "__OXA_TEMPFILE_1_1.tmp"), "foreign");
    EXPECT_EQ(oxa::fs::remove_temp_files(), 0u);
}

// A name planted in advance (here: links to a victim file, for every millisecond of the next
// ten seconds) is never opened; the next counter value is taken instead.
TEST_F(TempFiles, PlantedNamesAreSkipped) {
    std::string first;
    FILE* f = oxa::fs::create_temp_file(&first, nullptr, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const long long next = counter_of(dir_.path(), first) + 1;

    const std::string victim = dir_ / "victim";
    write_file(victim, "untouched");
    const auto now = static_cast<long long>(oxa::time::monotonic_ms());
    for (long long ms = now; ms < now + 10000; ++ms) {
        std::string name = dir_.path() + "/__oxa_tempfile_" + std::to_string(next) + "_" +
                           std::to_string(ms) + ".tmp";
        ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    }

    std::string second;
    f = oxa::fs::create_temp_file(&second, nullptr, 0);
    ASSERT_NE(f, nullptr);
    std::fputs("written", f);
    std::fclose(f);
    EXPECT_GT(counter_of(dir_.path(), second), next);
    struct stat st;
    ASSERT_EQ(::lstat(second.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(victim), "untouched");
    EXPECT_EQ(read_file(second), "written");
}

TEST_F(TempFiles, ConcurrentCallersGetDistinctFiles) {
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::vector<std::string>> paths(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string p;
                FILE* f = oxa::fs::create_temp_file(&p, nullptr, 0);
                if (!f) continue;
                std::fclose(f);
                paths[t].push_back(p);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (const auto& v : paths) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), std::size_t{kThreads * kEach});
    EXPECT_EQ(oxa::fs::remove_temp_files(), std::uint32_t{kThreads * kEach});
    for (const auto& p : all) EXPECT_FALSE(std::filesystem::exists(p));
}

// The exit clean-up removes the files the exiting process made, and only those: a child made
// by fork leaves its parent's files alone.
TEST_F(TempFiles, ExitCleanUpRemovesTheProcesssOwnFiles) {
    std::string parents;
    FILE* f = oxa::fs::create_temp_file(&parents, nullptr, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        char path[512] = {};
        FILE* c = oxa::fs::create_temp_file(nullptr, path, sizeof path);
        if (c) std::fclose(c);
        ssize_t n = ::write(fds[1], path, sizeof path);
        (void)n;
        ::close(fds[1]);
        std::exit(0);  // runs the process-exit registry
    }
    ::close(fds[1]);
    char childs[512] = {};
    ASSERT_EQ(::read(fds[0], childs, sizeof childs), ssize_t(sizeof childs));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(childs[0], 0);
    EXPECT_EQ(counter_of(dir_.path(), childs) >= 0, true) << childs;
    EXPECT_FALSE(std::filesystem::exists(childs));
    EXPECT_TRUE(std::filesystem::exists(parents));
}

}  // namespace
