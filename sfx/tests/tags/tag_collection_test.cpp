// The tag collection and the entries that add texts and numbers to it.

#include "sfx/tag_collection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "sfx/library.h"
#include "sfx/tag_reader.h"
#include "tag_test_support.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using sfxns::CTagCollection;
using sfxns::ITagCollection;
using sfxns::STagItem;
using sfxns::STagPicture;
using tag_test::Collection;
using tag_test::Dump;
using tag_test::ItemText;

// Size counts the closing zero: "first" gives 6. The item only points at the caller's name and
// text, so both must stay alive until Add has returned, and longer still when a borrow flag is
// passed.
STagItem Text(const char* name, const char* text, uint32_t flags = 0) {
    return {name, 1, 0, text, static_cast<uint32_t>(std::strlen(text) + 1), flags};
}

// Leaves out the last byte, the closing zero, so an item of size 6 yields 5 characters. It suits
// 8-bit text with a size of at least 1. A null item becomes "(none)", so a failed Find shows up as
// a readable mismatch instead of a null dereference.
std::string ValueAt(const STagItem* item) {
    return item != nullptr ? std::string(static_cast<const char*>(item->data), item->size - 1)
                           : std::string("(none)");
}

// The engine's exported entries point straight at these bodies.
static_assert(
    std::is_same_v<decltype(&sfxns::TagAddStringC), decltype(&sfxns::IUtil::TagAddStringC)>);
// These checks compare types, not addresses. A parameter or return type changed on one side alone
// stops the build, and so would turning the IUtil entry into a non-static member, whose pointer
// has a different type.
static_assert(
    std::is_same_v<decltype(&sfxns::TagAddStringW16), decltype(&sfxns::IUtil::TagAddStringW16)>);
static_assert(
    std::is_same_v<decltype(&sfxns::TagAddStringW32), decltype(&sfxns::IUtil::TagAddStringW32)>);
static_assert(
    std::is_same_v<decltype(&sfxns::TagAddNumber), decltype(&sfxns::IUtil::TagAddNumber)>);
static_assert(std::is_same_v<decltype(&sfxns::ReadTags), decltype(&sfxns::IUtil::ReadTags)>);
static_assert(
    std::is_same_v<decltype(&sfxns::GetID3GenreName), decltype(&sfxns::IUtil::GetID3GenreName)>);
// This entry is held against a written-out signature: the return value is the result code, and the
// new object comes back through the void** argument.
static_assert(std::is_same_v<decltype(&sfxns::CreateTagCollection),
                             uint32_t (*)(const ovix::SIdRecord*, void**)>);

TEST(TagCollection, AddRefusesIncompleteItems) {
    Collection c;
    const char text[] = "x";
    // A real, zeroed record, so that the size of 40 is what gets the last case refused; the
    // pictures accepted further down pass the full sizeof.
    const STagPicture picture{};
    const struct {
        const char* what;
        STagItem item;
    } cases[] = {
        {"null name", {nullptr, 1, 0, text, 2, 0}},
        {"null data", {"TNID__TITLE", 1, 0, nullptr, 2, 0}},
        {"size 0", {"TNID__TITLE", 1, 0, text, 0, 0}},
        {"picture record cut short", {"TNID__PICTURE", 4, 0, &picture, 40, 0}},
    };
    // Result 3 stands for an unusable argument. The label streamed after the check tells which row
    // failed.
    for (const auto& k : cases) EXPECT_EQ(c->Add(&k.item), 3u) << k.what;
    EXPECT_EQ(c->Add(nullptr), 3u);
    // A refused Add must leave nothing behind, not even a partly filled item.
    EXPECT_EQ(c->GetCount(), 0u);
    EXPECT_EQ(c->Remove(nullptr), 3u);
    EXPECT_EQ(c->Find(nullptr), nullptr);
    // A usable name that matches nothing gives 8, which callers can tell apart from the 3 for a
    // null name.
    EXPECT_EQ(c->Remove("TNID__TITLE"), 8u);
}

