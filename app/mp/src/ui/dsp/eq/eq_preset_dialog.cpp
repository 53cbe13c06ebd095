/*
 * Shows the player's equaliser or correction presets as a list and lets the user pick, reorder,
 * manage and add them; a flag in the window data says which of the two lists it is. AddChoices
 * makes the rows and records the preset id of each, and a tap on a switch changes the preset in
 * the player at once. For that reason Cancel puts back the preset the selection started with,
 * while Done stores the order of the rows. New presets come through a source chooser, whose
 * listeners open further choosers and add copies of what is picked there. Preset boxes are
 * reference counted, and code that makes one releases its own reference after handing it on.
 */
#include "ui/dsp/eq/eq_preset_dialog.h"

#include <memory>
#include <new>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/dsp/dsp_part.h"
#include "player/state/settings_block.h"
#include "settings/preset_files.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/eq/eq_preset_setup_dialog.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "ui/dsp/eq/preset_lists.h"
#include "ui/general/setup_rows.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "uikit/screen_layout.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp::dspdialogs {

namespace {

using ui::IListSelectDialog;

constexpr const char* kPresetListEqTitleKey = "DLG_EQ_PRST__TITLE";
constexpr const char* kPresetListFcTitleKey = "LBL__PRESET";
constexpr const char* kPresetListPresetKey = "LBL__PRESET";
// AddListEntry's flag: the row gets a sort handle.
constexpr uint32_t kPresetRowSortHandle = 1;
// The window event the player tells a new current preset by.
constexpr int32_t kPresetListReportEvent = kWindowMessage;
// The list chooser made with its own button bar.
constexpr int32_t kPresetChooserOwnBar = 1;
// Bindings of a preset (the library list kinds).
constexpr int32_t kPresetListBindFree = 0, kPresetListBindGenre = 3, kPresetListBindAlbum = 5,
                  kPresetListBindFolder = 9;
// The output kinds a preset can be bound to, in the order the rows name them.
constexpr uint32_t kPresetListOutputKinds = 6;
// The entries of the source chooser.
constexpr int64_t kPresetSourceAutoEq = 0, kPresetSourceDefault = 1, kPresetSourceUser = 2,
                  kPresetSourceImport = 3, kPresetSourceGenAiEq = 4, kPresetSourceGenAiFc = 5;
constexpr const char* kPresetListAutoEqAddress = "https://github.com/jaakkopasanen/AutoEq";
// The player's import kinds.
constexpr int32_t kPresetListImportEq = 1, kPresetListImportFc = 2;
// Serves both as the mask for the lock bits RowDescription shows and as the lock given to presets
// copied from the AutoEq catalogue.
constexpr int32_t kPresetListLockBoth = SEQPreset::kLockBands | SEQPreset::kLockPreamp;

constexpr auto PresetListDialogOf = &IDialogWindow::FromObjectAs<CEQPresetDialog>;

IDialogWindow* MakePresetListDialog(IGUIWindowData* data, const void* params) {
    // One maker serves both window ids: the kind of list comes from the window data or the
    // parameters. Null when memory runs out.
    return new (std::nothrow)
        CEQPresetDialog(data, static_cast<const EQPresetDialog::SParams*>(params));
}

// The pick control of a catalogue row: the new-preset image, without the
// radio button's pin.
ui::SRadioButtonParams PresetPickControl() {
    ui::SRadioButtonParams p;
    p.off.file = "button_new_off.png";
    // The pressed state shares the image of the chosen state.
    p.on.file = p.pressed.file = "button_new_sel.png";
    p.pin.file = nullptr;
    return p;
}

// Appends an entry to a chooser and builds its row (its switch made from
// `pick` when given); dropped when the row cannot be built.
IListSelectDialog::Entry* AddPresetChooserEntry(IListSelectDialog* chooser, int64_t id,
                                                const std::string& name,
                                                const std::string& description, bool selected,
                                                ui::SRadioButtonParams* pick = nullptr) {
    auto entry = std::make_unique<IListSelectDialog::Entry>();
    entry->id = id;
    entry->name = name;
    entry->description = description;
    entry->selected = selected;
    // Taken before the entry is moved into the chooser. The pointer is the chooser's from then on
    // and must not be deleted by the caller.
    IListSelectDialog::Entry* raw = entry.get();
    return chooser->AppendEntry(std::move(entry), pick) != nullptr ? raw : nullptr;
}

// Opens a made chooser on the host's device as the child of `parent`;
// destroyed when it cannot open.
IListSelectDialog* OpenPresetChooser(IListSelectDialog* chooser, IDialogWindow* parent) {
    if (chooser == nullptr) return nullptr;
    // IListSelectDialog::Create is the static maker used below, so the cast is needed to reach the
    // window's own Create.
    if (!static_cast<IDialogWindow*>(chooser)->Create(DialogHost().GetDevice())) {
        chooser->Destroy();
        return nullptr;
    }
    // A parent that already has a child keeps it; the new chooser is then open, and returned,
    // without being attached.
    if (parent != nullptr && parent->GetChildDialog() == nullptr) parent->AttachChild(chooser);
    return chooser;
}

// A chooser with a cancel button only and one choice: picked by a tap on its
// row (kModeSingle), or by its switch while a tap on the row's body goes to
// the listener (kModeSwitch).
IListSelectDialog* MakePresetChooser(const char* window_id, IListSelectDialog::IEventListener* l,
                                     bool keep_open, int32_t mode) {
    IListSelectDialog* chooser =
        IListSelectDialog::Create(kPresetChooserOwnBar, false, window_id, kPresetListPresetKey);
    // The function takes over the listener, so it must delete it when there is no chooser to hand
    // it to. Callers pass a fresh `new` and keep no pointer.
    if (chooser == nullptr) {
        delete l;
        return nullptr;
    }
    if (IListSelectDialog::SParams* p = chooser->GetParams()) {
        p->multiple = false;
        p->mode = mode;
        p->keepOpen = keep_open;
        p->boldDescription = true;
        p->SetPlainButtons({IDialogWindow::kButtonCancel});
    }
    chooser->SetListener(l);
    return chooser;
}

void ClosePresetChooser(const char* window_id) {
    // Found by window id, so a chooser that has closed in the meantime is simply not there and
    // nothing happens.
    if (IDialogWindow* open = FindOpenDialog(window_id)) open->OnBack(true);
}

// A catalogue preset shown as it is: the equaliser set-up over it in the
// correction list's span, read-only, as a child of the chooser it was
// tapped in. Nothing there changes the preset or saves anything.
void PreviewPreset(IListSelectDialog* chooser, SEQPresetRef* box) {
    // A missing preset ends here, which lets callers pass the result of PresetWithId unchecked.
    if (chooser == nullptr || box == nullptr || box->object == nullptr) return;
    IDialogWindow* setup = CEqSetupDialog::Show(box, true, true);
    if (setup != nullptr && chooser->GetChildDialog() == nullptr) chooser->AttachChild(setup);
}

// The preset of that id in a list, or null.
SEQPresetRef* PresetWithId(const EQPresetList& list, int64_t id) {
    // Ids are compared in 64 bits, the type the choosers use. The first match wins, and empty
    // boxes are passed over.
    for (SEQPresetRef* box : list)
        if (box != nullptr && box->object != nullptr && static_cast<int64_t>(box->object->id) == id)
            return box;
    return nullptr;
}

// The open list dialog of that list shows its new first row.
void ShowNewFirstPresetRow(bool correction) {
    IDialogWindow* list = FindOpenDialog(PresetListWindowId(correction));
    if (list == nullptr) return;
    // The scroll comes before the rebuild: Build reads the top index and restores it after making
    // the rows, so setting it to 0 here is what brings the new row into view.
    if (ListView* view = list->GetListView()) view->SetTopIndex(0, false);
    list->Rebuild();
    DialogHost().OnUserActivity();
}

// The rows of the chooser of preset sources.
class CPresetSourceListener final : public IListSelectDialog::IEventListener {
public:
    explicit CPresetSourceListener(bool correction) : correction_(correction) {}

