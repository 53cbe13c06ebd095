// The built-in FTP server: each account's home folder offered to FTP clients
// on the local network, IPv4 only. It knows nothing of the player: the owner
// sets the callbacks and settings, sets the passive port range, adds
// accounts, starts listening and accepting, and hears of sessions, uploads,
// deletions and renames through the client-event callback. Deleting the
// object stops everything and joins every thread.
//
// Everything a client names is confined to its account's home: paths are
// normalised, then resolved with realpath (the parent's, for names that are
// about to be made) and refused when the result leaves the home.
//
// Threads: the owner's thread configures, starts and deletes the server;
// the callbacks run on the accept, session or transfer thread raising the
// event, and must not delete the server. SessionCount may be read from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "ftpd/login_delays.h"
#include "ovixnet/address.h"

namespace ftp_srv_impl {

// One numbering for the three callbacks (code 1 has no event).
enum EFtpEvent : int32_t {
    kEventAccountAdded = 0,
    kEventSessionCreated = 2,
    kEventSessionRemoving = 3,
    kEventSessionRemoved = 4,
    kEventClientQuit = 5,
    kEventLoggedIn = 6,
    kEventUploadStarts = 7,    // data: const char* real path; raised again when it ends
    kEventDownloadStarts = 8,  // data: const char* real path
    kEventListingStarts = 9,   // data: const char* real path
    kEventDirectoryChanged = 10,
    kEventDirectoryRemoved = 11,
    kEventFileDeleted = 12,
    kEventRenamed = 13,      // data: const SRenamePair*
    kEventCommandLine = 14,  // data: const char* line (a password masked)
    kEventReply = 15,        // data: const char* reply without CR LF
    kEventPasswordTriesUsed = 16,
    kEventLoginTimeout = 17,
    kEventIdleTimeout = 18,
    kEventSocketError = 19,
    kEventClientText = 20,  // data: const char* CLNT text
    kEventListeningStarted = 21,
    kEventListeningStopped = 22,
    kEventAcceptingStarted = 23,
    kEventAcceptEnded = 24,
    kEventNoTransferBuffer = 25,
    kEventThreadFailed = 26,
};

// Rights bits of an account.
inline constexpr uint32_t kRightRetrieve = 1;    // RETR
inline constexpr uint32_t kRightStore = 2;       // STOR, APPE, STOU
inline constexpr uint32_t kRightDelete = 4;      // DELE, RNFR
inline constexpr uint32_t kRightList = 8;        // LIST, NLST, STAT with a path
inline constexpr uint32_t kRightMakeDir = 16;    // MKD, XMKD
inline constexpr uint32_t kRightRemoveDir = 32;  // RMD, XRMD
inline constexpr uint32_t kRightsAll = 63;

// What a listing line shows of a file: from stat, following links.
struct SFileAttributes {
    bool is_directory = false;
    uint32_t mode = 0;  // permission bits
    int64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, UTC
};

class CFtpServer {
public:
    class CClientEntry;

    class CAccountEntry {
    public:
        // Stores the bits when below 64; false (unchanged) otherwise.
        bool SetRights(uint32_t bits);
        uint32_t Rights() const { return rights_.load(); }
        const std::string& Name() const { return name_; }
        // The real path of the account's root folder.
        const std::string& Home() const { return home_; }

        // Logins at once, 0 for any number; set after AddAccount, before
        // StartAccepting.
        uint32_t maximum_sessions = 0;

    private:
        friend class CFtpServer;
        friend class CClientEntry;
        // The fields below are guarded by the server's account lock.
        bool delete_pending_ = false;
        bool enabled_ = false;
        int32_t logged_in_ = 0;
        std::atomic<uint32_t> rights_{0};
        std::string name_;
        std::string password_;  // empty: no password; never logged
        std::string home_;
    };

    // The two real paths of kEventRenamed.
    struct SRenamePair {
        const char* source;
        const char* target;
    };

    using ServerCallback = std::function<void(int32_t code)>;
    using AccountCallback =
        std::function<void(int32_t code, CAccountEntry* account, uint64_t extra)>;
    using ClientCallback =
        std::function<void(int32_t code, CClientEntry* session, const void* data)>;

