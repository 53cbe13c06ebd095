/*
 * Manages one preset of the equaliser or the correction list: its bindings to devices and outputs,
 * its lock, and actions such as renaming, copying, exporting and deleting. The window data holds
 * the preset's id and list, not the preset, so each operation locks the preset afresh and gives up
 * quietly if it is gone. Static callbacks find the dialog from the touched control or by window id
 * and pass on to its methods. Edits mark the settings area and set the window data's changed flag;
 * the open preset list is then rebuilt when that data is destroyed, while Duplicate and Delete
 * rebuild it at once.
 */
#include "ui/dsp/eq/eq_preset_setup_dialog.h"

#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/platform_callbacks.h"
#include "services/app_log.h"
#include "settings/preset_files.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/analysis/normalize_dialog.h"
#include "ui/dsp/common/device_chooser.h"
#include "ui/dsp/eq/preset_lists.h"
#include "ui/general/setup_rows.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp::dspdialogs {

namespace {

using ui::IListSelectDialog;

// Output kinds in row order, with the flag that names each one to the
// player and the platform feature that offers it (-1: always offered).
struct SPresetOutputRow {
    // What the player is told when a preset is bound to this kind; not the same number as the
    // row's position.
    uint32_t flag;
    int32_t feature;
};
// The position in this table is the kind number used for labels, outputSwitches_ and
// SetOutputKind. Kind 0 reaches the player as flag 4 and kind 3 as flag 16, so moving a row
// without the others changes what its switch binds.
constexpr SPresetOutputRow kPresetOutputRows[] = {
    {4, -1}, {1, -1}, {8, -1}, {16, 14}, {32, -1}, {64, 20},
};
constexpr const char* kPresetBindDescKey = "DLG_EQPRSMNG__BIND_DEVICE_DESC";
constexpr const char* kPresetLockKey = "DLG_EQPRSMNG__LOCK_LABEL";
// The lock bits this dialog owns; SetLockBits leaves the others in the field untouched.
constexpr int32_t kPresetLockAll = SEQPreset::kLockBands | SEQPreset::kLockPreamp;
// The row actions the square buttons carry in their user data.
enum EPresetAction : int32_t {
    kPresetRename = 1,
    kPresetEdit,
    kPresetDuplicate,
    kPresetExport,
    kPresetImport,
    kPresetNormalise,
    kPresetDelete,
};
struct SPresetActionRow {
    EPresetAction action;
    const char* image;
    const char* nameKey;
    const char* descriptionKey;
};
// The rows Build adds for each preset, in display order. Normalise and delete depend on the preset
// and its list, so Build adds them separately.
constexpr SPresetActionRow kPresetActionRows[] = {
    {kPresetRename, "button_edit", "LBL__RENAME", "LBL__RENAME_DESC"},
    {kPresetEdit, "button_settings", "LBL__EDIT", "LBL__EDIT_EFX_PARAM_DESC"},
    {kPresetDuplicate, "button_new", "LBL__DUP", "LBL__DUP_DESC"},
    {kPresetExport, "button_export", "LBL__EXPORT", "LBL__EXPORT_DESC"},
    {kPresetImport, "button_import", "LBL__IMPORT", "LBL__IMPORT_DESC"},
};
// A preset with this bind gets the device and output rows. With another value those rows are left
// out, and an equaliser preset gets the normalise row.
constexpr int32_t kPresetBindFree = 0;
// The player's import kinds and the notice a deletion shows.
constexpr int32_t kPresetImportEq = 1, kPresetImportFc = 2;
constexpr int32_t kPresetDeletedNotice = 8;
// The equaliser's rebuild of its controls after a lock change.
constexpr uint32_t kPresetEqLockRebuild = 4;

// The cast gives null both when no window has this id and when the window found is of another
// class.
CEQPresetSetupDialog* OpenPresetSetupDialog() {
    return dynamic_cast<CEQPresetSetupDialog*>(FindOpenDialog(CEQPresetSetupDialog::kWindowId));
}

// Looks for the dialog that owns the item first and falls back to the window id, so a callback
// still finds its dialog when the item leads to none.
CEQPresetSetupDialog* PresetSetupDialogOf(ovix::gfx::IRenderable* item) {
    auto* dialog = IDialogWindow::FromObjectAs<CEQPresetSetupDialog>(item);
    return dialog != nullptr ? dialog : OpenPresetSetupDialog();
}

IDialogWindow* MakePresetSetupDialog(IGUIWindowData* data, const void* params) {
    return new (std::nothrow)
        CEQPresetSetupDialog(data, static_cast<const CEQPresetSetupDialog::SOpen*>(params));
}

oxalcp::CLog* PresetSetupLog() { return util::GetLogger(); }

// The open preset list of the preset's list rebuilds (optionally from its
// first row).
void RebuildPresetList(bool correction, bool to_top) {
    // With no list open there is nothing to refresh, and the list is not opened for it. The scroll
    // to the first row comes before the rebuild; without to_top the position is not touched here.
    IDialogWindow* list = FindOpenDialog(PresetListWindowId(correction));
    if (list == nullptr) return;
    if (to_top)
        if (ListView* view = list->GetListView()) view->SetTopIndex(0, false);
    list->Rebuild();
    DialogHost().OnUserActivity();
}

// Takes one byte, so the caller must ask only about single-byte characters. It covers the path
// separators, the characters Windows reserves in file names, the control range and DEL.
bool IsPresetFileNameUnsafe(unsigned char c) {
    switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return c < 0x20 || c == 0x7F;
    }
}

