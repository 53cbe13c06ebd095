// The library browser's data model on the player: one stack of layers per
// category, the moves along a stack (push, pop, truncate, back, forward),
// switching and showing layers with the header buttons that go with them,
// and the full rebuild and clear. Main thread, under the global player lock.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "ovixgfx/button.h"
#include "oxalib/oxalcp/log.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/letter_strip.h"
#include "uikit/image_items.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using Layer = CPlayerState::SBrowserLayer;

// A clear pops at most this many records per category, so that a stack
// that grew without bound cannot hold the frame.
constexpr int32_t kMaxPopsPerCategory = 1024;
// Categories without a root layer: all songs and the queue.
// A row of the browser's lists is this high (layout units).
constexpr float kRowHeight = 80.0f;

bool IsCategory(int32_t category) {
    return category >= 0 && category < CPlayerState::kCategoryCount;
}

// The height of the library page's list layer (the content height before
// the first layout).
float BrowserListHeight() {
    const ui::SMainScreen& s = ui::MainScreen();
    if (s.listEntries == nullptr) return 0;
    const float box = s.listEntries->boundingBox[3] - s.listEntries->boundingBox[1];
    return box > 0 ? box : 720.0f;
}

void SetButtonOn(gfx::IGUIButton* button, bool on) {
    if (button != nullptr) button->SetValue(on ? 1 : 0, 0);
}

// The browser's layers and its top list gone, with the row buttons the
// list's rows held.
void DropBrowserList(CPlayerScreens& screens) {
    screens.ClearBrowserLayers();
    screens.ScreensPart().SetTopListView(nullptr);
    screens.ScreensPart().RowButtons() = {};
}

}  // namespace

// ---- the category order -------------------------------------------------------------------

void CPlayerScreens::GetVisibleCategories(std::vector<int32_t>& categories) const {
    ScreensPart().VisibleCategories(categories);
}

// ---- stacks -------------------------------------------------------------------------------

int32_t CPlayerScreens::GetBrowserStackSize(int32_t category) const {
    return ScreensPart().StackSize(category);
}

CPlayerState::SBrowserLayer* CPlayerScreens::GetBrowserLayer(int32_t category, int32_t index) {
    return ScreensPart().Layer(category, index);
}

CPlayerState::SBrowserLayer* CPlayerScreens::GetCurrentBrowserLayer() {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    return GetBrowserLayer(c, IsCategory(c) ? BrowserIndex(c) : -1);
}

int32_t CPlayerScreens::GetCurrentBrowserLayerCategory() {
    const SBrowserLayer* layer = GetCurrentBrowserLayer();
    return layer != nullptr ? static_cast<int32_t>(layer->category) : -1;
}

CPlayList* GetCurrentBrowserLayerList(CPlayerScreens& player) {
    SBrowserLayer* layer = player.GetCurrentBrowserLayer();
    return layer != nullptr ? layer->list.get() : nullptr;
}

void CPlayerState::SBrowserLayerFree::operator()(SBrowserLayer* layer) const { delete layer; }

void CPlayerScreens::PushBrowserLayer(CPlayerState::BrowserLayerPtr layer, bool makeCurrent) {
    ScreensPart().Push(static_cast<int32_t>(ScreensPart().CurrentCategory()), layer.release(),
                       makeCurrent);
}

bool CPlayerScreens::PopBrowserLayer(int32_t category, bool allowEmpty) {
    // The record takes its list view and list reference with it.
    return ScreensPart().Pop(category, allowEmpty);
}

void CPlayerScreens::PopCurrentBrowserLayer(bool allowEmpty) {
    PopBrowserLayer(static_cast<int32_t>(ScreensPart().CurrentCategory()), allowEmpty);
}

void CPlayerScreens::TruncateBrowserStack(int32_t category, int32_t count) {
    ScreensPart().Truncate(category, count);
}

void CPlayerScreens::TruncateCurrentBrowserStack(int32_t count) {
    TruncateBrowserStack(static_cast<int32_t>(ScreensPart().CurrentCategory()), count);
}

void CPlayerScreens::DropBrowserLayersAfterCurrent(int32_t category) {
    ScreensPart().DropAfterCurrent(category);
}

void CPlayerScreens::ClearBrowserLayers() {
    ScreensPart().ClearAll(kMaxPopsPerCategory);
    HideBrowserActionButtons();
}

// ---- showing layers -----------------------------------------------------------------------