TEST(TagCollection, EqualNamesKeepTheirOrderUnlessReplaced) {
    Collection c;
    const STagItem first = Text("TNID__TITLE", "first");
    const STagItem second = Text("TNID__TITLE", "second");
    ASSERT_EQ(c->Add(&first), 0u);
    ASSERT_EQ(c->Add(&second), 0u);
    EXPECT_EQ(c->GetCount(), 2u);
    // With equal names Find returns the earliest added, and Remove takes away that one alone,
    // which is why "second" becomes visible after a single Remove.
    EXPECT_EQ(ValueAt(c->Find("TNID__TITLE")), "first");
    EXPECT_EQ(c->Remove("TNID__TITLE"), 0u);
    EXPECT_EQ(ValueAt(c->Find("TNID__TITLE")), "second");

    Collection r;
    // Replacing is a setting of the collection, off by default as the first half shows, and it has
    // to be set before the second Add to have an effect on it.
    r->SetReplaceOnAdd(true);
    ASSERT_EQ(r->Add(&first), 0u);
    ASSERT_EQ(r->Add(&second), 0u);
    EXPECT_EQ(r->GetCount(), 1u);
    EXPECT_EQ(ValueAt(r->Find("TNID__TITLE")), "second");

    // Names that differ in case are different names.
    const STagItem mixed = Text("TNID__Title", "mixed");
    // Replacing is still on here, so a comparison that ignored case would drop "second" and leave
    // the count at 1 instead of 2.
    ASSERT_EQ(r->Add(&mixed), 0u);
    EXPECT_EQ(r->GetCount(), 2u);
    EXPECT_EQ(ValueAt(r->Find("TNID__Title")), "mixed");
}

TEST(TagCollection, IteratesInKeyOrderWithOneCursor) {
    const char* names[] = {"TNID__TITLE", "TNID__ARTIST", "TNID__ALBUM"};
    // None of these insertion orders equals the expected result, and neither does alphabetical
    // order, which would put TNID__ALBUM first. The sequence ARTIST, TITLE, ALBUM can therefore
    // come only from the collection's own ordering.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const auto& order : orders) {
        Collection c;
        for (int i : order) {
            const STagItem item = Text(names[i], names[i]);
            ASSERT_EQ(c->Add(&item), 0u);
        }
        std::vector<std::string> seen;
        for (const ItemText& t : Dump(c.get())) seen.push_back(t.name);
        EXPECT_EQ(seen, (std::vector<std::string>{"TNID__ARTIST", "TNID__TITLE", "TNID__ALBUM"}));
        // Dump has walked the collection's single cursor to its end. From there Next keeps
        // returning false and Current stays null, however often they are called.
        EXPECT_FALSE(c->Next());
        EXPECT_EQ(c->Current(), nullptr);
        EXPECT_FALSE(c->Next());

        // Adding moves the cursor to the end until First.
        ASSERT_TRUE(c->First());
        const STagItem more = Text("TNID__GENRE", "x");
        ASSERT_EQ(c->Add(&more), 0u);
        EXPECT_EQ(c->Current(), nullptr);
        EXPECT_TRUE(c->First());
        EXPECT_NE(c->Current(), nullptr);
    }
}

TEST(TagCollection, CursorNeverRestsOnARemovedItem) {
    Collection c;
    const STagItem a = Text("TNID__ARTIST", "a");
    const STagItem t = Text("TNID__TITLE", "t");
    ASSERT_EQ(c->Add(&a), 0u);
    ASSERT_EQ(c->Add(&t), 0u);
    // The two Adds left the cursor at the end, so First is needed before Current can be read. It
    // lands on ARTIST, which sorts before TITLE.
    ASSERT_TRUE(c->First());
    ASSERT_STREQ(c->Current()->name, "TNID__ARTIST");
    // Removing another item leaves the cursor where it was.
    ASSERT_EQ(c->Remove("TNID__TITLE"), 0u);
    ASSERT_NE(c->Current(), nullptr);
    EXPECT_STREQ(c->Current()->name, "TNID__ARTIST");
    // Removing the item under the cursor, or clearing, leaves it at the end.
    ASSERT_EQ(c->Remove("TNID__ARTIST"), 0u);
    EXPECT_EQ(c->Current(), nullptr);
    EXPECT_FALSE(c->Next());
    // Clear gets a fresh item with the cursor on it, since a cursor already at the end would read
    // null whatever Clear did.
    ASSERT_EQ(c->Add(&a), 0u);
    ASSERT_TRUE(c->First());
    c->Clear();
    EXPECT_EQ(c->Current(), nullptr);
    EXPECT_EQ(c->GetCount(), 0u);
}

