/*
 * Recomputes selection keys with the xz tool and compares them with SelectionKey, so the expected
 * values do not lean on the code under test. Each item is laid out as bytes, and the two check
 * values read back are joined into 64 bits. The xz program must be on the path.
 */
#include "util/selected_item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_shell.h"

namespace ovix::mp::selected_item_test {
namespace {

using util::testing::MakeTempFolder;
using util::testing::Shell;
using util::testing::XzCheckValue;

// The key's halves are xz's CRC-32 of the list's little-endian bytes and of
// the entry's.
TEST(SelectionKeys, HighHalfNamesTheListLowHalfTheEntry) {
    const std::string folder = MakeTempFolder();
    const SSelectedItem items[] = {
        {5, 0x1122334455667788ull, 0x0102030405060708ull},
        {2, 7, 0},
        {-1, ~0ull, 42},
    };
    for (const SSelectedItem& item : items) {
        uint8_t list_bytes[12];
        // Shifting gives little-endian bytes whatever the host's order, and the unsigned cast
        // turns kind -1 into four 0xFF bytes. The kind must come before the id, as the check value
        // depends on the order.
        for (int i = 0; i < 4; ++i)
            list_bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(item.listKind) >> (8 * i));
        for (int i = 0; i < 8; ++i)
            list_bytes[4 + i] = static_cast<uint8_t>(item.listId >> (8 * i));
        uint8_t entry_bytes[8];
        for (int i = 0; i < 8; ++i) entry_bytes[i] = static_cast<uint8_t>(item.entryId >> (8 * i));
        const uint64_t expected = (XzCheckValue(folder, list_bytes, 12, "crc32") << 32) |
                                  XzCheckValue(folder, entry_bytes, 8, "crc32");
        EXPECT_EQ(SelectionKey(item), expected) << item.listKind;
    }
    // Items that differ only in their entry share the high half.
    const uint64_t a = SelectionKey({4, 9, 1});
    const uint64_t b = SelectionKey({4, 9, 2});
    EXPECT_EQ(a >> 32, b >> 32);
    EXPECT_NE(a, b);
    // The list kind must count as well as the id: both lists here have id 9.
    EXPECT_NE(SelectionKey({4, 9, 1}) >> 32, SelectionKey({5, 9, 1}) >> 32);
    Shell("rm -rf '" + folder + "'");
}

}  // namespace
}  // namespace ovix::mp::selected_item_test
