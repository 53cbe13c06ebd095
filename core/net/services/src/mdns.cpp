// Multicast DNS queries: the question datagram, the answer parser and the "net-mdns" worker.
//
// Answers are matched to the question: only responses are parsed, and a result starts only
// at a PTR answer for the asked name, so a stray datagram cannot inject results. Every
// length and pointer in a datagram is checked against what arrived.

#include "ovixnet/mdns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <oxalib/lists.h>
#include <oxalib/mutex.h>
#include <oxalib/text.h>
#include <oxalib/thread.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ovixnet/core_device.h"
#include "ovixnet/descriptor.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"
#include "ovixnet/services_creators.h"

namespace ovix::net {

namespace mdns {

namespace {

// Counts only pointers with no label between them. A pointer loop that passes through labels is
// ended by the label and byte limits instead.
constexpr int kMaxPointerHops = 16;  // pointers followed in a row to reach one label
constexpr int kMaxLabels = 65;
constexpr size_t kMaxNameBytes = 256;
// Enough for 65 labels and the byte that ends the name.
constexpr int kMaxSkipSteps = 66;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Compares two names ignoring ASCII case and one final ".".
bool same_name(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    // Decoded names end in "." while the name a caller asks for may not, so "Kitchen.local." must
    // equal "kitchen.local".
    if (la > 0 && a[la - 1] == '.') --la;
    if (lb > 0 && b[lb - 1] == '.') --lb;
    if (la != lb) return false;
    return oxa::strings::equal_no_case_n(std::string(a, la), b, lb);
}

}  // namespace

// Writes a 12-byte header, each label behind its length byte, a zero byte, then type and class.
// "_googlecast._tcp.local" takes 12 + 12 + 5 + 6 + 1 + 4 = 40 bytes.
size_t BuildQuery(uint8_t* out, size_t capacity, uint16_t id, const char* name,
                  bool unicast_response) {
    if (out == nullptr || name == nullptr || capacity < 12) return 0;
    // Clears the flags, which marks a standard query, and all four record counts; only the
    // question count is set afterwards.
    std::memset(out, 0, 12);
    out[0] = static_cast<uint8_t>(id >> 8);
    out[1] = static_cast<uint8_t>(id);
    out[5] = 1;  // QDCOUNT
    size_t pos = 12;
    const char* p = name;
    // After a final "." `p` stands on the terminating zero, so the loop ends without writing
    // another label.
    while (*p != 0) {
        const char* dot = std::strchr(p, '.');
        const size_t n = dot != nullptr ? static_cast<size_t>(dot - p) : std::strlen(p);
        // A label's length must fit its byte; a longer one cannot be sent.
        if (n > 255 || pos + 1 + n > capacity) return 0;
        out[pos++] = static_cast<uint8_t>(n);
        std::memcpy(out + pos, p, n);
        pos += n;
        if (dot == nullptr) break;
        p = dot + 1;
    }
    // Room for the zero byte that ends the name, two bytes of type and two of class.
    if (pos + 1 + 4 > capacity) return 0;
    // The first zero ends the name; the second is the high byte of the 16-bit type.
    out[pos++] = 0;
    out[pos++] = 0;
    out[pos++] = kTypePTR;
    // The top bit of the class asks responders to answer the sender directly instead of the group.
    out[pos++] = unicast_response ? 0x80 : 0x00;
    out[pos++] = 0x01;
    return pos;
}

// Walks the labels and follows pointers, which count from the start of the datagram; `data` must
// therefore be the whole datagram and not just a record. `out` and `next` may be null. On failure
// `next` is not written, and `out` may hold the labels decoded so far.
bool DecodeName(const uint8_t* data, size_t size, size_t offset, char* out, size_t out_size,
                size_t* next) {
    if (out != nullptr && out_size > 0) out[0] = 0;
    size_t written = 0;
    size_t pos = offset;
    size_t after = 0;
    bool jumped = false;
    int labels = 0;
    int hops = 0;
    for (;;) {
        if (pos >= size) return false;
        const uint8_t b = data[pos];
        // Two high bits set mean a pointer: the other 14 bits are an offset, so C0 0C leads to
        // byte 12, the first one after the header.
        if (b >= 0xC0) {
            if (pos + 1 >= size) return false;
            if (++hops > kMaxPointerHops) return false;
            const size_t target = (static_cast<size_t>(b & 0x3F) << 8) | data[pos + 1];
            if (target >= size) return false;
            // The name in place ends behind its first pointer, wherever that leads; later jumps
            // must not move `after`.
            if (!jumped) after = pos + 2;
            jumped = true;
            pos = target;
            continue;
        }
        hops = 0;
        if (b == 0) {
            if (!jumped) after = pos + 1;
            break;
        }
        if (pos + 1 + b > size) return false;
        if (++labels > kMaxLabels) return false;
        // Together with the label limit this ends any loop. It also bounds the result to 256
        // characters, so a buffer of kMaxNameBytes + 1 holds every accepted name.
        if (written + b + 1 > kMaxNameBytes) return false;
        // A label that does not fit with its "." and the final zero is left out whole. `written`
        // still grows, so all later labels are left out too and `out` is a clean prefix of the
        // name.
        if (out != nullptr && written + b + 1 < out_size) {
            std::memcpy(out + written, data + pos + 1, b);
            out[written + b] = '.';
            out[written + b + 1] = 0;
        }
        written += b + 1;
        pos += 1 + b;
    }
    if (next != nullptr) *next = after;
    return true;
}

// `next` must not be null. It is written only on success, and since `offset` is passed by value a
// caller may pass the same variable for both. A pointer ends the name in place and its target is
// not looked at.
bool SkipName(const uint8_t* data, size_t size, size_t offset, size_t* next) {
    size_t pos = offset;
    for (int step = 0; step < kMaxSkipSteps; ++step) {
        if (pos >= size) return false;
        const uint8_t b = data[pos];
        if (b >= 0xC0) {
            if (pos + 2 > size) return false;
            *next = pos + 2;
            return true;
        }
        if (b == 0) {
            *next = pos + 1;
            return true;
        }
        // This may step past the end of the data; the test at the top of the next round catches it
        // before anything is read.
        pos += 1 + b;
    }
    return false;
}

// The data is a row of strings, each behind its length byte. 05 "fn=TV" becomes key "fn" and value
// "TV"; a string without "=" is kept with an empty value, and one with an empty or unprintable key
// is dropped. Keys are cut to 9 characters and values to 240.
void ParseTxt(const uint8_t* data, size_t size, IMdnsService::SResult* r) {
    int kept = 0;
    size_t pos = 0;
    // Clearing everything supplies the final zeros, as the copies below stop one byte short of
    // each field. It also means that a second TXT record for a result replaces the first.
    std::memset(r->txt, 0, sizeof r->txt);
    while (pos < size && kept < 128) {
        const size_t n = data[pos];
        // A length that runs past the record ends the parsing; entries read before it are kept.
        if (pos + 1 + n > size) break;
        const uint8_t* s = data + pos + 1;
        pos += 1 + n;
        if (n == 0) continue;
        size_t key_len = 0;
        while (key_len < n && s[key_len] != '=') ++key_len;
        bool printable = key_len > 0;
        for (size_t i = 0; i < key_len && printable; ++i) printable = s[i] >= 0x20 && s[i] <= 0x7E;
        if (!printable) continue;
        IMdnsService::STxtEntry& e = r->txt[kept++];
        for (size_t i = 0; i < key_len && i < sizeof e.key - 1 && s[i] != 0; ++i)
            e.key[i] = static_cast<char>(s[i]);
        if (key_len < n) {
            const uint8_t* v = s + key_len + 1;
            const size_t vn = n - key_len - 1;
            for (size_t i = 0; i < vn && i < sizeof e.value - 1 && v[i] != 0; ++i)
                e.value[i] = static_cast<char>(v[i]);
        }
    }
    r->txt_count = kept;
}

namespace {

// The caller must have checked that `rdlength` bytes from `rdata` lie inside the datagram. Data of
// an unexpected length yields port 0 or an all-zero address.
void fill(IMdnsService::SResult* r, uint16_t type, const uint8_t* data, size_t size, size_t rdata,
          size_t rdlength) {
    const uint8_t* d = data + rdata;
    switch (type) {
        case kTypeSRV:
            // Priority and weight take the first four bytes and the port follows: 1F 49 is 8009.
            r->port = rdlength >= 8 ? be16(d + 4) : 0;
            break;
        case kTypeA: {
            // Address::set reads 16 bytes whatever the family: copy the record out first.
            uint8_t bytes[16] = {};
            if (rdlength == 4) std::memcpy(bytes, d, 4);
            r->ipv4.set(kFamilyIPv4, bytes, 0, 0);
            break;
        }
        case kTypeAAAA: {
            uint8_t bytes[16] = {};
            if (rdlength == 16) std::memcpy(bytes, d, 16);
            r->ipv6.set(kFamilyIPv6, bytes, 0, 0);
            break;
        }
        case kTypeTXT:
            ParseTxt(d, rdlength, r);
            break;
        default:
            break;
    }
    (void)size;
}

}  // namespace

// Walks the header counts record by record. Damage ends the walk, but results already added to
// `into` stay. The answer counts every record whose bounds were good, including those that filled
// nothing.
int ParseDatagram(const uint8_t* data, size_t size, const Address& sender, const char* asked,
                  Results* into) {
    if (data == nullptr || size < 12 || asked == nullptr || into == nullptr) return 0;
    if ((data[2] & 0x80) == 0) return 0;  // a question, not a response
    const uint16_t qd = be16(data + 4), an = be16(data + 6), ns = be16(data + 8),
                   ar = be16(data + 10);
    size_t pos = 12;
    for (uint16_t i = 0; i < qd; ++i) {
        // Questions carry only a type and a class after the name, four bytes. Damage here leaves
        // no known start for the answers.
        if (!SkipName(data, size, pos, &pos) || pos + 4 > size) return 0;
        pos += 4;
    }
    int records = 0;
    IMdnsService::SResult* current = nullptr;  // the result of this datagram being filled
    // This datagram's results with the host their SRV record named. A
    // responder answering for several services puts every PTR first and
    // their SRV, TXT and address records after, so a record goes to the
    // result its owner name belongs to (the instance for SRV and TXT, the
    // SRV's host for A and AAAA); one naming none fills the current result.
    struct SOwned {
        IMdnsService::SResult* result;
        char host[kMaxNameBytes + 1];
    };
    // The plain pointers stay valid while `into->items` grows, because the vector moves its
    // unique_ptrs and not the results behind them.
    std::vector<SOwned> owned;
    // section 0 answers, 1 authority (skipped), 2 additional.
    const uint16_t counts[3] = {an, ns, ar};
    for (int section = 0; section < 3; ++section) {
        for (uint16_t i = 0; i < counts[section]; ++i) {
            const size_t owner = pos;
            // SkipName has already moved `pos` when the second test runs. The ten bytes are type,
            // class, a four-byte lifetime and the data length.
            if (!SkipName(data, size, pos, &pos) || pos + 10 > size) return records;
            const uint16_t type = be16(data + pos);
            const size_t rdlength = be16(data + pos + 8);
            const size_t rdata = pos + 10;
            if (rdata + rdlength > size) return records;
            // Moving on before any filter lets each `continue` below land on the next record.
            pos = rdata + rdlength;
            ++records;
            if (section == 1) continue;
            if (section == 0 && type == kTypePTR) {
                char name[kMaxNameBytes + 1];
                // A PTR record for another name clears `current`, and the records after it are
                // skipped until the next PTR for the asked name.
                if (!DecodeName(data, size, owner, name, sizeof name, nullptr) ||
                    !same_name(name, asked)) {
                    current = nullptr;
                    continue;
                }
                auto r = std::make_unique<IMdnsService::SResult>();
                r->sender = sender;
                // The target is decoded against the whole datagram because it may end in a pointer
                // to an earlier name.
                if (rdlength >= 2) DecodeName(data, size, rdata, r->name, sizeof r->name, nullptr);
                current = r.get();
                owned.push_back({current, {}});
                into->items.push_back(std::move(r));
                continue;
            }
            if (current == nullptr) continue;
            if (type != kTypeSRV && type != kTypeTXT && type != kTypeA && type != kTypeAAAA)
                continue;
            char name[kMaxNameBytes + 1];
            // An owner name that cannot be decoded matches no result, so the record falls through
            // to the current one.
            if (!DecodeName(data, size, owner, name, sizeof name, nullptr)) name[0] = 0;
            bool matched = false;
            // The loop goes on after a match, since several services can share a host: when two
            // SRV records name "tv.local.", its A record fills both results.
            for (SOwned& o : owned) {
                if (name[0] == 0) break;
                const bool mine = type == kTypeSRV || type == kTypeTXT
                                      ? same_name(name, o.result->name)
                                      : o.host[0] != 0 && same_name(name, o.host);
                if (!mine) continue;
                matched = true;
                fill(o.result, type, data, size, rdata, rdlength);
                // The target host follows priority, weight and port, six bytes into the data. It
                // is kept to match later A and AAAA records.
                if (type == kTypeSRV && rdlength > 6)
                    DecodeName(data, size, rdata + 6, o.host, sizeof o.host, nullptr);
            }
            if (matched) continue;
            // No result owns the name, so the one started last takes the record; an SRV record
            // also gives that result its host.
            fill(current, type, data, size, rdata, rdlength);
            if (type == kTypeSRV && rdlength > 6)
                for (SOwned& o : owned)
                    if (o.result == current)
                        DecodeName(data, size, rdata + 6, o.host, sizeof o.host, nullptr);
        }
    }
    return records;
}

}  // namespace mdns

// ----- the service -----

namespace {

const uint8_t kGroup[4] = {224, 0, 0, 251};

// Query appends an entry and wakes the worker, which runs one query at a time: it sends the
// question, collects answers until the timeout and calls the sink. After Start, only the worker
// uses `socket_` for traffic and `buffer_`, so neither has a lock; the queue, the wake flag and
// the counter each have their own.
class CMdnsService : public IMdnsService {
public:
    CMdnsService() {
        pthread_mutex_init(&wake_mutex_, nullptr);
        pthread_cond_init(&wake_cond_, nullptr);
    }
    ~CMdnsService() override;
    void Destroy() override { delete this; }
    int Start(const void* config, int size) override;
    int Query(const char* name, IQueryResult* sink, int timeout_ms) override;

private:
    // Owned by the queue until the worker pops it, then by RunQuery, which deletes it on every
    // path. The sink is only borrowed and must live until it is called or the service is
    // destroyed.
    struct QueryEntry {
        std::string name;
        uint16_t number = 0;
        int32_t timeout_ms = 0;
        int32_t type = mdns::kTypePTR;
        IQueryResult* sink = nullptr;
        mdns::Results results;
    };

