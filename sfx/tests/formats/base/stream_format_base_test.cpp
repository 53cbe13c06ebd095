// The audio-format record, the stream-format base with its companion
// operations and pending-seek protocol, and plug-in registration.
#include "formats/base/stream_format_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format_test_support.h"
#include "formats/base/format_plugin.h"
#include "sfx/audio_format.h"
#include "sfx/stream_format.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_Base;

// ---- audio-format record ---------------------------------------------------------------------

struct NormalizeCase {
    // The first four fields go in and the last three are expected back. A row such as {6, 24, 0,
    // 0x3F, 0x3F, 0, 18} reads: six channels of 24 bits, mask given and kept, block of 18 bytes.
    uint32_t channels;
    uint16_t bits;
    uint16_t validBits;
    uint32_t mask;
    uint32_t wantMask;
    uint16_t wantValidBits;
    uint32_t wantBlockAlign;
};

// Runs each row through both call forms, first from one record to another and then in place, and
// expects the same bytes from the two.
TEST(AudioFormat, NormalizationFixesMaskValidBitsAndBlockAlign) {
    const NormalizeCase cases[] = {
        {2, 16, 0, 0, 0x3, 0, 4},         // no mask: the default
        {6, 16, 0, 0x3, 0x60F, 0, 12},    // mask of the wrong width: the default
        {6, 16, 0, 0x60F, 0x60F, 0, 12},  // the default stays
        {6, 24, 0, 0x3F, 0x3F, 0, 18},    // another mask of the right width stays
        {11, 16, 0, 0, 0, 0, 22},         // no default beyond 10 channels
        {1, 8, 0, 0x4, 0x4, 0, 1},        // one speaker, not front left: stays
        {1, 8, 0, 0, 0x1, 0, 1},         {3, 24, 24, 0, 0xB, 0, 9},  // valid bits equal to bits: 0
        {2, 32, 24, 0x3, 0x3, 24, 8},                                // 24 bits in 32: kept
        {10, 16, 0, 0, 0x563F, 0, 20},   {0, 16, 0, 0x3, 0, 0, 0},
    };
    for (const NormalizeCase& c : cases) {
        SAudioFormat f = kUnsetAudioFormat;
        f.channels = c.channels;
        f.bitsPerSample = c.bits;
        f.validBits = c.validBits;
        f.channelMask = c.mask;
        // A stale value that matches no row, so the block size has to be computed from channels
        // and bits: 6 channels of 24 bits give 6 * 3 = 18, and 0 channels give 0.
        f.blockAlign = 12345;
        // Stands for the fields normalization has no business with; it must come through as 77.
        f.totalFrames = 77;
        SAudioFormat out = {};
        EXPECT_EQ(NormalizeAudioFormat(&out, &f), &out);
        EXPECT_EQ(out.channelMask, c.wantMask) << c.channels << " channels, mask " << c.mask;
        EXPECT_EQ(out.validBits, c.wantValidBits);
        EXPECT_EQ(out.blockAlign, c.wantBlockAlign);
        EXPECT_EQ(out.totalFrames, 77);
        // In place gives the same.
        EXPECT_EQ(NormalizeAudioFormat(&f, nullptr), &f);
        // Compares the whole record, not just the three derived fields, so a change to any other
        // field in only one of the two forms fails here too.
        EXPECT_EQ(std::memcmp(&f, &out, sizeof(f)), 0);
    }
    // With no record at all the answer is null; in the calls above it is the address of the record
    // that was filled.
    EXPECT_EQ(NormalizeAudioFormat(nullptr, nullptr), nullptr);
}

// The sample kind follows from the bit width alone: 8, 16, 24 and 32 have one, and other widths
// give -1 while the remaining fields are still filled in.
TEST(AudioFormat, MakeAudioFormatChoosesKindFromBits) {
    const struct {
        uint32_t bits;
        int32_t kind;
    } cases[] = {{8, 1}, {16, 0}, {24, 0}, {32, 2}, {20, -1}, {64, -1}, {1, -1}};
    for (const auto& c : cases) {
        SAudioFormat f;
        // The fill makes a field that MakeAudioFormat forgets to write show up as 0x5A5A...
        // instead of passing as a zero.
        std::memset(&f, 0x5A, sizeof(f));
        MakeAudioFormat(&f, 6, c.bits, 48000);
        EXPECT_EQ(f.sampleKind, c.kind) << c.bits;
        EXPECT_EQ(f.channels, 6u);
        EXPECT_EQ(f.bitsPerSample, c.bits);
        EXPECT_EQ(f.sampleRate, 48000u);
        EXPECT_EQ(f.channelMask, 0x60Fu);
        EXPECT_EQ(f.validBits, 0);
        // The block size is left at 0 here although 6 channels at a known width would allow it;
        // NormalizeAudioFormat is the step that computes it.
        EXPECT_EQ(f.blockAlign, 0u);
        EXPECT_EQ(f.totalFrames, 0);
    }
}

