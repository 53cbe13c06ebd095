// The script's lines as steps: every step with its values, and bad lines
// refused with the line's number and what is wrong.
#include "linux/host_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "linux/core_steps.h"
#include "linux/desktop_services.h"
#include "linux/mpris.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"
#include "program_sandbox.h"

namespace ovix::mp::host {
namespace {

// A single script covers many steps at once, so the steps are checked by position. The script's
// first two lines are a comment and a blank, which make no step, so the step at index i comes from
// line i + 3. A line added in the middle of the text shifts each index and line number after it,
// and the checks below must move with them.
TEST(HostScriptTest, EveryStepReadsWithItsValues) {
    // The layout is part of the test: the tap line ends in a carriage return and a newline, the
    // down line is indented, and the last line has no newline at all. The parser has to read all
    // three like plain lines, so keep these oddities when editing the text.
    const std::string text =
        "# a comment, then a blank line\n"
        "\n"
        "frames 3\n"
        "tap 10 790\r\n"
        "  down 0 0\n"
        "move 479 799\n"
        "up 5 6\n"
        "wheel -2\n"
        "key pagedown\n"
        "key Page_Up\n"
        "text \"x \\\"y\\\"\\\\\\n\"\n"
        "size 800x480\n"
        "grant \"/tmp/a b\"\n"
        "withdraw /tmp/c\n"
        "shot out.png\n"
        "expect 1 2 a0B1c2\n"
        "expect 3 4 000000 12\n"
        "frames 0\n"
        "dump \"tree 1.txt\"\n"
        "cmd 31 1 -5 -9000000000 250\n"
        "cmd 0 0 0 0 0\n"
        "backup \"/tmp/back ups\"\n"
        "restore /tmp/b.zip\n"
        "import eq \"/tmp/my presets.xml\"\n"
        "import frc /tmp/phones.txt 0\n"
        "import eq p.txt 2147483647\n"
        "await \"track change: \\\"Aurora\\\"\"\n"
        "dialog DEVCFG-LIST";
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseScript(text, steps, error)) << error;
    // 28 lines less the comment and the blank give 26 steps. ASSERT rather than EXPECT stops the
    // test here on a wrong count, because the lookups below index the vector without a bounds
    // check.
    ASSERT_EQ(steps.size(), 26u);
    auto at = [&](size_t i) -> const SScriptStep& { return steps[i]; };
    EXPECT_EQ(at(0).op, EScriptOp::kFrames);
    EXPECT_EQ(at(0).count, 3);
    EXPECT_EQ(at(0).line, 3);
    EXPECT_EQ(at(1).op, EScriptOp::kTap);
    EXPECT_EQ(at(1).x, 10);
    // The line behind this value ends in a carriage return. It must be dropped before the number
    // is read, since a number with trailing characters is refused, as "frames 2x" is further down.
    EXPECT_EQ(at(1).y, 790);
    EXPECT_EQ(at(2).op, EScriptOp::kDown);
    EXPECT_EQ(at(3).op, EScriptOp::kMove);
    EXPECT_EQ(at(3).x, 479);
    EXPECT_EQ(at(4).op, EScriptOp::kUp);
    EXPECT_EQ(at(4).y, 6);
    EXPECT_EQ(at(5).op, EScriptOp::kWheel);
    EXPECT_EQ(at(5).count, -2);
    EXPECT_EQ(at(6).key, EHostKey::kPageDown);
    EXPECT_EQ(at(7).key, EHostKey::kPageUp);
    EXPECT_EQ(at(8).op, EScriptOp::kText);
    // Two layers of escapes meet here. The script itself holds x \"y\"\\\n between its quotes, and
    // the parser turns that into x, a blank, "y" in real quotes, one backslash and a real newline.
    EXPECT_EQ(at(8).text, "x \"y\"\\\n");
    EXPECT_EQ(at(9).width, 800);
    EXPECT_EQ(at(9).height, 480);
    EXPECT_EQ(at(10).op, EScriptOp::kGrant);
    EXPECT_EQ(at(10).text, "/tmp/a b");
    EXPECT_EQ(at(11).op, EScriptOp::kWithdraw);
    EXPECT_EQ(at(12).op, EScriptOp::kShot);
    EXPECT_EQ(at(12).text, "out.png");
    // The script writes a0B1c2, so hex digits of either case are read, the first pair landing in
    // the highest byte of the value.
    EXPECT_EQ(at(13).rgb, 0xA0B1C2u);
    // A left-out tolerance reads as 0, an exact match; the next expect line gives 12 and keeps it.
    EXPECT_EQ(at(13).tolerance, 0);
    EXPECT_EQ(at(14).tolerance, 12);
    // Zero frames is a valid step, while "frames -1" is refused in the bad-line test. Its line,
    // 18, is again the index 15 plus 3.
    EXPECT_EQ(at(15).count, 0);
    EXPECT_EQ(at(15).line, 18);
    EXPECT_EQ(at(16).op, EScriptOp::kDump);
    EXPECT_EQ(at(16).text, "tree 1.txt");
    EXPECT_EQ(at(17).op, EScriptOp::kCommand);
    EXPECT_EQ(at(17).command, 31);
    EXPECT_EQ(at(17).flags, 1);
    EXPECT_EQ(at(17).a, -5);
    // B is 64 bits wide: -9000000000 lies below the 32-bit minimum of -2147483648 and would be cut
    // if it passed through an int. A has only 32 bits, and the bad-line test refuses 2147483648
    // for it.
    EXPECT_EQ(at(17).b, -9000000000LL);
    EXPECT_EQ(at(17).delay_ms, 250);
    EXPECT_EQ(at(18).op, EScriptOp::kCommand);
    EXPECT_EQ(at(19).op, EScriptOp::kBackup);
    EXPECT_EQ(at(19).text, "/tmp/back ups");
    EXPECT_EQ(at(20).op, EScriptOp::kRestore);
    EXPECT_EQ(at(20).text, "/tmp/b.zip");
    EXPECT_EQ(at(18).command, 0);
    EXPECT_EQ(at(21).op, EScriptOp::kImport);
    EXPECT_EQ(at(21).preset_kind, EPresetFileKind::kEqualiser);
    EXPECT_EQ(at(21).text, "/tmp/my presets.xml");
    // An import without an id holds kNewPresets. A given id names the preset that the file's
    // presets go into, and 0 counts as a given id, as the frc line shows.
    EXPECT_EQ(at(21).preset_id, kNewPresets);
    EXPECT_EQ(at(22).preset_kind, EPresetFileKind::kCorrection);
    EXPECT_EQ(at(22).text, "/tmp/phones.txt");
    EXPECT_EQ(at(22).preset_id, 0);
    // The largest id that fits in 32 signed bits is still taken; one more, 2147483648, is refused
    // in the bad-line test.
    EXPECT_EQ(at(23).preset_id, 2147483647);
    EXPECT_EQ(at(24).op, EScriptOp::kAwait);
    EXPECT_EQ(at(24).text, "track change: \"Aurora\"");
    EXPECT_EQ(at(25).op, EScriptOp::kDialog);
    EXPECT_EQ(at(25).text, "DEVCFG-LIST");
}

// The run tests' script words: a path that would split or end a word comes
// back from each file-taking step as the same bytes.
TEST(HostScriptTest, ScriptWordsOfPathsReadBackWhole) {
    // Each path but the last holds something that could break a script line if written bare: a
    // blank beside non-ASCII bytes, a double blank with quotes, a backslash at the very end that
    // could escape the closing quote, a tab and a newline, and a # after a blank. The last is the
    // ordinary case.
    const std::vector<std::string> paths = {
        "/tmp/Kestrov \xC3\x9C/src/build/a.txt",
        "/tmp/a  b/\"quoted\" name.png",
        "/tmp/back\\slash\\",
        "/tmp/tab\there/line\nbreak",
        "/tmp/# not a comment",
        "/tmp/plain.txt",
    };
    const char* ops[] = {"dump", "shot", "grant", "backup", "restore", "open"};
    for (const std::string& path : paths) {
        std::string text;
        for (const char* op : ops) text += std::string(op) + " " + testing::ScriptWord(path) + "\n";
        // The extra dump line puts a word after the path. If the quoting failed to close where it
        // should, "now" would end up in the path; instead the text must still equal the path
        // alone.
        text += "dump " + testing::ScriptWord(path) + " now\n";
        std::vector<SScriptStep> steps;
        std::string error;
        ASSERT_TRUE(ParseScript(text, steps, error)) << error << "\n" << text;
        // Six steps and the extra dump make seven. The count also catches a newline in a path that
        // reached the script unescaped, since it would split one line into two.
        ASSERT_EQ(steps.size(), std::size(ops) + 1) << text;
        for (const SScriptStep& step : steps) EXPECT_EQ(step.text, path) << text;
    }
}

// Quotes keep the blanks and the # of the first line inside one word, so the # does not start a
// comment. The other two lines need no quotes. A URL and a local path give the same step kind,
// with the text handed on unchanged, user name and port included; telling them apart is not the
// parser's work.
TEST(HostScriptTest, AnOpenTakesItsUrlOrPathWhole) {
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseScript("open \"https://10.0.0.2/music/A b #1.flac\"\n"
                    "open sftp://kuser@nas:2222/m/x.flac\nopen /music/y.flac",
                    steps, error))
        << error;
    ASSERT_EQ(steps.size(), 3u);
    for (const SScriptStep& step : steps) EXPECT_EQ(step.op, EScriptOp::kOpenUrl);
    EXPECT_EQ(steps[0].text, "https://10.0.0.2/music/A b #1.flac");
    EXPECT_EQ(steps[1].text, "sftp://kuser@nas:2222/m/x.flac");
    EXPECT_EQ(steps[2].text, "/music/y.flac");
}

