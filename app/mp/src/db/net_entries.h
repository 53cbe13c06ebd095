// The saved network entries' run-time side: the network-share layer keeps a
// map of the entries (the copy its connections and dialogs read), which the
// database fills when the layer starts and keeps in step when an entry is
// saved or deleted. The layer sits above the database, so it installs its map
// here; until it does, the default keeps no entries.
//
// Threads: the map is installed and removed while no database call runs; its
// own lock guards its entries (the database takes none).
#pragma once

#include <cstdint>

#include "util/places/net_entry.h"

namespace ovix::mp::db {

class INetEntryMap {
public:
    virtual ~INetEntryMap() = default;
    // Adds the entry, or replaces the one with the same id.
    virtual void Put(const SNetInfo& entry);
    // Removes the entry with this id, if any.
    virtual void Remove(std::uint32_t id);
    // A copy of every entry, in the map's order.
    virtual NetInfoList List();
};

// The installed map (never null: the default when none is installed); null
// restores the default.
INetEntryMap& NetEntries();
void SetNetEntryMap(INetEntryMap* map);

}  // namespace ovix::mp::db

namespace ovix::mp {

// The first mail entry (kind 5) of the network-share layer's list, or an empty
// record of kind 5 when there is none.
SNetInfo GetMailNetEntry();

}  // namespace ovix::mp
