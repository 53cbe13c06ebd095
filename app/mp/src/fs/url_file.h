// The URL file: HTTP, HTTPS, FTP and FTPS files and internet-radio streams
// read through libcurl's multi interface, driven by the thread that reads
// (no thread of its own), opened by the dispatchers for source kinds 3 and 5.
//
// Every byte read is kept in a ring of 655350 bytes with 4096 bytes read
// ahead, so seeks back within the ring and short seeks forward are served
// from memory; any other seek restarts the transfer with a byte range. Over
// HTTP the reply's status is examined: 400 or above, or anything but 206 to a
// ranged request past position 0, fails the transfer (Open gives 8, a read
// gives 0), so an error page never plays as audio and a server ignoring the
// range never splices bytes from the start into the stream. A transfer that
// ends with an error (a reset connection, a body short of the length its
// server announced) gives its reader what came, then GetError non-zero.
//
// Threads: one thread uses a file at a time; references may be dropped from
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "oxalib/file.h"
#include "util/places/open_failure.h"

namespace ovix::mp {

class CFileURL {
public:
    // Create flags.
    static constexpr uint32_t kCompressed = 1;  // ask for compressed transfer encodings
    static constexpr uint32_t kVerbatim = 2;    // hand the URL to libcurl without re-encoding

    // A new unopened URL file (count 1) that keeps `attached` for
    // GetAttachedText, or null. Open takes the URL (percent-encoded or not;
    // credentials written in it are sent but never shown by GetName), gives
    // 0, 3 (no name) or 8 (no connection, an error status, nothing received).
    static ovix::IFile* Create(uint32_t create_flags, const char* attached);
    // Why the last Open of a URL file failed, as its server's answer tells
    // (kUnknown for another kind of file, or when nothing more is known).
    static util::EOpenFailure FailureOf(ovix::IFile* file);
    // Gives an opened URL file the size its caller knows when the server
    // named none (GetSize below 1 after Open): reads, seeks and ranges then
    // end there. False, nothing changed, for another kind of file, one not
    // open, or a size below 1.
    static bool SetSize(ovix::IFile* file, int64_t size);
    // Reads ahead on an opened URL file until `bytes` wait for its next
    // read, its transfer ends or `limit_ms` passed, so that the reads of
    // whoever takes the file next begin from memory. What waits, or -1 for
    // another kind of file or one not open.
    static int64_t ReadAhead(ovix::IFile* file, uint32_t bytes, int64_t limit_ms);
};

// The in-stream titles of internet radio (ICY metadata). While `wanted`
// answers true, web transfers ask for them ("Icy-MetaData: 1"); a reply that
// names their interval ("icy-metaint") has the metadata blocks taken out of
// the bytes its reader gets, and each block that differs from the one before
// goes to `block` with the file's name (its URL without a login) and the
// station's own headers, on the reading thread. Installed before the first
// file opens; null members ask for nothing.
struct SStreamBlock {
    std::string url;
    std::string metadata;  // the block as sent ("StreamTitle='...';"), NULs cut
    std::string name;      // "icy-name", "icy-genre", "icy-description"
    std::string genre;
    std::string description;
};
struct SStreamTitleHooks {
    bool (*wanted)() = nullptr;
    void (*block)(const SStreamBlock& block) = nullptr;
};
void SetStreamTitleHooks(const SStreamTitleHooks& hooks);

// A stop for the URL files one thread opens while a Scope binds it there: a
// download another thread no longer wants ends at once instead of waiting
// for a slow or silent server. Request (any thread) wakes the transfer's
// wait; from then on Open fails and reads give nothing, with GetError
// non-zero, as for a lost connection. The stop outlives the files opened in
// its scope.
class CUrlTransferStop {
public:
    CUrlTransferStop() = default;
    CUrlTransferStop(const CUrlTransferStop&) = delete;
    CUrlTransferStop& operator=(const CUrlTransferStop&) = delete;

    void Request();
    // The stop also comes by itself once the steady clock (util::SteadyMs)
    // reaches `steady_ms`: a download that must end by then, however its
    // server trickles. The transfer's wait looks at it at least once a
    // second. Any thread.
    void RequestAt(int64_t steady_ms);
    bool Requested() const;
    // The flag itself, for copy loops that read a cancel flag (it does not
    // follow RequestAt's time).
    const std::atomic<int32_t>* Flag() const { return &flag_; }

    // Binds the stop to the URL files the calling thread opens while it lives.
    class Scope {
    public:
        explicit Scope(CUrlTransferStop& stop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CUrlTransferStop* previous_;
    };

    // The URL file's side: the calling thread's bound stop (or null), and the
    // transfer handle a Request wakes while it is attached.
    static CUrlTransferStop* Current();
    void Attach(void* multi);
    void Detach(void* multi);

private:
    std::atomic<int32_t> flag_{0};
    std::atomic<int64_t> deadline_{0};  // steady ms; 0: none
    std::mutex mutex_;
    void* multi_ = nullptr;  // guarded by mutex_
};

// What the URL opens of one thread ask while a Scope binds it there: an open
// whose server answered but holds back its first bytes waits up to 45 s for
// them, asking `check` about once a second; one no longer wanted (a newer
// open replaced it, the program stops) fails at once, as an open that got
// nothing does. Only an open's own wait asks, on the opening thread: reads of
// the opened file and its reconnects never do, so a file that plays is not
// ended by a newer request. `check` may be called on the opening thread only,
// while the Scope lives.
class CUrlOpenWanted {
public:
    using Check = bool (*)(const void* context);

    class Scope {
    public:
        Scope(Check check, const void* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Check previous_check_;
        const void* previous_context_;
    };

    // The calling thread's bound check's answer; true without one.
    static bool Wanted();
};

}  // namespace ovix::mp
