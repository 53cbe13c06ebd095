// The theme set-up dialog: the file operations on one theme file of the data
// folder, titled by the theme's name. Rename writes the new name into the
// file; Duplicate copies the file beside itself under its name, "_", the
// current second and ".xml" (never over a file that exists); Restore, for the
// built-in themes only, writes the shipped file over the user's copy (a
// failed copy keeps the old file); Delete removes the file (a link, not what
// it points to). An open theme list is rebuilt after each; restoring the
// current theme loads it again and rebuilds the whole interface.
//
// The file is named by a plain file name: one with a folder part, "." or
// ".." opens no dialog, so no operation reaches outside the folder.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"

namespace ovix::mp::ui {

class ThemeSetupDialog final : public TLibraryDialog<ThemeSetupDialog> {
public:
    static constexpr const char* kWindowId = "THEME-MNG";
    static constexpr const char* kClassKey = kWindowId;
    // The theme list an operation rebuilds.
    static constexpr const char* kListWindowId = "THEME-LIST";

    class CWindowData final : public IGUIWindowData {
    public:
        // The file read now (the media folder's when the folder has none).
        CWindowData(std::string folder, std::string file);
        std::string folder;
        std::string file;
        // As the file names it; after a rename, the new name.
        std::string themeName;
        TiXmlDocument document;
    };

    enum class EAction { kRename, kDuplicate, kRestore, kDelete };

    explicit ThemeSetupDialog(IGUIWindowData* data);
    ~ThemeSetupDialog() override;

    // The entry's record: first the folder, second the file name.
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    bool CreateWindow() override;
    // Rename, Duplicate, Restore (the built-in themes only), Delete.
    bool Build() override;

    // Whether the file is one the player ships ("theme_grey.xml",
    // "theme_light.xml"), which Restore offers for.
    static bool IsBuiltInTheme(const std::string& file);
    // The name a duplicate made at `seconds` gets.
    static std::string DuplicateName(const std::string& file, int64_t seconds);

    // What the rows' buttons run.
    void Run(EAction action);
    // The text entry's answer to Rename.
    void NameEntered(const std::string& text);

    // The rows' actions, in row order.
    const std::vector<EAction>& Actions() const { return actions_; }

    static void OnRowButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnNameEntered(const char16_t* text, void* user);

private:
    void Rename();
    void Duplicate();
    void Restore();
    void Delete();
    // After a change of the folder's files: an open theme list lists them
    // again.
    static void RebuildThemeList();

    SButtonDesc done_;
    std::vector<EAction> actions_;
};

}  // namespace ovix::mp::ui
