// The library entry: start and stop, records, object creation,
// result texts, error and trap reports, the log, and object ids.
#include "sfx/library.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/cfactory.h"
#include "core/library_state.h"
#include "core/services.h"
#include "core_test_support.h"
#include "oxalib/debug.h"
#include "oxalib/file.h"
#include "oxalib/module.h"
#include "sfx/named_collection.h"
#include "sfx/result.h"
#include "sfx/system.h"

namespace sfx_core_test {
namespace {

using engine::ILibrary::Close;
using engine::ILibrary::Initialize;

// Stands in for another area's class creator in the table of built-in parts.
struct StandInCreator {
    // Both fields are static because the table of built-in parts takes a plain function pointer,
    // which cannot carry an object of its own. The address of object serves as a recognisable
    // result; its value is not used.
    static inline int object = 0;
    static inline const ovix::SIdRecord* requested = nullptr;
    static uint32_t Create(const ovix::SIdRecord* id, void** out) {
        requested = id;
        *out = &object;
        return 0;
    }
};

// All seven entries share one signature, which is what lets a single braced list hold them. The
// second argument is non-null but points at nothing usable, so an entry has to answer 7 without
// reading through it.
TEST(LibraryExports, MapManagerEntriesAnswerNotSupported) {
    using namespace engine::IMapMgr2D;
    for (auto entry : {&Create, &Destroy, &DestroyForDevice, &AddSound, &RemoveSound, &AddListener,
                       &RemoveListener})
        EXPECT_EQ(entry(nullptr, reinterpret_cast<void*>(1)), 7u);
}

TEST(LibraryResults, TextsOfEveryCode) {
    // The index is the result code. Codes without a text of their own, such as 5 to 7 and 29 to
    // 33, share "Undefined error", so 7 ("not supported" in the tests here) has no wording of its
    // own.
    static const char* const kTexts[] = {
        "No error",
        "Failed with unknown reason",
        "No free memory available for operation to complete",
        "Invalid function parameter/argument",
        "Invalid handle",
        "Undefined error",
        "Undefined error",
        "Undefined error",
        "Not found",
        "Undefined error",
        "Undefined error",
        "Undefined error",
        "Invalid file",
        "Invalid interface version",
        "Failed operation: access violation",
        "Failed creating decoder",
        "Failed creating encoder",
        "Invalid filter/effect slot",
        "Failed operation attempt on invalid device object",
        "Failed creating valid capturing device",
        "Failed operation with third-party library",
        "Default sound device not present",
        "Audio format not found",
        "Audio codec not found",
        "Dependant library not found",
        "Failed reading sound stream",
        "Failed writing sound stream",
        "Failed seeking sound stream",
        "Failed codec: bad sample bitsize",
        "Undefined error",
        "Undefined error",
        "Undefined error",
        "Undefined error",
        "Undefined error",
        "Unsupported audio data format",
    };
    for (uint32_t code = 0; code < 35; ++code) EXPECT_STREQ(engine::ResultText(code), kTexts[code]);
    // 35 is the first code past the table and 0xFFFFFFFF the largest possible; both must land on
    // the fallback text instead of indexing out of range.
    EXPECT_STREQ(engine::ResultText(35), "Undefined error");
    EXPECT_STREQ(engine::ResultText(0xFFFFFFFFu), "Undefined error");
}

TEST(LibraryRecords, DescriptionWorksBeforeAnyStart) {
    engine::SLibraryDescription d{};
    // The size is the room the caller offers, and more than the record needs is accepted.
    ASSERT_EQ(engine::ILibrary::QueryDescription(&d, 1000), 0u);
    EXPECT_EQ(d.major, 4u);
    EXPECT_EQ(d.minor, 4u);
    EXPECT_EQ(d.build, 7224u);
    EXPECT_EQ(d.reserved, 0u);
    EXPECT_STREQ(d.version, "4.4.7224");
    EXPECT_STREQ(d.full_version, "4.4.7224-arm64-gcc-ios-release");
    EXPECT_STREQ(d.banner, "KESTROV SFX: audio engine ver. 4.4.7224-arm64-gcc-ios-release");

    uint8_t partial[40];
    // The fill pattern shows where writing stopped. With 12 bytes offered, byte 0 becomes the low
    // byte of the major version, 4, while byte 12 must still hold 0xAB.
    std::memset(partial, 0xAB, sizeof(partial));
    ASSERT_EQ(engine::ILibrary::QueryDescription(partial, 12), 0u);
    EXPECT_EQ(partial[0], 4);
    EXPECT_EQ(partial[12], 0xAB);
    EXPECT_EQ(engine::ILibrary::QueryDescription(nullptr, 40), 3u);
}

TEST(LibraryStart, BadBlockChangesNothing) {
    ScopedBuiltins builtins;
    const engine::SLibraryInit init = MakeInit(nullptr);
    // The size has to be exactly 80: one byte less or more is refused just like a null block.
    EXPECT_EQ(Initialize(&init, 79), 3u);
    EXPECT_EQ(Initialize(&init, 81), 3u);
    EXPECT_EQ(Initialize(nullptr, 80), 3u);
    // A refused start is not counted, so Close has nothing to undo and answers 1, and the setup
    // query finds no library and answers 4.
    EXPECT_EQ(Close(), 1u);
    engine::SLibrarySetup setup{};
    EXPECT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 4u);
}

TEST(LibraryStart, StartsAndStopsAreCounted) {
    ScopedBuiltins builtins;
    // These counters are static and keep what earlier tests left in them, so they are reset before
    // the first start.
    FakeApi::created = 0;
    FakeApi::destroyed = 0;
    const engine::SLibraryInit init = MakeInit(nullptr);
    ASSERT_EQ(Initialize(&init, 80), 0u);
    EXPECT_EQ(Initialize(&init, 80), 0u);  // only counted
    // Two starts, one audio API object: the second Initialize raises the count and creates
    // nothing. The count goes 1, 2 here, then 1, 0 through the two closes, and the object is
    // destroyed when it reaches 0.
    EXPECT_EQ(FakeApi::created.load(), 1);

    EXPECT_EQ(Close(), 0u);  // still running
    engine::SLibrarySetup setup{};
    EXPECT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 0u);
    EXPECT_EQ(FakeApi::destroyed.load(), 0);

