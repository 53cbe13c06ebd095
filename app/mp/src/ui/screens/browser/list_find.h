// Finding a typed text in the list the library browser shows: for a play
// list a word-prefix match over the entries' titles that must reach 80 % of
// the query's letters, or for a number the entry of that number; for a list
// view the rows whose name contains the text. Typing the same text again
// moves to the next hit, wrapping after the last. And the entry of an id,
// which the dialogs' hosts and the position calls look up in a list.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp {

class CPlayerLists;

// What a search keeps: the hits by score, highest first (equal scores in list
// order), the hit the last step went to, and the query they answer.
struct SListFind {
    using PlayListHits = std::multimap<int32_t, PLPosition, std::greater<int32_t>>;
    using RowHits = std::multimap<int32_t, int32_t, std::greater<int32_t>>;
    PlayListHits playListHits;
    PlayListHits::iterator playListCurrent = playListHits.end();
    RowHits rowHits;
    RowHits::iterator rowCurrent = rowHits.end();
    util::WString lastQuery;
    // The last letter jump: its letter, the view's top index after it and
    // its layer.
    int32_t jumpLetter = -1;
    int32_t jumpTop = -1;
    uintptr_t jumpLayer = 0;
};

// The score a number query gives its entry.
inline constexpr int32_t kNumberHitScore = 100;

// The query as its words: split at spaces, each trimmed and upper-cased;
// empty words are dropped.
std::vector<util::WString> FindWords(const util::WString& text);
// A title upper-cased for matching; a final sigma becomes a capital one.
util::WString FindTitle(const util::WString& title);
// The score of an upper-cased title for the words: per word the longest run
// of its leading characters found in the title, one more when the title is
// the whole word.
int32_t ScoreTitle(const util::WString& title, const std::vector<util::WString>& words);
// Whether the text is all digits 0-9, and then its value; a value too large
// for any entry number answers true with 0.
bool ParseEntryNumber(const util::WString& text, int64_t& value);
// Fills `hits` for the text over the list (emptied first).
void SearchEntries(const CPlayList& list, const util::WString& text, SListFind::PlayListHits& hits);
// Whether two queries are the same text.
bool SameQuery(const util::WString& a, const util::WString& b);
// The entry of id `entry_id` in the list; null without a list or such an
// entry.
PLEntry* FindListEntry(CPlayList* list, uint64_t entry_id);
// The same in the list of that kind and id, an open one or else loaded.
PLEntry* FindOrLoadListEntry(CPlayerLists& lists, int32_t list_kind, uint64_t list_id,
                             uint64_t entry_id);

}  // namespace ovix::mp
