// Text conversion, case mapping and comparison. The player keeps visible text
// as UTF-16 (fstring<unsigned short>) and file, tag and protocol text as UTF-8.
//
// Threads: every function is stateless and may run on any thread, except
// GetSortLetter, which reads a player option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/fstring.h"

namespace ovix::mp {

using WString = oxa::strings::fstring<unsigned short>;

// Copies at most 15 characters of `source` into a 16-byte field and always
// terminates it; a null source, or one equal to the destination, changes
// nothing.
void StrCopy(char* destination, const char* source);

}  // namespace ovix::mp

namespace ovix::sfx::util {

// Cuts `text` at every separator (a zero byte ends the text) into `out`
// (cleared first). Empty parts are kept, a separator at the end adds none; an
// empty text gives no parts.
void SplitToList(const std::string& text, char separator, std::list<std::string>& out);

}  // namespace ovix::sfx::util

namespace ovix::mp::util {

using ovix::mp::WString;

// Decodes `count` UTF-8 bytes and appends the UTF-16 units to out. Invalid
// UTF-8 anywhere appends nothing; a failed work-buffer allocation empties out.
void Utf8AppendToWide(WString& out, const char* bytes, std::size_t count);
// A UTF-16 text from zero-terminated UTF-8 (empty when invalid).
WString WideFromUtf8(const char* text);
// A UTF-16 text from 8-bit file and tag text (playlist files, cue sheets,
// tags): UTF-8 when it is valid, else the legacy code page, a unit a byte.
WString WideFromFileText(const std::string& text);
// Converts UTF-16 units and appends the UTF-8 bytes to out. An unpaired
// surrogate appends nothing; a failed work-buffer allocation empties out.
void Utf16ToUtf8(std::string& out, const unsigned short* units, std::size_t count);
// The UTF-8 form of a wide text.
std::string ToUtf8(const WString& text);
// The same for the standard string's units (a text entry's finished text).
std::string ToUtf8(std::u16string_view units);
// The length of the valid UTF-8 sequence at byte `at` of `text` (1 to 4), 0
// when the bytes there are none: a cut sequence, a stray continuation byte,
// an overlong form, a surrogate or a value past U+10FFFF (or `at` past the
// end).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);
// UTF-8 as the standard string's units, as a text entry or a title takes it
// (empty when invalid).
std::u16string ToUtf16(const std::string& utf8);
// Each byte of a zero-terminated text as one UTF-16 unit (ASCII captions and
// numbers, Latin-1 bytes): appended to `out`, or as a new text (empty for
// null).
void AppendLatin1(WString& out, const char* bytes);
std::u16string Utf16OfLatin1(const char* bytes);
// UTF-16 to UTF-8 keeping what can be read: an unpaired surrogate becomes
// U+FFFD (peers' names and typed text, where dropping the whole text would
// lose the rest of it).
std::string Utf8OfUtf16Lossy(std::u16string_view units);
// The same over `units` little-endian code units (`2 * units` bytes).
std::string Utf8OfUtf16LeLossy(const uint8_t* bytes, std::size_t units);
// 0-9, a-f and A-F (a byte or a 16-bit unit, as an unsigned value).
bool IsHexDigit(uint32_t c);
// The value of such a digit (0 to 15); -1 for any other unit.
int HexDigitValue(uint32_t c);
// ASCII letters lower-cased, every other byte as it is (schemes, host
// names, extensions and keys compared without case).
std::string LowerAscii(std::string text);
// Each byte read as a Latin-1 character (ICY titles, old SMB strings,
// station texts that are not UTF-8), written as UTF-8.
std::string Utf8OfLatin1(std::string_view bytes);

// Lower-cases in place (ASCII directly, the rest through the foundation's
// simple mapping); a sigma before a space or at the end becomes the final
// sigma U+03C2, every other sigma U+03C3.
void MakeLowerWide(WString& text);
// Upper-cases in place: ASCII letters directly, other letters through the
// foundation's case mapping; a final small sigma becomes the capital sigma.
// Surrogates, and letters without a single 16-bit capital, stay as they are.
void MakeUpperWide(WString& text);
// The same for `count` units in place.
void MakeUpperUnits(unsigned short* units, std::size_t count);
// One byte lower-cased: ASCII letters by adding 32, other byte values through
// the foundation's case table (as Latin-1 code points).
unsigned char FoldByte(unsigned char c);
// The Unicode white space the player trims: U+0009 to U+000D, U+0020, U+00A0,
// U+1680, U+2000 to U+200F, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool IsUnicodeSpace(uint32_t code_point);
// Removes those spaces at both ends, in place.
void TrimW(WString& text);
// The same for a string of 16-bit units.
template <class Units>
void TrimUnits(Units& text) {
    while (!text.empty() && IsUnicodeSpace(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && IsUnicodeSpace(text[first])) ++first;
    text.erase(0, first);
}
// Whether a text of 16-bit units starts with the lower-case ASCII `tag`,
// its letters compared without case.
template <class Units>
bool StartsWithTag(const Units& line, const char* tag) {
    for (std::size_t i = 0; tag[i] != 0; ++i) {
        if (i >= line.size() || line[i] > 0x7F ||
            FoldByte(static_cast<unsigned char>(line[i])) != tag[i])
            return false;
    }
    return true;
}

// Conversions for the standard strings. Invalid input leaves the output empty.
//
// Fills `out` from `count` bytes: UTF-8 when they are valid UTF-8 (an empty
// text counts as valid), else text of the current legacy code page, at most
// one unit per byte.
void AssignUtf8AsUtf16(std::basic_string<unsigned short>& out, const char* bytes,
                       std::size_t count);
// Strict UTF-8 to UTF-16 (code points above U+FFFF as surrogate pairs). True
// when `out` received the text; a null or empty text or any invalid sequence
// empties it and answers false.
bool AssignBytesAsUtf16(const char* bytes, unsigned count, std::basic_string<unsigned short>& out);
// UTF-16 to UTF-8. A null or empty text, or an unpaired surrogate, empties
// `out`.
void AssignUtf16AsUtf8(std::string& out, const unsigned short* units, int count);

// As ovix::sfx::util::SplitToList, into a vector.
void SplitString(const std::string& text, char separator, std::vector<std::string>& out);
// Removes the trailing run of `c`; a text of two or more characters keeps its
// first character.
void TrimRight(std::string& text, char c);
// The text without the spaces, tabs, carriage returns and line feeds at
// either end (header values and protocol fields as a peer wrote them; other
// control and non-ASCII bytes stay).
std::string TrimAsciiSpace(std::string_view text);

// Suffix test folding ASCII letters. `suffix_length` 0: zero-terminated. An
// empty suffix or one longer than the text gives false.
bool EndsWithNoCase(const std::string& text, const char* suffix, std::size_t suffix_length = 0);
// Equality folding ASCII letters, every other byte as it is (names, keys and
// tokens a peer or a user may write in either case).
bool EqualsNoCase(std::string_view a, std::string_view b);
// Finds `word` (folding ASCII letters) after the last separator of the text;
// the index of the occurrence's last character, or -1.
int FindWordInFileName(const char* text, std::size_t length, const char* word, char separator);

// The unit under which the alphabet roller files a title: the first unit, or
// with the player's article option the first unit after leading articles
// ("a ", "an ", "the ", "les ", "eine " ...). 0 for an empty title.
unsigned short GetSortLetter(const WString& title);
// The position after the leading articles of a text of `length` units ("A ",
// then one of "An ", "Un ", "Le ", "La ", then one of "Les ", "Ein ", "The ",
// "Une ", "Der ", "Die ", "Das ", then "Eine ", each ignoring ASCII case), so
// "A The Who" gives "Who". Each step needs the whole text to be longer than
// its article: "The" and "An " stay whole.
const unsigned short* SkipLeadingArticle(const unsigned short* text, unsigned length);

// Natural order of two zero-terminated texts: -1, 0 or 1. Digit runs compare
// by value (or digit by digit when one starts with '0'), spaces are skipped,
// ASCII letters fold. A null text sorts before every text.
int CompareNatural(const char* a, const char* b);
// The same order as a less-than, for sorting (roots, mount folders, paths).
bool NaturalLess(const std::string& a, const std::string& b);
// The same order for zero-terminated 16-bit texts: ASCII letters fold, ASCII
// marks and digits stay, every other unit above 'Z' folds through the
// foundation's simple lower-case mapping; folded units compare as numbers.
int CompareNaturalW(const unsigned short* a, const unsigned short* b);
// Appends a key of the text and its terminating 0 whose order, unit by unit
// as unsigned numbers with a key that ends first sorting first, is
// CompareNaturalW's order of the texts for every pair (ties included): the
// folded units, spaces left out, each digit run as a lead unit ('0' for a
// run with a leading zero, its other digits and a closing 1; '1' for others,
// its length, then its digits). No folded unit falls among the digits, so
// the leads sort against letters as the runs' first digits do. A null text
// has no key: it sorts before every text.
void AppendNaturalKeyW(const unsigned short* text, std::vector<unsigned short>& out);
// The folded order of two zero-terminated 16-bit texts: unit by unit after
// CompareNaturalW's folding, without its space skipping and number rule; a
// text that ends first sorts first. -1, 0 or 1.
int CompareFoldedW(const unsigned short* a, const unsigned short* b);

// The parts between separators (cleared first); empty parts stay, a
// separator at the end adds none.
void SplitWideAt(const WString& text, unsigned short separator, std::vector<WString>& out);

}  // namespace ovix::mp::util
