// FTP and SFTP against real Debian servers: vsftpd (TLS required for the
// login, no MLSD), pure-ftpd (TLS, MLSD and MLST), python3-pyftpdlib peers (plain, refusing AUTH
// TLS and "OPTS UTF8 ON", serving the LIST layouts) and OpenSSH's sshd. The peers run in the
// peers' network (peer_network.h: its namespaces, its account kuser, its private /run), reached
// across the pair at 10.99.0.2: no account and no traffic reaches the machine. The peers start
// once for the suite and are stopped by pid.
//
// References: curl --list-only --ssl-reqd, sftp -b, ssh-keygen -lf, cmp, and
// the files on disk.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fs/url_file.h"
#include "kestrov/testing.h"
#include "oxalib/oxalcp/log.h"
#include "peer_network.h"
#include "services/app_log.h"
#include "services/net_quit.h"
#include "shares/remote_folders.h"
#include "shares/sftp.h"
#include "shares/sftp_client.h"
#include "shares/web_files.h"
#include "util/places/net_url.h"
#include "util/places/open_failure.h"

namespace ovix::mp {
namespace {

using kestrov::testing::PeerNetwork;

// The peers' network's account: vsftpd and sshd check it in its shadow.
constexpr const char* kPeersPassword = PeerNetwork::kPassword;

int PeersShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string PeersOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::set<std::string> PeersLines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.insert(line);
    }
    return lines;
}

std::set<std::string> NamesOf(const oxa::fs::dir_list& list) {
    std::set<std::string> names;
    for (const auto& entry : list)
        if (entry.name != "." && entry.name != "..") names.insert(entry.name);
    return names;
}

