// The private network the network sources' tests run real Debian servers in.
//
// A test program that needs peers calls PeerNetwork::Enter() from its suite's
// SetUpTestSuite. The first call, outside, runs the program again (the same
// arguments, so the same suite) inside fresh network and mount namespaces and
// never returns; the call inside makes, once per program:
//   - `lo` up, a veth pair with the player's end 10.99.0.1/29 here and the
//     peers' end 10.99.0.2, .3 and .4 in a second network namespace, so the
//     traffic really crosses the pair and never reaches the machine's network;
//   - a tmpfs over /run (the peers' pid and socket folders, /run/sshd,
//     /run/vsftpd/empty) and the peers' namespace handle below it;
//   - /etc/passwd, /etc/shadow and /etc/group copied with the users `kuser`
//     and `kodd` added (their passwords hashed by `openssl passwd -6`) and bind-mounted over
//     the machine's: no account reaches the machine;
//   - a state folder on that tmpfs (readable by kuser and nobody, gone with
//     the namespace even when the program dies) holding a copy of the served
//     tree, a test CA with a certificate for the peers' addresses, and the
//     peers' logs.
// Both namespaces share one mount namespace, so a peer sees the same /etc and
// /run as the test. Peers are started in the peers' namespace and stopped by
// pid; what is left there (helpers that outlive their parent and write no pid
// file) is stopped by pid when the program ends.
//
// The served tree is made once per build with sox, flac and ffmpeg and kept in
// KESTROV_FIXTURE_CACHE (SharedFixtures); each program serves its own copy, so
// deletes never touch the cached set. Below served():
//   music/Album One/01 Noise Track.flac   16/44.1 stereo, 20 s of noise (> 1 MiB)
//   music/Album One/Album One.cue         two tracks of that file
//   music/Hi Res/24-96 Tone.flac          24/96 stereo, 3 s
//   music/Ünïcødé Ärtist/Søng #1 100% pure.flac  (spaces, UTF-8, '#', '%')
//   music/a/b/c/Deep.flac                 three folder levels down
//   music/Song.mp3                        MP3, 44.1 kHz stereo, 5 s
//   music/Zero.flac                       0 bytes
//   music/Outside -> ../../outside        a link to a folder outside the tree
// and outside/Kept.flac beside it. No name holds '%' followed by two hex digits.
//
// Threads: the test's main thread only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrov::testing {

class PeerNetwork {
public:
    static constexpr const char* kPlayerAddress = "10.99.0.1";
    static constexpr const char* kPeerAddresses[3] = {"10.99.0.2", "10.99.0.3", "10.99.0.4"};
    static constexpr const char* kUser = "kuser";
    static constexpr const char* kPassword = "Kestrov-Peer-7";
    // A second account whose password holds what URLs and shells take
    // apart: "@", ":", a blank, "/", "%", "#", "?" and a non-ASCII letter.
    // sshd, vsftpd and lighttpd's Digest folder know it beside kUser; it
    // shares kUser's home.
    static constexpr const char* kOddUser = "kodd";
    static constexpr const char* kOddPassword = "p@ss: w/rd%#\xC3\xBC?";
    // The same password as a URL's login writes it.
    static constexpr const char* kOddPasswordInUrl = "p%40ss%3A%20w%2Frd%25%23%C3%BC%3F";
    // A documentation address (TEST-NET-2) on the peers' side, routed to
    // them and nowhere else: the player asks station information only of
    // hosts outside the private ranges.
    static constexpr const char* kPublicPeerAddress = "198.51.100.2";

    // Outside: runs the program again inside the namespaces and does not
    // return, unless that cannot be done. Inside: the network, made on the
    // first call. Null, with the reason in `why`, when the network cannot be
    // made here (not root, no unshare or veth); the caller skips. As root or
    // under CI, where the network must be made, the case fails as well.
    static PeerNetwork* Enter(std::string* why);

    // The program's state folder (mode 0755) below the private /run.
    const std::string& state() const { return state_; }
    // The served tree's copy (the layout above) and the folder beside it.
    std::string served() const { return state_ + "/tree/srv"; }
    std::string outside() const { return state_ + "/tree/outside"; }
    // The cached, read-only served tree (for comparing after deletes).
    const std::string& cached_tree() const { return cached_; }
    // The test CA's certificate, and the peers' certificate and key (PEM),
    // valid for 10.99.0.2-.4, 127.0.0.1 and localhost.
    std::string ca_file() const { return state_ + "/tls/ca.pem"; }
    std::string cert_file() const { return state_ + "/tls/server.crt"; }
    std::string key_file() const { return state_ + "/tls/server.key"; }
    // Home of kuser (mode 0755, owned by it).
    std::string home() const { return state_ + "/home"; }

