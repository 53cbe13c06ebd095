// The own SMB1 (NT LM 0.12) client of one connection: negotiate, session
// set-up (NTLMSSP through smb_auth, or the older challenge responses), tree
// connect, then the file, folder and listing requests. Each call sends its
// request and waits for its reply within the connection's time-out.
//
// Requests of several threads share the connection. Per connection at most
// one request of each kind is in flight and the others of that kind wait in
// arrival order: reads, writes (a truncate is one) and closes have a queue
// each, every other request (opens, listings, attributes, folder changes,
// the pipes) the one of the pending request. So a file's reads go on while
// a long listing waits for its answer. The multiplex id is the same on every
// message, so replies are told apart by their command alone: two requests
// whose replies carry the same command never fly together (a truncate and a
// listing are both TRANSACTION2). Whichever waiting caller finds the socket
// free reads it and hands each reply to the caller of its command.
//
// Every count, offset and string a server sends is checked against the
// message that carried it before it is used; a reply that does not fit
// fails its request, never the process. An error reply ends only the
// request it answers.
//
// Passwords: an NTLMSSP answer when the server offers extended security;
// otherwise the NTLMv1 (or, for "NTLM2", the LMv2) response to the server's
// challenge. Only a "PLAIN" entry sends its password in clear; a server that
// gives no challenge or asks for no encryption fails every other set-up
// before anything of the password leaves.
//
// Keep-alive: a connection that holds open files and is not a listing
// connection sends ECHO when the owner's echo tick finds nothing sent or
// received for kEchoIdleMs (times of the SMB client's clock, smb_context.h),
// so a paused track's file stays open on the server and on every NAT on the
// way.
//
// Threads: the requests from any threads at once. Connect and Disconnect
// only while no request runs (the owner holds its connection exclusively
// for them); a request that finds the connection broken fails, and the
// socket stays open until that Disconnect.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "oxalib/fs.h"
#include "shares/smb1_framing.h"
#include "shares/smb1_replies.h"
#include "util/places/open_failure.h"

namespace ovix::mp::smb {

class CNatLayerSMB {
public:
    // Authentication levels as the entries name them.
    static constexpr int kLevelPlain = 1;
    static constexpr int kLevelLm = 2;
    static constexpr int kLevelNtlm = 3;
    static constexpr int kLevelLmNtlm = 4;
    static constexpr int kLevelLmV2 = 5;
    static constexpr int kLevelNtlm2 = 6;
    static constexpr int kLevelGuest = 7;

    // "LM+NTLM" 4, "NTLM" 3, "NTLM2" 6, "LM" 2, "PLAIN" 1 (any case); any
    // other name or none: 4.
    static int LevelOfAuthName(const char* name);

    enum class EConnect {
        Ok,
        NoDialect,  // the server takes none of the offered dialects: SMB2/3's turn
        Refused,    // the log-in or the tree was refused
        Failed,     // unreachable, broken or unreadable
    };

    struct SOptions {
        std::string host;  // numeric or a name
        uint16_t port = 445;
        std::string user;
        std::string password;
        int level = kLevelLmNtlm;
        bool anonymous = false;  // MS-NLMP's anonymous responses, no user
        std::string share;       // "IPC$" for the pipes
        uint64_t owner = 0;      // the key of the connection's owner
        int timeoutMs = 40000;
        bool listing = false;  // opened only to list: never kept alive
    };

    // Nothing sent or received for this long makes the echo tick send ECHO.
    static constexpr int64_t kEchoIdleMs = 13334;

    CNatLayerSMB();
    ~CNatLayerSMB();
    CNatLayerSMB(const CNatLayerSMB&) = delete;
    CNatLayerSMB& operator=(const CNatLayerSMB&) = delete;

    EConnect Connect(const SOptions& options);
    void Disconnect();
    // Connected and not broken by a failed request.
    bool Connected() const { return fd_ >= 0 && !broken_.load(std::memory_order_acquire); }

