/*
 * Supplies the tag tests with input bytes, streams over them and readable views of the collections
 * that come out. Fixture files are made by a Python script the first time a test asks for the
 * folder, then loaded into byte vectors. The streams borrow those vectors, so the vector must stay
 * alive and unresized while a stream is in use. Results are compared as text: Describe turns one
 * item into strings, and the dump functions build on it by walking the collection with its own
 * cursor.
 */
#include "tag_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "kestrov/testing.h"
#include "oxalib/module.h"

namespace tag_test {
namespace {

using ovix::OVIX_SFX_NS::CTagCollection;
using ovix::OVIX_SFX_NS::STagPicture;

// The fixture folder: made once for every test process of the build.
struct FixtureFolder {
    // Empty when the fixtures could not be made; the error text is then set.
    std::string path;
    std::string error;

    FixtureFolder() {
        const std::string script =
            std::string(KESTROV_SOURCE_DIR) + "/sfx/tests/tags/make_tag_fixtures.py";
        // The callback is handed a folder and passes it to the script as its argument, so the
        // script decides which files appear there.
        path = kestrov::testing::SharedFixtures(
            "tags", "python3\n" + script, {script}, [&](const std::string& folder) {
                return kestrov::testing::RunPython({script, folder});
            });
        if (path.empty()) error = "make_tag_fixtures.py failed (python3-mutagen is needed)";
    }
};

// A memory file that does not know its size.
class SizelessFile final : public ovix::IFile {
public:
    // Takes over the caller's reference to the inner file without adding one; the destructor gives
    // it back.
    explicit SizelessFile(ovix::IFile* inner) : inner_(inner) {}
    ~SizelessFile() { inner_->Release(); }
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        // The new count is kept in a local because the object, and its counter with it, is gone
        // after the delete.
        const uint32_t n = --count_;
        if (n == 0) delete this;
        return n;
    }
    uint32_t Open(const void* s, const char* m, uint32_t f) override {
        return inner_->Open(s, m, f);
    }
    int32_t Close() override { return inner_->Close(); }
    uint32_t Read(void* b, uint32_t n) override { return inner_->Read(b, n); }
    uint32_t Write(const void* b, uint32_t n) override { return inner_->Write(b, n); }
    // Answers with a nonzero code and leaves both outputs untouched, so a reader cannot learn the
    // size by way of the memory block.
    uint32_t GetMemory(void**, int64_t*) override { return 7; }
    bool Seek(int64_t o, int32_t w) override { return inner_->Seek(o, w); }
    int64_t Tell() override { return inner_->Tell(); }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return -1; }
    const char* GetName() override { return nullptr; }
    uint32_t GetNameLength() override { return 0; }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return inner_->GetError(); }
    void ClearError() override { inner_->ClearError(); }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool IsEof() override { return inner_->IsEof(); }
    // Seeking still works although the size is unknown, because Seek and Tell go to the inner
    // file.
    bool IsSeekable() override { return true; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return true; }

private:
    ovix::IFile* inner_;
    // Starts at one, the reference held by whoever created the object.
    uint32_t count_ = 1;
};

// The stream gets the vector's data pointer and size as they are now, so growing the vector later
// could leave it reading freed memory. The caller owns the returned reference; a failed open gives
// null.
ovix::IFile* OpenMemory(std::vector<uint8_t>& bytes) {
    auto* file = new ovix::CFileMemoryStatic();
    const ovix::SFileMemoryArgs args{
        sizeof(ovix::SFileMemoryArgs), 0, nullptr, 0, bytes.data(), bytes.size(), nullptr};
    if (file->Open(&args, "rb", ovix::kFileSeekable) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

}  // namespace

// The static is built on the first call, which runs the script, and later calls in the process
// reuse its outcome, a failure included. On success *error is set to an empty string.
const std::string& FixtureDir(std::string* error) {
    static FixtureFolder folder;
    if (error != nullptr) *error = folder.error;
    return folder.path;
}

std::vector<uint8_t> LoadFixture(const std::string& name) {
    const std::string& dir = FixtureDir();
    if (dir.empty()) return {};
    // A file that cannot be opened yields no characters, so the result is empty, just as when the
    // folder is missing. The stream buffer iterators take raw bytes and skip no white space.
    std::ifstream f(dir + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f),
                                std::istreambuf_iterator<char>());
}

MemoryFile::MemoryFile(std::vector<uint8_t>& bytes) : file_(OpenMemory(bytes)) {}
MemoryFile::~MemoryFile() {
    if (file_ != nullptr) file_->Release();
}

ovix::IFile* NewSizelessFile(std::vector<uint8_t>& bytes) {
    ovix::IFile* inner = OpenMemory(bytes);
    // The wrapper now owns the inner reference, so the caller releases just the wrapper.
    return inner != nullptr ? new SizelessFile(inner) : nullptr;
}

