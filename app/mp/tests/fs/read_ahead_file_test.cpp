// The read-ahead network file: every read and seek answers as the file it
// holds would (the same operations on an unwrapped copy of the bytes are the
// reference), and reads inside the bytes held ahead never reach that file.
#include "fs/read_ahead_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "oxalib/memory_file.h"

namespace ovix::mp::fs {
namespace {

// A memory file that counts the reads that reach it.
class CCountingFile final : public CForwardingFile {
public:
    CCountingFile(const std::vector<uint8_t>& bytes, int* reads) : reads_(reads) {
        Hold(ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", true));
    }
    uint32_t Open(const void*, const char*, uint32_t) override { return 3; }
    uint32_t Read(void* buffer, uint32_t length) override {
        ++*reads_;
        return CForwardingFile::Read(buffer, length);
    }

private:
    int* reads_;
};

// A file that cannot tell its size (a server that sends none).
class CUnsizedFile final : public CForwardingFile {
public:
    explicit CUnsizedFile(ovix::IFile* file) { Hold(file); }
    uint32_t Open(const void*, const char*, uint32_t) override { return 3; }
    int64_t GetSize() override { return -1; }
};

std::vector<uint8_t> NoiseBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(static_cast<uint32_t>(size));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

struct SAheadCase {
    size_t size;
    SReadAheadLimits limits;
    const char* what;
};

// One step of a reader: a seek (origin, offset) or a read of a length.
struct SAheadStep {
    bool seek;
    int32_t origin;
    int64_t value;
};

// Reads and seeks the same steps on both files; every answer equal.
void ExpectSameAnswers(ovix::IFile& wrapped, ovix::IFile& plain,
                       const std::vector<SAheadStep>& steps, const char* what) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const SAheadStep& step = steps[i];
        if (step.seek) {
            ASSERT_EQ(wrapped.Seek(step.value, step.origin), plain.Seek(step.value, step.origin))
                << what << " step " << i;
        } else {
            std::vector<uint8_t> a(static_cast<size_t>(step.value)), b(a.size());
            const uint32_t gotA = wrapped.Read(a.data(), static_cast<uint32_t>(a.size()));
            const uint32_t gotB = plain.Read(b.data(), static_cast<uint32_t>(b.size()));
            ASSERT_EQ(gotA, gotB) << what << " step " << i;
            ASSERT_EQ(a, b) << what << " step " << i;
        }
        ASSERT_EQ(wrapped.Tell(), plain.Tell()) << what << " step " << i;
        ASSERT_EQ(wrapped.IsEof(), plain.IsEof()) << what << " step " << i;
    }
}

TEST(ReadAheadFile, AnswersAsTheFileItHoldsWhereverItsReaderGoes) {
    const SAheadCase cases[] = {
        {0, {}, "empty"},
        {1000, {}, "held whole"},
        {300000, {100000, 4096, 1024}, "first and last bytes held"},
        {300000, {100000, 4096, 400000}, "last part reaching into the first"},
        {5000, {100, 4096, 1024}, "first part the whole file"},
    };
    for (const SAheadCase& c : cases) {
        const std::vector<uint8_t> bytes = NoiseBytes(c.size);
        int reads = 0;
        ovix::IFile* wrapped =
            ReadAheadNetworkFile(new CCountingFile(bytes, &reads), c.limits, nullptr);
        ovix::IFile* plain = ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", false);
        ASSERT_NE(wrapped, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(wrapped->GetSize(), static_cast<int64_t>(c.size)) << c.what;
        const auto size = static_cast<int64_t>(c.size);
        std::vector<SAheadStep> steps = {
            {false, 0, 10},
            {false, 0, 5000},
            {true, ovix::kSeekEnd, -128},
            {false, 0, 200},
            {true, ovix::kSeekBegin, size / 2},
            {false, 0, 70000},
            {true, ovix::kSeekCurrent, -3000},
            {false, 0, 9000},
            {true, ovix::kSeekBegin, size},
            {false, 0, 16},
            {true, ovix::kSeekBegin, 0},
            {false, 0, static_cast<int64_t>(c.size) + 10},
        };
        std::mt19937 random(7);
        for (int i = 0; i < 40 && size > 0; ++i) {
            steps.push_back({true, ovix::kSeekBegin, static_cast<int64_t>(random() % c.size)});
            steps.push_back({false, 0, static_cast<int64_t>(random() % 20000)});
        }
        ExpectSameAnswers(*wrapped, *plain, steps, c.what);
        wrapped->Release();
        plain->Release();
    }
}

TEST(ReadAheadFile, ReadsInsideTheHeldBytesNeverReachTheFileItHolds) {
    const std::vector<uint8_t> bytes = NoiseBytes(300000);
    for (const bool whole : {true, false}) {
        SReadAheadLimits limits;
        limits.wholeBytes = whole ? 1 << 20 : 1000;
        limits.headBytes = 8192;
        limits.tailBytes = 4096;
        int reads = 0;
        ovix::IFile* file = ReadAheadNetworkFile(new CCountingFile(bytes, &reads), limits, nullptr);
        ASSERT_NE(file, nullptr);
        const int afterFill = reads;
        EXPECT_GT(afterFill, 0);
        std::vector<uint8_t> got(8192);
        // The headers at the start and the tags at the end.
        ASSERT_EQ(file->Read(got.data(), 8192), 8192u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
        ASSERT_TRUE(file->Seek(-4096, ovix::kSeekEnd));
        ASSERT_EQ(file->Read(got.data(), 4096), 4096u);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, bytes.end() - 4096));
        EXPECT_EQ(reads, afterFill) << (whole ? "whole" : "first and last");
        // A seek into the middle reaches nothing until the read there.
        ASSERT_TRUE(file->Seek(150000, ovix::kSeekBegin));
        EXPECT_EQ(reads, afterFill);
        ASSERT_EQ(file->Read(got.data(), 100), 100u);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, bytes.begin() + 150000));
        EXPECT_EQ(reads, whole ? afterFill : afterFill + 1);
        file->Release();
    }
}

