/*
 * Drives CLog through whole life cycles, from init over logging to shutdown, and compares what
 * arrives at its three outputs: a console stream held in memory, dated files in a temporary
 * folder, and a callback. A fixed clock makes time stamps and file names predictable, and moving
 * it simulates a change of day. Every test builds its settings from the fixture's defaults and
 * changes only what it examines. Tests with a writer thread shut the logger down, or wait for its
 * callback, before they read results, because messages are delivered later on another thread.
 */
#include "oxalib/oxalcp/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using oxalcp::CLog;

// With its line end this is 55 characters, the length the clearing test cuts from the start of a
// file.
const std::string kSeparator(54, '-');

// Atomic, so a test can move the time while another thread reads the clock.
std::atomic<std::time_t> g_now{0};
std::time_t fixed_clock() { return g_now.load(); }

// Builds the time from local calendar fields, so the expected stamps hold in any time zone. 5
// March 2026 becomes tm_year 126 and tm_mon 2, and tm_isdst -1 lets mktime work out daylight
// saving itself.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Message {
    int level;
    std::int64_t time;
    std::string category;  // "(null)" when none
    std::string text;
    std::uint32_t options;
};

// A private folder, a console stream in memory, a fixed clock and a recording callback.
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/oxalcp_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        console_ = open_memstream(&console_buf_, &console_len_);
        ASSERT_NE(console_, nullptr);
        g_now = local_time(2026, 3, 5, 12, 30, 5);
        oxalcp::detail::set_clock(&fixed_clock);
    }
    // Runs after the test body, whose local loggers are already destroyed, so nothing writes to
    // the stream any more. The stream is closed before its buffer is freed, because fclose still
    // updates that buffer.
    void TearDown() override {
        oxalcp::detail::set_clock(nullptr);
        std::fclose(console_);
        std::free(console_buf_);
        std::error_code ec;
        // Gives the owner access again so that the folder can be removed; errors go to ec and do
        // not throw out of the clean-up.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Flag 1 turns on the console and 2 the files, so the default 3 is both and 0 leaves only the
    // callback. Colour scheme "0" keeps escape sequences out of the expected lines.
    CLog::settings_t settings(std::uint32_t flags = 3) {
        CLog::settings_t s;
        s.flags = flags;
        s.console = console_;
        s.LogsDirectory = dir_.string();
        s.LogColourScheme = "0";
        s.callback = &LogTest::on_message;
        s.user_data = this;
        return s;
    }

    // The buffer pointer and length of a memory stream are valid only after a flush, and later
    // writes may move the buffer, so the text is copied out at each call.
    std::string console() {
        std::fflush(console_);
        return std::string(console_buf_, console_len_);
    }
    std::string all_file(const char* date = "05-03-2026") {
        return read_file(dir_ / (std::string("all-") + date + ".log"));
    }
    std::string err_file(const char* date = "05-03-2026") {
        return read_file(dir_ / (std::string("err-") + date + ".log"));
    }

    // Static because the logger takes a plain function pointer; the fixture comes back through
    // user_data. The lock is needed since a writer thread may be the caller. A null category is
    // stored as "(null)" to tell it from an empty one.
    static void on_message(std::int32_t level, std::int64_t time, const char* category,
                           const char* text, std::size_t length, std::uint32_t options,
                           void* user) {
        auto* self = static_cast<LogTest*>(user);
        std::lock_guard<std::mutex> g(self->messages_mutex_);
        self->messages_.push_back(
            {level, time, category ? category : "(null)", std::string(text, length), options});
    }
    std::vector<std::string> callback_texts() {
        std::lock_guard<std::mutex> g(messages_mutex_);
        std::vector<std::string> v;
        for (const auto& m : messages_) v.push_back(m.text);
        return v;
    }

    fs::path dir_;
    std::FILE* console_ = nullptr;
    char* console_buf_ = nullptr;
    std::size_t console_len_ = 0;
    std::mutex messages_mutex_;
    // Guarded by messages_mutex_ while a writer thread may run. Tests read it directly only when
    // the logger has no writer thread or after shutdown.
    std::vector<Message> messages_;
};

