/*
 * Speaks the client side of SMB1 over one TCP connection: lookup, negotiate, login and tree
 * connect, then file, listing and transaction requests. Requests are built by hand as
 * little-endian bodies and go through Exchange or, where a reply may come in several parts,
 * Transact. Replies are matched to requests by the command byte alone, so CTurn admits one waiting
 * request per command. Callers share the socket: one reads for all and leaves the others' replies
 * in replies_. A failed or timed-out transfer ends in Break, which shuts the socket down and wakes
 * the waiters; Connect then starts afresh.
 */
#include "shares/smb1_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "services/net_quit.h"
#include "shares/smb_auth.h"
#include "shares/smb_context.h"
#include "shares/wire_bytes.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::smb {

namespace {

// Besides naming the request, the command byte is what Receive matches replies by and the index
// into awaited_, so two requests with the same byte cannot wait at once.
constexpr uint8_t kNegotiate = 0x72;
constexpr uint8_t kSessionSetup = 0x73;
constexpr uint8_t kTreeConnect = 0x75;
constexpr uint8_t kTransaction = 0x25;
constexpr uint8_t kTransaction2 = 0x32;
constexpr uint8_t kNtCreate = 0xA2;
constexpr uint8_t kReadAndX = 0x2E;
constexpr uint8_t kWriteAndX = 0x2F;
constexpr uint8_t kQueryInformation = 0x08;
constexpr uint8_t kClose = 0x04;
constexpr uint8_t kDelete = 0x06;
constexpr uint8_t kCreateDirectory = 0x00;
constexpr uint8_t kDeleteDirectory = 0x01;
constexpr uint8_t kRename = 0x07;
constexpr uint8_t kEcho = 0x2B;
constexpr uint8_t kTreeDisconnect = 0x71;
constexpr uint8_t kLogoff = 0x74;

// No refusal in the login's first round: the server asks with it for the second message.
constexpr uint32_t kStatusMoreProcessing = 0xC0000016;

// What an NT status of a refused request says of the file or the login.
util::EOpenFailure FailureOfStatus(uint32_t status, util::EOpenFailure otherwise) {
    switch (status) {
        case 0xC000000F:  // STATUS_NO_SUCH_FILE
        case 0xC0000033:  // STATUS_OBJECT_NAME_INVALID
        case 0xC0000034:  // STATUS_OBJECT_NAME_NOT_FOUND
        case 0xC0000039:  // STATUS_OBJECT_PATH_INVALID
        case 0xC000003A:  // STATUS_OBJECT_PATH_NOT_FOUND
        case 0xC000003B:  // STATUS_OBJECT_PATH_SYNTAX_BAD
        case 0xC00000CC:  // STATUS_BAD_NETWORK_NAME: no such share
            return util::EOpenFailure::kNoSuchFile;
        case 0xC0000022:  // STATUS_ACCESS_DENIED: a share or file the login may not use
            return util::EOpenFailure::kAccessDenied;
        case 0xC0000064:  // STATUS_NO_SUCH_USER
        case 0xC000006A:  // STATUS_WRONG_PASSWORD
        case 0xC000006D:  // STATUS_LOGON_FAILURE
        case 0xC000006E:  // STATUS_ACCOUNT_RESTRICTION
        case 0xC0000071:  // STATUS_PASSWORD_EXPIRED
        case 0xC0000072:  // STATUS_ACCOUNT_DISABLED
        case 0xC0000234:  // STATUS_ACCOUNT_LOCKED_OUT
            return util::EOpenFailure::kLoginRefused;
        // The caller says what an unlisted status means: the connect steps pass a refused login,
        // while Open passes a default value and acts only on a missing file or denied access.
        default:
            return otherwise;
    }
}

constexpr uint32_t kCapUnicode = 0x4;
constexpr uint32_t kCapLargeReadX = 0x4000;
constexpr uint32_t kCapLargeWriteX = 0x8000;
constexpr uint32_t kCapExtendedSecurity = 0x80000000;

// Offered as this client's buffer size and as the most data one transaction may return; it has to
// fit the 16-bit fields it is written into.
constexpr uint16_t kMaxDataCount = 0xFDFC;  // 65020
// A listing of more entries than this is cut there.
constexpr uint32_t kMaxListed = 1000000;
// Pieces of one transaction reply gathered at most.
constexpr int kMaxParts = 256;

// The order matters: the server answers with an index into this list, and kNtLm012 must stay the
// index of "NT LM 0.12".
constexpr const char* kDialects[] = {"PC NETWORK PROGRAM 1.0",
                                     "LANMAN1.0",
                                     "Windows for Workgroups 3.1a",
                                     "LM1.2X002",
                                     "LANMAN2.1",
                                     "NT LM 0.12"};
constexpr uint16_t kNtLm012 = 5;
constexpr const char* kNativeOs = "Linux";
constexpr const char* kNativeLanManager = "KestrovPX";

// The multiplex id of each new connection: 1 to 0xFFFE, then 1 again; never
// 0 or 0xFFFF.
uint16_t NextRequestId() {
    static std::atomic<uint32_t> s_counter{0};
    uint32_t seen = s_counter.load();
    uint32_t next = 0;
    // The wrapped value itself is stored, so 0xFFFE is followed by 1 even when several connections
    // open at once. When another thread was faster, the exchange refreshes `seen` and the next id
    // is worked out again.
    do {
        next = seen + 1 > 0xFFFE ? 1 : seen + 1;
    } while (!s_counter.compare_exchange_weak(seen, next));
    return static_cast<uint16_t>(next);
}

using wire::CReader;
using wire::Put16;
using wire::Put32;
using wire::Put8;
using wire::Set16;
using wire::Set32;

// A zero-terminated string of a reply, ended at the message's end when the
// terminator is missing.
std::string ReadString(CReader& r, bool unicode) {
    std::string out;
    if (unicode) {
        // The units are counted first and converted together. The terminator is read but not
        // counted, which leaves the reader at the following string.
        const uint8_t* start = r.Here();
        size_t units = 0;
        uint32_t c = 0;
        while (r.U16(c) && c != 0) ++units;
        return util::Utf8OfUtf16LeLossy(start, units);
    }
    uint32_t c = 0;
    while (r.U8(c) && c != 0) out.push_back(static_cast<char>(c));
    return out;
}

// The parameter words of a reply: WordCount, then the words; `words` points
// at them, `bytes` at the bytes after ByteCount (bounded by the message).
struct SReply {
    // The pointers lead into the message's own buffer, so a reply split this way must not be used
    // after its message is gone.
    const uint8_t* words = nullptr;
    size_t wordBytes = 0;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    size_t bytesOffset = 0;  // from the start of the SMB header
    bool empty = true;
};
bool SplitReply(const CProtocolSMBTCPD::SMessage& m, SReply& out) {
    const size_t size = m.BodySize();
    const uint8_t* body = m.Body();
    if (size < 1) return false;
    const size_t wc = body[0];
    // A 7-byte body with WordCount 2 passes: 5 bytes for count and words, then 2 for ByteCount,
    // and no bytes behind. With WordCount 4 it would need 9 and is refused. A body too short for
    // ByteCount still passes, with a count of 0.
    if (1 + 2 * wc > size) return false;
    out.words = body + 1;
    out.wordBytes = 2 * wc;
    size_t at = 1 + 2 * wc;
    size_t count = 0;
    if (size - at >= 2) {
        count = body[at] | (size_t{body[at + 1]} << 8);
        at += 2;
    }
    out.bytes = body + at;
    out.bytesOffset = CProtocolSMBTCPD::kSmbHeader + at;
    // ByteCount never reaches past the message.
    out.byteCount = std::min(count, size - at);
    // A reply of status alone has neither words nor bytes. That is no parse error, so callers that
    // need fields test this or wordBytes themselves.
    out.empty = wc == 0 && count == 0;
    return true;
}

// Takes a byte offset, not a word index, because many reply fields start at odd offsets. Bytes 34
// 12 read with width 2 give 0x1234. A field past the words reads as 0, so callers check wordBytes
// where a 0 would mislead.
uint32_t Word(const SReply& r, size_t byte_offset, size_t width) {
    if (byte_offset + width > r.wordBytes) return 0;
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint32_t{r.words[byte_offset + i]} << (8 * i);
    return v;
}

// A FILETIME counts 100-nanosecond steps from 1601, and the constant is the distance to 1970.
// 116444736010000000 gives 1; earlier times are answered as 0, since the unsigned subtraction
// would wrap.
int64_t UnixOfFiletime(uint64_t ft) {
    if (ft < 116444736000000000ull) return 0;
    return static_cast<int64_t>((ft - 116444736000000000ull) / 10000000ull);
}

// The AndX head of a request: no further command.
void PutAndX(std::vector<uint8_t>& b) {
    Put8(b, 0xFF);
    Put8(b, 0);
    Put16(b, 0);
}

// Finishes a body: ByteCount at `count_at` becomes the bytes after it.
void PatchByteCount(std::vector<uint8_t>& b, size_t count_at) {
    // Must run after the last byte is appended. The count leaves out its own two bytes: with the
    // field at 1 and a body of 10 bytes it becomes 7.
    Set16(b, count_at, static_cast<uint32_t>(b.size() - count_at - 2));
}

// Pads to a multiple of 4 counted from the SMB header.
void PadTo4(std::vector<uint8_t>& b) {
    while ((b.size() + CProtocolSMBTCPD::kSmbHeader) % 4 != 0) Put8(b, 0);
}

uint32_t KindOfAttributes(uint32_t ext) {
    // Keeps the read-only, hidden and system bits and adds exactly one kind bit. QueryInformation
    // can therefore use 0 for a failed request.
    return (ext & 7) | ((ext & 0x10) != 0 ? oxa::fs::kind_directory : oxa::fs::kind_file);
}

}  // namespace