    void Fill(IListSelectDialog* chooser, int32_t&) override {
        // Emptied first so that filling again does not double the rows. The correction list gets
        // five sources, the equaliser list three: the AutoEq catalogue and the user's own
        // equaliser presets are for corrections only.
        chooser->RemoveAllEntries();
        if (correction_)
            AddPresetChooserEntry(chooser, kPresetSourceAutoEq, "AutoEq", kPresetListAutoEqAddress,
                                  false);
        AddPresetChooserEntry(chooser, kPresetSourceDefault, SetupText(kPresetListEqTitleKey),
                              SetupText("LBL__DEFAULT"), false);
        if (correction_)
            AddPresetChooserEntry(chooser, kPresetSourceUser, SetupText(kPresetListEqTitleKey),
                                  SetupText("LBL__USER"), false);
        AddPresetChooserEntry(chooser, correction_ ? kPresetSourceGenAiFc : kPresetSourceGenAiEq,
                              SetupText("DLG_GENAI__TITLE"), SetupText("DLG_GENAI_PRESET__DESC"),
                              false);
        AddPresetChooserEntry(chooser, kPresetSourceImport, SetupText("LBL__IMPORT"),
                              SetupText("LBL__IMPORT_DESC"), false);
    }

    void OnIdSelected(IListSelectDialog* chooser, int64_t id) override {
        CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
        // The catalogue and selection choosers open as children of this one, which has to stay
        // open under them. Import and generated presets have no chooser here, so those cases close
        // it.
        switch (id) {
            case kPresetSourceAutoEq:
                OpenAutoEqSelector(chooser);
                break;
            case kPresetSourceDefault:
            case kPresetSourceUser:
                OpenPresetSelection(chooser, correction_, id == kPresetSourceUser);
                break;
            case kPresetSourceImport:
                // Without a player there is nothing to import into, and the chooser just closes.
                if (player != nullptr)
                    player->ImportPreset(correction_ ? kPresetListImportFc : kPresetListImportEq);
                chooser->OnBack(true);
                break;
            case kPresetSourceGenAiEq:
            case kPresetSourceGenAiFc:
                // Generated presets come with their own dialog; none opens
                // while it is not there.
                GenAIDialog::Show(id == kPresetSourceGenAiFc ? 2 : 1);
                chooser->OnBack(true);
                break;
            default:
                break;
        }
        DialogHost().HapticFeedback();
    }

private:
    bool correction_;
};

// The AutoEq catalogue: a row's switch adds a locked copy of the preset to
// the correction list, a tap on its body shows the preset.
class CAutoEqSelectorListener final : public IListSelectDialog::IEventListener {
public:
    CAutoEqSelectorListener() {
        // An open correction list keeps the catalogue it loaded once; its
        // window data is held while this chooser lives, so that the list may
        // close under it.
        auto* list = dynamic_cast<CEQPresetDialog*>(FindOpenDialog(kFcPresetListWindowId));
        owner_ = list != nullptr ? list->Data() : nullptr;
        if (owner_ != nullptr) owner_->AddRef();
        // Either the list dialog's catalogue, kept alive by the reference above, or the one in
        // this object. The rest of the class uses just this pointer.
        catalogue_ = owner_ != nullptr ? &owner_->autoEqCatalogue : &own_;
        // Loaded only while empty, so opening the chooser again from the same list reuses what was
        // read before.
        if (catalogue_->size() == 0) LoadFcPresets(*catalogue_, kFcPresetsShipped);
    }
    ~CAutoEqSelectorListener() override {
        if (owner_ != nullptr) owner_->Release();
    }
    // A copy would release the owner's reference a second time, and its catalogue pointer could
    // lead into the other object's own_.
    CAutoEqSelectorListener(const CAutoEqSelectorListener&) = delete;
    CAutoEqSelectorListener& operator=(const CAutoEqSelectorListener&) = delete;

