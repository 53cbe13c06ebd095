// Checks of Vorbis setup headers, and the watch over an Ogg file's pages.
#include "formats/vorbis/vorbis_setup_check.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace ovix::vorbis_check {
namespace {

// The packet's bits, least significant first in each byte (Vorbis's order).
class CBits {
public:
    // The size is widened to 64 bits before it is turned into bits, so a large packet doesn't
    // overflow the count. The bytes are not copied, so the packet must outlive the reader.
    CBits(const uint8_t* data, size_t bytes) : data_(data), bits_(uint64_t{bytes} * 8) {}

    // `count` (0 to 32) bits; false past the packet's end.
    bool Read(uint32_t count, uint32_t* value) {
        // `at_` never passes `bits_`, so the subtraction can't wrap. Adding `count` to `at_`
        // instead could overflow for a large skip. A refused read moves nothing and leaves
        // `*value` as it was, which is why callers set their variables first.
        if (count > 32 || bits_ - at_ < count) return false;
        uint32_t v = 0;
        // The first bit read becomes bit 0 of the value. From a byte 0x16 (00010110), Read(3)
        // gives 6 and the next Read(5) gives 2. A count of 0 gives 0 and succeeds, even at the
        // packet's end.
        for (uint32_t k = 0; k < count; ++k, ++at_)
            v |= static_cast<uint32_t>((data_[at_ / 8] >> (at_ % 8)) & 1u) << k;
        *value = v;
        return true;
    }
    // Skips `count` bits; false past the packet's end.
    bool Skip(uint64_t count) {
        if (bits_ - at_ < count) return false;
        at_ += count;
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t at_ = 0;
};

// The bits of the highest set bit (0 for 0).
uint32_t ILog(uint32_t v) {
    // ILog(1) is 1, ILog(4) is 3 and ILog(7) is 3: the width needed to write any number from 0 to
    // v.
    uint32_t n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// Whether r^dimensions <= entries.
bool PowerWithin(uint64_t r, uint32_t dimensions, uint32_t entries) {
    uint64_t power = 1;
    for (uint32_t d = 0; d < dimensions; ++d) {
        // `power` is at most `entries` before each multiplication, so with r near 2^24 at most the
        // product stays far below 64 bits. Leaving at the first excess keeps that true.
        power *= r;
        if (power > entries) return false;
    }
    return true;
}

// The largest r with r^dimensions <= entries (dimensions at least 1): the
// floating-point root, corrected by whole steps.
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions) {
    // The cast cuts the root down, and pow may land just under a whole number: for 125 entries in
    // 3 dimensions a root of 4.999... becomes 4, and the second loop steps it up to 5. With no
    // entries the result is 0. Dimensions of 0 would make PowerWithin true for every r, and that
    // loop would not end.
    auto r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dimensions));
    while (r > 0 && !PowerWithin(r, dimensions, entries)) --r;
    while (PowerWithin(r + 1, dimensions, entries)) ++r;
    return r;
}

// What later sections of the setup header need to know of a codebook. Floors and residues name
// books by number, which is the position in the vector that ReadBooks fills.
struct SBook {
    uint32_t dimensions;
    uint32_t entries;
    uint32_t used;    // entries with a codeword
    uint32_t lookup;  // 0: no value table (scalar use only)
};

// A book that decodes vectors: a value table of at least one dimension.
bool VectorBook(const std::vector<SBook>& books, uint32_t index) {
    // The range test comes first, as `index` is straight from the packet and may lie past the last
    // book.
    return index < books.size() && books[index].lookup != 0 && books[index].dimensions >= 1;
}