// Compares without regard to case. A null or unknown name is no error but falls back to LM+NTLM.
int CNatLayerSMB::LevelOfAuthName(const char* name) {
    if (name == nullptr) return kLevelLmNtlm;
    struct SName {
        const char* text;
        int level;
    };
    static constexpr SName kNames[] = {{"LM+NTLM", kLevelLmNtlm},
                                       {"NTLM", kLevelNtlm},
                                       {"NTLM2", kLevelNtlm2},
                                       {"LM", kLevelLm},
                                       {"PLAIN", kLevelPlain}};
    for (const SName& n : kNames) {
        if (::strcasecmp(name, n.text) == 0) return n.level;
    }
    return kLevelLmNtlm;
}

namespace {

// A login written with its domain, as Windows asks for one ("DOMAIN\\user"):
// the domain goes into the domain field and the NTLMv2 hash, the rest is the
// user. Without a backslash the domain stays empty (the server's is used).
void SplitDomainUser(const std::string& login, std::string& domain, std::string& user) {
    // The first backslash splits: "A\b\c" gives domain "A" and user "b\c", and a leading backslash
    // gives an empty domain, as if none had been written.
    const size_t separator = login.find('\\');
    if (separator == std::string::npos) {
        domain.clear();
        user = login;
        return;
    }
    domain = login.substr(0, separator);
    user = login.substr(separator + 1);
}

}  // namespace

// Paired with the -1 in the destructor; the two must stay balanced.
CNatLayerSMB::CNatLayerSMB() { CSMBContext::NoteSmb1Layer(1); }

CNatLayerSMB::~CNatLayerSMB() {
    Disconnect();
    CSMBContext::NoteSmb1Layer(-1);
}

// Readies the object for another Connect. The socket leaves the quit's list before it is closed,
// because its number may be reused at once and the quit would then act on a stranger's socket. fd_
// and framing_ change outside the mutex, so no other thread may have a request running here. The
// queues are not reset: each CTurn undoes its own entry.
void CNatLayerSMB::Disconnect() {
    if (fd_ >= 0) {
        util::UnlistNetSocket(fd_);
        ::close(fd_);
    }
    fd_ = -1;
    framing_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    replies_.clear();
    reading_ = false;
    broken_.store(false, std::memory_order_release);
}

// Shuts the socket down without closing it: a thread waiting in poll or recv wakes, and the
// descriptor number cannot be reused under it. Closing is left to Disconnect. The exchange lets
// the shutdown happen once. The mutex is taken here, so callers must have released it.
void CNatLayerSMB::Break() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!broken_.exchange(true, std::memory_order_acq_rel) && fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
    changed_.notify_all();
}

// Waits for two things. The ticket keeps the requests of one queue in order of arrival: with
// ticket 5 drawn and 4 being served, the wait lasts until the holder of 4 is destroyed. The
// awaited_ flag keeps equal commands apart across queues, as Truncate in the write queue and a
// listing in the pending queue both use kTransaction2.
CNatLayerSMB::CTurn::CTurn(CNatLayerSMB& layer, EQueue queue, uint8_t command)
    : layer_(layer), queue_(queue), command_(command) {
    std::unique_lock<std::mutex> lock(layer.mutex_);
    SQueue& q = layer.queues_[queue];
    const uint64_t ticket = q.next++;
    // Bounded: every request in flight ends within its connection's time-out.
    layer.changed_.wait(lock, [&] { return q.serving == ticket && !layer.awaited_[command]; });
    // Has to be set before the request is sent: ReadOnce drops replies whose command is not
    // awaited, and a quick answer would be lost.
    layer.awaited_[command] = true;
}

CNatLayerSMB::CTurn::~CTurn() {
    std::lock_guard<std::mutex> lock(layer_.mutex_);
    layer_.awaited_[command_] = false;
    // What came for this request after it ended (the parts of a reply it
    // gave up on) is no answer to the next one.
    std::erase_if(layer_.replies_, [this](const Message& m) { return m.command == command_; });
    // The flag, the leftovers and the ticket change under one lock, so the next turn starts clean.
    // All waiters are woken because they hold different tickets and the one that may go on is not
    // known here.
    ++layer_.queues_[queue_].serving;
    layer_.changed_.notify_all();
}

uint32_t CNatLayerSMB::MaxReadChunk() const {
    // Without large reads a reply must fit the server's buffer.
    if ((capabilities_ & kCapLargeReadX) != 0) return 61440;
    // 128 bytes are set aside for the headers: a buffer of 16644 allows 16516 bytes a read. A
    // buffer of 128 or less still gives 512, so a read loop always moves on.
    const uint32_t room = maxBuffer_ > 128 ? maxBuffer_ - 128u : 512u;
    return std::min<uint32_t>(room, 61440);
}

uint32_t CNatLayerSMB::MaxWriteChunk() const {
    if ((capabilities_ & kCapLargeWriteX) != 0) return 61440;
    // The request, headers and all, must fit the server's buffer.
    const uint32_t buffer = serverMaxBuffer_ != 0 ? serverMaxBuffer_ : maxBuffer_;
    // Works from the server's full 32-bit size where there is one, since maxBuffer_ is capped for
    // its 16-bit field. A size of 4356 allows 4228 bytes a write.
    const uint32_t room = buffer > 128 ? buffer - 128u : 512u;
    return std::min<uint32_t>(room, 61440);
}

void CNatLayerSMB::PutString(std::vector<uint8_t>& body, const std::string& text, bool pad) const {
    if (Unicode()) {
        // UTF-16 text must start at an even offset from the SMB header. Callers pass no padding
        // for a string that follows another one, which is even already, and for transaction
        // parameters, whose block Transact aligns as a whole.
        if (pad && (body.size() + CProtocolSMBTCPD::kSmbHeader) % 2 != 0) Put8(body, 0);
        const auth::Bytes u = auth::Utf16Le(text);
        body.insert(body.end(), u.begin(), u.end());
        Put16(body, 0);
    } else {
        body.insert(body.end(), text.begin(), text.end());
        Put8(body, 0);
    }
}

bool CNatLayerSMB::Send(uint8_t command, const std::vector<uint8_t>& body) {
    if (!Connected() || framing_ == nullptr) return false;
    const std::vector<uint8_t> frame = framing_->Frame(command, body.data(), body.size());
    bool sent_all = true;
    {
        // Keeps the frames of concurrent callers whole, since one frame may need several sends. It
        // is not mutex_, so replies can still be read and handed over while a sender waits for
        // room.
        std::lock_guard<std::mutex> lock(sendMutex_);
        size_t sent = 0;
        const int64_t deadline = util::SteadyMs() + options_.timeoutMs;
        while (sent < frame.size()) {
            const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            // The socket does not block, so a full send buffer shows as EAGAIN; the wait for room
            // uses what is left of the one deadline for the whole frame. An interrupted call takes
            // the same way.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                const int64_t left = deadline - util::SteadyMs();
                pollfd p{fd_, POLLOUT, 0};
                if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) >= 0) continue;
            }
            sent_all = false;
            break;
        }
    }
    // A frame cut off part way leaves the server in the middle of a message, so nothing further
    // could be sent on this stream.
    if (!sent_all) {
        Break();
        return false;
    }
    lastTraffic_.store(CSMBContext::NowMs(), std::memory_order_release);
    return true;
}

