// The song management dialog on a real GUI manager, with a host standing in
// for the player and a real FLAC file made by sox and flac:
// - the typed track and year, the file name and the rename's target follow
//   their rules (tables);
// - an editable file shows the seven tag rows and the file-name row with
//   their edit buttons; Done appears once a field exists;
// - Done writes the seven UTF-8 fields (mutagen reads each one, ffmpeg's
//   audio checksum stays), opens the file before the playing track is let go
//   of and resumes it afterwards; the file (flac's default padding) gets its
//   tags in place: the audio frames stay at their offset, the padding
//   shrinks by the comment's growth alone (metaflac), flac -t finds it whole;
// - a refused track, a file that cannot be opened and a name taken by
//   another file change nothing (sha256), each with a refusal;
// - a new file name renames the file and the library forgets the old one;
// - the action rows follow the list, the marks and the player's options
//   (a table), each tap reaches the player, and a stream entry makes the
//   station its texts say (a table).
#include "ui/library/song_manage_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_screen.h"
#include "ui/library/song_edits.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace stdfs = std::filesystem;
namespace kt = kestrov::testing;
using songedit::ERenameCheck;

TEST(SongEdits, TrackAndYearTexts) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"", true, 0},
        {"  ", true, 0},
        {"0", true, 0},
        {" 7 ", true, 7},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-5", false, 0},
        {"abc", false, 0},
        {"12345678901234567890", false, 0},
        {"+5", false, 0},
        {"1.5", false, 0},
        {"2024x", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t out = 99;
        EXPECT_EQ(songedit::ParseTagNumber(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 99u) << c.text;
    }
}

TEST(SongEdits, FileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b.flac", "a_b.flac"},
        {"x:y?.mp3", "x_y_.mp3"},
        {"  song.flac \t", "song.flac"},
        {"q\"<>|\\.ogg", "q_____.ogg"},
        {"line\nbreak.flac", "line_break.flac"},
        {"tab\x01.flac", "tab_.flac"},
        {".", ""},
        {"..", ""},
        {" .. ", ""},
        {"   ", ""},
        {"...", "..."},
        {"\xC3\x86r\xC3\xB8.flac", "\xC3\x86r\xC3\xB8.flac"},
    };
    for (const auto& [typed, want] : cases)
        EXPECT_EQ(songedit::CleanFileName(typed), want) << typed;
}

TEST(SongEdits, RenameTargets) {
    kt::TempDir dir("song-rename");
    const std::string a = dir.path() + "/A.flac", lower = dir.path() + "/a.flac",
                      other = dir.path() + "/b.flac";
    kt::WriteFile(a, "x");
    kt::WriteFile(other, "y");
    ASSERT_EQ(0, ::link(a.c_str(), lower.c_str()));
    EXPECT_EQ(songedit::CheckRename(a, a, true, a, a), ERenameCheck::kSameFile);
    EXPECT_EQ(songedit::CheckRename(a, dir.path() + "/new.flac", false, a, ""),
              ERenameCheck::kAllowed);
    EXPECT_EQ(songedit::CheckRename(a, other, true, a, other), ERenameCheck::kTargetTaken);
    // Same inode under another letter case: the file itself.
    EXPECT_EQ(songedit::CheckRename(a, lower, true, a, lower), ERenameCheck::kCaseOnly);
    // Differing by case but another file, or a layer that cannot tell.
    const std::string upper_b = dir.path() + "/B.flac";
    EXPECT_EQ(songedit::CheckRename(other, upper_b, true, other, ""), ERenameCheck::kTargetTaken);
    EXPECT_EQ(songedit::CheckRename(a, lower, true, "", ""), ERenameCheck::kTargetTaken);
}