// ---- a format over the base ------------------------------------------------------------------

class TestFormat final : public CStreamFormat_Base {
public:
    // The parameter goes only to the base, which looks up the tags with it. It hides the member of
    // the same name, which stays null, so a test that opens by path has to set f->registry itself
    // before Open or Create.
    TestFormat(IFactory* registry, std::atomic<int>* destroyed = nullptr)
        : CStreamFormat_Base("FMT<test>", registry), destroyed_(destroyed) {}
    // Counting in the destructor lets a test see exactly which Release destroyed the object.
    ~TestFormat() override {
        if (destroyed_ != nullptr) ++*destroyed_;
    }

    IFactory* registry = nullptr;
    // Makes Seek answer 0 after it has recorded the call, so failed attempts are counted in seeks
    // as well.
    bool seekFails = false;
    int64_t seekReports = -2;  // the frame Seek reports (-2: the target)
    // Not guarded by a lock: Seek runs on the thread that reads, so other threads may look at this
    // only after that thread has been joined.
    std::vector<int64_t> seeks;
    std::atomic<int> seekCount{0};

    // The order matters. The request is checked before any file is taken, MakeAudioFormat comes
    // before SetTotalFrames because it sets totalFrames to 0, and ResetStatus comes last because
    // it copies the total into the status.
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override {
        uint32_t answer = plugin::CheckRequest(this, request, size);
        if (answer != 0) return answer;
        answer = plugin::OpenSource(this, registry, request->source, request->fileOrPath);
        if (answer != 0) return answer;
        MakeAudioFormat(&info_.decoded, 2, 16, 44100);
        plugin::SetTotalFrames(this, 1000);
        plugin::ResetStatus(this, 0);
        return 0;
    }
    // Unlike Open, this sets neither a format nor a status, so the position is still -1 when the
    // first Write arrives.
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override {
        uint32_t answer = plugin::CheckRequest(this, request, size);
        if (answer != 0) return answer;
        return plugin::CreateTarget(this, registry, request->source, request->fileOrPath);
    }
    uint32_t Finalize() override { return 0; }
    uint32_t Read(SStreamReadRequest* request) override {
        // Only 0 means that a seek failed. With no target waiting the answer is 2, and the read
        // goes on as it does after a good seek.
        if (plugin::ApplyPendingSeek(this) == 0) return 0;
        // A frame is 4 bytes, two channels of 16 bits, so a capacity of 40 advances by 10. The
        // first flag adds to the position instead of replacing it, and the second stops it at a
        // known total.
        plugin::AdvancePosition(this, request->capacity / 4, true, true);
        return 1;
    }
    uint32_t Write(const void*, uint32_t bytes) override {
        // No limit at the total here, since writing is what makes the stream longer. Nothing is
        // stored in the file; only the position moves.
        plugin::AdvancePosition(this, bytes / 4, true, false);
        return bytes;
    }
    uint32_t Seek(int64_t frame, int64_t* reached) override {
        seeks.push_back(frame);
        ++seekCount;
        // The base passes the target in through reached, so a format that lands exactly on it need
        // not write anything back.
        EXPECT_EQ(*reached, frame);
        if (seekFails) return 0;
        // Plays a format that can only land near the target; the base must then carry on from the
        // frame reported here.
        if (seekReports != -2) *reached = seekReports;
        return 1;
    }
    uint32_t Flags() const { return openFlags_; }
    SStreamFormatInfo& Info() { return info_; }

private:
    std::atomic<int>* destroyed_;
};

// Builds a request whose flags are easy to recognize: 0x1002 turning up in Flags() shows that
// CheckRequest accepted the request and stored them.
SStreamFormatRequest FileRequest(const char* key, const void* file) {
    SStreamFormatRequest r = {};
    r.source = key;
    r.fileOrPath = file;
    r.flags = 0x1002;
    return r;
}

