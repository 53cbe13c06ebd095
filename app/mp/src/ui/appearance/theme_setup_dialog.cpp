/*
 * Offers the file operations on one theme file as a list of buttons and runs the one pressed. Each
 * button carries the dialog and its action, which OnRowButton passes to Run. Duplicate, Restore
 * and Delete do their work at once, log the outcome, refresh what is open and close the dialog
 * whether or not they succeeded. Rename only opens a text entry; the answer arrives later through
 * OnNameEntered, and the dialog stays open. Paths are joined from the window data's folder and
 * file, whose name is checked as a plain one before the window opens.
 */
#include "ui/appearance/theme_setup_dialog.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "fs/sources_host.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "ui/appearance/file_list_dialog.h"
#include "ui/appearance/theme_list_dialog.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "uikit/theme_store.h"
#include "util/files/file_replace.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace {

// Shipped themes are small; a bigger file in the media folder is not one.
constexpr long kMaxShippedThemeBytes = 4L << 20;

// An empty folder gives the bare file name; "a" and "a/" both give "a/b" for the file "b".
std::string JoinPath(const std::string& folder, const std::string& file) {
    if (folder.empty() || folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

void LogTheme(const char* what, const std::string& file) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "theme file %s: \"%s\"", what, ShownFileName(file).c_str());
}

// The whole file, or false when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out) {
    // On false `out` may hold part of the file, so callers use it only after true.
    FILE* f = oxa::fs::open_stream(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        out.append(buffer, n);
        // Checked after each block, so at most one buffer beyond the limit is held in memory. A
        // file of exactly 4 MiB still passes.
        if (static_cast<long>(out.size()) > kMaxShippedThemeBytes) ok = false;
        // A short block means the end or an error, which ferror tells apart below. A file of
        // exactly 8192 bytes takes a third read that returns 0.
        if (n < sizeof buffer || !ok) break;
    }
    if (std::ferror(f) != 0) ok = false;
    std::fclose(f);
    return ok;
}

struct SActionRow {
    ThemeSetupDialog::EAction action;
    const char* nameKey;
    const char* descriptionKey;
    const char* icon;
};

// Build walks this table from top to bottom, so its order is the order of the rows.
constexpr SActionRow kActionRows[] = {
    {ThemeSetupDialog::EAction::kRename, "LBL__RENAME", "LBL__RENAME_DESC", "button_edit"},
    {ThemeSetupDialog::EAction::kDuplicate, "LBL__DUP", "LBL__DUP_DESC", "button_new"},
    {ThemeSetupDialog::EAction::kRestore, "LBL__RESET", "LBL__RESET_DESC", "button_undo"},
    {ThemeSetupDialog::EAction::kDelete, "LBL__DELETE", "LBL__DELETE_DESC", "button_cancel"},
};

// A row button's user data: the dialog and the row's action.
struct SActionUD final : public UserData {
    SActionUD(ThemeSetupDialog* dialog, ThemeSetupDialog::EAction action)
        : UserData(kInteger, static_cast<intptr_t>(action)), dialog(dialog), action(action) {}
    ThemeSetupDialog* dialog;
    ThemeSetupDialog::EAction action;
};

}  // namespace

// ---- window data ------------------------------------------------------------------

ThemeSetupDialog::CWindowData::CWindowData(std::string folder_in, std::string file_in)
    : folder(std::move(folder_in)), file(std::move(file_in)) {
    CUITheme* theme = GetThemeStore();
    int32_t version = 0;
    int64_t timestamp = -1;
    // A name that is not plain is never read; themeName then stays empty and CreateWindow refuses
    // the window.
    if (theme != nullptr && IsPlainThemeFileName(file))
        theme->ReadThemeHeader(document, version, timestamp, themeName, folder, file, true);
}

// ---- the dialog --------------------------------------------------------------------

