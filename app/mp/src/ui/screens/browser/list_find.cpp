/*
 * Finds list entries and rows by typed text or by letter, and moves the list, the fast scroll
 * slider and the letter strip to match. Text from the lookup control arrives in OnLookupText,
 * which passes it to the row search of the current layer's list view or to the entry search of its
 * song list. Both searches keep their hits, the current hit and the last query in one shared
 * SListFind, so the same text again steps to the next hit. That state is keyed by the text alone:
 * the same text searches afresh only after ResetFind or a different query.
 */
#include "ui/screens/browser/list_find.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/host/screens_part_data.h"
#include "player/lists/lists_part.h"
#include "services/app_log.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/letter_strip.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

namespace {

constexpr unsigned short kSpace = 0x20;
// A hit needs 80 % of the query's letters.
constexpr double kHitShare = 0.8;
// Entry numbers are 32-bit; a longer number names no entry.
constexpr int64_t kLargestEntryNumber = 0x7FFFFFFF;

// Shows the list in the song list with the position at the top.
void ShowListAt(CPlayList& list, const PLPosition& at) {
    // The position goes into the list first, because ShowInListView is handed only the list.
    list.position = at;
    ShowInListView(list);
}

// Stops a list that still glides on by itself, so the jump stays put.
void StopCoasting(ListView* view) {
    if (view == nullptr) return;
    ListRoller& roller = view->GetRoller();
    // A roller under the finger is left alone; only one coasting after release is stopped.
    if (!roller.dragging && roller.IsCoasting()) roller.Stop(false);
}

}  // namespace

// Splits at spaces into trimmed, upper-case words and drops empty ones, so ScoreTitle can rely on
// each word having a first letter.
std::vector<util::WString> FindWords(const util::WString& text) {
    std::vector<util::WString> words;
    const unsigned short* units = text.c_str();
    const uint32_t n = text.length();
    uint32_t start = 0;
    // The loop runs one step past the end so that the last word is closed too. With "ab  cd" (n =
    // 6), "AB" is closed at i = 2, the empty piece at i = 3 is dropped, and "CD" is closed at i =
    // 6.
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

// Uses the same upper-casing as FindWords, since ScoreTitle compares the units exactly.
util::WString FindTitle(const util::WString& title) {
    util::WString upper = title;
    util::MakeUpperWide(upper);
    return upper;
}

// Adds up, for each word, the longest beginning of it found anywhere in the title. Both sides must
// already be upper case and no word may be empty. For the word "HELLO", the title "HELL BENT"
// scores 4: the run H, E, L, L breaks at the space.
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
            // The first unit already matched, so the run is at least 1 and the scan moves forward.
            uint32_t run = 0;
            while (run < e && i + run < m && t[i + run] == w[run]) ++run;
            best = std::max(best, run);
            // The scan goes on behind the characters compared.
            i += run;
        }
        total += static_cast<int32_t>(best);
        // One point more when the title is exactly this word, so it outscores titles that merely
        // contain it: for "LOVE", the title "LOVE" scores 5 and "LOVE ME" scores 4.
        if (m == e && best == e) ++total;
    }
    return total;
}

// Returns true for text made of digits alone, with value 0 when the number is too large; empty or
// mixed text returns false and is searched as words. On false, value may hold the digits read so
// far and must not be used.
bool ParseEntryNumber(const util::WString& text, int64_t& value) {
    value = 0;
    const unsigned short* units = text.c_str();
    const uint32_t n = text.length();
    if (n == 0) return false;
    bool overflow = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (units[i] < '0' || units[i] > '9') return false;
        // After an overflow the remaining digits are still checked but no longer added, so
        // "99999999999x" counts as text and value cannot outgrow its 64 bits.
        if (overflow) continue;
        value = value * 10 + (units[i] - '0');
        if (value > kLargestEntryNumber) overflow = true;
    }
    // A number past every entry number finds nothing rather than a wrapped
    // value's entry.
    if (overflow) value = 0;
    return true;
}

