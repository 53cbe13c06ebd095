/*
 * Lists the recorder's formats as radio rows and hands the picked one to the recorder when the
 * dialog is done. Build rebuilds the list, and AddChoices supplies a row and a choice for each
 * format record. The selection in the window data is the shared state: a radio tap moves its
 * current index, and OnDone compares that with the first one to see if there is anything to apply.
 * Rows and choices must keep the same order, because OnRow finds a format by its row's position.
 */
#include "ui/recording/format_selection_dialog.h"

#include <new>

#include "analysis/recorder/recorder.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/recording/format_setup_dialog.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kFormatListTitleKey = "LBL__DESC_FORMAT";
// The windows that show the current format.
constexpr const char* kFormatShowingWindows[] = {"OP-SETTINGS", "RECORDING-SETUP"};

// The row callbacks are static and receive only the tapped control, so they find their dialog
// through it.
constexpr auto FormatListOf = &IDialogWindow::FromObjectAs<CFormatSelectionDialog>;

}  // namespace

const char* CFormatSelectionDialog::FormatName(const char* key) {
    // A null key or a key without a display name gives an empty string, so callers can use the
    // result without a null check.
    const char* name = key != nullptr ? util::GetFormatDisplayName(key) : nullptr;
    return name != nullptr ? name : "";
}

void CFormatSelectionDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CFormatSelectionDialog*>(dialog);
    CRecorder* recorder = CRecorder::Instance();
    // An index of -1 means that no row is marked; an index equal to the first one means that the
    // mark did not move. Neither reselects a format or sets the dirty flag.
    if (self == nullptr || recorder == nullptr || selection.current == -1 ||
        selection.current == selection.first)
        return;
    recorder->SelectFormat(static_cast<uint32_t>(self->IdAt(selection.current)));
    // This must follow SelectFormat, so that the rebuilt windows read the new format.
    for (const char* id : kFormatShowingWindows)
        if (IDialogWindow* open = FindOpenDialog(id)) open->Rebuild();
    settings::Host().SetDirtyFlag(settings::kAreaRecorder);
}

void CFormatSelectionDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CFormatSelectionDialog*>(dialog);
    if (self == nullptr) return;
    // WAV is looked up by its id, so its place in the list does not matter.
    const int64_t wav = RecordFormatId(kRecordWavKey);
    for (size_t i = 0; i < self->Choices().size(); ++i)
        if (self->Choices()[i].id == wav) self->SetSelection(static_cast<int32_t>(i), selection);
}

CFormatSelectionDialog::CFormatSelectionDialog(IGUIWindowData* data) : TDialogOnData(data) {
    // Data passed in is used as it is. If the allocation below fails, the dialog has no data and
    // CreateWindow refuses to open it.
    if (data != nullptr) return;
    if (auto* made = new (std::nothrow) CWindowData()) SetWindowData(made, 0);
}

bool CFormatSelectionDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindow(kWindowId, kFormatListTitleKey, nullptr, &CreateFromWindowData);
}

bool CFormatSelectionDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || EnsureShownListView() == nullptr) return false;
    // A rebuild marks the recorder's format again, keeping a moved mark.
    const SSelection kept = d->selection;
    RebuildChoices(this, d->selection);
    // With first 0 and current 2 before the rebuild, row 2 is marked again. With both at 0 the
    // recorder's format stays marked.
    if (kept.first != -1 && kept.current != kept.first) SetSelection(kept.current, d->selection);
    return true;
}

void CFormatSelectionDialog::AddChoices() {
    CWindowData* d = Data();
    CRecorder* recorder = CRecorder::Instance();
    if (d == nullptr || recorder == nullptr) return;
    const uint32_t current = recorder->CurrentFormat().id;
    const float none[2] = {0, 0};
    for (const SRecordingFormat& record : recorder->Formats().Records()) {
        ListEntry* row =
            AddListEntry(FormatName(record.key), "", &OnRow, &OnRadio, nullptr, nullptr, none, 0);
        if (row == nullptr) continue;  // the next format is still tried
        // A choice is added only after its row exists, so a failed row leaves no gap between the
        // two lists.
        AddChoice(record.id, row, record.id == current, d->selection);
    }
}

void CFormatSelectionDialog::OnRadio(int32_t, ovix::gfx::IRenderable* radio) {
    CFormatSelectionDialog* self = FormatListOf(radio);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    self->MoveSelection(self->IndexOfRadio(radio), d->selection, true,
                        dynamic_cast<ovix::gfx::IGUIItem*>(radio));
    DialogHost().HapticFeedback();
}

void CFormatSelectionDialog::OnRow(int32_t value, ovix::gfx::IRenderable* panel) {
    ListView::OnRowButton(value, panel);
    CFormatSelectionDialog* self = FormatListOf(panel);
    CRecorder* recorder = CRecorder::Instance();
    // While a set-up is open as the child, further taps open no second one.
    if (self == nullptr || recorder == nullptr || self->GetChildDialog() != nullptr) return;
    // The row's format: the choices stand in the rows' order.
    ListView* view = self->GetListView();
    if (view == nullptr) return;
    int64_t id = 0;
    for (size_t i = 0; i < view->Entries().size() && i < self->Choices().size(); ++i) {
        auto* entry = dynamic_cast<ListEntry*>(view->Entries()[i]);
        if (entry != nullptr && (entry->panel == panel || entry->rowLayer == panel))
            id = self->Choices()[i].id;
    }
    for (const SRecordingFormat& record : recorder->Formats().Records()) {
        if (static_cast<int64_t>(record.id) != id) continue;
        IDialogWindow* setup = CFormatSetupDialog::Open(record.key);
        if (setup == nullptr) return;
        // A set-up that could not be attached would stay open without a parent, so it is
        // destroyed.
        if (!self->AttachChild(setup)) setup->Destroy();
        return;
    }
}

}  // namespace ovix::mp
