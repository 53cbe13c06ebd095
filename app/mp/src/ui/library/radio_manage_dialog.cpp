/*
 * Edits one radio entry, which is either a station or a directory of stations. The window data's
 * constructor decides which by looking the id up, and its hasProvider flag then steers the rows
 * that Build makes and what Done stores. Press opens a text entry or runs an action; confirmed
 * texts come back through TextEntered and stay in the window data until OnDone writes the station.
 * A directory's sort order goes another way: the chooser works on the window data, and the
 * destructor stores the difference.
 */
#include "ui/library/radio_manage_dialog.h"

#include <new>
#include <string>

#include "db/db.h"
#include "playlists/lists_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/group_setup_dialog.h"
#include "ui/library/song_edits.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The library kind of the radio category, as its group set-up names it.
constexpr int32_t kKindRadio = 8;
// The directory's chooser offers the title order only.
constexpr int64_t kTitleOnlyMask = 2;
// Keyboard modes of the text entry.
constexpr int32_t kPlainKeyboard = 0, kWebKeyboard = 2;
// Information row styles.
constexpr int32_t kInfoPlain = 0, kInfoLink = 1;

// The hash covers the exact bytes of the address, so another letter case or an added "/" at the
// end gives a different id.
uint64_t AddressId(const std::string& address) {
    return util::Crc64Hash(address.data(), address.size());
}

}  // namespace

// ---- window data -----------------------------------------------------------------

CRadioManageDialog::CWindowData::CWindowData(uint64_t id_in) : id(id_in) {
    // Directories are looked up before stations, so an id known as a directory never reaches the
    // station lookup below.
    station.id = id;
    if (GroupDialogsHost().FindRadioProvider(id, provider)) {
        hasProvider = true;
        name = provider.name;
        description = provider.description;
        address = provider.site;
        CDb* db = ListsHost().LibraryDatabase();
        if (db == nullptr || !db->GetGroupSortOrder(kKindRadio, provider.id, &order))
            order = SGroupSort();
        // The destructor compares against this copy to tell whether the order was changed, so it
        // must be taken after the stored order or the default is in place.
        initialOrder = order;
        return;
    }
    CDb* db = ListsHost().LibraryDatabase();
    if (id == 0 || db == nullptr || !db->FindRadioStation(id, station)) {
        // Resetting the record clears whatever the lookup may have left in it. An id of 0 gets
        // here without any lookup.
        station = SRadioStation();
        station.id = id;
        station.url = kNewAddress;
        station.info.name = util::WideFromUtf8(kNoName);
        newStation = true;
    }
    name = util::ToUtf8(station.info.name);
    description = util::ToUtf8(station.info.description);
    address = station.url;
}

CRadioManageDialog::CWindowData::~CWindowData() {
    // Stations leave here at once, as OnDone stores them. For a directory, an unchanged sort mode
    // and flags mean neither a database write nor a reload.
    if (!hasProvider) return;
    if (order.sortMode == initialOrder.sortMode && order.flags == initialOrder.flags) return;
    if (CDb* db = ListsHost().LibraryDatabase())
        db->SetGroupSortOrder(kKindRadio, provider.id, order);
    GroupDialogsHost().RefreshRadioProvider(provider.id);
}

