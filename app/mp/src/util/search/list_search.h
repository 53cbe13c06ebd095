// The list search of the list dialogs and the browser's lookup bar: which
// rows' names a typed text finds, best first.
//
// Threads: stateless, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "util/text.h"

namespace ovix::mp::util {

// A row the search kept: its score and its index in the names searched.
struct SListMatch {
    float score = 0;
    int32_t row = 0;
};

// The text's words (split at spaces, trimmed, upper-cased) are looked for in
// each row's upper-cased name; a row scores, per word, its best run (the
// word's characters one after the other from a place in the name that holds
// the word's first character) plus one when the word is the whole name, and
// is kept when it scores at least 0.8 of the words' total length. Best first;
// rows of equal score in list order. `out` is cleared first.
void SearchListRows(const std::vector<WString>& names, const WString& text,
                    std::vector<SListMatch>& out);

// Unit for unit the same text (a search repeated with it steps on instead of
// searching again).
bool SameText(const WString& a, const WString& b);

}  // namespace ovix::mp::util
