// Stream files: memory, window, descriptor and C stream files, factories and creation by id.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/module.h"
#include "scratch_dir.h"

namespace {

using namespace ovix;
using oxa_files_test::pattern;
using oxa_files_test::read_file;
using oxa_files_test::scratch_dir;
using oxa_files_test::write_file;

// Owns one reference to a stream file.
using file_ptr = auto_deref_ptr<IFile>;

// Asks for version 1 of the class and returns null on failure. The result carries one reference
// that the caller must release, so the tests put it straight into a file_ptr. The cast from void*
// is right only for ids that make files; factories are cast to their own interface below.
IFile* create(uint32_t class_id) {
    SIdRecord id{class_id, 1, ovixcore::kModuleId};
    void* out = nullptr;
    if (ovixcore::CreateInstance(&id, &out) != 0) return nullptr;
    return static_cast<IFile*>(out);
}

// The size field is filled in because Open checks it before it accepts the record. The const_cast
// lets read-only data through, so open such a block only in a reading mode; the writing tests pass
// an array of their own.
SFileMemoryArgs memory_args(const void* data, uint64_t length, uint32_t copy = 0,
                            const char* name = nullptr) {
    SFileMemoryArgs a{};
    a.size = sizeof a;
    a.copy = copy;
    a.name = name;
    a.data = static_cast<uint8_t*>(const_cast<void*>(data));
    a.length = length;
    return a;
}

// A reference-counted object that records its count, for owner and callback references.
class counted : public SFileWrapperArgs::ICallback {
public:
    // The count starts at 1, the reference the test hands over. Release only counts down and
    // deletes nothing, since these objects live on the stack and are inspected after the count has
    // reached 0.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    void OnFileClosed(IFile* file) override {
        closed_with = file;
        ++closes;
    }
    uint32_t count = 1;
    IFile* closed_with = nullptr;
    int closes = 0;
};

// ---- creation by id ------------------------------------------------------------------------

TEST(StreamFileCreation, EveryClassIdMakesItsClass) {
    const uint32_t files[] = {ovixcore::kClassFile, ovixcore::kClassFileLowLevel,
                              ovixcore::kClassFileMemoryStatic, ovixcore::kClassFileWrapper};
    for (uint32_t id : files) {
        file_ptr f(create(id));
        ASSERT_TRUE(f) << std::hex << id;
        EXPECT_FALSE(f->IsOpen());
        EXPECT_FALSE(f->IsRemote());
        EXPECT_EQ(f->GetAttachedText(), nullptr);
    }
    // The temporary file_ptr frees the object at the end of the statement, so the cast pointer may
    // be compared with null but not kept.
    EXPECT_NE(dynamic_cast<CFile*>(file_ptr(create(ovixcore::kClassFile)).get()), nullptr);
    EXPECT_NE(dynamic_cast<CFileWrapper*>(file_ptr(create(ovixcore::kClassFileWrapper)).get()),
              nullptr);

    const uint32_t factories[] = {ovixcore::kClassFileFactory, ovixcore::kClassFileLowLevelFactory,
                                  ovixcore::kClassFileMemoryFactory,
                                  ovixcore::kClassFileWrapperFactory};
    for (uint32_t id : factories) {
        SIdRecord rec{id, 1, ovixcore::kModuleId};
        void* out = nullptr;
        ASSERT_EQ(ovixcore::CreateInstance(&rec, &out), 0u);
        auto_deref_ptr<IFileFactory> factory(static_cast<IFileFactory*>(out));
        file_ptr f(factory->Create());
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->IsOpen());
        // Both questions are answered with false even for the root folder, which exists, so these
        // factories cannot be used to look for files.
        EXPECT_FALSE(factory->FileExists("/"));
        EXPECT_FALSE(factory->DirectoryExists("/"));
        factory->Reserved6();
        factory->Reserved7();
    }

    // The second field of the record is the version: 1 is accepted everywhere above, 2 is refused
    // with 8 and leaves the output pointer null.
    SIdRecord bad{ovixcore::kClassFile, 2, ovixcore::kModuleId};
    void* out = nullptr;
    EXPECT_EQ(ovixcore::CreateInstance(&bad, &out), 8u);
    EXPECT_EQ(out, nullptr);
}