    EXPECT_EQ(Close(), 0u);  // the last close stops it
    EXPECT_EQ(FakeApi::destroyed.load(), 1);
    EXPECT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 4u);
    // A close too many answers 1 and does not push the count below zero; otherwise a later start
    // would be out of step.
    EXPECT_EQ(Close(), 1u);
}

TEST(LibraryStart, WithoutAnAudioApiTheStartFailsButStaysCounted) {
    ScopedBuiltins builtins;
    // Only API<openal>, which this build does not provide.
    const engine::SLibraryInit init = MakeInit(nullptr, engine::kApiOpenAL);
    // The failing start answers 8 but still takes a place in the count. A caller must therefore
    // pair it with a Close, even though it got an error.
    EXPECT_EQ(Initialize(&init, 80), 8u);
    EXPECT_EQ(Initialize(&init, 80), 0u);  // counted: no further work
    engine::SLibrarySetup setup{};
    // The half-made library already keeps its setup, so the requested flags can be read back
    // although no API was found for them.
    EXPECT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 0u);
    EXPECT_EQ(setup.api_flags, engine::kApiOpenAL);
    EXPECT_EQ(Close(), 0u);
    EXPECT_EQ(Close(), 0u);  // the half-made library stops cleanly
    EXPECT_EQ(Close(), 1u);
}