// Digits alone are taken as an entry number and are not looked up in the titles: "1999" finds the
// 1999th entry, not a song of that name. The hits hold iterators into the list's groups, so they
// are usable only while those entries stay in place.
void SearchEntries(const CPlayList& list, const util::WString& text,
                   SListFind::PlayListHits& hits) {
    hits.clear();
    if (text.empty()) return;
    // The cast is needed because a PLPosition is built from non-const iterators; the search itself
    // changes nothing in the list.
    auto& groups = const_cast<PLGroupList&>(list.groups);
    int64_t number = 0;
    if (ParseEntryNumber(text, number)) {
        // Covers a typed 0 as well as a number that was too large: entries count from 1 for the
        // listener and ordinals from 0, so "12" finds ordinal 11.
        if (number == 0) return;
        for (auto g = groups.begin(); g != groups.end(); ++g)
            for (auto e = (*g)->entries.begin(); e != (*g)->entries.end(); ++e)
                if (*e != nullptr && static_cast<int64_t>((*e)->ordinal) + 1 == number)
                    hits.emplace(kNumberHitScore, PLPosition{g, e});
        return;
    }
    const std::vector<util::WString> words = FindWords(text);
    int32_t letters = 0;
    for (const util::WString& w : words) letters += static_cast<int32_t>(w.length());
    // Text of spaces alone has no words; leaving here also keeps the division below from dividing
    // by zero.
    if (letters == 0) return;
    for (auto g = groups.begin(); g != groups.end(); ++g) {
        for (auto e = (*g)->entries.begin(); e != (*g)->entries.end(); ++e) {
            if (*e == nullptr) continue;
            // The score is measured against the letters of all words together. For "HELLO" a score
            // of 4 gives 4 / 5 = 0.8 and is just a hit, while 3 gives 0.6 and is not.
            const int32_t score = ScoreTitle(FindTitle((*e)->titleText), words);
            if (score > 0 && static_cast<double>(score) / letters >= kHitShare)
                hits.emplace(score, PLPosition{g, e});
        }
    }
}

bool SameQuery(const util::WString& a, const util::WString& b) {
    // The lengths are compared first, so std::equal cannot read past the end of b.
    return a.length() == b.length() && std::equal(a.c_str(), a.c_str() + a.length(), b.c_str());
}

// The state is created at the first use and handed to the screens part, so later calls get the
// same object.
SListFind& ListFind(CPlayerScreens& player) {
    screens::CScreensPart& part = player.ScreensPart();
    if (part.ListFind() == nullptr) part.SetListFind(new SListFind());
    return *part.ListFind();
}

void CPlayerScreens::ResetFind() {
    SListFind& f = ListFind(*this);
    // Clearing invalidates the iterators to the old hits, so each current hit is set to the end
    // right after its container is emptied.
    f.playListHits.clear();
    f.playListCurrent = f.playListHits.end();
    f.rowHits.clear();
    f.rowCurrent = f.rowHits.end();
    f.lastQuery = util::WString();
}

// A new search of the list: the text becomes the last query and the
// first hit the current one.
void CPlayerScreens::SearchPlayList(CPlayList& list, const util::WString& text) {
    SListFind& f = ListFind(*this);
    f.lastQuery = text;
    SearchEntries(list, text, f.playListHits);
    f.playListCurrent = f.playListHits.begin();
}

// With two hits, the first call shows the first, the second call the second, and the third call
// the first again. The returned pointer refers to an element of playListHits, so it is good only
// until the next search or reset; null means no hit.
const PLPosition* CPlayerScreens::FindInPlayList(CPlayList& list, const util::WString& text) {
    SListFind& f = ListFind(*this);
    if (!SameQuery(text, f.lastQuery)) {
        SearchPlayList(list, text);
    } else if (!f.playListHits.empty()) {
        // The same text again: the next hit, after the last the first.
        if (f.playListCurrent != f.playListHits.end()) ++f.playListCurrent;
        // This second test also catches a step that has just gone past the last hit.
        if (f.playListCurrent == f.playListHits.end()) f.playListCurrent = f.playListHits.begin();
    }
    // The same query without a hit finds nothing again, and does nothing.
    if (f.playListHits.empty() || f.playListCurrent == f.playListHits.end()) return nullptr;
    const PLPosition& at = f.playListCurrent->second;
    // The focused list view may be an open dialog's, which the interface knows.
    ListView* view = WholePlayer(*this).GetFocusedListView();
    StopCoasting(view);
    ShowListAt(list, at);
    if (*at.entry != nullptr) {
        MoveFastScrollTo((*at.entry)->ordinal);
        // Where the find went, not what was typed.
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "list find: entry %d at the top", (*at.entry)->ordinal);
    }
    return &at;
}

// Does nothing when the slider is missing or hidden.
void MoveFastScrollTo(int32_t index) {
    ui::FastScrollWidget* slider = ui::MainScreen().fastScroll;
    if (slider != nullptr && slider->IsShown()) slider->SetTopIndex(index);
}

