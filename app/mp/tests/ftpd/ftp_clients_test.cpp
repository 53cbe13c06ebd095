// The FTP server against real clients on loopback: curl (passive and
// active, resumed downloads, uploads and appends, quoted commands), lftp
// (mirror both ways, reget, reput, active mode) and Python's ftplib (nlst,
// dir, restarted transfers, MDTM and SIZE against os.stat). Copies are
// compared with cmp and diff -r, the listing with find's view of the folder.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "ftp_test_support.h"

namespace ftp_srv_impl::testing {
namespace {

constexpr uint16_t kClientsPort = 22221;
constexpr uint32_t kClientsPassiveFirst = 40400;
// Where the server moves when another run on the machine holds its port.
constexpr uint16_t kClientsFallbackFirst = 22222;
constexpr uint16_t kClientsFallbacks = 50;

// All cases share one server and one folder tree, made once for the suite. Files a case puts under
// Home() therefore stay there for the cases after it, so a new case needs names of its own on the
// served side. The local side is separate: each case works in its own work_ folder.
class FtpServerClients : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Shell("command -v curl lftp python3 cmp diff find") != 0) {
            // A non-empty why_ makes SetUp skip every case, and tree_ and server_ stay null.
            why_ = "curl, lftp or python3 is missing (scripts/install-deps.sh installs them)";
            return;
        }
        // The tree comes first because the server is started on its home folder. TearDownTestSuite
        // deletes them in the opposite order.
        tree_ = new ScratchTree();
        // The command words the clients sent, to see which way they went.
        server_ = StartServer(
                      tree_->home(), kClientsPort, kClientsPassiveFirst,
                      [](int32_t code, CFtpServer::CClientEntry*, const void* data) {
                          // The callback runs while the test thread waits in Shell, so words_ is
                          // shared between threads and needs the lock. Only for this event code is
                          // data read as a string.
                          if (code != kEventCommandLine) return;
                          std::string line(static_cast<const char*>(data));
                          std::lock_guard<std::mutex> lock(words_lock_);
                          // Keeps the word without its argument: "REST 1234567" is stored as
                          // "REST". Without a space, find gives npos and the whole line is kept,
                          // as for "PASV".
                          words_.insert(line.substr(0, line.find(' ')));
                      },
                      "127.0.0.1", kClientsFallbackFirst, kClientsFallbacks)
                      .release();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete tree_;
        server_ = nullptr;
        tree_ = nullptr;
    }
    void SetUp() override {
        // Skipping here leaves out the test body, but gtest still calls TearDown, which has to
        // repeat these checks before it uses tree_ or server_.
        if (!why_.empty()) GTEST_SKIP() << why_;
        ASSERT_NE(server_, nullptr) << "the server does not listen on 127.0.0.1:" << kClientsPort
                                    << " nor its " << kClientsFallbacks << " fallback ports";
        // Taken anew before each case and compared in TearDown, so a change is blamed on the case
        // that made it.
        sums_ = tree_->OutsideSums();
        work_ = tree_->root() + "/client-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(work_);
    }
    void TearDown() override {
        // A server that never listened has failed the case in SetUp already.
        if (!why_.empty() || server_ == nullptr) return;
        EXPECT_EQ(tree_->OutsideSums(), sums_);
        // Every client has quit.
        EXPECT_TRUE(WaitForSessions(*server_, 0));
    }
    static std::string Url(const std::string& path = "/") {
        // Asks the server for its port, since it may have moved to a fallback and kClientsPort
        // would then be wrong.
        return "ftp://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }
    static std::string Curl(const std::string& options) {
        // The time limit turns a stuck transfer into a non-zero exit status, so the case fails and
        // does not hang. The options go through a shell, so the caller quotes whatever needs it.
        return std::string("curl -sS --max-time 30 --user ") + kUser + ":" + kPassword + " " +
               options;
    }
    static std::string Lftp(const std::string& commands) {
        // The commands end up inside the single quotes of -c, so they must not contain a single
        // quote themselves. With cmd:fail-exit the first failed command ends lftp with an error;
        // without it a later success could hide the failure.
        return std::string(
                   "lftp -c 'set cmd:fail-exit yes; set ftp:ssl-allow no; "
                   "set net:max-retries 1; set net:timeout 10; open -u ") +
               kUser + "," + kPassword + " " + Url() + "; " + commands + "'";
    }
    static std::string Home() { return tree_->home(); }
    // Whether a client sent one of the commands since the last call.
    static bool Sent(std::initializer_list<const char*> words) {
        std::lock_guard<std::mutex> lock(words_lock_);
        bool seen = false;
        for (const char* word : words) seen = seen || words_.count(word) > 0;
        // Cleared whether or not a word matched, so the PASV of a passive round cannot count for
        // the active round after it. Asking about two words in two calls would lose the second;
        // pass them together.
        words_.clear();
        return seen;
    }

    static inline ScratchTree* tree_ = nullptr;
    static inline CFtpServer* server_ = nullptr;
    static inline std::string why_;
    static inline std::mutex words_lock_;
    static inline std::set<std::string> words_;
    std::string sums_;
    std::string work_;
};