TEST(LibraryStart, SetupRecordAndApiFlagZero) {
    ScopedBuiltins builtins;
    // The folder list goes in without a closing semicolon and is read back with one. The option
    // word has its top bit set, which shows that all 32 bits survive.
    engine::SLibraryInit init = MakeInit(nullptr, 0, "/opt/a;/opt/b", 0x80000001u);
    ASSERT_EQ(Initialize(&init, 80), 0u);  // flags 0 count as the native API

    engine::SLibrarySetup setup{};
    ASSERT_EQ(engine::ILibrary::QuerySetup(&setup, 100), 0u);
    EXPECT_EQ(setup.api_flags, 1u);
    EXPECT_EQ(setup.options, 0x80000001u);
    EXPECT_STREQ(setup.plugin_folders, "/opt/a;/opt/b;");
    // The build's sample width: plug-in formats deliver floats of it.
    EXPECT_EQ(setup.widths[0], engine::ByBuild(64u, 32u));
    EXPECT_EQ(setup.widths[1], engine::ByBuild(64u, 32u));
    EXPECT_EQ(setup.widths[2], engine::ByBuild(64u, 32u));
    EXPECT_EQ(setup.reserved, 0u);

    uint8_t partial[32];
    std::memset(partial, 0xCD, sizeof(partial));
    // Eight bytes cover the two leading 32-bit words, the API flags and the options. Byte 8 keeps
    // its fill value, so nothing is written beyond the size given.
    ASSERT_EQ(engine::ILibrary::QuerySetup(partial, 8), 0u);  // only the two flag words
    uint32_t words[2];
    std::memcpy(words, partial, 8);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 0x80000001u);
    EXPECT_EQ(partial[8], 0xCD);
    // Null is refused with 3 even while the library runs, unlike the 4 that stands for a stopped
    // library.
    EXPECT_EQ(engine::ILibrary::QuerySetup(nullptr, 32), 3u);
    EXPECT_EQ(Close(), 0u);
}

TEST(LibraryObjects, CreationByInterfaceId) {
    void* out = nullptr;
    ovix::SIdRecord id{engine::kIdFactory, 1, engine::kEngineFamily};
    // The two null cases have different answers: 4 for a missing place to put the object, 3 for a
    // missing id.
    EXPECT_EQ(engine::ILibrary::QueryInterface(&id, nullptr), 4u);
    EXPECT_EQ(engine::ILibrary::QueryInterface(nullptr, &out), 3u);
    // Stopped: no factory, and unknown ids are not found.
    EXPECT_EQ(engine::ILibrary::QueryInterface(&id, &out), 2u);
    ovix::SIdRecord unknown{0x12345678, 1, engine::kEngineFamily};
    EXPECT_EQ(engine::ILibrary::QueryInterface(&unknown, &out), 8u);
    // The named collection works without a started library.
    ovix::SIdRecord named{engine::kIdNamedCollection, 1, engine::kEngineFamily};
    ASSERT_EQ(engine::ILibrary::QueryInterface(&named, &out), 0u);
    // The caller owns what QueryInterface creates and has to give it back, here through Release
    // and for the system further down through Destroy.
    static_cast<engine::INamedCollection*>(out)->Release();

    StartedLibrary lib;
    ASSERT_EQ(lib.answer, 0u);
    ASSERT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
    // The cast to IFactory matters: out is a void pointer, and callers cast it straight back to
    // the interface, so it must hold the address of that base and not merely of the factory
    // object.
    EXPECT_EQ(out, static_cast<engine::IFactory*>(engine::LibraryFactory()));
    // A wrong version falls through to the class store, which has nothing.
    ovix::SIdRecord system_v2{engine::kIdSystem, 2, engine::kEngineFamily};
    EXPECT_EQ(engine::ILibrary::QueryInterface(&system_v2, &out), 8u);
    EXPECT_EQ(engine::ILibrary::QueryInterface(&unknown, &out), 8u);

    ovix::SIdRecord system{engine::kIdSystem, 1, engine::kEngineFamily};
    ASSERT_EQ(engine::ILibrary::QueryInterface(&system, &out), 0u);
    static_cast<engine::ISystem*>(out)->Destroy();
    // Classes of other areas come through the same table: the creator gets
    // the request and its answer is handed back.
    lib.builtins->create_tag_collection = &StandInCreator::Create;
    ovix::SIdRecord tags{engine::kIdTagCollection, 1, engine::kEngineFamily};
    ASSERT_EQ(engine::ILibrary::QueryInterface(&tags, &out), 0u);
    EXPECT_EQ(out, &StandInCreator::object);
    // Comparing addresses shows that the creator receives the caller's own record, not a copy.
    EXPECT_EQ(StandInCreator::requested, &tags);
    // A class whose area is not in this build answers "not supported".
    lib.builtins->create_capture = nullptr;
    ovix::SIdRecord capture{engine::kIdCapture, 1, engine::kEngineFamily};
    // A known class without a creator gives 7, while an id nobody knows gives 8, so a caller can
    // tell the two apart.
    EXPECT_EQ(engine::ILibrary::QueryInterface(&capture, &out), 7u);

    // Requests for the foundation's module go to the foundation.
    ovix::SIdRecord files{ovix::ovixcore::kClassFileFactory, 1, ovix::ovixcore::kModuleId};
    ASSERT_EQ(engine::ILibrary::QueryInterface(&files, &out), 0u);
    static_cast<ovix::IFileFactory*>(out)->Release();
    ovix::SIdRecord bad_files{0x1, 1, ovix::ovixcore::kModuleId};
    EXPECT_EQ(engine::ILibrary::QueryInterface(&bad_files, &out), 8u);
}

