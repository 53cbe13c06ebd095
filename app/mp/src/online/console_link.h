// The player's side of the remote-console link: one TCP connection to the
// console service over framing version 1 with its body check on and ARC4 on
// headers and bodies (each keyed with the console key), carrying one JSON
// message per packet. Over it the service pulls a backup piece by piece,
// pushes a backup back for restoring, hands over the generative account
// (model, key, balance) and hears what each generation cost.
//
// Threads: everything here runs on the console manager's thread, which also
// drives the device's event loop, so the layer's events run on it too. Only
// Connection::IsConnected may be asked from any thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "online/console_types.h"
#include "ovixnet/device.h"
#include "oxalib/interfaces.h"

namespace ovix {
class IFile;
}
namespace ovix::net {
class Packet;
}  // namespace ovix::net

namespace ovix::mp::console {

// The packets' opcodes; the incoming table has kOpcodeCount entries.
enum EOpcode : uint16_t {
    kOpConnect = 1,     // connect request and its reply
    kOpNotice = 2,      // accepted and ignored
    kOpBackup = 3,      // backup pull: asked for the next piece, answered with it
    kOpRestore = 4,     // restore push: a piece, acknowledged
    kOpGenAIQuery = 5,  // generative account: the query out, the account data in
    kOpGenAICost = 6,   // the cost of one generation, out only
    kOpcodeCount = 7,
};

// The protocol's version, in the connect request and expected in its reply.
inline constexpr int32_t kProtocolVersion = 1;
// The most raw bytes one backup piece carries.
inline constexpr uint32_t kBackupPieceBytes = 8192;
// How long a wait for the service's next event may take in all.
inline constexpr int64_t kEventWaitMs = 10000;

// ---- messages (the pieces tests read and write directly) ------------------

// Empties the packet, sets its opcode and writes the value as compact JSON
// (members by name, a line feed at the end) with a terminating NUL.
void WriteJsonMessage(net::Packet& packet, uint16_t opcode, const Json::Value& value);
// False when the opcode differs or a non-empty body does not parse as JSON
// (text after the first whole value is ignored); an empty body reads as an
// empty object.
bool ReadJsonMessage(const net::Packet& packet, uint16_t opcode, Json::Value& value);
// The connect reply: the body up to its first NUL, parsed; its "ver" or 0
// when it has none. False when the body does not parse.
bool ReadConnectReply(const net::Packet& packet, int32_t& version);
// The connect request's object.
Json::Value ConnectRequest(const std::string& account, const std::string& hardware_id,
                           bool player_kind);
// A name's part after its last '/' or '\\' (the whole name without either).
std::string LastNameComponent(const std::string& name);

class ProtocolLayer;

// One per manager; every call on the manager's thread but IsConnected.
class Connection {
public:
    explicit Connection(IRemoteConsoleHandler* handler);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects and greets the service; true only when the service answered
    // the protocol's version. A reply of another version answers false while
    // the link stays up (the service may still talk over it).
    bool Connect(const SLinkSettings& settings, const std::string& account,
                 const std::string& hardware_id, bool player_kind);
    // A layer exists and has neither closed nor failed. Any thread.
    bool IsConnected() const { return up_.load(std::memory_order_acquire); }
    // One pass of the event loop; false when there is no live link, the pass
    // failed or the thread is asked to stop.
    bool Pump();
    // Closes every connection, waits for the event, drops device and layer.
    void Close();

    // Sends `file` (one reference taken over) piece by piece as the service
    // asks; null answers with the no-backup message. True when the link's
    // layer took the file (its end then tells the handler); false without a
    // link, the file then released unsent.
    bool SendBackup(IFile* file);
    void SendNoBackup();
    void QueryGenAIBalance();
    // Sends the cost when it is above 0.
    void NotifyGenAICost(int32_t cost);

    // The layer's reports (its thread is ours).
    IRemoteConsoleHandler* handler() const { return handler_; }
    void OnLayerUp(ProtocolLayer* layer);
    void OnLayerDown(ProtocolLayer* layer);

private:
    bool OpenAttempt(const char* host, const char* address, const SLinkSettings& settings);
    bool WaitForEvent();
    void DropLayer();

    IRemoteConsoleHandler* handler_;
    ovix::auto_deref_ptr<net::IDevice> device_;
    ovix::auto_deref_ptr<ProtocolLayer> layer_;
    std::atomic<bool> up_{false};
};

}  // namespace ovix::mp::console
