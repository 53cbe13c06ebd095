// The stream TagLib edits through moves bytes exactly as TagLib's own file
// stream does (the reference: TagLib::FileStream on a copy of the same
// file), and it reports a short or failed write, seek or truncate.
#include "analysis/tags/taglib_file_stream.h"

#include <gtest/gtest.h>
#include <taglib/tfilestream.h>

#include <random>
#include <string>

#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "oxalib/memory.h"

namespace TagLib {
namespace {

namespace kt = kestrov::testing;
using ovix::auto_deref_ptr;

kt::Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    kt::Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

ByteVector Block(size_t size, uint32_t seed) {
    const kt::Bytes bytes = RandomBytes(size, seed);
    return ByteVector(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<unsigned int>(bytes.size()));
}

// A player file opened for rewriting in place, as the media-source layer
// opens a local track.
ovix::IFile* OpenForRewrite(const std::string& path) {
    auto_deref_ptr<ovix::IFile> file(new ovix::CFile());
    if (file->Open(path.c_str(), "rb+", ovix::kFileSeekable) != 0) return nullptr;
    return file.detach();
}

struct SMove {
    const char* what;
    bool insert;  // else removeBlock
    unsigned long start;
    unsigned long replace_or_length;
    size_t data_length;
};

// Both operations on a 5,000-byte file: in place, shrinking, growing by less
// than, exactly and more than a block, past the end, at the start.
constexpr SMove kMoves[] = {
    {"same length", true, 100, 20, 20},
    {"shrink", true, 100, 50, 10},
    {"shrink to nothing", true, 0, 3000, 0},
    {"grow by 10", true, 100, 0, 10},
    {"grow by a block", true, 100, 24, 1048},
    {"grow past a block", true, 10, 5, 1030},
    {"grow by 3000", true, 1000, 200, 3200},
    {"grow at the end", true, 5000, 0, 10},
    {"replace the tail", true, 4990, 10, 2500},
    {"remove inside", false, 1000, 1500, 0},
    {"remove a block", false, 0, 1024, 0},
    {"remove the tail", false, 4000, 1000, 0},
    {"remove past the end", false, 4500, 9000, 0},
};

TEST(TagLibIFileWrapper, MovesBytesAsTagLibsFileStream) {
    kt::TempDir dir("tagstream");
    const kt::Bytes original = RandomBytes(5000, 7);
    for (const SMove& move : kMoves) {
        SCOPED_TRACE(move.what);
        const std::string ours = dir.File("ours.bin"), theirs = dir.File("theirs.bin");
        ASSERT_TRUE(kt::WriteFile(ours, original));
        ASSERT_TRUE(kt::WriteFile(theirs, original));
        const ByteVector data = Block(move.data_length, 11);
        {
            auto_deref_ptr<ovix::IFile> file(OpenForRewrite(ours));
            ASSERT_TRUE(file);
            TagLibIFileWrapper stream(file.get());
            FileStream reference(theirs.c_str());
            ASSERT_FALSE(reference.readOnly());
            if (move.insert) {
                stream.insert(data, move.start, move.replace_or_length);
                reference.insert(data, move.start, move.replace_or_length);
            } else {
                stream.removeBlock(move.start, move.replace_or_length);
                reference.removeBlock(move.start, move.replace_or_length);
            }
            stream.Settle();
            EXPECT_FALSE(stream.HasFault());
            EXPECT_EQ(stream.length(), reference.length());
        }
        const kt::Bytes got = kt::ReadFile(ours), want = kt::ReadFile(theirs);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
}

TEST(TagLibIFileWrapper, ReadsAndSeeksAsTagLibsFileStream) {
    kt::TempDir dir("tagstream");
    const std::string path = dir.File("f.bin");
    ASSERT_TRUE(kt::WriteFile(path, RandomBytes(3000, 3)));
    auto_deref_ptr<ovix::IFile> file(OpenForRewrite(path));
    ASSERT_TRUE(file);
    TagLibIFileWrapper stream(file.get());
    FileStream reference(path.c_str(), true);
    EXPECT_STREQ(stream.name(), path.c_str());
    EXPECT_TRUE(stream.isOpen());
    EXPECT_FALSE(stream.readOnly());
    const struct {
        long offset;
        IOStream::Position from;
        unsigned long length;
    } reads[] = {
        {0, IOStream::Beginning, 0},    {10, IOStream::Beginning, 100},
        {50, IOStream::Current, 1024},  {-100, IOStream::End, 4096},
        {2990, IOStream::Beginning, 5}, {0, IOStream::Beginning, 1u << 20},
        {-5, IOStream::Current, 100},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(std::to_string(r.offset) + " " + std::to_string(r.length));
        stream.seek(r.offset, r.from);
        reference.seek(r.offset, r.from);
        EXPECT_EQ(stream.tell(), reference.tell());
        EXPECT_TRUE(stream.readBlock(r.length) == reference.readBlock(r.length));
        EXPECT_EQ(stream.tell(), reference.tell());
        // Reading past the end is how TagLib finds it: no fault.
        EXPECT_FALSE(stream.HasFault());
    }
    EXPECT_EQ(stream.length(), 3000);
}

// A memory file never grows: growing a tag in it writes short, and its
// truncate always fails. The flag stays set through clear() until reset.
// A fixed-size memory file stands for a full disk: a write that would
// lengthen it fails before a byte inside it changes.
TEST(TagLibIFileWrapper, ShortWritesAndFailedTruncatesStick) {
    const kt::Bytes original = RandomBytes(2000, 5);
    kt::Bytes bytes = original;
    // Not copied: the writes land in `bytes`.
    const ovix::SFileMemoryArgs args{48, 0, nullptr, 0, bytes.data(), bytes.size(), nullptr};
    const struct {
        const char* what;
        void (*act)(TagLibIFileWrapper&);
        bool fault;
    } cases[] = {
        {"read past the end",
         [](TagLibIFileWrapper& s) {
             s.seek(1990);
             s.readBlock(100);
         },
         false},
        {"write in place", [](TagLibIFileWrapper& s) { s.insert(Block(8, 1), 10, 8); }, false},
        {"write past the end",
         [](TagLibIFileWrapper& s) {
             s.seek(1995);
             s.writeBlock(Block(10, 1));
         },
         true},
        {"growing insert", [](TagLibIFileWrapper& s) { s.insert(Block(300, 1), 10, 0); }, true},
        {"writes after a failure",
         [](TagLibIFileWrapper& s) {
             s.insert(Block(300, 1), 10, 0);
             s.insert(Block(8, 2), 100, 8);
             s.seek(0);
             s.writeBlock(Block(8, 3));
             s.removeBlock(0, 10);
         },
         true},
        {"remove (truncate fails)", [](TagLibIFileWrapper& s) { s.removeBlock(0, 10); }, true},
        {"seek before the start", [](TagLibIFileWrapper& s) { s.seek(-10, IOStream::Beginning); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto_deref_ptr<ovix::IFile> file(new ovix::CFileMemoryStatic());
        ASSERT_EQ(file->Open(&args, "rb+", ovix::kFileSeekable), 0u);
        bytes = original;
        TagLibIFileWrapper stream(file.get());
        c.act(stream);
        stream.Settle();
        EXPECT_EQ(stream.HasFault(), c.fault);
        // Only the one write that fits changed anything; a removal moves
        // the bytes before its truncate fails.
        const std::string what = c.what;
        if (what != "write in place" && what != "remove (truncate fails)") {
            EXPECT_TRUE(bytes == original);
        }
        stream.clear();
        EXPECT_EQ(stream.HasFault(), c.fault);
        stream.ResetFault();
        EXPECT_FALSE(stream.HasFault());
    }
}

}  // namespace
}  // namespace TagLib
