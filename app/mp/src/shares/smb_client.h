// The SMB2 and SMB3 client over libsmbclient, and what the share operations
// need around it: the UNC path helpers, the store of saved network entries
// whose credentials the connections use, and the share listing and LAN scan.
//
// One layer stands for one server and share: its own library context, made
// from the private smb.conf under the caches folder (protocols SMB2_02 to
// SMB3_11, signing and encryption when the server requires them), and a
// mutex, since a library context serves one thread at a time. Layers close
// after a quiet minute (SweepIdleLayers) unless a file of theirs is open; an
// own SMB1 connection that holds one is kept alive by ECHO meanwhile (the
// SMB client context's echo timers, smb_context.h).
//
// Credentials: a layer takes the user and password the user opened a URL of
// the server with, else those of the saved entry that serves the server and
// share by the one look-up rule (util/places/net_url.h); nothing else. A scan's probes and listings
// log in anonymously, so a subnet's credentials never reach a host the user did not open. Passwords
// are never logged.
//
// Threads: every function on any thread; each blocks until the server has
// answered or the read bound (util::kNetworkReadBoundMs, 10 s) has passed.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "util/places/net_entry.h"
#include "util/places/open_failure.h"

namespace ovix::mp::smb {

// ---- paths ------------------------------------------------------------------------------

// The UNC text "server\share\path" (a leading "\\" and '/' separators
// accepted) split into the share root "server\share" and the path inside it,
// both without trailing backslashes. False when no share name follows the
// server.
bool SplitSharePath(std::string_view unc, std::string* root, std::string* path);
// The server name of a UNC text; false when nothing follows it.
bool GetServerPart(std::string_view unc, std::string* out);
// The library's URL of a share root and path: every byte but letters,
// digits and "-._~" percent-encoded per segment.
std::string LibraryUrl(const std::string& server, const std::string& share,
                       const std::string& path);

// The mode a lost file is opened again with: a reopen never truncates what
// the first open (or the writes since) made, so 'w' and 'a' become "r+",
// keeping 'b'.
std::string ReopenMode(const std::string& mode);

// ---- saved network entries -------------------------------------------------------------

// A view of the process-wide store of saved entries (util/places/net_url.h), which
// the database fills and keeps in step; SMB entries are kind 1.
class CNetEntryStore {
public:
    // Adds the entry, or replaces the one with its id.
    void Put(const SNetInfo& entry);
    void Remove(uint32_t id);
    bool Has(uint32_t id) const;
    bool Find(uint32_t id, SNetInfo& out) const;
    // Copies, in id order.
    NetInfoList List() const;
    // The first entry in id order of that kind that serves the address.
    bool FindByAddress(const std::string& address, uint32_t kind, SNetInfo& out) const;
};
// The process's store (lives as long as the process).
CNetEntryStore& NetEntries();
// The store's look-up by address (util::NetEntryServesUrl's rule).
inline bool FindNetEntryByAddress(const std::string& address, uint32_t kind, SNetInfo& out) {
    return NetEntries().FindByAddress(address, kind, out);
}

// True when a saved entry without a URL scheme names its host by a name
// rather than a numeric address: reaching it needs the network's resolver.
bool HasHostNameEntry();

// ---- the client -------------------------------------------------------------------------

// The client library's own folder (its smb.conf, locks, state and caches):
// "kestrovpx/smb" in the user's caches ($XDG_CACHE_HOME, else ~/.cache),
// else in $XDG_RUNTIME_DIR, each level a folder of this user's that no other
// may write in (the last closed to others), never through a link; else, or
// when that is refused (logged), a folder made afresh and private in the
// temporary folder ($TMPDIR, else /tmp), which goes with what the library
// left in it at the process's end (while it still is the folder made, and
// never through a link). Empty when none could be had.
std::string StateFolder();
// Removes the folders StateFolder made afresh, at once, for a process that
// ends without its static objects' end (_exit): with the same checks, and
// with no lock taken and nothing allocated, whatever the other threads hold.
void RemoveMadeStateFoldersNow();

// With "NetSMB1" on, a server is asked first by the own SMB1 layer; one
// that takes no SMB1 dialect is served by SMB2/3 from then on (until
// CloseAllLayers). Off until the player sets it from its "NetSMB1" setting
// (on by default there): SMB2/3 only.
void SetAllowSmb1(bool allow);

// Attribute word: 1 read-only, 8 a file, 16 a directory; 0 unreachable.
uint32_t GetAttributes(const std::string& unc);
// An open file (the caller owns the reference) or null, with the reason in
// `why` when given.
ovix::IFile* OpenFile(const std::string& unc, const char* mode, util::EOpenFailure* why = nullptr);
// Empties `out`, then adds the folder's entries ("." and ".." too) whose
// kind bits share none with a non-zero `exclude` and some with `include`;
// answers the count, 0 when the folder cannot be listed.
uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& unc, uint32_t exclude,
                       uint32_t include);
