// The SSH file-transfer client: one Client holds one connection to one server
// (a TCP socket, an SSH session and its SFTP channel, through libssh2),
// authenticates with a saved entry's credentials and offers stat, listing,
// delete, rename, folders and the opening of stream files. A CFileSFTP reads
// through a 48 KiB read-ahead buffer; after a transport error its client
// connects again, by the network files' reconnection rule while the server
// refuses (lost_servers.h), and reopens every attached file.
//
// Host keys: the first connection to a host records its key in the known-hosts
// file (OpenSSH's line form, mode 0600) and logs its SHA-256 fingerprint as
// ssh-keygen prints it; a later key that differs is refused before any login
// name or credential goes out.
//
// Ownership: a client and its files share one connection record, so a file
// outliving its client (dropped connection, shut-down) stays valid and
// answers as detached.
//
// Threads: every client operation and every file operation takes the record's
// mutex for its whole length (a reconnection included); the library runs
// blocking. A file's reference count is atomic; files may move between
// threads.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "util/places/open_failure.h"

namespace ovix::mp::ssh {

// The known-hosts file; empty restores the default,
// $XDG_CONFIG_HOME/kestrovpx/sftp_known_hosts (or ~/.config/...).
void SetKnownHostsFile(const std::string& path);
std::string GetKnownHostsFile();

struct SConnectionRecord;

struct SStat {
    uint64_t size = 0;
    uint32_t permissions = 0;
    int64_t mtime = 0;
    bool IsDirectory() const { return (permissions & 0170000) == 0040000; }
};

class CFileSFTP;

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // `address_text` is the entry's address (scheme, host and port): the key
    // of the known-hosts line, log lines and the prefix of file names. True
    // when authenticated and the SFTP channel is up.
    bool Connect(const sockaddr_storage& server, const std::string& address_text,
                 const std::string& login, const std::string& password,
                 const std::string& public_key, const std::string& private_key);
    void Close();
    bool GetStat(const std::string& path, SStat& out);
    bool IsDirectory(const std::string& path);
    // Empties `out`; answers the count ("." and ".." included), 0 when the
    // folder cannot be opened.
    uint32_t Dir(oxa::fs::dir_list& out, const std::string& path, uint32_t exclude,
                 uint32_t include);
    // A new open file (count 1) or null.
    CFileSFTP* OpenFile(const std::string& path, const char* mode);
    bool DeleteFile(const std::string& path);
    bool CreateDirectory(const std::string& path, long permissions);
    bool DeleteDirectory(const std::string& path);
    bool Rename(const std::string& from, const std::string& to);
    bool IsConnectionLost();
    uint32_t GetOpenFileCount();
    // Whether the connection logged in with these credentials.
    bool LoggedInWith(const std::string& login, const std::string& password,
                      const std::string& public_key, const std::string& private_key);
    // Why the last Connect or OpenFile failed: no connection, the host key
    // refused, the login refused, no such file; kUnknown otherwise.
    util::EOpenFailure Failure();

private:
    std::shared_ptr<SConnectionRecord> record_;
};

class CFileSFTP final : public ovix::CStreamFileBase {
public:
    explicit CFileSFTP(std::shared_ptr<SConnectionRecord> record);
    ~CFileSFTP() override;

    OVIX_STREAM_FILE_OPERATIONS;
    bool IsRemote() override { return true; }

    // Called with the record's mutex held.
    void ReopenLocked();
    void DetachLocked();
    void CloseHandleLocked();

private:
    friend class Client;
    friend struct SConnectionRecord;

    uint32_t TransferLocked(char* data, uint32_t length, bool write);

    std::shared_ptr<SConnectionRecord> record_;
    bool attached_ = true;
    void* handle_ = nullptr;  // LIBSSH2_SFTP_HANDLE*
    SStat stat_;
    std::string path_;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    uint32_t bufferRead_ = 0;
    uint32_t bufferFilled_ = 0;
    uint32_t aheadSize_ = 0;  // the next read-ahead's length (set at Open)
    int64_t position_ = 0;
    // A transfer got nothing for the session's bound: the server is lost,
    // and the reads that follow end at once instead of waiting again; a
    // seek asks again.
    bool timedOut_ = false;
    // Set by Close before it waits for the record's mutex: a reconnection
    // this file's transfer runs stops trying.
    std::atomic<bool> lettingGo_{false};
    long openFlags_ = 0;
    long permissions_ = 0;
};

}  // namespace ovix::mp::ssh
