// The FTP LIST line parser over the layouts servers send, as a table: each
// line with what it must yield (accepted or not, the name, whether it may be
// entered, whether it is a link).
#include "shares/ftp_list_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp::fs {
namespace {

struct SListCase {
    const char* line;
    int accepted;
    const char* name;  // expected name when accepted
    int mayEnter;
    int isLink;
};

const SListCase kListCases[] = {
    // Unix long listings.
    {"total 24", 0, "", 0, 0},
    {"drwxr-xr-x    2 kuser    kuser        4096 Mar 14 09:26 music", 1, "music", 1, 0},
    {"drwxr-xr-x    2 kuser    kuser        4096 Mar 14  2019 music", 1, "music", 1, 0},
    {"-rw-r--r--    1 kuser    kuser     1048576 mar 14 9:26 a b.flac", 1, "a b.flac", 0, 0},
    {"-rw-r--r--    1 kuser    kuser        3 Mar 14 201 short", 0, "", 0, 0},
    {"-rw-r--r--    1 kuser    kuser        3 Mar 14 9:2 short", 0, "", 0, 0},
    {"-rw-r--r--    1 kuser     3 Mar 14 09:26 nogroup", 1, "nogroup", 0, 0},
    {"-rw-r--r--    1 kuser  kuser  x y   3 Mar 14 09:26 extra", 1, "extra", 0, 0},
    {"drwxrwxrwx   folder        2 Mar 14 09:26 box", 1, "box", 1, 0},
    {"lrwxrwxrwx    1 kuser    kuser          10 Mar 14 09:26 outside -> /srv/other", 1, "outside",
     1, 1},
    {"d [RWCEAFMS] kuser  512 Mar 14 09:26    padded", 1, "padded", 1, 0},
    {"-rw-r--r--    1 kuser    kuser        3 Mar 14 09:26  leading space", 1, " leading space", 0,
     0},
    {"brw-r--r--    1 root     disk         0 Mar 14 09:26 sda", 1, "sda", 0, 0},
    {"crw-r--r--    1 root     tty          0 Mar 14 09:26 tty0", 1, "tty0", 0, 0},
    {"prw-r--r--    1 root     root         0 Mar 14 09:26 fifo", 1, "fifo", 0, 0},
    {"srw-r--r--    1 root     root         0 Mar 14 09:26 sock", 1, "sock", 0, 0},
    {"-rw-r--r--    1 kuser    kuser        3 Mar 14 09:26", 0, "", 0, 0},
    // EPLF.
    {"+/,i8388621.29609,m824255902,\tdocs", 1, "docs", 1, 0},
    {"+r,s1234,m824255902,\tsong.mp3", 1, "song.mp3", 0, 0},
    {"+r,s1234,m824255902,song.mp3", 0, "", 0, 0},
    // VMS.
    {"CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", 1, "CORE", 1, 0},
    {"CORE.dir;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", 1, "CORE.dir", 0, 0},
    {"SONG.MP3;1      9  8-XYZ-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", 0, "", 0, 0},
    // MS-DOS.
    {"04-27-00  09:09PM       <DIR>          licensed", 1, "licensed", 1, 0},
    {"07-18-00  10:16AM              1234567 song one.mp3", 1, "song one.mp3", 0, 0},
    {"07-18-00  22:16              1234567 song.mp3", 0, "", 0, 0},
    {"07-18-00  10:16AM              1234567    ", 0, "", 0, 0},
    // Other layouts and short lines.
    {"x", 0, "", 0, 0},
    {"Xfoo bar", 0, "", 0, 0},
};

TEST(FtpListLine, LayoutsYieldTheirNamesAndKinds) {
    for (const SListCase& c : kListCases) {
        SCOPED_TRACE(c.line);
        // A copy without terminator room beyond the line, so a read past it shows
        // under the address sanitizer.
        std::string line(c.line);
        SFtpListLine out;
        const int accepted = ParseListLine(line.data(), static_cast<int32_t>(line.size()), out);
        ASSERT_EQ(accepted, c.accepted);
        if (accepted == 0) continue;
        EXPECT_EQ(std::string(out.name, static_cast<size_t>(out.nameLength)), c.name);
        EXPECT_EQ(out.mayEnter, c.mayEnter);
        EXPECT_EQ(out.isLink, c.isLink);
    }
}

TEST(FtpListLine, EveryPrefixOfEveryLineStaysInsideIt) {
    for (const SListCase& c : kListCases) {
        const std::string line(c.line);
        for (size_t n = 0; n <= line.size(); ++n) {
            const std::string cut = line.substr(0, n);
            SFtpListLine out;
            if (ParseListLine(cut.data(), static_cast<int32_t>(n), out) == 0) continue;
            ASSERT_GE(out.name, cut.data());
            ASSERT_LE(out.name + out.nameLength, cut.data() + n);
        }
    }
}

}  // namespace
}  // namespace ovix::mp::fs
