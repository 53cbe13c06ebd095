/*
 * Lets the user pick a UPnP/DLNA media server or an output renderer, view a device's properties
 * and browse a server's folders. A chooser asks for device searches when it opens, and its
 * listener refills the rows from the network output's device list whenever a device event arrives.
 * Picking a renderer posts an output switch, while picking a server opens the folder browser,
 * whose top folders are fetched by a job off the main thread. Devices travel between these steps
 * as 64-bit keys stored in the row ids, with 0 meaning no device. The wish to connect the next
 * renderer found is kept in the player's screens part, so it outlives a single chooser.
 */
#include "ui/screens/browser/upnp_choosers.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "oxautil/eventobject.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/host/rows/settings_rows.h"
#include "player/host/screens_part.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/engine_options.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/sources/dir_list_dialog.h"
#include "upnp/browse.h"
#include "upnp/description.h"
#include "upnp/didl.h"
#include "upnp/install.h"
#include "upnp/net_output.h"
#include "upnp/upnp.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kDeviceEvent = "DEVENT_TYPE__UPNP_DEVICE";
constexpr const char* kNetworkStateEvent = "DEVENT_TYPE__NETWORK_STATE";
constexpr const char* kRendererTitleKey = "LBL__OUTPUT_TO";
// The search the chooser asks for after it opened, in seconds.
constexpr int32_t kFirstSearchDelay = 1;
constexpr int32_t kRefreshSearchSeconds = 5;
// The server chooser's not-wanted check once it closes.
constexpr int32_t kReleaseCheckMs = 300000;

// Does nothing without a logger. The second text defaults to an empty string, not null, so a
// format with one or two places for text can be used.
void UpnpLog(const char* format, const char* a, const char* b = "") {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", format, a, b);
}

// Gives the chooser that a pressed button belongs to; the handlers below stop when it is null.
constexpr auto UpnpChooserOfButton = &IDialogWindow::FromObjectAs<ui::IListSelectDialog>;

bool Renderers(const SUPnPSelectionDialogResultListener& l) {
    return l.mode == SUPnPSelectionDialogResultListener::kRendererMode;
}

// Takes the renderer kind out of the player's queued device searches (task
// 79) and of the task processor's queued ones (its type 24).
void DropQueuedRendererSearches(CPlayerScreens& player) {
    player.ScreensLayerPorts().DropQueuedNetOutputBits(kNetUpdateRenderers);
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    {
        oxautil::EventQueue& queue = processor->Queue();
        // The iterator walks the live queue, so the lock is taken before it is made and held until
        // the last task has been seen.
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::iterator it(queue);
        for (oxautil::EventObject* task = it.first(); task != nullptr; task = it.next()) {
            // Only the renderer bit is cleared and the task itself stays queued: a search for
            // servers and renderers becomes one for servers, and one for renderers alone is left
            // with no kind. Tasks of other types give no payload and are passed over.
            if (auto* search = TaskPayload<SUpnpSearchTask>(*task, kBgUpnpSearch))
                search->kinds &= ~CUPnP::kSearchRenderers;
        }
    }
    // Called after the block above has released the lock, so the woken processor does not run
    // straight into a held mutex.
    processor->Wake();
}

// The mode's search after a second, and the output probe at once.
void AskForDevices(const SUPnPSelectionDialogResultListener& l) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return;
    player->ScreensLayerPorts().PostControlPointCheck(true);
    player->ScreensLayerPorts().PostNetOutputUpdate(!Renderers(l), kFirstSearchDelay);
}

// The renderer choice: a real renderer ends a pending automatic connection;
// the player's output switch (task 76) then makes it the output.
void SelectRenderer(uint64_t key) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return;
    // Cleared before the switch is posted. The switch happens later, so networkOutput can still be
    // null at the next Fill, which would pick a renderer again if the wish were still set.
    if (key != 0) player->ScreensPart().UpnpChoosers().SetConnectNextRenderer(false);
    std::string name;
    NetOutputGetDeviceName(key, name);
    UpnpLog("output chooser: renderer \"%s\" chosen", name.c_str());
    player->ScreensLayerPorts().PostNetOutputSwitch(key);
}

void OnUpnpBackButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    ui::IListSelectDialog* chooser = UpnpChooserOfButton(button);
    if (chooser == nullptr) return;
    // The source chooser is opened first and this one closed last, because the button and the
    // chooser pointer belong to the window being closed.
    DialogHost().ShowSourceSelection();
    DialogHost().HapticFeedback();
    chooser->Close(true);
}

// Both searches start again; the rows follow the devices as they answer.
void OnUpnpRefreshButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    ui::IListSelectDialog* chooser = UpnpChooserOfButton(button);
    if (chooser == nullptr) return;
    // Both kinds are searched whichever chooser is open, so the other chooser's list is renewed
    // too.
    NetOutputRefresh(CUPnP::kSearchServers | CUPnP::kSearchRenderers, kRefreshSearchSeconds);
    // Shows the devices known at this moment; later answers arrive as device events, which rebuild
    // the rows again.
    chooser->Rebuild();
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>())
        player->ScreensLayerPorts().PostNetOutputUpdate(false, kFirstSearchDelay);
    DialogHost().HapticFeedback();
}

void OnUpnpSettingsButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    ui::IListSelectDialog* chooser = UpnpChooserOfButton(button);
    if (chooser == nullptr) return;
    // Attached as a child, so the setup dialog belongs to the chooser it was opened from. When it
    // cannot open, the chooser simply stays as it is.
    if (IDialogWindow* setup = OutputToSetupDialog::Show(nullptr)) chooser->AttachChild(setup);
    DialogHost().HapticFeedback();
}

// A device came or went (argument: the mode it concerns, or 0 for all).
void OnDeviceEvent(void* listener, const void* argument) {
    auto* self = static_cast<SUPnPSelectionDialogResultListener*>(listener);
    if (self == nullptr) return;
    // A missing argument counts as 0 and so concerns both choosers. An event for the server mode
    // leaves an open renderer chooser alone.
    const int32_t mode = argument != nullptr ? *static_cast<const int32_t*>(argument) : 0;
    if (mode != 0 && mode != self->mode) return;
    // The window is looked up at each event instead of being remembered, so an event that comes
    // when the chooser is not open does nothing.
    if (ui::IListSelectDialog* chooser = self->FindChooser()) chooser->Rebuild();
}

void OnNetworkState(void* listener, const void* argument) {
    auto* self = static_cast<SUPnPSelectionDialogResultListener*>(listener);
    if (self == nullptr || argument == nullptr) return;
    // The argument must point to at least two 64-bit values; the second is the one tested, and a
    // value other than 0 starts the searches again. This covers a chooser that was opened while
    // the network was down.
    if (static_cast<const int64_t*>(argument)[1] != 0) AskForDevices(*self);
}

ui::IListSelectDialog* OpenUpnpChooser(bool servers) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr) return nullptr;
    // Asks for the check at once, before the window exists. Its counterpart is the delayed check
    // with false, which the server chooser's listener schedules when it goes away.
    player->ScreensLayerPorts().ScheduleNetOutputCheck(true, 0);
    const char* id = servers ? SUPnPSelectionDialogResultListener::kServerWindowId
                             : SUPnPSelectionDialogResultListener::kRendererWindowId;
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::Create(1, false, id, nullptr);
    if (chooser == nullptr) return nullptr;
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = false;
        p->mode = ui::IListSelectDialog::kModeSingle;
        // An empty chooser shows no notice: devices appear as they answer.
        p->emptyTextKey = "";
        p->buttons.clear();
        IDialogWindow::SButtonDesc cancel, refresh, done, back;
        cancel.type = IDialogWindow::kButtonCancel;
        refresh.type = IDialogWindow::kButtonUndo;
        refresh.onPress = &OnUpnpRefreshButton;
        if (servers) {
            back.type = IDialogWindow::kButtonPrevPage;
            back.onPress = &OnUpnpBackButton;
            p->buttons = {back, refresh, cancel};
        } else {
            // The renderer chooser's refresh button carries a second action, the output settings.
            // The server chooser has a way back to the source selection instead.
            refresh.type2 = IDialogWindow::kButtonSettings;
            refresh.onPress2 = &OnUpnpSettingsButton;
            refresh.variant = refresh.variant2 = 1;
            done.type = IDialogWindow::kButtonDone;
            p->buttons = {cancel, refresh, done};
        }
    }
    const int32_t mode = servers ? SUPnPSelectionDialogResultListener::kServerMode
                                 : SUPnPSelectionDialogResultListener::kRendererMode;
    return chooser->OpenWith(new SUPnPSelectionDialogResultListener(mode)) ? chooser : nullptr;
}