// The name as an XML attribute can hold it: bytes that are not UTF-8 and
// the control characters XML has no place for become U+FFFD. A name from a
// file or a text entry may hold either; a file written with them could not
// be read back.
std::string XmlSafePresetName(const std::string& name) {
    static const std::string kReplacement = "\xEF\xBF\xBD";
    std::string out;
    for (size_t at = 0; at < name.size();) {
        const size_t length = util::Utf8SequenceAt(name, at);
        // Length 0 means no valid sequence starts here. Just one byte is skipped, so decoding
        // picks up again at the next: an A, a stray 0xFF and a B come out as A, U+FFFD, B.
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[at]);
        // Tab, line feed and carriage return stay, since XML allows them. DEL is replaced along
        // with the other control bytes, and longer sequences are copied whole.
        const bool control =
            length == 1 && (c < 0x20 || c == 0x7F) && c != '\t' && c != '\n' && c != '\r';
        out += control ? kReplacement : name.substr(at, length);
        at += length;
    }
    return out;
}

// The lock chooser: bands and preamp, checked as the preset holds them.
class CPresetLockListener final : public IListSelectDialog::IEventListener {
public:
    // Keeps the preset's id rather than the preset, which Fill locks only while it reads the bits.
    explicit CPresetLockListener(int32_t preset_id) : presetId_(preset_id) {}

    // Reads the bits from the preset before building the rows, so the check marks start from what
    // is stored. If the preset is gone, the marks keep the values the listener already has.
    void Fill(IListSelectDialog* chooser, int32_t&) override {
        CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
        if (player == nullptr) return;
        CHeldEqPreset preset(player->InterfacePorts().PlayerDsp().LockEqPreset(presetId_));
        if (preset) {
            bands_ = (preset.get()->lock & SEQPreset::kLockBands) != 0;
            preamp_ = (preset.get()->lock & SEQPreset::kLockPreamp) != 0;
        }
        chooser->RemoveAllEntries();
        const std::pair<int64_t, const char*> rows[] = {{0, "LBL__EQ"}, {1, "LBL__PREAMP"}};
        for (const auto& [id, key] : rows) {
            auto entry = std::make_unique<IListSelectDialog::Entry>();
            entry->id = id;
            entry->name = SetupText(key);
            entry->selected = id == 0 ? bands_ : preamp_;
            chooser->AppendEntry(std::move(entry));
        }
    }
    void OnIdSelected(IListSelectDialog*, int64_t id) override { Mark(id, true); }
    void OnIdNotSelected(IListSelectDialog*, int64_t id) override { Mark(id, false); }
    // Undo checks both.
    void GetDefaultState(IListSelectDialog*, int64_t, uint8_t& state) override { state = 1; }
    // The ticks have lived only in this listener until now. They go to the preset through the open
    // management dialog, so without one they are dropped.
    void OnApplied(IListSelectDialog*) override {
        const int32_t bits =
            (bands_ ? SEQPreset::kLockBands : 0) | (preamp_ ? SEQPreset::kLockPreamp : 0);
        if (CEQPresetSetupDialog* dialog = OpenPresetSetupDialog()) {
            dialog->SetLockBits(bits);
            dialog->Rebuild();
        }
        DialogHost().OnUserActivity();
    }

private:
    // Relies on the row ids given in Fill: 1 is the preamp, and every other id counts as the
    // bands.
    void Mark(int64_t id, bool on) { (id == 1 ? preamp_ : bands_) = on; }

