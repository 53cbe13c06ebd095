#include "fs/read_ahead_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ovix::mp::fs {

namespace {

// One network read of the fill: the stop is asked between them.
constexpr uint32_t kChunkBytes = 256 * 1024;

// Reads into `out` until `length` bytes came, the end, an error or the stop.
size_t ReadChunks(ovix::IFile& file, uint8_t* out, size_t length,
                  const std::function<bool()>& stop) {
    size_t got = 0;
    while (got < length) {
        if (stop && stop()) break;
        const auto want = static_cast<uint32_t>(std::min<size_t>(kChunkBytes, length - got));
        const uint32_t n = file.Read(out + got, want);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Of a file whose first part grows over its leading tags: how much of what
// follows them it takes too, where the engine's first look reads on (the
// first audio frames).
constexpr uint64_t kAfterTagsBytes = 256 * 1024;

// Whether `data` (`size` bytes) holds `magic` at `at`: 1 yes, 0 no, -1 too
// few bytes to tell.
int HoldsMagic(const uint8_t* data, size_t size, uint64_t at, const char* magic, size_t length) {
    const uint64_t have = at < size ? size - at : 0;
    const auto n = static_cast<size_t>(std::min<uint64_t>(have, length));
    if (n > 0 && std::memcmp(data + at, magic, n) != 0) return 0;
    return have >= length ? 1 : -1;
}

// What a look into a file reads through: everything but the Close, up to
// its bound when it has one (below 0: none).
class CLookFile final : public CForwardingFile {
public:
    // `file` stays its lender's: the look holds a reference of its own.
    CLookFile(ovix::IFile* file, int64_t bound) : bound_(bound) {
        Hold(ovix::auto_deref_ptr<ovix::IFile>::shared(file));
    }
    // Open already; it opens nothing else.
    uint32_t Open(const void*, const char*, uint32_t) override { return 3; }
    int32_t Close() override { return 0; }
    uint32_t Read(void* buffer, uint32_t length) override {
        if (bound_ >= 0) {
            const int64_t at = Inner()->Tell();
            if (at < 0 || at >= bound_) return 0;
            length = static_cast<uint32_t>(std::min<int64_t>(length, bound_ - at));
        }
        return CForwardingFile::Read(buffer, length);
    }
    bool Seek(int64_t offset, int32_t origin) override {
        if (bound_ < 0) return CForwardingFile::Seek(offset, origin);
        int64_t to = offset;
        if (origin == ovix::kSeekCurrent) to += Inner()->Tell();
        if (origin == ovix::kSeekEnd) to += Inner()->GetSize();
        if (to < 0 || to > bound_) return false;
        return CForwardingFile::Seek(to, ovix::kSeekBegin);
    }
    bool IsEof() override {
        return (bound_ >= 0 && Inner()->Tell() >= bound_) || CForwardingFile::IsEof();
    }

private:
    int64_t bound_;
};

}  // namespace

uint64_t LeadingTagBytes(const uint8_t* data, size_t size) {
    uint64_t at = 0;
    // ID3v2: "ID3", version, revision, flags, then the tag's size after its
    // 10-byte header in four bytes of seven bits each; a footer repeats the
    // header at its end.
    switch (HoldsMagic(data, size, 0, "ID3", 3)) {
        case -1:
            return 10;
        case 1: {
            if (size < 10) return 10;
            const uint8_t* h = data;
            if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80) != 0)
                return 0;
            at = 10 +
                 ((uint64_t{h[6]} << 21) | (uint64_t{h[7]} << 14) | (uint64_t{h[8]} << 7) | h[9]);
            if ((h[5] & 0x10) != 0) at += 10;
            break;
        }
        default:
            break;
    }
    // FLAC (after an ID3v2 tag too, as libFLAC allows): "fLaC", then
    // metadata blocks, each a last-block flag and type byte and a 24-bit
    // length, up to the one flagged last.
    switch (HoldsMagic(data, size, at, "fLaC", 4)) {
        case -1:
            return at + 4;
        case 0:
            return at;
        default:
            break;
    }
    at += 4;
    for (;;) {
        if (at + 4 > size) return at + 4;
        const uint8_t* h = data + at;
        at += 4 + ((uint64_t{h[1]} << 16) | (uint64_t{h[2]} << 8) | h[3]);
        if ((h[0] & 0x80) != 0) return at;
    }
}

CReadAheadFile::CReadAheadFile(ovix::IFile* file) {
    Hold(file);
    if (file != nullptr) {
        size_ = file->GetSize();
        innerAt_ = file->Tell();
    }
}

