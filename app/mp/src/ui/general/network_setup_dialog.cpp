/*
 * Edits a private copy of the player's network options and, apart from them, picks the source its
 * FTP server offers. Show fills the copy from the player, Build binds switches to part of it, and
 * Done clamps the times and writes the copy through the player's setters. Fields without a row
 * travel along unchanged except for rounding and clamping, so the copy must be filled before the
 * window opens. The FTP source takes another path: its chooser hands it to the player at once, and
 * server events refresh the row that shows it.
 */
#include "ui/general/network_setup_dialog.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/playback/playback_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/setup_dialog.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp::general {

namespace {

constexpr const char* kFtpServerEvent = "DEVENT_TYPE__FTP_SERVER";
constexpr const char* kFtpClientsEvent = "DEVENT_TYPE__FTP_CLIENTS";
constexpr const char* kFtpSourcesTitleKey = "LBL__PLL_SOURCES";
constexpr const char* kFtpSourceIcon = "icon_source.png";
constexpr int32_t kMsPerMinute = 60000;
constexpr int32_t kMsPerSecond = 1000;

// Seconds of a millisecond option, as floats truncated toward zero.
int32_t SecondsOf(int32_t ms) { return static_cast<int32_t>(static_cast<float>(ms) * 0.001f); }

// A buffer time kept within 0.25 s and 90 s as floats, stored back whole
// (so 0 stays 0).
int32_t ClampBufferSeconds(int32_t seconds) {
    // Worked values: -5 is raised to 0.25 and truncated to 0, 1 stays 1, and 120 is cut to just
    // above 90 and truncated to 90. The results are thus whole seconds from 0 to 90.
    const float clamped = ClampOrReset(static_cast<float>(seconds), 0.25f, 90.00001f, 0.25f);
    return static_cast<int32_t>(std::trunc(clamped));
}

}  // namespace

CNetworkSetupDialog::SFields CNetworkSetupDialog::FieldsOf(const CPlayerCore& p) {
    SFields f;
    f.smb1 = p.CorePorts().Settings().NetSMB1 ? 1 : 0;
    f.networkMetadata = p.CorePorts().Settings().NetMeta ? 1 : 0;
    f.upnpMetaFileFallback = p.CorePorts().Settings().UPnPMetaFileFallback ? 1 : 0;
    // The player keeps no host-name option: the LAN view always names a
    // found host by its address and shows the name it gave beside it. The
    // copy starts at its reset value, and Done never writes it.
    f.hostName = 1;
    f.preferDirect = p.CorePorts().Settings().NetPreferDirect ? 1 : 0;
    f.mediaRenderer = p.CorePorts().Settings().UPnPDMR ? 1 : 0;
    f.mediaServer = p.CorePorts().Settings().UPnPDMS ? 1 : 0;
    // Integer division drops the part below a minute, so 150000 ms reads as 2. The buffer times
    // below lose their part of a second likewise.
    f.updateDelayMinutes = p.CorePorts().Settings().NetSrcUpdDelay / kMsPerMinute;
    f.bufferSeconds = SecondsOf(p.CorePorts().Settings().NetBufferSize);
    f.preloadSeconds = SecondsOf(p.CorePorts().Settings().NetBufferPreload);
    return f;
}

// Clamping twice gives the same result as once, so Refresh and Done can both call this on the same
// record.
void CNetworkSetupDialog::ClampTimes(SFields& f) {
    f.updateDelayMinutes = ClampInt(f.updateDelayMinutes, 0, kMaxUpdateDelayMinutes);
    f.bufferSeconds = ClampBufferSeconds(f.bufferSeconds);
    f.preloadSeconds = ClampBufferSeconds(f.preloadSeconds);
}