    // The echo tick (any thread): first takes in what arrived while no
    // request read (replies nobody waits for; the server's close breaks the
    // connection), then sends ECHO when nothing went either way for
    // kEchoIdleMs up to `now_ms`. True when it sent one. Never on a listing
    // connection; whether files are open is the owner's to know.
    bool KeepAlive(int64_t now_ms);
    // The time of the last message sent or received, on the SMB clock.
    int64_t LastTrafficMs() const { return lastTraffic_.load(std::memory_order_acquire); }
    // Why the last Connect or Open failed, from the server's status: the
    // login refused, no such share or file; no connection at all.
    util::EOpenFailure Failure() const { return failure_.load(std::memory_order_acquire); }

    // Paths are inside the share, '\'-separated, without a leading '\'.
    // Attribute word (1 read-only, 8 file, 16 directory); 0 on failure.
    uint32_t QueryInformation(const std::string& path);
    // Adds the folder's entries to `out` (emptied first), "." and ".."
    // included, under the masks of SMB's ListDirectory; false on failure.
    bool ListDirectory(const std::string& path, oxa::fs::dir_list& out, uint32_t exclude,
                       uint32_t include);

    struct SOpened {
        uint16_t fid = 0;
        int64_t size = 0;
        int64_t mtime = 0;  // seconds since 1970
        bool directory = false;
        // Why it failed (the layer's Failure() may meanwhile tell another
        // thread's open).
        util::EOpenFailure failure = util::EOpenFailure::kUnknown;
    };
    // `mode` is fopen's: r, w, a, + and b.
    bool Open(const std::string& path, const char* mode, SOpened& out);
    // Bytes read (0 at the end), -1 on failure. At most MaxReadChunk().
    int32_t Read(uint16_t fid, int64_t offset, void* buffer, uint32_t length);
    // Bytes the server confirmed, -1 on failure. At most MaxWriteChunk().
    int32_t Write(uint16_t fid, int64_t offset, const void* buffer, uint32_t length);
    bool Truncate(uint16_t fid, int64_t size);
    bool Close(uint16_t fid);
    bool DeleteFile(const std::string& path);
    bool CreateDirectory(const std::string& path);
    bool DeleteDirectory(const std::string& path);
    bool Rename(const std::string& from, const std::string& to, bool directories);

    // The server's disk shares over "\PIPE\srvsvc" (the tree must be IPC$),
    // in natural order; false on failure, true with an empty list when the
    // server refuses the bind.
    bool EnumSharesRpc(std::vector<std::string>& out);
    // The same through the Remote Administration Protocol over
    // "\PIPE\LANMAN" (NetShareEnum, level 1), which servers without the
    // server-service pipe answer.
    bool EnumSharesRap(std::vector<std::string>& out);

    // RAP NetServerEnum2 over "\PIPE\LANMAN" for every server type (the
    // tree must be IPC$); false on failure.
    bool EnumServers(std::vector<SRapServer>& out);
    // RAP NetServerGetInfo (level 1): the server's own name and comment. A
    // name is added to Names() when they hold fewer than two. False on
    // failure or a reply without the entry.
    bool GetServerInfo(SRapServerInfo& out);

    uint32_t MaxReadChunk() const;
    uint32_t MaxWriteChunk() const;
    // Domain, server and workgroup names learnt during the set-up.
    const std::vector<std::string>& Names() const { return names_; }

private:
    using Message = CProtocolSMBTCPD::SMessage;

    // The request queues of a connection.
    enum EQueue { kQueueRead, kQueueWrite, kQueueClose, kQueuePending, kQueues };
    // The caller's turn in a queue for a request whose replies carry
    // `command`: waits until the requests before it in that queue and the
    // one in flight with the same reply command are done.
    class CTurn {
    public:
        CTurn(CNatLayerSMB& layer, EQueue queue, uint8_t command);
        ~CTurn();
        CTurn(const CTurn&) = delete;
        CTurn& operator=(const CTurn&) = delete;

