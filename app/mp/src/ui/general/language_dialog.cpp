/*
 * Turns the database's string indexes into a radio list of languages and switches the interface to
 * the one picked. The window data copies the indexes once, reduces them to sorted rows and holds
 * the chosen row number; the dialog shows those rows and moves the number on a tap. Row numbers
 * tie the two together, so the switches must stay in the order of the rows. The language itself
 * changes only in Done, which stores the choice, saves it, reloads the texts and then asks for a
 * rebuild. Done, Cancel and Back each clear the new-database mark.
 */
#include "ui/general/language_dialog.h"

#include <map>
#include <new>
#include <set>
#include <string>

#include "db/db.h"
#include "ovixgfx/label.h"
#include "oxalib/hash.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/general/setup_dialog.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace {

constexpr const char* kLanguageWindowId = "LANG-SELECT";
constexpr const char* kLanguageTitleKey = "DLG_STGS__LANG_TITLE";
// The name of a file of another format version.
constexpr float kOtherVersionColour[4] = {1, 1, 0, 1};

void ClearNewDatabase() {
    if (CDb* db = GetPlayerDatabase()) db->Localization().SetNewDatabase(false);
}

}  // namespace

// ---- window data ----------------------------------------------------------------

LanguageSelectDialog::CWindowData::CWindowData() {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    db->Localization().LoadStringIndexes(indexes_);
    std::set<uint32_t> seen;
    // Ordered by the file name's UTF-16 code units.
    std::map<std::basic_string<unsigned short>, SRow> by_name;
    for (uint32_t i = 0; i < indexes_.size(); ++i) {
        for (uint32_t e = 0; e < indexes_[i].files.size(); ++e) {
            const SLanguageFile& entry = indexes_[i].files[e];
            // An entry another file's of the same locale overrides (a user's
            // copy of the shipped English) would load that other file: a row
            // of its own would offer a choice there is not.
            const SLanguageFile* taken = CLocalization::ChoiceFor(indexes_, entry.locale);
            if (taken == nullptr || taken->path != entry.path) continue;
            const std::string& file = entry.file_name;
            const uint32_t hash =
                oxa::hash::hash_bytes(file.data(), static_cast<uint32_t>(file.size()));
            // The name is remembered only after the override test above, so an entry passed over
            // there cannot block the one that does load. A file name met a second time gives no
            // second row.
            if (!seen.insert(hash).second) continue;
            const WString wide = util::WideFromUtf8(file.c_str());
            by_name.emplace(std::basic_string<unsigned short>(wide.c_str(), wide.length()),
                            SRow{i, e, util::ToUtf8(entry.display_name)});
        }
    }
    for (const auto& [name, row] : by_name) rows_.push_back(row);
    // Rows that would read the same (en_US and en_GB both "English") say
    // their locale too.
    std::map<std::string, uint32_t> names;
    // All names are counted before any is changed. With two rows named "English" the count stays 2
    // while the next loop renames the first, so the second gets its locale as well.
    for (const SRow& row : rows_) ++names[row.name];
    for (SRow& row : rows_)
        if (names[row.name] > 1) row.name += " (" + EntryOf(row).locale + ")";
    // A selected locale without a row falls back to row 0. With no rows at all the number is still
    // 0, which the range test in OnDone refuses.
    current = initial = RowOfLocale(db->Localization().SelectedLocale(), 0);
    // A stored choice whose file is gone shows the language in its place;
    // Done on that row makes it the choice.
    if (db->Localization().StoredLocale() != db->Localization().SelectedLocale()) initial = kNoRow;
}

LanguageSelectDialog::CWindowData::~CWindowData() {
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->PostPendingDbNotice();
}

// The row's two numbers index this object's own copy of the indexes without a range check, so pass
// only rows taken from Rows(). The reference is valid as long as the window data.
const SLanguageFile& LanguageSelectDialog::CWindowData::EntryOf(const SRow& row) const {
    return indexes_[row.index].files[row.entry];
}

uint32_t LanguageSelectDialog::CWindowData::RowOfLocale(const std::string& locale,
                                                        uint32_t fallback) const {
    for (uint32_t r = 0; r < rows_.size(); ++r)
        if (EntryOf(rows_[r]).locale == locale) return r;
    return fallback;
}

// The new-database mark is cleared before the early returns, so Done on an unchanged row counts as
// an answer too.
void LanguageSelectDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    ClearNewDatabase();
    if (current == initial) return;
    auto* shown = dynamic_cast<LanguageSelectDialog*>(dialog);
    // With the dialog present, only rows that got a switch can be chosen; without it, the data's
    // own row count is the limit. The start row is held to the same limit, except for kNoRow,
    // which is meant to lie outside it and to differ from any real row.
    const size_t built = shown != nullptr ? shown->switches_.size() : rows_.size();
    if (current >= built || (initial >= built && initial != kNoRow)) return;
    CDb* db = GetPlayerDatabase();
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (db == nullptr || player == nullptr) return;
    // The choice is set first, because the save and the reload that follow both depend on it.
    db->Localization().SetSelectedLanguage(EntryOf(rows_[current]));
    player->InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    player->InterfacePorts().SaveSettings(true);
    db->LoadLocalization(true);
    // The row just applied becomes the new starting point, so another Done without a new pick does
    // nothing.
    initial = current;
    // Every screen shows the new language after the next frame's rebuild.
    SetRebuildRequested(true);
}

