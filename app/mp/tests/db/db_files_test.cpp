// The library's file copies (its safety copy at the close, a restore from
// it at the open): two players sharing one home may copy over the same
// target at once, and each copy must then land whole, answer true and leave
// nothing beside it.
#include "db/db_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ovix::mp::db {
namespace {

namespace stdfs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DbFiles, CopiesOverOneTargetAtOnceEachLandWholeAndLeaveNothingBeside) {
    std::string pattern = (stdfs::temp_directory_path() / "db-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const stdfs::path folder = pattern;
    // Two sources of different lengths, large enough that a copy takes a
    // while (each is several reads).
    const std::vector<std::string> sources = {(folder / "a.db").string(),
                                              (folder / "b.db").string()};
    const std::vector<std::string> contents = {std::string(300 * 1024, 'a'),
                                               std::string(200 * 1024, 'b')};
    for (size_t i = 0; i < sources.size(); ++i) std::ofstream(sources[i]) << contents[i];
    const std::string target = (folder / "kestrovpx.db.bak").string();

    constexpr int kRounds = 60;
    std::atomic<int> failed{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> copiers;
    for (size_t i = 0; i < sources.size(); ++i)
        copiers.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                if (!CopyFileWhole(sources[i], target)) ++failed;
                const std::string now = Read(target);
                if (now != contents[0] && now != contents[1]) ++torn;
            }
        });
    for (std::thread& t : copiers) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.db", "b.db", "kestrovpx.db.bak"}));
    stdfs::remove_all(folder);
}

}  // namespace
}  // namespace ovix::mp::db