TEST(TagCollection, CopyFromAndClone) {
    Collection src;
    const STagItem one = Text("TNID__TITLE", "one");
    const STagItem two = Text("TNID__TITLE", "two");
    const STagItem art = Text("TNID__ARTIST", "art");
    for (const STagItem* i : {&one, &two, &art}) ASSERT_EQ(src->Add(i), 0u);

    Collection dst;
    dst->CopyFrom(src.get());
    // The Adds left src's cursor at the end, so it was CopyFrom that moved it. Code that is
    // halfway through iterating a collection loses its place when that collection is copied from.
    ASSERT_NE(src->Current(), nullptr);  // other's cursor rests on its first item
    EXPECT_STREQ(src->Current()->name, "TNID__ARTIST");
    EXPECT_EQ(Dump(dst.get()), Dump(src.get()));

    dst->CopyFrom(dst.get());  // itself: nothing changes
    // Emptying the target before reading the source would give 0 here, and appending would give 6.
    EXPECT_EQ(dst->GetCount(), 3u);

    Collection replacing;
    // CopyFrom obeys the target's replace setting: "one" arrives first and "two" then takes its
    // place, so one title is left of the source's two.
    replacing->SetReplaceOnAdd(true);
    replacing->CopyFrom(src.get());
    EXPECT_EQ(tag_test::ValuesOf(replacing.get(), "TNID__TITLE"), std::vector<std::string>{"two"});

    // Clone hands the caller a reference of its own, which must be given back with Release.
    ITagCollection* clone = src->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Dump(clone), Dump(src.get()));
    clone->Release();

    // A null source counts as an empty one: the call drops the three items held so far.
    dst->CopyFrom(nullptr);
    EXPECT_EQ(dst->GetCount(), 0u);
}

TEST(TagCollection, BorrowedAndHandedOverParts) {
    Collection c;
    // A borrowed name is kept by address, in the collection and in its clone.
    static const char kName[] = "TNID__TITLE";
    // Borrowing means the characters must outlive the collection and its clones, hence the static
    // array.
    const STagItem named = Text(kName, "x", sfxns::kTagNameBorrowed);
    ASSERT_EQ(c->Add(&named), 0u);
    // EXPECT_EQ on character pointers compares addresses; EXPECT_STREQ would also accept a copy.
    EXPECT_EQ(c->Find(kName)->name, kName);
    ITagCollection* clone = c->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Find(kName)->name, kName);
    clone->Release();

    // A handed-over block is kept without copying (and freed by the collection).
    auto* block = static_cast<char*>(c->ReallocData(nullptr, 6));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "given", 6);
    const STagItem given{"TNID__ALBUM", 1, 0, block, 6, sfxns::kTagDataHandedOver};
    ASSERT_EQ(c->Add(&given), 0u);
    const STagItem* stored = c->Find("TNID__ALBUM");
    EXPECT_EQ(stored->data, block);
    EXPECT_EQ(stored->flags, 0u);  // the hand-over bit is not kept
    // ReallocData follows realloc's pattern: a null pointer allocates, and size 0 frees the block
    // and returns null.
    EXPECT_EQ(c->ReallocData(c->ReallocData(nullptr, 8), 0), nullptr);
}