// Called with the lock held and reading_ set by the caller. The lock is released for the wait, so
// others can queue, and taken again before framing_ and replies_ are touched. reading_ keeps a
// second thread off the socket; otherwise two chunks could reach the framing in the wrong order.
// True means go on, also when nothing came in time; false means the stream has ended or is broken.
bool CNatLayerSMB::ReadOnce(std::unique_lock<std::mutex>& lock, int wait_ms) {
    lock.unlock();
    uint8_t buf[65536];
    ssize_t n = 0;
    bool ended = false;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait_ms);
    // A signal that interrupts the wait counts as nothing received, and the caller's loop decides
    // by its own deadline.
    if (r < 0) {
        ended = errno != EINTR;
    } else if (r > 0) {
        n = ::recv(fd_, buf, sizeof buf, 0);
        // 0: the server closed the connection.
        ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
        if (n < 0) n = 0;
    }
    lock.lock();
    if (ended) return false;
    if (n == 0) return true;
    lastTraffic_.store(CSMBContext::NowMs(), std::memory_order_release);
    // The framing has lost its place in the stream and takes no more bytes, so the caller has to
    // break the connection.
    if (!framing_->OnReceive(buf, static_cast<size_t>(n))) return false;
    while (framing_->HasMessage()) {
        Message m = framing_->TakeMessage();
        // Replies nobody waits for (an echo's, a late one) are dropped.
        if (awaited_[m.command]) replies_.push_back(std::move(m));
    }
    return true;
}

bool CNatLayerSMB::Receive(uint8_t command, Message& out) {
    const int64_t deadline = util::SteadyMs() + options_.timeoutMs;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Looked for before the connection is tested, so a reply that another caller already
        // handed over is still delivered after the connection broke.
        const auto found =
            std::find_if(replies_.begin(), replies_.end(),
                         [command](const Message& m) { return m.command == command; });
        if (found != replies_.end()) {
            out = std::move(*found);
            replies_.erase(found);
            return true;
        }
        if (!Connected() || framing_ == nullptr) return false;
        const int64_t left = deadline - util::SteadyMs();
        // A time-out costs the whole connection, not just this request: with replies matched by
        // command alone, a late answer could pass for the answer to the next request of the same
        // kind.
        if (left <= 0) break;
        if (reading_) {
            // Another caller reads; it hands this reply over when it comes.
            changed_.wait_for(lock, std::chrono::milliseconds(left));
            continue;
        }
        reading_ = true;
        const bool ok = ReadOnce(lock, static_cast<int>(left));
        // Cleared and announced after every read, failed ones included. This caller may now leave
        // with its reply, and one of those still waiting has to take over the reading.
        reading_ = false;
        changed_.notify_all();
        if (!ok) break;
    }
    // Break takes the same mutex, which cannot be locked twice by one thread.
    lock.unlock();
    Break();
    return false;
}

// True means that a reply arrived, not that the server agreed; callers look at its status. The
// turn lasts until the return, so the reply is taken out before the destructor clears what is left
// for this command. The status is also kept for Connect, which turns it into a reason.
bool CNatLayerSMB::Exchange(EQueue queue, uint8_t command, const std::vector<uint8_t>& body,
                            Message& out) {
    CTurn turn(*this, queue, command);
    if (!Send(command, body) || !Receive(command, out)) return false;
    lastStatus_.store(out.status, std::memory_order_release);
    return true;
}

// True only when an echo was sent. First it reads without waiting whatever lies in the socket, so
// an idle connection notices that the server has closed it; that is skipped while another caller
// reads. Connections made for listing are left alone.
bool CNatLayerSMB::KeepAlive(int64_t now_ms) {
    if (!Connected() || options_.listing) return false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reading_ && framing_ != nullptr) {
            reading_ = true;
            const bool ok = ReadOnce(lock, 0);
            reading_ = false;
            changed_.notify_all();
            if (!ok) {
                lock.unlock();
                Break();
                return false;
            }
        }
    }
    // Traffic in either direction counts, so a busy connection sends no echoes. The echo takes no
    // turn because nobody waits for its reply.
    if (now_ms - LastTrafficMs() < kEchoIdleMs) return false;
    std::vector<uint8_t> body;
    Put8(body, 1);   // WordCount
    Put16(body, 1);  // EchoCount
    Put16(body, 0);  // no bytes
    // Its reply is dropped by whichever caller reads next.
    return Send(kEcho, body);
}

// The steps depend on each other: Negotiate finds out the buffer sizes, capabilities and
// challenge, SessionSetup needs them to log in and obtains the user id, and TreeConnect sends that
// id to reach the share. Whatever an earlier connection learned is reset first. Any answer but Ok
// leaves the object disconnected.
CNatLayerSMB::EConnect CNatLayerSMB::Connect(const SOptions& options) {
    Disconnect();
    options_ = options;
    level_ = options.level;
    failure_ = util::EOpenFailure::kUnknown;
    lastStatus_ = 0;
    names_.clear();
    capabilities_ = 0;
    challenge_.clear();
    securityBlob_.clear();
    extended_ = false;
    callId_ = 1;
    lastTraffic_.store(CSMBContext::NowMs(), std::memory_order_release);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string host = options.host;
    // The brackets around an IPv6 address belong to the URL form; getaddrinfo wants the bare
    // address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = std::to_string(options.port);
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        failure_ = util::EOpenFailure::kUnreachable;
        return EConnect::Failed;
    }
    // The addresses are tried in the order given, and the first that connects ends the loop by
    // setting fd_.
    for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // The quit ends every wait on it (services/net_quit.h).
        util::ListNetSocket(fd);
        bool open = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        // A connect on a non-blocking socket usually goes on in the background. Becoming writable
        // only says that the attempt is over; SO_ERROR says how it went. With a time-out of 30000
        // ms each address gets 20000, with 5000 it gets 5000.
        if (!open && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, std::min(options.timeoutMs, 20000)) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        if (!open) {
            util::UnlistNetSocket(fd);
            ::close(fd);
            continue;
        }
        // Requests are small and wait for their replies, so they should not be held back to be
        // joined with later data.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fd_ = fd;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
        failure_ = util::EOpenFailure::kUnreachable;
        return EConnect::Failed;
    }
    // A new framing for each connection: no bytes, ids or broken mark of an earlier stream carry
    // over.
    framing_ = std::make_unique<CProtocolSMBTCPD>(options.owner, NextRequestId());
    // Relies on the numeric order of the level constants: those from kLevelLmNtlm to kLevelNtlm2
    // ask for extended security. A level added between them would ask for it too.
    if (level_ >= kLevelLmNtlm && level_ <= kLevelNtlm2) {
        framing_->SetFlags2(framing_->Flags2() | CProtocolSMBTCPD::kFlags2ExtendedSecurity);
    }
    EConnect result = Negotiate();
    if (result == EConnect::Ok) {
        // Zeroed before each step, so a refusal decided by this client is not explained by a
        // status the server gave earlier.
        lastStatus_ = 0;
        result = SessionSetup();
        // Refused here is the login: by the server, or by this client when
        // the server would have the password in clear.
        if (result == EConnect::Refused) {
            failure_ = FailureOfStatus(lastStatus_, util::EOpenFailure::kLoginRefused);
            // At this step there is no file or share yet, so denied access can only concern the
            // login.
            if (failure_ == util::EOpenFailure::kAccessDenied)
                failure_ = util::EOpenFailure::kLoginRefused;
        }
    }
    if (result == EConnect::Ok) {
        lastStatus_ = 0;
        result = TreeConnect();
        // Here denied access and a missing share are kept as they are, since the login itself has
        // already succeeded.
        if (result == EConnect::Refused)
            failure_ = FailureOfStatus(lastStatus_, util::EOpenFailure::kLoginRefused);
    }
    // failure_ outlives the disconnect, so the reason can still be asked for.
    if (result != EConnect::Ok) Disconnect();
    return result;
}

