// The screens' part: the data the screens (ui/screens/) write and the player keeps for them: the
// library browser's stacks of layers with their current places, the current category, the order of
// its categories and its builds, the list rows that show each track and the main track list's song
// rows, the browser's multi-selection and the playlists the add-to-playlist chooser marked, the
// long-operation and the task indicators, the touch the tap filter holds, the count of the GUI's
// releases, the main screen's album art, the list find's last query and hits, the widgets kept in
// step with the play state and the animated ones, the browser position kept for the next start, the
// on-screen keyboard, the interface's visibility and its change's clock step, the UPnP choosers,
// the GUI root, the interface's locks, the browser's open list-sort and busy widgets, the open top
// control strip and the play controls with their slider, the layout kind the main screen was laid
// out in, the spectrum's and the level meter's state, the equaliser plot's state and the list
// height the browser's views were made for. The screens reach it through the player's screens
// calls (host/screens_part.h); what the part asks of the rest of the player goes through its port
// (ports/screens_ports.h), and nothing else. Its value types stand in host/screens_part_values.h.
//
// Threads: the main thread, under the global player lock; the browser's
// builds from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/host/screens_part_values.h"
#include "player/state/keyboard_state.h"
#include "util/selected_item.h"

namespace ovix::gfx {
class IGUIItem;
}  // namespace ovix::gfx

namespace ovix::mp {
class IDialogWindow;
class ListView;
struct SBrowserLayer;
struct SEqPlotState;
struct SListFind;
class UIPListFileEntry;
}  // namespace ovix::mp

namespace ovix::mp::screens {

class IScreensPorts;

class CScreensPart {
public:
    static constexpr int32_t kCategoryCount = 13;
    using CategoryOrder = std::array<int32_t, kCategoryCount>;
    using FileRows = std::vector<UIPListFileEntry*>;

    explicit CScreensPart(IScreensPorts& ports);
    // Frees the layers, then the TOP list's view, the plot state and the
    // list find's record still held, through the port.
    ~CScreensPart();
    CScreensPart(const CScreensPart&) = delete;
    CScreensPart& operator=(const CScreensPart&) = delete;

    // ---- the browser's stacks ----
    // Each category's stack owns its layers: index 0 a TOP record, index 1
    // the root layer (all songs and the queue have none), deeper the opened
    // items. An operation on a category outside 0..12 does nothing; none
    // reads past a stack, and the pops keep the current index inside it.
    int32_t StackSize(int32_t category) const;
    // The layer at `index` of the category's stack, or null.
    SBrowserLayer* Layer(int32_t category, int32_t index) const;
    // The current index (0 for a category outside 0..12).
    int32_t CurrentIndex(int32_t category) const;
    void SetCurrentIndex(int32_t category, int32_t index);
    // Moves the current index by `step` when a layer stands there; false
    // (nothing moved) otherwise.
    bool MoveCurrentIndex(int32_t category, int32_t step);
    // Takes the layer: appended to the stack (current with `makeCurrent`);
    // freed at once when the category is outside 0..12.
    void Push(int32_t category, SBrowserLayer* layer, bool makeCurrent);
    // Frees the top layer: false when the stack is empty, or holds one
    // layer and `allowEmpty` is off. An emptied stack's index is 0 with
    // `allowEmpty`, -1 without.
    bool Pop(int32_t category, bool allowEmpty);
    // Pops down to `count` layers (none for 0 or less).
    void Truncate(int32_t category, int32_t count);
    // Pops the layers above the current one.
    void DropAfterCurrent(int32_t category);
    // Pops every layer (at most `maxPops`, so that a stack that grew without
    // bound cannot hold the frame); the index becomes 0.
    void Clear(int32_t category, int32_t maxPops);

    // ---- the current category ----
    // The category the browser shows (0..12), all songs until one is chosen.
    // The clear of every stack clears each while its category is the current
    // one (a freed layer's views read it) and comes back to all songs.
    static constexpr uint32_t kAllSongs = 5;
    uint32_t CurrentCategory() const { return currentCategory_; }
    void SetCurrentCategory(uint32_t category) { currentCategory_ = category; }
    void ClearAll(int32_t maxPops);

