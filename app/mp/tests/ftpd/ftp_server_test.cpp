// The FTP server's object and its command loop, driven over raw control
// connections on loopback: settings refused, the fallback port, bad input,
// paths that try to leave the home, logins, connection limits, ABOR and a
// client vanishing mid-transfer, and logins racing the server's deletion.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "ftp_test_support.h"
#include "kestrov/testing.h"

namespace ftp_srv_impl::testing {
namespace {

// One port per suite: suites run side by side.
constexpr uint16_t kPort = 22121;
constexpr uint16_t kSetupPort = 22122;
constexpr uint16_t kStopPort = 22123;
// Where a suite's server moves when another run on the machine holds its
// port: ranges of their own, clear of the fallback case's 22150-22160.
constexpr uint16_t kFallbackFirst = 22171;
constexpr uint16_t kStopFallbackFirst = 22191;
constexpr uint16_t kFallbacks = 20;
constexpr uint32_t kPassiveFirst = 40100;

TEST(FtpServerSetup, NormalisedPathsNeverClimbAboveTheRoot) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/", "/"},
        {"/../../x", "/x"},
        {"/a/../../..", "/"},
        {"\\a\\b", "/a/b"},
        {"\\..\\..", "/"},
        {"/c:/../..", "/"},
        {"//a///b/./c/", "/a/b/c"},
        {"/..a", "/..a"},
        {"/a/b/..", "/a"},
        {"/.", "/"},
        {"..", "/"},
        {"./x", "/x"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        EXPECT_TRUE(CFtpServer::NormalizePath(path)) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
    }
    std::string empty;
    EXPECT_FALSE(CFtpServer::NormalizePath(empty));
}

TEST(FtpServerSetup, BadSettingsAreRefusedAndChangeNothing) {
    ScratchTree tree;
    CFtpServer server;
    const struct {
        uint32_t first, count;
        bool taken;
    } ranges[] = {{0, 10, false},
                  {10, 0, false},
                  {65000, 536, false},
                  {31201, 33201, true},
                  {65534, 1, true}};
    for (const auto& r : ranges)
        EXPECT_EQ(server.SetPassivePortRange(r.first, r.count), r.taken)
            << r.first << "+" << r.count;

    EXPECT_EQ(server.AddAccount("seventeen-bytes-x", "p", tree.home().c_str()), nullptr);
    EXPECT_EQ(server.AddAccount("u", "seventeen-bytes-x", tree.home().c_str()), nullptr);
    EXPECT_EQ(server.AddAccount("u", "p", (tree.home() + "/small.txt").c_str()), nullptr);
    EXPECT_EQ(server.AddAccount("u", "p", (tree.root() + "/missing").c_str()), nullptr);
    EXPECT_EQ(server.AddAccount(nullptr, "p", tree.home().c_str()), nullptr);
    CFtpServer::CAccountEntry* account = server.AddAccount("u", "p", tree.home().c_str());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(server.AddAccount("u", "q", tree.home().c_str()), nullptr);
    EXPECT_EQ(server.AccountCount(), 1);
    EXPECT_FALSE(account->SetRights(64));
    EXPECT_EQ(account->Rights(), 0u);
    EXPECT_TRUE(account->SetRights(63));

    // No bind without an address the owner chose, nor to port 0.
    ovix::net::Address any("0.0.0.0");
    any.set_port(kSetupPort);
    EXPECT_FALSE(server.StartListening(any, 0, 0));
    ovix::net::Address v6("::1");
    v6.set_port(kSetupPort);
    EXPECT_FALSE(server.StartListening(v6, 0, 0));
    ovix::net::Address zero("127.0.0.1");
    EXPECT_FALSE(server.StartListening(zero, 0, 0));
    EXPECT_FALSE(server.StartAccepting());

    ovix::net::Address loopback("127.0.0.1");
    loopback.set_port(kSetupPort);
    ASSERT_TRUE(server.StartListening(loopback, 0, 0));
    EXPECT_TRUE(server.StartAccepting());
    EXPECT_FALSE(server.StartAccepting());
}

// A home, a folder or a file another user shut is refused as the server's
// own listing or open would meet it, by the effective credentials: with
// root's overrides of the permission bits left out (the server's threads,
// started inside the scope, inherit that), the real ids, which stay root,
// would have passed the home, taken the CWD and answered the RETR with a
// transfer the open then refuses.
TEST(FtpServerSetup, WhatIsShutToTheServerIsRefused) {
    ScratchTree tree;
    const uid_t other = 4321;
    const std::string shut = tree.root() + "/shut";
    ASSERT_EQ(::mkdir(shut.c_str(), 0700), 0);
    if (::chown(shut.c_str(), other, other) != 0)
        GTEST_SKIP() << "files of another user need root: " << std::strerror(errno);
    const std::string folder = tree.home() + "/shut-folder", file = tree.home() + "/shut.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteFile(file, "shut\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    for (const std::string& path : {folder, file})
        ASSERT_EQ(::chown(path.c_str(), other, other), 0) << path;
    kestrov::testing::PermissionBitsEnforced asAUser;
    {
        CFtpServer server;
        EXPECT_EQ(server.AddAccount("u", "p", shut.c_str()), nullptr);
        EXPECT_NE(server.AddAccount("u", "p", tree.home().c_str()), nullptr);
        EXPECT_EQ(server.AccountCount(), 1);
    }
    auto server =
        StartServer(tree.home(), kPort, kPassiveFirst, {}, "127.0.0.1", kFallbackFirst, kFallbacks);
    ASSERT_NE(server, nullptr);
    Control c;
    ASSERT_TRUE(c.Connect(server->Port()));
    ASSERT_TRUE(c.Login());
    EXPECT_EQ(c.Command("RETR shut.txt"), "550 File not found.");
    EXPECT_EQ(c.Command("CWD shut-folder"), "550 No such file or directory.");
    EXPECT_EQ(c.Command("PWD"), "257 \"/\" is current directory.");
}

// Port 21 held (or out of reach of an unprivileged test): the first free
// fallback port; every port held: no listening.
TEST(FtpServerSetup, AHeldPortFallsBackToTheNextFreeOne) {
    ScratchTree tree;
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(21);
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    ::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    ::listen(holder, 1);
    int fallback_holder = ::socket(AF_INET, SOCK_STREAM, 0);
    at.sin_port = htons(22150);
    ASSERT_EQ(::bind(fallback_holder, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ::listen(fallback_holder, 1);

    CFtpServer server;
    ovix::net::Address address("127.0.0.1");
    address.set_port(21);
    ASSERT_TRUE(server.StartListening(address, 22150, 22160));
    EXPECT_EQ(server.Port(), 22151);

    CFtpServer none;
    EXPECT_FALSE(none.StartListening(address, 22150, 22151));
    EXPECT_FALSE(none.IsListening());
    ::close(holder);
    ::close(fallback_holder);
}

class FtpServerBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = StartServer(tree_.home(), kPort, kPassiveFirst, {}, "127.0.0.1", kFallbackFirst,
                              kFallbacks);
        ASSERT_NE(server_, nullptr);
        sums_ = tree_.OutsideSums();
        ASSERT_FALSE(sums_.empty());
    }
    void TearDown() override { EXPECT_EQ(tree_.OutsideSums(), sums_); }
    // Once every session has ended, a new client still logs in.
    void ExpectAllGoneThenALogin() {
        EXPECT_TRUE(WaitForSessions(*server_, 0));
        Control c;
        ASSERT_TRUE(c.Connect(server_->Port()));
        EXPECT_TRUE(c.Login());
    }

    ScratchTree tree_;
    std::unique_ptr<CFtpServer> server_;
    std::string sums_;
};

TEST_F(FtpServerBadInput, MalformedLinesGetTheirRepliesAndTheSessionGoesOn) {
    Control c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    // Before login only QUIT, USER and PASS are heard.
    EXPECT_EQ(c.Reply(), "220 Kestrov FTP.");
    EXPECT_EQ(c.Command("SYST"), "530 Please login with USER and PASS.");
    EXPECT_EQ(c.Command("user nobody"), "331 Password required for this user.");
    EXPECT_EQ(c.Command("USER kestrov"), "331 Password required for this user.");
    EXPECT_EQ(c.Command(std::string("PASS ") + kPassword), "230 User Logged In.");

    const struct {
        std::string line;
        const char* reply;
    } cases[] = {
        {std::string(2000, 'A'), "500 Command line is too long !"},
        {std::string(1500, 'B') + "\r\n" + std::string(3000, 'C'),
         "500 Command line is too long !"},
        {"", "500 Command line is too long !"},
        {"noop", "200 NOOP Command Successful."},
        {std::string("NOOP\0\0\0", 7), "200 NOOP Command Successful."},
        {"PORT 0,0,0,0,4,1", "501 Syntax error in arguments. Status = 0."},
        {"PORT 127,0,0,1,0,0", "501 Syntax error in arguments. Status = 0."},
        {"PORT 127,0,0,1,300,1", "501 Syntax error in arguments. Status = 0."},
        {"PORT 10,99,0,2,4,1", "501 PORT address does not match originator."},
        {"REST 9223372036854775808", "501 Syntax error in arguments."},
        {"REST ten", "501 Syntax error in arguments."},
        {"LIST", "503 Bad sequence of commands."},
        {"RNTO x", "503 Bad sequence of commands."},
        {"BOGUS", "500 Command not understood."},
        {"MODE Z", "502 MODE Z non-implemented."},
        {"OPTS UTF8 ON", "200 Always in UTF8 mode."},
        {"XPWD", "257 \"/\" is current directory."},
        {"SIZE small.txt", "213 11"},
    };
    for (const auto& k : cases) {
        c.Send(k.line + "\r\n");
        EXPECT_EQ(c.Reply(), k.reply) << k.line.substr(0, 40);
    }
    // The long line was dropped whole, NUL bytes ended their line: nothing
    // more is waiting.
    EXPECT_EQ(c.Reply(300), "");
    EXPECT_EQ(c.Command("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(c.ClosedByServer());
    EXPECT_TRUE(WaitForSessions(*server_, 0));
}

TEST_F(FtpServerBadInput, PathsOutsideTheHomeAreRefused) {
    Control c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Login());
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"CWD ../../..", "250 CWD command successful."},
        {"PWD", "257 \"/\" is current directory."},
        {"CWD link-folder", "550 No such file or directory."},
        {"CWD dangling", "550 No such file or directory."},
        {"SIZE ../../etc/passwd", "550 No such file."},
        {"SIZE \\..\\..\\etc\\passwd", "550 No such file."},
        {"SIZE /c:/../../etc/passwd", "550 No such file."},
        {"SIZE link-file", "550 No such file."},
        {"MDTM link-folder/inner.txt", "550 No such file or directory."},
        {"RETR ../../etc/passwd", "550 File not found."},
        {"RETR link-file", "550 File not found."},
        {"RETR link-folder/inner.txt", "550 File not found."},
        {"STOR link-file", "550 No such file or directory."},
        {"STOR dangling", "550 No such file or directory."},
        {"APPE link-folder/inner.txt", "550 No such file or directory."},
        {"MKD link-folder/made", "550 No such file or directory."},
        {"DELE link-file", "550 No such file."},
        {"DELE /", "550 Permission denied."},
        {"RMD /", "550 Permission denied."},
        {"RMD ../..", "550 Permission denied."},
        {"RNFR /", "550 Permission denied."},
        {"RNFR small.txt", "350 File or directory exists, ready for destination name."},
        {"RNTO link-folder/moved.txt", "550 Rename failure."},
        {"RNFR link-file", "550 No such file or directory."},
        {"LIST link-folder", "550 No such file or directory."},
        {"STAT link-folder", "550 No such file or directory."},
        {"CWD \\sub\\deeper", "250 CWD command successful."},
        {"PWD", "257 \"/sub/deeper\" is current directory."},
        {"CDUP", "250 CDUP command successful."},
        {"CDUP", "250 CDUP command successful."},
        {"CDUP", "250 CDUP command successful."},
        {"PWD", "257 \"/\" is current directory."},
    };
    for (const auto& k : cases) EXPECT_EQ(c.Command(k.line), k.reply) << k.line;
    struct stat st {};
    EXPECT_EQ(::stat((tree_.home() + "/small.txt").c_str(), &st), 0);
    EXPECT_NE(::lstat((tree_.root() + "/outside/folder/made").c_str(), &st), 0);
}