CNatLayerSMB::EConnect CNatLayerSMB::Negotiate() {
    std::vector<uint8_t> body;
    Put8(body, 0);  // WordCount
    Put16(body, 0);
    for (const char* d : kDialects) {
        // A dialect goes as a 0x02 byte, its text and the terminating zero, hence the 1 added to
        // the length.
        Put8(body, 0x02);
        body.insert(body.end(), d, d + std::strlen(d) + 1);
    }
    PatchByteCount(body, 1);
    Message m;
    if (!Exchange(kQueuePending, kNegotiate, body, m)) return EConnect::Failed;
    SReply r;
    if (m.status != 0 || !SplitReply(m, r) || r.empty) return EConnect::Failed;
    const uint32_t dialect = Word(r, 0, 2);
    // A server that accepts none of the dialects answers 0xFFFF, which lands here with any other
    // index past the list.
    if (dialect > kNtLm012) return EConnect::NoDialect;
    // Only NT LM 0.12 has the reply this client reads.
    if (dialect != kNtLm012 || r.wordBytes < 34) return EConnect::Failed;
    securityMode_ = static_cast<uint8_t>(Word(r, 2, 1));
    serverMaxBuffer_ = Word(r, 7, 4);
    sessionKey_ = Word(r, 15, 4);
    capabilities_ = Word(r, 19, 4);
    const uint32_t challenge_length = Word(r, 33, 1);
    // maxBuffer_ has 16 bits. A server size of 16644 is kept, while 0 or anything above 65020
    // becomes 65020.
    const uint32_t low = serverMaxBuffer_ & 0xFFFF;
    maxBuffer_ = (serverMaxBuffer_ > kMaxDataCount || low == 0)
                     ? kMaxDataCount
                     : static_cast<uint16_t>(serverMaxBuffer_);
    uint16_t flags2 = framing_->Flags2();
    // The flag tells the server how to read the strings, so it has to agree with what PutString
    // writes.
    if (!Unicode()) flags2 &= static_cast<uint16_t>(~CProtocolSMBTCPD::kFlags2Unicode);
    const bool asked_extended = (flags2 & CProtocolSMBTCPD::kFlags2ExtendedSecurity) != 0;
    // Both sides must want extended security; otherwise the reply carries a bare challenge and the
    // plain login follows.
    extended_ = asked_extended && (capabilities_ & kCapExtendedSecurity) != 0;
    CReader bytes(r.bytes, r.byteCount);
    if (extended_) {
        // The server's 16-byte GUID stands before the security blob. A reply too short for it is
        // treated as one without extended security.
        if (!bytes.Skip(16)) {
            extended_ = false;
        } else {
            securityBlob_.assign(bytes.Here(), bytes.Here() + bytes.Left());
        }
    } else {
        if (challenge_length == 8 && bytes.Left() >= 8) {
            challenge_.assign(bytes.Here(), bytes.Here() + 8);
            bytes.Skip(8);
        }
        // Domain and server name, in the reply's character set.
        const bool unicode = (m.smb[11] & 0x80) != 0;
        for (int i = 0; i < 2 && bytes.Left() > 0; ++i) {
            std::string name = ReadString(bytes, unicode);
            if (!name.empty()) names_.push_back(std::move(name));
        }
    }
    if (!extended_) flags2 &= static_cast<uint16_t>(~CProtocolSMBTCPD::kFlags2ExtendedSecurity);
    framing_->SetFlags2(flags2);
    return EConnect::Ok;
}

CNatLayerSMB::EConnect CNatLayerSMB::SessionSetup() {
    return extended_ ? SessionSetupExtended() : SessionSetupPlain();
}

CNatLayerSMB::EConnect CNatLayerSMB::SessionSetupExtended() {
    // Of the bits in the mask, those the server announced are offered back, Unicode (0x4) among
    // them. Large reads (0x4000) and extended security are offered in any case.
    uint32_t caps = (capabilities_ & 0x6C) | 0x4210 | kCapExtendedSecurity;
    auth::Bytes blob = auth::NtlmsspNegotiate();
    // Round 0 sends the opening NTLMSSP message, and its reply's challenge is turned into the blob
    // that round 1 sends. A server may accept in either round, but asking for more after the
    // second counts as a refusal.
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> body;
        Put8(body, 12);
        PutAndX(body);
        Put16(body, maxBuffer_);
        Put16(body, 1);  // MaxMpxCount
        Put16(body, 1);  // VcNumber
        Put32(body, sessionKey_);
        Put16(body, static_cast<uint32_t>(blob.size()));
        Put32(body, 0);
        Put32(body, caps);
        const size_t count_at = body.size();
        Put16(body, 0);
        body.insert(body.end(), blob.begin(), blob.end());
        PutString(body, kNativeOs);
        PutString(body, kNativeLanManager);
        PatchByteCount(body, count_at);
        Message m;
        if (!Exchange(kQueuePending, kSessionSetup, body, m)) return EConnect::Failed;
        SReply r;
        if (!SplitReply(m, r)) return EConnect::Failed;
        if (m.status == 0) {
            if (r.empty) return EConnect::Refused;
            // The lowest bit of the action word says that the server let the user in as a guest.
            level_ = (Word(r, 4, 2) & 1) != 0 ? kLevelGuest : level_;
            // A session the user did not ask for is no log-in.
            if (level_ == kLevelGuest && !options_.anonymous) return EConnect::Refused;
            framing_->SetUserId(m.Uid());
            return EConnect::Ok;
        }
        if (m.status != kStatusMoreProcessing || round != 0) return EConnect::Refused;
        // The server's challenge: SecurityBlobLength of the bytes.
        const uint32_t length = Word(r, 6, 2);
        if (r.wordBytes < 8 || length > r.byteCount) return EConnect::Failed;
        // The user id given with the challenge names the half-made session; the second message
        // must carry it or the server cannot join the two.
        framing_->SetUserId(m.Uid());
        auth::SAuthenticateInput input;
        // An "NTLM2" entry is held to that form, and the other levels that get here share the
        // LmNtlm one.
        input.level = options_.level == kLevelNtlm2 ? auth::ELevel::Ntlm2 : auth::ELevel::LmNtlm;
        SplitDomainUser(options_.user, input.domain, input.user);
        input.password = options_.password;
        input.workstation = "KESTROVPX";
        input.clientChallenge = auth::RandomChallenge();
        input.timestamp = auth::WindowsTimeNow();
        input.anonymous = options_.anonymous;
        auth::SChallengeMessage parsed;
        // The domain, then the server's own name, as a negotiate without
        // extended security gives them.
        if (auth::ParseChallenge(r.bytes, length, parsed) && !parsed.names[1].empty() &&
            names_.empty()) {
            names_.push_back(parsed.names[1]);
            if (!parsed.names[0].empty()) names_.push_back(parsed.names[0]);
        }
        // A challenge that does not parse, or one an "NTLM2" entry cannot
        // answer, ends the set-up here: nothing of the password leaves.
        if (!auth::NtlmsspAuthenticate(input, r.bytes, length, blob)) return EConnect::Refused;
    }
    return EConnect::Refused;
}