    void Fill(IListSelectDialog* chooser, int32_t&) override {
        chooser->RemoveAllEntries();
        ui::SRadioButtonParams pick = PresetPickControl();
        for (const SEQPresetRef* box : *catalogue_) {
            const SEQPreset* p = box != nullptr ? box->object : nullptr;
            // Boxes without a preset give no row.
            if (p == nullptr) continue;
            AddPresetChooserEntry(chooser, p->id, p->name, p->description, false, &pick);
        }
    }

    // The id is only remembered; the preset is added in OnApplied.
    void OnIdSelected(IListSelectDialog*, int64_t id) override { chosen_ = id; }

    // A tap on a row's body (its switch picks).
    void OnEntryClicked(IListSelectDialog* chooser, IListSelectDialog::Entry* entry) override {
        if (entry != nullptr) PreviewPreset(chooser, PresetWithId(*catalogue_, entry->id));
    }

    void OnApplied(IListSelectDialog*) override {
        for (const SEQPresetRef* box : *catalogue_) {
            const SEQPreset* p = box != nullptr ? box->object : nullptr;
            // The starting value -1 matches no listed preset, so applying without a pick adds
            // nothing.
            if (p == nullptr || static_cast<int64_t>(p->id) != chosen_) continue;
            // AddCorrectionPreset makes its own copy, so the preset in the catalogue keeps its id
            // and lock and can be added again.
            CEQPresetDialog::AddCorrectionPreset(*p, kPresetListLockBoth);
            return;
        }
    }

private:
    EQPresetList own_;
    CEQPresetDialog::CWindowData* owner_ = nullptr;  // one reference, or none
    EQPresetList* catalogue_ = nullptr;
    int64_t chosen_ = -1;
};

// The built-in presets (or the user's equaliser presets, for the correction
// list) offered as copies, a row's switch adding one, a tap on its body
// showing it; closing it closes the source chooser too.
class CPresetSelectionListener final : public IListSelectDialog::IEventListener {
public:
    CPresetSelectionListener(std::string source_id, bool correction, bool user_source)
        : sourceId_(std::move(source_id)), correction_(correction) {
        CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
        if (correction && user_source) {
            // These are the player's own boxes, not copies. The return below therefore comes
            // before the loop that adds a suffix to names, which would rename the user's presets.
            if (player != nullptr)
                for (SEQPresetRef* box : player->GetEqPresetList()) candidates_.push_back(box);
            return;
        }
        // Both calls take the counter by reference, so the second goes on from where the first
        // left it.
        int32_t counter = 0;
        candidates_.AddAllGraphic(counter);
        candidates_.AddAllParametric(counter);
        // Corrections are offered under their plain names and without a flat preset, and none is
        // picked beforehand.
        if (correction) return;
        // A new flat preset, picked unless another is.
        auto* flat = new SEQPreset();
        // Id 0 marks the flat preset inside this chooser only; OnApplied gives the copy its real
        // id. The same 0 in chosen_ makes it the row picked at the start.
        flat->id = 0;
        SEqBandBlock block;
        if (player != nullptr) player->InitFlatBands(block);
        flat->WriteBandBlock(block);
        // Worked out like the id in OnApplied: with 41 as the highest id the name ends in #42, and
        // the copy gets id 42 unless another preset was added in between.
        const int32_t next = player != nullptr ? player->GetMaxEqPresetId() + 1 : 1;
        flat->name = SetupText(kPresetListPresetKey) + " #" + std::to_string(next);
        SEQPresetRef* box = MakeEqPresetRef(flat);
        candidates_.push_back(box);
        // The list holds the box from here on, so the reference from its making is given back.
        ReleaseEqPresetRef(box);
        chosen_ = 0;
        const std::string suffix = " (" + SetupText("LBL__NCOPY") + ")";
        // The flat preset is new rather than a copy, so it is left out of the renaming by its id
        // 0.
        for (SEQPresetRef* c : candidates_)
            if (c->object != nullptr && c->object->id != 0) c->object->name += suffix;
    }