// An error goes to all outputs, while information stays out of the err file, which therefore holds
// just the separator and one line. The callback sees three messages: the logger's own start
// message, the error and the plain text.
TEST_F(LogTest, AnErrorReachesConsoleBothFilesAndTheCallback) {
    CLog log;
    log.print(2, "Net", "before init");  // silent until init
    EXPECT_TRUE(messages_.empty());

    auto s = settings();
    EXPECT_EQ(log.init(&s), 1);
    EXPECT_TRUE(log.console_on());
    EXPECT_TRUE(log.files_on());
    log.error("Net", "connection %d lost", 7);
    // Without a category the direct path leaves out the whole "<...>|" part.
    log.print(0, nullptr, "plain");

    const std::string started = "[12:30:05] I <Log>| Logging started\n";
    const std::string line = "[12:30:05] E <Net>| connection 7 lost\n";
    EXPECT_EQ(console(), started + line + "[12:30:05] I plain\n");
    EXPECT_EQ(err_file(), kSeparator + "\n" + line);
    EXPECT_EQ(all_file(), kSeparator + "\n" + started + line + "[12:30:05] I plain\n");

    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[1].level, 2);
    EXPECT_EQ(messages_[1].time, static_cast<std::int64_t>(g_now.load()));
    EXPECT_EQ(messages_[1].category, "Net");
    EXPECT_EQ(messages_[1].text, "connection 7 lost");
    EXPECT_EQ(messages_[2].category, "(null)");

    log.shutdown();
    EXPECT_FALSE(log.console_on());
    EXPECT_FALSE(log.files_on());
    // The stop message is logged before the outputs are switched off, so it is the last text the
    // callback gets.
    EXPECT_EQ(callback_texts().back(), "Logging stopped");
    const std::size_t count = messages_.size();
    log.error("Net", "after shutdown");
    EXPECT_EQ(messages_.size(), count);  // silent again
}

