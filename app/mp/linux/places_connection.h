// The granted-folder connection: how the core reaches folders the user
// granted (--grant, or a folder picked later) by absolute path. It lists one
// level of a folder, tests, makes, removes and moves items, and opens files
// as CFileAppleFs stream files over a descriptor. The core asks for it as
// connection 0xC07D7314 and hands it real paths (its "uwps://" places).
//
// On this machine a folder's "bookmark" is its real path and its "scope" is
// only the folder being there: a scope starts when the folder is a directory
// at the moment of the call.
//
// A path belongs to a granted folder F when it equals F or goes on with '/'
// after it; a rest with a ".." part, or whose real path (the item's, or that
// of its nearest existing parent for an item still to be made) leaves F's
// real path, belongs to no folder. So a link inside a folder that points out
// of it leads nowhere, and /A/BC is not inside /A/B.
//
// Threads: the connection and its files may be used from any thread. The list
// of folders and its records change on the main thread (grants, withdrawals)
// while other threads resolve paths; mutex_ orders them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "fs/forwarding_file.h"
#include "fs/media_connection.h"
#include "linux/unique_fd.h"
#include "oxalib/file.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp::host {

// One granted folder, owned by the connection's list.
struct SGrantedFolder {
    std::optional<std::string> folder;  // the real path once resolved; none when it cannot be
    std::string bookmark_file;          // the store file holding the folder's path
    bool watched = false;               // a watcher was asked for
};

// The store of the bookmark: MM_ResolveGrantedFolder reads a record's
// bookmark and asks for its watcher. The folder is set when the bookmark names
// an existing folder.
void MM_ResolveGrantedFolder(SGrantedFolder& record);

// The watcher a resolved granted folder gets: `watch` answers true when the
// folder is watched. Set by the host while its watchers run, cleared (null)
// before they go; without one a record stays unwatched.
void SetGrantedFolderWatcher(std::function<bool(const std::string& folder)> watch);

class CMPMediaDBConnectionAppleFs final : public IMPMediaDBConnection,
                                          public oxa::pointers::reference_counted {
public:
    // What a path resolves to: the granted folder (whose scope the caller
    // starts) and the path itself.
    struct SResolved {
        std::string scope;
        std::string target;
    };

    CMPMediaDBConnectionAppleFs() = default;
    ~CMPMediaDBConnectionAppleFs() override;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    int32_t GetError() override { return 0; }
    // Mode 0: the direct children of the folder `path`, each as its full path
    // with its folder flag, hidden ones left out, in name order; the number
    // reported (the one the callback stopped at included). 0 for a null
    // callback or any other mode.
    int32_t Enumerate(EnumerateCallback callback, void* user, uint32_t mode,
                      const char* path) override;
    // An open CFileAppleFs owned by the caller, or null.
    ovix::IFile* OpenFile(const char* path, const char* mode) override;
    // True when an item of the kind is there (kItemFile: anything but a
    // folder; kItemFolder: a folder).
    bool Exists(const char* path, uint32_t kind) override;
    // One folder level, no parents.
    bool CreateDirectory(const char* path) override;
    // The item, a folder with its contents; links are removed, never followed.
    bool Remove(const char* path, uint32_t kind) override;
    // Never over an existing item.
    bool Move(const char* from, const char* to, uint32_t kind) override;

    // The first folder, in list order, that holds `path` (see the top).
    // `is_folder` says the path names a folder (for a new item: its folder).
    std::optional<SResolved> ResolveGrantedPath(const char* path, bool is_folder);

    // A granted folder that went away: the first record holding `folder`
    // drops it (and its watch), keeping its bookmark, so that its next use
    // resolves it again. False when no record held it.
    bool ForgetFolder(const std::string& folder);

    // The list, changed on the main thread.
    void Append(std::unique_ptr<SGrantedFolder> record);
    // Unlinks the first record `match` accepts and gives it to the caller.
    std::unique_ptr<SGrantedFolder> Unlink(const std::function<bool(const SGrantedFolder&)>& match);
    // A copy of every record, in list order.
    std::vector<SGrantedFolder> Snapshot() const;

private:
    // Guards folders_ and every record in it: shared to read, exclusive to
    // change the list or store a freshly resolved folder into a record.
    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<SGrantedFolder>> folders_;
};

// A file in a granted folder: the descriptor the connection opened and a
// CFileLowLevel doing the reading, writing and seeking on it, to which the
// rest of IFile goes (CForwardingFile).
class CFileAppleFs final : public CForwardingFile {
public:
    explicit CFileAppleFs(CMPMediaDBConnectionAppleFs& connection);
    ~CFileAppleFs() override;

    // 0; 3 null path or mode; 8 outside every granted folder or not opened;
    // 5 the folder is not there; 2 the inner file failed. "a" and "r+" open
    // for update at position 0; "w" makes a missing file and keeps an
    // existing one as it is until the caller truncates.
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override;
    // Lets go of the inner file, then the descriptor and the folder's scope.
    int32_t Close() override;
    const char* GetName() override { return name_.c_str(); }
    uint32_t GetNameLength() override { return name_.length(); }
    bool IsOpen() override { return Inner() != nullptr; }
    bool IsSeekable() override { return true; }
    bool CanWrite() override { return true; }
    bool IsRemote() override { return false; }

private:
    CMPMediaDBConnectionAppleFs& connection_;  // outlives its files
    oxa::strings::fstring<char> name_;
    std::string scope_;  // the granted folder while Open holds it
    std::string path_;
    CUniqueFd handle_;
};

}  // namespace ovix::mp::host