    // ---- the TOP list ----
    // The TOP list's view ("Lyr[LIST-TOP]"), shared by the TOP records of all
    // stacks; null while the browser is not built. The part takes `view` (the
    // one it held is freed, after the layers when the part goes).
    ListView* TopListView() const { return topListView_; }
    void SetTopListView(ListView* view);

    // ---- the category order ----
    // The order of the TOP list and of the root layers: 0 to 12 until the
    // settings or the user reorder them.
    const CategoryOrder& Order() const { return order_; }
    void SetOrder(const CategoryOrder& order) { order_ = order; }
    // An order that repeats or leaves out a category (it would give one
    // stack two roots and another none) becomes the default one: true when
    // it did.
    bool MendOrder();
    // The categories the TOP list shows, in the order.
    void VisibleCategories(std::vector<int32_t>& categories) const;

    // ---- the rows that show a track ----
    // A bound file row, by its track's id (0: none, not kept).
    void RegisterRow(int64_t trackId, UIPListFileEntry* row);
    // The row leaves its track's rows and the current track's.
    void UnregisterRow(int64_t trackId, const UIPListFileEntry* row);
    // The rows of a track, in the order they came (empty when none).
    const FileRows& RowsOf(int64_t trackId) const;
    // Every registered row as registered, in the order of their tracks' ids.
    FileRows AllRows() const;
    bool HasRows() const { return !rows_.empty(); }
    // The rows of the current track, as the screens last marked them.
    FileRows& CurrentRows() { return currentRows_; }
    const FileRows& CurrentRows() const { return currentRows_; }

    // ---- the main track list's song rows ----
    // The rows the track list's pool made, in the order made (the screens
    // own them: at most the visible rows + 1). The rows taken are handed to
    // the caller, which destroys them; none is left.
    const FileRows& SongRows() const { return songRows_; }
    void AddSongRow(UIPListFileEntry* row) { songRows_.push_back(row); }
    FileRows TakeSongRows() { return std::exchange(songRows_, FileRows()); }

    // ---- the TOP list ----
    SRowButtons& RowButtons() { return rowButtons_; }
    // Whether any analysed track of the library has a tempo (found at the
    // browser's build).
    bool AnyTempo() const { return anyTempo_; }
    void SetAnyTempo(bool any) { anyTempo_ = any; }

    // ---- the multi-selection ----
    // The browser's list is in multi-selection (the browser's rows read it).
    bool MultiSelectOn() const { return multiSelect_; }
    // The mode goes on or off; either way nothing is ticked after it.
    void SetMultiSelectOn(bool on);
    // Ticks the item; an item ticked again moves to the end, never held twice.
    void Select(int32_t listKind, uint64_t listId, uint64_t entryId);
    void Deselect(int32_t listKind, uint64_t listId, uint64_t entryId);
    // Whether the item is ticked (never while the mode is off).
    bool IsSelected(int32_t listKind, uint64_t listId, uint64_t entryId) const;
    // The ticked items in the order they were ticked.
    const std::list<SSelectedItem>& SelectedItems() const { return selected_; }

    // ---- the playlists the add-to-playlist chooser marked ----
    // In the order they were marked; the first is the one the chooser
    // scrolls to.
    const std::vector<uint64_t>& MarkedPlaylists() const { return markedPlaylists_; }
    bool IsPlaylistMarked(uint64_t id) const;
    // Marked once: a playlist marked again keeps its place.
    void MarkPlaylist(uint64_t id);
    // The playlist alone is marked (the one just made).
    void MarkOnlyPlaylist(uint64_t id) { markedPlaylists_.assign(1, id); }
    void UnmarkPlaylist(uint64_t id);

