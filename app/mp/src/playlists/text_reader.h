// The line reader of every line-based playlist format (M3U, PLS, CUE, plain
// URL lists, device-library lists): one decoding for all of them.
//
// The first four bytes choose the text: FF FE little-endian and FE FF
// big-endian UTF-16, EF BB BF UTF-8, anything else 8-bit text without a mark.
// An 8-bit line is UTF-8 when the whole line is valid UTF-8, else text of the
// foundation's legacy code page (Windows-1252 unless the language chose
// another). A line ends at CR, LF, TAB or form feed; after it further TABs
// and form feeds and at most one CR and one LF belong to the same end, so
// CR LF and LF CR are one end while a second CR or LF makes an empty line.
//
// Lines come in pieces of at most kMaxLine characters, and a zero character
// ends the text, unless the reader is told otherwise: with wholeLineLimit a
// line comes whole or (longer than that) as an empty line marked overlong;
// with zeroDamagesLine a zero character marks its line damaged, and the text
// goes on after that line's end.
//
// Threads: one reader per file, used by one thread; the stream is borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovix {
class IFile;
}

namespace ovix::mp {

using Line16 = std::basic_string<unsigned short>;

struct STextReader {
    enum EEncoding : uint8_t {
        kNoMark = 0,
        kUtf8OrBigEndian = 1,  // a UTF-8 mark for 8-bit text, big-endian for 16-bit
        kLittleEndian = 2,
    };
    // The longest piece a read gives; a longer line arrives in pieces.
    static constexpr std::size_t kMaxLine = 4096;

    uint8_t encoding = kNoMark;
    uint8_t width = 8;         // 8 or 16 bits a character
    bool zeroEndsText = true;  // else a zero character only ends the line
    // The longest line given whole, in characters; 0 for pieces of kMaxLine.
    std::size_t wholeLineLimit = 0;
    bool zeroDamagesLine = false;  // a zero character marks its line damaged
    bool ended = false;            // the end of the text was reached
    ovix::IFile* file = nullptr;
    Line16 line;  // the current line
    // What ReadLine found of the line it read, which it then leaves empty:
    // longer than wholeLineLimit, or holding a zero character.
    bool overlong = false;
    bool damaged = false;

    // Reads the first four bytes and chooses the text; false when the stream
    // holds fewer.
    bool Start(ovix::IFile* stream);
    // The next line into `line` (untrimmed). False once the text has ended
    // and nothing was left to give; every later call answers false again.
    bool ReadLine();

private:
    // The next character, or -1 at the end of the stream.
    int32_t Next();
    bool Refill();
    void HoldBack(int32_t c) { held_ = c; }

    int32_t held_ = -1;  // a character read past a line end
    uint8_t block_[4096];
    uint32_t at_ = 0;
    uint32_t size_ = 0;
    bool streamEnded_ = false;
    std::string bytes_;  // an 8-bit line before its decoding
};

// Removes surrounding white space, then trailing CRs, LFs and CRs again, in
// place; a single CR or LF becomes empty.
void TrimLine(Line16& text);

}  // namespace ovix::mp