// A dangling link and links out are left out of a listing; what comes after
// them is still listed.
TEST_F(FtpServerBadInput, ListingSkipsUnreadableAndOutsideEntries) {
    Control c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Login());
    int data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("NLST"), "150 Connection accepted.");
    std::string names = ReadAll(data);
    ::close(data);
    EXPECT_EQ(c.Reply(), "226 Transfer complete.");
    EXPECT_EQ(names, "data.bin\r\nlink-inside\r\nsmall.txt\r\nsub\r\nzz last.txt\r\n");

    // The options: -d the folder itself, -a dot names too; a file's own
    // line for NLST of a file.
    const struct {
        const char* line;
        std::vector<std::string> ends;  // what the lines end with, in order
    } cases[] = {
        {"LIST -d sub", {" sub"}},
        {"LIST -la sub", {" .", " ..", " deeper", " one.bin"}},
        {"LIST -F sub", {" deeper/", " one.bin"}},
        {"NLST small.txt", {" small.txt"}},
    };
    for (const auto& k : cases) {
        data = c.Passive();
        ASSERT_GE(data, 0);
        EXPECT_EQ(c.Command(k.line), "150 Connection accepted.") << k.line;
        std::istringstream lines(ReadAll(data));
        ::close(data);
        EXPECT_EQ(c.Reply(), "226 Transfer complete.") << k.line;
        std::vector<std::string> got;
        for (std::string line; std::getline(lines, line);) got.push_back(line);
        ASSERT_EQ(got.size(), k.ends.size()) << k.line;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_GE(got[i].size(), k.ends[i].size() + 1) << k.line;
            EXPECT_EQ(got[i].substr(got[i].size() - k.ends[i].size() - 1), k.ends[i] + "\r")
                << k.line;
        }
    }

    // STAT lists on the control connection.
    c.Send("STAT sub\r\n");
    EXPECT_EQ(c.Reply(), "213 End of status.");
}

