// The lyrics text reader: byte order marks, line ends, the header tags and
// the time tags that lead a line. Whatever the text holds, the reader stores
// what it understood and skips the rest; a malformed time tag ends the tags of
// its line rather than giving a made-up time.
#include "online/lyrics.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/ids.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace lyrics_text {

// A line this long without an end is handed on as it is; the rest follows as
// the next line.
constexpr std::size_t kMaxLineUnits = 4096;
// Untimed lines take keys counting up from here: they keep their order and
// sort before every time (times are 0 or more).
constexpr int64_t kUntimedKey = static_cast<int64_t>(0xBFFFFFFFFFFFFFFEull);
// More digits than this in one time field is not a time.
constexpr std::size_t kMaxTimeDigits = 9;

using Units = std::u16string;

bool IsLineEnd(uint32_t c) { return c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

// Splits the text into lines. A run of line ends counts as one, except that a
// second line feed or carriage return in the run starts the next line (so
// CR LF is one end and LF LF leaves an empty line between). A zero ends the
// text.
template <class Unit, class Get>
void SplitLines(std::size_t count, Get get, std::vector<std::basic_string<Unit>>& lines) {
    std::size_t i = 0;
    while (i < count) {
        std::basic_string<Unit> line;
        while (i < count && get(i) != 0 && !IsLineEnd(get(i)) && line.size() < kMaxLineUnits)
            line.push_back(get(i++));
        if (line.size() >= kMaxLineUnits) {
            lines.push_back(std::move(line));
            continue;
        }
        if (i >= count || get(i) == 0) {
            if (!line.empty()) lines.push_back(std::move(line));
            return;
        }
        bool lineFeed = false, carriageReturn = false;
        while (i < count && IsLineEnd(get(i))) {
            const uint32_t c = get(i);
            if (c == '\n') {
                if (lineFeed) break;
                lineFeed = true;
            } else if (c == '\r') {
                if (carriageReturn) break;
                carriageReturn = true;
            }
            ++i;
        }
        lines.push_back(std::move(line));
    }
}

// The text's lines as 16-bit units: a UTF-16 mark selects that byte order;
// other text (after a UTF-8 mark or none) is decoded line by line as UTF-8
// when valid, else through the legacy code page.
std::vector<Units> ReadLines(const std::string& bytes) {
    std::vector<Units> lines;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF)) {
        const bool big = b(0) == 0xFE;
        const std::size_t units = (bytes.size() - 2) / 2;
        SplitLines<char16_t>(
            units,
            [&](std::size_t i) -> uint32_t {
                const std::size_t at = 2 + 2 * i;
                return big ? (b(at) << 8 | b(at + 1)) : (b(at + 1) << 8 | b(at));
            },
            lines);
        return lines;
    }
    const std::size_t start = b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF ? 3 : 0;
    std::vector<std::string> raw;
    SplitLines<char>(
        bytes.size() - start, [&](std::size_t i) -> uint32_t { return b(start + i); }, raw);
    lines.reserve(raw.size());
    for (const std::string& line : raw) {
        WString text;
        text.assign_codepage(line.data(), line.size());
        if (text.data == nullptr || text.length() == 0) {
            lines.emplace_back();
        } else {
            lines.emplace_back(reinterpret_cast<const char16_t*>(text.data), text.length());
        }
    }
    return lines;
}

// The value from the 5th character on, trimmed, without closing brackets at
// its end (its first character always stays).
Units TagValue(const Units& line) {
    Units value = line.substr(lyrics_text::kTagValueAt);
    util::TrimUnits(value);
    while (value.size() > 1 && value.back() == u']') value.pop_back();
    return value;
}

int64_t ReadOffset(const Units& line) {
    std::size_t i = lyrics_text::kOffsetValueAt;
    bool negative = false;
    if (i < line.size() && (line[i] == u'-' || line[i] == u'+')) negative = line[i++] == u'-';
    int64_t value = 0;
    for (std::size_t digits = 0;
         i < line.size() && line[i] >= u'0' && line[i] <= u'9' && digits < kMaxTimeDigits;
         ++i, ++digits)
        value = value * 10 + (line[i] - u'0');
    return negative ? -value : value;
}

bool IsDigit(const Units& line, std::size_t at) {
    return at < line.size() && line[at] >= u'0' && line[at] <= u'9';
}