// The next hit for the text (a new search for a new text) over the rows of
// the current layer's list view: the hit row becomes the top row; false
// without a hit.
bool CPlayerScreens::FindInListView(const WString& text) {
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    ListView* view = layer != nullptr ? layer->listView.get() : nullptr;
    if (view == nullptr) return false;
    SListFind& f = ListFind(*this);
    // The query is remembered before searching, so a text without hits is not searched again when
    // it is repeated.
    if (!SameQuery(text, f.lastQuery)) {
        f.lastQuery = text;
        std::vector<WText> names;
        names.reserve(view->Entries().size());
        for (ListView::ListEntryBase* entry : view->Entries()) {
            auto* row = dynamic_cast<IUIPListEntry*>(entry);
            // An entry of another type still gets an empty name: the place in names has to equal
            // the place in the view, as the match's row is later used as the view's index.
            names.push_back(row != nullptr ? row->name : WText());
        }
        std::vector<IListViewDialog::SLookupState::SMatch> matches;
        SearchListRows(names, text, matches);
        f.rowHits.clear();
        // The fractional score becomes a whole-number key with three decimals kept: 0.85 turns
        // into 850.
        for (const auto& m : matches)
            f.rowHits.emplace(static_cast<int32_t>(std::lround(m.score * 1000)), m.row);
        f.rowCurrent = f.rowHits.begin();
    } else if (!f.rowHits.empty()) {
        if (f.rowCurrent != f.rowHits.end()) ++f.rowCurrent;
        if (f.rowCurrent == f.rowHits.end()) f.rowCurrent = f.rowHits.begin();
    }
    if (f.rowHits.empty() || f.rowCurrent == f.rowHits.end()) return false;
    StopCoasting(view);
    view->SetTopIndex(f.rowCurrent->second, false);
    // The slider follows the index the view reports after the move, not the row that was asked
    // for.
    MoveFastScrollTo(view->GetTopIndex());
    return true;
}

// A layer's list view takes precedence. The song list is searched only while songListFastScroll is
// set, which UpdateFastScroll does for lists of at least kFastScrollEntries entries, so text typed
// over a shorter list has no effect.
void CPlayerScreens::OnLookupText(const char* text) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended() || text == nullptr) return;
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    if (layer == nullptr) return;
    const WString wide = util::WideFromUtf8(text);
    if (layer->listView != nullptr) {
        FindInListView(wide);
    } else if (layer->ShowsList() && layer->list && ui::MainScreen().songListFastScroll) {
        FindInPlayList(*layer->list.get(), wide);
    }
}

// Marks every first letter of the view's rows on the letter index strip.
void CPlayerScreens::BuildLetterIndex(ListView* view) {
    // Marks are only added here; the caller resets the strip first, or letters of the rows shown
    // before would stay marked.
    ui::SLetterIndex* strip = ui::MainScreen().letterIndex;
    if (strip == nullptr || view == nullptr) return;
    for (ListView::ListEntryBase* entry : view->Entries())
        if (auto* row = dynamic_cast<IUIPListEntry*>(entry))
            strip->MarkLetter(static_cast<char16_t>(row->indexLetter));
}

void CPlayerScreens::JumpToLetter(int32_t character) {
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    ListView* view = layer != nullptr ? layer->listView.get() : nullptr;
    if (view == nullptr) return;
    SListFind& f = ListFind(*this);
    // The layer's address serves only as a number to compare with the last jump's; it is not
    // followed.
    const auto layer_id = reinterpret_cast<uintptr_t>(layer);
    // The same letter on a view that has not moved since jumps nowhere new.
    if (f.jumpLetter == character && f.jumpTop == view->GetTopIndex() && f.jumpLayer == layer_id)
        return;
    const std::vector<ListView::ListEntryBase*>& entries = view->Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto* row = dynamic_cast<IUIPListEntry*>(entries[i]);
        if (row == nullptr) continue;
        // The row for all songs is passed over, so a letter leads to a real group even if that row
        // has the same index letter.
        if (auto* group = dynamic_cast<UIPListGroupEntry*>(row);
            group != nullptr && group->subKind == kSubKindAllSongs)
            continue;
        if (row->indexLetter != static_cast<unsigned short>(character)) continue;
        view->SetTopIndex(static_cast<int32_t>(i), false);
        break;
    }
    // Reached without a matching row too: the view then stays where it is, and the jump is still
    // remembered. The top index is read back from the view, so the test at the start compares like
    // with like. After a jump that ended at row 40, the same letter does nothing until the view
    // has left row 40.
    MoveFastScrollTo(view->GetTopIndex());
    f.jumpLetter = character;
    f.jumpTop = view->GetTopIndex();
    f.jumpLayer = layer_id;
}

void CPlayerScreens::UpdateFastScroll(CPlayList* list, bool show) {
    ui::SMainScreen& s = ui::MainScreen();
    // The lowest song row on the screen says where the list stands.
    UIPListFileEntry* lowest = nullptr;
    float lowest_y = 0;
    for (UIPListFileEntry* row : ScreensPart().SongRows()) {
        if (row == nullptr || row->rowLayer == nullptr) continue;
        const float y = row->rowLayer->GetPosition()->y;
        if (lowest == nullptr || y > lowest_y) lowest = row, lowest_y = y;
    }
    // A missing or short list turns the slider off whatever the caller asked for.
    if (list == nullptr || list->GetEntryCount() < kFastScrollEntries) show = false;
    if (s.fastScroll != nullptr) {
        s.fastScroll->SetVisible(show, false);
        if (show && lowest != nullptr && lowest->GetEntry() != nullptr)
            s.fastScroll->SetTopIndex(lowest->GetEntry()->ordinal);
    }
    // Set even when there is no slider, because OnLookupText reads it to decide whether the song
    // list can be searched.
    s.songListFastScroll = show;
}

