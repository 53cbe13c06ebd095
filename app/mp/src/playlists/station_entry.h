// A play-list entry for a radio station of the library's station list.
#pragma once

namespace ovix::mp {

struct PLEntry;
struct SRadioStation;

// A new entry (one reference, the caller's) that plays the station's stream:
// its id is the station's, its path the stream URL (complete, a URL), its
// title the station's name. A description "album | artist" fills album and
// artist, trimmed; any other description fills both whole.
PLEntry* MakeStationEntry(const SRadioStation& station);

}  // namespace ovix::mp