    int32_t presetId_;
    bool bands_ = false;
    bool preamp_ = false;
};

// The text entry's result: the open management dialog takes the name.
void OnPresetNameEntered(const char16_t* text, void*) {
    // The entry is opened without user data, so the dialog is looked up again here; it may have
    // closed in the meantime. Null text changes nothing, and Rename turns down an empty name.
    CEQPresetSetupDialog* dialog = OpenPresetSetupDialog();
    if (dialog == nullptr || text == nullptr) return;
    size_t length = 0;
    while (text[length] != 0) ++length;
    WText name;
    // WText stores its 16-bit units as unsigned short, hence the cast and the length counted by
    // hand up to the terminating zero.
    name.assign(reinterpret_cast<const unsigned short*>(text), length);
    dialog->Rename(name);
}

}  // namespace

// ---- the window data --------------------------------------------------------------

CEQPresetSetupDialog::CWindowData::~CWindowData() {
    // Edits only set the flag, so several changes in one session cost a single rebuild, done when
    // the data goes. The scroll position is left alone.
    if (changed) RebuildPresetList(correction, false);
}

// ---- the dialog --------------------------------------------------------------------------

CEQPresetSetupDialog::CEQPresetSetupDialog(IGUIWindowData* data, const SOpen* open) {
    // Either takes over existing window data or makes new data from the open parameters. If that
    // allocation fails the dialog stays without data, LockPreset then gives null and CreateWindow
    // refuses.
    bar_[0].type = kButtonDone;
    if (data != nullptr) {
        SetWindowData(data, 1);
        return;
    }
    auto* made = new (std::nothrow) CWindowData();
    if (made == nullptr) return;
    if (open != nullptr) {
        made->presetId = open->presetId;
        made->correction = open->correction;
    }
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>()) {
        CHeldEqPreset preset(
            LockPresetOf(player->InterfacePorts().PlayerDsp(), made->correction, made->presetId));
        // The title name is a copy in wide text, taken once here and kept up to date by Rename. An
        // id with no preset leaves it empty.
        if (preset) made->name = util::WideFromUtf8(preset.get()->name.c_str());
    }
    SetWindowData(made, 0);
}

// The constructor takes its data as it comes, so data of another dialog class has to be turned
// away here.
IDialogWindow* CEQPresetSetupDialog::CreateFromWindowData(IGUIWindowData* data) {
    if (dynamic_cast<CWindowData*>(data) == nullptr) return nullptr;
    return new (std::nothrow) CEQPresetSetupDialog(data, nullptr);
}

// Must have run with true before the window id can lead to this class; false takes the factory out
// again.
void CEQPresetSetupDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakePresetSetupDialog : nullptr);
}

// Null when the data, the player or the preset is missing. Callers put the result straight into a
// CHeldEqPreset, which holds it for their scope, and test that before use.
SEQPresetRef* CEQPresetSetupDialog::LockPreset() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (d == nullptr || player == nullptr) return nullptr;
    return LockPresetOf(player->InterfacePorts().PlayerDsp(), d->correction, d->presetId);
}

// A preset deleted since the request stops the window before anything of it is made.
bool CEQPresetSetupDialog::CreateWindow() {
    CHeldEqPreset preset(LockPreset());
    if (!preset) return false;
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    if (!InitWindow(kWindowId, nullptr, &bar, &CreateFromWindowData)) return false;
    CreateTitleBar();
    ShowName();
    return true;
}

void CEQPresetSetupDialog::ShowName() {
    if (CWindowData* d = Data()) {
        const std::string name = util::ToUtf8(d->name);
        util::SetDialogTitle(this, name.c_str(), name.size());
    }
}

