// The screens' part on its own, against a stand-in for its port (no player and
// no screen is built): the browser's stacks free each layer once, through the
// port, from the top down, and keep each current index inside its stack; a
// category order that repeats or leaves out a category gives way to the default
// one; the TOP list's categories follow the order and the port's shown
// categories; the rows of a track come and go by its id, and a row that goes
// leaves the current track's rows; the equaliser plot's state is freed once,
// when it is replaced or the part goes; the multi-selection holds each ticked
// item once, in ticking order, and only while it is on; a playlist is marked
// once; each indicator keeps its own blink phase; the tap filter's touch keeps
// its place when the filter ends; the GUI's releases are counted as each one
// ends, and a released GUI leaves no root; the list find's record is freed once, when it is
// replaced or the part goes; the widgets kept in step are held once each, and an animated one hands
// back its frame request as it goes; the album art's load that waits for the
// interface is the part's, as const readers see it; the open top control strip
// is kept until it clears itself; the clear of every stack frees each under its
// own category and comes back to all songs; the song rows are handed once to
// the caller that destroys them; a kept browser position asks for its save only
// when it names a place; a browser built after the lists refresh was asked
// counts until the next ask; the interface stays locked until its last lock
// goes; only the text that asked for the keyboard hides it; the open list-sort
// widget is handed once to the rebuild that closes it; the play controls'
// slider is kept only with its panel; the TOP list's view is freed once, when
// replaced or after the layers as the part goes; the default art is told once
// until another picture shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "player/host/screens_part_data.h"
#include "player/ports/screens_ports.h"
#include "player/state/frame_timers.h"

namespace ovix::mp::screens {
namespace {

// The layers and the plot states are the screens' types, which the part
// never looks into: the stand-in names them by addresses of its own.
std::array<char, 64> g_layers;
SBrowserLayer* FakeLayer(int32_t n) { return reinterpret_cast<SBrowserLayer*>(&g_layers[n]); }
int32_t LayerNumber(const SBrowserLayer* layer) {
    return static_cast<int32_t>(reinterpret_cast<const char*>(layer) - g_layers.data());
}
std::array<char, 4> g_plots;
SEqPlotState* FakePlot(int32_t n) { return reinterpret_cast<SEqPlotState*>(&g_plots[n]); }
std::array<char, 8> g_rows;
std::array<char, 4> g_finds;
std::array<char, 4> g_items;
ovix::gfx::IGUIItem* FakeItem(int32_t n) {
    return reinterpret_cast<ovix::gfx::IGUIItem*>(&g_items[n]);
}
std::array<char, 4> g_views;
ListView* FakeView(int32_t n) { return reinterpret_cast<ListView*>(&g_views[n]); }
std::array<char, 4> g_windows;
IDialogWindow* FakeWindow(int32_t n) { return reinterpret_cast<IDialogWindow*>(&g_windows[n]); }
SListFind* FakeFind(int32_t n) { return reinterpret_cast<SListFind*>(&g_finds[n]); }
UIPListFileEntry* FakeRow(int32_t n) { return reinterpret_cast<UIPListFileEntry*>(&g_rows[n]); }

// Records the layers and plots the part frees, in order, and answers which
// categories the TOP list shows.
class CFakePorts final : public IScreensPorts {
public:
    // The part whose current category each freed layer is noted with.
    const CScreensPart* part = nullptr;
    std::vector<uint32_t> categoryAtFree;
    std::vector<int32_t> freedLayers;
    std::vector<SEqPlotState*> freedPlots;
    std::vector<SListFind*> freedFinds;
    // Every free in order: layers as their numbers, the TOP view as -1.
    std::vector<int32_t> freeOrder;
    std::vector<ListView*> freedViews;
    std::set<int32_t> hidden;

    void FreeBrowserLayer(SBrowserLayer* layer) override {
        if (part != nullptr) categoryAtFree.push_back(part->CurrentCategory());
        freedLayers.push_back(LayerNumber(layer));
        freeOrder.push_back(LayerNumber(layer));
    }
    void FreeEqPlot(SEqPlotState* plot) override { freedPlots.push_back(plot); }
    void FreeListFind(SListFind* find) override { freedFinds.push_back(find); }
    void FreeListView(ListView* view) override {
        freedViews.push_back(view);
        freeOrder.push_back(-1);
    }
    bool CategoryShown(int32_t category) const override { return hidden.count(category) == 0; }
};

using Numbers = std::vector<int32_t>;
constexpr int32_t kAlbums = 4;

class ScreensPart : public ::testing::Test {
protected:
    // Layers 1..count pushed on a category's stack, the last one current.
    void Fill(int32_t category, int32_t count, int32_t first = 1) {
        for (int32_t n = first; n < first + count; ++n)
            part_->Push(category, FakeLayer(n), n == first + count - 1);
    }
    Numbers Stack(int32_t category) const {
        Numbers numbers;
        for (int32_t i = 0; i < part_->StackSize(category); ++i)
            numbers.push_back(LayerNumber(part_->Layer(category, i)));
        return numbers;
    }