CNatLayerSMB::EConnect CNatLayerSMB::SessionSetupPlain() {
    // Bit 0 tells user-level from share-level security. At share level no account is sent here,
    // and the password goes with the tree connect.
    const bool user_level = (securityMode_ & 1) != 0;
    std::string domain;
    std::string user;
    SplitDomainUser(options_.user, domain, user);
    // Without a domain in the login the one the server named in the negotiate is used, and "?"
    // when it named none.
    if (domain.empty()) domain = names_.empty() ? "?" : names_.front();
    const bool encrypt = (securityMode_ & 2) != 0;
    std::vector<uint8_t> oem;
    std::vector<uint8_t> uni;
    if (options_.anonymous) {
        // MS-NLMP's anonymous form: nothing of any entry.
    } else if (!user_level) {
        // Share-level security: the password goes with the tree connect.
    } else if (challenge_.size() == 8 && encrypt) {
        auth::Challenge8 challenge{};
        std::copy(challenge_.begin(), challenge_.end(), challenge.begin());
        // The NTLMv2 hash covers domain and user, so the domain sent further down must be the same
        // string as the one used here. The response goes into the first password field and the
        // second stays empty.
        if (level_ == kLevelLmV2 || level_ == kLevelNtlm2) {
            const auth::Challenge8 client = auth::RandomChallenge();
            const auth::SNtlmV2 v2 =
                auth::NtlmV2Response(domain, user, options_.password, challenge, client,
                                     auth::WindowsTimeNow(), auth::Bytes());
            oem.assign(v2.lm.begin(), v2.lm.end());
            level_ = kLevelLmV2;
        } else {
            // No response is derived from the LM hash: the NTLMv1 response
            // fills both fields.
            const auth::Response24 nt = auth::NtlmResponse(options_.password, challenge);
            oem.assign(nt.begin(), nt.end());
            uni = oem;
            level_ = kLevelLmNtlm;
        }
    } else if (level_ == kLevelPlain) {
        // Clear text is only the "PLAIN" entries' own choice.
        if (Unicode()) {
            uni = auth::Utf16Le(options_.password);
        } else {
            oem.assign(options_.password.begin(), options_.password.end());
        }
    } else {
        // No challenge or no encryption asked: the password would leave in
        // clear, which no other entry agreed to.
        return EConnect::Refused;
    }
    std::vector<uint8_t> body;
    Put8(body, 13);
    PutAndX(body);
    Put16(body, maxBuffer_);
    Put16(body, 1);
    Put16(body, 1);
    Put32(body, sessionKey_);
    Put16(body, static_cast<uint32_t>(oem.size()));
    Put16(body, static_cast<uint32_t>(uni.size()));
    Put32(body, 0);
    Put32(body, (capabilities_ & 0x6C) | 0x4210);
    const size_t count_at = body.size();
    Put16(body, 0);
    body.insert(body.end(), oem.begin(), oem.end());
    body.insert(body.end(), uni.begin(), uni.end());
    std::string account = options_.anonymous || !user_level ? std::string() : user;
    // Only a to z are changed, so the bytes of other characters go out as they are.
    if (!Unicode()) {
        for (char& c : account) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    // The account alone is padded; the strings behind it start right after a two-byte terminator
    // and are even already. The fixed part is 29 bytes and two 24-byte responses make it 77, so
    // with Unicode one pad byte follows.
    PutString(body, account);
    PutString(body, domain, false);
    PutString(body, kNativeOs, false);
    PutString(body, kNativeLanManager, false);
    PatchByteCount(body, count_at);
    Message m;
    if (!Exchange(kQueuePending, kSessionSetup, body, m)) return EConnect::Failed;
    SReply r;
    if (!SplitReply(m, r)) return EConnect::Failed;
    if (m.status != 0 || r.empty) return EConnect::Refused;
    // Being let in as a guest is a refusal when a named user was asked for. A share-level server
    // was sent no account, so there the bit is accepted.
    if ((Word(r, 4, 2) & 1) != 0 && !options_.anonymous && user_level) return EConnect::Refused;
    framing_->SetUserId(m.Uid());
    return EConnect::Ok;
}

CNatLayerSMB::EConnect CNatLayerSMB::TreeConnect() {
    std::string tree = "\\\\" + options_.host + "\\" + options_.share;
    const bool ipc =
        options_.share.size() == 4 && ::strcasecmp(options_.share.c_str(), "IPC$") == 0;
    std::vector<uint8_t> password(1, 0);
    const bool user_level = (securityMode_ & 1) != 0;
    // A share-level server gets the password here, by the login's rule: in clear for a "PLAIN"
    // entry, as a response when there is a challenge and encryption is on, and otherwise not at
    // all.
    if (!user_level && !options_.anonymous) {
        if (level_ == kLevelPlain) {
            password.assign(options_.password.begin(), options_.password.end());
            password.push_back(0);
        } else if (challenge_.size() == 8 && (securityMode_ & 2) != 0) {
            auth::Challenge8 challenge{};
            std::copy(challenge_.begin(), challenge_.end(), challenge.begin());
            const auth::Response24 nt = auth::NtlmResponse(options_.password, challenge);
            password.assign(nt.begin(), nt.end());
        } else {
            return EConnect::Refused;
        }
    }
    std::vector<uint8_t> body;
    Put8(body, 4);
    PutAndX(body);
    Put16(body, 0);
    Put16(body, password.size() == 1 ? 0 : static_cast<uint32_t>(password.size()));
    const size_t count_at = body.size();
    Put16(body, 0);
    body.insert(body.end(), password.begin(), password.end());
    PutString(body, tree);
    // The service type is single-byte text even when the path before it is Unicode. Five question
    // marks accept whatever type the share has.
    const char* service = ipc ? "IPC" : "?????";
    body.insert(body.end(), service, service + std::strlen(service) + 1);
    PatchByteCount(body, count_at);
    Message m;
    if (!Exchange(kQueuePending, kTreeConnect, body, m)) return EConnect::Failed;
    SReply r;
    if (m.status != 0 || !SplitReply(m, r) || r.empty) return EConnect::Refused;
    // The server chooses the tree id; the frames sent from now on carry it through the template.
    framing_->SetTreeId(m.Tid());
    return EConnect::Ok;
}

// The caller must hold the CTurn for `command` during the whole call, as the reply may come in
// several messages. `status` gets the server's refusal and stays 0 when the transport or the
// reply's form is to blame. After a false answer the outputs may be partly filled.
bool CNatLayerSMB::Transact(uint8_t command, const std::vector<uint16_t>& setup,
                            const std::string& name, const std::vector<uint8_t>& params,
                            const std::vector<uint8_t>& data, uint16_t max_params,
                            std::vector<uint8_t>& out_params, std::vector<uint8_t>& out_data,
                            uint32_t* status) {
    out_params.clear();
    out_data.clear();
    if (status != nullptr) *status = 0;
    std::vector<uint8_t> body;
    Put8(body, static_cast<uint32_t>(14 + setup.size()));
    Put16(body, static_cast<uint32_t>(params.size()));
    Put16(body, static_cast<uint32_t>(data.size()));
    Put16(body, max_params);
    Put16(body, kMaxDataCount);
    Put8(body, 0);
    Put8(body, 0);
    Put16(body, 0);  // Flags
    Put32(body, 0);  // Timeout
    Put16(body, 0);
    Put16(body, static_cast<uint32_t>(params.size()));
    const size_t param_offset_at = body.size();
    Put16(body, 0);
    Put16(body, static_cast<uint32_t>(data.size()));
    const size_t data_offset_at = body.size();
    Put16(body, 0);
    Put8(body, static_cast<uint32_t>(setup.size()));
    Put8(body, 0);
    for (uint16_t s : setup) Put16(body, s);
    const size_t count_at = body.size();
    Put16(body, 0);
    PutString(body, name);
    PadTo4(body);
    // Offsets count from the SMB header, 32 bytes before the body: parameters that start at body
    // position 68 are announced at 100.
    Set16(body, param_offset_at, static_cast<uint32_t>(body.size() + CProtocolSMBTCPD::kSmbHeader));
    body.insert(body.end(), params.begin(), params.end());
    PadTo4(body);
    Set16(body, data_offset_at,
          data.empty() ? 0 : static_cast<uint32_t>(body.size() + CProtocolSMBTCPD::kSmbHeader));
    body.insert(body.end(), data.begin(), data.end());
    PatchByteCount(body, count_at);
    if (!Send(command, body)) return false;

    uint32_t total_params = 0;
    uint32_t total_data = 0;
    uint32_t got_params = 0;
    uint32_t got_data = 0;
    for (int part = 0; part < kMaxParts; ++part) {
        Message m;
        if (!Receive(command, m)) return false;
        SReply r;
        if (!SplitReply(m, r)) return false;
        if (m.status != 0 && status != nullptr) *status = m.status;
        if (m.status != 0 || r.empty || r.wordBytes < 20) return false;
        // The first two are the totals of the whole answer. Then come, for parameters and again
        // for data, the size of this piece, its offset in this message and its place in the whole.
        const uint32_t tp = Word(r, 0, 2);
        const uint32_t td = Word(r, 2, 2);
        const uint32_t pc = Word(r, 6, 2);
        const uint32_t po = Word(r, 8, 2);
        const uint32_t pd = Word(r, 10, 2);
        const uint32_t dc = Word(r, 12, 2);
        const uint32_t dof = Word(r, 14, 2);
        const uint32_t dd = Word(r, 16, 2);
        if (part == 0) {
            // The first piece sizes the outputs. The totals are 16-bit, so neither buffer exceeds
            // 65535 bytes; totals in later pieces are not looked at, and their places are checked
            // against these.
            total_params = tp;
            total_data = td;
            out_params.assign(total_params, 0);
            out_data.assign(total_data, 0);
        }
        // Each piece must lie inside its message and inside the totals.
        const size_t size = m.smb.size();
        if ((pc != 0 && (size_t{po} + pc > size || size_t{pd} + pc > total_params)) ||
            (dc != 0 && (size_t{dof} + dc > size || size_t{dd} + dc > total_data))) {
            return false;
        }
        if (pc != 0) std::memcpy(out_params.data() + pd, m.smb.data() + po, pc);
        if (dc != 0) std::memcpy(out_data.data() + dd, m.smb.data() + dof, dc);
        got_params += pc;
        got_data += dc;
        if (got_params >= total_params && got_data >= total_data) return true;
        // A piece that brings nothing while something is still due would only lead to waiting for
        // the next one.
        if (pc == 0 && dc == 0) return false;
    }
    return false;
}

bool CNatLayerSMB::ListDirectory(const std::string& path, oxa::fs::dir_list& out, uint32_t exclude,
                                 uint32_t include) {
    out.clear();
    if (!Connected()) return false;
    // "Films" becomes "Films\*" and an empty path "*", the share's root. A path that already ends
    // in an asterisk is used as the pattern it is.
    std::string pattern = path;
    if (pattern.empty()) {
        pattern = "*";
    } else if (pattern.back() != '*') {
        pattern += "\\*";
    }
    // The server filters by these attributes before the masks below do, and
    // without the folder, hidden and system bits it sends plain files only:
    // an include of 0 (every kind, as the library scan and the folder
    // checks ask) must ask for them all, less what is excluded.
    constexpr uint32_t kEveryKind = 1 | 2 | 4 | oxa::fs::kind_file | oxa::fs::kind_directory;
    const uint32_t m = (include == 0 ? kEveryKind : include) & ~exclude;
    // 0x17 holds the read-only, hidden, system and folder bits, the ones the search word knows
    // among the kinds.
    uint32_t search = m & 0x17;
    // A single attribute is repeated in the high byte, which makes it required and not merely
    // allowed: 16 becomes 0x1010.
    if (m == 1 || m == 2 || m == 4 || m == 16) search = m * 0x101;
    uint32_t storage = 0;
    // The same choice again by storage type: 0x40 leaves folders out, 1 asks for folders alone and
    // 0 sets no limit.
    if (include != 0 && (include & 16) == 0) storage = 0x40;
    if (include == 16) storage = 1;

    // Held over all rounds, so the replies of another listing or of Truncate cannot get between
    // them.
    CTurn turn(*this, kQueuePending, kTransaction2);
    uint32_t sid = 0;
    bool end = false;
    std::string last_name;
    uint32_t seen = 0;
    for (int round = 0; !end && seen < kMaxListed; ++round) {
        std::vector<uint8_t> params;
        std::vector<uint16_t> setup;
        if (round == 0) {
            setup.push_back(1);  // FIND_FIRST2
            Put16(params, search);
            Put16(params, 0xFFFF);
            Put16(params, 6);  // close at end, return resume keys
            Put16(params, 0x0101);
            Put32(params, storage);
            PutString(params, pattern, false);
        } else {
            setup.push_back(2);  // FIND_NEXT2
            Put16(params, sid);
            Put16(params, 0xFFFF);
            Put16(params, 0x0101);
            Put32(params, 0);
            Put16(params, 8 | 2);  // continue from last, close at end
            PutString(params, last_name, false);
        }
        std::vector<uint8_t> rp;
        std::vector<uint8_t> rd;
        uint32_t status = 0;
        // The first reply has the two-byte search id in front of the other fields, hence room for
        // 10 bytes of parameters against 8 later on.
        if (!Transact(kTransaction2, setup, std::string(), params, std::vector<uint8_t>(),
                      round == 0 ? 10 : 8, rp, rd, &status)) {
            // Entries added by earlier rounds stay in the list although the answer is false.
            return false;
        }
        CReader p(rp.data(), rp.size());
        uint32_t count = 0;
        uint32_t eos = 0;
        if (round == 0 && !p.U16(sid)) return false;
        if (!p.U16(count) || !p.U16(eos)) return false;
        end = eos != 0;
        CReader d(rd.data(), rd.size());
        size_t entry_at = 0;
        for (uint32_t i = 0; i < count && seen < kMaxListed; ++i) {
            // Entries are found by their distance from the one before and not by reading on,
            // because a name may be followed by padding.
            if (!d.Seek(entry_at)) return false;
            uint32_t next = 0;
            uint32_t ext = 0;
            uint32_t length = 0;
            // Skipped are the file index (4), four times (32) and the file's two sizes (16);
            // attributes and name length follow.
            if (!d.U32(next) || !d.Skip(4 + 32 + 16) || !d.U32(ext) || !d.U32(length)) {
                return false;
            }
            if (length == 0 || length > d.Left()) return false;
            // A Unicode name's length is in bytes, so it is halved into units. A single-byte name
            // may include its terminator, and strnlen stops there.
            std::string name =
                Unicode() ? util::Utf8OfUtf16LeLossy(d.Here(), length / 2)
                          : std::string(reinterpret_cast<const char*>(d.Here()),
                                        ::strnlen(reinterpret_cast<const char*>(d.Here()), length));
            ++seen;
            // Kept for filtered entries too: the next round continues behind the last entry the
            // server sent, whether it was wanted or not.
            last_name = name;
            const uint32_t kind = KindOfAttributes(ext);
            // One excluded bit is enough to drop an entry, and one included bit is enough to keep
            // it. An exclude of 2 thus drops a hidden folder even when folders are included.
            const bool wanted =
                (exclude == 0 || (kind & exclude) == 0) && (include == 0 || (kind & include) != 0);
            if (wanted && (ListableName(name))) {
                if (uint32_t* bits = out.add(name)) *bits = kind;
            }
            if (next == 0) break;
            // entry_at starts at 0 and grows by no more than what is left, so this subtraction
            // cannot wrap.
            if (next > rd.size() - entry_at) return false;
            entry_at += next;
        }
        // Without new entries the next round would ask again behind the same name, so the listing
        // ends even when the end flag is not set.
        if (count == 0) break;
    }
    return true;
}

// Answers the kind bits, or 0 for any failure; a missing path and a lost connection look the same
// here.
uint32_t CNatLayerSMB::QueryInformation(const std::string& path) {
    std::vector<uint8_t> body;
    Put8(body, 0);
    Put16(body, 0);
    // 0x04 marks the text that follows as a string; the path counts from the share's root, hence
    // the backslash.
    Put8(body, 0x04);
    PutString(body, "\\" + path);
    PatchByteCount(body, 1);
    Message m;
    if (!Exchange(kQueuePending, kQueryInformation, body, m)) return 0;
    SReply r;
    if (m.status != 0 || !SplitReply(m, r) || r.empty || r.wordBytes < 2) return 0;
    return KindOfAttributes(Word(r, 0, 2));
}

bool CNatLayerSMB::Open(const std::string& path, const char* mode, SOpened& out) {
    if (mode == nullptr) return false;
    uint32_t access = 0;
    uint32_t attributes = 0;
    uint32_t share = 0;
    uint32_t disposition = 0;
    uint32_t options = 0;
    // The letters are applied in order and unknown ones, such as "b", are ignored. "r" opens an
    // existing file for reading. "r+" ends with access 0x183: 1 and 2 from the letters, 0x180
    // added below. "w" keeps disposition 0, which replaces an existing file, and "a" sets 3, which
    // opens the file or creates it.
    for (const char* c = mode; *c != '\0'; ++c) {
        switch (*c) {
            case 'r':
                access |= 0x1;
                disposition |= 0x1;
                options |= 0x800;
                attributes = 1;
                share = 1;
                break;
            case 'w':
                access |= 0x2;
                options &= ~0x800u;
                break;
            case 'a':
                access |= 0x4;
                disposition = 3;
                options &= ~0x800u;
                break;
            case '+':
                access |= 0x3;
                options &= ~0x800u;
                attributes = 0;
                share = 0;
                break;
            default:
                break;
        }
    }
    // Asks for something that is not a directory, so the server refuses to open a folder this way.
    options |= 0x40;
    // Writing needs read and attribute access for the size the file reports.
    if ((access & 0x6) != 0) access |= 0x80 | 0x100;
    std::vector<uint8_t> body;
    Put8(body, 24);
    PutAndX(body);
    Put8(body, 0);
    const size_t name_length_at = body.size();
    Put16(body, 0);
    Put32(body, 0);  // Flags
    Put32(body, 0);  // RootDirectoryFID
    Put32(body, access | 0x80);
    Put32(body, 0);
    Put32(body, 0);  // AllocationSize
    Put32(body, attributes);
    // Other clients may read the file in any mode: "+" sets share to 0, and the 1 is added back
    // here.
    Put32(body, share | 0x1);
    Put32(body, disposition);
    Put32(body, options);
    Put32(body, 2);  // ImpersonationLevel
    Put8(body, 0);
    const size_t count_at = body.size();
    Put16(body, 0);
    const size_t before = body.size();
    PutString(body, path);
    // The size includes the terminator and may include a pad. For the name "a" in Unicode it is 5:
    // one pad byte, two for the letter, two for the end; 4 is announced.
    size_t name_bytes = body.size() - before;
    if (Unicode() && name_bytes % 2 != 0) --name_bytes;  // the pad byte is no part of it
    Set16(body, name_length_at, static_cast<uint32_t>(name_bytes));
    PatchByteCount(body, count_at);
    Message m;
    failure_ = util::EOpenFailure::kUnknown;
    out.failure = util::EOpenFailure::kUnknown;
    if (!Exchange(kQueuePending, kNtCreate, body, m)) return false;
    SReply r;
    // A file the login may not open is no refused login.
    const util::EOpenFailure refused =
        m.status != 0 ? FailureOfStatus(m.status, {}) : util::EOpenFailure{};
    if (refused == util::EOpenFailure::kNoSuchFile ||
        refused == util::EOpenFailure::kAccessDenied) {
        failure_ = refused;
        out.failure = refused;
    }
    if (m.status != 0 || !SplitReply(m, r) || r.empty || r.wordBytes < 68) return false;
    // The fields are packed without alignment: the handle at 5, the last write time at 27, the
    // size at 55 and the folder flag at 67, which is why 68 bytes are required above.
    out.fid = static_cast<uint16_t>(Word(r, 5, 2));
    const uint64_t mtime = Word(r, 27, 4) | (uint64_t{Word(r, 31, 4)} << 32);
    out.mtime = UnixOfFiletime(mtime);
    out.size = static_cast<int64_t>(Word(r, 55, 4) | (uint64_t{Word(r, 59, 4)} << 32));
    out.directory = Word(r, 67, 1) != 0;
    // A size with its top bit set turns negative in the signed type and is reported as 0.
    if (out.size < 0) out.size = 0;
    return true;
}

// Answers the bytes read, 0 at the end of the file and -1 on failure. One call reads at most one
// chunk, so a request for 100000 bytes gives no more than 61440 and the caller goes on from there.
int32_t CNatLayerSMB::Read(uint16_t fid, int64_t offset, void* buffer, uint32_t length) {
    if (length == 0) return 0;
    length = std::min(length, MaxReadChunk());
    std::vector<uint8_t> body;
    Put8(body, 12);
    PutAndX(body);
    Put16(body, fid);
    // The 64-bit offset travels in two halves, this one and the one further down: 5368709120 (5
    // GiB) goes as 0x40000000 here and 1 there.
    Put32(body, static_cast<uint32_t>(offset));
    Put16(body, length & 0xFFFF);
    Put16(body, 0);             // MinCount
    Put32(body, length >> 16);  // MaxCountHigh (Timeout)
    Put16(body, 0);
    Put32(body, static_cast<uint32_t>(static_cast<uint64_t>(offset) >> 32));
    Put16(body, 0);
    Message m;
    if (!Exchange(kQueueRead, kReadAndX, body, m)) return -1;
    // The end of the file reads as 0 bytes, not as a failure.
    if (m.status == 0xC0000011) return 0;
    SReply r;
    if (m.status != 0 || !SplitReply(m, r) || r.wordBytes < 24) return -1;
    const uint32_t data_length = Word(r, 10, 2) | (Word(r, 14, 2) << 16);
    const uint32_t data_offset = Word(r, 12, 2);
    if (data_length == 0) return 0;
    // Has to come before the copy length is worked out, since the subtraction there would wrap.
    // The offset counts from the SMB header, where m.smb begins.
    if (data_offset > m.smb.size()) return -1;
    // Never past the message, never more than asked.
    const size_t n = std::min<size_t>({m.smb.size() - data_offset, length, data_length});
    std::memcpy(buffer, m.smb.data() + data_offset, n);
    return static_cast<int32_t>(n);
}

// Answers how many bytes the server took, which may be fewer than asked, or -1. As with Read, one
// call moves at most one chunk and the caller continues.
int32_t CNatLayerSMB::Write(uint16_t fid, int64_t offset, const void* buffer, uint32_t length) {
    if (length == 0) return 0;
    length = std::min(length, MaxWriteChunk());
    std::vector<uint8_t> body;
    Put8(body, 14);
    PutAndX(body);
    Put16(body, fid);
    Put32(body, static_cast<uint32_t>(offset));
    Put32(body, 0);                // Timeout
    Put16(body, 0);                // WriteMode
    Put16(body, length & 0xFFFF);  // Remaining
    Put16(body, length >> 16);     // DataLengthHigh
    Put16(body, length & 0xFFFF);
    const size_t data_offset_at = body.size();
    Put16(body, 0);
    Put32(body, static_cast<uint32_t>(static_cast<uint64_t>(offset) >> 32));
    const size_t count_at = body.size();
    Put16(body, 0);
    Put8(body, 0);  // pad
    // 29 bytes of parameter words, 2 of ByteCount and the pad make 32, so the data starts 64 bytes
    // from the SMB header.
    Set16(body, data_offset_at, static_cast<uint32_t>(body.size() + CProtocolSMBTCPD::kSmbHeader));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    body.insert(body.end(), bytes, bytes + length);
    // ByteCount is 16-bit: a large write's count is left to the data length.
    const size_t after = body.size() - count_at - 2;
    // The chunk limit of 61440 keeps the count, pad included, at 61441 or less, so it fits.
    Set16(body, count_at, after > 0xFFFF ? 0xFFFF & after : static_cast<uint32_t>(after));
    Message m;
    if (!Exchange(kQueueWrite, kWriteAndX, body, m)) return -1;
    SReply r;
    if (m.status != 0 || !SplitReply(m, r) || r.empty) return -1;
    const uint32_t count = Word(r, 4, 2) | (Word(r, 8, 2) << 16);
    // A count beyond what was sent is no answer to this write.
    if (count > length) return -1;
    return static_cast<int32_t>(count);
}

// Takes its turn in the write queue, so the new size is set after the writes queued before it and
// ahead of those behind it.
bool CNatLayerSMB::Truncate(uint16_t fid, int64_t size) {
    std::vector<uint8_t> params;
    Put16(params, fid);
    Put16(params, 0x0104);  // end-of-file information
    Put16(params, 0);
    std::vector<uint8_t> data;
    Put32(data, static_cast<uint32_t>(size));
    Put32(data, static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));
    std::vector<uint8_t> rp;
    std::vector<uint8_t> rd;
    // A write record, answered in a TRANSACTION2 as a listing is.
    CTurn turn(*this, kQueueWrite, kTransaction2);
    return Transact(kTransaction2, {8}, std::string(), params, data, 2, rp, rd);
}

