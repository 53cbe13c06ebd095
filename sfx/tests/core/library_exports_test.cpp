// The entry's export table: every exported entry in its place, found by
// name and through object creation, and the entries that reach other areas'
// bodies through the entry's table of built-in parts.
#include <gtest/gtest.h>

#include <set>

#include "sfx/library.h"

namespace {

namespace engine = ::ovix::OVIX_SFX_NS;

TEST(LibraryExports, TableHoldsTheTwentyEightEntriesInOrder) {
    // Position counts as well as spelling: the loop below reads row i of the table against name i
    // here. The list must hold at least kLibraryEntryCount names, or kNames[i] would run past its
    // end.
    static const char* const kNames[] = {
        "ILibrary::Initialize",
        "ILibrary::Close",
        "ILibrary::ThreadCleanup",
        "ILibrary::QueryInterface",
        "ILibrary::QueryDescription",
        "ILibrary::QuerySetup",
        "IUtil::SleepThread",
        "IUtil::ConvertMsecToTimeFormat",
        "IUtil::GetID3GenreName",
        "IUtil::GetID3GenreNameListSize",
        "IUtil::ReadTags",
        "IUtil::TagAddStringC",
        "IUtil::TagAddStringW16",
        "IUtil::TagAddStringW32",
        "IUtil::TagAddNumber",
        "IUtil::ConvertDataEndianness",
        "IUtil::GetFramesFromGranularity",
        "IUtil::GetFilterSetupFromFrequencyRange",
        "IUtil::GetFilter",
        "IUtil::GetFilterFrequencyResponse",
        "IUtil::IsFilterActive",
        "IMapMgr2D::Create",
        "IMapMgr2D::Destroy",
        "IMapMgr2D::DestroyForDevice",
        "IMapMgr2D::AddSound",
        "IMapMgr2D::RemoveSound",
        "IMapMgr2D::AddListener",
        "IMapMgr2D::RemoveListener",
    };
    const engine::SLibraryEntry* table = engine::GetLibraryEntries();
    std::set<void*> addresses;
    for (uint32_t i = 0; i < engine::kLibraryEntryCount; ++i) {
        SCOPED_TRACE(kNames[i]);
        // Asserted rather than expected, because the string comparison after it needs a real name
        // to work on.
        ASSERT_NE(table[i].name, nullptr);
        EXPECT_STREQ(table[i].name, kNames[i]);
        EXPECT_NE(table[i].address, nullptr);
        EXPECT_EQ(engine::GetLibraryEntry(kNames[i]), table[i].address);
        // Collecting the addresses in a set drops duplicates, so the size check after the loop
        // fails if two names lead to the same body.
        addresses.insert(table[i].address);
    }
    EXPECT_EQ(addresses.size(), 28u);
    // One row past the last entry closes the table with a null name and a null address, so a
    // reader can walk it without knowing the count.
    EXPECT_EQ(table[28].name, nullptr);
    EXPECT_EQ(table[28].address, nullptr);

    EXPECT_EQ(engine::GetLibraryEntry("ILibrary::QueryInterface"),
              reinterpret_cast<void*>(&engine::ILibrary::QueryInterface));
    // Lookup by name is exact: a change of case or one trailing space already misses, and a miss
    // answers null.
    EXPECT_EQ(engine::GetLibraryEntry("ilibrary::queryinterface"), nullptr);
    EXPECT_EQ(engine::GetLibraryEntry("ILibrary::QueryInterface "), nullptr);
    EXPECT_EQ(engine::GetLibraryEntry(nullptr), nullptr);

    // Plug-ins find the same table through object creation.
    const ovix::SIdRecord id{engine::kIdExportTable, 1, engine::kEngineFamily};
    void* out = nullptr;
    EXPECT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
    // The very same pointer is handed out, not a copy of the table.
    EXPECT_EQ(out, table);
}

TEST(LibraryUtil, EntriesReachTheTagBodies) {
    // ID3v1 genre 0 is "Blues", 17 "Rock"; unknown indices give "None".
    auto genre = reinterpret_cast<const char* (*)(uint32_t)>(
        engine::GetLibraryEntry("IUtil::GetID3GenreName"));
    ASSERT_NE(genre, nullptr);
    EXPECT_STREQ(genre(0), "Blues");
    EXPECT_STREQ(genre(17), "Rock");
    EXPECT_STREQ(genre(200), "None");
    // A null tag collection is refused with false, for numbers and for strings alike.
    EXPECT_FALSE(engine::IUtil::TagAddNumber(nullptr, "TNID__TRACKNUMBER", 3));
    EXPECT_FALSE(engine::IUtil::TagAddStringC(nullptr, "TNID__TITLE", "x", 0, 0));
}

}  // namespace