ThemeSetupDialog::ThemeSetupDialog(IGUIWindowData* data) : TLibraryDialog(data) {
    // The button bar in CreateWindow points at this member, so its type is set before any window
    // is made.
    done_.type = kButtonDone;
}

ThemeSetupDialog::~ThemeSetupDialog() = default;

IDialogWindow* ThemeSetupDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    // The pointer arrives untyped: callers must pass an SParams, folder first and file second.
    const auto* p = static_cast<const ovix::mp::ThemeSetupDialog::SParams*>(params);
    // A theme is named by a file inside the folder, never by a path.
    if (p == nullptr || p->first.empty() || !IsPlainThemeFileName(p->second)) return nullptr;
    return DialogOverNewData<ThemeSetupDialog, CWindowData>(p->first, p->second);
}

bool ThemeSetupDialog::IsBuiltInTheme(const std::string& file) {
    return file == "theme_grey.xml" || file == "theme_light.xml";
}

std::string ThemeSetupDialog::DuplicateName(const std::string& file, int64_t seconds) {
    // The old extension stays inside the new name: "theme_grey.xml" at second 1700000000 gives
    // "theme_grey.xml_1700000000.xml". That still begins with "theme" and ends in ".xml", so the
    // theme list's filters pass the copy.
    const size_t slash = file.rfind('/');
    const std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
    return last + "_" + std::to_string(static_cast<long long>(seconds)) + ".xml";
}

bool ThemeSetupDialog::CreateWindow() {
    CWindowData* d = Data();
    // Checked again because kept window data reaches the dialog through CreateFromWindowData, past
    // the check in Construct.
    if (d == nullptr || !IsPlainThemeFileName(d->file)) return false;
    SButtonBar bar = {1, &done_};
    if (!InitWindow(kWindowId, nullptr, &bar, &CreateFromWindowData)) return false;
    CreateTitleBar();
    const std::string title = !d->themeName.empty() ? d->themeName : ShownFileName(d->file);
    util::SetDialogTitle(this, title.c_str(), title.size());
    return IsOpen();
}

bool ThemeSetupDialog::Build() {
    CWindowData* d = Data();
    ListView* view = EnsureShownListView();
    if (d == nullptr || view == nullptr) return false;
    view->RemoveAllEntries();
    // Cleared together with the rows, so that both lists stay in step when the dialog is built
    // again.
    actions_.clear();
    for (const SActionRow& row : kActionRows) {
        // With this row left out, positions and enum values part: for "theme_blue.xml" the third
        // row is kDelete, whose value is 3, not 2. Use Actions() to map a row to its action.
        if (row.action == EAction::kRestore && !IsBuiltInTheme(d->file)) continue;
        const std::string name = util::Texts().GetLocalizedText(row.nameKey);
        const std::string description = util::Texts().GetLocalizedText(row.descriptionKey);
        if (AddButtonEntry(row.icon, name.c_str(), description.c_str(), &OnRowButton,
                           new SActionUD(this, row.action), nullptr, nullptr) == nullptr)
            return false;
        // Added only once the row exists, so a Build that fails midway leaves no action without a
        // row.
        actions_.push_back(row.action);
    }
    return true;
}

void ThemeSetupDialog::OnRowButton(int32_t, ovix::gfx::IRenderable* button) {
    auto* ud = button != nullptr ? dynamic_cast<SActionUD*>(button->GetUserData()) : nullptr;
    if (ud != nullptr && ud->dialog != nullptr) ud->dialog->Run(ud->action);
}

void ThemeSetupDialog::Run(EAction action) {
    switch (action) {
        case EAction::kRename:
            Rename();
            break;
        case EAction::kDuplicate:
            Duplicate();
            break;
        case EAction::kRestore:
            // Run is public and can be called without a row, so the rule Build applies to the
            // Restore row is repeated here.
            if (CWindowData* d = Data(); d != nullptr && IsBuiltInTheme(d->file)) Restore();
            break;
        case EAction::kDelete:
            Delete();
            break;
    }
}

