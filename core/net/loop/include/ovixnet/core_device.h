#pragma once
// The socket event loop under the network device.
//
// A CoreDevice owns a fixed table of connection slots; each slot carries a socket, the handler
// that receives its events, receive and send buffers, staging buffers that other threads
// append to, counters, limits and timeouts. The loop has no thread of its own: the updating
// thread calls Update, and one call is one pass (timers, staged data, the back end's wait and
// input/output, then the events of every slot delivered in a fixed order, then removals).
//
// A peer's end of input (it shut its write side, or closed) is the close event only after
// what was read has been delivered and everything queued has been sent; a reset closes at
// once. Queued output is capped per connection (send_queue_limit); buffers keep their
// capacity between messages up to buffer_keep_bytes, and staged bytes become the send buffer
// without a copy. The network device sets both limits (SDeviceLimits).
//
// Threads: Update and every handler call run on the updating thread, which holds the network
// device's lock through the pass. Other threads may call Send and the write sessions at any
// time (core_lock and the slot's lock keep the staging buffers consistent); every other
// operation needs the updating thread or the device's lock.
// Lock order: core_lock, then a slot's lock. A write session holds its slot's lock from
// acquire to release, on one thread.

#include <oxalib/mutex.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <string>

#include "ovixnet/address.h"

namespace ovix::net {

class Protocol;

// {slot index, generation}; valid while the slot exists with the same generation.
struct ConnectionHandle {
    int32_t index = -1;
    int32_t generation = 0;
    bool operator==(const ConnectionHandle&) const = default;
};
inline constexpr ConnectionHandle kInvalidHandle{-1, 0};

// Per-connection information (168 bytes). Read form: socket, address texts, byte counters,
// age. Write form: received = receive limit, sent = send limit, age_ms = session timeout,
// idle_timeout_ms = idle timeout.
struct SConnectionInfo {
    int32_t fd = -1;
    char local_text[64] = {};
    char peer_text[64] = {};
    uint8_t reserved[4] = {};
    uint64_t received = 0;
    uint64_t sent = 0;
    int64_t age_ms = 0;
    int64_t idle_timeout_ms = 0;
};
static_assert(sizeof(SConnectionInfo) == 168);

// The kinds of socket the options below name.
inline constexpr int32_t kSocketTCP = 0;
inline constexpr int32_t kSocketUDP = 1;

// Options of an outgoing socket.
struct SConnectOptions {
    int32_t kind = kSocketTCP;
    uint32_t flags = 4;  // bit 0 blocking connect; bit 1 broadcast; bit 2 multicast loop
    int32_t retries = 1;
    int32_t ttl = 0;
    uint32_t receive_timeout_ms = 0;
    uint32_t send_timeout_ms = 0;
    int32_t receive_buffer_size = -1;
    int32_t send_buffer_size = -1;
    uint16_t no_delay = 0;
    uint16_t keep_alive = 0;
    SConnectionInfo* info = nullptr;
    int32_t info_size = 0;
};

// Options of a listening port (the port keeps a copy).
struct SListenOptions {
    int32_t kind = kSocketTCP;
    uint32_t flags = 4;
    int32_t backlog = 128;
    int32_t workers = 255;
    int32_t ttl = 0;
    uint32_t receive_timeout_ms = 0;
    uint32_t send_timeout_ms = 0;
    int32_t receive_buffer_size = -1;
    int32_t send_buffer_size = -1;
    uint16_t no_delay = 0;
    uint16_t keep_alive = 0;
    SConnectionInfo* info = nullptr;
    int32_t info_size = 0;
};

// Points `options.info` at `copy`, the caller's record cut to its size (one too short to hold
// the descriptor leaves it -1), so nothing later reads past what the caller gave or keeps the
// caller's pointer. False when the options carry no record.
template <class Options>
bool KeepConnectionInfo(Options& options, SConnectionInfo* copy) {
    if (options.info == nullptr) return false;
    constexpr int32_t kSize = sizeof(SConnectionInfo);
    const int32_t n = options.info_size < 0       ? 0
                      : options.info_size > kSize ? kSize
                                                  : options.info_size;
    *copy = SConnectionInfo{};
    std::memcpy(copy, options.info, static_cast<size_t>(n));
    if (n < 4) copy->fd = -1;
    options.info = copy;
    options.info_size = kSize;
    return true;
}

// Receiver of one slot's events; owned by the slot. Called only on the updating thread.
class Handler {
public:
    virtual ~Handler() = default;
    virtual void Attach(const ConnectionHandle* handle) {}
    virtual void OnConnect() {}
    virtual void OnReceive(const uint8_t* data, uint32_t size) {}
    virtual void OnUrgentReceive(const uint8_t* data, uint32_t size) {}
    virtual void OnSent() {}
    virtual void OnSendDrained() {}
    virtual void OnClose() {}
    virtual void OnTimeout() {}
    virtual void OnLimit() {}
    virtual void OnError(int32_t error) {}
    virtual void OnOversize(int32_t error) {}

