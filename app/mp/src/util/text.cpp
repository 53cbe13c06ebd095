/*
 * Converts text between UTF-8, UTF-16, Latin-1 and a legacy code page, and maps case, trims,
 * splits and compares it. Strict UTF-8 decoding runs in two stages: the whole input is checked
 * first, then an unchecked converter writes the units, so that converter must not be reached with
 * unchecked bytes. The lossy encoders replace what they can't pair instead of giving up the text.
 * Natural ordering is one template shared by byte and 16-bit texts, which differ in the fold
 * passed in. The sort key builder spells out the same ordering rules a second time, so a change to
 * one needs the same change in the other.
 */
#include "util/text.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "util/player_context.h"

namespace ovix::mp {

void StrCopy(char* destination, const char* source) {
    if (destination == nullptr || source == nullptr || source == destination) return;
    std::size_t n = 0;
    // Stopping at 15 puts the terminator at index 15 at the latest, so a 20-character source keeps
    // its first 15. Bytes of the destination after the terminator keep their old contents.
    while (n < 15 && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
}

}  // namespace ovix::mp

namespace ovix::sfx::util {

void SplitToList(const std::string& text, char separator, std::list<std::string>& out) {
    // `text` must not be an element of `out`, because this destroys the elements before the text
    // is read.
    out.clear();
    std::vector<std::string> parts;
    ovix::mp::util::SplitString(text, separator, parts);
    for (auto& part : parts) out.push_back(std::move(part));
}

}  // namespace ovix::sfx::util

namespace ovix::mp::util {

namespace {

// Counted in units, not bytes: with 16-bit units the array takes 4096 bytes of stack, and it is
// there even when the heap block is used.
constexpr std::size_t kStackUnits = 2048;

// A work buffer on the stack for short texts, else one aligned heap block.
template <class T>
class WorkBuffer {
public:
    explicit WorkBuffer(std::size_t units) {
        if (units <= kStackUnits) {
            data_ = stack_;
        } else {
            // A null result ends up in data_ unchanged, so whoever uses the buffer must test get()
            // before writing to it.
            heap_ = static_cast<T*>(oxa::memory::aligned_allocate(units * sizeof(T), 16));
            data_ = heap_;
        }
    }
    ~WorkBuffer() { oxa::memory::aligned_free(heap_); }
    // A copy would share the heap block and free it twice, or point into the stack array of
    // another object.
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    T* get() const { return data_; }

private:
    T stack_[kStackUnits];
    T* heap_ = nullptr;
    T* data_ = nullptr;
};

// Works on bytes and on 16-bit units. Callers with plain chars cast them to unsigned char first,
// so a high byte isn't sign-extended into a huge value.
inline uint32_t FoldAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// `count` bytes already checked as UTF-8 into `out`; false (and empty) for no
// text or when memory runs out.
bool AssignValidUtf8(std::basic_string<unsigned short>& out, const char* bytes, std::size_t count) {
    out.clear();
    if (bytes == nullptr || count == 0) return false;
    try {
        // UTF-16 never needs more units than UTF-8 needs bytes: sequences of one to three bytes
        // give one unit, four bytes give two. Reserving `count` therefore covers the whole text,
        // and appending doesn't have to grow the string.
        out.reserve(count);
        utf8::unchecked::utf8to16(bytes, bytes + count, std::back_inserter(out));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace

// The lead byte alone proposes a length, then the library checks exactly that many bytes. 0xE2
// masked with 0xF0 is 0xE0 and proposes 3; a continuation byte such as 0x82 matches no pattern and
// gives 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    // The subtraction can't wrap, because `at` is already known to be below the size. This also
    // keeps the check below from reading past the end of a cut sequence.
    if (length == 0 || length > text.size() - at) return 0;
    const char* sequence = text.data() + at;
    // The lead byte can't reveal every bad form: C0 80 proposes 2 and is turned down here as
    // overlong.
    return utf8::find_invalid(sequence, sequence + length) == sequence + length ? length : 0;
}

void Utf8AppendToWide(WString& out, const char* bytes, std::size_t count) {
    if (bytes == nullptr || count == 0) return;
    // The whole input is checked before `out` is touched, so a bad byte near the end doesn't leave
    // half a text appended.
    if (utf8::find_invalid(bytes, bytes + count) != bytes + count) return;
    // One unit per byte is enough for any valid UTF-8, plus one spare. Inputs up to 2047 bytes
    // stay on the stack.
    WorkBuffer<unsigned short> buffer(count + 1);
    if (buffer.get() == nullptr) {
        out.assign(nullptr, 0);
        return;
    }
    unsigned short* end = utf8::unchecked::utf8to16(bytes, bytes + count, buffer.get());
    out.append(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
}

WString WideFromUtf8(const char* text) {
    WString out;
    if (text != nullptr) out.assign_utf8(text, std::strlen(text));
    return out;
}

WString WideFromFileText(const std::string& text) {
    WString out;
    out.assign_codepage(text.data(), text.size());
    return out;
}

void Utf16ToUtf8(std::string& out, const unsigned short* units, std::size_t count) {
    oxa::strings::append_utf16_as_utf8(out, units, count);
}

std::string Utf8OfUtf16Lossy(std::u16string_view units) {
    std::string out;
    // Exact for ASCII and a lower bound otherwise, as each unit yields at least one byte; the
    // string grows for the rest.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // The bounds test comes first, so a high surrogate that is the last unit is not paired
        // with anything and falls through to the replacement branch.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            // The low half is used up here; without this step the loop would meet it again and add
            // a replacement character for it.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // The replacement goes through the three-byte branch below and comes out as EF BF BD.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // The top four bits go in the lead byte, then six bits in each following byte: U+20AC
            // becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Utf8OfUtf16LeLossy(const uint8_t* bytes, std::size_t units) {
    // Units are put together from single bytes, low byte first (3D D8 gives 0xD83D), so the result
    // doesn't depend on the machine's byte order and `bytes` needs no alignment.
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return Utf8OfUtf16Lossy(text);
}

std::string Utf8OfLatin1(std::string_view bytes) {
    std::string out;
    // No Latin-1 byte needs more than two UTF-8 bytes, so this is the upper bound and the loop
    // doesn't reallocate.
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Code points 0x80 to 0xFF fit the two-byte form: 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool IsHexDigit(uint32_t c) { return HexDigitValue(c) >= 0; }

int HexDigitValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Texts that tie in natural order, such as "a 1" and "A1", are neither less nor greater. A sorted
// container using this as its order treats them as the same key.
bool NaturalLess(const std::string& a, const std::string& b) {
    return CompareNatural(a.c_str(), b.c_str()) < 0;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ToUtf8(const WString& text) {
    std::string out;
    Utf16ToUtf8(out, text.data, text.length());
    return out;
}

std::string ToUtf8(std::u16string_view units) {
    std::string out;
    Utf16ToUtf8(out, reinterpret_cast<const unsigned short*>(units.data()), units.size());
    return out;
}

std::u16string ToUtf16(const std::string& utf8) {
    // The text is handed over as zero-terminated, so anything after an embedded zero byte is left
    // out.
    const WString wide = WideFromUtf8(utf8.c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
}

// `bytes` must not be null here, while Utf16OfLatin1 accepts null.
void AppendLatin1(WString& out, const char* bytes) {
    for (const char* c = bytes; *c != 0; ++c) {
        // The step through unsigned char keeps 0xE9 as 0x00E9; where char is signed, a direct cast
        // would give 0xFFE9.
        const auto unit = static_cast<unsigned short>(static_cast<unsigned char>(*c));
        out.append(&unit, 1);
    }
}

std::u16string Utf16OfLatin1(const char* bytes) {
    std::u16string out;
    for (const char* p = bytes; p != nullptr && *p != 0; ++p)
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

void MakeLowerWide(WString& text) {
    const std::size_t n = text.length();
    unsigned short* p = text.data;
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i];
        if (c >= 'A' && c <= 'Z') {
            p[i] = static_cast<unsigned short>(c + 32);
        } else if (c > 126) {
            const uint32_t lower =
                static_cast<uint32_t>(oxa::strings::char_to_lower(static_cast<int32_t>(c)));
            // A mapping that doesn't fit one unit leaves the original, since the text is changed
            // in place and can't grow.
            p[i] = static_cast<unsigned short>(lower <= 0xFFFF ? lower : c);
        }
        // Tests the unit after lower-casing, so a capital sigma that was just mapped is covered
        // too. The next unit is still in its old case, which doesn't matter because it is only
        // compared with a space. Other marks don't count as a word end: before a comma the sigma
        // becomes U+03C3.
        if (p[i] == 0x03C3 || p[i] == 0x03C2) {
            const bool word_end = i + 1 == n || p[i + 1] == 0x20;
            p[i] = word_end ? 0x03C2 : 0x03C3;
        }
    }
}

void MakeUpperWide(WString& text) { MakeUpperUnits(text.data, text.length()); }

// Each unit is replaced by at most one unit, so the length never changes and the buffer needs no
// spare room.
void MakeUpperUnits(unsigned short* units, std::size_t count) {
    constexpr unsigned short kSmallFinalSigma = 0x3C2;
    constexpr unsigned short kCapitalSigma = 0x3A3;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned short c = units[i];
        if (c >= 'a' && c <= 'z') {
            units[i] = static_cast<unsigned short>(c - 32);
        } else if (c == kSmallFinalSigma) {
            units[i] = kCapitalSigma;
        } else if (c > 0x7E && (c < 0xD800 || c > 0xDFFF)) {
            const int32_t u = oxa::strings::char_to_upper(c);
            // Zero is refused because it would end a zero-terminated text early, and surrogate
            // values because they would be unpaired halves.
            if (u > 0 && u <= 0xFFFF && (u < 0xD800 || u > 0xDFFF))
                units[i] = static_cast<unsigned short>(u);
        }
    }
}

unsigned char FoldByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c < 0x80) return c;
    const int32_t lower = oxa::strings::char_to_lower(c);
    // A lower-case form outside the byte range can't be returned, so the byte stays as it is.
    return lower >= 0 && lower < 0x100 ? static_cast<unsigned char>(lower) : c;
}

// Not the same set as Unicode's White_Space property: it also takes the zero-width and direction
// marks U+200B to U+200F and the byte order mark U+FEFF, and it leaves out U+0085.
bool IsUnicodeSpace(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

void TrimW(WString& text) {
    std::size_t end = text.length();
    std::size_t start = 0;
    while (start < end && IsUnicodeSpace(text.data[start])) ++start;
    while (end > start && IsUnicodeSpace(text.data[end - 1])) --end;
    // A text with nothing to trim returns here without an allocation or a copy.
    if (start == 0 && end == text.length()) return;
    WString trimmed;
    // The kept range lies inside the buffer of `text`, so it is copied to a separate string before
    // `text` is replaced. A text of spaces alone skips the copy and ends up empty.
    if (end > start) trimmed.assign(text.data + start, text.data + end);
    text = std::move(trimmed);
}

void AssignUtf8AsUtf16(std::basic_string<unsigned short>& out, const char* bytes,
                       std::size_t count) {
    if (bytes == nullptr || count == 0 || utf8::is_valid(bytes, bytes + count)) {
        // Null and empty input also come this way: the helper clears `out` and answers false, and
        // that answer isn't needed here.
        AssignValidUtf8(out, bytes, count);
        return;
    }
    // The foundation holds the legacy code pages; its decoding writes at most
    // one unit per byte.
    WString decoded;
    decoded.assign_codepage(bytes, count);
    try {
        out.assign(decoded.c_str(), decoded.length());
    } catch (const std::bad_alloc&) {
        out.clear();
    }
}

bool AssignBytesAsUtf16(const char* bytes, unsigned count, std::basic_string<unsigned short>& out) {
    // The helper's converter does no checking of its own, so invalid bytes have to be stopped at
    // this point.
    if (bytes == nullptr || count == 0 || !utf8::is_valid(bytes, bytes + count)) {
        out.clear();
        return false;
    }
    return AssignValidUtf8(out, bytes, count);
}

void AssignUtf16AsUtf8(std::string& out, const unsigned short* units, int count) {
    // Needed because Utf16ToUtf8 appends to what is already there.
    out.clear();
    if (units == nullptr || count <= 0) return;
    Utf16ToUtf8(out, units, static_cast<std::size_t>(count));
}

void SplitString(const std::string& text, char separator, std::vector<std::string>& out) {
    out.clear();
    // The search ends at the first zero byte even when the string goes on after it, so a zero
    // separator never matches.
    const std::size_t end = std::min(text.size(), std::strlen(text.c_str()));
    if (end == 0) return;
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == separator) {
            out.emplace_back(text, start, i - start);
            start = i + 1;
        }
    }
    // Adds the last part only if it isn't empty: "a;;b;" cut at ';' gives "a", "" and "b", while
    // ";" alone gives one empty part.
    if (start < end) out.emplace_back(text, start, end - start);
}

void TrimRight(std::string& text, char c) {
    std::size_t n = text.size();
    while (n > 1 && text[n - 1] == c) --n;
    // A text that is just the one character becomes empty, while a longer run keeps one: with '/',
    // "/" gives "" but "//" gives "/". That is why the original size is tested as well as `n`.
    if (n == 1 && text[0] == c && text.size() == 1) n = 0;
    text.resize(n);
}

std::string TrimAsciiSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    // Text with nothing but these characters must return here, as the arithmetic below needs a
    // real first position. Once one exists, the search from the end finds one too.
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(kSpace) - first + 1));
}