TEST(StreamFileCreation, FactoryOpenAnswersNullOnFailure) {
    scratch_dir dir;
    write_file(dir / "f", "abc");
    auto_deref_ptr<IFileFactory> stdio(new CFileFactory());
    auto_deref_ptr<IFileFactory> lowlevel(new CFileLowLevelFactory());
    // The loop runs over plain pointers; the two owners outside it keep the factories alive.
    for (IFileFactory* factory : {stdio.get(), lowlevel.get()}) {
        EXPECT_EQ(factory->Open((dir / "missing").c_str(), "rb", kFileSeekable), nullptr);
        file_ptr f(factory->Open((dir / "f").c_str(), "rb", kFileSeekable));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetSize(), 3);
    }
}

// ---- memory file ---------------------------------------------------------------------------

TEST(MemoryFile, ReadsSeeksAndTheEnd) {
    const std::string data = "0123456789";
    file_ptr f(new CFileMemoryStatic());
    auto args = memory_args(data.data(), data.size());
    ASSERT_EQ(f->Open(&args, "rb", kFileSeekable), 0u);
    EXPECT_STREQ(f->GetName(), "IFileMemoryStatic");
    // The length is that of the default name, which a record without a name gets:
    // "IFileMemoryStatic" has 17 characters.
    EXPECT_EQ(f->GetNameLength(), 17u);
    EXPECT_EQ(f->GetSize(), 10);
    EXPECT_FALSE(f->CanWrite());
    EXPECT_EQ(f->GetTime(), 0);

    char buf[16];
    // Ten bytes in steps of four come out as 4, 4, 2 and 0: a short read marks the end and is not
    // an error.
    EXPECT_EQ(f->Read(buf, 4), 4u);
    EXPECT_EQ(f->Read(buf, 4), 4u);
    EXPECT_EQ(f->Read(buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f->Read(buf, 4), 0u);
    EXPECT_TRUE(f->IsEof());

    // Seek targets run from 0 to the size inclusive.
    struct seek_case {
        int64_t offset;
        int32_t origin;
        bool ok;
        int64_t position;  // after the call
    };
    // The rows run in order on one file, so each starts where the last one ended. From the end the
    // offset counts as a distance whatever its sign: 3 and -3 both give 10 - 3 = 7. INT64_MIN has
    // no positive counterpart and must be refused, not negated. A refused seek keeps the position,
    // as -5 from 4 does, and sets error 3; a good one clears the error.
    const seek_case cases[] = {
        {3, kSeekEnd, true, 7},          {-3, kSeekEnd, true, 7},
        {10, kSeekBegin, true, 10},      {0, kSeekBegin, true, 0},
        {11, kSeekBegin, false, 0},      {-1, kSeekBegin, false, 0},
        {10, kSeekEnd, true, 0},         {11, kSeekEnd, false, 0},
        {INT64_MIN, kSeekEnd, false, 0}, {4, kSeekCurrent, true, 4},
        {-5, kSeekCurrent, false, 4},    {6, kSeekCurrent, true, 10},
        {1, kSeekCurrent, false, 10},    {0, 7, false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(f->Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(f->GetError(), c.ok ? 0 : 3);
        EXPECT_EQ(f->Tell(), c.position);
    }
    ASSERT_TRUE(f->Seek(10, kSeekBegin));
    EXPECT_TRUE(f->IsEof());
    ASSERT_TRUE(f->Seek(7, kSeekBegin));
    EXPECT_FALSE(f->IsEof());
    EXPECT_EQ(f->Read(buf, 16), 3u);
    EXPECT_EQ(std::string(buf, 3), "789");

    void* mem = nullptr;
    int64_t size = 0;
    EXPECT_EQ(f->GetMemory(&mem, &size), 0u);
    // Because the file uses the caller's block itself, the block has to outlive the file unless
    // copying is asked for.
    EXPECT_EQ(mem, data.data());  // not copied
    EXPECT_EQ(size, 10);
    EXPECT_EQ(f->GetMemory(nullptr, &size), 3u);
    EXPECT_NE(f->GetHandle(), nullptr);

    f->Close();
    EXPECT_FALSE(f->IsOpen());
    EXPECT_EQ(f->Read(buf, 1), 0u);
    // A closed file answers 0 bytes with error 9, and -1 for position and size, so that "closed"
    // differs from "at the end" and from "empty".
    EXPECT_EQ(f->GetError(), 9);
    EXPECT_EQ(f->Tell(), -1);
    EXPECT_EQ(f->GetSize(), -1);
    EXPECT_FALSE(f->Seek(0, kSeekBegin));
}

TEST(MemoryFile, EmptyBlockAndModes) {
    file_ptr f(new CFileMemoryStatic());
    // Null data is accepted only together with length 0. Position 0 is then both the start and the
    // end, and the one valid seek target.
    auto empty = memory_args(nullptr, 0);
    ASSERT_EQ(f->Open(&empty, "rb", kFileSeekable), 0u);
    EXPECT_TRUE(f->Seek(0, kSeekBegin));
    EXPECT_TRUE(f->Seek(0, kSeekEnd));
    EXPECT_FALSE(f->Seek(1, kSeekBegin));
    EXPECT_TRUE(f->IsEof());
    f->Close();

    // A writable array, since the file later writes into it. Length 7 leaves the closing zero of
    // the text outside the file.
    char block[8] = "abcdefg";
    auto args = memory_args(block, 7, 0, "named");
    ASSERT_EQ(f->Open(&args, "r", 0), 0u);
    EXPECT_STREQ(f->GetName(), "named");
    EXPECT_EQ(f->GetNameLength(), 5u);
    EXPECT_EQ(f->Write("X", 1), 0u);
    EXPECT_EQ(f->GetError(), 5);
    EXPECT_FALSE(f->Seek(1, kSeekBegin));  // not seekable
    EXPECT_FALSE(f->Truncate(3));

    // The file is still open from before: a new Open takes its place without a Close in between.
    // In this class "w" does not clear the block, as the surviving "cdefg" shows.
    ASSERT_EQ(f->Open(&args, "w", kFileSeekable), 0u);
    char buf[4];
    EXPECT_EQ(f->Read(buf, 1), 0u);
    EXPECT_EQ(f->GetError(), 5);
    EXPECT_EQ(f->Write("XY", 2), 2u);
    EXPECT_EQ(std::string(block, 7), "XYcdefg");  // written in place
    ASSERT_TRUE(f->Seek(1, kSeekEnd));
    // Position 6 of 7 leaves room for one byte, so one of the four is written and the count says
    // so.
    EXPECT_EQ(f->Write("1234", 4), 1u);  // never grows
    EXPECT_EQ(std::string(block, 7), "XYcdef1");

    ASSERT_EQ(f->Open(&args, "rb+", kFileSeekable), 0u);
    EXPECT_EQ(f->Read(buf, 2), 2u);
    // Reading and writing share one position: after two bytes read, "zz" lands on bytes 2 and 3.
    EXPECT_EQ(f->Write("zz", 2), 2u);
    EXPECT_EQ(std::string(block, 7), "XYzzef1");
}

TEST(MemoryFile, CopyOwnerAndBadRecords) {
    std::string data = pattern(300);
    counted owner;
    auto args = memory_args(data.data(), data.size(), 1);
    args.owner = &owner;
    {
        file_ptr f(new CFileMemoryStatic());
        ASSERT_EQ(f->Open(&args, "rb", kFileSeekable), 0u);
        // Inverting a byte changes it whatever its value, so a file that still read the caller's
        // block would fail the comparison with a fresh pattern.
        data[0] = ~data[0];  // the file has a copy of its own
        char buf[300];
        ASSERT_EQ(f->Read(buf, 300), 300u);
        EXPECT_EQ(std::string(buf, 300), pattern(300));
        void* mem = nullptr;
        int64_t size = 0;
        ASSERT_EQ(f->GetMemory(&mem, &size), 0u);
        EXPECT_NE(mem, data.data());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mem) % 16, 0u);
        // The count stays at 1 while the file is open, so Open adds no reference. After a
        // successful Open the caller must not release the owner again.
        EXPECT_EQ(owner.count, 1u);  // the file took over the caller's reference
    }
    EXPECT_EQ(owner.count, 0u);  // released when the file closed

    file_ptr f(new CFileMemoryStatic());
    auto bad = memory_args(data.data(), data.size());
    // Each record from here on has one thing wrong and the rest right, so a failing line names the
    // check that is missing. All are answered with 3, and the file stays closed.
    bad.size = 47;
    EXPECT_EQ(f->Open(&bad, "rb", 0), 3u);
    EXPECT_EQ(f->Open(nullptr, "rb", 0), 3u);
    auto ok = memory_args(data.data(), data.size());
    EXPECT_EQ(f->Open(&ok, nullptr, 0), 3u);
    // 4,294,967,296 is one more than 32 bits can hold. The block behind it has only 300 bytes, so
    // the length must be refused before anything is read.
    auto huge = memory_args(data.data(), uint64_t{1} << 32);
    EXPECT_EQ(f->Open(&huge, "rb", 0), 3u);  // would not fit the 32-bit size
    auto no_data = memory_args(nullptr, 5);
    EXPECT_EQ(f->Open(&no_data, "rb", 0), 3u);
    EXPECT_FALSE(f->IsOpen());
}

// ---- window file ---------------------------------------------------------------------------

class WindowFile : public ::testing::Test {
protected:
    // Runs before each window test and opens 1,000 bytes for reading without copying them, so
    // data_ must not change size while inner_ is open.
    void SetUp() override {
        data_ = pattern(1000);
        inner_.reset(new CFileMemoryStatic());
        auto args = memory_args(data_.data(), data_.size());
        ASSERT_EQ(inner_->Open(&args, "rb", kFileSeekable), 0u);
    }
    // The record holds a plain pointer and adds no reference; the window takes its own when it
    // opens. A length of 0 lets the window reach to the end of the inner file.
    SFileWrapperArgs window_args(int64_t start, int64_t length) {
        SFileWrapperArgs a{};
        a.size = sizeof a;
        a.file = inner_.get();
        a.start = start;
        a.length = length;
        return a;
    }
    // Declared before inner_ and therefore destroyed after it, because the inner file points into
    // this text.
    std::string data_;
    file_ptr inner_;
};

TEST_F(WindowFile, FixedLengthWindowOverMemory) {
    file_ptr w(new CFileWrapper());
    auto args = window_args(100, 50);
    ASSERT_EQ(w->Open(&args, "rb", kFileSeekable), 0u);
    EXPECT_EQ(w->GetSize(), 50);
    EXPECT_STREQ(w->GetName(), "IFileMemoryStatic");  // the inner file's
    // The handle of a window is the inner file object, not a descriptor or a stream.
    EXPECT_EQ(w->GetHandle(), inner_.get());
    EXPECT_FALSE(w->CanWrite());

    EXPECT_TRUE(w->Seek(50, kSeekBegin));
    EXPECT_TRUE(w->IsEof());
    ASSERT_TRUE(w->Seek(20, kSeekBegin));
    char buf[100];
    // The window covers inner bytes 100 to 149. From position 20 there are 30 bytes left, so a
    // request for 80 is cut there and does not run on into the inner file.
    EXPECT_EQ(w->Read(buf, 80), 30u);
    EXPECT_EQ(std::string(buf, 30), data_.substr(120, 30));
    EXPECT_TRUE(w->IsEof());
    EXPECT_EQ(w->Read(buf, 80), 0u);

    struct seek_case {
        int64_t offset;
        int32_t origin;
        bool ok;
        int32_t error;
        int64_t position;
    };
    // The rows build on each other from position 50, the end. Offsets from the end are distances
    // as in the memory file: 10 and -10 both give 40. The error tells the cases apart: 3 for a bad
    // target from the start or an unknown origin, 1 for leaving the window from the end or the
    // current position, as 40 - 41 = -1 does.
    const seek_case cases[] = {
        {51, kSeekBegin, false, 3, 50},
        {-1, kSeekBegin, false, 3, 50},
        {10, kSeekEnd, true, 0, 40},
        {-10, kSeekEnd, true, 0, 40},
        {51, kSeekEnd, false, 1, 40},
        {-41, kSeekCurrent, false, 1, 40},
        {11, kSeekCurrent, false, 1, 40},
        {-40, kSeekCurrent, true, 0, 0},
        {0, 3, false, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << " from " << c.origin);
        EXPECT_EQ(w->Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(w->GetError(), c.error);
        EXPECT_EQ(w->Tell(), c.position);
    }
    EXPECT_EQ(w->Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), data_.substr(100, 5));

    EXPECT_FALSE(w->Truncate(10));
    EXPECT_EQ(w->GetError(), 5);
    EXPECT_EQ(w->Write("x", 1), 0u);  // opened for reading only
    EXPECT_EQ(w->GetError(), 5);

    void* mem = nullptr;
    int64_t size = 0;
    EXPECT_EQ(w->GetMemory(&mem, &size), 0u);  // the inner file's block
    // The block is not narrowed to the window: its size is 1,000, not 50, and the first byte of
    // the window lies at offset 100 in it.
    EXPECT_EQ(size, 1000);
}

TEST_F(WindowFile, OpenChecksAndReferences) {
    file_ptr w(new CFileWrapper());
    auto args = window_args(0, 0);
    args.size = 39;
    EXPECT_EQ(w->Open(&args, "rb", 0), 3u);
    EXPECT_EQ(w->Open(nullptr, "rb", 0), 3u);
    file_ptr closed(new CFileMemoryStatic());
    args = window_args(0, 0);
    args.file = closed.get();
    // An inner file that is closed or null gives 4, while a bad record gives 3, so the caller can
    // see which of the two to look at.
    EXPECT_EQ(w->Open(&args, "rb", 0), 4u);
    args.file = nullptr;
    EXPECT_EQ(w->Open(&args, "rb", 0), 4u);
    EXPECT_FALSE(w->IsOpen());
    // The check for an open file comes before the buffer is touched, so even a null buffer is
    // answered with error 9.
    EXPECT_EQ(w->Read(nullptr, 1), 0u);
    EXPECT_EQ(w->GetError(), 9);
    EXPECT_FALSE(w->Seek(0, kSeekBegin));
    EXPECT_EQ(w->GetError(), 9);
    EXPECT_STREQ(w->GetName(), "IFileWrapper");
    EXPECT_EQ(w->GetNameLength(), 12u);

    // The window holds a reference to the inner file and calls its callback on closing.
    counted callback;
    args = window_args(10, 0);
    args.callback = &callback;
    ASSERT_EQ(w->Open(&args, "r", 0), 0u);
    // Length 0 from start 10 leaves 1000 - 10 = 990 bytes.
    EXPECT_EQ(w->GetSize(), 990);
    EXPECT_FALSE(w->Seek(0, kSeekBegin));  // opened without the seekable flag
    EXPECT_EQ(w->GetError(), 5);
    // AddRef answers the new count: one reference from the fixture, one from the window and this
    // one make 3. After the window has closed, the same call gives 2, so Close drops the reference
    // at once and does not wait for the destructor.
    EXPECT_EQ(inner_->AddRef(), 3u);
    inner_->Release();
    w->Close();
    EXPECT_EQ(callback.closes, 1);
    EXPECT_EQ(callback.closed_with, w.get());
    // The window took over the reference the callback started with and released it after the call,
    // so the test must not release it again.
    EXPECT_EQ(callback.count, 0u);
    EXPECT_EQ(inner_->AddRef(), 2u);
    inner_->Release();
}

TEST_F(WindowFile, ConcurrentReadersShareOneWindow) {
    // Records of four bytes, each holding its own index.
    constexpr uint32_t kRecords = 20000;
    std::vector<uint32_t> records(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) records[i] = i;
    file_ptr mem(new CFileMemoryStatic());
    // The length is in bytes: 20,000 records of 4 bytes make 80,000.
    auto margs = memory_args(records.data(), records.size() * 4);
    ASSERT_EQ(mem->Open(&margs, "rb", kFileSeekable), 0u);
    file_ptr w(new CFileWrapper());
    SFileWrapperArgs args{};
    args.size = sizeof args;
    args.file = mem.get();
    ASSERT_EQ(w->Open(&args, "rb", kFileSeekable), 0u);

    // One counter for each record, starting at 0. Reading and moving the position have to be one
    // step: if two threads could read at the same position, a record would be counted twice, and
    // if a read could start inside a record, its index would be wrong.
    std::vector<std::atomic<int>> seen(kRecords);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            uint32_t rec;
            while (w->Read(&rec, 4) == 4) {
                // A torn record could hold an index of any size, so it is checked before it is
                // used; the record that was missed then shows up below as a count of 0.
                if (rec < kRecords) seen[rec].fetch_add(1);
            }
        });
    }
    // The counts are read only after all threads have ended, when no reader can still be adding to
    // them.
    for (auto& th : threads) th.join();
    for (uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
}

