// TagLib's stream interface over the player's own files: TagLib reads and
// rewrites a track through an ovix::IFile opened by the media-source layer,
// so a file on a share or a granted folder is edited like a local one. The
// mapping between the two interfaces lives here once.
//
// TagLib's stream calls answer nothing on failure, so a short or failed
// write, seek or truncate would let a half-moved file count as saved. The
// stream keeps a sticky fault flag instead: any such failure sets it, a
// short read does not (TagLib reads past the end while parsing), and clear()
// keeps it. The tag editor resets it before a save and asks it after.
// Once it is set, writes, moves and truncates are dropped, and a write that
// lengthens the file claims the room at the end first: a save that does not
// fit leaves the file's old bytes.
//
// Threads: one thread at a time, as the wrapped file.
#pragma once

#include <taglib/tiostream.h>

#include "oxalib/file.h"

namespace TagLib {

class TagLibIFileWrapper : public IOStream {
public:
    // Takes one reference of `file` (an open file), released by the destructor.
    explicit TagLibIFileWrapper(ovix::IFile* file);
    ~TagLibIFileWrapper() override;
    TagLibIFileWrapper(const TagLibIFileWrapper&) = delete;
    TagLibIFileWrapper& operator=(const TagLibIFileWrapper&) = delete;

    FileName name() const override;
    ByteVector readBlock(unsigned long length) override;
    void writeBlock(const ByteVector& data) override;
    void insert(const ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    void clear() override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

    // Lands the bytes the file layer still buffers (a buffered write fails
    // only when it reaches the file); a failure sets the fault flag.
    void Settle();
    bool HasFault() const { return fault_; }
    void ResetFault() { fault_ = false; }

private:
    // A read that came short clears the file's error state, as TagLib's own
    // file stream does, so the next operation starts clean.
    ByteVector ReadAt(long position, unsigned long length);
    void WriteAt(long position, const ByteVector& data);
    // Writes at the file's position, none once the fault flag is set.
    void WriteHere(const ByteVector& data);
    // Lengthens the file by `by` bytes at its end; false (the fault flag
    // set, the file at its old length) where they do not fit.
    bool Grow(unsigned long by);

    ovix::auto_deref_ptr<ovix::IFile> file_;
    bool fault_ = false;
};

}  // namespace TagLib
