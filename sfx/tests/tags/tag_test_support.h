// Shared pieces of the tag tests: the mutagen fixtures, memory streams over
// byte vectors, a readable dump of a collection, and a collection that counts
// what the readers ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/file.h"
#include "sfx/tag_collection.h"

namespace tag_test {

using ovix::OVIX_SFX_NS::ITagCollection;
using ovix::OVIX_SFX_NS::STagItem;

// The folder holding the fixtures; written once per test program by
// make_tag_fixtures.py under a private temporary folder (removed at exit).
// Empty when the script failed (the reason in *error).
const std::string& FixtureDir(std::string* error = nullptr);
// The bytes of a fixture file; empty when it cannot be read.
std::vector<uint8_t> LoadFixture(const std::string& name);
// The same, as a test step: fails the test when the fixtures could not be
// made or the file is missing or empty.
std::vector<uint8_t> Fixture(const char* name);

// A seekable memory stream over `bytes` (not copied; the vector must outlive it).
class MemoryFile {
public:
    explicit MemoryFile(std::vector<uint8_t>& bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ovix::IFile* get() const { return file_; }

private:
    ovix::IFile* file_ = nullptr;
};

// A stream over `bytes` that cannot tell its size (GetSize answers -1), as a
// network source may; reads, seeks and positions otherwise as a memory file.
ovix::IFile* NewSizelessFile(std::vector<uint8_t>& bytes);

// Owning reference to a new empty collection.
class Collection {
public:
    Collection();
    ~Collection();
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;
    ITagCollection* get() const { return collection_; }
    ITagCollection* operator->() const { return collection_; }

private:
    ITagCollection* collection_;
};

// One item in readable form: kind 1 the bytes, kind 2 converted to UTF-8,
// kind 3 the number in decimal, kind 4 "type mime bytes".
struct ItemText {
    std::string name;
    int32_t kind;
    std::string value;
    bool operator<(const ItemText& o) const;
    bool operator==(const ItemText& o) const;
};
std::ostream& operator<<(std::ostream& os, const ItemText& item);

ItemText Describe(const STagItem& item);
// Every item in the collection's order.
std::vector<ItemText> Dump(ITagCollection* collection);
// Items sorted, for comparisons that do not care about hash order.
std::vector<ItemText> Sorted(std::vector<ItemText> items);
// Every item in the collection, sorted.
std::vector<ItemText> SortedDump(ITagCollection* collection);
// The values of the items of one name, in the collection's order.
std::vector<std::string> ValuesOf(ITagCollection* collection, const char* name);

std::string Utf16ToUtf8ForTest(const uint16_t* units, size_t count);

// A collection that forwards to a real one and records the largest block
// asked of ReallocData and the largest item added.
class CountingCollection final : public ITagCollection {
public:
    CountingCollection();
    ~CountingCollection() override;
    ITagCollection* Clone() override { return inner_->Clone(); }
    void SetReplaceOnAdd(bool on) override { inner_->SetReplaceOnAdd(on); }
    const STagItem* Find(const char* name) override { return inner_->Find(name); }
    uint32_t Add(const STagItem* item) override;
    uint32_t Remove(const char* name) override { return inner_->Remove(name); }
    uint32_t GetCount() override { return inner_->GetCount(); }
    void CopyFrom(ITagCollection* other) override { inner_->CopyFrom(other); }
    void Clear() override { inner_->Clear(); }
    void* ReallocData(void* block, uint32_t size) override;
    bool First() override { return inner_->First(); }
    bool Next() override { return inner_->Next(); }
    const STagItem* Current() override { return inner_->Current(); }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    uint64_t largest_block = 0;
    uint64_t largest_item = 0;  // for pictures: the picture bytes

private:
    ITagCollection* inner_;
};

// Appends little-endian or big-endian numbers and raw text to a byte vector.
void PutLE32(std::vector<uint8_t>& out, uint32_t v);
void PutBE32(std::vector<uint8_t>& out, uint32_t v);
void PutText(std::vector<uint8_t>& out, const std::string& text, bool terminator = false);

}  // namespace tag_test