bool EndsWithNoCase(const std::string& text, const char* suffix, std::size_t suffix_length) {
    if (suffix == nullptr) return false;
    const std::size_t n = suffix_length != 0 ? suffix_length : std::strlen(suffix);
    return n != 0 && oxa::strings::ends_with_nocase(text, {suffix, n});
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // With equal sizes, a prefix match covers the whole text and so means equality.
    return a.size() == b.size() && oxa::strings::starts_with_nocase(a, b);
}

int FindWordInFileName(const char* text, std::size_t length, const char* word, char separator) {
    if (text == nullptr || word == nullptr) return -1;
    const std::size_t w = std::strlen(word);
    if (w == 0) return -1;
    std::size_t start = 0;
    // Finds the start of the last path part; if the text ends with the separator, nothing is left
    // to search.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == separator) start = i + 1;
    }
    // Adding `w` to `i` instead of subtracting it from `length` avoids wrapping when the word is
    // longer than the text, and keeps `i + k` inside it. In "a/cover.jpg" the word "Cover" starts
    // at 2 and the result is 2 + 5 - 1 = 6.
    for (std::size_t i = start; i + w <= length; ++i) {
        std::size_t k = 0;
        while (k < w && FoldAscii(static_cast<unsigned char>(text[i + k])) ==
                            FoldAscii(static_cast<unsigned char>(word[k]))) {
            ++k;
        }
        if (k == w) return static_cast<int>(i + w - 1);
    }
    return -1;
}

