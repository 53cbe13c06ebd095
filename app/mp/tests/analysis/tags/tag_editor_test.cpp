// The tag editor against outside readers: every tag kind it takes, made by
// the Debian encoders, edited here and read back by mutagen and ffprobe
// (tag_snapshot.py); TagLib's own file stream on a copy as the reference of
// the bytes; damaged and unusual files; a write cut short by a file-size
// limit (prlimit).
#include "analysis/tags/tag_editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "analysis/tags/flac_comment_in_place.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
namespace stdfs = std::filesystem;

constexpr char kTagPython[] = "/usr/bin/python3";

std::string TagTestScript(const char* name) {
    return (stdfs::path(KESTROV_SOURCE_DIR) / "app/mp/tests/analysis/tags" / name).string();
}

// One track of every tag kind, made once for every test process.
const std::string& TagFixtureFolder() {
    static const std::string folder = [] {
        const std::string script = TagTestScript("make_tag_fixtures.py");
        return kt::SharedFixtures("tag-editing", "tag-editing", {script},
                                  [&](const std::string& out) {
                                      return kt::Run({kTagPython, script, out});
                                  });
    }();
    return folder;
}

// The fixtures: MP3 with ID3v2.3 and ID3v1, ID3v2.4 alone, no tag; FLAC
// with a picture, with and without padding; Ogg Vorbis with its comment
// packet ending near a full page's end; Speex; WAV with a RIFF INFO list and with an "id3 "
// chunk; WavPack and Monkey's Audio with APEv2; MP4 with "moov" before and
// after "mdat".
constexpr const char* kTagKinds[] = {
    "v23.mp3",  "v24.mp3", "notag.mp3",  "padded.flac", "unpadded.flac", "vorbis.ogg", "speex.spx",
    "info.wav", "id3.wav", "wavpack.wv", "monkey.ape",  "front.m4a",     "end.m4a",
};

using Snapshot = std::map<std::string, std::string>;

// What mutagen, ffprobe, ffmpeg and metaflac see in the file (read in the
// test's one interpreter: mutagen is imported once, not for every file).
Snapshot ReadersSnapshot(const std::string& path) {
    std::string out, err;
    Snapshot snapshot;
    if (!kt::RunPythonCapture({TagTestScript("tag_snapshot.py"), path}, out, &err)) {
        ADD_FAILURE() << "tag_snapshot.py " << path << ": " << err;
        return snapshot;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) snapshot[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return snapshot;
}

std::string Sha256Of(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"sha256sum", "-b", path}, out)) return "unreadable";
    return out.substr(0, 64);
}

std::string CopyFixture(const kt::TempDir& dir, const std::string& name,
                        const std::string& as = {}) {
    const std::string to = dir.File(as.empty() ? name : as);
    stdfs::copy_file(TagFixtureFolder() + "/" + name, to, stdfs::copy_options::overwrite_existing);
    return to;
}

struct STagEdit {
    std::string title, album, artist, genre, comment;
    uint32_t track = 0, year = 0;
};

const STagEdit& Utf8Edit() {
    static const STagEdit edit{"Ærø — 東京", "Ærø — 東京 (album)", "Æ artist — 東",
                               "Ærø genre",  "Ærø — 東京 comment", 7,
                               2031};
    return edit;
}

bool EditWithEditor(const std::string& path, const STagEdit& edit) {
    CTagEditor editor;
    if (!editor.Open(path)) return false;
    editor.SetTitle(edit.title);
    editor.SetAlbum(edit.album);
    editor.SetArtist(edit.artist);
    editor.SetGenre(edit.genre);
    editor.SetComment(edit.comment);
    editor.SetTrack(edit.track);
    editor.SetYear(edit.year);
    return editor.Save();
}

class TagEditing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitFileKindTables(); }
    static void TearDownTestSuite() { FreeFileKindTables(); }
    void SetUp() override { ASSERT_FALSE(TagFixtureFolder().empty()) << "fixtures not made"; }
};