// Fills the list from the preset as it is now: bindings, then actions, then the lock, then the
// rows that depend on the preset. A row that cannot be made ends the build with false.
bool CEQPresetSetupDialog::Build() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    // The list view is asked for only once preset and player are known, so the single null test
    // below covers all three.
    ListView* view = preset && player != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    const SEQPreset& p = *preset.get();
    const bool correction = d->correction;
    uint32_t outputs = 0;
    if (correction)
        player->InterfacePorts().PlayerDsp().GetFcPresetOutputBindings(d->presetId, outputs);
    else
        player->InterfacePorts().PlayerDsp().GetEqPresetOutputBindings(d->presetId, outputs);
    ListViewUpdateGuard keep(view);
    view->RemoveAllEntries();
    // The old controls went with their rows. Output kinds skipped below keep their null entry,
    // which is how the callbacks know there is no switch.
    deviceSwitch_ = nullptr;
    outputSwitches_.fill(nullptr);
    lockSwitch_ = nullptr;
    const float none[2] = {0, 0};
    const std::string bindDescription = SetupText(kPresetBindDescKey);
    // Adds a row with a switch and sets its starting value. A null click handler leaves a row that
    // reacts through its switch only, as the output rows do.
    auto switchRow = [&](const std::string& name, const std::string& description,
                         ovix::gfx::GUIValueCallback click, ovix::gfx::GUIValueCallback toggle,
                         bool on) -> ovix::gfx::IGUIItem* {
        ListEntry* row = AddListEntry(name.c_str(), description.c_str(), click, toggle, nullptr,
                                      nullptr, none, 0);
        if (row == nullptr || row->control == nullptr) return nullptr;
        row->control->SetValue(on ? 1 : 0, 0);
        return row->control;
    };
    if (p.bind == kPresetBindFree) {
        deviceSwitch_ = switchRow(SetupText("LBL__DEVICE"), bindDescription, &OnDeviceRow,
                                  &OnDeviceSwitch, !p.boundDevices.empty());
        if (deviceSwitch_ == nullptr) return false;
        for (uint32_t k = 0; k < std::size(kPresetOutputRows); ++k) {
            const int32_t feature = kPresetOutputRows[k].feature;
            // A kind the platform does not offer is skipped, but k still advances, so the later
            // switches keep the index that matches their kind.
            if (feature >= 0 && util::GetPlatformFeature(static_cast<uint32_t>(feature)) == 0)
                continue;
            outputSwitches_[k] =
                switchRow(util::ToUtf8(util::GetOutputKindLabel(k)), bindDescription, nullptr,
                          &OnOutputSwitch, (outputs & (1u << k)) != 0);
            if (outputSwitches_[k] == nullptr) return false;
        }
    }
    // The action number travels in the button's user data, from which OnActionButton picks the
    // case to run.
    auto actionRow = [&](const SPresetActionRow& r) {
        return AddButtonEntry(r.image, SetupText(r.nameKey).c_str(),
                              SetupText(r.descriptionKey).c_str(), &OnActionButton,
                              new UserData(UserData::kInteger, r.action), nullptr,
                              nullptr) != nullptr;
    };
    for (const SPresetActionRow& r : kPresetActionRows)
        if (!actionRow(r)) return false;
    // Only the equaliser's presets have a chooser of what to lock.
    lockSwitch_ =
        switchRow(SetupText(kPresetLockKey), SetupText("DLG_EQPRSMNG__LOCK_DESC"),
                  correction ? nullptr : &OnLockRow, &OnLockSwitch, (p.lock & kPresetLockAll) != 0);
    if (lockSwitch_ == nullptr) return false;
    if (!correction && p.bind != kPresetBindFree &&
        !actionRow({kPresetNormalise, "button_done", "LBL__NORMALIZE", "LBL__NORMALIZE_DESC"}))
        return false;
    // Delete is offered from two presets up; with one left the row is absent, so the last preset
    // of a list cannot be removed from here.
    if (PresetListOf(player->InterfacePorts().PlayerDsp(), correction).size() >= 2 &&
        !actionRow({kPresetDelete, "button_cancel", "LBL__DELETE", "LBL__DELETE_DESC"}))
        return false;
    return true;
}