// ---- files on disk -------------------------------------------------------------------------

TEST(LocalFiles, WindowTruncatesItsInnerFile) {
    scratch_dir dir;
    const std::string path = dir / "f";
    write_file(path, pattern(1000));
    file_ptr inner(new CFileLowLevel());
    ASSERT_EQ(inner->Open(path.c_str(), "rb+", kFileSeekable), 0u);
    file_ptr w(new CFileWrapper());
    SFileWrapperArgs args{};
    args.size = sizeof args;
    args.file = inner.get();
    // With start 100 and no length the window runs to the end of the inner file, 900 bytes, and
    // can follow it when it shrinks or grows.
    args.start = 100;
    ASSERT_EQ(w->Open(&args, "rb+", kFileSeekable), 0u);
    EXPECT_EQ(w->GetSize(), 900);
    EXPECT_TRUE(w->CanWrite());
    EXPECT_STREQ(w->GetName(), path.c_str());
    ASSERT_TRUE(w->Seek(600, kSeekBegin));
    // Cutting the window to 400 cuts the inner file to 100 + 400 = 500 bytes. The position, 600
    // before, is beyond the new end and is pulled back to 400, so "tail" lands directly after byte
    // 499 and leaves no gap.
    ASSERT_TRUE(w->Truncate(400));
    EXPECT_EQ(w->Tell(), 400);
    EXPECT_EQ(std::filesystem::file_size(path), 500u);
    EXPECT_EQ(w->GetSize(), 400);
    EXPECT_EQ(w->Write("tail", 4), 4u);
    // The window goes first, then the inner file; the path is read only after both are closed.
    w->Close();
    inner->Close();
    EXPECT_EQ(read_file(path), pattern(1000).substr(0, 500) + "tail");
}