TEST(StreamFormatBase, StartsUnsetAndReleasesItsObjects) {
    FakeRegistry registry;
    std::atomic<int> destroyed{0};
    // Created with new because the last Release destroys the object; deleting it or putting it on
    // the stack would clash with the reference count.
    auto* format = new TestFormat(&registry, &destroyed);
    EXPECT_STREQ(format->GetName(), "FMT<test>");
    ASSERT_NE(format->GetTags(), nullptr);  // asked of the registry at construction
    SStreamFormatInfo info;
    // Filled with a pattern first, so the unset values checked below must have been written by
    // GetFormat.
    std::memset(&info, 0x33, sizeof(info));
    format->GetFormat(&info, kInfoAll);
    EXPECT_EQ(info.decoded.sampleKind, -1);
    EXPECT_EQ(info.stored.sampleKind, -1);
    EXPECT_EQ(info.unitValue, 1000u);
    EXPECT_EQ(info.bitRate, 0u);
    SStreamFormatStatus status;
    format->GetStatus(&status);
    EXPECT_EQ(status.totalFrames, -1);
    EXPECT_EQ(status.currentFrame, -1);
    SStreamFormatTarget target;
    format->GetTargetFormat(&target);
    EXPECT_EQ(target.format.sampleKind, -1);
    // TestFormat overrides neither of these two calls, so 7 is the base's own answer for an
    // operation the format does not offer. QueryInterface gives the same for an id it does not
    // know.
    EXPECT_EQ(format->UpdateTags(), 7u);
    EXPECT_EQ(format->CheckWriteFormat(nullptr, nullptr), 7u);
    EXPECT_EQ(format->Close(), 0u);
    ovix::IService* service = format;
    void* out = nullptr;
    const ovix::SIdRecord id = {1, 1, 1};
    EXPECT_EQ(service->QueryInterface(&id, &out), 7u);

    // The collection lives as long as the format holds it.
    ITagCollection* tags = format->GetTags();
    // The test's own reference keeps the collection alive past the format, so that its count can
    // be checked afterwards.
    tags->AddRef();
    // The format starts with one reference: up to 2, back to 1 without being destroyed, then to 0,
    // which runs the destructor once.
    EXPECT_EQ(format->AddRef(), 2u);
    EXPECT_EQ(format->Release(), 1u);
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(format->Release(), 0u);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(tags->Release(), 0u);  // the format released its reference

    // A registry that has no tag collection to give does not stop construction; the format simply
    // has no tags.
    registry.giveTags = false;
    TestFormat* bare = new TestFormat(&registry);
    EXPECT_EQ(bare->GetTags(), nullptr);
    bare->Release();
}

TEST(StreamFormatBase, NamesAreCutAndRenamedByFourCC) {
    std::string long_name(300, 'x');
    TestFormat* f = new TestFormat(nullptr);
    f->SetName(long_name.c_str());
    // 300 characters are cut to 254 and the result is still terminated, which the conversion to
    // std::string relies on.
    EXPECT_EQ(std::string(f->GetName()), std::string(254, 'x'));
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x6C70636D, "FMT<LPCM>"},  // 'lpcm'
        {0x61616320, "FMT<AAC >"},  // 'aac ' keeps its blank
        {0x2E6D7033, "FMT<MP3>"},   // '.mp3': a leading dot goes
        {0x00616C61, "FMT<ALA>"},   // a zero byte goes
        {0x612E6231, "FMT<A.B1>"},  // a dot elsewhere stays
    };
    for (const auto& c : cases) {
        // The highest byte of the code is the first letter, and letters are put in upper case. The
        // same object is renamed each time, so nothing of a longer earlier name may remain:
        // "FMT<MP3>" follows "FMT<AAC >".
        plugin::SetNameFromFourCC(f, &c.code);
        EXPECT_STREQ(f->GetName(), c.name);
    }
    f->Release();
}

