#pragma once
// The shapes every crypto algorithm of the foundation is built from: a few abstract service
// bases (what callers program against) and small mix-ins that carry an algorithm's fixed
// parameters (key length bounds, round count, block shape, state size).
//
// There is no registry: a user constructs the concrete class it needs (on the stack, as a
// member or on the heap) and owns it. An algorithm object has no lock; one thread at a time.

#include <oxalib/byte_order.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxacrypt {

// Direction of a block cipher or cipher mode.
enum EDirection : int {
    encrypt = 0,
    decrypt = 1,
};

namespace service {

// Families answered by Algorithm::kind.
enum EKind : int {
    kind_cipher_mode = 0,
    kind_block_cipher = 1,
    kind_digest = 2,  // digests and checksums
    kind_codec = 3,
};

// Results of StatelessCodec::encode / decode.
enum ECodecResult : int {
    codec_done = 0,
    codec_short_output = 1,  // `size` now holds the number of bytes needed; nothing written
    codec_invalid_input = 2,
};

// Loading and storing 32- and 64-bit words in a given byte order, from and to any address.
namespace bytes {

inline std::uint32_t load32_le(const std::uint8_t* p) noexcept { return oxa::os::load_le32(p); }
inline std::uint32_t load32_be(const std::uint8_t* p) noexcept { return oxa::os::load_be32(p); }
inline void store32_le(std::uint8_t* p, std::uint32_t v) noexcept { oxa::os::store_le32(p, v); }
inline void store32_be(std::uint8_t* p, std::uint32_t v) noexcept { oxa::os::store_be32(p, v); }
inline std::uint64_t load64_le(const std::uint8_t* p) noexcept { return oxa::os::load_le64(p); }
inline void store64_le(std::uint8_t* p, std::uint64_t v) noexcept { oxa::os::store_le64(p, v); }

template <oxa::os::EEndianness E>
inline std::uint32_t load32(const std::uint8_t* p) noexcept {
    return E == oxa::os::big_endian ? load32_be(p) : load32_le(p);
}
template <oxa::os::EEndianness E>
inline void store32(std::uint8_t* p, std::uint32_t v) noexcept {
    if constexpr (E == oxa::os::big_endian) {
        store32_be(p, v);
    } else {
        store32_le(p, v);
    }
}

}  // namespace bytes

// Root of codecs, digests, block ciphers and cipher modes.
class Algorithm {
public:
    virtual ~Algorithm() = default;
    // The family (EKind).
    virtual int kind() const = 0;
    // 2 for a block cipher in its encrypting form, 1 for the OFB modes, 0 otherwise. Bit 1 is
    // what the Blowfish key schedule tests to choose its direction.
    virtual int direction() const = 0;
    // Back to the freshly constructed state.
    virtual void reset() = 0;
};

// Hex and Base64. `size` is the capacity of `out` on entry, the bytes written on success and
// the bytes needed when the result is codec_short_output. Neither writes a terminating NUL.
class StatelessCodec : public Algorithm {
public:
    int kind() const override { return kind_codec; }
    int direction() const override { return 0; }
    void reset() override {}
    virtual int encode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) = 0;
    virtual int decode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) = 0;
};

// Digests and checksums.
class Hash : public Algorithm {
public:
    // Feeds bytes; a zero length does nothing.
    virtual void update(const void* data, std::uint32_t length) = 0;
    // Null `out`: the digest length, state untouched. `size` below the digest length: 0,
    // nothing written, state untouched. Otherwise finalize into `out` and the length.
    virtual std::uint32_t digest(void* out, std::uint32_t size) = 0;
    // Writes the digest to `out` and restarts, so the next update begins a new message.
    virtual void finalize(void* out) = 0;
};

// A digest of N words of type Word.
template <class Word, unsigned N>
class DigestInterface : public Hash {
public:
    using word_type = Word;
    static constexpr std::uint32_t digest_length = sizeof(Word) * N;

    int kind() const override { return kind_digest; }
    int direction() const override { return 0; }
    std::uint32_t digest(void* out, std::uint32_t size) override {
        if (out == nullptr) return digest_length;
        if (size < digest_length) return 0;
        finalize(out);
        return digest_length;
    }
};

