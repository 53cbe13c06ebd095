// The module's entry: use count, named constants and the name table.
#include <gtest/gtest.h>

#include <cstring>

#include "mpeg_test_support.h"

namespace {

// Turns function pointers of different signatures into one comparable type. The cast from function
// to object pointer is only conditionally supported in C++, but POSIX platforms allow it.
template <typename F>
const void* Addr(F* f) {
    return reinterpret_cast<const void*>(f);
}

// Calls the functions directly, because a Module guard would hold a use of its own and the count
// would never reach 0. The count goes 0, 1, 2, 1, 0, so the test relies on every other user having
// closed what it opened.
TEST(MpegLibrary, InitReportsVersionAndCloseBalancesTheUseCount) {
    uint32_t version = 0;
    ASSERT_EQ(xMpegLibInit(&version), 1);
    EXPECT_EQ(version, 0x20001u);
    // A second init while in use succeeds and only adds a use; it needs its own close.
    ASSERT_EQ(xMpegLibInit(nullptr), 1);  // the out version is optional
    EXPECT_EQ(xMpegLibClose(), 1);
    EXPECT_EQ(xMpegLibClose(), 1);
    // Back at 0: a further close fails and changes nothing, so the next
    // init/close pair still works.
    EXPECT_EQ(xMpegLibClose(), 0);
    ASSERT_EQ(xMpegLibInit(nullptr), 1);
    EXPECT_EQ(xMpegLibClose(), 1);
    EXPECT_EQ(xMpegLibClose(), 0);
}

// No init is made here: the lookup of constants has to work without one.
TEST(MpegLibrary, NamedConstants) {
    const struct {
        const char* name;
        uint32_t value;
    } kCases[] = {
        {"xFalse", 0},
        {"xTrue", 1},
        {"xDEC_INFO_STREAM", 0},
        {"xDEC_INFO_TAG", 1},
        {"xDEC_INFO_CONFIG", 2},
        {"xDEC_INFO_BITRATE", 3},
        {"xDEC_CFG_16BIT", 0},
        {"xDEC_CFG_24BIT", 1},
        {"xDEC_CFG_32BIT", 2},
        {"xDEC_CFG_FLOAT", 3},
        {"xDEC_CFG_ST_SIGNED", 0},
        {"xDEC_CFG_ST_UNSIGNED", 1},
        {"xDEC_CFG_ST_FLOAT", 2},
        {"xSEEK_BYTES", 0},
        {"xSEEK_SAMPLES", 1},
        {"xSEEK_SECONDS", 2},
    };
    for (const auto& c : kCases) {
        // 77 is none of the expected values, so a lookup that answers 1 without writing its result
        // is noticed.
        uint32_t value = 77;
        EXPECT_EQ(xMpegLibGetEnum(c.name, &value), 1) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    uint32_t value = 77;
    EXPECT_EQ(xMpegLibGetEnum("xtrue", &value), 0);  // exact comparison
    EXPECT_EQ(xMpegLibGetEnum("xSEEK_FRAMES", &value), 0);
    EXPECT_EQ(xMpegLibGetEnum(nullptr, &value), 0);
    EXPECT_EQ(xMpegLibGetEnum("xTrue", nullptr), 0);
    // The failed lookups must leave the caller's variable as it was.
    EXPECT_EQ(value, 77u);
}

// Checks the two ways to reach a function against each other: by name, and through a member of the
// method table. Both must give the address of the function the test itself links to.
TEST(MpegLibrary, NameTableAndMethodTable) {
    const struct {
        const char* name;
        const void* target;
    } kNames[] = {
        {"xMpegDecCreate", Addr(&xMpegDecCreate)},
        {"xMpegDecCreateFd", Addr(&xMpegDecCreateFd)},
        {"xMpegDecDestroy", Addr(&xMpegDecDestroy)},
        {"xMpegDecReset", Addr(&xMpegDecReset)},
        {"xMpegDecConfigure", Addr(&xMpegDecConfigure)},
        {"xMpegDecGetInfo", Addr(&xMpegDecGetInfo)},
        {"xMpegDecProcess", Addr(&xMpegDecProcess)},
        {"xMpegDecSeek", Addr(&xMpegDecSeek)},
        {"xMpegEncCreate", Addr(&xMpegEncCreate)},
        {"xMpegEncDestroy", Addr(&xMpegEncDestroy)},
        {"xMpegEncConfigure", Addr(&xMpegEncConfigure)},
        {"xMpegEncProcess", Addr(&xMpegEncProcess)},
        {"xMpegEncFlush", Addr(&xMpegEncFlush)},
        {"xMpegEncAddTag", Addr(&xMpegEncAddTag)},
        {"xMpegEncGetTag", Addr(&xMpegEncGetTag)},
        {"xMpegLibInit", Addr(&xMpegLibInit)},
        {"xMpegLibClose", Addr(&xMpegLibClose)},
        {"xMpegLibGetEnum", Addr(&xMpegLibGetEnum)},
        {"xMpegLibGetMethod", Addr(&xMpegLibGetMethod)},
    };
    for (const auto& n : kNames) EXPECT_EQ(xMpegLibGetMethod(n.name), n.target) << n.name;
    // Differs from the real table name, used below, only in case. Together with the trailing space
    // in the next check it shows that names have to match exactly.
    EXPECT_EQ(xMpegLibGetMethod("xmpeglibmethods"), nullptr);
    EXPECT_EQ(xMpegLibGetMethod("xMpegDecCreate "), nullptr);
    EXPECT_EQ(xMpegLibGetMethod(nullptr), nullptr);

    // This one name answers with the table itself instead of a function, hence the cast to the
    // table type.
    const auto* t = static_cast<const xMpegLibMethodTable*>(xMpegLibGetMethod("xMpegLibMethods"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->version, 0x20001u);
    // The nineteen entries in their fixed order.
    const void* entries[] = {
        Addr(t->xMpegLibInit),      Addr(t->xMpegLibClose),   Addr(t->xMpegLibGetEnum),
        Addr(t->xMpegLibGetMethod), Addr(t->xMpegDecCreate),  Addr(t->xMpegDecCreateFd),
        Addr(t->xMpegDecDestroy),   Addr(t->xMpegDecReset),   Addr(t->xMpegDecConfigure),
        Addr(t->xMpegDecGetInfo),   Addr(t->xMpegDecProcess), Addr(t->xMpegDecSeek),
        Addr(t->xMpegEncCreate),    Addr(t->xMpegEncDestroy), Addr(t->xMpegEncConfigure),
        Addr(t->xMpegEncProcess),   Addr(t->xMpegEncFlush),   Addr(t->xMpegEncAddTag),
        Addr(t->xMpegEncGetTag)};
    // Runs parallel to entries: index 4, for example, is xMpegDecCreate in both. A new member has
    // to be added at the same place in both lists.
    const char* order[] = {
        "xMpegLibInit",      "xMpegLibClose",    "xMpegLibGetEnum",   "xMpegLibGetMethod",
        "xMpegDecCreate",    "xMpegDecCreateFd", "xMpegDecDestroy",   "xMpegDecReset",
        "xMpegDecConfigure", "xMpegDecGetInfo",  "xMpegDecProcess",   "xMpegDecSeek",
        "xMpegEncCreate",    "xMpegEncDestroy",  "xMpegEncConfigure", "xMpegEncProcess",
        "xMpegEncFlush",     "xMpegEncAddTag",   "xMpegEncGetTag"};
    // Looks each name up again and compares it with the member of that name, so two swapped
    // functions in the table would fail here.
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(entries[i], xMpegLibGetMethod(order[i])) << order[i];
}

// Covers which callback tables are accepted at creation and what each call answers for a null
// handle.
TEST(MpegLibrary, HandleCreationRules) {
    mpeg_test::Module m;
    // The decoder needs a table; the encoder falls back on descriptors.
    EXPECT_EQ(m->xMpegDecCreate(nullptr), nullptr);
    xMpegEnc* enc = m->xMpegEncCreate(nullptr);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(m->xMpegEncDestroy(enc), 1);
    // A complete table with one callback removed. Leaving out the table altogether is fine for the
    // encoder, but a table that is given must be complete.
    xMpegIo partial = mpeg_test::MemoryIo();
    partial.write = nullptr;
    EXPECT_EQ(m->xMpegEncCreate(&partial), nullptr);
    const xMpegIo full = mpeg_test::MemoryIo();
    enc = m->xMpegEncCreate(&full);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(m->xMpegEncDestroy(enc), 1);

    // Null handles are refused with each call's own failure value: 0 for most of them, but -1 for
    // the seek, where 0 is a valid position.
    EXPECT_EQ(m->xMpegDecDestroy(nullptr), 0);
    EXPECT_EQ(m->xMpegEncDestroy(nullptr), 0);
    EXPECT_EQ(m->xMpegDecReset(nullptr), 0);
    EXPECT_EQ(m->xMpegDecCreateFd(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(m->xMpegDecSeek(nullptr, 0, xSEEK_SAMPLES), -1);
    uint32_t got = 5;
    char buffer[16];
    EXPECT_EQ(m->xMpegDecProcess(nullptr, buffer, sizeof(buffer), &got), 0);
}

}  // namespace
