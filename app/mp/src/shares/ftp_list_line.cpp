/*
 * Splits a directory listing line from an FTP server in place. The first character, then a
 * semicolon, then a leading digit select one parser, and its verdict is final. The name points
 * into the caller's buffer, so that buffer must outlive the result. A parser may set the name or
 * flags before it finds the line malformed, so the result counts only when 1 is returned. The Unix
 * parser steps through columns with a state machine, while the VMS and DOS ones chain the Skip
 * helpers over one shared position.
 */
#include "shares/ftp_list_line.h"

#include <cstring>

namespace ovix::mp::fs {

namespace {

// Must stay lower case: IsMonthName gets the capital of a letter by subtracting 32.
constexpr char kMonths[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsMonthName(const char* token, int32_t length) {
    // Also keeps the three reads below inside the token.
    if (length != 3) return false;
    for (const char* month : kMonths) {
        bool equal = true;
        for (int i = 0; i < 3 && equal; ++i) {
            const char c = token[i];
            equal = c == month[i] || c == month[i] - 32;
        }
        if (equal) return true;
    }
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A fact is judged when its comma arrives, so "/" counts only if a comma closes it. In "+/,\tdev"
// the comma at 2 finds the "/" at 1, and the tab at 3 leaves 7 - 3 - 1 = 3 bytes of name.
int ParseEplf(const char* line, int32_t length, SFtpListLine& out) {
    int32_t fact = 1;
    for (int32_t j = 1; j < length; ++j) {
        if (line[j] == '\t') {
            out.name = line + j + 1;
            out.nameLength = length - j - 1;
            return 1;
        }
        if (line[j] == ',') {
            if (line[fact] == '/') out.mayEnter = 1;
            fact = j + 1;
        }
    }
    return 0;
}

int ParseUnix(const char* line, int32_t length, SFtpListLine& out) {
    if (line[0] == 'd' || line[0] == 'l') out.mayEnter = 1;
    out.isLink = line[0] == 'l' ? 1 : 0;
    int state = 1;
    int32_t token = 0;
    for (int32_t j = 1; j < length && state != 8; ++j) {
        if (line[j] != ' ' || line[j - 1] == ' ') continue;
        const char* text = line + token;
        const int32_t size = j - token;
        switch (state) {
            case 1:
                state = 2;
                break;
            case 2:
                // In "drwxrwxr-x folder 2 May 10 1996 network" one column is absent. Without this
                // jump "May" would be consumed by state 4 and the line rejected.
                state = size == 6 && text[0] == 'f' ? 4 : 3;
                break;
            case 3:
                state = 4;
                break;
            case 4:
                state = 5;
                break;
            case 5:
                // Waits for the month, however many columns precede it: with an owner column the
                // size is passed over here, without one state 4 has already taken it.
                if (IsMonthName(text, size)) state = 6;
                break;
            case 6:
                state = 7;
                break;
            case 7: {
                const bool time = (size == 5 && text[2] == ':') || (size == 4 && text[1] == ':');
                if (!time && size < 4) return 0;
                // Exactly one space separates the name; further ones are kept as part of it, so
                // the skipping of blanks stops at state 8.
                out.name = line + j + 1;
                out.nameLength = length - j - 1;
                state = 8;
                break;
            }
            default:
                break;
        }
        while (j + 1 < length && line[j + 1] == ' ' && state != 8) ++j;
        token = j + 1;
    }
    if (state != 8) return 0;
    // Cuts off the link's target: "a -> b" becomes "a".
    if (line[0] == 'l' && out.nameLength > 3) {
        for (int32_t k = 0; k + 4 <= out.nameLength; ++k) {
            if (std::memcmp(out.name + k, " -> ", 4) == 0) {
                out.nameLength = k;
                break;
            }
        }
    }
    if ((line[1] == '[' || line[1] == ' ') && out.nameLength >= 4 &&
        std::memcmp(out.name, "   ", 3) == 0) {
        out.name += 3;
        out.nameLength -= 3;
    }
    return 1;
}

// Scanning helpers over [pos, length): each answers false when the scan
// reached the end of the line.
bool SkipTo(const char* line, int32_t length, int32_t& pos, char stop) {
    while (pos < length && line[pos] != stop) ++pos;
    return pos < length;
}
// On true, line[pos] is readable and differs from `c`. Since `pos` is shared, the order of calls
// in the chains below is the expected column order.
bool SkipAll(const char* line, int32_t length, int32_t& pos, char c) {
    while (pos < length && line[pos] == c) ++pos;
    return pos < length;
}
bool SkipNonSpace(const char* line, int32_t length, int32_t& pos) {
    while (pos < length && line[pos] != ' ') ++pos;
    return pos < length;
}

int ParseVms(const char* line, int32_t length, int32_t semicolon, SFtpListLine& out) {
    out.name = line;
    out.nameLength = semicolon;
    // At least one character must precede ".DIR", so the name never becomes empty here.
    if (semicolon >= 5 && std::memcmp(line + semicolon - 4, ".DIR", 4) == 0) {
        out.nameLength -= 4;
        out.mayEnter = 1;
    }
    int32_t pos = semicolon;
    // For "A.TXT;1 2 5-JAN-1990 10:15 [X]" this passes the version, the size and the day, and
    // stops at "JAN".
    if (!SkipTo(line, length, pos, ' ') || !SkipAll(line, length, pos, ' ') ||
        !SkipNonSpace(line, length, pos) || !SkipAll(line, length, pos, ' ') ||
        !SkipTo(line, length, pos, '-') || !SkipAll(line, length, pos, '-'))
        return 0;
    const int32_t month = pos;
    if (!SkipTo(line, length, pos, '-')) return 0;
    if (!IsMonthName(line + month, pos - month)) return 0;
    if (!SkipAll(line, length, pos, '-') || !SkipTo(line, length, pos, ' ') ||
        !SkipAll(line, length, pos, ' ') || !SkipTo(line, length, pos, ':') ||
        !SkipAll(line, length, pos, ':'))
        return 0;
    while (pos < length && line[pos] != ':' && line[pos] != ' ') ++pos;
    // The minutes must be followed by a colon or a space.
    return pos < length ? 1 : 0;
}

int ParseDos(const char* line, int32_t length, SFtpListLine& out) {
    int32_t pos = 0;
    if (!SkipTo(line, length, pos, '-') || !SkipAll(line, length, pos, '-') ||
        !SkipTo(line, length, pos, '-') || !SkipAll(line, length, pos, '-') ||
        !SkipTo(line, length, pos, ' ') || !SkipAll(line, length, pos, ' ') ||
        !SkipTo(line, length, pos, ':') || !SkipAll(line, length, pos, ':'))
        return 0;
    while (pos < length && line[pos] != 'A' && line[pos] != 'P') ++pos;
    if (pos >= length) return 0;
    ++pos;
    if (pos < length && line[pos] == 'P') ++pos;
    if (pos < length && line[pos] == 'M') ++pos;
    if (!SkipAll(line, length, pos, ' ')) return 0;
    if (line[pos] == '<') out.mayEnter = 1;
    // Passes the size or the "<...>" mark; a line with nothing after it is rejected, so an
    // accepted name is not empty.
    if (!SkipTo(line, length, pos, ' ') || !SkipAll(line, length, pos, ' ')) return 0;
    out.name = line + pos;
    out.nameLength = length - pos;
    return 1;
}

}  // namespace

int ParseListLine(const char* line, int32_t length, SFtpListLine& out) {
    out = SFtpListLine{};
    // ParseUnix reads line[1] unconditionally once its columns match, so two bytes are the
    // minimum.
    if (line == nullptr || length < 2) return 0;
    switch (line[0]) {
        case '+':
            return ParseEplf(line, length, out);
        case 'b':
        case 'c':
        case 'd':
        case 'l':
        case 'p':
        case 's':
        case '-':
            return ParseUnix(line, length, out);
        default:
            break;
    }
    // Tested after the Unix letters, so a ';' in a Unix name does not lead to ParseVms, and before
    // the digit, since a VMS name may start with one.
    const void* semicolon = std::memchr(line, ';', static_cast<size_t>(length));
    if (semicolon != nullptr)
        return ParseVms(line, length,
                        static_cast<int32_t>(static_cast<const char*>(semicolon) - line), out);
    if (IsDigit(line[0])) return ParseDos(line, length, out);
    return 0;
}

}  // namespace ovix::mp::fs