TEST_F(FtpServerBadInput, UniqueAndAppendedUploads) {
    Control c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Login());
    int data = c.Passive();
    ASSERT_GE(data, 0);
    const std::string named = c.Command("STOU");
    ASSERT_EQ(named.rfind("150 FILE: file.", 0), 0u) << named;
    EXPECT_EQ(c.Reply(), "150 Connection accepted.");
    ::send(data, "unique\n", 7, MSG_NOSIGNAL);
    ::close(data);
    EXPECT_EQ(c.Reply(), "226 Transfer complete.");
    EXPECT_EQ(ReadFile(tree_.home() + "/" + named.substr(10)), "unique\n");

    // Each PASV goes out the moment its 226 is read: the session must be
    // free by then (it once answered 425 to a fast client under load).
    std::string whole;
    for (int round = 0; round < 24; ++round) {
        const std::string chunk = std::to_string(round) + ",";
        data = c.Passive();
        ASSERT_GE(data, 0) << round;
        EXPECT_EQ(c.Command("APPE appended.txt"), "150 Connection accepted.");
        ::send(data, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        ::close(data);
        EXPECT_EQ(c.Reply(), "226 Transfer complete.");
        whole += chunk;
    }
    EXPECT_EQ(ReadFile(tree_.home() + "/appended.txt"), whole);
}