// Does two separate jobs: the flag refreshes the preset list later, and the dirty mark goes to the
// settings area of the list this preset belongs to.
void CEQPresetSetupDialog::MarkChanged() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    d->changed = true;
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        player->InterfacePorts().SetDirtyFlag(PresetFileArea(d->correction));
}

// Call it after a binding has been written. The index is rebuilt before the selection so that the
// choice for the open device goes by the new bindings. It sets the dirty flag itself, so its
// callers add only the changed flag.
void CEQPresetSetupDialog::ReselectForDevice() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (d == nullptr || player == nullptr) return;
    const int64_t device = player->InterfacePorts().OpenDeviceId();
    if (d->correction) {
        player->InterfacePorts().PlayerDsp().RebuildFcPresetIndex();
        player->InterfacePorts().PlayerDsp().SelectFcPresetForDevice(device);
    } else {
        player->InterfacePorts().PlayerDsp().RebuildEqPresetIndex();
        player->InterfacePorts().PlayerDsp().SelectEqPresetForDevice(device);
    }
    player->InterfacePorts().SetDirtyFlag(PresetFileArea(d->correction));
}

// An empty name is refused and the old one stays. The window data's copy changes along with the
// preset, because the title and the next text entry are both filled from it.
bool CEQPresetSetupDialog::Rename(const WText& name) {
    CWindowData* d = Data();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || !preset || name.empty()) return false;
    d->name = name;
    ShowName();
    preset.get()->name = util::ToUtf8(name);
    MarkChanged();
    return true;
}

// Returns the new preset's id, or -1 when nothing was copied. On success the list jumps to its top
// and this dialog closes.
int32_t CEQPresetSetupDialog::Duplicate() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || player == nullptr || !preset) return -1;
    auto* copy = new SEQPreset(*preset.get());
    // One above the highest id in the same list, so it cannot clash: with ids 1, 2 and 7 the copy
    // gets 8, and the gaps are not filled.
    const int32_t id = MaxPresetIdOf(player->InterfacePorts().PlayerDsp(), d->correction) + 1;
    copy->id = static_cast<uint32_t>(id);
    copy->name = preset.get()->name + " (" + SetupText("LBL__NCOPY") + ")";
    SEQPresetRef* box = MakeEqPresetRef(copy);
    if (d->correction)
        player->InterfacePorts().PlayerDsp().AddFcPreset(box, false, true);
    else
        player->InterfacePorts().PlayerDsp().AddEqPreset(box, false, true);
    // Gives up the reference made here, once the player has been handed the box.
    ReleaseEqPresetRef(box);
    player->InterfacePorts().SetDirtyFlag(PresetFileArea(d->correction));
    RebuildPresetList(d->correction, true);
    Close(true);
    return id;
}

// Builds the name character by character, with an underscore for each invalid byte and each
// forbidden character: Rock/Pop becomes eq_preset_Rock_Pop.xml. kExportNameBytes limits the
// cleaned part only, not the prefix or the extension, and the first character that does not fit
// ends the name.
std::string CEQPresetSetupDialog::ExportFileName(const std::string& name, uint32_t id) {
    std::string cleaned;
    for (size_t at = 0; at < name.size();) {
        const size_t length = util::Utf8SequenceAt(name, at);
        std::string piece;
        if (length == 0) {
            piece = "_";
            at += 1;
        } else {
            piece = length == 1 && IsPresetFileNameUnsafe(static_cast<unsigned char>(name[at]))
                        ? std::string("_")
                        : name.substr(at, length);
            at += length;
        }
        // A long name is cut between characters.
        if (cleaned.size() + piece.size() > kExportNameBytes) break;
        cleaned += piece;
    }
    // An empty name or one of dots only, such as .., says nothing as a file name, so the id stands
    // in: preset 7 becomes eq_preset_7.xml.
    if (cleaned.empty() || cleaned == "." || cleaned == "..") cleaned = std::to_string(id);
    return "eq_preset_" + cleaned + ".xml";
}