TEST_F(TagEditing, OutsideReadersSeeEveryFieldAndNothingElseMoves) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "SameBytesAsTagLibsOwnFileStream drives the editor over every kind, growing and shrinking");
    const STagEdit& edit = Utf8Edit();
    const std::map<std::string, std::string> expected = {
        {"title", edit.title},
        {"album", edit.album},
        {"artist", edit.artist},
        {"genre", edit.genre},
        {"comment", edit.comment},
        {"track", std::to_string(edit.track)},
        {"year", std::to_string(edit.year)},
    };
    kt::TempDir dir("tagedit");
    for (const char* kind : kTagKinds) {
        SCOPED_TRACE(kind);
        const std::string path = CopyFixture(dir, kind);
        const Snapshot before = ReadersSnapshot(path);
        ASSERT_FALSE(before.empty());
        ASSERT_TRUE(EditWithEditor(path, edit));
        const Snapshot after = ReadersSnapshot(path);
        for (const auto& [field, text] : expected) {
            EXPECT_EQ(after.count("fields." + field) ? after.at("fields." + field) : "(none)", text)
                << field;
            // ffprobe reads the WAV's INFO list (and its "id3 " chunk).
            if (stdfs::path(path).extension() == ".wav") {
                EXPECT_EQ(after.count("info." + field) ? after.at("info." + field) : "(none)", text)
                    << "INFO " << field;
            }
        }
        // Every other key, the stream, the audio packets and the bytes a tag
        // edit must not move stay as they were.
        for (const auto& [key, value] : before) {
            if (key.rfind("fields.", 0) == 0 || key.rfind("info.", 0) == 0) continue;
            EXPECT_EQ(after.count(key) ? after.at(key) : "(gone)", value) << key;
        }
        for (const auto& [key, value] : after) {
            if (key.rfind("others.", 0) == 0) {
                EXPECT_TRUE(before.count(key)) << "new key " << key;
            }
        }
        ASSERT_TRUE(before.count("audio"));
        EXPECT_NE(before.at("audio"), "\"\"");
    }
    // The two MP4 layouts are what they claim.
    EXPECT_EQ(ReadersSnapshot(CopyFixture(dir, "front.m4a")).at("layout"),
              "\"ftyp moov free mdat\"");
    EXPECT_EQ(ReadersSnapshot(CopyFixture(dir, "end.m4a")).at("layout"), "\"ftyp free mdat moov\"");
}

// metaflac's reading of every block but the padding, without the blocks'
// "is last" flags (the padding, or its absence, decides those).
std::string FlacBlocksButPadding(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"metaflac", "--list", "--except-block-type=PADDING", path}, out))
        return "metaflac failed";
    std::string kept;
    for (const std::string& line : kt::SplitLines(out))
        if (line.rfind("  is last: ", 0) != 0) kept += line + "\n";
    return kept;
}

// The bytes of a file from `offset` on.
kt::Bytes BytesFrom(const std::string& path, uint64_t offset) {
    kt::Bytes bytes = kt::ReadFile(path);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<uint64_t>(offset, bytes.size())));
    return bytes;
}

