// The add-to-playlist chooser: the user's playlists as check-box rows;
// checking one adds the chosen list, entry or multi-selection to it at once
// and marks it, so the next chooser opens with it checked. The marks live in
// the player, the chooser's listener only as long as the chooser.
//
// Threads: the main thread only, under the player's global lock.
#include <algorithm>
#include <memory>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_chooser.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kAddToPlaylistWindowId = "LIST-SEL-T[1]";
constexpr const char* kAddToPlaylistTitle = "LBL__ADDPLIST";
constexpr const char* kAddedToast = "icon_addplist.png";
// The notice of a playlist that received tracks.
constexpr int32_t kAddedNotice = 7;
constexpr const char* kUnnamedPlaylist = "-/-";

}  // namespace

// The listener of one chooser: what it adds ({kind, id} of the list, the
// entry or 0 for the whole list), and whether several playlists are marked.
class CAddToPlaylistListener final : public ui::IListSelectDialog::IEventListener {
public:
    CAddToPlaylistListener(int32_t kind, uint64_t id, uint64_t entry)
        : sourceKind(kind), sourceId(id), entryId(entry) {}
    ~CAddToPlaylistListener() override { DialogHost().UnsubscribeAll(this); }

    void OnCreated(ui::IListSelectDialog* chooser) override {
        chooser_ = chooser;
        IDialogHost& host = DialogHost();
        host.UnsubscribeAll(this);
        host.Subscribe(this, "DEVENT_TYPE__PLIST_RENAME", &OnListChanged);
        host.Subscribe(this, "DEVENT_TYPE__PLIST_ADD", &OnListChanged);
        host.Subscribe(this, "DEVENT_TYPE__PLIST_DEL", &OnListDeleted);
    }

    void Fill(ui::IListSelectDialog* chooser, int32_t& topIndex) override {
        CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
        CDb* db = GetPlayerDatabase();
        topIndex = 0;
        if (chooser == nullptr || player == nullptr || db == nullptr) return;
        chooser->RemoveAllEntries();
        const auto* playlists = db->GetExtPlaylists();
        if (playlists == nullptr) return;
        int32_t checked = 0, row = 0;
        const auto& marked = player->ScreensPart().MarkedPlaylists();
        const uint64_t firstMarked = marked.empty() ? 0 : marked.front();
        for (const CDb::SExtPlaylistProto* playlist : *playlists) {
            if (playlist == nullptr) continue;
            // The playlist being added from is not offered.
            if (sourceKind == kListPlaylistFile && playlist->guid == sourceId) continue;
            auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
            entry->id = static_cast<int64_t>(playlist->guid);
            std::string name;
            if (const unsigned short* units = playlist->name.c_str()) {
                std::size_t count = 0;
                while (units[count] != 0) ++count;
                util::Utf16ToUtf8(name, units, count);
            }
            entry->name = name.empty() ? kUnnamedPlaylist : name;
            entry->selected = player->ScreensPart().IsPlaylistMarked(playlist->guid);
            if (entry->selected) ++checked;
            if (playlist->guid == firstMarked) topIndex = row;
            if (chooser->AppendEntry(std::move(entry)) == nullptr) continue;
            ++row;
        }
        severalMarked = checked > 1;
    }

    // The chooser's switches report here: a tap on one selects it alone and
    // applies (every other row reports unselected), Done applies the rows as
    // they stand, and in multi-selection mode each switch reports its own
    // new state.
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override {
        CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
        if (player == nullptr) return;
        Checked(*player, static_cast<uint64_t>(id));
        severalMarked = player->ScreensPart().MarkedPlaylists().size() > 1;
    }

    void OnIdNotSelected(ui::IListSelectDialog*, int64_t id) override {
        CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
        if (player == nullptr) return;
        player->ScreensPart().UnmarkPlaylist(static_cast<uint64_t>(id));
        severalMarked = player->ScreensPart().MarkedPlaylists().size() > 1;
    }

    void OnEntryAction(ui::IListSelectDialog* chooser,
                       ui::IListSelectDialog::Entry* entry) override {
        if (entry == nullptr) return;
        IDialogWindow* manage =
            GroupManageDialog::Show({kListPlaylistFile, static_cast<uint64_t>(entry->id)}, 0);
        if (manage != nullptr && chooser != nullptr)
            static_cast<IDialogWindow*>(chooser)->AttachChild(manage);
    }

