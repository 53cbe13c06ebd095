// One entry of the radio category ("URL-MNG"): a station of the user's
// streaming list (its address, name and description edited until Done, add
// it to a playlist, delete it), or one of the radio directories (refresh it,
// choose its order). An id that is neither opens the dialog that adds a
// station ("http://?", named "?").
//
// Done stores a station through the library's station file, the address as
// it was typed (trimmed); an edited address that another listed station
// already has is refused and the other edits are kept under the old one. A
// directory's changed order is stored when the window data goes, so it is
// kept whether the dialog ends with Done or Cancel.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "db/db_records.h"
#include "db/radio_stations.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/library/group_dialogs_host.h"

namespace ovix::mp {

class CRadioManageDialog final : public TLibraryDialog<CRadioManageDialog> {
public:
    static constexpr const char* kWindowId = "URL-MNG";
    static constexpr const char* kClassKey = RadioManageDialog::kClassKey;
    // The placeholders of a station not listed yet.
    static constexpr const char* kNewAddress = "http://?";
    static constexpr const char* kNoName = "?";

    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(uint64_t id);
        void OnDone(IDialogWindow* dialog) override;

        uint64_t id = 0;
        SRadioStation station;
        // The texts being edited (UTF-8).
        std::string name, address, description;
        bool newStation = false;
        bool hasProvider = false;
        SRadioProviderRow provider;
        SGroupSort order, initialOrder;

    protected:
        // Stores a directory's changed order and reloads its list.
        ~CWindowData() override;
    };

    enum class ERow : int32_t {
        kAddress,
        kRename,
        kDescribe,
        kAddToPlaylist,
        kDelete,
        kRefresh,
        kSort
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CRadioManageDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    bool Build() override;

    void Press(ERow row);
    // A confirmed text entry of the address, name or description row.
    void TextEntered(ERow row, const std::string& typed);
    ERow EditingRow() const { return editing_; }
    const std::vector<std::pair<ovix::gfx::IGUIItem*, ERow>>& Buttons() const { return buttons_; }
    // The information rows' (label, value) as the last Build made them.
    const std::vector<std::pair<std::string, std::string>>& InfoRows() const { return info_; }

private:
    friend class TLibraryDialog<CRadioManageDialog>;

    bool BuildStationRows();
    bool BuildDirectoryRows();
    void AddInfo(const std::string& label, const std::string& value, int32_t style);
    void ShowTitle();

    std::vector<std::pair<ovix::gfx::IGUIItem*, ERow>> buttons_;  // held by the rows
    std::vector<std::pair<std::string, std::string>> info_;
    ERow editing_ = ERow::kAddress;
    bool editingText_ = false;
};

}  // namespace ovix::mp
