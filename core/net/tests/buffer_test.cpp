// Byte buffer encodings, the packing format, and the two compressors (zlib checked against
// Python's zlib module, HuffVit against its published block examples).

#include <gtest/gtest.h>
#include <oxalib/compress.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ovixnet/byte_buffer.h"
#include "ovixnet/compress.h"
#include "ovixnet/module.h"

using namespace ovix::net;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies from the start of the buffer up to size(), whatever the read position, so a test may
// compare the whole content before or after reading.
Bytes Contents(const ByteBuffer& b) { return Bytes(b.data(), b.data() + b.size()); }

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Evaluates a Python expression over the input, which it sees as the bytes d, and returns the raw
// bytes of the result. The input travels through a temporary file. The expression is placed inside
// a double-quoted shell argument, so it must contain no double quotes, dollar signs or backticks.
// An empty string comes back if the file cannot be created.
std::string Python(const std::string& code, const Bytes& input) {
    // Must be a writable array: mkstemp replaces the X characters in place, and the resulting name
    // is used again for the command and for unlink.
    char path[] = "/tmp/ovixnet_py_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    FILE* f = ::fdopen(fd, "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    // Closing flushes the data and also closes fd, which fdopen took over. It has to happen before
    // the script starts, or Python could read a short file.
    std::fclose(f);
    const std::string cmd =
        "python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); "
        "sys.stdout.buffer.write(" +
        code + ")\" " + path;
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    ::unlink(path);
    return out;
}

// The raw output of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
// platform; a distribution object would not promise that. Values run from 0 to alphabet - 1, and a
// small alphabet makes the data compressible.
Bytes RandomBytes(size_t n, unsigned seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng() % static_cast<unsigned>(alphabet));
    return b;
}

// ----- typed values -----