    Protocol* protocol = nullptr;  // for the address texts of GetConnectionInfo
};

class CoreDevice {
public:
    // A byte buffer of a slot. Appends grow it by at least half its capacity; it keeps its
    // capacity between messages up to the loop's buffer_keep_bytes, so that a connection that
    // moves large messages reuses its memory instead of touching fresh pages for each one. A
    // failed growth leaves it as it was. Bytes before `head` were consumed (sent); a buffer
    // that was never consumed from has head 0, and one consumed to its end is empty again.
    struct Buffer {
        uint32_t capacity = 0;
        uint32_t size = 0;  // end of the bytes held
        uint8_t* data = nullptr;
        uint32_t head = 0;
        const uint8_t* begin() const { return data + head; }
        uint32_t pending() const { return size - head; }
        // False (nothing appended) when the buffer cannot grow.
        bool append(const void* bytes, uint32_t length);
        // Room for `total` bytes from data (exactly that much when it grows); false when it
        // cannot grow.
        bool reserve(uint32_t total);
        void consume(uint32_t n);
        // Empties it, giving back its memory when its capacity is above `keep` bytes.
        void clear(uint32_t keep);
        void release();
        void swap(Buffer& other) noexcept;
    };

    struct PeerRecord {
        uint8_t connected = 0;  // 1: send; 0: sendto to address, the socket is not owned
        int32_t fd = -1;        // socket to send on, -1 = the slot's own
        sockaddr_storage address{};
    };

    struct Slot;
    using SlotCallback = void (*)(Slot* slot, void* user);

    struct Slot {
        Handler* handler = nullptr;
        int32_t fd = -1;
        int32_t state = 0;
        uint32_t mode = 0;
        int32_t users = 0;
        int64_t created_ms = 0;
        int64_t last_pass_ms = 0;
        uint64_t bytes_sent = 0;
        uint64_t bytes_received = 0;
        uint64_t send_limit = 0;
        uint64_t receive_limit = 0;
        int64_t session_timeout_ms = 0;
        int64_t session_deadline = 0;
        int64_t idle_timeout_ms = 0;
        int64_t idle_deadline = 0;
        int32_t generation = 0;
        int32_t index = 0;
        int32_t next = -1;
        int32_t prev = -1;
        uint16_t events = 0;
        uint16_t pending_events = 0;
        int32_t error = 0;
        Buffer send_buffer;
        Buffer receive_buffer;
        Buffer urgent_receive_buffer;
        Buffer urgent_send_buffer;
        oxa::threads::mutex lock;  // guards the staging buffers
        Buffer staging_buffer;
        Buffer urgent_staging_buffer;
        PeerRecord* peer_record = nullptr;
        SlotCallback on_free = nullptr;
        void* on_free_user = nullptr;
        SlotCallback on_remove = nullptr;
        void* on_remove_user = nullptr;
        bool pending_linked = false;  // in pending_writes (under core_lock)
        uint8_t back_end_flags = 0;   // registration state of the back end
        // The peer ended its input (end of file): nothing more is read, and the close follows
        // once what was read is delivered and everything queued is sent.
        uint8_t input_ended = 0;
        uint32_t read_size = 0;  // what the next read asks for (BytesToRead)
        // Bytes accepted by Send and write sessions and not yet sent (staging and send
        // buffers, both kinds): what GetQueuedBytes answers and the send queue cap limits.
        std::atomic<uint64_t> queued{0};
        // The open write session's buffer and its size when the session began.
        Buffer* session_buffer = nullptr;
        uint32_t session_start = 0;