// Appends the books in packet order and returns null, or a text naming the first fault. The books
// have no length field, so each must be read to its exact last bit for the next one to be found.
const char* ReadBooks(CBits& b, std::vector<SBook>& books) {
    uint32_t count = 0;
    if (!b.Read(8, &count)) return "cut short";
    // The count is stored less one, hence `<=`: a stored 0 means one book and 255 means 256. The
    // floor, residue, mapping, mode and time transform counts work the same way.
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
        if (!b.Read(24, &sync) || !b.Read(16, &dimensions) || !b.Read(24, &entries) ||
            !b.Read(1, &ordered))
            return "cut short";
        if (sync != 0x564342) return "a codebook without its sync pattern";
        // The codewords' share of the code space, 2^32 for a whole one.
        uint64_t space = 0;
        uint32_t used = entries;
        if (ordered == 0) {
            // `flag` starts at 1 so that a book that isn't sparse, where no flag bits are stored,
            // counts every entry as used.
            uint32_t sparse = 0, flag = 1, length = 0;
            if (!b.Read(1, &sparse)) return "cut short";
            for (uint32_t e = 0; e < entries; ++e) {
                if (sparse != 0 && !b.Read(1, &flag)) return "cut short";
                if (flag == 0) {
                    --used;
                    continue;
                }
                if (!b.Read(5, &length)) return "cut short";
                // A codeword of n bits takes 2^(32-n) of the space. Lengths of 1, 2 and 2 bits add
                // 2^31 + 2^30 + 2^30 = 2^32, a whole code; 1 and 2 bits alone leave a quarter
                // empty and are refused below.
                space += uint64_t{1} << (31 - length);  // length + 1 bits
            }
        } else {
            uint32_t length = 0;
            if (!b.Read(5, &length)) return "cut short";
            ++length;
            // Ordered books store, for each length in turn, how many entries have it. With 3
            // entries and a first length of 1, a number 1 takes 2^31 and leaves 2 entries; at
            // length 2 a number 2 takes the other 2^31 and ends the loop. All entries are used
            // here, so `used` stays as it was.
            for (uint32_t e = 0; e < entries; ++length) {
                // A number of 0 is allowed and moves only `length` on, so this limit is what ends
                // a run of zeros. It also keeps the shift by 32 - length from wrapping.
                if (length > 32) return "a codeword longer than 32 bits";
                uint32_t number = 0;
                if (!b.Read(ILog(entries - e), &number)) return "cut short";
                // The field can hold more than what is left: with 4 entries to go it is 3 bits
                // wide and can say 7. Without this test `e` would pass `entries` and the next
                // subtraction would wrap.
                if (number > entries - e) return "more codeword lengths than entries";
                space += uint64_t{number} << (32 - length);
                e += number;
            }
        }
        // libvorbis builds the decoding tree of every book when decoding
        // starts; a set of lengths that over- or under-fills the code space
        // fails it, and its next try runs with empty books. One codeword
        // alone takes no bits.
        if (used > 1 && space != uint64_t{1} << 32)
            return "a codebook whose codeword lengths do not make a code";
        uint32_t lookup = 0;
        if (!b.Read(4, &lookup)) return "cut short";
        if (lookup > 2) return "a codebook of an unknown lookup type";
        if (lookup != 0) {
            uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
            if (!b.Read(32, &minimum) || !b.Read(32, &delta) || !b.Read(4, &valueBits) ||
                !b.Read(1, &sequence))
                return "cut short";
            // This must come before Lookup1Values, which would not return for a book of 0
            // dimensions.
            if (dimensions == 0) return "a codebook of values with no dimensions";
            // Type 1 stores one short list shared by all dimensions, type 2 a value for each
            // dimension of each entry. For 81 entries in 4 dimensions that is 3 values (3^4 = 81)
            // against 324.
            const uint64_t values =
                lookup == 1 ? Lookup1Values(entries, dimensions) : uint64_t{entries} * dimensions;
            // The values themselves are not judged, only stepped over, at 1 to 16 bits each. The
            // product is 64-bit, as 2^24 entries of 65535 dimensions would overflow 32 bits.
            if (!b.Skip(values * (valueBits + 1))) return "cut short";
        }
        books.push_back({dimensions, entries, used, lookup});
    }
    return nullptr;
}

