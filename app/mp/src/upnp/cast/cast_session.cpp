/*
 * Runs the sender side of one Cast connection. Connect opens the TCP socket and the TLS layer and
 * then starts the session thread, where RunOnce reads frames; Handshake afterwards authenticates
 * the receiver and joins or launches its media application. A caller that needs an answer
 * registers a stack entry in pending_ under its request id, sends, and sleeps until RunOnce passes
 * the matching message to Complete, or FailPending wakes it empty-handed. Status messages also
 * update the shared media session, player state and volume under state_mutex_, and may send
 * commands from the session thread. MarkClosed ends the session once, and a closed session answers
 * no further request.
 */
#include "upnp/cast/cast_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <json/writer.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <vector>

#include "oxalib/text.h"
#include "oxalib/thread.h"

namespace ovix::mp::cast {

namespace {

// The reader wakes this often to see whether the session is being destroyed.
constexpr int kReadSliceMs = 200;
// A receiver status arriving this soon after our own SET_VOLUME is its echo.
constexpr int64_t kVolumeEchoMs = 5001;

// Deadlines for socket waits use this clock because setting the system time does not move it. For
// example, 5 s and 250000000 ns give 5 * 1000 + 250 = 5250.
int64_t MonotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool SameText(const Json::Value& v, const char* name) {
    return v.isString() && oxa::strings::equals_nocase(v.asCString(), name);
}

// Lets lookups be chained over unchecked input: a non-object or a missing key yields a shared null
// value, on which the next Member call again yields null. The result is a reference into v or to
// that static, so v must outlive it and must not be reassigned while it is in use.
const Json::Value& Member(const Json::Value& v, const char* key) {
    static const Json::Value null;
    return v.isObject() && v.isMember(key) ? v[key] : null;
}

// The type of a message, "" when it has none.
std::string TypeOf(const Json::Value& v) {
    const Json::Value& t = Member(v, "type");
    return t.isString() ? t.asString() : std::string();
}

// Accepts an id stored as an unsigned integer or as a whole double: 3.0 gives 3, while 3.5, -1 and
// a string are refused and leave *id untouched. The upper bound is the largest uint32_t, so the
// cast below cannot overflow. Zero is a valid id, used by the authentication in Handshake.
bool RequestIdOf(const Json::Value& v, uint32_t* id) {
    const Json::Value& r = Member(v, "requestId");
    if (!r.isUInt() && !(r.isDouble() && r.asDouble() >= 0 && r.asDouble() <= 4294967295.0 &&
                         std::floor(r.asDouble()) == r.asDouble())) {
        return false;
    }
    *id = r.isUInt() ? r.asUInt() : static_cast<uint32_t>(r.asDouble());
    return true;
}

// "volume"."level" of a status message (of "status"[0] when "status" is an
// array). A level that is not a finite number within 0..1 counts as none.
bool ReadLevel(const Json::Value& message, float* level) {
    const Json::Value& status = Member(message, "status");
    const Json::Value& s = status.isArray() && !status.empty() ? status[0] : status;
    const Json::Value& l = Member(Member(s, "volume"), "level");
    if (!l.isNumeric()) return false;
    const double v = l.asDouble();
    // A refused level leaves *level as it was, so callers keep the default they set beforehand.
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return false;
    *level = static_cast<float>(v);
    return true;
}

// Volumes pass through float and JSON conversions, so exact comparison would see changes that are
// none. For values within 0..1 the tolerance is 1e-6; above 1 it grows with the larger value.
bool Differs(float a, float b) {
    const float tolerance = std::max(1e-6f, 1e-6f * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) > tolerance;
}

// A value that is missing, not a string or not one of these names becomes kStateUnknown; letter
// case does not matter.
int32_t StateOf(const Json::Value& name) {
    if (SameText(name, "IDLE")) return kStateIdle;
    if (SameText(name, "PLAYING")) return kStatePlaying;
    if (SameText(name, "BUFFERING")) return kStateBuffering;
    if (SameText(name, "PAUSED")) return kStatePaused;
    return kStateUnknown;
}

// The first status element of a media answer, null when there is none.
const Json::Value* FirstStatus(const Json::Value& message) {
    // The returned pointer points into message and is valid only as long as that value is neither
    // changed nor destroyed.
    const Json::Value& status = Member(message, "status");
    if (!status.isArray() || status.empty() || !status[0].isObject()) return nullptr;
    return &status[0];
}

// Handshake sends this twice, first to the platform receiver and then to the application, each
// being a connection of its own. SendConnection uses it as well.
Json::Value ConnectMessage() {
    Json::Value m(Json::objectValue);
    m["type"] = "CONNECT";
    m["origin"] = Json::Value(Json::objectValue);
    m["userAgent"] = CastHost().UserAgent();
    Json::Value info(Json::objectValue);
    info["sdkType"] = 2;
    info["version"] = "15.605.1.3";
    info["browserVersion"] = "44.0.2403.30";
    info["platform"] = 4;
    info["systemVersion"] = "Macintosh; Intel Mac OS X10_10_3";
    info["connectionType"] = 1;
    m["senderInfo"] = info;
    return m;
}

}  // namespace

// ctx_ stays null if OpenSSL cannot create the context; Connect checks for that and refuses.
SDevice::SDevice() : CThread(0, "mp:ccast_cli") {
    ctx_ = SSL_CTX_new(TLS_client_method());
    status_callback_ = &SDevice::HandleStatus;
}

SDevice::~SDevice() {
    // Set before anything else, so that the reader takes the socket's end for a stop and not for a
    // failure of the receiver.
    stopping_.store(true, std::memory_order_release);
    if (ssl_ != nullptr && !closed_.load()) {
        std::lock_guard<std::mutex> hold(ssl_mutex_);
        SSL_shutdown(ssl_);  // the close notification; the socket does not wait for it
    }
    // Shutting the socket down wakes a reader inside poll at once, without waiting for the slice
    // to run out. The descriptor itself is closed only after the thread has been stopped, because
    // the reader still uses fd_ and ssl_ until then.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    CThread::Stop();
    FailPending();
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

// Waits in slices of at most kReadSliceMs, so that a Cancel is noticed within about 200 ms even
// when the deadline is 10 s away. False means the deadline passed, poll failed or the session is
// stopping; callers do not tell these apart. An interrupted poll goes round again with the
// remaining time.
bool SDevice::WaitSocket(short events, int64_t deadline_ms) {
    for (;;) {
        const int64_t left = deadline_ms - MonotonicMs();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kReadSliceMs)));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (stopping_.load(std::memory_order_acquire)) return false;
    }
}