bool CEQPresetSetupDialog::ExportPathIn(const std::string& folder, const std::string& file_name,
                                        std::string& path) {
    // Cleared first, so a false return leaves the caller with an empty path.
    path.clear();
    if (folder.empty() || file_name.empty()) return false;
    namespace fs = std::filesystem;
    // Both sides are normalised as text first, so that a name like a/b.xml or ../b.xml shows up as
    // having a different parent.
    const fs::path base = fs::path(folder).lexically_normal();
    const fs::path candidate = (base / file_name).lexically_normal();
    // Exactly one name below the folder: no separator, no climbing out.
    if (candidate.parent_path() != base || candidate.filename() != fs::path(file_name))
        return false;
    std::error_code error;
    // The check on text cannot see symbolic links, so the resolved paths are compared as well. An
    // existing link of that name pointing into another folder is refused; weakly_canonical also
    // accepts a file that does not exist yet.
    const fs::path real = fs::weakly_canonical(candidate, error);
    const fs::path realBase = fs::weakly_canonical(base, error);
    if (error || real.parent_path() != realBase) return false;
    path = candidate.string();
    return true;
}

// Writes the preset alone to a file in the caches folder and offers it for sharing. Returns the
// path, or an empty string when nothing was written; once the preset is found, the dialog closes
// either way.
std::string CEQPresetSetupDialog::Export() {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    if (player == nullptr || !preset) return {};
    const std::string name = ExportFileName(preset.get()->name, preset.get()->id);
    std::string path;
    bool written = false;
    if (ExportPathIn(player->InterfacePorts().PlayerHost().StartValues().cachesFolder, name,
                     path)) {
        // The file holds a copy, its name as XML can hold it.
        auto* copy = new SEQPreset(*preset.get());
        // Only the copy's name is altered, so the preset in the player keeps its own. The file
        // name was already built from the original name.
        copy->name = XmlSafePresetName(copy->name);
        SEQPresetRef* box = MakeEqPresetRef(copy);
        EQPresetList alone;
        alone.push_back(box);
        // The reference made here is given up; the file is written from the list.
        ReleaseEqPresetRef(box);
        written = WritePresetFile(path, alone);
    }
    if (written) {
        platform::ShareFiles(path.c_str());
    } else {
        if (oxalcp::CLog* log = PresetSetupLog())
            log->error("MP", "preset export: %s not written, nothing shared",
                       path.empty() ? name.c_str() : path.c_str());
        // The path may already be set when the write itself fails, and it must not be returned as
        // a success.
        path.clear();
    }
    Close(true);
    return path;
}

void CEQPresetSetupDialog::Import() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || player == nullptr || !preset) return;
    // The import is given the held preset itself and the kind of its list, 2 for a correction
    // preset and 1 for an equaliser one. It is only started here, and the dialog closes without
    // waiting for a result.
    player->InterfacePorts().PlayerDsp().StartPresetImport(
        preset.box(), d->correction ? kPresetImportFc : kPresetImportEq);
    Close(true);
}

void CEQPresetSetupDialog::SetLockBits(int32_t bits) {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || player == nullptr || !preset) return;
    // Replaces the two lock bits and keeps the rest: bits outside kPresetLockAll are masked out of
    // the argument and preserved in the field.
    preset.get()->lock = (preset.get()->lock & ~kPresetLockAll) | (bits & kPresetLockAll);
    if (!d->correction)
        player->InterfacePorts().PlayerPanels().PostEqUiRebuild(false, kPresetEqLockRebuild, -1);
    MarkChanged();
    // The lock chooser comes through here as well, so the row's switch has to be brought into
    // line. It shows on when either bit is set.
    if (lockSwitch_ != nullptr) lockSwitch_->SetValue((bits & kPresetLockAll) != 0 ? 1 : 0, 0);
}

// The switch knows only all or nothing. With just the bands locked it shows on, and turning it off
// clears both bits.
void CEQPresetSetupDialog::SetLocked(bool on) { SetLockBits(on ? kPresetLockAll : 0); }

// The kind is the row position and is checked before it indexes the table. Kind 3 switched on
// binds flag 16 to this preset; switched off, the same flag is sent with -1 in place of an id.
void CEQPresetSetupDialog::SetOutputKind(uint32_t kind, bool on) {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || player == nullptr || !preset || kind >= std::size(kPresetOutputRows))
        return;
    const uint32_t flag = kPresetOutputRows[kind].flag;
    const int32_t id = on ? d->presetId : -1;
    if (d->correction)
        player->InterfacePorts().PlayerDsp().SetFcPresetForOutputs(flag, id);
    else
        player->InterfacePorts().PlayerDsp().SetEqPresetForOutputs(flag, id);
    ReselectForDevice();
    d->changed = true;
}

