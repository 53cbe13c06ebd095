// The file list: the files of one folder whose names pass a prefix filter
// (any letter case) and an extension filter (exact), one row each with a
// switch of which one at most is on; a long press hands the row's file to the
// window data. A base: its window data decides which files are listed, what
// their rows show, what a long press does and what Done keeps (the base's
// Done keeps nothing). The theme list stands on it.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp::ui {

class FileListDialog : public IListViewDialog {
public:
    static constexpr const char* kWindowId = "FILE-LIST";
    static constexpr const char* kTitleKey = "LBL__STORAGE";

    // One listed file. The texts are UTF-8; empty ones show the file name
    // and no second line.
    struct SFileItem {
        std::string displayName;
        std::string description;
        uint32_t kind = 0;  // the listing's kind bits: 16 folder, 8 file, 1 read-only
        std::string fileName;
    };

    // What the dialog is opened over.
    struct SParams {
        std::string folder;
        std::string selected;
    };

    class CWindowData : public IGUIWindowData {
    public:
        CWindowData(std::string folder, std::string selected);

        // Lists the folder anew: sorted by name in natural order, "." and
        // ".." left out, every name that passes the filters offered to
        // AcceptItem. No filter set, or a folder that cannot be listed:
        // no items.
        void Scan();
        // Undo: the listing again, rebuilt on the next frame.
        void OnUndo(IDialogWindow* dialog) override;
        // Whether a name passes the filters (both when both are set).
        bool PassesFilters(const std::string& name) const;

        // Decides whether the file is listed and may fill its texts; the
        // base lists every file.
        virtual bool AcceptItem(SFileItem& item) { return true; }
        // A long press on the file's row.
        virtual void OnItemHold(IDialogWindow* dialog, const SFileItem& item) {}
        // The file whose row shows switched on; the base shows the selected.
        virtual const std::string& ShownSelection() const { return selected; }

        std::string folder;
        std::string selected;
        std::string prefix;
        std::string extension;
        std::vector<SFileItem> items;

    protected:
        ~CWindowData() override = default;
    };

    // Around kept window data (one reference taken), or new data over the
    // record's folder and selection without filters; then the data's
    // OnAttach, unless a derived dialog runs it once it is made (`attach`
    // false).
    FileListDialog(IGUIWindowData* data, const SParams* params, bool attach = true);
    ~FileListDialog() override;

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // Registers the class under its window id; false withdraws it.
    static void Register(bool on);

    bool CreateWindow() override;
    // One row per item: its display name or else its file name, its
    // description, a switch, a long press of kLongPressMs. A rebuild keeps the
    // list's first row.
    bool Build() override;
    void Activate(bool active) override { UpdateSwitches(!active); }
    // Switches on the first row whose file is the shown selection and every
    // other off; nothing while rows and items differ in number.
    virtual void UpdateSwitches(bool flag);

    const std::vector<ovix::gfx::IGUIItem*>& Switches() const { return switches_; }
    static void OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnRowEvent(int32_t value, ovix::gfx::IRenderable* panel);

    CWindowData* Data();

protected:
    // InitWindow over `window_id` with the default buttons.
    bool OpenWindow(const char* window_id, const char* title_key, DialogFactory factory);

private:
    std::vector<ovix::gfx::IGUIItem*> switches_;  // owned by the rows
};

// A file name as a row shows it: every byte that is not part of valid UTF-8,
// and every control character (a line break among them), as U+FFFD.
std::string ShownFileName(const std::string& name);

// A folder as the rows' second line shows it: relative to the Documents
// folder ("/" for the folder itself), other folders as they are.
std::string FolderUnderDocuments(const std::string& folder);

}  // namespace ovix::mp::ui
