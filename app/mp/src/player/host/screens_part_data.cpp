// The screens' part's data (screens_part_data.h): the browser's stacks and
// their current places, the category order, the rows of each track, the
// multi-selection, the marked playlists and the indicators.
#include "player/host/screens_part_data.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "player/ports/screens_ports.h"
#include "player/ports/update_target.h"

namespace ovix::mp::screens {

SArtState::SArtState() = default;

SArtState::~SArtState() = default;

// The port is kept by reference and the destructor still frees layers, the view, the plot and the
// find record through it, so the port must outlive the part. CPlayerScreens ensures this by
// declaring its ports before the part.
CScreensPart::CScreensPart(IScreensPorts& ports) : ports_(ports) {
    // The member starts as all zeros, which would name category 0 thirteen times; each place gets
    // its own category instead.
    for (int32_t c = 0; c < kCategoryCount; ++c) order_[c] = c;
}

CScreensPart::~CScreensPart() {
    // The layers go from the top of each stack down, as pops take them.
    for (auto& stack : stacks_) {
        while (!stack.empty()) {
            SBrowserLayer* layer = stack.back();
            stack.pop_back();
            ports_.FreeBrowserLayer(layer);
        }
    }
    // The view the TOP records share outlives the layers.
    SetTopListView(nullptr);
    SetEqPlot(nullptr);
    SetListFind(nullptr);
}

// ---- the browser's stacks -----------------------------------------------------------------

int32_t CScreensPart::StackSize(int32_t category) const {
    // The range test comes before the array access, so callers may pass a category they have not
    // checked and get an empty stack.
    return IsCategory(category) ? static_cast<int32_t>(stacks_[category].size()) : 0;
}

SBrowserLayer* CScreensPart::Layer(int32_t category, int32_t index) const {
    // A category outside 0..12 has size 0, so the second test turns down every index for it and
    // the access below needs no check of its own.
    if (index < 0 || index >= StackSize(category)) return nullptr;
    return stacks_[category][index];
}

int32_t CScreensPart::CurrentIndex(int32_t category) const {
    return IsCategory(category) ? index_[category] : 0;
}

void CScreensPart::SetCurrentIndex(int32_t category, int32_t index) {
    // The index is stored as given, without a look at the stack; Layer() answers null for one
    // where no layer stands.
    if (IsCategory(category)) index_[category] = index;
}

bool CScreensPart::MoveCurrentIndex(int32_t category, int32_t step) {
    if (!IsCategory(category)) return false;
    // With three layers and the index at 1, a step of 1 gives 2 and moves; one more gives 3, where
    // Layer() finds nothing, and the index stays at 2.
    const int32_t to = index_[category] + step;
    if (Layer(category, to) == nullptr) return false;
    index_[category] = to;
    return true;
}

void CScreensPart::Push(int32_t category, SBrowserLayer* layer, bool makeCurrent) {
    if (layer == nullptr) return;
    if (!IsCategory(category)) {
        // The caller has handed the layer over even when no stack can take it, so it is freed here
        // rather than left without an owner.
        ports_.FreeBrowserLayer(layer);
        return;
    }
    auto& stack = stacks_[category];
    stack.push_back(layer);
    // Without makeCurrent the index keeps its place, and the new layer waits above the current
    // one.
    if (makeCurrent) index_[category] = static_cast<int32_t>(stack.size()) - 1;
}

bool CScreensPart::Pop(int32_t category, bool allowEmpty) {
    if (!IsCategory(category)) return false;
    auto& stack = stacks_[category];
    // With allowEmpty off the last layer is kept, so a stack of one answers false just as an empty
    // one does.
    if (stack.size() <= (allowEmpty ? 0u : 1u)) return false;
    // Off the stack before it goes: what the layer's end touches finds the
    // stack without it.
    SBrowserLayer* layer = stack.back();
    stack.pop_back();
    ports_.FreeBrowserLayer(layer);
    int32_t& index = index_[category];
    const auto size = static_cast<int32_t>(stack.size());
    // The index moves only when its layer is gone: popping three layers to two takes index 2 to 1
    // but leaves index 0 alone.
    if (index >= size) index = size - 1;
    // Emptying the stack brings the index to -1 in the line above; with allowEmpty it is put back
    // to 0.
    if (index < 0 && allowEmpty) index = 0;
    return true;
}

void CScreensPart::Truncate(int32_t category, int32_t count) {
    if (!IsCategory(category)) return;
    if (count < 0) count = 0;
    // Only a count of 0 lets Pop take the last layer. The break ends the loop if Pop refuses,
    // since the size would then never shrink.
    while (StackSize(category) > count)
        if (!Pop(category, count == 0)) break;
}

void CScreensPart::DropAfterCurrent(int32_t category) {
    if (!IsCategory(category)) return;
    // The index is read once because Pop can change it. From index -1 with two layers the whole
    // stack must go, but the first pop sets the index to 0; a fresh read would then stop with one
    // layer left.
    const int32_t current = index_[category];
    while (StackSize(category) > current + 1)
        if (!Pop(category, current == -1)) break;
}

void CScreensPart::Clear(int32_t category, int32_t maxPops) {
    if (!IsCategory(category)) return;
    // When the stack holds more than maxPops layers the rest stay on it, and the index still goes
    // to 0.
    for (int32_t i = 0; i < maxPops && !stacks_[category].empty(); ++i) Pop(category, true);
    index_[category] = 0;
}

void CScreensPart::ClearAll(int32_t maxPops) {
    for (int32_t c = 0; c < kCategoryCount; ++c) {
        currentCategory_ = static_cast<uint32_t>(c);
        Clear(c, maxPops);
    }
    currentCategory_ = kAllSongs;
}

// ---- the TOP list -------------------------------------------------------------------------

void CScreensPart::SetTopListView(ListView* view) {
    // The new view is in place before the old one is freed, so a read of TopListView() during the
    // free does not find the dying view. Setting the view already held frees nothing.
    ListView* old = topListView_;
    topListView_ = view;
    if (old != nullptr && old != view) ports_.FreeListView(old);
}

// ---- the category order -------------------------------------------------------------------

bool CScreensPart::MendOrder() {
    // A sorted copy is checked so that a good order is left untouched. Thirteen distinct
    // categories sort to 0..12, each at its own place; with 3 held twice and 4 missing, place 4
    // holds 3 and the default order is restored. Numbers outside the range fail the same way.
    CategoryOrder sorted = order_;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < kCategoryCount; ++i) {
        if (sorted[i] == i) continue;
        for (int32_t c = 0; c < kCategoryCount; ++c) order_[c] = c;
        return true;
    }
    return false;
}