// TagLib through its own file stream (FileRef on the path) is the reference
// of the bytes: the editor's stream must give the same file when the tag
// grows by 10 and by 3,000 bytes, shrinks and keeps its length. A FLAC file
// whose new comment fits where the old one and its padding were is the
// exception: it gets TagLib's blocks, metaflac reads them alike, but in
// place, its audio frames at their old offset and the padding shrunk (or
// grown) by the comment's change.
TEST_F(TagEditing, SameBytesAsTagLibsOwnFileStream) {
    const std::string original = "Original title";
    const struct {
        const char* what;
        std::string title;
    } sizes[] = {
        {"grows by 10", original + "0123456789"},
        {"grows by 3000", original + std::string(3000, 'x')},
        {"shrinks", "Short"},
        {"same length", "Changed title!"},
    };
    kt::TempDir dir("tagref");
    for (const char* kind : kTagKinds) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(kind) + ": " + size.what);
            const std::string ext = stdfs::path(kind).extension().string();
            const std::string ours = CopyFixture(dir, kind, "ours" + ext);
            const std::string theirs = CopyFixture(dir, kind, "theirs" + ext);
            {
                CTagEditor editor;
                ASSERT_TRUE(editor.Open(ours));
                editor.SetTitle(size.title);
                editor.SetTrack(9);
                ASSERT_TRUE(editor.Save());
            }
            {
                TagLib::FileRef reference(theirs.c_str(), false);
                ASSERT_FALSE(reference.isNull());
                std::vector<TagLib::Tag*> tags = {reference.tag()};
                // The editor keeps a WAV file's INFO list in step with its ID3 tag.
                auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(reference.file());
                if (wav != nullptr && wav->hasInfoTag()) tags.push_back(wav->InfoTag());
                for (TagLib::Tag* tag : tags) {
                    tag->setTitle(TagLib::String(size.title, TagLib::String::UTF8));
                    tag->setTrack(9);
                }
                ASSERT_TRUE(reference.save());
            }
            const std::string before = TagFixtureFolder() + "/" + kind;
            EXPECT_NE(Sha256Of(ours), Sha256Of(before));
            // The padded file has the room for every change; the one without
            // padding only for a comment of its old length.
            const bool inPlace = ext == ".flac" && (std::string(kind) == "padded.flac" ||
                                                    std::string(size.what) == "same length");
            if (!inPlace) {
                EXPECT_EQ(Sha256Of(ours), Sha256Of(theirs));
                continue;
            }
            EXPECT_EQ(FlacBlocksButPadding(ours), FlacBlocksButPadding(theirs));
            const uint64_t audio = kt::FlacAudioOffset(kt::MetaflacBlocks(before));
            EXPECT_EQ(kt::FlacAudioOffset(kt::MetaflacBlocks(ours)), audio);
            EXPECT_NE(kt::FlacAudioOffset(kt::MetaflacBlocks(theirs)), audio)
                << "TagLib moved no audio: the case shows nothing";
            EXPECT_TRUE(BytesFrom(ours, audio) == BytesFrom(before, audio)) << "the audio moved";
            EXPECT_TRUE(kt::Run({"flac", "-t", "-s", ours}));
        }
    }
}

kt::Bytes TagNoise(size_t size) {
    std::mt19937 random(20261231);
    kt::Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Offsets in a fixture's bytes, as the formats lay them out.
uint32_t BigEndian32(const kt::Bytes& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
void PutBigEndian32(kt::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The in-place writer over FLAC files whose block chain is damaged (random
// bytes over the chain's headers and bodies, fixed seed): it writes nothing
// it could not place, never past the audio it found, and never changes the
// file's length. A comment that does not fit (one byte over the room) is
// left to TagLib.
TEST_F(TagEditing, DamagedFlacChainsAreWrittenInPlaceOrNotAtAll) {
    const kt::Bytes fixture = kt::ReadFile(TagFixtureFolder() + "/padded.flac");
    ASSERT_FALSE(fixture.empty());
    const std::vector<kt::SFlacBlock> blocks =
        kt::MetaflacBlocks(TagFixtureFolder() + "/padded.flac");
    const uint64_t audio = kt::FlacAudioOffset(blocks);
    ASSERT_LT(audio, fixture.size());
    const auto stream_of = [](const kt::Bytes& bytes) {
        return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<unsigned int>(bytes.size()));
    };
    const TagLib::ByteVector comment("\x04\0\0\0none\0\0\0\0", 12);
    std::mt19937 random(20270104);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        kt::Bytes damaged = fixture;
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < hits; ++i)
            damaged[4 + random() % (audio - 4)] = static_cast<uint8_t>(random());
        const TagLib::ByteVector before = stream_of(damaged);
        TagLib::ByteVectorStream stream(before);
        const flactags::EInPlace done = flactags::WriteCommentInPlace(stream, comment);
        const TagLib::ByteVector& after = *stream.data();
        ASSERT_EQ(after.size(), before.size());
        if (done == flactags::EInPlace::kNoRoom) {
            ASSERT_TRUE(after == before);
            continue;
        }
        // The fixture's audio is never touched: the writer takes the chain's
        // end only where a whole frame header (its CRC-8) starts.
        ASSERT_TRUE(after.mid(static_cast<unsigned int>(audio)) ==
                    before.mid(static_cast<unsigned int>(audio)));
    }
    // Exactly the room, and a byte more than it.
    const uint64_t room = audio - 4 - 4 - 34;
    uint64_t kept = 0;
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].type != 1 && blocks[i].type != 4) kept += 4 + blocks[i].length;
    for (const uint64_t extra : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(extra);
        const TagLib::ByteVector body(static_cast<unsigned int>(room - kept - 4 + extra), 'c');
        TagLib::ByteVectorStream stream(stream_of(fixture));
        EXPECT_EQ(flactags::WriteCommentInPlace(stream, body),
                  extra == 0 ? flactags::EInPlace::kWritten : flactags::EInPlace::kNoRoom);
        EXPECT_EQ(stream.data()->size(), fixture.size());
    }
}

