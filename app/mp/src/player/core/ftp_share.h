// The player's side of its built-in FTP server: one server at most, sharing
// the folder of one library source to the single login "kestrov" with that
// source's share password, its events turned into the source's re-scan and
// the client count the screens show.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::net {
class Address;
}
namespace ovix::mp {
class CTaskProcessor;
}
namespace oxautil {
class EventObject;
}

namespace ovix::mp {

// enable false: stops and deletes the running server (true). enable true:
// false for an empty root, an empty password or no local network address;
// true, changing nothing, while a server runs; otherwise starts the server
// on the local address (port 21, else 5200 to 5299) and fills `out` with
// where it listens.
bool StartFtpShare(uint32_t sourceId, const char* root, ovix::net::Address& out, bool enable);

// "-/-" twice for source 0; otherwise "kestrov" and the source's share
// password, made (12 random letters and digits) and stored when it has none.
void GetFtpShareLogin(uint32_t sourceId, std::string& user, std::string& password);

// The server's event callback (its own threads): uploads, removals, deletions
// and renames merge a re-scan of the shared source 10 s later; those and
// clients coming and going post the client count.
void OnFtpServerEvent(uint32_t code);

// Clients connected now; 0 without a server.
uint32_t GetFtpClientCount();

// The task processor's share job (type 21).
void OnFtpShare(CTaskProcessor& processor, oxautil::EventObject& task);

// Installs the view the source rows read (the served source, address, login).
void InstallFtpShareView();

}  // namespace ovix::mp