// Checks every floor against the books read before it, and hands back the number of floors so that
// ReadMappings can check the floors it is given.
const char* ReadFloors(CBits& b, const std::vector<SBook>& books, uint32_t* floors) {
    uint32_t count = 0;
    if (!b.Read(6, &count)) return "cut short";
    *floors = count + 1;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t type = 0;
        if (!b.Read(16, &type)) return "cut short";
        if (type == 0) {
            uint32_t order = 0, rate = 0, bark = 0, amplitudeBits = 0, offset = 0, number = 0;
            if (!b.Read(8, &order) || !b.Read(16, &rate) || !b.Read(16, &bark) ||
                !b.Read(6, &amplitudeBits) || !b.Read(8, &offset) || !b.Read(4, &number))
                return "cut short";
            if (order < 1 || rate < 1 || bark < 1) return "a floor of type 0 with no order or rate";
            for (uint32_t k = 0; k <= number; ++k) {
                uint32_t book = 0;
                if (!b.Read(8, &book)) return "cut short";
                if (!VectorBook(books, book)) return "a floor of type 0 with a book of no values";
            }
        } else if (type == 1) {
            uint32_t partitions = 0;
            if (!b.Read(5, &partitions)) return "cut short";
            uint32_t classOf[31] = {};
            // Stays -1 when there are no partitions, so the class loop below reads nothing.
            // Otherwise classes 0 to the highest one named are all stored, including those no
            // partition uses.
            int32_t maximum = -1;
            for (uint32_t p = 0; p < partitions; ++p) {
                if (!b.Read(4, &classOf[p])) return "cut short";
                if (static_cast<int32_t>(classOf[p]) > maximum)
                    maximum = static_cast<int32_t>(classOf[p]);
            }
            uint32_t dimensionsOf[16] = {};
            for (int32_t c = 0; c <= maximum; ++c) {
                uint32_t dimensions = 0, subclasses = 0;
                if (!b.Read(3, &dimensions) || !b.Read(2, &subclasses)) return "cut short";
                // Stored less one, so a class adds 1 to 8 points for each partition that uses it.
                dimensionsOf[c] = dimensions + 1;
                if (subclasses != 0) {
                    uint32_t master = 0;
                    if (!b.Read(8, &master)) return "cut short";
                    if (master >= books.size()) return "a floor naming a book that is not there";
                }
                // The subclass field is a power of two: 0 to 3 stand for 1, 2, 4 or 8 book
                // numbers.
                for (uint32_t k = 0; k < (1u << subclasses); ++k) {
                    uint32_t book = 0;
                    if (!b.Read(8, &book)) return "cut short";
                    // Book numbers are stored plus one here, with 0 for no book. With 4 books, 1
                    // to 4 are accepted and 5 is refused. The test for 0 comes first because 0 - 1
                    // would wrap.
                    if (book != 0 && book - 1 >= books.size())
                        return "a floor naming a book that is not there";
                }
            }
            uint32_t multiplier = 0, rangeBits = 0;
            if (!b.Read(2, &multiplier) || !b.Read(4, &rangeBits)) return "cut short";
            // The two ends, then each partition's points: at most 65, no two alike.
            uint32_t xs[65] = {0, 1u << rangeBits};
            uint32_t points = 2;
            for (uint32_t p = 0; p < partitions; ++p) {
                for (uint32_t k = 0; k < dimensionsOf[classOf[p]]; ++k) {
                    // Tested before the read, since `xs` has no room for another point: 31
                    // partitions of 8 points would ask for 248.
                    if (points == 65) return "a floor of more than 65 points";
                    if (!b.Read(rangeBits, &xs[points])) return "cut short";
                    ++points;
                }
            }
            // A point read in `rangeBits` bits is always below the upper end, so it can only meet
            // the 0 or another read point. With `rangeBits` 0 every point reads as 0 and the floor
            // is refused as soon as it has one.
            for (uint32_t m = 0; m < points; ++m)
                for (uint32_t n = m + 1; n < points; ++n)
                    if (xs[m] == xs[n]) return "a floor with two points at one place";
        } else {
            return "a floor of an unknown type";
        }
    }
    return nullptr;
}

