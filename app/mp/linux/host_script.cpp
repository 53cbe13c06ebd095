/*
 * Turns the text of a script into a list of steps, or into one error message for the first line
 * that cannot be taken. LoadScript checks and reads the file and passes its text to ParseScript,
 * which cuts it into lines, has SplitWords break each into words and ParseLine fill a step from
 * them. Each word travels with a flag saying whether it was quoted, because several steps treat a
 * quoted word differently from a bare one. ParseLine checks word counts before it reads a word and
 * ranges before it narrows a number, so the casts to 32 bits lose nothing. Nothing here runs a
 * step.
 */
#include "linux/host_script.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ovix::mp::host {
namespace {

// Bounds that keep a step sane: a surface side as --size takes it, at most a
// day of frames, a hundred notches in one step.
constexpr long long kLargestScriptSide = 16384;
// 5,184,000 frames, which at 16 ms apart is about 23 hours; the bound also lets the count fit the
// step's 32-bit field.
constexpr long long kMostFrames = 60LL * 60 * 60 * 24;
// The least time a frames step may ask for: an hour.
constexpr long long kMostFrameMs = 60LL * 60 * 1000;
// The wheel step's error message spells this bound out, so the two change together.
constexpr long long kMostNotches = 100;
// A colour channel runs from 0 to 255, so this tolerance already accepts any pixel.
constexpr long long kLargestTolerance = 255;
// The command that hands the core a text by its address.
constexpr long long kTextCommand = 15;
// A command's delay: at most a day.
constexpr long long kLongestDelayMs = 24LL * 60 * 60 * 1000;
// A script is a text file a person writes; a larger one is a mistake.
constexpr std::streamoff kLargestScript = 1 << 20;
// The audio route's seven bits.
constexpr long long kRouteMaskHigh = 127;

// One accepted spelling of a key; a key may have several.
struct SKeyName {
    const char* name;
    EHostKey key;
};
// HostKeyFromName searches this table from the top without regard to case, so a new spelling needs
// a row of its own but no variants in case.
constexpr SKeyName kKeyNames[] = {
    {"Left", EHostKey::kLeft},
    {"Right", EHostKey::kRight},
    {"Up", EHostKey::kUp},
    {"Down", EHostKey::kDown},
    {"PageUp", EHostKey::kPageUp},
    {"Page_Up", EHostKey::kPageUp},
    {"Prior", EHostKey::kPageUp},
    {"PageDown", EHostKey::kPageDown},
    {"Page_Down", EHostKey::kPageDown},
    {"Next", EHostKey::kPageDown},
    {"BackSpace", EHostKey::kBackspace},
    {"Return", EHostKey::kReturn},
    {"Enter", EHostKey::kReturn},
    {"Escape", EHostKey::kEscape},
};

// Takes a word only if all of it is a decimal number within low to high, both included. On failure
// `value` keeps what it held, and callers rely on that for their defaults.
bool Integer(const std::string& word, long long low, long long high, long long& value) {
    // strtoll on an empty word would stop at once on the closing zero and pass for the number 0.
    if (word.empty()) return false;
    // strtoll sets errno when a number overflows but does not clear it on success, so an old error
    // would refuse a good number. For callers that allow the whole 64-bit range, errno is the one
    // sign of an overflow, as the clamped result still lies within the bounds.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(word.c_str(), &end, 10);
    // The stop at `end` refuses trailing characters: "12a" parses as 12 but stops at the 'a'.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// The words of a line; a word starting with '"' runs to the closing quote,
// with \" \\ \n \t inside. False for an unclosed quote or a bad escape.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted) {
    // Both vectors grow together, so words[i] and quoted[i] describe the same word. They are
    // appended to, not cleared, so the caller passes empty ones.
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    word += c;
                    continue;
                }
                // The backslash was the last character of the line, so there is nothing left for
                // it to escape.
                if (i >= line.size()) return false;
                const char e = line[i++];
                if (e == '"' || e == '\\') {
                    word += e;
                } else if (e == 'n') {
                    word += '\n';
                } else if (e == 't') {
                    word += '\t';
                } else {
                    return false;
                }
            }
            // The loop also ends when the line runs out, and `closed` tells that from a closing
            // quote.
            if (!closed) return false;
            // A quoted word ends the word: "ab"c is two words' worth of mistake.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') return false;
            // A pair of quotes with nothing between them gives an empty word here, which is why
            // steps that need a name or text test for an empty one themselves.
            words.push_back(word);
            quoted.push_back(true);
            continue;
        }
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        // In a bare word quotes and backslashes are ordinary characters: ab"c is one unquoted word
        // of four characters.
        words.push_back(word);
        quoted.push_back(false);
    }
    return true;
}