// An entry name of the form Class::Member may be followed by whole numbers, and the step keeps
// them all in one text. That text is rebuilt rather than copied: the double blank shrinks to one
// and +7 becomes 7, so whoever reads it can split at single blanks. The smallest 64-bit value
// passes, which fixes the range of the numbers at that end.
TEST(HostScriptTest, ADialogEntryTakesItsTableNameAndWholeNumbers) {
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"dialog SourcesSetupDialog::Show", "SourcesSetupDialog::Show"},
        {"dialog SourceSetupDialog::Show 3", "SourceSetupDialog::Show 3"},
        {"dialog FileRemoveDialog::Show  2 -9223372036854775808 +7",
         "FileRemoveDialog::Show 2 -9223372036854775808 7"},
    };
    for (const auto& c : cases) {
        std::vector<SScriptStep> steps;
        std::string error;
        ASSERT_TRUE(ParseScript(c.line, steps, error)) << c.line << ": " << error;
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].op, EScriptOp::kDialog);
        EXPECT_EQ(steps[0].text, c.text);
    }
}

TEST(HostScriptTest, KeyNamesIgnoreCaseAndTakeXsNames) {
    // For a name that is not known, key is only a filler and is not compared.
    struct Case {
        const char* name;
        bool known;
        EHostKey key;
    };
    // Prior and Next are the X names of the page keys, and Enter is a second name for Return. A
    // name must match as a whole: "Downx" is too long and "Dow" too short, and both are refused,
    // as are the empty name and "Esc", although "escape" is known.
    const Case cases[] = {
        {"Left", true, EHostKey::kLeft},
        {"RIGHT", true, EHostKey::kRight},
        {"up", true, EHostKey::kUp},
        {"Down", true, EHostKey::kDown},
        {"Prior", true, EHostKey::kPageUp},
        {"Next", true, EHostKey::kPageDown},
        {"Page_Down", true, EHostKey::kPageDown},
        {"backspace", true, EHostKey::kBackspace},
        {"Enter", true, EHostKey::kReturn},
        {"Return", true, EHostKey::kReturn},
        {"Downx", false, EHostKey::kDown},
        {"Dow", false, EHostKey::kDown},
        {"", false, EHostKey::kDown},
        {"escape", true, EHostKey::kEscape},
        {"Esc", false, EHostKey::kDown},
    };
    for (const Case& c : cases) {
        EHostKey key = EHostKey::kDown;
        EXPECT_EQ(HostKeyFromName(c.name, key), c.known) << c.name;
        // What the output holds after a refusal is left open here, so a caller has to look at the
        // returned bool before it uses the key.
        if (c.known) {
            EXPECT_EQ(key, c.key) << c.name;
        }
    }
}