TEST_F(FtpServerBadInput, RestartOffsetsOutOfRangeFailCleanly) {
    Control c;
    ASSERT_TRUE(c.Connect(server_->Port()));
    ASSERT_TRUE(c.Login());
    EXPECT_EQ(c.Command("REST -1"), "350 REST command successful.");
    int data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("RETR small.txt"), "150 Connection accepted.");
    EXPECT_EQ(ReadAll(data), "");
    ::close(data);
    EXPECT_EQ(c.Reply(), "550 Can't retrieve File. Reason: failed to seek file to offset.");

    // Past the end: nothing to send, the file is whole.
    EXPECT_EQ(c.Command("REST 9223372036854775807"), "350 REST command successful.");
    data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("RETR small.txt"), "150 Connection accepted.");
    EXPECT_EQ(ReadAll(data), "");
    ::close(data);
    std::string end = c.Reply();
    EXPECT_TRUE(end == "226 Transfer complete." ||
                end == "550 Can't retrieve File. Reason: failed to seek file to offset.")
        << end;

    // An upload there cannot be written; the file it names stays as it was.
    EXPECT_EQ(c.Command("REST 9223372036854775807"), "350 REST command successful.");
    data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("STOR small.txt"), "150 Connection accepted.");
    ::send(data, "xyz", 3, MSG_NOSIGNAL);
    ::close(data);
    EXPECT_EQ(c.Reply().rfind("550 Can't store file. Reason: ", 0), 0u);
    EXPECT_EQ(ReadFile(tree_.home() + "/small.txt"), "small file\n");
}

