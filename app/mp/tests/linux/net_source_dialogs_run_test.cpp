// The road to a network source as a new user walks it, in the real program
// (headless, 480x800) against OpenSSH's sshd in the private peer network:
// the language, the sources prompt, the source chooser's "SFTP (SSH)" row,
// the empty server chooser, New, the account form (its address examples
// under the kind's name, drawn in the theme's text and secondary colours;
// the address typed after the "sftp://" it starts with, login and password
// inside it), Done, the server's row, the folder browser's root switch and
// Done. The account form and the chooser are dumped on the way; sqlite3 then
// finds the saved entry with its address free of the password and the
// credentials only as cipher hex, and the source whose songs are the served
// tree's audio files as find lists them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "peer_network.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "start_checks.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace net_source_dialogs_run {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;

constexpr const char* kSftpHost = "10.99.0.3";
constexpr int kSftpPort = 2222;

// Pixels of the whole shot that differ from the golden by more than 3 %
// (ImageMagick's compare), or -1 when it cannot tell.
constexpr long kGoldenBudget = 40;
long PixelsDifferingFromGolden(const ProgramSandbox& box, const std::string& shot,
                               const std::string& golden) {
    return host::testing::PixelsDifferingFromGolden(box.root.File("flat.png"), shot, golden);
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Whether the texts, one after the other, hold `text` (a long row name
// wraps onto lines of its own).
bool HoldsJoined(const std::vector<std::string>& texts, const std::string& text) {
    std::string joined;
    for (const std::string& t : texts) joined += t;
    return joined.find(text) != std::string::npos;
}

// The brightest value of each channel inside box `b` of `picture`, as
// "RRGGBB": antialiased text on a dark row reaches its colour only in its
// strokes. Empty when convert cannot tell.
std::string BrightestIn(const std::string& picture, const int b[4]) {
    std::string out;
    if (!kt::RunCapture(
            {"convert", picture, "-crop", CropGeometry(b[0], b[1], b[2] - b[0], b[3] - b[1]),
             "+repage", "-alpha", "off", "-format",
             "%[fx:int(maxima.r*255+0.5)] %[fx:int(maxima.g*255+0.5)] "
             "%[fx:int(maxima.b*255+0.5)]",
             "info:"},
            out))
        return {};
    std::istringstream in(out);
    int r = -1, g = -1, bl = -1;
    if (!(in >> r >> g >> bl)) return {};
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", r, g, bl);
    return hex;
}

// The box of the shown label line whose text is `text`, or false.
bool LineBox(const std::vector<SDumpedObject>& tree, const std::string& text, int box[4]) {
    for (const SDumpedObject& o : tree) {
        if (!o.shown || !o.has_text || o.text != text) continue;
        std::copy(o.box, o.box + 4, box);
        return true;
    }
    return false;
}

class NetSourceDialogsRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        sshd_ = net_->StartSshServer();
        if (sshd_ < 0) why_ = "sshd did not start: " + net_->ReadLog("sshd");
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && sshd_ > 0) net_->Stop(sshd_);
    }
    void SetUp() override {
        if (net_ == nullptr || sshd_ < 0) GTEST_SKIP() << why_;
    }

    static PeerNetwork* net_;
    static pid_t sshd_;
    static std::string why_;
};

PeerNetwork* NetSourceDialogsRun::net_ = nullptr;
pid_t NetSourceDialogsRun::sshd_ = -1;
std::string NetSourceDialogsRun::why_;

// Dialog rows are 80 units high from y 220 at 480 x 800; a three-button bar
// has its buttons at x 107, 240, 373 and a two-button bar at 140, 340, all
// at y 773. The account form's address row is the tall one (its examples):
// its edit button sits at 451, 325; a row's switch at 437.
constexpr int kFirstRowY = 260, kRowHeight = 80, kBarY = 773;

