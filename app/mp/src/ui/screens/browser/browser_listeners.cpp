// The browser's listeners: the TOP-list chooser's choices taken into the
// player's shown flags and category order, and the sources list's order
// taken into the player's source order.
#include "ui/screens/browser/browser_listeners.h"

#include <algorithm>
#include <memory>

#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/screens_part.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_layer.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

// Turns what the user does in the TOP-list chooser and in the sources list into changes of the
// player's state. The chooser's listener takes a copy of the order and the shown flags when it is
// made; Fill builds the entries from that copy and the switch callbacks edit it. Apply alone
// writes back to the player, then posts a list refresh and marks the settings dirty. The sources
// listener holds no state of its own: it reads the rows of the sources root layer again and hands
// their ids over as the new order.
constexpr int32_t kCategories = CPlayerState::kCategoryCount;
// The category order when the user never changed it.
constexpr std::array<int32_t, kCategories> kDefaultOrder{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// The TOP list's rebuild after a change of choices, and the changed-settings
// bits of the shown categories with their order and of the source order.
constexpr uint32_t kLibraryViewBit = settings::kAreaUi;
constexpr uint32_t kSourceOrderBit = settings::kAreaPlistBehaviour;
// The sources category.
constexpr int32_t kSourcesBrowseCategory = 12;

// The order names each category once.
bool IsWholeOrder(const std::vector<int32_t>& order) {
    // With exactly 13 values, all in range and none repeated, no category can be missing, so there
    // is no separate test for that.
    if (order.size() != static_cast<size_t>(kCategories)) return false;
    std::array<bool, kCategories> seen{};
    for (const int32_t c : order) {
        // The range is tested first because c indexes seen: -1 or 13 must not reach seen[c].
        if (c < 0 || c >= kCategories || seen[c]) return false;
        seen[c] = true;
    }
    return true;
}

}  // namespace

// True when the user may switch the category off. Choices turns a false into a fixed entry, which
// is listed as checked.
bool CPlayerScreens::IsLibraryCategoryOptional(int32_t category) const {
    switch (category) {
        case 0:
        case 5:
        case 6:
        case 10:
        case 11:
        case 12:
            return false;
        // Category 7 may be switched only while the platform has the network feature and the
        // option is on; otherwise it counts as fixed.
        case 7:
            return util::GetPlatformFeature(kFeatureNetwork) != 0 &&
                   ScreensLayerPorts().PlayerHost().Settings().OptNetwork;
        // Categories 1, 2, 3, 4, 8 and 9 get true here; a number outside 0 to 12, such as -1 or
        // 13, gets false.
        default:
            return category >= 0 && category < CPlayerState::kCategoryCount;
    }
}

STopViewSelectionDialogEventListener::STopViewSelectionDialogEventListener(CPlayerScreens& player)
    : player_(player), initialOrder_(player.CategoryOrder()) {
    // Bit c of the mask mirrors shown_[c]: with only categories 1 and 3 shown the mask is 2 + 8 =
    // 10. openingMask_ keeps this value for the listener's life, as the base Apply compares with.
    for (int32_t c = 0; c < kCategories; ++c) {
        shown_[c] = player.ScreensLayerPorts().PlayerHost().CategoriesShownFlags()[c];
        if (shown_[c] != 0) openingMask_ |= 1u << c;
    }
    currentMask_ = openingMask_;
}

std::vector<STopViewSelectionDialogEventListener::SChoice>
STopViewSelectionDialogEventListener::Choices() const {
    std::vector<SChoice> choices;
    // Walks the listener's copy and not the touches, so the list keeps its order while the user
    // switches entries and changes it only after Reset.
    for (const int32_t c : initialOrder_) {
        if (!util::IsTopViewOffered(static_cast<uint32_t>(c))) continue;
        SChoice choice;
        choice.category = c;
        choice.fixed = !player_.IsLibraryCategoryOptional(c);
        // A fixed category is reported as checked even when its flag is 0; shown_ itself is not
        // altered by this.
        choice.checked = shown_[c] != 0 || choice.fixed;
        choices.push_back(choice);
    }
    return choices;
}

void STopViewSelectionDialogEventListener::Checked(int32_t category) {
    // An id out of range would index past shown_ and shift by a wrong amount, so it is dropped.
    if (category < 0 || category >= kCategories) return;
    shown_[category] = 1;
    currentMask_ |= 1u << category;
    // Repeats are kept: switching 3 on and off again records 3 twice. After 13 touches no more are
    // recorded, while the flags and the mask still follow the user.
    if (touchOrder_.size() < static_cast<size_t>(kCategories)) touchOrder_.push_back(category);
}

void STopViewSelectionDialogEventListener::Unchecked(int32_t category) {
    if (category < 0 || category >= kCategories) return;
    shown_[category] = 0;
    // Clears the one bit and keeps the others: a mask of 10 without category 3 becomes 2.
    currentMask_ &= ~(1u << category);
    if (touchOrder_.size() < static_cast<size_t>(kCategories)) touchOrder_.push_back(category);
}