// Splits at the first 'x', so "640x480" gives 640 and 480, while "1x2x3" leaves "2x3" for the
// height and fails. Width and height are written only when both halves are good.
bool ParseScriptSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    long long w = 0, h = 0;
    // The find above succeeded, so the text has at least one character and text[0] exists.
    if (text[0] == '-' || text[0] == '+' || !Integer(text.substr(0, x), 1, kLargestScriptSide, w) ||
        !Integer(text.substr(x + 1), 1, kLargestScriptSide, h))
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// Takes exactly six hex digits in either case, without a prefix, the first pair ending up in the
// highest byte: "0080ff" becomes 0x0080FF.
bool ParseColour(const std::string& text, uint32_t& rgb) {
    if (text.size() != 6) return false;
    uint32_t value = 0;
    for (const char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        // Six digits fill 24 bits, so the 32-bit value cannot overflow.
        value = value * 16 + digit;
    }
    rgb = value;
    return true;
}

// One non-blank line as a step; false with the reason (without the line
// number) in `why`.
bool ParseLine(const std::vector<std::string>& w, const std::vector<bool>& quoted,
               SScriptStep& step, std::string& why) {
    // There is a first word because ParseScript skips blank lines before it splits them.
    const std::string& op = w[0];
    const size_t args = w.size() - 1;
    // Quotes the words from `from` to the end of the line for an error message, joined by single
    // blanks and without their own quotes. With no such words it gives an empty pair of quotes, so
    // it may be called when arguments are lacking.
    auto shown = [&w](size_t from) {
        std::string text;
        for (size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
        return "\"" + text + "\"";
    };
    // Reads two words, so the caller must have checked that w[at + 1] exists. The highest position
    // is 16383, one less than the largest side, as positions count from 0.
    auto position = [&](size_t at, int32_t& x, int32_t& y) {
        long long a = 0, b = 0;
        if (!Integer(w[at], 0, kLargestScriptSide - 1, a) ||
            !Integer(w[at + 1], 0, kLargestScriptSide - 1, b))
            return false;
        x = static_cast<int32_t>(a);
        y = static_cast<int32_t>(b);
        return true;
    };
    if (op == "frames") {
        long long n = 0;
        step.op = EScriptOp::kFrames;
        long long ms = 0;
        // The count of words is tested first, and the short circuit then keeps w[1] and w[2] from
        // being read when they are not there. The same order holds in the steps below. A count of
        // 0 frames is accepted.
        if ((args != 1 && args != 2) || !Integer(w[1], 0, kMostFrames, n) ||
            (args == 2 && !Integer(w[2], 0, kMostFrameMs, ms))) {
            why = "frames takes a frame count, not " + shown(1);
            return false;
        }
        step.count = static_cast<int32_t>(n);
        step.least_ms = static_cast<int32_t>(ms);
        return true;
    }
    if (op == "tap" || op == "down" || op == "move" || op == "up") {
        step.op = op == "tap"    ? EScriptOp::kTap
                  : op == "down" ? EScriptOp::kDown
                  : op == "move" ? EScriptOp::kMove
                                 : EScriptOp::kUp;
        if (args != 2 || !position(1, step.x, step.y)) {
            why = op + " takes X Y (pixels from the top-left corner), not " + shown(1);
            return false;
        }
        return true;
    }
    if (op == "wheel") {
        long long n = 0;
        step.op = EScriptOp::kWheel;
        if (args != 1 || !Integer(w[1], -kMostNotches, kMostNotches, n) || n == 0) {
            why = "wheel takes a notch count from -100 to 100 other than 0, not " + shown(1);
            return false;
        }
        step.count = static_cast<int32_t>(n);
        return true;
    }
    if (op == "key") {
        step.op = EScriptOp::kKey;
        if (args != 1 || !HostKeyFromName(w[1], step.key)) {
            why =
                "key takes one of Left, Right, Up, Down, PageUp, PageDown, BackSpace, Return, "
                "Escape, not " +
                shown(1);
            return false;
        }
        return true;
    }
    if (op == "text") {
        step.op = EScriptOp::kText;
        // The quotes are required even for a single word: text hello is refused, text "hello" is
        // taken.
        if (args != 1 || !quoted[1] || w[1].empty()) {
            why = "text takes one quoted, non-empty text, not " + shown(1);
            return false;
        }
        step.text = w[1];
        return true;
    }
    if (op == "size") {
        step.op = EScriptOp::kSize;
        if (args != 1 || !ParseScriptSize(w[1], step.width, step.height)) {
            why = "size takes WIDTHxHEIGHT (1 to 16384 pixels each), not " + shown(1);
            return false;
        }
        return true;
    }
    if (op == "grant" || op == "withdraw" || op == "shot" || op == "dump" || op == "backup" ||
        op == "restore") {
        // Withdraw is the last branch, so an operation added to the condition above needs a branch
        // of its own here or it would become a withdraw.
        step.op = op == "grant"     ? EScriptOp::kGrant
                  : op == "shot"    ? EScriptOp::kShot
                  : op == "dump"    ? EScriptOp::kDump
                  : op == "backup"  ? EScriptOp::kBackup
                  : op == "restore" ? EScriptOp::kRestore
                                    : EScriptOp::kWithdraw;
        const bool picture = op == "shot" || op == "dump";
        // Only a bare now in second place is the keyword. In first place it is a file name: shot
        // now writes to a file called now.
        const bool now = picture && args == 2 && w[2] == "now" && !quoted[2];
        // For grant, withdraw, backup and restore `now` is false, so exactly one argument passes.
        if ((args != 1 && !now) || w[1].empty()) {
            const bool file = picture || op == "restore";
            why = op + (file ? " takes one file" : " takes one folder") +
                  (picture ? " and, to take it at once, now" : "") +
                  " (quote a name with blanks), not " + shown(1);
            return false;
        }
        step.text = w[1];
        step.now = now;
        return true;
    }
    if (op == "import") {
        step.op = EScriptOp::kImport;
        constexpr long long kHighestId = INT32_MAX;
        long long id = kNewPresets;
        // The form without a file leaves step.text empty and preset_id at kNewPresets. An empty
        // quoted file name is refused below, so an empty text can only mean that no file was
        // given.
        if (args == 1 && (w[1] == "eq" || w[1] == "frc")) {
            step.preset_kind =
                w[1] == "eq" ? EPresetFileKind::kEqualiser : EPresetFileKind::kCorrection;
            return true;
        }
        if ((args != 2 && args != 3) || (w[1] != "eq" && w[1] != "frc") || w[2].empty() ||
            (args == 3 && !Integer(w[3], 0, kHighestId, id))) {
            why =
                "import takes eq or frc, one file (quote a name with blanks) and a preset id "
                "from 0 when the presets go into that preset, not " +
                shown(1);
            return false;
        }
        step.preset_kind =
            w[1] == "eq" ? EPresetFileKind::kEqualiser : EPresetFileKind::kCorrection;
        step.text = w[2];
        // Without a third argument `id` still holds kNewPresets (-1), which no script can write,
        // as ids are accepted from 0.
        step.preset_id = static_cast<int32_t>(id);
        return true;
    }
    if (op == "expect") {
        step.op = EScriptOp::kExpect;
        long long tolerance = 0;
        if ((args != 3 && args != 4) || !position(1, step.x, step.y) ||
            !ParseColour(w[3], step.rgb) ||
            (args == 4 && !Integer(w[4], 0, kLargestTolerance, tolerance))) {
            why = "expect takes X Y RRGGBB [TOLERANCE 0 to 255], not " + shown(1);
            return false;
        }
        step.tolerance = static_cast<int32_t>(tolerance);
        return true;
    }
    if (op == "sysvol") {
        step.op = EScriptOp::kSystemVolume;
        errno = 0;
        char* end = nullptr;
        // strtod runs only when there is exactly one argument; otherwise `end` stays null, and the
        // test of args below stops before it is dereferenced.
        const double v = args == 1 ? std::strtod(w[1].c_str(), &end) : -1.0;
        // The range is written as a negated "inside" test so that a NaN, which strtod accepts as a
        // word, is refused too: every comparison with it is false.
        if (args != 1 || w[1].empty() || errno != 0 || *end != '\0' || !(v >= 0.0 && v <= 1.0)) {
            why = "sysvol takes a volume from 0 to 1, not " + shown(1);
            return false;
        }
        step.volume = v;
        return true;
    }
    if (op == "route" || op == "net") {
        const bool route = op == "route";
        step.op = route ? EScriptOp::kRoute : EScriptOp::kNetwork;
        long long value = 0;
        // The two steps share their parsing and differ in the upper bound: 127 for route, 1 for
        // net.
        if (args != 1 || !Integer(w[1], 0, route ? kRouteMaskHigh : 1, value)) {
            why = route ? "route takes a mask from 0 to 127, not " + shown(1)
                        : "net takes 0 (unreachable) or 1 (reachable), not " + shown(1);
            return false;
        }
        step.a = static_cast<int32_t>(value);
        return true;
    }
    if (op == "power") {
        step.op = EScriptOp::kPower;
        // No argument is valid and leaves step.text empty; an empty quoted folder is refused, so
        // it cannot pass for that form.
        if (args > 1 || (args == 1 && w[1].empty())) {
            why = "power takes nothing or the supplies' folder (quote one with blanks), not " +
                  shown(1);
            return false;
        }
        if (args == 1) step.text = w[1];
        return true;
    }
    if (op == "ftpshare") {
        step.op = EScriptOp::kFtpShare;
        long long source = 0;
        // A bare off skips the number and leaves `source` at 0, which cannot clash with an id as
        // those start at 1. A quoted "off" goes to Integer and fails.
        if (args != 1 || ((w[1] != "off" || quoted[1]) && !Integer(w[1], 1, INT32_MAX, source))) {
            why = "ftpshare takes a source id from 1, or off, not " + shown(1);
            return false;
        }
        step.a = static_cast<int32_t>(source);
        return true;
    }
    if (op == "interrupt") {
        step.op = EScriptOp::kInterrupt;
        const bool begin = args == 1 && w[1] == "begin";
        const bool end =
            (args == 1 || args == 2) && w[1] == "end" && (args == 1 || w[2] == "resume");
        // begin takes no further word, so "interrupt begin resume" is refused.
        if (!begin && !end) {
            why = "interrupt takes begin, end or end resume, not " + shown(1);
            return false;
        }
        step.a = begin ? 1 : 0;
        // Two arguments can only be "end resume" at this point, so the count alone tells whether
        // resume was given.
        step.b = args == 2 ? 1 : 0;
        return true;
    }
    if (op == "await") {
        step.op = EScriptOp::kAwait;
        if (args != 1 || !quoted[1] || w[1].empty()) {
            why = "await takes one quoted, non-empty text of the log, not " + shown(1);
            return false;
        }
        step.text = w[1];
        return true;
    }
    if (op == "open") {
        step.op = EScriptOp::kOpenUrl;
        if (args != 1 || w[1].empty()) {
            why = "open takes one URL or path (quote one with blanks), not " + shown(1);
            return false;
        }
        step.text = w[1];
        return true;
    }
    if (op == "uimsg") {
        step.op = EScriptOp::kUiMessage;
        if ((args != 1 && args != 2) || w[1].empty()) {
            why = "uimsg takes a message name and its text, not " + shown(1);
            return false;
        }
        step.text = w[1];
        // A missing text and an empty quoted one both leave message_text empty.
        if (args == 2) step.message_text = w[2];
        return true;
    }
    if (op == "dialog") {
        step.op = EScriptOp::kDialog;
        const auto id_char = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        };
        // Or a creation entry by its table name, then whole numbers:
        // "SourceSetupDialog::Show 3".
        const auto name_char = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == ':';
        };
        // A "::" in a bare first word selects the entry form, and window ids cannot contain a
        // colon, so the two forms do not overlap.
        if (args >= 1 && !quoted[1] && w[1].find("::") != std::string::npos) {
            if (!std::all_of(w[1].begin(), w[1].end(), name_char)) {
                why = "dialog takes an entry name (Class::Member), not " + shown(1);
                return false;
            }
            step.text = w[1];
            for (size_t i = 2; i <= args; ++i) {
                long long value = 0;
                if (quoted[i] || !Integer(w[i], INT64_MIN, INT64_MAX, value)) {
                    why = "dialog " + w[1] + " takes whole numbers, not " + shown(i);
                    return false;
                }
                // The numbers are written back in plain decimal, one blank before each:
                // "SourceSetupDialog::Show 007" is stored as "SourceSetupDialog::Show 7". Neither
                // the name nor a number can hold a blank, so the text can be split at blanks
                // again.
                step.text += " " + std::to_string(value);
            }
            return true;
        }
        if (args != 1 || quoted[1] || w[1].empty() ||
            !std::all_of(w[1].begin(), w[1].end(), id_char)) {
            why = "dialog takes one window id (capitals, digits, - and _), not " + shown(1);
            return false;
        }
        step.text = w[1];
        return true;
    }
    if (op == "cmd") {
        step.op = EScriptOp::kCommand;
        constexpr long long kInt32Low = INT32_MIN, kInt32High = INT32_MAX;
        long long id = 0, flags = 0, a = 0, b = 0, delay = 0;
        // B is the one argument kept in 64 bits; the other four are bounded so that they fit 32.
        if (args != 5 || !Integer(w[1], 0, kInt32High, id) ||
            !Integer(w[2], kInt32Low, kInt32High, flags) ||
            !Integer(w[3], kInt32Low, kInt32High, a) || !Integer(w[4], INT64_MIN, INT64_MAX, b) ||
            !Integer(w[5], 0, kLongestDelayMs, delay)) {
            why =
                "cmd takes ID FLAGS A B DELAY (a command number from 0, 32-bit flags and A, "
                "64-bit B, a delay of 0 to 86400000 ms), not " +
                shown(1);
            return false;
        }
        // Command 15's B is the address of the text it delivers: a number
        // from a file would have the core read wherever it points.
        if (id == kTextCommand) {
            why = "cmd 15 carries the address of a text: type it with the text step";
            return false;
        }
        step.command = static_cast<int32_t>(id);
        step.flags = static_cast<int32_t>(flags);
        step.a = static_cast<int32_t>(a);
        step.b = static_cast<int64_t>(b);
        step.delay_ms = static_cast<int32_t>(delay);
        return true;
    }
    // Step names are compared exactly, so "Tap" ends here, although key names ignore case.
    why = "unknown step \"" + op + "\"";
    return false;
}

}  // namespace