// Openers without arguments, in the form RegisterDialogOpener takes.
IDialogWindow* OpenServerChooser() { return OpenUpnpChooser(true); }
IDialogWindow* OpenRendererChooser() { return OpenUpnpChooser(false); }

// The properties of the renderer chooser's first device, as a long press on
// its row opens them (the script has no long press on a row).
IDialogWindow* OpenFirstDeviceProperties() {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    std::vector<SNetDeviceRow> rows;
    // The count is tested before rows.front() is used, which would be undefined on an empty list.
    if (player == nullptr || NetOutputFillDeviceList(rows, kNetListRenderers) <= 0) return nullptr;
    return ShowUpnpProperties(*player, rows.front().key,
                              SUPnPSelectionDialogResultListener::kRendererMode);
}

}  // namespace

// ---- the device choosers -----------------------------------------------------------

SUPnPSelectionDialogResultListener::SUPnPSelectionDialogResultListener(int32_t mode_in)
    : windowId(mode_in == kServerMode ? kServerWindowId : kRendererWindowId), mode(mode_in) {
    // Noted on construction, before the window has opened; the destructor takes the note back, so
    // the two stay paired even if opening fails and the listener is deleted.
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>())
        player->ScreensPart().UpnpChoosers().NoteOpened();
}

SUPnPSelectionDialogResultListener::~SUPnPSelectionDialogResultListener() {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    // Without a player there is neither a note to take back nor a search to change.
    if (player == nullptr) return;
    player->ScreensPart().UpnpChoosers().NoteClosed();
    // The servers are no longer wanted unless something else keeps them; the
    // renderer chooser's own searches end: the renderer kind leaves the
    // queued searches, which stay for their other kinds.
    if (mode == kServerMode) {
        // 300000 ms is five minutes. A server chooser opened again within that time asks for its
        // own check with true at once.
        player->ScreensLayerPorts().ScheduleNetOutputCheck(false, kReleaseCheckMs);
        return;
    }
    DropQueuedRendererSearches(*player);
}

// The window id alone is not enough: a newer chooser can be open under the same id while this
// listener still exists. Comparing the listener keeps an old one from rebuilding a window that is
// not its own.
ui::IListSelectDialog* SUPnPSelectionDialogResultListener::FindChooser() const {
    auto* chooser = dynamic_cast<ui::IListSelectDialog*>(FindOpenDialog(windowId.c_str()));
    return chooser != nullptr && chooser->Listener() == this ? chooser : nullptr;
}

void SUPnPSelectionDialogResultListener::OnCreated(ui::IListSelectDialog* chooser) {
    if (chooser == nullptr) return;
    // The subscriptions pass this listener as the context, which the two handlers cast back to its
    // type.
    DialogHost().Subscribe(this, kDeviceEvent, &OnDeviceEvent);
    DialogHost().Subscribe(this, kNetworkStateEvent, &OnNetworkState);
    chooser->CreateTitleBar();
    const std::string title =
        mode == kServerMode ? std::string("UPnP/DLNA") : SetupText(kRendererTitleKey);
    util::SetDialogTitle(chooser, title.c_str(), 0);
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    // With no usable network nothing is asked here; OnNetworkState asks when the network comes
    // back.
    if (player != nullptr && player->ScreensLayerPorts().IsNetworkUsable()) AskForDevices(*this);
}

void SUPnPSelectionDialogResultListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (chooser == nullptr || player == nullptr) return;
    // Runs again at each rebuild, so the old rows go first; otherwise every device event would add
    // the same devices once more.
    chooser->RemoveAllEntries();
    std::vector<SNetDeviceRow> rows;
    const int32_t added =
        NetOutputFillDeviceList(rows, mode == kServerMode ? kNetListServers : kNetListRenderers);
    for (const SNetDeviceRow& row : rows) {
        auto entry = std::make_unique<Entry>();
        // The cast to signed and back loses nothing. A key with its top bit set becomes a negative
        // id, for example all 64 bits set gives -1, and turns into the same key again when the row
        // is used. Ids must therefore be compared with 0 and never tested for being positive.
        entry->id = static_cast<int64_t>(row.key);
        entry->value = row.kind;
        entry->name = row.title;
        entry->description = row.description;
        entry->icon = "icon_radio.png";
        entry->selected = row.selected;
        chooser->AppendEntry(std::move(entry));
    }
    // Fill runs often while devices answer, so the count is logged only when it differs from the
    // last one. A negative result is logged as 0.
    if (added != listed_) {
        listed_ = added;
        UpnpLog("%s chooser: %s listed", mode == kServerMode ? "server" : "renderer",
                std::to_string(added > 0 ? added : 0).c_str());
    }
    // This decides what an empty list shows. With a usable network the renderer chooser gets the
    // switch row and the server chooser stays blank; without one, either chooser shows the network
    // text in its empty label.
    const bool usable = player->ScreensLayerPorts().IsNetworkUsable();
    if (added <= 0 && usable && mode == kRendererMode) {
        // The one switch of an empty renderer chooser: connect the first
        // renderer that is found.
        auto entry = std::make_unique<Entry>();
        // The id 0 tells this row from a device: OnEntrySelected ignores it, and OnEntrySwitched
        // reacts to nothing else.
        entry->id = 0;
        entry->name = SetupText("DLG_OUTPUTTO__AUTOCONNECT_TITLE");
        entry->description = SetupText("DLG_OUTPUTTO__AUTOCONNECT_DESC");
        entry->selected = player->ScreensPart().UpnpChoosers().ConnectNextRenderer();
        entry->showSwitch = true;
        entry->noTap = true;
        chooser->AppendEntry(std::move(entry));
    } else if (added <= 0 && !usable) {
        // The text is made wide first because the upper-casing works on wide text. With "Network"
        // as the localized word, the label reads "NETWORK - ?".
        WText text;
        ToFStringW(text, SetupText("LBL__NETWORK") + " - ?");
        util::MakeUpperWide(text);
        if (ovix::gfx::IGUITextLabel* label = chooser->GetEmptyLabel())
            ui::SetLabelText(label, util::ToUtf8(text), 0);
    }
    // What follows concerns an automatic output choice, which a media server can never be.
    if (mode == kServerMode) return;
    // A pending automatic connection takes the first renderer listed, once.
    if (added > 0 && player->ScreensPart().UpnpChoosers().ConnectNextRenderer() &&
        player->ScreensLayerPorts().EngineOptions().networkOutput == nullptr) {
        // Reached only while no network output is set, so a renderer already in use is not
        // replaced. The first row that stands for a device wins, in the order of the device list.
        for (const auto& entry : chooser->Entries()) {
            if (entry->id == 0) continue;
            SelectRenderer(static_cast<uint64_t>(entry->id));
            // Closing may end the chooser along with the entries being walked, so the function
            // returns at once and touches neither again.
            chooser->Close(true);
            return;
        }
    }
}

// The switch row has the id 0 and is no device, so a tap on it chooses nothing. For a server that
// has vanished since the rows were made, BrowseServerRoot only writes a log line and no browser
// opens.
void SUPnPSelectionDialogResultListener::OnEntrySelected(ui::IListSelectDialog*, Entry* entry) {
    if (entry == nullptr || entry->id == 0) return;
    const auto key = static_cast<uint64_t>(entry->id);
    if (mode == kServerMode) {
        BrowseServerRoot(key);
        return;
    }
    SelectRenderer(key);
}

void SUPnPSelectionDialogResultListener::OnEntrySwitched(ui::IListSelectDialog*, Entry* entry,
                                                         int32_t state) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (entry == nullptr || entry->id != 0 || player == nullptr) return;
    // Only stores the wish. The connection is made by a later Fill that finds at least one
    // renderer listed and no network output set.
    player->ScreensPart().UpnpChoosers().SetConnectNextRenderer(state != 0);
}

// Opens the device's properties on top of the chooser, as its child. The chooser's mode goes along
// because it decides whether the properties offer the auto-connect switch.
void SUPnPSelectionDialogResultListener::OnIdClicked(ui::IListSelectDialog* chooser, int64_t id) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (id == 0 || player == nullptr) return;
    if (IDialogWindow* props = ShowUpnpProperties(*player, static_cast<uint64_t>(id), mode))
        if (chooser != nullptr) chooser->AttachChild(props);
}

