// The FTP, SFTP and WebDAV server choosers ("FTP", "SFTP (SSH)", "WebDAV"):
// the saved entries of one kind, a New button to the account form, a long
// press to edit a row's entry there, and a tap that opens the folder browser
// on that server, whose Done makes the picked folders a library source.
//
// Servers announcing themselves over multicast DNS do not show yet: the
// choosers list the saved entries only.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dir_list_listener.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/library/net_server_setup.h"

namespace ovix::mp {

class CDirListDialog;

class SFTPSelectionDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    // Opens the chooser of kind 2 (FTP) or 3 (SFTP); null when it cannot open.
    static ui::IListSelectDialog* Show(uint32_t kind);

    explicit SFTPSelectionDialogEventListener(uint32_t kind_in) : kind(kind_in) {}
    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    // A long press: the row's entry in the account form.
    void OnIdClicked(ui::IListSelectDialog* chooser, int64_t id) override;

    uint32_t kind = 2;
};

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