void CReadAheadFile::Fill(const SReadAheadLimits& limits, const std::function<bool()>& stop) {
    ovix::IFile* inner = Inner();
    if (inner == nullptr || innerAt_ != 0) return;
    bool whole = size_ >= 0 && size_ <= limits.wholeBytes;
    size_t want = whole ? static_cast<size_t>(size_) : limits.headBytes;
    if (!whole && size_ >= 0) want = static_cast<size_t>(std::min<int64_t>(size_, want));
    try {
        head_.resize(want);
    } catch (const std::bad_alloc&) {
        // No room for the whole file: its first and last bytes then.
        whole = false;
        want = static_cast<size_t>(std::min<int64_t>(size_, limits.headBytes));
        head_.resize(want);
    }
    size_t got = ReadChunks(*inner, head_.data(), want, stop);
    head_.resize(got);
    if (!whole && got == want) {
        want = GrowOverLeadingTags(*inner, limits, stop);
        got = head_.size();
    }
    head_.shrink_to_fit();
    innerAt_ = static_cast<int64_t>(got);
    filledWhole_ = whole && static_cast<int64_t>(got) == size_;
    if (whole || size_ < 0 || got < want) return;
    // The last bytes, where tags and indexes sit, of a file longer than the
    // first part held.
    const int64_t start = std::max<int64_t>(static_cast<int64_t>(got), size_ - limits.tailBytes);
    if (start >= size_ || (stop && stop())) return;
    if (!inner->Seek(start, ovix::kSeekBegin)) {
        innerAt_ = -1;
        return;
    }
    tail_.resize(static_cast<size_t>(size_ - start));
    const size_t tailGot = ReadChunks(*inner, tail_.data(), tail_.size(), stop);
    innerAt_ = start + static_cast<int64_t>(tailGot);
    if (tailGot != tail_.size()) {
        tail_.clear();
        tail_.shrink_to_fit();
        return;
    }
    tailStart_ = start;
    // The last part may take up where the first ended.
    filledWhole_ = start == static_cast<int64_t>(got);
}

size_t CReadAheadFile::GrowOverLeadingTags(ovix::IFile& inner, const SReadAheadLimits& limits,
                                           const std::function<bool()>& stop) {
    size_t have = head_.size();
    bool last = false;
    while (!last) {
        uint64_t need = LeadingTagBytes(head_.data(), have);
        if (need == 0 || need > limits.leadingTagBytes) return have;
        if (need <= have) {
            // The tags end here: what follows them too, within the bound.
            need = std::min<uint64_t>(need + kAfterTagsBytes, limits.leadingTagBytes);
            last = true;
        }
        if (size_ >= 0) need = std::min<uint64_t>(need, static_cast<uint64_t>(size_));
        if (need <= have) return have;
        try {
            head_.resize(static_cast<size_t>(need));
        } catch (const std::bad_alloc&) {
            // No room for more: the first part as read so far.
            head_.resize(have);
            return have;
        }
        have += ReadChunks(inner, head_.data() + have, static_cast<size_t>(need) - have, stop);
        if (have < need) {
            // Stopped or short: what came stays held, as for the first read.
            head_.resize(have);
            return static_cast<size_t>(need);
        }
    }
    return have;
}

int32_t CReadAheadFile::Close() {
    head_.clear();
    tail_.clear();
    position_ = 0;
    innerAt_ = -1;
    return CForwardingFile::Close();
}

uint32_t CReadAheadFile::ReadInner(uint8_t* out, int64_t at, uint32_t length) {
    ovix::IFile* inner = Inner();
    if (inner == nullptr || length == 0) return 0;
    if (innerAt_ != at) {
        if (!inner->Seek(at, ovix::kSeekBegin)) {
            innerAt_ = -1;
            return 0;
        }
        innerAt_ = at;
    }
    const uint32_t n = inner->Read(out, length);
    innerAt_ += n;
    return n;
}

uint32_t CReadAheadFile::Read(void* buffer, uint32_t length) {
    if (buffer == nullptr) return 0;
    const int64_t from = position_;
    const uint32_t done = ReadHeld(static_cast<uint8_t*>(buffer), length);
    // A read that goes on from what was read before extends it; once the
    // whole file was read the held bytes are not wanted again, nor the kept
    // first reads once the next reader has read past them.
    if (from <= readTo_) readTo_ = std::max(readTo_, position_);
    const bool pastKept = kept_ && !keeping_ && readTo_ > static_cast<int64_t>(head_.size());
    if ((size_ >= 0 && readTo_ >= size_ && HeldBytes() > 0) || pastKept) {
        std::vector<uint8_t>().swap(head_);
        std::vector<uint8_t>().swap(tail_);
        kept_ = false;
    }
    return done;
}

void CReadAheadFile::KeepWhatIsRead(uint32_t limit, std::function<bool()> stop) {
    if (innerAt_ != 0 || !head_.empty()) return;
    keeping_ = true;
    kept_ = true;
    keepLimit_ = limit;
    keepStop_ = std::move(stop);
}