// Replaces the whole set, so an empty one removes every device binding. The switch is set here
// because the devices may come from the chooser rather than from the switch.
void CEQPresetSetupDialog::SetBoundDevices(const std::set<int64_t>& devices) {
    CWindowData* d = Data();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || !preset) return;
    preset.get()->boundDevices = devices;
    ReselectForDevice();
    d->changed = true;
    if (deviceSwitch_ != nullptr) deviceSwitch_->SetValue(devices.empty() ? 0 : 1, 0);
}

// Works by id and holds no reference to the preset meanwhile. The list is rebuilt at once, so the
// deleted row disappears without waiting for the window data to go.
void CEQPresetSetupDialog::Delete() {
    CWindowData* d = Data();
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (d == nullptr || player == nullptr) return;
    if (d->correction)
        player->InterfacePorts().PlayerDsp().DeleteFcPreset(d->presetId);
    else
        player->InterfacePorts().PlayerDsp().DeleteEqPreset(d->presetId);
    RebuildPresetList(d->correction, false);
    player->InterfacePorts().PostToast(kPresetDeletedNotice, "icon_cancel.png");
    Close(true);
}

void CEQPresetSetupDialog::OpenDeviceChooser() {
    CWindowData* d = Data();
    CHeldEqPreset preset(LockPreset());
    if (d == nullptr || !preset) return;
    const int32_t id = d->presetId;
    const bool correction = d->correction;
    // The answer arrives later, so the closure keeps the id and list by value and takes the dialog
    // from the parent it is given. If that dialog now shows another preset, or the preset is gone,
    // the answer is dropped.
    auto result = [id, correction](const std::set<int64_t>& devices, IDialogWindow* parent,
                                   bool cancelled) {
        auto* dialog = dynamic_cast<CEQPresetSetupDialog*>(parent);
        CWindowData* data = dialog != nullptr ? dialog->Data() : nullptr;
        if (data == nullptr || data->presetId != id || data->correction != correction) return;
        CHeldEqPreset still(dialog->LockPreset());
        if (!still) return;
        if (!cancelled) {
            dialog->SetBoundDevices(devices);
            return;
        }
        // A chooser given up on puts the switch back to what the preset holds.
        if (dialog->deviceSwitch_ != nullptr)
            dialog->deviceSwitch_->SetValue(still.get()->boundDevices.empty() ? 0 : 1, 0);
        data->changed = true;
    };
    OpenDeviceSelection(this, preset.get()->boundDevices, result, 0);
}

// Gives null for correction presets, which have no such chooser, and while the interface is
// suspended. The chooser becomes the child only if the dialog has none yet.
ui::IListSelectDialog* CEQPresetSetupDialog::OpenLockChooser() {
    CWindowData* d = Data();
    if (d == nullptr || d->correction || DialogHost().IsUISuspended()) return nullptr;
    IListSelectDialog* chooser =
        IListSelectDialog::OpenList(kPresetLockKey, true, new CPresetLockListener(d->presetId));
    if (chooser != nullptr && GetChildDialog() == nullptr) AttachChild(chooser);
    return chooser;
}

void CEQPresetSetupDialog::OnDeviceRow(int32_t, ovix::gfx::IRenderable* panel) {
    if (CEQPresetSetupDialog* dialog = PresetSetupDialogOf(panel)) dialog->OpenDeviceChooser();
    DialogHost().HapticFeedback();
}

// Turning the switch on binds nothing yet: the chooser opens and its result does that, or puts the
// switch back if cancelled. Turning it off clears the set at once.
void CEQPresetSetupDialog::OnDeviceSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    if (CEQPresetSetupDialog* dialog = PresetSetupDialogOf(control)) {
        if (value != 0)
            dialog->OpenDeviceChooser();
        else
            dialog->SetBoundDevices({});
    }
    DialogHost().HapticFeedback();
}

