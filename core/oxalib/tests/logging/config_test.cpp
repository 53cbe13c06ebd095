/*
 * Checks how the configuration reader splits text into parameters and scope blocks, and which
 * messages it logs on the way. The text sits in a MemoryFile that is handed to open as the user
 * pointer, so the reader pulls it through the open, read and close callbacks below. Messages come
 * back through a logger whose callback appends them to a MessageLog. The parse helper joins both
 * ends for tests that need only parameters and messages; tests about scope tables, reopening or
 * lookup drive a reader directly. The last test swaps the callbacks for a real file on disk.
 */
#include "oxalib/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "oxalib/oxalcp/log.h"

namespace {

// An in-memory file behind the reader's callbacks.
struct MemoryFile {
    explicit MemoryFile(std::string text) : content(std::move(text)) {}
    std::string content;
    std::size_t pos = 0;
    int opens = 0;
    int closes = 0;
};

// The path "missing" stands for a file that cannot be opened: it gives -1 and leaves opens alone,
// so opens counts successes only. Rewinding pos lets one MemoryFile be opened again and read from
// its start.
std::int64_t mem_open(void* user, const char* path, int flags) {
    auto* f = static_cast<MemoryFile*>(user);
    if (std::strcmp(path, "missing") == 0) return -1;
    ++f->opens;
    f->pos = 0;
    EXPECT_EQ(flags, 0);
    return 7;
}
std::int64_t mem_read(void* user, std::int64_t handle, void* buffer, std::size_t size) {
    auto* f = static_cast<MemoryFile*>(user);
    EXPECT_EQ(handle, 7);
    // Capped at what is left, so pos never passes the end and the subtraction cannot wrap. With
    // "a=1\n" and a larger buffer, the first call returns 4 and the next returns 0, the end of the
    // file.
    const std::size_t n = std::min(size, f->content.size() - f->pos);
    std::memcpy(buffer, f->content.data() + f->pos, n);
    f->pos += n;
    return static_cast<std::int64_t>(n);
}
void mem_close(void* user, std::int64_t) { ++static_cast<MemoryFile*>(user)->closes; }
constexpr oxa::config::file_callbacks kMemory{&mem_open, &mem_read, &mem_close};

// A logger whose only output is a callback that keeps the reader's messages.
struct MessageLog {
    struct Message {
        int level;
        std::string text;
    };
    std::vector<Message> messages;
    oxalcp::CLog log;

    MessageLog() {
        oxalcp::CLog::settings_t s;
        s.flags = 0;  // neither console nor files
        s.callback = &MessageLog::on_message;
        // The logger keeps this address for its callback, so a MessageLog has to stay where it was
        // built while its log is in use.
        s.user_data = this;
        log.init(&s);
    }
    static void on_message(std::int32_t level, std::int64_t, const char* category, const char* text,
                           std::size_t length, std::uint32_t, void* user) {
        // Messages of other categories are dropped, so the exact list comparisons see the reader's
        // own output only. The text is copied by its length, as the record must outlast the
        // callback.
        if (category != nullptr && std::strcmp(category, "Config") == 0)
            static_cast<MessageLog*>(user)->messages.push_back({level, std::string(text, length)});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const auto& m : messages) v.push_back(m.text);
        return v;
    }
};

using Params = std::map<std::string, std::string>;

// Copies the parameters into an ordered map, which compares by content whatever order the reader
// keeps them in.
Params params_of(const oxa::config::config_file& f) {
    return Params(f.params().begin(), f.params().end());
}

struct Parsed {
    Params params;
    std::vector<std::string> messages;
};

// Parses content under the path "cfg", which is why expected messages begin with "(cfg)". The
// reader is declared last and so destroyed first: its close callback still finds the file and the
// log alive. The result holds copies and does not depend on any of them.
Parsed parse(const std::string& content, bool lower = false) {
    MemoryFile file{content};
    MessageLog ml;
    oxa::config::config_file reader(false, &ml.log);
    EXPECT_TRUE(reader.open("cfg", lower, false, &kMemory, &file));
    return {params_of(reader), ml.texts()};
}

