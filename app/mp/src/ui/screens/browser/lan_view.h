// The LAN view ("LAN-VIEW"): where the user finds SMB shares. Three levels:
// the saved SMB entries behind a first row that leads into the network (0),
// the device's networks (1), and the hosts found on one network (2). A tap
// on a saved entry or a found host lists its shares and opens the folder
// browser on them, whose Done makes the picked shares a library source; a
// long press opens the entry in the account form; a saved entry that is a
// subnet ("192.168.1.0/24") opens as a network and is scanned.
//
// Scans and share listings run as background task 17 (job
// "mp:task-net_enum"); their results come back to the main thread as player
// task 85, whose body finds this dialog by its window id, so a result for a
// view closed meanwhile is dropped. The window data keeps the level and
// everything found, so a rebuilt view shows the same.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"
#include "ui/library/net_entry_manage_dialog.h"
#include "util/places/net_entry.h"

namespace ovix::mp {

class CDirListDialog;
struct SNetEnumeration;

namespace lanview {

inline constexpr uint32_t kNetworkRowId = 0xFFFFFFFFu;

// The rows' texts of an entry at a level (host names are not looked up: a
// row shows the entry's own texts).
struct SRowTexts {
    std::string name;
    std::string description;
};
SRowTexts RowTexts(const SNetInfo& entry, int32_t level);
// The device's IPv4 networks: per interface with an address (loopback left
// out: no share of another host is found there) an entry named by the
// interface, its address "a.b.c.d/prefix".
std::vector<SNetInfo> LocalNetworks();
// Whether a share name a server sent may become a root of the folder
// browser: not empty, not "." or "..", no separator (';' of the root list,
// '\\' or '/' of a path), no control character, at most 80 bytes.
bool IsUsableShareName(const std::string& name);
// The folder browser's root list of an entry's usable shares: each followed
// by ";".
std::string ShareRoots(const SNetInfo& entry);
// Whether an SMB entry names a host or network to look at (not the form's
// unedited "0.0.0.0", nor "?" or an empty text).
bool NamesHost(const SNetInfo& entry);

// Prepares an open folder browser for a source's folders on one SMB server
// ("smb://host/share/path" each, with '/' or '\\' between): the server as the
// root, each folder pre-selected and its share a root (once), then the roots
// shown, each text as the folder's URL writes it. A URL that names no folder
// of a share, or that another root would have to hold (another server, or
// the server written otherwise), is left out. False for an empty list, or
// when the first URL names no host.
bool EditShareFolders(CDirListDialog* browser, const std::vector<std::string>& urls);

}  // namespace lanview

class NetManageDialogView final : public IListViewDialog, public ui::INetManageDialog {
public:
    static constexpr const char* kWindowId = "LAN-VIEW";
    static constexpr const char* kTitleKey = "LBL__NETWORK_SELECTION";

    struct SHosts {
        bool parsed = false;
        bool isSubnet = false;
        std::vector<SNetInfo> hosts;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData();

        std::vector<SNetInfo> saved;     // the pseudo-entry first, then the SMB entries
        std::vector<SNetInfo> networks;  // filled on first need
        int32_t level = 0;
        int32_t previousLevel = 0;
        std::map<uint32_t, SHosts> hostsByNetwork;
        uint32_t currentId = 0;  // the entry last opened (0: none)
        uint32_t networkId = 0;  // the network level 2 shows (0: a single host)
        uint32_t pendingId = 0;  // the host whose shares the user waits for
        int32_t running = 0;     // enumerations posted and not yet answered

    protected:
        // With hosts found, the network sources are looked at again.
        ~CWindowData() override;
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);
    // The open view, or null.
    static NetManageDialogView* FindOpen();

    explicit NetManageDialogView(CWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    CWindowData* Data();

    // From the account form.
    void UpdateEntry(const SNetInfo& entry, const SNetInfo* previous) override;
    void RemoveEntry(const SNetInfo& entry) override;
    // From the enumerations.
    void AddFoundHost(uint32_t network_id, const SNetInfo& host);
    void OnEnumerationEnd();
    void OnEnumerationResult(const SNetInfo& entry);

    // What a row's tap and long press do, and the bar's buttons.
    void Open(uint32_t id);
    void EditEntry(uint32_t id);
    void Back();
    void NewEntry();
    void Refresh();

    // The entries of the shown level, in row order.
    std::vector<SNetInfo>* LevelEntries();
    const std::vector<uint32_t>& RowIds() const { return rowIds_; }

    // An enumeration's result (task 85's record) for the open view; none
    // ends the enumeration without news. Nothing without an open view.
    static void Deliver(const SNetEnumeration* result, int32_t code);

    static void OnRowEvent(int32_t value, ovix::gfx::IRenderable* panel);
    // The player's network state changed.
    static void OnNetworkState(void* listener, const void* argument);
    static void OnBackButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnNewButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnRefreshButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool SetBar();
    void StartEnumeration(uint32_t id, const std::string& address, bool test);
    void OpenBrowser(const SNetInfo& entry);
    SNetInfo* FindInLevel(uint32_t id);
    void AfterEntryChange(const SNetInfo& entry);

    int32_t barLevel_ = -1;
    std::vector<uint32_t> rowIds_;
    std::vector<ovix::gfx::IRenderable*> rowPanels_;  // held by the rows
};

namespace ui {
// Registers the view's class under its window id and the script's opener
// "LAN-VIEW"; false withdraws both.
void RegisterLanView(bool on);
}  // namespace ui

}  // namespace ovix::mp