bool SDevice::ConnectTcp(int fd, const sockaddr* address, socklen_t length) {
    if (::connect(fd, address, length) == 0) return true;
    // The socket is non-blocking, so a connect normally starts here and finishes later.
    if (errno != EINPROGRESS) return false;
    if (!WaitSocket(POLLOUT, MonotonicMs() + kConnectTimeoutMs)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    // A socket becomes writable when the connect fails as well as when it succeeds; only SO_ERROR
    // tells which.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool SDevice::HandshakeTls() {
    // Taken once before the loop, so all rounds of the handshake share one time limit.
    const int64_t deadline = MonotonicMs() + kConnectTimeoutMs;
    for (;;) {
        int r = 0;
        int error = 0;
        {
            // Held for the OpenSSL calls only and released before WaitSocket. SSL_get_error
            // belongs under the same lock, as it judges the result by the state the call just left
            // in ssl_.
            std::lock_guard<std::mutex> hold(ssl_mutex_);
            r = SSL_connect(ssl_);
            error = SSL_get_error(ssl_, r);
        }
        if (r == 1) return true;
        if (error == SSL_ERROR_WANT_READ) {
            if (!WaitSocket(POLLIN, deadline)) return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!WaitSocket(POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
}

bool SDevice::Connect(const net::Address& address) {
    // An attempt that got as far as creating the socket leaves fd_ set until the destructor, even
    // when it failed, so another attempt needs a new session.
    if (ctx_ == nullptr || fd_ >= 0) return false;
    address_ = address;
    // The default port goes into the copy only; address_, and with it GetAddress, keeps the port
    // as given, 0 included.
    net::Address target(address);
    if (target.port() == 0) target.set_port(kDefaultCastPort);
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (target.family() != net::kFamilyIPv4 ||
        target.get_sockaddr(reinterpret_cast<sockaddr*>(&storage), &length) != 0 ||
        length != sizeof(sockaddr_in)) {
        CastHost().Log("cast: receiver address is not IPv4");
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return false;
    if (!ConnectTcp(fd_, reinterpret_cast<sockaddr*>(&storage), length)) {
        CastHost().Log(std::string("cast: TCP connect to ") + target.to_string() + " failed");
        return false;
    }
    ssl_ = SSL_new(ctx_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1) return false;
    // Receivers present self-signed certificates: the device authentication
    // proves who they are, not the TLS chain.
    SSL_set_mode(ssl_, SSL_MODE_AUTO_RETRY);
    SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
    SSL_set_connect_state(ssl_);
    if (!HandshakeTls()) {
        CastHost().Log(std::string("cast: TLS handshake with ") + target.to_string() + " failed");
        return false;
    }
    // The receiver's certificate is kept because the authentication reply is checked against it in
    // CheckAuthResponse. i2d_X509 allocates the buffer when der is null, hence OPENSSL_free; the
    // certificate is a counted reference and is freed separately.
    if (X509* peer = SSL_get1_peer_certificate(ssl_)) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(peer, &der);
        if (n > 0) peer_certificate_.assign(reinterpret_cast<char*>(der), static_cast<size_t>(n));
        OPENSSL_free(der);
        X509_free(peer);
    }
    // Started last: the reader uses fd_, ssl_ and peer_certificate_, which must all be set before
    // it runs.
    return CThread::Start();
}

// Fills out completely or reports why not; on kStopped or kFailed part of the buffer may already
// be written. There is no overall time limit, since a quiet receiver is normal, but stopping_ is
// checked on every round.
SDevice::EIo SDevice::ReadExact(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        if (stopping_.load(std::memory_order_acquire)) return EIo::kStopped;
        bool buffered = false;
        {
            std::lock_guard<std::mutex> hold(ssl_mutex_);
            // Bytes that OpenSSL has already decrypted no longer show up in poll. If a frame's
            // header and body came in one TLS record, reading the header leaves the body here, and
            // polling the socket would wait for data that has already arrived.
            buffered = SSL_pending(ssl_) > 0;
        }
        if (!buffered) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, kReadSliceMs);
            if (r == 0) continue;
            if (r < 0) {
                if (errno == EINTR) continue;
                return EIo::kFailed;
            }
        }
        int n = 0;
        int error = 0;
        {
            std::lock_guard<std::mutex> hold(ssl_mutex_);
            // One read is capped at 65536 bytes, which also keeps the size within int.
            n = SSL_read(ssl_, out + got, static_cast<int>(std::min<size_t>(size - got, 1 << 16)));
            error = SSL_get_error(ssl_, n);
        }
        if (n > 0) {
            // A want-read result after a successful poll means that only part of a TLS record has
            // arrived; the loop then polls again and got stays unchanged.
            got += static_cast<size_t>(n);
        } else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            return stopping_.load(std::memory_order_acquire) ? EIo::kStopped : EIo::kFailed;
        }
    }
    return EIo::kOk;
}