// The keying interface, a second and independent interface of every keyed class, through
// which callers that select an algorithm at run time key it. Block ciphers and stream ciphers
// ignore the vector; cipher modes use it as their initialisation vector.
class KeyInterface {
public:
    virtual ~KeyInterface() = default;
    // True when key (and vector) were accepted.
    virtual bool set_key(const void* key, std::uint32_t key_length, const void* vector,
                         std::uint32_t vector_length) = 0;
};

// Key length bounds in bytes, inclusive. A key outside them is refused and changes nothing.
template <std::uint32_t Min, std::uint32_t Max>
struct KeyValidator {
    static constexpr std::uint32_t min_key_length = Min;
    static constexpr std::uint32_t max_key_length = Max;
    // A null key is refused too, whatever its stated length.
    static constexpr bool valid_key(const void* key, std::uint32_t key_length) noexcept {
        return key != nullptr && key_length >= Min && key_length <= Max;
    }
};

template <unsigned R>
struct FixedRounds {
    static constexpr unsigned rounds = R;
};

// A fixed block of N words whose bytes are read as words in the given byte order.
template <class Word, unsigned N, oxa::os::EEndianness E>
struct FixedBlock {
    static constexpr unsigned block_words = N;
    static constexpr oxa::os::EEndianness block_order = E;
    Word block_[N] = {};
};

// The chaining state of a digest or stream cipher.
template <class Word, unsigned N>
struct State {
    static constexpr unsigned state_words = N;
    Word state_[N] = {};
};

// A block cipher with blocks of N words of type Word, read from and written to bytes in
// byte order E.
template <class Word, unsigned N, oxa::os::EEndianness E>
class BlockCipherBase : public Algorithm, public KeyInterface {
public:
    using word_type = Word;
    static constexpr unsigned block_words = N;
    static constexpr std::uint32_t block_size = sizeof(Word) * N;
    static constexpr oxa::os::EEndianness endianness = E;

    int kind() const override { return kind_block_cipher; }
    int direction() const override { return 0; }

    // Transforms exactly one block; `out` may equal `in`.
    virtual void process_block(void* out, const void* in) = 0;
    // Rebuilds the key schedule; false (nothing changed) for a key length out of bounds.
    virtual bool set_key(const void* key, std::uint32_t key_length) = 0;

    bool set_key(const void* key, std::uint32_t key_length, const void* /*vector*/,
                 std::uint32_t /*vector_length*/) final {
        return set_key(key, key_length);
    }

protected:
    static void load_block(Word (&w)[N], const void* in) noexcept {
        const auto* p = static_cast<const std::uint8_t*>(in);
        for (unsigned i = 0; i < N; ++i) w[i] = bytes::load32<E>(p + 4 * i);
    }
    static void store_block(void* out, const Word (&w)[N]) noexcept {
        auto* p = static_cast<std::uint8_t*>(out);
        for (unsigned i = 0; i < N; ++i) bytes::store32<E>(p + 4 * i, w[i]);
    }
    static_assert(sizeof(Word) == 4, "blocks are made of 32-bit words");
};

// The final class of a block cipher in one direction; it fixes `direction`.
template <class Cipher, EDirection D>
class BlockCipher final : public Cipher {
public:
    int direction() const override { return D == encrypt ? 2 : 0; }
};

// Anything that transforms a byte stream.
class StreamProcessor {
public:
    virtual ~StreamProcessor() = default;
    // Transforms `length` bytes; `out` may equal `in`.
    virtual void process(void* out, const void* in, std::uint32_t length) = 0;
};

// Base of stream ciphers.
class StreamCypher : public StreamProcessor, public KeyInterface {
public:
    // Writes `count` raw keystream bytes.
    virtual void keystream(void* out, std::uint32_t count) = 0;
    // Discards `count` keystream bytes.
    virtual void skip(std::uint32_t count) = 0;
    virtual bool set_key(const void* key, std::uint32_t key_length) = 0;
    // How many keystream bytes set_key discards right after keying.
    virtual std::uint32_t drop_count() const = 0;

    bool set_key(const void* key, std::uint32_t key_length, const void* /*vector*/,
                 std::uint32_t /*vector_length*/) final {
        return set_key(key, key_length);
    }
};

// The final class of one direction of a cipher-feedback mode.
template <class Mode, EDirection D>
class CipherMode final : public Mode {};

}  // namespace service
}  // namespace oxacrypt
