// A station's play-list entry: its id, stream path and title, and the album
// and artist its description gives, as a table of descriptions.
#include "playlists/station_entry.h"

#include <gtest/gtest.h>

#include "db/radio_stations.h"
#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

TEST(StationEntry, CarriesTheStreamAndSplitsTheDescription) {
    // Exactly one '|' splits the description, and spaces and tabs around both halves are dropped.
    // With no separator, or with two as in "a|b|c", the whole text becomes album and artist alike.
    // A lone "|" still counts as a split, into two empty halves.
    const struct {
        const char* description;
        const char* album;
        const char* artist;
    } cases[] = {
        {"Late Night | Radio X", "Late Night", "Radio X"},
        {"  spaced\t|  out  ", "spaced", "out"},
        {"no separator", "no separator", "no separator"},
        {"a|b|c", "a|b|c", "a|b|c"},
        {"|", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SRadioStation station;
        // The id fills more than 32 bits, so a narrowing on the way into the entry would fail the
        // comparison below.
        station.id = 0x1234567890abcdefull;
        station.url = "http://radio.example/stream";
        station.info.name = util::WideFromUtf8("Radio X");
        station.info.description = util::WideFromUtf8(c.description);
        PLEntry* entry = MakeStationEntry(station);
        ASSERT_NE(nullptr, entry);
        // The entry arrives with one reference, which belongs to the caller; the release() at the
        // end of the loop gives it back.
        EXPECT_EQ(1, entry->ref_count());
        EXPECT_EQ(station.id, entry->id);
        EXPECT_EQ(station.url, entry->path);
        EXPECT_EQ(1, entry->pathStandalone);
        EXPECT_EQ(1, entry->pathIsUrl);
        EXPECT_EQ(nullptr, entry->group);
        EXPECT_EQ("Radio X", util::ToUtf8(entry->titleText));
        EXPECT_EQ(c.album, util::ToUtf8(entry->album)) << c.description;
        EXPECT_EQ(c.artist, util::ToUtf8(entry->artist)) << c.description;
        entry->release();
    }
}

}  // namespace
}  // namespace ovix::mp