// write_mutex_ is held across all retries and is taken before ssl_mutex_. OpenSSL expects an
// interrupted write to be repeated with the same data, so no other frame may come in between.
// ssl_mutex_ is released during the waits so that the reader can go on; other writers wait, for up
// to 15 s.
bool SDevice::WriteAll(const std::string& frame) {
    std::lock_guard<std::mutex> whole(write_mutex_);
    if (ssl_ == nullptr) return false;
    const int64_t deadline = MonotonicMs() + kAnswerTimeoutMs;
    for (;;) {
        int n = 0;
        int error = 0;
        {
            std::lock_guard<std::mutex> hold(ssl_mutex_);
            n = SSL_write(ssl_, frame.data(), static_cast<int>(frame.size()));
            error = SSL_get_error(ssl_, n);
        }
        if (n > 0) return true;  // without partial writes a write is whole
        if (error == SSL_ERROR_WANT_WRITE) {
            if (!WaitSocket(POLLOUT, deadline)) return false;
        } else if (error == SSL_ERROR_WANT_READ) {
            if (!WaitSocket(POLLIN, deadline)) return false;
        } else {
            return false;
        }
    }
}

bool SDevice::SendFrame(int name_space, const std::string& payload, bool binary) {
    std::string destination = kPlatformReceiverId;
    // Receiver messages go to the platform itself; the other namespaces go to destination_id_.
    // That is also the platform at first and becomes the application's transport id during
    // Handshake, so the same call reaches a different peer before and after.
    if (name_space != kCastReceiver) {
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        destination = destination_id_;
    }
    std::string message;
    if (BuildCastMessage(message, CastNamespaceName(name_space), kSenderId, destination, payload,
                         binary) < 0) {
        return false;
    }
    return WriteAll(FrameCastMessage(message));
}

