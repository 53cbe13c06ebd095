// The album art's candidates and rules: image types told from real PNG,
// JPEG and BMP files that Pillow wrote, the embedded picture's signature
// against Python's zlib CRC-32, the cover choice among folder files, the
// order and start index of a candidate list, the swipe's index, the
// pulsation factor and the star counts, the art's frame by screen shape
// and mode; and, on the engine, the candidates a played track gives
// (pictures metaflac embedded, image files beside it, both, none) with the
// art remembered until the interface exists.
#include "player/lists/album_art.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/lists_ports.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "ui/screens/main/main_screen_calls.h"
#include "util/files/art_files.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// The images, the tagged tracks in their folders and the reference
// signatures ("name crc32-of-the-first-256-bytes size" by zlib), made once
// per build.
constexpr const char* kMakeImages = R"(
import sys, zlib
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (300, 300), (200, 40, 40)).save(d + '/red.png')
Image.new('RGB', (200, 100), (40, 200, 40)).save(d + '/green.jpg', quality=90)
Image.new('RGB', (64, 64), (40, 40, 200)).save(d + '/blue.bmp')
Image.new('RGB', (2, 2), (9, 9, 9)).save(d + '/small.png')
with open(d + '/signatures.txt', 'w') as out:
    for name in ('red.png', 'green.jpg', 'blue.bmp', 'small.png'):
        data = open(d + '/' + name, 'rb').read()
        out.write('%s %d %d\n' % (name, zlib.crc32(data[:256]), len(data)))
)";

std::string Fixtures() {
    return kt::SharedFixtures("album-art", kMakeImages, {}, [](const std::string& d) {
        const auto run = [](const std::vector<std::string>& argv) { return kt::Run(argv); };
        if (!run({"/usr/bin/python3", "-c", kMakeImages, d})) return false;
        // A track in each folder: pictures only, files only, both, neither.
        for (const char* folder : {"embedded", "files", "both", "none"}) {
            const std::string f = d + "/" + folder;
            if (!run({"mkdir", "-p", f}) ||
                !run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", f + "/tone.flac", "synth",
                      "0.5", "sine", "440", "vol", "0.2"}))
                return false;
        }
        return run({"metaflac", "--import-picture-from=4|image/jpeg|back||" + d + "/green.jpg",
                    "--import-picture-from=3|image/png|front||" + d + "/red.png",
                    d + "/embedded/tone.flac"}) &&
               run({"metaflac", "--import-picture-from=3|image/png|||" + d + "/red.png",
                    d + "/both/tone.flac"}) &&
               run({"cp", d + "/green.jpg", d + "/both/cover.jpg"}) &&
               run({"cp", d + "/green.jpg", d + "/files/back.jpg"}) &&
               run({"cp", d + "/green.jpg", d + "/files/Folder.jpg"}) &&
               run({"cp", d + "/blue.bmp", d + "/files/AlbumArtSmall.bmp"}) &&
               run({"cp", d + "/red.png", d + "/files/.png"}) &&
               run({"sh", "-c", "echo notes > '" + d + "/files/notes.txt'"});
    });
}

std::vector<uint8_t> Bytes(const std::string& path) {
    const kt::Bytes data = kt::ReadFile(path);
    return {data.begin(), data.end()};
}

std::map<std::string, uint64_t> ReferenceSignatures(const std::string& folder) {
    std::map<std::string, uint64_t> out;
    std::ifstream in(folder + "/signatures.txt");
    std::string name;
    uint64_t crc = 0, size = 0;
    while (in >> name >> crc >> size) out[name] = crc << 32 | size;
    return out;
}

uint32_t ClassOf(const SImageType& t) { return t.found ? t.type.class_id : 0; }