// Only the chosen row moves here; the language changes on a later Done. If the start locale has no
// row, the present choice stays.
void LanguageSelectDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>()) {
        current =
            RowOfLocale(player->InterfacePorts().PlayerHost().StartValues().startLocale, current);
        player->InterfacePorts().OnUserActivity();
    }
    // The dialog is rebuilt rather than patched: Build sets the switches from the new row number
    // and scrolls to it.
    if (dialog != nullptr) dialog->Rebuild();
}

void LanguageSelectDialog::CWindowData::OnCancel(IDialogWindow*) { ClearNewDatabase(); }

// ---- the dialog --------------------------------------------------------------------

LanguageSelectDialog::LanguageSelectDialog(IGUIWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
}

LanguageSelectDialog::~LanguageSelectDialog() = default;

// Given window data, the dialog is put over it and so keeps the row picked so far; without it, new
// data reads the indexes and starts at the selected language.
IDialogWindow* LanguageSelectDialog::Construct(IGUIWindowData* data, const void*) {
    if (data != nullptr) return CreateFromWindowData(data);
    return DialogOverNewData<LanguageSelectDialog, CWindowData>();
}

IDialogWindow* LanguageSelectDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<LanguageSelectDialog, CWindowData>(data);
}

LanguageSelectDialog::CWindowData* LanguageSelectDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

bool LanguageSelectDialog::CreateWindow() {
    if (!InitWindow(kLanguageWindowId, kLanguageTitleKey, nullptr, &CreateFromWindowData))
        return false;
    return IsOpen();
}

bool LanguageSelectDialog::Build() {
    CWindowData* d = Data();
    ListView* view = EnsureListView();
    if (d == nullptr || view == nullptr ||
        !view->Create(clientLayer_, device_, DialogHost().GetDialogRowCount(), 0, 0))
        return false;
    // A rebuild adds all rows anew, so switches of earlier rows must not stay in the list.
    switches_.clear();
    for (uint32_t r = 0; r < d->Rows().size(); ++r) {
        const SLanguageFile& entry = d->EntryOf(d->Rows()[r]);
        ListEntry* row = AddListEntry(d->Rows()[r].name.c_str(), "", nullptr, &OnRowSwitch);
        if (row == nullptr) return false;
        auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(row->control);
        if (sw != nullptr) sw->SetValue(r == d->current ? 1 : 0, 0);
        if (entry.version != kCurrentVersion && row->firstLabel != nullptr)
            dialogs::TintBlended(row->firstLabel, kOtherVersionColour);
        // A row whose control is not a usable switch still takes a place, as null. Skipping it
        // would shift later entries, and a tap would then choose the wrong language.
        switches_.push_back(sw);
    }
    view->SetTopIndex(static_cast<int32_t>(d->current), true);
    return true;
}

bool LanguageSelectDialog::OnBack(bool closing) {
    ClearNewDatabase();
    return IListViewDialog::OnBack(closing);
}

// Turning a switch on moves the choice: with row 2 chosen and row 5 tapped, switch 2 goes off and
// the number becomes 5. Turning the chosen switch off matches no branch and reaches the last line,
// which puts it on again.
void LanguageSelectDialog::OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    auto* dialog = IDialogWindow::FromObjectAs<LanguageSelectDialog>(control);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(control);
    if (d == nullptr || sw == nullptr) return;
    if (state != 0) {
        for (uint32_t r = 0; r < dialog->switches_.size(); ++r) {
            if (dialog->switches_[r] != sw || r == d->current) continue;
            if (d->current < dialog->switches_.size() && dialog->switches_[d->current] != nullptr)
                dialog->switches_[d->current]->SetValue(0, 0);
            d->current = r;
            DialogHost().HapticFeedback();
            return;
        }
    }
    // One row always stays chosen.
    sw->SetValue(1, 0);
}

void RegisterLanguageDialog(bool on) {
    RegisterDialogClass(kLanguageWindowId, on ? &LanguageSelectDialog::Construct : nullptr);
    // The full qualification matters: Show belongs to the class of the same name in the outer
    // namespace, while the bare name would find the dialog of this namespace.
    const DialogOpener choice = [] { return ovix::mp::LanguageSelectDialog::Show(); };
    RegisterDialogOpener(kLanguageWindowId, on ? choice : nullptr);
}

}  // namespace ovix::mp::ui
