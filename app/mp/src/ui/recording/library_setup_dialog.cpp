/*
 * Moves three texts between the recorder and a list of button rows. Show copies them into the
 * window data as UTF-16, Build makes the rows, and a tap goes through OnRowButton to Press, which
 * opens the text entry. Its answer returns through OnTextEntered to StoreText, which changes the
 * field and the row's description together. The recorder sees nothing of this before OnDone.
 */
#include "ui/recording/library_setup_dialog.h"

#include <new>
#include <string>

#include "analysis/recorder/recorder.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

using LibrarySetupRow = CRecorderLibrarySetupDialog::ERow;

// A row as it is built, in the order shown.
struct SLibrarySetupRow {
    LibrarySetupRow row;
    const char* image;
    const char* name;
};
// Sets the order shown. Build files each row under its enum value, not its place here, so the enum
// must stay below kRowCount.
constexpr SLibrarySetupRow kLibrarySetupRows[] = {
    {LibrarySetupRow::kSources, "button_settings", "LBL__PLL_SOURCES"},
    {LibrarySetupRow::kPrefix, "button_edit", "LBL__PREFIX"},
    {LibrarySetupRow::kAlbum, "button_edit", "LBL__DESC_ALBUM"},
    {LibrarySetupRow::kArtist, "button_edit", "LBL__DESC_ARTIST"},
};
// An empty tag shows this; an empty prefix shows as it is.
constexpr const char* kNoTagText = "-/-";

constexpr auto LibrarySetupOf = &IDialogWindow::FromObjectAs<CRecorderLibrarySetupDialog>;

}  // namespace

// Without a recorder this returns before the settings area is marked. The fields go out as typed:
// the spaces DescriptionOf puts in for control characters are for display and don't reach the
// recorder.
void CRecorderLibrarySetupDialog::CWindowData::OnDone(IDialogWindow*) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return;
    recorder->SetNamePrefix(util::ToUtf8(fields.prefix));
    recorder->SetTagAlbum(util::ToUtf8(fields.album));
    recorder->SetTagArtist(util::ToUtf8(fields.artist));
    settings::Host().SetDirtyFlag(settings::kAreaRecorder);
}

// With this dialog at hand the defaults go through StoreText, so the rows change on screen along
// with the fields; otherwise the fields alone are set. The recorder keeps its texts until OnDone.
void CRecorderLibrarySetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CRecorderLibrarySetupDialog*>(dialog);
    if (self == nullptr) {
        fields = SFields{kDefaultPrefix, {}, {}};
        return;
    }
    self->StoreText(ERow::kPrefix, kDefaultPrefix);
    self->StoreText(ERow::kAlbum, u"");
    self->StoreText(ERow::kArtist, u"");
}

CRecorderLibrarySetupDialog::CRecorderLibrarySetupDialog(IGUIWindowData* data)
    : TDialogOnData(data) {}

IDialogWindow* CRecorderLibrarySetupDialog::Show() {
    auto* data = new (std::nothrow) CWindowData();
    if (data == nullptr) return nullptr;
    if (const CRecorder* recorder = CRecorder::Instance()) {
        data->fields.prefix = util::ToUtf16(recorder->NamePrefix());
        data->fields.album = util::ToUtf16(recorder->TagAlbum());
        data->fields.artist = util::ToUtf16(recorder->TagArtist());
    }
    return OpenDialogEntry("RecorderLibrarySetupDialog::Show", kWindowId, data, nullptr);
}

bool CRecorderLibrarySetupDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    // The default bar: Cancel, Undo and Done.
    return InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData);
}

std::string CRecorderLibrarySetupDialog::DescriptionOf(ERow row, const std::u16string& text) {
    if (text.empty() && row != ERow::kPrefix) return kNoTagText;
    // The text is stored as typed; its row draws a control character (a
    // TAB, which the row's label would take for a line break) as a space.
    std::string shown = util::ToUtf8(text);
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would read as -61, pass the test
    // below 0x20 and be blanked, breaking the letter it begins. As 195 it is kept.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return shown;
}