TEST(LibraryObjects, SystemBackendWritesIntoTheLog) {
    StartedLibrary lib;
    ASSERT_EQ(lib.answer, 0u);
    const ovix::SIdRecord id{engine::kIdSystemBackend, 1, engine::kEngineFamily};
    void* out = nullptr;
    ASSERT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
    auto* backend = static_cast<engine::ISystemBackend*>(out);
    // Were this text used as a format, "%s" would read an argument that was not passed. It has to
    // arrive character for character.
    backend->Log(1, "50% of %s done");  // the text is never taken for a format
    backend->Log(3, "  ++ audio format: TEST");
    // The id, the throw flag and the text are joined into one line, "id[7] throw[1] bad header",
    // which goes out at level 2.
    backend->ReportException(7, "bad header", 1);
    backend->Destroy();
    EXPECT_TRUE(lib.host.HasLine(1, "50% of %s done"));
    EXPECT_TRUE(lib.host.HasLine(2, "id[7] throw[1] bad header"));
    // Level 3 does not reach the host from here either, the same as for direct calls of the log.
    EXPECT_FALSE(lib.host.AnyLineContains("audio format"));
}

TEST(LibraryUtil, TimeSplitAndFrameCounts) {
    engine::STimeFormat t{};
    // 3723004 ms is 1 x 3600000 + 2 x 60000 + 3 x 1000 + 4, hence 1 h, 2 min, 3 s and 4 ms. The
    // answer is the caller's own record, so the call can be used inside an expression.
    ASSERT_EQ(engine::IUtil::ConvertMsecToTimeFormat(3723004, &t), &t);
    EXPECT_EQ(t.milliseconds, 4);
    EXPECT_EQ(t.seconds, 3);
    EXPECT_EQ(t.minutes, 2);
    EXPECT_EQ(t.hours, 1);
    // Negative times split towards zero and keep their sign in each part: -1500 gives -1 s and
    // -500 ms, not -2 s and +500 ms.
    ASSERT_EQ(engine::IUtil::ConvertMsecToTimeFormat(-1500, &t), &t);
    EXPECT_EQ(t.milliseconds, -500);
    EXPECT_EQ(t.seconds, -1);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.hours, 0);
    EXPECT_EQ(engine::IUtil::ConvertMsecToTimeFormat(5, nullptr), nullptr);

    EXPECT_EQ(engine::IUtil::GetFramesFromGranularity(1000, 44100), 44100u);
    // The frame count is rate x 1000 / granularity. Here 44100000 / 11 is about 4009090.9 and the
    // answer is 4009092, the next multiple of four, so a plain truncating division would not pass.
    EXPECT_EQ(engine::IUtil::GetFramesFromGranularity(11, 44100), 4009092u);
    // Zero granularity answers 0 instead of dividing by zero.
    EXPECT_EQ(engine::IUtil::GetFramesFromGranularity(0, 44100), 0u);
    // 48000 at the default block rate of 200000: 240 frames.
    EXPECT_EQ(engine::IUtil::GetFramesFromGranularity(200000, 48000), 240u);
    EXPECT_EQ(engine::IUtil::GetID3GenreNameListSize(), 149u);
}

