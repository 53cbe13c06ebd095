// The host's log: the lines a script awaits are found, and each one wakes the
// loop that waits for it, from whichever thread writes it.
#include "linux/host_log.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "linux/unique_fd.h"

namespace ovix::mp::host::testing {
namespace {

// A log opened on a new file of its own, deleted at the end of the case.
struct CTempLog {
    explicit CTempLog(CHostLog& log) {
        const int made = ::mkstemp(path);
        if (made < 0) {
            error = "no temporary file";
            return;
        }
        ::close(made);
        opened = log.Open(path, error);
    }
    ~CTempLog() { ::unlink(path); }
    char path[32] = "/tmp/host-log-XXXXXX";
    std::string error;
    bool opened = false;
};

TEST(HostLog, EachWatchedLineWakesTheWaiterAndOthersDoNot) {
    CHostLog log;
    const CTempLog file(log);
    ASSERT_TRUE(file.opened) << file.error;
    log.Watch("now playing: state 0");
    log.Watch("DB_UPDATED");
    std::atomic<int> wakes{0};
    log.OnWatchedLine([&wakes] { ++wakes; });

    struct SCase {
        const char* line;
        int wakes_after;
    };
    const SCase cases[] = {
        {"now playing: state 1", 0},
        {"ui message DB_UPDATED", 1},
        {"plain line", 1},
        {"x now playing: state 0 y", 2},
        {"now playing: state 0 and DB_UPDATED", 3},  // two texts, one line: one wake
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        log.Line("%s", c.line);
        EXPECT_EQ(wakes.load(), c.wakes_after);
    }
    uint64_t line = 0;
    ASSERT_TRUE(log.Seen("now playing: state 0", 0, line));
    EXPECT_EQ(line, 4u);
    ASSERT_TRUE(log.Seen("now playing: state 0", line, line));
    EXPECT_EQ(line, 5u);
}

// A quoted file name may hold any byte but "/" and NUL: each line of the
// file is one call's, its control bytes written as escapes, a break at its
// end taken for the line's own.
TEST(HostLog, ControlBytesInALineStayInItsLine) {
    CHostLog log;
    const CTempLog file(log);
    ASSERT_TRUE(file.opened) << file.error;
    log.Watch("new\\nline");
    log.Line("track change: \"%s\"", "new\nline\ttab\rret\x01\x1b\x7f end");
    log.Line("ends with a break\n");
    log.Line("caf\xc3\xa9 \xe9");
    FILE* in = std::fopen(file.path, "r");
    ASSERT_NE(in, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;) text += static_cast<char>(c);
    std::fclose(in);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.front(), '[') << line;
        lines.push_back(line.substr(line.find("] ") + 2));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "track change: \"new\\nline\\ttab\\rret\\x01\\x1B\\x7F end\"");
    EXPECT_EQ(lines[1], "ends with a break");
    // Other bytes, UTF-8 or not, as they are.
    EXPECT_EQ(lines[2], "caf\xc3\xa9 \xe9");
    uint64_t line = 0;
    EXPECT_TRUE(log.Seen("new\\nline", 0, line));
}

TEST(HostLog, ALineFromAnotherThreadMakesTheLoopsDescriptorReadable) {
    CHostLog log;
    const CTempLog file(log);
    ASSERT_TRUE(file.opened) << file.error;
    log.Watch("the end");
    CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    ASSERT_TRUE(wake.Valid());
    const int fd = wake.Get();
    log.OnWatchedLine([fd] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    });
    pollfd waiting{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
    std::thread writer([&log] {
        log.Line("not yet");
        log.Line("the end");
    });
    // Bounded: a wake that never comes fails instead of hanging.
    EXPECT_EQ(::poll(&waiting, 1, 10000), 1);
    writer.join();
    uint64_t count = 0;
    ASSERT_EQ(::read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace ovix::mp::host::testing
