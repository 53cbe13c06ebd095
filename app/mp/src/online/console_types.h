// The remote-console link's settings and the reports it makes to its owner.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::console {

// The service's port unless a setting names another.
inline constexpr uint16_t kDefaultPort = 33201;

// Where the service is and the key both sides cipher with: the user's
// settings, empty by default. Nothing connects without a key and at least
// a host name or an address.
struct SLinkSettings {
    std::string host;     // resolved first
    std::string address;  // numeric fallback when the host is empty or does not resolve
    uint16_t port = kDefaultPort;
    std::string key;  // a secret: never logged
};

// What the link reports to its owner, on the owner's thread.
class IRemoteConsoleHandler {
public:
    virtual ~IRemoteConsoleHandler() = default;
    // The service wants a backup and none is being sent.
    virtual void OnBackupRequested() = 0;
    // The backup file (its full name) was closed, whether sent whole or not.
    virtual void OnBackupFinished(const std::string& file) = 0;
    // One restore piece; file and chunk may be null. False fails the piece.
    virtual bool OnRestoreChunk(const char* file, int64_t size, int64_t offset, bool eof,
                                const char* chunk) = 0;
    virtual void OnGenAIAccount(int64_t balance, const std::string& model,
                                const std::string& apikey) = 0;
};

}  // namespace ovix::mp::console