bool SDevice::SendJson(int name_space, const Json::Value& message) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return SendFrame(name_space, Json::writeString(builder, message), false);
}

Json::Value SDevice::NewRequest(const char* type) {
    Json::Value m(Json::objectValue);
    m["type"] = type;
    // The first id is 1, which leaves 0 to the authentication request.
    m["requestId"] = request_counter_.fetch_add(1) + 1;
    return m;
}

// Never wait for an answer on the session thread, which is the one that delivers it. Do not wait
// while holding state_mutex_ either: RunOnce takes that lock for a status before it calls
// Complete, so the answer could not get through.
bool SDevice::Request(int name_space, Json::Value& message, bool no_wait, Json::Value* answer) {
    uint32_t id = 0;
    const bool await = !no_wait && RequestIdOf(message, &id);
    oxa::threads::manual_event event;
    SPending pending;
    pending.event = &event;
    // Registered before sending, because the reader may receive the answer before SendJson
    // returns.
    if (await) {
        std::lock_guard<std::mutex> hold(pending_mutex_);
        pending_[id] = &pending;
    }
    // pending and event live on this stack frame, so the entry must be out of the map before any
    // return. Complete and FailPending set the event while holding pending_mutex_, so once this
    // has had the lock neither touches them again. The pointer comparison spares an entry that
    // another request has put under the same id.
    auto take_out = [&] {
        std::lock_guard<std::mutex> hold(pending_mutex_);
        auto it = pending_.find(id);
        if (it != pending_.end() && it->second == &pending) pending_.erase(it);
    };
    // Checked after registering: MarkClosed sets closed_ before it calls FailPending, so a
    // concurrent close is either seen here or wakes the registered entry.
    if (closed_.load(std::memory_order_acquire)) {
        if (await) take_out();
        return false;
    }
    if (!SendJson(name_space, message)) {
        if (await) take_out();
        MarkClosed(true);
        return false;
    }
    if (!await) return !closed_.load(std::memory_order_acquire);
    timespec deadline{};
    // The event takes an absolute wall-clock time, unlike the socket waits. 15000 / 1000 adds 15
    // s.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kAnswerTimeoutMs / 1000;
    const bool woken = event.wait_until(deadline);
    take_out();
    bool answered = false;
    {
        std::lock_guard<std::mutex> hold(pending_mutex_);
        // A wake-up alone is no answer: FailPending sets the event too but leaves answered false.
        answered = pending.answered;
        if (answered && answer != nullptr) *answer = pending.answer;
    }
    if (!woken) {
        CastHost().Log("cast: no answer from the receiver in 15 s");
        // A receiver that stays silent for the whole wait is taken as lost, so the session closes
        // and the output is switched.
        MarkClosed(true);
        return false;
    }
    return answered && !closed_.load(std::memory_order_acquire);
}

void SDevice::Complete(uint32_t id, const Json::Value& message) {
    std::lock_guard<std::mutex> hold(pending_mutex_);
    auto it = pending_.find(id);
    // An id that nobody waits for is normal: requests sent with no_wait are not registered, and a
    // late answer finds its entry gone.
    if (it == pending_.end()) return;
    it->second->answer = message;
    it->second->answered = true;
    it->second->event->set();
}