        ~Slot();
    };

    using TimerFn = int (*)(int32_t elapsed_ms, const char* name, void* user);
    struct Timer {
        int32_t interval_ms = 0;
        int64_t due_ms = 0;
        TimerFn callback = nullptr;
        void* user = nullptr;
        char name[64] = {};
    };

    // Connection states.
    static constexpr int32_t STATE_FREE = 0;
    static constexpr int32_t STATE_CONNECTING = 1;
    static constexpr int32_t STATE_CONNECTED = 2;
    static constexpr int32_t STATE_LISTENING = 3;
    static constexpr int32_t STATE_FLUSHING = 4;
    static constexpr int32_t STATE_REMOVED = 5;
    static constexpr int32_t STATE_CLOSE_DEFERRED = 7;
    static constexpr uint32_t MODE_PINNED = 2;

    // Event flags.
    static constexpr uint16_t EVENT_CONNECTED = 0x001;
    static constexpr uint16_t EVENT_RECEIVED = 0x002;
    static constexpr uint16_t EVENT_URGENT = 0x004;
    static constexpr uint16_t EVENT_SENT = 0x008;
    static constexpr uint16_t EVENT_DRAINED = 0x010;
    static constexpr uint16_t EVENT_CLOSE = 0x020;
    static constexpr uint16_t EVENT_ERROR = 0x040;
    static constexpr uint16_t EVENT_OVERSIZE = 0x080;
    static constexpr uint16_t EVENT_TIMEOUT = 0x100;
    static constexpr uint16_t EVENT_LIMIT = 0x200;

    // The largest datagram the loop asks for.
    static constexpr uint32_t kMaxDatagram = 65563;

    // Defaults of the limits below (settings of the network device, SDeviceLimits).
    static constexpr uint64_t kDefaultSendQueueLimit = uint64_t{64} << 20;
    static constexpr uint32_t kDefaultBufferKeep = uint32_t{2} << 20;
    // What the first read of a stream asks for.
    static constexpr uint32_t kFirstRead = uint32_t{64} << 10;

    // What Send answers besides the length.
    static constexpr int32_t kSendStale = -1;      // no such connection
    static constexpr int32_t kSendQueueFull = -2;  // the connection's queue is at its cap
    static constexpr int32_t kSendNoMemory = -3;   // the staging buffer could not grow

    CoreDevice();
    virtual ~CoreDevice();
    CoreDevice(const CoreDevice&) = delete;
    CoreDevice& operator=(const CoreDevice&) = delete;

    // Back-end hooks (overrides call the base first).
    virtual bool Init(int32_t requested, int32_t maximum, uint32_t flags);
    virtual void OnAdd(Slot* slot);
    virtual void OnRemove(Slot* slot);
    virtual void OnClosed(Slot* slot);
    virtual void OnQueued(Slot* slot, int32_t bytes);
    virtual void OnReceived(Slot* slot, int32_t bytes);
    virtual void OnDrained(Slot* slot);
    // Waits for readiness and moves bytes; -1 when the wait failed.
    virtual int32_t Poll(int64_t pass_ms) = 0;