    // ---- the indicators ----
    // Whether the indicator shows, and its blink phase.
    bool IndicatorShown(EIndicator indicator) const { return Indicator(indicator).shown; }
    bool IndicatorBlink(EIndicator indicator) const { return Indicator(indicator).blink; }
    // The indicator shows while `busy`; each busy step flips its blink
    // phase. Answers the phase it shows in.
    bool StepIndicator(EIndicator indicator, bool busy);
    // Flips the blink phase alone (the colours' blink); answers the new one.
    bool FlipIndicatorBlink(EIndicator indicator);

    // ---- the tap filter's touch ----
    const STouchDown& LastTouchDown() const { return touchDown_; }
    void NoteTouchDown(const STouchDown& touch) { touchDown_ = touch; }
    // The filter is over for the touch (it moved past it, or went up); its
    // place stays.
    void EndTapFilter() { touchDown_.timeStamp = 0; }

    // ---- the GUI's releases ----
    // A release of the GUI runs from its begin to its end (the windows it
    // closes ask, so that they change nothing on their way out); the GUIs
    // released are counted as each release ends.
    uint32_t GuiGenerations() const { return guiGenerations_; }
    bool GuiReleasing() const { return guiReleasing_; }
    void BeginGuiRelease() { guiReleasing_ = true; }
    void EndGuiRelease() {
        guiReleasing_ = false;
        ++guiGenerations_;
    }

    // ---- the list find ----
    // The last query and its hits (the screens' record, made on first use),
    // or null before one; the part takes `find` (the one it held is freed).
    SListFind* ListFind() const { return listFind_; }
    void SetListFind(SListFind* find);

    // ---- the widgets kept in step ----
    // The items that show the play state, each once, in the order they
    // came; the add answers whether the item was new.
    using AnimatedWidgets = std::vector<std::pair<IDialogWindow*, uint64_t>>;
    const std::vector<ovix::gfx::IGUIItem*>& PlayStateWidgets() const { return playStateWidgets_; }
    bool AddPlayStateWidget(ovix::gfx::IGUIItem* item);
    void RemovePlayStateWidget(ovix::gfx::IGUIItem* item);
    // The animated widgets with their frame-interval requests (0: none),
    // each once, in the order they came. The remove answers the widget's
    // request, 0 when it held none or was not held; cancelling it is the
    // caller's.
    const AnimatedWidgets& Animated() const { return animatedWidgets_; }
    bool IsAnimated(const IDialogWindow* widget) const;
    void AddAnimated(IDialogWindow* widget, uint64_t frameRequest);
    uint64_t RemoveAnimated(const IDialogWindow* widget);

    // ---- the top control strip ----
    // The open strip (a ui::ITopCtrlWidget, not owned), null while none is
    // open; the strip sets it as it opens and clears it as it closes.
    IDialogWindow* TopControls() const { return topControls_; }
    void SetTopControls(IDialogWindow* strip) { topControls_ = strip; }

    // ---- the browser's builds and the lists refresh ----
    // The browser's builds are counted; the lists refresh notes the count
    // when it is asked for. A browser built after the last ask already shows
    // the library as it is, so the refresh keeps its open layers (the start
    // asks before the interface builds the browser). Atomic words: any
    // thread.
    void CountBrowserBuild() { browserBuilds_.fetch_add(1); }
    uint32_t BrowserBuilds() const { return browserBuilds_.load(); }
    void NoteListsRefreshAsk() { buildsAtRefreshAsk_.store(browserBuilds_.load()); }
    bool BrowserBuiltSinceRefreshAsk() const {
        return browserBuilds_.load() != buildsAtRefreshAsk_.load();
    }

    // ---- the browser position kept for the next start ----
    // The last browser position text the delayed save built (the
    // "SETTING__PLIST" row writes it; empty: the row builds one then).
    // Naming the browser's place anew forgets it. The keep answers whether
    // there is a position to save.
    const std::string& KeptBrowserPosition() const { return keptBrowserPosition_; }
    bool KeepBrowserPosition(std::string text) {
        keptBrowserPosition_ = std::move(text);
        return !keptBrowserPosition_.empty();
    }
    void ForgetBrowserPosition() { keptBrowserPosition_.clear(); }
    // A position asked for before the browser had its layers (the start-up
    // pass runs before the browser is built): the build shows it once.
    void HoldBrowserPosition(std::string text) { heldBrowserPosition_ = std::move(text); }
    std::string TakeHeldBrowserPosition() { return std::exchange(heldBrowserPosition_, {}); }

