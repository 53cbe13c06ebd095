// The adaptive Huffman coder (Vitter's algorithm) with the system's node layout and bit
// format, the HuffVit block format and the per-thread coders.

#include <oxalib/mutex.h>

#include <bit>
#include <cstring>
#include <vector>

#include "ovixnet/compress.h"
#include "ovixnet/module_services.h"

namespace ovix::net {

HuffVitCoder::~HuffVitCoder() {
    if (output != nullptr) oxa::memory::aligned_free(output);
}

// Zeroed tables carry meaning: a map_ entry of 0 is a value not yet seen, a down of 0 is a leaf,
// and an up of 0 is the root. The tree starts as the escape node alone, sitting at the root
// position 511. The output buffer is left alone, so blocks can be appended across resets.
void HuffVitCoder::reset() {
    std::memset(map_, 0, sizeof map_);
    std::memset(nodes_, 0, sizeof nodes_);
    esc_ = 511;
    acc_ = 0;
    count_ = 0;
}

// The sum is made in 64 bits so that it cannot wrap before the range check. The buffer may move,
// so callers must read output again after this call; on failure the old pointer and capacity stay
// in place.
bool HuffVitCoder::reserve_output(uint32_t extra) {
    const uint64_t need = uint64_t{output_length} + extra;
    if (need > 0xFFFFFFFFu) return false;
    if (need <= output_capacity) return true;
    void* p = oxa::memory::aligned_reallocate(output, static_cast<size_t>(need), 16);
    if (p == nullptr) return false;
    output = static_cast<uint8_t*>(p);
    output_capacity = static_cast<uint32_t>(need);
    return true;
}

void HuffVitCoder::put_bit(uint32_t b, uint8_t* out, uint32_t& pos) {
    acc_ = (acc_ << 1) | (b & 1);
    if (++count_ == 8) {
        out[pos++] = static_cast<uint8_t>(acc_);
        acc_ = 0;
        count_ = 0;
    }
}

// Pads the last byte with zero bits on the right: pending bits 101 give 5 << 3 + 2 places, which
// is 0xA0. With no pending bits nothing is written.
void HuffVitCoder::flush(uint8_t* out, uint32_t& pos) {
    if (count_ > 0) {
        out[pos++] = static_cast<uint8_t>(acc_ << (8 - count_));
        acc_ = 0;
        count_ = 0;
    }
}

// Here count_ is the number of unread bits in acc_, taken from the top down, which mirrors the
// order put_bit fills a byte.
bool HuffVitCoder::get_bit(const uint8_t* in, uint32_t size, uint32_t& pos, uint32_t& b) {
    if (count_ == 0) {
        if (pos >= size) return false;
        acc_ = in[pos++];
        count_ = 8;
    }
    b = (acc_ >> 7) & 1;
    acc_ = (acc_ << 1) & 0xFF;
    --count_;
    return true;
}

// Bits of a new value's id: as many as M = (unseen values - 1) has significant bits.
uint32_t HuffVitCoder::id_bits() const {
    if (esc_ <= 1) return 0;
    // Each value seen lowers esc_ by 2. At 511 m is 255, giving 8 bits; after 128 values esc_ is
    // 255 and m is 127, giving 7 bits.
    const uint32_t m = 255 - (511 - esc_) / 2;
    return static_cast<uint32_t>(std::bit_width(m));
}

void HuffVitCoder::split(uint8_t s) {
    uint32_t leaf;
    if (esc_ > 1) {
        // The escape node turns into an internal node in place, keeping its parent link. The new
        // leaf takes the number just below it and the new escape node the one below that. Weights
        // are odd for internal nodes and even for leaves, and grow by 2, so the parity never
        // changes.
        Node& e = nodes_[esc_];
        e.down = esc_ - 1;
        e.weight = 1;
        nodes_[esc_ - 1] = Node{esc_, 0, s, 0};
        nodes_[esc_ - 2] = Node{esc_, 0, 0, 0};
        leaf = esc_ - 1;
        esc_ -= 2;
    } else {
        // Only one unseen value is left, so the escape node itself becomes its leaf and no escape
        // remains. Leaves therefore never sit at node 0, which keeps 0 free to mean unseen in
        // map_.
        nodes_[1].down = 0;
        nodes_[1].weight = 0;
        nodes_[1].symbol = s;
        nodes_[0] = Node{0, 0, 0, 0};
        leaf = 1;
        esc_ = 0;
    }
    map_[s] = leaf;
    update(leaf);
}

void HuffVitCoder::update(uint32_t n) {
    // This holds for a leaf directly below its parent in number, as after an ordinary split; it is
    // counted here and the loop goes on from the parent.
    if (n < 511 && nodes_[n].up == n + 1) {
        nodes_[n].weight += 2;
        n = n + 1;
    } else {
        uint32_t l = n;
        while (l < 511 && nodes_[l + 1].weight == nodes_[n].weight) ++l;
        if (l != n) {
            // Nodes of equal even weight are all leaves, so trading symbols with the
            // highest-numbered one keeps the shape of the tree while letting the weight grow
            // without breaking the order by number.
            std::swap(nodes_[n].symbol, nodes_[l].symbol);
            map_[nodes_[n].symbol & 0xFF] = n;
            map_[nodes_[l].symbol & 0xFF] = l;
            n = l;
        }
    }
    for (;;) {
        nodes_[n].weight += 2;
        if (nodes_[n].up == 0) return;
        const uint32_t p = nodes_[n].up;
        // Restores the rule that weights do not fall as node numbers rise. Example: after two
        // different bytes, internal node 509 reaches weight 3 while leaf 510 has 2, so they trade
        // places and the first byte's leaf ends up at 509.
        while (n < 511 && nodes_[n].weight > nodes_[n + 1].weight) {
            const uint32_t w = nodes_[n].weight;
            uint32_t t = n + 1;
            if ((w & 1) != 0) {
                while (t < 511 && nodes_[t + 1].weight < w) ++t;
            }
            // The parent link belongs to the position and not to the entry, so both are put back
            // after the swap.
            const uint32_t up_n = nodes_[n].up, up_t = nodes_[t].up;
            std::swap(nodes_[n], nodes_[t]);
            nodes_[n].up = up_n;
            nodes_[t].up = up_t;
            // Re-point whatever refers to the two moved entries: children of an internal
            // node, the map entry of a leaf.
            for (uint32_t at : {t, n}) {
                // The escape node has an even weight too but stands for no value, so it must be
                // kept from writing to the map.
                const Node& moved = nodes_[at];
                if ((moved.weight & 1) != 0) {
                    if (moved.down >= 1) {
                        nodes_[moved.down - 1].up = at;
                        nodes_[moved.down].up = at;
                    }
                } else if (at != esc_) {
                    map_[moved.symbol & 0xFF] = at;
                }
            }
            n = t;
        }
        // An internal node continues at the parent it had before sliding, a leaf at the parent of
        // its new position. Encoder and decoder share this method, which keeps their trees
        // identical.
        n = (nodes_[n].weight & 1) != 0 ? p : nodes_[n].up;
    }
}

void HuffVitCoder::encode(uint8_t s, uint8_t* out, uint32_t& pos) {
    const bool fresh = map_[s] == 0;
    const uint32_t n = fresh ? esc_ : map_[s];
    // The path from the root: collect bits upwards, write them downwards.
    uint32_t bits[512];
    uint32_t depth = 0;
    // Siblings occupy an even number and the odd one below it, so the low bit of a node's number
    // is its branch bit.
    for (uint32_t m = n; m != 511 && depth < 512; m = nodes_[m].up) bits[depth++] = m & 1;
    while (depth > 0) put_bit(bits[--depth], out, pos);
    if (fresh) {
        // The width must be taken before split moves esc_. The id is the count of smaller unseen
        // values, written lowest bit first: a first byte of 65 has an empty path and id 65, which
        // comes out as 0x82.
        const uint32_t width = id_bits();
        if (width > 0) {
            uint32_t k = 0;
            for (uint32_t v = 0; v < s; ++v)
                if (map_[v] == 0) ++k;
            for (uint32_t i = 0; i < width; ++i) put_bit((k >> i) & 1, out, pos);
        }
        split(s);
    } else {
        update(n);
    }
}

bool HuffVitCoder::decode(const uint8_t* in, uint32_t size, uint32_t& pos, uint8_t& s) {
    // The tree changes only after a whole code was read, so a code cut short changes nothing.
    auto fail = [&] {
        // What is left cannot be decoded: consume it so the next byte fails at once.
        pos = size;
        acc_ = 0;
        count_ = 0;
        return false;
    };
    uint32_t n = 511;
    while (nodes_[n].down != 0) {
        uint32_t b;
        if (!get_bit(in, size, pos, b)) return fail();
        // Bit 0 leads to the child at down and bit 1 to the one below it, the inverse of the
        // low-bit rule in encode.
        n = nodes_[n].down - b;
    }
    if (n == esc_) {
        const uint32_t width = id_bits();
        uint32_t k = 0;
        for (uint32_t i = 0; i < width; ++i) {
            uint32_t b;
            if (!get_bit(in, size, pos, b)) return fail();
            k |= b << i;
        }
        uint32_t value = 0, seen = 0;
        bool found = false;
        // Turns the id back into the k-th unseen value. An id can exceed what is left: after one
        // value 8 bits are still read, but only ids 0 to 254 match, so 255 falls back to value 0.
        for (uint32_t v = 0; v < 256; ++v) {
            if (map_[v] != 0) continue;
            if (seen++ == k) {
                value = v;
                found = true;
                break;
            }
        }
        s = found ? static_cast<uint8_t>(value) : 0;
        if (map_[s] != 0) {
            // Only when no unseen value matched and 0 is already known.
            update(map_[s]);
        } else {
            split(s);
        }
        return true;
    }
    s = static_cast<uint8_t>(nodes_[n].symbol);
    update(n);
    return true;
}

uint32_t HuffVitCompressBlock(HuffVitCoder& c, const uint8_t* data, uint32_t length) {
    if (data == nullptr && length != 0) return 0;
    // The loop below checks its limit of twice the input before each byte, so the last code can
    // run past it; kMaxCodeBytes is the room for that.
    const uint64_t room = uint64_t{length} * 2 + 4 + HuffVitCoder::kMaxCodeBytes;
    if (room > 0xFFFFFFFFu || !c.reserve_output(static_cast<uint32_t>(room))) return 0;
    c.reset();
    uint8_t* out = c.output;
    uint32_t pos = c.output_length;
    // The plain length goes first, lowest byte first: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[pos++] = static_cast<uint8_t>(length >> (8 * i));
    const uint32_t code_start = pos;
    for (uint32_t i = 0; i < length; ++i) {
        if (pos - code_start >= uint64_t{length} * 2) break;
        c.encode(data[i], out, pos);
    }
    c.flush(out, pos);
    c.output_length = pos;
    // Records the last direction: 1 here, 0 after HuffVitDecompress and -1 after
    // CCompressHuffVit::Reset.
    c.operation = 1;
    return pos;
}

uint32_t HuffVitDecompress(HuffVitCoder& c, const uint8_t* data, uint32_t length) {
    if (data == nullptr) return 0;
    uint32_t pos = 0, produced = 0;
    // pos never passes length, so the subtraction cannot wrap. Fewer than four trailing bytes
    // cannot hold a header and are ignored.
    while (length - pos >= 4) {
        const uint32_t n = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) |
                           (static_cast<uint32_t>(data[pos + 3]) << 24);
        pos += 4;
        if (!c.reserve_output(n)) return 0;
        c.reset();
        uint8_t* out = c.output + c.output_length;
        bool exhausted = false;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t s = 0;
            // Once the input runs out, the rest of the block is filled with zeros, so it still
            // yields the n bytes its header announced.
            if (exhausted || !c.decode(data, length, pos, s)) {
                exhausted = true;
                s = 0;
            }
            out[i] = s;
        }
        // Flush pads each block to a whole byte, so leftover bits belong to no later block.
        c.drop_bits();
        c.output_length += n;
        produced += n;
        if (pos >= length) break;
    }
    c.operation = 0;
    return produced;
}