void SDevice::FailPending() {
    std::lock_guard<std::mutex> hold(pending_mutex_);
    // Waiters wake with answered still false and report failure. The map is cleared under the same
    // lock, before their stack entries can disappear.
    for (auto& [id, pending] : pending_) pending->event->set();
    pending_.clear();
}

void SDevice::MarkClosed(bool switch_output) {
    {
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        // Only the first close has any effect. After a Cancel, which closes without switching, a
        // later MarkClosed(true) from a failing request no longer switches the output.
        if (closed_.exchange(true)) return;
        media_session_id_ = 0;
        player_state_ = kStateUnknown;
    }
    FailPending();
    if (switch_output) CastHost().SwitchOutputDevice(0);
}

// Called on the session thread while DecodeCastMessage runs. peer_certificate_ needs no lock, as
// it is written before that thread starts.
bool SDevice::CheckAuthResponse(const SAuthResponse& response) {
    std::string why;
    if (VerifyDeviceAuth(response, peer_certificate_, CastHost().TrustedRootsFile(), &why)) {
        return true;
    }
    CastHost().Log("cast: device authentication failed: " + why);
    return false;
}

// The order matters: nothing but the challenge goes out before the receiver is authenticated, and
// the application can be connected only once its transport id is known. Blocks the caller for up
// to 15 s per awaited answer, so it must not run on the session thread.
bool SDevice::Handshake() {
    {
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        status_callback_ = &SDevice::HandleStatus;
    }
    first_status_.store(true);
    // Device authentication: pending request 0, answered by the reader's
    // verdict on the reply.
    std::string challenge;
    if (BuildDeviceAuthChallenge(challenge) < 0) return false;
    oxa::threads::manual_event event;
    SPending pending;
    pending.event = &event;
    {
        // Done by hand and not through Request, because the challenge is a binary payload without
        // a requestId of its own.
        std::lock_guard<std::mutex> hold(pending_mutex_);
        pending_[0] = &pending;
    }
    // A cancel before the registration failed no pending request: it is
    // seen here instead of after a whole wait.
    const bool sent =
        !closed_.load(std::memory_order_acquire) && SendFrame(kCastDeviceAuth, challenge, true);
    bool woken = false;
    if (sent) {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += kAnswerTimeoutMs / 1000;
        woken = event.wait_until(deadline);
    }
    Json::Value answer;
    {
        std::lock_guard<std::mutex> hold(pending_mutex_);
        auto it = pending_.find(0);
        if (it != pending_.end() && it->second == &pending) pending_.erase(it);
        if (pending.answered) answer = pending.answer;
    }
    // An entry woken by FailPending leaves answer null, which has no type and so fails here like a
    // refused authentication.
    if (!sent || !woken || !SameText(Member(answer, "type"), "DEVICE_AUTH") ||
        !SameText(Member(answer, "status"), "OK")) {
        CastHost().Log("cast: receiver not authenticated; nothing more is sent");
        return false;
    }
    if (!SendJson(kCastConnection, ConnectMessage())) return false;
    Json::Value status = NewRequest("GET_STATUS");
    Json::Value last;
    if (!Request(kCastReceiver, status, false, &last)) return false;
    // apps refers into last, which the LAUNCH request below overwrites; it must not be used after
    // that point.
    const Json::Value& apps = Member(Member(last, "status"), "applications");
    // Only the first application counts. If it is already the media application the session joins
    // it, and the GET_STATUS answer then supplies the ids; otherwise they come from the LAUNCH
    // answer.
    const bool running = apps.isArray() && !apps.empty() && Member(apps[0], "appId").isString() &&
                         Member(apps[0], "appId").asString() == kMediaAppId;
    if (!running) {
        Json::Value launch = NewRequest("LAUNCH");
        launch["appId"] = kMediaAppId;
        if (!Request(kCastReceiver, launch, false, &last)) return false;
    }
    const Json::Value& now_apps = Member(Member(last, "status"), "applications");
    if (now_apps.isArray() && !now_apps.empty()) {
        const Json::Value& transport = Member(now_apps[0], "transportId");
        const Json::Value& session = Member(now_apps[0], "sessionId");
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        if (transport.isString()) destination_id_ = transport.asString();
        if (session.isString()) session_id_ = session.asString();
    }
    // session_id_ starts out empty, so an answer without applications, or without a sessionId,
    // ends here.
    if (GetDestinationId().empty() || GetSessionId().empty()) {
        CastHost().Log("cast: the receiver named no application session");
        return false;
    }
    // The same message as before, but destination_id_ now names the application's transport, so
    // this opens the connection that the media commands travel on.
    if (!SendJson(kCastConnection, ConnectMessage())) return false;
    Json::Value ping(Json::objectValue);
    ping["type"] = "PING";
    ping["origin"] = Json::Value(Json::objectValue);
    return SendJson(kCastHeartbeat, ping);
}