    // Starts `argv` (argv[0] a path or a name on PATH) in the peers'
    // namespace with its standard output and error in log(name). The pid, or
    // -1.
    pid_t Start(const std::string& name, const std::vector<std::string>& argv);
    // As Start, then waits (bounded, polling) until `address`:`port` accepts
    // a TCP connection from the player's side; -1 (the process stopped)
    // when it never does or the process ends first.
    pid_t StartListening(const std::string& name, const std::vector<std::string>& argv,
                         const std::string& address, int port);
    // Runs `argv` in the peers' namespace to its end, its standard output
    // in `stdout_file` when one is given: true when it exited with 0.
    bool RunToEnd(const std::vector<std::string>& argv, const std::string& stdout_file = {}) const;
    // lighttpd serving served() at 10.99.0.2: HTTP on :8080, HTTPS with
    // HTTP/2 on :8443 (the test certificate), FLAC and MP3 by their MIME
    // types, every request in log(kWebAccessLog) as `host "request" status
    // [Range]`. The pid once :8443 accepts, or -1.
    // Below /dav/ the same tree is a WebDAV folder behind Digest
    // authentication (realm kWebRealm, kUser and kPassword, kOddUser and
    // kOddPassword).
    static constexpr const char* kWebAccessLog = "lighttpd-access";
    static constexpr const char* kWebRealm = "Kestrov peers";
    pid_t StartWebServer();
    // vsftpd serving served() to kUser at 10.99.0.2:2121, logins and data
    // over TLS only (the test certificate), its protocol in
    // log(kTlsFtpLog). The pid once it accepts, or -1.
    static constexpr const char* kTlsFtpLog = "vsftpd-protocol";
    pid_t StartTlsFtpServer();
    // The lines of a vsftpd configuration serving `root` to local users
    // alone (chrooted there; writes refused unless `writes`, then made with
    // the umask 022) at `address`:`port`, in the foreground and without the
    // sandboxes the namespace has no use for, its passive ports `pasv_min`
    // to `pasv_max`; a caller appends its own.
    static std::string VsftpdConfig(const std::string& address, int port, const std::string& root,
                                    int pasv_min, int pasv_max, bool writes = false);
    // The lines to append for logins and data over TLS only (the certificate
    // and key files given, no session reuse asked), UTF-8 names, and the
    // transfers and the protocol in the log `protocol_log`.
    static std::string VsftpdTlsConfig(const std::string& cert, const std::string& key,
                                       const std::string& protocol_log);
    // OpenSSH's sshd at 10.99.0.3:2222 with a fresh ed25519 host key, kUser
    // logging in by password, SFTP by internal-sftp; its output in
    // log("sshd"). The pid once it accepts, or -1.
    pid_t StartSshServer();
    // Icecast at `address`:kIcecastPort, sources logging in with
    // kIcecastSourcePassword, the admin pages with kIcecastAdminPassword, its
    // listeners in log(kIcecastAccessLog) (a line once each has gone). A
    // listener gets `burst` bytes of what the mount holds at once, then the
    // stream at the pace it comes (Icecast's burst-size; none unless asked).
    // The pid once it accepts, or -1.
    static constexpr int kIcecastPort = 8000;
    static constexpr const char* kIcecastSourcePassword = "Src-Pass-1";
    static constexpr const char* kIcecastAdminPassword = "Adm-Pass-1";
    static constexpr const char* kIcecastAccessLog = "icecast-access";
    pid_t StartIcecastServer(const std::string& address, int burst = 0);
    // Three smbd serving served()/music read-only as the share "music" (and an
    // empty share "other" beside it) to kUser, none to guests: at .2 NT1
    // only, at .3 SMB2 only, at .4 SMB3 with encryption and signing
    // required; each with its own state under state() and its output in
    // log("smbd-nt1"), log("smbd-smb2"), log("smbd-smb3"). Their pids once
    // each accepts on port 445, or empty (those started are stopped).
    static constexpr const char* kSmbNames[3] = {"nt1", "smb2", "smb3"};
    std::vector<pid_t> StartSmbServers();
    // What a peer plays, captured: a FIFO below state() whose bytes a cat in
    // the peers' namespace appends to `file`. The test holds the FIFO's
    // `writer` end open, so the cat never reads an end while the test runs.
    struct SCapture {
        std::string fifo;
        std::string file;
        int writer = -1;
        pid_t cat = -1;
    };
    // Makes the FIFO and the file afresh (a repeated run of the suite finds
    // the last run's) and starts the cat; false when no FIFO can be made.
    bool StartCapture(SCapture* capture);
    // Stops the cat and closes the writer's end; a capture never started is
    // left as it is.
    void StopCapture(SCapture* capture);
    // gmediarender at 10.99.0.2:49494 as the device `udn` ("Fixture
    // Renderer"), playing what it is sent into `fifo` as 16-bit stereo PCM
    // at 44.1 kHz, its output in log("gmediarender"). The pid once it
    // accepts, or -1.
    pid_t StartRenderer(const std::string& udn, const std::string& fifo);
    // SIGTERM, a bounded wait, then SIGKILL. True when the process was ours.
    bool Stop(pid_t pid);
    // Every process left in the peers' namespace, by pid.
    void StopAll();

    // The log file of a started peer, and its text so far.
    std::string log(const std::string& name) const { return state_ + "/logs/" + name + ".log"; }
    std::string ReadLog(const std::string& name) const;

private:
    PeerNetwork() = default;
    bool Make(std::string* why);

    std::string state_;
    std::string cached_;
    std::vector<pid_t> started_;
};

// The served tree alone (made or found in the fixture cache), for tests that
// serve it on loopback without the namespaces; empty when it cannot be made.
std::string PeerServedTree();

}  // namespace kestrov::testing
