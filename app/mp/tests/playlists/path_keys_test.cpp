#include "playlists/path_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "test_shell.h"

namespace ovix::mp::path_keys_test {
namespace {

using util::testing::MakeTempFolder;
using util::testing::Shell;
using util::testing::XzCheckValue;
using Text = oxa::strings::fstring<char>;

Text Make(const char* s) {
    Text t;
    if (s != nullptr) t.assign(s, std::char_traits<char>::length(s));
    return t;
}

TEST(PathComponents, AppendTable) {
    struct Case {
        const char* path;
        const char* component;
        char separator;
        const char* result;
    };
    const Case cases[] = {
        {"music", "a.mp3", 0, "music/a.mp3"},
        {"music/", "/a.mp3", 0, "music/a.mp3"},
        {"music/", "\\/a.mp3", 0, "music/a.mp3"},
        {"music", "/a.mp3", 0, "music//a.mp3"},
        {"smb://server/share", "a.mp3", 0, "smb://server/share\\a.mp3"},
        {"SMB://server/share\\", "a.mp3", 0, "SMB://server/share\\a.mp3"},
        {"music", "a.mp3", '\\', "music\\a.mp3"},
        {"music/", "a.mp3", '\\', "music/\\a.mp3"},
        {"music", "", 0, "music"},
        {"music", nullptr, 0, "music"},
        {"", "/a.mp3", 0, "/a.mp3"},
        {nullptr, "\\a.mp3", 0, "\\a.mp3"},
        {"music/", "//\\", 0, "music/"},
        {"music", "//", 0, "music///"},
    };
    for (const Case& c : cases) {
        Text path = Make(c.path);
        AppendPathComponent(path, Make(c.component), c.separator);
        EXPECT_STREQ(path.c_str(), c.result)
            << (c.path ? c.path : "(none)") << " + " << (c.component ? c.component : "(none)");
    }
}

TEST(SelectionKeys, HighHalfNamesTheListLowHalfTheEntry) {
    const std::string folder = MakeTempFolder();
    const SSelectedRow rows[] = {
        {5, 0x1122334455667788ull, 0x0102030405060708ull},
        {2, 7, 0},
        {-1, ~0ull, 42},
    };
    for (const SSelectedRow& row : rows) {
        const uint8_t list_bytes[12] = {
            static_cast<uint8_t>(row.listKind),       static_cast<uint8_t>(row.listKind >> 8),
            static_cast<uint8_t>(row.listKind >> 16), static_cast<uint8_t>(row.listKind >> 24),
            static_cast<uint8_t>(row.listId),         static_cast<uint8_t>(row.listId >> 8),
            static_cast<uint8_t>(row.listId >> 16),   static_cast<uint8_t>(row.listId >> 24),
            static_cast<uint8_t>(row.listId >> 32),   static_cast<uint8_t>(row.listId >> 40),
            static_cast<uint8_t>(row.listId >> 48),   static_cast<uint8_t>(row.listId >> 56),
        };
        uint8_t entry_bytes[8];
        for (int i = 0; i < 8; ++i) entry_bytes[i] = static_cast<uint8_t>(row.entryId >> (8 * i));
        const uint64_t expected = (XzCheckValue(folder, list_bytes, 12, "crc32") << 32) |
                                  XzCheckValue(folder, entry_bytes, 8, "crc32");
        EXPECT_EQ(MakeSelectionKey(row), expected) << row.listKind;
    }
    // Rows that differ only in their entry share the high half.
    const uint64_t a = MakeSelectionKey({4, 9, 1});
    const uint64_t b = MakeSelectionKey({4, 9, 2});
    EXPECT_EQ(a >> 32, b >> 32);
    EXPECT_NE(a, b);
    EXPECT_NE(MakeSelectionKey({4, 9, 1}) >> 32, MakeSelectionKey({5, 9, 1}) >> 32);
    Shell("rm -rf '" + folder + "'");
}

}  // namespace
}  // namespace ovix::mp::path_keys_test