void CPlayerScreens::HideBrowserActionButtons() {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    ui::SMainScreen& s = ui::MainScreen();
    dialogs::ShowItem(s.newButton, false);
    dialogs::ShowItem(s.setLookupGroup, false);
    dialogs::ShowItem(s.setSearchButton, false);
    dialogs::ShowItem(s.lupButton, false);
    dialogs::ShowItem(s.newUrlButton, false);
    dialogs::ShowItem(s.setButton, false);
    dialogs::ShowItem(s.searchButton, false);
    dialogs::ShowItem(s.lookupButton, false);
    dialogs::ShowItem(s.categoryButton, false);
}

void CPlayerScreens::ShowBrowserLayer(SBrowserLayer* layer, bool visible) {
    HideBrowserActionButtons();
    if (layer == nullptr) return;
    ui::SMainScreen& s = ui::MainScreen();
    const bool ui = !ScreensLayerPorts().PlayerHost().InterfaceSuspended();
    // The letter strip indexes the rows of the list view it was built for:
    // it goes with that list, and a long list of items shows it again (its
    // scroll aids), a song list or the TOP list never.
    if (visible && ui && s.letterIndex != nullptr) {
        dialogs::ShowItem(s.letterIndex->layer, false);
        s.letterIndexEnabled = false;
    }
    // The track list shows under a play-list layer only; a list of items
    // takes its place.
    if (visible && s.listRollerLayer != nullptr)
        s.listRollerLayer->SetVisible(layer->ShowsList() ? 1 : 0);
    if (layer->IsTop()) {
        if (ScreensPart().TopListView() != nullptr)
            ScreensPart().TopListView()->SetVisible(visible);
        if (visible && ui) dialogs::ShowItem(s.searchButton, true);
        return;
    }
    if (layer->category == SBrowserLayer::kEmptyCategory) {
        if (visible && ui) dialogs::ShowItem(s.categoryButton, true);
        return;
    }
    const auto category = static_cast<int32_t>(layer->category);
    if (layer->ShowsList()) {
        if (!visible) return;
        // A list released from the map since is bound again when it is still
        // there; otherwise the layer shows no list.
        if (layer->list.get() == nullptr)
            layer->list.reset(ScreensLayerPorts().PlayerLists().FindPlayListByKey(layer->listKey));
        CPlayList* list = layer->list.get();
        if (list != nullptr && category == kBrowsePlaylists && list->index.empty()) {
            ScreensLayerPorts().PlayerLists().OpenPlayList(static_cast<int32_t>(list->type),
                                                           list->id, false, list);
            if (!list->index.empty()) {
                if (CDb* db = GetPlayerDatabase())
                    db->SetExtPlaylistTrackCount(list->id,
                                                 static_cast<int32_t>(list->index.size()));
                ScreensLayerPorts().PostListRefresh(2, 0);
            }
        }
        if (list != nullptr) {
            if (category != kBrowseSources) {
                if (ScreensLayerPorts().PlayerLists().SongList() != list ||
                    ScreensPart().SongRows().empty()) {
                    ScreensLayerPorts().PlayerLists().BindSongList(list);
                    ShowInMainList(*this, list);
                }
            } else if (ScreensPart().SongRows().empty()) {
                ShowInMainList(*this, list);
            }
        }
        if (ui) UpdateFastScroll(list, true);
        if (ui) {
            if (list != ScreensLayerPorts().PlayerLists().ActiveList() ||
                ScreensPart().MultiSelectOn()) {
                dialogs::ShowItem(s.setLookupGroup, true);
                dialogs::ShowItem(ScreensPart().MultiSelectOn()
                                      ? static_cast<gfx::IRenderable*>(s.multiSelectButton)
                                      : s.setButton,
                                  true);
                dialogs::ShowItem(s.lupButton, true);
            } else {
                dialogs::ShowItem(s.lookupButton, true);
            }
            dialogs::ShowItem(s.categoryButton, true);
        }
        return;
    }
    ListView* view = layer->listView.get();
    if (!visible) {
        if (view != nullptr) view->SetVisible(false);
        return;
    }
    if (ui) {
        // A layer's finding button (`single`); while selecting, the set's
        // lookup group with the selection button and `in_set` instead.
        const auto showFinding = [&](gfx::IRenderable* single, gfx::IRenderable* in_set) {
            if (!ScreensPart().MultiSelectOn()) {
                dialogs::ShowItem(single, true);
            } else {
                dialogs::ShowItem(s.setLookupGroup, true);
                dialogs::ShowItem(s.multiSelectButton, true);
                dialogs::ShowItem(in_set, true);
            }
        };
        switch (category) {
            case kBrowseRadio:
            case kBrowseFolders:
                if (layer->depth == 1 && category == kBrowseRadio) {
                    dialogs::ShowItem(s.setLookupGroup, true);
                    dialogs::ShowItem(s.newUrlButton, true);
                    dialogs::ShowItem(s.lupButton, true);
                } else if (layer->depth == 1) {
                    showFinding(s.searchButton, s.setSearchButton);
                } else {
                    showFinding(s.lookupButton, s.lupButton);
                }
                break;
            case kBrowseSources:
                dialogs::ShowItem(s.newButton, true);
                break;
            case kBrowseSongs:
            case kBrowseQueue:
                break;
            default:
                if (category == kBrowsePlaylists) {
                    dialogs::ShowItem(s.setLookupGroup, true);
                    dialogs::ShowItem(s.lupButton, true);
                    dialogs::ShowItem(ScreensPart().MultiSelectOn()
                                          ? static_cast<gfx::IRenderable*>(s.multiSelectButton)
                                          : s.newUrlButton,
                                      true);
                } else {
                    showFinding(s.lookupButton, s.lupButton);
                }
                break;
        }
        // The set button of the group stays hidden while it selects.
        if (ScreensPart().MultiSelectOn()) dialogs::ShowItem(s.setButton, false);
    }
    if (view != nullptr) view->SetVisible(true);
    if (ui) ShowScrollAids(true);
    if (ui) dialogs::ShowItem(s.categoryButton, true);
}