bool CNatLayerSMB::Close(uint16_t fid) {
    std::vector<uint8_t> body;
    Put8(body, 3);
    Put16(body, fid);
    // A write time of 0 leaves the file's time to the server.
    Put32(body, 0);
    Put16(body, 0);
    Message m;
    if (!Exchange(kQueueClose, kClose, body, m)) return false;
    return m.status == 0;
}

// `words` holds finished two-byte parameters, so its size must be even: 2 bytes make WordCount 1.
// `second` is the new name of a rename and null for the other commands.
bool CNatLayerSMB::PathRequest(uint8_t command, const std::vector<uint8_t>& words,
                               const std::string& path, const std::string* second) {
    std::vector<uint8_t> body;
    Put8(body, static_cast<uint32_t>(words.size() / 2));
    body.insert(body.end(), words.begin(), words.end());
    const size_t count_at = body.size();
    Put16(body, 0);
    Put8(body, 0x04);
    PutString(body, "\\" + path);
    if (second != nullptr) {
        // The first name ends on an even offset and this marker makes it odd, so with Unicode
        // PutString pads again before the second name.
        Put8(body, 0x04);
        PutString(body, "\\" + *second);
    }
    PatchByteCount(body, count_at);
    Message m;
    if (!Exchange(kQueuePending, command, body, m)) return false;
    // The request's result is the server's: success only on status 0.
    return m.status == 0;
}

