// The language dialog: one row per language file the string indexes offer,
// ordered by file name, with a radio switch each (one always on); Done makes
// the chosen language current, saves it ("Locale:") and reloads every text,
// then the interface is rebuilt; Undo picks the device's language. A file of
// another format version than the player's shows its name in yellow.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/localization.h"
#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp::ui {

class LanguageSelectDialog final : public IListViewDialog {
public:
    // The format version of the player's own language files.
    static constexpr int32_t kCurrentVersion = 70;

    class CWindowData final : public IGUIWindowData {
    public:
        // A private copy of both indexes, read now, and the rows they give.
        CWindowData();
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        void OnCancel(IDialogWindow* dialog) override;

        // One row per distinct language file a choice loads (its first such
        // entry, the shipped one for a file in both indexes), by the file
        // name's UTF-16 units: an entry whose locale a later file also offers
        // gives none. A name two rows share is followed by the locale.
        struct SRow {
            uint32_t index = 0;
            uint32_t entry = 0;
            std::string name;  // as the row shows it, UTF-8
        };
        // The initial row while the stored choice is a language no index
        // offers: any row is a change.
        static constexpr uint32_t kNoRow = 0xFFFFFFFFu;
        const std::vector<SRow>& Rows() const { return rows_; }
        const SLanguageFile& EntryOf(const SRow& row) const;
        uint32_t current = 0;
        uint32_t initial = 0;
        // The first row whose locale is `locale` byte for byte; `fallback`
        // when none is.
        uint32_t RowOfLocale(const std::string& locale, uint32_t fallback) const;

    protected:
        // The dialog has gone for good: a damaged-library notice the first
        // start held back shows now.
        ~CWindowData() override;

    private:
        std::vector<SStringIndex> indexes_;
        std::vector<SRow> rows_;
    };

    explicit LanguageSelectDialog(IGUIWindowData* data);
    ~LanguageSelectDialog() override;

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    // Back (Escape) leaves the language as it is and, as Cancel does, keeps
    // the player from asking again by itself.
    bool OnBack(bool closing) override;

    // The switch of each built row, in row order.
    const std::vector<ovix::gfx::IGUIItem*>& Switches() const { return switches_; }
    static void OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control);

private:
    CWindowData* Data();

    std::vector<ovix::gfx::IGUIItem*> switches_;  // owned by the rows
};

// Registers the dialog's class under "LANG-SELECT", with the script's opener
// (the settings root's language row); false withdraws both.
void RegisterLanguageDialog(bool on);

}  // namespace ovix::mp::ui
