// What the own SMB1 client reads of a server's listings before it uses
// them: the NetrShareEnum answer of the server-service pipe and the RAP
// replies of the share and server lists and of the server's own entry
// (smb1_layer.h makes the requests). Every count, offset and string is the
// server's: it is checked against the bytes that carried it, and a reply
// that does not fit gives what it held up to there or nothing, never a read
// beyond it. They need none of the connection, so their fuzz target links
// them alone.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::smb {

// One server or workgroup of a RAP server list (level 1); the comment of a
// workgroup names its master browser.
struct SRapServer {
    std::string name;
    uint8_t major = 0;
    uint8_t minor = 0;
    uint32_t type = 0;
    std::string comment;
};
// A server's own entry (NetServerGetInfo, level 1).
struct SRapServerInfo {
    std::string name;
    std::string comment;
};

// A name a listing may keep: not empty, no separator ("/" or "\"), no zero
// byte.
bool ListableName(const std::string& name);

// The NetrShareEnum response stub (after the 24-byte response header): the
// disk shares a list may keep, in natural order.
bool ParseShareEnumStub(const uint8_t* stub, size_t size, std::vector<std::string>& out);
// A NetShareEnum reply's parameters and data (level 1 entries).
bool ParseRapShareEnum(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                       std::vector<std::string>& out);
// A NetServerEnum2 reply: as many 26-byte entries as it announces and its
// data holds. String pointers count from the data's start after the
// converter is taken off; one that points outside the data is not followed.
bool ParseRapServerEnum(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                        std::vector<SRapServer>& out);
// A NetServerGetInfo reply; false without a whole entry.
bool ParseRapServerInfo(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                        SRapServerInfo& out);

}  // namespace ovix::mp::smb