    class thread_worker : public oxa::threads::thread_func {
    public:
        explicit thread_worker(CMdnsService* owner) : owner_(owner) {}
        uint32_t run() override;

    private:
        CMdnsService* owner_;
    };

    // Takes ownership of the entry.
    void RunQuery(QueryEntry* entry);
    // 0 nothing arrived, 1 done, -1 failure.
    int ReceiveStep(QueryEntry* entry, int wait_ms);
    bool stopping() { return worker_ != nullptr && worker_->is_stop_requested(); }

    Descriptor socket_;
    // Holds the outgoing question first and then each received datagram, so nothing may keep a
    // pointer into it across a receive.
    std::vector<uint8_t> buffer_;
    oxa::threads::thread_queue<QueryEntry*> queue_;  // guarded by its spin lock
    pthread_mutex_t wake_mutex_;                     // guards wake_
    pthread_cond_t wake_cond_;
    // Remembers a wake-up sent while the worker was not waiting; the condition variable alone
    // would lose it.
    bool wake_ = false;
    oxa::threads::spin_lock counter_lock_;  // guards counter_
    uint16_t counter_ = 0;
    thread_worker* worker_ = nullptr;
    oxa::threads::thread* thread_ = nullptr;
};

// The order matters: request the stop, wake the worker, end its socket wait, join it, and only
// then free what it uses. A query in progress may still call its sink while this waits in join,
// but none is called afterwards.
CMdnsService::~CMdnsService() {
    if (worker_ != nullptr) {
        // Set before the wake-up, so that the woken worker finds the stop request when it checks.
        worker_->request_stop();
        pthread_mutex_lock(&wake_mutex_);
        wake_ = true;
        pthread_cond_broadcast(&wake_cond_);
        pthread_mutex_unlock(&wake_mutex_);
        // Ends a pending wait on the socket at once.
        if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
        if (thread_ != nullptr) {
            thread_->join();
            delete thread_;
        }
        delete worker_;
    }
    // Queries still waiting are dropped. Each entry is taken out under the queue's lock and
    // deleted after the lock is released.
    for (;;) {
        QueryEntry* e = nullptr;
        {
            oxa::threads::unique_lock g(queue_.mutex());
            if (queue_.container().empty()) break;
            e = queue_.container().front();
            queue_.container().pop();
        }
        delete e;  // dropped without calling its sink
    }
    oxa::threads::detail::destroy_cond(&wake_cond_);
    pthread_mutex_destroy(&wake_mutex_);
}

int CMdnsService::Start(const void* config, int size) {
    if (config == nullptr || size != 8) return result::bad_argument;
    // A second call changes nothing, even with another interface in its record.
    if (socket_) return 0;
    const Address* local = nullptr;
    // The record holds a pointer, so its 8 bytes are copied into `local`; the address is read only
    // during this call.
    std::memcpy(&local, config, sizeof local);
    // The socket stays in a local variable until everything has worked. After a failure `socket_`
    // is still empty and Start can be tried again.
    Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket) return result::no_socket;
    const int fd = socket.get();
    // Address and port reuse let this socket share its port with other multicast DNS programs on
    // the machine.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // Loopback lets services on this same machine hear the question too.
    const unsigned char ttl = 32, loop = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    ip_mreq mreq{};
    std::memcpy(&mreq.imr_multiaddr, kGroup, 4);
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    // Bound to any address even when an interface is given, because datagrams sent to the group do
    // not carry the interface's address as their destination. The interface is chosen through the
    // group membership and the sending option instead.
    bind_to.sin_addr.s_addr = htonl(INADDR_ANY);
    if (local != nullptr && local->family() == kFamilyIPv4) {
        std::memcpy(&mreq.imr_interface, local->raw(), 4);
        // The port comes from the given address. Without one it stays 0 and the system picks a
        // free port, which later makes RunQuery ask for direct answers.
        bind_to.sin_port = htons(local->port());
    }
    // Joining the group and binding are required, while the result of the sending interface option
    // is ignored.
    bool ok = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) == 0;
    if (ok && local != nullptr && local->family() == kFamilyIPv4)
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &mreq.imr_interface,
                     sizeof mreq.imr_interface);
    ok = ok && ::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to) == 0;
    if (!ok) return result::no_socket;
    // ReceiveStep reads until nothing is left, so a blocking socket would hang it on the last
    // read.
    SetNonBlocking(fd, true);
    // The socket and the buffer must be in place before the thread is made, since a query queued
    // before Start runs at once.
    socket_ = std::move(socket);
    buffer_.assign(8192, 0);
    if (worker_ == nullptr) {
        // Assigned before the thread is made, because the worker reads `worker_` through
        // stopping().
        worker_ = new thread_worker(this);
        thread_ = new oxa::threads::thread(worker_, "net-mdns");
    }
    return 0;
}