    // The source chooser is found by its name rather than through a kept pointer, because
    // AddCorrectionPreset may have closed it already.
    ~CPresetSelectionListener() override { ClosePresetChooser(sourceId_.c_str()); }

    void Fill(IListSelectDialog* chooser, int32_t&) override {
        chooser->RemoveAllEntries();
        ui::SRadioButtonParams pick = PresetPickControl();
        for (const SEQPresetRef* box : candidates_) {
            const SEQPreset* p = box != nullptr ? box->object : nullptr;
            if (p == nullptr) continue;
            AddPresetChooserEntry(chooser, p->id, p->name, p->description,
                                  static_cast<int64_t>(p->id) == chosen_, &pick);
        }
    }

    void OnIdSelected(IListSelectDialog*, int64_t id) override { chosen_ = id; }

    // A tap on a row's body (its switch picks).
    void OnEntryClicked(IListSelectDialog* chooser, IListSelectDialog::Entry* entry) override {
        if (entry != nullptr) PreviewPreset(chooser, PresetWithId(candidates_, entry->id));
    }

    void OnApplied(IListSelectDialog*) override {
        CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
        if (player == nullptr) return;
        for (const SEQPresetRef* box : candidates_) {
            const SEQPreset* p = box != nullptr ? box->object : nullptr;
            if (p == nullptr || static_cast<int64_t>(p->id) != chosen_) continue;
            // A correction keeps the lock of its source here, unlike one from the AutoEq
            // catalogue, which gets both locks.
            if (correction_) {
                CEQPresetDialog::AddCorrectionPreset(*p, p->lock);
                return;
            }
            // The candidate itself stays unchanged: the copy gets the next free id, so it cannot
            // clash with a preset the player already has.
            auto* copy = new SEQPreset(*p);
            copy->id = static_cast<uint32_t>(player->GetMaxEqPresetId() + 1);
            SEQPresetRef* added = MakeEqPresetRef(copy);
            player->AddEqPreset(added, false, true);
            // Gives back only the reference made here, once the player has been handed the box.
            ReleaseEqPresetRef(added);
            // After the adding, because the list's rebuild reads the player's presets again.
            ShowNewFirstPresetRow(false);
            GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetFileArea(false));
            return;
        }
    }

private:
    std::string sourceId_;
    bool correction_;
    EQPresetList candidates_;
    int64_t chosen_ = -1;
};

}  // namespace

// ---- the window data ----------------------------------------------------------------

void CEQPresetDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CEQPresetDialog*>(dialog);
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    // Without the dialog there are no rows to read an order from, and without a player none to
    // store it in.
    if (self == nullptr || player == nullptr) return;
    // The filter flags go along so that StoreOrder skips the same hidden presets as the rows did.
    StoreOrder(*player, correction, filterFlags, self->ShownIds());
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetRowArea(correction));
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetFileArea(correction));
}

// Picks act on the player as soon as they are made, so leaving by Cancel has to undo the last one
// actively.
void CEQPresetDialog::CWindowData::OnCancel(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CEQPresetDialog*>(dialog);
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    // Nothing moved: the preset in use is the one the rows were built with.
    if (self == nullptr || player == nullptr || selection.current == selection.first) return;
    // The starting index can be -1, for none in use, or lie past the end after a rebuild with
    // fewer rows: index 7 among 5 rows counts as unknown and gives id -1.
    const bool known =
        selection.first >= 0 && static_cast<size_t>(selection.first) < self->Choices().size();
    const auto id = static_cast<int32_t>(known ? self->IdAt(selection.first) : -1);
    if (correction) {
        // Correction presets may have none in use: none is put back then.
        CHeldEqPreset preset(player->LockFrcPreset(id));
        player->SetCurrentCorrectionPreset(preset.box(), true, true);
    } else if (known) {
        // A preset deleted meanwhile leaves the one now in use in place.
        CHeldEqPreset preset(player->LockEqPreset(id));
        if (preset) player->SetCurrentEqPreset(preset.box(), true);
    }
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetRowArea(correction));
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetFileArea(correction));
}