TEST_F(NetSourceDialogsRun, AnSftpServerTypedIntoTheFormBecomesAScannedSource) {
    ProgramSandbox box("net-source-dialogs");
    ASSERT_TRUE(box.root.ok());
    const std::string served = net_->served() + "/music";
    const std::string typed = std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@" +
                              kSftpHost + ":" + std::to_string(kSftpPort) + served;
    const std::string chooser = box.root.File("chooser.txt"), form = box.root.File("form.txt");
    const std::string listed = box.root.File("listed.txt"), browser = box.root.File("browser.txt");
    const std::string folders = box.root.File("folders.txt");
    const std::string fresh = box.root.File("form.png"), fresh_tree = box.root.File("form0.txt");
    const std::string ftp = box.root.File("ftp.txt"), dav = box.root.File("dav.txt");
    const std::string zone = box.root.File("zone.txt"), unsaved = box.root.File("unsaved.txt");
    const std::string steps =
        ScriptLanguageDone() +                         // the language: Done, the source prompt
        ScriptTap(240, kFirstRowY + 2 * kRowHeight) +  // the prompt: Choose a folder
        ScriptTap(240, kFirstRowY + 2 * kRowHeight) +  // the source chooser: SFTP (SSH)
        "dump " + ScriptWord(chooser) + "\n" + ScriptTap(240, kBarY) +  // New
        "shot " + ScriptWord(fresh) + "\ndump " + ScriptWord(fresh_tree) + "\n" +
        ScriptTap(451, 325) + "text \"" + typed + "\"\nkey Return\nframes 20\ndump " +
        ScriptWord(form) + "\n" + ScriptTap(340, kBarY) +                    // the form's Done
        "dump " + ScriptWord(listed) + "\n" + ScriptTap(240, kFirstRowY) +   // the server's row
        "dump " + ScriptWord(browser) + "\n" + ScriptTap(240, kFirstRowY) +  // the root's folders
        "await \"folder browser: the folder on the server is listed\"\nframes 20\ndump " +
        ScriptWord(folders) + "\n" + ScriptTap(107, kBarY) +
        ScriptTap(437, kFirstRowY) +  // back; the root's switch
        ScriptTap(373, kBarY) + "await \"ui message DB_UPDATED\"\n" +
        // The FTP and WebDAV forms by their choosers; an interface zone, then
        // Done on the untouched "ftp://", both refused, each refusal said
        // over the form and put away by Escape; Cancel.
        "dialog FTP\nframes 20\n" + ScriptTap(240, kBarY) + "dump " + ScriptWord(ftp) + "\n" +
        ScriptTap(451, 325) + "text \"fe80::1%x0\"\nkey Return\nframes 20\ndump " +
        ScriptWord(zone) + "\nkey Escape\nframes 20\n" + ScriptTap(340, kBarY) +
        "frames 20\ndump " + ScriptWord(unsaved) + "\nkey Escape\nframes 20\n" +
        ScriptTap(140, kBarY) + ScriptTap(373, kBarY) + "dialog WEBDAV\nframes 20\n" +
        ScriptTap(240, kBarY) + "dump " + ScriptWord(dav) + "\n" + ScriptTap(140, kBarY);
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const bool ran =
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                                      "--run-ms", "90000", "--log", box.Log()}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The road: an empty chooser, the SFTP form with its key rows and the
    // address typed (titled without the password), the chooser with the
    // server, the browser's root.
    const std::vector<std::string> empty = ShownWindowTexts(ReadObjectTree(chooser), "SFTP (SSH)");
    EXPECT_TRUE(Holds(empty, "THE LIST IS EMPTY")) << ReadWholeFile(chooser);
    const std::vector<std::string> rows = ShownWindowTexts(ReadObjectTree(form), "NETENTRY-MNG");
    for (const char* row :
         {"Address", "Describe", "Login", "Password", "Public key", "Private key"})
        EXPECT_TRUE(Holds(rows, row)) << row << "\n" << ReadWholeFile(form);
    const std::string address =
        "sftp://" + std::string(kSftpHost) + ":" + std::to_string(kSftpPort) + served;
    std::string title = address;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The title bar shows the address whole, or as much of it as fits with
    // an ellipsis after it.
    const bool titled = std::any_of(rows.begin(), rows.end(), [&](const std::string& t) {
        const std::string cut = t.size() > 3 ? t.substr(0, t.size() - 3) : std::string();
        return t == title || (t.ends_with("...") && cut.size() > 8 && title.starts_with(cut));
    });
    EXPECT_TRUE(titled) << ReadWholeFile(form);
    EXPECT_TRUE(HoldsJoined(ShownWindowTexts(ReadObjectTree(listed), "SFTP (SSH)"), address))
        << ReadWholeFile(listed);
    EXPECT_TRUE(Holds(ShownWindowTexts(ReadObjectTree(browser), "PL-DIR"), "/"))
        << ReadWholeFile(browser);
    // The root's folders as sshd serves them.
    const std::vector<std::string> below = ShownWindowTexts(ReadObjectTree(folders), "PL-DIR");
    for (const char* folder : {"Album One", "Hi Res", "a"})
        EXPECT_TRUE(Holds(below, folder)) << folder << "\n" << ReadWholeFile(folders);

    // The FTP form has the encryption switch and no key rows, WebDAV's
    // neither; the bad address and the host-less Done were refused.
    const std::vector<std::string> ftp_rows = ShownWindowTexts(ReadObjectTree(ftp), "NETENTRY-MNG");
    EXPECT_TRUE(Holds(ftp_rows, "SSL/TLS")) << ReadWholeFile(ftp);
    EXPECT_TRUE(Holds(ftp_rows, "FTP://")) << ReadWholeFile(ftp);
    EXPECT_FALSE(Holds(ftp_rows, "Public key")) << ReadWholeFile(ftp);
    const std::vector<std::string> dav_rows = ShownWindowTexts(ReadObjectTree(dav), "NETENTRY-MNG");
    EXPECT_TRUE(Holds(dav_rows, "HTTP://")) << ReadWholeFile(dav);
    EXPECT_TRUE(Holds(dav_rows, "Password")) << ReadWholeFile(dav);
    EXPECT_FALSE(Holds(dav_rows, "SSL/TLS")) << ReadWholeFile(dav);
    EXPECT_FALSE(Holds(dav_rows, "Public key")) << ReadWholeFile(dav);
    EXPECT_NE(log.find("network entry address refused: an address with an interface zone"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("network entry not saved: \"ftp://\" names no server"), std::string::npos)
        << log;
    // The listener is told of each refusal, over the form that stays open
    // (hidden under it).
    for (const auto& [dump, title] :
         {std::pair{zone, "ADDRESS NOT TAKEN"}, std::pair{unsaved, "NOT SAVED"}}) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        EXPECT_TRUE(Holds(ShownWindowTexts(tree, "EXPLAIN-DLG"), title)) << ReadWholeFile(dump);
        EXPECT_GE(FindObject(tree, "NETENTRY-MNG"), 0) << ReadWholeFile(dump);
    }

    // The rows' edit buttons stand inside their list, whose clipping would
    // cut what reaches past it.
    const std::vector<SDumpedObject> drawn = ReadObjectTree(form);
    int buttons = 0;
    for (size_t l = 0; l < drawn.size(); ++l) {
        if (!drawn[l].shown || drawn[l].AnyName() != "Lyr[LISTVIEW-TOP]") continue;
        for (int d : Descendants(drawn, static_cast<int>(l))) {
            const SDumpedObject& b = drawn[static_cast<size_t>(d)];
            if (!b.shown || b.kind != "button") continue;
            ++buttons;
            EXPECT_TRUE(b.box[0] >= drawn[l].box[0] && b.box[2] <= drawn[l].box[2])
                << "button at " << b.box[0] << ".." << b.box[2] << " in a list at "
                << drawn[l].box[0] << ".." << drawn[l].box[2];
        }
    }
    EXPECT_GT(buttons, 0) << ReadWholeFile(form);

    // The address row's examples: the kind's name in the theme's text
    // colour, the examples under it in its secondary text's, as the theme
    // file the player wrote names them.
    {
        const std::string theme = box.LibraryFolder() + "/theme.xml";
        const std::string text = XpathText(theme, "string(//color[@id='common_d']/@rgb)");
        const std::string secondary = XpathText(theme, "string(//color[@id='label_1']/@rgb)");
        ASSERT_EQ(text.size(), 6u) << text;
        ASSERT_NE(text, secondary);
        const std::vector<SDumpedObject> tree = ReadObjectTree(fresh_tree);
        int heading[4], example[4];
        ASSERT_TRUE(LineBox(tree, "SFTP:", heading)) << ReadWholeFile(fresh_tree);
        ASSERT_TRUE(LineBox(tree, "Domain: sftp://nas.example.com", example))
            << ReadWholeFile(fresh_tree);
        EXPECT_EQ(BrightestIn(fresh, heading), text) << "see " << fresh;
        EXPECT_EQ(BrightestIn(fresh, example), secondary) << "see " << fresh;
    }

    // The fresh SFTP form as drawn (its title "SFTP://", nothing typed yet).
    const long differing = PixelsDifferingFromGolden(box, fresh, "netentry_sftp.png");
    EXPECT_GE(differing, 0) << "see " << fresh;
    EXPECT_LE(differing, kGoldenBudget) << "see " << fresh;
    if (::testing::Test::HasFailure()) {
        const std::string keep = std::string(KESTROV_TEST_TMP) + "/net-source-dialogs";
        std::filesystem::create_directories(keep);
        std::filesystem::copy(box.root.path(), keep,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // The password reached neither the log nor the database in the clear.
    EXPECT_EQ(log.find(PeerNetwork::kPassword), std::string::npos) << log;
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT address FROM network;"), address);
    const std::string secrets = Sqlite(db, "SELECT login || ',' || password FROM network;");
    EXPECT_TRUE(
        kt::Pattern("^~1[0-9A-F]{32}([0-9A-F]{2})+,~1[0-9A-F]{32}([0-9A-F]{2})+$").Matches(secrets))
        << secrets;
    EXPECT_EQ(ReadWholeFile(db).find(PeerNetwork::kPassword), std::string::npos);

    // The source: the server's folder, its songs the tree's audio files.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist;"), "1");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level;"), address + "/");
    std::string found;
    ASSERT_TRUE(kt::RunCapture({"find", served, "-type", "f", "-size", "+0", "(", "-name", "*.flac",
                                "-o", "-name", "*.mp3", ")", "-printf", "%f\\n"},
                               found));
    std::vector<std::string> expected;
    std::istringstream lines(found);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) expected.push_back(line);
    std::sort(expected.begin(), expected.end());
    std::string joined;
    for (const std::string& name : expected) joined += (joined.empty() ? "" : "\n") + name;
    EXPECT_EQ(Sqlite(db, "SELECT DISTINCT d.filename FROM plist_music_details d ORDER BY 1;"),
              joined)
        << log;
}