// Returns without waiting for the answer. The name is copied, so the caller may free it. Queries
// made before Start stay in the queue until the worker exists.
int CMdnsService::Query(const char* name, IQueryResult* sink, int timeout_ms) {
    if (name == nullptr || sink == nullptr) return result::bad_argument;
    auto* e = new (std::nothrow) QueryEntry;
    if (e == nullptr) return result::out_of_memory;
    e->name = name;
    e->timeout_ms = timeout_ms;
    e->sink = sink;
    {
        oxa::threads::unique_lock g(queue_.mutex());
        queue_.container().push(e);
    }
    // The entry is already in the queue when the flag is set, so a worker woken by it finds the
    // work.
    pthread_mutex_lock(&wake_mutex_);
    wake_ = true;
    pthread_cond_broadcast(&wake_cond_);
    pthread_mutex_unlock(&wake_mutex_);
    return 0;
}

// Waits for an entry, runs it outside both locks, pauses and starts again until a stop is
// requested.
uint32_t CMdnsService::thread_worker::run() {
    CMdnsService* s = owner_;
    while (!is_stop_requested()) {
        // Here the queue's lock is taken while `wake_mutex_` is held. Query takes the two one
        // after the other, so the order cannot deadlock; keep it that way.
        pthread_mutex_lock(&s->wake_mutex_);
        for (;;) {
            bool empty;
            {
                oxa::threads::unique_lock g(s->queue_.mutex());
                empty = s->queue_.container().empty();
            }
            if (!empty || is_stop_requested()) break;
            // If a wake-up came in since the last check, the wait is skipped and the queue is
            // looked at again. A flag left over from an entry already taken costs one extra round,
            // and a wake-up without cause does no harm.
            if (!s->wake_) pthread_cond_wait(&s->wake_cond_, &s->wake_mutex_);
            s->wake_ = false;
        }
        pthread_mutex_unlock(&s->wake_mutex_);
        if (is_stop_requested()) break;
        QueryEntry* e = nullptr;
        {
            oxa::threads::unique_lock g(s->queue_.mutex());
            if (!s->queue_.container().empty()) {
                e = s->queue_.container().front();
                s->queue_.container().pop();
            }
        }
        if (e != nullptr) s->RunQuery(e);
        // Rounds are paced, so that a burst of queries does not flood the
        // multicast group; a stop request ends the pause at once.
        if (!sleep_unless_stopped(100)) break;
    }
    return 0;
}