// Reads decimal digits at `at`; false when there are none or too many.
bool ReadNumber(const Units& line, std::size_t& at, int64_t& value, std::size_t* count = nullptr) {
    value = 0;
    std::size_t digits = 0;
    for (; IsDigit(line, at); ++at, ++digits) {
        if (digits < kMaxTimeDigits) value = value * 10 + (line[at] - u'0');
    }
    if (count != nullptr) *count = digits;
    return digits > 0 && digits <= kMaxTimeDigits;
}

// One time tag at `at` ('['): "[m]", "[m:s]" or "[m:s.f]" with a fraction of
// one to three digits (tenths, hundredths, milliseconds; further digits are
// finer than a millisecond and dropped). Any separator character is taken.
// On success `at` is past the closing bracket.
bool ReadTimeTag(const Units& line, std::size_t& at, int64_t& ms) {
    std::size_t p = at + 1;
    while (p < line.size() && line[p] == u' ') ++p;
    int64_t minutes = 0, seconds = 0, fraction = 0;
    if (!ReadNumber(line, p, minutes)) return false;
    if (p < line.size() && line[p] == u']') {
        at = p + 1;
        ms = minutes * 60000;
        return true;
    }
    ++p;  // the separator
    if (!ReadNumber(line, p, seconds)) return false;
    if (p < line.size() && line[p] != u']') {
        ++p;  // the separator
        const std::size_t from = p;
        std::size_t digits = 0;
        int64_t unused = 0;
        if (!ReadNumber(line, p, unused, &digits) && digits == 0) return false;
        for (std::size_t k = 0; k < 3; ++k)
            fraction = fraction * 10 + (k < digits ? line[from + k] - u'0' : 0);
    }
    if (p >= line.size() || line[p] != u']') return false;
    at = p + 1;
    ms = minutes * 60000 + seconds * 1000 + fraction;
    return true;
}

}  // namespace lyrics_text

bool CLyrics::Parse(ovix::IFile* file, const std::string& path) {
    using namespace lyrics_text;
    ovix::auto_deref_ptr<ovix::IFile> opened;
    if (file == nullptr) {
        opened.reset(util::MediaSources().OpenFile(path.c_str(), "rb"));
        if (!opened) return false;
        file = opened.get();
    }
    std::string bytes;
    char buffer[4096];
    uint32_t n = 0;
    while (bytes.size() < lyrics_text::kMaxBytes && (n = file->Read(buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    opened.reset();
    if (bytes.size() < lyrics_text::kMinBytes) return false;

    // Lines stored under several times share their text: a later line with
    // the first of those times is added to every one of them.
    std::map<int64_t, std::shared_ptr<std::vector<int64_t>>> siblings;
    int64_t untimedKey = kUntimedKey;
    for (Units& line : ReadLines(bytes)) {
        util::TrimUnits(line);
        if (line.empty()) {
            if (!lines.empty()) lines[++untimedKey].text.clear();
            continue;
        }
        if (line[0] != u'[') {
            lines[++untimedKey].text = line;
            continue;
        }
        if (line.size() < lyrics_text::kMinTagLine) continue;
        if (util::StartsWithTag(line, "[ti")) {
            title = TagValue(line);
        } else if (util::StartsWithTag(line, "[ar")) {
            artist = TagValue(line);
        } else if (util::StartsWithTag(line, "[al")) {
            album = TagValue(line);
        } else if (util::StartsWithTag(line, "[of")) {
            if (line.size() > lyrics_text::kOffsetValueAt) offset = ReadOffset(line);
        } else {
            std::vector<int64_t> times;
            std::size_t at = 0;
            int64_t ms = 0;
            while (at < line.size() && line[at] == u'[' && ReadTimeTag(line, at, ms))
                times.push_back(ms);
            if (times.empty()) continue;
            timed = true;
            const Units text = line.substr(at);
            if (const auto found = siblings.find(times[0]); found != siblings.end()) {
                for (const int64_t key : *found->second) {
                    Units& shown = lines[key].text;
                    shown.push_back(u'\n');
                    shown += text;
                }
                continue;
            }
            auto group = std::make_shared<std::vector<int64_t>>();
            for (const int64_t time : times) {
                if (lines.count(time) != 0) continue;
                lines[time].text = text;
                group->push_back(time);
                siblings[time] = group;
            }
        }
    }
    id = util::Crc64Hash(path.data(), path.size());
    return !lines.empty();
}

}  // namespace ovix::mp