TEST_F(LogTest, LevelSwitchesAndBlackListsFilterEachOutput) {
    CLog log;
    auto s = settings();
    // Names are separated by blanks, and the doubled blank does no harm. The unknown name is
    // reported as a warning while the valid ones still take effect: Verbose is level 5, Debug
    // level 6.
    s.HideLogConsole = "Debug  Verbose Chatty";
    // Black lists match the category for one output only: "Net" vanishes from the console yet
    // stays in the file, and "Db" the other way round. A message without a category passes both.
    s.ConsoleLogBlackList = "Net";
    s.FileLogBlackList = "Db";
    s.HideLogFile = "Information";
    log.init(&s);
    EXPECT_FALSE(log.console_level(5));
    EXPECT_FALSE(log.console_level(6));
    EXPECT_TRUE(log.console_level(0));
    EXPECT_FALSE(log.file_level(0));
    EXPECT_TRUE(log.file_level(6));

    log.debug("Ui", "dbg");
    log.verbose("Ui", "vrb");
    log.warning("Net", "net warning");
    log.warning(nullptr, "no category");
    log.warning("Db", "db warning");

    const std::string con = console();
    EXPECT_EQ(con.find("dbg"), std::string::npos);
    EXPECT_EQ(con.find("vrb"), std::string::npos);
    EXPECT_EQ(con.find("net warning"), std::string::npos);
    EXPECT_NE(con.find("[12:30:05] W no category\n"), std::string::npos);
    EXPECT_NE(con.find("[12:30:05] W <Db>| db warning\n"), std::string::npos);
    EXPECT_NE(con.find("W <Log>| Invalid log-level name 'Chatty' to disable\n"), std::string::npos);

    const std::string all = all_file();
    EXPECT_NE(all.find("[12:30:05] D <Ui>| dbg\n"), std::string::npos);
    EXPECT_NE(all.find("[12:30:05] V <Ui>| vrb\n"), std::string::npos);
    EXPECT_NE(all.find("[12:30:05] W <Net>| net warning\n"), std::string::npos);
    EXPECT_NE(all.find("[12:30:05] W no category\n"), std::string::npos);
    EXPECT_EQ(all.find("db warning"), std::string::npos);
    EXPECT_EQ(all.find("Logging started"), std::string::npos);  // Information hidden in files
    EXPECT_NE(all.find("D <Log>| Ignoring (filelog): 'Db'\n"), std::string::npos);

    // The callback sees everything.
    const auto texts = callback_texts();
    for (const char* t : {"dbg", "vrb", "net warning", "no category", "db warning",
                          "Ignoring (console log): 'Net'"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
}

// Schemes 0 to 2 are accepted, and 21 is accepted as a width where 20 is refused. Empty strings
// give scheme 1 and width 80 without an error, whereas a bad scheme falls back to 0, not 1. "wide"
// is reported as '0', the number read from it.
TEST_F(LogTest, ColourSchemeAndScreenWidthAreChecked) {
    struct Case {
        const char* scheme;
        const char* width;
        int expected_scheme;
        int expected_width;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"2", "21", 2, 21, {}},
        {"", "", 1, 80, {}},
        {"3",
         "20",
         0,
         80,
         {"Invalid colour scheme specified. Colours disabled",
          "Invalid screen width '20'. Using default"}},
        {"-1",
         "wide",
         0,
         80,
         {"Invalid colour scheme specified. Colours disabled",
          "Invalid screen width '0'. Using default"}},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's message list, so leftovers of the previous case would be
        // counted as errors of this one.
        messages_.clear();
        CLog log;
        auto s = settings(0);
        s.LogColourScheme = c.scheme;
        s.LogScreenWidth = c.width;
        log.init(&s);
        EXPECT_EQ(log.colour_scheme(), c.expected_scheme) << c.scheme;
        EXPECT_EQ(log.screen_width(), c.expected_width) << c.width;
        std::vector<std::string> errors;
        for (const auto& m : messages_)
            if (m.level == 2) errors.push_back(m.text);
        EXPECT_EQ(errors, c.errors);
    }
}

// Scheme 1 colours just the prefix and resets before the text; scheme 2 colours the whole line and
// resets before the line end. Without a prefix scheme 1 has nothing to colour and writes no escape
// sequence at all.
TEST_F(LogTest, ConsoleColoursFollowTheScheme) {
    struct Case {
        const char* scheme;
        std::uint32_t options;
        const char* expected;
    };
    const Case cases[] = {
        {"0", 0, "[12:30:05] E <Net>| text\n"},
        {"1", 0, "\x1b[1;31m[12:30:05] E <Net>| \x1b[1;0mtext\n"},
        {"2", 0, "\x1b[1;31m[12:30:05] E <Net>| text\x1b[1;0m\n"},
        {"1", oxalcp::option_no_prefix, "text\n"},
        {"2", oxalcp::option_no_prefix | oxalcp::option_no_line_end, "\x1b[1;31mtext\x1b[1;0m"},
        {"0", oxalcp::option_no_console, ""},
    };
    for (const Case& c : cases) {
        CLog log;
        auto s = settings(1);
        s.LogColourScheme = c.scheme;
        log.init(&s);
        // The console stream lives across all cases and init has already written to it, so only
        // what follows this offset belongs to the call under test.
        const std::size_t start = console().size();
        log.write(2, "Net", "text", false, nullptr, c.options);
        EXPECT_EQ(console().substr(start), c.expected) << c.scheme << " " << c.options;
        log.shutdown();
    }
}

TEST_F(LogTest, LongTextsAreWrittenWhole) {
    const std::string text(800, 'z');
    for (std::uint32_t flags : {3u, 3u | CLog::flag_writer_thread}) {
        messages_.clear();
        CLog log;
        auto s = settings(flags);
        log.init(&s);
        log.information("Big", "%s", text.c_str());
        // Writes out the queue and ends the writer thread, so messages_ can be read without the
        // lock. Index 0 is the start message, hence the text at index 1.
        log.shutdown();
        ASSERT_GE(messages_.size(), 2u);
        EXPECT_EQ(messages_[1].text, text);
    }
    EXPECT_NE(console().find("[12:30:05] I <Big>| " + text + "\n"), std::string::npos);
}

TEST_F(LogTest, SeparatorIsWrittenAtEachDescriptorsFirstOpen) {
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // logger opens the file and appends to it.
    std::ofstream(dir_ / "all-05-03-2026.log") << "old line\n";
    {
        CLog log;
        auto s = settings(2);
        log.init(&s);
        log.shutdown();
        log.init(&s);  // the same descriptors: no second separator
    }
    {
        CLog log;
        auto s = settings(2);
        // No shutdown call follows: the destructor does it, which accounts for the final "Logging
        // stopped" in the expected text.
        log.init(&s);
    }
    const std::string started = "[12:30:05] I <Log>| Logging started\n";
    const std::string stopped = "[12:30:05] I <Log>| Logging stopped\n";
    EXPECT_EQ(all_file(), "old line\n" + kSeparator + "\n" + started + stopped + started + stopped +
                              kSeparator + "\n" + started + stopped);
}

// The file is chosen by the date of the message being written. The new year's files start without
// a separator, because they are reopened within the same logger and only a first open writes one.
// The stop message is information, so it appears in the new all file but not in the err file.
TEST_F(LogTest, FilesFollowTheDateAtTheFirstMessageAfterMidnight) {
    g_now = local_time(2025, 12, 31, 23, 59, 59);
    CLog log;
    auto s = settings(2);
    log.init(&s);
    log.error("Net", "old year");
    g_now = local_time(2026, 1, 1, 0, 0, 1);
    log.error("Net", "new year");
    log.shutdown();
    EXPECT_EQ(err_file("31-12-2025"), kSeparator + "\n[23:59:59] E <Net>| old year\n");
    EXPECT_EQ(err_file("01-01-2026"), "[00:00:01] E <Net>| new year\n");
    EXPECT_EQ(all_file("01-01-2026"),
              "[00:00:01] E <Net>| new year\n[00:00:01] I <Log>| Logging stopped\n");
}

TEST_F(LogTest, AFailedReopenTurnsFileOutputOff) {
    const fs::path logs = dir_ / "logs";
    fs::create_directory(logs);
    CLog log;
    auto s = settings(3);
    s.LogsDirectory = logs.string();
    log.init(&s);
    fs::remove_all(logs);
    // A plain file in the folder's place makes the open fail whatever rights the user has, which
    // removing permissions would not do for root.
    std::ofstream(logs) << "not a folder";  // the next open in it fails
    // One day later. Starting from half past twelve, even a one-hour daylight saving shift still
    // lands on the next date, so a reopen is forced.
    g_now = g_now.load() + 86400;
    log.warning("Net", "tomorrow");
    EXPECT_FALSE(log.files_on());
    // The failure clears every file level too, not just the overall switch, while the console goes
    // on working.
    for (int i = 0; i < oxalcp::level_count; ++i) EXPECT_FALSE(log.file_level(i));
    EXPECT_NE(console().find("E <Log>| Unable to reopen log file! Logging to files disabled.\n"),
              std::string::npos);
    log.error("Net", "still shown");
    EXPECT_NE(console().find("E <Net>| still shown\n"), std::string::npos);
    EXPECT_EQ(read_file(logs), "not a folder");
}

// A file is deleted only if its name matches all- or err- with a full DD-MM-YYYY date and .log, it
// lies directly in the folder and it is a regular file. Each kept entry breaks one of these
// conditions.
TEST_F(LogTest, ClearingLogsRemovesOnlyTheLoggersOwnFiles) {
    const fs::path outside = dir_ / "outside.txt";
    std::ofstream(outside) << "keep";
    const fs::path logs = dir_ / "logs";
    fs::create_directories(logs / "sub");
    fs::create_directories(logs / "all-02-02-2022.log");  // a folder with a log-file name
    for (const char* name :
         {"all-01-02-2024.log", "err-31-12-1999.log", "all-05-03-2026.log", "notes.txt",
          "all-1-2-2024.log", "all-01-02-2024.log.bak", "sub/all-01-02-2024.log"})
        std::ofstream(logs / name) << "x";
    // Its name fits the pattern, so only its type protects it; both the link and the file it
    // points to must survive.
    fs::create_symlink(outside, logs / "err-01-01-2020.log");

    CLog log;
    auto s = settings(2);
    s.LogsDirectory = logs.string();
    s.clear_logs = "yes";
    log.init(&s);
    log.shutdown();

    EXPECT_FALSE(fs::exists(logs / "all-01-02-2024.log"));
    EXPECT_FALSE(fs::exists(logs / "err-31-12-1999.log"));
    for (const char* kept : {"notes.txt", "all-1-2-2024.log", "all-01-02-2024.log.bak",
                             "sub/all-01-02-2024.log", "all-02-02-2022.log"})
        EXPECT_TRUE(fs::exists(logs / kept)) << kept;
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(logs / "err-01-01-2020.log"));
    EXPECT_EQ(read_file(outside), "keep");
    // Today's file was cleared too, then opened afresh with its separator.
    EXPECT_EQ(read_file(logs / "all-05-03-2026.log").substr(0, 55), kSeparator + "\n");
}