TEST(StreamFormatBase, GetFormatCopiesTheSelectedParts) {
    TestFormat* f = new TestFormat(nullptr);
    MakeAudioFormat(&f->Info().decoded, 2, 16, 44100);
    MakeAudioFormat(&f->Info().stored, 2, 24, 44100);
    f->Info().requestValue = 5;
    // Matches the stored format: 44100 frames * 2 channels * 24 bits = 2116800 bits a second.
    f->Info().bitRate = 2116800;
    f->Info().gain = {3, -6.5f, -7.5f};
    f->Info().gapless.sample_count = 99;

    SStreamFormatInfo blank;
    std::memset(&blank, 0xEE, sizeof(blank));
    SStreamFormatInfo out = blank;
    f->GetFormat(&out, kInfoBitRate);
    EXPECT_EQ(out.bitRate, 2116800u);
    // The one selected field is put back to the fill pattern, so comparing the whole record proves
    // that GetFormat touched nothing else.
    out.bitRate = blank.bitRate;
    EXPECT_EQ(std::memcmp(&out, &blank, sizeof(out)), 0);  // nothing else written

    out = blank;
    f->GetFormat(&out, kInfoBitRate | kInfoDecoded);
    EXPECT_EQ(out.bitRate, 2116800u);
    EXPECT_EQ(out.decoded.bitsPerSample, 16);
    EXPECT_EQ(out.stored.sampleKind, blank.stored.sampleKind);
    // requestValue belongs to neither of the selected parts, so it keeps the pattern; further down
    // kInfoAll does deliver it.
    EXPECT_EQ(out.requestValue, blank.requestValue);

    out = blank;
    f->GetFormat(&out, kInfoStored | kInfoGain | kInfoGapless);
    EXPECT_EQ(out.stored.bitsPerSample, 24);
    EXPECT_EQ(out.gain.flags, 3u);
    EXPECT_EQ(out.gain.album_gain, -7.5f);
    EXPECT_EQ(out.gapless.sample_count, 99u);
    EXPECT_EQ(out.bitRate, blank.bitRate);

    f->GetFormat(&out, kInfoAll);
    EXPECT_EQ(out.requestValue, 5u);
    // A null record is accepted by all three getters and they return without writing.
    f->GetFormat(nullptr, kInfoAll);  // nothing happens
    f->GetStatus(nullptr);
    f->GetTargetFormat(nullptr);
    f->Release();
}

TEST(StreamFormatBase, RequestsOfAnotherSizeAreRefused) {
    TestFormat* f = new TestFormat(nullptr);
    SStreamFormatRequest r = FileRequest(kSourceStreamFile, nullptr);
    // The size must match exactly: one byte less than 72 and one byte more are both refused. The
    // flags staying 0 show that the size is checked before anything is stored.
    for (uint32_t size : {0u, 71u, 73u}) {
        EXPECT_EQ(f->Open(&r, size), 3u);
        EXPECT_EQ(f->Flags(), 0u);  // nothing changed
    }
    EXPECT_EQ(f->Open(nullptr, 72), 3u);
    // The same request with the right size passes, and its flags are stored at once, before any
    // source has been looked at.
    EXPECT_EQ(plugin::CheckRequest(f, &r, 72), 0u);
    EXPECT_EQ(f->Flags(), 0x1002u);
    f->Release();
}

TEST(StreamFormatBase, CallersFileIsAdoptedOnlyWhenOpen) {
    FakeRegistry registry;
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("a.raw"), std::vector<uint8_t>(400, 1)));

    // Not open: 12, and the caller's reference is untouched.
    ovix::CFileFactory files;
    // Created but never opened, with the single reference that belongs to the test.
    ovix::IFile* closed = files.Create();
    TestFormat* f = new TestFormat(&registry);
    f->registry = &registry;
    SStreamFormatRequest r = FileRequest("src<ifile>", closed);  // any case
    EXPECT_EQ(f->Open(&r, 72), 12u);
    EXPECT_EQ(f->GetFile(), nullptr);
    // A null file gets the same answer as a closed one.
    r.fileOrPath = nullptr;
    EXPECT_EQ(f->Open(&r, 72), 12u);
    f->Release();
    // AddRef serves as a look at the count. Getting 2 means it was still 1 after two refused opens
    // and the release of the format. The two releases then undo this look and the test's own
    // reference.
    EXPECT_EQ(closed->AddRef(), 2u);
    closed->Release();
    closed->Release();

    // Open: adopted without a new reference, released with the format.
    ovix::IFile* file = OpenPath(dir.File("a.raw"));
    ASSERT_NE(file, nullptr);
    // The count is now 2. Open adopts one of these without adding another, the format's Release
    // drops that one, and the test's Release below must reach 0. Had Open taken a reference of its
    // own, it would return 1.
    file->AddRef();  // the test's own look at it
    f = new TestFormat(&registry);
    f->registry = &registry;
    r = FileRequest(kSourceStreamFile, file);
    ASSERT_EQ(f->Open(&r, 72), 0u);
    EXPECT_EQ(f->GetFile(), file);
    f->Release();
    EXPECT_EQ(file->Release(), 0u);

    // A failure after the file was taken gives it back.
    file = OpenPath(dir.File("a.raw"));
    f = new TestFormat(&registry);
    f->registry = &registry;
    r = FileRequest(kSourceStreamFile, file);
    // Calls the companion operation directly, to stop at the point where the file is already taken
    // and a later step of opening would fail.
    ASSERT_EQ(plugin::OpenSource(f, &registry, r.source, r.fileOrPath), 0u);
    // The format forgets the adopted file without releasing it, so the caller's reference is valid
    // again. Releasing it here as well would leave the caller with a dead pointer, as a refused
    // Open must not use up the reference.
    plugin::GiveUpFile(f);
    EXPECT_EQ(f->GetFile(), nullptr);
    f->Release();
    EXPECT_EQ(file->AddRef(), 2u);
    file->Release();
    EXPECT_EQ(file->Release(), 0u);
}

