// The theme list: the theme files of the user's data folder (names that
// begin "theme" in any letter case, end ".xml" and hold a "theme" root), the
// current theme's row switched on; Done makes the chosen one current, saves
// it ("UIThemeFile:") and rebuilds the whole interface in its colours. A long
// press on a theme opens its set-up dialog as the list's child. Without a
// "theme.xml" in the folder a row for the default theme comes first.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <string>

#include "ui/appearance/file_list_dialog.h"

namespace ovix::mp::ui {

class ThemeListDialog final : public FileListDialog {
public:
    static constexpr const char* kWindowId = "THEME-LIST";
    static constexpr const char* kTitleKey = "DLG_UI_THEME__THEME_LIST_TITLE";
    static constexpr const char* kPrefix = "theme";
    static constexpr const char* kExtension = "xml";

    class CWindowData final : public FileListDialog::CWindowData {
    public:
        // Over the data folder, the current theme selected.
        CWindowData();
        void OnAttach(IDialogWindow* dialog, uint32_t flags) override;
        // The chosen theme becomes current (nothing when it already is).
        void OnDone(IDialogWindow* dialog) override;
        // The default theme chosen, the folder listed again.
        void OnUndo(IDialogWindow* dialog) override;
        void OnCancel(IDialogWindow*) override {}
        // A file with a "theme" root, shown by its theme's name.
        bool AcceptItem(SFileItem& item) override;
        // The theme's set-up dialog, as the list's child.
        void OnItemHold(IDialogWindow* dialog, const SFileItem& item) override;
        // Scan, then the default theme's row in front when the folder has
        // no "theme.xml".
        void ScanWithDefault();
        // The selected theme's row; while its file is gone (the store draws
        // the built-in look and keeps the choice), the default theme's.
        const std::string& ShownSelection() const override;

        ThemeListDialog* owner = nullptr;
    };

    explicit ThemeListDialog(IGUIWindowData* data);
    // The window data may stay in the dialog stack: it forgets this dialog.
    ~ThemeListDialog() override;

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // Registers the class and the script's opener under "THEME-LIST";
    // false withdraws both.
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
};

// The localised name of the default theme.
std::string DefaultThemeName();
// After another theme was chosen or the current one restored: the log names
// the theme in use and the look is announced as changed (NotifyLookChanged).
void RebuildForNewLook();

}  // namespace ovix::mp::ui
