// The playback mode dialog: the player's loop type, one of five radio rows,
// and the rewind option of the play-list-once type in a chooser of its own
// (a tap on that row). The choice lives in the dialog's window data and
// reaches the player on Done; Undo puts the defaults back (one track, rewind
// on for the play list once, off for the sequential type). Loop types 3
// (A-B) and 5 (sequential) have no row: set elsewhere they show no checked
// radio and Done keeps them unless another row was chosen.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CPlaybackModeSetupDialog final
    : public TEntrySetupDialog<CPlaybackModeSetupDialog, PlaybackModeSetupDialog> {
public:
    static constexpr const char* kWindowId = "PMODE-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__PBMODE_TITLE";
    static constexpr int32_t kLoopTypes = 7;

    // The rewind chooser's listener: it edits the opener's window data,
    // found again by its window name, never the player.
    class SPlaylistOnceSetupResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        explicit SPlaylistOnceSetupResultListener(std::string parent)
            : parent_(std::move(parent)) {}
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
        void OnApplied(ui::IListSelectDialog* chooser) override;

    private:
        SFields* ParentFields() const;
        std::string parent_;
        uint8_t pending_ = 0;
    };

    explicit CPlaybackModeSetupDialog(IGUIWindowData* data) : TEntrySetupDialog(data) {}

    bool Build() override;
    void Activate(bool built) override;

    // Every radio shows whether its loop type is the chosen one (but the
    // skipped one, which the user is switching).
    void UpdateRadios(const ovix::gfx::IRenderable* skip);
    ovix::gfx::IGUIItem* RadioOf(int32_t loop_type) const { return radios_[loop_type]; }

    // Done: the values go to the player. Undo: the defaults.
    void Apply();
    void Reset();
    ui::IListSelectDialog* ShowRewindChooser();

    static void OnRadio(int32_t value, ovix::gfx::IRenderable* radio);
    static void OnOnceRow(int32_t value, ovix::gfx::IRenderable* row);

private:
    std::array<ovix::gfx::IGUIItem*, kLoopTypes> radios_{};  // held by the rows
};

}  // namespace ovix::mp