    CFakePorts ports_;
    std::unique_ptr<CScreensPart> part_ = std::make_unique<CScreensPart>(ports_);
};

TEST_F(ScreensPart, StackMovesFreeTheirLayersOnceAndKeepTheIndexInside) {
    enum class EMove { kPop, kPopToEmpty, kTruncate, kDropAfterCurrent, kClear };
    const struct {
        const char* name;
        int32_t layers;
        int32_t current;  // set before the move
        EMove move;
        int32_t count;  // kTruncate's
        Numbers left;
        Numbers freed;
        int32_t indexAfter;
        bool answer;  // kPop's
    } cases[] = {
        {"pop the current top", 3, 2, EMove::kPop, 0, {1, 2}, {3}, 1, true},
        {"pop under the current", 3, 0, EMove::kPop, 0, {1, 2}, {3}, 0, true},
        {"the last layer stays", 1, 0, EMove::kPop, 0, {1}, {}, 0, false},
        {"the last layer goes when allowed", 1, 0, EMove::kPopToEmpty, 0, {}, {1}, 0, true},
        {"truncate to one", 4, 3, EMove::kTruncate, 1, {1}, {4, 3, 2}, 0, true},
        {"truncate to more than there are", 2, 1, EMove::kTruncate, 5, {1, 2}, {}, 1, true},
        {"truncate below zero empties", 2, 1, EMove::kTruncate, -3, {}, {2, 1}, 0, true},
        {"drop above the current", 4, 1, EMove::kDropAfterCurrent, 0, {1, 2}, {4, 3}, 1, true},
        {"drop with nothing above", 2, 1, EMove::kDropAfterCurrent, 0, {1, 2}, {}, 1, true},
        {"clear", 3, 2, EMove::kClear, 0, {}, {3, 2, 1}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ports_.freedLayers.clear();
        Fill(kAlbums, c.layers);
        part_->SetCurrentIndex(kAlbums, c.current);
        bool answer = true;
        switch (c.move) {
            case EMove::kPop:
                answer = part_->Pop(kAlbums, false);
                break;
            case EMove::kPopToEmpty:
                answer = part_->Pop(kAlbums, true);
                break;
            case EMove::kTruncate:
                part_->Truncate(kAlbums, c.count);
                break;
            case EMove::kDropAfterCurrent:
                part_->DropAfterCurrent(kAlbums);
                break;
            case EMove::kClear:
                part_->Clear(kAlbums, 1024);
                break;
        }
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.left, Stack(kAlbums));
        EXPECT_EQ(c.freed, ports_.freedLayers);
        EXPECT_EQ(c.indexAfter, part_->CurrentIndex(kAlbums));
        part_->Clear(kAlbums, 1024);
    }
}

TEST_F(ScreensPart, NothingReadsOrLandsOutsideTheStacks) {
    Fill(kAlbums, 2);
    for (const int32_t category : {-1, 13, 99}) {
        EXPECT_EQ(0, part_->StackSize(category));
        EXPECT_EQ(nullptr, part_->Layer(category, 0));
        EXPECT_FALSE(part_->Pop(category, true));
        EXPECT_FALSE(part_->MoveCurrentIndex(category, 1));
        // A layer for no category is the part's to free at once.
        part_->Push(category, FakeLayer(40), true);
    }
    EXPECT_EQ((Numbers{40, 40, 40}), ports_.freedLayers);
    EXPECT_EQ(nullptr, part_->Layer(kAlbums, 2));
    EXPECT_EQ(nullptr, part_->Layer(kAlbums, -1));

    // The index moves only onto a layer.
    EXPECT_EQ(1, part_->CurrentIndex(kAlbums));
    EXPECT_FALSE(part_->MoveCurrentIndex(kAlbums, 1));
    EXPECT_TRUE(part_->MoveCurrentIndex(kAlbums, -1));
    EXPECT_FALSE(part_->MoveCurrentIndex(kAlbums, -1));
    EXPECT_EQ(0, part_->CurrentIndex(kAlbums));
}

TEST_F(ScreensPart, TheLayersLeftAndThePlotGoWithThePart) {
    Fill(kAlbums, 2);
    Fill(0, 1, 10);
    part_->SetEqPlot(FakePlot(0));
    // A new plot state replaces the old one, which is freed; the same one
    // again is kept.
    part_->SetEqPlot(FakePlot(1));
    part_->SetEqPlot(FakePlot(1));
    EXPECT_EQ((std::vector<SEqPlotState*>{FakePlot(0)}), ports_.freedPlots);
    EXPECT_EQ(FakePlot(1), part_->EqPlot());
    part_.reset();
    EXPECT_EQ((Numbers{10, 2, 1}), ports_.freedLayers);
    EXPECT_EQ((std::vector<SEqPlotState*>{FakePlot(0), FakePlot(1)}), ports_.freedPlots);
}

TEST_F(ScreensPart, AnOrderThatMissesACategoryGivesWayToTheDefault) {
    using Order = CScreensPart::CategoryOrder;
    const Order kDefault{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(kDefault, part_->Order());
    const struct {
        const char* name;
        Order order;
        bool mended;
    } cases[] = {
        {"reversed", {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, false},
        {"one moved", {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
        {"one twice", {3, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
        {"one outside", {13, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true},
        {"below zero", {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        part_->SetOrder(c.order);
        EXPECT_EQ(c.mended, part_->MendOrder());
        EXPECT_EQ(c.mended ? kDefault : c.order, part_->Order());
    }
}

TEST_F(ScreensPart, TheTopListShowsTheShownCategoriesInOrder) {
    part_->SetOrder({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    ports_.hidden = {0, 7, 11};
    std::vector<int32_t> visible{99};
    part_->VisibleCategories(visible);
    EXPECT_EQ((Numbers{12, 10, 9, 8, 6, 5, 4, 3, 2, 1}), visible);
}

TEST_F(ScreensPart, TheRowsOfATrackComeAndGoByItsId) {
    part_->RegisterRow(42, FakeRow(0));
    part_->RegisterRow(42, FakeRow(1));
    part_->RegisterRow(7, FakeRow(2));
    part_->RegisterRow(0, FakeRow(3));  // a row of no track is not kept
    part_->RegisterRow(42, nullptr);
    EXPECT_TRUE(part_->RowsOf(0).empty());
    EXPECT_EQ((CScreensPart::FileRows{FakeRow(0), FakeRow(1)}), part_->RowsOf(42));
    EXPECT_EQ((CScreensPart::FileRows{FakeRow(2), FakeRow(0), FakeRow(1)}), part_->AllRows());

    // A row that goes leaves the current track's rows too, whatever its id.
    part_->CurrentRows() = {FakeRow(0), FakeRow(1), FakeRow(3)};
    part_->UnregisterRow(42, FakeRow(0));
    part_->UnregisterRow(7, FakeRow(1));  // not its track's: it stays there
    part_->UnregisterRow(0, FakeRow(3));
    EXPECT_EQ((CScreensPart::FileRows{FakeRow(1)}), part_->RowsOf(42));
    EXPECT_EQ((CScreensPart::FileRows{FakeRow(2)}), part_->RowsOf(7));
    EXPECT_TRUE(part_->CurrentRows().empty());
    part_->UnregisterRow(42, FakeRow(1));
    part_->UnregisterRow(7, FakeRow(2));
    EXPECT_TRUE(part_->RowsOf(42).empty());
    EXPECT_FALSE(part_->HasRows());
}

TEST_F(ScreensPart, TheSelectionHoldsEachTickedItemOnceInTickingOrder) {
    using Items = std::vector<std::array<uint64_t, 3>>;
    const auto items = [this] {
        Items out;
        for (const SSelectedItem& item : part_->SelectedItems())
            out.push_back({static_cast<uint64_t>(item.listKind), item.listId, item.entryId});
        return out;
    };
    EXPECT_FALSE(part_->MultiSelectOn());
    part_->SetMultiSelectOn(true);
    part_->Select(kAlbums, 7, 0);
    part_->Select(kAlbums, 7, 31);
    part_->Select(2, 7, 31);       // another kind's list: another item
    part_->Select(kAlbums, 7, 0);  // ticked again: moves to the end
    EXPECT_EQ((Items{{kAlbums, 7, 31}, {2, 7, 31}, {kAlbums, 7, 0}}), items());
    EXPECT_TRUE(part_->IsSelected(2, 7, 31));
    part_->Deselect(kAlbums, 7, 31);
    part_->Deselect(kAlbums, 8, 31);  // never ticked
    EXPECT_EQ((Items{{2, 7, 31}, {kAlbums, 7, 0}}), items());
    EXPECT_FALSE(part_->IsSelected(kAlbums, 7, 31));

    // The mode going off (or on again) starts from nothing; nothing reads
    // as ticked while it is off.
    part_->SetMultiSelectOn(false);
    EXPECT_TRUE(items().empty());
    part_->Select(kAlbums, 9, 0);
    EXPECT_FALSE(part_->IsSelected(kAlbums, 9, 0));
    part_->SetMultiSelectOn(true);
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(part_->IsSelected(kAlbums, 9, 0));
}

TEST_F(ScreensPart, APlaylistIsMarkedOnce) {
    using Ids = std::vector<uint64_t>;
    part_->MarkPlaylist(5);
    part_->MarkPlaylist(3);
    part_->MarkPlaylist(5);
    EXPECT_EQ((Ids{5, 3}), part_->MarkedPlaylists());
    EXPECT_TRUE(part_->IsPlaylistMarked(3));
    part_->UnmarkPlaylist(5);
    part_->UnmarkPlaylist(9);
    EXPECT_EQ((Ids{3}), part_->MarkedPlaylists());
    part_->MarkPlaylist(8);
    part_->MarkOnlyPlaylist(4);
    EXPECT_EQ((Ids{4}), part_->MarkedPlaylists());
    EXPECT_FALSE(part_->IsPlaylistMarked(3));
}

TEST_F(ScreensPart, EachIndicatorKeepsItsOwnBlinkPhase) {
    constexpr EIndicator kLongOp = EIndicator::kLongOperation;
    constexpr EIndicator kTasks = EIndicator::kTasks;
    EXPECT_FALSE(part_->IndicatorShown(kLongOp));
    EXPECT_FALSE(part_->IndicatorBlink(kLongOp));
    // Each busy step flips the phase; an idle one hides it and keeps it.
    EXPECT_TRUE(part_->StepIndicator(kLongOp, true));
    EXPECT_TRUE(part_->IndicatorShown(kLongOp));
    EXPECT_FALSE(part_->StepIndicator(kLongOp, true));
    EXPECT_TRUE(part_->StepIndicator(kLongOp, true));
    EXPECT_TRUE(part_->StepIndicator(kLongOp, false));
    EXPECT_FALSE(part_->IndicatorShown(kLongOp));
    EXPECT_TRUE(part_->IndicatorBlink(kLongOp));
    EXPECT_FALSE(part_->FlipIndicatorBlink(kLongOp));
    EXPECT_FALSE(part_->IndicatorShown(kLongOp));  // a flip alone shows nothing

    // The task indicator saw none of that.
    EXPECT_FALSE(part_->IndicatorShown(kTasks));
    EXPECT_FALSE(part_->IndicatorBlink(kTasks));
    EXPECT_TRUE(part_->StepIndicator(kTasks, true));
    EXPECT_TRUE(part_->IndicatorShown(kTasks));
    EXPECT_FALSE(part_->IndicatorShown(kLongOp));
    EXPECT_FALSE(part_->IndicatorBlink(kLongOp));
}

TEST_F(ScreensPart, TheTapFiltersTouchKeepsItsPlaceWhenTheFilterEnds) {
    EXPECT_EQ(0, part_->LastTouchDown().timeStamp);
    part_->NoteTouchDown({1, 3, 120, 45, 5000});
    const STouchDown& down = part_->LastTouchDown();
    EXPECT_EQ((std::array<int64_t, 5>{1, 3, 120, 45, 5000}),
              (std::array<int64_t, 5>{down.phase, down.pointer, down.x, down.y, down.timeStamp}));
    part_->EndTapFilter();
    EXPECT_EQ((std::array<int64_t, 5>{1, 3, 120, 45, 0}),
              (std::array<int64_t, 5>{down.phase, down.pointer, down.x, down.y, down.timeStamp}));

    EXPECT_EQ(0u, part_->GuiGenerations());
    for (uint32_t release = 1; release <= 2; ++release) {
        part_->BeginGuiRelease();
        EXPECT_TRUE(part_->GuiReleasing());
        EXPECT_EQ(release - 1, part_->GuiGenerations()) << "counted only as it ends";
        part_->EndGuiRelease();
        EXPECT_FALSE(part_->GuiReleasing());
    }
    EXPECT_EQ(2u, part_->GuiGenerations());
}

TEST_F(ScreensPart, AReleasedGuiLeavesNoRootAndTheNextBuildsIsSeen) {
    std::array<char, 2> managers{};
    auto* first = reinterpret_cast<ovix::gfx::IGUIManager*>(&managers[0]);
    auto* second = reinterpret_cast<ovix::gfx::IGUIManager*>(&managers[1]);
    CGuiRoot& root = part_->GuiRoot();
    const CGuiRoot& seen = std::as_const(*part_).GuiRoot();
    EXPECT_FALSE(seen.Built()) << "no GUI before a build";
    EXPECT_EQ(nullptr, seen.Manager());
    root.Attach(first);
    EXPECT_TRUE(seen.Built());
    part_->BeginGuiRelease();
    EXPECT_EQ(first, seen.Manager()) << "the windows the release closes still find it";
    root.Drop();
    part_->EndGuiRelease();
    EXPECT_FALSE(seen.Built());
    EXPECT_EQ(nullptr, seen.Manager());
    root.Drop();  // a release of a GUI that is down
    EXPECT_FALSE(seen.Built());
    root.Attach(second);
    EXPECT_EQ(second, seen.Manager()) << "the next build's own";
}

TEST_F(ScreensPart, TheListFindsRecordIsFreedOnceWhenReplacedOrWithThePart) {
    using Finds = std::vector<SListFind*>;
    EXPECT_EQ(nullptr, part_->ListFind());
    part_->SetListFind(FakeFind(0));
    part_->SetListFind(FakeFind(0));  // the same one again is kept
    EXPECT_TRUE(ports_.freedFinds.empty());
    part_->SetListFind(FakeFind(1));
    EXPECT_EQ((Finds{FakeFind(0)}), ports_.freedFinds);
    EXPECT_EQ(FakeFind(1), part_->ListFind());
    part_.reset();
    EXPECT_EQ((Finds{FakeFind(0), FakeFind(1)}), ports_.freedFinds);
}

TEST_F(ScreensPart, TheWidgetsKeptInStepAreHeldOnceEach) {
    using Items = std::vector<ovix::gfx::IGUIItem*>;
    EXPECT_TRUE(part_->AddPlayStateWidget(FakeItem(0)));
    EXPECT_TRUE(part_->AddPlayStateWidget(FakeItem(1)));
    EXPECT_FALSE(part_->AddPlayStateWidget(FakeItem(0)));
    EXPECT_FALSE(part_->AddPlayStateWidget(nullptr));
    EXPECT_EQ((Items{FakeItem(0), FakeItem(1)}), part_->PlayStateWidgets());
    part_->RemovePlayStateWidget(FakeItem(0));
    part_->RemovePlayStateWidget(FakeItem(2));
    EXPECT_EQ((Items{FakeItem(1)}), part_->PlayStateWidgets());

    // An animated widget keeps the frame request it came with, and hands it
    // back as it goes; one not held, or gone already, hands back none.
    using Animated = CScreensPart::AnimatedWidgets;
    part_->AddAnimated(FakeWindow(0), 7);
    part_->AddAnimated(FakeWindow(1), 0);
    part_->AddAnimated(FakeWindow(0), 9);  // held already: keeps its 7
    part_->AddAnimated(nullptr, 3);
    EXPECT_EQ((Animated{{FakeWindow(0), 7}, {FakeWindow(1), 0}}), part_->Animated());
    EXPECT_TRUE(part_->IsAnimated(FakeWindow(1)));
    EXPECT_EQ(7u, part_->RemoveAnimated(FakeWindow(0)));
    EXPECT_EQ(0u, part_->RemoveAnimated(FakeWindow(0)));
    EXPECT_EQ(0u, part_->RemoveAnimated(FakeWindow(2)));
    EXPECT_EQ((Animated{{FakeWindow(1), 0}}), part_->Animated());
    EXPECT_FALSE(part_->IsAnimated(FakeWindow(0)));
}

TEST_F(ScreensPart, TheArtsWaitingLoadIsKeptForTheInterfacesBuild) {
    const CScreensPart& reader = *part_;
    EXPECT_FALSE(reader.Art().pending);
    part_->Art().pending = true;
    part_->Art().shown = {7, "cover.jpg"};
    EXPECT_TRUE(reader.Art().pending);
    part_->Art().pending = false;
    EXPECT_FALSE(reader.Art().pending);
}

TEST_F(ScreensPart, TheOpenTopStripIsKeptUntilItClearsItself) {
    EXPECT_EQ(nullptr, part_->TopControls());
    part_->SetTopControls(FakeWindow(2));
    part_->AddAnimated(FakeWindow(2), 4);  // the strip animates too
    EXPECT_EQ(FakeWindow(2), part_->TopControls());
    EXPECT_EQ(4u, part_->RemoveAnimated(FakeWindow(2)));
    EXPECT_EQ(FakeWindow(2), part_->TopControls());
    part_->SetTopControls(nullptr);
    EXPECT_EQ(nullptr, part_->TopControls());
}

// Only the text that asked for the keyboard hides it: a hide for another
// owner, or of a hidden keyboard, changes nothing; a keyboard shown anew
// takes its owner, kind and text.
TEST_F(ScreensPart, OnlyTheTextThatAskedForTheKeyboardHidesIt) {
    EXPECT_FALSE(part_->Keyboard().visible);
    EXPECT_FALSE(part_->SetKeyboard(kKeyboardForDialog, false, 0, u""));
    EXPECT_TRUE(part_->SetKeyboard(kKeyboardForFilterBar, true, kKeyboardNumeric, u"12"));
    EXPECT_FALSE(part_->SetKeyboard(kKeyboardForDialog, false, 0, u""));
    EXPECT_TRUE(part_->Keyboard().visible);
    EXPECT_EQ(kKeyboardForFilterBar, part_->Keyboard().mode);
    EXPECT_EQ(u"12", part_->Keyboard().text) << "another owner's hide kept the text";
    EXPECT_TRUE(part_->SetKeyboard(kKeyboardForDialog, true, 0, u"note"));
    EXPECT_EQ(kKeyboardForDialog, part_->Keyboard().mode);
    EXPECT_EQ(0u, part_->Keyboard().type);
    EXPECT_TRUE(part_->SetKeyboard(kKeyboardForDialog, false, 0, u""));
    EXPECT_FALSE(part_->Keyboard().visible);
    EXPECT_EQ(0u, part_->Keyboard().mode);
    EXPECT_EQ(u"", part_->Keyboard().text);
}

// The art state starts with no candidate chosen for no track and its pulse at
// rest, and the candidates forgotten leave what the art shows, its frame and
// the level its pulse follows alone.
TEST_F(ScreensPart, TheArtCandidatesGoWithoutWhatTheArtShows) {
    EXPECT_TRUE(part_->Art().candidates.entries.empty());
    EXPECT_EQ(-1, part_->Art().candidates.index);
    EXPECT_EQ(-30.0f, part_->Art().pulseLevelDb);
    part_->Art().candidates.entries.push_back({0, "/music/a/cover.jpg", -1, 0});
    part_->Art().candidates.index = 0;
    part_->Art().candidates.trackId = 17;
    part_->Art().shown = {kArtFileSignature, "/music/a/cover.jpg"};
    part_->Art().frame.size[0] = 320;
    part_->Art().pulseLevelDb = -6.0f;
    part_->ForgetArtCandidates();
    EXPECT_TRUE(part_->Art().candidates.entries.empty());
    EXPECT_EQ(-1, part_->Art().candidates.index);
    EXPECT_EQ(0u, part_->Art().candidates.trackId);
    EXPECT_TRUE(part_->Art().shown.Same(kArtFileSignature, "/music/a/cover.jpg"));
    EXPECT_EQ(320, part_->Art().frame.size[0]);
    EXPECT_EQ(-6.0f, part_->Art().pulseLevelDb);
}

// A browser built after the lists refresh was asked for counts as built
// since the ask until the next ask; before any build nothing was.
TEST_F(ScreensPart, ABrowserBuiltAfterTheRefreshAskCountsUntilTheNextAsk) {
    EXPECT_FALSE(part_->BrowserBuiltSinceRefreshAsk());
    part_->NoteListsRefreshAsk();
    part_->CountBrowserBuild();
    EXPECT_TRUE(part_->BrowserBuiltSinceRefreshAsk());
    part_->CountBrowserBuild();
    EXPECT_TRUE(part_->BrowserBuiltSinceRefreshAsk());
    part_->NoteListsRefreshAsk();
    EXPECT_FALSE(part_->BrowserBuiltSinceRefreshAsk());
    EXPECT_EQ(2u, part_->BrowserBuilds());
}

// A browser position kept asks for its row's save only when it names a
// place; naming the place anew forgets it until the next keep.
TEST_F(ScreensPart, AKeptBrowserPositionAsksForItsSaveOnlyWhenItNamesAPlace) {
    EXPECT_EQ("", part_->KeptBrowserPosition());
    EXPECT_TRUE(part_->KeepBrowserPosition("TOP:3,ITR:1,POS:0|"));
    EXPECT_EQ("TOP:3,ITR:1,POS:0|", part_->KeptBrowserPosition());
    EXPECT_FALSE(part_->KeepBrowserPosition(""));
    EXPECT_EQ("", part_->KeptBrowserPosition()) << "an empty text replaces the kept one";
    EXPECT_TRUE(part_->KeepBrowserPosition("TOP:5,ITR:1,POS:7|"));
    part_->ForgetBrowserPosition();
    EXPECT_EQ("", part_->KeptBrowserPosition());
}

// The interface stays locked while any covering dialog holds its lock; a
// release without a lock changes nothing, so a stray one cannot unlock the
// screen under a dialog still open.
TEST_F(ScreensPart, TheInterfaceStaysLockedUntilTheLastLockGoes) {
    EXPECT_FALSE(part_->InterfaceLocked());
    EXPECT_FALSE(part_->ReleaseInterfaceLock());
    part_->TakeInterfaceLock();
    part_->TakeInterfaceLock();
    EXPECT_TRUE(part_->ReleaseInterfaceLock());
    EXPECT_TRUE(part_->InterfaceLocked()) << "one dialog still covers it";
    EXPECT_TRUE(part_->ReleaseInterfaceLock());
    EXPECT_FALSE(part_->InterfaceLocked());
    EXPECT_FALSE(part_->ReleaseInterfaceLock());
    part_->TakeInterfaceLock();
    EXPECT_TRUE(part_->InterfaceLocked()) << "the stray release left no debt";
    EXPECT_EQ(1, part_->InterfaceLocks());
}

// The clear of every stack frees each category's layers while that category
// is the current one, and leaves the browser on all songs.
TEST_F(ScreensPart, TheClearOfEveryStackFreesEachUnderItsOwnCategory) {
    EXPECT_EQ(CScreensPart::kAllSongs, part_->CurrentCategory());
    Fill(kAlbums, 2);
    Fill(9, 1, 3);
    part_->SetCurrentCategory(kAlbums);
    ports_.part = part_.get();
    part_->ClearAll(100);
    ports_.part = nullptr;
    EXPECT_EQ((Numbers{2, 1, 3}), ports_.freedLayers);
    EXPECT_EQ((std::vector<uint32_t>{kAlbums, kAlbums, 9}), ports_.categoryAtFree);
    EXPECT_EQ(CScreensPart::kAllSongs, part_->CurrentCategory());
    EXPECT_EQ(0, part_->StackSize(kAlbums));
}

// The song rows are handed over once, in the order made, to the caller
// that destroys them; the rows of a track are apart from them.
TEST_F(ScreensPart, TheSongRowsAreHandedOverOnceInTheOrderMade) {
    using Rows = CScreensPart::FileRows;
    part_->AddSongRow(FakeRow(0));
    part_->AddSongRow(FakeRow(1));
    part_->RegisterRow(7, FakeRow(1));
    EXPECT_EQ((Rows{FakeRow(0), FakeRow(1)}), part_->SongRows());
    EXPECT_EQ((Rows{FakeRow(0), FakeRow(1)}), part_->TakeSongRows());
    EXPECT_TRUE(part_->SongRows().empty());
    EXPECT_TRUE(part_->TakeSongRows().empty()) << "destroyed twice";
    EXPECT_EQ((Rows{FakeRow(1)}), part_->RowsOf(7));
    part_->UnregisterRow(7, FakeRow(1));
}

// A rebuild takes the open list-sort widget to close it: it is handed once,
// and the busy widget stays open; the GUI's release forgets both.
TEST_F(ScreensPart, TheOpenSortWidgetIsHandedOnceToItsCloser) {
    EXPECT_EQ(nullptr, part_->TakeListSortWidget());
    part_->SetListSortWidget(FakeWindow(0));
    part_->SetWaitWidget(FakeWindow(1));
    EXPECT_EQ(FakeWindow(0), part_->TakeListSortWidget());
    EXPECT_EQ(nullptr, part_->TakeListSortWidget()) << "closed twice";
    EXPECT_EQ(nullptr, part_->ListSortWidget());
    EXPECT_EQ(FakeWindow(1), part_->WaitWidget());
    part_->SetListSortWidget(FakeWindow(0));
    part_->ForgetBrowserWidgets();
    EXPECT_EQ(nullptr, part_->ListSortWidget());
    EXPECT_EQ(nullptr, part_->WaitWidget());
}

// The play controls' slider is kept with its panel alone: a slider handed
// without a panel, or left when the panel clears itself, is not kept, so no
// caller moves the slider of closed controls.
TEST_F(ScreensPart, ThePositionSliderIsKeptOnlyWithItsPanel) {
    EXPECT_EQ(nullptr, part_->PlayControls());
    EXPECT_EQ(nullptr, part_->PositionSlider());
    part_->SetPlayControls(FakeWindow(3), FakeItem(3));
    EXPECT_EQ(FakeWindow(3), part_->PlayControls());
    EXPECT_EQ(FakeItem(3), part_->PositionSlider());
    part_->SetPlayControls(nullptr, FakeItem(3));
    EXPECT_EQ(nullptr, part_->PlayControls());
    EXPECT_EQ(nullptr, part_->PositionSlider());
    part_->SetPlayControls(FakeWindow(3), nullptr);
    EXPECT_EQ(nullptr, part_->PositionSlider()) << "controls without a slider";
    EXPECT_EQ(nullptr, part_->TopControls()) << "the top strip is another panel";
}

// The layout a screen takes counts as a change only when it had another
// one; a forgotten layout makes the next one a change again.
TEST_F(ScreensPart, ALayoutIsAChangeOnlyFromAnotherOne) {
    constexpr int32_t kPortrait = 3, kLandscape = 4;
    EXPECT_EQ(CScreensPart::kNoLayout, part_->LayoutKind());
    EXPECT_TRUE(part_->TakeLayout(kPortrait));
    EXPECT_FALSE(part_->TakeLayout(kPortrait));
    EXPECT_TRUE(part_->TakeLayout(kLandscape));
    EXPECT_EQ(kLandscape, part_->LayoutKind());
    part_->ForgetLayout();
    EXPECT_EQ(CScreensPart::kNoLayout, part_->LayoutKind());
    EXPECT_TRUE(part_->TakeLayout(kLandscape));
}

TEST_F(ScreensPart, AShowUndoesOnlyTheClockStepOfTheHideBeforeIt) {
    CVisibilityStep& step = part_->VisibilityStep();
    EXPECT_FALSE(step.BeginResume());  // no hide before: nothing to undo
    EXPECT_TRUE(step.Resuming());
    step.EndResume();
    EXPECT_FALSE(step.Resuming());
    step.NoteClockStepped();
    step.NoteClockStepped();  // a second hide steps nothing more
    EXPECT_TRUE(step.BeginResume());
    step.EndResume();
    EXPECT_FALSE(step.BeginResume());  // undone once
    step.EndResume();
}

TEST_F(ScreensPart, AChooserClosedBeyondTheOpenOnesLeavesNoneOpen) {
    CUpnpChoosers& choosers = part_->UpnpChoosers();
    choosers.NoteClosed();  // a close without an open
    EXPECT_FALSE(choosers.AnyOpen());
    choosers.NoteOpened();
    choosers.NoteOpened();
    choosers.NoteClosed();
    EXPECT_TRUE(choosers.AnyOpen());
    choosers.NoteClosed();
    choosers.NoteClosed();
    EXPECT_EQ(0, choosers.OpenCount());
    choosers.NoteOpened();  // counts from none again, not from below
    EXPECT_EQ(1, choosers.OpenCount());
}

TEST_F(ScreensPart, AVisibilityChangeAnswersTheStateBeforeAndWaitsForAShowsResumeHalf) {
    CVisibilityStep& step = part_->VisibilityStep();
    EXPECT_EQ(step.State(), frame::kUiHidden);  // until the start's first refresh
    EXPECT_EQ(step.Change(frame::kUiHidden), std::nullopt);
    EXPECT_EQ(step.Change(frame::kUiVisible), frame::kUiHidden);
    EXPECT_EQ(step.Change(frame::kUiVisible), std::nullopt);
    EXPECT_EQ(step.Change(frame::kUiHidden), frame::kUiVisible);
    step.BeginResume();
    EXPECT_EQ(step.Change(frame::kUiVisible), std::nullopt) << "refused in the resume half";
    EXPECT_EQ(step.State(), frame::kUiHidden);
    step.EndResume();
    EXPECT_EQ(step.Change(frame::kUiVisible), frame::kUiHidden);
    // A release leaves the interface gone: the next build's show is a
    // change from gone, neither a hide's nor a show's.
    step.Set(frame::kUiGone);
    EXPECT_EQ(step.State(), frame::kUiGone);
    EXPECT_EQ(step.Change(frame::kUiVisible), frame::kUiGone);
}

// The default art newly shown is told (to the platform's lock screen) once;
// again only after another picture showed.
TEST_F(ScreensPart, TheDefaultArtIsToldOnceUntilAnotherPictureShows) {
    CDefaultArtMark& mark = part_->Art().defaultArt;
    EXPECT_FALSE(mark.Shown());
    EXPECT_TRUE(mark.NoteShown());
    EXPECT_FALSE(mark.NoteShown()) << "the default shows already";
    EXPECT_TRUE(mark.Shown());
    mark.NoteOtherArt();
    EXPECT_FALSE(mark.Shown());
    mark.NoteOtherArt();
    EXPECT_TRUE(mark.NoteShown());
    EXPECT_TRUE(std::as_const(*part_).Art().defaultArt.Shown());
}

TEST_F(ScreensPart, TheTopListsViewIsFreedOnceAfterTheLayers) {
    using Views = std::vector<ListView*>;
    EXPECT_EQ(nullptr, part_->TopListView());
    part_->SetTopListView(FakeView(0));
    part_->SetTopListView(FakeView(0));  // the same one again is kept
    part_->SetTopListView(FakeView(1));
    EXPECT_EQ((Views{FakeView(0)}), ports_.freedViews);
    EXPECT_EQ(FakeView(1), part_->TopListView());
    part_->SetTopListView(nullptr);
    EXPECT_EQ((Views{FakeView(0), FakeView(1)}), ports_.freedViews);

    // The view the TOP records share goes after every layer.
    part_->SetTopListView(FakeView(2));
    Fill(kAlbums, 2);
    ports_.freeOrder.clear();
    part_.reset();
    EXPECT_EQ((Numbers{2, 1, -1}), ports_.freeOrder);
    EXPECT_EQ(FakeView(2), ports_.freedViews.back());
}

}  // namespace
}  // namespace ovix::mp::screens
