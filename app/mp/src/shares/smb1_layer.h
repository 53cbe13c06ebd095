// The own SMB1 (NT LM 0.12) client of one connection: negotiate, session
// set-up (NTLMSSP through smb_auth, or the older challenge responses), tree
// connect, then the file, folder and listing requests, one at a time. Each
// call sends its request and waits for the reply on the connection's socket,
// within the connection's time-out.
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
// Threads: one caller at a time (the owner serialises); any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/fs.h"
#include "shares/smb1_framing.h"
#include "util/open_failure.h"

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
    };

    CNatLayerSMB();
    ~CNatLayerSMB();
    CNatLayerSMB(const CNatLayerSMB&) = delete;
    CNatLayerSMB& operator=(const CNatLayerSMB&) = delete;

    EConnect Connect(const SOptions& options);
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }
    // Why the last Connect or Open failed, from the server's status: the
    // login refused, no such share or file; no connection at all.
    util::EOpenFailure Failure() const { return failure_; }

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

    uint32_t MaxReadChunk() const;
    uint32_t MaxWriteChunk() const;
    // Domain, server and workgroup names learnt during the set-up.
    const std::vector<std::string>& Names() const { return names_; }

    // Parsers of peer data, exposed for the tests: the NetrShareEnum
    // response stub (after the 24-byte response header), and the RAP reply.
    static bool ParseShareEnumStub(const uint8_t* stub, size_t size, std::vector<std::string>& out);
    // A NetShareEnum reply's parameters and data (level 1 entries).
    static bool ParseRapShareEnum(const std::vector<uint8_t>& params,
                                  const std::vector<uint8_t>& data, std::vector<std::string>& out);

private:
    using Message = CProtocolSMBTCPD::SMessage;

    bool Send(uint8_t command, const std::vector<uint8_t>& body);
    // Waits for the next message of that command; false on time-out, a
    // broken stream or a closed connection (the connection is then ended).
    bool Receive(uint8_t command, Message& out);
    bool Exchange(uint8_t command, const std::vector<uint8_t>& body, Message& out);
    // Sends a TRANSACTION or TRANSACTION2 and gathers every part of its
    // reply into the parameter and data bytes.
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
    util::EOpenFailure failure_ = util::EOpenFailure::kUnknown;
    uint32_t lastStatus_ = 0;  // the status of the last reply received
    std::vector<std::string> names_;
    uint32_t callId_ = 1;
};

}  // namespace ovix::mp::smb