void ThemeSetupDialog::RebuildThemeList() {
    // The rebuild reports the user's activity too.
    if (IDialogWindow* list = FindOpenDialog(kListWindowId)) list->Rebuild();
}

void ThemeSetupDialog::Rename() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    WString wide = util::WideFromUtf8(d->themeName.c_str());
    // Copied with an explicit length into a string of its own, which gives the entry UTF-16 text.
    // The cast relies on WString's units being 16 bits wide.
    const std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
    // The answer finds this dialog again by its window id: the text entry
    // may outlive it.
    OpenLabelEntry(*this, units.c_str(), 0, &OnNameEntered);
    DialogHost().HapticFeedback();
}

void ThemeSetupDialog::OnNameEntered(const char16_t* text, void*) {
    auto* dialog = dynamic_cast<ThemeSetupDialog*>(FindOpenDialog(kWindowId));
    if (dialog == nullptr || text == nullptr) return;
    dialog->NameEntered(util::ToUtf8(text));
}

void ThemeSetupDialog::NameEntered(const std::string& text) {
    CWindowData* d = Data();
    CUITheme* theme = GetThemeStore();
    // An empty or unchanged answer leaves the file alone.
    if (d == nullptr || theme == nullptr || text.empty() || text == d->themeName) return;
    // Title and themeName follow only after the store reports success, so a failed write leaves
    // the old name showing.
    if (!theme->RenameThemeFile(text, d->folder, d->file)) return;
    LogTheme("renamed", d->file);
    util::SetDialogTitle(this, text.c_str(), text.size());
    d->themeName = text;
    RebuildThemeList();
}

void ThemeSetupDialog::Duplicate() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const std::string copy = DuplicateName(d->file, static_cast<int64_t>(std::time(nullptr)));
    const uint32_t mode = 0666;
    const std::string target = JoinPath(d->folder, copy);
    // Never over an existing file (a link counts, wherever it points): a
    // second copy within the same second makes none. The copy itself keeps
    // an existing file too and answers 0 for it, so it is looked for first.
    struct stat existing;
    const bool taken = ::lstat(target.c_str(), &existing) == 0;
    const bool made =
        !taken &&
        oxa::fs::copy_file(target.c_str(), JoinPath(d->folder, d->file).c_str(), false, &mode) == 0;
    LogTheme(made ? "duplicated" : "not duplicated", copy);
    RebuildThemeList();
    // After Close neither members nor window data are used; the list is rebuilt and the result
    // logged before it.
    Close(true);
    DialogHost().HapticFeedback();
}

void ThemeSetupDialog::Restore() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const std::string media = fs::SourcesHost().GetMediaFolder();
    std::string bytes;
    // The order matters: the user's copy is replaced only after the shipped file was read
    // completely, so a missing, oversized or unreadable source leaves it untouched.
    const bool restored = !media.empty() && ReadWhole(JoinPath(media, d->file), bytes) &&
                          util::ReplaceFileContents(JoinPath(d->folder, d->file), bytes, 0666,
                                                    util::EReplaceMode::kExactly);
    LogTheme(restored ? "restored" : "not restored", d->file);
    CUITheme* theme = GetThemeStore();
    // The name alone is not enough, as a file in another folder may share it; only the data
    // folder's file is taken as the current theme.
    if (restored && theme != nullptr && theme->ThemeFile() == d->file &&
        d->folder == fs::SourcesHost().GetProductDataFolder()) {
        // Loaded before the look is announced, so that whatever redraws then finds the restored
        // colours in the store.
        theme->Load();
        RebuildForNewLook();
    } else {
        RebuildThemeList();
    }
    Close(true);
    DialogHost().HapticFeedback();
}

void ThemeSetupDialog::Delete() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // A link goes, never what it points to.
    const bool removed = oxa::fs::remove_file(JoinPath(d->folder, d->file).c_str()) == 0;
    LogTheme(removed ? "deleted" : "not deleted", d->file);
    RebuildThemeList();
    Close(true);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::ui