// Changes the listener's copy only; the player keeps its settings until Apply. openingMask_ is
// left alone, so a reset that ends at the set shown on opening counts as no change.
void STopViewSelectionDialogEventListener::Reset() {
    initialOrder_ = kDefaultOrder;
    currentMask_ = 0;
    for (int32_t c = 0; c < kCategories; ++c) {
        shown_[c] = util::IsTopViewShownByDefault(static_cast<uint32_t>(c)) ? 1 : 0;
        if (shown_[c] != 0) currentMask_ |= 1u << c;
    }
}

void STopViewSelectionDialogEventListener::Apply() {
    // The chooser offers 9 categories, so 13 touches repeat some of them: such
    // a sequence is no order (it would leave categories out of the TOP list
    // and give others two root layers), and only the shown flags change.
    const auto& order = player_.CategoryOrder();
    const std::vector<int32_t> current(order.begin(), order.end());
    const bool orderChanged = IsWholeOrder(touchOrder_) && touchOrder_ != current;
    // Compares end states, so a category switched off and on again causes no write.
    const bool maskChanged = currentMask_ != openingMask_;
    if (!orderChanged && !maskChanged) return;
    if (maskChanged) player_.ScreensLayerPorts().PlayerHost().SetCategoriesShown(shown_);
    if (orderChanged) {
        // The copy fills the array exactly, since orderChanged implies that IsWholeOrder accepted
        // 13 entries.
        std::array<int32_t, CPlayerState::kCategoryCount> touched{};
        std::copy(touchOrder_.begin(), touchOrder_.end(), touched.begin());
        player_.SetCategoryOrder(touched);
    }
    player_.ScreensLayerPorts().PostListsRefresh(false, false, false);
    player_.ScreensLayerPorts().SetDirtyFlag(kLibraryViewBit);
}

void STopViewSelectionDialogEventListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    if (chooser == nullptr) return;
    chooser->RemoveAllEntries();
    for (const SChoice& choice : Choices()) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        const auto category = static_cast<uint32_t>(choice.category);
        entry->id = choice.category;
        entry->name = util::ToUtf8(util::GetBrowseCategoryText(category));
        if (const char* icon = util::GetBrowseCategoryIcon(category).file) entry->icon = icon;
        entry->selected = choice.checked;
        // Taken before the move, which leaves entry empty. It is used only after AppendEntry
        // returned non-null.
        ui::IListSelectDialog::Entry* shown = entry.get();
        if (chooser->AppendEntry(std::move(entry)) == nullptr) continue;
        // The user may not hide a fixed category: its switch stays on.
        if (choice.fixed && shown->switchItem != nullptr) shown->switchItem->SetEnabled(0);
    }
}

// Fill made the ids from 32-bit category numbers, so narrowing them back loses nothing.
void STopViewSelectionDialogEventListener::OnIdSelected(ui::IListSelectDialog*, int64_t id) {
    Checked(static_cast<int32_t>(id));
}

void STopViewSelectionDialogEventListener::OnIdNotSelected(ui::IListSelectDialog*, int64_t id) {
    Unchecked(static_cast<int32_t>(id));
}

void STopViewSelectionDialogEventListener::OnDefaultsApplied(ui::IListSelectDialog* chooser) {
    Reset();
    // The entries follow the default order and shown set on the next frame.
    if (chooser != nullptr) chooser->Rebuild();
}

ui::IListSelectDialog* CPlayerScreens::ShowTopViewChooser() {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return nullptr;
    // The listener is made at this moment, so it copies the order and flags that hold as the
    // chooser opens.
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        "DLG_STGS__LIBRARY_TITLE", true, new STopViewSelectionDialogEventListener(*this));
    if (chooser == nullptr) return nullptr;
    return chooser;
}

SourceEntriesListSortListener& SourceEntriesListSortListener::Instance() {
    static SourceEntriesListSortListener listener;
    return listener;
}

// The index and the row are not needed, because the whole order is read anew. Without a player
// nothing happens.
void SourceEntriesListSortListener::OnEntryMoved(uint32_t, ListView::ListEntryBase*) {
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>()) OnEntryOrderChanged(*player);
}

void SourceEntriesListSortListener::OnEntryOrderChanged(CPlayerScreens& player) {
    // Index 0 of a stack is the TOP list and index 1 the category's root layer, so at least two
    // layers are needed.
    CPlayerState::SBrowserLayer* root = player.GetBrowserStackSize(kSourcesBrowseCategory) >= 2
                                            ? player.GetBrowserLayer(kSourcesBrowseCategory, 1)
                                            : nullptr;
    if (root != nullptr && root->listView != nullptr) {
        const auto& entries = root->listView->Entries();
        std::vector<uint32_t> order;
        order.reserve(entries.size());
        for (ListView::ListEntryBase* entry : entries) {
            // Rows of another type carry no itemId and are left out of the order.
            if (auto* row = dynamic_cast<IUIPListEntry*>(entry))
                order.push_back(static_cast<uint32_t>(row->itemId));
        }
        player.ScreensLayerPorts().PlayerLists().SetSourceOrder(std::move(order));
    }
    player.ScreensLayerPorts().SetDirtyFlag(kSourceOrderBit);
}

}  // namespace ovix::mp
