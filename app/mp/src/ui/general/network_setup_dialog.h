// The network set-up ("NETW-SETUP"): the built-in FTP server's row (shown
// only where the platform has the server) with the chooser of the source it
// serves, and two switches, the SMB version 1 dialect and the preference for
// playing network sources directly. The window data holds a copy of the
// player's whole block of network options (the three times in minutes and
// seconds); each switch writes its byte at once, Done writes the block back
// and marks the "SETTING__MISC" row, Undo puts every field to its reset
// value, Cancel drops the copy.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "player/state/engine_options.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {
class CPlayerCore;
}  // namespace ovix::mp

namespace ovix::mp::general {

class CNetworkSetupDialog;
using NetworkSetupDialog = CNetworkSetupDialog;

class CNetworkSetupDialog final : public TDialogOnData<CNetworkSetupDialog, CSetupListDialog> {
public:
    static constexpr const char* kWindowId = "NETW-SETUP";
    static constexpr const char* kTitleKey = "LBL__NETWORK";
    // The platform feature of the built-in FTP server.
    static constexpr uint32_t kFeatureFtpServer = mp::kFeatureFtpServer;
    // The limits a refresh keeps the times within.
    static constexpr int32_t kMaxUpdateDelayMinutes = 30;
    static constexpr int32_t kMaxBufferSeconds = 90;

    // The player's network options as the dialog edits them.
    struct SFields {
        uint8_t smb1 = 1;
        uint8_t networkMetadata = 1;
        uint8_t upnpMetaFileFallback = 0;
        uint8_t hostName = 1;
        uint8_t preferDirect = 1;
        uint8_t mediaRenderer = 0;
        uint8_t mediaServer = 0;
        int32_t updateDelayMinutes = 0;
        int32_t bufferSeconds = 15;
        int32_t preloadSeconds = 5;
    };
    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        // Done: the block goes back into the player. Undo: the reset values.
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    // The player's options as the window data holds them (milliseconds to
    // minutes by integer division, to seconds as floats truncated).
    static SFields FieldsOf(const CPlayerCore& player);
    // Writes the block back into the player, as Done does.
    static void ApplyFields(CPlayerCore& player, const SFields& fields);
    // The times kept within their limits, as a refresh does.
    static void ClampTimes(SFields& fields);

    explicit CNetworkSetupDialog(IGUIWindowData* data);
    ~CNetworkSetupDialog() override;

    // Window data made from the player; opens the dialog, null when it does
    // not open.
    static IDialogWindow* Show();

    bool CreateWindow() override;
    // False (the dialog closes) when a row cannot be made.
    bool Build() override;
    void OnEditDone(void* editor) override;

    // The times clamped, the FTP row's texts, every switch from its byte.
    void Refresh();
    ListEntry* FtpRow() const { return ftpRow_; }

    // The chooser of the source the FTP server serves; null while the
    // interface is suspended or when it does not open.
    ui::IListSelectDialog* ShowFtpSourceChooser();

    static void OnFtpButton(int32_t value, ovix::gfx::IRenderable* button);
    // The FTP server's two events: the row follows the server.
    static void OnFtpEvent(void* listener, const void* argument);

    // The FTP source chooser's listener: the sources the server can serve,
    // the current one marked; Done hands the chosen id to the player.
    class SFTPSrcSelectionDialogResultListener final
        : public ui::IListSelectDialog::IEventListener {
    public:
        void OnCreated(ui::IListSelectDialog* chooser) override;
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnApplied(ui::IListSelectDialog* chooser) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;

    private:
        int64_t chosen_ = 0;
    };

private:
    ListEntry* ftpRow_ = nullptr;  // held by the list view
};

}  // namespace ovix::mp::general
