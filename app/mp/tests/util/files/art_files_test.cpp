// Cover choice among the image files of a folder and image classes by name or
// MIME type.
#include "util/files/art_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ovix::mp::util;

// The length is measured here, so text must not be null; an empty text gives an empty string.
oxa::strings::fstring<char> MakeF(const char* text) {
    oxa::strings::fstring<char> f;
    f.assign(text, std::char_traits<char>::length(text));
    return f;
}

// Puts a word in place of a raw id in a failed case. No table expects "?", so a record that
// matches nothing fails, and any and none have separate words so that a default handed back can be
// told from a class not found.
const char* ClassName(const ovix::SIdRecord& r) {
    if (SameImageClass(r, ImageClassPNG())) return "png";
    if (SameImageClass(r, ImageClassJPG())) return "jpg";
    if (SameImageClass(r, ImageClassBMP())) return "bmp";
    if (SameImageClass(r, ImageClassANY())) return "any";
    if (SameImageClass(r, ImageClassNone())) return "none";
    return "?";
}

TEST(ArtFiles, ClassRecordsAreTheToolkitsTextureClasses) {
    EXPECT_EQ(ImageClassPNG().class_id, 0x1B5FB837u);
    EXPECT_EQ(ImageClassJPG().class_id, 0x186D5BAFu);
    EXPECT_EQ(ImageClassBMP().class_id, 0x1479DEF3u);
    EXPECT_EQ(ImageClassANY().class_id, 0x13FCCFBAu);
    EXPECT_EQ(ImageClassPNG().version, 1u);
    EXPECT_EQ(ImageClassPNG().module_id, 0x7656273Eu);
    EXPECT_EQ(ImageClassNone().class_id, 0u);
    EXPECT_EQ(ImageClassNone().module_id, 0u);
}