TEST(TagCollection, PicturesCopyTheirTextsAndFollowTheByteFlags) {
    uint8_t bytes[4] = {1, 2, 3, 4};
    char mime[] = "image/png";
    char description[] = "front";
    // Borrowed bytes: shared by the collection and its clone, freed by neither
    // (a free of this stack array would be caught by the sanitizer build).
    STagPicture picture{3, 0, mime, description, 10, 20, 24, 4, bytes};
    const STagPicture before = picture;
    // The second round adds kTagDataBorrowed and must pass the same checks: the bytes stay shared,
    // while the texts are still copied.
    for (uint32_t flags : {uint32_t{sfxns::kTagPictureBorrowed},
                           uint32_t{sfxns::kTagPictureBorrowed | sfxns::kTagDataBorrowed}}) {
        // Created with new instead of the Collection helper so that the result of the last Release
        // can be checked: 0 shows that the clone kept no reference to it.
        auto c = new CTagCollection();
        const STagItem item{"TNID__PICTURE", 4, 0, &picture, sizeof picture, flags};
        ASSERT_EQ(c->Add(&item), 0u);
        ITagCollection* clone = c->Clone();
        ASSERT_NE(clone, nullptr);
        for (ITagCollection* col : {static_cast<ITagCollection*>(c), clone}) {
            const auto* p = static_cast<const STagPicture*>(col->Find("TNID__PICTURE")->data);
            EXPECT_EQ(p->bytes, bytes);
            EXPECT_STREQ(p->mime, "image/png");
            EXPECT_NE(p->mime, mime);  // always the collection's own copy
            EXPECT_STREQ(p->description, "front");
            EXPECT_EQ(p->type, 3u);
            EXPECT_EQ(p->width, 10u);
            EXPECT_EQ(p->byte_count, 4u);
        }
        // The caller's record is never written into, even when it is borrowed.
        EXPECT_EQ(std::memcmp(&picture, &before, sizeof picture), 0);
        clone->Release();
        EXPECT_EQ(c->Release(), 0u);
    }

    // Copied and handed-over bytes.
    Collection c;
    const STagItem copied{"TNID__PICTURE", 4, 0, &picture, sizeof picture, 0};
    ASSERT_EQ(c->Add(&copied), 0u);
    const auto* p = static_cast<const STagPicture*>(c->Find("TNID__PICTURE")->data);
    // With no flags the four bytes are duplicated: a different address with the same content.
    EXPECT_NE(p->bytes, bytes);
    EXPECT_EQ(std::memcmp(p->bytes, bytes, 4), 0);
    auto* block = static_cast<uint8_t*>(c->ReallocData(nullptr, 4));
    ASSERT_NE(block, nullptr);
    // Null texts are allowed in a picture and stay null in the stored record.
    STagPicture handed{0, 0, nullptr, nullptr, 0, 0, 0, 4, block};
    const STagItem item{
        "TNID__PICTURE", 4, 0, &handed, sizeof handed, sfxns::kTagPictureHandedOver};
    ASSERT_EQ(c->Add(&item), 0u);
    ASSERT_TRUE(c->First());
    bool found = false;
    // Find would return the picture added earlier under the same name, so the walk looks for the
    // second one by the address of its bytes. An equal address also proves that the block was
    // taken over, not copied.
    for (bool more = c->First(); more; more = c->Next()) {
        const auto* q = static_cast<const STagPicture*>(c->Current()->data);
        if (q->bytes == block) {
            found = true;
            EXPECT_EQ(q->mime, nullptr);
            EXPECT_EQ(c->Current()->flags, 0u);
        }
    }
    // Without this check the test would pass even if the loop never met the block.
    EXPECT_TRUE(found);
}