TEST(ReadAheadFile, TheHeldBytesGoOnceTheFileWasReadFromItsStartToItsEnd) {
    const std::vector<uint8_t> bytes = NoiseBytes(300000);
    int reads = 0;
    auto* file = new CReadAheadFile(new CCountingFile(bytes, &reads));
    file->Fill(SReadAheadLimits{}, nullptr);
    EXPECT_EQ(file->HeldBytes(), 300000);
    std::vector<uint8_t> got(bytes.size());
    // The end first, as a look for tags does, then the start: still held.
    ASSERT_TRUE(file->Seek(-128, ovix::kSeekEnd));
    ASSERT_EQ(file->Read(got.data(), 128), 128u);
    ASSERT_TRUE(file->Seek(0, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(got.data(), 1000), 1000u);
    EXPECT_EQ(file->HeldBytes(), 300000);
    // On to the end: let go, and what is read again comes from the file.
    ASSERT_EQ(file->Read(got.data() + 1000, 299000), 299000u);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(file->HeldBytes(), 0);
    const int before = reads;
    ASSERT_TRUE(file->Seek(5, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(got.data(), 10), 10u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, bytes.begin() + 5));
    EXPECT_EQ(reads, before + 1);
    file->Release();
}

TEST(ReadAheadFile, AStoppedFillLeavesTheRestToTheFileItHolds) {
    const std::vector<uint8_t> bytes = NoiseBytes(2 << 20);
    int reads = 0;
    int asked = 0;
    // Stopped after the first chunk: what was not read ahead is still read.
    ovix::IFile* file = ReadAheadNetworkFile(new CCountingFile(bytes, &reads), SReadAheadLimits{},
                                             [&asked] { return ++asked > 1; });
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(reads, 1);
    std::vector<uint8_t> got(bytes.size());
    ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(got.size())), bytes.size());
    EXPECT_EQ(got, bytes);
    file->Release();
}