// A file far larger than what the socket buffers hold, sparse on disk.
void MakeBigFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), 256ll << 20), 0);
    std::fclose(f);
}

// A logged-in client whose download of that file has begun: its first bytes
// came, the rest waits in the socket buffers.
void StartBigDownload(Control* c, int* data, uint16_t port) {
    ASSERT_TRUE(c->Connect(port));
    ASSERT_TRUE(c->Login());
    *data = c->Passive();
    ASSERT_GE(*data, 0);
    EXPECT_EQ(c->Command("RETR big.bin"), "150 Connection accepted.");
    char some[1000];
    ASSERT_GT(::recv(*data, some, sizeof(some), 0), 0);
}

TEST_F(FtpServerBadInput, AbortStopsADownloadAndAnUpload) {
    MakeBigFile(tree_.home() + "/big.bin");
    Control c;
    int data = -1;
    // The download fills the socket buffers and waits: ABOR ends it.
    ASSERT_NO_FATAL_FAILURE(StartBigDownload(&c, &data, server_->Port()));
    c.Send("ABOR\r\n");
    EXPECT_EQ(c.Reply(), "426 Connection closed; transfer aborted.");
    EXPECT_EQ(c.Reply(), "426 Previous command has been finished abnormally.");
    EXPECT_EQ(c.Reply(), "226 ABOR command successful.");
    ::close(data);

    data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("STOR cut.bin"), "150 Connection accepted.");
    const std::string part = PatternBytes(5000, 3);
    ::send(data, part.data(), part.size(), MSG_NOSIGNAL);
    // A client's abort comes behind Telnet's interrupt and sync.
    c.Send(
        "\xff\xf4\xff\xf2"
        "ABOR\r\n");
    EXPECT_EQ(c.Reply(), "426 Connection closed; transfer aborted.");
    EXPECT_EQ(c.Reply(), "426 Previous command has been finished abnormally.");
    EXPECT_EQ(c.Reply(), "226 ABOR command successful.");
    ::close(data);
    // Without a transfer ABOR only answers.
    EXPECT_EQ(c.Command("ABOR"), "226 ABOR command successful.");
    EXPECT_EQ(c.Command("NOOP"), "200 NOOP Command Successful.");
}

