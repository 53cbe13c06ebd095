// The event loop: connection table, passes, delivery order, timers, write sessions.

#include "ovixnet/core_device.h"

#include <netinet/in.h>
#include <oxalib/memory.h>
#include <oxalib/os.h>
#include <oxalib/thread.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "ovixnet/protocol.h"

namespace ovix::net {

// ----- Buffer -----

bool CoreDevice::Buffer::reserve(uint32_t total) {
    // A request that fits keeps the block it has, so reserve never shrinks a buffer. Both data and
    // capacity change only after the null check, so a failed request leaves them describing the
    // block held before.
    if (total <= capacity) return true;
    void* p = oxa::memory::aligned_reallocate(data, total, 16);
    if (p == nullptr) return false;
    data = static_cast<uint8_t*>(p);
    capacity = total;
    return true;
}

// Adds bytes at the end, reusing the room of bytes already sent before asking for more. With
// capacity 100, size 90 and head 50, appending 30 would end at 120, so the 40 unsent bytes move to
// the front and the append ends at 70 without growing. A false return means none of the new bytes
// were added.
bool CoreDevice::Buffer::append(const void* bytes, uint32_t length) {
    if (length == 0) return true;
    if (head != 0 && uint64_t{size} + length > capacity) {
        // Move what is still unsent to the front before growing.
        std::memmove(data, data + head, size - head);
        size -= head;
        head = 0;
    }
    const uint64_t need = uint64_t{size} + length;
    if (need > 0xFFFFFFFFu) return false;
    if (need > capacity) {
        // Growing by half at least keeps a run of small appends linear.
        const uint64_t grown = std::min<uint64_t>(uint64_t{capacity} + capacity / 2, 0xFFFFFFFFu);
        // From capacity 100, a need of 110 reserves 150, while a need of 200 exceeds the half step
        // and reserves exactly 200. If the larger block is refused, the exact need is still tried
        // before giving up.
        if (!(grown > need && reserve(static_cast<uint32_t>(grown))) &&
            !reserve(static_cast<uint32_t>(need)))
            return false;
    }
    std::memcpy(data + size, bytes, length);
    size += length;
    return true;
}

void CoreDevice::Buffer::consume(uint32_t n) {
    // Taking everything resets size together with head, so a size of 0 means that nothing is
    // unsent. Other methods test size alone and rely on this.
    if (n >= size - head) {
        size = head = 0;
        return;
    }
    head += n;
}

void CoreDevice::Buffer::clear(uint32_t keep) {
    size = head = 0;
    // Drops the contents but keeps a block of up to keep bytes for reuse, so one large burst does
    // not hold its memory for as long as the connection lives.
    if (capacity > keep) release();
}

void CoreDevice::Buffer::release() {
    if (data != nullptr) oxa::memory::aligned_free(data);
    data = nullptr;
    capacity = size = head = 0;
}

void CoreDevice::Buffer::swap(Buffer& other) noexcept {
    std::swap(capacity, other.capacity);
    std::swap(size, other.size);
    std::swap(data, other.data);
    std::swap(head, other.head);
}

// Covers slots that did not pass through FreeSlot, such as pinned ones that Remove refuses. For a
// slot already freed the pointers are null and this does nothing.
CoreDevice::Slot::~Slot() {
    send_buffer.release();
    receive_buffer.release();
    urgent_receive_buffer.release();
    urgent_send_buffer.release();
    staging_buffer.release();
    urgent_staging_buffer.release();
    delete peer_record;
}

// ----- life -----

namespace {
int64_t monotonic_clock() { return static_cast<int64_t>(oxa::time::monotonic_ms()); }
}  // namespace

CoreDevice::CoreDevice() : clock_(monotonic_clock) {}

CoreDevice::~CoreDevice() {
    // Derived back ends have released their own resources by now; the hooks called below
    // are therefore the base versions.
    FlushPendingWrites();
    // Handles are collected first and removed afterwards, because Remove unlinks the slot and
    // rewrites the next index this walk follows.
    for (int32_t i = used_head; i != -1; i = slots_[i].next) {
        Slot& s = slots_[i];
        removal_queue_.push_back(HandleOf(&s));
        if (s.handler) s.handler->OnClose();
    }
    while (!removal_queue_.empty()) {
        const ConnectionHandle h = removal_queue_.front();
        removal_queue_.pop_front();
        Remove(h);
    }
    for (Timer* t : timers_) delete t;
    for (Timer* t : fired_) delete t;
    timers_.clear();
    fired_.clear();
    delete[] slots_;
}

bool CoreDevice::Init(int32_t requested, int32_t maximum, uint32_t flags) {
    // A request is used only when it lies from 0 up to just below the maximum: with a maximum of
    // 64, a request of 10 gives 10, while -1 or 100 gives 64.
    capacity = (requested >= 0 && requested < maximum) ? requested : maximum;
    if (capacity < 0) capacity = 0;
    // At least one slot is allocated even for capacity 0, and no list ever points to it.
    slots_ = new (std::nothrow) Slot[capacity > 0 ? capacity : 1];
    if (slots_ == nullptr) return false;
    for (int32_t i = 0; i < capacity; ++i) {
        slots_[i].index = i;
        // Chains all slots into the free list by index, with -1 as the end mark in both
        // directions.
        slots_[i].next = i + 1 < capacity ? i + 1 : -1;
        slots_[i].prev = i - 1;
    }
    free_head = capacity > 0 ? 0 : -1;
    used_head = -1;
    capacity_copy = capacity;
    free = capacity;
    active = 0;
    urgent_enabled = flags & 1;
    return true;
}

// ----- hooks -----

void CoreDevice::OnAdd(Slot* s) {
    ++active;
    --free;
    // Before the first pass pass_ms is still 0, so the clock is read directly. Later additions
    // share the time of the current or latest pass.
    s->created_ms = s->last_pass_ms = pass_ms != 0 ? pass_ms : now();
    s->bytes_sent = s->bytes_received = 0;
}
void CoreDevice::OnRemove(Slot*) {}
void CoreDevice::OnClosed(Slot* s) {
    --active;
    ++free;
    s->created_ms = s->last_pass_ms = 0;
    s->bytes_sent = s->bytes_received = 0;
}
void CoreDevice::OnQueued(Slot* s, int32_t bytes) { s->bytes_sent += static_cast<uint64_t>(bytes); }
void CoreDevice::OnReceived(Slot* s, int32_t bytes) {
    s->bytes_received += static_cast<uint64_t>(bytes);
}
void CoreDevice::OnDrained(Slot*) {}

// ----- table -----

bool CoreDevice::valid(const ConnectionHandle* h) const {
    // The bounds are tested before the slot is read. The generation test then rejects a handle
    // kept from an earlier use of the same slot, which the index alone could not tell apart.
    return h != nullptr && h->index >= 0 && h->index < capacity &&
           slots_[h->index].generation == h->generation && slots_[h->index].state != STATE_FREE;
}

CoreDevice::Slot* CoreDevice::GetSlot(const ConnectionHandle* h) {
    return valid(h) ? &slots_[h->index] : nullptr;
}

ConnectionHandle CoreDevice::HandleOf(const Slot* s) const {
    if (s == nullptr || s->state == STATE_FREE) return kInvalidHandle;
    return ConnectionHandle{s->index, s->generation};
}

// Takes a slot from the free list and puts it at the head of the used list. On success the slot
// takes over fd and handler: Remove closes the one and FreeSlot deletes the other. When
// kInvalidHandle comes back, both still belong to the caller.
ConnectionHandle CoreDevice::AddConnection(Slot** out, int32_t fd, Handler* handler,
                                           int32_t state) {
    if (free < 1) return kInvalidHandle;
    if (state != STATE_CONNECTING && state != STATE_CONNECTED && state != STATE_LISTENING)
        return kInvalidHandle;
    Slot* s;
    {
        oxa::threads::unique_lock g(core_lock_);
        if (free_head == -1) return kInvalidHandle;
        s = &slots_[free_head];
        free_head = s->next;
        if (free_head != -1) slots_[free_head].prev = -1;
        s->prev = -1;
        // New slots go in front of the used list, so a connection added while Update walks the
        // list is not visited until the next pass.
        s->next = used_head;
        if (used_head != -1) slots_[used_head].prev = s->index;
        used_head = s->index;
        // The generation moves on both here and in FreeSlot. A slot handed out with generation 7
        // becomes 8 when freed and 9 when reused, so a handle holding 7 matches neither state.
        ++s->generation;
        s->handler = handler;
        s->fd = fd;
        s->state = state;
        s->mode = 1;
    }
    OnAdd(s);
    if (out) *out = s;
    return ConnectionHandle{s->index, s->generation};
}

void CoreDevice::link_pending(Slot& s) {
    // The flag keeps a slot from being listed twice, however many sends are staged before the next
    // flush.
    if (!s.pending_linked) {
        s.pending_linked = true;
        pending_writes_.push_back(s.index);
    }
}

// Stages bytes for the loop, or hands them straight to the socket when order allows it. Locks are
// taken core_lock_ first, then the slot's own. A return equal to len means everything was sent or
// staged. A smaller positive value is the part the socket took before staging ran out of memory.
int32_t CoreDevice::Send(const ConnectionHandle* h, const void* data, uint32_t len, uint32_t which,
                         bool exclusive) {
    oxa::threads::unique_lock g(core_lock_);
    Slot* s = GetSlot(h);
    if (s == nullptr) return kSendStale;
    uint32_t sent = 0;
    {
        oxa::threads::unique_lock sl(s->lock);
        if (send_queue_limit != 0 && s->queued.load() + len > send_queue_limit)
            return kSendQueueFull;
        // A direct send with bytes still queued would overtake them, hence the test for 0. Urgent
        // data is always staged. Being on the thread that runs Update, or the caller's word
        // through exclusive, stands in for the guarantee that the loop is not sending on this slot
        // at the same moment.
        if ((which & 1) == 0 && s->queued.load() == 0 && CanSendNow(*s) &&
            (exclusive || update_thread_.load(std::memory_order_relaxed) == CurrentThread())) {
            // Nothing queued before and no other send can run now: the bytes go to the socket
            // at once, and only what it does not take is staged. What the send raises is
            // delivered next pass, as a queued send's is.
            const ssize_t r = ::send(s->fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r > 0) {
                sent = static_cast<uint32_t>(r);
                // Counts the directly sent part only. If the socket takes 600 of 1000 bytes, 600
                // are counted here and the staged 400 when FlushPendingWrites moves them. A failed
                // send counts nothing, and all the bytes are staged.
                CoreDevice::OnQueued(s, static_cast<int32_t>(sent));
                sent_total += sent;
                s->pending_events |= EVENT_SENT;
                if (sent == len) s->pending_events |= EVENT_DRAINED;
            }
        }
        if (sent < len) {
            Buffer& b = (which & 1) ? s->urgent_staging_buffer : s->staging_buffer;
            if (!b.append(static_cast<const uint8_t*>(data) + sent, len - sent))
                return sent != 0 ? static_cast<int32_t>(sent) : kSendNoMemory;
            // queued covers staged bytes as well as those in the send buffers. It rises here and
            // in ReleaseWriteSession, stays the same when a flush moves bytes between buffers, and
            // falls in AfterSend.
            s->queued += len - sent;
        }
    }
    if (sent < len) link_pending(*s);
    return static_cast<int32_t>(len);
}

// Opens direct access to a staging buffer. The slot's lock stays held after the return, until
// ReleaseWriteSession unlocks it, so a non-null result must be paired with exactly one release.
// After a null result nothing is held and there is nothing to release.
CoreDevice::Buffer* CoreDevice::AcquireWriteSession(const ConnectionHandle* h, uint32_t which) {
    Slot* s;
    {
        oxa::threads::unique_lock g(core_lock_);
        s = GetSlot(h);
        if (s == nullptr || s->state == STATE_FLUSHING || s->state == STATE_REMOVED) return nullptr;
        // Counted under core_lock_ before waiting for the slot's lock: with users above 0, Close
        // and Remove defer instead of freeing the slot under the waiting thread.
        ++s->users;
    }
    s->lock.lock();
    Buffer* b = (which & 1) ? &s->urgent_staging_buffer : &s->staging_buffer;
    s->session_buffer = b;
    // Remembers where the session began, because the buffer may already hold staged bytes that are
    // counted in queued.
    s->session_start = b->size;
    return b;
}

bool CoreDevice::SessionHasRoom(const ConnectionHandle* h, uint64_t more) {
    Slot* s = GetSlot(h);
    if (s == nullptr || s->session_buffer == nullptr) return false;
    if (send_queue_limit == 0) return true;
    const uint32_t size = s->session_buffer->size;
    // Bytes written in the open session are not in queued yet, so they are added by hand. With a
    // limit of 1000, 300 queued and 200 written, 500 more just fit and 501 do not.
    const uint64_t added = size > s->session_start ? size - s->session_start : 0;
    return s->queued.load() + added + more <= send_queue_limit;
}

bool CoreDevice::QueuedBytes(const ConnectionHandle* h, uint64_t* out) {
    oxa::threads::unique_lock g(core_lock_);
    Slot* s = GetSlot(h);
    if (s == nullptr) return false;
    if (out != nullptr) *out = s->queued.load();
    return true;
}

bool CoreDevice::ReleaseWriteSession(const ConnectionHandle* h) {
    if (h == nullptr || h->index < 0 || h->index >= capacity) return false;
    Slot& s = slots_[h->index];
    if (s.generation != h->generation || s.users <= 0) return false;
    if (s.session_buffer != nullptr) {
        const uint32_t size = s.session_buffer->size;
        // Only growth since the session began is added, as the earlier bytes were counted when
        // they were staged.
        if (size > s.session_start) s.queued += size - s.session_start;
        s.session_buffer = nullptr;
        s.session_start = 0;
    }
    s.lock.unlock();
    bool deferred = false;
    {
        oxa::threads::unique_lock g(core_lock_);
        --s.users;
        if (s.staging_buffer.size != 0 || s.urgent_staging_buffer.size != 0) link_pending(s);
        if (s.users == 0 && s.state == STATE_CLOSE_DEFERRED) {
            // Close refuses a slot in STATE_CLOSE_DEFERRED, so the state goes back to connected
            // before the close is repeated. The repeat is not an immediate one, so bytes staged by
            // the session are sent first.
            s.state = STATE_CONNECTED;
            deferred = true;
        }
    }
    if (deferred) Close(h, false, true);
    return true;
}

// Requests a close, which Update later completes through Deliver and Remove. With bytes still
// unsent the slot only goes to STATE_FLUSHING, unless immediate is set. False also covers a close
// deferred by an open write session, so it does not mean that nothing will happen.
bool CoreDevice::Close(const ConnectionHandle* h, bool immediate, bool take_lock) {
    Slot* s = GetSlot(h);
    if (s == nullptr || s->state == STATE_REMOVED || s->state == STATE_CLOSE_DEFERRED ||
        (s->mode & MODE_PINNED) != 0)
        return false;
    if (s->users != 0) {
        s->state = STATE_CLOSE_DEFERRED;
        return false;
    }
    oxa::threads::unique_lock g(core_lock_, std::defer_lock);
    if (take_lock) g.lock();
    // An unconnected datagram slot is addressed by its peer record, not by a connection on the
    // socket, so neither branch below shuts its descriptor down.
    const bool shared = s->peer_record != nullptr && s->peer_record->connected == 0;
    bool queued;
    {
        oxa::threads::unique_lock sl(s->lock);
        queued = s->staging_buffer.size != 0 || s->urgent_staging_buffer.size != 0;
    }
    if (!immediate && (queued || s->send_buffer.size != 0 || s->urgent_send_buffer.size != 0)) {
        s->state = STATE_FLUSHING;
        // Only the reading side is shut, since the queued bytes still have to go out.
        if (!shared && s->fd != -1) ::shutdown(s->fd, SHUT_RD);
    } else {
        // Raised for this pass and the next pre-pass alike, so that a close requested
        // between passes is not lost when the pre-pass replaces the event flags.
        s->events |= EVENT_CLOSE;
        s->pending_events |= EVENT_CLOSE;
        if (!shared && s->fd != -1) ::shutdown(s->fd, SHUT_RDWR);
    }
    return true;
}

void CoreDevice::CloseAll(bool immediate) {
    oxa::threads::unique_lock g(core_lock_);
    for (int32_t i = used_head; i != -1;) {
        const int32_t next = slots_[i].next;
        const ConnectionHandle h = HandleOf(&slots_[i]);
        Close(&h, immediate, true);
        i = next;
    }
}

// ----- timers -----

int32_t CoreDevice::AddTimer(int32_t interval_ms, TimerFn callback, const char* name, void* user) {
    auto* t = new Timer;
    t->interval_ms = interval_ms;
    t->due_ms = now() + interval_ms;
    t->callback = callback;
    t->user = user;
    if (name) std::snprintf(t->name, sizeof t->name, "%s", name);
    timers_.push_back(t);
    return 0;
}

// Deletes the first timer with this user pointer and leaves others that share it. Timers that
// RunTimers has already moved to fired_ are not found, so a callback ends its own timer by
// returning 0, not by calling this.
bool CoreDevice::RemoveArmedTimer(void* user) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if ((*it)->user == user) {
            delete *it;
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

void CoreDevice::RunTimers() {
    // Due timers are moved out before any callback runs, so callbacks may add or remove timers
    // without disturbing this walk, and a timer added by a callback waits at least until the next
    // pass.
    for (auto it = timers_.begin(); it != timers_.end();) {
        if ((*it)->due_ms <= pass_ms) {
            fired_.push_back(*it);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    while (!fired_.empty()) {
        Timer* t = fired_.front();
        fired_.pop_front();
        // The callback gets its interval plus the delay: interval 100, due at 1000 and run at 1030
        // gives 130.
        const int32_t elapsed = static_cast<int32_t>(t->interval_ms + pass_ms - t->due_ms);
        if (t->callback(elapsed, t->name, t->user) == 0) {
            delete t;
        } else {
            // Counted from this pass and not from the old due time, so a late loop runs the timer
            // once instead of catching up on missed intervals.
            t->due_ms = pass_ms + t->interval_ms;
            timers_.push_back(t);
        }
    }
}

// ----- pass -----

void CoreDevice::FlushPendingWrites() {
    oxa::threads::unique_lock g(core_lock_);
    int32_t retry[16];
    int32_t retries = 0;
    while (!pending_writes_.empty()) {
        Slot& s = slots_[pending_writes_.front()];
        pending_writes_.pop_front();
        // Cleared before the move, so that the slot can be listed again if its bytes have to stay
        // staged.
        s.pending_linked = false;
        oxa::threads::unique_lock sl(s.lock);
        struct Pair {
            Buffer* from;
            Buffer* to;
        } pairs[] = {{&s.staging_buffer, &s.send_buffer},
                     {&s.urgent_staging_buffer, &s.urgent_send_buffer}};
        bool kept = false;
        for (Pair& p : pairs) {
            if (p.from->size == 0) continue;
            const uint32_t n = p.from->size;
            if (p.to->size == 0) {
                // Nothing waits to be sent: the staged bytes become the send buffer as they
                // are, and the staging side takes over the empty buffer with its capacity.
                p.to->swap(*p.from);
            } else if (p.to->append(p.from->data, n)) {
                p.from->clear(buffer_keep_bytes);
            } else {
                // No room now: the bytes stay staged, nothing is lost; next pass tries again.
                ++errors;
                kept = true;
                continue;
            }
            if (early_send) SendEarly(s);
            // Tells the hook about n, which was saved above because the swap or clear has already
            // changed the staging buffer's size.
            OnQueued(&s, static_cast<int32_t>(n));
        }
        if (kept && retries < 16) retry[retries++] = s.index;
    }
    // Relinking waits until the list is empty. Done inside the loop, it would put the slot back in
    // the list being emptied, and the loop could spin for as long as memory is short.
    for (int32_t i = 0; i < retries; ++i) link_pending(slots_[retry[i]]);
}

uint64_t CoreDevice::CurrentThread() { return static_cast<uint64_t>(::pthread_self()); }

bool CoreDevice::CanSendNow(const Slot& s) const {
    // A connecting slot is excluded because its connect has not been checked yet, and a slot with
    // a peer record because SendStep must choose its address and descriptor. With early_send at 2,
    // a descriptor too large for an fd_set is excluded as well.
    return early_send != 0 && (s.state == STATE_CONNECTED || s.state == STATE_FLUSHING) &&
           s.peer_record == nullptr && s.fd >= 0 && !(early_send == 2 && s.fd >= FD_SETSIZE);
}

void CoreDevice::SendEarly(Slot& s) {
    if (!CanSendNow(s)) return;
    // What this send raises is delivered with the pass's other events: the pre-pass takes
    // the pending flags over.
    const uint16_t before = s.events;
    // SendStep reports into events, so that field is emptied for the call and then restored. Left
    // there, the new flags would be lost, as PrePass keeps only EVENT_ERROR from the old events.
    s.events = 0;
    SendStep(s, MSG_NOSIGNAL);
    s.pending_events |= s.events;
    s.events = before;
}

void CoreDevice::PrePass(Slot& s, int64_t reference) {
    // Starts the slot's event set for this pass: an error not yet dealt with survives, flags
    // raised between passes come in, and the rest is dropped so that nothing is delivered twice.
    s.events = static_cast<uint16_t>((s.events & EVENT_ERROR) | s.pending_events);
    s.pending_events = 0;
    s.last_pass_ms = reference;
    // A limit or timeout of 0 means none. Limits trip on reaching the value: with a receive limit
    // of 500, exactly 500 received bytes raise EVENT_LIMIT.
    if ((s.receive_limit != 0 && s.bytes_received >= s.receive_limit) ||
        (s.send_limit != 0 && s.bytes_sent >= s.send_limit))
        s.events |= EVENT_LIMIT;
    if ((s.idle_timeout_ms > 0 && reference >= s.idle_deadline) ||
        (s.session_timeout_ms > 0 && reference >= s.session_deadline))
        s.events |= EVENT_TIMEOUT;
    if (s.state == STATE_REMOVED) s.events |= EVENT_CLOSE;
}

int32_t CoreDevice::Update() {
    struct InPass {
        CoreDevice& loop;
        explicit InPass(CoreDevice& l) : loop(l) {
            loop.update_thread_.store(CurrentThread(), std::memory_order_relaxed);
        }
        // Resets the thread mark on every way out, including the early returns, so that Send takes
        // the direct path only while a pass is running or on exclusive calls.
        ~InPass() { loop.update_thread_.store(0, std::memory_order_relaxed); }
    } in_pass(*this);
    in_update = 1;
    pass_ms = now();
    RunTimers();
    FlushPendingWrites();
    if (used_head == -1) {
        // With no connections Poll is not called, so the pass sleeps for what is left of wait_ms.
        // Started at 5000 with a wait of 20, a pass that reaches this point at 5004 sleeps 16.
        const int64_t rest = pass_ms + wait_ms - now();
        if (rest >= 1) oxa::threads::sleep(static_cast<uint32_t>(rest));
        in_update = 0;
        return 0;
    }
    // A back end that sets own_prepass has to prepare the slots itself. Otherwise it is done here,
    // before Poll adds its own flags.
    if (!own_prepass) {
        for (int32_t i = used_head; i != -1; i = slots_[i].next) PrePass(slots_[i], pass_ms);
    }
    if (Poll(pass_ms) == -1) {
        in_update = 0;
        return -1;
    }
    for (int32_t i = used_head; i != -1;) {
        const int32_t next = slots_[i].next;
        Deliver(slots_[i]);
        i = next;
    }
    // Slots are removed only after the whole walk, so callbacks never run on a slot freed in the
    // same delivery. A handle queued twice is harmless: the first Remove changes the generation
    // and the second finds no slot.
    while (!removal_queue_.empty()) {
        const ConnectionHandle h = removal_queue_.front();
        removal_queue_.pop_front();
        Remove(h);
    }
    in_update = 0;
    return 0;
}

void CoreDevice::Deliver(Slot& s) {
    auto queue = [&] { removal_queue_.push_back(HandleOf(&s)); };
    auto refresh = [&] {
        if (s.idle_timeout_ms > 0) s.idle_deadline = pass_ms + s.idle_timeout_ms;
    };
    // A reference and not a copy: a Close made inside a callback sets EVENT_CLOSE in the same
    // field, and the tests further down act on it in this pass.
    uint16_t& ev = s.events;
    if (ev & EVENT_ERROR) {
        if (s.error != 0) ++errors;
        queue();
        if (s.handler) s.handler->OnError(s.error);
        // Cleared after the callback, so the handler does not hear OnClose on top of OnError, even
        // if it called Close itself. The slot is already queued for removal.
        ev &= static_cast<uint16_t>(~EVENT_CLOSE);
    }
    if (ev & EVENT_OVERSIZE) {
        if (s.handler) s.handler->OnOversize(s.error);
        s.error = 0;
    }
    if (ev & EVENT_CONNECTED) {
        s.state = STATE_CONNECTED;
        if (s.idle_timeout_ms > 0) s.idle_deadline = pass_ms + s.idle_timeout_ms;
        if (s.session_timeout_ms > 0) s.session_deadline = pass_ms + s.session_timeout_ms;
        // The timeout was judged against deadlines from before the connection existed. They have
        // just been set anew, so the old verdict is dropped.
        ev &= static_cast<uint16_t>(~EVENT_TIMEOUT);
        if (s.handler) s.handler->OnConnect();
    }
    if (ev & EVENT_RECEIVED) {
        refresh();
        if (s.handler) {
            const uint32_t n = s.receive_buffer.size;
            // The handler may use the data only during the call, because the buffer is cleared
            // afterwards and its block may be freed.
            s.handler->OnReceive(s.receive_buffer.data, n);
            OnReceived(&s, static_cast<int32_t>(n));
            received_total += n;
            s.receive_buffer.clear(buffer_keep_bytes);
        }
    }
    if (ev & EVENT_URGENT) {
        refresh();
        if (s.handler) {
            const uint32_t n = s.urgent_receive_buffer.size;
            s.handler->OnUrgentReceive(s.urgent_receive_buffer.data, n);
            OnReceived(&s, static_cast<int32_t>(n));
            received_total += n;
            s.urgent_receive_buffer.clear(buffer_keep_bytes);
        }
    }
    if (ev & EVENT_SENT) {
        refresh();
        if (s.handler) s.handler->OnSent();
    }
    if (ev & EVENT_DRAINED) {
        refresh();
        if (s.handler) s.handler->OnSendDrained();
        OnDrained(&s);
    }
    if ((s.state == STATE_FLUSHING || (s.state == STATE_CONNECTED && s.input_ended != 0)) &&
        (ev & (EVENT_ERROR | EVENT_CLOSE | EVENT_TIMEOUT | EVENT_LIMIT)) == 0) {
        // The peer ended its input, or a close waits for the queue: what was read has been
        // delivered above; the close comes once nothing queued remains unsent (replies the
        // handler just queued included).
        if (s.queued.load() == 0) {
            ev |= EVENT_CLOSE;
        } else {
            // In this state the slot is no longer read but still wants to write. If a last reply
            // leaves 500 bytes queued, later passes send them, and the pass that finds queued at 0
            // raises the close.
            s.state = STATE_FLUSHING;
        }
    }
    if (ev & EVENT_TIMEOUT) {
        ++timeouts;
        queue();
        if (s.handler) s.handler->OnTimeout();
        ev &= static_cast<uint16_t>(~EVENT_CLOSE);
    }
    if (ev & EVENT_LIMIT) {
        queue();
        if (s.handler) s.handler->OnLimit();
        ev &= static_cast<uint16_t>(~EVENT_CLOSE);
    }
    if (ev & EVENT_CLOSE) {
        queue();
        if (s.handler) s.handler->OnClose();
    }
}

void CoreDevice::Remove(const ConnectionHandle& h) {
    Slot* s = GetSlot(&h);
    if (s == nullptr || s->state == STATE_REMOVED || s->state == STATE_CLOSE_DEFERRED ||
        (s->mode & MODE_PINNED) != 0)
        return;
    if (s->users != 0) {
        s->state = STATE_CLOSE_DEFERRED;
        return;
    }
    // The back end's hook and on_remove run before the descriptor is closed, so they can still use
    // it. The descriptor is closed before the slot returns to the free list.
    s->state = STATE_REMOVED;
    OnRemove(s);
    if (s->on_remove) s->on_remove(s, s->on_remove_user);
    if (s->fd != -1) ::close(s->fd);
    OnClosed(s);
    FreeSlot(*s);
}

void CoreDevice::FreeSlot(Slot& s) {
    // Only the updating thread frees slots. The free callback and the handler run before
    // core_lock is taken, so that owners that take their own lock before core_lock (UDP
    // ports: peers lock, then a new slot) keep one lock order.
    s.send_buffer.release();
    s.receive_buffer.release();
    s.urgent_receive_buffer.release();
    s.urgent_send_buffer.release();
    if (s.on_free) s.on_free(&s, s.on_free_user);
    Handler* h = s.handler;
    // Detached before it is deleted, so nothing the destructor sets off can reach a half-destroyed
    // handler through the slot.
    s.handler = nullptr;
    delete h;
    oxa::threads::unique_lock g(core_lock_);
    ++s.generation;
    s.fd = -1;
    s.state = 0;
    s.mode = 0;
    s.users = 0;
    s.created_ms = s.last_pass_ms = 0;
    s.bytes_sent = s.bytes_received = s.send_limit = s.receive_limit = 0;
    s.session_timeout_ms = s.session_deadline = s.idle_timeout_ms = s.idle_deadline = 0;
    s.events = s.pending_events = 0;
    s.error = 0;
    {
        oxa::threads::unique_lock sl(s.lock);
        s.staging_buffer.release();
        s.urgent_staging_buffer.release();
    }
    // An index left in the list would make a later flush handle this slot while it is free or
    // already belongs to another connection.
    if (s.pending_linked) {
        for (auto it = pending_writes_.begin(); it != pending_writes_.end(); ++it) {
            if (*it == s.index) {
                pending_writes_.erase(it);
                break;
            }
        }
        s.pending_linked = false;
    }
    s.on_free = s.on_remove = nullptr;
    s.on_free_user = s.on_remove_user = nullptr;
    s.back_end_flags = 0;
    s.input_ended = 0;
    s.read_size = 0;
    s.queued = 0;
    s.session_buffer = nullptr;
    s.session_start = 0;
    // A reused slot must not inherit datagram addressing: a stream socket would be sent
    // to with sendto and never shut down.
    delete s.peer_record;
    s.peer_record = nullptr;
    // Unlink from the used list, push on the free list.
    if (s.prev != -1)
        slots_[s.prev].next = s.next;
    else
        used_head = s.next;
    if (s.next != -1) slots_[s.next].prev = s.prev;
    s.prev = -1;
    s.next = free_head;
    if (free_head != -1) slots_[free_head].prev = s.index;
    free_head = s.index;
}

// ----- information -----

bool CoreDevice::GetConnectionInfo(const ConnectionHandle* h, SConnectionInfo* out) {
    Slot* s = GetSlot(h);
    if (s == nullptr || out == nullptr) return false;
    *out = SConnectionInfo{};
    out->fd = s->fd;
    if (s->handler && s->handler->protocol) {
        Protocol* p = s->handler->protocol;
        p->LocalAddress().to_text(out->local_text, sizeof out->local_text, '%');
        p->PeerAddress().to_text(out->peer_text, sizeof out->peer_text, '%');
    }
    out->received = s->bytes_received;
    out->sent = s->bytes_sent;
    out->age_ms = s->last_pass_ms - s->created_ms;
    out->idle_timeout_ms = s->idle_timeout_ms;
    return true;
}

bool CoreDevice::SetConnectionInfo(const ConnectionHandle* h, const SConnectionInfo* info) {
    Slot* s = GetSlot(h);
    if (s == nullptr || info == nullptr) return false;
    const int64_t base = pass_ms != 0 ? pass_ms : now();
    // The struct means something else here than in GetConnectionInfo: its byte counts become
    // limits and its age becomes the session timeout. Writing back what was read, say 500 bytes
    // received, would set a limit already reached, and the next pre-pass would raise EVENT_LIMIT.
    s->receive_limit = info->received;
    s->send_limit = info->sent;
    s->session_timeout_ms = info->age_ms;
    s->idle_timeout_ms = info->idle_timeout_ms;
    s->session_deadline = base + info->age_ms;
    s->idle_deadline = base + info->idle_timeout_ms;
    return true;
}

void CoreDevice::SetLastError(int32_t code) {
    // A code of 0 means that errno is taken, so such a call has to follow the failed operation
    // directly.
    last_error = code != 0 ? code : errno;
    last_error_text = oxa::os::error_text(last_error);
    ++errors;
    if (error_callback) error_callback(last_error, last_error_text.c_str(), error_user);
}

// ----- back-end helpers -----

bool CoreDevice::WantsRead(const Slot& s) {
    return (s.state == STATE_CONNECTED || s.state == STATE_LISTENING) && s.input_ended == 0;
}

void CoreDevice::InputEnded(Slot& s) {
    if (s.peer_record != nullptr) {
        s.events |= EVENT_CLOSE;
        return;
    }
    // A stream peer may end its input and still read replies, so this only stops further reading.
    // Deliver turns it into a close once nothing is queued.
    if (s.input_ended == 0) s.input_ended = 1;
}

bool CoreDevice::WantsWrite(const Slot& s) {
    // A connecting slot waits for writability because that is how a non-blocking connect reports
    // its end.
    return s.state == STATE_CONNECTING || s.state == STATE_FLUSHING ||
           (s.state == STATE_CONNECTED &&
            (s.send_buffer.size != 0 || s.urgent_send_buffer.size != 0));
}

uint32_t CoreDevice::BytesToRead(const Slot& s) {
    if (s.peer_record != nullptr) return kMaxDatagram;
    // No query of the pending count: a read asks for the slot's read size, which doubles
    // each time a read fills it, up to what a buffer keeps.
    const uint32_t want = std::max(s.read_size, kFirstRead);
    return buffer_keep_bytes != 0 ? std::min(want, std::max(buffer_keep_bytes, kFirstRead)) : want;
}

void CoreDevice::ReceiveFailed(Slot& s, int err, bool reset_is_error) {
    s.error = err;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EINTR) {
        s.error = 0;
    } else if (err == 0 || (err == ECONNRESET && !reset_is_error)) {
        s.events |= EVENT_CLOSE;
    } else if (err == EMSGSIZE) {
        s.events |= EVENT_OVERSIZE;
    } else {
        s.events |= EVENT_ERROR;
    }
}

// Reads once into the end of the receive buffer. True means that the read filled what was asked
// and another may find more. A want of 0 lets the slot choose its own size, and only then does the
// read size adapt.
bool CoreDevice::ReceiveStep(Slot& s, uint32_t want) {
    if (s.state == STATE_LISTENING) {
        // A listening socket has no data to read. The flag alone leads Deliver to call the
        // handler, with an empty buffer.
        s.events |= EVENT_RECEIVED;
        return false;
    }
    const bool sized = want == 0;
    if (sized) want = BytesToRead(s);
    const uint64_t total = uint64_t{s.receive_buffer.size} + want;
    if (total > 0xFFFFFFFFu || !s.receive_buffer.reserve(static_cast<uint32_t>(total))) {
        ++errors;
        return false;
    }
    const ssize_t r = ::recv(s.fd, s.receive_buffer.data + s.receive_buffer.size, want, 0);
    if (r > 0) {
        s.receive_buffer.size += static_cast<uint32_t>(r);
        s.events |= EVENT_RECEIVED;
        if (static_cast<uint32_t>(r) < want) return false;
        // The read filled what it asked for: more may be waiting, and the next read asks
        // for more.
        if (sized && s.peer_record == nullptr && want <= 0x7FFFFFFFu) s.read_size = want * 2;
        return true;
    }
    if (r == 0) {
        InputEnded(s);
    } else {
        ReceiveFailed(s, errno, false);
    }
    return false;
}

void CoreDevice::UrgentStep(Slot& s) {
    if (!urgent_enabled) return;
    uint8_t byte;
    if (::recv(s.fd, &byte, 1, MSG_OOB) == 1 && s.urgent_receive_buffer.append(&byte, 1))
        s.events |= EVENT_URGENT;
}

void CoreDevice::SendStep(Slot& s, int send_flags) {
    if (s.state == STATE_CONNECTING && (s.events & EVENT_ERROR) == 0) {
        // A failed non-blocking connect also reports the socket writable: its pending error
        // decides, so that a refused connection is never announced as connected.
        int err = 0;
        if (s.peer_record == nullptr && GetSocketError(s.fd, &err) && err != 0) {
            s.error = err;
            s.events |= EVENT_ERROR;
            return;
        }
        s.state = STATE_CONNECTED;
        s.events |= EVENT_CONNECTED;
    }
    const PeerRecord* pr = s.peer_record;
    const int fd = pr != nullptr && pr->fd != -1 ? pr->fd : s.fd;
    auto do_send = [&](Buffer& b, int extra) -> ssize_t {
        if (pr != nullptr && pr->connected == 0) {
            const socklen_t len =
                pr->address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
            return ::sendto(fd, b.begin(), b.pending(), send_flags | extra,
                            reinterpret_cast<const sockaddr*>(&pr->address), len);
        }
        return ::send(fd, b.begin(), b.pending(), send_flags | extra);
    };
    // Urgent bytes go first. AfterSend reads errno, so it has to run directly after the send it
    // judges.
    if (s.urgent_send_buffer.size != 0) AfterSend(s, do_send(s.urgent_send_buffer, MSG_OOB), 1);
    if (s.send_buffer.size != 0) AfterSend(s, do_send(s.send_buffer, 0), 0);
}

void CoreDevice::ExceptionRule(Slot& s) {
    int err = 0;
    GetSocketError(s.fd, &err);
    s.error = err;
    if (err != 0) s.events |= EVENT_ERROR;
}

// Books the outcome of one send; which is 1 for the urgent buffer. If 300 of 1000 bytes are taken,
// 700 stay pending, queued falls by 300 and only EVENT_SENT is raised. EVENT_DRAINED needs both
// send buffers empty.
void CoreDevice::AfterSend(Slot& s, ssize_t result, int which) {
    if (result < 0) {
        const int err = errno;
        s.error = err;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EINTR) {
            s.error = 0;
        } else if (err == EMSGSIZE) {
            s.events |= EVENT_OVERSIZE;
        } else {
            s.events |= EVENT_ERROR;
        }
        return;
    }
    if (result == 0) {
        s.events |= EVENT_CLOSE;
        return;
    }
    Buffer& b = which == 1 ? s.urgent_send_buffer : s.send_buffer;
    const uint32_t n = std::min(static_cast<uint32_t>(result), b.pending());
    b.consume(n);
    s.queued -= n;
    sent_total += n;
    s.events |= EVENT_SENT;
    if (s.send_buffer.size == 0 && s.urgent_send_buffer.size == 0) {
        // A close waiting for the queue is raised in Deliver, which also sees what is staged.
        s.events |= EVENT_DRAINED;
        s.send_buffer.clear(buffer_keep_bytes);
        s.urgent_send_buffer.clear(buffer_keep_bytes);
    }
}

}  // namespace ovix::net