    // ---- the page's lookup bar across a rebuild ----
    // The text of the lookup bar open over the library page when the
    // interface went to be made anew (no dialog the rebuild brings back);
    // the new interface opens the bar with it. Taking it forgets it.
    void KeepLookupText(std::optional<std::u16string> text) { keptLookupText_ = std::move(text); }
    std::optional<std::u16string> TakeKeptLookupText() {
        return std::exchange(keptLookupText_, std::nullopt);
    }

    // ---- the on-screen keyboard ----
    // How the keyboard stands (state/keyboard_state.h): whether it shows, for
    // whose text (kKeyboardFor*), of which kind, and the text typed so far.
    const SKeyboardState& Keyboard() const { return keyboard_; }
    SKeyboardState& Keyboard() { return keyboard_; }
    // The keyboard shows for `owner`'s text with its kind and text, or
    // hides with the text given: only the text that asked for it hides it,
    // so a hide of a hidden keyboard or for another owner changes nothing
    // (false).
    bool SetKeyboard(uint32_t owner, bool show, uint32_t type, std::u16string text);

    // ---- the visibility change, the UPnP choosers, the GUI root (screens_part_values.h) ----
    CVisibilityStep& VisibilityStep() { return visibilityStep_; }
    const CVisibilityStep& VisibilityStep() const { return visibilityStep_; }
    CUpnpChoosers& UpnpChoosers() { return upnpChoosers_; }
    const CUpnpChoosers& UpnpChoosers() const { return upnpChoosers_; }
    CGuiRoot& GuiRoot() { return guiRoot_; }
    const CGuiRoot& GuiRoot() const { return guiRoot_; }

    // ---- the interface's locks ----
    // The locks the covering dialogs hold (SetMeterHold): while any is held
    // the main screen's pane and the play and top controls stay hidden and
    // its meters still. A release without a lock changes nothing (false).
    bool InterfaceLocked() const { return interfaceLocks_ > 0; }
    int32_t InterfaceLocks() const { return interfaceLocks_; }
    void TakeInterfaceLock() { ++interfaceLocks_; }
    bool ReleaseInterfaceLock() {
        if (interfaceLocks_ == 0) return false;
        --interfaceLocks_;
        return true;
    }

    // ---- the browser's open widgets ----
    // The open list-sort widget (a ui::ListSortWidget, closed by a rebuild)
    // and the open busy widget (sent its back request before a radio
    // directory opens); not owned, null while none is open. Each sets
    // itself as it opens and clears itself as it closes.
    IDialogWindow* ListSortWidget() const { return listSortWidget_; }
    void SetListSortWidget(IDialogWindow* widget) { listSortWidget_ = widget; }
    // The open list-sort widget, handed once to the caller that closes it.
    IDialogWindow* TakeListSortWidget() { return std::exchange(listSortWidget_, nullptr); }
    IDialogWindow* WaitWidget() const { return waitWidget_; }
    void SetWaitWidget(IDialogWindow* widget) { waitWidget_ = widget; }
    // Both are forgotten (their windows are closed with the GUI's).
    void ForgetBrowserWidgets() {
        listSortWidget_ = nullptr;
        waitWidget_ = nullptr;
    }

    // ---- the play controls ----
    // The open play controls (a ui::IPlayCtrlWidget, not owned) and their
    // position slider, null while none is open; the panel sets both as it
    // opens and clears them as it closes. A slider is kept only with its
    // panel.
    IDialogWindow* PlayControls() const { return playControls_; }
    ovix::gfx::IGUIItem* PositionSlider() const { return positionSlider_; }
    void SetPlayControls(IDialogWindow* panel, ovix::gfx::IGUIItem* slider) {
        playControls_ = panel;
        positionSlider_ = panel != nullptr ? slider : nullptr;
    }

