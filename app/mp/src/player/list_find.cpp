/*
 * Searches a play list for typed text and steps through the hits when the same text comes again.
 * Text made of digits alone is matched against entry numbers; other text is cut into upper-case
 * words that score each title. SearchEntries fills the hits, and the player's SListFind record
 * keeps them with a cursor and the last query, which is how FindInPlayList tells a new search from
 * a step onward. The hits hold iterators into the list's groups and entries, so they are usable
 * only while those iterators stay valid.
 */
#include "player/list_find.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "player/main_screen.h"
#include "services/seam_log.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/widgets/fast_scroll.h"

namespace ovix::mp {

namespace {

constexpr unsigned short kSpace = 0x20;
// A hit needs 80 % of the query's letters.
constexpr double kHitShare = 0.8;
// Entry numbers are 32-bit; a longer number names no entry.
constexpr int64_t kLargestEntryNumber = 0x7FFFFFFF;

// SEAM: showing a play list at a position comes with the song list fill; the position is kept.
void ShowListAt(CPlayList& list, const PLPosition& at) {
    list.position = at;
    MP_SEAM("CPlayList::ShowInListView");
}

// Stops a list that still glides on by itself, so the jump stays put.
void StopCoasting(ListView* view) {
    if (view == nullptr) return;
    ListRoller& roller = view->GetRoller();
    // A list still under the finger is left alone; only free movement is stopped.
    if (!roller.dragging && roller.IsCoasting()) roller.Stop(false);
}

}  // namespace

std::vector<util::WString> FindWords(const util::WString& text) {
    std::vector<util::WString> words;
    const unsigned short* units = text.c_str();
    const uint32_t n = text.length();
    uint32_t start = 0;
    // The loop runs one step past the last unit so that the final word is stored too. Runs of
    // spaces give empty pieces, which are dropped: "ab  cd" yields AB and CD.
    for (uint32_t i = 0; i <= n; ++i) {
        if (i < n && units[i] != kSpace) continue;
        util::WString word;
        word.assign(units + start, i - start);
        util::TrimW(word);
        util::MakeUpperWide(word);
        if (!word.empty()) words.push_back(std::move(word));
        start = i + 1;
    }
    return words;
}

util::WString FindTitle(const util::WString& title) {
    util::WString upper = title;
    util::MakeUpperWide(upper);
    return upper;
}

// Adds up, for each word, the longest beginning of it found anywhere in the title. BLUE and MOOD
// against "BLUE MOON" give 4 + 3 = 7. Both sides must be upper-cased already, because units are
// compared exactly, and no word may be empty: the matched first letter is what makes the scan
// advance.
int32_t ScoreTitle(const util::WString& title, const std::vector<util::WString>& words) {
    const unsigned short* t = title.c_str();
    const uint32_t m = title.length();
    if (m == 0) return 0;
    int32_t total = 0;
    for (const util::WString& word : words) {
        const unsigned short* w = word.c_str();
        const uint32_t e = word.length();
        uint32_t best = 0;
        for (uint32_t i = 0; i < m;) {
            if (t[i] != w[0]) {
                ++i;
                continue;
            }
            uint32_t run = 0;
            while (run < e && i + run < m && t[i + run] == w[run]) ++run;
            best = std::max(best, run);
            // The scan goes on behind the characters compared.
            i += run;
        }
        total += static_cast<int32_t>(best);
        // A title that is exactly the word gets one point more than a title that merely contains
        // it: BLUE scores 5 on "BLUE" and 4 on "BLUE MOON".
        if (m == e && best == e) ++total;
    }
    return total;
}

// Returns true for digits alone, even when the number is too large; value is then 0, as it is for
// a typed 0.
bool ParseEntryNumber(const util::WString& text, int64_t& value) {
    value = 0;
    const unsigned short* units = text.c_str();
    const uint32_t n = text.length();
    if (n == 0) return false;
    bool overflow = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (units[i] < '0' || units[i] > '9') return false;
        // Adding digits stops here so the value cannot overflow, but the remaining units are still
        // checked: a letter further on makes the text a title search after all.
        if (overflow) continue;
        value = value * 10 + (units[i] - '0');
        if (value > kLargestEntryNumber) overflow = true;
    }
    // A number past every entry number finds nothing rather than a wrapped
    // value's entry.
    if (overflow) value = 0;
    return true;
}