TEST_F(LogTest, DirectorySetUp) {
    // A missing folder is created.
    const fs::path fresh = dir_ / "fresh";
    {
        CLog log;
        auto s = settings(3);
        s.LogsDirectory = fresh.string();
        log.init(&s);
        EXPECT_TRUE(log.files_on());
        EXPECT_EQ(log.logs_directory(), fresh.string());
    }
    EXPECT_TRUE(fs::is_directory(fresh));
    // Read after the first logger is gone; the console stream belongs to the fixture and keeps its
    // text for both halves of the test.
    const std::string con = console();
    EXPECT_NE(con.find("E <Log>| Failed getting stat() for dir: " + fresh.string()),
              std::string::npos);
    EXPECT_NE(con.find("V <Log>| Created log directory: " + fresh.string()), std::string::npos);

    // A file in the folder's place is never deleted: file output stays off.
    const fs::path taken = dir_ / "taken";
    std::ofstream(taken) << "precious";
    CLog log;
    auto s = settings(3);
    s.LogsDirectory = taken.string();
    log.init(&s);
    EXPECT_FALSE(log.files_on());
    EXPECT_EQ(read_file(taken), "precious");
    EXPECT_NE(console().find("E <Log>| Unable to create log directory: " + taken.string()),
              std::string::npos);
}