bool CNatLayerSMB::DeleteFile(const std::string& path) {
    std::vector<uint8_t> words;
    // Hidden (2) and system (4) files are to be matched too; without the bits the server would not
    // find them.
    Put16(words, 0x0006);
    return PathRequest(kDelete, words, path);
}

bool CNatLayerSMB::CreateDirectory(const std::string& path) {
    return PathRequest(kCreateDirectory, {}, path);
}

bool CNatLayerSMB::DeleteDirectory(const std::string& path) {
    return PathRequest(kDeleteDirectory, {}, path);
}

bool CNatLayerSMB::Rename(const std::string& from, const std::string& to, bool directories) {
    std::vector<uint8_t> words;
    // 0x10 is added for folders, which the server otherwise leaves out of the match.
    Put16(words, directories ? 0x0016 : 0x0006);
    return PathRequest(kRename, words, from, &to);
}

// ---- shares over srvsvc ------------------------------------------------------------------

namespace {

void PutUuid(std::vector<uint8_t>& b, uint32_t a, uint16_t b1, uint16_t c,
             std::initializer_list<uint8_t> rest, uint32_t version) {
    // The first three parts are little-endian numbers, the rest plain bytes in written order; the
    // version of the interface or syntax follows.
    Put32(b, a);
    Put16(b, b1);
    Put16(b, c);
    for (uint8_t x : rest) Put8(b, x);
    Put32(b, version);
}

// Writes the 16 bytes common to all calls. The caller patches the length at offset 8 once its
// message is complete.
void PutPduHeader(std::vector<uint8_t>& b, uint8_t type, uint32_t call_id) {
    Put8(b, 5);
    Put8(b, 0);
    Put8(b, type);
    Put8(b, 0x03);
    Put32(b, 0x10);  // little-endian, ASCII, IEEE
    Put16(b, 0);     // fragment length, patched
    Put16(b, 0);
    Put32(b, call_id);
}

// The parameters of a remote administration call: its number, the
// descriptors of its parameters and of its data (each zero-terminated), the
// information level 1 and the size of the buffer the answer may fill.
std::vector<uint8_t> RapParams(uint16_t call, const char* params_desc, const char* data_desc) {
    std::vector<uint8_t> params;
    Put16(params, call);
    for (const char* text : {params_desc, data_desc}) {
        params.insert(params.end(), text, text + std::strlen(text) + 1);
    }
    Put16(params, 1);              // level
    Put16(params, kMaxDataCount);  // receive buffer size
    return params;
}

}  // namespace

