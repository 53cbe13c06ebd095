// Which network source kinds the library needs: the player state and the SMB
// client start only the layers whose kinds the library's sources hold.
//
// Threads: whichever thread may read the library through `library`.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ovix::mp::fs {

// What the collection reads of the library database: its sources' ids, a
// source's stored options and its top-level folders. The database's owner
// answers it over its own reads.
class ILibrarySources {
public:
    virtual ~ILibrarySources() = default;
    // False when the ids cannot be read.
    virtual bool GetSourceIds(std::vector<uint32_t>& out) = 0;
    // True when the source's stored options could be read; `ignore` and
    // `ignore_user` are its "Ignore" and "IgnoreUser" flags.
    virtual bool GetSourceIgnoreFlags(uint32_t source_id, bool& ignore, bool& ignore_user) = 0;
    virtual bool GetTopLevelFolders(uint32_t source_id, std::vector<std::string>& out) = 0;
};

// Empties `out`, then adds the kind (1 to 5) of every non-empty top-level
// folder of every source, each kind once. With `skip_ignored`, a source the
// user disabled (both flags set) is passed over. The set stays empty when the
// source ids cannot be read.
void CollectNetworkKinds(ILibrarySources& library, std::set<int>& out, bool skip_ignored);

}  // namespace ovix::mp::fs
