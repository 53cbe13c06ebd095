#include "analysis/tags/taglib_file_stream.h"

#include "oxalib/file.h"

namespace TagLib {

namespace {

// The block TagLib's own file stream moves data in; insert grows it to the
// smallest multiple that covers the growth.
constexpr unsigned long kMoveBlock = 1024;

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
    if (data.isEmpty()) return;
    if (file_->Write(data.data(), data.size()) != data.size()) fault_ = true;
}

ByteVector TagLibIFileWrapper::ReadAt(long position, unsigned long length) {
    seek(position, Beginning);
    ByteVector block = readBlock(length);
    if (block.size() < length) clear();
    return block;
}

void TagLibIFileWrapper::WriteAt(long position, const ByteVector& data) {
    seek(position, Beginning);
    writeBlock(data);
}

void TagLibIFileWrapper::insert(const ByteVector& data, unsigned long start,
                                unsigned long replace) {
    if (data.size() == replace) {
        WriteAt(static_cast<long>(start), data);
        return;
    }
    if (data.size() < replace) {
        WriteAt(static_cast<long>(start), data);
        removeBlock(start + data.size(), replace - data.size());
        return;
    }
    // Growing: each block is read before the one ahead of it overwrites it.
    unsigned long block_length = kMoveBlock;
    while (data.size() - replace > block_length) block_length += kMoveBlock;
    long read_position = static_cast<long>(start + replace);
    long write_position = static_cast<long>(start);
    ByteVector buffer = data;
    while (true) {
        ByteVector ahead = ReadAt(read_position, block_length);
        read_position += static_cast<long>(block_length);
        WriteAt(write_position, buffer);
        if (ahead.isEmpty()) break;
        write_position += static_cast<long>(buffer.size());
        buffer = ahead;
    }
}

void TagLibIFileWrapper::removeBlock(unsigned long start, unsigned long length) {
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
    if (!file_ || !file_->Truncate(length)) fault_ = true;
}

void TagLibIFileWrapper::Settle() {
    // A seek hands the file layer's buffered bytes to the file first; where
    // they do not fit (a full disk, a size limit) the seek fails.
    seek(0, Current);
}

}  // namespace TagLib