TEST(LocalFiles, DescriptorFile) {
    scratch_dir dir;
    const std::string path = dir / "f";
    file_ptr f(new CFileLowLevel());
    ASSERT_EQ(f->Open(path.c_str(), "wb", kFileSeekable), 0u);
    EXPECT_STREQ(f->GetName(), path.c_str());
    EXPECT_EQ(f->GetNameLength(), path.size());
    const std::string content = pattern(70000);
    EXPECT_EQ(f->Write(content.data(), content.size()), content.size());
    EXPECT_EQ(f->GetSize(), 70000);
    EXPECT_TRUE(f->IsEof());
    // The sign matters in this class: 70,000 - 3 = 69,997. The memory and window files take the
    // same -3 as a distance, so code meant for all of them should pass a negative offset here.
    ASSERT_TRUE(f->Seek(-3, kSeekEnd));  // added to the size
    EXPECT_EQ(f->Tell(), 69997);
    EXPECT_FALSE(f->Seek(0, 3));
    ASSERT_TRUE(f->Truncate(100));
    EXPECT_EQ(f->GetSize(), 100);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(f->GetTime(), st.st_mtim.tv_sec);
    EXPECT_EQ(f->Close(), 0);
    EXPECT_FALSE(f->IsOpen());
    EXPECT_EQ(read_file(path), content.substr(0, 100));

    ASSERT_EQ(f->Open(path.c_str(), "rb", 0), 0u);
    EXPECT_EQ(f->GetSize(), -1);  // not seekable: unknown
    // Without the seekable flag the file claims to be at the end although 100 bytes are unread. A
    // loop should therefore go by what Read returns, not by IsEof.
    EXPECT_TRUE(f->IsEof());
    EXPECT_FALSE(f->Seek(0, kSeekBegin));
    char buf[200];
    EXPECT_EQ(f->Read(buf, 200), 100u);
    EXPECT_EQ(std::string(buf, 100), content.substr(0, 100));
    EXPECT_EQ(f->Write("x", 1), 0u);  // read-only descriptor
    // GetError of this class hands out errno values, whereas Open answers with the codes of the
    // library, such as 8 for a file that cannot be opened.
    EXPECT_EQ(f->GetError(), EBADF);
    f->ClearError();
    EXPECT_EQ(f->GetError(), 0);
    EXPECT_EQ(f->GetMemory(nullptr, nullptr), 7u);
    f->Close();

    EXPECT_EQ(f->Open((dir / "missing").c_str(), "rb", 0), 8u);
    EXPECT_EQ(f->GetError(), ENOENT);
    EXPECT_EQ(f->Open(nullptr, "rb", 0), 3u);
    EXPECT_EQ(f->Read(buf, 1), 0u);
    EXPECT_EQ(f->Tell(), -1);
}

