// Replacing a file whole: the new contents go to a new file beside the old
// one and take its place by a rename only once they are completely written,
// so a crash, a full disk or a size limit leaves the old file as it was.
//
// A replacement whose result nobody waits for (a default file made at the
// start) can leave its syncs and rename to the background writer, a thread
// of its own, so the caller does not wait for the disk. Every reader of
// such a file waits for the writer first (WaitForBackgroundReplacements),
// and so does every later replacement.
//
// Threads: any thread; the background writer has one thread of its own,
// started when it is handed work and ended once it has none.
#pragma once

#include <sys/types.h>

#include <functional>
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
// `path` untouched and the new file gone, when any step fails. Waits for
// the background writer first, so that no replacement handed to it earlier
// lands after this one.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t mode = 0666,
                         EReplaceMode rule = EReplaceMode::kKeepOld);

// The same replacement with the contents read from `source` (an open file,
// from its offset to its end), for a file too large to hold whole in memory.
bool ReplaceFileContentsFrom(const std::string& path, int source, mode_t mode = 0666,
                             EReplaceMode rule = EReplaceMode::kKeepOld);

// The same replacement, whose new file is written here and whose syncs and
// rename the background writer makes, in the order handed over. False at
// once, with nothing left behind, when the new file cannot be made or
// written whole (a missing folder, a full disk, a size limit); otherwise
// true, and `done` (may be empty) gets the rest's answer on the writer's
// thread.
bool ReplaceFileContentsInBackground(const std::string& path, std::string_view bytes,
                                     mode_t mode = 0666, EReplaceMode rule = EReplaceMode::kKeepOld,
                                     std::function<void(bool)> done = {});

// Returns once every replacement handed to the background writer before
// the call is done (written or failed). At once when there is none.
void WaitForBackgroundReplacements();

}  // namespace ovix::mp::util
