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
// range never splices bytes from the start into the stream.
//
// Threads: one thread uses a file at a time; references may be dropped from
// any thread.
#pragma once

#include <cstdint>

#include "oxalib/file.h"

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

}  // namespace ovix::mp