// A record for a kFileDescriptor open.
SFileDescriptorArgs descriptor_args(int fd, const char* name = nullptr, uint32_t name_length = 0,
                                    uint8_t keep_open = 0) {
    // The zeroed record leaves the remaining fields empty, and the size is set because Open
    // refuses a record with a wrong one.
    SFileDescriptorArgs rec{};
    rec.size = sizeof rec;
    rec.fd = fd;
    rec.name = name;
    rec.name_length = name_length;
    rec.keep_open = keep_open;
    return rec;
}

TEST(LocalFiles, DescriptorRecordAndKeepOpen) {
    scratch_dir dir;
    const std::string path = dir / "f";
    write_file(path, "descriptor");
    for (uint8_t keep : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(keep));
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        SFileDescriptorArgs rec = descriptor_args(fd, "ignored", 0, keep);
        file_ptr f(new CFileLowLevel());
        // The flag decides how the first argument is read: with kFileDescriptor it is a record,
        // without it a path. Passing one without the matching flag would misread the memory.
        ASSERT_EQ(f->Open(&rec, "rb", kFileSeekable | kFileDescriptor), 0u);
        EXPECT_EQ(f->GetName(), nullptr);  // no name for a descriptor
        EXPECT_EQ(f->GetHandle(), reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
        EXPECT_EQ(f->GetSize(), 10);
        EXPECT_EQ(f->Close(), 0);
        // F_GETFD fails on a closed descriptor, which makes it a test for "still open". It follows
        // Close directly, since a later open could reuse the number.
        EXPECT_EQ(::fcntl(fd, F_GETFD) != -1, keep == 1);
        // With keep_open the descriptor still belongs to the caller, who has to close it;
        // otherwise the file has done so already and a second close would be wrong.
        if (keep) ::close(fd);
    }
    SFileDescriptorArgs rec = descriptor_args(-1);
    file_ptr f(new CFileLowLevel());
    EXPECT_EQ(f->Open(&rec, "rb", kFileDescriptor), 8u);
    rec.size = 16;
    EXPECT_EQ(f->Open(&rec, "rb", kFileDescriptor), 3u);
}