// ----- per-thread coders -----

namespace {

// Every coder made for a thread, so that module stop can free them all. A thread's own
// pointer is valid only while its generation matches: freeing all coders advances it.
struct ThreadCoders {
    oxa::threads::mutex mutex;  // guards list and generation
    std::vector<HuffVitCoder*> list;
    uint64_t generation = 1;
    ~ThreadCoders() {
        for (HuffVitCoder* c : list) delete c;
    }
};

void release_all_coders() { ReleaseAllHuffVitCoders(); }
void release_thread_coder() { ReleaseHuffVitThreadCoder(); }
const SModuleCleanup kCoderCleanup{release_all_coders, release_thread_coder};

ThreadCoders& thread_coders() {
    static ThreadCoders registry;
    static const bool registered = RegisterCleanup(&kCoderCleanup);
    (void)registered;
    return registry;
}

struct ThreadSlot {
    HuffVitCoder* coder = nullptr;
    // The registry counts from 1, so a fresh slot can never match it.
    uint64_t generation = 0;
    // A thread that ends without OnThreadExit still gives its coder back.
    ~ThreadSlot() {
        if (coder != nullptr) ReleaseHuffVitThreadCoder();
    }
};
thread_local ThreadSlot t_coder;

}  // namespace

// The returned coder is borrowed: it lives until this thread releases it or
// ReleaseAllHuffVitCoders runs. A stale pointer is recognised by its generation alone and never
// dereferenced.
HuffVitCoder* HuffVitThreadCoder() {
    ThreadCoders& r = thread_coders();
    oxa::threads::unique_lock g(r.mutex);
    if (t_coder.coder != nullptr && t_coder.generation == r.generation) return t_coder.coder;
    auto* c = new (std::nothrow) HuffVitCoder;
    if (c == nullptr) return nullptr;
    try {
        r.list.push_back(c);
    } catch (...) {
        delete c;
        return nullptr;
    }
    t_coder.coder = c;
    t_coder.generation = r.generation;
    return c;
}

void ReleaseHuffVitThreadCoder() {
    ThreadCoders& r = thread_coders();
    oxa::threads::unique_lock g(r.mutex);
    HuffVitCoder* c = t_coder.coder;
    // On a generation mismatch the coder was already deleted with all the others, so only the slot
    // is cleared.
    const bool live = c != nullptr && t_coder.generation == r.generation;
    t_coder.coder = nullptr;
    if (!live) return;
    for (auto it = r.list.begin(); it != r.list.end(); ++it) {
        if (*it == c) {
            r.list.erase(it);
            break;
        }
    }
    delete c;
}

void ReleaseAllHuffVitCoders() {
    ThreadCoders& r = thread_coders();
    oxa::threads::unique_lock g(r.mutex);
    for (HuffVitCoder* c : r.list) delete c;
    r.list.clear();
    // Other threads' slots cannot be reached from here; advancing the generation makes their
    // pointers count as stale at the next use.
    ++r.generation;
    t_coder.coder = nullptr;
}

}  // namespace ovix::net