// ---- a device's properties ---------------------------------------------------------

void SUPnPPropertiesDialogResultListener::OnCreated(ui::IListSelectDialog* chooser) {
    std::string title;
    std::vector<SNetPropertyRow> rows;
    // The property rows are fetched only because one call delivers them with the title; Fill asks
    // for its own. If the device is gone, no title bar is made.
    if (chooser == nullptr || !NetOutputGetDeviceProperties(key, title, rows)) return;
    // The device's friendly name, upper-cased by the title.
    chooser->CreateTitleBar();
    util::SetDialogTitle(chooser, title.c_str(), 0);
}

void SUPnPPropertiesDialogResultListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    if (chooser == nullptr) return;
    chooser->RemoveAllEntries();
    std::string title;
    std::vector<SNetPropertyRow> rows;
    // For a device that has gone, the list stays empty.
    if (!NetOutputGetDeviceProperties(key, title, rows)) return;
    CUPnP* upnp = upnp::GetUPnP();
    // Auto-connect is offered only for a renderer of the UPnP kind, and only while the UPnP object
    // exists to tell whether the device is in the set.
    if (mode == SUPnPSelectionDialogResultListener::kRendererMode &&
        NetOutputGetDeviceKind(key) == kNetDeviceUpnp && upnp != nullptr) {
        auto entry = std::make_unique<Entry>();
        entry->id = kAutoConnectRow;
        entry->name = SetupText("LBL__AUTOCONNECT");
        entry->description = SetupText("LBL__AUTOCONNECT_DESC");
        entry->selected = upnp->IsAutoConnect(key);
        entry->showSwitch = true;
        entry->noTap = true;
        chooser->AppendEntry(std::move(entry));
    }
    // These ids are plain running numbers, so three properties get 1, 2 and 3. Unlike in the
    // device choosers, they carry no device key.
    int64_t id = 1;
    for (const SNetPropertyRow& row : rows) {
        auto entry = std::make_unique<Entry>();
        entry->id = id++;
        entry->name = row.name_is_key ? SetupText(row.name.c_str()) : row.name;
        entry->description = row.value;
        entry->hideSwitch = true;
        // Only an http(s) address opens; every other row is plain text.
        if (row.link && upnp::IsHttpUrl(row.value)) entry->text1 = row.value;
        // A service's value holds several parts, and its address follows the mark "url: " on a new
        // line. The mark is 6 characters long with its line break: in "Name\nurl: X" it is found
        // at 4, so the text from 10 on, "X", is kept.
        if (row.link && row.name == "Service") {
            const size_t at = row.value.find("\nurl: ");
            if (at != std::string::npos) entry->text1 = row.value.substr(at + 6);
        }
        // A row can be tapped only if it has an address to open.
        entry->noTap = entry->text1.empty();
        chooser->AppendEntry(std::move(entry));
    }
}

void SUPnPPropertiesDialogResultListener::OnEntrySwitched(ui::IListSelectDialog*, Entry* entry,
                                                          int32_t state) {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (entry == nullptr || entry->id != kAutoConnectRow || player == nullptr) return;
    SetAutoConnectDevice(key, state != 0);
    // Marks the auto-connect area as changed, so that the new set is written with the settings.
    player->ScreensLayerPorts().SetDirtyFlag(settings::kAreaOutputToAutoconnect);
    std::string name;
    NetOutputGetDeviceName(key, name);
    UpnpLog("renderer \"%s\" auto-connect %s", name.c_str(), state != 0 ? "on" : "off");
}

void SUPnPPropertiesDialogResultListener::OnEntrySelected(ui::IListSelectDialog* chooser,
                                                          Entry* entry) {
    if (entry == nullptr || entry->id == kAutoConnectRow) return;
    // Tested again here because the address cut out of a service's value was stored without this
    // test.
    if (upnp::IsHttpUrl(entry->text1)) {
        platform::OpenUrl(entry->text1.c_str());
        DialogHost().HapticFeedback();
    }
    // A tap marks its row; the switch keeps showing the set.
    CUPnP* upnp = upnp::GetUPnP();
    if (chooser != nullptr && upnp != nullptr)
        chooser->SetEntrySelected(kAutoConnectRow, upnp->IsAutoConnect(key));
}