TEST(ConfigFile, ParsesParameterLines) {
    struct Case {
        const char* content;
        Params params;
        std::vector<std::string> messages;
    };
    const std::string long_value(300, 'v');
    // Each row pairs a text with the parameters and messages it must give. Only the first '='
    // splits a line, '#' starts a comment only as the first non-blank character, and an empty key
    // or value is accepted. A line of spaces is a syntax error, while an empty one is skipped in
    // silence. A repeated key keeps the later value and logs two messages.
    const Case cases[] = {
        {"Name = Value \nOther=Value\n", {{"Name", "Value"}, {"Other", "Value"}}, {}},
        {"=5\nKey=\n", {{"", "5"}, {"Key", ""}}, {}},
        {"# comment = 1\n  #indented=2\nk=v # not a comment\n", {{"k", "v # not a comment"}}, {}},
        {"a=1\r\nb=2\r\n\r\nc=3", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {}},
        {"a=1\n\n\nb=2\n", {{"a", "1"}, {"b", "2"}}, {}},  // blank lines: no message
        {"x = y = z\n", {{"x", "y = z"}}, {}},
        {"novalue\n   \na=1\n",
         {{"a", "1"}},
         {"(cfg) Syntax error at line 1", "(cfg) Syntax error at line 2"}},
        {"k=1\nk=2\n",
         {{"k", "2"}},
         {"(cfg) Duplicating parameter 'k' at line 2",
          "(cfg) Forcing new value '2' for parameter 'k'"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.content);
        EXPECT_EQ(p.params, c.params) << c.content;
        EXPECT_EQ(p.messages, c.messages) << c.content;
    }
}

TEST(ConfigFile, LongLinesKeepTheirFirst255Characters) {
    const std::string line = "k=" + std::string(298, 'x');  // 300 characters
    // Of the 300 characters, 255 are kept: "k=" takes 2, which leaves 253 for the value. The
    // parameter after it shows that parsing resumes at the next real line, not inside the cut-off
    // tail.
    const Parsed p = parse(line + "\nnext=1\n");
    ASSERT_EQ(p.params.count("k"), 1u);
    EXPECT_EQ(p.params.at("k"), std::string(253, 'x'));
    EXPECT_EQ(p.params.at("next"), "1");
}

TEST(ConfigFile, LowerCaseKeysAreFoundWithAnyCase) {
    MemoryFile file{"LogToFile=no\nMiXed=Yes\n"};
    oxa::config::config_file reader(true);
    ASSERT_TRUE(reader.open("cfg", true, true, &kMemory, &file));
    std::string out;
    reader.get("LOGTOFILE", "yes", out);
    EXPECT_EQ(out, "no");
    reader.get("mixed", "", out);
    EXPECT_EQ(out, "Yes");  // values keep their case
    reader.get("absent", "fallback", out);
    EXPECT_EQ(out, "fallback");

    MemoryFile exact{"LogToFile=no\n"};
    // Without lower-casing, lookups are exact. The stored value "no" differs from the default
    // "yes", so the result tells a hit from a miss.
    ASSERT_TRUE(reader.open("cfg", false, true, &kMemory, &exact));
    reader.get("LOGTOFILE", "yes", out);
    EXPECT_EQ(out, "yes");
    reader.get("LogToFile", "yes", out);
    EXPECT_EQ(out, "no");
}

TEST(ConfigFile, OnlyTrueScopeHeadersOpenBlocks) {
    // A value that contains the word scope is a parameter and does not swallow the next line.
    const Parsed tele = parse("FileLogBlackList=Telescope\nLogToFile=no\nmicroscope=2\n");
    EXPECT_EQ(
        tele.params,
        (Params{{"FileLogBlackList", "Telescope"}, {"LogToFile", "no"}, {"microscope", "2"}}));
    EXPECT_TRUE(tele.messages.empty());

    // A line with '=' is a parameter even when it starts with the word scope, so the key here is
    // "scope x". The bare word and a longer word beginning with it are plain syntax errors.
    const Parsed keyed = parse("scope x = 1\nscope\nscopey\n");
    EXPECT_EQ(keyed.params, (Params{{"scope x", "1"}}));
    EXPECT_EQ(keyed.messages, (std::vector<std::string>{"(cfg) Syntax error at line 2",
                                                        "(cfg) Syntax error at line 3"}));
}

TEST(ConfigFile, ScopeBlocksCollectTheirValues) {
    // Text after either brace is ignored. Lower-casing makes Path and path one key, whose values
    // are joined as "a|b" without a message. The key top also exists outside the block, which logs
    // the duplicate, yet the outer value stays 1 and the block gets c.
    MemoryFile file{
        "top=1\n"
        "scope output\n"
        "{ ignored\n"
        "  # comment\n"
        "\n"
        "  Path = a\n"
        "  path = b\n"
        "  top = c\n"
        "  broken\n"
        "} trailing\n"
        "after=2\n"};
    MessageLog ml;
    oxa::config::config_file reader(false, &ml.log);
    ASSERT_TRUE(reader.open("cfg", true, false, &kMemory, &file));
    EXPECT_EQ(params_of(reader), (Params{{"top", "1"}, {"after", "2"}}));
    const oxa::config::config_file::table* block = nullptr;
    // Block keys end in a running number, so the block is found by its prefix.
    for (const auto& [key, table] : reader.scopes())
        if (key.rfind("output_", 0) == 0) block = &table;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Params(block->begin(), block->end()), (Params{{"path", "a|b"}, {"top", "c"}}));
    EXPECT_EQ(ml.texts(), (std::vector<std::string>{
                              "(cfg) Duplicating parameter (in scope) 'top' at line 8",
                              "(cfg) Forcing new value (in scope) 'c' for parameter 'top'",
                              "(cfg) Syntax error (in scope) at line 9",
                          }));
}

