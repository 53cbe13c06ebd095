#pragma once
// Processors: small protocol engines over a framing. Each owns one opcode, wraps what the
// application sends into packets of that opcode (packing flags 0x68, a kind byte first),
// recognises its own packets among the arriving ones and hands their contents to a callback.
// Also the opcode dispatcher CPacketHandlerInvoker with its state comparators, and the
// windowed round-trip average the framing V2 and the processors share.
//
// Processors are driven from the device's updating thread (timers, OnPacket); their send
// operations may be called from any thread, as each processor says. The dispatcher holds no
// lock: Init and Register come before packets flow, Invoke from the receiving thread.

#include <oxalib/interfaces.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ovixnet/byte_buffer.h"
#include "ovixnet/device.h"

namespace ovix::net {

// Packing flags of every processor packet: little-endian, variable-length integers,
// Huffman-coded strings.
inline constexpr uint32_t kProcessorPacking = 0x68;

// (packet or null, processor-specific information or null, user data)
using ProcessorCallback = void (*)(const Packet* packet, const void* info, void* user);

// Answers of OnPacket.
inline constexpr int kProcessorHandled = 0;
inline constexpr int kProcessorNotMine = 1;
inline constexpr int kProcessorRefused = 2;

class IProcessor : public IDestroyable {
public:
    // Binds the processor; settings is the processor's own record or null for its defaults.
    virtual uint32_t Init(IDevice* device, IWritable* writer, uint16_t opcode,
                          ProcessorCallback callback, void* user, const void* settings) = 0;
    virtual int Send(const void* data, uint32_t length) = 0;
    // 0 handled, 1 not this processor's packet, 2 malformed or refused.
    virtual int OnPacket(const Packet& packet) = 0;
    virtual void Reset() = 0;
};

// The windowed average of round-trip or delay samples: samples are summed per window of W,
// finished windows are smoothed into a running previous average, and the estimate mixes
// both, halved once a previous average exists. A negative sample restarts the sums.
struct WindowedAverage {
    int64_t window_sum = 0;
    int64_t previous = 0;
    int64_t total_sum = 0;
    int32_t largest = 0;
    uint32_t window = 0;
    uint32_t in_window = 0;
    int64_t total_samples = 0;

    void Clear() {
        window_sum = previous = total_sum = total_samples = 0;
        largest = 0;
        in_window = 0;
    }
    // Adds one sample and answers the new estimate (0 with a window of 0, nothing kept).
    int32_t Add(int32_t sample);
    // The estimate from the sums as they stand.
    int32_t Estimate() const;
};

namespace proc {

// The binding every processor shares.
class CProcessorBase {
protected:
    // Stores the binding in order, answering 8 for a null callback unless allowed, 3 for
    // opcode 0 or a null device, 27 when the writer does not accept writes.
    uint32_t Bind(IDevice* device, IWritable* writer, uint16_t opcode, ProcessorCallback callback,
                  void* user, bool null_callback_ok);
    // Registers the named timer (none for a period of 0 or 0xFFFFFFFF).
    uint32_t StartTimer(uint32_t period_ms, TimerCallback callback, const char* name);
    void StopTimers();
    // The device's pass time, or the monotonic clock before the first pass.
    int64_t Now();

    ProcessorCallback callback_ = nullptr;
    void* user_ = nullptr;
    IDevice* device_ = nullptr;
    IWritable* writer_ = nullptr;
    uint16_t opcode_ = 0;
};

// Compares a connection's state with a handler's required state (the entry's first field).
class IStateComparator {
public:
    virtual ~IStateComparator() = default;
    virtual bool Compare(const uint32_t* state, const void* entry) = 0;
};

// State at least the required state, both unsigned. Keeps nothing; one instance serves all.
class GreaterEqual : public IStateComparator {
public:
    bool Compare(const uint32_t* state, const void* entry) override;
    static GreaterEqual* Shared();
};

using HandlerCallback = void (*)(void* context, const Packet& packet);

struct HandlerEntry {
    uint32_t required_state = 0;
    uint32_t opcode = 0;  // 0xFFFFFFFF for the default entry
    const char* name = nullptr;
    HandlerCallback callback = nullptr;
    uint8_t allow_null_context = 0;
};

inline constexpr uint32_t kDefaultHandler = 0xFFFFFFFF;

class IPacketHandlerInvoker : public IDestroyable {
public:
    // 2 when the table ends up empty; else 0.
    virtual uint32_t Init(uint32_t count, IStateComparator* comparator) = 0;
    // 13 for an opcode beyond the table (other than kDefaultHandler); else 0.
    virtual uint32_t Register(uint32_t required_state, uint32_t opcode, const char* name,
                              HandlerCallback callback, uint8_t allow_null_context) = 0;
    // 25 opcode beyond the table; 8 no handler; 26 state refused; 4 null context; 0 called.
    virtual int Invoke(void* context, uint32_t state, const Packet& packet) = 0;
};

class CPacketHandlerInvoker : public IPacketHandlerInvoker {
public:
    void Destroy() override { delete this; }
    uint32_t Init(uint32_t count, IStateComparator* comparator) override;
    uint32_t Register(uint32_t required_state, uint32_t opcode, const char* name,
                      HandlerCallback callback, uint8_t allow_null_context) override;
    int Invoke(void* context, uint32_t state, const Packet& packet) override;

private:
    IStateComparator* comparator_ = nullptr;
    std::vector<std::unique_ptr<HandlerEntry>> table_;
    std::unique_ptr<HandlerEntry> default_;
};

}  // namespace proc

inline constexpr uint32_t kClassPacketHandlerInvoker = 0x26129161;
inline constexpr uint32_t kClassReliableStack = 0x2916fd35;
inline constexpr uint32_t kClassPingPong = 0x9bde9f73;
inline constexpr uint32_t kClassGroupingStack = 0x3a2c531c;
inline constexpr uint32_t kClassFileTransfer = 0xa745d850;

}  // namespace ovix::net