TEST(NetByteBuffer, IntegersByFlags) {
    // In the variable-length form the first byte holds a continue bit (0x80), a sign bit (0x40)
    // and the low 6 bits; later bytes hold 7 bits each, low part first. Negative values store
    // their complement. So 300 gives 300 & 63 = 44, or 0xAC with the continue bit, then 300 >> 6 =
    // 4. And -65 becomes 64: 0xC0, then 0x01.
    struct Case {
        uint32_t flags;
        int width;
        uint64_t value;
        Bytes bytes;
    } cases[] = {
        {0x00, 32, 1, {0x01, 0, 0, 0}},
        {0x04, 32, 1, {0, 0, 0, 0x01}},
        {0x10, 32, 1, {0, 0, 0, 0x01}},
        {0x0C, 32, 1, {0x01, 0, 0, 0}},  // little-endian wins
        {0x68, 32, 1, {0x01}},
        {0x24, 16, 1, {0x80, 0x04}},  // the swapped value 256, variable-length
        {0x20, 32, 0, {0x00}},
        {0x20, 32, 0xFFFFFFFF, {0x40}},
        {0x20, 32, 63, {0x3F}},
        {0x20, 32, static_cast<uint32_t>(-64), {0x7F}},
        {0x20, 32, 64, {0x80, 0x01}},
        {0x20, 32, static_cast<uint32_t>(-65), {0xC0, 0x01}},
        {0x20, 32, 300, {0xAC, 0x04}},
        {0x20, 32, 1000000, {0x80, 0x89, 0x7A}},
        {0x20, 16, 0xFFFF, {0x40}},
        {0x20,
         64,
         0x7FFFFFFFFFFFFFFFull,
         {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {0x20,
         64,
         0x8000000000000000ull,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " value " << c.value);
        ByteBuffer b(0, c.flags);
        // The width picks the overload, and the sign is taken at that width: 0xFFFF as 16 bits is
        // -1 and encodes as 0x40.
        if (c.width == 16) b << static_cast<uint16_t>(c.value);
        if (c.width == 32) b << static_cast<uint32_t>(c.value);
        if (c.width == 64) b << c.value;
        EXPECT_EQ(Contents(b), c.bytes);
        uint64_t back = 0;
        if (c.width == 16) {
            // Reads back through a variable of the width that was written, since the type alone
            // decides how the bytes are decoded.
            uint16_t v = 0;
            b >> v;
            back = v;
        } else if (c.width == 32) {
            uint32_t v = 0;
            b >> v;
            back = v;
        } else {
            b >> back;
        }
        EXPECT_EQ(back, c.value);
        // At the end of the data only if the read consumed exactly the bytes that the write
        // produced.
        EXPECT_TRUE(b.eof());
    }
}

TEST(NetByteBuffer, RangeErrorsThrowUnlessTheBufferIsToldNotTo) {
    ByteBuffer b(16, 0);
    b.write("abcd", 4);
    // The write position may go as far as the capacity, not just the size; one past it is refused.
    EXPECT_EQ(b.set_wpos(b.capacity()), b.capacity());
    EXPECT_THROW(b.set_wpos(b.capacity() + 1), ByteBuffer::invalid_operation);
    b.set_wpos(4);
    // A read position equal to the size is legal and means that nothing is left.
    EXPECT_EQ(b.set_rpos(4), 4u);
    try {
        b.set_rpos(5);
        FAIL();
    } catch (const ByteBuffer::invalid_read& e) {
        // The move to 5 is reported as a read of 5 bytes from position 0, not as a step from the
        // current position 4.
        EXPECT_EQ(e.position, 0u);
        EXPECT_EQ(e.length, 5u);
        EXPECT_STREQ(e.what(), "ByteBuffer::set_rpos: pos[0] data size[5] overcame buffer size[4]");
    }
    // Back to 0, so that the step of -1 below would go in front of the data.
    b.set_rpos(0);
    char out[8];
    EXPECT_THROW(b.peek(2, out, 3), ByteBuffer::invalid_read);
    // put overwrites existing bytes and does not extend the buffer: 3 + 2 = 5 exceeds the size of
    // 4, just as 2 + 3 does for the peek above.
    EXPECT_THROW(b.put(3, "xy", 2), ByteBuffer::invalid_write);
    EXPECT_THROW(b.mod_rpos(-1), ByteBuffer::invalid_operation);
    EXPECT_THROW(b.data(b.capacity()), ByteBuffer::invalid_operation);
    EXPECT_THROW(b.write(b), ByteBuffer::invalid_operation);

    // With this flag a range error turns into a call without effect: the destination, the value
    // and the position stay as they were.
    ByteBuffer quiet(16, kBufferNoThrow);
    quiet.write("abcd", 4);
    // A known filler, so that a byte copied by the refused peek would show.
    std::memset(out, '#', sizeof out);
    quiet.peek(2, out, 3);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(quiet.mod_rpos(-1), -1);
    EXPECT_EQ(quiet.data(999), nullptr);
    uint32_t v = 7;
    // Two bytes are left but the integer needs four. The read must neither change v nor consume
    // the two bytes.
    quiet.set_rpos(2);
    quiet >> v;
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(quiet.rpos(), 2u);
    // Always thrown: a buffer given itself.
    EXPECT_THROW(quiet.read(quiet), ByteBuffer::invalid_operation);
}

TEST(NetByteBuffer, MaximumSizeIsEnforcedBeforeWriting) {
    ByteBuffer b(0, 0);
    // Leaves room for 10 more bytes. The 20-byte writes below count from this new end, and they
    // are refused whole: not even the 10 bytes that would fit are stored.
    b.resize(kBufferMaxSize - 10);
    const uint8_t chunk[20] = {};
    EXPECT_THROW(b.write(chunk, 20), ByteBuffer::invalid_write_max);
    EXPECT_EQ(b.size(), kBufferMaxSize - 10);
    b.set_flags(kBufferNoThrow);
    b.write(chunk, 20);
    EXPECT_EQ(b.size(), kBufferMaxSize - 10);
}

TEST(NetByteBuffer, RecycledRecordsStartEmpty) {
    ByteBuffer::ClearCache();
    {
        // The inner scope destroys this buffer before the next one is built, so its record can be
        // reused. Its 1 MiB capacity and its lowered size limit must not carry over.
        ByteBuffer big(0, 0);
        big.resize(1 << 20);
        big.set_max_size(5);
    }
    ByteBuffer again(0, 0);
    EXPECT_EQ(again.size(), 0u);
    EXPECT_LE(again.capacity(), 256u);
    EXPECT_EQ(again.max_size(), kBufferMaxSize);
}

// ----- strings -----

TEST(NetByteBuffer, PlainStrings) {
    ByteBuffer b(0, 0);
    b.write_string("abc", 3);
    EXPECT_EQ(Contents(b), (Bytes{0x61, 0x62, 0x63, 0x00}));

    // read_string returns false when the destination fills before the terminator is met. Here 4
    // characters fill it and "e" plus the zero remain. The second call returns true with a count
    // of 1, as the terminator is consumed but not counted.
    ByteBuffer r(0, 0);
    r.write("abcde\0", 6);
    char out[8];
    uint32_t n = 0;
    EXPECT_FALSE(r.read_string(out, 4, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(r.remaining(), 2u);
    EXPECT_TRUE(r.read_string(out, 4, &n));
    EXPECT_EQ(n, 1u);

    // Only the first zero belongs to the string: 2 characters and 1 terminator put the read
    // position at 3, with the other zeros still unread.
    ByteBuffer z(0, 0);
    z.write("ab\0\0\0", 5);
    EXPECT_TRUE(z.read_string(out, 4, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(z.rpos(), 3u);

    // A string cut off by the end of the data is a range error.
    ByteBuffer cut(0, 0);
    cut.write("ab", 2);
    EXPECT_THROW(cut.read_string(out, 8, &n), ByteBuffer::invalid_read);
}

TEST(NetByteBuffer, HuffmanStrings) {
    ByteBuffer b(0, 0x68);
    // The first id needs no escape and is written lowest bit first, so 97 becomes 0x86. The total
    // is 8 + (1 + 8) + (2 + 8) = 27 bits, padded with zeros to four bytes.
    b.write_string("abc", 3);
    // The count, then the adaptive code: three new values (8-bit ids 97, 97, 97 after the
    // escape paths 1 and 01).
    EXPECT_EQ(Contents(b), (Bytes{0x03, 0x86, 0xC3, 0x30, 0xC0}));
    char out[8] = {};
    uint32_t n = 0;
    EXPECT_TRUE(b.read_string(out, 8, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(out, 3), "abc");

    // Random texts round-trip, read in pieces.
    for (unsigned seed = 0; seed < 20; ++seed) {
        // Odd seeds use all byte values, zeros included, which works because the length is stored
        // ahead of the code. Even seeds use 8 values, so symbols repeat often. Lengths run from 1
        // to 704.
        const Bytes text = RandomBytes(1 + seed * 37, seed, seed % 2 ? 256 : 8);
        ByteBuffer h(0, 0x68);
        h.write_string(reinterpret_cast<const char*>(text.data()),
                       static_cast<uint32_t>(text.size()));
        // An integer right after the string shows that decoding stops at the exact byte where the
        // string ends.
        h << static_cast<uint32_t>(0xABCDEF);
        std::string got;
        char piece[16];
        for (;;) {
            // Lengths of 112 and 704 are multiples of the 16-byte piece. The loop appends before
            // testing done, so it copes with the end being reported either with the last full
            // piece or with an empty one.
            const bool done = h.read_string(piece, sizeof piece, &n);
            got.append(piece, n);
            if (done) break;
        }
        EXPECT_EQ(FromString(got), text);
        uint32_t tail = 0;
        h >> tail;
        EXPECT_EQ(tail, 0xABCDEFu);
    }
}

TEST(NetByteBuffer, PendingHuffmanStringContinuesOnlyOnItsOwnBuffer) {
    ByteBuffer one(0, 0x68), two(0, 0x68);
    one.write_string("hello world", 11);
    two.write_string("second", 6);
    char out[16];
    uint32_t n = 0;
    // Leaves 7 characters of this string pending while another buffer is read next.
    EXPECT_FALSE(one.read_string(out, 4, &n));
    EXPECT_EQ(std::string(out, n), "hell");
    // Another buffer starts its own string.
    EXPECT_TRUE(two.read_string(out, 16, &n));
    EXPECT_EQ(std::string(out, n), "second");
    // A string read in pieces on one buffer continues where its last piece ended.
    ByteBuffer three(0, 0x68);
    three.write_string("interleave", 10);
    EXPECT_FALSE(three.read_string(out, 5, &n));
    EXPECT_EQ(std::string(out, n), "inter");
    EXPECT_TRUE(three.read_string(out, 16, &n));
    EXPECT_EQ(std::string(out, n), "leave");
    // A read at another position starts a new string.
    ByteBuffer four(0, 0x68);
    four.write_string("abcdef", 6);
    four.write_string("xy", 2);
    EXPECT_FALSE(four.read_string(out, 2, &n));
    // Moving the read position drops the pending rest, "cdef", so the next call decodes from the
    // first character again.
    four.set_rpos(0);
    EXPECT_TRUE(four.read_string(out, 16, &n));
    EXPECT_EQ(std::string(out, n), "abcdef");
    EXPECT_TRUE(four.read_string(out, 16, &n));
    EXPECT_EQ(std::string(out, n), "xy");
}

// ----- packing -----

TEST(NetPacking, GoldenEncodings) {
    // For p, a mask byte comes first with one bit for each non-zero byte, lowest byte at bit 0,
    // followed by just those bytes. EF CD AB in the low three places gives mask 0x07. Under flag
    // 0x04 the value is swapped first, so the same bytes sit in the top three places: mask 0xE0,
    // then AB CD EF. A text array is written whole with an extra zero behind it.
    struct Case {
        const char* format;
        Bytes record;
        uint32_t flags;
        Bytes expected;
    } cases[] = {
        {"sb", {0x34, 0x12, 0x07}, 0, {0x34, 0x12, 0x07}},
        {"sb", {0x34, 0x12, 0x07}, 0x68, {0xB4, 0x48, 0x07}},
        {"i[4c]", {1, 0, 0, 0, 0x61, 0x62, 0, 0}, 0, {1, 0, 0, 0, 0x61, 0x62, 0, 0, 0}},
        {"p", {0xEF, 0xCD, 0xAB, 0, 0, 0, 0, 0}, 0, {0x07, 0xEF, 0xCD, 0xAB}},
        {"p", {0, 0, 0, 0, 0, 0, 0, 0x01}, 0, {0x80, 0x01}},
        {"p", {0, 0, 0, 0, 0, 0, 0, 0}, 0, {0x00}},
        {"p", {8, 7, 6, 5, 4, 3, 2, 1}, 0, {0xFF, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"p", {0xEF, 0xCD, 0xAB, 0, 0, 0, 0, 0}, 0x04, {0xE0, 0xAB, 0xCD, 0xEF}},
        {"[c][0c]b", {9}, 0, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ByteBuffer b(0, c.flags);
        ASSERT_EQ(b.pack(c.record.data(), static_cast<uint32_t>(c.record.size()), c.format), 0u);
        EXPECT_EQ(Contents(b), c.expected);
        // Filled with a non-zero value so that unpack has to write each byte of the record,
        // including the zeros after a short text.
        Bytes back(c.record.size(), 0xEE);
        ASSERT_EQ(b.unpack(back.data(), static_cast<uint32_t>(back.size()), c.format), 0u);
        EXPECT_EQ(back, c.record);
        EXPECT_TRUE(b.eof());
    }
}

TEST(NetPacking, FailuresAndRangeErrors) {
    uint8_t rec[16] = {};
    ByteBuffer b(0, 0);
    // pack answers 3 for a count in front of a letter, for an unknown letter and for a null
    // record. unpack answers 17 for an unknown letter, but 3 when the record is too small for the
    // next field.
    EXPECT_EQ(b.pack(rec, sizeof rec, "2i"), 3u);
    EXPECT_EQ(b.pack(rec, sizeof rec, "w"), 3u);
    EXPECT_EQ(b.pack(nullptr, 4, "i"), 3u);
    EXPECT_EQ(b.unpack(rec, sizeof rec, "w"), 17u);
    EXPECT_EQ(b.unpack(rec, 2, "i"), 3u);

    ByteBuffer two(0, 0);
    two.write("\x05\x01\x02\x03\x04", 5);
    // The format needs 1 + 4 bytes and the record has 4. Fields are handled one by one, so the
    // first is already stored when the second fails.
    EXPECT_EQ(two.unpack(rec, 4, "bi"), 3u);
    EXPECT_EQ(rec[0], 5);  // the byte before the failure was read

    ByteBuffer longer(0, 0);
    longer.write("abcde\0", 6);
    char arr[4];
    // The five characters and their terminator do not fit in four bytes, and unpack reports this
    // through its result.
    EXPECT_EQ(longer.unpack(arr, 4, "[4c]"), 17u);

    ByteBuffer one(0, 0);
    one.write("\x01", 1);
    // Data that runs out is a range error of the buffer, so it throws instead of returning a code:
    // s needs two bytes and one is there.
    EXPECT_THROW(one.unpack(rec, 3, "sb"), ByteBuffer::invalid_read);

    // Pointer strings: (Nc) reads into the caller's buffer; c packs a text pointer.
    ByteBuffer text(0, 0);
    const char* hello = "hello";
    // The record holds a pointer to the text, not the text itself, hence the address of the
    // pointer and its size.
    ASSERT_EQ(text.pack(&hello, sizeof hello, "c"), 0u);
    char dest[8] = {};
    char* ptr = dest;
    ASSERT_EQ(text.unpack(&ptr, sizeof ptr, "(8c)"), 0u);
    EXPECT_STREQ(dest, "hello");
    text.set_rpos(0);
    char small[4];
    ptr = small;
    EXPECT_EQ(text.unpack(&ptr, sizeof ptr, "(4c)"), 17u);
}

#pragma pack(push, 1)
// Packed to 47 bytes without padding, because the format string walks the record field by field
// with no gaps. The field order must match "bsilfdp[12c]".
struct Record {
    uint8_t b;
    uint16_t s;
    uint32_t i;
    uint64_t l;
    float f;
    double d;
    uint64_t p;
    char text[12];
    // Comparing raw memory is valid only because the layout has no padding, and it demands that
    // float and double come back bit for bit.
    bool operator==(const Record& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
#pragma pack(pop)

TEST(NetPacking, RandomRecordsRoundTripUnderEveryCoding) {
    std::mt19937_64 rng(3);
    for (uint32_t flags : {0x00u, 0x04u, 0x08u, 0x20u, 0x24u, 0x68u, 0x6Cu}) {
        for (int k = 0; k < 200; ++k) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " case " << k);
            Record r{};
            r.b = static_cast<uint8_t>(rng());
            r.s = static_cast<uint16_t>(rng() >> (rng() % 16));
            r.i = static_cast<uint32_t>(rng() >> (rng() % 32));
            // The random shift spreads the magnitudes, so the variable-length coding meets both
            // short and long values.
            r.l = rng() >> (rng() % 64);
            r.f = static_cast<float>(static_cast<int64_t>(rng() % 100000) - 50000) / 7.0f;
            r.d = static_cast<double>(static_cast<int64_t>(rng())) / 3.0;
            // Keeps bytes 0, 2, 5 and 7 and clears the others, so the mask written for p has gaps
            // in it.
            r.p = rng() & 0xFF00FF0000FF00FFull;
            // Plain mode packs the whole array and needs its terminator; Huffman mode codes
            // every byte.
            const size_t len = rng() % sizeof r.text;
            // len is at most 11, so the last of the 12 characters is always zero. Zeroing the
            // whole rest matters too, since the comparison covers every byte of the array.
            for (size_t c = 0; c < sizeof r.text; ++c)
                r.text[c] = c < len ? static_cast<char>('a' + rng() % 26) : 0;
            ByteBuffer b(0, flags);
            ASSERT_EQ(b.pack(&r, sizeof r, "bsilfdp[12c]"), 0u);
            Record back{};
            // A filler other than zero exposes fields or text padding that unpack fails to write.
            std::memset(&back, 0x5A, sizeof back);
            ASSERT_EQ(b.unpack(&back, sizeof back, "bsilfdp[12c]"), 0u);
            EXPECT_TRUE(back == r);
            EXPECT_TRUE(b.eof());
        }
    }
}

TEST(NetPacket, ClearResetsOpcodeAndFlags) {
    Packet p(64, 0x68);
    p.opcode = 9;
    p.receive_flags = 3;
    p << static_cast<uint32_t>(5);
    // Taken before clear, which must drop the content but keep the storage and the coding flags.
    const uint32_t cap = p.capacity();
    p.clear();
    EXPECT_EQ(p.opcode, 0);
    EXPECT_EQ(p.receive_flags, 0);
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.flags(), 0x68u);
    EXPECT_EQ(p.capacity(), cap);
}

// ----- compressors -----

ICompress* MakeCompressor(uint32_t cls, int32_t level = 1, bool per_thread = false) {
    ovix::SIdRecord id{cls, 1, kModuleId};
    void* out = nullptr;
    if (CreateInstance(&id, &out) != 0) return nullptr;
    auto* c = static_cast<ICompress*>(out);
    c->Init(level, per_thread);
    return c;
}

// Asks for the pending size with a null destination, then copies the output out, which also
// empties the compressor for the next step.
Bytes Take(ICompress* c) {
    Bytes out(c->PeekOutput(nullptr, 0));
    c->TakeOutput(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

TEST(NetCompressors, ZlibAgreesWithPythonBothWays) {
    ICompress* z = MakeCompressor(kClassCompressZlib, 6);
    for (unsigned seed : {1u, 2u, 3u}) {
        // Sixteen values fill only half of each byte, so there is something to compress, and the
        // size grows to 150000 bytes with the seed.
        const Bytes data = RandomBytes(50000 * seed, seed, 16);
        ASSERT_GT(z->Compress(data.data(), static_cast<uint32_t>(data.size())), 0u);
        const Bytes packed = Take(z);
        EXPECT_EQ(FromString(Python("zlib.decompress(d)", packed)), data);
        // Packed at another level than the compressor under test uses, as decompression must not
        // depend on the level.
        const std::string theirs = Python("zlib.compress(d, 9)", data);
        ASSERT_EQ(z->Decompress(theirs.data(), static_cast<uint32_t>(theirs.size())), data.size());
        EXPECT_EQ(Take(z), data);
        EXPECT_EQ(z->TakeOutput(nullptr, 0), 0u);
    }
    z->Release();

    // Pairs of requested and stored level: -1 and 9 are kept, while 12 and -2 fall back to 1.
    for (auto [level, stored] : {std::pair{12, 1}, {-2, 1}, {9, 9}, {-1, -1}}) {
        auto* c = static_cast<CCompressZlib*>(MakeCompressor(kClassCompressZlib, level));
        EXPECT_EQ(c->level(), stored);
        c->Release();
    }
    // Two per-thread compressors created on the same thread must share one zlib state.
    auto* a = static_cast<CCompressZlib*>(MakeCompressor(kClassCompressZlib, 1, true));
    auto* b = static_cast<CCompressZlib*>(MakeCompressor(kClassCompressZlib, 1, true));
    EXPECT_EQ(a->state(), b->state());
    a->Release();
    b->Release();
}

TEST(NetCompressors, HuffVitBlocks) {
    ICompress* h = MakeCompressor(kClassCompressHuffVit);
    const uint8_t one[] = {0x41}, two[] = {0x41, 0x41};
    EXPECT_EQ(h->Compress(one, 1), 5u);
    // A block is a 4-byte little-endian count and then the code. The first value is stored
    // plainly, lowest bit first: 0x41 becomes 0x82. Its repetition costs a single 0 bit, which
    // opens one more byte in the next case.
    EXPECT_EQ(Take(h), (Bytes{0x01, 0, 0, 0, 0x82}));
    EXPECT_EQ(h->Compress(two, 2), 6u);
    EXPECT_EQ(h->TakeOutput(nullptr, 0), 6u);  // a null destination keeps the output
    EXPECT_EQ(Take(h), (Bytes{0x02, 0, 0, 0, 0x82, 0x00}));
    EXPECT_EQ(h->TakeOutput(nullptr, 0), 0u);

    // Output not taken yet adds up.
    h->Compress(one, 1);
    // The result is the total waiting, 5 + 6 = 11, not the size of the new block. Decompress then
    // works through both blocks and yields 1 + 2 = 3 bytes.
    EXPECT_EQ(h->Compress(two, 2), 11u);
    const Bytes both = Take(h);
    EXPECT_EQ(h->Decompress(both.data(), static_cast<uint32_t>(both.size())), 3u);
    EXPECT_EQ(Take(h), (Bytes{0x41, 0x41, 0x41}));

    // Every byte value once, in ascending order.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_GT(h->Compress(all.data(), 256), 0u);
    Bytes coded = Take(h);
    ASSERT_EQ(h->Decompress(coded.data(), static_cast<uint32_t>(coded.size())), 256u);
    EXPECT_EQ(Take(h), all);

    // A block cut short still yields N bytes, the missing ones as 0; a stub yields nothing.
    const Bytes text = RandomBytes(400, 9, 20);
    h->Compress(text.data(), static_cast<uint32_t>(text.size()));
    coded = Take(h);
    // The count at the front survives the cut and still says 400, which is why the decoder knows
    // how much to fill up with zeros.
    coded.resize(coded.size() / 2);
    ASSERT_EQ(h->Decompress(coded.data(), static_cast<uint32_t>(coded.size())), 400u);
    const Bytes partial = Take(h);
    EXPECT_EQ(partial.size(), 400u);
    EXPECT_EQ(partial.back(), 0);
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 100, text.begin()));
    // Shorter than the 4-byte count, so there is no block to decode.
    const uint8_t stub[] = {1, 0, 0};
    EXPECT_EQ(h->Decompress(stub, 3), 0u);

    // Random data of several alphabets round-trips.
    for (unsigned seed = 0; seed < 30; ++seed) {
        // Lengths go from 1 to 9020 and alphabets from 2 to 254 values.
        const Bytes data = RandomBytes(1 + seed * 311, seed, 2 + static_cast<int>(seed * 9 % 255));
        ASSERT_GT(h->Compress(data.data(), static_cast<uint32_t>(data.size())), 0u);
        coded = Take(h);
        ASSERT_EQ(h->Decompress(coded.data(), static_cast<uint32_t>(coded.size())), data.size());
        EXPECT_EQ(Take(h), data);
    }
    h->Release();
}

TEST(NetByteBuffer, DeflateAndInflateARangeInPlace) {
    for (uint32_t cls : {kClassCompressZlib, kClassCompressHuffVit}) {
        SCOPED_TRACE(cls);
        const ovix::SIdRecord id{cls, 1, kModuleId};
        ByteBuffer b(0, 0);
        b.write("head", 4);
        const Bytes body = RandomBytes(5000, 4, 4);
        b.write(body.data(), static_cast<uint32_t>(body.size()));
        b.write("tail", 4);
        const Bytes before = Contents(b);
        // Replaces the 5000 bytes at offset 4 by a 4-byte length and c compressed bytes, and moves
        // the tail up behind them. That gives the expected size: head 4, length 4, c, tail 4.
        const uint32_t c = b.deflate(nullptr, 4, 5000, &id);
        ASSERT_GT(c, 0u);
        EXPECT_EQ(b.size(), 4 + 4 + c + 4);
        EXPECT_EQ(b.wpos(), b.size());
        EXPECT_EQ(b.inflate(nullptr, 4, &id), 5000u);
        EXPECT_EQ(Contents(b), before);
        EXPECT_EQ(b.wpos(), b.size());
        // Incompressible data stays as it was.
        ByteBuffer noise(0, 0);
        // Bytes drawn from all 256 values leave nothing to gain, and a result of 0 tells the
        // caller that the range was not replaced.
        const Bytes random = RandomBytes(100, 5);
        noise.write(random.data(), 100);
        EXPECT_EQ(noise.deflate(nullptr, 0, 100, &id), 0u);
        EXPECT_EQ(Contents(noise), random);
    }
    ByteBuffer b(0, 0);
    b.write("abcdefgh", 8);
    const ovix::SIdRecord other{0x1234, 1, kModuleId};
    // A class that cannot be created also gives 0, but a bad range throws: 4 + 8 goes past the 8
    // bytes held.
    EXPECT_EQ(b.deflate(nullptr, 0, 8, &other), 0u);
    EXPECT_THROW(b.deflate(nullptr, 4, 8, &other), ByteBuffer::invalid_write);
    // A stored length that claims more than follows is refused without change.
    ByteBuffer lying(0, 0);
    // The length field reads 255 while only two bytes follow it.
    lying.write("\xff\x00\x00\x00xx", 6);
    const ovix::SIdRecord z{kClassCompressZlib, 1, kModuleId};
    EXPECT_EQ(lying.inflate(nullptr, 0, &z), 0u);
    EXPECT_EQ(lying.size(), 6u);
}

TEST(NetByteBuffer, ThreadsKeepTheirOwnCoders) {
    std::vector<std::thread> threads;
    // Plain ints rather than vector<bool>, whose packed bits would make writes from different
    // threads a data race. Each thread writes only its own element.
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &ok] {
            bool good = true;
            for (int k = 0; k < 200; ++k) {
                // Seeds differ for each thread and round, so coder state shared between threads
                // would mix different texts and break the comparison.
                const Bytes text = RandomBytes(50 + static_cast<size_t>(k),
                                               static_cast<unsigned>(t * 1000 + k), 30);
                ByteBuffer b(0, 0x68);
                b.write_string(reinterpret_cast<const char*>(text.data()),
                               static_cast<uint32_t>(text.size()));
                // Exactly as long as the text, so read_string must report the end even though the
                // destination is completely full.
                std::string got(text.size(), '\0');
                uint32_t n = 0;
                good = good && b.read_string(got.data(), static_cast<uint32_t>(got.size()), &n) &&
                       FromString(got) == text;
            }
            // Called on the worker itself after its last buffer is gone, since the coders belong
            // to the thread that used them.
            OnThreadExit();
            ok[static_cast<size_t>(t)] = good;
        });
    }
    // All threads must be finished before ok is read.
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok, (std::vector<int>{1, 1, 1, 1}));
}

}  // namespace
