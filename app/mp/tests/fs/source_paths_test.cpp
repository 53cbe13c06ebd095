// Paths as the user sees them and the small path operations, as case tables
// taken from the rules; canonical paths against coreutils' realpath on a
// real folder with a symbolic link.
#include "fs/source_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fs/documents.h"
#include "fs/platform_places.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "util/text.h"

namespace ovix::mp::fs {
namespace {

using oxa::strings::fstring;

std::string Display(const std::string& in) {
    std::string s = in;
    MakeDisplayPath(s);
    return s;
}

TEST(DisplayPaths, EveryStringTypeShowsTheSameText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "/"},
        {"/", "/"},
        {"/music/", "/music"},
        {"/music//", "/music"},
        {"C:\\Music\\", "C:/Music"},
        {"smb://host\\share\\dir\\", "smb://host/share/dir"},
        {"SMB://Host\\Share", "SMB://Host/Share"},
        {"ftp://host/a/", "ftp://host/a"},
        {"ftps://host/a\\b", "ftps://host/a/b"},
        {"sftp://host/a//", "sftp://host/a"},
        {"upnp://uuid%3Aab/item%20one/", "upnp://uuid:ab/item one/"},
        {"upnp://a\\b", "upnp://a\\b"},
        {"itunes://all", "iTunes/all"},
        {"itunes://", "iTunes"},
        {"idoc://", "/Documents"},
        {"idoc://Music", "/Documents/Music"},
        {"IDOC://Music/", "/Documents/Music/"},
        {"uwpm://Albums/x.flac", "/Music/Albums/x.flac"},
        {"uwpd://a", "/SD/a"},
        {"uwps:///var/x", "/var/x"},
        {"uwps://x", "x"},
        {"uwps://", "uwps://"},
        {"usd0://", "/SD"},
        {"usd2://", "/SD3"},
        {"usd7://a", "/SD8/a"},
        {"usd7:///a", "/SD8/a"},
        {"usd8://a", "usd8://a"},
        {"http://host/a/", "http://host/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Display(c.in), c.out) << c.in;

        fstring<char> narrow;
        narrow.assign(c.in, std::strlen(c.in));
        MakeDisplayPath(narrow);
        EXPECT_EQ(std::string(narrow.c_str(), narrow.length()), c.out) << c.in;

        WString wide = util::WideFromUtf8(c.in);
        MakeDisplayPathW(wide);
        EXPECT_EQ(util::ToUtf8(wide), c.out) << c.in;
    }
    fstring<char> none;
    MakeDisplayPath(none);
    EXPECT_STREQ(none.c_str(), "/");
}

// 16-bit scheme tests fold through the Unicode mapping; texts beyond ASCII
// pass unchanged.
TEST(DisplayPaths, WideTextKeepsItsCharacters) {
    WString wide = util::WideFromUtf8("IDOC://M\xc3\xbcsik/\xe2\x82\xac");
    MakeDisplayPathW(wide);
    EXPECT_EQ(util::ToUtf8(wide), "/Documents/M\xc3\xbcsik/\xe2\x82\xac");
    WString decoded = util::WideFromUtf8("upnp://a%20b");
    MakeDisplayPathW(decoded);
    EXPECT_EQ(util::ToUtf8(decoded), "upnp://a b");
}

TEST(DisplayPaths, PrefixReplacement) {
    const struct {
        const char* in;
        const char* name;
        uint32_t prefix;
        bool use_name;
        const char* out;
    } cases[] = {
        {"ab", "/X", 3, true, "ab"},      {"abc", "/X", 3, true, "/X"},
        {"abc/d", "/X", 3, true, "/X/d"}, {"abcd", "/X", 3, true, "/X/d"},
        {"abc", "", 3, false, "abc"},     {"abcd", "", 3, false, "d"},
        {"abc/d", "", 3, false, "/d"},    {"abc", "", 3, true, "/"},
        {"", "", 0, false, "/"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        ReplacePrefixForDisplay(s, c.name, c.prefix, c.use_name);
        EXPECT_EQ(s, c.out) << c.in;
        WString w = util::WideFromUtf8(c.in);
        ReplacePrefixForDisplay(w, c.name, c.prefix, c.use_name);
        EXPECT_EQ(util::ToUtf8(w), c.out) << c.in;
    }
}

TEST(PathCleanUp, PlaylistPathsTrailingSlashesAndForbiddenCharacters) {
    const struct {
        const char* in;
        const char* out;
    } playlist[] = {
        {"C:\\Music\\a.mp3", "../Music/a.mp3"},
        {"c:/Music/a.mp3", "../Music/a.mp3"},
        {"C:", "C:"},
        {"C:\\", "C:/"},
        {"1:\\a", "1:/a"},
        {"dir\\a.mp3", "dir/a.mp3"},
        {"smb://host\\share\\a.mp3", "smb://host\\share\\a.mp3"},
        {"http://host\\a.mp3", "http://host/a.mp3"},
        {"ftp://host\\a", "ftp://host/a"},
        {"upnp://x\\y", "upnp://x/y"},
        {"sftp://x\\y", "sftp://x/y"},
        {"idoc://a\\b", "idoc://a\\b"},
        {"usd0://a\\b", "usd0://a\\b"},
        {"imap://a\\b", "imap://a\\b"},
        {"", ""},
    };
    for (const auto& c : playlist) {
        std::string s = c.in;
        NormalizePlaylistPath(s);
        EXPECT_EQ(s, c.out) << c.in;
        fstring<char> f;
        f.assign(c.in, std::strlen(c.in));
        NormalizePlaylistPath(f);
        EXPECT_EQ(std::string(f.c_str(), f.length()), c.out) << c.in;
    }

    const struct {
        const char* in;
        const char* out;
    } trim[] = {{"/a/b//", "/a/b"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"a/", "a"}, {"a\\", "a\\"}};
    for (const auto& c : trim) {
        std::string s = c.in;
        TrimTrailingSlashes(s);
        EXPECT_EQ(s, c.out) << c.in;
    }

    std::string name = "a\"b/c:d<e>f?g\\h|i*j.k";
    ReplaceForbiddenChars(name, '_');
    EXPECT_EQ(name, "a_b_c_d_e_f_g_h_i*j.k");
}

// A base is a folder of the path only up to a separator.
TEST(RebasePaths, BaseMustBeAFolderOfThePath) {
    const struct {
        const char* base;
        const char* new_base;
        const char* path;
        bool ok;
        const char* out;
    } cases[] = {
        {"/mnt/card", "/media/x", "/mnt/card/s/a.flac", true, "/media/x/s/a.flac"},
        {"/mnt/card", "/media/x/", "/mnt/card//s", true, "/media/x/s"},
        {"/mnt/card", "smb://h/s", "/mnt/card/a", true, "smb://h/s\\a"},
        {"/mnt/card", "smb://h/s\\", "/mnt/card/a", true, "smb://h/s\\a"},
        {"/mnt/card", nullptr, "/mnt/card/s/a", true, "s/a"},
        {"/mnt/card", "", "/mnt/card\\s", true, "s"},
        {"/mnt/card", "/new", "/mnt/card", true, "/new/"},
        {"/mnt/card/", "/new", "/mnt/card/a", true, "/new/a"},
        {"/mnt/card/", "/new", "/mnt/card/", true, "/new/"},
        {"C:\\", "/new", "C:\\x", true, "/new/x"},
        // Only text prefixes: refused.
        {"/mnt/card", "/new", "/mnt/cards/a", false, "unchanged"},
        {"/mnt/card", "/new", "/mnt/car", false, "unchanged"},
        {"/Mnt/card", "/new", "/mnt/card/a", false, "unchanged"},
        {"", "/new", "/mnt/card/a", false, "unchanged"},
        {"/mnt/card", "/new", nullptr, false, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        CUniString<std::string> view(out);
        EXPECT_EQ(RebasePath(view, c.base, c.new_base, c.path), c.ok)
            << (c.path ? c.path : "(null)");
        EXPECT_EQ(out, c.out) << (c.path ? c.path : "(null)");
    }
}

TEST(JoinPaths, FolderSeparatorAndName) {
    const struct {
        const char* folder;
        const char* name;
        const char* out;
    } cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"/a/", "//b", "/a/b"},
        {"/a/", "\\b", "/a/b"},
        {"/a", "/b", "/a//b"},
        {"/a", "", "/a/"},
        {"/a/", "", "/a/"},
        {"", "b", "b"},
        {"", "/b", "/b"},
        {"/a", nullptr, "/a"},
        {"", nullptr, ""},
        {"smb://h/s", "b", "smb://h/s\\b"},
        {"smb://h/s\\", "\\b", "smb://h/s\\\\b"},
        {"smb://h/s/", "b", "smb://h/s/\\b"},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        JoinPath(out, c.folder, c.name);
        EXPECT_EQ(out, c.out) << c.folder << " + " << (c.name ? c.name : "(null)");
    }
}

TEST(PathQuestions, RootsAndDeletableFiles) {
    const struct {
        const char* path;
        bool root;
    } roots[] = {
        {"/", true},         {"uwps://", true}, {"UWPS://", true},  {"uwps://x", false},
        {"usd0://", true},   {"usd7://", true}, {"usd8://", false}, {"idoc://", true},
        {"itunes://", true}, {"uwpm://", true}, {"uwpd://", true},  {"", false},
        {"//", false},       {"/a", false},     {"smb://", false},
    };
    for (const auto& c : roots) EXPECT_EQ(IsRootPath(c.path), c.root) << c.path;

    const struct {
        const char* path;
        bool deletable;
    } deletable[] = {
        {"rtsp://h/a", false},   {"RTMP://h/a", false},      {"mmsh://h/a", false},
        {"mmst://h/a", false},   {"applehttp://h/a", false}, {"upnp://x/y", false},
        {"itunes://all", false}, {"http://h/a.mp3", true},   {"https://h/a", true},
        {"/music/a.flac", true}, {"smb://h/s\\a", true},     {"", true},
    };
    for (const auto& c : deletable) EXPECT_EQ(CanDeleteFile(c.path), c.deletable) << c.path;
}

TEST(MimeOfPaths, ExtensionRules) {
    InitFileKindTables();
    const struct {
        const char* path;
        uint32_t length;
        const char* mime;
    } cases[] = {
        {"a.FLAC", 0, "audio/flac"},
        {"/music/x.Mp3", 0, "audio/mpeg"},
        {"/music/x.mp3.flac", 12, "audio/mpeg"},
        {"/music/x.mp3", 10, nullptr},
        {"/music/x.mp3?x", 0, "audio/mpeg"},
        {"/music/x.mp3|y", 0, "audio/mpeg"},
        {"/music/x.mp3:1", 0, "audio/mpeg"},
        {"/music/x.mp3*", 0, nullptr},
        {"/a.b/x.wav", 0, "audio/wav"},
        {"dir.d/file", 0, nullptr},
        {"a.", 0, nullptr},
        {".flac", 0, nullptr},
        {"/.flac", 0, "audio/flac"},
        {"flac", 0, nullptr},
        {"a", 0, nullptr},
        {"", 0, nullptr},
        {"a.x.ogg", 0, "audio/ogg"},
        {"a.png", 0, nullptr},
        // Fifteen of twenty letters are kept, of which the first eight count.
        {"a.mpc8xxxxxxxxxxxxxxx", 0, nullptr},
        {"a.wvxxxxxxxxxxxxxxxxx", 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* mime = MimeTypeFromPath(c.path, c.length);
        EXPECT_STREQ(mime, c.mime) << c.path;
    }
    EXPECT_EQ(MimeTypeFromPath(nullptr, 0), nullptr);
    FreeFileKindTables();
}

// The foundation's real-path resolution agrees with coreutils' realpath.
TEST(CanonicalPaths, AgreeWithRealpath) {
    kestrov::testing::TempDir dir("paths");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(kestrov::testing::Run({"mkdir", "-p", dir.File("a/b")}));
    ASSERT_EQ(symlink((dir.path() + "/a/b").c_str(), dir.File("link").c_str()), 0);
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File("a/b/f.txt"), std::string("x")));
    for (const std::string& path :
         {dir.File("link/f.txt"), dir.File("a/./b/../b//f.txt"), dir.File("link/..")}) {
        std::string expected;
        ASSERT_TRUE(kestrov::testing::RunCapture({"realpath", "-e", path}, expected));
        while (!expected.empty() && expected.back() == '\n') expected.pop_back();
        std::string out = "old";
        CUniString<std::string> view(out);
        EXPECT_TRUE(CanonicalizePath(view, path.c_str())) << path;
        EXPECT_EQ(out, expected) << path;
    }
    std::string out = "old";
    CUniString<std::string> view(out);
    EXPECT_FALSE(CanonicalizePath(view, dir.File("missing").c_str()));
    EXPECT_FALSE(CanonicalizePath(view, nullptr));
    EXPECT_EQ(out, "old");
}