// A look into the file before its sound is made (a tag reader, which may
// close what it is given, as some engine formats do) takes nothing from its
// owner: the owner's file stays open and held, and reads it whole from its
// start without reaching the file it holds.
TEST(ReadAheadFile, ALooksCloseLeavesTheFileOpenAndHeldForItsOwner) {
    const std::vector<uint8_t> bytes = NoiseBytes(300000);
    int reads = 0;
    ovix::IFile* file =
        ReadAheadNetworkFile(new CCountingFile(bytes, &reads), SReadAheadLimits{}, nullptr);
    ASSERT_NE(file, nullptr);
    const int filled = reads;
    ovix::IFile* look = NewLookAt(file);
    ASSERT_NE(look, nullptr);
    std::vector<uint8_t> got(bytes.size());
    ASSERT_EQ(look->Read(got.data(), 4096), 4096u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4096, bytes.begin()));
    look->Close();
    look->Release();
    ASSERT_TRUE(file->IsOpen());
    ASSERT_TRUE(file->Seek(0, ovix::kSeekBegin));
    ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(got.size())), bytes.size());
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(reads, filled);
    file->Release();
}

// A station's first look at its format, on the thread that opened it,
// through a file that keeps what is read: the sound's own reader after it
// reads those bytes from memory (the file it holds is not read again) and
// goes on from the network file where the look stopped; past what is kept
// the held bytes go. Beyond the bound nothing more is kept, and a stop ends
// the look's reads of the network file.
TEST(ReadAheadFile, WhatAFirstLookReadsIsKeptForTheNextReader) {
    const std::vector<uint8_t> bytes = NoiseBytes(300000);
    struct SKeepCase {
        uint32_t limit;
        bool stopped;
        const char* what;
    };
    for (const SKeepCase& c :
         {SKeepCase{1 << 20, false, "within the bound"}, SKeepCase{30000, false, "past the bound"},
          SKeepCase{1 << 20, true, "stopped"}}) {
        SCOPED_TRACE(c.what);
        int reads = 0;
        bool stop = false;
        ovix::IFile* file = KeepFirstReads(new CUnsizedFile(new CCountingFile(bytes, &reads)),
                                           c.limit, [&stop] { return stop; });
        ASSERT_NE(file, nullptr);
        // The look reads in pieces and goes back to the start once, as a
        // format's probe does.
        ovix::IFile* look = NewLookAt(file);
        ASSERT_NE(look, nullptr);
        std::vector<uint8_t> got(bytes.size());
        ASSERT_EQ(look->Read(got.data(), 20000), 20000u);
        ASSERT_TRUE(look->Seek(0, ovix::kSeekBegin));
        ASSERT_EQ(look->Read(got.data(), 50000), 50000u);
        stop = c.stopped;
        EXPECT_EQ(look->Read(got.data() + 50000, 20000), c.stopped ? 0u : 20000u);
        stop = false;
        look->Close();
        look->Release();
        const uint32_t looked = c.stopped ? 50000 : 70000;
        const uint32_t kept = std::min(looked, c.limit);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + looked, bytes.begin()));
        EndKeepingFirstReads(file);
        const int afterLook = reads;
        // The sound's reader: the kept bytes from memory, from the start.
        ASSERT_EQ(file->Read(got.data(), kept), kept);
        EXPECT_EQ(reads, afterLook);
        ASSERT_EQ(file->Read(got.data() + kept, 300000 - kept), 300000 - kept);
        EXPECT_EQ(got, bytes);
        EXPECT_GT(reads, afterLook);
        EXPECT_EQ(static_cast<CReadAheadFile*>(file)->HeldBytes(), 0);
        file->Release();
    }
}

