// A network file read ahead on the thread that opened it, so that the
// engine's first look at its format (and its whole-stream load of a short
// file) reads from memory on the main thread instead of waiting there for
// the server. A file up to the engine's bound for a whole-stream load is
// held whole; a longer one (whose sound streams, however short its audio)
// keeps its first and last bytes, where formats keep their headers and
// tags (its first part reaching over leading tags its headers say run
// longer, such as FLAC metadata with a large picture). Reads outside what
// is held go to the network file itself. Once its reader has read the file
// from its start to its end, the held bytes are let go (the engine's
// whole-stream load keeps its own copy).
//
// Threads: filled on one thread, then used by one thread at a time (the
// file's own rule); references may be dropped from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fs/forwarding_file.h"

namespace ovix::mp::fs {

struct SReadAheadLimits {
    // A file of at most this many bytes is held whole: the engine loads a
    // stream whole below 200 MiB of samples, never more than its file.
    int64_t wholeBytes = 200 * 1024 * 1024;
    // Of a longer one (or one of unknown size): its first and last bytes.
    uint32_t headBytes = 1024 * 1024;
    uint32_t tailBytes = 64 * 1024;
    // The first part of a longer one grows to take the file's leading tags
    // (an ID3v2 tag, FLAC metadata with a large picture) and what follows
    // them, when its headers say they end within this many bytes: the
    // engine's first look reads them whole and would otherwise wait there
    // for the server. Past it (a damaged length) the first part stays as is.
    uint32_t leadingTagBytes = 32 * 1024 * 1024;
};

// How many bytes from a file's start its leading tags take (an ID3v2 tag,
// footer included, then FLAC's "fLaC" and metadata blocks up to the last),
// walking only `data`, the file's first `size` bytes: more than `size` when
// their headers go on past them (read that many and ask again), 0 when the
// file begins with neither.
uint64_t LeadingTagBytes(const uint8_t* data, size_t size);

class CReadAheadFile final : public CForwardingFile {
public:
    // Takes over the caller's reference of the open `file` (at position 0).
    explicit CReadAheadFile(ovix::IFile* file);

    // Reads ahead as the limits say; `stop`, asked between chunks, ends the
    // read early (what was read stays held).
    void Fill(const SReadAheadLimits& limits, const std::function<bool()>& stop);
    // Instead of a fill: what a reader reads from the file's start on is
    // kept, up to `limit` bytes in all, until EndKeeping, which goes back
    // to the start; the next reader reads it from memory. `stop`, asked
    // before each read of the network file meanwhile, ends that read.
    void KeepWhatIsRead(uint32_t limit, std::function<bool()> stop);
    void EndKeeping();
    // Bytes held in memory (first and last together).
    int64_t HeldBytes() const {
        return static_cast<int64_t>(head_.size()) + static_cast<int64_t>(tail_.size());
    }
    // Whether the fill read the whole file (a reader of all of it never
    // reaches the network), however much of it is still held.
    bool FilledWhole() const { return filledWhole_; }

    uint32_t Open(const void*, const char*, uint32_t) override { return 3; }
    int32_t Close() override;
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    bool Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() override { return position_; }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override;
    bool IsEof() override;
    bool CanWrite() override { return false; }

private:
    // Reads up to `length` bytes at `at` from the network file into `out`
    // (the network file's position kept in step); bytes read.
    uint32_t ReadInner(uint8_t* out, int64_t at, uint32_t length);
    // Reads on into the first part (as read so far) until it holds the
    // file's leading tags as the limits allow; the length it wanted (more
    // than it holds when stopped or cut short).
    size_t GrowOverLeadingTags(ovix::IFile& inner, const SReadAheadLimits& limits,
                               const std::function<bool()>& stop);
    // Reads from what is held and from the network file.
    uint32_t ReadHeld(uint8_t* out, uint32_t length);

    std::vector<uint8_t> head_;  // bytes [0, head_.size())
    std::vector<uint8_t> tail_;  // bytes [tailStart_, tailStart_ + tail_.size())
    int64_t tailStart_ = 0;
    int64_t size_ = -1;     // as the network file told when opened, -1 unknown
    int64_t position_ = 0;  // the reader's
    int64_t innerAt_ = 0;   // the network file's, -1 when unknown
    int64_t readTo_ = 0;    // bytes [0, readTo_) have been read by the reader
    bool filledWhole_ = false;
    // While set, reads from the network file that go on from the first
    // part's end extend it, up to keepLimit_ bytes.
    bool keeping_ = false;
    bool kept_ = false;  // the first part is what a reader read: let go once read past
    uint32_t keepLimit_ = 0;
    std::function<bool()> keepStop_;
};

// Wraps the open network `file` (its reference taken over) in a file read
// ahead as the limits say. What could not be read ahead is read from the
// network file when asked for, so a failing server fails the reader as
// before. Null for a null file.
ovix::IFile* ReadAheadNetworkFile(ovix::IFile* file, const SReadAheadLimits& limits,
                                  const std::function<bool()>& stop);

// Wraps the open network `file` (its reference taken over) in a read-ahead
// file that keeps what is read from its start (KeepWhatIsRead): a first
// reader's look on the thread that opened it leaves those bytes for the
// next reader's, in memory. EndKeepingFirstReads ends the keeping and goes
// back to the start. Null for a null file.
ovix::IFile* KeepFirstReads(ovix::IFile* file, uint32_t limit, std::function<bool()> stop);
void EndKeepingFirstReads(ovix::IFile* file);

// Whether `file` is a read-ahead file whose fill did not read it whole: a
// reader of all of it (the engine's load of a sound whole) reads the rest
// from the network file.
bool HoldsOnlyPart(ovix::IFile* file);

// A reference to `file` for a reader that looks into it before its owner
// reads it (a look at its tags): that reader's Close leaves `file` open for
// its owner. With `heldBytes` 0 or more the look sees no further than the
// file's first `heldBytes` bytes, those its owner already holds in memory
// (a web file's read-ahead): a read ends there and a seek past them fails,
// so that the look never has the file fetch more from its server. Null for
// a null file.
ovix::IFile* NewLookAt(ovix::IFile* file, int64_t heldBytes = -1);

}  // namespace ovix::mp::fs