// The mount, music place and documents folders of one test, undone after.
class VirtualPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        host_.product_data = dir_.path();
        card_ = dir_.File("card");
        music_ = dir_.File("music");
        documents_ = dir_.File("Documents");
        for (const std::string& folder : {card_ + "/a b", music_, documents_ + "/themes"})
            ASSERT_TRUE(kestrov::testing::Run({"mkdir", "-p", folder}));
        ASSERT_EQ(testing::MountScope::Mount({card_}), std::vector<std::string>{"usd0://"});
        SetMusicPlaceFolder(music_);
        SetDocumentsFolder(documents_);
    }
    void TearDown() override {
        SetMusicPlaceFolder("");
        SetDocumentsFolder("");
    }

    static std::string Resolve(const char* path) {
        std::string out = "(none)";
        CUniString<std::string> view(out);
        return ResolveVirtualPath(view, path) ? out : "(none)";
    }
    static std::string Place(const std::string& path) {
        std::string text = path;
        fstring<char> narrow;
        narrow.assign(path.c_str(), path.size());
        const bool mapped = ToPlaceUrl(text);
        EXPECT_EQ(ToPlaceUrl(narrow), mapped) << path;
        EXPECT_EQ(std::string(narrow.c_str(), narrow.length()), text) << path;
        return mapped ? text : "(none: " + text + ")";
    }

    kestrov::testing::TempDir dir_{"virtual"};
    testing::TestHost host_;
    testing::MountScope scope_{host_};
    std::string card_, music_, documents_;
};

