#include "analysis/tags/taglib_file_stream.h"

#include <algorithm>

#include "oxalib/file.h"

namespace TagLib {

namespace {

// The block TagLib's own file stream moves data in; insert grows it to the
// smallest multiple that covers the growth.
constexpr unsigned long kMoveBlock = 1024;
// The most of the new room claimed in one write.
constexpr unsigned long kGrowBlock = 64 * 1024;

}  // namespace

TagLibIFileWrapper::TagLibIFileWrapper(ovix::IFile* file)
    : file_(ovix::auto_deref_ptr<ovix::IFile>::shared(file)) {}

TagLibIFileWrapper::~TagLibIFileWrapper() = default;

FileName TagLibIFileWrapper::name() const {
    const char* text = file_ ? file_->GetName() : nullptr;
    return text != nullptr ? text : "NULL";
}

ByteVector TagLibIFileWrapper::readBlock(unsigned long length) {
    if (length == 0 || !file_) return ByteVector();
    // TagLib asks for large blocks to mean "the rest": a small file need
    // not get a buffer of that size.
    unsigned long size = length;
    const int64_t total = file_->GetSize();
    if (length > kMoveBlock && total >= 0 && static_cast<uint64_t>(total) < length)
        size = static_cast<unsigned long>(total);
    ByteVector buffer(static_cast<unsigned int>(size), 0);
    const uint32_t got = size == 0 ? 0 : file_->Read(buffer.data(), static_cast<uint32_t>(size));
    buffer.resize(got);
    return buffer;
}

void TagLibIFileWrapper::writeBlock(const ByteVector& data) {
    if (!file_) {
        fault_ = true;
        return;
    }
    // After a failure TagLib goes on with the rest of its save (an MP4
    // file's chunk offsets, a RIFF size) as if the bytes had moved: those
    // writes would spoil a file that is still whole.
    if (fault_ || data.isEmpty()) return;
    const long at = tell();
    const long end = at + static_cast<long>(data.size());
    const long size = length();
    if (at < 0 || size < 0) {
        fault_ = true;
        return;
    }
    if (end > size) {
        if (!Grow(static_cast<unsigned long>(end - size))) return;
        seek(at, Beginning);
        if (fault_) return;
    }
    WriteHere(data);
}

void TagLibIFileWrapper::WriteHere(const ByteVector& data) {
    if (fault_ || data.isEmpty()) return;
    if (file_->Write(data.data(), data.size()) != data.size()) fault_ = true;
}

bool TagLibIFileWrapper::Grow(unsigned long by) {
    // The new room is claimed at the end before anything moves: where it
    // does not fit (a full disk, a size limit) the file is cut back to its
    // old length and nothing inside it has changed. The later writes only
    // overwrite bytes the file already holds.
    const int64_t size = file_->GetSize();
    if (size < 0) {
        fault_ = true;
        return false;
    }
    seek(0, End);
    if (!fault_) {
        const ByteVector zeros(static_cast<unsigned int>(std::min(by, kGrowBlock)), 0);
        for (unsigned long left = by; left > 0 && !fault_;) {
            const auto part = static_cast<uint32_t>(std::min<unsigned long>(left, zeros.size()));
            if (file_->Write(zeros.data(), part) != part) fault_ = true;
            left -= part;
        }
    }
    Settle();
    if (!fault_ && file_->GetSize() == size + static_cast<int64_t>(by)) return true;
    fault_ = true;
    file_->ClearError();
    file_->Truncate(size);
    return false;
}

ByteVector TagLibIFileWrapper::ReadAt(long position, unsigned long length) {
    seek(position, Beginning);
    ByteVector block = readBlock(length);
    if (block.size() < length) clear();
    return block;
}

void TagLibIFileWrapper::WriteAt(long position, const ByteVector& data) {
    // Only within the file's length: the moves claim their room first.
    seek(position, Beginning);
    WriteHere(data);
}

void TagLibIFileWrapper::insert(const ByteVector& data, unsigned long start,
                                unsigned long replace) {
    if (fault_) return;
    if (data.size() == replace) {
        seek(static_cast<long>(start), Beginning);
        writeBlock(data);
        return;
    }
    if (data.size() < replace) {
        seek(static_cast<long>(start), Beginning);
        writeBlock(data);
        removeBlock(start + data.size(), replace - data.size());
        return;
    }
    // Growing: the room first, then each block is read before the one ahead
    // of it overwrites it, up to the old end.
    const long old_end = length();
    if (old_end < 0 || start + replace > static_cast<unsigned long>(old_end)) {
        fault_ = true;
        return;
    }
    if (!Grow(data.size() - replace)) return;
    unsigned long block_length = kMoveBlock;
    while (data.size() - replace > block_length) block_length += kMoveBlock;
    long read_position = static_cast<long>(start + replace);
    long write_position = static_cast<long>(start);
    ByteVector buffer = data;
    while (!fault_) {
        const unsigned long left = static_cast<unsigned long>(old_end - read_position);
        ByteVector ahead =
            left == 0 ? ByteVector() : ReadAt(read_position, std::min(block_length, left));
        // Bytes that cannot be read cannot be moved: the save failed.
        if (left != 0 && ahead.isEmpty()) fault_ = true;
        read_position += static_cast<long>(ahead.size());
        WriteAt(write_position, buffer);
        if (ahead.isEmpty()) break;
        write_position += static_cast<long>(buffer.size());
        buffer = ahead;
    }
}

void TagLibIFileWrapper::removeBlock(unsigned long start, unsigned long length) {
    if (fault_) return;
    long read_position = static_cast<long>(start + length);
    long write_position = static_cast<long>(start);
    while (true) {
        const ByteVector block = ReadAt(read_position, kMoveBlock);
        if (block.isEmpty()) break;
        read_position += static_cast<long>(block.size());
        WriteAt(write_position, block);
        write_position += static_cast<long>(block.size());
    }
    truncate(write_position);
}

bool TagLibIFileWrapper::readOnly() const { return false; }

bool TagLibIFileWrapper::isOpen() const { return static_cast<bool>(file_); }

void TagLibIFileWrapper::seek(long offset, Position p) {
    int32_t origin = 0;
    switch (p) {
        case Beginning:
            origin = ovix::kSeekBegin;
            break;
        case Current:
            origin = ovix::kSeekCurrent;
            break;
        case End:
            origin = ovix::kSeekEnd;
            break;
        default:
            return;
    }
    if (!file_ || !file_->Seek(offset, origin)) fault_ = true;
}

void TagLibIFileWrapper::clear() {
    if (file_) file_->ClearError();
}

long TagLibIFileWrapper::tell() const { return file_ ? static_cast<long>(file_->Tell()) : -1; }

long TagLibIFileWrapper::length() { return file_ ? static_cast<long>(file_->GetSize()) : 0; }

void TagLibIFileWrapper::truncate(long length) {
    if (fault_) return;
    if (!file_ || !file_->Truncate(length)) fault_ = true;
}

void TagLibIFileWrapper::Settle() {
    // A seek hands the file layer's buffered bytes to the file first; where
    // they do not fit (a full disk, a size limit) the seek fails.
    seek(0, Current);
}

}  // namespace TagLib