// Whether a file's sound must stream: exactly when its whole read (the
// engine's load of a short sound whole) would reach the file it holds. A
// file over the bound for holding it whole, one of unknown size or one whose
// fill was stopped is held in part, whatever the length of its audio.
TEST(ReadAheadFile, AFileIsHeldInPartExactlyWhenItsWholeReadReachesTheFileItHolds) {
    struct SPartCase {
        size_t size;
        int64_t wholeBytes;
        uint32_t headBytes, tailBytes;
        int stopAfter;  // stops asked before the fill stops, -1 never
        bool unknownSize;
        bool inPart;
        const char* what;
    };
    const SPartCase cases[] = {
        {300000, 300000, 4096, 1024, -1, false, false, "at the bound: whole"},
        {300001, 300000, 4096, 1024, -1, false, true, "a byte over the bound"},
        {0, 300000, 4096, 1024, -1, false, false, "empty"},
        {5000, 100, 4096, 1024, -1, false, false, "its first and last parts meet"},
        {6000, 100, 4096, 1024, -1, false, true, "a gap between its parts"},
        {2 << 20, 4 << 20, 4096, 1024, 1, false, true, "a whole fill stopped"},
        {300000, 1 << 20, 4096, 1024, -1, true, true, "of unknown size"},
    };
    for (const SPartCase& c : cases) {
        const std::vector<uint8_t> bytes = NoiseBytes(c.size);
        int reads = 0;
        ovix::IFile* inner = new CCountingFile(bytes, &reads);
        if (c.unknownSize) inner = new CUnsizedFile(inner);
        int asked = 0;
        std::function<bool()> stop;
        if (c.stopAfter >= 0) stop = [&asked, &c] { return asked++ >= c.stopAfter; };
        ovix::IFile* file =
            ReadAheadNetworkFile(inner, {c.wholeBytes, c.headBytes, c.tailBytes}, stop);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(HoldsOnlyPart(file), c.inPart) << c.what;
        const int filled = reads;
        std::vector<uint8_t> got(c.size + 1);
        ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(got.size())), c.size) << c.what;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin())) << c.what;
        // Past the end the held file asks its file (as a plain one would).
        if (c.inPart) {
            EXPECT_GT(reads, filled + 1) << c.what;
        } else {
            EXPECT_LE(reads, filled + 1) << c.what;
        }
        file->Release();
    }
    // A file of no read-ahead (a local one) keeps the engine's choice.
    const std::vector<uint8_t> bytes = NoiseBytes(100);
    ovix::IFile* plain = ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", false);
    EXPECT_FALSE(HoldsOnlyPart(plain));
    EXPECT_FALSE(HoldsOnlyPart(nullptr));
    plain->Release();
}

