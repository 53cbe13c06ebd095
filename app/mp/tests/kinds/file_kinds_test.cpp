// File kinds and MIME types: every row of the four tables as written out
// here, the 8-byte extension key, the case-sensitive MIME match, and the
// miss answers before the tables exist and after they are freed.
#include "kinds/file_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ovix::mp {
namespace {

// The length goes along with the pointer, so an empty string arrives as a non-null pointer with
// length 0. The null pointer is a separate input, which the tests pass by calling the function
// directly.
int32_t KindOf(const std::string& extension) {
    return PlaylistKindOfExtension(extension.data(), static_cast<uint32_t>(extension.size()));
}
int32_t KindOfMime(const std::string& mime) {
    return FileKindOfMimeType(mime.data(), static_cast<uint32_t>(mime.size()));
}
// A null answer becomes the text "(null)", because a std::string can't be built from a null
// pointer. It also lets the tables below list misses as ordinary rows.
std::string MimeOf(const std::string& extension) {
    const char* mime =
        MimeTypeOfExtension(extension.data(), static_cast<uint32_t>(extension.size()));
    return mime != nullptr ? mime : "(null)";
}
std::string ExtensionOf(const std::string& mime) {
    const char* extension = ExtensionOfMimeType(mime.data(), static_cast<uint32_t>(mime.size()));
    return extension != nullptr ? extension : "(null)";
}

// The tables are state shared by the whole process, so each test of this fixture fills them before
// its body and frees them after it. A test that needs the unfilled state can't use the fixture.
class FileKinds : public ::testing::Test {
protected:
    void SetUp() override { InitFileKindTables(); }
    void TearDown() override { FreeFileKindTables(); }
};

TEST_F(FileKinds, KindByExtension) {
    // Kinds stand as plain numbers, so a renumbered constant fails here. Kind 0 is a real answer
    // (ncd, dat), which is why a miss is 1 and not zero.
    const struct {
        int32_t kind;
        // Words are parted by exactly one space. Where a list runs over several literals, the
        // space that ends a literal keeps its last word apart from the next one: without it "wave"
        // and "mpc" would join into "wavempc".
        const char* extensions;
    } rows[] = {
        {0, "ncd dat nrg nfo log nre sfv url db ini lnk inf pamp wvc pdf tif tiff"},
        {2,
         "mp2 mpa m2a mp3 mpeg mpg mpga oga ogg spx flac opus mp4 m4a m4b 3gp awb wav wave "
         "mpc mpc8 wv au snd aif aifc aiff ra ape aac dsf dff iso mod mdz stk m15 fst oct s3m "
         "s3z stm stz it itz xm xmz ptm ptz mtm mtz 669 psm am j2b dsm amf okt okta"},
        {3, "cue"},
        {4, "pls"},
        {5, "m3u m3u8"},
        {6, "asx"},
        {7, "aspx"},
        {8, "wmx"},
        {9, "ram"},
        {10, "xspf"},
        {11, "wpl"},
        {12, "ipls"},
        {13, "upls"},
        {14, "lrc txt"},
        {16, "png jpg jpeg bmp"},
        // Not in the table: the miss answer.
        {1, "wma mkv html xyz mp flacc m3u9 jpe"},
    };
    int listed = 0;
    for (const auto& row : rows) {
        std::string list = row.extensions;
        std::size_t start = 0;
        while (start < list.size()) {
            // The last word has no space after it, so find gives npos and the minimum turns that
            // into the list's size. For "m3u m3u8" the first end is 3 and start becomes 4; the
            // second end is 8 and start becomes 9, past the size, which ends the loop.
            const std::size_t end = std::min(list.find(' ', start), list.size());
            const std::string extension = list.substr(start, end - start);
            EXPECT_EQ(KindOf(extension), row.kind) << extension;
            if (row.kind != 1) ++listed;
            start = end + 1;
        }
    }
    // Guards the lists above against a lost or doubled word: 17 of kind 0, 59 of kind 2 and 18 of
    // the other kinds make 94, misses left out. Change it together with the rows.
    EXPECT_EQ(listed, 94);
    EXPECT_EQ(KindOf(""), kFileKindNone);
    EXPECT_EQ(PlaylistKindOfExtension(nullptr, 0), kFileKindNone);
    // The callers lower-case; the table holds lower case only.
    EXPECT_EQ(KindOf("MP3"), kFileKindNone);
}

// Only the first 8 bytes make the key, and a length stops the read.
TEST_F(FileKinds, ExtensionKeyIsItsFirstEightBytes) {
    EXPECT_EQ(KindOf("flac"), kFileKindAudio);
    // The bytes after the given length must not enter the key: 4 of "flacxyz" is "flac", a hit,
    // while 2 of "mp3" on the next line is "mp", a miss.
    EXPECT_EQ(PlaylistKindOfExtension("flacxyz", 4), kFileKindAudio);
    EXPECT_EQ(PlaylistKindOfExtension("mp3", 2), kFileKindNone);
    // Both names shorten to the key "abcdefgh", so they must get the same answer though their
    // lengths are 9 and 10.
    EXPECT_EQ(KindOf("abcdefgh1"), KindOf("abcdefgh12"));
    EXPECT_EQ(KindOf("abcdefgh1"), kFileKindNone);
    // No listed extension has 8 letters, so none takes a longer name with it.
    EXPECT_EQ(KindOf("m3u8abcde"), kFileKindNone);
    EXPECT_EQ(MimeOf("mpc8"), "audio/x-musepack");
    // Its key is "mpc8abcd", which differs from "mpc8", so a listed extension at the front of a
    // longer name gives no hit.
    EXPECT_EQ(MimeOf("mpc8abcdefg"), "(null)");
}

// Kind 15 is reached by MIME type: "text/html" gives it, while the extension "html" is among the
// misses of the extension test.
TEST_F(FileKinds, KindByMimeType) {
    const struct {
        const char* mime;
        int32_t kind;
    } rows[] = {
        {"audio/x-scpls", 4},
        {"audio/x-mpegurl", 5},
        {"audio/mpegurl", 5},
        {"application/x-mpegurl", 5},
        {"application/mpegurl", 5},
        {"audio/x-pn-realaudio", 9},
        {"application/xspf+xml", 10},
        {"video/x-ms-asf", 6},
        {"video/x-ms-wmx", 8},
        {"text/html", 15},
        // Misses: other types, other case, a cut text, trailing bytes.
        {"audio/mpeg", 1},
        {"TEXT/HTML", 1},
        {"text/htm", 1},
        {"text/html; charset=utf-8", 1},
        {"", 1},
    };
    for (const auto& row : rows) EXPECT_EQ(KindOfMime(row.mime), row.kind) << row.mime;
    EXPECT_EQ(FileKindOfMimeType(nullptr, 0), kFileKindNone);
    // The length decides which bytes count.
    EXPECT_EQ(FileKindOfMimeType("text/html; charset=utf-8", 9), kFileKindWebPage);
}

TEST_F(FileKinds, MimeTypeByExtension) {
    const struct {
        const char* extensions;
        const char* mime;
    } rows[] = {
        {"mp2 mpa m2a mp3 mpeg mpg mpga", "audio/mpeg"},
        {"oga ogg", "audio/ogg"},
        {"spx", "audio/speex"},
        {"flac", "audio/flac"},
        {"opus", "audio/opus"},
        {"mp4", "audio/mp4"},
        {"m4a m4b", "audio/mp4a-latm"},
        {"3gp", "audio/3gpp"},
        {"awb", "audio/amr-wb"},
        {"wav wave", "audio/wav"},
        {"mpc mpc8", "audio/x-musepack"},
        {"wv", "audio/x-wavpack"},
        {"au snd", "audio/basic"},
        {"aif aifc aiff", "audio/x-aiff"},
        {"ra", "audio/x-pn-realaudio"},
        {"ape", "audio/x-ape"},
        {"aac", "audio/aac"},
        {"dff", "audio/x-dff"},
        {"dsf", "audio/x-dsf"},
        // Misses: pictures, playlists, tracker modules, and "l16", which has
        // a row only the other way.
        {"jpg png cue m3u mod it l16 l24 wma", "(null)"},
    };
    int listed = 0;
    for (const auto& row : rows) {
        const std::string list = row.extensions;
        std::size_t start = 0;
        while (start < list.size()) {
            const std::size_t end = std::min(list.find(' ', start), list.size());
            const std::string extension = list.substr(start, end - start);
            // Hits and misses share this check, since MimeOf answers "(null)" for a miss and the
            // last row expects that text.
            EXPECT_EQ(MimeOf(extension), row.mime) << extension;
            if (std::strcmp(row.mime, "(null)") != 0) ++listed;
            start = end + 1;
        }
    }
    EXPECT_EQ(listed, 32);
    EXPECT_EQ(MimeOf(""), "(null)");
}

// This direction is no mirror of the one before. Several types share one extension, so mp2 gives
// "audio/mpeg" but that gives back "mp3"; "audio/x-ms-wma" gives "wma", which has no MIME type;
// and "audio/speex", the type of spx, gives nothing.
TEST_F(FileKinds, ExtensionByMimeType) {
    const struct {
        const char* extension;
        std::initializer_list<const char*> mimes;
    } rows[] = {
        {"mp3", {"audio/mpeg", "audio/mpeg3", "audio/mp3", "audio/x-mp3"}},
        {"ogg", {"audio/ogg", "application/ogg", "audio/x-ogg"}},
        {"flac", {"audio/flac", "audio/x-flac"}},
        {"opus", {"audio/opus"}},
        {"mp4", {"audio/mp4", "audio/mpeg4-generic"}},
        {"m4a", {"audio/mp4a", "audio/x-mp4a", "audio/mp4a-latm"}},
        {"3gp", {"audio/3gpp", "audio/3gpp2"}},
        {"awb", {"audio/amr-wb"}},
        {"wav", {"audio/wav", "audio/wave", "audio/vnd.wave", "audio/x-wav"}},
        {"mpc", {"audio/x-musepack"}},
        {"wv", {"audio/x-wavpack"}},
        {"l16", {"audio/l16"}},
        {"l24", {"audio/l24"}},
        {"aif", {"audio/aiff", "audio/x-aiff"}},
        {"ra", {"audio/x-pn-realaudio"}},
        {"ape", {"audio/ape", "audio/x-ape"}},
        {"wma", {"audio/x-ms-wma"}},
        {"aac", {"audio/aac", "audio/aacp", "audio/x-aac", "audio/x-aacp"}},
        {"jpg", {"image/jpeg", "image/jpg", "image/pjpeg"}},
        {"png", {"image/png", "image/x-png"}},
        {"bmp", {"image/bmp", "image/x-bmp", "image/x-windows-bmp", "image/x-ms-bmp"}},
        {"(null)",
         {"AUDIO/MPEG", "Audio/Mpeg", "audio/mpeg ", "audio/x-scpls", "text/html", "image/gif",
          "audio/speex", "audio/x-dsf", ""}},
    };
    int listed = 0;
    for (const auto& row : rows) {
        for (const char* mime : row.mimes) {
            EXPECT_EQ(ExtensionOf(mime), row.extension) << mime;
            if (std::strcmp(row.extension, "(null)") != 0) ++listed;
        }
    }
    EXPECT_EQ(listed, 45);
    // Called directly to see the null pointer itself, which ExtensionOf would hide behind
    // "(null)".
    EXPECT_EQ(ExtensionOfMimeType(nullptr, 0), nullptr);
}

// Filling twice keeps the answers; freed tables answer the misses, and a new
// fill brings them back.
TEST(FileKindTables, RefillFreeAndMissesWithoutTables) {
    // The test may run first or after a fixture test that has freed the tables already, so freeing
    // must also work when there is nothing to free.
    FreeFileKindTables();
    EXPECT_EQ(KindOf("mp3"), kFileKindNone);
    EXPECT_EQ(KindOfMime("text/html"), kFileKindNone);
    EXPECT_EQ(MimeOf("mp3"), "(null)");
    EXPECT_EQ(ExtensionOf("audio/mpeg"), "(null)");
    InitFileKindTables();
    InitFileKindTables();
    EXPECT_EQ(KindOf("mp3"), kFileKindAudio);
    EXPECT_EQ(KindOf("m3u8"), kFileKindM3u);
    EXPECT_EQ(KindOfMime("text/html"), kFileKindWebPage);
    EXPECT_EQ(MimeOf("mp3"), "audio/mpeg");
    EXPECT_EQ(ExtensionOf("audio/mpeg"), "mp3");
    // One call undoes both fills above: they are not counted, and the lookup after it must miss.
    FreeFileKindTables();
    EXPECT_EQ(KindOf("mp3"), kFileKindNone);
}

}  // namespace
}  // namespace ovix::mp