    // ---- the album art, the meters, the equaliser plot and the list height
    SArtState& Art() { return art_; }
    const SArtState& Art() const { return art_; }
    // The current track's art candidates forgotten (the library may hold
    // other art now), what the art shows kept.
    void ForgetArtCandidates() { art_.candidates.Clear(); }
    SMeterState& Meters() { return meters_; }
    const SMeterState& Meters() const { return meters_; }
    // The plot state, or null before the screens made one; the part takes
    // `plot` (the one it held is freed).
    SEqPlotState* EqPlot() const { return eqPlot_; }
    void SetEqPlot(SEqPlotState* plot);
    float BrowserListHeight() const { return browserListHeight_; }
    void SetBrowserListHeight(float height) { browserListHeight_ = height; }

    // ---- the main screen's layout ----
    // The layout kind the main screen was last laid out in (3 portrait, 4
    // landscape), kNoLayout while a new interface is not laid out yet.
    static constexpr int32_t kNoLayout = 8;
    int32_t LayoutKind() const { return layoutKind_; }
    // The screen takes `layout`; true when it had another one.
    bool TakeLayout(int32_t layout) { return std::exchange(layoutKind_, layout) != layout; }
    void ForgetLayout() { layoutKind_ = kNoLayout; }

private:
    struct SIndicatorState {
        bool shown = false;
        bool blink = false;
    };

    static bool IsCategory(int32_t category) { return category >= 0 && category < kCategoryCount; }
    SIndicatorState& Indicator(EIndicator indicator) {
        return indicator == EIndicator::kTasks ? tasksIndicator_ : longOpIndicator_;
    }
    const SIndicatorState& Indicator(EIndicator indicator) const {
        return indicator == EIndicator::kTasks ? tasksIndicator_ : longOpIndicator_;
    }

    IScreensPorts& ports_;
    std::array<std::vector<SBrowserLayer*>, kCategoryCount> stacks_;
    std::array<int32_t, kCategoryCount> index_{};
    uint32_t currentCategory_ = kAllSongs;
    ListView* topListView_ = nullptr;
    CategoryOrder order_{};
    std::map<int64_t, FileRows> rows_;
    FileRows currentRows_;
    FileRows songRows_;
    SRowButtons rowButtons_;
    bool anyTempo_ = false;
    bool multiSelect_ = false;
    std::list<SSelectedItem> selected_;
    std::map<uint64_t, std::list<SSelectedItem>::iterator> selectedIndex_;
    std::vector<uint64_t> markedPlaylists_;
    SIndicatorState longOpIndicator_;
    SIndicatorState tasksIndicator_;
    STouchDown touchDown_;
    uint32_t guiGenerations_ = 0;
    bool guiReleasing_ = false;
    SListFind* listFind_ = nullptr;
    std::vector<ovix::gfx::IGUIItem*> playStateWidgets_;
    AnimatedWidgets animatedWidgets_;
    IDialogWindow* topControls_ = nullptr;
    std::atomic<uint32_t> browserBuilds_{0};
    std::atomic<uint32_t> buildsAtRefreshAsk_{0};
    std::string keptBrowserPosition_;
    std::string heldBrowserPosition_;
    std::optional<std::u16string> keptLookupText_;
    SKeyboardState keyboard_;
    CVisibilityStep visibilityStep_;
    CUpnpChoosers upnpChoosers_;
    CGuiRoot guiRoot_;
    int32_t interfaceLocks_ = 0;
    IDialogWindow* listSortWidget_ = nullptr;
    IDialogWindow* waitWidget_ = nullptr;
    IDialogWindow* playControls_ = nullptr;
    ovix::gfx::IGUIItem* positionSlider_ = nullptr;
    SArtState art_;
    SMeterState meters_;
    SEqPlotState* eqPlot_ = nullptr;
    float browserListHeight_ = 0;
    int32_t layoutKind_ = kNoLayout;
};

}  // namespace ovix::mp::screens