TEST(StreamFormatBase, SourcesOpenPathsThroughTheRegistry) {
    FakeRegistry registry;
    // Paths are opened by a source that the registry supplies; a file handed in by the caller does
    // without one.
    registry.source = new ovix::CFileFactory();
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("a.raw"), std::vector<uint8_t>(40, 7)));
    const std::string path = dir.File("a.raw");
    const std::string missing = dir.File("missing.raw");
    const std::string out = dir.File("out.raw");

    const struct {
        const char* key;
        const char* path;
        // Two failures are told apart: 8 when the source exists but cannot open the path, or gets
        // none, and 22 when the registry knows no source for the key.
        uint32_t answer;
    } cases[] = {
        {nullptr, path.c_str(), 0},                                         // null key: SRC<file>
        {"SRC<FILE>", path.c_str(), 0}, {"SRC<file>", missing.c_str(), 8},  // cannot be opened
        {"SRC<file>", nullptr, 8},      {"SRC<http>", path.c_str(), 22},    // no such source
    };
    for (const auto& c : cases) {
        TestFormat* f = new TestFormat(&registry);
        f->registry = &registry;
        SStreamFormatRequest r = FileRequest(c.key, c.path);
        EXPECT_EQ(f->Open(&r, 72), c.answer) << (c.key ? c.key : "null") << " " << c.path;
        if (c.answer == 0) {
            ASSERT_NE(f->GetFile(), nullptr);
            // The size of the file written above, so the right path was opened.
            EXPECT_EQ(f->GetFile()->GetSize(), 40);
            plugin::GiveUpFile(f);  // the format's own file stays with it
            EXPECT_NE(f->GetFile(), nullptr);
        } else {
            EXPECT_EQ(f->GetFile(), nullptr);
        }
        f->Release();
    }

    // Writing opens the path for writing.
    TestFormat* w = new TestFormat(&registry);
    w->registry = &registry;
    SStreamFormatRequest r = FileRequest(nullptr, out.c_str());
    ASSERT_EQ(w->Create(&r, 72), 0u);
    // These four bytes go straight to the file. The next call goes through the format, whose Write
    // only counts 8 / 4 = 2 frames, and so the file ends up with "abcd" alone.
    EXPECT_EQ(w->GetFile()->Write("abcd", 4), 4u);
    EXPECT_EQ(w->Write("abcdefgh", 8), 8u);
    SStreamFormatStatus status = w->Status();
    EXPECT_EQ(status.currentFrame, -1 + 2);  // Write advances without a reset or a limit
    // The format owns the file it opened, so it is released before the file is read back.
    w->Release();
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

// ---- pending seek and status -----------------------------------------------------------------

class OpenedFormat : public ::testing::Test {
protected:
    // Gives each test a format opened on memory, with 1000 frames and position 0. No registry is
    // needed, because the file is handed in already open. Open adopts it, which is why TearDown
    // releases the format and not the file.
    void SetUp() override {
        bytes_.assign(4000, 0);
        file_ = OpenMemory(bytes_);
        format_ = new TestFormat(nullptr);
        SStreamFormatRequest r = FileRequest(kSourceStreamFile, file_);
        ASSERT_EQ(format_->Open(&r, 72), 0u);
    }
    void TearDown() override { format_->Release(); }
    // Takes bytes, not frames: Read(40) moves 10 frames and Read(0) only carries out a waiting
    // seek. No buffer is set, as TestFormat::Read looks at nothing but the capacity.
    bool Read(uint32_t bytes) {
        SStreamReadRequest r = {};
        r.capacity = bytes;
        return format_->Read(&r) == 1;
    }
    int64_t Position() { return format_->Status().currentFrame; }

