/*
 * Prepares the two pickers used for network servers. FillNetServerChooser turns the saved entries
 * of one kind into sorted chooser rows, while SetupRemoteDirListDialog builds a browse root from
 * the first of several URLs and hands it to the folder browser. Both answer false on a null dialog
 * before touching anything, and neither keeps state between calls.
 */
#include "ui/library/net_server_setup.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/library/net_entry_manage_dialog.h"
#include "ui/sources/dir_list_dialog.h"
#include "util/places/net_url.h"

namespace ovix::mp::ui {

namespace {

constexpr const char* kServerRowIcon = "icon_radio.png";

}  // namespace

bool FillNetServerChooser(uint32_t kind, IListSelectDialog* chooser) {
    if (chooser == nullptr) return false;
    chooser->RemoveAllEntries();
    std::vector<SNetInfo> entries;
    for (const SNetInfo& entry : util::KnownNetEntries())
        if (entry.kind == kind) entries.push_back(entry);
    // Letter case is ignored, and addresses that compare equal keep the order KnownNetEntries gave
    // them.
    std::stable_sort(entries.begin(), entries.end(), [](const SNetInfo& a, const SNetInfo& b) {
        return strcasecmp(a.address.c_str(), b.address.c_str()) < 0;
    });
    for (const SNetInfo& e : entries) {
        auto row = std::make_unique<IListSelectDialog::Entry>();
        row->id = e.id;
        row->name = netform::ShownAddress(e.address);
        row->description = e.desc;
        row->icon = kServerRowIcon;
        chooser->AppendEntry(std::move(row));
    }
    return true;
}

bool SetupRemoteDirListDialog(uint32_t kind, CDirListDialog* browser,
                              const std::vector<std::string>& urls, bool single_root) {
    if (browser == nullptr || urls.empty()) return false;
    util::SNetUrl first;
    if (!util::SplitNetUrl(urls.front(), first)) return false;
    const bool server_kind = kind == 2 || kind == 3 || kind == 4;
    // An entry without a host (an old unedited "ftp://") names no server.
    if (server_kind && (first.host.empty() || first.host == "?")) return false;
    std::string root = first.scheme + "://";
    // The login may show in the root; a password never does (the source's
    // folder paths are made from the root and reach lists and logs).
    if (!first.credentials.empty())
        root += first.credentials.substr(0, first.credentials.find(':')) + "@";
    root += first.host;
    // Port 0 counts as none given. Credentials "bob:pw", host "nas" and port 2121 put bob@nas:2121
    // after the scheme.
    if (first.port != 0) root += ":" + std::to_string(first.port);
    if (single_root) {
        root += first.path;
        // The host was found not empty above, so trimming stops there at the latest and cannot eat
        // into the slashes of the scheme. Other kinds keep the path as given.
        if (server_kind)
            while (root.size() > 1 && root.back() == '/') root.pop_back();
    } else {
        for (const std::string& url : urls) {
            util::SNetUrl split;
            // A URL that does not split is skipped without failing the call.
            if (util::SplitNetUrl(url, split)) browser->AddSelectedPath(split.path);
        }
    }
    browser->SetRootPath(root);
    browser->ShowRoots(server_kind ? "/;" : ";");
    return true;
}

}  // namespace ovix::mp::ui