unsigned short GetSortLetter(const WString& title) {
    const std::size_t n = title.length();
    if (n == 0) return 0;
    const unsigned short* t = title.data;
    if (!Player().GetOption(EPlayerOption::IgnoreArticles)) return t[0];
    // The length parameter is narrower than size_t may be, so the length is clamped rather than
    // cut to its low bits.
    const std::size_t pos = static_cast<std::size_t>(
        SkipLeadingArticle(t, static_cast<unsigned>(std::min<std::size_t>(n, 0xFFFFFFFFu))) - t);
    // A title can consist of articles alone: "A The " is skipped to its end, 6 of 6 units, and is
    // then filed under its own first unit.
    return pos < n ? t[pos] : t[0];
}

const unsigned short* SkipLeadingArticle(const unsigned short* text, unsigned length) {
    if (text == nullptr || length <= 2) return text;
    // Most texts start with no article's first letter; each step below
    // starts where the one before stopped, so they would all fail.
    switch (FoldAscii(text[0])) {
        case 'a':
        case 'd':
        case 'e':
        case 'l':
        case 't':
        case 'u':
            break;
        default:
            return text;
    }
    std::size_t pos = 0;
    // Moves past the first of the articles found at the position; a match
    // never reads past the text.
    auto step = [&](std::initializer_list<const char*> articles) {
        for (const char* article : articles) {
            const std::size_t len = std::strlen(article);
            // Only this article is passed over; a shorter one later in the list may still fit.
            if (pos + len > length) continue;
            std::size_t i = 0;
            while (i < len && FoldAscii(text[pos + i]) == static_cast<unsigned char>(article[i])) {
                ++i;
            }
            if (i == len) {
                // Returning at once means each step takes away one article at most.
                pos += len;
                return;
            }
        }
    };
    // The order of the steps is fixed and earlier ones aren't tried again: "The A Team" loses "The
    // " in a later step and gives "A Team".
    step({"a "});
    if (length <= 3) return text + pos;
    step({"an ", "un ", "le ", "la "});
    if (length <= 4) return text + pos;
    step({"les ", "ein ", "the ", "une ", "der ", "die ", "das "});
    if (length > 5) step({"eine "});
    return text + pos;
}