void CScreensPart::VisibleCategories(std::vector<int32_t>& categories) const {
    categories.clear();
    categories.reserve(order_.size());
    // SetOrder() stores an order unchecked, so entries outside 0..12 are passed over before the
    // port is asked about them.
    for (const int32_t c : order_)
        if (IsCategory(c) && ports_.CategoryShown(c)) categories.push_back(c);
}

// ---- the rows that show a track -----------------------------------------------------------

void CScreensPart::RegisterRow(int64_t trackId, UIPListFileEntry* row) {
    if (row == nullptr || trackId == 0) return;
    // Rows are not checked for repeats: one registered twice is listed twice, and UnregisterRow()
    // removes both.
    rows_[trackId].push_back(row);
}

void CScreensPart::UnregisterRow(int64_t trackId, const UIPListFileEntry* row) {
    if (row == nullptr) return;
    // This comes before the track id is tested, so a row without a track still leaves the current
    // track's rows.
    currentRows_.erase(std::remove(currentRows_.begin(), currentRows_.end(), row),
                       currentRows_.end());
    if (trackId == 0) return;
    const auto found = rows_.find(trackId);
    if (found == rows_.end()) return;
    FileRows& registered = found->second;
    registered.erase(std::remove(registered.begin(), registered.end(), row), registered.end());
    // An empty entry must not stay behind, because HasRows() only asks whether the map has
    // entries.
    if (registered.empty()) rows_.erase(found);
}

const CScreensPart::FileRows& CScreensPart::RowsOf(int64_t trackId) const {
    // A shared empty list lets the answer be a reference even for an unknown track. For a known
    // track it refers to the live list, which changes as rows register and goes when its last row
    // leaves; copy it before a loop that may do either.
    static const FileRows kNone;
    const auto found = rows_.find(trackId);
    return found != rows_.end() ? found->second : kNone;
}

CScreensPart::FileRows CScreensPart::AllRows() const {
    FileRows all;
    for (const auto& [id, registered] : rows_)
        all.insert(all.end(), registered.begin(), registered.end());
    return all;
}

// ---- the multi-selection ------------------------------------------------------------------

void CScreensPart::SetMultiSelectOn(bool on) {
    multiSelect_ = on;
    // The index holds iterators into the list, so the two are emptied together. This happens even
    // when the mode was already as asked.
    selected_.clear();
    selectedIndex_.clear();
}

void CScreensPart::Select(int32_t listKind, uint64_t listId, uint64_t entryId) {
    const uint64_t key = SelectionKey({listKind, listId, entryId});
    // A key ticked again is re-pointed at its newest node; the older node
    // goes with it, so the list never holds an item twice.
    if (auto found = selectedIndex_.find(key); found != selectedIndex_.end())
        selected_.erase(found->second);
    selected_.push_back({listKind, listId, entryId});
    // List iterators stay valid while other nodes come and go, which is what lets the index keep
    // them. For an item ticked again this also replaces the iterator of the node just erased.
    selectedIndex_[key] = std::prev(selected_.end());
}