void CPlayerScreens::ShowScrollAids(bool show) {
    ui::SMainScreen& s = ui::MainScreen();
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    if (layer == nullptr) return;
    ListView* view = layer->listView.get();
    // Albums shown as a grid of tiles take no letters.
    const bool letters =
        !(layer->category == kBrowseAlbums && view != nullptr && view->Columns() >= 2);
    if (view != nullptr) {
        const auto rows = static_cast<int32_t>(view->Entries().size());
        // The aids appear only when the rows fill more than two screens: with 10 row slots, 20
        // rows get none and 21 do. Without a list view, show stays as the caller passed it.
        show = show && rows > 2 * view->GetRowSlots();
        if (ui::FastScrollWidget* slider = s.fastScroll) {
            slider->SetLettersEnabled(letters);
            slider->SetVisible(show, false);
            if (show) slider->SetTopIndex(view->GetTopIndex());
            // The view is tied to the slider only while that is shown; otherwise the link is
            // cleared.
            view->indexListener = show ? slider : nullptr;
        }
    }
    if (s.letterIndex != nullptr) {
        // Uses show as narrowed by the row count above, so the strip does not appear for a short
        // list view.
        const bool strip = show && letters;
        if (s.letterIndex->layer != nullptr) s.letterIndex->layer->SetVisible(strip ? 1 : 0);
        s.letterIndexEnabled = strip;
        if (strip && view != nullptr) {
            // The reset has to come before the marking, which only adds letters.
            s.letterIndex->Reset(true);
            BuildLetterIndex(view);
        }
    }
}

IDialogWindow* CPlayerScreens::OpenLookupControl(bool show) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return nullptr;
    ui::IWidgetHost& host = ui::WidgetHost();
    // A lookup control that is already open is reused, so a second one is not created.
    if (ui::LookupCtrlWidget* open = host.GetLookupWidget()) {
        open->OnBack(false);
        if (show && open->GetWindow() != nullptr) {
            const ovix::gfx::SGUIWindowParams touched = {ui::LookupCtrlWidget::kEventTouched, 0, 0};
            open->GetWindow()->PostEvent(kWindowMessage, &touched);
        }
        return open;
    }
    ui::SMainScreen& s = ui::MainScreen();
    if (s.topHook == nullptr) return nullptr;
    // The callback is a plain function with a pointer, so the lambda captures nothing and gets
    // this back through the void pointer. This object must therefore still exist whenever the
    // widget calls it.
    const ui::SLookupCallback callback = {
        [](const char* text, void* player) {
            static_cast<CPlayerScreens*>(player)->OnLookupText(text);
        },
        this};
    return ShowDialog(new ui::LookupCtrlWidget(s.topHook, callback, show, true));
}

// Opens the row of an item in a layer's list view; false without one.
bool CPlayerScreens::OpenRowForItem(SBrowserLayer* layer, uint32_t itemKind, uint64_t itemId,
                                    int32_t top) {
    ListView* view = layer != nullptr ? layer->listView.get() : nullptr;
    if (view == nullptr) return false;
    for (ListView::ListEntryBase* entry : view->Entries()) {
        auto* row = dynamic_cast<UIPListGroupEntry*>(entry);
        if (row == nullptr || row->kind != itemKind || row->itemId != itemId) continue;
        OpenBrowserItem(row, 1);
        if (top != 0) {
            // The layer is fetched again because opening the item may have changed the current
            // one. A top of 0 leaves the position as opened, and a layer without a list view
            // ignores it.
            SBrowserLayer* opened = GetCurrentBrowserLayer();
            if (opened != nullptr && opened->listView != nullptr)
                opened->listView->SetTopIndex(top, false);
        }
        // Leaves the loop at once: opening the item may have changed the entries being walked.
        return true;
    }
    return false;
}

// Null for a null list as well as for an id the list does not contain.
PLEntry* FindListEntry(CPlayList* list, uint64_t entry_id) {
    PLPosition at;
    if (list == nullptr || !list->FindEntryPos(at, entry_id)) return nullptr;
    return list->EntryAt(at);
}

PLEntry* FindOrLoadListEntry(CPlayerLists& lists, int32_t list_kind, uint64_t list_id,
                             uint64_t entry_id) {
    // A list that could not be found or loaded comes back as null, which FindListEntry accepts.
    return FindListEntry(lists.FindOrLoadPlayList(list_kind, list_id, nullptr), entry_id);
}

}  // namespace ovix::mp
