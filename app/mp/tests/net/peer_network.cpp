/*
 * Runs the test program a second time inside its own network and mount namespaces, then starts
 * real servers in a further namespace joined to it by a veth pair. Enter does this once per
 * process and hands out one shared network, which Make prepares from the cached tree and the
 * set-up script. The server methods write their configuration below the state folder and go
 * through StartListening to Start, which forks, joins the peers' namespace and records the pid.
 * Stop and StopAll work from that record, and an exit handler calls StopAll.
 */
#include "peer_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "kestrov/testing.h"

namespace kestrov::testing {

namespace {

// Set in the program's second run, inside the namespaces.
constexpr const char* kInsideVariable = "KESTROV_PEER_NETWORK";
// The peers' network namespace, as `ip netns` names it (below the private /run).
constexpr const char* kPeersNamespace = "kpeers";
// `ip netns add` in the set-up script creates this file, so its last part must stay equal to
// kPeersNamespace. Start opens it to move a child into the namespace.
constexpr const char* kPeersNamespacePath = "/run/netns/kpeers";

// The served tree and the test CA. Bump the recipe's first word when the
// script changes what it makes.
constexpr const char* kTreeRecipe = "peer-tree v1";
// The link target is relative: from tree/srv/music, ../../outside leads to tree/outside, so it
// still holds after the set-up copies the whole tree elsewhere. The certificate's alternative
// names must list the addresses that the set-up script gives to kx1, or TLS clients that check the
// host would refuse the servers. The last chmod lets servers that have given up root read the
// files.
constexpr const char* kTreeScript = R"(set -e
d=$1
m=$d/tree/srv/music
mkdir -p "$m/Album One" "$m/Hi Res" "$m/Ünïcødé Ärtist" "$m/a/b/c" "$d/tree/outside" "$d/tls"
cd "$d"
sox -R -n -r 44100 -b 16 -c 2 noise.wav synth 20 whitenoise vol 0.6
flac -s -f -T "ARTIST=Peer Noise" -T "TITLE=Noise Track" -T "ALBUM=Album One" -T TRACKNUMBER=1 \
  -o "$m/Album One/01 Noise Track.flac" noise.wav
sox -R -n -r 96000 -b 24 -c 2 tone.wav synth 3 sine 440 sine 660 vol 0.5
flac -s -f -T "ARTIST=Peer Tone" -T "TITLE=Hi Res Tone" -o "$m/Hi Res/24-96 Tone.flac" tone.wav
sox -R -n -r 44100 -b 16 -c 2 short.wav synth 5 pinknoise vol 0.4
flac -s -f -T "ARTIST=Ünïcødé Ärtist" -T "TITLE=Søng #1" -o "$m/Ünïcødé Ärtist/Søng #1 100% pure.flac" short.wav
flac -s -f -T "TITLE=Deep" -o "$m/a/b/c/Deep.flac" short.wav
flac -s -f -T "TITLE=Kept" -o "$d/tree/outside/Kept.flac" short.wav
ffmpeg -nostdin -loglevel error -y -i short.wav -c:a libmp3lame -b:a 128k -bitexact "$m/Song.mp3"
: > "$m/Zero.flac"
ln -s ../../outside "$m/Outside"
printf 'PERFORMER "Peer Noise"\nTITLE "Album One"\nFILE "01 Noise Track.flac" WAVE\n  TRACK 01 AUDIO\n    TITLE "First Half"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "Second Half"\n    INDEX 01 00:10:00\n' > "$m/Album One/Album One.cue"
rm -f noise.wav tone.wav short.wav
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Kestrov Peer CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout tls/ca.key -out tls/ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=10.99.0.2" -keyout tls/server.key \
  -out tls/server.csr 2>/dev/null
printf 'subjectAltName=IP:10.99.0.2,IP:10.99.0.3,IP:10.99.0.4,IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > tls/ext.cnf
openssl x509 -req -in tls/server.csr -CA tls/ca.pem -CAkey tls/ca.key -CAcreateserial \
  -days 3650 -extfile tls/ext.cnf -out tls/server.crt 2>/dev/null
cat tls/server.crt tls/server.key > tls/server.pem
chmod -R a+rX "$d"
)";

// The namespaces' set-up, run once inside them as root: $1 the state folder,
// $2 the cached tree. Everything it changes lives in this mount and network
// namespace and goes with the program.
constexpr const char* kSetupScript = R"(set -e
s=$1; cache=$2
mkdir -p /run/netns /run/sshd /run/vsftpd/empty /run/samba /run/lighttpd /run/icecast2 /run/lock
chmod 0755 /run/sshd /run/vsftpd/empty
ip link set lo up
ip netns add kpeers
sysctl -qw net.ipv6.conf.default.accept_dad=0
ip link add kx0 type veth peer name kx1 netns kpeers
ip addr add 10.99.0.1/29 dev kx0
ip -n kpeers link set lo up
ip -n kpeers addr add 10.99.0.2/29 dev kx1
ip -n kpeers addr add 10.99.0.3/29 dev kx1
ip -n kpeers addr add 10.99.0.4/29 dev kx1
ip -n kpeers addr add 198.51.100.2/32 dev kx1
ip -n kpeers link set kx1 up
ip link set kx0 up
ip route add 224.0.0.0/4 dev kx0
ip route add 198.51.100.2/32 dev kx0 src 10.99.0.1
cp -a "$cache/." "$s/"
mkdir -p "$s/etc" "$s/home" "$s/logs"
chmod 0755 "$s" "$s/home" "$s/logs"
shell=/bin/bash
grep -qx /bin/bash /etc/shells || shell=$(grep -v '^#' /etc/shells | head -n 1)
hash=$(printf '%s' "$3" | openssl passwd -6 -salt kestrovpeers -stdin)
grep -v '^kuser:' /etc/passwd > "$s/etc/passwd" || true
echo "kuser:x:4242:4242:Kestrov peer user:$s/home:$shell" >> "$s/etc/passwd"
grep -v '^kuser:' /etc/group > "$s/etc/group" || true
echo "kuser:x:4242:" >> "$s/etc/group"
grep -v '^kuser:' /etc/shadow > "$s/etc/shadow" || true
echo "kuser:$hash:19000:0:99999:7:::" >> "$s/etc/shadow"
odd=$(printf '%s' "$4" | openssl passwd -6 -salt kestrovpeers -stdin)
grep -v '^kodd:' "$s/etc/passwd" > "$s/etc/passwd.new" || true
echo "kodd:x:4243:4242:Kestrov peer user with an odd password:$s/home:$shell" >> "$s/etc/passwd.new"
mv "$s/etc/passwd.new" "$s/etc/passwd"
grep -v '^kodd:' "$s/etc/shadow" > "$s/etc/shadow.new" || true
echo "kodd:$odd:19000:0:99999:7:::" >> "$s/etc/shadow.new"
mv "$s/etc/shadow.new" "$s/etc/shadow"
chmod 0644 "$s/etc/passwd" "$s/etc/group"
chmod 0640 "$s/etc/shadow"
chgrp shadow "$s/etc/shadow" 2>/dev/null || true
mount --bind "$s/etc/passwd" /etc/passwd
mount --bind "$s/etc/group" /etc/group
mount --bind "$s/etc/shadow" /etc/shadow
chown -R 4242:4242 "$s/home" "$s/tree"
)";