// ---- the dialog --------------------------------------------------------------------------

CEQPresetDialog::CEQPresetDialog(IGUIWindowData* data, const EQPresetDialog::SParams* params) {
    bar_[0].type = kButtonCancel;
    bar_[1].type = kButtonNew;
    bar_[1].onPress = &OnNewButton;
    bar_[2].type = kButtonDone;
    // Window data that is passed in already says which list this is, so the parameters count only
    // when new data is made. If that allocation fails the dialog has no data, and CreateWindow
    // refuses to open it.
    if (data != nullptr) {
        SetWindowData(data, 1);
    } else if (auto* made = new (std::nothrow) CWindowData()) {
        made->correction = params != nullptr && params->frequencyCorrection != 0;
        SetWindowData(made, 0);
    }
    // Asked after the window data is set, since that is where the kind of list is kept.
    if (!Correction()) {
        // The equaliser list's new button is split with the list settings.
        bar_[1].type2 = kButtonSettings;
        bar_[1].onPress2 = &OnListSetupButton;
    }
}

IDialogWindow* CEQPresetDialog::CreateFromWindowData(IGUIWindowData* data) {
    // Window data of another type is refused, as the dialog reads its own fields from it.
    if (dynamic_cast<CWindowData*>(data) == nullptr) return nullptr;
    return new (std::nothrow) CEQPresetDialog(data, nullptr);
}

void CEQPresetDialog::Register(bool on) {
    RegisterDialogClass(kEqPresetListWindowId, on ? &MakePresetListDialog : nullptr);
    RegisterDialogClass(kFcPresetListWindowId, on ? &MakePresetListDialog : nullptr);
}

bool CEQPresetDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    // The bar refers to the storage of bar_ and does not copy the buttons.
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    return InitWindow(PresetListWindowId(Correction()),
                      Correction() ? kPresetListFcTitleKey : kPresetListEqTitleKey, &bar,
                      &CreateFromWindowData);
}

uint32_t CEQPresetDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    const bool report = event != nullptr && event->type == kPresetListReportEvent;
    // The id of a report: the equaliser list hears it in the first word, a
    // report of none (-1) or of a correction preset may come in the second.
    int32_t id = 0;
    if (report) {
        id = static_cast<int32_t>(event->params[0]);
        // A 0 in the first word means that the id is in the second: words 0 and 17 give 17, while
        // -1 in the first word is taken as it is.
        if (id == 0) id = static_cast<int32_t>(event->params[1]);
    }
    // The base class handles the event first, and a report counts only if its answer is not 0.
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    if (answer != 0 && report) OnPresetReported(id);
    return answer;
}

uint32_t CEQPresetDialog::FilterFlagsOf(const CPlayerDsp& player) {
    uint32_t flags = 0;
    // The settings say what to show and the flags what to hide, so each flag is set when its
    // setting is off.
    if (!GetPlayerPart<CPlayerCore>()->CorePorts().Settings().EQPresetListFilerGenre)
        flags |= kHideGenres;
    if (!GetPlayerPart<CPlayerCore>()->CorePorts().Settings().EQPresetListFilerAlbum)
        flags |= kHideAlbums;
    if (!GetPlayerPart<CPlayerCore>()->CorePorts().Settings().EQPresetListFilerFolder)
        flags |= kHideFolders;
    return flags;
}

bool CEQPresetDialog::IsHidden(uint32_t filter_flags, int32_t bind) {
    // A preset without a binding passes all three tests and is shown whatever the flags.
    // AddChoices and StoreOrder both ask here and must go on doing so, or the stored order would
    // be compared with a different set of rows.
    return ((filter_flags & kHideGenres) != 0 && bind == kPresetListBindGenre) ||
           ((filter_flags & kHideAlbums) != 0 && bind == kPresetListBindAlbum) ||
           ((filter_flags & kHideFolders) != 0 && bind == kPresetListBindFolder);
}

bool CEQPresetDialog::Build() {
    CWindowData* d = Data();
    // Has to be read before EnsureShownListView, after which the list view exists in any case.
    const bool first = listView_ == nullptr;
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    if (CPlayerDsp* player = GetPlayerPart<CPlayerDsp>())
        d->filterFlags =
            (d->filterFlags & ~(kHideGenres | kHideAlbums | kHideFolders)) | FilterFlagsOf(*player);
    // Read before the rows are rebuilt, so that the old scroll position can be restored.
    const int32_t top = view->GetTopIndex();
    // The map is keyed by row pointers, which are stale once the rows are made anew; AddChoices
    // fills it again.
    rowIds_.clear();
    RebuildChoices(this, d->selection);
    // The first build shows the marked row first; later ones stay put.
    if (first && d->selection.current >= 0)
        view->SetTopIndex(d->selection.current, true);
    else
        view->SetTopIndex(top, true);
    return true;
}