bool SDevice::RunOnce() {
    uint8_t header[kFrameHeaderBytes];
    const EIo h = ReadExact(header, sizeof header);
    if (h == EIo::kStopped) return false;
    if (h == EIo::kFailed) {
        // If the session was closed already, for instance by a request that timed out, the end of
        // the connection is expected and is not logged.
        if (!closed_.load()) {
            CastHost().Log("cast: the receiver's connection ended");
            MarkClosed(false);
        }
        return false;
    }
    const uint32_t length = ReadFrameLength(header);
    if (length > kMaxFrameBytes) {
        // Refused before anything is allocated for it.
        CastHost().Log("cast: frame of " + std::to_string(length) + " bytes refused");
        FailPending();
        return false;
    }
    std::vector<uint8_t> body(length);
    // An empty body is not read at all but still goes to the decoder.
    if (length > 0 && ReadExact(body.data(), length) != EIo::kOk) {
        CastHost().Log("cast: the receiver's frame ended early");
        FailPending();
        return false;
    }
    Json::Value message;
    const int klass =
        DecodeCastMessage(message, body.data(), length,
                          [this](const SAuthResponse& r) { return CheckAuthResponse(r); });
    if (klass == kCastUndecodable) {
        CastHost().Log("cast: undecodable frame from the receiver");
        FailPending();
        return false;
    }
    if (!message.isObject()) return true;  // valid JSON, but no message of ours
    const std::string type = TypeOf(message);
    switch (klass) {
        case kCastHeartbeat:
            if (oxa::strings::equals_nocase(type.c_str(), "PING")) {
                Json::Value pong(Json::objectValue);
                pong["type"] = "PONG";
                pong["origin"] = Json::Value(Json::objectValue);
                // Sent straight from the session thread; SendJson waits at most for the socket,
                // never for an answer.
                SendJson(kCastHeartbeat, pong);
            }
            break;
        case kCastConnection:
            if (oxa::strings::equals_nocase(type.c_str(), "CLOSE")) {
                CastHost().Log("cast: the receiver closed the connection");
                MarkClosed(true);
                return false;
            }
            break;
        case kCastMedia:
            if (oxa::strings::equals_nocase(type.c_str(), "MEDIA_STATUS")) OnMediaStatus(message);
            break;
        case kCastReceiver:
            if (oxa::strings::equals_nocase(type.c_str(), "RECEIVER_STATUS")) {
                // Held through SyncVolume, whose SetVolume call locks it again; the mutex has to
                // be recursive for that.
                std::lock_guard<std::recursive_mutex> hold(state_mutex_);
                SyncVolume(message, first_status_.exchange(false));
            }
            break;
        default:
            break;
    }
    uint32_t id = 0;
    // Comes after the status handling, so a caller woken by its answer already finds the media
    // session, player state and volume of that same message in the fields.
    if (RequestIdOf(message, &id)) Complete(id, message);
    return true;
}