// Finds the kind by comparing the control with each stored switch; the entries of kinds not
// offered are null and skipped.
void CEQPresetSetupDialog::OnOutputSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    if (CEQPresetSetupDialog* dialog = PresetSetupDialogOf(control))
        for (uint32_t k = 0; k < dialog->outputSwitches_.size(); ++k)
            if (dialog->outputSwitches_[k] != nullptr &&
                static_cast<ovix::gfx::IRenderable*>(dialog->outputSwitches_[k]) == control)
                dialog->SetOutputKind(k, value != 0);
    DialogHost().HapticFeedback();
}

void CEQPresetSetupDialog::OnLockRow(int32_t, ovix::gfx::IRenderable* panel) {
    if (CEQPresetSetupDialog* dialog = PresetSetupDialogOf(panel)) dialog->OpenLockChooser();
    DialogHost().HapticFeedback();
}

void CEQPresetSetupDialog::OnLockSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    if (CEQPresetSetupDialog* dialog = PresetSetupDialogOf(control)) dialog->SetLocked(value != 0);
    DialogHost().HapticFeedback();
}

// Runs the action stored in the button. Both the user data and the dialog's data are needed, so a
// press without either gives its feedback and ends there.
void CEQPresetSetupDialog::OnActionButton(int32_t, ovix::gfx::IRenderable* button) {
    DialogHost().HapticFeedback();
    dialogs::ReleasePressed(button);
    auto* ud = button != nullptr ? dynamic_cast<UserData*>(button->GetUserData()) : nullptr;
    CEQPresetSetupDialog* dialog = OpenPresetSetupDialog();
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (ud == nullptr || d == nullptr) return;
    switch (ud->value) {
        case kPresetRename: {
            IDialogWindow* entry =
                DialogHost().OpenTextEntry(reinterpret_cast<const char16_t*>(d->name.c_str()), 0,
                                           &OnPresetNameEntered, nullptr);
            // The entry goes on to OnPresetNameEntered, which does the renaming; this call only
            // opens it, filled with the current name.
            if (entry != nullptr && dialog->GetChildDialog() == nullptr) dialog->AttachChild(entry);
            break;
        }
        case kPresetEdit: {
            // The equaliser set-up edits the preset in use; the entry takes
            // no preset record of the lists yet.
            CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
            // Any other preset, and every correction preset, leaves the press without effect.
            if (player == nullptr || d->correction ||
                CurrentPresetIdOf(player->InterfacePorts().PlayerDsp(), false) != d->presetId)
                break;
            IDialogWindow* edit = EQSetupDialog::Show(nullptr, 0, 0);
            if (edit != nullptr && dialog->GetChildDialog() == nullptr) dialog->AttachChild(edit);
            break;
        }
        // This action and the three after it may close the dialog, so neither dialog nor d is used
        // once they return.
        case kPresetDuplicate:
            dialog->Duplicate();
            break;
        case kPresetExport:
            dialog->Export();
            break;
        case kPresetImport:
            dialog->Import();
            break;
        case kPresetDelete:
            dialog->Delete();
            break;
        case kPresetNormalise: {
            CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
            CHeldEqPreset preset(
                player != nullptr
                    ? LockPresetOf(player->InterfacePorts().PlayerDsp(), false, d->presetId)
                    : nullptr);
            // Unlike the other windows opened here, this one is not opened at all when the dialog
            // already has a child.
            if (!preset || dialog->GetChildDialog() != nullptr) break;
            IDialogWindow* results = OpenPresetNormalization(d->presetId, preset.get()->bind);
            if (results != nullptr) dialog->AttachChild(results);
            break;
        }
        default:
            break;
    }
}

// Checks that the preset exists before any window is made, and returns null if it does not.
IDialogWindow* OpenEqPresetSetup(int32_t preset_id, bool correction) {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    if (player == nullptr) return nullptr;
    CHeldEqPreset preset(LockPresetOf(player->InterfacePorts().PlayerDsp(), correction, preset_id));
    if (!preset) return nullptr;
    // Lives on the stack for this call only; the dialog's constructor copies the id and the list
    // flag into its window data.
    CEQPresetSetupDialog::SOpen open;
    open.presetId = preset_id;
    open.correction = correction;
    return OpenDialogEntry("EQPresetSetupDialog", CEQPresetSetupDialog::kWindowId, nullptr, &open);
}

}  // namespace ovix::mp::dspdialogs