TEST(LibraryErrors, ReportsThroughTheHostCallback) {
    // Without a library the answer is 4 and not the code passed in; with one running, the code
    // itself comes back.
    EXPECT_EQ(engine::ReportError(12, "x", false), 4u);  // no library

    StartedLibrary lib;
    ASSERT_EQ(lib.answer, 0u);
    // Code 0 is no error and is not passed to the host, which is why the count below is 4: one
    // report each for 35 and 12, and two for 22.
    EXPECT_EQ(engine::ReportError(0, "ignored", false), 0u);
    EXPECT_EQ(engine::ReportError(35, nullptr, false), 35u);
    EXPECT_EQ(engine::LastErrorCode(), 35);
    EXPECT_EQ(engine::ReportError(12, "track.flac", false), 12u);
    // The third argument asks for an exception. The host is told first and the throw comes after,
    // so both throwing calls leave their entry in the list.
    EXPECT_THROW(engine::ReportError(22, nullptr, true), oxa::exception);
    try {
        engine::ReportError(22, nullptr, true);
    } catch (const oxa::exception& e) {
        EXPECT_STREQ(e.what(), "NotifyError(): execution failed on error");
    }
    std::lock_guard<std::mutex> g(lib.host.mutex);
    ASSERT_EQ(lib.host.errors.size(), 4u);
    EXPECT_EQ(lib.host.errors[0].level, 35u);
    EXPECT_EQ(lib.host.errors[0].text, "Undefined error");
    EXPECT_EQ(lib.host.errors[1].level, 12u);
    // A detail text is added in brackets after the text of the code; with a null detail, as for
    // 22, the text stands alone.
    EXPECT_EQ(lib.host.errors[1].text, "Invalid file [track.flac]");
    EXPECT_EQ(lib.host.errors[2].text, "Audio format not found");
}

// Counts its calls through the user pointer before throwing, so the test can see how often it was
// really reached.
void ThrowingErrorCallback(uint32_t, const char*, void* user) {
    ++*static_cast<int*>(user);
    throw 1;
}

TEST(LibraryErrors, ThrowingCallbackIsForgotten) {
    ScopedBuiltins builtins;
    int calls = 0;
    engine::SLibraryInit init = MakeInit(nullptr);
    init.error = &ThrowingErrorCallback;
    init.user_data = &calls;
    ASSERT_EQ(Initialize(&init, 80), 0u);
    // The capture spans both reports, so the exact match proves that the message is written once.
    // The first report calls the handler, catches the exception and drops the handler; the second
    // finds none, and both still return their code.
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine::ReportError(3, nullptr, false), 3u);
    EXPECT_EQ(engine::ReportError(3, nullptr, false), 3u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "failed while calling error handler method: function pointer vanished under foot");
    EXPECT_EQ(calls, 1);
    // The stop comes before calls goes out of scope, since the library was given its address as
    // user data.
    EXPECT_EQ(Close(), 0u);
}