TEST(AlbumArtTypes, RealHeadersMimeTextsAndGarbage) {
    const std::string d = Fixtures();
    ASSERT_FALSE(d.empty());
    const std::vector<uint8_t> png = Bytes(d + "/red.png"), jpg = Bytes(d + "/green.jpg"),
                               bmp = Bytes(d + "/blue.bmp");
    ASSERT_GT(png.size(), 8u);
    ASSERT_GT(jpg.size(), 8u);
    ASSERT_GT(bmp.size(), 8u);
    const std::vector<uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4};
    const uint32_t kJpg = util::ImageClassJPG().class_id, kPng = util::ImageClassPNG().class_id,
                   kBmp = util::ImageClassBMP().class_id;
    // The class ids the graphics module registers them under.
    EXPECT_EQ(kJpg, 409820079u);
    EXPECT_EQ(kPng, 459257911u);
    EXPECT_EQ(kBmp, 343531251u);
    const struct {
        const char* mime;
        const std::vector<uint8_t>* data;
        size_t size;  // 0: the whole data
        uint32_t expected;
    } cases[] = {
        {nullptr, &png, 0, kPng},
        {nullptr, &jpg, 0, kJpg},
        {nullptr, &bmp, 0, kBmp},
        {nullptr, &garbage, 0, 0},
        {"IMAGE/JPEG", &png, 0, kJpg},  // the MIME text decides first
        {"image/pjpeg", nullptr, 0, kJpg},
        {"image/x-png", nullptr, 0, kPng},
        {"image/x-windows-bmp", nullptr, 0, kBmp},
        {"image/webp", &png, 0, kPng},  // an unknown text: the bytes decide
        {"image/webp", &png, 6, 0},     // too few bytes to tell
        {"image/gif", &garbage, 0, 0},
        {"", &jpg, 0, kJpg},
        {"image/jp", &jpg, 7, 0},  // shorter than every prefix, fewer than 8 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mime ? c.mime : "(none)") + " " + std::to_string(c.size));
        const void* bytes = c.data != nullptr ? c.data->data() : nullptr;
        const size_t size = c.data == nullptr ? 0 : (c.size != 0 ? c.size : c.data->size());
        const SImageType t = DetectImageType(c.mime, bytes, size);
        EXPECT_EQ(ClassOf(t), c.expected);
        if (t.found) {
            EXPECT_EQ(t.type.module_id, 0x7656273Eu);
        }
    }
}

TEST(AlbumArtTypes, SignatureIsTheCrcOfTheFirst256BytesOverTheSize) {
    const std::string d = Fixtures();
    ASSERT_FALSE(d.empty());
    const std::map<std::string, uint64_t> reference = ReferenceSignatures(d);
    ASSERT_EQ(reference.size(), 4u);
    for (const auto& [name, expected] : reference) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = Bytes(d + "/" + name);
        EXPECT_EQ(EmbeddedPictureSignature(data.data(), static_cast<uint32_t>(data.size())),
                  expected);
    }
    // A file stands for itself: the fixed value, its path beside it.
    const SArtSource file{kArtFileSignature, "/music/a/cover.jpg"};
    EXPECT_TRUE(file.Same(0xff00000000ull, "/music/a/cover.jpg"));
    EXPECT_FALSE(file.Same(0xff00000000ull, "/music/b/cover.jpg"));
}

TEST(AlbumArtRules, FileScoresAndJoinedPaths) {
    const struct {
        const char* path;
        int32_t score;
    } scores[] = {
        {"/m/back.jpg", 1},          {"/m/Folder.jpg", 3},
        {"/m/AlbumArtSmall.jpg", 0}, {"/m/FRONT cover.png", 6},
        {"/m/albumthumb.jpg", 0},    {"/front/back.jpg", 1},  // only the file name counts
        {"smb://h/s\\Cover.jpg", 3},
    };
    for (const auto& c : scores) EXPECT_EQ(ArtFileScore(c.path), c.score) << c.path;

    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } joins[] = {
        {"/music/a", "cover.jpg", "/music/a/cover.jpg"},
        {"/music/a/", "cover.jpg", "/music/a/cover.jpg"},
        {"/music/a", "//\\cover.jpg", "/music/a/cover.jpg"},
        {"smb://host/share", "cover.jpg", "smb://host/share\\cover.jpg"},
        {"smb://host/share\\", "cover.jpg", "smb://host/share\\cover.jpg"},
        {"", "cover.jpg", "/cover.jpg"},
    };
    for (const auto& c : joins) {
        std::string out = "old";
        JoinImagePath(out, c.folder, c.name);
        EXPECT_EQ(out, c.joined) << c.folder << " + " << c.name;
    }
}