// name -> "size month day HH:MM" from LIST lines.
std::map<std::string, std::string> ListingFields(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // LIST lines end in CR LF and getline removes only the LF. A CR left behind would become
        // part of the name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string mode, links, user, group, size, month, day, time;
        fields >> mode >> links >> user >> group >> size >> month >> day >> time;
        std::string name;
        // The rest of the line is the name, so names with spaces stay whole. Only the one
        // separating space is removed below.
        std::getline(fields, name);
        if (!name.empty() && name[0] == ' ') name.erase(0, 1);
        // stoi brings "07" and "7" to the same text, so padding of the day does not matter. It
        // throws if the line has no day field.
        out[name] = size + " " + month + " " + std::to_string(std::stoi(day)) + " " + time;
    }
    return out;
}

TEST_F(FtpServerClients, CurlListsTheFolderAndDownloadsInBothModes) {
    // find follows the links that stay inside; those leading out (or
    // nowhere) are not served and not listed.
    std::string found;
    // With -L, size and time are those of a link's target. TZ=UTC fixes the zone, so the listing
    // has to give its times in UTC to match.
    ASSERT_EQ(Shell("cd '" + Home() +
                        "' && TZ=UTC find -L . -mindepth 1 -maxdepth 1 "
                        "! -name link-file ! -name link-folder ! -name dangling "
                        "-printf '%s %Tb %Td %TH:%TM %f\\n'",
                    &found),
              0);
    std::map<std::string, std::string> expected;
    std::istringstream lines(found);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string size, month, day, time, name;
        fields >> size >> month >> day >> time;
        std::getline(fields, name);
        expected[name.substr(1)] =
            size + " " + month + " " + std::to_string(std::stoi(day)) + " " + time;
    }
    // Guards against a comparison that passes because find saw next to nothing.
    ASSERT_GE(expected.size(), 5u);
    // With "-" as its address, curl offers the server the local address of its control connection
    // for active transfers.
    for (const char* mode : {"--ftp-pasv", "--ftp-port -"}) {
        std::string listing;
        ASSERT_EQ(Shell(Curl(std::string(mode) + " " + Url()), &listing), 0) << listing;
        auto listed = ListingFields(listing);
        EXPECT_EQ(listed, expected) << mode;
        const std::string copy = work_ + "/data.bin";
        std::string out;
        EXPECT_EQ(Shell(Curl(std::string(mode) + " -o " + copy + " " + Url("/data.bin")), &out), 0)
            << out;
        EXPECT_EQ(Shell("cmp " + copy + " '" + Home() + "/data.bin'", &out), 0) << mode << out;
        EXPECT_EQ(
            Shell(Curl(std::string(mode) + " -o " + work_ + "/one.bin " + Url("/sub/one.bin")),
                  &out),
            0)
            << out;
        EXPECT_EQ(Shell("cmp " + work_ + "/one.bin '" + Home() + "/sub/one.bin'", &out), 0) << out;
        // Index 7 is the first letter that tells the modes apart: "--ftp-pasv" has 'a' there and
        // "--ftp-port -" has 'o'.
        EXPECT_TRUE(Sent({mode[7] == 'a' ? "PASV" : "PORT"})) << mode;
    }
}