// Runs one query from question to sink on the worker thread and blocks for the whole timeout, so
// later queries wait behind it.
void CMdnsService::RunQuery(QueryEntry* e) {
    {
        oxa::threads::unique_lock g(counter_lock_);
        // Numbers start at 1 and wrap to 0 after 65535; the number becomes the id of the question.
        e->number = ++counter_;
    }
    ReceiveStep(nullptr, 0);  // drops what waited from before this question
    sockaddr_in me{};
    socklen_t me_len = sizeof me;
    // A socket on 5353 receives answers sent to the group. On any other port it would miss them,
    // so the question then asks for direct answers.
    const bool on_5353 =
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&me), &me_len) == 0 &&
        ntohs(me.sin_port) == 5353;
    const size_t n =
        mdns::BuildQuery(buffer_.data(), buffer_.size(), e->number, e->name.c_str(), !on_5353);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5353);
    std::memcpy(&to.sin_addr, kGroup, 4);
    // A length of 0 means that the name could not be encoded; a partly sent datagram counts as a
    // failure.
    if (n == 0 || ::sendto(socket_.get(), buffer_.data(), n, 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to) != static_cast<ssize_t>(n)) {
        delete e;  // dropped without calling its sink
        return;
    }
    // The monotonic clock keeps the timeout right when the system time is changed.
    const int64_t start = static_cast<int64_t>(oxa::time::monotonic_ms());
    int64_t remaining = e->timeout_ms;
    // An answer does not end the query: only the timeout, a stop or a socket failure does, so that
    // slower responders are heard too. A timeout of 0 or less skips the loop and the sink gets an
    // empty list.
    while (remaining > 0 && socket_ && !stopping()) {
        if (ReceiveStep(e, static_cast<int>(remaining)) == -1) break;
        remaining = e->timeout_ms - (static_cast<int64_t>(oxa::time::monotonic_ms()) - start);
    }
    std::vector<SResult*> list;
    for (auto& r : e->results.items) list.push_back(r.get());
    // Also reached after a stop or a failure, with whatever was heard until then. Without results
    // the array is null and the count 0. The records belong to the entry and go with it on the
    // next line.
    e->sink->OnResults(list.empty() ? nullptr : list.data(), static_cast<int>(list.size()));
    delete e;
}

