/*
 * Runs one table of path, component and separator triples through AppendPathComponent and compares
 * the joined text; a separator of 0 lets the function choose one from the path.
 */
#include "playlists/path_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp::path_keys_test {
namespace {

using Text = oxa::strings::fstring<char>;

Text Make(const char* s) {
    Text t;
    // The null rows rely on this: a null argument gives a Text that was never assigned, while ""
    // gives one assigned zero characters, and both must join alike.
    if (s != nullptr) t.assign(s, std::char_traits<char>::length(s));
    return t;
}

TEST(PathComponents, AppendTable) {
    struct Case {
        const char* path;
        const char* component;
        char separator;
        const char* result;
    };
    const Case cases[] = {
        {"music", "a.mp3", 0, "music/a.mp3"},
        {"music/", "/a.mp3", 0, "music/a.mp3"},
        {"music/", "\\/a.mp3", 0, "music/a.mp3"},
        {"music", "/a.mp3", 0, "music//a.mp3"},
        {"smb://server/share", "a.mp3", 0, "smb://server/share\\a.mp3"},
        {"SMB://server/share\\", "a.mp3", 0, "SMB://server/share\\a.mp3"},
        {"music", "a.mp3", '\\', "music\\a.mp3"},
        {"music/", "a.mp3", '\\', "music/\\a.mp3"},
        {"music", "", 0, "music"},
        {"music", nullptr, 0, "music"},
        {"", "/a.mp3", 0, "/a.mp3"},
        {nullptr, "\\a.mp3", 0, "\\a.mp3"},
        {"music/", "//\\", 0, "music/"},
        {"music", "//", 0, "music///"},
    };
    for (const Case& c : cases) {
        Text path = Make(c.path);
        // Leading separators of the component go only if the path already ends in one: "music/" +
        // "\/a.mp3" gives "music/a.mp3", but "music" + "/a.mp3" gives "music//a.mp3".
        AppendPathComponent(path, Make(c.component), c.separator);
        EXPECT_STREQ(path.c_str(), c.result)
            << (c.path ? c.path : "(none)") << " + " << (c.component ? c.component : "(none)");
    }
}

}  // namespace
}  // namespace ovix::mp::path_keys_test