SArtCandidates Files(std::initializer_list<const char*> names) {
    SArtCandidates list;
    list.files = true;
    for (const char* n : names) list.entries.push_back({0, n, -1, kArtFileSignature});
    return list;
}

std::vector<std::string> Names(const SArtCandidates& list) {
    std::vector<std::string> out;
    for (const SArtCandidate& c : list.entries) out.push_back(c.name);
    return out;
}

TEST(AlbumArtRules, SortingOrdersNaturallyDropsRepeatsAndPicksTheStart) {
    // The folder of back.jpg, Folder.jpg and AlbumArtSmall.jpg (scores 1, 3,
    // 0): the start is Folder.jpg.
    SArtCandidates folder = Files({"/m/back.jpg", "/m/Folder.jpg", "/m/AlbumArtSmall.jpg"});
    SortArtCandidateList(folder);
    EXPECT_EQ(Names(folder),
              (std::vector<std::string>{"/m/AlbumArtSmall.jpg", "/m/back.jpg", "/m/Folder.jpg"}));
    EXPECT_EQ(folder.index, 2);

    // Natural order, and a name listed twice once.
    SArtCandidates numbered = Files({"/m/scan10.jpg", "/m/scan2.jpg", "/m/scan2.jpg"});
    SortArtCandidateList(numbered);
    EXPECT_EQ(Names(numbered), (std::vector<std::string>{"/m/scan2.jpg", "/m/scan10.jpg"}));
    EXPECT_EQ(numbered.index, 0);  // equal scores: the first

    // A chosen index stays; one candidate chooses none.
    SArtCandidates chosen = Files({"/m/b.jpg", "/m/front.jpg"});
    chosen.index = 0;
    SortArtCandidateList(chosen);
    EXPECT_EQ(chosen.index, 0);
    SArtCandidates single = Files({"/m/front.jpg"});
    SortArtCandidateList(single);
    EXPECT_EQ(single.index, -1);

    // Pictures: the front cover, else the first; two pictures without a
    // description are two candidates, the same picture twice is one.
    SArtCandidates pictures;
    pictures.entries = {{4, "", 0, 11}, {3, "", 1, 22}, {3, "", 1, 22}, {0, "", 2, 33}};
    SortArtCandidateList(pictures);
    ASSERT_EQ(pictures.entries.size(), 3u);
    EXPECT_EQ(pictures.index, 1);
    EXPECT_EQ(pictures.entries[static_cast<size_t>(pictures.index)].signature, 22u);
    SArtCandidates noFront;
    noFront.entries = {{4, "b", 0, 11}, {6, "a", 1, 22}};
    SortArtCandidateList(noFront);
    EXPECT_EQ(noFront.index, 0);
    EXPECT_EQ(noFront.entries[0].name, "a");
}

