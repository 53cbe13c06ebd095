// The list of the library's sources ("SRCS-SETUP"): a Refresh row that
// starts or stops the refresh of every source and shows while a scan runs,
// then one row per source of the library's plist table with its folders, a
// switch for its automatic refresh and a tap that opens its set-up as this
// dialog's child. Every change of a source announced on the player's event
// bus rebuilds the list, which reads everything again.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"

namespace ovix::mp {

class CSourcesSetupDialog final : public TLibraryDialog<CSourcesSetupDialog> {
public:
    static constexpr const char* kWindowId = "SRCS-SETUP";
    static constexpr const char* kClassKey = kWindowId;
    static constexpr const char* kTitleKey = "LBL__PLL_SOURCES";
    using CWindowData = SourcesSetupDialog::CWindowData;

    // A source's row as the list shows it; the row belongs to the list view.
    struct SSourceRow {
        ListEntry* row = nullptr;
        uint32_t sourceId = 0;
        std::string name;
        std::string description;  // as the row shows it
    };

    explicit CSourcesSetupDialog(CWindowData* data) : TLibraryDialog(data) {}

    // A tick compares the player's scan flag with the last one seen and
    // restyles the Refresh row when it changed.
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    bool CreateWindow() override;
    // False (the dialog closes) only when the Refresh row cannot be made.
    bool Build() override;

    const std::vector<SSourceRow>& SourceRows() const { return rows_; }
    ovix::gfx::IGUIItem* RefreshSwitch() const { return refresh_; }
    // The description of a source's row: its folders joined by "; ", or the
    // empty-path error while it has none and is not being scanned.
    static std::string FoldersText(uint32_t source_id, bool scanning, bool* has_folder);

    void OnRefreshSwitched(int32_t state);
    void OnSourceSwitched(ovix::gfx::IRenderable* control, int32_t state);
    void OnSourceTapped(ovix::gfx::IRenderable* panel);

    static void OnRefreshSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnSourceSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnSourceTap(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnSourceEvent(void* listener, const void* argument);
    static void OnNewButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    void BuildSourceRows();
    void StyleRefreshRow();

    ovix::gfx::IGUIItem* refresh_ = nullptr;  // held by its row
    std::vector<SSourceRow> rows_;
    bool scanSeen_ = false;
};

}  // namespace ovix::mp
