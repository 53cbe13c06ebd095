#pragma once
// Network compressors behind one interface: zlib through the foundation's compressor state,
// and the adaptive Huffman coder (Vitter's algorithm) whose bit format crosses the network.
//
// A compressor object is used by one thread at a time. Per-thread states (zlib and HuffVit)
// belong to their thread and are freed by the thread-exit and module-stop hooks.

#include <oxalib/interfaces.h>
#include <oxalib/memory.h>
#include <oxalib/reference_counted.h>

#include <cstdint>

namespace oxa::compress {
class state;
}

namespace ovix::net {

inline constexpr uint32_t kClassCompressZlib = 0x1cdfde00;
inline constexpr uint32_t kClassCompressHuffVit = 0xdf873249;

class ICompress : public IRefCounted {
public:
    // 0, or 2 when no state can be had.
    virtual uint32_t Init(int32_t level, bool per_thread) = 0;
    // Output size, 0 on failure.
    virtual uint32_t Compress(const void* data, uint32_t length) = 0;
    virtual uint32_t Decompress(const void* data, uint32_t length) = 0;
    // The size of the output held; copies (and empties) it when destination has room.
    virtual uint32_t TakeOutput(void* destination, uint32_t capacity) = 0;
    // The same, keeping the output.
    virtual uint32_t PeekOutput(void* destination, uint32_t capacity) = 0;
    virtual void Reset() = 0;
};

// The adaptive Huffman coder state. Node n's children are down(n) - 1 and down(n); node 511
// is the root; weight = 2 x occurrences, plus 1 for internal nodes.
class HuffVitCoder : public oxa::memory::class_linker {
public:
    struct Node {
        uint32_t up, down, symbol, weight;
    };

    HuffVitCoder() { reset(); }
    ~HuffVitCoder();
    HuffVitCoder(const HuffVitCoder&) = delete;
    HuffVitCoder& operator=(const HuffVitCoder&) = delete;

    // Map and nodes zero, escape node 511, no pending bits.
    void reset();

    // Codes one byte into out[pos...] (MSB of each byte first); the caller guarantees at
    // least kMaxCodeBytes of room after pos.
    void encode(uint8_t s, uint8_t* out, uint32_t& pos);
    // Completes a partial last byte with zero bits.
    void flush(uint8_t* out, uint32_t& pos);
    // Decodes one byte from in[pos...size), using pending bits first. False (and no change
    // of the tree) when the input runs out before the byte's code ends.
    bool decode(const uint8_t* in, uint32_t size, uint32_t& pos, uint8_t& s);
    // Drops pending bits (the next decode starts at a byte boundary).
    void drop_bits() {
        acc_ = 0;
        count_ = 0;
    }

    static constexpr uint32_t kMaxCodeBytes = 72;

    // Output buffer and operation mark of the HuffVit compressor.
    uint8_t* output = nullptr;
    uint32_t output_capacity = 0;
    uint32_t output_length = 0;
    int32_t operation = -1;  // -1 none, 0 decompressed, 1 compressed
    bool reserve_output(uint32_t extra);

private:
    void put_bit(uint32_t b, uint8_t* out, uint32_t& pos);
    bool get_bit(const uint8_t* in, uint32_t size, uint32_t& pos, uint32_t& b);
    uint32_t id_bits() const;
    void split(uint8_t s);
    void update(uint32_t n);

    uint32_t esc_ = 511;
    uint32_t map_[256];
    Node nodes_[512];
    uint32_t acc_ = 0;
    uint8_t count_ = 0;
};

// The calling thread's coder, made on first use; null only when allocation fails.
HuffVitCoder* HuffVitThreadCoder();
void ReleaseHuffVitThreadCoder();
void ReleaseAllHuffVitCoders();

// Appends one HuffVit block (N as u32 little-endian, then the code) of data to the coder's
// output; answers the total size held, 0 on failure.
uint32_t HuffVitCompressBlock(HuffVitCoder& coder, const uint8_t* data, uint32_t length);
// Decodes every block of the input, appending to the coder's output; answers the bytes
// decoded.
uint32_t HuffVitDecompress(HuffVitCoder& coder, const uint8_t* data, uint32_t length);

class CCompressZlib : public ICompress,
                      public oxa::memory::class_linker,
                      public oxa::pointers::reference_counted {
public:
    CCompressZlib() = default;
    ~CCompressZlib() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint32_t Init(int32_t level, bool per_thread) override;
    uint32_t Compress(const void* data, uint32_t length) override;
    uint32_t Decompress(const void* data, uint32_t length) override;
    uint32_t TakeOutput(void* destination, uint32_t capacity) override;
    uint32_t PeekOutput(void* destination, uint32_t capacity) override;
    void Reset() override;
    int32_t level() const;
    oxa::compress::state* state() const { return state_; }

private:
    oxa::compress::state* state_ = nullptr;
    bool per_thread_ = false;
};

class CCompressHuffVit : public ICompress,
                         public oxa::memory::class_linker,
                         public oxa::pointers::reference_counted {
public:
    CCompressHuffVit() = default;
    ~CCompressHuffVit() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint32_t Init(int32_t level, bool per_thread) override;
    uint32_t Compress(const void* data, uint32_t length) override;
    uint32_t Decompress(const void* data, uint32_t length) override;
    uint32_t TakeOutput(void* destination, uint32_t capacity) override;
    uint32_t PeekOutput(void* destination, uint32_t capacity) override;
    void Reset() override;
    HuffVitCoder* coder() const { return coder_; }

private:
    HuffVitCoder* coder_ = nullptr;
    bool per_thread_ = false;
};

}  // namespace ovix::net
