/*
 * Checks the assertion and trace helpers by the text they really put on stderr and stdout, and by
 * what reaches an installed sink. The assertion tests set errno, trigger a report, and compare
 * both the exception fields and the captured stream. The trace tests swap the sink, which is
 * shared by the whole process, so each of them sets the sink it needs first, and those that
 * install their own put the default back at the end. Plain sink functions carry no test object, so
 * they leave their results in globals that each test resets before use.
 */
#include "oxalib/debug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"

namespace {

TEST(Exception, CopiesTextsCutTo255AndRecordsErrno) {
    const std::string long_reason(300, 'r');
    // Set right before the constructor, which records the current errno; a library call in between
    // could change the value.
    errno = ENOENT;
    oxa::exception e(long_reason.c_str(), "some/file.cpp", 42);
    EXPECT_EQ(std::string(e.what()), long_reason.substr(0, 255));
    EXPECT_STREQ(e.file, "some/file.cpp");
    EXPECT_EQ(e.line, 42);
    EXPECT_EQ(e.error, ENOENT);

    // Null reason and file become empty strings, so readers of what() and file never meet a null
    // pointer.
    oxa::exception empty(nullptr, nullptr, 0);
    EXPECT_STREQ(empty.what(), "");
    EXPECT_STREQ(empty.file, "");

    const std::exception& base = e;  // what() is the virtual of std::exception
    EXPECT_EQ(std::string(base.what()).size(), 255u);
}

// The report is compared whole, so line order, the blank first line and both banners count. A null
// reason drops the reason line and leaves what() empty.
TEST(AssertReport, ComposesTheReportAndThrows) {
    struct Case {
        const char* reason;
        bool reason_line;
    };
    for (const Case& c : {Case{"bad things", true}, Case{nullptr, false}}) {
        testing::internal::CaptureStderr();
        // Set after the capture starts, because starting it makes system calls that may overwrite
        // errno.
        errno = EBADF;
        try {
            oxa::assert_report("mutex", 269, "ret == 0", c.reason, 1, 0);
            ADD_FAILURE() << "no exception";
        } catch (const oxa::exception& e) {
            EXPECT_STREQ(e.file, "mutex");
            EXPECT_EQ(e.line, 269);
            EXPECT_STREQ(e.what(), c.reason ? c.reason : "");
            EXPECT_EQ(e.error, EBADF);
        }
        const std::string report = testing::internal::GetCapturedStderr();
        const std::string banner = "ASSERT_OXA: |=============================================|\n";
        std::string expected = "\n" + banner +
                               "ASSERT_OXA: file mutex, line 269, assertion failed for 'ret == "
                               "0'.\nASSERT_OXA: last-error: " +
                               std::to_string(EBADF) + "\n";
        if (c.reason_line) expected += "ASSERT_OXA: reason: 'bad things'.\n";
        expected += banner;
        EXPECT_EQ(report, expected);
    }
}

TEST(AssertReport, BacktraceIsAppendedAndOtherActionsAbort) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(oxa::assert_report("f", 1, "x", nullptr, 1, 1), oxa::exception);
    const std::string report = testing::internal::GetCapturedStderr();
    const std::string last_banner = "ASSERT_OXA: |=============================================|\n";
    // The banner opens and closes the report, so the search runs from the end to find the closing
    // one; anything after it must be the backtrace.
    const auto pos = report.rfind(last_banner);
    ASSERT_NE(pos, std::string::npos);
    EXPECT_GT(report.size(), pos + last_banner.size());  // stack lines follow the report

    // The death test runs the call in a child process, so the abort does not end this test
    // program; the pattern is matched against the child's stderr.
    EXPECT_DEATH(oxa::assert_report("f", 1, "x", nullptr, 0, 0), "ASSERT_OXA: file f, line 1");
}

