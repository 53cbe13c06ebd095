// The folder browser's listings of a server's folders, off the main thread:
// a server that is not there, or an address that never answers, would hold
// the window for as long as its client waits (seconds, up to the connect
// bound). The listing runs as a job of the task processor
// ("mp:task-dir_list", its type 40); its answer comes back to the main
// thread as a posted call, which hands it to CDirListDialog::TakeListing
// with the ticket of the request. The browser decides there whether the
// answer is still wanted.
//
// Threads: PostFolderListing on the main thread; the job on its own thread;
// the answer on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::dirlist {

// What a listing's job runs: the names `folder` gives, in the order they are
// shown; false when it cannot be listed. Any thread.
using FolderLister = bool (*)(const std::string& folder, std::vector<std::string>& names);

// Asks the listing of `folder` (a URL) for the request `ticket`, made by
// `lister` (null: the folder's sub-folders, ListFolderNames). False when
// nothing was asked (no task processor, no memory): then no answer comes.
bool PostFolderListing(uint64_t ticket, const std::string& folder, FolderLister lister = nullptr);

}  // namespace ovix::mp::dirlist