// A message without a status object changes nothing. Otherwise a missing mediaSessionId resets the
// id to 0, while a missing playerState keeps the previous state, and the callback then runs with
// state_mutex_ held.
void SDevice::OnMediaStatus(const Json::Value& message) {
    const Json::Value* status = FirstStatus(message);
    if (status == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    const Json::Value& id = Member(*status, "mediaSessionId");
    media_session_id_ = id.isUInt() ? id.asUInt() : 0;
    if (status->isMember("playerState")) player_state_ = StateOf((*status)["playerState"]);
    const Json::Value& reason = Member(*status, "idleReason");
    const std::string idle = reason.isString() ? reason.asString() : std::string();
    if (status_callback_ != nullptr) {
        status_callback_(this, player_state_, reason.isString() ? idle.c_str() : nullptr);
    }
}

// Runs on the session thread from OnMediaStatus, which holds state_mutex_; that is why
// media_session_id_ can be read directly.
void SDevice::HandleStatus(SDevice* session, int32_t state, const char* idle_reason) {
    if (state == kStateIdle) {
        if (idle_reason != nullptr && std::string(idle_reason) == "ERROR") {
            CastHost().Log("cast: the receiver's player stopped with an error");
            session->MarkClosed(true);
        }
        return;
    }
    if (state == kStatePlaying && session->play_pending_.load() && session->HasSocket() &&
        session->media_session_id_ != 0) {
        // Cleared before sending, so one Load with autoplay leads to a single PLAY however many
        // PLAYING statuses follow. The command must not wait, since its answer would be read by
        // this very thread.
        session->play_pending_.store(false);
        session->MediaCommand("PLAY", true);
    }
    if (state == kStatePlaying || state == kStatePaused) CastHost().PostReceiverPlayState(state);
}

// Takes the receiver's level over into last_volume_ and brings the player in line with it. The
// first status may work the other way and impose the player's volume on the receiver. The caller
// holds state_mutex_.
void SDevice::SyncVolume(const Json::Value& message, bool first) {
    ICastHost& host = CastHost();
    const float stored = host.NetworkOutputVolume();
    // With a SET_VOLUME at 10000 ms, statuses up to 15000 ms are dropped and one at 15001 ms
    // counts again. Without this, an older level reported back would move the player's volume just
    // after the user set it. The first status is exempt.
    if (!first && host.NowMs() - last_volume_time_ < kVolumeEchoMs) return;
    float level = 0;
    if (!ReadLevel(message, &level)) return;
    const float previous = last_volume_;
    last_volume_ = level;
    const int32_t limit = host.OutputVolumeLimit();
    float player_level = 0;
    if (first) {
        // The received level is on the receiver's scale already; only the
        // player's own volume, when it replaces the receiver's, is mapped.
        float device = level;
        if (host.ReplaceDeviceVolume()) device = PlayerToDeviceVolume(stored, limit);
        // last_volume_ already holds the received level here, and SetVolume compares against it.
        // With previous 1.0, a level of 0.4 and no replacement, device is 0.4, so SetVolume is
        // called but sends nothing.
        if (Differs(device, previous)) SetVolume(device);
        player_level = DeviceToPlayerVolume(device, limit);
    } else {
        // The receiver speaks its own scale: the player's is the limit's share.
        player_level = DeviceToPlayerVolume(level, limit);
    }
    if (Differs(player_level, stored)) {
        // The host takes the volume in ten-thousandths: 0.25 becomes 2500, and any further
        // fraction is cut off.
        host.QueueSetVolume(static_cast<int32_t>(player_level * 10000.0f), 1);
    }
}

bool SDevice::Load(const std::string& url, const std::string& content_type, bool autoplay,
                   bool no_wait) {
    if (fd_ < 0) return false;
    Json::Value m = NewRequest("LOAD");
    Json::Value media(Json::objectValue);
    media["contentId"] = url;
    media["streamType"] = "LIVE";
    media["contentType"] = content_type;
    m["media"] = media;
    if (autoplay) {
        m["autoplay"] = true;
        // Set before the request goes out, because the reader may handle a PLAYING status before
        // Request returns.
        play_pending_.store(true);
    }
    Json::Value answer;
    if (!Request(kCastMedia, m, no_wait, &answer)) return false;
    if (no_wait) return true;
    // An answer of any other type, or one without a status, counts as a failed load, even though
    // the receiver did reply.
    const Json::Value* status = TypeOf(answer) == "MEDIA_STATUS" ? FirstStatus(answer) : nullptr;
    if (status == nullptr) return false;
    const int32_t state = StateOf(Member(*status, "playerState"));
    return state == kStatePlaying || state == kStateBuffering;
}

// kStateUnknown stands for several outcomes: no_wait, a failed request, and an answer without a
// playerState. Callers that need to know whether the command arrived cannot tell from this value.
int32_t SDevice::MediaCommand(const char* type, bool no_wait) {
    Json::Value m = NewRequest(type);
    m["mediaSessionId"] = GetMediaSessionId();
    Json::Value answer;
    if (!Request(kCastMedia, m, no_wait, &answer) || no_wait) return kStateUnknown;
    const Json::Value* status = TypeOf(answer) == "MEDIA_STATUS" ? FirstStatus(answer) : nullptr;
    if (status == nullptr || !status->isMember("playerState")) return kStateUnknown;
    return StateOf((*status)["playerState"]);
}

int32_t SDevice::Stop(bool no_wait) {
    if (fd_ < 0 || GetMediaSessionId() == 0) return 0;
    // Cleared first, so that a PLAYING status still under way does not make HandleStatus send a
    // PLAY after the stop.
    play_pending_.store(false);
    if (GetPlayerState() == kStateIdle) return 1;
    const int32_t state = MediaCommand("STOP", no_wait);
    {
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        // Forgotten only after the command, which reads the id. A second Stop then returns 0 until
        // a new media status brings another id.
        media_session_id_ = 0;
    }
    // With no_wait MediaCommand returns kStateUnknown, so 1 then means only that no confirmation
    // was asked for.
    return state == kStateIdle ? 1 : (no_wait ? 1 : 0);
}

bool SDevice::SetVolume(float level) {
    if (!std::isfinite(level)) return false;
    Json::Value m;
    {
        std::lock_guard<std::recursive_mutex> hold(state_mutex_);
        // A level within the tolerance of the last known one succeeds without sending anything.
        if (!Differs(level, last_volume_)) return true;
        m = NewRequest("SET_VOLUME");
        Json::Value volume(Json::objectValue);
        volume["level"] = level;
        m["volume"] = volume;
        // Recorded before the request is sent, so a status arriving straight afterwards already
        // falls into the echo window. The lock block ends before the send, but when SyncVolume is
        // the caller it still holds the mutex, which is one reason the request does not wait.
        last_volume_ = level;
        last_volume_time_ = CastHost().NowMs();
    }
    return Request(kCastReceiver, m, true, nullptr);
}

// Asks the receiver and waits up to 15 s, so it is not for the session thread; LastVolume is the
// call that never asks. A failed request and an answer without a usable level both give 1.0, the
// same as full volume.
float SDevice::GetVolume() {
    Json::Value m = NewRequest("GET_STATUS");
    Json::Value answer;
    float level = 1.0f;
    if (!Request(kCastReceiver, m, false, &answer) || !ReadLevel(answer, &level)) return 1.0f;
    return level;
}

float SDevice::LastVolume() {
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    return last_volume_;
}

bool SDevice::SendConnection(const char* type) {
    Json::Value m(Json::objectValue);
    m["type"] = type;
    // CONNECT replaces the whole message with the one that carries the sender's details; other
    // types go out with just an empty origin.
    if (oxa::strings::equals_nocase(type, "CONNECT"))
        m = ConnectMessage();
    else
        m["origin"] = Json::Value(Json::objectValue);
    return SendJson(kCastConnection, m);
}

// Both steps are needed: stopping_ ends the socket waits and the reader, which look at it between
// polls, while a caller asleep on an answer sees only its event, which MarkClosed sets through
// FailPending.
void SDevice::Cancel() {
    stopping_.store(true, std::memory_order_release);
    MarkClosed(false);
}

uint32_t SDevice::GetMediaSessionId() {
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    return media_session_id_;
}

// Returns a copy made under the lock, because Handshake may replace the id while the session
// thread is sending.
std::string SDevice::GetDestinationId() {
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    return destination_id_;
}

std::string SDevice::GetSessionId() {
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    return session_id_;
}

int32_t SDevice::GetPlayerState() {
    std::lock_guard<std::recursive_mutex> hold(state_mutex_);
    return player_state_;
}

}  // namespace ovix::mp::cast
