/*
 * Copies a station record into a newly allocated play-list entry marked as a URL, and splits the
 * description into album and artist only when it holds exactly one separator.
 */
#include "playlists/station_entry.h"

#include <algorithm>

#include "db/radio_stations.h"
#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr unsigned short kDescriptionSeparator = '|';

}  // namespace

PLEntry* MakeStationEntry(const SRadioStation& station) {
    auto* entry = new PLEntry;
    entry->id = station.id;
    entry->path = station.url;
    entry->pathStandalone = 1;
    entry->pathIsUrl = 1;
    entry->group = nullptr;
    // Not a library file: no cue sheet.
    entry->cueId = ~0ull;
    entry->titleText = station.info.name;

    const util::WString& description = station.info.description;
    const unsigned short* begin = description.c_str();
    const unsigned short* end = begin + description.length();
    const unsigned short* separator = std::find(begin, end, kDescriptionSeparator);
    // With "Jazz | Blue" the second search reaches the end, so the text is split; "A | B | C" has
    // a second separator and stays whole. Testing separator against end first keeps separator + 1
    // inside the text.
    const bool twoParts =
        separator != end && std::find(separator + 1, end, kDescriptionSeparator) == end;
    if (twoParts) {
        entry->album.assign(begin, static_cast<std::uint32_t>(separator - begin));
        entry->artist.assign(separator + 1, static_cast<std::uint32_t>(end - separator - 1));
        util::TrimW(entry->album);
        util::TrimW(entry->artist);
    } else {
        entry->album = description;
        entry->artist = description;
    }
    return entry;
}

}  // namespace ovix::mp
