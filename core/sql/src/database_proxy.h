#pragma once
// A database behind a remote proxy server, reached over TCP through the networking core.
//
// Threads: callers build and send one request at a time (under the database lock; a fetch
// under the lock its row-by-row result holds) and wait for the reply. The network thread
// "sql:proxy" runs the network device's update passes, so every layer event, every reply
// handler and the ping timer run on it.
//
// Lock order: database lock, then the send lock or the handler lock. The handler lock is
// held while a reply fills a result and by a waiter deciding on a time-out, so a reply and
// a time-out never overlap. The event has its own mutex, taken last.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database.h"
#include "ovixnet/device.h"
#include "oxalib/thread.h"
#include "proxy_protocol.h"

namespace ovix::sql {

class SqlProxyClientLayer;

class DatabaseProxy final : public IDatabase {
public:
    DatabaseProxy(std::uint32_t option_bits, bool companion);
    ~DatabaseProxy() override;

    // Connects, logs in and answers whether the server opened the database. A failure leaves
    // the database closed (the last error unchanged).
    bool Connect(const SConnectParams& params, bool enable_async);

    bool SelectStore(const Statement& s, Result* result) override;
    bool SelectUse(const Statement& s, ResultUse* result) override;
    bool Execute(const Statement& s, bool async) override;
    using IDatabase::Execute;
    void Close() override;
    bool IsOpen() override;
    bool ReadColumns(ResultUse*) override { return true; }
    bool FetchRow(ResultUse* result) override;
    void FinishUse(ResultUse* result) override;

    static const char* StatusText(std::int32_t code) { return proxy::StatusText(code); }
    static std::int32_t LiveProxyCount() noexcept;
    // Tests: the clock (milliseconds) that network devices made by later connections use
    // for their timers; null for the system's.
    static void SetNetClockForTesting(std::int64_t (*clock)()) noexcept;
    // Tests: where the request counter stands (the next request uses the number after it).
    void SetRequestCounterForTesting(std::uint32_t value);

    // Called on the network thread by the layer.
    void OnLayerEvent();
    void OnReply(ovix::net::Packet& packet);
    void OnLayerGone(SqlProxyClientLayer* layer);
    void OnPingTimer();
    // Server version number from the login reply.
    std::uint32_t ServerVersion() const;

    // The statement handle of a row-by-row result, owned by the result until FinishUse.
    struct UseHandle {
        UseHandle() noexcept;
        ~UseHandle();
        UseHandle(const UseHandle&) = delete;
        UseHandle& operator=(const UseHandle&) = delete;
        std::uint16_t sequence = 0;
        std::uint8_t end = 0;
    };
    // Tests: the statement handles of all proxy databases that exist now.
    static std::int32_t LiveUseHandleCount() noexcept;

    struct LinkState;
    class NetThreadWorker;

private:
    std::int32_t WaitReply(std::uint16_t sequence);
    bool WaitEvent();
    bool Send(const ovix::net::Packet& packet);
    // Sends one request and waits: the outcome code (0 success). Codes 2, 3 and 4 are stored
    // as the last error here.
    std::int32_t Request(std::uint16_t opcode, const char* text);
    // False when the reply belongs to no waiting request (it is dropped).
    bool HandleHeaderReply(std::uint16_t opcode, ovix::net::Packet& packet);
    // The waiting request's reply did not parse, or was of another kind: status 5, also as
    // the last error. Under the handler lock.
    void Malformed();

    std::unique_ptr<LinkState> link_;
    std::unique_ptr<NetThreadWorker> net_body_;
    std::unique_ptr<oxa::threads::thread> net_thread_;
};

}  // namespace ovix::sql