Collection::Collection() : collection_(new CTagCollection()) {}
Collection::~Collection() { collection_->Release(); }

// Orders by name, then kind, then value, the same three fields that equality compares, so sorted
// lists with equal items line up.
bool ItemText::operator<(const ItemText& o) const {
    if (name != o.name) return name < o.name;
    if (kind != o.kind) return kind < o.kind;
    return value < o.value;
}
bool ItemText::operator==(const ItemText& o) const {
    return name == o.name && kind == o.kind && value == o.value;
}
std::ostream& operator<<(std::ostream& os, const ItemText& item) {
    return os << "{" << item.name << ", " << item.kind << ", \"" << item.value << "\"}";
}

std::string Utf16ToUtf8ForTest(const uint16_t* units, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = units[i];
        // A high surrogate is joined with the low one behind it: D834 DD1E gives 0x10000 + (0x34
        // << 10) + 0x11E = 0x1D11E, written as F0 9D 84 9E. The check on i + 1 keeps the
        // look-ahead inside the array. A surrogate without its partner falls through and is
        // written as three bytes, so it stays visible in a failed comparison.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

ItemText Describe(const STagItem& item) {
    ItemText t{item.name, item.kind, {}};
    switch (item.kind) {
        case 2: {
            const auto* units = static_cast<const uint16_t*>(item.data);
            // The size counts bytes and includes a two-byte terminator: 6 bytes are 6 / 2 - 1 = 2
            // units. It must be at least 2, or the subtraction wraps.
            t.value = Utf16ToUtf8ForTest(units, item.size / 2 - 1);
            break;
        }
        case 3:
            t.value = std::to_string(*static_cast<const uint32_t*>(item.data));
            break;
        case 4: {
            const auto* p = static_cast<const STagPicture*>(item.data);
            // The text holds the picture's byte count but not its contents, so two pictures of
            // equal type, MIME type and length look the same here.
            t.value = std::to_string(p->type) + " " + (p->mime ? p->mime : "(null)") + " " +
                      std::to_string(p->byte_count);
            break;
        }
        default:
            // Drops the one-byte terminator that the size includes.
            t.value.assign(static_cast<const char*>(item.data), item.size - 1);
            break;
    }
    return t;
}

std::vector<ItemText> Dump(ITagCollection* collection) {
    std::vector<ItemText> out;
    // This moves the collection's own cursor, so a caller in the middle of its own First and Next
    // loop loses its place. The texts are copies and stay valid after the collection changes.
    for (bool more = collection->First(); more; more = collection->Next())
        out.push_back(Describe(*collection->Current()));
    return out;
}

std::vector<ItemText> Sorted(std::vector<ItemText> items) {
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<ItemText> SortedDump(ITagCollection* collection) { return Sorted(Dump(collection)); }

std::vector<std::string> ValuesOf(ITagCollection* collection, const char* name) {
    std::vector<std::string> out;
    for (const ItemText& t : Dump(collection))
        if (t.name == name) out.push_back(t.value);
    return out;
}

CountingCollection::CountingCollection() : inner_(new CTagCollection()) {}
CountingCollection::~CountingCollection() { inner_->Release(); }

uint32_t CountingCollection::Add(const STagItem* item) {
    // The size is noted before the inner collection decides, so an item it refuses counts too. A
    // null item is still passed on, which leaves the answer to the real collection.
    if (item != nullptr && item->data != nullptr) {
        uint64_t size = item->size;
        // For a picture the item's size covers the descriptor, so the picture's own byte count is
        // taken instead. The size check comes first so that the descriptor is not read from a
        // shorter block.
        if (item->kind == 4 && item->size >= sizeof(STagPicture))
            size = static_cast<const STagPicture*>(item->data)->byte_count;
        largest_item = std::max(largest_item, size);
    }
    return inner_->Add(item);
}

void* CountingCollection::ReallocData(void* block, uint32_t size) {
    // Records what was asked for, whether or not the allocation succeeds.
    largest_block = std::max<uint64_t>(largest_block, size);
    return inner_->ReallocData(block, size);
}

// 0x01020304 is appended as 04 03 02 01, and by the big-endian twin below as 01 02 03 04.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutText(std::vector<uint8_t>& out, const std::string& text, bool terminator) {
    out.insert(out.end(), text.begin(), text.end());
    if (terminator) out.push_back(0);
}

std::vector<uint8_t> Fixture(const char* name) {
    std::string error;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one. The test is marked as failed and goes on with an empty vector.
    EXPECT_FALSE(FixtureDir(&error).empty()) << error;
    std::vector<uint8_t> bytes = LoadFixture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

}  // namespace tag_test