TEST(LocalFiles, StdioFile) {
    scratch_dir dir;
    const std::string path = dir / "f";
    file_ptr f(new CFile());
    // A closed C stream file reports 2, where the closed memory and window files report 9.
    EXPECT_EQ(f->GetError(), 2);  // closed
    ASSERT_EQ(f->Open(path.c_str(), "wb+", kFileSeekable), 0u);
    EXPECT_STREQ(f->GetName(), path.c_str());
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->Write("0123456789", 10), 10u);
    // The ten bytes may still sit in the buffer of the C stream, so the size must take them into
    // account and not just ask the system for the length on disk.
    EXPECT_EQ(f->GetSize(), 10);  // after a write that extends the file
    ASSERT_TRUE(f->Truncate(4));
    EXPECT_EQ(f->GetSize(), 4);  // after a truncation
    // Back from the end: 4 - 3 = 1, so three bytes are left to read. The seek is also what C
    // demands between writing and reading on one stream.
    ASSERT_TRUE(f->Seek(-3, kSeekEnd));
    EXPECT_EQ(f->Tell(), 1);
    char buf[8];
    EXPECT_EQ(f->Read(buf, 8), 3u);
    EXPECT_EQ(std::string(buf, 3), "123");
    EXPECT_TRUE(f->IsEof());
    EXPECT_EQ(f->GetError(), 0);
    EXPECT_NE(f->GetHandle(), nullptr);
    EXPECT_TRUE(f->CanWrite());
    EXPECT_EQ(f->GetMemory(nullptr, nullptr), 7u);
    EXPECT_EQ(f->Close(), 0);
    // The contents are compared after Close, which writes out what the stream still buffers.
    EXPECT_EQ(read_file(path), "0123");

    ASSERT_EQ(f->Open(path.c_str(), "rb", 0), 0u);
    EXPECT_FALSE(f->Seek(0, kSeekBegin));  // opened without the seekable flag
    f->Close();
    EXPECT_EQ(f->Open((dir / "missing").c_str(), "rb", 0), 8u);
    EXPECT_EQ(f->Open(nullptr, "rb", 0), 3u);

    // From a descriptor: the name is kept and closing the file closes the descriptor.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The length cuts the name, which need not end there: 13 characters of the longer text are
    // "by-descriptor". The descriptor file above ignores the name of such a record.
    SFileDescriptorArgs rec = descriptor_args(fd, "by-descriptor-and-more", 13);
    ASSERT_EQ(f->Open(&rec, "rb", kFileDescriptor | kFileSeekable), 0u);
    EXPECT_STREQ(f->GetName(), "by-descriptor");
    EXPECT_EQ(f->GetNameLength(), 13u);
    EXPECT_EQ(f->GetSize(), 4);
    f->Close();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(f->Open(nullptr, "rb", kFileDescriptor), 3u);
}

