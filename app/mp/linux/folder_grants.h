// Granted folders: the bookmark store that keeps them across starts, and the
// grant and withdrawal of a folder. The store is one folder
// ($XDG_CONFIG_HOME/kestrovpx/bookmark) holding, per granted folder, a file
// named by a fresh upper-case UUID whose bytes are the folder's real path
// (its "bookmark"), and beside it the same name with "-url", holding the path
// too (what the core is told when the bookmark no longer resolves). Both are
// written whole or not at all.
//
// The folders themselves are the granted-folder connection's list; this
// object fills and changes it.
//
// Threads: the main thread (the start, --grant, UI messages). The connection
// it owns may be used from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "linux/places_connection.h"
#include "oxalib/interfaces.h"

namespace ovix::mp::host {

// What granting and withdrawing reach beyond the store: the core, the log and
// the writer of a store file (a test makes it fail).
struct SGrantHooks {
    // APP_FolderAccess(path, 1 granted or 0 withdrawn).
    std::function<void(const char* path, int32_t granted)> folder_access;
    std::function<void(const std::string& line)> log;
    // Writes `bytes` to `path` whole, replacing it atomically; false when it
    // could not. The default writes beside the file and renames over it.
    std::function<bool(const std::string& path, const std::string& bytes)> write_file;
};

// The default store writer.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

// A fresh file stem: 36 characters, upper-case hexadecimal with hyphens.
std::string NewBookmarkStem();

// `path` with "-url" appended.
std::string MM_BookmarkPartnerPath(const std::string& path);

class CFolderGrants {
public:
    enum class EGrantResult {
        kGranted,      // stored, listed, the core told
        kAlreadyHeld,  // inside a granted folder: nothing stored
        kFailed,       // not a folder, or the store could not be written
    };

    explicit CFolderGrants(SGrantHooks hooks);
    CFolderGrants(const CFolderGrants&) = delete;
    CFolderGrants& operator=(const CFolderGrants&) = delete;

    // Makes the store folder (with its parents) and lists every stored
    // folder: a bookmark file whose "-url" partner is missing is deleted, a
    // lone "-url" file is left as it is.
    void ReadStore(const std::string& store_folder);

    // The start's folder list: `documents`, then, when a folder is granted,
    // ";" and every granted folder's path followed by ";".
    std::string FolderListText(const std::string& documents) const;

    // Grants `path` (made real first). With `notify`, the core hears of a
    // stored grant; a grant before the start is carried by the folder list
    // instead. The "Permission" message is logged in every case.
    EGrantResult Grant(const std::string& path, bool notify);

    // Withdraws the first folder whose path equals `text` byte for byte (one
    // that did not resolve: its "-url" path; with no text: the first one that
    // did not resolve): its two files go
    // and it leaves the list. The core hears of it even when none matched.
    void Withdraw(const char* text);

    // The connection over the list; lives as long as its last reference.
    CMPMediaDBConnectionAppleFs& Connection() const { return *connection_.get(); }

private:
    void Log(const std::string& line) const;

    SGrantHooks hooks_;
    std::string store_;
    ovix::auto_deref_ptr<CMPMediaDBConnectionAppleFs> connection_;
};

}  // namespace ovix::mp::host