TEST(LibraryLog, LevelsReachingTheHost) {
    StartedLibrary lib;
    ASSERT_EQ(lib.answer, 0u);
    engine::Log(0, "info %d", 1);
    engine::Log(2, "error %s", "e");
    engine::Log(3, "progress");
    engine::Log(4, "fifth");
    engine::Log(5, "dropped");
    // A null format is skipped and leaves no line, not even an empty one.
    engine::Log(0, nullptr);
    // 5000 characters plus the closing mark must arrive uncut, so the log may not be bound to a
    // short fixed buffer.
    const std::string long_line(5000, 'x');
    engine::Log(1, "%s!", long_line.c_str());
    EXPECT_TRUE(lib.host.HasLine(0, "info 1"));
    EXPECT_TRUE(lib.host.HasLine(2, "error e"));
    EXPECT_TRUE(lib.host.HasLine(4, "fifth"));
    EXPECT_TRUE(lib.host.HasLine(1, long_line + "!"));
    EXPECT_FALSE(lib.host.AnyLineContains("progress"));
    EXPECT_FALSE(lib.host.AnyLineContains("dropped"));
    std::lock_guard<std::mutex> g(lib.host.mutex);
    // Eight calls leave four lines: levels 0, 2, 4 and 1. The exact count also shows that starting
    // the library wrote nothing to the host.
    EXPECT_EQ(lib.host.lines.size(), 4u);
}

TEST(LibraryLog, NoLogCallbackMeansNoLog) {
    ScopedBuiltins builtins;
    // Trap reports are switched on here, so the silence below comes from the missing callback and
    // not from a disabled option. Nothing may fall back to stdout or stderr.
    engine::SLibraryInit init = MakeInit(nullptr, 1, nullptr, engine::kOptionTrapReports);
    ASSERT_EQ(Initialize(&init, 80), 0u);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine::Log(0, "nothing");
    engine::Log(2, "nothing");
    engine::ReportTrap(1, "f", "nothing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Close(), 0u);
}

TEST(LibraryTrap, WrittenOnlyWhenEnabled) {
    {
        StartedLibrary lib;
        ASSERT_EQ(lib.answer, 0u);
        // The id is returned even when nothing is written, so callers can pass it on whatever the
        // options are.
        EXPECT_EQ(engine::ReportTrap(9, "f", "m"), 9u);
        // Declared after lib, the lock is released before lib is destroyed at the end of the
        // block.
        std::lock_guard<std::mutex> g(lib.host.mutex);
        EXPECT_TRUE(lib.host.lines.empty());
    }
    StartedLibrary lib(engine::kOptionTrapReports);
    ASSERT_EQ(lib.answer, 0u);
    EXPECT_EQ(engine::ReportTrap(2, "_Clear", "leaking %d objects", 3), 2u);
    // A null function name is shown as "undefined", whereas a null message leaves out its whole
    // line.
    EXPECT_EQ(engine::ReportTrap(5, nullptr, nullptr), 5u);
    const std::string head = "\n|================ oVixSFX Debugger Trap ==================|\n";
    const std::string foot = "|=========================================================|\n";
    // The report goes out as a single log line at level 2, with its line breaks inside, so the
    // comparison has to match the full frame including the empty line at the end.
    EXPECT_TRUE(lib.host.HasLine(2, head +
                                        "| Function: _Clear\n| Error Id: 2\n"
                                        "| Message: leaking 3 objects\n" +
                                        foot + "\n"));
    EXPECT_TRUE(lib.host.HasLine(2, head + "| Function: undefined\n| Error Id: 5\n" + foot + "\n"));
    // A message longer than the stack buffer arrives whole.
    const std::string long_message(3000, 'm');
    engine::ReportTrap(1, "g", "%s", long_message.c_str());
    EXPECT_TRUE(lib.host.AnyLineContains("| Message: " + long_message + "\n"));
}

TEST(LibraryIds, NumbersPerKindRestartWithTheLibrary) {
    // Numbers start at 1, which leaves 0 free to mean that none could be given: no library here,
    // and the unknown kind 6 further down.
    EXPECT_EQ(engine::NextObjectId(2), 0u);  // no library
    // The tag fills the top bits and the number the low ones, so equal numbers of different kinds
    // still give different ids. Building an id needs no running library.
    EXPECT_EQ(engine::MakeObjectId(engine::kTagSound, 1), 0x1100000000000001ull);
    EXPECT_EQ(engine::MakeObjectId(engine::kTagSubMix, 7), 0x2000000000000007ull);
    EXPECT_EQ(engine::MakeObjectId(engine::kTagMasterMix, 2), 0x3000000000000002ull);
    {
        StartedLibrary lib;
        EXPECT_EQ(engine::NextObjectId(engine::kKindSound), 1u);
        EXPECT_EQ(engine::NextObjectId(engine::kKindSound), 2u);
        // Kinds count separately: after two sounds the first master mix still gets 1.
        EXPECT_EQ(engine::NextObjectId(engine::kKindMasterMix), 1u);
        EXPECT_EQ(engine::NextObjectId(6), 0u);
        EXPECT_EQ(engine::NextChangeStamp(), 1u);
        EXPECT_EQ(engine::NextMasterMixNumber(), 1u);
    }
    // The block above has ended the first library, so this start is a real one and the counters
    // begin again. Ids are therefore not unique across a stop and a new start.
    StartedLibrary lib;
    EXPECT_EQ(engine::NextObjectId(engine::kKindSound), 1u);
    EXPECT_EQ(engine::NextChangeStamp(), 1u);
}

TEST(LibraryIds, UniqueUnderConcurrency) {
    StartedLibrary lib;
    constexpr int kThreads = 6, kEach = 2000;
    // Sized before the threads start, so the outer vector does not move and each thread fills only
    // its own slot without a lock.
    std::vector<std::vector<uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                got[t].push_back(engine::NextObjectId(engine::kKindSubMix));
                // The three counters all begin at 1 and would collide in one set. Bit 40 marks the
                // stamps and bit 50 the master mix numbers, far above the 12000 values each
                // counter reaches.
                got[t].push_back(engine::NextChangeStamp() | (uint64_t{1} << 40));
                got[t].push_back(engine::NextMasterMixNumber() | (uint64_t{1} << 50));
            }
        });
    for (auto& th : threads) th.join();
    std::set<uint64_t> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    // 3 x 6 x 2000 = 36000 different values: a number given out twice would make the set smaller.
    EXPECT_EQ(all.size(), size_t{3} * kThreads * kEach);
    EXPECT_EQ(*all.begin(), 1u);
    // 12000 sub-mix numbers were taken, so the next must be 12001; together with the check above,
    // this rules out gaps as well as repeats.
    EXPECT_EQ(engine::NextObjectId(engine::kKindSubMix), uint32_t{kThreads * kEach + 1});
}