void CReadAheadFile::EndKeeping() {
    keeping_ = false;
    keepStop_ = nullptr;
    head_.shrink_to_fit();
    position_ = 0;
    readTo_ = 0;
}

uint32_t CReadAheadFile::ReadHeld(uint8_t* out, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        const uint32_t left = length - done;
        const auto headSize = static_cast<int64_t>(head_.size());
        const int64_t tailEnd = tailStart_ + static_cast<int64_t>(tail_.size());
        uint32_t n = 0;
        if (position_ < headSize) {
            n = static_cast<uint32_t>(std::min<int64_t>(left, headSize - position_));
            std::memcpy(out + done, head_.data() + position_, n);
        } else if (!tail_.empty() && position_ >= tailStart_ && position_ < tailEnd) {
            n = static_cast<uint32_t>(std::min<int64_t>(left, tailEnd - position_));
            std::memcpy(out + done, tail_.data() + (position_ - tailStart_), n);
        } else {
            // Between the two held parts the network read stops where the
            // last part begins.
            uint32_t span = left;
            if (!tail_.empty() && position_ < tailStart_)
                span = static_cast<uint32_t>(std::min<int64_t>(span, tailStart_ - position_));
            if (keeping_ && keepStop_ && keepStop_()) break;
            n = ReadInner(out + done, position_, span);
            if (n == 0) break;
            // Kept for the next reader while it goes on from what is kept.
            if (keeping_ && position_ == headSize && head_.size() < keepLimit_) {
                const size_t room = keepLimit_ - head_.size();
                head_.insert(head_.end(), out + done, out + done + std::min<size_t>(n, room));
            }
        }
        done += n;
        position_ += n;
    }
    return done;
}

bool CReadAheadFile::Seek(int64_t offset, int32_t origin) {
    int64_t target = 0;
    if (origin == ovix::kSeekBegin) {
        target = offset;
    } else if (origin == ovix::kSeekCurrent) {
        target = position_ + offset;
    } else if (origin == ovix::kSeekEnd && size_ >= 0 && offset <= 0) {
        target = size_ + offset;
    } else if (origin == ovix::kSeekEnd) {
        // The network file's own rule for what lies past its end.
        ovix::IFile* inner = Inner();
        if (inner == nullptr || !inner->Seek(offset, origin)) return false;
        innerAt_ = inner->Tell();
        if (innerAt_ < 0) return false;
        position_ = innerAt_;
        return true;
    } else {
        return false;
    }
    if (target < 0) return false;
    if (size_ >= 0 && target > size_) {
        // Beyond the end as the network file allows it.
        ovix::IFile* inner = Inner();
        if (inner == nullptr || !inner->Seek(target, ovix::kSeekBegin)) return false;
        innerAt_ = target;
    }
    // Within the file the move waits for the next read: a look at held
    // bytes never reaches the network.
    position_ = target;
    return true;
}

int64_t CReadAheadFile::GetSize() { return size_ >= 0 ? size_ : CForwardingFile::GetSize(); }

bool CReadAheadFile::IsEof() {
    if (size_ >= 0) return position_ >= size_;
    return position_ >= static_cast<int64_t>(head_.size()) && innerAt_ == position_ &&
           CForwardingFile::IsEof();
}

ovix::IFile* ReadAheadNetworkFile(ovix::IFile* file, const SReadAheadLimits& limits,
                                  const std::function<bool()>& stop) {
    if (file == nullptr) return nullptr;
    auto* ahead = new (std::nothrow) CReadAheadFile(file);
    if (ahead == nullptr) return file;
    ahead->Fill(limits, stop);
    return ahead;
}

ovix::IFile* KeepFirstReads(ovix::IFile* file, uint32_t limit, std::function<bool()> stop) {
    if (file == nullptr) return nullptr;
    auto* ahead = new (std::nothrow) CReadAheadFile(file);
    if (ahead == nullptr) return file;
    ahead->KeepWhatIsRead(limit, std::move(stop));
    return ahead;
}

void EndKeepingFirstReads(ovix::IFile* file) {
    if (auto* ahead = dynamic_cast<CReadAheadFile*>(file)) ahead->EndKeeping();
}

bool HoldsOnlyPart(ovix::IFile* file) {
    const auto* ahead = dynamic_cast<const CReadAheadFile*>(file);
    return ahead != nullptr && !ahead->FilledWhole();
}

ovix::IFile* NewLookAt(ovix::IFile* file, int64_t heldBytes) {
    if (file == nullptr) return nullptr;
    return new (std::nothrow) CLookFile(file, heldBytes);
}

}  // namespace ovix::mp::fs
