// One FTP session: its control connection's command loop (ftp_session.cpp),
// the path confinement under the account's home, and its data connection
// with the transfer that runs on the session's transfer thread
// (ftp_transfers.cpp).
//
// Threads: the session thread runs the command loop; the transfer thread runs
// one transfer body at a time. Both send replies through SendReply, one whole
// line per send under the send lock.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ftpd/ftp_server.h"

namespace ftp_srv_impl {

// Milliseconds of the steady clock: the sessions' time-outs.
int64_t NowMs();

// Command codes: the index of the word in the session's table.
enum ECommand : int32_t {
    kUnknown = -1,
    kQuit = 0,
    kUser,
    kPass,
    kNoop,
    kAllo,
    kSite,
    kHelp,
    kSyst,
    kStru,
    kMode,
    kType,
    kClnt,
    kPort,
    kPasv,
    kList,
    kNlst,
    kCwd,
    kXcwd,
    kFeat,
    kMdtm,
    kPwd,
    kXpwd,
    kCdup,
    kXcup,
    kStat,
    kAbor,
    kRest,
    kRetr,
    kStor,
    kAppe,
    kStou,
    kSize,
    kDele,
    kRnfr,
    kRnto,
    kMkd,
    kXmkd,
    kRmd,
    kXrmd,
    kOpts,
};

class CFtpServer::CClientEntry {
public:
    CClientEntry(CFtpServer* server, int control_socket, uint64_t id);
    ~CClientEntry();

    uint64_t Id() const { return id_; }
    bool LoggedIn() const { return logged_in_; }
    // The peer's IPv4 address (network order).
    uint32_t PeerAddress() const { return peer_address_; }

private:
    friend class CFtpServer;

    enum ETransferState : uint32_t { kNoTransfer = 0, kListing = 1, kUpload = 2, kDownload = 3 };
    enum EDataMode : uint32_t { kNoData = 0, kPassive = 1, kActive = 2 };
    // How a path's last name must be reached.
    enum class EReach {
        kExisting,  // the whole path resolved, inside the home
        kName,      // the parent resolved inside the home, the name itself (not followed)
    };
    struct SResolved {
        std::string real;
        bool is_home = false;
    };

    // The transfer record; guarded by data_lock_.
    struct STransfer {
        int64_t restart_offset = 0;
        SFileAttributes attributes;
        int32_t command = 0;
        int listing_socket = -1;
        bool option_a = false;
        bool option_d = false;
        bool option_f = false;
        bool option_l = false;
        std::string path;
    };

    void Run();
    bool ReceiveLine(std::string* line);
    int32_t ParseCommand(const std::string& line, std::string* argument, bool* has_argument);
    bool Dispatch(int32_t code, const std::string& argument, bool has_argument);
    bool SendReply(std::string_view text);
    bool SendReplyFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Raise(int32_t code, const void* data);
    void TouchActivity();
    // Waits `delay_ms` before a failed login is answered, ending early when
    // the session stops.
    void PauseAfterFailedLogin(uint32_t delay_ms);
    int64_t SinceActivity();

    // Paths.
    std::optional<std::string> BuildVirtualPath(const std::string* argument) const;
    std::optional<SResolved> Resolve(const std::string* argument, EReach reach,
                                     std::string* virtual_out = nullptr) const;
    bool Inside(const std::string& real) const;

    // Logins.
    void HandleUser(const std::string& argument, bool has_argument);
    bool HandlePass(const std::string& argument, bool has_argument);
    void LogOut();

    // Data connections and transfers.
    void HandlePasv();
    void HandlePort(const std::string& argument, bool has_argument);
    void HandleRest(const std::string& argument, bool has_argument);
    void HandleListing(int32_t code, const std::string& argument, bool has_argument);
    void HandleRetrieve(const std::string& argument, bool has_argument);
    void HandleStore(int32_t code, const std::string& argument, bool has_argument);
    void HandleAbort();
    bool OpenDataConnection(int32_t code);
    bool CloseDataConnection(bool wait);
    // PASV and PORT: a data connection prepared before is closed.
    void DiscardPreparedConnection();
    // Listings, RETR and the uploads: one transfer at a time; the thread of
    // the last one, ended, is joined first. False once refused.
    bool NoTransferRunning();
    void StartTransfer(void (CClientEntry::*body)());
    void TransferListing();
    void TransferRetrieve();
    void TransferStore();
    void EndTransfer();
    // A download's or upload's start: what it moves, taken under the lock,
    // and its buffer. Without a buffer the transfer has ended, with
    // `failure_format`, and null comes back.
    std::unique_ptr<char[]> BeginMoving(const char* failure_format, std::string* path,
                                        int64_t* offset, int* socket);
    // A download's or upload's end: the session freed, then its final reply.
    void EndWithReply(bool ended_well, const char* failure_format, const char* reason);
    int NewDataSocket(uint32_t port);
    void CloseSockets();
    // From another thread: ends the session's command loop (and its
    // transfer) by shutting its control connection down.
    void Wake();

    CFtpServer* server_;
    const uint64_t id_;
    int control_socket_;
    std::atomic<bool> stop_{false};
    bool logged_in_ = false;
    CAccountEntry* account_ = nullptr;  // guarded by the account lock
    std::string current_directory_ = "/";
    std::string rename_source_;
    uint32_t password_tries_ = 0;
    uint32_t local_address_ = 0;  // network order
    uint32_t peer_address_ = 0;   // network order
    uint32_t transfer_type_ = 0;  // 0 ASCII, 1 binary: recorded only
    // Last activity (monotonic ms): session start, logins, transfer ends.
    std::atomic<int64_t> last_activity_{0};

    // Command-line buffer.
    static constexpr size_t kLineBuffer = 1056;
    char buffer_[kLineBuffer];
    size_t pending_ = 0;  // bytes in buffer_

    // Guards whole reply lines on the control socket.
    std::mutex send_lock_;
    // Guards the data socket, the mode, the active address and the transfer
    // record.
    std::mutex data_lock_;
    int data_socket_ = -1;
    uint32_t data_mode_ = kNoData;
    uint32_t active_address_ = 0;  // network order
    uint16_t active_port_ = 0;
    STransfer transfer_;
    std::atomic<uint32_t> transfer_state_{kNoTransfer};
    // Set by ABOR and the session's end: the transfer stops and says so.
    std::atomic<bool> transfer_abort_{false};
    std::thread transfer_thread_;
    std::thread thread_;
};

}  // namespace ftp_srv_impl
