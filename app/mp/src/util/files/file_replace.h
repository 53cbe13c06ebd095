// Replacing a file whole: the new contents go to a new file beside the old
// one and take its place by a rename only once they are completely written,
// so a crash, a full disk or a size limit leaves the old file as it was.
//
// Threads: stateless; any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace ovix::mp::util {

// Which permission bits the new file gets.
enum class EReplaceMode {
    kKeepOld,  // the old file's; `mode` (less the umask) when there is none
    kExactly,  // always `mode`, whatever the old file had
};

// Writes `bytes` to a new hidden file in `path`'s folder (the rename then
// never crosses file systems, and readers of the folder skip the name),
// syncs it and renames it over `path`, then syncs the folder. False, with
// `path` untouched and the new file gone, when any step fails.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode = 0666,
                         EReplaceMode rule = EReplaceMode::kKeepOld);

}  // namespace ovix::mp::util
