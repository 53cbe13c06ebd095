/*
 * Turns a borrowed byte stream into lines of 16-bit characters. Start reads the first bytes and
 * settles width and byte order, so it has to run before the first ReadLine. ReadLine then pulls
 * characters through Next, which calls Refill when the block runs out. Between calls the reader
 * carries the unread part of the block and at most one held-back character.
 */
#include "playlists/text_reader.h"

#include <cstring>

#include "oxalib/file.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr unsigned short kTab = 9;
constexpr unsigned short kLf = 10;
constexpr unsigned short kFormFeed = 12;
constexpr unsigned short kCr = 13;

bool IsLineEnd(int32_t c) { return c == kCr || c == kLf || c == kTab || c == kFormFeed; }

}  // namespace

// Resets the reading state but not the options (wholeLineLimit, zeroEndsText, zeroDamagesLine), so
// what the caller set there stays in force.
bool STextReader::Start(ovix::IFile* stream) {
    file = stream;
    ended = false;
    held_ = -1;
    at_ = size_ = 0;
    streamEnded_ = false;
    line.clear();
    if (file == nullptr) return false;
    // The mark is looked at in the first four bytes; a stream may hand them
    // over in pieces.
    while (size_ < 4) {
        const uint32_t got = file->Read(block_ + size_, 4 - size_);
        if (got == 0) break;
        size_ += got;
    }
    if (size_ < 4) {
        ended = true;
        return false;
    }
    const uint8_t* b = block_;
    if (b[0] == 0xFF && b[1] == 0xFE) {
        width = 16;
        encoding = kLittleEndian;
        at_ = 2;
    } else if (b[0] == 0xFE && b[1] == 0xFF) {
        width = 16;
        encoding = kUtf8OrBigEndian;
        at_ = 2;
    } else if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        width = 8;
        encoding = kUtf8OrBigEndian;
        at_ = 3;
    } else {
        width = 8;
        // at_ stays 0 here, so the four bytes already read are given out as text.
        encoding = kNoMark;
    }
    return true;
}

bool STextReader::Refill() {
    if (streamEnded_ || file == nullptr) return false;
    // Keep a last odd byte of 16-bit text for its partner.
    uint32_t keep = size_ - at_;
    // Next asks for more only when less than one character is left, so at most one byte moves and
    // the read below always has room.
    if (keep > 0) std::memmove(block_, block_ + at_, keep);
    at_ = 0;
    size_ = keep;
    const uint32_t got = file->Read(block_ + size_, static_cast<uint32_t>(sizeof block_) - size_);
    if (got == 0) {
        streamEnded_ = true;
        return size_ > 0;
    }
    size_ += got;
    return true;
}

int32_t STextReader::Next() {
    if (held_ >= 0) {
        const int32_t c = held_;
        held_ = -1;
        return c;
    }
    const uint32_t need = width == 16 ? 2 : 1;
    // The size is tested again after a refill because a read may bring a single byte; a lone last
    // byte of 16-bit text is dropped as the end.
    if (size_ - at_ < need && (!Refill() || size_ - at_ < need)) return -1;
    if (width == 8) return block_[at_++];
    const uint8_t first = block_[at_];
    const uint8_t second = block_[at_ + 1];
    at_ += 2;
    return encoding == kLittleEndian ? (first | second << 8) : (first << 8 | second);
}

bool STextReader::ReadLine() {
    line.clear();
    bytes_.clear();
    overlong = false;
    damaged = false;
    if (ended) return false;
    std::size_t count = 0;
    bool got_any = false;
    int32_t end = -1;
    while (wholeLineLimit != 0 || count < kMaxLine) {
        const int32_t c = Next();
        if (c < 0) {
            ended = true;
            break;
        }
        got_any = true;
        if (c == 0) {
            if (zeroDamagesLine) {
                damaged = true;
                continue;
            }
            // A zero character leaves end at -1, so the line-end loop below is skipped and nothing
            // after the zero is swallowed.
            if (zeroEndsText) ended = true;
            break;
        }
        if (IsLineEnd(c)) {
            end = c;
            break;
        }
        // Past the limit the line is only read to its end.
        if (overlong || damaged) continue;
        // With a limit of 10, a tenth character is still stored and an eleventh marks the line
        // overlong.
        if (wholeLineLimit != 0 && count >= wholeLineLimit) {
            overlong = true;
            line.clear();
            bytes_.clear();
            continue;
        }
        if (width == 8) {
            bytes_.push_back(static_cast<char>(c));
        } else {
            line.push_back(static_cast<unsigned short>(c));
        }
        ++count;
    }
    if (end >= 0) {
        bool cr = end == kCr;
        bool lf = end == kLf;
        for (;;) {
            const int32_t c = Next();
            if (c < 0) {
                // Noting the end here means that "a", CR, LF at the end of the stream gives one
                // line and no empty one after it.
                ended = true;
                break;
            }
            if (c == kTab || c == kFormFeed) continue;
            if (c == kCr && !cr) {
                cr = true;
                continue;
            }
            if (c == kLf && !lf) {
                lf = true;
                continue;
            }
            // The character belongs to the next line. In "a", LF, LF, "b" the second LF is held
            // back and makes the empty line in between.
            HoldBack(c);
            break;
        }
    }
    if (overlong || damaged) {
        line.clear();
    } else if (width == 8 && !bytes_.empty()) {
        // Decoded only now, as a character of several bytes cannot be converted byte by byte.
        util::AssignUtf8AsUtf16(line, bytes_.data(), bytes_.size());
    }
    return got_any;
}

void TrimLine(Line16& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && util::IsUnicodeSpace(text[first])) ++first;
    while (last > first && util::IsUnicodeSpace(text[last - 1])) --last;
    auto drop = [&](unsigned short c) {
        while (last > first && text[last - 1] == c) --last;
    };
    drop(kCr);
    drop(kLf);
    drop(kCr);
    // The tail goes first: last is an index into the whole text and would be off once the front is
    // erased.
    text.erase(last);
    text.erase(0, first);
}

}  // namespace ovix::mp