// ---- the player's openers ----------------------------------------------------------

// The UPnP/DLNA chooser: media servers to browse ("UPnP/DLNA", `servers`)
// or the renderer to play to ("UPnP/DLNA-OUTPUT"); null while the
// interface is suspended or when it cannot open.
IDialogWindow* CPlayerScreens::ShowUpnpSelection(bool servers) {
    if (ScreensLayerPorts().PlayerHost().InterfaceSuspended()) return nullptr;
    return OpenUpnpChooser(servers);
}

IDialogWindow* ShowUpnpProperties(const CPlayerScreens& player, uint64_t key, int32_t mode) {
    if (player.ScreensLayerPorts().PlayerHost().InterfaceSuspended() || key == 0) return nullptr;
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::Create(
        1, false, SUPnPPropertiesDialogResultListener::kWindowId, nullptr);
    if (chooser == nullptr) return nullptr;
    if (ui::IListSelectDialog::SParams* p = chooser->GetParams()) {
        // The window is a list that stays open while rows are tapped and the switch is moved; its
        // one button is cancel.
        p->multiple = true;
        p->mode = ui::IListSelectDialog::kModeList;
        p->keepOpen = true;
        p->buttons.clear();
        IDialogWindow::SButtonDesc cancel;
        cancel.type = IDialogWindow::kButtonCancel;
        p->buttons.push_back(cancel);
    }
    // The listener is set before the window is created, so that it is in place for OnCreated and
    // the first Fill.
    chooser->SetListener(new SUPnPPropertiesDialogResultListener(key, mode));
    if (!static_cast<IDialogWindow*>(chooser)->Create(DialogHost().GetDevice())) {
        // A window that could not be created is destroyed here, since the caller gets only null
        // and could not do it.
        chooser->Destroy();
        return nullptr;
    }
    return chooser;
}

void CDirListEventHandler_UPNP::ClosedAtTop(CDirListDialog*) {
    // Leaving the server's top level leads back to the server chooser, so another server can be
    // picked.
    if (CPlayerScreens* player = GetPlayerPart<CPlayerScreens>()) player->ShowUpnpSelection(true);
}

void CDirListEventHandler_UPNP::OnFinished(CDirListDialog*) {
    // Once the folders are chosen, the server chooser has done its work and is closed as well. It
    // is looked up by its id because it may have closed already.
    if (IDialogWindow* chooser =
            FindOpenDialog(SUPnPSelectionDialogResultListener::kServerWindowId))
        chooser->OnBack(true);
}

namespace {

// The roots of a media server: the containers of its object "0" in the
// server's order, each under the name its path resolves by; a name the root
// list cannot hold (it separates by ";") is left out. On the listing's job:
// the Browse waits for the server.
bool ListServerRoots(const std::string& root, std::vector<std::string>& names) {
    // Emptied first, so a failed listing leaves no names from an earlier one.
    names.clear();
    // "upnp://UDN/", as BrowseServerRoot makes it (a URL without a path,
    // which ParseUpnpUrl does not take).
    constexpr std::size_t kScheme = 7;
    // The search starts behind the 7 characters of the scheme. With a UDN of 6 characters the
    // slash is at 13, and 13 - 7 gives the length to cut out. A slash at 7 would mean an empty UDN
    // and is refused.
    const std::size_t slash = root.find('/', kScheme);
    CUPnP* upnp = upnp::GetUPnP();
    if (upnp == nullptr || slash == std::string::npos || slash == kScheme) return false;
    const std::string udn = root.substr(kScheme, slash - kScheme);
    upnp::BrowseResultRef top;
    // Object "0" is the root of a UPnP content directory. A result that was cut short counts as a
    // failure, so a partial list is not shown as the whole.
    if (upnp->Browse(CUPnP::ParseDeviceKey(udn.c_str()), "0", top) != 0 || top == nullptr ||
        top->CutShort())
        return false;
    uint32_t skipped = 0;
    for (const upnp::SDidlObject& object : top->Entries()) {
        std::string name;
        // Items and untitled containers are passed over without being counted; only containers
        // whose name cannot be used add to the number logged below.
        if (object.kind != upnp::kDidlContainer || object.title.empty()) continue;
        // The semicolon is looked for in the escaped name, since that is the form that enters the
        // root list. A name such as "A;B" would be read there as two folders.
        if (!upnp::EscapeTitle(object.title, name) || name.find(';') != std::string::npos) {
            ++skipped;
            continue;
        }
        names.push_back(std::move(name));
    }
    if (skipped != 0)
        UpnpLog("server chooser: %s top folders not listed (name too long or with \";\")",
                std::to_string(skipped).c_str());
    // A server with no usable folders still succeeds, with an empty list.
    return true;
}

}  // namespace

