// The UPnP/DLNA choosers on the generic list chooser: the media servers the
// library may browse ("UPnP/DLNA", server mode) and the renderer the player's
// output goes to ("UPnP/DLNA-OUTPUT", renderer mode: UPnP renderers, then
// Chromecast receivers), both filled from the network-output facade and
// rebuilt when a device comes or goes; and a device's properties list
// ("UPNP_DEVICE_PROPS"), which a long press on a row opens, with the switch
// that marks a renderer for automatic connection.
//
// While a chooser is open the player searches more often (its open-chooser
// count); the listener's destruction ends that.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dir_list_listener.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CDirListDialog;
class IDialogWindow;

class SUPnPSelectionDialogResultListener final : public ui::IListSelectDialog::IEventListener {
public:
    using Entry = ui::IListSelectDialog::Entry;
    static constexpr int32_t kServerMode = 2, kRendererMode = 3;
    static constexpr const char* kServerWindowId = "UPnP/DLNA";
    static constexpr const char* kRendererWindowId = "UPnP/DLNA-OUTPUT";

    // The open-chooser count rises with the listener and drops with it.
    explicit SUPnPSelectionDialogResultListener(int32_t mode_in);
    ~SUPnPSelectionDialogResultListener() override;

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnEntrySelected(ui::IListSelectDialog* chooser, Entry* entry) override;
    void OnEntrySwitched(ui::IListSelectDialog* chooser, Entry* entry, int32_t state) override;
    // A long press: the device's properties.
    void OnIdClicked(ui::IListSelectDialog* chooser, int64_t id) override;

    // The chooser of this listener among the open windows, or null.
    ui::IListSelectDialog* FindChooser() const;

    std::string windowId;
    int32_t mode = kRendererMode;

private:
    int32_t listed_ = -1;  // the rows the last fill listed, for the log
};

class SUPnPPropertiesDialogResultListener final : public ui::IListSelectDialog::IEventListener {
public:
    using Entry = ui::IListSelectDialog::Entry;
    static constexpr const char* kWindowId = "UPNP_DEVICE_PROPS";
    // The id of the auto-connect switch row (the property rows count from 1).
    static constexpr int64_t kAutoConnectRow = -1;

    SUPnPPropertiesDialogResultListener(uint64_t key_in, int32_t mode_in)
        : key(key_in), mode(mode_in) {}

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnEntrySwitched(ui::IListSelectDialog* chooser, Entry* entry, int32_t state) override;
    // A tap on a linked row opens its address in the system's browser.
    void OnEntrySelected(ui::IListSelectDialog* chooser, Entry* entry) override;

    uint64_t key = 0;
    int32_t mode = SUPnPSelectionDialogResultListener::kRendererMode;
};

// The folder browser's listener when it opened on a media server: back at
// the top closes the browser and opens the server chooser again; a finished
// browser (its folders became a source) closes the server chooser too.
class CDirListEventHandler_UPNP final : public IDirListEventListener {
public:
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override;
    void OnFinished(CDirListDialog*) override;
};

// Opens the folder browser on an accepted media server's content, its roots
// the children of the server's object "0" in the server's order; null when
// the server is unknown or no browser opens.
IDialogWindow* BrowseServerRoot(uint64_t key);

// Prepares an open folder browser for a source's existing folders on one
// media server ("upnp://UDN/path" each): the root path from the first URL's
// server, each folder pre-selected and its top folder a root (once), then
// the roots shown. A URL that does not parse or names another server is
// left out. False for an empty list or when the first URL does not parse.
bool EditServerFolders(CDirListDialog* browser, const std::vector<std::string>& urls);

namespace ui {

// The script's openers of the two choosers ("UPNP-DLNA", "UPNP-DLNA-OUTPUT"),
// and of the properties of the first device of the renderer chooser
// ("UPNP_DEVICE_PROPS"), as a long press on its row opens them.
void RegisterUpnpChoosers(bool on);

}  // namespace ui

}  // namespace ovix::mp