void CPlayerScreens::SwitchBrowserLayer(SBrowserLayer* fromLayer, SBrowserLayer* layer) {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (!ScreensLayerPorts().PlayerHost().InterfaceSuspended() && IsCategory(c)) {
        ui::SMainScreen& s = ui::MainScreen();
        SetButtonOn(s.prevButton, BrowserIndex(c) >= 1);
        SetButtonOn(s.nextButton, BrowserIndex(c) + 1 < GetBrowserStackSize(c));
    }
    ShowBrowserLayer(fromLayer, false);
    ShowBrowserLayer(layer, true);
}

void CPlayerScreens::ReattachCurrentLayerView() {
    SBrowserLayer* layer = GetCurrentBrowserLayer();
    if (layer == nullptr || layer->listView == nullptr || !layer->listView->IsAttached()) return;
    layer->listView->SetVisible(false);
    layer->listView->SetVisible(true);
}

// ---- back and forward ---------------------------------------------------------------------

bool CPlayerScreens::BrowserBack() {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    SBrowserLayer* from = GetCurrentBrowserLayer();
    // A TOP record has nowhere to go back to.
    if (from == nullptr || from->category >= SBrowserLayer::kEmptyCategory) return false;
    if (!ScreensPart().MoveCurrentIndex(c, -1)) return false;
    SwitchBrowserLayer(from, GetCurrentBrowserLayer());
    return true;
}

bool CPlayerScreens::BrowserForward() {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (!IsCategory(c)) return false;
    SBrowserLayer* from = GetCurrentBrowserLayer();
    if (!ScreensPart().MoveCurrentIndex(c, 1)) return false;
    SwitchBrowserLayer(from, GetCurrentBrowserLayer());
    return true;
}

bool CPlayerScreens::BrowserBackTo(int32_t index) {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (!IsCategory(c)) return false;
    while (BrowserIndex(c) >= index) {
        SBrowserLayer* layer = GetCurrentBrowserLayer();
        if (layer == nullptr || layer->category > 12) return false;
        if (!BrowserBack()) return false;
    }
    return true;
}

bool CPlayerScreens::BrowserForwardTo(int32_t index) {
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (!IsCategory(c)) return false;
    while (BrowserIndex(c) < index)
        if (!BrowserForward()) return false;
    return true;
}

// ---- rebuild ------------------------------------------------------------------------------

std::unique_ptr<ListView> MakeBrowserListView(bool grid) {
    ui::SMainScreen& s = ui::MainScreen();
    gfx::IDevice* device = util::PlayerDevice();
    if (s.listEntries == nullptr || device == nullptr) return nullptr;
    auto view = std::make_unique<ListView>();
    const float height = BrowserListHeight();
    // Rows are as short as the list view makes them on a taller screen.
    const float row = kRowHeight / dialogs::Stretch(1);
    const auto rows = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(height / row)));
    if (!view->Create(s.listEntries, device, rows, 0, grid ? 1 : 0)) return nullptr;
    // The first row starts at the top of the list area (a dialog's list
    // keeps a margin below instead).
    if (gfx::IRenderableGroup* top = view->GetTopLayer()) {
        const float tall = top->boundingBox[3] - top->boundingBox[1];
        const gfx::vec3 at = {top->position.x, height - tall, top->position.z};
        top->SetPosition(&at);
    }
    return view;
}