// The player as the dialog sees it: one list holding one entry.
class CFakeSongHost final : public ISongDialogHost {
public:
    bool CurrentEntryKey(int32_t& kind, uint64_t& list, uint64_t& entry) override {
        kind = 2;
        list = 11;
        entry = current;
        return current != 0;
    }
    bool FindEntry(int32_t kind, uint64_t list, uint64_t entry, SSongEntryInfo& out) override {
        if (kind != listKind || list != 11 || entry != 5) return false;
        out = info;
        return true;
    }
    uint64_t CurrentTrackId() override { return current; }
    bool IsPlaying() override { return playing; }
    bool IsRecording() override { return false; }
    std::string ReleaseCurrentTrack() override {
        calls.push_back("release");
        return "ref";
    }
    void ResumeAt(const std::string& reference, bool play) override {
        calls.push_back("resume " + reference + (play ? " play" : ""));
    }
    bool FileExists(const std::string& path) override { return stdfs::exists(path); }
    std::string LocalPath(const std::string& path) override { return path; }
    bool RenameFile(const std::string& from, const std::string& to) override {
        calls.push_back("rename");
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    void ForgetTrack(const std::string&, uint64_t id) override {
        calls.push_back("forget " + std::to_string(id));
    }
    void RereadFile(const std::string&, const std::string& name) override {
        calls.push_back("reread " + name);
    }
    void Refuse(const std::string& cause) override { refusals.push_back(cause); }
    void ToggleMultiSelect() override { calls.push_back("multi"); }

    bool QueueOption() override { return queue; }
    bool PlaylistOption() override { return playlist; }
    bool NetworkOption() override { return network; }
    bool CanShare() override { return share; }
    bool IsQueueActive() override { return queueActive; }
    bool IsM3uPlaylist(int32_t, uint64_t) override { return m3u; }
    bool Enqueue(int32_t kind, uint64_t list, uint64_t entry, bool clear) override {
        calls.push_back("enqueue " + std::to_string(kind) + " " + std::to_string(list) + " " +
                        std::to_string(entry) + (clear ? " clear" : ""));
        return queueAvailable;
    }
    bool EnqueueNext(int32_t, uint64_t, uint64_t entry) override {
        calls.push_back("next " + std::to_string(entry));
        return queueAvailable;
    }
    void Dequeue(uint64_t entry) override { calls.push_back("dequeue " + std::to_string(entry)); }
    void RemoveFromList(int32_t kind, uint64_t list, uint64_t entry) override {
        calls.push_back("remove " + std::to_string(kind) + " " + std::to_string(list) + " " +
                        std::to_string(entry));
    }
    bool StoreStation(const SRadioStation& station) override {
        stations.push_back(station);
        return true;
    }
    void ShareFile(const std::string& path) override { calls.push_back("share " + path); }
    void Toast(const char* image) override { toasts.push_back(image); }

    SSongEntryInfo info;
    int32_t listKind = 2;
    bool queue = false, playlist = false, network = false, share = false, queueActive = false,
         m3u = false, queueAvailable = true;
    std::vector<SRadioStation> stations;
    std::vector<std::string> toasts;
    uint64_t current = 0;
    bool playing = true;
    std::vector<std::string> calls;
    std::vector<std::string> refusals;
};

class SongManageDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    static void SetUpTestSuite() { InitFileKindTables(); }
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        folder_ = dir_.path();
        file_ = folder_ + "/song.flac";
        const std::string wav = folder_ + "/tone.wav";
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.5",
                             "sine", "440"}));
        ASSERT_TRUE(kt::Run(
            {"flac", "-s", "-f", "-T", "TITLE=Old", "-T", "ARTIST=Someone", "-o", file_, wav}));
        host_.info.fullPath = file_;
        host_.info.storedName = "song.flac";
        host_.info.title = "Old";
        host_.info.artist = "Someone";
        host_.info.durationMs = 500;
        SetSongDialogHost(&host_);
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        dialogs_ = new ListDialogHost();
        CSongManageDialog::Register(true);
    }
    void TearDown() override {
        CSongManageDialog::Register(false);
        dialogs_->Frame();
        delete dialogs_;
        util::ScreenGrid() = saved_;
        SetSongDialogHost(nullptr);
        GfxModuleTest::TearDown();
    }
    CSongManageDialog* Open() {
        SItemKey list{host_.listKind, 11};
        auto* d = dynamic_cast<CSongManageDialog*>(SongManageDialog::Show(&list, 5));
        dialogs_->Frame();
        return d;
    }
    std::string Sha(const std::string& path) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"sha256sum", path}, out));
        return out.substr(0, 64);
    }
    std::string AudioMd5(const std::string& path) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture(
            {"ffmpeg", "-v", "quiet", "-i", path, "-map", "0:a", "-c", "copy", "-f", "md5", "-"},
            out));
        return out;
    }
    // mutagen's first value of a key ("" when missing).
    std::string Mutagen(const std::string& path, const std::string& key) {
        std::string out;
        EXPECT_TRUE(kt::RunPythonCapture(
            {"-c",
             "import sys,mutagen\nf=mutagen.File(sys.argv[1])\nv=f.get(sys.argv[2])\n"
             "sys.stdout.buffer.write((v[0] if v else '').encode('utf-8'))",
             path, key},
            out));
        return out;
    }

    kt::TempDir dir_{"song-manage"};
    std::string folder_, file_;
    CFakeSongHost host_;
    util::SScreenGrid saved_{};
    ListDialogHost* dialogs_ = nullptr;
};