    ConnectionHandle AddConnection(Slot** out, int32_t fd, Handler* handler, int32_t state);
    Slot* GetSlot(const ConnectionHandle* handle);
    ConnectionHandle HandleOf(const Slot* slot) const;
    // Appends to the staging buffer (which bit 0: the out-of-band one); len, or one of the
    // kSend codes with nothing queued. Any thread. With nothing queued before them, the bytes
    // go to the socket at once when no other send can run meanwhile: the caller is inside
    // the pass, or says it is `exclusive` (it holds what keeps passes out, the network
    // device's lock); only what the socket does not take is staged.
    int32_t Send(const ConnectionHandle* handle, const void* data, uint32_t len, uint32_t which,
                 bool exclusive = false);
    Buffer* AcquireWriteSession(const ConnectionHandle* handle, uint32_t which);
    bool ReleaseWriteSession(const ConnectionHandle* handle);
    // Whether the open write session of `handle` may add `more` bytes without taking the
    // connection's queue past send_queue_limit. The session's thread only.
    bool SessionHasRoom(const ConnectionHandle* handle, uint64_t more);
    // Bytes queued on the connection and not yet sent; false for a stale handle. Any thread.
    bool QueuedBytes(const ConnectionHandle* handle, uint64_t* out);
    bool Close(const ConnectionHandle* handle, bool immediate, bool take_lock);
    void CloseAll(bool immediate);
    int32_t Update();
    int32_t AddTimer(int32_t interval_ms, TimerFn callback, const char* name, void* user);
    // Unlinks and frees the armed timer whose user is `user`; false when none is armed
    // (it may be firing at this moment).
    bool RemoveArmedTimer(void* user);
    bool GetConnectionInfo(const ConnectionHandle* handle, SConnectionInfo* out);
    bool SetConnectionInfo(const ConnectionHandle* handle, const SConnectionInfo* info);
    void SetLastError(int32_t code);

    // Outgoing sockets: 0; 3 bad argument; 18 bind; 20 connect; 24 other failures.
    uint32_t Connect(ConnectionHandle* out, const Address& target, Handler* handler,
                     const SConnectOptions* options);
    uint32_t OpenBroadcast(ConnectionHandle* out, const Address& target, const Address& local,
                           Handler* handler, const SConnectOptions* options);
    uint32_t JoinMulticast(ConnectionHandle* out, const Address& group, const Address& local,
                           Handler* handler, const SConnectOptions* options);

    // The clock of every pass (milliseconds); tests may replace it.
    void set_clock(int64_t (*clock)()) { clock_ = clock; }
    int64_t now() const { return clock_(); }

    // Statistics (what the network device hands out).
    int32_t capacity = 0;
    int32_t free_head = -1;
    int32_t used_head = -1;
    int32_t capacity_copy = 0;
    int32_t active = 0;
    int32_t free = 0;
    uint32_t reserved = 0;
    uint64_t received_total = 0;
    uint64_t sent_total = 0;
    int32_t attempts = 0;
    int32_t failures = 0;
    int32_t timeouts = 0;
    int32_t errors = 0;
    int32_t last_error = 0;
    std::string last_error_text;

    void (*error_callback)(int32_t code, const char* text, void* user) = nullptr;
    void* error_user = nullptr;
    int32_t wait_ms = 10;
    // Per connection: the most bytes Send and write sessions may have queued and unsent
    // (0: no cap). Past it a send is refused and nothing already queued is touched.
    uint64_t send_queue_limit = kDefaultSendQueueLimit;
    // The capacity a connection's buffer keeps between messages, and the most one read
    // takes in at a time.
    uint32_t buffer_keep_bytes = kDefaultBufferKeep;
    uint8_t urgent_enabled = 0;
    // Queued bytes of a connected stream are sent as soon as they are flushed, at the start
    // of the pass, instead of after the back end's next wait (one pass less per message): 1
    // every descriptor, 2 only descriptors an fd set can hold. Set by the back end.
    uint8_t early_send = 0;
    uint8_t ready = 0;
    uint8_t own_prepass = 0;
    uint8_t in_update = 0;
    int64_t pass_ms = 0;