// Each answers the server's result.
bool DeleteFile(const std::string& unc);
bool CreateDirectory(const std::string& unc);
bool RemoveDirectory(const std::string& unc);
// Both paths on one share; false across shares without asking.
bool Rename(const std::string& from, const std::string& to);
// Deletes the folder's files and folders, then the folder itself with
// `remove_top`. A listing that fails, or holds not even "." and "..", fails
// the whole and deletes nothing below it.
bool DeleteTree(const std::string& unc, bool remove_top);

// The server's disk shares in natural order; false when it cannot be listed.
// `anonymous` logs in with no user whatever the saved entries hold.
bool ListShares(const std::string& server, std::vector<std::string>& out, bool anonymous);

struct SScannedServer {
    std::string address;              // numeric
    std::vector<std::string> shares;  // empty when it refused anonymous listing
    std::string serverText;           // the names it gave, "\domain\server"
    std::string name;                 // its own name; empty when none was learnt
};
// Probes every host address of an IPv4 subnet ("10.99.0.0/29") on port 445,
// at most `limit` of them, 32 at a time with a 1.5 s connect time-out, learns
// each answering server's name (ResolveServerName) and, with `list_shares`,
// lists its shares anonymously. False for a text that is not a subnet.
bool ScanSubnet(const std::string& subnet, std::vector<SScannedServer>& out, uint32_t limit,
                bool list_shares = true);

// ---- server names --------------------------------------------------------------------------

// A name a peer gave, made safe to keep: control characters, '\' and '/'
// dropped, at most 255 bytes (never ending inside a UTF-8 sequence).
std::string CleanServerName(const std::string& name);
// The domain and computer names a server at a numeric IPv4 address gives
// before any log-in: the challenge of an NTLMSSP set-up over SMB2 that is
// never completed, else (a server without SMB2) the SMB1 negotiate and
// challenge with MS-NLMP's anonymous answer. Nothing of any entry is sent.
// False when it gave none.
bool ProbeServerNames(const std::string& address, std::vector<std::string>& names);
// "?" for no names, else a backslash before each.
std::string ServerTextOfNames(const std::vector<std::string>& names);
// The host name the resolver gives the address back (getnameinfo with
// NI_NAMEREQD), made safe as above; empty when it has none.
std::string ReverseLookupName(const sockaddr_storage& address);
// The entry's server name and server text from what its server told: an
// empty server name is the third backslash part of the server text, else
// what `reverse` answers (the address's name); an unset server text becomes
// "\\name"; a text of a single name gets a second backslash in front, or
// the reverse name appended after it.
void ApplyServerNameRules(SNetInfo& entry, const std::function<std::string()>& reverse);
// Asks the server at `address` (else the entry's own numeric address) for
// its names into the entry's server text, then applies the rules above.
void ResolveServerName(SNetInfo& entry, const sockaddr_storage* address);

// ---- LAN hosts by name ---------------------------------------------------------------------

// The host a saved SMB entry names by name ("nas", "nas\music",
// "smb://nas/music"); empty for a numeric or unset host, or one holding
// anything but letters, digits, '-', '_' and '.'.
std::string EntryHostName(const SNetInfo& entry);
// The table's key of a name: names compare without regard to ASCII case.
std::string LanHostKey(std::string name);
// The numeric address last learnt for a host name (any case); empty when
// none was. Connections to that name go to this address.
std::string LanHostAddress(const std::string& name);
void SetLanHostAddress(const std::string& name, const std::string& address);
void ClearLanHosts();
// Keeps the address of each scanned server that gave a name the system's
// resolver does not know; true when one was new or changed.
bool LearnLanHosts(const std::vector<SScannedServer>& servers);
// Scans the subnet (at most `limit` hosts) for the servers named by the
// saved SMB entries that the system's resolver does not know, and keeps each
// found one's address; true when an address was learnt or changed. Nothing
// is scanned when no entry needs it. The second form scans the device's own
// LAN subnet.
bool RefreshLanHosts(const std::string& subnet, uint32_t limit);
bool RefreshLanHosts(uint32_t limit);
// The number of host refreshes running now.
uint32_t LanRefreshCount();

// Closes the layers unused for `idle_ms` that hold no open file; answers how
// many it closed.
uint32_t SweepIdleLayers(int64_t idle_ms);
// Called (outside every lock of the layer) each time a layer is made, so the
// owner of the background tasks can schedule the idle sweep; null for none.
void SetLayerMadeHook(void (*hook)());
// Shuts down every connection of the process to an SMB port (445, 139):
// the library's own, whose waits nothing else can end, at the player's quit
// (services/net_quit.h). The connections of the work the quit lets finish
// (a thread inside CNetQuitKept has layers of its own) are spared, and
// nothing is shut while such work's call is inside the library. Answers how
// many.
int CutAllConnections();
// Closes every layer (files still open fail their next request).
void CloseAllLayers();
// The number of live layers.
uint32_t LayerCount();

}  // namespace ovix::mp::smb