// The number in a block's key goes on from one reader to the next. Only the step between two
// readers is checked, because the starting number depends on the blocks parsed earlier in the
// process.
TEST(ConfigFile, ScopeKeysAreNumberedAcrossReaders) {
    auto block_number = [](const std::string& content) {
        MemoryFile file{content};
        oxa::config::config_file reader(true);
        EXPECT_TRUE(reader.open("cfg", false, true, &kMemory, &file));
        EXPECT_EQ(reader.scopes().size(), 1u);
        const std::string key = reader.scopes().begin()->first;
        EXPECT_EQ(key.rfind("name_", 0), 0u) << key;
        return std::stoul(key.substr(5));
    };
    const unsigned long first = block_number("scope name\n{\n}\n");
    EXPECT_EQ(block_number("scope   name\n{\na=1\n}\n"), first + 1);
}

TEST(ConfigFile, HeaderWithoutBodyLosesNoLine) {
    const Parsed p = parse("scope output\nLogToFile=no\nnext=1\n");
    EXPECT_EQ(p.params, (Params{{"LogToFile", "no"}, {"next", "1"}}));
    EXPECT_EQ(p.messages, (std::vector<std::string>{
                              "(cfg) Syntax error (in scope) at line 2, scope has no body",
                              "(cfg) Syntax error at line 1"}));

    // The line after the header is parsed normally, once: here it is itself a header.
    const Parsed chained = parse("scope a\nscope b\n{\nk=v\n}\nx=1\n");
    EXPECT_EQ(chained.params, (Params{{"x", "1"}}));

    // A blank line or the end of the file after a header: no body, no scope message.
    const Parsed blank = parse("scope a\n\nbad\n");
    EXPECT_EQ(blank.messages, (std::vector<std::string>{"(cfg) Syntax error at line 1",
                                                        "(cfg) Syntax error at line 3"}));
    const Parsed at_end = parse("scope a");
    EXPECT_EQ(at_end.messages, (std::vector<std::string>{"(cfg) Syntax error at line 1"}));
}

TEST(ConfigFile, OpeningAndClosingThroughCallbacks) {
    MemoryFile file{"a=1\n"};
    MessageLog ml;
    {
        oxa::config::config_file reader(false, &ml.log);
        EXPECT_FALSE(reader.open(nullptr, false, false, &kMemory, &file));
        EXPECT_FALSE(reader.open("missing", false, false, &kMemory, &file));
        // One message after two failures: a null path is refused without logging anything.
        EXPECT_EQ(ml.texts(), (std::vector<std::string>{"Unable to open config file 'missing'"}));
        EXPECT_EQ(ml.messages[0].level, 2);
        ASSERT_TRUE(reader.open("cfg", false, false, &kMemory, &file));
        EXPECT_EQ(file.closes, 0);  // the file stays open until reopened or destroyed
        // Reopening closes the first file, and a failed open keeps the tables.
        EXPECT_FALSE(reader.open("missing", false, true, &kMemory, &file));
        EXPECT_EQ(file.closes, 1);
        EXPECT_EQ(params_of(reader), (Params{{"a", "1"}}));
        EXPECT_EQ(ml.messages.size(), 1u);  // quiet: no second error
        ASSERT_TRUE(reader.open("cfg", false, true, &kMemory, &file));
        // A set without a read callback is refused before its open callback runs, or opens would
        // reach 3 below.
        const oxa::config::file_callbacks incomplete{&mem_open, nullptr, &mem_close};
        EXPECT_FALSE(reader.open("cfg", false, true, &incomplete, &file));
    }
    // The reader is destroyed by now, so both successful opens must have been matched by a close.
    EXPECT_EQ(file.opens, 2);
    EXPECT_EQ(file.closes, 2);
}

TEST(ConfigFile, ReadsARealFileWithThePosixDefaults) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/oxa_config_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/app.cfg";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << "# settings\nLogsDirectory = /var/log/app\nLogColourScheme=2\n";
    oxa::config::config_file reader(true);
    ASSERT_TRUE(reader.open(path.c_str(), true, true));
    std::string out;
    reader.get("logsdirectory", "", out);
    EXPECT_EQ(out, "/var/log/app");
    reader.get("LogColourScheme", "1", out);
    EXPECT_EQ(out, "2");
    EXPECT_EQ(reader.path(), path);
    EXPECT_FALSE(reader.open((std::string(dir) + "/none.cfg").c_str(), true, true));
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