    Slot* slots() { return slots_; }
    oxa::threads::recursive_mutex& core_lock() { return core_lock_; }
    uint32_t timer_count() const { return static_cast<uint32_t>(timers_.size()); }

protected:
    // Helpers every back end shares.
    void PrePass(Slot& s, int64_t reference);
    static bool WantsRead(const Slot& s);
    // The peer ended its input: a stream slot closes once what was read is delivered and
    // everything queued is sent (a datagram slot closes now, as before).
    static void InputEnded(Slot& s);
    static bool WantsWrite(const Slot& s);
    // What a read of the slot asks for: its read size (at least kFirstRead, at most
    // buffer_keep_bytes), or a whole datagram.
    uint32_t BytesToRead(const Slot& s);
    // want 0: ask BytesToRead. True when the read took all it asked for (more may wait).
    bool ReceiveStep(Slot& s, uint32_t want = 0);
    void UrgentStep(Slot& s);
    void SendStep(Slot& s, int send_flags);
    void ExceptionRule(Slot& s);
    void AfterSend(Slot& s, ssize_t result, int which);
    // The send of early_send for one slot whose staged bytes were just flushed.
    void SendEarly(Slot& s);
    // Whether the loop may send on the slot outside the back end's readiness report.
    bool CanSendNow(const Slot& s) const;
    static uint64_t CurrentThread();
    // Maps a failed recv's errno onto the slot (the receive step's rules).
    void ReceiveFailed(Slot& s, int err, bool reset_is_error);
    // The own pre-pass of back ends that walk the used list themselves.
    void OwnPrePass(Slot& s) { PrePass(s, pass_ms + wait_ms); }

private:
    void RunTimers();
    void FlushPendingWrites();
    void Deliver(Slot& s);
    void Remove(const ConnectionHandle& handle);
    void FreeSlot(Slot& s);
    bool valid(const ConnectionHandle* handle) const;
    void link_pending(Slot& s);

    Slot* slots_ = nullptr;
    std::deque<ConnectionHandle> removal_queue_;
    oxa::threads::recursive_mutex core_lock_;  // free/used lists, slot taking/freeing, pending
    std::deque<int32_t> pending_writes_;       // slot indices whose staging buffers hold data
    std::list<Timer*> timers_;                 // armed (updating thread only)
    std::list<Timer*> fired_;                  // firing in this pass
    std::atomic<uint64_t> update_thread_{0};   // the thread inside Update, 0 between passes
    int64_t (*clock_)();
};

// Back ends by name: "select", "poll", "kqueue", "epoll", "udp". Null for another name.
CoreDevice* MakeBackEnd(const char* name);

// Socket functions shared by the networking core.
bool CreateSocket(int* fd, int family, int type, int protocol);
bool CloseSocket(int fd, int how);
bool ShutdownSocket(int fd, int how);
bool SetNonBlocking(int fd, bool on);
bool SetReceiveBuffer(int fd, int size);
bool SetSendBuffer(int fd, int size);
bool SetReuseAddress(int fd, bool on);
bool SetBroadcast(int fd, bool on);
bool SetHopLimit(int fd, int32_t family, bool multicast, int value);
bool SetMulticastLoop(int fd, int32_t family, bool on);
bool JoinGroup(int fd, const sockaddr* group, const sockaddr* local);
bool LeaveGroup(int fd, const sockaddr* group, const sockaddr* local);
void ApplySocketOptions(int fd, int32_t kind, uint32_t receive_timeout_ms, uint32_t send_timeout_ms,
                        int32_t receive_buffer, int32_t send_buffer, uint16_t no_delay,
                        uint16_t keep_alive);
int AcceptSocket(int listen_fd, Address* peer, int* out_fd);
bool QueryListening(int fd);
bool IsListening(int fd);
bool GetSocketError(int fd, int* error);
bool PendingBytes(int fd, int* count);
bool PendingBytesInvalid(int fd);
bool HasUrgentData(int fd);
bool MaxDatagramSize(int fd, uint32_t* size);
bool GetPeerAddress(int fd, Address* address);
bool GetLocalAddress(int fd, Address* address);

}  // namespace ovix::net