TEST_F(FtpServerBadInput, AClientVanishingMidTransferEndsItsSession) {
    MakeBigFile(tree_.home() + "/big.bin");
    {
        Control c;
        int data = -1;
        ASSERT_NO_FATAL_FAILURE(StartBigDownload(&c, &data, server_->Port()));
        // Gone with unread data: a reset on both connections.
        linger hard{1, 0};
        ::setsockopt(data, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        ::close(data);
    }
    ExpectAllGoneThenALogin();
}

TEST_F(FtpServerBadInput, WrongPasswordsAndTooManyLoginsCloseTheSession) {
    {
        Control c;
        ASSERT_TRUE(c.Connect(server_->Port()));
        EXPECT_EQ(c.Reply(), "220 Kestrov FTP.");
        EXPECT_EQ(c.Command("USER kestrov"), "331 Password required for this user.");
        EXPECT_EQ(c.Command("PASS wrong"), "530 Login or password are incorrect!");
        EXPECT_TRUE(c.ClosedByServer());
    }
    std::vector<std::unique_ptr<Control>> logged;
    for (int i = 0; i < 5; ++i) {
        logged.push_back(std::make_unique<Control>());
        ASSERT_TRUE(logged.back()->Connect(server_->Port()));
        ASSERT_TRUE(logged.back()->Login()) << i;
    }
    Control sixth;
    ASSERT_TRUE(sixth.Connect(server_->Port()));
    EXPECT_EQ(sixth.Reply(), "220 Kestrov FTP.");
    EXPECT_EQ(sixth.Command("USER kestrov"), "331 Password required for this user.");
    EXPECT_EQ(sixth.Command(std::string("PASS ") + kPassword),
              "421 Too many users logged in for this account.");
    EXPECT_TRUE(sixth.ClosedByServer());
    logged.clear();
    EXPECT_TRUE(WaitForSessions(*server_, 0));
}

// A hundred connections that never log in: sixteen are sessions, the rest
// are told so and closed; once they are gone a client logs in.
TEST_F(FtpServerBadInput, SilentConnectionsAreBoundedAndGoAway) {
    std::vector<std::unique_ptr<Control>> silent;
    int greeted = 0;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<Control>());
        ASSERT_TRUE(silent.back()->Connect(server_->Port()));
        std::string first = silent.back()->Reply();
        if (first == "220 Kestrov FTP.")
            ++greeted;
        else if (first == "421 Too many connections.")
            ++refused;
    }
    EXPECT_EQ(greeted, CFtpServer::kMaximumConnections);
    EXPECT_EQ(refused, 100 - CFtpServer::kMaximumConnections);
    EXPECT_EQ(server_->SessionCount(), CFtpServer::kMaximumConnections);
    silent.clear();
    ExpectAllGoneThenALogin();
}

// A session that does not log in, or does nothing after its login, is
// closed once its time-out has passed.
TEST(FtpServerStop, QuietSessionsTimeOut) {
    ScratchTree tree;
    auto server = std::make_unique<CFtpServer>();
    server->login_timeout_ms = 300;
    server->idle_timeout_ms = 400;
    server->SetPassivePortRange(kPassiveFirst, 100);
    server->AddAccount(kUser, kPassword, tree.home().c_str())->SetRights(kRightsAll);
    ovix::net::Address address("127.0.0.1");
    address.set_port(kStopPort);
    ASSERT_TRUE(
        server->StartListening(address, kStopFallbackFirst, kStopFallbackFirst + kFallbacks));
    ASSERT_TRUE(server->StartAccepting());
    Control quiet;
    ASSERT_TRUE(quiet.Connect(server->Port()));
    EXPECT_EQ(quiet.Reply(), "220 Kestrov FTP.");
    EXPECT_EQ(quiet.Reply(5000), "421 Timeout: closing control connection.");
    EXPECT_TRUE(quiet.ClosedByServer());
    Control idle;
    ASSERT_TRUE(idle.Connect(server->Port()));
    ASSERT_TRUE(idle.Login());
    // Commands do not count as activity: only logins and transfers.
    EXPECT_EQ(idle.Command("NOOP"), "200 NOOP Command Successful.");
    EXPECT_EQ(idle.Reply(5000), "421 Timeout: closing control connection.");
    EXPECT_TRUE(idle.ClosedByServer());
    EXPECT_TRUE(WaitForSessions(*server, 0));
}