TEST(AssertReport, CheckMacroNamesTheSourceFileWithoutFolderOrExtension) {
#if OXA_ASSERTS_ENABLED
    testing::internal::CaptureStderr();
    int value = 3;
    try {
        // With value 3 the condition fails, and the macro passes on the condition's own source
        // text, 'value == 4', for the report.
        OXA_ASSERT_MSG(value == 4, "value must be four");
        ADD_FAILURE() << "no exception";
    } catch (const oxa::exception& e) {
        EXPECT_STREQ(e.file, "debug_test");
        EXPECT_STREQ(e.what(), "value must be four");
    }
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("assertion failed for 'value == 4'"), std::string::npos);
    EXPECT_NO_THROW(OXA_ASSERT(value == 3));
#else
    KESTROV_SKIP_NOT_IN_THIS_BUILD() << "checks disabled";
#endif
}

// The default sink's routing by level, seen on the real standard streams.
TEST(Trace, DefaultSinkWritesLevelsToTheirStreams) {
    // An earlier test may have left another sink installed, and null selects the default one.
    oxa::trace::set_sink(nullptr);
    struct Case {
        int level;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {0, "oxa|I| x=5\n", ""},
        {1, "", "oxa|W| x=5\n"},
        {2, "", "oxa|E| x=5\n"},
        {3, "", ""},
        {4, "", ""},
        {5, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        // Both streams are captured for each level, so a line that lands on the wrong stream, or
        // on both, fails as well.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        oxa::trace::report(c.level, "x=%d", 5);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.out) << "level " << c.level;
        EXPECT_EQ(err, c.err) << "level " << c.level;
    }
}

struct Captured {
    std::vector<int> levels;
    std::string text;
    std::size_t length = 0;
    std::string category;
    // Starts non-null so that a later nullptr proves the sink was called with a null context.
    void* context = reinterpret_cast<void*>(1);
};
Captured g_captured;

// Takes the text by its given length and copies everything, since the pointers are only relied on
// during the call.
void capture_sink(int level, const char* category, const char* text, std::size_t length,
                  void* context) {
    g_captured.levels.push_back(level);
    g_captured.text.assign(text, length);
    g_captured.length = length;
    g_captured.category = category;
    g_captured.context = context;
}

// Levels 0, 3 and 4 arrive while 5 is dropped before the sink, so "four" stays the last text. The
// 3000 characters plus "!" give the length 3001.
TEST(Trace, InstalledSinkGetsWholeTextsAndLevelsUpToFour) {
    g_captured = Captured{};
    oxa::trace::set_sink(&capture_sink);
    const std::string long_text(3000, 'q');
    oxa::trace::report(0, "%s!", long_text.c_str());
    EXPECT_EQ(g_captured.text, long_text + "!");
    EXPECT_EQ(g_captured.length, 3001u);
    EXPECT_EQ(g_captured.category, "oxa");
    EXPECT_EQ(g_captured.context, nullptr);

    oxa::trace::report(3, "three");
    oxa::trace::report(4, "four");
    oxa::trace::report(5, "five");
    EXPECT_EQ(g_captured.levels, (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(g_captured.text, "four");

    oxa::trace::set_sink(nullptr);  // the default sink again: nothing more reaches ours
    testing::internal::CaptureStdout();
    oxa::trace::report(0, "back");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oxa|I| back\n");
    EXPECT_EQ(g_captured.levels.size(), 3u);
}

std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};
std::atomic<int> g_debugCalls{0};

// fetch_add returns the count before this entry: 0 when alone, 1 if another thread is still
// inside, which counts as an overlap.
void serial_sink(int, const char*, const char*, std::size_t, void*) {
    if (g_inside.fetch_add(1) != 0) ++g_overlaps;
    ++g_debugCalls;
    g_inside.fetch_sub(1);
}

TEST(Trace, SinkCallsAreSerialised) {
    g_debugCalls = 0;
    g_overlaps = 0;
    oxa::trace::set_sink(&serial_sink);
    constexpr int kThreads = 4;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // i % 3 gives only levels 0 to 2, which all reach the sink, so 4 threads of 2000 lines
            // make exactly 8000 calls.
            for (int i = 0; i < kLines; ++i) oxa::trace::report(i % 3, "t%d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    oxa::trace::set_sink(nullptr);
    EXPECT_EQ(g_debugCalls.load(), kThreads * kLines);
    EXPECT_EQ(g_overlaps.load(), 0);
}

}  // namespace