TEST_F(VirtualPaths, PrefixedPathsResolveAndRealPathsMapBack) {
    EXPECT_EQ(Resolve("usd0://a b/x.flac"), card_ + "/a b/x.flac");
    EXPECT_EQ(Resolve("uwpm://x.flac"), music_ + "/x.flac");
    EXPECT_EQ(Resolve("idoc://themes"), documents_ + "/themes");
    // An empty slot, a step out of a folder, and paths of other kinds.
    EXPECT_EQ(Resolve("usd3://x"), "(none)");
    EXPECT_EQ(Resolve("idoc://../x"), "(none)");
    EXPECT_EQ(Resolve("/card/x"), "(none)");
    EXPECT_EQ(Resolve("smb://h/s"), "(none)");
    EXPECT_EQ(Resolve(""), "(none)");

    EXPECT_EQ(Place(card_ + "/a b/x.flac"), "usd0://a b/x.flac");
    EXPECT_EQ(Place(music_), "uwpm://");
    EXPECT_EQ(Place(music_ + "/x.flac"), "uwpm://x.flac");
    EXPECT_EQ(Place(documents_ + "/themes"), "idoc://themes");
    // Only folders, never text prefixes of them.
    EXPECT_EQ(Place(card_ + "s/x"), "(none: " + card_ + "s/x)");
    EXPECT_EQ(Place("/elsewhere/x"), "(none: /elsewhere/x)");
}