// A collection keeps an item's name and a small value beside its record and
// larger ones in blocks of their own. Names and values of every length across
// that line, with items of the other copied kinds beside them: each reads
// back whole and aligned as a block of its own would be, through a clone and
// a CopyFrom that outlive their source (its freed memory written over by
// another collection), replacement and removal.
TEST(TagCollection, ItemsOfEverySizeStayWholeThroughCopiesReplacementAndRemoval) {
    const uint16_t wide[] = {'J', 0xE4, 'z', 'z', 0};
    const uint32_t number = 0xC0FFEE;
    const std::string long_name = "TNID__" + std::string(200, 'N');
    // Adds the tested name twice, with a 16-bit text between the two and other items around them,
    // so damage to a neighbour shows up as well. The items point into the strings passed in, which
    // live until the Adds are done.
    auto fill = [&](ITagCollection* c, const std::string& name, const std::string& value,
                    const std::string& later) {
        const STagItem items[] = {
            Text("TNID__ARTIST", "before"),
            Text(name.c_str(), value.c_str()),
            {"TNID__GENRE", sfxns::kTagKindText16, 0, wide, sizeof wide, 0},
            Text(name.c_str(), later.c_str()),
            {"TNID__DATE", sfxns::kTagKindNumber, 0, &number, sizeof number, 0},
            Text("TNID__ALBUM", "after"),
        };
        for (const STagItem& item : items) ASSERT_EQ(c->Add(&item), 0u);
    };
    // Moves the collection's cursor, and stops on the first data address that is not a multiple of
    // 16.
    auto aligned = [](ITagCollection* c) {
        for (bool more = c->First(); more; more = c->Next()) {
            if (reinterpret_cast<uintptr_t>(c->Current()->data) % 16 != 0) return false;
        }
        return true;
    };
    for (const std::string& name : {std::string("TNID__TITLE"), long_name}) {
        for (size_t length = 0; length < 300; ++length) {
            SCOPED_TRACE(std::to_string(name.size()) + "-byte name, " + std::to_string(length) +
                         "-byte text");
            const std::string value(length, static_cast<char>('a' + length % 26));
            // The two lengths add up to 299, so one value grows while the other shrinks: 0 and
            // 299, 100 and 199, 299 and 0. The sum is odd, so the lengths never match, and the two
            // values always differ.
            const std::string later(299 - length, 'L');
            auto* source = new CTagCollection();
            fill(source, name, value, later);
            const std::vector<ItemText> expected = Dump(source);
            ASSERT_EQ(expected.size(), 6u);
            EXPECT_EQ(tag_test::ValuesOf(source, name.c_str()),
                      (std::vector<std::string>{value, later}));
            EXPECT_TRUE(aligned(source));

            ITagCollection* clone = source->Clone();
            ASSERT_NE(clone, nullptr);
            Collection copy;
            copy->CopyFrom(source);
            // A result of 0 shows that neither the clone nor the copy holds a reference to the
            // source; from here on they must live on their own memory.
            EXPECT_EQ(source->Release(), 0u);
            {
                Collection scratch;  // takes the freed blocks and writes over them
                fill(scratch.get(), name, std::string(length, 'z'), std::string(299 - length, 'z'));
            }
            EXPECT_EQ(Dump(clone), expected);
            EXPECT_EQ(Dump(copy.get()), expected);
            EXPECT_TRUE(aligned(clone));
            EXPECT_TRUE(aligned(copy.get()));

            clone->SetReplaceOnAdd(true);
            const STagItem replacement = Text(name.c_str(), value.c_str());
            ASSERT_EQ(clone->Add(&replacement), 0u);
            // Replacing removes only the earliest item of that name and puts the new one behind
            // the remaining ones. At length 2 the values go from "cc", "LL..." to "LL...", "cc".
            EXPECT_EQ(tag_test::ValuesOf(clone, name.c_str()),
                      (std::vector<std::string>{later, value}));
            EXPECT_EQ(clone->Release(), 0u);

            EXPECT_EQ(copy->Remove(name.c_str()), 0u);
            EXPECT_EQ(tag_test::ValuesOf(copy.get(), name.c_str()),
                      std::vector<std::string>{later});
            EXPECT_EQ(copy->Remove(name.c_str()), 0u);
            // Both items of the name are gone by now, so a third Remove finds nothing.
            EXPECT_EQ(copy->Remove(name.c_str()), 8u);
            std::vector<ItemText> rest;
            for (const ItemText& t : expected)
                if (t.name != name) rest.push_back(t);
            // The four items with other names must come through both removals unchanged and in
            // their old order.
            EXPECT_EQ(Dump(copy.get()), rest);
        }
    }
}