std::string CEQPresetDialog::RowDescription(const SEQPreset& preset, uint32_t output_kinds,
                                            bool correction) {
    // The parts follow in a fixed order: the preset's own text, bound devices, output kinds,
    // locks.
    std::string text = preset.description;
    auto part = [&text](const char* separator, const std::string& more) {
        // No separator at the start, so a preset without a description begins directly with its
        // first part.
        if (!text.empty()) text += separator;
        text += more;
    };
    if (!preset.boundDevices.empty()) part(" | ", SetupText("LBL__DEVICE"));
    if (output_kinds != 0) {
        std::string kinds;
        for (uint32_t k = 0; k < kPresetListOutputKinds; ++k) {
            // One bit for each output kind: a value of 5 has bits 0 and 2 set and names the first
            // and the third kind.
            if ((output_kinds & (1u << k)) == 0) continue;
            if (!kinds.empty()) kinds += ", ";
            kinds += util::ToUtf8(util::GetOutputKindLabel(k));
        }
        part(" | ", kinds);
    }
    // Other bits of the lock are masked off, so the comparisons below see just the two that are
    // named.
    const int32_t lock = preset.lock & kPresetListLockBoth;
    if (!correction && lock != 0) {
        std::string what;
        if (lock == SEQPreset::kLockPreamp)
            what = SetupText("LBL__PREAMP");
        else if (lock == kPresetListLockBoth)
            what = SetupText("LBL__EQ") + ", " + SetupText("LBL__PREAMP");
        else
            what = SetupText("LBL__EQ");
        // After output kinds the lock joins their part with a comma; otherwise it starts a part of
        // its own.
        part(output_kinds != 0 ? ", " : " | ",
             SetupText("DLG_EQPRSMNG__LOCK_LABEL") + " (" + what + ")");
    }
    return text;
}

void CEQPresetDialog::AddChoices() {
    CWindowData* d = Data();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (d == nullptr || player == nullptr) return;
    const bool correction = d->correction;
    const int32_t current = CurrentPresetIdOf(*player, correction);
    // Presets bound to a library item are picked by the player; a stored
    // peak gain of the track in force keeps the equaliser where it is.
    const bool pickable = correction || !player->PeakTrackGainInForce();
    const float none[2] = {0, 0};
    // The rows are made in the order of the player's list, which is what StoreOrder later compares
    // them with.
    for (SEQPresetRef* box : PresetListOf(*player, correction)) {
        const SEQPreset* p = box != nullptr ? box->object : nullptr;
        if (p == nullptr || IsHidden(d->filterFlags, p->bind)) continue;
        const auto id = static_cast<int32_t>(p->id);
        const std::string description =
            RowDescription(*p, OutputKindsOf(*player, correction, id), correction);
        ListEntry* row = AddListEntry(
            p->name.c_str(), description.empty() ? nullptr : description.c_str(), &OnPresetRowEvent,
            &OnPresetSwitch, nullptr, nullptr, none, kPresetRowSortHandle);
        // A row that cannot be made is skipped: its preset has no choice and no id in the map, so
        // ShownIds leaves it out.
        if (row == nullptr) continue;
        // The hold time is what lets a long press on the row reach OnPresetRowEvent.
        if (auto* panel = dynamic_cast<ovix::gfx::IGUIButton*>(row->panel))
            panel->SetHoldTime(kLongPressMs, nullptr);
        // Recorded by row, not by index, because the user can move the rows with the sort handle.
        rowIds_[row] = id;
        AddChoice(id, row, id == current, d->selection);
        // Hiding the switch keeps the preset from being picked by hand, while the row stays
        // listed, can be moved and still shows its management on a long press.
        if (row->control != nullptr)
            row->control->SetVisible(p->bind == kPresetListBindFree && pickable ? 1 : 0);
    }
}

void CEQPresetDialog::PickChoice(int32_t index, bool tapped) {
    CWindowData* d = Data();
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (d == nullptr || player == nullptr) return;
    // Only corrections can be switched off by a second tap; for the equaliser a tap on the marked
    // row picks the same preset again.
    if (d->correction && index == d->selection.current) {
        // A second tap on the marked correction preset: none is in use.
        SetSelection(-1, d->selection);
        player->SelectCorrectionPresetById(-1, tapped, false);
        return;
    }
    SetSelection(index, d->selection);
    // SetSelection decides what is marked, so the result is checked rather than the index passed
    // in. With nothing marked the player is left alone.
    if (d->selection.current < 0) return;
    const auto id = static_cast<int32_t>(IdAt(d->selection.current));
    if (d->correction)
        player->SelectCorrectionPresetById(id, tapped, false);
    else
        player->SelectEqPresetById(id, false);
}