namespace {

template <class Unit>
inline bool IsDigit(Unit c) {
    return c >= '0' && c <= '9';
}

// Digit runs with a leading zero compare like fractions: digit by digit.
template <class Unit>
int CompareLeft(const Unit* a, const Unit* b) {
    // The first difference decides, whatever the lengths: "007" sorts before "01" because the
    // second digits are 0 and 1. When one run is the start of the other, the shorter sorts first.
    for (;; ++a, ++b) {
        const bool da = IsDigit(*a);
        const bool db = IsDigit(*b);
        if (!da && !db) return 0;
        if (!da) return -1;
        if (!db) return 1;
        if (*a != *b) return *a < *b ? -1 : 1;
    }
}

// Other digit runs compare by value: the longer run is larger, else the first
// differing digit decides.
template <class Unit>
int CompareRight(const Unit* a, const Unit* b) {
    // Holds the verdict of the first differing digit until both runs end, because length outranks
    // it: 123 against 45 sets -1 at the first digit, but 45 ends first and the answer is 1.
    int bias = 0;
    for (;; ++a, ++b) {
        const bool da = IsDigit(*a);
        const bool db = IsDigit(*b);
        if (!da && !db) return bias;
        if (!da) return -1;
        if (!db) return 1;
        if (bias == 0 && *a != *b) bias = *a < *b ? -1 : 1;
    }
}

// The natural order over either unit size; `fold` gives the value a
// character sorts by.
template <class Unit, class Fold>
int CompareNaturalUnits(const Unit* a, const Unit* b, Fold fold) {
    if (a == nullptr && b == nullptr) return 0;
    if (b == nullptr) return 1;
    if (a == nullptr) return -1;
    for (;;) {
        // A run of equal letters decides nothing (equal units fold alike).
        while (*a == *b && *a != 0 && *a != ' ' && !IsDigit(*a)) {
            ++a;
            ++b;
        }
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        if (IsDigit(*a) && IsDigit(*b)) {
            // One leading zero on either side puts both runs under the digit-by-digit rule.
            const int r = (*a == '0' || *b == '0') ? CompareLeft(a, b) : CompareRight(a, b);
            if (r != 0) return r;
            // Equal runs are the same digits: every step within them would
            // compare the rest of both again (two long equal runs took
            // quadratic time), so both go past them at once.
            while (IsDigit(*a)) {
                ++a;
                // `b` needs no test of its own: a result of 0 means both runs have the same
                // length.
                ++b;
            }
            continue;
        }
        // When just one text has ended, its 0 goes on to the fold like any other unit, so a wide
        // text that is the beginning of another sorts first.
        if (*a == 0 && *b == 0) return 0;
        const auto fa = fold(*a);
        const auto fb = fold(*b);
        if (fa != fb) return fa < fb ? -1 : 1;
        ++a;
        ++b;
    }
}

// Bytes fold as Latin-1 characters and sort as signed values, so every byte
// of a multi-byte sequence sorts before ASCII.
inline int8_t FoldNatural(unsigned char c) {
    uint32_t f = c;
    if (c >= 'A' && c <= 'Z') {
        f = c + 32u;
    } else if (c > 126) {
        f = static_cast<uint32_t>(oxa::strings::char_to_lower(c));
    }
    // Keeps the low eight bits and reads them as signed: 0xC3 folds to 0xE3, which becomes -29 and
    // sorts before 'a' at 97.
    return static_cast<int8_t>(static_cast<uint8_t>(f));
}

// Units up to U+007E stay (ASCII letters fold); the rest fold through the
// simple lower-case mapping.
inline uint32_t FoldNaturalWide(unsigned short c) {
    if (c >= 'A' && c <= 'Z') return c + 32u;
    if (c <= 0x7E) return c;
    return static_cast<uint32_t>(oxa::strings::char_to_lower(c));
}

}  // namespace

