// A library group's own order and display options ("GROUP-SETUP"), or the
// default of a whole category for id 0: four option switches and the row that
// opens the sort-mode chooser. Only Done stores (plist_group_setup_v3), and
// only what changed since the dialog opened; Undo clears the four options
// and keeps the sort mode.
//
// The sort-mode chooser is shared with the other set-up dialogs: it writes
// the chosen mode straight into its opener's window data, which it holds a
// reference on while it is open, so a mode confirmed there is stored only by
// the opener's own Done.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/interfaces.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

// The sort modes as the chooser offers them (mode n is bit n of a mask).
struct SSortModeOffer {
    bool composer = false;  // the composer category is enabled
    bool rating = false;    // ratings are on
    bool tempo = false;     // the library holds analysed tempos
};

// The chooser's listener: one entry per offered mode 1 to 13 of the mask,
// the current one marked; Done with none marked sets the category's default
// mode; Undo marks the default.
class SSortModeDialogEventListener final : public ui::IListSelectDialog::IEventListener {
public:
    // `owner` (a reference is taken) holds `mode`.
    SSortModeDialogEventListener(int32_t kind, uint64_t id, IGUIWindowData* owner, uint32_t* mode,
                                 int64_t mask);
    SSortModeDialogEventListener(const SSortModeDialogEventListener&) = delete;
    SSortModeDialogEventListener& operator=(const SSortModeDialogEventListener&) = delete;

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    void GetDefaultChoice(ui::IListSelectDialog* chooser, int64_t& id) override;

    // The chooser's title and its entries (mode, label) as Fill makes them.
    static std::string TitleText(uint64_t id);
    static std::string ModeLabel(uint32_t mode);
    static bool IsOffered(uint32_t mode, int64_t mask, const SSortModeOffer& offer);

private:
    int8_t state_ = -1;  // -1 nothing heard, 0 an entry was selected, 1 none
    int32_t kind_;
    uint64_t id_;
    ovix::auto_deref_ptr<IGUIWindowData> owner_;
    uint32_t* mode_;  // inside the owner
    int64_t mask_;
};

// Opens the chooser for a group on the mode `mode` inside `owner`, offering
// the modes of `mask` (-1 all); null while the interface is suspended or
// when it cannot open. The caller attaches it as its child.
ui::IListSelectDialog* ShowSortModeChooser(int32_t kind, uint64_t id, IGUIWindowData* owner,
                                           uint32_t* mode, int64_t mask);

class CGroupSetupDialog final : public TLibraryDialog<CGroupSetupDialog> {
public:
    static constexpr const char* kWindowId = "GROUP-SETUP";
    static constexpr const char* kClassKey = GroupSetupDialog::kClassKey;
    static constexpr const char* kTitleKey = "DLG_GRPSETUP__TITLE";
    // The option bits.
    static constexpr uint32_t kFileNameFromMetadata = 1, kReverse = 2, kNoTrackNumbers = 4,
                              kFileName = 8;

    class CWindowData final : public IGUIWindowData {
    public:
        // The group's stored setting (its row, else the category's, else the
        // category's default mode with no options).
        CWindowData(int32_t kind, uint64_t id);
        // Stores a changed setting and tells the player.
        void OnDone(IDialogWindow* dialog) override;
        // Clears the four options; the sort mode stays.
        void OnUndo(IDialogWindow* dialog) override;

        int32_t kind = 0;
        uint64_t id = 0;
        uint32_t sortMode = 0, flags = 0;
        uint32_t openedMode = 0, openedFlags = 0;

    protected:
        ~CWindowData() override = default;
    };

    // The switch rows in the order they are built.
    enum class ESwitch : int32_t { kReverse, kTrackNumbers, kFromMetadata, kFileName };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CGroupSetupDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    bool Build() override;

    // A switch turned to `on`, as its handler does.
    void Switch(ESwitch which, bool on);
    // Whether a switch shows on for these flags.
    static bool SwitchShowsOn(ESwitch which, uint32_t flags);
    // The sort row: the chooser as this dialog's child.
    ui::IListSelectDialog* OpenSortChooser();
    // The switches set from the flags again.
    void ShowFlags(bool animated);
    ovix::gfx::IGUIItem* SwitchItem(ESwitch which) const {
        return switches_[static_cast<int32_t>(which)];
    }

    static void OnSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnSortRow(int32_t value, ovix::gfx::IRenderable* item);

private:
    ovix::gfx::IGUIItem* switches_[4] = {};  // held by their rows
};

}  // namespace ovix::mp