void CEQPresetDialog::OnPresetReported(int32_t id) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SSelection& s = d->selection;
    // The index is checked against the rows as they are now, as they may have been rebuilt with
    // fewer since it was set.
    const bool marked = s.current >= 0 && static_cast<size_t>(s.current) < Choices().size();
    if (id == -1) {
        SetSelection(-1, s);
        // With both at -1 Cancel sees no difference and does not bring the old preset back.
        s.current = s.first = -1;
        return;
    }
    // Nothing to do when the marked preset is the one reported, or when nothing is marked and the
    // report names no preset. PickChoice moves the mark before it calls the player, so a report of
    // the user's own pick ends here and the preset Cancel returns to is kept.
    if (marked ? IdAt(s.current) == id : id == 0) return;
    // Stays -1 when the reported preset has no row, for example because its kind is filtered out;
    // the mark is then taken away.
    int32_t index = -1;
    for (size_t i = 0; i < Choices().size(); ++i)
        if (Choices()[i].id == id) index = static_cast<int32_t>(i);
    // The player has it in use already: only the mark moves.
    SetSelection(index, s);
    // The change came from the player, so Cancel is to return to this preset and not to the
    // earlier one.
    s.first = index;
}

std::vector<int32_t> CEQPresetDialog::ShownIds() const {
    std::vector<int32_t> ids;
    if (listView_ == nullptr) return ids;
    // Follows the list view's present order, including moves the user has made since the rows were
    // built.
    for (const ListView::ListEntryBase* row : listView_->Entries()) {
        const int32_t id = IdOfRow(row);
        // Rows that AddChoices did not record have no preset and are left out.
        if (id != -1) ids.push_back(id);
    }
    return ids;
}

int32_t CEQPresetDialog::IdOfRow(const ListView::ListEntryBase* row) const {
    const auto found = rowIds_.find(row);
    return found != rowIds_.end() ? found->second : -1;
}

bool CEQPresetDialog::StoreOrder(CPlayerDsp& player, bool correction, uint32_t filter_flags,
                                 const std::vector<int32_t>& shown) {
    EQPresetList& list = PresetListOf(player, correction);
    // Side by side with the shown ids: nothing to store while they agree.
    auto next = shown.begin();
    bool differs = false;
    for (const SEQPresetRef* box : list) {
        const SEQPreset* p = box != nullptr ? box->object : nullptr;
        if (p == nullptr || IsHidden(filter_flags, p->bind)) continue;
        // More presets than rows, though all rows agreed so far: the list has grown since it was
        // shown, and nothing is stored.
        if (next == shown.end()) return false;
        if (static_cast<int32_t>(p->id) != *next) {
            differs = true;
            break;
        }
        ++next;
    }
    if (!differs) return false;
    EQPresetList ordered;
    // Boxes are noted as taken, not ids, so that two presets with the same id each get their own
    // place.
    std::vector<const SEQPresetRef*> taken;
    auto isTaken = [&taken](const SEQPresetRef* box) {
        for (const SEQPresetRef* t : taken)
            if (t == box) return true;
        return false;
    };
    // The shown presets come first in their new order, and the others follow in their old one.
    // With 1, 2, 3, 4 in the list, 2 hidden and 4, 1, 3 shown, the result is 4, 1, 3, 2.
    for (const int32_t id : shown) {
        SEQPresetRef* found = nullptr;
        for (SEQPresetRef* box : list)
            if (box != nullptr && box->object != nullptr &&
                static_cast<int32_t>(box->object->id) == id && !isTaken(box)) {
                found = box;
                break;
            }
        // A preset gone meanwhile: the order is not the player's any more.
        if (found == nullptr) return false;
        ordered.push_back(found);
        taken.push_back(found);
    }
    // Appending what was not shown keeps filtered presets from being lost when the list is saved.
    for (SEQPresetRef* box : list)
        if (!isTaken(box)) ordered.push_back(box);
    // The new order exists only in `ordered` up to here; the player's own list is not touched and
    // takes it over through the reload, which therefore has to follow the save.
    const bool saved = correction ? SaveFcPresets(ordered) : SaveEqPresets(ordered);
    if (correction)
        player.ReloadCorrectionPresets();
    else
        player.ReloadEqPresetsKeepCurrent();
    return saved;
}

void CEQPresetDialog::AddCorrectionPreset(const SEQPreset& source, int32_t lock) {
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (player == nullptr) return;
    // Works on a copy, so the source can belong to a catalogue or to the user's equaliser presets
    // without being changed. The next free correction id is used: with 12 as the highest the copy
    // gets 13.
    auto* copy = new SEQPreset(source);
    copy->lock = lock;
    copy->id = static_cast<uint32_t>(player->GetMaxCorrectionPresetId() + 1);
    SEQPresetRef* box = MakeEqPresetRef(copy);
    player->AddCorrectionPreset(box, false, true);
    // Gives back the reference from the making of the box, after the player has been handed it.
    ReleaseEqPresetRef(box);
    ClosePresetChooser(kPresetSourceWindowId);
    // Runs after the preset is in the player's list, so that the rebuilt rows include it.
    ShowNewFirstPresetRow(true);
    GetPlayerPart<CPlayerCore>()->SetDirtyFlag(PresetFileArea(true));
}