// Keys match in any letter case, blanks around "=" are ignored and "#" starts a comment line. A
// value in the file wins over flags and settings: console output is off although flag 1 is set,
// and scheme 2 replaces "0". Keys missing from the file take the file's defaults.
TEST_F(LogTest, ConfigurationFileOverridesTheSettings) {
    const fs::path cfg = dir_ / "log.cfg";
    const fs::path logs = dir_ / "cfglogs";
    fs::create_directory(logs);
    std::ofstream(cfg) << "# logger\nLOGTOCONSOLE = no\nLogsDirectory=" << logs.string()
                       << "\nhidelogfile=Debug\nLogColourScheme=2\n";
    {
        CLog log;
        auto s = settings(3);
        s.config_file = cfg.string();
        log.init(&s);
        EXPECT_FALSE(log.console_on());
        EXPECT_TRUE(log.files_on());
        EXPECT_FALSE(log.file_level(6));
        EXPECT_EQ(log.colour_scheme(), 2);
        EXPECT_EQ(log.screen_width(), 80);
        EXPECT_EQ(log.logs_directory(), logs.string());
        EXPECT_EQ(log.settings().LogToConsole, "no");
        EXPECT_EQ(log.settings().LogToFile, "yes");  // missing key: the file default
    }
    EXPECT_TRUE(fs::exists(logs / "all-05-03-2026.log"));
    // Not even the start messages reach the console, so the file is applied before anything is
    // printed.
    EXPECT_EQ(console(), "");

    // With flag 4 the file is ignored.
    CLog log;
    auto s = settings(1 | CLog::flag_ignore_config);
    s.config_file = cfg.string();
    log.init(&s);
    EXPECT_TRUE(log.console_on());
    EXPECT_FALSE(log.files_on());
    EXPECT_EQ(log.colour_scheme(), 0);
}

// Messages that pass through the queue differ from direct ones: a category is cut to 31
// characters, 40 becoming 31 here, and a null category is written as an empty "<>|" where the
// direct path leaves it out.
TEST_F(LogTest, QueuedMessagesCutLongCategoriesAndKeepEmptyOnes) {
    CLog log;
    auto s = settings(3 | CLog::flag_writer_thread);
    s.writer_wait_ms = 1;
    log.init(&s);
    EXPECT_TRUE(log.threaded());
    const std::string category(40, 'c');
    log.information(category.c_str(), "long category");
    log.information(nullptr, "no category");
    // Must come before the file is read, since queued messages may not be written yet.
    log.shutdown();
    EXPECT_FALSE(log.threaded());
    const std::string all = all_file();
    EXPECT_NE(all.find("[12:30:05] I <" + std::string(31, 'c') + ">| long category\n"),
              std::string::npos);
    EXPECT_NE(all.find("[12:30:05] I <>| no category\n"), std::string::npos);
}