// A transfer whose client stops reading, or stops sending while it keeps
// the data connection open, fails once nothing moved for the idle time-out;
// the session goes on, and then times out itself.
TEST(FtpServerStop, StalledTransfersEndAtTheIdleTimeOut) {
    ScratchTree tree;
    MakeBigFile(tree.home() + "/big.bin");
    auto server = std::make_unique<CFtpServer>();
    server->idle_timeout_ms = 600;
    server->SetPassivePortRange(kPassiveFirst, 100);
    server->AddAccount(kUser, kPassword, tree.home().c_str())->SetRights(kRightsAll);
    ovix::net::Address address("127.0.0.1");
    address.set_port(kStopPort);
    ASSERT_TRUE(
        server->StartListening(address, kStopFallbackFirst, kStopFallbackFirst + kFallbacks));
    ASSERT_TRUE(server->StartAccepting());
    Control c;
    int data = -1;
    ASSERT_NO_FATAL_FAILURE(StartBigDownload(&c, &data, server->Port()));
    EXPECT_EQ(c.Reply(5000), "550 Can't retrieve File. Reason: failed sending data to socket.");
    ::close(data);
    data = c.Passive();
    ASSERT_GE(data, 0);
    EXPECT_EQ(c.Command("STOR stalled.bin"), "150 Connection accepted.");
    const std::string part = PatternBytes(5000, 3);
    ::send(data, part.data(), part.size(), MSG_NOSIGNAL);
    EXPECT_EQ(c.Reply(5000), "550 Can't store file. Reason: no data received within the time-out.");
    ::close(data);
    EXPECT_EQ(c.Command("NOOP"), "200 NOOP Command Successful.");
    EXPECT_EQ(c.Reply(5000), "421 Timeout: closing control connection.");
    EXPECT_TRUE(WaitForSessions(*server, 0));
}

// Deleting an account ends its logged-in sessions; the account lives until
// the last of them has gone.
TEST(FtpServerStop, DeletingAnAccountEndsItsSessions) {
    ScratchTree tree;
    CFtpServer server;
    server.SetPassivePortRange(kPassiveFirst, 100);
    CFtpServer::CAccountEntry* account = server.AddAccount(kUser, kPassword, tree.home().c_str());
    ASSERT_NE(account, nullptr);
    account->SetRights(kRightsAll);
    ovix::net::Address address("127.0.0.1");
    address.set_port(kStopPort);
    ASSERT_TRUE(
        server.StartListening(address, kStopFallbackFirst, kStopFallbackFirst + kFallbacks));
    ASSERT_TRUE(server.StartAccepting());
    Control logged;
    ASSERT_TRUE(logged.Connect(server.Port()));
    ASSERT_TRUE(logged.Login());
    Control named;
    ASSERT_TRUE(named.Connect(server.Port()));
    EXPECT_EQ(named.Reply(), "220 Kestrov FTP.");
    EXPECT_EQ(named.Command("USER kestrov"), "331 Password required for this user.");

    EXPECT_TRUE(server.DeleteAccount(account));
    EXPECT_FALSE(server.DeleteAccount(nullptr));
    EXPECT_EQ(server.AccountCount(), 0);
    EXPECT_TRUE(logged.ClosedByServer());
    // The session that had only named it logs in to nothing.
    EXPECT_EQ(named.Command(std::string("PASS ") + kPassword),
              "530 Login or password are incorrect!");
    EXPECT_TRUE(named.ClosedByServer());
    EXPECT_TRUE(WaitForSessions(server, 0));
}

// Logins going on while the server is deleted: every thread is joined and
// nothing is touched after it went (the sanitizer builds watch this).
TEST(FtpServerStop, LoginsWhileTheServerStops) {
    ScratchTree tree;
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> logins{0};
        auto server = StartServer(
            tree.home(), kStopPort, kPassiveFirst,
            [&](int32_t code, CFtpServer::CClientEntry*, const void*) {
                if (code == kEventLoggedIn) ++logins;
            },
            "127.0.0.1", kStopFallbackFirst, kFallbacks);
        ASSERT_NE(server, nullptr);
        const uint16_t port = server->Port();
        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i) {
            clients.emplace_back([&] {
                while (!done) {
                    Control c;
                    if (!c.Connect(port)) continue;
                    c.Login();
                    c.Command("PWD");
                }
            });
        }
        // Stopped while sessions come and go, later in each round.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (logins < 4 + 8 * round && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        server.reset();
        done = true;
        for (auto& t : clients) t.join();
    }
}

}  // namespace
}  // namespace ftp_srv_impl::testing