    // Set by assignment before StartAccepting.
    ServerCallback server_event;
    AccountCallback account_event;
    ClientCallback client_event;
    uint32_t maximum_password_tries = 3;  // 0: no limit
    int64_t idle_timeout_ms = 0;          // 0: off
    int64_t login_timeout_ms = 0;         // 0: off
    uint32_t transfer_buffer_size = 32768;
    uint32_t transfer_socket_buffer_size = 65536;
    // PORT may name only the control connection's peer.
    bool check_port_address = true;

    // Connections at once; the next one is told so and closed.
    static constexpr int32_t kMaximumConnections = 16;

    CFtpServer();
    // Stops listening, ends every session and joins every thread.
    ~CFtpServer();
    CFtpServer(const CFtpServer&) = delete;
    CFtpServer& operator=(const CFtpServer&) = delete;

    // Ports first .. first + count - 1 for passive (and active) data
    // connections; false, unchanged, when either is 0 or the range passes
    // 65535.
    bool SetPassivePortRange(uint32_t first, uint32_t count);
    // An account whose root is `home` (an existing directory), or null for a
    // missing or too long name (16 bytes), password (16) or home (1024), a
    // name taken, or a home that is not a directory. Owned by the server.
    CAccountEntry* AddAccount(const char* name, const char* password, const char* home);
    // Ends the account's sessions; false for null.
    bool DeleteAccount(CAccountEntry* account);
    // Listens on the address's port, else on first_fallback and the ports
    // above it below last_fallback. Refused for an unset, IPv6 or any-address
    // (0.0.0.0) address or port 0: the server binds only to an address the
    // owner chose.
    bool StartListening(const ovix::net::Address& address, uint16_t first_fallback,
                        uint16_t last_fallback);
    bool StartAccepting();
    bool StopListening();

    // The bound port after StartListening.
    uint16_t Port() const { return port_.load(); }
    bool IsListening() const { return listening_.load(); }
    // Live sessions.
    int32_t SessionCount() const { return session_count_.load(); }
    // The pauses before a wrong password is answered, per client address
    // (none by default); configured before StartAccepting.
    CLoginDelays& LoginDelays() { return login_delays_; }
    int32_t AccountCount() const { return account_count_.load(); }

    // Folds "\" to "/", removes "//", "/./" and each "/.." with the name
    // before it, never climbing above "/", and a trailing "/". False only
    // for an empty text, which is left alone.
    static bool NormalizePath(std::string& path);
    // One LIST line (with CR LF) for `name`; `now` decides between the time
    // and the year. False when the line came out empty.
    static bool FormatListLine(std::string& out, const SFileAttributes& attributes,
                               std::string_view name, bool classify, int64_t now);

private:
    friend class CClientEntry;

    void AcceptLoop();
    void TaskLoop();
    void AddSession(int socket);
    // On the session's thread after its command loop.
    void EndSession(CClientEntry* session);
    void RaiseServer(int32_t code);
    void StopAcceptThread();
    // A data port for a new data socket: the range's first port and count.
    void PassiveRange(uint32_t* first, uint32_t* count);

    // Guards the listening socket and flags' changes, the passive range and
    // the accept and task threads.
    std::mutex server_lock_;
    // Guards the account list and every account's login count.
    std::mutex account_lock_;
    std::list<std::unique_ptr<CAccountEntry>> accounts_;
    // Guards the session list and the finished sessions' queue.
    std::mutex session_lock_;
    std::list<std::unique_ptr<CClientEntry>> sessions_;
    std::deque<std::unique_ptr<CClientEntry>> finished_;
    std::condition_variable finished_wake_;
    bool task_stop_ = false;  // guarded by session_lock_

    int listen_socket_ = -1;
    uint32_t passive_first_ = 100;
    uint32_t passive_count_ = 900;
    std::atomic<bool> listening_{false};
    std::atomic<bool> accepting_{false};
    std::atomic<bool> accept_stop_{false};
    std::atomic<uint16_t> port_{21};
    std::thread accept_thread_;
    std::thread task_thread_;
    uint64_t next_session_id_ = 1;
    std::atomic<int32_t> account_count_{0};
    std::atomic<int32_t> session_count_{0};
    CLoginDelays login_delays_{0, 0};
};

}  // namespace ftp_srv_impl
