// The network account form ("NETENTRY-MNG"): one saved network entry (an SMB
// host, an FTP, SFTP or WebDAV server) edited row by row until Done, which
// replaces the saved entry in the library database and in the entry store
// the network sources read, and tells the list that shows such entries (the
// protocol's server chooser, or the LAN view) to list them again.
//
// The row set follows the kind the form was opened for, even when the typed
// address changes the working copy's kind. An address never keeps a
// password: a typed "user:pass@" moves into the login and password fields,
// so the saved address, the title and every log line show none. Done refuses
// (the form stays open, the log says why) an FTP, SFTP or WebDAV address
// without a host, or one of another protocol than the form's: such an entry
// would serve no server, or one the user did not mean.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/library_dialog.h"
#include "util/places/net_entry.h"

namespace ovix::mp {

namespace netform {

// The entry kinds the form tells apart.
inline constexpr uint32_t kKindNone = 0, kKindSmb = 1, kKindFtp = 2, kKindSftp = 3, kKindHttp = 4;
// Longer typed addresses are refused: no server name or path of a source
// comes near it, and every list row and log line would carry it.
inline constexpr size_t kMaxAddressLength = 1024;

// A new entry of the kind as the form starts it: "ftp://", "sftp://",
// "http://", or "0.0.0.0" for SMB and any other kind.
SNetInfo NewEntry(uint32_t kind);

// An address as typed, completed for an entry of `form_kind` and stored in
// `entry` (its id and kind follow). False, `entry` unchanged and `error` set,
// for a text that cannot be an address (too long, control characters, a
// zone-scoped IPv6 host). Credentials in the text go to the login and
// password fields.
bool EnterAddress(SNetInfo& entry, uint32_t form_kind, const std::string& typed,
                  std::string& error);
// Whether Done may save the entry of a form opened for `form_kind`; else the
// reason.
bool MaySave(const SNetInfo& entry, uint32_t form_kind, std::string& error);
// The address as lists, titles and logs show it: without a password.
std::string ShownAddress(const std::string& address);

}  // namespace netform

namespace ui {

// What the LAN view ("LAN-VIEW") hears from the account form: an SMB entry
// saved (with the copy it was opened on, null for a new one) or deleted.
class INetManageDialog {
public:
    virtual ~INetManageDialog() = default;
    virtual void UpdateEntry(const SNetInfo& entry, const SNetInfo* previous) = 0;
    virtual void RemoveEntry(const SNetInfo& entry) = 0;
};

}  // namespace ui

class CNetEntryManageDialog final : public TLibraryDialog<CNetEntryManageDialog> {
public:
    static constexpr const char* kWindowId = "NETENTRY-MNG";
    static constexpr const char* kClassKey = kWindowId;
    // The window ids of the lists that show the entries of a kind.
    static const char* ListWindowOf(uint32_t kind);

    class CWindowData final : public IGUIWindowData {
    public:
        // Null: a new SMB entry.
        explicit CWindowData(const SNetInfo* entry);
        // Done: the list is refreshed, the old row deleted, the working copy
        // saved.
        void OnDone(IDialogWindow* dialog) override;

        SNetInfo opening;
        SNetInfo working;
        bool isNew = false;
    };

    enum class ERow : int32_t {
        kAddress,
        kDescribe,
        kLogin,
        kPassword,
        kPublicKey,
        kPrivateKey,
        kLmNtlm,
        kNtlm,
        kNtlm2,
        kTls,
        kDelete
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CNetEntryManageDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    bool Build() override;

    void Press(ERow row);
    void Switched(ERow row, bool on);
    // A confirmed text entry of the row being edited.
    void TextEntered(ERow row, const std::string& typed);
    // Done as its button does it: false, the form kept open, when refused.
    bool TryDone();
    // The rows as the last Build made them, in order.
    const std::vector<ERow>& Rows() const { return rows_; }

    static void OnRowButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    friend class TLibraryDialog<CNetEntryManageDialog>;

    bool AddEditRow(const char* label, const std::string& description, bool plain, ERow row);
    bool AddSwitchRow(const char* name, const std::string& description, bool on, ERow row);
    void ShowTitle();
    void RefreshList(bool removed);
    void Delete();

    std::vector<ERow> rows_;
    std::vector<std::pair<ovix::gfx::IRenderable*, ERow>> controls_;  // held by the rows
    ERow editing_ = ERow::kAddress;
    bool editingText_ = false;
};

}  // namespace ovix::mp
