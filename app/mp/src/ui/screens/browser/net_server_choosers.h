// The FTP, SFTP and WebDAV server choosers ("FTP", "SFTP (SSH)", "WebDAV"):
// the saved entries of one kind, a New button to the account form, a long
// press to edit a row's entry there, and a tap that opens the folder browser
// on that server, whose Done makes the picked folders a library source.
//
// While a chooser is open its listener watches multicast DNS for servers of
// its kind announcing themselves: each becomes a saved entry on the spot and
// leaves again when the store forgets it, unless the user gave it a login,
// password or key by then.
//
// Threads: the main thread, under the player's global lock, except Found and
// Lost, which the mDNS store calls on its query thread: they touch only the
// entry map (which has its own lock) and post the chooser's rebuild.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dir_list_listener.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/library/net_server_setup.h"
#include "upnp/mdns.h"
#include "util/places/net_entry.h"

namespace ovix::mp {

class CDirListDialog;

class SFTPSelectionDialogEventListener : public ui::IListSelectDialog::IEventListener,
                                         public CMdns::Monitor {
public:
    // Opens the chooser of kind 2 (FTP) or 3 (SFTP); null when it cannot open.
    static ui::IListSelectDialog* Show(uint32_t kind);

    explicit SFTPSelectionDialogEventListener(uint32_t kind_in) : kind(kind_in) {}
    // Leaves the store's monitors of the type it watched.
    ~SFTPSelectionDialogEventListener() override;
    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    // A long press: the row's entry in the account form.
    void OnIdClicked(ui::IListSelectDialog* chooser, int64_t id) override;

    // A server of the kind's type seen: a saved entry when none has its id.
    void Found(SMdnsServiceInfo* info) override;
    // A server forgotten: its entry goes unless the user gave it credentials.
    void Lost(SMdnsServiceInfo* info) override;
    // Joins the monitors of the kind's service type in `store` (null: the
    // player's store) and asks it for that type at once; left again at
    // destruction.
    void Watch(CMdns* store);

    uint32_t kind = 2;

private:
    CMdns* given_store_ = nullptr;  // null: the player's store
    bool watching_ = false;
};

namespace ui {

// The service type a server chooser of `kind` watches ("_ftp._tcp.local" for
// 2, "_sftp-ssh._tcp.local" for 3, "_webdav._tcp.local" for 4; else null).
const char* AnnouncedServiceType(uint32_t kind);
// The entry a sighting of a server of `kind` makes: its address the kind's
// scheme, the numeric address, ":" and the port; its description the
// service's display name; everything the user types empty.
SNetInfo AnnouncedServerEntry(uint32_t kind, const SMdnsServiceInfo& info);

}  // namespace ui

class SWebDAVSelectionDialogEventListener final : public SFTPSelectionDialogEventListener {
public:
    static ui::IListSelectDialog* Show();
    SWebDAVSelectionDialogEventListener() : SFTPSelectionDialogEventListener(4) {}
};

// The browser's listener when a server chooser opened it: back at the top
// opens the chooser again.
class CDirListEventHandler_FTP final : public IDirListEventListener {
public:
    explicit CDirListEventHandler_FTP(uint32_t kind_in) : kind(kind_in) {}
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override;
    void OnFinished(CDirListDialog*) override {}
    uint32_t kind = 2;
};

class CDirListEventHandler_WebDAV final : public IDirListEventListener {
public:
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return true; }
    void ClosedAtTop(CDirListDialog*) override;
    void OnFinished(CDirListDialog*) override {}
};

namespace ui {

// The window id (also the title) of the chooser of a kind.
const char* NetServerChooserId(uint32_t kind);
// The script's openers of the FTP and WebDAV choosers ("FTP", "WEBDAV").
void RegisterNetServerChoosers(bool on);

}  // namespace ui

}  // namespace ovix::mp