// Checks each residue's class book and value books, and hands back the number of residues for
// ReadMappings.
const char* ReadResidues(CBits& b, const std::vector<SBook>& books, uint32_t* residues) {
    uint32_t count = 0;
    if (!b.Read(6, &count)) return "cut short";
    *residues = count + 1;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t type = 0, begin = 0, end = 0, size = 0, classes = 0, classBook = 0;
        if (!b.Read(16, &type) || !b.Read(24, &begin) || !b.Read(24, &end) || !b.Read(24, &size) ||
            !b.Read(6, &classes) || !b.Read(8, &classBook))
            return "cut short";
        if (type > 2) return "a residue of an unknown type";
        // The class book's dimensions are the classes one codeword gives;
        // libvorbis takes them from a book of used codewords only (a book
        // without one counts none, and it divides by them).
        if (classBook >= books.size() || books[classBook].dimensions == 0 ||
            books[classBook].used == 0)
            return "a residue whose class book has no dimensions or no codewords";
        // The cascades of all classes are stored before the first book number, so they are kept
        // here and walked in a second pass. `classes` is a 6-bit field stored less one, so 64
        // places are enough.
        uint32_t cascade[64] = {};
        for (uint32_t c = 0; c <= classes; ++c) {
            uint32_t low = 0, flag = 0, high = 0;
            if (!b.Read(3, &low) || !b.Read(1, &flag)) return "cut short";
            if (flag != 0 && !b.Read(5, &high)) return "cut short";
            // One bit for each of 8 stages: low 5 and high 2 give 21 (binary 10101), so book
            // numbers follow for stages 0, 2 and 4. Reading one for a clear bit would shift
            // everything after it.
            cascade[c] = high * 8 + low;
        }
        for (uint32_t c = 0; c <= classes; ++c) {
            for (uint32_t stage = 0; stage < 8; ++stage) {
                if ((cascade[c] & (1u << stage)) == 0) continue;
                uint32_t book = 0;
                if (!b.Read(8, &book)) return "cut short";
                if (!VectorBook(books, book))
                    return "a residue with a book of no values or no dimensions";
            }
        }
    }
    return nullptr;
}

// Needs `channels` to be at least 1, or `channels - 1` wraps; SetupFault refuses 0 before it gets
// here.
const char* ReadMappings(CBits& b, uint32_t channels, uint32_t floors, uint32_t residues,
                         uint32_t* mappings) {
    uint32_t count = 0;
    if (!b.Read(6, &count)) return "cut short";
    *mappings = count + 1;
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t type = 0, flag = 0, submaps = 1;
        if (!b.Read(16, &type)) return "cut short";
        if (type != 0) return "a mapping of an unknown type";
        if (!b.Read(1, &flag)) return "cut short";
        if (flag != 0) {
            if (!b.Read(4, &submaps)) return "cut short";
            ++submaps;
        }
        if (!b.Read(1, &flag)) return "cut short";
        if (flag != 0) {
            uint32_t steps = 0;
            if (!b.Read(8, &steps)) return "cut short";
            // Six channels give ILog(5) = 3 bits, which can also say 6 or 7, so the range is still
            // tested below. One channel gives 0 bits: both numbers read as 0, are equal, and any
            // coupling is refused.
            const uint32_t bits = ILog(channels - 1);
            for (uint32_t s = 0; s <= steps; ++s) {
                uint32_t magnitude = 0, angle = 0;
                if (!b.Read(bits, &magnitude) || !b.Read(bits, &angle)) return "cut short";
                if (magnitude == angle || magnitude >= channels || angle >= channels)
                    return "a mapping coupling channels that are not there";
            }
        }
        uint32_t reserved = 0;
        if (!b.Read(2, &reserved)) return "cut short";
        if (reserved != 0) return "a mapping with its reserved bits set";
        // With a single submap no channel numbers are stored, and reading them would put the rest
        // of the header out of step.
        if (submaps > 1) {
            for (uint32_t c = 0; c < channels; ++c) {
                uint32_t mux = 0;
                if (!b.Read(4, &mux)) return "cut short";
                if (mux >= submaps) return "a mapping naming a submap that is not there";
            }
        }
        for (uint32_t m = 0; m < submaps; ++m) {
            uint32_t unused = 0, floor = 0, residue = 0;
            if (!b.Read(8, &unused) || !b.Read(8, &floor) || !b.Read(8, &residue))
                return "cut short";
            if (floor >= floors || residue >= residues)
                return "a mapping naming a floor or residue that is not there";
        }
    }
    return nullptr;
}