    std::vector<uint8_t> bytes_;
    ovix::IFile* file_ = nullptr;
    TestFormat* format_ = nullptr;
};

TEST_F(OpenedFormat, ResetStatusAndTotals) {
    EXPECT_EQ(format_->Status().totalFrames, 1000);
    EXPECT_EQ(Position(), 0);
    // With 1 the status starts from a total of 0 even though the format still knows 1000; with 0
    // it takes the total from the decoded format.
    plugin::ResetStatus(format_, 1);
    EXPECT_EQ(format_->Status().totalFrames, 0);
    // A total of 0 is stored as -1, unknown, and not as an empty stream. That is why the limit
    // below does not hold the position at 0.
    plugin::SetTotalFrames(format_, 0);
    EXPECT_EQ(format_->Info().decoded.totalFrames, -1);
    plugin::ResetStatus(format_, 0);
    EXPECT_EQ(format_->Status().totalFrames, -1);
    plugin::AdvancePosition(format_, 5000, true, true);  // no known total: no limit
    EXPECT_EQ(Position(), 5000);
    // Without the add flag the count replaces the position, so the result is 7 and not 5007.
    plugin::AdvancePosition(format_, 7, false, true);
    EXPECT_EQ(Position(), 7);
}

TEST_F(OpenedFormat, OnlyTheLastPendingTargetIsSought) {
    EXPECT_TRUE(Read(40));
    EXPECT_TRUE(format_->seeks.empty());  // no target, no seek
    EXPECT_EQ(Position(), 10);

    // SetPosition only notes the target; the seek happens in the next Read. The second call
    // replaces the first, so 300 is never sought, and reading 10 frames from 500 ends at 510.
    EXPECT_EQ(format_->SetPosition(300), 1u);
    EXPECT_EQ(format_->SetPosition(500), 1u);
    EXPECT_TRUE(Read(40));
    EXPECT_EQ(format_->seeks, (std::vector<int64_t>{500}));
    EXPECT_EQ(Position(), 510);
    EXPECT_TRUE(Read(40));
    // The target was used up by the read before, so this one does not seek again.
    EXPECT_EQ(format_->seeks.size(), 1u);

    // The position after a seek is the frame reached, limited to the total.
    format_->seekReports = 2500;
    format_->SetPosition(100);
    // A read of no bytes leaves the position exactly where the seek put it: the reported 2500 cut
    // to the total of 1000.
    EXPECT_TRUE(Read(0));
    EXPECT_EQ(Position(), 1000);
    // Reads stop at the total.
    format_->seekReports = -2;
    format_->SetPosition(990);
    // 400 bytes are 100 frames, and 990 + 100 = 1090 is cut to 1000.
    EXPECT_TRUE(Read(400));
    EXPECT_EQ(Position(), 1000);

    // A failed seek fails the read and leaves no target behind.
    format_->seekFails = true;
    format_->SetPosition(10);
    EXPECT_FALSE(Read(40));
    EXPECT_EQ(Position(), 1000);
    // Seeking works again from here, so a target left over from the failed read would be carried
    // out and counted by the next one.
    format_->seekFails = false;
    EXPECT_TRUE(Read(0));
    // The four are 500, 100, 990 and the failed 10. The read just before has added none.
    EXPECT_EQ(format_->seeks.size(), 4u);
    EXPECT_EQ(plugin::ApplyPendingSeek(format_), 2u);
}

TEST_F(OpenedFormat, SetPositionAndGetStatusFromOtherThreads) {
    // Several threads move the target while the streaming thread reads; every
    // seek must take a target some thread set, and the status is never torn.
    constexpr int kSetters = 4;
    constexpr int kRounds = 20000;
    std::atomic<bool> stop{false};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kSetters; ++t)
        threads.emplace_back([this, t] {
            // Targets run from 100 to 899, since the remainder is at most 799. The checks at the
            // end use these bounds to spot a value that no thread has set.
            for (int i = 0; i < kRounds; ++i) format_->SetPosition(100 + (i * 7 + t) % 800);
        });
    threads.emplace_back([this, &stop, &torn] {
        while (!stop.load()) {
            SStreamFormatStatus s;
            format_->GetStatus(&s);
            // The total is fixed at 1000 and the position is held between 0 and 1000, so anything
            // outside can only come from a status copied halfway through a change.
            if (s.totalFrames != 1000 || s.currentFrame < 0 || s.currentFrame > 1000) torn = true;
        }
    });
    std::thread reader([this] {
        for (int i = 0; i < kRounds; ++i) Read(8);
    });
    // The setters and the reader end by themselves, but the status thread runs until stop is set.
    // It is the last entry in threads, so joining it before setting stop would hang.
    for (int t = 0; t < kSetters; ++t) threads[t].join();
    reader.join();
    stop = true;
    threads.back().join();
    EXPECT_FALSE(torn.load());
    Read(0);  // takes a last target, if any
    // Read after the joins. If a target was still waiting, the read above has taken it, so the
    // second Read(0) below must leave this count unchanged.
    const int seeks = format_->seekCount.load();
    EXPECT_GT(seeks, 0);
    for (int64_t s : format_->seeks) {
        EXPECT_GE(s, 100);
        EXPECT_LT(s, 900);
    }
    Read(0);
    EXPECT_EQ(format_->seekCount.load(), seeks);
}

