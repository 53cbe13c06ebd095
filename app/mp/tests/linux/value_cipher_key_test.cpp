// The per-install key file: made once with the user's permissions alone,
// read back unchanged, never rewritten when it is not a key.
#include "linux/value_cipher_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::host {
namespace {

using kestrov::testing::Bytes;
using kestrov::testing::ReadFile;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// The first call has to create the key and the second has to load it, so the file's stat results
// from between the two calls serve as the baseline for the later checks.
TEST(ValueCipherKeyTest, MadeOnceThenReused) {
    TempDir dir("cipher_key");
    const std::string path = dir.File("config/kestrovpx/value-cipher.key");
    ValueCipherKey first{};
    std::string error;
    ASSERT_TRUE(LoadOrCreateValueCipherKey(path, first, error)) << error;

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask keeps the setuid, setgid and sticky bits as well, so the mode must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    struct stat folder {};
    ASSERT_EQ(::stat(dir.File("config/kestrovpx").c_str(), &folder), 0);
    // Just the group and other bits are tested: 0700 passes, while 0750 leaves 050 and fails.
    EXPECT_EQ(folder.st_mode & 077, 0u);
    const Bytes stored = ReadFile(path);
    EXPECT_EQ(stored, Bytes(first.begin(), first.end()));
    EXPECT_NE(stored, Bytes(32, 0));

    // Starts zeroed, and the stored key was just shown not to be all zeros, so equality below
    // proves the call filled it.
    ValueCipherKey second{};
    ASSERT_TRUE(LoadOrCreateValueCipherKey(path, second, error)) << error;
    EXPECT_EQ(second, first);
    struct stat again {};
    ASSERT_EQ(::stat(path.c_str(), &again), 0);
    // Replacing the file by a rename would change the inode; writing in place keeps the inode but
    // moves the modification time, hence both checks.
    EXPECT_EQ(again.st_ino, info.st_ino);
    EXPECT_EQ(again.st_mtim.tv_nsec, info.st_mtim.tv_nsec);
    // Nothing but the key is left in its folder.
    size_t entries = 0;
    // The iterator skips "." and "..", so a leftover temporary file would make the count 2.
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(dir.File("config/kestrovpx")))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // Another install has a key of its own.
    ValueCipherKey other{};
    ASSERT_TRUE(LoadOrCreateValueCipherKey(dir.File("elsewhere/value-cipher.key"), other, error));
    EXPECT_NE(other, first);
}

TEST(ValueCipherKeyTest, WhatIsNotAKeyIsRefusedAndLeftAsItIs) {
    TempDir dir("cipher_key");
    struct Case {
        const char* name;
        std::string content;
    };
    // 31 and 33 bytes sit either side of the 32 a key has.
    const Case cases[] = {
        {"empty", ""}, {"short", std::string(31, 'k')}, {"long", std::string(33, 'k')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(WriteFile(path, c.content));
        ValueCipherKey key{};
        // Fresh for each case, so an earlier message can't satisfy the check below.
        std::string error;
        EXPECT_FALSE(LoadOrCreateValueCipherKey(path, key, error));
        EXPECT_FALSE(error.empty());
        const Bytes after = ReadFile(path);
        EXPECT_EQ(std::string(after.begin(), after.end()), c.content);
    }
    // A link is not followed: its target keeps its bytes.
    const std::string target = dir.File("target");
    // The target has a key's length, so its size can't be the reason for the refusal.
    ASSERT_TRUE(WriteFile(target, std::string(32, 't')));
    ASSERT_EQ(::symlink(target.c_str(), dir.File("link").c_str()), 0);
    ValueCipherKey key{};
    std::string error;
    EXPECT_FALSE(LoadOrCreateValueCipherKey(dir.File("link"), key, error));
    EXPECT_EQ(ReadFile(target), Bytes(32, 't'));
    // A folder in the key's place.
    std::filesystem::create_directories(dir.File("folder"));
    EXPECT_FALSE(LoadOrCreateValueCipherKey(dir.File("folder"), key, error));
}

}  // namespace
}  // namespace ovix::mp::host