TEST(TagCollection, ReleaseCountsDown) {
    auto* c = new CTagCollection();
    EXPECT_EQ(c->AddRef(), 2u);
    EXPECT_EQ(c->Release(), 1u);
    const STagItem item = Text("TNID__TITLE", "t");
    // One reference of two has been released, and the collection must still accept items.
    ASSERT_EQ(c->Add(&item), 0u);
    EXPECT_EQ(c->Release(), 0u);

    void* out = nullptr;
    ASSERT_EQ(sfxns::CreateTagCollection(nullptr, &out), 0u);
    auto* created = static_cast<ITagCollection*>(out);
    EXPECT_EQ(created->GetCount(), 0u);
    EXPECT_EQ(created->Release(), 0u);
    // A null output pointer has its own code, 4, distinct from the 3 that Add gives for a bad
    // argument.
    EXPECT_EQ(sfxns::CreateTagCollection(nullptr, nullptr), 4u);
}

// ---- the adding entries ----------------------------------------------------------------------

TEST(TagAddString, LengthRules) {
    Collection c;
    const char padded[] = "abc\0\0";  // 5 bytes given, 3 of them text
    EXPECT_TRUE(sfxns::TagAddStringC(c.get(), "A", padded, 5, 0));
    // Trailing zeros are trimmed and one closing zero is stored, so 5 given bytes become 3 of text
    // plus 1.
    EXPECT_EQ(c->Find("A")->size, 4u);
    // Length 0 means "read up to the closing zero", not "empty text".
    EXPECT_TRUE(sfxns::TagAddStringC(c.get(), "B", "up to zero", 0, 0));
    EXPECT_EQ(ValueAt(c->Find("B")), "up to zero");
    const char zeros[4] = {};
    // Text that trims down to nothing is refused, just like an empty string. These entries answer
    // with true or false, not with a result code.
    EXPECT_FALSE(sfxns::TagAddStringC(c.get(), "C", zeros, 4, 0));
    EXPECT_FALSE(sfxns::TagAddStringC(c.get(), "C", "", 0, 0));
    EXPECT_FALSE(sfxns::TagAddStringC(c.get(), "", "x", 0, 0));
    EXPECT_FALSE(sfxns::TagAddStringC(c.get(), nullptr, "x", 0, 0));
    EXPECT_FALSE(sfxns::TagAddStringC(c.get(), "C", nullptr, 0, 0));
    EXPECT_FALSE(sfxns::TagAddStringC(nullptr, "C", "x", 0, 0));
    EXPECT_EQ(c->GetCount(), 2u);

    const uint16_t units[] = {'h', 0xE9, 0, 0};
    EXPECT_TRUE(sfxns::TagAddStringW16(c.get(), "W", units, 4, 0));
    const STagItem* w = c->Find("W");
    EXPECT_EQ(w->kind, 2);
    // Size is in bytes, not units: of the 4 units 2 remain, and with the closing zero that makes 3
    // units of 2 bytes.
    EXPECT_EQ(w->size, 6u);
    EXPECT_EQ(tag_test::Describe(*w).value, "h\xC3\xA9");
    EXPECT_FALSE(sfxns::TagAddStringW16(c.get(), "W", units + 2, 2, 0));

    EXPECT_TRUE(sfxns::TagAddNumber(c.get(), "N", 0xDEADBEEF));
    const STagItem* n = c->Find("N");
    EXPECT_EQ(n->kind, 3);
    EXPECT_EQ(n->size, 4u);
    EXPECT_EQ(*static_cast<const uint32_t*>(n->data), 0xDEADBEEFu);
    EXPECT_FALSE(sfxns::TagAddNumber(c.get(), "", 1));
}