// The values are taken as they are; the caller runs ClampTimes first, as OnDone does. That also
// keeps the products with 1000 below small, at most 90000.
void CNetworkSetupDialog::ApplyFields(CPlayerCore& p, const SFields& f) {
    p.SetSmb1Option(f.smb1 != 0);
    p.CorePorts().StoreSetting(&SSettingsBlock::NetMeta, f.networkMetadata != 0);
    p.CorePorts().StoreSetting(&SSettingsBlock::UPnPMetaFileFallback, f.upnpMetaFileFallback != 0);
    p.SetPreferDirect(f.preferDirect != 0);
    p.PlayerLists().SetNetSourceUpdateDelay(f.updateDelayMinutes * kMsPerMinute);
    const int32_t buffer = f.bufferSeconds * kMsPerSecond;
    const int32_t preload = f.preloadSeconds * kMsPerSecond;
    // The two times are treated as a pair: a change in either stores both, and only then is an
    // open network sound told to update. With both unchanged, playback is not disturbed.
    if (buffer != p.CorePorts().Settings().NetBufferSize ||
        preload != p.CorePorts().Settings().NetBufferPreload) {
        p.CorePorts().StoreSetting(&SSettingsBlock::NetBufferSize, buffer);
        p.CorePorts().StoreSetting(&SSettingsBlock::NetBufferPreload, preload);
        if (p.PlayerPlayback().IsNetworkSoundOpen()) p.PostNetBufferUpdate();
    }
    p.PlayerPlayback().SetUpnpServices(f.mediaRenderer != 0, f.mediaServer != 0);
    p.SetDirtyFlag(settings::kAreaMisc);
}

void CNetworkSetupDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    // What Done writes is what the dialog showed last: the times clamped.
    ClampTimes(fields);
    ApplyFields(*player, fields);
}

// Puts in the record's built-in defaults, not the values the dialog opened with. The player is
// untouched until Done, and without a dialog of this type only the record changes.
void CNetworkSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    fields = SFields();
    if (auto* self = dynamic_cast<CNetworkSetupDialog*>(dialog)) self->Refresh();
}

CNetworkSetupDialog::CNetworkSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {}

// The host was given this object's bare address as listener, so it has to be withdrawn here; a
// later FTP event would otherwise reach a destroyed dialog.
CNetworkSetupDialog::~CNetworkSetupDialog() { DialogHost().UnsubscribeAll(this); }

// The record is filled before the dialog opens, since CreateWindow refuses to go on without one.
// Null comes back when there is no running player or no memory for the data.
IDialogWindow* CNetworkSetupDialog::Show() {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return nullptr;
    auto* data = new (std::nothrow) CWindowData();
    if (data == nullptr) return nullptr;
    data->fields = FieldsOf(*player);
    return OpenDialogEntry("NetworkSetupDialog::Show", kWindowId, data, nullptr);
}

bool CNetworkSetupDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    // Both events share one handler, because either can change what the FTP row shows.
    DialogHost().Subscribe(this, kFtpServerEvent, &OnFtpEvent);
    DialogHost().Subscribe(this, kFtpClientsEvent, &OnFtpEvent);
    // The default bar: Cancel, Undo and Done.
    return InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData);
}

bool CNetworkSetupDialog::Build() {
    SFields* f = Fields();
    ListView* view = f != nullptr ? StartRows() : nullptr;
    if (view == nullptr) return false;
    // Cleared first, since a rebuild replaces the row and a platform without the FTP server gets
    // none. Null is therefore a normal state, which Refresh and OnFtpEvent test for.
    ftpRow_ = nullptr;
    if (util::GetPlatformFeature(kFeatureFtpServer) != 0) {
        ftpRow_ =
            AddButtonEntry("button_settings", "FTP", util::kFtpServerEntryLines, &OnFtpButton,
                           new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
        if (ftpRow_ == nullptr) return false;
    }
    // "SMBv1" is the dialect's name in every language: no key.
    const std::string smb1Description = SetupText("DLG_NETWORK__SMB1_DESC");
    // This row is given finished texts instead of keys, which is why the description was looked up
    // beforehand; the row after it passes keys.
    if (AddSwitchRow("SMBv1", smb1Description.c_str(), {nullptr, &f->smb1}, nullptr, true) ==
            nullptr ||
        AddSwitchRow("DLG_NETWORK__PREFER_DIRECT_TITLE", "DLG_NETWORK__PREFER_DIRECT_DESC",
                     {nullptr, &f->preferDirect}, nullptr) == nullptr)
        return false;
    Refresh();
    return true;
}

void CNetworkSetupDialog::OnEditDone(void*) { Refresh(); }

// The times are clamped in the record itself, not just for display. Without a running player the
// FTP row keeps its old text, but the switches are still set from the record.
void CNetworkSetupDialog::Refresh() {
    SFields* f = Fields();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (f == nullptr) return;
    ClampTimes(*f);
    if (ftpRow_ != nullptr && player != nullptr)
        util::FillFtpServerEntry(ftpRow_, static_cast<uint32_t>(player->FtpServerSource()));
    ReadSwitches();
}

// The listener is the pointer CreateWindow subscribed with, so the cast must name that same class.
// Only the FTP row is refilled; the edited options and their switches are left as they stand.
void CNetworkSetupDialog::OnFtpEvent(void* listener, const void*) {
    auto* self = static_cast<CNetworkSetupDialog*>(listener);
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (self == nullptr || player == nullptr) return;
    if (self->ftpRow_ != nullptr)
        util::FillFtpServerEntry(self->ftpRow_, static_cast<uint32_t>(player->FtpServerSource()));
    player->RearmFrameTimer();
}

void CNetworkSetupDialog::OnFtpButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (auto* self = Of<CNetworkSetupDialog>(button)) self->ShowFtpSourceChooser();
}

