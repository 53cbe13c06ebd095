// The SFTP source's process-wide state: the SSH library's start and end, and
// the map of live SFTP connections, one per calling thread and host.
//
// Threads: Initialize and Shutdown run on the start and stop path of the
// media sources; OnThreadExit on any thread that ends (through the player's
// per-thread clean-up); the map is read under its shared lock and changed
// under its exclusive one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "oxalib/fs.h"
#include "oxalib/lists.h"
#include "shares/sftp_client.h"
#include "util/places/open_failure.h"

namespace ovix::mp::ssh {

// Initialises the SSH library once (no flags); later calls answer true at
// once. False when the library refuses to start.
bool Initialize();
// When initialised, ends the SSH library and clears the flag.
void Shutdown();

}  // namespace ovix::mp::ssh

namespace ovix::mp::sftp {

// One live connection, owned by the connection map.
struct SConnection {
    uint64_t key = 0;  // the key it is stored under
    // Wall-clock seconds: set when the connection is made and whenever an idle
    // check finds it in use; 0 marks it expired.
    std::atomic<int64_t> last_use{0};
    std::atomic<int32_t> busy{0};  // operations using the connection now
    ssh::Client client;
};

// Ordered by key, guarded by a reader-writer lock that prefers writers.
using ConnectionMap = oxa::threads::thread_map_rw<unsigned long long, SConnection*>;

// The low 32 bits of the thread id in the upper half, the lookup3 hash of the
// host text in the lower half (the connections hash the host and, after a
// line feed, the login's user): the port is not part of the key, and a key
// names the one thread that uses it.
uint64_t MakeConnectionKey(uint64_t thread_id, const char* host, size_t length);

// Creates the connection map when there is none and starts the SSH library.
void Initialize();
// Closes every connection, ends the SSH library, then destroys the map.
void Shutdown();
// Marks the calling thread's connections expired, so that the next idle
// check closes those that are neither busy nor hold open files.
void OnThreadExit();

// The map while the source runs, else null.
ConnectionMap* GetConnectionMap();

// The operations on "sftp://" URLs. Credentials come from the login the
// user opened a URL of the server with, else the saved entry serving it;
// never from the URL itself. Each keeps one connection per calling
// thread and host, and runs once more on a new connection when the first
// failed on a lost one. Failures answer 0, false or null.
uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& url, uint32_t exclude,
                       uint32_t include);
bool DirectoryExists(const std::string& url);
bool FileExists(const std::string& url);
// `why` (when given) gets the reason of a failure.
ssh::CFileSFTP* OpenFile(const std::string& url, const char* mode,
                         util::EOpenFailure* why = nullptr);
bool DeleteFile(const std::string& url);
bool CreateDirectory(const std::string& url);
bool RemoveDirectory(const std::string& url);
// Deletes the folder's contents, and the folder with `remove_self`; a failed
// listing, or one without even "." and "..", fails.
bool DeleteDirectory(const std::string& url, bool remove_self);
bool RenameFile(const std::string& from, const std::string& to);
bool IsReachable(const std::string& url);
// Closes connections neither busy nor holding files whose last use is
// `idle_s` seconds back or more (300 by default); answers how many remain.
size_t CheckIdleConnections(int64_t idle_s = 300);

}  // namespace ovix::mp::sftp
