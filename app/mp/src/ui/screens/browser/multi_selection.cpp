// The browser's multi-selection: the ticked library items (whole lists or
// single entries of a list) in ticking order with an index by item key, and
// their addition in one go to a playlist or to the queue.
//
// Threads: the main thread, under the global player lock.
#include <cstdint>
#include <vector>

#include "player/core/event_bus.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/lists_part.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/screens/browser/browser_calls.h"

namespace ovix::mp {

namespace {

constexpr const char* kMultiSelectToastIcon = "button_multiselect_sel.png";

// The lists an addition opened for itself: released when it ends.
class CSelectionSources {
public:
    explicit CSelectionSources(CPlayerLists& player) : player_(player) {}
    ~CSelectionSources() {
        for (CPlayList* list : opened_) player_.ReleasePlayList(list, nullptr);
    }
    CSelectionSources(const CSelectionSources&) = delete;
    CSelectionSources& operator=(const CSelectionSources&) = delete;

    // The list of the item: the open one from the player's map, else one
    // opened for the addition; null when it cannot be opened.
    CPlayList* Get(int32_t kind, uint64_t id) {
        if (CPlayList* open = player_.FindPlayList(kind, id)) return open;
        CPlayList* list = player_.OpenPlayList(kind, id, false, nullptr);
        if (list != nullptr) opened_.push_back(list);
        return list;
    }

private:
    CPlayerLists& player_;
    std::vector<CPlayList*> opened_;
};

PLEntry* FindEntryById(CPlayList& list, uint64_t entryId) {
    for (PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries)
            if (entry != nullptr && entry->id == entryId) return entry;
    return nullptr;
}

}  // namespace

void CPlayerScreens::SelectItem(int32_t listKind, uint64_t listId, uint64_t entryId) {
    ScreensPart().Select(listKind, listId, entryId);
}

void CPlayerScreens::DeselectItem(int32_t listKind, uint64_t listId, uint64_t entryId) {
    ScreensPart().Deselect(listKind, listId, entryId);
}

bool CPlayerScreens::IsItemSelected(int32_t listKind, uint64_t listId, uint64_t entryId) const {
    return ScreensPart().IsSelected(listKind, listId, entryId);
}

int32_t CPlayerScreens::GetSelectionKind() const {
    const auto& items = ScreensPart().SelectedItems();
    if (!ScreensPart().MultiSelectOn() || items.empty()) return 0;
    return items.front().entryId != 0 ? 1 : 2;
}

uint32_t CPlayerScreens::GetMultiSelectCount() const {
    const screens::CScreensPart& part = ScreensPart();
    return part.MultiSelectOn() ? static_cast<uint32_t>(part.SelectedItems().size()) : 0;
}

void CPlayerScreens::SetMultiSelectMode(bool on) {
    ScreensPart().SetMultiSelectOn(on);
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    // Turning off: the ticked looks go with the rebuilt rows below.
    const SEventArg argument{kEventArgBool, on ? 1 : 0};
    ScreensLayerPorts().DispatchOnBus("DEVENT_TYPE__UI_MULTISEL_MODE", &argument);
    if (on) ScreensLayerPorts().PostToast(0, kMultiSelectToastIcon);
    if (GetCurrentBrowserLayer() != nullptr) RefreshBrowserList(-1);
}

int32_t CPlayerScreens::AddSelectionTo(CPlayList* target, bool afterCurrent) {
    if (target == nullptr) return 0;
    PLPosition at{};
    bool haveAt = false;
    if (afterCurrent && ScreensLayerPorts().PlayerLists().ActiveList() != nullptr &&
        ScreensLayerPorts().PlayerLists().ActiveList()->type == kListQueue &&
        ScreensLayerPorts().PlayerLists().ActiveList()->GetEntryCount() != 0) {
        const int64_t current = ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        if (current == 0 || !ScreensLayerPorts().PlayerLists().ActiveList()->FindEntryPos(
                                at, static_cast<uint64_t>(current)))
            return 0;
        haveAt = ScreensLayerPorts().PlayerLists().ActiveList() == target;
    }
    const bool isQueue = target->type == kListQueue;
    const bool startWhenFilled = isQueue && target->GetEntryCount() == 0 &&
                                 ScreensLayerPorts().PlayerHost().RowValues().QueueAuto;
    // The items are copied out first: opening a list may run code that
    // changes the selection.
    const auto& selected = ScreensPart().SelectedItems();
    const std::vector<SSelectedItem> items(selected.begin(), selected.end());
    {
        CSelectionSources sources(ScreensLayerPorts().PlayerLists());
        for (const SSelectedItem& item : items) {
            // A whole list that is the target itself would grow while it is
            // walked (or be doubled from a second copy): it is skipped.
            if (item.entryId == 0 && static_cast<uint32_t>(item.listKind) == target->type &&
                item.listId == target->id)
                continue;
            CPlayList* from = sources.Get(item.listKind, item.listId);
            if (from == nullptr || (item.entryId == 0 && from == target)) continue;
            // Entries are always copied: the target outlives the lists
            // opened for the addition.
            if (item.entryId == 0) {
                if (haveAt)
                    target->InsertListAfter(at, from, true);
                else if (isQueue)
                    target->AddList(from, true);
                else
                    target->AppendList(from, true);
                continue;
            }
            PLEntry* entry = FindEntryById(*from, item.entryId);
            if (entry == nullptr) continue;
            if (haveAt)
                target->InsertEntryAfter(at, entry, true);
            else if (isQueue)
                target->AddEntryRandom(entry, true);
            else
                target->AddEntry(entry, true);
        }
    }
    SetMultiSelectMode(false);
    target->UpdateEntryTitles();
    target->RebuildIndex();
    if (isQueue) ScreensLayerPorts().PlayerLists().SelectPlayList(target, true, startWhenFilled);
    return 1;
}

void CPlayerScreens::EnqueueSelection(CPlayList* queue, bool afterPlaying) {
    AddSelectionTo(queue, afterPlaying);
}

}  // namespace ovix::mp