#define kCmdUsage                                                                         \
    "line 1: cmd takes ID FLAGS A B DELAY (a command number from 0, 32-bit flags and A, " \
    "64-bit B, a delay of 0 to 86400000 ms), not "

// Built to be joined like the cmd text above. The tail shows the words after quotes are removed,
// so an import of eq with an empty quoted name is reported as "eq " with a blank at its end.
#define kImportUsage                                                                            \
    "line 1: import takes eq or frc, one file (quote a name with blanks) and a preset id from " \
    "0 when the presets go into that preset, not "

// A frames step may last a least time; a shot or dump may be taken at once.
TEST(HostScriptTest, FramesTakeALeastTimeAndPicturesMayBeTakenAtOnce) {
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(
        ParseScript("frames 5 250\nframes 2 0\nshot a.png now\ndump \"t 1.txt\" now\n"
                    "shot b.png\ndump now\n",
                    steps, error))
        << error;
    ASSERT_EQ(steps.size(), 6u);
    // "frames 5 250" asks for five frames and for at least 250 ms. The two values are kept side by
    // side in the step, and neither is worked into the other.
    EXPECT_EQ(steps[0].count, 5);
    EXPECT_EQ(steps[0].least_ms, 250);
    EXPECT_EQ(steps[1].least_ms, 0);
    // The word now after the file name becomes a flag and does not stay in the text, so the file
    // is still called a.png.
    EXPECT_TRUE(steps[2].now);
    EXPECT_EQ(steps[2].text, "a.png");
    EXPECT_EQ(steps[3].op, EScriptOp::kDump);
    EXPECT_TRUE(steps[3].now);
    EXPECT_EQ(steps[3].text, "t 1.txt");
    EXPECT_FALSE(steps[4].now);
    // A lone word is the file's name.
    EXPECT_FALSE(steps[5].now);
    EXPECT_EQ(steps[5].text, "now");
    // The time may not be negative or pass an hour: 3600001 is one millisecond more than 3600000.
    // A third number is refused too. After a picture's file only one bare now may follow; in
    // quotes it is an ordinary word and no longer the keyword, and a second one is one too many.
    for (const char* bad : {"frames 1 -1", "frames 1 3600001", "frames 1 2 3", "shot a later",
                            "shot a \"now\"", "dump a now now"})
        EXPECT_FALSE(ParseScript(bad, steps, error)) << bad;
}