int CompareNatural(const char* a_text, const char* b_text) {
    // The bytes are read as unsigned so the digit tests and the fold get values from 0 to 255;
    // FoldNatural alone brings in the signed order.
    return CompareNaturalUnits(reinterpret_cast<const unsigned char*>(a_text),
                               reinterpret_cast<const unsigned char*>(b_text), FoldNatural);
}

int CompareNaturalW(const unsigned short* a, const unsigned short* b) {
    return CompareNaturalUnits(a, b, FoldNaturalWide);
}

// `text` must not be null, and what `out` already holds is kept. "a9" gives 'a', '1', 1, '9', 0
// and "a10" gives 'a', '1', 2, '1', '0', 0, so the lengths 1 and 2 put "a9" first.
void AppendNaturalKeyW(const unsigned short* text, std::vector<unsigned short>& out) {
    for (const unsigned short* at = text; *at != 0;) {
        if (*at == ' ') {
            ++at;
            continue;
        }
        if (!IsDigit(*at)) {
            out.push_back(static_cast<unsigned short>(FoldNaturalWide(*at++)));
            continue;
        }
        const unsigned short* end = at;
        while (IsDigit(*end)) ++end;
        if (*at == '0') {
            // Digit by digit, a run that ends first first: the closing 1
            // sorts before every digit.
            out.push_back('0');
            out.insert(out.end(), at + 1, end);
            out.push_back(1);
        } else {
            // By length, then digit by digit. The length's units are never 0
            // (the key's end): up to 0xFFFE in one unit, longer runs after a
            // 0xFFFF as three units of 15 bits, each plus one.
            out.push_back('1');
            const auto length = static_cast<uint32_t>(end - at);
            if (length < 0xFFFF) {
                out.push_back(static_cast<unsigned short>(length));
            } else {
                out.push_back(0xFFFF);
                // A run of 70000 digits is written as 0xFFFF, 1, 3, 4465, since 70000 is 2 * 32768
                // + 4464. The high part comes first so that keys compare in order of length.
                out.push_back(static_cast<unsigned short>((length >> 30) + 1));
                out.push_back(static_cast<unsigned short>(((length >> 15) & 0x7FFF) + 1));
                out.push_back(static_cast<unsigned short>((length & 0x7FFF) + 1));
            }
            out.insert(out.end(), at, end);
        }
        at = end;
    }
    out.push_back(0);
}

int CompareFoldedW(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        // Equal units fold alike: only the first difference is folded.
        if (*a == *b) {
            if (*a == 0) return 0;
            continue;
        }
        // Units that differ only in case, such as 'A' and 'a', fold to the same value and the loop
        // goes on.
        const uint32_t fa = FoldNaturalWide(*a);
        const uint32_t fb = FoldNaturalWide(*b);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
}

void SplitWideAt(const WString& text, unsigned short separator, std::vector<WString>& out) {
    out.clear();
    const std::size_t n = text.length();
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (text.data[i] == separator) {
            WString part;
            // Two separators in a row give an empty range; the part then stays as constructed and
            // is still added.
            if (i > start) part.assign(text.data + start, text.data + i);
            out.push_back(std::move(part));
            start = i + 1;
        }
    }
    // Text after the last separator forms the final part; nothing is added if the text ended with
    // one.
    if (start < n) {
        WString part;
        part.assign(text.data + start, text.data + n);
        out.push_back(std::move(part));
    }
}

}  // namespace ovix::mp::util