TEST_F(SongManageDialogTest, AnEditableFileShowsEveryTagRowWithItsEditButton) {
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->Data()->unknownEntry, 0);
    std::vector<int32_t> tags;
    for (const auto& [tag, button] : d->EditButtons()) tags.push_back(tag);
    EXPECT_EQ(tags, (std::vector<int32_t>{0, 2, 3, 4, 9, 10, 11, 12}));
    EXPECT_EQ(d->Data()->edits.at(CSongManageDialog::kTagTitle).text, "Old");
    EXPECT_EQ(d->Data()->edits.at(CSongManageDialog::kTagFileName).text, "song.flac");
    // Nothing changed yet: Done writes nothing.
    const std::string before = Sha(file_);
    d->Data()->OnDone(d);
    EXPECT_EQ(Sha(file_), before);
    EXPECT_TRUE(host_.calls.empty());
    d->Destroy();
}

TEST_F(SongManageDialogTest, AnUnknownEntryShowsNoRows) {
    SItemKey list{2, 12};
    SongManageDialog::Show(&list, 5);
    dialogs_->Frame();
    // Without list or entry there is nothing to show: the dialog closes.
    EXPECT_EQ(nullptr, FindOpenDialog(CSongManageDialog::kWindowId));
    EXPECT_TRUE(host_.calls.empty());
}

TEST_F(SongManageDialogTest, DoneWritesTheSevenFieldsAroundThePlayingTrack) {
    host_.current = 5;
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    const std::string audio = AudioMd5(file_);
    const std::vector<kt::SFlacBlock> before = kt::MetaflacBlocks(file_);
    const std::string utf8 = "\xC3\x86r\xC3\xB8 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC";
    d->ConfirmEdit(CSongManageDialog::kTagTitle, "  " + utf8 + " ");
    d->ConfirmEdit(CSongManageDialog::kTagArtist, utf8 + " artist");
    d->ConfirmEdit(CSongManageDialog::kTagAlbum, utf8 + " album");
    d->ConfirmEdit(CSongManageDialog::kTagGenre, utf8 + " genre");
    d->ConfirmEdit(CSongManageDialog::kTagComment, utf8 + " comment");
    d->ConfirmEdit(CSongManageDialog::kTagTrack, " 7 ");
    d->ConfirmEdit(CSongManageDialog::kTagYear, "2024");
    EXPECT_TRUE(host_.refusals.empty());
    dialogs_->Frame();
    d->Data()->OnDone(d);
    EXPECT_EQ(Mutagen(file_, "title"), utf8);
    EXPECT_EQ(Mutagen(file_, "artist"), utf8 + " artist");
    EXPECT_EQ(Mutagen(file_, "album"), utf8 + " album");
    EXPECT_EQ(Mutagen(file_, "genre"), utf8 + " genre");
    const std::string comment = Mutagen(file_, "comment") + Mutagen(file_, "description");
    EXPECT_EQ(comment, utf8 + " comment");
    EXPECT_EQ(Mutagen(file_, "tracknumber"), "7");
    EXPECT_EQ(Mutagen(file_, "date"), "2024");
    EXPECT_EQ(AudioMd5(file_), audio);
    // STREAMINFO, SEEKTABLE, VORBIS_COMMENT and flac's 8 KiB of padding: the
    // comment grew into the padding, nothing else moved.
    const std::vector<kt::SFlacBlock> after = kt::MetaflacBlocks(file_);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    constexpr int kComment = 4, kPadding = 1;
    ASSERT_EQ(before[2].type, kComment);
    ASSERT_EQ(after[2].type, kComment);
    ASSERT_EQ(before[3].type, kPadding);
    ASSERT_EQ(after[3].type, kPadding);
    EXPECT_GT(after[2].length, before[2].length);
    EXPECT_EQ(before[3].length - after[3].length, after[2].length - before[2].length);
    EXPECT_EQ(kt::FlacAudioOffset(after), kt::FlacAudioOffset(before));
    EXPECT_TRUE(kt::Run({"flac", "-t", "-s", file_}));
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"release", "reread song.flac", "resume ref play"}));
    d->Destroy();
}

