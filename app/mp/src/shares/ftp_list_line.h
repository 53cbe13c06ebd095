// One line of an FTP LIST reply: the entry's name and whether it may be
// entered. Four layouts are known: EPLF ("+" facts, TAB, name), the Unix long
// listing (with a variant lacking the owner column, one padding its names,
// and symbolic links), VMS and MS-DOS. Any other line, such as the "total"
// line of a Unix listing, is rejected.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>

namespace ovix::mp::fs {

struct SFtpListLine {
    const char* name = nullptr;  // inside the caller's line, not zero-terminated
    int32_t nameLength = 0;
    int32_t mayEnter = 0;  // 1 for a directory or a link that may lead to one
    int32_t isLink = 0;    // 1 for a Unix symbolic link: deleted as a file, never entered
};

// 1 when the line is accepted (its name may still be empty), else 0. `out` is
// reset first. Never reads past `length`.
int ParseListLine(const char* line, int32_t length, SFtpListLine& out);

}  // namespace ovix::mp::fs