// Canonical forms agree with coreutils' realpath; the "file://" URL carries
// the canonical path percent-encoded as Python's quote does it with the same
// reserved characters.
TEST_F(VirtualPaths, CanonicalPathsAndFileUrls) {
    ASSERT_TRUE(kestrov::testing::WriteFile(card_ + "/a b/t#1%\xc3\xbc.flac", std::string("x")));
    ASSERT_EQ(symlink((card_ + "/a b").c_str(), (card_ + "/link").c_str()), 0);
    std::string expected;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"realpath", "-e", card_ + "/link/../a b/t#1%\xc3\xbc.flac"}, expected));
    expected.pop_back();

    std::string out;
    CUniString<std::string> view(out);
    ASSERT_TRUE(GetCanonicalPath(view, "usd0://link/t#1%\xc3\xbc.flac"));
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(GetCanonicalPath(view, "usd0://link/missing"));
    EXPECT_FALSE(GetCanonicalPath(view, "usd5://x"));
    EXPECT_FALSE(GetCanonicalPath(view, nullptr));

    std::string quoted;
    ASSERT_TRUE(kestrov::testing::RunPythonCapture(
        {"-c",
         "import sys, urllib.parse; "
         "print(urllib.parse.quote(sys.argv[1], safe=\"!$&'()*+,/:;=?@\").replace(',', '%2C'), "
         "end='')",
         expected},
        quoted));
    std::string url = "old";
    CUniString<std::string> url_view(url);
    EXPECT_TRUE(MakeFileUrl(url_view, "usd0://link/t#1%\xc3\xbc.flac", true));
    EXPECT_EQ(url, "file://" + quoted);
    // Without the scheme the text is appended; a path without a canonical
    // form is taken as it is.
    EXPECT_TRUE(MakeFileUrl(url_view, "/no such/file", false));
    EXPECT_EQ(url, "file://" + quoted + "/no%20such/file");
}

TEST_F(VirtualPaths, DocumentsRelativeTexts) {
    std::string upper = documents_;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {documents_ + "/themes/a.png", "/themes/a.png"},
        {upper + "/x", "/x"},
        {documents_, "/"},
        {documents_ + "/", "/"},
        {"/elsewhere/themes", "/elsewhere/themes"},
        {documents_.substr(0, documents_.size() - 1), documents_.substr(0, documents_.size() - 1)},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        MakeDocumentsRelative(s);
        EXPECT_EQ(s, c.out) << c.in;
        WString w = util::WideFromUtf8(c.in.c_str());
        MakeDocumentsRelativeW(w);
        EXPECT_EQ(util::ToUtf8(w), c.out) << c.in;
    }
}

}  // namespace
}  // namespace ovix::mp::fs