// The pointer leads into the window data, so a write through it changes what OnDone sends. Null
// means there is no window data or the row is the sources row, which has no text.
std::u16string* CRecorderLibrarySetupDialog::FieldOf(ERow row) {
    SFields* f = Fields();
    if (f == nullptr) return nullptr;
    switch (row) {
        case ERow::kPrefix:
            return &f->prefix;
        case ERow::kAlbum:
            return &f->album;
        case ERow::kArtist:
            return &f->artist;
        case ERow::kSources:
            break;
    }
    return nullptr;
}

bool CRecorderLibrarySetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr || Fields() == nullptr) return false;
    // The held row pointers are cleared along with the list, so RowOf can't return a removed
    // entry, even when a row fails and Build returns early.
    view->RemoveAllEntries();
    rows_.fill(nullptr);
    descriptions_.fill({});
    for (const SLibrarySetupRow& r : kLibrarySetupRows) {
        const std::string name = util::LocalizedUtf8(r.name);
        const std::u16string* field = FieldOf(r.row);
        const std::string description = field != nullptr
                                            ? DescriptionOf(r.row, *field)
                                            : util::LocalizedUtf8("LBL__PLL_SOURCES_DESC");
        // The button carries the dialog but no row number; OnRowButton finds the row by comparing
        // the control with rows_.
        ListEntry* entry =
            AddButtonEntry(r.image, name.c_str(), description.c_str(), &OnRowButton,
                           new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
        if (entry == nullptr) return false;
        rows_[static_cast<size_t>(r.row)] = entry;
        descriptions_[static_cast<size_t>(r.row)] = description;
    }
    return true;
}

void CRecorderLibrarySetupDialog::Press(ERow row) {
    if (row == ERow::kSources) {
        IDialogWindow* sources = SourcesSetupDialog::Show();
        if (sources != nullptr && GetChildDialog() == nullptr) AttachChild(sources);
        DialogHost().HapticFeedback();
        return;
    }
    const std::u16string* field = FieldOf(row);
    // One text entry at a time: the open one answers for its own row.
    if (field == nullptr || GetLabelEditor() != nullptr) return;
    // Set before the entry opens, since the answer carries no row. The check above keeps a second
    // tap from changing it meanwhile.
    editing_ = row;
    // The answer finds this dialog again by its window id: the text entry
    // may outlive it.
    OpenLabelEntry(*this, field->c_str(), 0, &OnTextEntered);
    DialogHost().HapticFeedback();
}

void CRecorderLibrarySetupDialog::StoreText(ERow row, const std::u16string& text) {
    std::u16string* field = FieldOf(row);
    if (field == nullptr) return;
    *field = text;
    std::string& shown = descriptions_[static_cast<size_t>(row)];
    shown = DescriptionOf(row, text);
    if (ListEntry* entry = RowOf(row)) entry->SetDescription(shown.c_str());
}

void CRecorderLibrarySetupDialog::OnRowButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    CRecorderLibrarySetupDialog* self = LibrarySetupOf(button);
    if (self == nullptr) return;
    for (size_t i = 0; i < self->rows_.size(); ++i) {
        const ListEntry* entry = self->rows_[i];
        // The tap may report the row's control or its panel, so both are compared. The index found
        // is the enum value, as Build stored it.
        if (entry != nullptr && (entry->control == button || entry->panel == button)) {
            self->Press(static_cast<ERow>(i));
            return;
        }
    }
}

void CRecorderLibrarySetupDialog::OnTextEntered(const char16_t* text, void*) {
    auto* self = dynamic_cast<CRecorderLibrarySetupDialog*>(FindOpenDialog(kWindowId));
    // A null text leaves the field as it was; an empty one is stored, so an album then shows
    // "-/-".
    if (self == nullptr || text == nullptr) return;
    self->StoreText(self->editing_, std::u16string(text));
}

}  // namespace ovix::mp