    private:
        CNatLayerSMB& layer_;
        EQueue queue_;
        uint8_t command_;
    };

    // Within a turn for `command`.
    bool Send(uint8_t command, const std::vector<uint8_t>& body);
    // Within a turn: waits for the next message of that command; false on
    // time-out, a broken stream or a closed connection (the connection is
    // then broken for every request).
    bool Receive(uint8_t command, Message& out);
    // Send and Receive in a turn of its own.
    bool Exchange(EQueue queue, uint8_t command, const std::vector<uint8_t>& body, Message& out);
    // With mutex_ held and the reading role taken: one read of the socket
    // (waiting at most `wait_ms`), its whole messages handed to the callers
    // of their commands. False when the connection broke.
    bool ReadOnce(std::unique_lock<std::mutex>& lock, int wait_ms);
    // Marks the connection broken and wakes every caller (the socket is shut
    // down, not closed: others may be polling it).
    void Break();
    // Sends a TRANSACTION or TRANSACTION2 and gathers every part of its
    // reply into the parameter and data bytes.
    // Within a turn for `command`.
    bool Transact(uint8_t command, const std::vector<uint16_t>& setup, const std::string& name,
                  const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                  uint16_t max_params, std::vector<uint8_t>& out_params,
                  std::vector<uint8_t>& out_data, uint32_t* status = nullptr);
    EConnect Negotiate();
    EConnect SessionSetup();
    EConnect SessionSetupExtended();
    EConnect SessionSetupPlain();
    EConnect TreeConnect();
    bool PathRequest(uint8_t command, const std::vector<uint8_t>& words, const std::string& path,
                     const std::string* second = nullptr);
    // A RAP call over "\PIPE\LANMAN" in a turn of the pending request.
    bool RapCall(const std::vector<uint8_t>& params, std::vector<uint8_t>& out_params,
                 std::vector<uint8_t>& out_data);

    bool Unicode() const { return (capabilities_ & 0x4) != 0; }
    // Appends the text as the negotiated strings want it, padding to an even
    // body offset first when Unicode.
    void PutString(std::vector<uint8_t>& body, const std::string& text, bool pad = true) const;

    SOptions options_;
    std::unique_ptr<CProtocolSMBTCPD> framing_;
    int fd_ = -1;
    uint32_t capabilities_ = 0;
    uint8_t securityMode_ = 0;
    uint32_t sessionKey_ = 0;
    uint32_t serverMaxBuffer_ = 0;
    uint16_t maxBuffer_ = 0;
    std::vector<uint8_t> challenge_;  // the 8-byte challenge of a non-extended set-up
    std::vector<uint8_t> securityBlob_;
    bool extended_ = false;
    int level_ = kLevelLmNtlm;
    std::atomic<util::EOpenFailure> failure_{util::EOpenFailure::kUnknown};
    std::atomic<uint32_t> lastStatus_{0};  // the status of the last reply received
    std::vector<std::string> names_;
    uint32_t callId_ = 1;

    // Guards the queues, the reply commands in flight, the replies not yet
    // taken, the reading role and the framing's incoming side.
    std::mutex mutex_;
    std::condition_variable changed_;  // a turn ended, replies came, the reader left
    struct SQueue {
        uint64_t next = 0;     // the ticket the next caller draws
        uint64_t serving = 0;  // the ticket whose request may run
    };
    SQueue queues_[kQueues];
    bool awaited_[256] = {};  // a request in flight awaits this command
    // Arrived and not yet taken, in arrival order: a few at most (one
    // request per command in flight), so a list kept between requests.
    std::vector<Message> replies_;
    bool reading_ = false;  // a caller is reading the socket
    std::atomic<bool> broken_{false};
    // One frame at a time onto the socket.
    std::mutex sendMutex_;
    std::atomic<int64_t> lastTraffic_{0};
};

}  // namespace ovix::mp::smb
