// The media server's library resource names against coreutils' base64 and
// Python's lower-casing: the published name of a path, and the reading of
// request names back, bad Base64, missing "." and paths that could leave
// the library included.
#include "upnp/srv/library_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::upnp::srv {
namespace library_path_tables {

namespace kt = kestrov::testing;

// coreutils' Base64 of the bytes, read from a file so no byte is lost to a
// shell or an argument list.
std::string CoreutilsBase64(const std::string& bytes) {
    kt::TempDir dir;
    const std::string file = dir.File("bytes");
    EXPECT_TRUE(kt::WriteFile(file, bytes));
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"base64", "-w0", file}, out));
    return out;
}

std::string PythonLower(const std::string& text) {
    std::string out;
    EXPECT_TRUE(
        kt::RunPythonCapture({"-c", "import sys; print(sys.argv[1].lower(), end='')", text}, out));
    return out;
}

TEST(LibraryPaths, PublishedNamesReadBack) {
    struct Case {
        const char* path;
        const char* extension;  // as published
    };
    const Case cases[] = {
        {"/music/a.flac", "flac"},
        {"/music/\xC3\x84rger/\xC3\x9C"
         "ber.FLAC",
         "FLAC"},
        {"/music/album.v2/README", ""},  // the folder's dot is no extension
        {"/m/x.tar.gz", "gz"},
        {"/music/\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF/b.mp3", "mp3"},  // Base64 with "/"
        {"/m/song.\xC3\x84\xC3\x96", "\xC3\x84\xC3\x96"},
        // Network sources' files, as the library stores them (a share's
        // joined the Windows way).
        {"smb://10.0.0.3/music/Net\\a b.flac", "flac"},
        {"ftp://10.0.0.2:2121/music/x%20y.mp3", "mp3"},
        {"http://10.0.0.2:8080/dav/music/a?b #1.ogg", "ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = LibraryResourcePath(c.path);
        EXPECT_EQ(name, "/dms/lib/" + CoreutilsBase64(c.path) + "." + c.extension);
        const SLibraryResource back = DecodeLibraryResourcePath(name);
        EXPECT_TRUE(back.library);
        EXPECT_EQ(back.path, c.path);
        EXPECT_EQ(back.network, c.path[0] != '/');
        EXPECT_EQ(back.extension, PythonLower(c.extension));
        // A control point's query after the name leaves the file and its type.
        const SLibraryResource queried = DecodeLibraryResourcePath(name + "?dlna=1&x=.mp3");
        EXPECT_TRUE(queried.library);
        EXPECT_EQ(queried.path, c.path);
        EXPECT_EQ(queried.extension, back.extension);
    }
}

TEST(LibraryPaths, RequestNamesThatAreRefused) {
    const std::string nul_path("/music/a\0b.flac", 15);
    struct Case {
        std::string name;
        bool library;  // read as a library name (then with an empty path)
    };
    const Case cases[] = {
        {"/dms/lib/" + CoreutilsBase64("/music/a.flac"), false},  // no "."
        {"/dms/lib/", false},
        {"/dms/li", false},
        {"/dms/LIB/" + CoreutilsBase64("/music/a.flac") + ".flac", false},
        {"/dms/lib/@@@@.flac", true},
        {"/dms/lib/Zm9v!.flac", true},
        {"/dms/lib/L20.flac", true},           // an unfinished group
        {"/dms/lib/L20v\r\nYS5m.flac", true},  // line breaks the codec would skip
        {"/dms/lib/L2==YQ==.flac", true},      // an alphabet character after "="
        {"/dms/lib/.flac", true},
        {"/dms/lib/" + CoreutilsBase64(nul_path) + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("/music/../etc/passwd") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("/music/./a.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("/music/..") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("music/a.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("") + ".flac", true},
        // Neither a plain absolute path nor a network URL.
        {"/dms/lib/" + CoreutilsBase64("smb:/host/a.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("://host/a.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("f1p://host/a.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("ftp://") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64("http://host/a\r\nb.flac") + ".flac", true},
        {"/dms/lib/" + CoreutilsBase64(std::string("ftp://host/a\0b.flac", 19)) + ".flac", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SLibraryResource back = DecodeLibraryResourcePath(c.name);
        EXPECT_EQ(back.library, c.library);
        EXPECT_TRUE(back.path.empty()) << back.path;
    }
}

}  // namespace library_path_tables
}  // namespace ovix::mp::upnp::srv