// ---- plug-in registration --------------------------------------------------------------------

class TestFactory final : public plugin::CStreamFormatFactory_Base {
public:
    using CStreamFormatFactory_Base::CStreamFormatFactory_Base;
    IStreamFormat* CreateFormat() override { return new (std::nothrow) TestFormat(registry_); }
};

// Handed to the factory's constructor. MakeTestFactory is passed as a plain function and cannot
// carry state, so this has to be a global, and a test that clears it must set it again for the
// tests that follow.
bool g_available = true;
IStreamFormatFactory* MakeTestFactory(IFactory* registry) {
    return new TestFactory(registry, g_available);
}

// The list ends at the null entry, while the signatures come with a count.
const char* const kExtensions[] = {"TST", "TS2", nullptr};
const uint32_t kSignatures[] = {0x43614C66};  // "fLaC" read little-endian

SPluginInit StartBlock(IFactory* registry) {
    SPluginInit init = {};
    init.factory = registry;
    // All three widths are equal, so this block cannot show which of them FloatWidth reports; the
    // test against the engine checks that it is widths[1].
    init.setup.widths[0] = init.setup.widths[1] = init.setup.widths[2] = 64;
    return init;
}

TEST(FormatPlugin, RegistersExtensionsSignatureThenKey) {
    FakeRegistry registry;
    const SPluginInit init = StartBlock(&registry);
    plugin::SFormatRegistration info = {"FMT<test>",       kExtensions, kSignatures, 1,
                                        "TEST (lossless)", nullptr,     false};
    plugin::CFormatPlugin plug;
    g_available = true;
    ASSERT_EQ(plug.Start(&init, sizeof(init), info, &MakeTestFactory), 0u);
    // Two extensions, one signature and the key. The order is checked entry by entry because the
    // key must come last.
    ASSERT_EQ(registry.calls.size(), 4u);
    EXPECT_EQ(registry.calls[0].what + registry.calls[0].key, "extensionTST");
    EXPECT_EQ(registry.calls[1].what + registry.calls[1].key, "extensionTS2");
    EXPECT_EQ(registry.calls[2].what + registry.calls[2].key, "signature43614c66");
    EXPECT_EQ(registry.calls[3].what + registry.calls[3].key, "formatFMT<test>");
    ASSERT_EQ(registry.lines.size(), 1u);
    EXPECT_EQ(registry.lines[0].level, 3u);
    EXPECT_EQ(registry.lines[0].text, "  ++ audio format: TEST (lossless)");
    EXPECT_EQ(plug.FloatWidth(), 64u);
    EXPECT_NE(plug.Backend(), nullptr);
    // The factory makes formats that found their tags through the registry.
    IStreamFormat* f = registry.held.back()->CreateFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->GetTags(), nullptr);
    f->Release();
    plug.Close();
    // Close gives up the backend that Start obtained, and exactly once.
    EXPECT_EQ(registry.backendsDestroyed, 1);
    EXPECT_EQ(plug.Backend(), nullptr);
}