// An await the log wakes the loop for adds no wake-up of its own: the loop
// waits as long as it would without a script (the core's end is looked for
// at that interval), so a long play's loop sleeps a second at a time. Without
// the log's wake the awaited line is looked for each frame interval.
TEST(HostScriptTest, AnAwaitWokenByTheLogLeavesTheLoopItsOwnInterval) {
    constexpr int kLongest = 1000;
    for (const bool log_wakes : {true, false}) {
        SCOPED_TRACE(log_wakes ? "the log wakes the loop" : "no wake from the log");
        SPlatformState state;
        std::vector<SScriptStep> steps;
        std::string error;
        ASSERT_TRUE(ParseScript("await \"now playing: state 0\"\n", steps, error)) << error;
        // The log is given the awaited text before the script first advances and before the line
        // is written. The text comes from the parsed step, so log and script look for the same
        // words.
        state.log.Watch(steps[0].text);
        CSurfacelessScript script(state, steps, log_wakes);
        // One time value serves all the calls below. As no time passes for the script, the change
        // from false to true can come only from the logged line, not from a wait running out.
        const int64_t now = MonotonicMs();
        // Advance returns false while a step still waits and true once the script has nothing left
        // to do. The await is the only step, so the first call has to report that it is not done.
        EXPECT_FALSE(script.Advance(now));
        // With a wake from the log the script gives back the caller's own limit of 1000 ms.
        // Without one it has to look again by itself, after 16 ms, or a line could go unnoticed
        // for up to a second.
        EXPECT_EQ(script.TimeoutMs(now, kLongest), log_wakes ? kLongest : 16);
        state.log.Line("now playing: state 0");
        EXPECT_TRUE(script.Advance(now));
    }
}