// A look bounded to the bytes its owner holds (a web file's read-ahead)
// never reads or seeks past them, so it never has the file fetch more: its
// reads end at the bound, a seek past it fails from every origin and leaves
// the position, and what it read is the file's own bytes. Without a bound
// it sees the whole file.
TEST(ReadAheadFile, ABoundedLookStaysInsideTheHeldBytes) {
    const std::vector<uint8_t> bytes = NoiseBytes(10000);
    constexpr int64_t kHeld = 4096;
    struct SLookCase {
        int64_t held;
        int32_t origin;
        int64_t offset;
        bool seeks;      // the seek is taken
        uint32_t reads;  // what a read of 8192 bytes from there gives
    };
    const int64_t size = static_cast<int64_t>(bytes.size());
    const std::vector<SLookCase> cases = {
        {kHeld, ovix::kSeekBegin, 0, true, kHeld},
        {kHeld, ovix::kSeekBegin, 1000, true, kHeld - 1000},
        {kHeld, ovix::kSeekBegin, kHeld, true, 0},
        {kHeld, ovix::kSeekBegin, kHeld + 1, false, kHeld},
        {kHeld, ovix::kSeekEnd, -128, false, kHeld},
        {kHeld, ovix::kSeekEnd, kHeld - size, true, 0},
        {kHeld, ovix::kSeekCurrent, 100, true, kHeld - 100},
        {kHeld, ovix::kSeekCurrent, kHeld + 100, false, kHeld},
        {kHeld, ovix::kSeekBegin, -1, false, kHeld},
        {0, ovix::kSeekBegin, 0, true, 0},
        {-1, ovix::kSeekEnd, -128, true, 128},
        {-1, ovix::kSeekBegin, 0, true, 8192},
    };
    for (const SLookCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " " + std::to_string(c.origin) + " " +
                     std::to_string(c.offset));
        int reads = 0;
        ovix::IFile* file = new CCountingFile(bytes, &reads);
        ovix::IFile* look = NewLookAt(file, c.held);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->Seek(c.offset, c.origin), c.seeks);
        const int64_t from = look->Tell();
        if (!c.seeks) {
            EXPECT_EQ(from, 0);
        }
        std::vector<uint8_t> got(8192);
        const uint32_t n = look->Read(got.data(), static_cast<uint32_t>(got.size()));
        EXPECT_EQ(n, c.reads);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, bytes.begin() + from));
        if (c.held >= 0) {
            EXPECT_LE(look->Tell(), c.held);
            EXPECT_TRUE(look->IsEof());
            EXPECT_EQ(look->Read(got.data(), 1), 0u);
        }
        look->Close();
        look->Release();
        EXPECT_TRUE(file->IsOpen());
        file->Release();
    }
}

// A FLAC (sox) with a 3,000,000-byte front cover (metaflac), and where its
// metadata ends as metaflac lists its blocks: "fLaC", then each block's
// 4-byte header and its length.
const char* const kBigPictureScript = R"(set -e
cd "$1"
sox -R -n -r 44100 -c 2 -b 16 long.flac synth 10 whitenoise gain -6
head -c 3000000 /dev/zero | tr '\0' '\7' > cover.bin
metaflac --import-picture-from="3|image/jpeg||1x1x24|cover.bin" long.flac
rm cover.bin
metaflac --list long.flac | awk '/^  length:/ { s += $2 + 4 } END { print s + 4 }' > long.meta
)";

// An ID3v2.4 tag of one APIC frame of `pictureBytes` bytes, with a footer
// when asked, as the ID3v2.4 structure document lays it out (sizes in four
// bytes of seven bits); `tagSize` given overrides the header's size.
std::vector<uint8_t> Id3v2Tag(size_t pictureBytes, bool footer, int64_t tagSize = -1) {
    auto syncsafe = [](uint32_t v) {
        return std::vector<uint8_t>{
            static_cast<uint8_t>((v >> 21) & 0x7F), static_cast<uint8_t>((v >> 14) & 0x7F),
            static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
    };
    const std::string head = std::string("\0image/jpeg\0", 12) + '\3' + '\0';
    const auto frameBytes = static_cast<uint32_t>(head.size() + pictureBytes);
    std::vector<uint8_t> frame = {'A', 'P', 'I', 'C'};
    for (uint8_t b : syncsafe(frameBytes)) frame.push_back(b);
    frame.insert(frame.end(), {0, 0});
    frame.insert(frame.end(), head.begin(), head.end());
    frame.resize(frame.size() + pictureBytes, 0x5A);
    const auto size =
        tagSize >= 0 ? static_cast<uint32_t>(tagSize) : static_cast<uint32_t>(frame.size());
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
    for (uint8_t b : syncsafe(size)) tag.push_back(b);
    tag.insert(tag.end(), frame.begin(), frame.end());
    if (footer) {
        tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10});
        for (uint8_t b : syncsafe(size)) tag.push_back(b);
    }
    return tag;
}