    // Adds what the chooser stands for to the playlist; true when anything
    // was added.
    bool Checked(CPlayerScreens& player, uint64_t playlistId) {
        CPlayList* opened = nullptr;
        CPlayList* from = nullptr;
        PLEntry* single = nullptr;
        const bool selection = player.ScreensPart().MultiSelectOn();
        if (!selection) {
            from = player.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(sourceKind, sourceId,
                                                                               &opened);
            if (from == nullptr) return false;
            if (entryId != 0) {
                PLPosition at;
                if (from->FindEntryPos(at, entryId)) single = from->EntryAt(at);
                if (single == nullptr) {
                    // The entry is gone: nothing is added, refreshed or marked.
                    if (opened != nullptr)
                        player.ScreensLayerPorts().PlayerLists().ReleasePlayList(opened, nullptr);
                    return false;
                }
            }
        }
        CPlayList* targetOpened = nullptr;
        CPlayList* target = player.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(
            kListPlaylistFile, playlistId, &targetOpened);
        bool added = false;
        if (target != nullptr) {
            if (selection)
                added = player.AddSelectionTo(target, false) != 0;
            else if (single != nullptr)
                added = target->AddEntry(single, true);
            else if (from != target)
                added = target->AppendList(from, true);
            if (added) {
                target->UpdateEntryTitles();
                target->RebuildIndex();
                // The toast says the songs are in the playlist; a file that
                // did not take them says so instead.
                if (target->SaveToPlaylistFile())
                    player.ScreensLayerPorts().PostToast(kAddedNotice, kAddedToast);
                else
                    ListsHost().ReportPlaylistNotSaved(*target);
            }
        }
        if (opened != nullptr)
            player.ScreensLayerPorts().PlayerLists().ReleasePlayList(opened, nullptr);
        if (targetOpened != nullptr)
            player.ScreensLayerPorts().PlayerLists().ReleasePlayList(targetOpened, nullptr);
        player.ScreensLayerPorts().PostListRefresh(kListPlaylistFile, 0);
        // Marked once: Done applies every checked row again, and a doubled
        // id would count as several marked playlists.
        player.ScreensPart().MarkPlaylist(playlistId);
        return added;
    }

    int32_t sourceKind;
    uint64_t sourceId;
    uint64_t entryId;
    bool severalMarked = false;

private:
    static void OnListChanged(void* listener, const void*) {
        auto* self = static_cast<CAddToPlaylistListener*>(listener);
        if (self->chooser_ != nullptr) static_cast<IDialogWindow*>(self->chooser_)->Rebuild();
    }
    static void OnListDeleted(void* listener, const void* argument) {
        auto* self = static_cast<CAddToPlaylistListener*>(listener);
        CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
        const auto* event = static_cast<const SEventArg*>(argument);
        if (self->chooser_ == nullptr || player == nullptr) return;
        if (!self->severalMarked && player->ScreensPart().MarkedPlaylists().empty() &&
            event != nullptr) {
            // The mark moves to the playlist listed above the deleted one.
            const auto& rows = self->chooser_->Entries();
            for (size_t i = 1; i < rows.size(); ++i) {
                if (static_cast<int64_t>(rows[i]->id) == event->value && rows[i - 1]->id != 0) {
                    player->ScreensPart().MarkPlaylist(static_cast<uint64_t>(rows[i - 1]->id));
                    break;
                }
            }
        }
        static_cast<IDialogWindow*>(self->chooser_)->Rebuild();
    }

    ui::IListSelectDialog* chooser_ = nullptr;  // the chooser that owns this listener
};

void ShowAddToPlaylistFor(const CPlayerScreens& player, int32_t listKind, uint64_t listId,
                          uint64_t entryId) {
    if (player.ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return;
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::Create(1, false, kAddToPlaylistWindowId, kAddToPlaylistTitle);
    if (chooser == nullptr) return;
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = true;
        p->mode = ui::IListSelectDialog::kModeSwitch;
        p->buttons.clear();
        IDialogWindow::SButtonDesc cancel, added, done;
        cancel.type = IDialogWindow::kButtonCancel;
        // New and lookup share one square: new makes a playlist, which the
        // chooser then lists through the add event.
        added.type = IDialogWindow::kButtonNew;
        added.type2 = IDialogWindow::kButtonLookup;
        added.variant = added.variant2 = 1;
        added.onPress = [](int32_t, ovix::gfx::IRenderable*) {
            if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>())
                player->CreatePlaylist(false);
        };
        done.type = IDialogWindow::kButtonDone;
        p->buttons = {cancel, added, done};
    }
    chooser->OpenWith(new CAddToPlaylistListener(listKind, listId, entryId));
}

}  // namespace ovix::mp