void CScreensPart::Deselect(int32_t listKind, uint64_t listId, uint64_t entryId) {
    const auto found = selectedIndex_.find(SelectionKey({listKind, listId, entryId}));
    if (found == selectedIndex_.end()) return;
    // The node goes first, as its iterator is read from the index entry erased next.
    selected_.erase(found->second);
    selectedIndex_.erase(found);
}

bool CScreensPart::IsSelected(int32_t listKind, uint64_t listId, uint64_t entryId) const {
    if (!multiSelect_) return false;
    return selectedIndex_.count(SelectionKey({listKind, listId, entryId})) != 0;
}

// ---- the marked playlists -----------------------------------------------------------------

bool CScreensPart::IsPlaylistMarked(uint64_t id) const {
    return std::find(markedPlaylists_.begin(), markedPlaylists_.end(), id) !=
           markedPlaylists_.end();
}

void CScreensPart::MarkPlaylist(uint64_t id) {
    if (!IsPlaylistMarked(id)) markedPlaylists_.push_back(id);
}

void CScreensPart::UnmarkPlaylist(uint64_t id) { std::erase(markedPlaylists_, id); }

// ---- the indicators ----------------------------------------------------------------------

bool CScreensPart::StepIndicator(EIndicator indicator, bool busy) {
    SIndicatorState& state = Indicator(indicator);
    // An idle step hides the indicator but keeps its phase, so the next busy step carries on from
    // there: off, busy to on, idle still on, busy to off.
    if (busy) state.blink = !state.blink;
    state.shown = busy;
    return state.blink;
}

bool CScreensPart::FlipIndicatorBlink(EIndicator indicator) {
    SIndicatorState& state = Indicator(indicator);
    state.blink = !state.blink;
    return state.blink;
}

// ---- the widgets kept in step ------------------------------------------------------------

bool CScreensPart::AddPlayStateWidget(ovix::gfx::IGUIItem* item) {
    if (item == nullptr || std::find(playStateWidgets_.begin(), playStateWidgets_.end(), item) !=
                               playStateWidgets_.end())
        return false;
    playStateWidgets_.push_back(item);
    return true;
}

void CScreensPart::RemovePlayStateWidget(ovix::gfx::IGUIItem* item) {
    std::erase(playStateWidgets_, item);
}

bool CScreensPart::IsAnimated(const IDialogWindow* widget) const {
    return std::any_of(animatedWidgets_.begin(), animatedWidgets_.end(),
                       [widget](const auto& entry) { return entry.first == widget; });
}

void CScreensPart::AddAnimated(IDialogWindow* widget, uint64_t frameRequest) {
    // For a widget already held the first request stays and the one given here is not stored, so
    // RemoveAnimated() later answers the first.
    if (widget == nullptr || IsAnimated(widget)) return;
    animatedWidgets_.emplace_back(widget, frameRequest);
}

uint64_t CScreensPart::RemoveAnimated(const IDialogWindow* widget) {
    const auto found = std::find_if(animatedWidgets_.begin(), animatedWidgets_.end(),
                                    [widget](const auto& entry) { return entry.first == widget; });
    if (found == animatedWidgets_.end()) return 0;
    // Copied out first, because the erase invalidates the iterator.
    const uint64_t frameRequest = found->second;
    animatedWidgets_.erase(found);
    return frameRequest;
}

// ---- the list find ------------------------------------------------------------------------

void CScreensPart::SetListFind(SListFind* find) {
    SListFind* old = listFind_;
    // Swapped before the free, as with the TOP list's view; passing null drops the record, as the
    // destructor does.
    listFind_ = find;
    if (old != nullptr && old != find) ports_.FreeListFind(old);
}

// ---- the equaliser plot -------------------------------------------------------------------

void CScreensPart::SetEqPlot(SEqPlotState* plot) {
    SEqPlotState* old = eqPlot_;
    eqPlot_ = plot;
    if (old != nullptr && old != plot) ports_.FreeEqPlot(old);
}

bool CScreensPart::SetKeyboard(uint32_t owner, bool show, uint32_t type, std::u16string text) {
    // A show goes through even while another owner has the keyboard, and takes it over. A hide
    // from owner 1 while it shows for owner 2 returns here, before its type and text can overwrite
    // owner 2's.
    if (!show && (!keyboard_.visible || keyboard_.mode != owner)) return false;
    keyboard_.visible = show;
    // A hide clears the owner but still stores the type and text that came with it.
    keyboard_.mode = show ? owner : 0;
    keyboard_.type = type;
    keyboard_.text = std::move(text);
    return true;
}

}  // namespace ovix::mp::screens
