#include "fs/damaged_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/files/file_replace.h"

namespace ovix::mp::fs {

std::string DamagedFilePath(const std::string& path) { return path + ".bad"; }

bool StoredFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool KeepDamagedFile(const std::string& path, const char* why) {
    // A replacement the background writer still holds lands first, never
    // after the move (over the default that takes the damaged file's place).
    util::WaitForBackgroundReplacements();
    const std::string kept = DamagedFilePath(path);
    const char* reason = why != nullptr ? why : "cannot be read";
    // rename(2) replaces an older kept copy in one step: the newest damage wins.
    const bool moved = std::rename(path.c_str(), kept.c_str()) == 0;
    const int cause = errno;
    if (oxalcp::CLog* log = util::GetLogger()) {
        if (moved)
            log->print(oxalcp::level_warning, "Files",
                       "stored file %s is damaged (%s): kept as %s, the default is used",
                       path.c_str(), reason, kept.c_str());
        else
            log->print(oxalcp::level_error, "Files",
                       "stored file %s is damaged (%s): not kept aside (%s), left as it is, the "
                       "default is used",
                       path.c_str(), reason, std::strerror(cause));
    }
    return moved;
}

}  // namespace ovix::mp::fs