bool CPlayerScreens::CreateCategoryRootLayers() {
    for (const int32_t c : CategoryOrder()) {
        if (!IsCategory(c) || c == kBrowseSongs || c == kBrowseQueue) continue;
        ScreensPart().SetCurrentCategory(static_cast<uint32_t>(c));
        CPlayerState::BrowserLayerPtr record(new SBrowserLayer());
        record->category = static_cast<uint32_t>(c);
        record->depth = 1;
        SBrowserLayer* layer = record.get();
        PushBrowserLayer(std::move(record), false);
        const uint32_t kind = util::BrowseCategoryToListKind(static_cast<uint32_t>(c));
        layer->listView = MakeBrowserListView(
            ((ScreensLayerPorts().PlayerHost().GroupTileMask() >> kind) & 1u) != 0);
        if (layer->listView == nullptr) return false;
        const std::string name = "Lyr[LIST-" + std::to_string(c) + "]";
        if (gfx::IRenderableGroup* top = layer->listView->GetTopLayer()) top->SetName(name.c_str());
        layer->listView->SetVisible(false);
    }
    return true;
}

void CPlayerScreens::ReleaseBrowser() {
    // The GUI's windows are closed by now; only the pointers go.
    ScreensPart().ForgetBrowserWidgets();
    DropBrowserList(*this);
    ScreensLayerPorts().PlayerLists().BindSongList(nullptr);
}

void LayoutBrowser(CPlayerScreens& player) {
    if (player.ScreensPart().TopListView() == nullptr) return;
    const float height = BrowserListHeight();
    if (height <= 0 || std::fabs(height - player.ScreensPart().BrowserListHeight()) < 0.5f) return;
    player.RebuildBrowser();
}

bool CPlayerScreens::RebuildBrowser() {
    const int32_t topRow =
        ScreensPart().TopListView() != nullptr ? ScreensPart().TopListView()->GetTopIndex() : 0;
    // The category and the layer shown come back when the new stack is long
    // enough (the clear would leave the browser on all songs' TOP list).
    const uint32_t keptCategory = ScreensPart().CurrentCategory();
    const int32_t keptIndex = IsCategory(static_cast<int32_t>(keptCategory))
                                  ? BrowserIndex(static_cast<int32_t>(keptCategory))
                                  : 0;
    if (IDialogWindow* sort = ScreensPart().TakeListSortWidget()) sort->Close(false);
    DropBrowserList(*this);

    ScreensPart().SetBrowserListHeight(BrowserListHeight());
    ScreensPart().SetTopListView(MakeBrowserListView(false).release());
    if (ScreensPart().TopListView() == nullptr) return false;
    if (gfx::IRenderableGroup* top = ScreensPart().TopListView()->GetTopLayer())
        top->SetName("Lyr[LIST-TOP]");
    ScreensPart().TopListView()->SetVisible(false);

    // An order that repeats or leaves out a category would give one stack
    // two roots and another none: the default order stands in for it.
    if (ScreensPart().MendOrder()) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP",
                       "browser: the category order does not hold each category once; the "
                       "default order is used");
    }
    if (CDb* db = GetPlayerDatabase())
        ScreensPart().SetAnyTempo(db->CountTracksInBpmRange(-1) != 0);
    for (const int32_t c : CategoryOrder()) {
        if (!IsCategory(c)) continue;
        ScreensPart().SetCurrentCategory(static_cast<uint32_t>(c));
        CPlayerState::BrowserLayerPtr top(new SBrowserLayer());
        top->category = SBrowserLayer::kTopCategory;
        PushBrowserLayer(std::move(top), false);
    }
    if (!CreateCategoryRootLayers()) return false;
    ScreensPart().SetCurrentCategory(keptCategory);
    // The TOP list keeps its scroll position over the rebuild.
    FillTopList(*this);
    ScreensPart().TopListView()->SetTopIndex(topRow, true);
    const auto c = static_cast<int32_t>(ScreensPart().CurrentCategory());
    if (IsCategory(c) && keptIndex > 0 && keptIndex < GetBrowserStackSize(c)) {
        ScreensPart().SetCurrentIndex(c, keptIndex);
        SBrowserLayer* kept = GetBrowserLayer(c, keptIndex);
        if (kept != nullptr && kept->listView != nullptr && kept->listView->Entries().empty())
            RefreshCategory(c);
    }
    SwitchBrowserLayer(nullptr, IsCategory(c) ? GetBrowserLayer(c, BrowserIndex(c)) : nullptr);
    ScreensPart().CountBrowserBuild();
    // The place the start asked for before there was a browser.
    if (const std::string held = ScreensPart().TakeHeldBrowserPosition(); !held.empty())
        ShowListByRef(held.c_str());
    return true;
}

}  // namespace ovix::mp