// For a directory only the category is refreshed here. For a station the edited texts are copied
// into the record, the address is checked, and the record is then stored.
void CRadioManageDialog::CWindowData::OnDone(IDialogWindow*) {
    IGroupDialogsHost& host = GroupDialogsHost();
    if (!hasProvider) {
        CDb* db = ListsHost().LibraryDatabase();
        station.info.name = util::WideFromUtf8(name.c_str());
        station.info.description = util::WideFromUtf8(description.c_str());
        std::string url = address;
        // A listed station's new address may not be another listed
        // station's: from the next load both would share one id.
        if (!newStation && db != nullptr && url != station.url) {
            const uint64_t taken = AddressId(url);
            SRadioStation other;
            // A match on the station's own id is no clash. Going back to the old address is what
            // lets the name and description still be stored after a refusal.
            if (taken != id && db->FindRadioStation(taken, other)) {
                host.Refuse("radio: " + url + " is the address of \"" +
                            util::ToUtf8(other.info.name) + "\"");
                url = station.url;
            }
        }
        // Must come after the check above, which needs the old address in station.url both to see
        // a change and to fall back on.
        station.url = url;
        if (url.empty()) {
            host.Refuse("radio: an empty address is not stored");
        } else if (db == nullptr || !db->UpdateRadioStation(station, newStation ? 0 : id)) {
            host.Refuse("radio: the station " + url + " was not stored");
        }
    }
    // Runs after a refusal too, so the category is refreshed whatever became of the station.
    host.RefreshCategory(kKindRadio);
}

// ---- the dialog ------------------------------------------------------------------

IDialogWindow* CRadioManageDialog::Construct(IGUIWindowData* data, const void* params) {
    // Existing window data is taken over as it is, edits included; only without it is new data
    // made from the station id in `params`.
    if (data != nullptr) return CreateFromWindowData(data);
    if (params == nullptr) return nullptr;
    const auto* p = static_cast<const RadioManageDialog::SFields*>(params);
    return DialogOverNewData<CRadioManageDialog, CWindowData>(p->stationId);
}

void CRadioManageDialog::ShowTitle() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const WString title = util::WideFromUtf8(d->name.c_str());
    SetTitleText(title.c_str(), static_cast<int32_t>(title.length()));
}

bool CRadioManageDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // No title key is passed because the title is the entry's own name, which ShowTitle sets
    // below.
    if (!InitWindowWithButtons(kWindowId, nullptr, {kButtonCancel, kButtonDone},
                               &CreateFromWindowData) ||
        !IsOpen())
        return false;
    CreateTitleBar();
    ShowTitle();
    // Trimming the name in the window data means that Done stores the trimmed form even if the
    // name is never edited; the second ShowTitle puts it in the title bar.
    d->name = songedit::Trim(d->name);
    ShowTitle();
    return true;
}

// Also runs again when TextEntered changes the address. The scroll position is taken while the
// view is emptied and put back at the end, even when a row could not be added. Both lists describe
// the old rows and are cleared with them.
bool CRadioManageDialog::Build() {
    int32_t top = 0;
    ListView* view = EmptiedListView(top);
    if (view == nullptr) return false;
    CWindowData* d = Data();
    buttons_.clear();
    info_.clear();
    const bool built = d->hasProvider ? BuildDirectoryRows() : BuildStationRows();
    view->SetTopIndex(top, false);
    return built;
}

void CRadioManageDialog::AddInfo(const std::string& label, const std::string& value,
                                 int32_t style) {
    AddLinkEntry(label.c_str(), value.c_str(), style);
    info_.push_back({label, value});
}

bool CRadioManageDialog::BuildStationRows() {
    CWindowData* d = Data();
    if (!AddPressRow("button_edit", "LBL__ADDRESS", "DLG_RADIO_LBL__EDIT_DESC", ERow::kAddress) ||
        !AddPressRow("button_edit", "LBL__RENAME", "LBL__RENAME_DESC", ERow::kRename) ||
        !AddPressRow("button_edit", "LBL__DESCRIBE", "LBL__DESCRIBE_DESC", ERow::kDescribe))
        return false;
    // A station not listed yet has no stored record to put into a playlist or to delete, so it
    // gets only the three editing rows.
    if (!d->newStation &&
        (!AddPressRow("button_addplist", "LBL__ADDPLIST", "LBL__ADDPLIST_DESC",
                      ERow::kAddToPlaylist) ||
         !AddPressRow("button_cancel", "LBL__DELETE", "LBL__DELETE_DESC", ERow::kDelete)))
        return false;
    const std::string web = util::ToUtf8(d->station.info.webAddress);
    if (!web.empty()) AddInfo("WWW:", web, kInfoLink);
    // Shows the text being edited rather than the stored address, which is why a new address needs
    // a rebuild.
    AddInfo(LocalizedUtf8("LBL__ADDRESS") + ":", d->address, kInfoPlain);
    return true;
}