TEST_F(SongManageDialogTest, APausedTrackResumesPaused) {
    host_.current = 5;
    host_.playing = false;
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    d->ConfirmEdit(CSongManageDialog::kTagTitle, "New");
    d->Data()->OnDone(d);
    EXPECT_EQ(Mutagen(file_, "title"), "New");
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"release", "reread song.flac", "resume ref"}));
    d->Destroy();
}

TEST_F(SongManageDialogTest, RefusedEditsChangeNothing) {
    host_.current = 5;
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    const std::string before = Sha(file_);
    for (const char* bad : {"-5", "abc", "12345678901234567890"}) {
        host_.refusals.clear();
        d->ConfirmEdit(CSongManageDialog::kTagTrack, bad);
        d->ConfirmEdit(CSongManageDialog::kTagYear, bad);
        EXPECT_EQ(host_.refusals.size(), 2u) << bad;
    }
    EXPECT_FALSE(d->Data()->edits.at(CSongManageDialog::kTagTrack).changed);
    EXPECT_EQ(d->Data()->edits.at(CSongManageDialog::kTagYear).text, "");
    for (const char* bad : {".", "..", "  "}) d->ConfirmEdit(CSongManageDialog::kTagFileName, bad);
    EXPECT_FALSE(d->Data()->edits.at(CSongManageDialog::kTagFileName).changed);
    d->Data()->OnDone(d);
    EXPECT_EQ(Sha(file_), before);
    EXPECT_TRUE(host_.calls.empty());

    // A name another file holds: the rename is refused, the playing track
    // let go of for it resumes.
    const std::string taken = folder_ + "/taken.flac";
    kt::WriteFile(taken, "other");
    const std::string taken_sha = Sha(taken);
    host_.refusals.clear();
    d->ConfirmEdit(CSongManageDialog::kTagFileName, "taken.flac");
    d->Data()->OnDone(d);
    EXPECT_EQ(Sha(taken), taken_sha);
    EXPECT_TRUE(stdfs::exists(file_));
    EXPECT_EQ(host_.refusals.size(), 1u);
    EXPECT_EQ(Sha(file_), before);
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"release", "reread song.flac", "resume ref play"}));
    d->Destroy();
}

TEST_F(SongManageDialogTest, AFileThatCannotBeOpenedKeepsPlaying) {
    host_.current = 5;
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    // Random bytes under the same name: no TagLib file.
    kt::WriteFile(file_, std::string(4096, '\x5a'));
    const std::string before = Sha(file_);
    d->ConfirmEdit(CSongManageDialog::kTagTitle, "New");
    d->Data()->OnDone(d);
    EXPECT_EQ(Sha(file_), before);
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(host_.refusals.size(), 1u);
    d->Destroy();
}

// Why a save failed, as the dialog shows it under the title: the file's
// name and the system's words where it gives some (a song whose mode shuts
// the user out: "Permission denied", asked as the user, root's override of
// the permission bits out of the thread's effective set), else the dialog's
// own text (a file its tag writer takes for no song). The file stays as it
// was either way.
TEST_F(SongManageDialogTest, AFailedSaveSaysWhyWithTheFilesName) {
    const struct {
        const char* what;
        bool locked;
        const char* why;
    } cases[] = {
        {"mode 0444", true, "song.flac: Permission denied"},
        {"no song", false, "song.flac: DLG_SONG__NOT_WRITTEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.locked) kt::WriteFile(file_, std::string(4096, '\x5a'));
        ASSERT_EQ(::chmod(file_.c_str(), c.locked ? 0444 : 0644), 0);
        const std::string before = Sha(file_);
        CSongManageDialog* d = Open();
        ASSERT_NE(nullptr, d);
        d->ConfirmEdit(CSongManageDialog::kTagTitle, "New");
        {
            kt::PermissionBitsEnforced asAUser;
            d->Data()->OnDone(d);
        }
        EXPECT_EQ(d->Data()->saveError, c.why);
        EXPECT_EQ(Sha(file_), before);
        d->Destroy();
        dialogs_->Frame();
    }
}

TEST_F(SongManageDialogTest, ANewFileNameRenamesAndTheLibraryForgetsTheOld) {
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    const std::string before = Sha(file_);
    d->ConfirmEdit(CSongManageDialog::kTagFileName, " new: name?.flac ");
    EXPECT_EQ(d->Data()->edits.at(CSongManageDialog::kTagFileName).text, "new_ name_.flac");
    d->Data()->OnDone(d);
    EXPECT_FALSE(stdfs::exists(file_));
    EXPECT_EQ(Sha(folder_ + "/new_ name_.flac"), before);
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"rename", "forget 5", "reread new_ name_.flac"}));
    d->Destroy();
}

