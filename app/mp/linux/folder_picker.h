// The desktop's chooser: zenity's file selection, for a folder (the core's
// "DB_FOLDER_ADD") or for a file (the file selector), started directly (never through a shell) when
// it is installed, its answer read from a pipe the window host's loop polls, so the player keeps
// drawing while the dialog is open. One picker at a time. The answer is what zenity printed,
// without its line end.
//
// Threads: the main thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/unique_fd.h"

namespace ovix::mp::host {

class CFolderPicker {
public:
    enum class EStartResult {
        kStarted,
        kBusy,          // a picker is open already
        kNotInstalled,  // no zenity on PATH
        kFailed,
    };

    CFolderPicker() = default;
    // Ends a picker still open (its dialog goes with the program).
    ~CFolderPicker();
    CFolderPicker(const CFolderPicker&) = delete;
    CFolderPicker& operator=(const CFolderPicker&) = delete;

    // `options` follow "--file-selection": "--directory" picks a folder,
    // "--file-filter=..." entries narrow the files offered.
    EStartResult Start(const std::vector<std::string>& options = {"--directory"});
    // The pipe to poll while a picker is open; -1 otherwise.
    int Fd() const { return answer_.Get(); }
    // Reads what the picker wrote; once it has closed its end: the folder
    // chosen, or an empty text when it was cancelled or failed. Nothing
    // while it is still open.
    std::optional<std::string> Read();

private:
    void Finish();

    CUniqueFd answer_;
    pid_t child_ = -1;
    std::string text_;
};

}  // namespace ovix::mp::host