// Several threads log through the writer thread; every message is written once, each thread's
// messages in order, and shutdown writes what is still queued.
TEST_F(LogTest, WriterThreadUnderConcurrentPosters) {
    constexpr int kThreads = 4;
    constexpr int kMessages = 1500;
    CLog log;
    auto s = settings(2 | CLog::flag_writer_thread);
    s.writer_wait_ms = 2;
    s.callback = nullptr;
    log.init(&s);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            // i % 7 runs through all levels, 0 to 6; none is hidden in files here, so every
            // message must show up in the all file.
            for (int i = 0; i < kMessages; ++i) log.print(i % 7, "T", "thread %d message %d", t, i);
        });
    for (auto& th : threads) th.join();
    log.shutdown();

    std::istringstream in(all_file());
    std::string line;
    // Holds the next number expected from each thread. A lost message makes the number read too
    // high, a repeated one too low, and lines of different threads may mix freely. In total 4 *
    // 1500 = 6000 lines are due.
    std::vector<int> next(kThreads, 0);
    int total = 0;
    while (std::getline(in, line)) {
        int t, i;
        const auto pos = line.find("thread ");
        // Skips the separator and the logger's own messages, which the total must not include.
        if (pos == std::string::npos) continue;
        ASSERT_EQ(std::sscanf(line.c_str() + pos, "thread %d message %d", &t, &i), 2) << line;
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
        ++total;
    }
    EXPECT_EQ(total, kThreads * kMessages);
}

// Each message wakes the paused writer: every round waits, without a time limit, until the
// writer has handed the message to the callback, so a lost wake-up would hang here.
struct Rendezvous {
    std::mutex m;
    std::condition_variable cv;
    int seen = 0;
};

void count_message(std::int32_t, std::int64_t, const char* category, const char*, std::size_t,
                   std::uint32_t, void* user) {
    // The logger's own messages arrive here too; counting them would push seen ahead of the round
    // number. The null test comes first because strcmp must not be given a null pointer.
    if (category == nullptr || std::strcmp(category, "Ping") != 0) return;
    auto* r = static_cast<Rendezvous*>(user);
    std::lock_guard<std::mutex> g(r->m);
    ++r->seen;
    r->cv.notify_all();
}

TEST_F(LogTest, EveryPostWakesThePausedWriter) {
    // Declared before the logger so that it is destroyed after it; the callback uses it up to the
    // logger's last message.
    Rendezvous r;
    CLog log;
    auto s = settings(CLog::flag_writer_thread);  // callback only
    s.writer_wait_ms = 0;
    s.callback = &count_message;
    s.user_data = &r;
    log.init(&s);
    for (int i = 1; i <= 300; ++i) {
        log.information("Ping", "round %d", i);
        std::unique_lock<std::mutex> g(r.m);
        // The count is tested under the lock, so a callback that ran before this wait is not
        // missed: with seen already equal to i the wait returns at once.
        r.cv.wait(g, [&] { return r.seen == i; });
    }
    log.shutdown();
    EXPECT_EQ(r.seen, 300);
}

// Shutting down while other threads still log loses nothing that was queued and writes
// nothing twice.
TEST_F(LogTest, ShutdownWhileThreadsLog) {
    constexpr int kThreads = 3;
    CLog log;
    auto s = settings(2 | CLog::flag_writer_thread);
    s.writer_wait_ms = 1;
    s.callback = nullptr;
    log.init(&s);
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread logs at least 200 messages and goes on until go is cleared, which
            // happens only after shutdown has returned, so posting overlaps the whole shutdown.
            for (int i = 0; go.load() || i < 200; ++i)
                log.print(1, "T", "thread %d message %d", t, i);
        });
    std::this_thread::yield();
    log.shutdown();
    go = false;
    // The threads use the logger by reference and must end before it is destroyed.
    for (auto& th : threads) th.join();

    std::istringstream in(all_file());
    std::string line;
    // Counts each pair of thread and message number, so a line written twice gives 2 and fails. No
    // total is checked, because messages logged after the shutdown are dropped and their number
    // depends on timing.
    std::map<std::pair<int, int>, int> seen;
    while (std::getline(in, line)) {
        const auto pos = line.find("thread ");
        if (pos == std::string::npos) continue;
        int t, i;
        ASSERT_EQ(std::sscanf(line.c_str() + pos, "thread %d message %d", &t, &i), 2);
        EXPECT_EQ(++seen[std::make_pair(t, i)], 1) << line;
    }
}

}  // namespace