TEST(TagAddString, Utf32BecomesUtf16WithSurrogatePairs) {
    const struct {
        // Worked through for 0x1F600: minus 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give
        // 0xD83D and its lower ten, 0x200, give 0xDE00. In the fourth row 0xD800 and 0xD8FF turn
        // into 191, while 0xD900 passes through unchanged.
        std::vector<uint32_t> text;
        std::vector<uint16_t> units;
    } cases[] = {
        {{'a', 0x1F600, 'b'}, {'a', 0xD83D, 0xDE00, 'b'}},
        {{0x10000, 0x10FFFF}, {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        {{0xFEFF, 'x', 0xFFFE0000u, 'y'}, {'x', 'y'}},  // marks of either order dropped
        {{0xD800, 0xD8FF, 0xD900, 0xFFFF}, {191, 191, 0xD900, 0xFFFF}},
        {{0x12345678, 'z'}, {0x5678, 'z'}},  // beyond Unicode: the low 16 bits
    };
    for (const auto& k : cases) {
        Collection c;
        // The caller's UTF-32 buffer belongs to a vector, so the hand-over and borrow bits for
        // data must not reach the stored item. Borrowing the name does apply, and "T" is a literal
        // that outlives the collection.
        ASSERT_TRUE(sfxns::TagAddStringW32(
            c.get(), "T", k.text.data(), static_cast<uint32_t>(k.text.size()),
            sfxns::kTagDataHandedOver | sfxns::kTagDataBorrowed | sfxns::kTagNameBorrowed));
        const STagItem* item = c->Find("T");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, 2);
        EXPECT_EQ(item->flags, uint32_t{sfxns::kTagNameBorrowed});  // the text is always copied
        // Counts the units after conversion: the third row starts with 4 values, keeps 2 and is
        // stored in 6 bytes.
        ASSERT_EQ(item->size, (k.units.size() + 1) * 2);
        const auto* units = static_cast<const uint16_t*>(item->data);
        EXPECT_EQ(std::vector<uint16_t>(units, units + k.units.size()), k.units);
        EXPECT_EQ(units[k.units.size()], 0);
    }
    const uint32_t terminated[] = {0x1F3B5, 0};
    Collection c;
    // Length 0 stops at the closing zero here too. The expected UTF-8 is a single four-byte
    // character, so the stored pair must join up again.
    ASSERT_TRUE(sfxns::TagAddStringW32(c.get(), "T", terminated, 0, 0));
    EXPECT_EQ(tag_test::Describe(*c->Find("T")).value, "\xF0\x9F\x8E\xB5");
}

TEST(ID3Genres, NamesFollowThePublishedList) {
    EXPECT_EQ(sfxns::kID3GenreNameCount, 149u);
    EXPECT_STREQ(sfxns::GetID3GenreName(0), "Blues");
    // Index 148 still lies below the count of 149 yet already reads "None", as does any index
    // tried beyond the table, up to the largest 32-bit value.
    for (uint32_t i : {148u, 149u, 255u, 0xFFFFFFFFu})
        EXPECT_STREQ(sfxns::GetID3GenreName(i), "None");
    // The spellings this table keeps where copies of the list differ.
    const std::pair<uint32_t, const char*> kept[] = {
        {40, "AlternRock"},         {67, "Psychadelic"},     {123, "Acapella"},
        {136, "Christian Gangsta"}, {140, "Contemporary C"}, {147, "SynthPop"}};
    for (const auto& [index, name] : kept) EXPECT_STREQ(sfxns::GetID3GenreName(index), name);

    std::string error;
    const std::string& dir = tag_test::FixtureDir(&error);
    ASSERT_FALSE(dir.empty()) << error;
    std::ifstream list(dir + "/genres.txt");
    std::string line;
    uint32_t index = 0;
    // The line number, counted from 0, is the genre's index. Lines whose index is in the kept list
    // are skipped, as their spelling may differ from the file's.
    for (; std::getline(list, line); ++index) {
        bool differs = false;
        for (const auto& k : kept) differs |= k.first == index;
        if (!differs) {
            EXPECT_EQ(line, sfxns::GetID3GenreName(index)) << index;
        }
    }
    // Indexes 0 to 147 must have been read. A missing file would end the loop at once with 0 and
    // fail here.
    EXPECT_EQ(index, 148u);
}

}  // namespace