// Messages are compared whole, so a changed wording in the parser needs the same change here.
// Several cases sit just past a limit: 16384 is refused as a coordinate although a size may be
// 16384, because positions count from 0 and the last pixel is then 16383. In the same way 101
// notches, a tolerance of 256 and a delay of 86400001 ms each lie one over the top.
TEST(HostScriptTest, ABadLineIsRefusedByItsNumber) {
    struct Case {
        const char* text;
        // The part after "not" shows the words as read, without their quotes: await "a" "b" is
        // reported as "a b". That is why a quoted DEVCFG-LIST is refused with a message that looks
        // like a valid id; the quotes alone make it wrong. For a dialog entry's numbers only the
        // offending word is shown, as with "2".
        const char* error;
    };
    const Case cases[] = {
        {"frames 1\njump 3", "line 2: unknown step \"jump\""},
        {"frames", "line 1: frames takes a frame count, not \"\""},
        {"frames -1", "line 1: frames takes a frame count, not \"-1\""},
        {"frames 2x", "line 1: frames takes a frame count, not \"2x\""},
        {"tap 1", "line 1: tap takes X Y (pixels from the top-left corner), not \"1\""},
        {"tap 1 2 3", "line 1: tap takes X Y (pixels from the top-left corner), not \"1 2 3\""},
        {"down -1 4", "line 1: down takes X Y (pixels from the top-left corner), not \"-1 4\""},
        {"move 1 16384",
         "line 1: move takes X Y (pixels from the top-left corner), not \"1 16384\""},
        {"\n\n  up a b", "line 3: up takes X Y (pixels from the top-left corner), not \"a b\""},
        {"wheel 0", "line 1: wheel takes a notch count from -100 to 100 other than 0, not \"0\""},
        {"wheel 101",
         "line 1: wheel takes a notch count from -100 to 100 other than 0, not \"101\""},
        {"key Esc",
         "line 1: key takes one of Left, Right, Up, Down, PageUp, PageDown, BackSpace, Return, "
         "Escape, not \"Esc\""},
        {"text abc", "line 1: text takes one quoted, non-empty text, not \"abc\""},
        {"text \"\"", "line 1: text takes one quoted, non-empty text, not \"\""},
        {"text \"abc",
         "line 1: a quoted text is not closed, or holds an escape other than \\\" \\\\ \\n \\t"},
        {"text \"a\\qb\"",
         "line 1: a quoted text is not closed, or holds an escape other than \\\" \\\\ \\n \\t"},
        {"text \"a\"b",
         "line 1: a quoted text is not closed, or holds an escape other than \\\" \\\\ \\n \\t"},
        {"await", "line 1: await takes one quoted, non-empty text of the log, not \"\""},
        {"await DB_UPDATED",
         "line 1: await takes one quoted, non-empty text of the log, not \"DB_UPDATED\""},
        {"await \"\"", "line 1: await takes one quoted, non-empty text of the log, not \"\""},
        {"await \"a\" \"b\"",
         "line 1: await takes one quoted, non-empty text of the log, not \"a b\""},
        {"open", "line 1: open takes one URL or path (quote one with blanks), not \"\""},
        {"open \"\"", "line 1: open takes one URL or path (quote one with blanks), not \"\""},
        {"open http://h/a b.flac",
         "line 1: open takes one URL or path (quote one with blanks), not \"http://h/a b.flac\""},
        {"dialog", "line 1: dialog takes one window id (capitals, digits, - and _), not \"\""},
        {"dialog \"DEVCFG-LIST\"",
         "line 1: dialog takes one window id (capitals, digits, - and _), not \"DEVCFG-LIST\""},
        {"dialog devcfg-list",
         "line 1: dialog takes one window id (capitals, digits, - and _), not \"devcfg-list\""},
        {"dialog A B",
         "line 1: dialog takes one window id (capitals, digits, - and _), not \"A B\""},
        {"dialog SourceSetupDialog::Show abc",
         "line 1: dialog SourceSetupDialog::Show takes whole numbers, not \"abc\""},
        {"dialog SourceSetupDialog::Show 1 \"2\"",
         "line 1: dialog SourceSetupDialog::Show takes whole numbers, not \"2\""},
        {"dialog Source-Setup::Show 3",
         "line 1: dialog takes an entry name (Class::Member), not \"Source-Setup::Show 3\""},
        {"size 0x10", "line 1: size takes WIDTHxHEIGHT (1 to 16384 pixels each), not \"0x10\""},
        {"size 10", "line 1: size takes WIDTHxHEIGHT (1 to 16384 pixels each), not \"10\""},
        {"size 16385x1",
         "line 1: size takes WIDTHxHEIGHT (1 to 16384 pixels each), not \"16385x1\""},
        {"grant", "line 1: grant takes one folder (quote a name with blanks), not \"\""},
        {"withdraw /a /b",
         "line 1: withdraw takes one folder (quote a name with blanks), not \"/a /b\""},
        {"shot a b",
         "line 1: shot takes one file and, to take it at once, now (quote a name with blanks), "
         "not \"a b\""},
        {"expect 1 2 12345",
         "line 1: expect takes X Y RRGGBB [TOLERANCE 0 to 255], not \"1 2 "
         "12345\""},
        {"expect 1 2 12345G",
         "line 1: expect takes X Y RRGGBB [TOLERANCE 0 to 255], not \"1 2 "
         "12345G\""},
        {"expect 1 2 123456 256",
         "line 1: expect takes X Y RRGGBB [TOLERANCE 0 to 255], not "
         "\"1 2 123456 256\""},
        {"\"frames\" 1", "line 1: a step starts with its name"},
        {"dump",
         "line 1: dump takes one file and, to take it at once, now (quote a name with blanks), "
         "not \"\""},
        {"backup", "line 1: backup takes one folder (quote a name with blanks), not \"\""},
        {"backup a b", "line 1: backup takes one folder (quote a name with blanks), not \"a b\""},
        {"restore", "line 1: restore takes one file (quote a name with blanks), not \"\""},
        {"import frc a.xml 1 2", kImportUsage "\"frc a.xml 1 2\""},
        {"import a.xml", kImportUsage "\"a.xml\""},
        {"import EQ a.xml", kImportUsage "\"EQ a.xml\""},
        {"import reverb a.xml", kImportUsage "\"reverb a.xml\""},
        {"import eq \"\"", kImportUsage "\"eq \""},
        {"import eq a.xml -1", kImportUsage "\"eq a.xml -1\""},
        {"import frc a.xml 2147483648", kImportUsage "\"frc a.xml 2147483648\""},
        {"import eq a.xml 1x", kImportUsage "\"eq a.xml 1x\""},
        {"import eq a.xml 1 2", kImportUsage "\"eq a.xml 1 2\""},
        {"cmd 1 1 0 0", kCmdUsage "\"1 1 0 0\""},
        {"cmd -1 1 0 0 0", kCmdUsage "\"-1 1 0 0 0\""},
        {"cmd 1 1 2147483648 0 0", kCmdUsage "\"1 1 2147483648 0 0\""},
        {"cmd 1 1 0 9223372036854775808 0", kCmdUsage "\"1 1 0 9223372036854775808 0\""},
        {"cmd 1 1 0 0 -1", kCmdUsage "\"1 1 0 0 -1\""},
        {"cmd 1 1 0 0 86400001", kCmdUsage "\"1 1 0 0 86400001\""},
        {"cmd 2 x 0 0 0", kCmdUsage "\"2 x 0 0 0\""},
        // Command 15's B is an address: a script must not hand the core one.
        {"cmd 15 5 4 140000000 0",
         "line 1: cmd 15 carries the address of a text: type it with the text step"},
    };
    for (const Case& c : cases) {
        // Fresh containers for each case keep a message left by one case from passing for the
        // message of the next.
        std::vector<SScriptStep> steps;
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, steps, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A zero byte inside a line is refused as such.
    std::vector<SScriptStep> steps;
    std::string error;
    // The length must be given, since a string built from the bare literal would end at the zero
    // byte after "frames 1" and "fra". The 19 bytes are 9 for the first line, 3 for "fra", 1 for
    // the zero and 6 for "mes 1" with its newline. The zero is reported with its line, 2, rather
    // than as an unknown step "fra".
    EXPECT_FALSE(ParseScript(std::string("frames 1\nfra\0mes 1\n", 19), steps, error));
    EXPECT_EQ(error, "line 2: holds a zero byte");
}

TEST(HostScriptTest, AScriptFileThatCannotBeReadIsNamed) {
    kestrov::testing::TempDir dir("host_script");
    std::vector<SScriptStep> steps;
    std::string error;
    // The folder exists but this file was not written into it, so opening it has to fail. The
    // message carries the full path as it was passed in.
    EXPECT_FALSE(LoadScript(dir.File("missing.txt"), steps, error));
    EXPECT_EQ(error, "cannot read the script \"" + dir.File("missing.txt") + "\"");
    // A folder is the harder case: Linux lets a program open one for reading, and only the read
    // itself fails. Both cases end in the same message, so a failed read must not pass for an
    // empty script.
    EXPECT_FALSE(LoadScript(dir.path(), steps, error));
    EXPECT_EQ(error, "cannot read the script \"" + dir.path() + "\"");
}

}  // namespace
}  // namespace ovix::mp::host