// The extension follows the last dot of the file name and keeps its case, up to a character such
// as ?, :, | or <. A dot in a folder does not count, so /music/a.b/front gives an empty text. At
// most 15 characters come back: the 26 letters end at o.
TEST(ArtFiles, FileExtension) {
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {
        {"cover.jpg", "jpg"},
        {"/music/a.b/front.JPEG", "JPEG"},
        {"/music/a.b/front", ""},
        {"noext", ""},
        {"a", ""},
        {".", ""},
        {"a.", ""},
        {".png", "png"},
        {"x.tar.gz", "gz"},
        {"http://h/a.png?size=3", "png"},
        {"a.png:stream", "png"},
        {"a.p|ng", "p"},
        {"a.\\x", ""},
        {"a.\"x", ""},
        {"a.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
        {"a.b<c", "b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(GetFileExtension(nullptr), "");
}

// Case is ignored, and png need only be the beginning: pngtmp passes, while pn is too short.
TEST(ArtFiles, ClassByExtension) {
    struct Case {
        const char* extension;
        const char* cls;
    } cases[] = {
        {"png", "png"},  {"PNG", "png"}, {"pngx", "png"},  {"pngtmp", "png"}, {"jpg", "jpg"},
        {"JPEG", "jpg"}, {"jpe", "jpg"}, {"jfif", "jpg"},  {"jif", "jpg"},    {"JFI", "jpg"},
        {"bmp", "bmp"},  {"Bmp", "bmp"}, {"gif", "none"},  {"tif", "none"},   {"pn", "none"},
        {"", "none"},    {"jp", "none"}, {"webp", "none"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ClassName(ImageClassByExtension(c.extension)), c.cls) << c.extension;
    EXPECT_STREQ(ClassName(ImageClassByExtension(static_cast<const char*>(nullptr))), "none");
}

// An extension that is present but unknown drops the default: photo.tif without a MIME type gives
// none, although any was passed in. That is how the tif rows get as far as the MIME type, which is
// matched without regard to case.
TEST(ArtFiles, ClassFromSource) {
    struct Case {
        const char* name;
        const char* mime;
        const char* cls;
    } cases[] = {
        {"cover.JPEG", nullptr, "jpg"},
        {"art.pngtmp", nullptr, "png"},
        {"photo.tif", "image/png", "png"},
        {"photo.tif", "IMAGE/X-PNG", "png"},
        {"photo.tif", "image/jpeg", "jpg"},
        {"photo.tif", "image/jpg", "jpg"},
        {"photo.tif", "image/x-jpg", "jpg"},
        {"photo.tif", "image/pjpeg", "jpg"},
        {"photo.tif", "image/bmp", "bmp"},
        {"photo.tif", "image/x-bmp", "bmp"},
        {"photo.tif", "image/x-windows-bmp", "bmp"},
        {"photo.tif", "image/x-ms-bmp", "bmp"},
        {"photo.tif", "image/gif", "none"},
        {"photo.tif", "image/jp", "none"},
        {"photo.tif", nullptr, "none"},
        // The extension decides before the MIME type is looked at.
        {"photo.png", "image/jpeg", "png"},
        // Without an extension the default stands; its class id keeps the
        // MIME type from being asked.
        {"http://server/art", "image/png", "any"},
        {"cover", nullptr, "any"},
    };
    for (const auto& c : cases) {
        const SImageSource source{c.name, c.mime};
        EXPECT_STREQ(ClassName(ImageClassFromSource(&source, ImageClassANY())), c.cls)
            << c.name << " " << (c.mime ? c.mime : "(null)");
    }
}

TEST(ArtFiles, ClassFromSourceWithEmptyOrModuleOnlyDefault) {
    // A default without class and module lets the MIME type decide.
    const SImageSource no_ext{"http://server/art", "image/bmp"};
    EXPECT_STREQ(ClassName(ImageClassFromSource(&no_ext, ImageClassNone())), "bmp");
    // A record with a module but no class id is handed back unchanged.
    const ovix::SIdRecord module_only{0, 1, 0x7656273E};
    // The MIME type would give bmp if it were asked, so the same record coming back shows that a
    // module id alone stops the lookup.
    const ovix::SIdRecord r = ImageClassFromSource(&no_ext, module_only);
    EXPECT_TRUE(SameImageClass(r, module_only));
}

// The name must begin with cover, scan, art or albumthumb and may go on after it, so Arty passes.
// My Covers fails because the word is not at the start.
TEST(ArtFiles, ArtworkFolderNames) {
    struct Case {
        const char* name;
        bool artwork;
    } cases[] = {
        {"Covers", true},     {"cover", true},  {"SCANS", true}, {"Scan", true},
        {"Artwork", true},    {"art", true},    {"Arty", true},  {"AlbumThumbs", true},
        {"albumthumb", true}, {"Album", false}, {"CD1", false},  {"My Covers", false},
        {"", false},          {"ar", false},    {"sca", false},  {"cove", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsArtworkFolderName(c.name), c.artwork) << c.name;
    EXPECT_FALSE(IsArtworkFolderName(nullptr));
}

// The last part of the path must begin with cd or disc and have something after it, so Discography
// counts and a bare CD does not. A path without a separator has no parent and fails. The last two
// rows fit a split at the last backslash where there is one: share\Album/CD2 then ends in
// Album/CD2, which is no disc name.
TEST(ArtFiles, DiscFolderParent) {
    struct Case {
        const char* path;
        bool disc;
        const char* parent;
    } cases[] = {
        {"/music/Album/CD1", true, "/music/Album"},
        {"/music/Album/cd 2", true, "/music/Album"},
        {"/music/Album/disc2", true, "/music/Album"},
        {"/music/Album/Disc 2", true, "/music/Album"},
        {"/music/Album/Discography", true, "/music/Album"},
        {"/music/Album/CD", false, ""},
        {"/music/Album/disc", false, ""},
        {"/music/Album/Cover", false, ""},
        {"CD1", false, ""},
        {"/CD1", true, ""},
        {"smb://server/share\\Album\\CD2", true, "smb://server/share\\Album"},
        {"smb://server/share\\Album/CD2", false, ""},
    };
    for (const auto& c : cases) {
        // The preset text shows that a refusal leaves out alone, and tells that apart from /CD1,
        // where an empty parent is written.
        std::string out = "unchanged";
        EXPECT_EQ(GetDiscFolderParent(c.path, out), c.disc) << c.path;
        EXPECT_EQ(out, c.disc ? c.parent : "unchanged") << c.path;
    }
}

// The rows add up from 3 for front, 2 for cover or folder, and 1 for lying in a named folder, with
// a separator on both sides, that is not an artwork folder. So /music/Front Cover.jpg gets 3 + 2 +
// 1 = 6 and Artwork/back.jpg gets 0. Folder_small.jpg gets one less than folder.jpg.
TEST(ArtFiles, Scores) {
    struct Case {
        const char* path;
        int32_t score;
    } cases[] = {
        {"/music/Album/front.jpg", 4},
        {"/music/Album/cover.jpg", 3},
        {"/music/Album/folder.jpg", 3},
        {"/music/Album/back.jpg", 1},
        {"/music/Album/Folder_small.jpg", 2},
        {"/music/Album/Scans/front.jpg", 3},
        {"/music/Album/Artwork/back.jpg", 0},
        {"Scans/front.jpg", 3},
        {"front.jpg", 3},
        {"/front.jpg", 3},
        {"/a/front.jpg", 4},
        {"ab/front.jpg", 3},
        {"/music/Front Cover.jpg", 6},
        // Only the file name is searched for the words.
        {"/music/front covers/x.jpg", 1},
        {"smb://srv/share\\Album\\Front.jpg", 4},
    };
    for (const auto& c : cases) {
        SArtCandidates candidates;
        // The answer is true from a score of 3 up, but a lower score, even 0, is still entered
        // under its number.
        const bool good = ScoreArtFile(candidates, 7, c.path, true);
        EXPECT_EQ(good, c.score > 2) << c.path;
        ASSERT_EQ(candidates.indexes.size(), 1u) << c.path;
        EXPECT_EQ(candidates.indexes.begin()->first, c.score) << c.path;
        EXPECT_EQ(candidates.indexes.begin()->second, 7) << c.path;
        EXPECT_EQ(candidates.paths.begin()->second, c.path);

        // The variant for the toolkit's strings must score alike. Passing false here keeps the
        // paths out while the index is still entered.
        SArtCandidatesF f;
        EXPECT_EQ(ScoreArtFileF(f, 7, MakeF(c.path), false), good);
        ASSERT_EQ(f.indexes.size(), 1u);
        EXPECT_EQ(f.indexes.begin()->first, c.score) << c.path;
        EXPECT_TRUE(f.paths.empty());
    }
}

TEST(ArtFiles, FirstCandidateOfAScoreWinsAndTheBestComesFirst) {
    SArtCandidates candidates;
    const char* files[] = {"/m/A/back.jpg", "/m/A/cover.jpg", "/m/A/folder.jpg", "/m/A/front.jpg",
                           "/m/A/Front2.jpg"};
    int32_t index = 0;
    // The index grows for dropped files too, so it stays the position in files. Scores run 1, 3,
    // 3, 4, 4: folder.jpg loses to cover.jpg and Front2.jpg to front.jpg, which leaves three
    // entries.
    for (const char* f : files) ScoreArtFile(candidates, index++, f, true);
    ASSERT_EQ(candidates.indexes.size(), 3u);
    // The maps are keyed by score with the highest first, so begin() is the best candidate.
    EXPECT_EQ(candidates.indexes.begin()->first, 4);
    EXPECT_EQ(candidates.indexes.begin()->second, 3);
    EXPECT_EQ(candidates.paths.begin()->second, "/m/A/front.jpg");
    EXPECT_EQ(candidates.indexes.at(3), 1);
    EXPECT_EQ(candidates.paths.at(3), "/m/A/cover.jpg");
    EXPECT_EQ(candidates.indexes.at(1), 0);
}

// Unlike a file that scores 0, an empty path gets no entry at all.
TEST(ArtFiles, EmptyPathChangesNothing) {
    SArtCandidates candidates;
    EXPECT_FALSE(ScoreArtFile(candidates, 0, "", true));
    EXPECT_TRUE(candidates.indexes.empty());
    SArtCandidatesF f;
    EXPECT_FALSE(ScoreArtFileF(f, 0, MakeF(""), true));
    EXPECT_TRUE(f.indexes.empty());
}

}  // namespace