TEST(FormatPlugin, FailuresReleaseTheFactoryAndLog) {
    plugin::SFormatRegistration info = {"FMT<test>", kExtensions, nullptr, 0,
                                        "TEST",      nullptr,     false};
    {
        plugin::CFormatPlugin plug;
        // Without a start block, or with one that has no registry, there is nothing to register
        // with or log to, and both give 4.
        EXPECT_EQ(plug.Start(nullptr, 80, info, &MakeTestFactory), 4u);
        SPluginInit init = StartBlock(nullptr);
        EXPECT_EQ(plug.Start(&init, 80, info, &MakeTestFactory), 4u);
    }
    {
        FakeRegistry registry;
        registry.giveBackend = false;
        registry.backendRefusal = 20;
        const SPluginInit init = StartBlock(&registry);
        plugin::CFormatPlugin plug;
        EXPECT_EQ(plug.Start(&init, 80, info, &MakeTestFactory), 20u);  // passed on unchanged
        // The backend is asked for before anything is registered, so a refusal leaves no entries
        // behind.
        EXPECT_TRUE(registry.calls.empty());
    }
    {
        // Not available: registered by extension only, the own reference released.
        FakeRegistry registry;
        const SPluginInit init = StartBlock(&registry);
        plugin::CFormatPlugin plug;
        g_available = false;
        EXPECT_EQ(plug.Start(&init, 80, info, &MakeTestFactory), 1u);
        g_available = true;
        EXPECT_EQ(registry.calls.size(), 2u);
        ASSERT_EQ(registry.lines.size(), 1u);
        EXPECT_EQ(registry.lines[0].text, "  !! audio format: TEST failed");
        EXPECT_EQ(registry.held.size(), 2u);
        // A count of 4 would mean that Start had kept its own reference after failing.
        EXPECT_EQ(registry.held[0]->AddRef(), 3u);  // the two extension entries and this
        registry.held[0]->Release();
    }
    {
        FakeRegistry registry;
        registry.formatAnswer = 2;
        const SPluginInit init = StartBlock(&registry);
        plugin::CFormatPlugin plug;
        info.failureLine = "   !! audio format: TEST failed";
        // The registry's 2 is not passed on: a refused registration gives 1, in contrast to a
        // refused backend, whose answer is returned as it is.
        EXPECT_EQ(plug.Start(&init, 80, info, &MakeTestFactory), 1u);
        // A failureLine that is set is logged word for word, here with three leading blanks, in
        // place of the line built from the display name.
        EXPECT_EQ(registry.lines.back().text, "   !! audio format: TEST failed");
    }
    {
        // The tag reader is needed and not exported.
        FakeRegistry registry;
        const SPluginInit init = StartBlock(&registry);
        plugin::CFormatPlugin plug;
        info.needsReadTags = true;
        // The tag reader is looked up before the first registration. Its absence logs one line at
        // level 2, with no general failure line after it.
        EXPECT_EQ(plug.Start(&init, 80, info, &MakeTestFactory), 7u);
        ASSERT_EQ(registry.lines.size(), 1u);
        EXPECT_EQ(registry.lines[0].level, 2u);
        EXPECT_EQ(registry.lines[0].text, "IUtil::ReadTags not found in interface");
        EXPECT_TRUE(registry.calls.empty());
    }
}

// Against the engine's own factory registry and export table.
TEST(FormatPlugin, RegistersWithTheEngine) {
    ScopedLibrary library;
    ASSERT_TRUE(library.ok());
    IFactory* registry = library.Registry();
    ASSERT_NE(registry, nullptr);
    SPluginInit init = {};
    init.factory = registry;
    // The engine fills in the real widths and exports here, so Start sees what an actual plug-in
    // would be given.
    ASSERT_EQ(ILibrary::QuerySetup(&init.setup, sizeof(init.setup)), 0u);

    plugin::SFormatRegistration info = {"FMT<ftest>", kExtensions, kSignatures, 1,
                                        "FTEST",      nullptr,     true};
    plugin::CFormatPlugin plug;
    g_available = true;
    ASSERT_EQ(plug.Start(&init, sizeof(init), info, &MakeTestFactory), 0u);
    // The tag reader the library's export table hands out.
    EXPECT_EQ(reinterpret_cast<void*>(plug.ReadTags()), kReadTagsExports[0].address);
    EXPECT_EQ(plug.FloatWidth(), init.setup.widths[1]);
    // Looked up in different case from the one registered, as is the extension below. All three
    // lookups must lead to the same factory.
    IStreamFormatFactory* byKey = registry->FindFormat("fmt<FTEST>");
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(registry->FindFormatByExtension("ts2"), byKey);
    EXPECT_EQ(registry->FindFormatById(&kSignatures[0]), byKey);
    // The entry is taken out of the engine's registry while the plug-in is still started; Close
    // follows after that.
    EXPECT_EQ(registry->UnregisterFormat("FMT<ftest>", nullptr), 0u);
    plug.Close();
}

}  // namespace
}  // namespace format_test