void SearchEntries(const CPlayList& list, const util::WString& text,
                   CPlayer::SListFind::PlayListHits& hits) {
    hits.clear();
    if (text.empty()) return;
    // PLPosition takes non-constant iterators; the search itself changes nothing in the groups.
    auto& groups = const_cast<PLGroupList&>(list.groups);
    int64_t number = 0;
    if (ParseEntryNumber(text, number)) {
        // No fallback to the titles: digits search entry numbers only.
        if (number == 0) return;
        // Ordinals count from 0 and typed numbers from 1, so 12 finds the entry with ordinal 11.
        for (auto g = groups.begin(); g != groups.end(); ++g)
            for (auto e = (*g)->entries.begin(); e != (*g)->entries.end(); ++e)
                if (*e != nullptr && static_cast<int64_t>((*e)->ordinal) + 1 == number)
                    hits.emplace(kNumberHitScore, PLPosition{g, e});
        return;
    }
    const std::vector<util::WString> words = FindWords(text);
    int32_t letters = 0;
    for (const util::WString& w : words) letters += static_cast<int32_t>(w.length());
    // Text of spaces alone leaves no letters, and the share below divides by their number.
    if (letters == 0) return;
    for (auto g = groups.begin(); g != groups.end(); ++g) {
        for (auto e = (*g)->entries.begin(); e != (*g)->entries.end(); ++e) {
            if (*e == nullptr) continue;
            const int32_t score = ScoreTitle(FindTitle((*e)->titleText), words);
            // With 5 letters a score of 4 is enough (0.8); with 9 letters 7 is too few (0.78) and
            // 8 is needed.
            if (score > 0 && static_cast<double>(score) / letters >= kHitShare)
                hits.emplace(score, PLPosition{g, e});
        }
    }
}

bool SameQuery(const util::WString& a, const util::WString& b) {
    return a.length() == b.length() && std::equal(a.c_str(), a.c_str() + a.length(), b.c_str());
}

CPlayer::SListFind& CPlayer::ListFind() {
    if (!listFind) listFind = std::make_unique<SListFind>();
    return *listFind;
}

void CPlayer::ResetFind() {
    SListFind& f = ListFind();
    f.playListHits.clear();
    // Clearing invalidates the old cursor, so it is set again at once; the same holds for the row
    // hits.
    f.playListCurrent = f.playListHits.end();
    f.rowHits.clear();
    f.rowCurrent = f.rowHits.end();
    f.lastQuery = util::WString();
}

void CPlayer::SearchPlayList(CPlayList& list, const util::WString& text) {
    SListFind& f = ListFind();
    f.lastQuery = text;
    SearchEntries(list, text, f.playListHits);
    f.playListCurrent = f.playListHits.begin();
}

// Returns a pointer into the stored hits, good until the next search or reset, or null without a
// hit. Only the text is compared with the last query, not the list.
const PLPosition* CPlayer::FindInPlayList(CPlayList& list, const util::WString& text) {
    SListFind& f = ListFind();
    if (!SameQuery(text, f.lastQuery)) {
        SearchPlayList(list, text);
    } else if (!f.playListHits.empty()) {
        // The same text again: the next hit, after the last the first.
        if (f.playListCurrent != f.playListHits.end()) ++f.playListCurrent;
        // Past the last hit the cursor returns to the first, so a single hit is found again each
        // time.
        if (f.playListCurrent == f.playListHits.end()) f.playListCurrent = f.playListHits.begin();
    }
    // The same query without a hit finds nothing again, and does nothing.
    if (f.playListHits.empty() || f.playListCurrent == f.playListHits.end()) return nullptr;
    const PLPosition& at = f.playListCurrent->second;
    ListView* view = GetFocusedListView();
    StopCoasting(view);
    ShowListAt(list, at);
    if (*at.entry != nullptr) MoveFastScrollTo((*at.entry)->ordinal);
    return &at;
}

void CPlayer::MoveFastScrollTo(int32_t index) {
    ui::FastScrollWidget* slider = ui::MainScreen().fastScroll;
    if (slider != nullptr && slider->IsShown()) slider->SetTopIndex(index);
}

}  // namespace ovix::mp