// Modes are the last section, so the framing bit after them also shows that the sections before
// were read at their right lengths. A failed read leaves `framing` at 0 and gives the same fault.
const char* ReadModes(CBits& b, uint32_t mappings) {
    uint32_t count = 0;
    if (!b.Read(6, &count)) return "cut short";
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t block = 0, window = 0, transform = 0, mapping = 0;
        if (!b.Read(1, &block) || !b.Read(16, &window) || !b.Read(16, &transform) ||
            !b.Read(8, &mapping))
            return "cut short";
        if (window != 0 || transform != 0) return "a mode of an unknown window or transform";
        if (mapping >= mappings) return "a mode naming a mapping that is not there";
    }
    uint32_t framing = 0;
    if (!b.Read(1, &framing) || framing != 1) return "no framing bit at its end";
    return nullptr;
}

// The length is tested first, so a packet shorter than 7 bytes is never looked into.
bool IsVorbisHeader(const uint8_t* packet, size_t bytes, uint8_t type) {
    return bytes >= 7 && packet[0] == type && std::memcmp(packet + 1, "vorbis", 6) == 0;
}

}  // namespace

// Returns null for a header that passes, else a string literal that the caller may keep without
// freeing. The sections follow the packet's order, which is also the order of need: floors and
// residues name books, mappings name floors and residues, modes name mappings.
const char* SetupFault(const uint8_t* packet, size_t bytes, uint32_t channels) {
    if (packet == nullptr || !IsVorbisHeader(packet, bytes, 5)) return "not a setup header";
    if (channels == 0) return "a stream of no channels";
    CBits b(packet + 7, bytes - 7);
    std::vector<SBook> books;
    if (const char* fault = ReadBooks(b, books)) return fault;
    uint32_t transforms = 0;
    if (!b.Read(6, &transforms)) return "cut short";
    for (uint32_t i = 0; i <= transforms; ++i) {
        uint32_t type = 0;
        if (!b.Read(16, &type)) return "cut short";
        if (type != 0) return "a time transform of an unknown type";
    }
    uint32_t floors = 0, residues = 0, mappings = 0;
    if (const char* fault = ReadFloors(b, books, &floors)) return fault;
    if (const char* fault = ReadResidues(b, books, &residues)) return fault;
    if (const char* fault = ReadMappings(b, channels, floors, residues, &mappings)) return fault;
    return ReadModes(b, mappings);
}

// ---- the watch ------------------------------------------------------------------------------

CHeaderWatch::CHeaderWatch() { ogg_sync_init(&sync_); }

CHeaderWatch::~CHeaderWatch() {
    DropStreams();
    ogg_sync_clear(&sync_);
}

// The list owns its streams: ogg_stream_clear frees what libogg holds inside the state, and the
// delete frees the record. Emptying the list lets this run again, as it does when the destructor
// follows Restart.
void CHeaderWatch::DropStreams() {
    for (SStream* s : streams_) {
        ogg_stream_clear(&s->state);
        delete s;
    }
    streams_.clear();
}