using A = CSongManageDialog::EAction;

TEST_F(SongManageDialogTest, TheActionRowsFollowTheListTheMarksAndTheOptions) {
    struct Case {
        const char* name;
        int32_t listKind;
        bool queue, playlist, network, share, queueActive, m3u, stream;
        std::vector<int32_t> rows;
    };
    const Case cases[] = {
        {"nothing on, all songs",
         6,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {A::kActionMultiSelect, A::kActionRemove}},
        {"queue and playlists on",
         6,
         true,
         true,
         false,
         false,
         false,
         false,
         false,
         {A::kActionEnqueue, A::kActionAddToPlaylist, A::kActionMultiSelect, A::kActionRemove}},
        {"the queue plays",
         6,
         true,
         false,
         false,
         true,
         true,
         false,
         false,
         {A::kActionEnqueue, A::kActionEnqueueNext, A::kActionMultiSelect, A::kActionShare,
          A::kActionRemove}},
        {"an entry of the queue",
         7,
         true,
         false,
         false,
         false,
         true,
         false,
         false,
         {A::kActionDequeue, A::kActionMultiSelect, A::kActionRemove}},
        {"an M3U playlist's entry",
         2,
         false,
         false,
         false,
         false,
         false,
         true,
         false,
         {A::kActionRemoveFromList, A::kActionPosition, A::kActionMultiSelect, A::kActionRemove}},
        {"another playlist file",
         2,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {A::kActionRemoveFromList, A::kActionMultiSelect, A::kActionRemove}},
        {"recently played",
         19,
         false,
         false,
         false,
         false,
         false,
         true,
         false,
         {A::kActionRemoveFromList, A::kActionMultiSelect, A::kActionRemove}},
        {"most played",
         26,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {A::kActionRemoveFromList, A::kActionMultiSelect, A::kActionRemove}},
        // A stream: neither share nor remove; a station with the network on.
        {"a stream",
         8,
         false,
         false,
         true,
         true,
         false,
         false,
         true,
         {A::kActionAddStation, A::kActionMultiSelect}},
        {"a stream in an M3U playlist",
         2,
         false,
         false,
         false,
         true,
         false,
         true,
         true,
         {A::kActionRemoveFromList, A::kActionMultiSelect}},
    };
    for (const Case& c : cases) {
        host_.listKind = c.listKind;
        host_.queue = c.queue;
        host_.playlist = c.playlist;
        host_.network = c.network;
        host_.share = c.share;
        host_.queueActive = c.queueActive;
        host_.m3u = c.m3u;
        host_.info.stream = c.stream;
        host_.info.durationMs = c.stream ? 0 : 500;  // a live stream has no length
        host_.info.fullPath = c.stream ? "http://radio.example:8000/live" : file_;
        CSongManageDialog* d = Open();
        ASSERT_NE(nullptr, d) << c.name;
        EXPECT_EQ(d->Actions(), c.rows) << c.name;
        EXPECT_EQ(d->Data()->remote, c.stream ? 1 : 0) << c.name;
        // No rating row without the option.
        EXPECT_FALSE(d->HasRatingRow()) << c.name;
        d->Destroy();
        dialogs_->Frame();
    }
}

