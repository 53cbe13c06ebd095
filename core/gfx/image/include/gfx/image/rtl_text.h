#pragma once
// Right-to-left text for fonts that draw characters one after another from left to right:
// Arabic letters become their contextual presentation forms and lam-alef ligatures, and lines
// holding right-to-left characters are put into display order by the Unicode Bidirectional
// Algorithm (UAX #9) over a reduced set of character classes, brackets mirrored on
// right-to-left levels.
//
// Threads: no shared state beyond constant tables; any thread may call.

#include <cstdint>

namespace ovix::gfx {

// Shapes, then (when the text holds a right-to-left character) reorders `count` UTF-16 units
// in place; the length stays. Nothing happens when count is 0 or the first unit is 0.
void ShapeAndReorderText(unsigned short* text, uint32_t count);

// The two steps on their own.
// Replaces Arabic letters by presentation forms and lam-alef pairs by ligatures (the alef's
// place becomes a space). Always safe to call.
void ShapeArabicText(unsigned short* text, uint32_t count);
// Reorders for display when the text holds an R or AL character; lines end after each line
// feed. Answers false when nothing was done (no right-to-left character, or no memory for the
// work arrays).
bool ReorderBidiText(unsigned short* text, uint32_t count);

// The reduced bidirectional class of a character (numbered as in the UAX #9 reference
// implementation: ON 0, L 1, R 2, EN 4, AL 5, CS 7, ES 8); only these occur.
int BidiClassOf(unsigned short c);

}  // namespace ovix::gfx