// With kFileRegularOnly the C stream and descriptor files open a regular file as before and
// refuse, at once and with ENXIO, a FIFO (with a writer or without one, which would otherwise
// hold the open for good), a folder and a device; without the flag a FIFO with a writer opens.
TEST(LocalFiles, RegularOnlyRefusesWhatIsNotAFile) {
    scratch_dir dir;
    const std::string file = dir / "song.wav", lonely = dir / "lonely.wav", fed = dir / "fed.m3u";
    write_file(file, "RIFF");
    // No process opens the other end of this FIFO, so an ordinary blocking open of it would wait
    // without end and the test would hang.
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    // The test holds the writing end of one FIFO open (O_RDWR opens a FIFO without waiting).
    const int writer = ::open(fed.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    struct Case {
        std::string path;
        const char* mode;
        bool opens;
    } cases[] = {
        {file, "rb", true},        {file, "rb+", true},        {dir / "new.txt", "wb", true},
        {lonely, "rb", false},     {fed, "rb", false},         {fed, "wb", false},
        {dir.path(), "rb", false}, {"/dev/null", "rb", false}, {"/dev/null", "wb", false},
    };
    for (const Case& c : cases) {
        for (bool descriptor : {false, true}) {
            SCOPED_TRACE(c.path + " " + c.mode + (descriptor ? " descriptor" : " stdio"));
            // The two branches have different pointer types, so both are cast to the common
            // interface to give the expression one type.
            file_ptr f(descriptor ? static_cast<IFile*>(new CFileLowLevel())
                                  : static_cast<IFile*>(new CFile()));
            // Cleared first, so that an ENXIO found below comes from this Open and not from an
            // earlier round.
            errno = 0;
            const uint32_t answer =
                f->Open(c.path.c_str(), c.mode, kFileSeekable | kFileRegularOnly);
            if (c.opens) {
                EXPECT_EQ(answer, 0u);
                EXPECT_TRUE(f->IsOpen());
                // Leaving the round destroys f and closes the file. "new.txt" is created in the
                // first round and already exists in the second.
                continue;
            }
            EXPECT_EQ(answer, 8u);
            EXPECT_FALSE(f->IsOpen());
            // The two classes report the reason in different places: the descriptor file stores it
            // for GetError, while the C stream file leaves it in errno.
            EXPECT_EQ(descriptor ? f->GetError() : errno, ENXIO);
        }
    }
    char byte = 0;
    file_ptr regular(new CFile());
    ASSERT_EQ(regular->Open(file.c_str(), "rb", kFileRegularOnly), 0u);
    EXPECT_EQ(regular->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'R');
    // The descriptor reads blocking again, as without the flag.
    file_ptr low(new CFileLowLevel());
    ASSERT_EQ(low->Open(file.c_str(), "rb", kFileRegularOnly), 0u);
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(low->GetHandle()));
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    for (bool descriptor : {false, true}) {
        file_ptr plain(descriptor ? static_cast<IFile*>(new CFileLowLevel())
                                  : static_cast<IFile*>(new CFile()));
        // This open returns only because the test still holds the writing end, so the writer has
        // to stay open until the loop is done.
        EXPECT_EQ(plain->Open(fed.c_str(), "rb", kFileSeekable), 0u) << descriptor;
    }
    ::close(writer);
}

}  // namespace