IDialogWindow* BrowseServerRoot(uint64_t key) {
    CUPnP* upnp = upnp::GetUPnP();
    std::string udn;
    // The key comes from a row that may be older than the device list, so the server can be gone
    // by now.
    if (upnp == nullptr || !upnp->GetDeviceId(key, udn) || udn.empty()) {
        UpnpLog("server chooser: server %s is gone", std::to_string(key).c_str());
        return nullptr;
    }
    // The source id 0 stands for a source that is not in the library yet; editing an existing one
    // passes its positive id.
    CDirListDialog* browser = CDirListDialog::Show(new CDirListEventHandler_UPNP(), 0);
    if (browser == nullptr) return nullptr;
    // Set before the roots are asked for, because ListServerRoots cuts the server's UDN out of
    // this path.
    browser->SetRootPath("upnp://" + udn + "/");
    UpnpLog("server chooser: browsing %s", udn.c_str());
    // Asked off the main thread: a server that answers slowly, or never,
    // holds no frame; the browser waits for its folders meanwhile.
    if (!browser->AskRoots(&ListServerRoots)) browser->ShowRoots("");
    return browser;
}

// Prepares a browser that is already open for editing a source on one server. On false nothing has
// been shown, and the caller closes the browser.
bool EditServerFolders(CDirListDialog* browser, const std::vector<std::string>& urls) {
    if (browser == nullptr || urls.empty()) return false;
    std::string server;
    std::string path;
    // The first folder decides which server is edited, so the edit fails if it cannot be parsed. A
    // later folder that cannot be parsed is merely skipped.
    if (!upnp::ParseUpnpUrl(urls.front(), server, path)) return false;
    browser->SetRootPath("upnp://" + server + "/");
    std::string roots;
    std::vector<std::string> tops;
    for (const std::string& url : urls) {
        std::string udn;
        if (!upnp::ParseUpnpUrl(url, udn, path)) continue;
        // The browser shows one server: a folder of another would be
        // selected under the wrong root.
        if (udn != server) {
            UpnpLog("folder browser: %s is not on the edited server", url.c_str());
            continue;
        }
        // The folders are marked before ShowRoots makes the rows, so that the rows can show the
        // marks.
        browser->AddSelectedPath(path);
        // Takes the part before the first slash, or the whole path if there is none. "Music/Rock",
        // "Music/Jazz" and "Video" give the tops "Music" and "Video", and so the root list
        // "Music;Video;".
        const std::string top = path.substr(0, path.find('/'));
        // Two folders under one top folder show it once.
        if (std::find(tops.begin(), tops.end(), top) != tops.end()) continue;
        tops.push_back(top);
        roots += top + ";";
    }
    // Only the top folders of the source's own paths are listed. The server is not asked, so the
    // browser opens without waiting, unlike in BrowseServerRoot.
    browser->ShowRoots(roots);
    return true;
}

namespace ui {

// Turning the choosers off registers null in place of each opener, so the names no longer lead to
// these functions.
void RegisterUpnpChoosers(bool on) {
    // The script names dialogs in capitals, digits, '-' and '_'.
    RegisterDialogOpener("UPNP-DLNA", on ? &OpenServerChooser : nullptr);
    // This name is only for the script; the chooser's window has an id of its own. The properties
    // dialog below uses its window id for both.
    RegisterDialogOpener("UPNP-DLNA-OUTPUT", on ? &OpenRendererChooser : nullptr);
    RegisterDialogOpener(SUPnPPropertiesDialogResultListener::kWindowId,
                         on ? &OpenFirstDeviceProperties : nullptr);
}

}  // namespace ui

}  // namespace ovix::mp