bool HostKeyFromName(std::string_view name, EHostKey& key) {
    for (const SKeyName& k : kKeyNames) {
        // The lengths must agree first, or "Page" would match the start of "PageUp". Comparing by
        // length also means that `name` need not end in a zero byte.
        if (name.size() == std::char_traits<char>::length(k.name) &&
            ::strncasecmp(name.data(), k.name, name.size()) == 0) {
            key = k.key;
            return true;
        }
    }
    return false;
}

bool ParseScript(std::string_view text, std::vector<SScriptStep>& steps, std::string& error) {
    // On failure `steps` keeps the lines parsed before the bad one, so a caller must go by the
    // result and not by the list.
    steps.clear();
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then moves past the end of the text and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so that the number in a message
        // matches the line in the file.
        ++number;
        // Lets a file with CRLF line ends parse; the '\r' would otherwise stick to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        // '#' starts a comment only as the first non-blank character. In "frames 10 # wait" it is
        // an argument, and the line is refused.
        if (first == std::string_view::npos || line[first] == '#') continue;
        // Numbers are parsed through c_str(), which ends at a zero byte, so a word such as "12", a
        // zero byte and more would otherwise be read as 12.
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(number) + ": holds a zero byte";
            return false;
        }
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!SplitWords(line, words, quoted)) {
            error = "line " + std::to_string(number) +
                    ": a quoted text is not closed, or holds an escape other than \\\" \\\\ \\n "
                    "\\t";
            return false;
        }
        // A fresh step for each line, so fields that a step does not set hold their defaults and
        // not the values of the line before.
        SScriptStep step;
        step.line = number;
        std::string why;
        // ParseLine gives a reason whenever it fails, so an empty `why` means that it was not
        // called because the first word was quoted.
        if (quoted[0] || !ParseLine(words, quoted, step, why)) {
            error = "line " + std::to_string(number) + ": " +
                    (why.empty() ? "a step starts with its name" : why);
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool LoadScript(const std::string& path, std::vector<SScriptStep>& steps, std::string& error) {
    std::error_code ec;
    std::ifstream in;
    // Folders, pipes and devices are left unopened; opening a pipe could block until something
    // writes to it. With the error code a missing path gives false instead of an exception.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        error = "cannot read the script \"" + path + "\"";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Tested before the text is read, so an oversized file is not loaded into memory; tellg
    // answers -1 when it fails.
    if (size < 0 || size > kLargestScript) {
        error = "the script \"" + path + "\" is not a text of at most 1 MiB";
        return false;
    }
    in.seekg(0);
    std::stringstream text;
    text << in.rdbuf();
    // The input stream is tested and not `text`: copying from an empty file sets the fail bit on
    // `text`, yet an empty script is valid and gives no steps.
    if (in.bad()) {
        error = "cannot read the script \"" + path + "\"";
        return false;
    }
    if (!ParseScript(text.str(), steps, error)) {
        error = "script \"" + path + "\" " + error;
        return false;
    }
    return true;
}

}  // namespace ovix::mp::host