// Damaged files under real extensions are refused and left as they were;
// an Ogg page with a bad CRC (TagLib does not check it) is edited without
// touching that page.
TEST_F(TagEditing, DamagedFilesAreLeftAlone) {
    kt::TempDir dir("tagbad");
    const kt::Bytes noise = TagNoise(20000);
    const struct {
        const char* name;
        kt::Bytes bytes;
    } damaged[] = {
        {"noise.mp3", noise}, {"noise.flac", noise}, {"noise.ogg", noise}, {"noise.spx", noise},
        {"noise.wav", noise}, {"noise.wv", noise},   {"noise.ape", noise}, {"noise.m4a", noise},
        {"empty.mp3", {}},    {"empty.flac", {}},    {"empty.m4a", {}},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(kt::WriteFile(dir.File(d.name), d.bytes));
    }
    // A FLAC metadata block whose length runs past the end of the file.
    kt::Bytes flac = kt::ReadFile(TagFixtureFolder() + "/padded.flac");
    ASSERT_GT(flac.size(), 100u);
    const size_t second = 4 + 4 + ((flac[5] << 16) | (flac[6] << 8) | flac[7]);
    flac[second + 1] = 0xFF, flac[second + 2] = 0xFF, flac[second + 3] = 0xF0;
    ASSERT_TRUE(kt::WriteFile(dir.File("long-block.flac"), flac));
    // MP4 atoms larger than the file: the first, and the movie atom.
    kt::Bytes mp4 = kt::ReadFile(TagFixtureFolder() + "/front.m4a");
    ASSERT_GT(mp4.size(), 100u);
    kt::Bytes big_first = mp4;
    PutBigEndian32(big_first, 0, static_cast<uint32_t>(mp4.size() * 3));
    ASSERT_TRUE(kt::WriteFile(dir.File("big-ftyp.m4a"), big_first));
    PutBigEndian32(mp4, BigEndian32(mp4, 0), static_cast<uint32_t>(mp4.size() * 3));
    ASSERT_TRUE(kt::WriteFile(dir.File("big-moov.m4a"), mp4));

    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::map<std::string, std::string> sums;
    for (const std::string& name : names) sums[name] = Sha256Of(dir.File(name));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CTagEditor editor;
        EXPECT_FALSE(editor.Open(dir.File(name)));
        editor.SetTitle("never written");
        EXPECT_FALSE(editor.Save());
    }
    for (const std::string& name : names) EXPECT_EQ(Sha256Of(dir.File(name)), sums[name]) << name;

    // The last Ogg page's CRC spoiled: TagLib never checks it. The edit
    // rewrites the header pages and, when their count changes, renumbers the
    // pages after them (a new sequence number and checksum in each header):
    // that page's granule position, lacing and body stay as they were.
    kt::Bytes ogg = kt::ReadFile(TagFixtureFolder() + "/vorbis.ogg");
    size_t last = 0;
    for (size_t at = 0; at + 4 <= ogg.size(); ++at) {
        if (ogg[at] == 'O' && ogg[at + 1] == 'g' && ogg[at + 2] == 'g' && ogg[at + 3] == 'S')
            last = at;
    }
    ASSERT_GT(last, 0u);
    ogg[last + 22] ^= 0x5A;
    const auto kept = [](const kt::Bytes& page) {
        kt::Bytes bytes(page.begin() + 6, page.begin() + 14);  // granule position
        bytes.insert(bytes.end(), page.begin() + 26, page.end());
        return bytes;
    };
    const kt::Bytes tail(ogg.begin() + static_cast<long>(last), ogg.end());
    const std::string bad_crc = dir.File("bad-crc.ogg");
    ASSERT_TRUE(kt::WriteFile(bad_crc, ogg));
    ASSERT_TRUE(EditWithEditor(bad_crc, Utf8Edit()));
    const kt::Bytes edited = kt::ReadFile(bad_crc);
    ASSERT_GE(edited.size(), tail.size());
    const kt::Bytes edited_tail(edited.end() - static_cast<long>(tail.size()), edited.end());
    EXPECT_TRUE(edited_tail[0] == 'O' && edited_tail[1] == 'g' && edited_tail[2] == 'g');
    EXPECT_TRUE(kept(edited_tail) == kept(tail));
    EXPECT_EQ(ReadersSnapshot(bad_crc).at("fields.title"), Utf8Edit().title);
}