TEST(LibraryServices, PrepareChannelBuffers) {
    engine::ChannelBuffers buffers;
    engine::bus_sample_t* pointers[4] = {};
    ASSERT_TRUE(engine::PrepareChannelBuffers(&buffers, pointers, 2, 3));
    ASSERT_EQ(buffers.size(), 2u);
    buffers[1][2] = 5;
    // Growing from 2 x 3 to 3 x 6 keeps the samples already there, so the 5 written above survives
    // while the added samples read 0.
    ASSERT_TRUE(engine::PrepareChannelBuffers(&buffers, pointers, 3, 6));
    ASSERT_EQ(buffers.size(), 3u);
    for (auto& b : buffers) EXPECT_EQ(b.size(), 6u);
    EXPECT_EQ(buffers[1][2], 5);  // kept
    EXPECT_EQ(buffers[1][5], 0);  // new samples are zero
    // Resizing can move the storage, so the pointers are set anew on each call; those from an
    // earlier call must not be used afterwards.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pointers[c], buffers[c].data());
    // The same call also shrinks, in channels and in samples, so the sizes follow the last request
    // and not the largest one.
    ASSERT_TRUE(engine::PrepareChannelBuffers(&buffers, pointers, 1, 2));
    EXPECT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].size(), 2u);
    EXPECT_FALSE(engine::PrepareChannelBuffers(nullptr, pointers, 1, 2));
}

}  // namespace
}  // namespace sfx_core_test