IDialogWindow* CEQPresetDialog::OpenPresetSetup(int32_t id) {
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (player == nullptr) return nullptr;
    // Checks that the preset still exists, since it may have been deleted after the row was made,
    // and holds it until the set-up has been opened by its id.
    CHeldEqPreset preset(LockPresetOf(*player, Correction(), id));
    if (!preset) return nullptr;
    IDialogWindow* setup = OpenEqPresetSetup(id, Correction());
    if (setup != nullptr && GetChildDialog() == nullptr) AttachChild(setup);
    return setup;
}

ui::IListSelectDialog* CEQPresetDialog::OpenPresetSource() {
    // Tested first, before a listener is made for a chooser that would not be opened.
    if (DialogHost().IsUISuspended()) return nullptr;
    // Kept open after a choice, because the catalogue and selection choosers are opened as its
    // children.
    return OpenPresetChooser(
        MakePresetChooser(kPresetSourceWindowId, new CPresetSourceListener(Correction()), true,
                          IListSelectDialog::kModeSingle),
        this);
}

void CEQPresetDialog::OnPresetSwitch(int32_t, ovix::gfx::IRenderable* control) {
    CEQPresetDialog* dialog = PresetListDialogOf(control);
    if (dialog == nullptr) return;
    // The control gives the index among the choices; PickChoice copes with a control that belongs
    // to none.
    dialog->PickChoice(dialog->IndexOfRadio(control), true);
    DialogHost().HapticFeedback();
}

void CEQPresetDialog::OnPresetRowEvent(int32_t, ovix::gfx::IRenderable* panel) {
    // Comes before the checks, so the pressed state is released for a short tap too.
    ovix::gfx::IGUIItem* item = dialogs::ReleasePressed(panel);
    CEQPresetDialog* dialog = PresetListDialogOf(panel);
    // Only a long press opens the preset's management.
    if (dialog == nullptr || dialog->listView_ == nullptr || !util::IsClickEvent(item)) return;
    for (const ListView::ListEntryBase* base : dialog->listView_->Entries()) {
        const auto* row = dynamic_cast<const ListView::ListEntry*>(base);
        // The row is recognised by the panel that sent the event, as the event itself carries no
        // preset id.
        if (row == nullptr || row->panel != panel) continue;
        const int32_t id = dialog->IdOfRow(row);
        if (id != -1) dialog->OpenPresetSetup(id);
        // The loop ends with the match, so the entries are not read again after the set-up has
        // been opened.
        break;
    }
    DialogHost().HapticFeedback();
}

void CEQPresetDialog::OnNewButton(int32_t, ovix::gfx::IRenderable* button) {
    if (CEQPresetDialog* dialog = PresetListDialogOf(button)) dialog->OpenPresetSource();
    DialogHost().HapticFeedback();
}

void CEQPresetDialog::OnListSetupButton(int32_t, ovix::gfx::IRenderable* button) {
    DialogHost().HapticFeedback();
    CEQPresetDialog* dialog = PresetListDialogOf(button);
    IDialogWindow* setup = EQPresetListSetupDialog::Show();
    // The set-up becomes a child only if the list has none yet; otherwise it is open on its own.
    if (dialog != nullptr && setup != nullptr && dialog->GetChildDialog() == nullptr)
        dialog->AttachChild(setup);
}

// ---- the choosers of presets to add --------------------------------------------------

ui::IListSelectDialog* OpenAutoEqSelector(IDialogWindow* parent) {
    if (DialogHost().IsUISuspended()) return nullptr;
    IListSelectDialog* chooser = MakePresetChooser("AUTOEQ-LIST", new CAutoEqSelectorListener(),
                                                   false, IListSelectDialog::kModeSwitch);
    if (chooser != nullptr)
        if (IListSelectDialog::SParams* p = chooser->GetParams()) {
            p->fastScroll = true;
            IDialogWindow::SButtonDesc lookup;
            lookup.type = IDialogWindow::kButtonLookup;
            lookup.variant = 2;
            // Put in front of the cancel button that MakePresetChooser has already set.
            p->buttons.insert(p->buttons.begin(), lookup);
        }
    IListSelectDialog* open = OpenPresetChooser(chooser, parent);
    // Replaces the general preset title every chooser from MakePresetChooser starts with, and
    // needs a chooser that did open.
    if (open != nullptr) util::SetDialogTitle(open, "AutoEq", 0);
    return open;
}

ui::IListSelectDialog* OpenPresetSelection(IDialogWindow* parent, bool correction,
                                           bool user_source) {
    if (DialogHost().IsUISuspended()) return nullptr;
    // The listener is given the parent's window name so that its destructor can close that chooser
    // along with this one.
    return OpenPresetChooser(
        MakePresetChooser(
            "PRESET-LIST",
            new CPresetSelectionListener(DialogWindowName(parent), correction, user_source), false,
            IListSelectDialog::kModeSwitch),
        parent);
}

}  // namespace ovix::mp::dspdialogs