// A FIFO or a folder named like a track is refused by the open itself,
// which neither waits for a writer nor reads a folder.
TEST_F(TagEditing, NonRegularFilesAreRefusedBeforeOpening) {
    kt::TempDir dir("tagfifo");
    ASSERT_EQ(::mkfifo(dir.File("x.mp3").c_str(), 0600), 0);
    ASSERT_TRUE(stdfs::create_directory(dir.File("y.mp3")));
    ASSERT_EQ(::symlink(dir.File("x.mp3").c_str(), dir.File("link.flac").c_str()), 0);
    for (const char* name : {"x.mp3", "y.mp3", "link.flac", "missing.mp3"}) {
        SCOPED_TRACE(name);
        CTagEditor editor;
        EXPECT_FALSE(editor.Open(dir.File(name)));
        editor.SetYear(2000);
        EXPECT_FALSE(editor.Save());
    }
    EXPECT_TRUE(stdfs::is_fifo(dir.File("x.mp3")));
    EXPECT_TRUE(stdfs::is_empty(dir.File("y.mp3")));
}

// A file-size limit (prlimit on the writing process) stands for a full disk:
// the growth the save needs does not fit, Save answers false and the file
// keeps its old bytes, not half-moved audio behind a new tag.
TEST_F(TagEditing, WriteCutShortByAFileSizeLimitFails) {
    kt::TempDir dir("taglimit");
    for (const char* kind : {"v24.mp3", "unpadded.flac", "vorbis.ogg", "speex.spx", "info.wav",
                             "wavpack.wv", "monkey.ape", "front.m4a", "end.m4a"}) {
        SCOPED_TRACE(kind);
        const std::string path = CopyFixture(dir, kind);
        const std::string beside = CopyFixture(dir, "notag.mp3", "beside.mp3");
        const std::string beside_sum = Sha256Of(beside);
        const std::string sum = Sha256Of(path);
        const auto size = static_cast<long long>(stdfs::file_size(path));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit's signal would end the writer; ignored, the write
            // fails with EFBIG as on a full disk.
            ::signal(SIGXFSZ, SIG_IGN);
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) ::_exit(3);
            STagEdit edit = Utf8Edit();
            edit.title += std::string(3000, 'x');
            CTagEditor editor;
            if (!editor.Open(path)) ::_exit(2);
            editor.SetTitle(edit.title);
            ::_exit(editor.Save() ? 0 : 1);
        }
        ::close(go[0]);
        const bool limited = kt::Run(
            {"prlimit", "--pid", std::to_string(child), "--fsize=" + std::to_string(size + 512)});
        EXPECT_TRUE(limited);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "1: Save answered false";
        EXPECT_EQ(Sha256Of(path), sum) << "the failed save changed the file";
        EXPECT_EQ(Sha256Of(beside), beside_sum);
    }
}

