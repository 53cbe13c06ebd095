// The file selector the core's import dialogs open (slot 22): the desktop's
// chooser offers the files of the asked type, and the chosen file is copied
// into the caches' "tmp" folder, whose copy the core then reads; the core
// never sees the chosen file's own place.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovix::mp::host {

// The chooser's filters for the core's type text: "2" XML documents, "1"
// XML and plain text, anything else every file (no filter).
std::vector<std::string> FileSelectorOptions(const char* type);

// The largest file the selector copies.
inline constexpr int64_t kLargestPickedFile = 64ll << 20;

// Copies the chosen `source` into `temp_folder` under its own file name and
// answers the copy's path; none, with a line in `log` for why, when the
// answer is no UTF-8 text, its name is no plain file name, the source is
// missing, no regular file or larger than kLargestPickedFile, the folder
// cannot be made, something other than a regular file stands at the
// destination, or the copy fails (no partial copy is left then).
std::optional<std::string> CopyPickedFile(const std::string& source, const std::string& temp_folder,
                                          const std::function<void(const std::string&)>& log);

}  // namespace ovix::mp::host