// A path as curl takes it in a URL: spaces escaped.
std::string Escaped(const std::string& path) {
    std::string out;
    for (const char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReplaceWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Lines the player logs, kept for the checks.
std::mutex g_peer_log_mutex;  // guards g_peer_log
std::string g_peer_log;
void KeepPeerLogLine(int32_t, int64_t, const char* category, const char* text, size_t length,
                     uint32_t, void*) {
    std::lock_guard<std::mutex> lock(g_peer_log_mutex);
    g_peer_log += category != nullptr ? category : "";
    g_peer_log += ": ";
    g_peer_log.append(text, length);
    g_peer_log += '\n';
}
std::string PeerLog() {
    std::lock_guard<std::mutex> lock(g_peer_log_mutex);
    return g_peer_log;
}

// The set-up run in the peers' network: the served tree, certificates and
// keys, the servers (in the peers' namespace, `ip netns exec` keeping each
// one's pid); vsftpd's configuration is written into $D before it.
constexpr const char* kPeersSetup = R"SH(set -eu
D=$1; PW=$2; PURE=$3
P="ip netns exec kpeers"
mkdir -p $D/home $D/srv/music/sub "$D/srv/with space" $D/outside $D/srv/deltree/inner $D/py
mkdir -p $D/py/eplf $D/py/unix $D/py/vms $D/py/dos $D/py/long $D/py/plain
echo keep > $D/outside/keep.txt
sox -R -n -r 44100 -b 16 -c 2 $D/srv/music/track.flac synth 8 whitenoise vol 0.5
cp $D/srv/music/track.flac $D/py/plain/track.flac
echo deep > $D/srv/music/sub/deep.txt
: > $D/srv/music/empty.bin
echo u > "$D/srv/music/ünï cödé.txt"; echo h > "$D/srv/music/hash#name.txt"
echo p > "$D/srv/music/per%cent.txt"; echo s > "$D/srv/with space/a b.txt"
mkdir -p "$D/srv/lit%20eral"; echo l > "$D/srv/lit%20eral/named.txt"
ln -s $D/outside $D/srv/music/linked
echo 1 > $D/srv/deltree/one.txt; echo 2 > $D/srv/deltree/inner/two.txt
ln -s $D/outside $D/srv/deltree/inner/outlink
mkdir -p $D/srv/gone/empty; echo x > $D/srv/gone/file.txt
mkdir -p $D/srv/mtree/inner; echo a > $D/srv/mtree/a.txt; echo b > $D/srv/mtree/inner/b.txt
ln -s $D/outside $D/srv/mtree/outlink
mkdir -p $D/srv/album
for I in 1 2 3; do sox -R -n -r 44100 -b 16 -c 2 $D/srv/album/$I.flac synth 0.5 whitenoise vol 0.${I}; done
mkdir -p $D/srv/big; head -c 25165824 /dev/zero | tr '\0' k > $D/srv/big/long.bin
chown -R 4242:4242 $D/home $D/srv $D/outside; chmod 755 $D
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=10.99.0.2 \
  -addext subjectAltName=IP:10.99.0.2 -keyout $D/tls.key -out $D/tls.pem 2>/dev/null
ssh-keygen -q -t ed25519 -N '' -f $D/host_a
ssh-keygen -q -t ed25519 -N '' -f $D/host_b
ssh-keygen -q -t ed25519 -N '' -C kuser -f $D/user_ed25519
ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C kuser -f $D/user_rsa
cat $D/user_ed25519.pub $D/user_rsa.pub > $D/authorized_keys
for K in a b; do cat > $D/sshd_$K.conf <<EOF
Port 2222
ListenAddress 10.99.0.2
HostKey $D/host_$K
UsePAM no
StrictModes no
PasswordAuthentication yes
PubkeyAuthentication yes
KbdInteractiveAuthentication no
AuthorizedKeysFile $D/authorized_keys
Subsystem sftp internal-sftp
PidFile $D/sshd.pid
LogLevel DEBUG1
# libssh2 1.10 signs with RSA keys by SHA-1 only
PubkeyAcceptedAlgorithms +ssh-rsa
EOF
done
cat > $D/peer.py <<'EOF'
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, port, log, pw, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
LAYOUTS = {
    "/eplf": ["+/,m824255902,\tsub", "+r,s1234,m824255902,\tsong.mp3"],
    "/unix": ["total 8",
              "drwxr-xr-x    2 kuser    kuser        4096 Mar 14 09:26 music",
              "-rw-r--r--    1 kuser    kuser     1048576 Mar 14  2019 a b.flac",
              "lrwxrwxrwx    1 kuser    kuser          10 Mar 14 09:26 link -> /x"],
    "/vms": ["CORE.DIR;1      1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)",
             "SONG.MP3;1      9  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)"],
    "/dos": ["04-27-00  09:09PM       <DIR>          licensed",
             "07-18-00  10:16AM              1234567 song one.mp3"],
    "/long": ["-rw-r--r--    1 kuser    kuser        3 Mar 14 09:26 " + "x" * (1 << 20)],
}
class Handler(FTPHandler):
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    def ftp_OPTS(self, line):
        self.respond("501 Invalid OPTS.")
    def ftp_LIST(self, path):
        rel = self.fs.fs2ftp(path)
        if rel in LAYOUTS:
            data = "".join(l + "\r\n" for l in LAYOUTS[rel]).encode()
            self.push_dtp_data(data, isproducer=False, cmd="LIST")
            return path
        return FTPHandler.ftp_LIST(self, path)
if mode in ("mlsd", "brief"):
    Handler = FTPHandler  # lists with MLSD, answers MLST, takes OPTS UTF8 ON
if mode == "brief":
    # A server that keeps an idle control connection for one second only.
    class Handler(FTPHandler):
        timeout = 1
if mode == "slowquit":
    # A server that answers QUIT only after five seconds: the goodbye of a
    # connection the player lets go waits that long.
    class Handler(FTPHandler):
        def ftp_QUIT(self, line):
            def answer():
                if not self._closed:
                    FTPHandler.ftp_QUIT(self, line)
            self.ioloop.call_later(5, answer)
logging.basicConfig(filename=log, level=logging.DEBUG)
authorizer = DummyAuthorizer()
authorizer.add_user("kuser", pw, root, perm="elradfmw")
Handler.authorizer = authorizer
Handler.passive_ports = {"layouts": range(30100, 30150), "mlsd": range(30150, 30200),
                         "brief": range(30250, 30300), "slowquit": range(30300, 30350)}[mode]
FTPServer(("10.99.0.2", port), Handler).serve_forever()
EOF
$P vsftpd $D/vsftpd.conf > $D/vsftpd.out 2>&1 & echo $! > $D/vsftpd.pid
$P /usr/bin/python3 $D/peer.py $D/py 2122 $D/py.log "$PW" layouts > $D/py.out 2>&1 & echo $! > $D/py.pid
$P /usr/bin/python3 $D/peer.py $D/srv 2123 $D/mlsd.log "$PW" mlsd > $D/mlsd.out 2>&1 & echo $! > $D/mlsd.pid
$P /usr/bin/python3 $D/peer.py $D/srv 2125 $D/brief.log "$PW" brief > $D/brief.out 2>&1 & echo $! > $D/brief.pid
$P /usr/bin/python3 $D/peer.py $D/srv 2127 $D/slowquit.log "$PW" slowquit > $D/slowquit.out 2>&1 & echo $! > $D/slowquit.pid
# An sshd whose SFTP server ends the session once it has sent two replies
# of a folder's listing (each whole, as a server stopped on the way sends
# them), and a folder of 300 entries: OpenSSH lists at most 100 a reply.
mkdir -p $D/srv/many; (cd $D/srv/many && for i in $(seq 1 300); do : > f$i.flac; done)
chown -R 4242:4242 $D/srv/many
cat > $D/cut_sftp.py <<'EOF'
import os, struct, subprocess, sys
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdout=subprocess.PIPE)
listings = 0
while True:
    head = server.stdout.read(4)
    if len(head) < 4: break
    body = server.stdout.read(struct.unpack(">I", head)[0])
    sys.stdout.buffer.write(head + body); sys.stdout.buffer.flush()
    # SSH_FXP_NAME with more than one name: a listing's reply.
    if body[:1] == b"\x68" and struct.unpack(">I", body[5:9])[0] > 1:
        listings += 1
        if listings == 2:
            # The session's sshd with it: the connection ends, as when the
            # server stops.
            os.kill(os.getppid(), 9); server.kill(); os._exit(0)
EOF
# It listens on the peers' second address too, a host no other server shares.
sed -e 's/^Port 2222/Port 2226/' -e "s|^Subsystem.*|Subsystem sftp /usr/bin/python3 $D/cut_sftp.py|" \
  -e "s|sshd.pid\$|sshd_cut.pid|" -e 's/^ListenAddress .*/&\nListenAddress 10.99.0.3/' \
  $D/sshd_a.conf > $D/sshd_cut.conf
$P /usr/sbin/sshd -D -e -f $D/sshd_cut.conf > $D/sshd_cut.log 2>&1 & echo $! > $D/sshd_cut.pidfile
# An sshd whose SFTP server, asked for a read past the first 600000 bytes
# of a file, ends without answering it, once a run (its mark in kuser's
# home): the read waits when the session's channel ends under it.
cat > $D/held_sftp.py <<'EOF'
import os, struct, subprocess, sys, threading
mark = sys.argv[1]
server = subprocess.Popen(["/usr/lib/openssh/sftp-server"], stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
def answers():
    while True:
        data = os.read(server.stdout.fileno(), 65536)
        if not data: break
        os.write(1, data)
threading.Thread(target=answers, daemon=True).start()
requests = sys.stdin.buffer
while True:
    head = requests.read(4)
    if len(head) < 4: break
    body = requests.read(struct.unpack(">I", head)[0])
    # SSH_FXP_READ: id, handle, offset.
    if body[:1] == b"\x05" and not os.path.exists(mark):
        handle = struct.unpack(">I", body[5:9])[0]
        offset = struct.unpack(">Q", body[9 + handle:17 + handle])[0]
        if offset >= 600000:
            with open(mark, "w") as f:
                f.write("held a read at %d\n" % offset)
            server.kill(); os._exit(0)
    server.stdin.write(head + body); server.stdin.flush()
EOF
sed -e 's/^Port 2222/Port 2228/' \
  -e "s|^Subsystem.*|Subsystem sftp /usr/bin/python3 $D/held_sftp.py $D/home/held_read|" \
  -e "s|sshd.pid\$|sshd_held.pid|" $D/sshd_a.conf > $D/sshd_held.conf
$P /usr/sbin/sshd -D -e -f $D/sshd_held.conf > $D/sshd_held.log 2>&1 & echo $! > $D/sshd_held.pidfile
cat > $D/start_sshd.sh <<EOF
ip netns exec kpeers /usr/sbin/sshd -D -e -f $D/sshd_\$1.conf > $D/sshd_\$1.log 2>&1 & echo \$! > $D/sshd.pidfile
for i in \$(seq 1 300); do (exec 3<>/dev/tcp/10.99.0.2/2222) 2>/dev/null && exit 0; sleep 0.05; done
exit 1
EOF
cat $D/tls.key $D/tls.pem > $D/pure.pem
mkdir -p $D/srv/ptree/inner; echo a > $D/srv/ptree/a.txt; echo b > $D/srv/ptree/inner/b.txt
ln -s $D/outside $D/srv/ptree/outlink; chown -R 4242:4242 $D/srv/ptree
# A SHA-512 crypt hash: pure-pw's own (memory-hard) one costs seconds a login.
echo "kuser:$(openssl passwd -6 "$PW"):4242:4242::$D/srv/./::::::::::::" > $D/pure.passwd
$PURE/usr/bin/pure-pw mkdb $D/pure.pdb -f $D/pure.passwd
$P $PURE/usr/sbin/pure-ftpd -S 10.99.0.2,2124 -l puredb:$D/pure.pdb --tls=2 --certfile=$D/pure.pem \
  -p 30200:30250 -E -A -H > $D/pure.log 2>&1 & echo $! > $D/pure.pid
bash $D/start_sshd.sh a
# A bound on a peer that never listens (a busy machine starts them slowly):
# one that does not answer fails the set-up, naming its port.
for P in 2121 2122 2123 2124 2125 2127 2226 2228; do
  for i in $(seq 1 300); do
    (exec 3<>/dev/tcp/10.99.0.2/$P) 2>/dev/null && continue 2
    sleep 0.05
  done
  echo "no peer answers on port $P"; exit 1
done
)SH";

class RemotePeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (PeersShell("command -v vsftpd sox ssh-keygen sftp curl >/dev/null && "
                       "test -x /usr/sbin/sshd && /usr/bin/python3 -c 'import pyftpdlib'") != 0) {
            why_ =
                "vsftpd, sshd, sftp, curl, sox or python3-pyftpdlib is missing "
                "(scripts/install-deps.sh installs the peers)";
            return;
        }
        // apt refuses pure-ftpd beside vsftpd (both are the ftp-server): the
        // set-up unpacks its programs from its package into the checkout's
        // build folder instead (scripts/install-deps.sh); the test fetches
        // nothing.
        const std::string pure = std::string(KESTROV_SOURCE_DIR) + "/build/deps/pure-ftpd";
        if (PeersShell("test -x " + kestrov::testing::ShellWord(pure + "/usr/sbin/pure-ftpd")) !=
            0) {
            why_ = pure + ": scripts/install-deps.sh unpacks pure-ftpd there";
            return;
        }
        network_ = PeerNetwork::Enter(&why_);
        if (network_ == nullptr) return;
        dir_ = network_->state() + "/ftp";
        std::ofstream(network_->state() + "/ftp-setup.sh") << kPeersSetup;
        ready_ = PeersShell("mkdir -m 0755 " + dir_ + " && ln -s " +
                            kestrov::testing::ShellWord(pure) + " " + dir_ + "/pure-ftpd") == 0;
        // vsftpd serves the set-up's tree with writes allowed (the deletes'
        // cases), over TLS with the set-up's certificate.
        std::ofstream(dir_ + "/vsftpd.conf")
            << PeerNetwork::VsftpdConfig("10.99.0.2", 2121, dir_ + "/srv", 30000, 30050, true) +
                   PeerNetwork::VsftpdTlsConfig(dir_ + "/tls.pem", dir_ + "/tls.key",
                                                dir_ + "/vsftpd.log");
        ready_ = ready_ && PeersShell("bash " + network_->state() + "/ftp-setup.sh " + dir_ + " " +
                                      kPeersPassword + " " + dir_ + "/pure-ftpd > " +
                                      network_->state() + "/ftp-setup.log 2>&1") == 0;
        util::CreateLogger();
        oxalcp::CLog::settings_t settings;
        settings.flags = oxalcp::CLog::flag_ignore_config;
        settings.callback = KeepPeerLogLine;
        util::GetLogger()->init(&settings);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        fs::SetWebCaFile(dir_ + "/tls.pem");
        ssh::SetKnownHostsFile(dir_ + "/config/kestrovpx/sftp_known_hosts");
        sftp::Initialize();
    }
    static void TearDownTestSuite() {
        if (network_ == nullptr) return;
        sftp::Shutdown();
        fs::ClearWebHandles();
        for (const char* pid :
             {"vsftpd.pid", "py.pid", "mlsd.pid", "brief.pid", "slowquit.pid", "pure.pid",
              "sshd.pidfile", "sshd_cut.pidfile", "sshd_held.pidfile"})
            StopPeer(pid);
        util::StopLogger();
    }
    void SetUp() override {
        if (network_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(ready_) << ReadWhole(network_->state() + "/ftp-setup.log");
    }

    // Only a process of this fixture: its command line names the folder.
    static void StopPeer(const std::string& pid_file) {
        const int pid = std::atoi(ReadWhole(dir_ + "/" + pid_file).c_str());
        if (pid <= 0) return;
        const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
        if (ReadWhole(cmdline).find(dir_) == std::string::npos) return;
        kill(pid, SIGTERM);
        // Gone, or a zombie whose reaper is slow (its command line is empty).
        for (int i = 0; i < 200 && ReadWhole(cmdline).find(dir_) != std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    static void SaveEntry(const std::string& address, const std::string& login,
                          const std::string& password, const char* auth,
                          const std::string& public_key = {}, const std::string& private_key = {}) {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, address);
        entry.login = login;
        entry.password = password;
        entry.auth = auth;
        entry.sshPublicKey = public_key;
        entry.sshPrivateKey = private_key;
        util::PutKnownNetEntry(entry);
    }

    static std::string dir_;
    static bool ready_;
    static PeerNetwork* network_;
    static std::string why_;  // why the peers cannot run here
};
std::string RemotePeers::dir_;
bool RemotePeers::ready_ = false;
PeerNetwork* RemotePeers::network_ = nullptr;
std::string RemotePeers::why_;

using Text8 = oxa::strings::fstring<char>;
Text8 T8(const std::string& text) {
    Text8 out;
    out.assign(text.data(), text.size());
    return out;
}

TEST_F(RemotePeers, VsftpdListsLikeCurlAndFallsBackToList) {
    SaveEntry("ftp://10.99.0.2:2121", "kuser", kPeersPassword, kNetAuthNames[5]);
    for (const std::string folder : {"/music", "/with space", ""}) {
        SCOPED_TRACE(folder);
        oxa::fs::dir_list list;
        const uint32_t count =
            fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2121" + folder + "/"), 0, ~0u);
        ASSERT_GT(count, 2u);
        const std::string curl = PeersOutput("curl -s --list-only --ssl-reqd --cacert " + dir_ +
                                             "/tls.pem -u kuser:" + kPeersPassword +
                                             " 'ftp://10.99.0.2:2121" + Escaped(folder) + "/'");
        std::set<std::string> expected = PeersLines(curl);
        expected.erase(".");
        expected.erase("..");
        EXPECT_EQ(NamesOf(list), expected) << curl;
        // Kinds equal the tree on disk; the link to a folder outside may be entered.
        for (const auto& entry : list) {
            if (entry.name == "." || entry.name == "..") continue;
            const std::string on_disk = dir_ + "/srv" + folder + "/" + entry.name;
            const bool folder_on_disk = PeersShell("test -d '" + on_disk + "'") == 0;
            EXPECT_EQ((entry.attributes & oxa::fs::kind_directory) != 0, folder_on_disk)
                << entry.name;
        }
    }
    EXPECT_TRUE(fs::GetFtpServerState("ftp://10.99.0.2:2121/").listsWithList);
    // The login went over TLS: vsftpd refuses a plain one for local users.
    EXPECT_NE(ReadWhole(dir_ + "/vsftpd.log").find("OK LOGIN"), std::string::npos);
    EXPECT_TRUE(fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2121/music/sub")));
    EXPECT_FALSE(fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2121/music/track.flac")));
    EXPECT_TRUE(fs::FtpFileExists(T8("ftp://10.99.0.2:2121/music/track.flac")));
    EXPECT_FALSE(fs::FtpFileExists(T8("ftp://10.99.0.2:2121/music/missing.flac")));
}

// A folder typed as a URL reads ("%20" a blank) is found on either kind of
// server, and a name holding "%20" as it stands is found as a listing gave
// it; an escaped CR LF never becomes a command of its own.
TEST_F(RemotePeers, TypedFolderUrlsAreFoundAsTheyReadOrAsTheyStand) {
    SaveEntry("ftp://10.99.0.2:2121", "kuser", kPeersPassword, kNetAuthNames[5]);
    SaveEntry("ftp://10.99.0.2:2123", "kuser", kPeersPassword, kNetAuthNames[0]);
    struct SCase {
        const char* path;
        const char* name;  // a name the folder holds, or empty: no such folder
    };
    const SCase cases[] = {
        {"/with%20space", "a b.txt"}, {"/with space", "a b.txt"},
        {"/lit%20eral", "named.txt"}, {"/lit%2520eral", "named.txt"},
        {"/with%2Fspace", ""},        {"/music%0D%0ADELE%20track.flac", ""},
    };
    for (const char* server : {"ftp://10.99.0.2:2121", "ftp://10.99.0.2:2123"}) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(server) + c.path);
            oxa::fs::dir_list list;
            const uint32_t count =
                fs::FtpListDirectory(list, T8(server + std::string(c.path)), 0, ~0u);
            EXPECT_EQ(fs::FtpDirectoryExists(T8(server + std::string(c.path))), *c.name != '\0');
            if (*c.name == '\0') {
                EXPECT_EQ(count, 0u);
            } else {
                EXPECT_NE(list.find(c.name), nullptr);
            }
        }
    }
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/music/track.flac"), 0);
}

