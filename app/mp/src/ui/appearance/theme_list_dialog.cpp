/*
 * Lists the theme files of the data folder and makes the chosen one the player's current theme.
 * The window data starts from the store's current file; each Build scans the folder again, with
 * AcceptItem reading a theme header per file, and the base then makes the rows. Done hands the
 * selection to the theme store, and only a change the store took marks the settings and announces
 * the new look. The window data points back to its dialog from OnAttach until the dialog's
 * destructor, so that a long press can attach the set-up dialog as a child.
 */
#include "ui/appearance/theme_list_dialog.h"

#include <tinyxml.h>

#include <new>
#include <string>
#include <utility>

#include "fs/sources_host.h"
#include "oxalib/oxalcp/log.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/appearance/appearance_values.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"

namespace ovix::mp::ui {

namespace {

// Folds ASCII letters only; the bytes of other UTF-8 characters must match exactly.
bool SameNoCase(const std::string& a, const char* b) {
    const std::string other = b;
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(other[i])) return false;
    }
    return true;
}

std::string ThemeFileCurrent() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->ThemeFile() : CUITheme::kDefaultThemeFile;
}

}  // namespace

std::string DefaultThemeName() { return util::Texts().GetLocalizedText("LBL__DEFAULT"); }

void RebuildForNewLook() {
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "theme \"%s\" in use", ThemeFileCurrent().c_str());
    general::NotifyLookChanged();
}

// ---- window data ------------------------------------------------------------------

ThemeListDialog::CWindowData::CWindowData()
    : FileListDialog::CWindowData(fs::SourcesHost().GetProductDataFolder(), ThemeFileCurrent()) {
    // The base lists nothing while no filter is set, so both are set here, before Build runs the
    // first scan.
    prefix = kPrefix;
    extension = kExtension;
}

void ThemeListDialog::CWindowData::OnAttach(IDialogWindow* dialog, uint32_t) {
    owner = dynamic_cast<ThemeListDialog*>(dialog);
}

bool ThemeListDialog::CWindowData::AcceptItem(SFileItem& item) {
    CUITheme* theme = GetThemeStore();
    if (theme == nullptr) return false;
    TiXmlDocument document;
    int32_t version = 0;
    int64_t timestamp = -1;
    std::string name;
    if (theme->ReadThemeHeader(document, version, timestamp, name, folder, item.fileName, true) ==
        nullptr)
        return false;
    // The default theme's name is matched in any letter case and shown localised. Other names pass
    // through ShownFileName, so a line break inside one cannot add a line to the row.
    item.displayName =
        SameNoCase(name, CUITheme::kDefaultThemeName) ? DefaultThemeName() : ShownFileName(name);
    item.description = ShownFileName(item.fileName) + "\n" + FolderUnderDocuments(folder);
    return true;
}

void ThemeListDialog::CWindowData::ScanWithDefault() {
    Scan();
    // The comparison is exact: a "Theme.xml" passes the prefix filter but does not count as the
    // default, and neither does a "theme.xml" that AcceptItem turned down.
    for (const SFileItem& item : items)
        if (item.fileName == CUITheme::kDefaultThemeFile) return;
    SFileItem made;
    made.fileName = CUITheme::kDefaultThemeFile;
    made.displayName = DefaultThemeName();
    made.description = made.fileName + "\n" + FolderUnderDocuments(folder);
    items.insert(items.begin(), std::move(made));
}

// Leaves `selected` as it is, so Done on an untouched list still finds the store's own name and
// changes nothing. The fallback is static because a reference to it is returned.
const std::string& ThemeListDialog::CWindowData::ShownSelection() const {
    static const std::string kDefault = CUITheme::kDefaultThemeFile;
    for (const SFileItem& item : items)
        if (item.fileName == selected) return selected;
    return kDefault;
}

void ThemeListDialog::CWindowData::OnDone(IDialogWindow*) {
    CUITheme* theme = GetThemeStore();
    if (theme == nullptr || selected == theme->ThemeFile()) return;
    const std::string before = theme->ThemeFile();
    theme->SetThemeFile(selected, true);
    // A name the store refuses (one with a folder part) changes nothing.
    if (theme->ThemeFile() == before) return;
    settings::Host().SetDirtyFlag(settings::kAreaUi);
    RebuildForNewLook();
}

void ThemeListDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // Only the list's selection changes here; the store keeps its theme until Done.
    selected = CUITheme::kDefaultThemeFile;
    ScanWithDefault();
    // The rebuild reports the user's activity.
    if (dialog != nullptr)
        dialog->Rebuild();
    else
        DialogHost().OnUserActivity();
}

void ThemeListDialog::CWindowData::OnItemHold(IDialogWindow*, const SFileItem& item) {
    IDialogWindow* setup = ovix::mp::ThemeSetupDialog::Show(folder.c_str(), item.fileName.c_str());
    if (setup == nullptr || owner == nullptr || owner->GetChildDialog() != nullptr) return;
    owner->AttachChild(setup);
}

// ---- the dialog --------------------------------------------------------------------

ThemeListDialog::ThemeListDialog(IGUIWindowData* data) : FileListDialog(data, nullptr, false) {
    // Attached here and not by the base constructor: while that runs the object is not yet a
    // ThemeListDialog, and the cast in OnAttach would give null.
    if (IGUIWindowData* d = GetWindowData()) d->OnAttach(this, 1);
}

ThemeListDialog::~ThemeListDialog() {
    auto* d = dynamic_cast<CWindowData*>(GetWindowData());
    // Cleared only when it still names this dialog, since kept window data may have been attached
    // to another one since.
    if (d != nullptr && d->owner == this) d->owner = nullptr;
}

IDialogWindow* ThemeListDialog::Construct(IGUIWindowData* data, const void*) {
    if (data != nullptr) return CreateFromWindowData(data);
    return DialogOverNewData<ThemeListDialog, CWindowData>();
}

IDialogWindow* ThemeListDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<ThemeListDialog, CWindowData>(data);
}

void ThemeListDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &ThemeListDialog::Construct : nullptr);
    // The appearance set-up opens the list; the script reaches it directly.
    const DialogOpener opener = [] { return ovix::mp::ThemeListDialog::Show(); };
    RegisterDialogOpener(kWindowId, on ? opener : nullptr);
}

bool ThemeListDialog::CreateWindow() {
    return OpenWindow(kWindowId, kTitleKey, &CreateFromWindowData);
}

bool ThemeListDialog::Build() {
    auto* d = dynamic_cast<CWindowData*>(GetWindowData());
    if (d == nullptr) return false;
    // The scan must come before the base makes rows from `items`; it also picks up what the set-up
    // dialog renamed, copied or deleted.
    d->ScanWithDefault();
    return FileListDialog::Build();
}

}  // namespace ovix::mp::ui