TEST_F(FtpServerClients, CurlResumesDownloadsAndUploadsAndAppends) {
    const std::string source = Home() + "/data.bin";
    std::string out;
    // A cut copy completed with -C -.
    ASSERT_EQ(Shell("head -c 1234567 '" + source + "' > " + work_ + "/cut.bin"), 0);
    // "-C -" takes the offset from the size of the local file, so curl asks for a restart at
    // 1234567 and adds the rest. data.bin has to be longer than that for anything to be left to
    // fetch.
    EXPECT_EQ(Shell(Curl("--ftp-pasv -C - -o " + work_ + "/cut.bin " + Url("/data.bin")), &out), 0)
        << out;
    EXPECT_EQ(Shell("cmp " + work_ + "/cut.bin '" + source + "'", &out), 0) << out;
    EXPECT_TRUE(Sent({"REST"}));

    // Uploads: whole with -T, then a cut one appended to with -C - -T.
    const std::string local = work_ + "/up.bin";
    // 2097157 bytes: the odd 5 at the end make the last block a partial one.
    WriteFile(local, PatternBytes(2 * 1024 * 1024 + 5, 21));
    std::filesystem::create_directories(Home() + "/uploads");
    EXPECT_EQ(Shell(Curl("--ftp-pasv -T " + local + " " + Url("/uploads/whole.bin")), &out), 0)
        << out;
    EXPECT_EQ(Shell("cmp " + local + " '" + Home() + "/uploads/whole.bin'", &out), 0) << out;
    ASSERT_EQ(Shell("head -c 777777 " + local + " > '" + Home() + "/uploads/part.bin'"), 0);
    // For an upload, "-C -" takes the offset from the size of the remote file. 777777 bytes are
    // there already, so curl skips those in the local file and appends the remaining 1319380.
    EXPECT_EQ(Shell(Curl("--ftp-port - -C - -T " + local + " " + Url("/uploads/part.bin")), &out),
              0)
        << out;
    EXPECT_EQ(Shell("cmp " + local + " '" + Home() + "/uploads/part.bin'", &out), 0) << out;
    EXPECT_TRUE(Sent({"APPE"}));
}

TEST_F(FtpServerClients, CurlQuotedCommandsAct) {
    WriteFile(Home() + "/quote-a.txt", "a\n");
    WriteFile(Home() + "/quote-gone.txt", "gone\n");
    std::string out;
    // curl sends the quoted commands in the order given, before the listing. MKD has to come
    // before the RNTO into that folder, and RNTO right after its RNFR.
    EXPECT_EQ(Shell(Curl("--ftp-pasv -Q 'MKD quote-dir' -Q 'RNFR quote-a.txt' "
                         "-Q 'RNTO quote-dir/quote-b.txt' -Q 'DELE quote-gone.txt' -o /dev/null " +
                         Url("/")),
                    &out),
              0)
        << out;
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_directory(Home() + "/quote-dir"));
    EXPECT_EQ(ReadFile(Home() + "/quote-dir/quote-b.txt"), "a\n");
    EXPECT_FALSE(fs::exists(Home() + "/quote-a.txt"));
    EXPECT_FALSE(fs::exists(Home() + "/quote-gone.txt"));
    // A refused command fails the run.
    EXPECT_NE(Shell(Curl("--ftp-pasv -Q 'RMD /' -o /dev/null " + Url("/")), &out), 0);
}