TEST_F(RemotePeers, MlsdPeerListsAndStatsWithoutList) {
    SaveEntry("ftp://10.99.0.2:2123", "kuser", kPeersPassword, kNetAuthNames[0]);
    oxa::fs::dir_list list;
    ASSERT_GT(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2123/music"), 0, ~0u), 2u);
    const std::string curl =
        PeersOutput("curl -s --list-only -u kuser:" + std::string(kPeersPassword) +
                    " 'ftp://10.99.0.2:2123/music/'");
    std::set<std::string> expected = PeersLines(curl);
    EXPECT_EQ(NamesOf(list), expected) << curl;
    for (const auto& entry : list) {
        if (entry.name == "." || entry.name == "..") continue;
        const bool folder_on_disk =
            PeersShell("test -d '" + dir_ + "/srv/music/" + entry.name + "'") == 0;
        EXPECT_EQ((entry.attributes & oxa::fs::kind_directory) != 0, folder_on_disk) << entry.name;
    }
    // Only folders, by the include mask.
    ASSERT_GT(
        fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2123/music"), 0, oxa::fs::kind_directory),
        0u);
    EXPECT_EQ(list.find("track.flac"), nullptr);
    EXPECT_NE(list.find("sub"), nullptr);
    EXPECT_TRUE(fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2123/music/sub")));
    EXPECT_TRUE(fs::FtpFileExists(T8("ftp://10.99.0.2:2123/music/track.flac")));
    const fs::SFtpServerState state = fs::GetFtpServerState("ftp://10.99.0.2:2123/");
    EXPECT_FALSE(state.listsWithList);
    // Paths that are not there (a file or folder renamed on the server): the
    // server says so ("550", "501"), and stays one that lists with MLSD.
    EXPECT_FALSE(fs::FtpFileExists(T8("ftp://10.99.0.2:2123/music/missing.flac")));
    EXPECT_FALSE(fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2123/music/missing")));
    EXPECT_EQ(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2123/music/missing"), 0, ~0u), 0u);
    EXPECT_FALSE(fs::GetFtpServerState("ftp://10.99.0.2:2123/").listsWithList);
    EXPECT_GT(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2123/music"), 0, ~0u), 2u);
    const std::string log = ReadWhole(dir_ + "/mlsd.log");
    EXPECT_NE(log.find("<- MLSD music"), std::string::npos) << log;
    EXPECT_NE(log.find("<- MLSD music/missing"), std::string::npos) << log;
    EXPECT_NE(log.find("<- MLST /music/track.flac"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- LIST"), std::string::npos) << log;
    // This peer's MLSD reports a link's target, a folder outside the tree, as
    // a folder: a tree delete must not enter it. The peer refuses to delete
    // the link itself, so the folder stays and the delete says it failed.
    const bool deleted = fs::FtpDeleteTree(T8("ftp://10.99.0.2:2123/mtree"), true);
    EXPECT_EQ(ReadWhole(dir_ + "/outside/keep.txt"), "keep\n");
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/mtree/a.txt"), 1);
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/mtree/inner"), 1);
    EXPECT_EQ(deleted, PeersShell("test -e " + dir_ + "/srv/mtree") != 0);
}

TEST_F(RemotePeers, PureFtpdListsWithMlsdOverTlsAndKeepsLinkedFiles) {
    SaveEntry("ftp://10.99.0.2:2124", "kuser", kPeersPassword, kNetAuthNames[5]);
    oxa::fs::dir_list list;
    ASSERT_GT(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2124/music"), 0, ~0u), 2u);
    const std::string curl =
        PeersOutput("curl -s --list-only --ssl-reqd --cacert " + dir_ +
                    "/tls.pem -u kuser:" + kPeersPassword + " 'ftp://10.99.0.2:2124/music/'");
    std::set<std::string> expected = PeersLines(curl);
    // Its name list holds "." and ".."; its MLSD marks the link as a link,
    // which the listing leaves out.
    EXPECT_EQ(expected.erase("."), 1u) << curl;
    EXPECT_EQ(expected.erase(".."), 1u) << curl;
    EXPECT_EQ(expected.erase("linked"), 1u) << curl;
    EXPECT_EQ(NamesOf(list), expected) << curl;
    const uint32_t* sub = list.find("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(*sub, oxa::fs::kind_directory);
    EXPECT_TRUE(fs::FtpFileExists(T8("ftp://10.99.0.2:2124/music/track.flac")));
    EXPECT_TRUE(fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2124/music/sub")));
    // A path not there leaves the listing as it was: the link still left out.
    EXPECT_FALSE(fs::FtpFileExists(T8("ftp://10.99.0.2:2124/music/missing.flac")));
    EXPECT_EQ(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2124/music/missing"), 0, ~0u), 0u);
    EXPECT_FALSE(fs::GetFtpServerState("ftp://10.99.0.2:2124/").listsWithList);
    ASSERT_GT(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2124/music"), 0, ~0u), 2u);
    EXPECT_EQ(NamesOf(list), expected);
    // The tree delete deletes the link (LIST shows it) and keeps its files.
    EXPECT_TRUE(fs::FtpDeleteTree(T8("ftp://10.99.0.2:2124/ptree"), true));
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/ptree"), 1);
    EXPECT_EQ(ReadWhole(dir_ + "/outside/keep.txt"), "keep\n");
}

// A scan lists a folder and reads its files one after another: some whole,
// some only for their tags while the rest has come already, some cut short
// with most of the file still on its way. A transfer that ended goes on
// keeping its logged-in connection for the next file, which comes whole on
// it; one cut short loses its connection (nothing waits for its rest), and
// the next file logs in anew. Before, every read logged in anew.
TEST_F(RemotePeers, VsftpdReadsOfAFolderKeepTheLoginOfEachTransferThatEnded) {
    SaveEntry("ftp://10.99.0.2:2121", "kuser", kPeersPassword, kNetAuthNames[5]);
    fs::ClearWebHandles();  // connections earlier cases left
    const std::string log = dir_ + "/vsftpd.log";
    const size_t before = ReadWhole(log).size();
    enum class ERead { kWhole, kHeadOfWhatCame, kHeadOfTheStart };
    struct SRead {
        const char* path;
        ERead read;
    };
    // The long file (24 MiB) is far more than libcurl takes in while the
    // reader has its start: its transfer still runs when the file closes.
    const SRead kReads[] = {
        {"/album/1.flac", ERead::kWhole}, {"/album/2.flac", ERead::kHeadOfWhatCame},
        {"/album/3.flac", ERead::kWhole}, {"/big/long.bin", ERead::kHeadOfTheStart},
        {"/album/1.flac", ERead::kWhole}, {"/album/2.flac", ERead::kWhole}};
    for (const SRead& read : kReads) {
        SCOPED_TRACE(read.path);
        oxa::fs::dir_list list;
        fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2121/album/"), 0, ~0u);
        EXPECT_EQ(NamesOf(list), (std::set<std::string>{"1.flac", "2.flac", "3.flac"}));
        IFile* file = CFileURL::Create(0, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Open((std::string("ftp://10.99.0.2:2121") + read.path).c_str(), "rb",
                             kFileSeekable),
                  0u);
        const std::string disk = ReadWhole(dir_ + "/srv" + read.path);
        std::vector<char> buffer(65536);
        if (read.read == ERead::kWhole) {
            std::string got;
            for (uint32_t n; (n = file->Read(buffer.data(), 65536)) > 0;)
                got.append(buffer.data(), n);
            EXPECT_EQ(got.size(), disk.size());
            EXPECT_TRUE(got == disk);
            EXPECT_EQ(file->GetError(), 0);
        } else {
            // The whole file came (and its transfer ended) before the
            // reader took its first 4 KiB.
            if (read.read == ERead::kHeadOfWhatCame) {
                EXPECT_EQ(CFileURL::ReadAhead(file, static_cast<uint32_t>(disk.size()) + 1, 20000),
                          static_cast<int64_t>(disk.size()));
            }
            ASSERT_EQ(file->Read(buffer.data(), 4096), 4096u);
            EXPECT_TRUE(std::string(buffer.data(), 4096) == disk.substr(0, 4096));
        }
        file->Release();
    }
    const std::string session = ReadWhole(log).substr(before);
    size_t logins = 0;
    for (size_t at = session.find("OK LOGIN"); at != std::string::npos;
         at = session.find("OK LOGIN", at + 1))
        ++logins;
    // One for the listings; the reads one up to the cut, one after it.
    EXPECT_EQ(logins, 3u) << session;
    fs::ClearWebHandles();
}

// Two files of a server read at once, then closed: the second one parked
// puts out the first one's logged-in connection, whose goodbye the server
// holds for five seconds. Neither close waits for it (a file may close on
// the main loop); the goodbye still goes out. The layer's stop waits for the
// goodbyes up to its bound, never the five seconds (a server that never
// answers one would hold it two minutes); a wait without that bound sees both
// end. Before, the second close took the five seconds.
TEST_F(RemotePeers, ClosingAFileNeverWaitsForTheGoodbyeOfAConnectionItPutsOut) {
    SaveEntry("ftp://10.99.0.2:2127", "kuser", kPeersPassword, kNetAuthNames[0]);
    fs::ClearWebHandles();  // connections earlier cases left
    const std::string log = dir_ + "/slowquit.log";
    const size_t before = ReadWhole(log).size();
    IFile* files[2] = {CFileURL::Create(0, nullptr), CFileURL::Create(0, nullptr)};
    std::vector<char> buffer(65536);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(files[i], nullptr);
        const std::string path = "/album/" + std::to_string(i + 1) + ".flac";
        ASSERT_EQ(files[i]->Open(("ftp://10.99.0.2:2127" + path).c_str(), "rb", kFileSeekable), 0u);
    }
    for (int i = 0; i < 2; ++i) {
        std::string got;
        for (uint32_t n; (n = files[i]->Read(buffer.data(), 65536)) > 0;)
            got.append(buffer.data(), n);
        EXPECT_TRUE(got == ReadWhole(dir_ + "/srv/album/" + std::to_string(i + 1) + ".flac"));
    }
    files[0]->Release();
    const auto start = std::chrono::steady_clock::now();
    files[1]->Release();
    const auto took = std::chrono::steady_clock::now() - start;
    // Far below the five seconds, whatever the load of the machine.
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    const auto stop = std::chrono::steady_clock::now();
    EXPECT_FALSE(fs::ClearWebHandles());
    EXPECT_LT(std::chrono::steady_clock::now() - stop,
              std::chrono::milliseconds(fs::kWebGoodbyeBoundMs + 2500));
    EXPECT_TRUE(fs::ClearWebHandles(60000));
    const std::string session = ReadWhole(log).substr(before);
    size_t quits = 0;
    for (size_t at = session.find("<- QUIT"); at != std::string::npos;
         at = session.find("<- QUIT", at + 1))
        ++quits;
    EXPECT_EQ(quits, 2u) << session;
}

TEST_F(RemotePeers, VsftpdDeletesOnlyWhatItConfirms) {
    SaveEntry("ftp://10.99.0.2:2121", "kuser", kPeersPassword, kNetAuthNames[5]);
    EXPECT_FALSE(fs::FtpDeleteFile(T8("ftp://10.99.0.2:2121/deltree/missing.txt")));
    EXPECT_FALSE(fs::FtpRemoveDirectory(T8("ftp://10.99.0.2:2121/deltree")));  // not empty
    EXPECT_TRUE(fs::FtpDeleteFile(T8("ftp://10.99.0.2:2121/gone/file.txt")));
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/gone/file.txt"), 1);
    EXPECT_TRUE(fs::FtpRemoveDirectory(T8("ftp://10.99.0.2:2121/gone/empty")));
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/gone/empty"), 1);
    // The tree holds a link to a folder outside it: the link goes, its files stay.
    EXPECT_TRUE(fs::FtpDeleteTree(T8("ftp://10.99.0.2:2121/deltree"), true));
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/deltree"), 1);
    EXPECT_EQ(ReadWhole(dir_ + "/outside/keep.txt"), "keep\n");
}

TEST_F(RemotePeers, PlainPeerServesTheListLayouts) {
    SaveEntry("ftp://10.99.0.2:2122", "kuser", kPeersPassword, kNetAuthNames[0]);
    struct SLayout {
        const char* folder;
        std::vector<std::pair<std::string, uint32_t>> entries;
    };
    const uint32_t dir = oxa::fs::kind_directory;
    const uint32_t file = oxa::fs::kind_file;
    const SLayout layouts[] = {
        {"/eplf", {{"sub", dir}, {"song.mp3", file}}},
        {"/unix", {{"music", dir}, {"a b.flac", file}, {"link", dir}}},
        {"/vms", {{"CORE", dir}, {"SONG.MP3", file}}},
        {"/dos", {{"licensed", dir}, {"song one.mp3", file}}},
    };
    for (const SLayout& layout : layouts) {
        SCOPED_TRACE(layout.folder);
        oxa::fs::dir_list list;
        ASSERT_EQ(fs::FtpListDirectory(
                      list, T8(std::string("ftp://10.99.0.2:2122") + layout.folder), 0, ~0u),
                  layout.entries.size() + 2);
        for (const auto& [name, kind] : layout.entries) {
            const uint32_t* found = list.find(name);
            ASSERT_NE(found, nullptr) << name;
            EXPECT_EQ(*found, kind) << name;
        }
    }
    // "OPTS UTF8 ON" was refused once and never sent again.
    EXPECT_TRUE(fs::GetFtpServerState("ftp://10.99.0.2:2122/").refusesUtf8);
    const std::string log = ReadWhole(dir_ + "/py.log");
    size_t opts = 0;
    for (size_t at = log.find("OPTS UTF8"); at != std::string::npos;
         at = log.find("OPTS UTF8", at + 1))
        ++opts;
    EXPECT_EQ(opts, 1u) << log;
    // A 1 MiB line ends the listing as a failure, not a hang or a huge name.
    oxa::fs::dir_list list;
    EXPECT_EQ(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2122/long"), 0, ~0u), 0u);
    // A line break in a path never reaches the server as a second command.
    const size_t before = ReadWhole(dir_ + "/py.log").size();
    EXPECT_EQ(
        fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2122/plain\r\nDELE track.flac"), 0, ~0u),
        0u);
    EXPECT_FALSE(fs::FtpDeleteFile(T8("ftp://10.99.0.2:2122/plain\nx")));
    // (the peer may still log the end of an earlier session)
    const std::string after = ReadWhole(dir_ + "/py.log").substr(before);
    EXPECT_EQ(after.find("DELE"), std::string::npos) << after;
    EXPECT_EQ(after.find("plain"), std::string::npos) << after;
    EXPECT_EQ(PeersShell("test -f " + dir_ + "/py/plain/track.flac"), 0);
}

TEST_F(RemotePeers, TlsEntryFailsBeforeTheLoginOnAPlainPeer) {
    SaveEntry("ftp://10.99.0.2:2122", "kuser", kPeersPassword, kNetAuthNames[5]);
    fs::ClearWebHandles();
    const size_t before = ReadWhole(dir_ + "/py.log").size();
    oxa::fs::dir_list list;
    EXPECT_EQ(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2122/plain"), 0, ~0u), 0u);
    const std::string session = ReadWhole(dir_ + "/py.log").substr(before);
    EXPECT_NE(session.find("AUTH"), std::string::npos) << session;
    EXPECT_EQ(session.find("USER"), std::string::npos) << session;
    EXPECT_EQ(session.find("PASS"), std::string::npos) << session;
    SaveEntry("ftp://10.99.0.2:2122", "kuser", kPeersPassword, kNetAuthNames[0]);
}

// ---- SFTP ---------------------------------------------------------------------------------

TEST_F(RemotePeers, SftpEntriesListLikeTheSftpClient) {
    // The client in a UTF-8 locale: in the C locale (a machine without LANG)
    // it prints each byte of a name beyond ASCII as an octal escape.
    const std::string reference = PeersOutput(
        "printf 'ls -1a \"" + dir_ + "/srv/music\"\\n' | LC_ALL=C.UTF-8 sftp -q -b - -i " + dir_ +
        "/user_ed25519 -P 2222 -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
        "kuser@10.99.0.2 2>/dev/null");
    std::set<std::string> expected;
    for (std::string line : PeersLines(reference)) {
        if (line.rfind("sftp>", 0) == 0) continue;
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos) line = line.substr(slash + 1);
        if (line != "." && line != "..") expected.insert(line);
    }
    ASSERT_FALSE(expected.empty()) << reference;
    struct SEntryCase {
        const char* what;
        std::string password, public_key, private_key;
    };
    const SEntryCase cases[] = {
        {"password", kPeersPassword, "", ""},
        {"ed25519 key", "", ReadWhole(dir_ + "/user_ed25519.pub"),
         ReadWhole(dir_ + "/user_ed25519")},
        {"RSA PEM key", "", ReadWhole(dir_ + "/user_rsa.pub"), ReadWhole(dir_ + "/user_rsa")},
        {"key without its public half", "", "", ReadWhole(dir_ + "/user_ed25519")},
    };
    const std::string url = "sftp://10.99.0.2:2222" + dir_ + "/srv/music";
    for (const SEntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        sftp::Shutdown();
        sftp::Initialize();
        SaveEntry("sftp://10.99.0.2:2222", "kuser", c.password, kNetAuthNames[0], c.public_key,
                  c.private_key);
        oxa::fs::dir_list list;
        ASSERT_GT(sftp::ListDirectory(list, url, 0, ~0u), 2u);
        EXPECT_EQ(NamesOf(list), expected);
        const uint32_t* sub = list.find("sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_NE(*sub & oxa::fs::kind_directory, 0u);
    }
    // The first trust logged the fingerprint ssh-keygen gives for the key.
    std::string fingerprint = PeersOutput("ssh-keygen -lf " + dir_ + "/host_a.pub | cut -d' ' -f2");
    ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << fingerprint;
    fingerprint.pop_back();
    EXPECT_NE(PeerLog().find("trusting its host key " + fingerprint), std::string::npos)
        << PeerLog();
    struct stat info {};
    ASSERT_EQ(stat((dir_ + "/config/kestrovpx/sftp_known_hosts").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(sftp::DirectoryExists(url));
    EXPECT_FALSE(sftp::FileExists(url));
    EXPECT_TRUE(sftp::FileExists(url + "/track.flac"));
    EXPECT_FALSE(sftp::FileExists(url + "/missing.flac"));
    // The password never reaches the log.
    EXPECT_EQ(PeerLog().find(kPeersPassword), std::string::npos);
}

// A listing its server cuts off after some of its replies is no listing: the
// folder would read as holding only what came (a scan would finish with
// part of it, a refresh take the rest out of the library). The whole
// folder lists from a server that sends it all.
TEST_F(RemotePeers, SftpListingTheServerCutsOffFails) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    SaveEntry("sftp://10.99.0.3:2226", "kuser", kPeersPassword, kNetAuthNames[0]);
    oxa::fs::dir_list list;
    EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv/many", 0, 0), 302u);
    EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.3:2226" + dir_ + "/srv/many", 0, 0), 0u)
        << list.size() << " entries";
    EXPECT_EQ(list.size(), 0u);
}

// Two SSH servers of one host, at two ports, are two servers: the second's
// folder is listed by it (which cuts its listings off), not by a connection
// made to the first.
TEST_F(RemotePeers, SftpServersOfOneHostAtTwoPortsEachAnswerForThemselves) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    SaveEntry("sftp://10.99.0.2:2226", "kuser", kPeersPassword, kNetAuthNames[0]);
    oxa::fs::dir_list list;
    EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv/many", 0, 0), 302u);
    EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.2:2226" + dir_ + "/srv/many", 0, 0), 0u);
    EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv/many", 0, 0), 302u);
}

TEST_F(RemotePeers, SftpFileReadsAndSeeksLikeTheFileOnDisk) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string disk = ReadWhole(dir_ + "/srv/music/track.flac");
    ASSERT_GT(disk.size(), 600000u);
    IFile* file = sftp::OpenFile("sftp://10.99.0.2:2222" + dir_ + "/srv/music/track.flac", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), static_cast<int64_t>(disk.size()));
    // Small reads (through the read-ahead), a middle-sized one, a large one.
    std::string read;
    for (const uint32_t chunk : {4096u, 100u, 20000u, 200000u}) {
        std::string part(chunk, '\0');
        part.resize(file->Read(part.data(), chunk));
        read += part;
    }
    ASSERT_EQ(read, disk.substr(0, read.size()));
    // A seek to 37 % and on to the end.
    const int64_t at = static_cast<int64_t>(disk.size()) * 37 / 100;
    ASSERT_TRUE(file->Seek(at, kSeekBegin));
    std::string rest(disk.size(), '\0');
    uint32_t got = 0;
    while (uint32_t n = file->Read(rest.data() + got, 8192)) got += n;
    rest.resize(got);
    EXPECT_EQ(rest, disk.substr(static_cast<size_t>(at)));
    EXPECT_TRUE(file->IsEof());
    // The connection closed mid-read (its sshd session ended, the listener
    // stays): the file reconnects once, reopens and reads on at its position.
    ASSERT_TRUE(file->Seek(100000, kSeekBegin));
    std::string again(300000, '\0');
    uint32_t first = file->Read(again.data(), 4096);
    const std::string listener = ReadWhole(dir_ + "/sshd.pidfile");
    ASSERT_EQ(PeersShell("for P in $(ps -o pid= --ppid " + listener + "); do kill $P; done"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (first < again.size()) {
        const uint32_t n =
            file->Read(again.data() + first, std::min<uint32_t>(65536, again.size() - first));
        if (n == 0) break;
        first += n;
    }
    EXPECT_EQ(first, again.size());
    EXPECT_EQ(again, disk.substr(100000, again.size()));
    EXPECT_NE(PeerLog().find("sftp: close connection"), std::string::npos);
    file->Release();
    // A file the login may not read, and one renamed away, each say why.
    const std::string locked = dir_ + "/srv/music/locked.flac";
    kestrov::testing::WriteFile(locked, "fLaC");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    struct SWhyCase {
        std::string path;
        util::EOpenFailure why;
    };
    const SWhyCase whys[] = {{locked, util::EOpenFailure::kAccessDenied},
                             {dir_ + "/srv/music/renamed.flac", util::EOpenFailure::kNoSuchFile}};
    for (const SWhyCase& c : whys) {
        SCOPED_TRACE(c.path);
        util::EOpenFailure why = util::EOpenFailure::kUnknown;
        EXPECT_EQ(sftp::OpenFile("sftp://10.99.0.2:2222" + c.path, "rb", &why), nullptr);
        EXPECT_EQ(why, c.why);
    }
    std::remove(locked.c_str());
}

// sshd stopped (its listener and its sessions, the connection reset) and
// started again three seconds later, as a server restarted under a track
// that plays: the read that found the connection gone connects again until
// the server is back and reads on where it stood, as FTP and web files do.
// A file let go meanwhile (another thread's, on a connection of its own)
// closes at once: its read stops trying instead of holding the close.
TEST_F(RemotePeers, SftpFileReadsOnAcrossAServerRestart) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string url = "sftp://10.99.0.2:2222" + dir_ + "/srv/music/track.flac";
    const std::string disk = ReadWhole(dir_ + "/srv/music/track.flac");
    IFile* file = sftp::OpenFile(url, "rb");
    ASSERT_NE(file, nullptr);
    std::string read(400000, '\0');
    uint32_t got = file->Read(read.data(), 4096);
    ASSERT_EQ(got, 4096u);
    IFile* other = nullptr;
    std::thread([&] {
        other = sftp::OpenFile(url, "rb");
        if (other != nullptr) other->Read(read.data(), 4096);
    }).join();
    ASSERT_NE(other, nullptr);
    const std::string listener = ReadWhole(dir_ + "/sshd.pidfile");
    ASSERT_EQ(PeersShell("for P in $(ps -o pid= --ppid " + listener + "); do kill $P; done"), 0);
    StopPeer("sshd.pidfile");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string lost(400000, '\0');
    uint32_t otherGot = 0;
    std::thread reader([&] { otherGot = other->Read(lost.data(), 400000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = std::chrono::steady_clock::now();
    other->Close();
    const auto took = std::chrono::steady_clock::now() - before;
    reader.join();
    other->Release();
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_LT(otherGot, lost.size());
    // A listing of the track's folder meanwhile (the player's art and folder
    // lookups) fails, and leaves the open file to its own reconnection.
    oxa::fs::dir_list listing;
    EXPECT_EQ(sftp::ListDirectory(listing, "sftp://10.99.0.2:2222" + dir_ + "/srv/music", 0, 0),
              0u);
    int restarted = -1;
    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        restarted = PeersShell("bash " + dir_ + "/start_sshd.sh a");
    });
    while (got < read.size()) {
        const uint32_t n =
            file->Read(read.data() + got, std::min<uint32_t>(65536, read.size() - got));
        if (n == 0) break;
        got += n;
    }
    again.join();
    file->Release();
    ASSERT_EQ(restarted, 0);
    EXPECT_EQ(got, read.size()) << PeerLog();
    EXPECT_EQ(read.substr(0, got), disk.substr(0, got));
}

// A file whose server stopped answering (its sshd session's processes
// stopped: the host still acknowledges, nothing answers) is let go after a
// read that got nothing for the bound: the close returns at once instead of
// waiting the bound again for the server's answer, and the next request,
// once the server answers again, is served on a new connection.
TEST_F(RemotePeers, SftpFileOfASilentServerClosesWithoutWaiting) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string url = "sftp://10.99.0.2:2222" + dir_ + "/srv/music/track.flac";
    IFile* file = sftp::OpenFile(url, "rb");
    ASSERT_NE(file, nullptr);
    std::string part(4096, '\0');
    ASSERT_EQ(file->Read(part.data(), 4096), 4096u);
    const std::string listener = ReadWhole(dir_ + "/sshd.pidfile");
    const auto signal = [&](const char* name) {
        return PeersShell("for P in $(ps -o pid= --ppid " + listener + "); do kill -" + name +
                          " $P $(ps -o pid= --ppid $P); done");
    };
    ASSERT_EQ(signal("STOP"), 0);
    std::string rest(400000, '\0');
    uint32_t got = 0;
    while (got < rest.size()) {
        const uint32_t n = file->Read(rest.data() + got, 65536);
        if (n == 0) break;
        got += n;
    }
    EXPECT_LT(got, rest.size());
    const auto before = std::chrono::steady_clock::now();
    file->Release();
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_EQ(signal("CONT"), 0);
    // Half the read's bound: the close waited for nothing (before, it
    // waited the whole bound).
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_NE(PeerLog().find("closed without waiting"), std::string::npos) << PeerLog();
    EXPECT_TRUE(sftp::FileExists(url));
}

// The SFTP process of a connection's session killed while a file of it is
// open (the host and the session's sshd stay: the connection is up, its
// channel ended), as when the server's side ends it: the next listing, stat
// and read each find the channel's end at once, let the connection go and
// are served on a new one; the open file reads on where it stood. Before,
// each request on the ended channel waited the read's bound (the first
// listing twice over, its connection's goodbye waiting again).
TEST_F(RemotePeers, SftpRequestsAfterTheSessionsSftpProcessEndedGoOnAtOnce) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string folder = "sftp://10.99.0.2:2222" + dir_ + "/srv/music";
    const std::string disk = ReadWhole(dir_ + "/srv/music/track.flac");
    IFile* file = sftp::OpenFile(folder + "/track.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::string read(200000, '\0');
    ASSERT_EQ(file->Read(read.data(), 100000), 100000u);
    oxa::fs::dir_list list;
    const uint32_t entries = sftp::ListDirectory(list, folder, 0, 0);
    ASSERT_GT(entries, 2u);
    // The sessions' SFTP processes, below each session's sshd and its
    // unprivileged child, and none left after the kill.
    const std::string listener =
        std::to_string(std::atoi(ReadWhole(dir_ + "/sshd.pidfile").c_str()));
    const std::string sftpProcesses = "for P in $(ps -o pid= --ppid " + listener +
                                      "); do for Q in $(ps -o pid= --ppid $P); do "
                                      "ps -o pid= --ppid $Q; done; done";
    ASSERT_FALSE(PeersOutput(sftpProcesses).empty());
    ASSERT_EQ(PeersShell("kill -9 $(" + sftpProcesses + ")"), 0);
    for (int i = 0; i < 250 && !PeersOutput(sftpProcesses).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(PeersOutput(sftpProcesses).empty());
    // The channel's end has reached the player's side.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::chrono::steady_clock::duration> took;
    const auto timed = [&](const std::function<void()>& request) {
        const auto before = std::chrono::steady_clock::now();
        request();
        took.push_back(std::chrono::steady_clock::now() - before);
    };
    uint32_t listed = 0, got = 100000;
    bool exists = false;
    timed([&] { listed = sftp::ListDirectory(list, folder, 0, 0); });
    timed([&] { exists = sftp::FileExists(folder + "/track.flac"); });
    timed([&] {
        while (got < read.size()) {
            const uint32_t n =
                file->Read(read.data() + got, static_cast<uint32_t>(read.size() - got));
            if (n == 0) break;
            got += n;
        }
    });
    file->Release();
    EXPECT_EQ(listed, entries);
    EXPECT_TRUE(exists);
    EXPECT_EQ(got, read.size());
    EXPECT_TRUE(read == disk.substr(0, read.size()));
    // Each well within the read's bound (10 s): a new connection's time.
    for (size_t i = 0; i < took.size(); ++i)
        EXPECT_LT(took[i], std::chrono::seconds(6)) << "request " << i << "\n" << PeerLog();
    EXPECT_NE(PeerLog().find("its SFTP channel ended"), std::string::npos) << PeerLog();
}

// A read already waiting for its answers when the session's SFTP process
// ends (the connection up, its channel ended under the request): the wait
// ends with the channel, the file connects again and reads on where it
// stood, the whole file as it is on disk. Before, the library asked for the
// answer on and on and the read never ended (until the quit shut its socket,
// which ends it here when it does not end by itself).
TEST_F(RemotePeers, AnSftpReadWaitingWhenItsChannelEndsGoesOnAtOnce) {
    SaveEntry("sftp://10.99.0.2:2228", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string disk = ReadWhole(dir_ + "/srv/music/track.flac");
    ASSERT_GT(disk.size(), 700000u);
    IFile* file = sftp::OpenFile("sftp://10.99.0.2:2228" + dir_ + "/srv/music/track.flac", "rb");
    ASSERT_NE(file, nullptr);
    std::string read(disk.size(), '\0');
    uint32_t got = 0;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (got < read.size()) {
            const uint32_t n = file->Read(read.data() + got,
                                          std::min<uint32_t>(262144, uint32_t(read.size()) - got));
            if (n == 0) break;
            got += n;
        }
        done = true;
    });
    // A bound on a read that never ends, not a timing check: generous.
    for (int i = 0; i < 600 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool ended = done;
    if (!ended) util::QuitNetworkWaits();
    reader.join();
    if (!ended) util::ClearNetworkQuit();
    file->Release();
    EXPECT_TRUE(ended) << "the read went on waiting once its channel ended\n" << PeerLog();
    EXPECT_EQ(got, read.size()) << PeerLog();
    EXPECT_TRUE(read == disk);
    EXPECT_NE(ReadWhole(dir_ + "/home/held_read").find("held a read"), std::string::npos)
        << ReadWhole(dir_ + "/sshd_held.log");
    EXPECT_NE(PeerLog().find("its SFTP channel ended while a request waited"), std::string::npos)
        << PeerLog();
}

TEST_F(RemotePeers, SftpWritesRenamesAndDeletesTrees) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string base = "sftp://10.99.0.2:2222" + dir_ + "/srv";
    ASSERT_TRUE(sftp::CreateDirectory(base + "/made"));
    ASSERT_TRUE(sftp::CreateDirectory(base + "/made/inner"));
    IFile* file = sftp::OpenFile(base + "/made/inner/w.bin", "wb");
    ASSERT_NE(file, nullptr);
    const std::string bytes(131008, 'k');
    EXPECT_EQ(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    file->Release();
    EXPECT_EQ(ReadWhole(dir_ + "/srv/made/inner/w.bin"), bytes);
    // Appending, rewriting in place after a buffered read, truncating below
    // the position: the bytes on disk are what the calls said.
    file = sftp::OpenFile(base + "/made/inner/w.bin", "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("tail", 4), 4u);
    file->Release();
    file = sftp::OpenFile(base + "/made/inner/w.bin", "rb+");
    ASSERT_NE(file, nullptr);
    char head[16] = {};
    EXPECT_EQ(file->Read(head, sizeof head), sizeof head);  // fills the read-ahead
    EXPECT_TRUE(file->Seek(-8, kSeekCurrent));              // inside the read-ahead
    EXPECT_EQ(file->Tell(), 8);
    EXPECT_EQ(file->Write("XY", 2), 2u);  // lands at 8, not past the read-ahead
    EXPECT_TRUE(file->Seek(0, kSeekEnd));
    EXPECT_EQ(file->Tell(), static_cast<int64_t>(bytes.size() + 4));
    EXPECT_TRUE(file->Truncate(100));
    EXPECT_EQ(file->Tell(), 100);
    EXPECT_EQ(file->GetSize(), 100);
    EXPECT_FALSE(file->Seek(0, 3));
    file->Release();
    std::string expected = bytes.substr(0, 100);
    expected.replace(8, 2, "XY");
    EXPECT_EQ(ReadWhole(dir_ + "/srv/made/inner/w.bin"), expected);
    EXPECT_EQ(PeersOutput("stat -c %s " + dir_ + "/srv/made/inner/w.bin"), "100\n");
    ReplaceWhole(dir_ + "/srv/made/inner/w.bin", bytes);
    EXPECT_TRUE(sftp::RenameFile(base + "/made/inner/w.bin", base + "/made/r.bin"));
    EXPECT_EQ(PeersShell("test -f " + dir_ + "/srv/made/r.bin"), 0);
    PeersShell("ln -s " + dir_ + "/outside " + dir_ + "/srv/made/outlink");
    EXPECT_FALSE(sftp::DeleteDirectory(base + "/missing", true));
    EXPECT_TRUE(sftp::DeleteDirectory(base + "/made", true));
    EXPECT_EQ(PeersShell("test -e " + dir_ + "/srv/made"), 1);
    EXPECT_EQ(ReadWhole(dir_ + "/outside/keep.txt"), "keep\n");
}

// Runs last in the suite (gtest keeps the order of definition): it restarts
// sshd with another host key.
TEST_F(RemotePeers, SftpRefusesAChangedHostKeyBeforeAnyCredential) {
    SaveEntry("sftp://10.99.0.2:2222", "kuser", kPeersPassword, kNetAuthNames[0]);
    oxa::fs::dir_list list;
    ASSERT_GT(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv", 0, ~0u), 2u);
    sftp::Shutdown();
    StopPeer("sshd.pidfile");
    ASSERT_EQ(PeersShell("bash " + dir_ + "/start_sshd.sh b"), 0);
    // A fresh start of the source, as after a player restart: the file decides.
    for (int round = 0; round < 2; ++round) {
        sftp::Initialize();
        EXPECT_EQ(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv", 0, ~0u), 0u);
        sftp::Shutdown();
    }
    sftp::Initialize();
    EXPECT_NE(PeerLog().find("not the one trusted"), std::string::npos);
    const std::string sshd = ReadWhole(dir_ + "/sshd_b.log");
    EXPECT_EQ(sshd.find("userauth-request"), std::string::npos) << sshd;
    EXPECT_EQ(sshd.find("kuser"), std::string::npos) << sshd;
    // The trusted server again, for the cases that run after this one.
    sftp::Shutdown();
    StopPeer("sshd.pidfile");
    ASSERT_EQ(PeersShell("bash " + dir_ + "/start_sshd.sh a"), 0);
    sftp::Initialize();
    EXPECT_GT(sftp::ListDirectory(list, "sftp://10.99.0.2:2222" + dir_ + "/srv", 0, ~0u), 2u);
}

// The peers are reached across the pair only: each port answers on the
// peers' address and not on the player's own loopback, and the peer saw the
// player's address.
TEST_F(RemotePeers, ServersInAPrivateNamespace) {
    for (const char* port : {"2121", "2122", "2123", "2124", "2222"}) {
        SCOPED_TRACE(port);
        const std::string open = std::string("bash -c 'exec 3<>/dev/tcp/");
        EXPECT_EQ(PeersShell(open + "10.99.0.2/" + port + "' 2>/dev/null"), 0);
        EXPECT_NE(PeersShell(open + "127.0.0.1/" + port + "' 2>/dev/null"), 0);
    }
    SaveEntry("ftp://10.99.0.2:2123", "kuser", kPeersPassword, kNetAuthNames[0]);
    oxa::fs::dir_list list;
    EXPECT_GT(fs::FtpListDirectory(list, T8("ftp://10.99.0.2:2123/music/"), 0, ~0u), 2u);
    EXPECT_NE(ReadWhole(dir_ + "/mlsd.log").find(std::string(PeerNetwork::kPlayerAddress) + ":"),
              std::string::npos)
        << ReadWhole(dir_ + "/mlsd.log");
}

// A server that ends idle control connections (here after one second) has
// said "421" and closed by the time a parked connection is taken again: the
// next listing or folder check logs in anew instead of failing on the closed
// connection (which also switched the server off as unreachable).
TEST_F(RemotePeers, AConnectionTheServerTimedOutIsNotReused) {
    SaveEntry("ftp://10.99.0.2:2125", "kuser", kPeersPassword, kNetAuthNames[0]);
    const std::string log = dir_ + "/brief.log";
    const auto list = [] {
        oxa::fs::dir_list entries;
        return fs::FtpListDirectory(entries, T8("ftp://10.99.0.2:2125/music"), 0, ~0u) > 2;
    };
    const auto check = [] { return fs::FtpDirectoryExists(T8("ftp://10.99.0.2:2125/music/sub")); };
    const std::pair<const char*, std::function<bool()>> nexts[] = {{"list", list},
                                                                   {"folder check", check}};
    for (const auto& [what, next] : nexts) {
        SCOPED_TRACE(what);
        const size_t before = ReadWhole(log).size();
        ASSERT_TRUE(list());
        for (int i = 0; i < 1000 && ReadWhole(log).find("421 Control", before) == std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(ReadWhole(log).find("421 Control", before), std::string::npos) << ReadWhole(log);
        const size_t idle = ReadWhole(log).size();
        EXPECT_TRUE(next()) << ReadWhole(log).substr(idle);
        EXPECT_NE(ReadWhole(log).find("FTP session opened", idle), std::string::npos);
        EXPECT_FALSE(fs::GetFtpServerState("ftp://10.99.0.2:2125/").recentlyFailed);
    }
}

}  // namespace
}  // namespace ovix::mp
