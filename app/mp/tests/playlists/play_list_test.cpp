#include "playlists/play_list.h"

#include <gtest/gtest.h>

namespace ovix::mp {
namespace {

TEST(PlayListModel, KeysOfTheStandardListsDifferAndRepeat) {
    EXPECT_NE(CPlayList::MakeKey(7, 6), CPlayList::MakeKey(6, 5));
    EXPECT_EQ(CPlayList::MakeKey(7, 6), CPlayList::MakeKey(7, 6));
}

TEST(PlayListModel, TopGroupIsMadeOnceAndNamedTop) {
    CPlayList list;
    PLGroup* top = list.GetTopGroup();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name, "top");
    EXPECT_EQ(top->id, 0);
    EXPECT_EQ(list.GetTopGroup(), top);
    EXPECT_EQ(list.groups.size(), 1u);
}

}  // namespace
}  // namespace ovix::mp
