// The sets SharedFixtures keeps are found again by what made them: the same
// inputs find the set made before without making it again, and a change to
// any byte of an input (in its first word, its last word, the bytes after
// its last whole word, across the blocks it is read in) makes a new one. A
// tool's answer over made sets is kept with them; over any other file it is
// the tool's own each time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "kestrov/testing.h"

namespace kt = kestrov::testing;

namespace {

// KESTROV_FIXTURE_CACHE pointed at a scratch folder while the object lives.
class ScratchFixtureCache {
public:
    explicit ScratchFixtureCache(const std::string& folder) {
        if (const char* was = std::getenv("KESTROV_FIXTURE_CACHE")) saved_ = was;
        ::setenv("KESTROV_FIXTURE_CACHE", folder.c_str(), 1);
    }
    ~ScratchFixtureCache() {
        if (saved_)
            ::setenv("KESTROV_FIXTURE_CACHE", saved_->c_str(), 1);
        else
            ::unsetenv("KESTROV_FIXTURE_CACHE");
    }

private:
    std::optional<std::string> saved_;
};

TEST(SharedFixtures, AnyChangedByteOfAnInputMakesANewSet) {
    kt::TempDir dir("shared-fixtures");
    ScratchFixtureCache cache(dir.File("cache"));
    const std::string input = dir.File("input.bin");
    int made = 0;
    const auto find = [&] {
        return kt::SharedFixtures("probe", "probe", {input}, [&](const std::string& folder) {
            ++made;
            return kt::WriteFile(folder + "/made.txt", std::to_string(made));
        });
    };
    // Lengths around a word's and the read block's (1 MiB) edges.
    for (const size_t size : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{23},
                              (size_t{1} << 20) - 1, (size_t{1} << 20) + 5}) {
        SCOPED_TRACE("length " + std::to_string(size));
        kt::Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + size);
        for (const size_t changed : std::set<size_t>{0, size / 2, size - 1}) {
            SCOPED_TRACE("byte " + std::to_string(changed));
            ASSERT_TRUE(kt::WriteFile(input, bytes));
            const std::string first = find();
            ASSERT_FALSE(first.empty());
            const int count = made;
            EXPECT_EQ(find(), first);
            EXPECT_EQ(made, count) << "the same input made its set again";
            bytes[changed] ^= 0x40;
            ASSERT_TRUE(kt::WriteFile(input, bytes));
            const std::string second = find();
            EXPECT_FALSE(second.empty());
            EXPECT_NE(second, first);
            EXPECT_EQ(made, count + 1);
            bytes[changed] ^= 0x40;
        }
    }
}

// The command prints the file it is given and the count of its runs, kept
// in a file the environment names (no path of the command line): an answer
// kept shows the count of the run that made it.
TEST(SharedFixtures, AToolsAnswerOverMadeSetsIsKeptAndOverOtherFilesNot) {
    kt::TempDir dir("shared-answers");
    ScratchFixtureCache cache(dir.File("cache"));
    const std::string set = kt::SharedFixtures(
        "answered", "answered", {},
        [](const std::string& f) { return kt::WriteFile(f + "/in.txt", std::string("made")); });
    ASSERT_FALSE(set.empty());
    const std::string making = dir.File("cache/being-made.tmp-abcdef");
    ASSERT_TRUE(kt::Run({"mkdir", "-p", making}));
    ASSERT_TRUE(kt::WriteFile(making + "/in.txt", std::string("half")));
    ASSERT_TRUE(kt::WriteFile(dir.File("own.txt"), std::string("own")));
    const std::string runs = dir.File("runs");
    ::setenv("KESTROV_ANSWER_RUNS", runs.c_str(), 1);
    const auto answer = [&](const std::string& file) {
        std::string out;
        EXPECT_TRUE(kt::RunCaptureOfFixtures(
            {"sh", "-c",
             "echo x >> \"$KESTROV_ANSWER_RUNS\"; cat \"$1\"; wc -l < \"$KESTROV_ANSWER_RUNS\"",
             "sh", file},
            out));
        return out;
    };
    struct SCase {
        const char* what;
        std::string file;
        bool kept;
    };
    const SCase cases[] = {
        {"a made set's file", set + "/in.txt", true},
        {"a set being made", making + "/in.txt", false},
        {"the test's own file", dir.File("own.txt"), false},
        {"a path through ..", set + "/../" + set.substr(set.rfind('/') + 1) + "/in.txt", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = answer(c.file);
        EXPECT_NE(first.find('\n'), std::string::npos) << first;
        const std::string second = answer(c.file);
        if (c.kept)
            EXPECT_EQ(second, first);
        else
            EXPECT_NE(second, first);
    }
    ::unsetenv("KESTROV_ANSWER_RUNS");
    // A command that names a file it would write, which is no file yet, or
    // that has a path inside its shell command, runs each time too.
    std::string out;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(
            kt::RunCaptureOfFixtures({"sh", "-c", "echo x >> \"$1\"", "sh", runs + "-new"}, out));
        EXPECT_TRUE(kt::RunCaptureOfFixtures({"sh", "-c", "echo x >> '" + runs + "-inline'"}, out));
    }
    EXPECT_EQ(kt::ReadFile(runs + "-new").size(), 4u);
    EXPECT_EQ(kt::ReadFile(runs + "-inline").size(), 4u);
}

}  // namespace