// Gives null while the interface is suspended or when the chooser does not open. The chooser is
// attached only if this dialog has no child yet, so an existing child is not replaced.
ui::IListSelectDialog* CNetworkSetupDialog::ShowFtpSourceChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        kFtpSourcesTitleKey, false, new SFTPSrcSelectionDialogResultListener());
    if (chooser == nullptr) return nullptr;
    if (GetChildDialog() == nullptr) AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

void CNetworkSetupDialog::SFTPSrcSelectionDialogResultListener::OnCreated(
    ui::IListSelectDialog* chooser) {
    // The list was opened with the bare key as its title; once it exists, the same text is set
    // again with "FTP " in front.
    const std::string title = "FTP " + util::LocalizedUtf8(kFtpSourcesTitleKey);
    util::SetDialogTitle(chooser, title.c_str(), title.size());
}

void CNetworkSetupDialog::SFTPSrcSelectionDialogResultListener::Fill(ui::IListSelectDialog* chooser,
                                                                     int32_t&) {
    // Emptying the list first lets it be filled again without doubled rows. If the player, the
    // database or the source list cannot be had, it stays empty.
    chooser->RemoveAllEntries();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    CDb* db = GetPlayerDatabase();
    std::vector<SSourceName> sources;
    if (player == nullptr || db == nullptr || !db->GetPlaylists(sources)) return;
    for (const SSourceName& source : sources) {
        if (!player->PlayerLists().IsFtpSourceCandidate(static_cast<int32_t>(source.id))) continue;
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        entry->id = source.id;
        entry->name = util::ToUtf8(source.name);
        entry->icon = kFtpSourceIcon;
        entry->selected = source.id == player->FtpServerSource();
        // Starts the choice at the source in use, so Done without a tap hands the player the
        // source it already has.
        if (entry->selected) chosen_ = source.id;
        std::vector<std::string> folders;
        db->GetTopLevelFolders(static_cast<uint32_t>(source.id), folders);
        // The separator goes in front of each folder but the first: "Music" and "Podcasts" give
        // "Music; Podcasts". A source without folders keeps an empty description.
        for (const std::string& folder : folders)
            entry->description += (entry->description.empty() ? "" : "; ") + folder;
        chooser->AppendEntry(std::move(entry));
    }
}

void CNetworkSetupDialog::SFTPSrcSelectionDialogResultListener::OnIdSelected(ui::IListSelectDialog*,
                                                                             int64_t id) {
    chosen_ = id;
}

// No entry is on by default. The remembered id is not touched here; it changes only in Fill and
// OnIdSelected.
void CNetworkSetupDialog::SFTPSrcSelectionDialogResultListener::GetDefaultState(
    ui::IListSelectDialog*, int64_t, uint8_t& state) {
    state = 0;
}

// Runs on the chooser's own Done. The source is not part of the dialog's record, so cancelling the
// network dialog afterwards does not bring the former source back.
void CNetworkSetupDialog::SFTPSrcSelectionDialogResultListener::OnApplied(ui::IListSelectDialog*) {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    // The player restarts the server only for another source.
    player->SetFtpServerSource(static_cast<int32_t>(chosen_));
    player->SetDirtyFlag(settings::kAreaMisc);
}

}  // namespace ovix::mp::general