// The program's command line, as it was started.
std::vector<std::string> OwnArguments() {
    // The kernel ends each argument with a NUL, so reading up to '\0' keeps spaces, newlines and
    // empty arguments intact. "prog\0--x\0" gives two entries, with no empty third one after the
    // last NUL.
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(f, arg, '\0')) args.push_back(arg);
    return args;
}

// The braces make the redirection cover a whole chain of commands, not just the last one. The text
// goes to the shell unquoted, so callers pass fixed commands only. A command ended by a signal
// counts as failed, as does a shell that could not be started.
bool ShellQuiet(const std::string& command) {
    const int r = std::system(("{ " + command + "; } >/dev/null 2>&1").c_str());
    return r != -1 && WIFEXITED(r) && WEXITSTATUS(r) == 0;
}

// Whether `address`:`port` accepts a TCP connection now.
bool Accepts(const std::string& address, int port) {
    // This socket belongs to the program's own namespace, so for a peer's address a success also
    // shows that the veth link carries traffic. Each probe is a real connection, which the server
    // sees open and close.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::inet_pton(AF_INET, address.c_str(), &in.sin_addr) == 1 &&
                    ::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
    ::close(fd);
    return ok;
}

// A child that has ended stays a zombie, and signal 0 still finds it, so children are tested with
// waitpid, which also reaps them and drops their exit status. ECHILD means it was reaped before.
// For other processes only ESRCH counts as gone; a refusal such as EPERM means the process is
// still there.
bool Gone(pid_t pid, bool child) {
    if (child) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    }
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Waits up to `tenths` tenths of a second for `pid` to end.
bool WaitGone(pid_t pid, bool child, int tenths) {
    for (int i = 0; i < tenths; ++i) {
        if (Gone(pid, child)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One more look after the last sleep, so that a process ending within the final tenth still
    // counts. With `tenths` 0 this is the only check.
    return Gone(pid, child);
}

// The test for pid <= 0 matters because kill would take 0 or a negative number as a process group,
// or as every process it may signal. The process gets about 10 s (100 tenths) to end on SIGTERM,
// then SIGKILL and up to 10 s more, so a call can block for some 20 s.
void StopPid(pid_t pid, bool child) {
    if (pid <= 0 || Gone(pid, child)) return;
    ::kill(pid, SIGTERM);
    if (WaitGone(pid, child, 100)) return;
    ::kill(pid, SIGKILL);
    WaitGone(pid, child, 100);
}

// Stays null until Make has succeeded. It is not deleted, since the exit handler still needs it.
PeerNetwork* g_network = nullptr;
pid_t g_owner = 0;  // the process that made the network

void CleanUpAtExit() {
    // A forked child that exits (a library's helper) must not take the
    // network down with it.
    if (g_network == nullptr || ::getpid() != g_owner) return;
    g_network->StopAll();
}

}  // namespace

std::string PeerServedTree() {
    return SharedFixtures("peer-tree", kTreeRecipe, {}, [](const std::string& folder) {
        // With `bash -c`, the first word after the script becomes $0, so the extra "bash" is what
        // makes the folder arrive as $1.
        return Run({"/bin/bash", "-c", kTreeScript, "bash", folder});
    });
}

namespace {

// No network: the caller skips with `reason`, which is right only for a
// developer who is not root; as root, or under CI, it is a failure too.
PeerNetwork* Unmade(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    // ADD_FAILURE records the failure without leaving the function, so the caller still gets its
    // null pointer and the reason.
    if (::geteuid() == 0 || UnderCi())
        ADD_FAILURE() << "the peers' network cannot be made: " << reason;
    return nullptr;
}

}  // namespace

// In the first process a successful call does not return: exec replaces the program, and tests
// that had already run there run again in the new one. In the second process the environment
// variable is set, and the call goes straight on to Make.
PeerNetwork* PeerNetwork::Enter(std::string* why) {
    static bool tried = false;
    static std::string reason;
    // Later calls get the first call's outcome, either the network or null with the same reason. A
    // failed set-up is therefore neither repeated nor reported as a test failure once per test.
    if (tried) {
        if (why != nullptr) *why = reason;
        return g_network;
    }
    tried = true;
    if (std::getenv(kInsideVariable) == nullptr) {
        if (::geteuid() != 0) {
            reason = "a private network namespace needs root";
        } else if (!ShellQuiet("command -v unshare && command -v ip && unshare -n -m true")) {
            reason = "unshare or ip is missing, or namespaces are not permitted here";
        } else {
            // The same program and arguments again, inside fresh namespaces:
            // the suite that called runs there and its result is this
            // process's.
            std::vector<std::string> args = OwnArguments();
            // readlink writes no terminating NUL. Reading at most 4095 bytes into the zeroed
            // buffer leaves the last byte as the terminator.
            char exe[4096] = {};
            if (args.empty() || ::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
                reason = "the program's own command line cannot be read";
            } else {
                // Private propagation keeps the mounts made later, over /run and the account files
                // in /etc, from showing up outside. The "--" ends unshare's own options, so the
                // program's flags are passed on to the program.
                std::vector<std::string> line = {"unshare", "--net", "--mount", "--propagation",
                                                 "private", "--",    exe};
                // The first argument is left out because `exe` takes its place: it is a full path,
                // while the original word may have been relative or found through PATH.
                line.insert(line.end(), args.begin() + 1, args.end());
                // These pointers lead into the strings of `line`, which must not change or go away
                // before the exec. The null entry at the end is how execvp finds the end of the
                // list.
                std::vector<char*> argv;
                for (std::string& a : line) argv.push_back(a.data());
                argv.push_back(nullptr);
                ::setenv(kInsideVariable, "1", 1);
                // exec throws away whatever stdio still holds in its buffers, so output printed so
                // far would be lost without this.
                std::fflush(nullptr);
                ::execvp("unshare", argv.data());
                ::unsetenv(kInsideVariable);
                // Reached only when execvp has failed, as it does not return otherwise. The marker
                // was taken out of the environment again because this process is still outside the
                // namespaces.
                reason = "unshare could not be started";
            }
        }
        return Unmade(why, reason);
    }
    auto* network = new PeerNetwork;
    if (!network->Make(&reason)) {
        delete network;
        return Unmade(why, reason);
    }
    // Published only now that the set-up is complete. The owner's pid is stored before the handler
    // is registered, because the handler compares against it. Handlers do not run when a signal
    // kills the program; the death signal that Start sets on its children covers that case.
    g_network = network;
    g_owner = ::getpid();
    std::atexit(CleanUpAtExit);
    return g_network;
}

// The order matters: the tmpfs must cover /run before the state folder is made there and before
// the script lets `ip netns` write to /run/netns. The script changes owners only in its copy of
// the tree, so the cached one stays as it was.
bool PeerNetwork::Make(std::string* why) {
    cached_ = PeerServedTree();
    if (cached_.empty()) {
        *why = "the served tree could not be made (sox, flac, ffmpeg, openssl)";
        return false;
    }
    // The state lives on a tmpfs over /run in this mount namespace: it goes
    // with the namespace, also when the program dies without cleaning up.
    if (!ShellQuiet("mount -t tmpfs -o mode=0755 kestrov-run /run")) {
        *why = "a tmpfs cannot be mounted over /run";
        return false;
    }
    state_ = MakeScratchFolder("/run/kestrov-peers-XXXXXX");
    // "bash" fills $0, so the script sees the state folder as $1, the cache as $2 and the
    // passwords of kuser and kodd as $3 and $4. It adds both accounts to copies of passwd, group
    // and shadow and binds these over /etc, so the servers know the users while the files
    // underneath stay unchanged.
    if (!Run({"/bin/bash", "-c", kSetupScript, "bash", state_, cached_, kPassword, kOddPassword})) {
        *why = "the namespaces' set-up failed (veth or bind mounts)";
        state_.clear();
        return false;
    }
    return true;
}

// A pid only means that the fork worked. A failure to join the namespace or to run the program
// shows up later as exit status 126 or 127, which StartListening notices as an early end.
pid_t PeerNetwork::Start(const std::string& name, const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    // Everything the child needs is made before the fork: after it, only
    // calls safe in a forked child of a threaded program.
    const int ns = ::open(kPeersNamespacePath, O_RDONLY | O_CLOEXEC);
    if (ns < 0) return -1;
    const std::string log_path = log(name);
    // Appending means that a second start under the same name adds to the log, and ReadLog then
    // returns the text of both runs.
    const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // execvp wants writable char pointers, so they point into this copy, which has to live until
    // the fork.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    // If either file could not be opened, no fork happens, and the -1 takes the same path through
    // the closes below.
    const pid_t pid = out < 0 || in < 0 ? -1 : ::fork();
    if (pid == 0) {
        // A peer must not outlive the test program.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal only covers a parent that dies after prctl. If it died between fork and
        // prctl, this process already has another parent and must leave by itself.
        if (::getppid() != parent) ::_exit(126);
        // Only the network changes. The mount namespace stays the program's, so the child sees the
        // same state folder and account files. The descriptors opened above close at exec, while
        // their copies on 0, 1 and 2 stay open.
        if (::setns(ns, CLONE_NEWNET) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(ns);
    if (out >= 0) ::close(out);
    if (in >= 0) ::close(in);
    // Only recorded pids can be stopped through Stop, so a failed start leaves nothing behind
    // here.
    if (pid > 0) started_.push_back(pid);
    return pid;
}

// The program must stay in the foreground. A server that put itself in the background would let
// the started process end and be taken for dead, which is why the configurations and flags used
// here turn that off.
pid_t PeerNetwork::StartListening(const std::string& name, const std::vector<std::string>& argv,
                                  const std::string& address, int port) {
    const pid_t pid = Start(name, argv);
    if (pid <= 0) return -1;
    // A bound on a peer that never listens, not a timing check: generous,
    // for a busy two-core machine starting several peers at once.
    for (int i = 0; i < 600; ++i) {
        if (Accepts(address, port)) return pid;
        // Ends the wait early when the server has quit, for example over a bad configuration.
        // Otherwise the loop sleeps 600 times 50 ms, about 30 s, before the peer is stopped.
        if (Gone(pid, true)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop(pid);
    return -1;
}

// Uses `ip netns exec` rather than Start, so the command is not entered in started_ and has no log
// of its own.
bool PeerNetwork::RunToEnd(const std::vector<std::string>& argv,
                           const std::string& stdout_file) const {
    if (argv.empty()) return false;
    std::vector<std::string> line = {"ip", "netns", "exec", kPeersNamespace};
    line.insert(line.end(), argv.begin(), argv.end());
    return Run(line, stdout_file);
}

pid_t PeerNetwork::StartWebServer() {
    // Port 8080 speaks plain HTTP and 8443 TLS, over the same tree. Only addresses below /dav/ ask
    // for a digest login. The access log ends each line with the request's Range header, so a test
    // can see which bytes were asked for.
    const std::string conf =
        "server.document-root = \"" + served() + "\"\n" +
        "server.bind = \"10.99.0.2\"\nserver.port = 8080\n"
        "server.errorlog = \"" +
        state_ +
        "/logs/lighttpd-error.log\"\n"
        "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_alias\", \"mod_webdav\", "
        "\"mod_accesslog\", \"mod_openssl\")\n"
        "auth.backend = \"htdigest\"\nauth.backend.htdigest.userfile = \"" +
        state_ +
        "/web.htdigest\"\n"
        "$HTTP[\"url\"] =^ \"/dav/\" {\n  alias.url = (\"/dav/\" => \"" +
        served() +
        "/\")\n  webdav.activate = \"enable\"\n"
        "  auth.require = (\"\" => (\"method\" => \"digest\", \"realm\" => \"" +
        kWebRealm +
        "\", \"require\" => \"valid-user\"))\n}\n"
        "accesslog.filename = \"" +
        log(kWebAccessLog) +
        "\"\n"
        "accesslog.format = \"%h \\\"%r\\\" %>s [%{Range}i]\"\n"
        "mimetype.assign = (\".flac\" => \"audio/flac\", \".mp3\" => \"audio/mpeg\")\n"
        "$SERVER[\"socket\"] == \"10.99.0.2:8443\" {\n  ssl.engine = \"enable\"\n"
        "  ssl.pemfile = \"" +
        cert_file() + "\"\n  ssl.privkey = \"" + key_file() + "\"\n}\n";
    // htdigest's lines: user, realm and MD5 of "user:realm:password", by md5sum.
    std::string users;
    // User, realm and password travel as $1 to $3, so the shell does not interpret special
    // characters in them. The realm is part of the hash and has to equal the one in the
    // configuration, or no login would match.
    for (const auto& [user, password] : {std::pair{kUser, kPassword}, {kOddUser, kOddPassword}}) {
        std::string digest;
        if (!RunCapture({"/bin/sh", "-c", "printf '%s:%s:%s' \"$1\" \"$2\" \"$3\" | md5sum", "sh",
                         user, kWebRealm, password},
                        digest))
            return -1;
        // md5sum prints 32 hex digits and then a file name column; only the digits belong in the
        // file.
        users += std::string(user) + ":" + kWebRealm + ":" + digest.substr(0, 32) + "\n";
    }
    kestrov::testing::WriteFile(state_ + "/web.htdigest", users);
    kestrov::testing::WriteFile(state_ + "/lighttpd.conf", conf);
    return StartListening("lighttpd", {"lighttpd", "-D", "-f", state_ + "/lighttpd.conf"},
                          "10.99.0.2", 8443);
}

pid_t PeerNetwork::StartSshServer() {
    const std::string s = state_;
    // The host key is made once a program: a later start (another suite,
    // a repeated run) finds it, and ssh-keygen would refuse to write over it.
    if (::access((s + "/sshd_host").c_str(), F_OK) != 0 &&
        !kestrov::testing::Run(
            {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", s + "/sshd_host"}))
        return -1;
    // Without PAM, sshd checks passwords against the shadow file itself, which is the copy that
    // the set-up bound over /etc. internal-sftp runs within sshd, so no separate sftp-server
    // program is needed.
    kestrov::testing::WriteFile(s + "/sshd.conf",
                                "Port 2222\nListenAddress 10.99.0.3\nHostKey " + s +
                                    "/sshd_host\nUsePAM no\nStrictModes no\n"
                                    "PasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                                    "Subsystem sftp internal-sftp\nPidFile " +
                                    s + "/sshd.pid\n");
    // sshd insists on being started by its absolute path, because it executes itself again for
    // connections. With -e its messages go to stderr and so into the log named "sshd".
    return StartListening("sshd", {"/usr/sbin/sshd", "-D", "-e", "-f", s + "/sshd.conf"},
                          "10.99.0.3", 2222);
}

// vsftpd allows no spaces around "=". The text ends with a newline, so further options can be
// appended directly. Users are locked into `root` rather than their home, and since the served
// tree belongs to them, vsftpd would refuse the login without allow_writeable_chroot.
std::string PeerNetwork::VsftpdConfig(const std::string& address, int port, const std::string& root,
                                      int pasv_min, int pasv_max, bool writes) {
    return "listen=YES\nlisten_address=" + address + "\nlisten_port=" + std::to_string(port) +
           "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\n" +
           (writes ? "write_enable=YES\nlocal_umask=022\n" : "write_enable=NO\n") +
           "chroot_local_user=YES\nallow_writeable_chroot=YES\nlocal_root=" + root +
           "\npam_service_name=vsftpd\nsecure_chroot_dir=/run/vsftpd/empty\n"
           "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
           "pasv_enable=YES\npasv_min_port=" +
           std::to_string(pasv_min) + "\npasv_max_port=" + std::to_string(pasv_max) + "\n";
}

// Meant to follow VsftpdConfig's text. Logins and data connections without TLS are refused, but a
// data connection need not resume the control connection's TLS session. Commands and replies go to
// `protocol_log`.
std::string PeerNetwork::VsftpdTlsConfig(const std::string& cert, const std::string& key,
                                         const std::string& protocol_log) {
    return "ssl_enable=YES\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n"
           "require_ssl_reuse=NO\nrsa_cert_file=" +
           cert + "\nrsa_private_key_file=" + key +
           "\nutf8_filesystem=YES\nxferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=" +
           protocol_log + "\n";
}

pid_t PeerNetwork::StartTlsFtpServer() {
    // The passive range includes both ends, which gives 51 ports for data connections.
    const std::string conf = VsftpdConfig("10.99.0.2", 2121, served(), 30300, 30350) +
                             VsftpdTlsConfig(cert_file(), key_file(), log(kTlsFtpLog));
    kestrov::testing::WriteFile(state_ + "/vsftpd.conf", conf);
    return StartListening("vsftpd", {"vsftpd", state_ + "/vsftpd.conf"}, "10.99.0.2", 2121);
}

pid_t PeerNetwork::StartIcecastServer(const std::string& address, int burst) {
    const std::string folder = state_ + "/icecast-" + address;
    // The server writes its logs after it has changed to nobody, hence the open modes. `mkdir -p`
    // lets a later start on the same address reuse the folder.
    if (!kestrov::testing::Run({"mkdir", "-p", folder}) ||
        !kestrov::testing::Run({"chmod", "0777", folder, state_ + "/logs"}))
        return -1;
    const std::string port = std::to_string(kIcecastPort);
    // Icecast refuses to run as root: it changes to nobody once it listens.
    const std::string conf =
        "<icecast><location>peers</location><admin>a@peers</admin>"
        "<limits><clients>8</clients><sources>4</sources><burst-size>" +
        std::to_string(burst) +
        "</burst-size></limits>"
        "<authentication><source-password>" +
        std::string(kIcecastSourcePassword) +
        "</source-password><admin-user>admin</admin-user><admin-password>" + kIcecastAdminPassword +
        "</admin-password></authentication><hostname>" + address +
        "</hostname><listen-socket><port>" + port + "</port><bind-address>" + address +
        "</bind-address></listen-socket><paths><basedir>/usr/share/icecast2</basedir><logdir>" +
        state_ +
        "/logs</logdir><webroot>/usr/share/icecast2/web</webroot>"
        "<adminroot>/usr/share/icecast2/admin</adminroot></paths><logging><accesslog>" +
        kIcecastAccessLog +
        ".log</accesslog><errorlog>icecast-error.log</errorlog>"
        "<loglevel>3</loglevel></logging><security><chroot>0</chroot><changeowner>"
        "<user>nobody</user><group>nogroup</group></changeowner></security></icecast>\n";
    kestrov::testing::WriteFile(folder + "/icecast.xml", conf);
    // The address is part of the process name and the folder, so servers on different addresses
    // keep separate configurations and output logs while sharing one port number.
    return StartListening("icecast-" + address, {"icecast2", "-c", folder + "/icecast.xml"},
                          address, kIcecastPort);
}

std::vector<pid_t> PeerNetwork::StartSmbServers() {
    // Entry i goes with kSmbNames[i] and kPeerAddresses[i]: the first server speaks NT1 only, the
    // second goes no higher than SMB2_10, and the third starts at SMB3_00 and demands encryption.
    // The three arrays must keep the same order.
    static constexpr const char* kProtocols[3] = {
        "server min protocol = NT1\nserver max protocol = NT1\nntlm auth = ntlmv1-permitted\n",
        "server max protocol = SMB2_10\n",
        "server min protocol = SMB3_00\nserver smb encrypt = required\n"
        "server signing = mandatory\n"};
    std::vector<pid_t> pids;
    const std::string other = state_ + "/smb-other";
    if (!Run({"mkdir", "-m", "0755", "-p", other})) return pids;
    for (size_t i = 0; i < 3; ++i) {
        // Each smbd keeps its lock files, databases and pid file in folders of its own, as servers
        // sharing them would get in each other's way. Binding only to its own address lets all
        // three use port 445.
        const std::string base = state_ + "/smb-" + kSmbNames[i];
        for (const char* sub : {"lock", "state", "cache", "private", "ncalrpc", "pid", "bind"})
            if (!Run({"mkdir", "-p", base + "/" + sub})) return pids;
        const std::string conf = base + "/smb.conf";
        WriteFile(conf, std::string("[global]\nworkgroup = WORKGROUP\nnetbios name = K") +
                            kSmbNames[i] + "\ninterfaces = " + kPeerAddresses[i] +
                            "/29\nbind interfaces only = yes\nsmb ports = 445\nsecurity = user\n"
                            "passdb backend = tdbsam:" +
                            base +
                            "/private/passdb.tdb\n"
                            "lock directory = " +
                            base + "/lock\nstate directory = " + base +
                            "/state\ncache directory = " + base + "/cache\nprivate dir = " + base +
                            "/private\nncalrpc dir = " + base +
                            "/ncalrpc\n"
                            "pid directory = " +
                            base + "/pid\nbinddns dir = " + base + "/bind\nlog file = " + base +
                            "/log.smbd\n"
                            "log level = 1 auth_audit:3\nload printers = no\nprinting = bsd\n"
                            "printcap name = /dev/null\ndisable spoolss = yes\n"
                            "disable netbios = yes\nwide links = no\nmap to guest = Never\n" +
                            kProtocols[i] + "\n[music]\npath = " + served() + "/music" +
                            "\nread only = yes\nvalid users = " + kUser + "\n[other]\npath = " +
                            other + "\nread only = yes\nvalid users = " + kUser + "\n");
        std::string out;
        // With -s, smbpasswd reads the new password and its repetition from stdin, which is why it
        // is printed twice. Each server has its own password database, so the user is added once
        // per configuration.
        if (!RunCapture(
                {"sh", "-c", "printf '%s\\n%s\\n' \"$1\" \"$1\" | smbpasswd -c \"$2\" -a -s \"$3\"",
                 "sh", kPassword, conf, kUser},
                out))
            return pids;
    }
    // Starts only after all three are configured. The forked child does not lead a process group,
    // so setsid turns into smbd without another fork and the recorded pid is smbd's own.
    for (size_t i = 0; i < 3; ++i) {
        // In a session of its own: smbd signals its whole process group
        // when it ends, which must not reach the test.
        const pid_t pid =
            StartListening(std::string("smbd-") + kSmbNames[i],
                           {"setsid", "smbd", "--foreground", "--no-process-group",
                            "--debug-stdout", "-s", state_ + "/smb-" + kSmbNames[i] + "/smb.conf"},
                           kPeerAddresses[i], 445);
        // The caller gets three servers or none: if the third fails, the first two are stopped and
        // the list comes back empty.
        if (pid < 0) {
            for (const pid_t started : pids) Stop(started);
            return {};
        }
        pids.push_back(pid);
    }
    return pids;
}

bool PeerNetwork::StartCapture(SCapture* capture) {
    capture->fifo = state_ + "/capture.fifo";
    capture->file = state_ + "/capture.raw";
    // Leftovers of an earlier capture have to go first: mkfifo fails on an existing name, and cat
    // appends, so old samples would stay in front of the new ones.
    unlink(capture->fifo.c_str());
    unlink(capture->file.c_str());
    if (mkfifo(capture->fifo.c_str(), 0666) != 0) return false;
    // Read and write: the FIFO never reports an end while the test runs.
    capture->writer = open(capture->fifo.c_str(), O_RDWR | O_CLOEXEC);
    capture->cat =
        Start("capture",
              {"/bin/sh", "-c", "exec cat '" + capture->fifo + "' >> '" + capture->file + "'"});
    return true;
}

void PeerNetwork::StopCapture(SCapture* capture) {
    // cat sees no end of file while the writer is open, so it is ended by a signal. Resetting both
    // fields to -1 makes a second call do nothing.
    if (capture->cat > 0) Stop(capture->cat);
    capture->cat = -1;
    if (capture->writer >= 0) close(capture->writer);
    capture->writer = -1;
}

pid_t PeerNetwork::StartRenderer(const std::string& udn, const std::string& fifo) {
    // The shell opens the FIFO as descriptor 3, and exec hands it on to the renderer. That open
    // waits for a reader, so the capture should be running first. The samples take 44100 * 2
    // channels * 2 bytes = 176400 bytes a second. `udn` stands unquoted in the command and must be
    // free of spaces and shell characters.
    const std::string command =
        "exec gmediarender -I kx1 -p 49494 -u " + udn +
        " -f 'Fixture Renderer' --gstout-audiopipe 'audioconvert ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=2 ! fdsink fd=3 sync=true' 3>'" +
        fifo + "'";
    return StartListening("gmediarender", {"/bin/sh", "-c", command}, kPeerAddresses[0], 49494);
}

// A pid that is not on the list gets no signal and the answer is false, so stopping a peer twice
// cannot hit another process that has since been given the same number.
bool PeerNetwork::Stop(pid_t pid) {
    bool ours = false;
    for (size_t i = 0; i < started_.size(); ++i) {
        if (started_[i] == pid) {
            started_.erase(started_.begin() + static_cast<std::ptrdiff_t>(i));
            ours = true;
            break;
        }
    }
    if (ours) StopPid(pid, true);
    return ours;
}

void PeerNetwork::StopAll() {
    while (!started_.empty()) Stop(started_.back());
    // Helpers that outlived their parents, found by the namespace they run in.
    std::string pids;
    // These processes are not this program's children, so they are checked by signal rather than
    // waitpid. The list holds one pid per line, and reading stops at its end.
    if (!RunCapture({"ip", "netns", "pids", kPeersNamespace}, pids)) return;
    std::istringstream lines(pids);
    for (long pid = 0; lines >> pid;)
        if (pid > 1 && pid != ::getpid()) StopPid(static_cast<pid_t>(pid), false);
}

std::string PeerNetwork::ReadLog(const std::string& name) const {
    std::stringstream text;
    // A log that is missing or empty gives an empty string. `name` is the one the peer was started
    // with.
    text << std::ifstream(log(name)).rdbuf();
    return text.str();
}

}  // namespace kestrov::testing
