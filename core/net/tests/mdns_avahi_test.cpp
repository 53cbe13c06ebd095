// Multicast DNS queries answered by avahi inside a private network namespace, and a multicast
// round trip through the "udp" device's multicast service there.
//
// The outer test makes the namespace (a veth pair with 10.77.0.1, never the host's network),
// starts avahi-daemon there with static service files, then runs this binary again inside it
// on the inner cases, which are disabled everywhere else. Without root, unshare, ip or avahi
// the outer test is skipped with the reason (and fails under CI).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "net_testing.h"
#include "ovixnet/listeners.h"
#include "ovixnet/mdns.h"
#include "ovixnet/module.h"
#include "ovixnet/udp_services.h"

using namespace ovix::net;

namespace {

constexpr const char* kLocalIp = "10.77.0.1";

// One row feeds both sides: the outer test writes it into a service file, the inner one compares
// the answer with it. The file field only names the .service file and txt is a single key=value
// string.
struct Service {
    const char* file;
    const char* instance;
    const char* type;  // without ".local"
    int port;
    const char* txt;
};
// The order matters. The inner test queries in this order and compares calls[i] with kServices[i],
// and it expects the first question on the wire to be the one for _googlecast._tcp.
const Service kServices[] = {
    {"cast", "Kitchen", "_googlecast._tcp", 8009, "fn=Kitchen"},
    {"ftp", "Files", "_ftp._tcp", 21, "path=/pub"},
    {"sftp", "Secure", "_sftp-ssh._tcp", 22, "u=music"},
    {"webdav", "Dav", "_webdav._tcp", 80, "path=/dav"},
};

// ----- outer side: the namespace -----

int Shell(const std::string& command) {
    // std::system returns a wait status, not an exit code. A command ended by a signal, or a
    // failure of system itself, becomes -1, so it can't be mistaken for exit code 0 or 77.
    const int r = std::system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// later shell command reads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(NetMdnsAvahi, ServicesAnswerInsideAPrivateNamespace) {
    if (geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    if (Shell("command -v avahi-daemon && command -v ip && command -v unshare >/dev/null 2>&1") !=
        0)
        GTEST_SKIP() << "avahi-daemon, ip or unshare is not installed";
    // A trial run with the harmless command true finds out whether the namespaces are permitted
    // before a folder or file is made.
    if (Shell("unshare -n -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "network and mount namespaces are not permitted here";
    // The script bind-mounts its own services folder over this one, and a bind mount needs an
    // existing target.
    if (Shell("test -d /etc/avahi/services") != 0) GTEST_SKIP() << "no /etc/avahi/services";

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char templ[] = "/tmp/ovix-mdns-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    ASSERT_EQ(Shell("mkdir " + dir + "/services"), 0);
    for (const Service& s : kServices) {
        std::ostringstream x;
        x << "<?xml version=\"1.0\" standalone='no'?>\n"
          << "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
          << "<service-group><name>" << s.instance << "</name><service><type>" << s.type
          << "</type><port>" << s.port << "</port><txt-record>" << s.txt
          << "</txt-record></service></service-group>\n";
        Write(dir + "/services/" + s.file + ".service", x.str());
    }
    Write(dir + "/avahi.conf",
          "[server]\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=no\nallow-interfaces=x0\n"
          "host-name=ovixtest\ndomain-name=local\n[publish]\npublish-addresses=yes\n"
          "[reflector]\n[rlimits]\n");
    // readlink adds no terminating zero; the zeroed buffer and the size less one supply it. The
    // path is resolved here because inside the script /proc/self/exe would be another program.
    char exe[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Exit code 77 stands for a missing ability of the machine and becomes a skip; other codes
    // come from the inner run and count as results. The tmpfs and the bind mount must be in place
    // before avahi starts. The loop polls the log for four established services, one per row of
    // kServices, for about 300 * 0.1 = 30 seconds, then goes on regardless, so a daemon that
    // failed shows up as failing inner cases with its log attached. A fifth service needs the 4
    // raised.
    Write(
        dir + "/run.sh",
        "dir=$1; exe=$2\n"
        "ip link set lo up\n"
        "ip link add x0 type veth peer name x1 || exit 77\n"
        "ip addr add " +
            std::string(kLocalIp) +
            "/24 dev x0\n"
            "ip link set x1 up && ip link set x0 up && ip route add 224.0.0.0/4 dev x0 || exit 77\n"
            // avahi's pid file and socket folder, private to this mount namespace
            "mount -t tmpfs none /run && mkdir -p /run/avahi-daemon || exit 77\n"
            "mount --bind \"$dir/services\" /etc/avahi/services || exit 77\n"
            "avahi-daemon -f \"$dir/avahi.conf\" --no-drop-root --no-chroot --no-rlimits --debug "
            "> \"$dir/daemon.log\" 2>&1 &\n"
            "pid=$!\n"
            "for i in $(seq 1 300); do\n"
            "  [ \"$(grep -c 'successfully established' \"$dir/daemon.log\")\" -ge 4 ] && break\n"
            "  sleep 0.1\n"
            "done\n"
            "\"$exe\" --gtest_also_run_disabled_tests "
            "--gtest_filter='NetMdnsAvahi.DISABLED_InsideNamespace*' "
            "> \"$dir/inner.log\" 2>&1\n"
            "rc=$?\n"
            "kill $pid; wait $pid\n"
            "exit $rc\n");
    using kestrov::testing::ShellWord;
    // Private propagation keeps the script's mounts from spreading back to the host's mount
    // namespace. The network namespace goes away with its last process, and the veth pair with it.
    const int rc = Shell("unshare -n -m --propagation private bash " + ShellWord(dir + "/run.sh") +
                         " " + ShellWord(dir) + " " + ShellWord(exe) + " > " +
                         ShellWord(dir + "/outer.log") + " 2>&1");
    // Both logs are read into memory first, because the folder is removed before the results are
    // judged.
    std::stringstream inner, daemon;
    inner << std::ifstream(dir + "/inner.log").rdbuf();
    daemon << std::ifstream(dir + "/daemon.log").rdbuf();
    Shell("rm -rf " + dir);
    if (rc == 77) GTEST_SKIP() << "a veth pair or private mounts are not available here";
    EXPECT_EQ(rc, 0) << inner.str() << "\n--- avahi ---\n" << daemon.str();
    // The exit code is not enough: a filter that matches no test also ends with 0. The count has
    // to follow the number of DISABLED_InsideNamespace cases.
    EXPECT_NE(inner.str().find("[  PASSED  ] 2 tests"), std::string::npos) << inner.str();
}

// ----- inner side: runs inside the namespace -----
// Disabled, so that no other run has them: the outer case runs them inside.

struct Got {
    // Holds own copies of a result's fields, so the test can look at them after OnResults has
    // returned without relying on the service's memory.
    std::string name, ipv4, sender;
    int port = 0;
    std::vector<std::string> txt;
};

// Records each OnResults call as one entry, even with a count of 0, so a query without answers can
// be told from one that never reported. The callback may come on another thread than the test's,
// hence the lock around calls_.
class Sink : public IMdnsService::IQueryResult {
public:
    // The sinks live on the test's stack, so there is nothing to free here.
    void Destroy() override {}
    void OnResults(IMdnsService::SResult** results, int count) override {
        std::vector<Got> got;
        for (int i = 0; i < count; ++i) {
            const IMdnsService::SResult& r = *results[i];
            Got g;
            g.name = r.name;
            // An address that was never filled in becomes an empty string, which then fails the
            // comparison with kLocalIp.
            g.ipv4 = r.ipv4.is_valid() ? r.ipv4.ip_text() : "";
            g.sender = r.sender.to_string();
            g.port = r.port;
            for (int t = 0; t < r.txt_count; ++t)
                g.txt.push_back(std::string(r.txt[t].key) + "=" + r.txt[t].value);
            got.push_back(g);
        }
        std::lock_guard<std::mutex> g(m_);
        calls_.push_back(got);
        cv_.notify_all();
    }
    // Waits for the nth call (a generous bound against a hang, not a timing check).
    bool Wait(size_t n) {
        // The count runs over the sink's whole life and is checked before sleeping, so calls that
        // came before Wait are not missed. False means the time ran out.
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(60), [&] { return calls_.size() >= n; });
    }
    // Returns a copy taken under the lock, so the caller can walk it while further calls arrive.
    std::vector<std::vector<Got>> calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }

private:
    std::mutex m_;  // guards calls_
    std::condition_variable cv_;
    std::vector<std::vector<Got>> calls_;
};

// Hears the questions sent to the group, as avahi does.
struct Capture {
    int fd = -1;
    // Port 5353 is shared with the running avahi, so both reuse options have to be set before
    // bind. The membership names kLocalIp so that the group is joined on x0.
    Capture() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(5353);
        // The member's initializer runs before this body although it is declared further down, so
        // the value set here stays. It ends true only if both the bind and the join succeed.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0;
        ip_mreq m{};
        inet_pton(AF_INET, "224.0.0.251", &m.imr_multiaddr);
        inet_pton(AF_INET, kLocalIp, &m.imr_interface);
        bound = bound && ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        // After 30 seconds without a datagram recv fails, and NextQuestion returns empty instead
        // of hanging the test.
        timeval tv{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Capture() { ::close(fd); }
    // The next question (QR clear); empty when none came.
    std::vector<uint8_t> NextQuestion() {
        uint8_t buf[9000];
        for (;;) {
            // The socket also hears the answers multicast to the group; those have the top bit of
            // byte 2 set and are skipped. Anything shorter than the 12-byte DNS header is skipped
            // before it can be taken for a question.
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return {};
            if (n >= 12 && (buf[2] & 0x80) == 0) return std::vector<uint8_t>(buf, buf + n);
        }
    }
    bool bound = false;
};

// Gives null when the module can't create the service. The caller ends a service it got with
// Destroy.
IMdnsService* MakeService() {
    ovix::SIdRecord id{kClassMdnsService, 1, kModuleId};
    void* out = nullptr;
    return CreateInstance(&id, &out) == 0 ? static_cast<IMdnsService*>(out) : nullptr;
}

TEST(NetMdnsAvahi, DISABLED_InsideNamespaceQueries) {
    // Opened before the first query, so the questions queue up in the socket and can be read later
    // in the order they were sent.
    Capture capture;
    ASSERT_TRUE(capture.bound);
    IMdnsService* mdns = MakeService();
    ASSERT_NE(mdns, nullptr);
    // A refused Start must leave the service startable: after a null config and a second argument
    // of 4, the third call still succeeds.
    EXPECT_EQ(mdns->Start(nullptr, 8), 3);
    // Port 0 lets the system choose a free port, so the service doesn't compete with avahi for
    // 5353.
    const Address local(std::string(kLocalIp).append(":0").c_str());
    const Address* config = &local;
    EXPECT_EQ(mdns->Start(&config, 4), 3);
    ASSERT_EQ(mdns->Start(&config, 8), 0);
    EXPECT_EQ(mdns->Start(&config, 8), 0);  // already started
    Sink sink;
    // Refused queries must not use up a question number: the first question captured below still
    // carries 1.
    EXPECT_EQ(mdns->Query(nullptr, &sink, 100), 3);
    EXPECT_EQ(mdns->Query("_x._tcp.local", nullptr, 100), 3);

    // Each service type, one after another; each question carries the next number.
    for (const Service& s : kServices)
        ASSERT_EQ(mdns->Query((std::string(s.type) + ".local").c_str(), &sink, 1500), 0);
    // The fifth query, for a type that no service file offers. Its short listening time keeps the
    // test from waiting long for silence.
    ASSERT_EQ(mdns->Query("_nothing._tcp.local", &sink, 300), 0);
    const uint8_t cast_question[40] = {0x00, 0x01, 0,   0,   0,   1,   0,    0,    0,    0,
                                       0,    0,    11,  '_', 'g', 'o', 'o',  'g',  'l',  'e',
                                       'c',  'a',  's', 't', 4,   '_', 't',  'c',  'p',  5,
                                       'l',  'o',  'c', 'a', 'l', 0,   0x00, 0x0C, 0x80, 0x01};
    // The first question is compared byte for byte; the four after it only by number and class
    // bit.
    EXPECT_EQ(capture.NextQuestion(), std::vector<uint8_t>(cast_question, cast_question + 40));
    for (uint16_t number = 2; number <= 5; ++number) {
        // The number is the big-endian first two bytes. A question ends with its two class bytes,
        // so q.size() - 2 is the upper one, whose top bit asks for a unicast answer.
        const std::vector<uint8_t> q = capture.NextQuestion();
        ASSERT_GE(q.size(), 12u);
        EXPECT_EQ((q[0] << 8) | q[1], number);
        EXPECT_EQ(q[q.size() - 2], 0x80);  // unicast answer asked: the socket is not on 5353
    }
    // Four services and the unanswered query make five calls. Waiting for the last one makes the
    // indexes 0 to 4 below valid.
    ASSERT_TRUE(sink.Wait(5));
    const auto calls = sink.calls();
    for (size_t i = 0; i < 4; ++i) {
        const Service& s = kServices[i];
        ASSERT_EQ(calls[i].size(), 1u) << s.type;
        const Got& g = calls[i][0];
        // Results carry the full name with a final dot, which the query text did not have:
        // "Kitchen._googlecast._tcp.local." for the first row.
        EXPECT_EQ(g.name, std::string(s.instance) + "." + s.type + ".local.");
        EXPECT_EQ(g.port, s.port);
        EXPECT_EQ(g.ipv4, kLocalIp);
        EXPECT_EQ(g.sender, "[10.77.0.1]:5353");  // kLocalIp and the mDNS port
        ASSERT_EQ(g.txt.size(), 1u);
        EXPECT_EQ(g.txt[0], s.txt);
    }
    EXPECT_TRUE(calls[4].empty());  // nobody answered, the sink still heard once

    // Destroy while a query listens: its sink gets what was collected, the queued one nothing.
    Sink running, queued;
    // The listening time is far longer than the test, so this query is certain to be still open
    // when Destroy comes, and the next one has to stay queued behind it.
    ASSERT_EQ(mdns->Query("_googlecast._tcp.local", &running, 600000), 0);
    ASSERT_EQ(mdns->Query("_ftp._tcp.local", &queued, 100), 0);
    // Seeing the question on the wire proves that the first query has really started; without this
    // Destroy could find both still queued.
    ASSERT_FALSE(capture.NextQuestion().empty());
    mdns->Destroy();
    // Read without Wait on purpose: the call has to be delivered before Destroy returns, as the
    // sinks on this stack are gone soon after.
    ASSERT_EQ(running.calls().size(), 1u);
    EXPECT_TRUE(queued.calls().empty());
}

// A datagram sent to a group through a multicast connection reaches a multicast listener
// that joined the group.
TEST(NetMdnsAvahi, DISABLED_InsideNamespaceMulticast) {
    using namespace nettest;
    // Makes one Recorder per accepted peer and keeps it in peers; the TestProtocol handed out only
    // points to it. So the factory must live as long as a protocol that may still write to its
    // Recorder.
    struct Protocols : IProtocolFactory, oxa::pointers::reference_counted {
        std::vector<std::unique_ptr<Recorder>> peers;
        Address address;
        IProtocol* Create(const Address&) override {
            peers.push_back(std::make_unique<Recorder>());
            return new TestProtocol(peers.back().get());
        }
        void SetAddress(const Address& a) override { address = a; }
        uint32_t AddRef() override { return add_ref(); }
        uint32_t Release() override { return release(); }
    };
    auto* protocols = new Protocols;
    protocols->AddRef();  // its recorders outlive the device
    // Declared outside the block for the same reason: the connecting protocol writes to it until
    // the device is gone.
    Recorder sender;
    {
        DeviceHolder d;
        ASSERT_EQ(d.Start("udp", 0, 1), 0u);
        ovix::SIdRecord rec{kMulticastServiceId, 1, kModuleId};
        void* out = nullptr;
        // The multicast calls are not on the device interface itself but on a service interface
        // asked for by id.
        ASSERT_EQ(d->QueryInterface(&rec, &out), 0u);
        auto* m = static_cast<IDevice::IMulticastServiceUDP*>(out);
        SListenOptions o;
        o.kind = 1;
        o.workers = 0;
        IListener* l = nullptr;
        ASSERT_EQ(m->Listen(&l, Address("224.1.2.3:47000"), Address("0.0.0.0:47000"), protocols,
                            nullptr, 1, &o, nullptr),
                  0u);
        EXPECT_EQ(protocols->address, Address("224.1.2.3:47000"));
        ConnectionHandle h;
        ASSERT_EQ(m->Connect(&h, Address("224.1.2.3:47000"), Address("10.77.0.1:0"),
                             new TestProtocol(&sender), nullptr, nullptr),
                  0u);
        // The length goes in through a pointer, so it needs a variable; 5 is the length of
        // "group".
        uint32_t n = 5;
        ASSERT_EQ(d->Send(h, "group", &n, 0), 0u);
        // The listener has no peer until a datagram arrives, so the empty check must come before
        // peers[0].
        ASSERT_TRUE(Pump(d.device, [&] {
            return !protocols->peers.empty() && protocols->peers[0]->data == "group";
        }));
        // The listener is stopped and closed while the device still exists, which is until the end
        // of this block.
        EXPECT_EQ(l->Stop(), 0u);
        EXPECT_EQ(d->CloseListener(l), 0u);
    }
    // Drops the test's own reference, and only after the block has ended the DeviceHolder.
    protocols->Release();
}

}  // namespace