// An SFTP server at an address that never answers (a route to it through
// the peers, who drop what is not theirs): the road's browser asks its
// root's listing and waits, drawing on; Back leaves the wait, the root is
// asked again, and the player asked to quit (SIGTERM) meanwhile stops whole
// and soon, its two connects given up (before, the stop waited for the
// connect bound until the signal's watch cut it short after 5 s).
TEST_F(NetSourceDialogsRun, AnSftpAddressThatNeverAnswersHoldsNeitherTheWindowNorTheQuit) {
    ProgramSandbox box("net-source-silent-sftp");
    ASSERT_TRUE(box.root.ok());
    constexpr const char* kSilent = "198.51.100.9";
    ASSERT_TRUE(kt::Run({"ip", "route", "replace", std::string(kSilent) + "/32", "via",
                         PeerNetwork::kPeerAddresses[0]}));
    const std::string typed = std::string(PeerNetwork::kUser) + ":" + PeerNetwork::kPassword + "@" +
                              kSilent + ":22/music";
    const std::string waiting = box.root.File("waiting.txt"), back = box.root.File("back.txt");
    const std::string steps =
        ScriptLanguageDone() + ScriptTap(240, kFirstRowY + 2 * kRowHeight) +
        ScriptTap(240, kFirstRowY + 2 * kRowHeight) + ScriptTap(240, kBarY) + ScriptTap(451, 325) +
        "text \"" + typed + "\"\nkey Return\nframes 20\n" + ScriptTap(340, kBarY) +
        ScriptTap(240, kFirstRowY) + ScriptTap(240, kFirstRowY) +
        "await \"folder browser: listing a folder on the server\"\ndump " + ScriptWord(waiting) +
        " now\n" + ScriptTap(107, kBarY) +
        "await \"folder browser: the listing is no longer waited for\"\n" + "dump " +
        ScriptWord(back) + "\n" + ScriptTap(240, kFirstRowY) +
        "await \"folder browser: listing a folder on the server\"\nframes 1 60000\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    const pid_t program = StartProgram(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                              "--run-ms", "90000", "--log", box.Log()}),
        {"PATH=/usr/bin:/bin"}, box.cwd, box.root.File("out.txt"), box.root.File("err.txt"));
    ASSERT_GT(program, 0);
    // The quit once the second request is made (its connect waits on).
    const std::string asked =
        "script line " + std::to_string(std::count(steps.begin(), steps.end(), '\n')) + ": frames";
    bool reached = false;
    for (int i = 0; i < 600 && !reached; ++i) {
        reached = ReadWholeFile(box.Log()).find(asked) != std::string::npos;
        if (!reached && ::waitpid(program, nullptr, WNOHANG) != 0) break;
        if (!reached) ::usleep(100000);
    }
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(program, SIGTERM);
    const int status = WaitBounded(program, 30000);
    const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - signalled)
                            .count();
    kt::Run({"ip", "route", "del", std::string(kSilent) + "/32"});
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(reached) << ReadWholeFile(box.root.File("err.txt")) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << log;
    EXPECT_EQ(log.find("the stop still runs"), std::string::npos) << log;
    EXPECT_NE(log.find("core Log: Logging stopped"), std::string::npos) << log;
    EXPECT_LT(stopMs, 4000) << log;
    // No connect answered: nothing was listed, nothing said.
    EXPECT_EQ(log.find("folder browser: the folder on the server is listed"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("cannot be listed"), std::string::npos) << log;
    const std::vector<std::string> loading = ShownWindowTexts(ReadObjectTree(waiting), "PL-DIR");
    EXPECT_TRUE(Holds(loading, "LOADING ...")) << ReadWholeFile(waiting);
    EXPECT_TRUE(Holds(ShownWindowTexts(ReadObjectTree(back), "PL-DIR"), "/"))
        << ReadWholeFile(back);
    // The window drew on while the connects waited.
    std::istringstream lines(log.substr(log.find("folder browser: listing a folder")));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("frame costs (ms):");
        if (at == std::string::npos) continue;
        std::istringstream costs(line.substr(at + 17));
        for (double ms = 0; costs >> ms;) EXPECT_LT(ms, 1000.0) << line;
    }
}

}  // namespace net_source_dialogs_run
}  // namespace ovix::mp::host::testing