bool CNatLayerSMB::EnumSharesRap(std::vector<std::string>& out) {
    out.clear();
    const std::vector<uint8_t> params = RapParams(0, "WrLeh", "B13BWz");  // NetShareEnum
    std::vector<uint8_t> rp;
    std::vector<uint8_t> rd;
    if (!RapCall(params, rp, rd)) return false;
    return ParseRapShareEnum(rp, rd, out);
}

bool CNatLayerSMB::RapCall(const std::vector<uint8_t>& params, std::vector<uint8_t>& out_params,
                           std::vector<uint8_t>& out_data) {
    // Share and server queries use the same command as the pipe calls of EnumSharesRpc, so they
    // wait for each other.
    CTurn turn(*this, kQueuePending, kTransaction);
    return Transact(kTransaction, {}, "\\PIPE\\LANMAN", params, {}, 8, out_params, out_data);
}

bool CNatLayerSMB::EnumServers(std::vector<SRapServer>& out) {
    out.clear();
    // The extra "D" announces the server type appended below; "O" stands for a null domain and
    // puts nothing into the request.
    std::vector<uint8_t> params = RapParams(104, "WrLehDO", "B16BBDz");  // NetServerEnum2
    Put32(params, 0xFFFFFFFF);                                           // every server type
    std::vector<uint8_t> rp;
    std::vector<uint8_t> rd;
    if (!RapCall(params, rp, rd)) return false;
    return ParseRapServerEnum(rp, rd, out);
}

bool CNatLayerSMB::GetServerInfo(SRapServerInfo& out) {
    out = SRapServerInfo();
    const std::vector<uint8_t> params = RapParams(13, "WrLh", "B16BBDz");  // NetServerGetInfo
    std::vector<uint8_t> rp;
    std::vector<uint8_t> rd;
    if (!RapCall(params, rp, rd) || !ParseRapServerInfo(rp, rd, out)) return false;
    // With the domain alone the name makes "\domain\server"; with a
    // server name alone "\server\server", whose third part still names it.
    if (names_.size() < 2 && !out.name.empty()) names_.push_back(out.name);
    return true;
}

// Opens the server service's pipe, binds to its interface, asks once for the shares and closes the
// pipe again. A refused bind answers true with an empty list, while a failed transfer or malformed
// reply answers false.
bool CNatLayerSMB::EnumSharesRpc(std::vector<std::string>& out) {
    out.clear();
    SOpened pipe;
    if (!Open("srvsvc", "r+", pipe)) return false;
    callId_ = 1;
    std::vector<uint8_t> bind;
    PutPduHeader(bind, 11, callId_);
    Put16(bind, 4096);
    Put16(bind, 4096);
    Put32(bind, 0);
    Put8(bind, 1);
    Put8(bind, 0xCC);
    Put8(bind, 0xCC);
    Put8(bind, 0xCC);
    Put16(bind, 0);  // context id
    Put8(bind, 1);   // one transfer syntax
    Put8(bind, 0);
    // First the interface of the server service, version 3, then the transfer syntax NDR, version
    // 2. The server compares both, so no byte may change.
    PutUuid(bind, 0x4b324fc8, 0x1670, 0x01d3, {0x12, 0x78, 0x5a, 0x47, 0xbf, 0x6e, 0xe1, 0x88}, 3);
    PutUuid(bind, 0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}, 2);
    Set16(bind, 8, static_cast<uint32_t>(bind.size()));
    std::vector<uint8_t> rp;
    std::vector<uint8_t> rd;
    // Each call through the pipe is a request of its own.
    auto call = [&](const std::vector<uint8_t>& pdu) {
        CTurn turn(*this, kQueuePending, kTransaction);
        return Transact(kTransaction, {0x0026, pipe.fid}, "\\PIPE\\", {}, pdu, 0, rp, rd);
    };
    bool ok = call(bind);
    // Byte 2 is the message type: 13 refuses the bind and 12, tested below, accepts it.
    if (ok && rd.size() >= 16 && rd[2] == 13) {
        // The bind was refused: the server has no share list for us.
        Close(pipe.fid);
        return true;
    }
    if (!ok || rd.size() < 16 || rd[2] != 12) {
        // The handle exists only as long as the connection, so after a break there is nothing to
        // close.
        if (Connected()) Close(pipe.fid);
        return false;
    }
    std::vector<uint8_t> request;
    PutPduHeader(request, 0, ++callId_);
    const size_t hint_at = request.size();
    Put32(request, 0);
    Put16(request, 0);   // context id
    Put16(request, 15);  // NetrShareEnum
    const size_t stub_at = request.size();
    const std::string server = "\\\\" + options_.host;
    const auth::Bytes name = auth::Utf16Le(server);
    // The length counts characters with the terminator: for the host "nas" the name \\nas has 5,
    // so 6 is sent as both the maximum and the actual count, with the offset 0 between them.
    const uint32_t chars = static_cast<uint32_t>(name.size() / 2 + 1);
    // A pointer is sent as any nonzero number, and what it points to follows.
    Put32(request, 0x00020000);
    Put32(request, chars);
    Put32(request, 0);
    Put32(request, chars);
    request.insert(request.end(), name.begin(), name.end());
    Put16(request, 0);
    while ((request.size() - stub_at) % 4 != 0) Put8(request, 0);
    Put32(request, 1);           // level
    Put32(request, 1);           // union switch
    Put32(request, 0x00020004);  // the container
    Put32(request, 0);           // entries read
    Put32(request, 0);           // no buffer
    Put32(request, 0xFFFFFFFF);  // preferred maximum length
    Put32(request, 0);           // no resume handle
    Set16(request, 8, static_cast<uint32_t>(request.size()));
    // The hint covers the arguments alone, while the length at offset 8 covers the whole message
    // with its headers.
    Set32(request, hint_at, static_cast<uint32_t>(request.size() - stub_at));
    ok = call(request);
    if (Connected()) Close(pipe.fid);
    // Type 2 is the response; a fault or anything shorter than its headers
    // fails the listing.
    if (!ok || rd.size() < 24 || rd[2] != 2) return false;
    const uint32_t fragment = rd[8] | (uint32_t{rd[9]} << 8);
    // The server's length is cut to what really arrived. The arguments start behind 24 bytes, 16
    // of common header and 8 of the response's own, and the test below keeps the subtraction from
    // wrapping.
    const size_t end = std::min<size_t>(fragment, rd.size());
    if (end < 24) return false;
    return ParseShareEnumStub(rd.data() + 24, end - 24, out);
}

}  // namespace ovix::mp::smb