TEST_F(SongManageDialogTest, EachActionReachesThePlayer) {
    struct Case {
        int32_t listKind;
        int32_t action;
        std::vector<std::string> calls;
        const char* toast;
        bool closes;
    };
    const std::string share = "share " + file_;
    const Case cases[] = {
        {6, A::kActionEnqueue, {"enqueue 6 11 5 clear"}, "button_addqueue_sel.png", true},
        {6, A::kActionEnqueueNext, {"next 5"}, "button_addqueue_next_sel.png", true},
        {7, A::kActionDequeue, {"dequeue 5"}, "button_delqueue_sel.png", true},
        {2, A::kActionRemoveFromList, {"remove 2 11 5"}, nullptr, true},
        {6, A::kActionMultiSelect, {"multi"}, nullptr, true},
        {6, A::kActionShare, {share}, nullptr, true},
    };
    for (const Case& c : cases) {
        host_.listKind = c.listKind;
        host_.calls.clear();
        host_.toasts.clear();
        CSongManageDialog* d = Open();
        ASSERT_NE(nullptr, d) << c.action;
        d->Data()->clearQueue = 1;
        EXPECT_EQ(d->Act(c.action), c.closes) << c.action;
        EXPECT_EQ(host_.calls, c.calls) << c.action;
        EXPECT_EQ(host_.toasts, c.toast != nullptr ? std::vector<std::string>{c.toast}
                                                   : std::vector<std::string>{})
            << c.action;
        dialogs_->Frame();
        EXPECT_EQ(nullptr, FindOpenDialog(CSongManageDialog::kWindowId)) << c.action;
    }
    // Without a queue the Enqueue tap does nothing and the dialog stays.
    host_.listKind = 6;
    host_.queueAvailable = false;
    host_.toasts.clear();
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_FALSE(d->Act(A::kActionEnqueue));
    EXPECT_TRUE(host_.toasts.empty());
    dialogs_->Frame();
    EXPECT_EQ(d, FindOpenDialog(CSongManageDialog::kWindowId));
    d->Destroy();
}

TEST_F(SongManageDialogTest, AStreamEntryMakesTheStationItsTextsSay) {
    struct Case {
        const char* address;
        const char* artist;
        const char* type;
        int32_t bitrate;
        const char* site;
    };
    const Case cases[] = {
        {"http://radio.example:8000/live?x=1", " MP3 / 128 ", "mp3", 128,
         "http://radio.example:8000"},
        {"https://r.example/a/b", "AAC+/64 kbps/stereo", "aac+", 64, "https://r.example"},
        {"http://r.example", "Ogg", "ogg", 0, "http://r.example"},
        {"http://r.example/", "flac/abc", "flac", 0, "http://r.example"},
        {"http://r.example/", "mp3/99999999999", "mp3", 0, "http://r.example"},
        {"no address", "", "", 0, "no address"},
    };
    for (const Case& c : cases) {
        songedit::SStationTexts texts;
        texts.address = c.address;
        texts.title = "Name \xE6\x9D\xB1";
        texts.album = "Jazz";
        texts.artist = c.artist;
        const SRadioStation st = songedit::StationOfEntry(77, texts);
        EXPECT_EQ(st.id, 77u);
        EXPECT_EQ(st.url, c.address);
        EXPECT_EQ(util::ToUtf8(st.info.name), texts.title);
        EXPECT_EQ(util::ToUtf8(st.info.genre), "Jazz");
        EXPECT_EQ(util::ToUtf8(st.info.description), "Jazz");
        EXPECT_EQ(st.info.type, c.type) << c.artist;
        EXPECT_EQ(st.info.bitrate, c.bitrate) << c.artist;
        EXPECT_EQ(util::ToUtf8(st.info.webAddress), c.site) << c.address;
    }
    // Through the dialog: the row stores the entry's station.
    host_.listKind = 8;
    host_.network = true;
    host_.info.stream = true;
    host_.info.fullPath = "http://radio.example:8000/live";
    host_.info.artist = "MP3/128";
    host_.info.album = "News";
    CSongManageDialog* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->Act(A::kActionAddStation));
    ASSERT_EQ(host_.stations.size(), 1u);
    EXPECT_EQ(host_.stations[0].url, "http://radio.example:8000/live");
    EXPECT_EQ(host_.stations[0].info.type, "mp3");
    EXPECT_EQ(host_.stations[0].info.bitrate, 128);
    dialogs_->Frame();
}

TEST(SongEdits, StreamTexts) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"MP3/128", "MP3", "128"},
        {" AAC / 64 / x", "AAC", "64"},
        {"Ogg", "Ogg", ""},
        {"/96", "", "96"},
        {"", "", ""},
    };
    for (const auto& [text, format, rate] : cases) {
        std::string f = "?", r = "?";
        songedit::SplitStreamText(text, f, r);
        EXPECT_EQ(f, format) << text;
        EXPECT_EQ(r, rate) << text;
    }
}

}  // namespace
}  // namespace ovix::mp
