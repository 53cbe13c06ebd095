// What the Chromecast tests share: the certificate chain of the fake receiver
// (made once per build), the receiver started in the peers' namespace (on the
// published Cast channel messages, announcing itself when asked), and a
// player stand-in that records what the sender asks of it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "peer_network.h"
#include "upnp/cast/cast_host.h"

namespace kestrov::testing::cast {

inline std::string SourceFile(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/" + relative;
}

// root -> intermediate -> device key; the receiver's own TLS key and
// certificate; the device key's signatures over that certificate (DER):
// RSASSA-PKCS1-v1_5 over SHA-1 and SHA-256, RSASSA-PSS over SHA-256.
inline constexpr const char* kChainScript = R"(set -e
cd "$1"
cat > ca.cnf <<'X'
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
X
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n' > leaf.cnf
openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 3650 \
  -subj "/CN=Kestrov Test Cast Root" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout ica.key -out ica.csr -subj "/CN=Kestrov Test ICA" 2>/dev/null
openssl x509 -req -in ica.csr -CA root.pem -CAkey root.key -CAcreateserial -days 3650 \
  -extfile ca.cnf -out ica.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout device.key -out device.csr -subj "/CN=Kestrov Device" 2>/dev/null
openssl x509 -req -in device.csr -CA ica.pem -CAkey ica.key -CAcreateserial -days 3650 \
  -extfile leaf.cnf -out device.pem 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout tls.key -out tls.pem -days 3650 \
  -subj "/CN=Fake Receiver" 2>/dev/null
openssl x509 -in device.pem -outform DER -out device.der
openssl x509 -in ica.pem -outform DER -out ica.der
openssl x509 -in tls.pem -outform DER -out tls.der
openssl dgst -sha1 -sign device.key -out tls.sha1 tls.der
openssl dgst -sha256 -sign device.key -out tls.sig tls.der
openssl dgst -sha256 -sign device.key -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 \
  -out tls.pss tls.der
openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 3650 \
  -subj "/CN=Unrelated Root" 2>/dev/null
chmod -R a+rX .
)";

// What the sender asks of the player, recorded.
class TestHost final : public ovix::mp::cast::ICastHost {
public:
    int64_t NowMs() override { return now.load(); }
    float NetworkOutputVolume() override { return stored.load(); }
    int32_t OutputVolumeLimit() override { return limit.load(); }
    bool ReplaceDeviceVolume() override { return false; }
    void QueueSetVolume(int32_t value, int32_t flag) override {
        std::lock_guard<std::mutex> hold(mutex);
        volumes.push_back(value);
    }
    void SwitchOutputDevice(uint64_t key) override {
        std::lock_guard<std::mutex> hold(mutex);
        switches.push_back(key);
    }
    void PostReceiverPlayState(int32_t state) override {
        std::lock_guard<std::mutex> hold(mutex);
        states.push_back(state);
    }
    std::string TrustedRootsFile() override {
        std::lock_guard<std::mutex> hold(mutex);
        return roots;
    }
    void Log(const std::string& line) override {
        std::lock_guard<std::mutex> hold(mutex);
        logs += line + "\n";
    }
    void Reset(const std::string& roots_file) {
        std::lock_guard<std::mutex> hold(mutex);
        roots = roots_file;
        volumes.clear();
        switches.clear();
        states.clear();
        logs.clear();
        now = 1000000;
        stored = 1.0f;
        limit = 100;
    }
    template <class T>
    T Get(const T& field) {
        std::lock_guard<std::mutex> hold(mutex);
        return field;
    }

    std::mutex mutex;  // guards the records
    std::string roots;
    std::vector<int32_t> volumes;
    std::vector<uint64_t> switches;
    std::vector<int32_t> states;
    std::string logs;
    std::atomic<int64_t> now{1000000};
    std::atomic<float> stored{1.0f};
    std::atomic<int32_t> limit{100};
};

// The chain; empty when it could not be made.
inline std::string CastChain() {
    return SharedFixtures("cast-chain", kChainScript, {}, [](const std::string& dir) {
        std::ofstream(dir + "/chain.sh") << kChainScript;
        const std::string cmd =
            "bash '" + dir + "/chain.sh' '" + dir + "' > '" + dir + "/chain.log' 2>&1";
        return std::system(cmd.c_str()) == 0;
    });
}

// The fake receiver on `address`:8009 (and its stalling listener on 8010),
// logging into `dir` and reading its mode from `dir`/mode; its pid or -1.
// With `announce` (a JSON list of {"address", "instance", "properties"}) the
// receivers it names are announced as "_googlecast._tcp" before the receiver
// listens, and "registered" is in its log.
inline pid_t StartFakeReceiver(PeerNetwork* net, const std::string& certs, const std::string& dir,
                               const char* address, const char* name = "fake-receiver",
                               const std::string& announce = {}) {
    std::system(("mkdir -p '" + dir + "' && chmod 0777 '" + dir + "'").c_str());
    WriteFile(dir + "/mode", std::string("normal\n"));
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourceFile("tests/upnp/cast/fake_receiver.py"),
                                     certs,
                                     dir,
                                     address,
                                     "8009",
                                     "8010"};
    if (!announce.empty()) {
        WriteFile(dir + "/announce.json", announce);
        argv.push_back(dir + "/announce.json");
    }
    return net->StartListening(name, argv, address, 8009);
}

}  // namespace kestrov::testing::cast