bool CRadioManageDialog::BuildDirectoryRows() {
    CWindowData* d = Data();
    if (!AddPressRow("button_done", "LBL__REFRESH", nullptr, ERow::kRefresh)) return false;
    const std::string sort = LocalizedUtf8("DLG_GRPSETUP__SORT_BY");
    const std::string sort_desc = LocalizedUtf8("DLG_GRPSETUP__SORT_BY_TRACK_LIST_DESC");
    ListEntry* entry =
        AddSettingsEntry(sort.c_str(), sort_desc.c_str(), &OnRowButton,
                         new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
    if (entry == nullptr) return false;
    // This row is not made by AddPressRow, so its control is paired with its action by hand.
    buttons_.push_back({entry->control, ERow::kSort});
    if (!d->address.empty()) AddInfo("WWW:", d->provider.site, kInfoLink);
    return true;
}

void CRadioManageDialog::Press(ERow row) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    switch (row) {
        case ERow::kAddress:
        case ERow::kRename:
        case ERow::kDescribe: {
            const std::string& text = row == ERow::kAddress  ? d->address
                                      : row == ERow::kRename ? d->name
                                                             : d->description;
            // A name that is still the "?" placeholder opens as an empty field, so the user need
            // not delete it first.
            const std::u16string units =
                util::ToUtf16(row == ERow::kRename && text == kNoName ? std::string() : text);
            // The answer finds this dialog again by its window id: the entry
            // may outlive it.
            if (OpenLabelEntry(*this, units.c_str(),
                               row == ERow::kAddress ? kWebKeyboard : kPlainKeyboard,
                               &OnTextDone) == nullptr)
                return;
            // Set only once the entry has opened; a failed opening leaves the earlier editing
            // state as it was.
            editing_ = row;
            editingText_ = true;
            return;
        }
        case ERow::kAddToPlaylist:
            DialogHost().ShowAddToPlaylist(kKindRadio, d->id, 0);
            Close(true);
            return;
        case ERow::kDelete:
            if (CDb* db = ListsHost().LibraryDatabase()) {
                if (!db->DeleteRadioStation(d->id))
                    GroupDialogsHost().Refuse("radio: the station " + d->address +
                                              " was not deleted");
                // The cache is dropped before the category refresh below, and also when the
                // deletion failed.
                db->DropRadioStationCache();
            }
            GroupDialogsHost().RefreshCategory(kKindRadio);
            Close(true);
            return;
        case ERow::kRefresh:
            GroupDialogsHost().RefreshRadioProvider(d->provider.id);
            Close(true);
            return;
        case ERow::kSort:
            // The chooser gets the address of the sort mode inside the window data, the same field
            // the destructor compares with initialOrder.
            if (ui::IListSelectDialog* chooser = ShowSortModeChooser(
                    kKindRadio, d->provider.id, d, &d->order.sortMode, kTitleOnlyMask))
                AttachChild(chooser);
            return;
    }
}

// Changes the window data only. "  Jazz " is kept as "Jazz". Each text is refreshed where it
// shows: the address in its row, the name in the title; the description shows in neither.
void CRadioManageDialog::TextEntered(ERow row, const std::string& typed) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const std::string text = songedit::Trim(typed);
    switch (row) {
        case ERow::kAddress:
            // An empty address is accepted here and refused only in OnDone.
            d->address = text;
            Rebuild();
            break;
        case ERow::kRename:
            d->name = text.empty() ? kNoName : text;
            ShowTitle();
            break;
        case ERow::kDescribe:
            d->description = text;
            break;
        default:
            break;
    }
}

}  // namespace ovix::mp
