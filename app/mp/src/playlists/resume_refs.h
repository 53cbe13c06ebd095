// Resume references: the short text that names a play list, one entry in it
// and how far that entry had played, optionally followed by "!" and the
// library browser's position inside the list, e.g.
// "PGUID:12;PTYPE:5;EGUID:-3;EPRGR:0!TOP:0". The player writes one for its
// active list, the library keeps it per list, and the parser here reads it
// back to reopen the list at the same entry.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/fstring.h"

namespace ovix::mp {

// A parsed reference.
struct SResumeReference {
    int32_t listKind = 0;
    int64_t listId = -1;
    int64_t entryId = -1;
    int64_t progress = 0;  // ten-thousandths of the entry played
    oxa::strings::fstring<char> browserText;
    // Set by the library's progress loader when the restored shuffle history
    // already placed the list on the entry; the parser clears it.
    uint8_t positionRestored = 0;
};

// The pieces of `text` between separators (the vector is cleared first). The
// text ends at its size or at a zero byte; a leading separator gives an empty
// first piece, two adjacent ones an empty piece, a trailing one none. An
// empty text gives no pieces.
void SplitText(const std::string& text, char separator,
               std::vector<oxa::strings::fstring<char>>& out);

// True when `text` names a list kind other than 0, a list id and an entry
// id; `out` is then filled. On false `out` is left as it was.
bool ParseResumeReference(SResumeReference& out, const std::string& text);

// The reference text without a browser position: "PGUID:" id ";PTYPE:" kind
// ";EGUID:" entry ";EPRGR:" progress, numbers in signed decimal. The player
// appends "!" and its browser text; the library tree writes it as it is.
std::string MakeResumeReference(int64_t list_id, int32_t list_kind, int64_t entry_id,
                                int64_t progress);

}  // namespace ovix::mp