// The art's frame by screen and mode: 800 x 480 landscape at a vertical
// stretch of 1.25, 480 x 800 portrait, 481 x 480 near-square in either mode,
// and the modes that set nothing (the frame keeps what it had).
TEST(AlbumArtRules, TheFrameFollowsTheScreensShapeAndMode) {
    const struct {
        const char* screen;
        int32_t mode;
        SArtLayout layout;
        bool set;
        float size[2], box[2];
    } cases[] = {
        {"landscape", 4, {480, 480, 1.25f, false}, true, {480, 600}, {480, 600}},
        {"landscape unstretched", 4, {480, 480, 1, false}, true, {480, 480}, {480, 480}},
        {"portrait", 3, {480, 720, 1, false}, true, {480, 720}, {480, 480}},
        {"portrait, wider page", 3, {560, 720, 1.25f, false}, true, {560, 720}, {480, 480}},
        {"near-square portrait", 3, {480, 480, 1.25f, true}, true, {480, 480}, {480, 480}},
        {"near-square landscape", 4, {520, 470, 1.25f, true}, true, {470, 470}, {470, 470}},
        {"no layout yet", 8, {480, 480, 1, false}, false, {1, 2}, {3, 4}},
        {"mode 0", 0, {480, 480, 1, true}, false, {1, 2}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        SArtFrame frame;
        frame.size[0] = 1, frame.size[1] = 2, frame.itemBox[0] = 3, frame.itemBox[1] = 4;
        EXPECT_EQ(c.set, ArtFrameFor(c.mode, c.layout, frame));
        EXPECT_FLOAT_EQ(c.size[0], frame.size[0]);
        EXPECT_FLOAT_EQ(c.size[1], frame.size[1]);
        EXPECT_FLOAT_EQ(c.box[0], frame.itemBox[0]);
        EXPECT_FLOAT_EQ(c.box[1], frame.itemBox[1]);
    }
}

TEST(AlbumArtRules, SwipesPulsationAndStars) {
    const struct {
        int32_t index, count;
        float moved;
        int32_t expected;
    } swipes[] = {
        {0, 3, -159, 0},  // less than a third of 480: snaps back
        {0, 3, -160, 1},  // left: the next one
        {1, 3, 200, 0},   // right: the previous one
        {2, 3, -300, 2},  // left at the last keeps it
        {0, 3, 300, 0},   // right at the first keeps it
        {0, 1, -300, 0},
    };
    for (const auto& s : swipes)
        EXPECT_EQ(ArtIndexAfterSwipe(s.index, s.count, s.moved, 480), s.expected)
            << s.index << " of " << s.count << " moved " << s.moved;

    // L = clamp(round(dB), -30, 30) + 30, g = 6000 |x| - 6000, factor
    // 1 + (x >= 0 ? L : -L) / g.
    const struct {
        float amount, level, factor;
    } pulses[] = {
        {0, 12, 1},     {0.5f, 0, 1 - 30.0f / 3000},  {0.5f, 55, 1 - 60.0f / 3000},
        {0.5f, -80, 1}, {-0.5f, 0, 1 + 30.0f / 3000}, {0.97f, 29.6f, 1 - 60.0f / 180},
    };
    for (const auto& p : pulses)
        EXPECT_NEAR(ArtPulseFactor(p.amount, p.level), p.factor, 1e-5f)
            << p.amount << " at " << p.level << " dB";

    const struct {
        int32_t intensity, first, second;
    } stars[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {5, 2, 3}, {100, 50, 50}};
    for (const auto& s : stars) {
        const SStarCounts c = StarCountsFor(s.intensity);
        EXPECT_EQ(c.first, s.first) << s.intensity;
        EXPECT_EQ(c.second, s.second) << s.intensity;
    }
}

// ---- The candidates of a played track ----

class AlbumArtTrack : public engine_testing::EngineTest {
protected:
    void Play(const std::string& path) {
        sfx::mini::System& client = sfx::mini::System::Instance();
        sfx::ISound* sound =
            client.CreateSound2D(path.c_str(), 1u << 18, 0, "SRC<file>", 0, nullptr);
        ASSERT_NE(sound, nullptr) << path;
        sounds_.push_back(sound);
        player_->PlaybackPart().SetCurrentSound(client.AddSoundHandle(sound));
    }
    void TearDown() override {
        player_->PlaybackPart().SetCurrentSound(0);
        for (sfx::ISound* sound : sounds_) sound->Release();
        EngineTest::TearDown();
    }
    std::vector<sfx::ISound*> sounds_;
};

TEST_F(AlbumArtTrack, PicturesComeFirstThenFolderFilesAndTheArtWaitsForTheInterface) {
    const std::string d = Fixtures();
    ASSERT_FALSE(d.empty());
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    const std::map<std::string, uint64_t> signatures = ReferenceSignatures(d);
    const struct {
        const char* folder;
        bool files;
        // Picture types ("3" the front cover; the engine keeps no
        // descriptions), or file names.
        std::vector<std::string> names;
        int32_t start;
        uint64_t shown;  // the signature the art remembers (0: none)
    } cases[] = {
        {"embedded", false, {"4", "3"}, 1, signatures.at("red.png")},
        {"files", true, {"AlbumArtSmall.bmp", "back.jpg", "Folder.jpg"}, 2, kArtFileSignature},
        // The tags' picture wins over the folder's file.
        {"both", false, {"3"}, 0, signatures.at("red.png")},
        {"none", false, {}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string track = d + "/" + c.folder + "/tone.flac";
        ASSERT_NO_FATAL_FAILURE(Play(track));
        player_->RefreshAlbumArtItem();
        const SArtCandidates& list = player_->Art().candidates;
        EXPECT_EQ(list.files, c.files);
        std::vector<std::string> names;
        for (const SArtCandidate& e : list.entries) {
            const size_t cut = e.name.find_last_of('/');
            names.push_back(c.files ? e.name.substr(cut + 1) : std::to_string(e.kind));
            if (c.files) {
                EXPECT_EQ(e.name.substr(0, cut), d + "/" + c.folder);
            }
        }
        EXPECT_EQ(names, c.names);
        // A single candidate gets its index (0) when it is loaded.
        if (c.start >= 0) {
            EXPECT_EQ(list.index, c.start);
        }
        // No interface yet: the choice is remembered and waits.
        EXPECT_EQ(player_->Art().shown.signature, c.shown);
        EXPECT_EQ(player_->ScreensPart().Art().pending, c.shown != 0);
        EXPECT_EQ(player_->Art().shown.path, c.files ? d + "/files/Folder.jpg" : std::string());
        EXPECT_EQ(player_->Art().item, nullptr);
        player_->Art().shown = {};
        player_->ScreensPart().Art().pending = false;
    }
}

TEST_F(AlbumArtTrack, TheSamePictureIsNotChosenAgainAnotherOneIs) {
    const std::string d = Fixtures();
    ASSERT_FALSE(d.empty());
    ASSERT_EQ(player_->StartEngine(true, 4), 0);
    const std::map<std::string, uint64_t> signatures = ReferenceSignatures(d);
    ASSERT_NO_FATAL_FAILURE(Play(d + "/embedded/tone.flac"));
    player_->RefreshAlbumArtItem();
    ASSERT_EQ(player_->Art().candidates.entries.size(), 2u);
    EXPECT_TRUE(player_->ScreensPart().Art().pending);
    EXPECT_EQ(player_->Art().shown.signature, signatures.at("red.png"));
    // Taken as shown: loading the same picture again changes nothing.
    player_->ScreensPart().Art().pending = false;
    player_->LoadAlbumArt();
    player_->RefreshAlbumArtItem();
    EXPECT_FALSE(player_->ScreensPart().Art().pending);
    EXPECT_EQ(player_->Art().candidates.index, 1);  // the refresh kept the choice
    // The other picture is another source.
    ShowArtCandidate(*player_, -5);  // clamped to the first
    EXPECT_EQ(player_->Art().candidates.index, 0);
    EXPECT_TRUE(player_->ScreensPart().Art().pending);
    EXPECT_EQ(player_->Art().shown.signature, signatures.at("green.jpg"));
    ShowArtCandidate(*player_, 9);  // clamped to the last
    EXPECT_EQ(player_->Art().candidates.index, 1);
    EXPECT_EQ(player_->Art().shown.signature, signatures.at("red.png"));
    // A library refresh that resets the art forgets the candidates through
    // the lists' port, and the next refresh collects them again.
    lists::MakeListsPorts(*player_)->ForgetArtCandidates();
    EXPECT_TRUE(player_->Art().candidates.entries.empty());
    EXPECT_EQ(player_->Art().candidates.index, -1);
    EXPECT_EQ(player_->Art().candidates.trackId, 0u);
    player_->RefreshAlbumArtItem();
    EXPECT_EQ(player_->Art().candidates.entries.size(), 2u);
    // The folder id: no list entry and no library folder of the file give
    // none; an entry's folder group gives its id.
    EXPECT_EQ(player_->GetCurrentFolderId(), 0u);
    PLGroup group(42, d + "/embedded");
    PLEntry entry;
    entry.group = &group;
    player_->PlaybackPart().SetCurrentEntry(&entry);
    EXPECT_EQ(player_->GetCurrentFolderId(), 42u);
    player_->PlaybackPart().SetCurrentEntry(nullptr);
}

}  // namespace
}  // namespace ovix::mp