TEST_F(FtpServerClients, LftpMirrorsBothWaysAndResumes) {
    std::string out;
    for (const char* passive : {"on", "off"}) {
        const std::string down = work_ + "/down-" + passive;
        EXPECT_EQ(
            Shell(Lftp(std::string("set ftp:passive-mode ") + passive + "; mirror sub " + down),
                  &out),
            0)
            << out;
        // diff -r also reports files found on one side only, so missing and surplus files both
        // fail.
        EXPECT_EQ(Shell("diff -r '" + Home() + "/sub' " + down, &out), 0) << passive << out;

        const std::string up = work_ + "/up-" + passive;
        std::filesystem::create_directories(up + "/inner");
        WriteFile(up + "/a.bin", PatternBytes(400000, 5));
        WriteFile(up + "/inner/b.txt", "inner\n");
        // A separate remote folder per mode, so the second round has to send everything again;
        // mirror would skip files already there and unchanged.
        const std::string remote = std::string("mirrored-") + passive;
        EXPECT_EQ(Shell(Lftp(std::string("set ftp:passive-mode ") + passive + "; mirror -R " + up +
                             " " + remote),
                        &out),
                  0)
            << out;
        EXPECT_EQ(Shell("diff -r " + up + " '" + Home() + "/" + remote + "'", &out), 0)
            << passive << out;
        // The second letter decides: 'n' in "on", 'f' in "off".
        EXPECT_TRUE(Sent({passive[1] == 'n' ? "PASV" : "PORT"})) << passive;
    }
    // reget completes a cut copy; reput a cut upload.
    const std::string copy = work_ + "/data.bin";
    ASSERT_EQ(Shell("head -c 999999 '" + Home() + "/data.bin' > " + copy), 0);
    EXPECT_EQ(Shell(Lftp("lcd " + work_ + "; reget data.bin"), &out), 0) << out;
    EXPECT_EQ(Shell("cmp " + copy + " '" + Home() + "/data.bin'", &out), 0) << out;
    EXPECT_TRUE(Sent({"REST"}));
    const std::string local = work_ + "/put.bin";
    WriteFile(local, PatternBytes(1500000, 9));
    ASSERT_EQ(Shell("head -c 600000 " + local + " > '" + Home() + "/reput.bin'"), 0);
    // The remote file holds the first 600000 bytes, so 900000 are left to send. cmp shows that
    // they were joined at the right place.
    EXPECT_EQ(Shell(Lftp("reput " + local + " -o reput.bin"), &out), 0) << out;
    EXPECT_EQ(Shell("cmp " + local + " '" + Home() + "/reput.bin'", &out), 0) << out;
    // Either command can continue an upload, so one of them is enough.
    EXPECT_TRUE(Sent({"APPE", "REST"}));
}

// A failed assert ends Python with a non-zero status, and the value after it shows what differed.
// The last upload restarts inside an existing file: of 102400 bytes, 50000 to 64999 are replaced
// by the patch, and the bytes from 65000 on must survive, so a restarted STOR may not cut the file
// after the new data.
constexpr const char* kFtplibScript = R"PY(
import ftplib, io, os, sys, time
port, user, password, home = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
ftp = ftplib.FTP()
ftp.connect("127.0.0.1", port, timeout=20)
ftp.login(user, password)
names = ftp.nlst()
assert "data.bin" in names and "sub" in names, names
assert "link-file" not in names and "link-folder" not in names and "dangling" not in names, names
lines = []
ftp.dir("sub", lines.append)
assert any(l.endswith(" one.bin") and l.startswith("-") for l in lines), lines
assert any(l.endswith(" deeper") and l.startswith("d") for l in lines), lines
whole = open(os.path.join(home, "data.bin"), "rb").read()
got = io.BytesIO()
ftp.retrbinary("RETR data.bin", got.write, rest=1000001)
assert got.getvalue() == whole[1000001:], len(got.getvalue())
assert ftp.size("data.bin") == len(whole)
assert ftp.size("sub/one.bin") == os.stat(os.path.join(home, "sub/one.bin")).st_size
for name in ("data.bin", "sub/one.bin", "sub"):
    reply = ftp.sendcmd("MDTM " + name)
    expected = time.strftime("%Y%m%d%H%M%S", time.gmtime(os.stat(os.path.join(home, name)).st_mtime))
    assert reply == "213 " + expected, (name, reply, expected)
first = bytes(range(256)) * 400
ftp.storbinary("STOR py.bin", io.BytesIO(first))
patch = b"\x01\x02\x03" * 5000
ftp.storbinary("STOR py.bin", io.BytesIO(patch), rest=50000)
stored = open(os.path.join(home, "py.bin"), "rb").read()
assert stored == first[:50000] + patch + first[50000 + len(patch):], len(stored)
ftp.quit()
print("ftplib ok")
)PY";

TEST_F(FtpServerClients, PythonFtplibListsAndRestartsTransfers) {
    const std::string script = work_ + "/client.py";
    WriteFile(script, kFtplibScript);
    std::string out;
    // The script reads its arguments by position: port, user, password, home.
    EXPECT_EQ(Shell("python3 " + script + " " + std::to_string(server_->Port()) + " " + kUser +
                        " " + kPassword + " '" + Home() + "'",
                    &out),
              0)
        << out;
    // The marker is printed after quit, so finding it shows that the script ran to its end.
    EXPECT_NE(out.find("ftplib ok"), std::string::npos) << out;
}

}  // namespace
}  // namespace ftp_srv_impl::testing