// Waits up to `wait_ms` for the socket, then reads all datagrams at hand. Without an entry they
// are read and thrown away. RunQuery goes on after 0 and 1 alike and stops only at -1.
int CMdnsService::ReceiveStep(QueryEntry* e, int wait_ms) {
    // Waits in short slices so that a stop is seen even if the shutdown did not wake us.
    int left = wait_ms;
    for (;;) {
        pollfd p{socket_.get(), POLLIN, 0};
        // A wait of 250 ms is polled as 100, 100 and 50, with a look at the stop request in
        // between. A wait of 0 polls once and returns.
        const int slice = left > 100 ? 100 : left;
        const int r = ::poll(&p, 1, slice);
        // An interrupted poll counts as nothing heard; RunQuery works out the remaining time and
        // calls again.
        if (r < 0) return errno == EINTR ? 0 : -1;
        if (r > 0) {
            // The socket reports only an error or a hang-up, and polling again would return at
            // once each time.
            if ((p.revents & POLLIN) == 0) return -1;
            break;
        }
        left -= slice;
        if (left <= 0) return 0;
        if (stopping()) return -1;
    }
    for (;;) {
        sockaddr_storage from{};
        socklen_t from_len = sizeof from;
        const ssize_t got = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_len);
        // The usual end: nothing is left to read. An empty datagram or a read error ends the step
        // the same way.
        if (got <= 0) return 1;
        if (e == nullptr) continue;  // draining
        const Address sender(reinterpret_cast<sockaddr*>(&from), static_cast<int>(from_len));
        // Parsing copies what it needs, because the next receive overwrites the buffer. A datagram
        // without any usable record ends the step; if others are waiting, the next step picks them
        // up as long as time remains.
        if (mdns::ParseDatagram(buffer_.data(), static_cast<size_t>(got), sender, e->name.c_str(),
                                &e->results) == 0)
            return 1;
    }
}

}  // namespace

namespace detail {
uint32_t CreateMdnsService(void** out) { return CreateAs<IMdnsService, CMdnsService>(out); }
}  // namespace detail

}  // namespace ovix::net
