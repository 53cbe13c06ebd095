// The preset list dialog: one of the player's two preset lists (the
// equaliser presets, "EQPRST-LIST", or the frequency-correction presets,
// "FCPRST-LIST"), the preset in use marked. A switch picks a preset at once;
// a long press on a row opens its management dialog; the rows' handles
// reorder the list, which Done writes; Cancel puts back the preset that was
// in use when the rows were built. The new button offers presets to add:
// the built-in catalogue, the AutoEq catalogue and the user's equaliser
// presets (correction list), or a file to import.
//
// The dialog reflects the player: it keeps preset ids, never presets, so a
// preset deleted under it is only missing from the next build.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "settings/eq_presets.h"
#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CPlayerDsp;

namespace dspdialogs {

class CEQPresetDialog final : public IListViewDialog, public IChoiceList {
public:
    // Bits of `filterFlags`: presets bound to genres, albums or folders are
    // left out of the rows.
    static constexpr uint32_t kHideGenres = 1u << 3, kHideAlbums = 1u << 5, kHideFolders = 1u << 9;

    class CWindowData final : public IGUIWindowData {
    public:
        // `current` the marked row, `first` the row of the preset in use
        // when the rows were built (or last reported by the player).
        SSelection selection;
        uint32_t filterFlags = 0;
        bool correction = false;
        // The AutoEq catalogue, loaded on first use and kept while the data
        // lives (a rebuild of the interface keeps it).
        EQPresetList autoEqCatalogue;

        // Writes a changed row order.
        void OnDone(IDialogWindow* dialog) override;
        // Puts back the preset in use when the rows were built.
        void OnCancel(IDialogWindow* dialog) override;
    };

    CEQPresetDialog(IGUIWindowData* data, const EQPresetDialog::SParams* params);
    ~CEQPresetDialog() override = default;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    bool CreateWindow() override;
    bool Build() override;
    void AddChoices() override;

    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }
    bool Correction() { return Data() != nullptr && Data()->correction; }

    // A pick of the choice at `index` (-1 none): a tap on the marked
    // correction preset switches correction presets off; else the mark
    // moves and the player makes the preset current.
    void PickChoice(int32_t index, bool tapped);
    // The player reports preset `id` (-1 none) as the current one.
    void OnPresetReported(int32_t id);
    // The management dialog of the row's preset, as this dialog's child.
    IDialogWindow* OpenPresetSetup(int32_t id);
    // The chooser of presets to add, as this dialog's child.
    ui::IListSelectDialog* OpenPresetSource();
    // The preset ids of the rows in their shown order.
    std::vector<int32_t> ShownIds() const;
    // The row's preset id, -1 for a row that is not a preset's.
    int32_t IdOfRow(const ListView::ListEntryBase* row) const;

    // Whether the filter leaves a preset of that binding out.
    static bool IsHidden(uint32_t filter_flags, int32_t bind);
    // The filter bits for the player's per-kind list switches (on: listed).
    static uint32_t FilterFlagsOf(const CPlayerDsp& player);
    // The description line of a preset's row.
    static std::string RowDescription(const SEQPreset& preset, uint32_t output_kinds,
                                      bool correction);
    // Writes the list in the order of `shown` (the hidden presets after
    // them, in their old order) when it differs from the player's; true
    // when a file was written.
    static bool StoreOrder(CPlayerDsp& player, bool correction, uint32_t filter_flags,
                           const std::vector<int32_t>& shown);
    // A copy of `source` added first to the correction list with the next
    // id, not selected; the source chooser closes and the open list dialog
    // shows it.
    static void AddCorrectionPreset(const SEQPreset& source, int32_t lock);

    static void OnPresetSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnPresetRowEvent(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnNewButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnListSetupButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    std::array<SButtonDesc, 3> bar_{};
    std::unordered_map<const ListView::ListEntryBase*, int32_t> rowIds_;
};

// The chooser window ids.
inline constexpr const char* kPresetSourceWindowId = "FCSRC-LIST";

// Opens the chooser of the AutoEq catalogue (its accepted preset is added to
// the correction list, locked) or of the built-in or user presets, as the
// child of `parent` (the source chooser). Null when nothing opens.
ui::IListSelectDialog* OpenAutoEqSelector(IDialogWindow* parent);
ui::IListSelectDialog* OpenPresetSelection(IDialogWindow* parent, bool correction,
                                           bool user_source);

}  // namespace dspdialogs
}  // namespace ovix::mp