TEST_F(TagEditing, OpenAndSaveEdges) {
    kt::TempDir dir("tagedge");
    const std::string path = CopyFixture(dir, "v24.mp3");
    const std::string sum = Sha256Of(path);
    {
        CTagEditor editor;
        EXPECT_FALSE(editor.Save()) << "nothing opened";
        ASSERT_TRUE(editor.Open(path));
        EXPECT_EQ(editor.ChangeMask(), 0u);
        EXPECT_TRUE(editor.Save()) << "nothing to write";
    }
    EXPECT_EQ(Sha256Of(path), sum);
    {
        CTagEditor editor;
        editor.SetTrack(0);
        editor.SetYear(0);
        EXPECT_EQ(editor.ChangeMask(), uint32_t{CTagEditor::kTrack | CTagEditor::kYear});
        ASSERT_TRUE(editor.Open(path));
        ASSERT_TRUE(editor.Save());
    }
    // Zero removes the track and year, as TagLib does.
    const Snapshot after = ReadersSnapshot(path);
    EXPECT_EQ(after.count("fields.track"), 0u);
    EXPECT_EQ(after.count("fields.year"), 0u);
    EXPECT_EQ(after.at("fields.title"), "Original title");

    // A FLAC comment longer than its block's 24-bit length can say is
    // refused with the file as it was (metaflac still reads it whole).
    for (const char* kind : {"padded.flac", "unpadded.flac"}) {
        SCOPED_TRACE(kind);
        const std::string flac = CopyFixture(dir, kind);
        const std::string flac_sum = Sha256Of(flac);
        CTagEditor editor;
        ASSERT_TRUE(editor.Open(flac));
        editor.SetComment(std::string(size_t{1} << 24, 'z'));
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(Sha256Of(flac), flac_sum);
        EXPECT_TRUE(kt::Run({"metaflac", "--list", flac}));
    }
}

TEST_F(TagEditing, CanEditBySourceKindAndType) {
    const struct {
        const char* path;
        bool editable;
    } cases[] = {
        {"/music/a.mp3", true},
        {"/music/A.MP3", true},
        {"/music/a.flac", true},
        {"/music/a.ogg", true},
        {"/music/a.spx", true},
        {"/music/a.wav", true},
        {"/music/a.wave", true},
        {"/music/a.wv", true},
        {"/music/a.ape", true},
        {"/music/a.m4a", true},
        {"/music/a.mp4", true},
        {"smb://nas\\music\\a.flac", true},
        {"sftp://host/music/a.ogg", true},
        {"idoc://Music/a.m4a", true},
        {"uwps:///srv/music/a.wv", true},
        {"/music/a.opus", false},
        {"/music/a.aac", false},
        {"/music/a.mpc", false},
        {"/music/a.txt", false},
        {"/music/a", false},
        {"", false},
        {"upnp://uuid/item/a.mp3", false},
        {"http://host/a.mp3", false},
        {"ftp://host/a.mp3", false},
        {"itunes://a.mp3", false},
        {"usd0://a.mp3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CTagEditor::CanEdit(c.path), c.editable) << c.path;
}

}  // namespace
}  // namespace ovix::mp