// For a jump to another place in the file: bytes of a half-gathered page must not be joined to
// what comes next, and half-read headers are dropped with them. `fault_` is not touched, so after
// a fault Feed still returns false.
void CHeaderWatch::Restart() {
    ogg_sync_reset(&sync_);
    DropStreams();
}

bool CHeaderWatch::Feed(const uint8_t* data, size_t bytes) {
    if (fault_ != nullptr) return false;
    while (bytes != 0) {
        // Pages are taken out after each piece, so libogg's buffer stays small however much is fed
        // at once, and the size always fits a `long`.
        const size_t piece = bytes < 65536 ? bytes : 65536;
        char* into = ogg_sync_buffer(&sync_, static_cast<long>(piece));
        if (into == nullptr) return true;  // no memory: the watch looks no further
        std::memcpy(into, data, piece);
        ogg_sync_wrote(&sync_, static_cast<long>(piece));
        data += piece;
        bytes -= piece;
        // A negative answer is a stretch skipped to find the next page.
        ogg_page page;
        // Ends at 0, when libogg needs more bytes, or at the first fault. The unfinished page
        // stays in `sync_` for the next piece or call, so data may be cut anywhere.
        for (int r; fault_ == nullptr && (r = ogg_sync_pageout(&sync_, &page)) != 0;)
            if (r > 0) TakePage(&page);
    }
    return fault_ == nullptr;
}

// Follows each logical stream from its first page to its third packet, the setup header, then lets
// it go. Pages of a stream already let go find no entry and are ignored, so audio pages cost only
// the search.
void CHeaderWatch::TakePage(ogg_page* page) {
    const int serial = ogg_page_serialno(page);
    SStream* stream = nullptr;
    size_t index = 0;
    for (; index < streams_.size(); ++index)
        if (streams_[index]->serial == serial) break;
    if (ogg_page_bos(page) != 0) {
        if (index < streams_.size()) {  // the same serial begins again: a new link
            ogg_stream_clear(&streams_[index]->state);
            delete streams_[index];
            streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        // Streams whose headers never end (damage) are not followed for ever.
        if (streams_.size() >= 16) return;
        stream = new (std::nothrow) SStream();
        if (stream == nullptr) return;
        stream->serial = serial;
        if (ogg_stream_init(&stream->state, serial) != 0) {
            delete stream;
            return;
        }
        streams_.push_back(stream);
        index = streams_.size() - 1;
    } else if (index < streams_.size()) {
        stream = streams_[index];
    } else {
        return;  // not a stream whose start was seen
    }
    bool done = false;
    if (ogg_stream_pagein(&stream->state, page) != 0) return;
    ogg_packet packet;
    // A header may run over several pages. The loop then ends with no whole packet, and the stream
    // keeps its place and its packet count until its next page comes.
    while (!done && ogg_stream_packetout(&stream->state, &packet) == 1) {
        const auto* bytes = static_cast<const uint8_t*>(packet.packet);
        const size_t size = packet.bytes > 0 ? static_cast<size_t>(packet.bytes) : 0;
        ++stream->packets;
        if (stream->packets == 1) {
            // The identification header: channels after the version.
            if (!IsVorbisHeader(bytes, size, 1) || size < 12) {
                done = true;  // not Vorbis: libvorbis refuses it or it is another stream
                break;
            }
            // 7 bytes of type and name and 4 of version come first, so the channel count is byte
            // 11; hence the least size of 12.
            stream->channels = bytes[11];
        } else if (stream->packets == 3) {
            // The packet's bytes belong to the stream's state, which is cleared just below. The
            // fault can be kept because it is a string literal and not part of the packet.
            fault_ = SetupFault(bytes, size, stream->channels);
            done = true;
        }
    }
    if (done) {
        ogg_stream_clear(&stream->state);
        delete stream;
        // `index` is this stream's place in both cases, found by the search or set when it was
        // added, and nothing has changed the list since.
        streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

}  // namespace ovix::vorbis_check