// A long file whose leading tags (FLAC metadata, an ID3v2 tag) run past the
// first part's usual length is held up to their end and what follows, as
// their headers say, so the engine's first look at them never waits for the
// server; a length past the bound (a damaged header) or a file of neither
// kind keeps the usual first part, and a stopped fill keeps what came. Every
// read still answers with the file's own bytes.
TEST(ReadAheadFile, AFirstPartTakesTheLeadingTagsTheirHeadersAskFor) {
    const std::string fixtures = kestrov::testing::SharedFixtures(
        "read-ahead-big-picture", kBigPictureScript, {}, [](const std::string& folder) {
            return kestrov::testing::Run({"/bin/bash", "-c", kBigPictureScript, "bash", folder});
        });
    ASSERT_FALSE(fixtures.empty());
    const std::vector<uint8_t> flac = kestrov::testing::ReadFile(fixtures + "/long.flac");
    const std::vector<uint8_t> listed = kestrov::testing::ReadFile(fixtures + "/long.meta");
    ASSERT_FALSE(listed.empty());
    const auto flacTags =
        static_cast<size_t>(std::stoull(std::string(listed.begin(), listed.end())));
    ASSERT_GT(flacTags, size_t{2} << 20);
    ASSERT_GT(flac.size(), flacTags + (512 << 10));

    constexpr size_t kUsual = 1 << 20;    // the usual first part
    constexpr size_t kAfter = 256 << 10;  // what it takes after the tags
    std::vector<uint8_t> id3 = Id3v2Tag(2 << 20, true);
    const size_t id3Tags = id3.size();
    const std::vector<uint8_t> audio = NoiseBytes(1 << 20);
    id3.insert(id3.end(), audio.begin(), audio.end());
    // A header saying 256 MiB of tag.
    std::vector<uint8_t> damaged = Id3v2Tag(16, false, 0x0FFFFFFF);
    const std::vector<uint8_t> noise = NoiseBytes(3 << 20);
    damaged.insert(damaged.end(), noise.begin(), noise.end());

    struct STagCase {
        const std::vector<uint8_t>* bytes;
        uint32_t leadingTagBytes;
        int stopAfter;  // stops asked before the fill stops, -1 never
        size_t head;    // the first part held
        bool tail;      // the last bytes held too
        const char* what;
    };
    const STagCase cases[] = {
        {&flac, 32 << 20, -1, flacTags + kAfter, true, "FLAC with a big picture"},
        {&id3, 32 << 20, -1, id3Tags + kAfter, true, "ID3v2.4 with a footer"},
        {&damaged, 32 << 20, -1, kUsual, true, "ID3v2 size past the bound"},
        {&flac, 2 << 20, -1, kUsual, true, "FLAC picture past the bound"},
        {&noise, 32 << 20, -1, kUsual, true, "neither kind"},
        {&flac, 32 << 20, 6, kUsual + 2 * kAfter, false, "stopped in the tags"},
    };
    for (const STagCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t>& bytes = *c.bytes;
        int reads = 0;
        int asked = 0;
        std::function<bool()> stop;
        if (c.stopAfter >= 0) stop = [&asked, &c] { return asked++ >= c.stopAfter; };
        SReadAheadLimits limits;
        limits.wholeBytes = 1000;
        limits.leadingTagBytes = c.leadingTagBytes;
        auto* file = new CReadAheadFile(new CCountingFile(bytes, &reads));
        file->Fill(limits, stop);
        const int64_t tail = c.tail ? limits.tailBytes : 0;
        EXPECT_EQ(file->HeldBytes(), static_cast<int64_t>(c.head) + tail);
        // The look at the tags, and on into the audio after them, stays in
        // memory.
        const int filled = reads;
        std::vector<uint8_t> got(bytes.size());
        ASSERT_EQ(file->Read(got.data(), static_cast<uint32_t>(c.head)), c.head);
        EXPECT_EQ(reads, filled);
        ASSERT_EQ(file->Read(got.data() + c.head, static_cast<uint32_t>(bytes.size() - c.head)),
                  bytes.size() - c.head);
        EXPECT_EQ(got, bytes);
        file->Release();
    }
}

}  // namespace
}  // namespace ovix::mp::fs
