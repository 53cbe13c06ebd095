#pragma once
// Byte-stream modes over the block ciphers, always running the cipher in its encrypting form.
//
// Streams enciphered here travel between peers and are stored in databases, so the byte-level
// behaviour is fixed, including where it departs from the textbook modes:
//
//  OFB_Mode: a counter keystream restarted on every call. set_key stores S = E(V) for the
//    vector block V; each process call copies S to a register R and, for every block, steps
//    R's first two little-endian words (+0x01010101 and +0x01010104, each with an end-around
//    carry), enciphers R and XORs the result into the data. Two calls on the halves of a
//    message therefore differ from one call on the whole. The same call deciphers.
//  CFB_Mode: full-block cipher feedback with the register carried from call to call. A call
//    always begins a new block, so both sides must split their calls at the same places.
//
// For the big-endian ciphers (Blowfish, DES) the keystream bytes are the cipher output with
// each 4-byte group reversed.
//
// The vector's first min(vector_length, block size) bytes are used, zero-padded to a block.
// One thread at a time per object.

#include <oxalib/oxacrypt/blowfish.h>
#include <oxalib/oxacrypt/des.h>
#include <oxalib/oxacrypt/gost.h>
#include <oxalib/oxacrypt/service.h>
#include <oxalib/oxacrypt/twofish.h>

#include <cstdint>
#include <cstring>

namespace oxacrypt {

namespace service::detail {

// E(in) into out, with each 4-byte group reversed for the big-endian ciphers.
template <class Cipher>
inline void keystream_block(Cipher& cipher, std::uint8_t* out, const std::uint8_t* in) {
    cipher.process_block(out, in);
    if constexpr (Cipher::endianness == oxa::os::big_endian) {
        for (std::uint32_t i = 0; i < Cipher::block_size; i += 4) {
            std::uint32_t w;
            std::memcpy(&w, out + i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(out + i, &w, 4);
        }
    }
}

// The vector block: the first bytes of the vector, zero-padded.
template <std::uint32_t B>
inline void vector_block(std::uint8_t (&v)[B], const void* vector, std::uint32_t vector_length) {
    std::memset(v, 0, B);
    if (vector != nullptr && vector_length != 0)
        std::memcpy(v, vector, vector_length < B ? vector_length : B);
}

// x + add with the carry out of bit 31 added back in.
inline std::uint32_t add_end_around(std::uint32_t x, std::uint32_t add) {
    const std::uint32_t sum = x + add;
    return sum < x ? sum + 1 : sum;
}

}  // namespace service::detail

template <class C>
class OFB_Mode : public service::Algorithm,
                 public service::StreamProcessor,
                 public service::KeyInterface {
public:
    using cipher_type = typename C::encrypting_cipher;
    static constexpr std::uint32_t block_size = cipher_type::block_size;

    int kind() const override { return service::kind_cipher_mode; }
    int direction() const override { return 1; }
    // Clears only the cipher's key schedule; the start block stays.
    void reset() override { cipher_.reset(); }

    // False (nothing changed) when the key length is outside the cipher's bounds.
    bool set_key(const void* key, std::uint32_t key_length, const void* vector,
                 std::uint32_t vector_length) override {
        if (!cipher_type::valid_key(key, key_length)) return false;
        cipher_.set_key(key, key_length);
        std::uint8_t v[block_size];
        service::detail::vector_block(v, vector, vector_length);
        cipher_.process_block(start_, v);
        return true;
    }

    void process(void* out, const void* in, std::uint32_t length) override {
        const auto* src = static_cast<const std::uint8_t*>(in);
        auto* dst = static_cast<std::uint8_t*>(out);
        std::memcpy(reg_, start_, block_size);
        std::uint8_t k[block_size];
        while (length != 0) {
            step_register();
            service::detail::keystream_block(cipher_, k, reg_);
            const std::uint32_t n = length < block_size ? length : block_size;
            for (std::uint32_t i = 0; i < n; ++i) dst[i] = src[i] ^ k[i];
            src += n;
            dst += n;
            length -= n;
        }
    }

private:
    void step_register() {
        using service::bytes::load32_le;
        using service::bytes::store32_le;
        store32_le(reg_, service::detail::add_end_around(load32_le(reg_), 0x01010101u));
        store32_le(reg_ + 4, service::detail::add_end_around(load32_le(reg_ + 4), 0x01010104u));
    }

    cipher_type cipher_;
    std::uint8_t start_[block_size] = {};  // S = E(V)
    std::uint8_t reg_[block_size] = {};    // R, restarted from S on every call
};

template <class C>
struct CFB_Mode {
    using cipher_type = typename C::encrypting_cipher;
    static constexpr std::uint32_t block_size = cipher_type::block_size;

    class Base : public service::Algorithm, public service::KeyInterface {
    public:
        int kind() const override { return service::kind_cipher_mode; }
        int direction() const override { return 0; }
        // Clears the key schedule and the feedback register.
        void reset() override {
            cipher_.reset();
            std::memset(reg_, 0, block_size);
        }

        // Resets first; on a key length outside the cipher's bounds returns false and stays
        // reset. Otherwise keys the cipher and loads the vector block into the register.
        bool set_key(const void* key, std::uint32_t key_length, const void* vector,
                     std::uint32_t vector_length) override {
            reset();
            if (!cipher_type::valid_key(key, key_length)) return false;
            cipher_.set_key(key, key_length);
            service::detail::vector_block(reg_, vector, vector_length);
            return true;
        }

    protected:
        // R = E(R) (keystream order), for the next block.
        void advance() {
            std::uint8_t e[block_size];
            service::detail::keystream_block(cipher_, e, reg_);
            std::memcpy(reg_, e, block_size);
        }

        // Both directions: every call begins a new block; each output byte is the input byte
        // XOR R, and the ciphertext byte (the output when encrypting, the input when
        // decrypting) takes its place in R. In place is allowed.
        template <bool Encrypting>
        void run(void* out, const void* in, std::uint32_t length) {
            const auto* src = static_cast<const std::uint8_t*>(in);
            auto* dst = static_cast<std::uint8_t*>(out);
            while (length != 0) {
                advance();
                const std::uint32_t n = length < block_size ? length : block_size;
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint8_t s = src[i];
                    const std::uint8_t x = s ^ reg_[i];
                    reg_[i] = Encrypting ? x : s;
                    dst[i] = x;
                }
                src += n;
                dst += n;
                length -= n;
            }
        }

        cipher_type cipher_;
        std::uint8_t reg_[block_size] = {};
    };

    class Encryptor : public Base, public service::StreamProcessor {
    public:
        void process(void* out, const void* in, std::uint32_t length) override {
            this->template run<true>(out, in, length);
        }
    };

    class Decryptor : public Base, public service::StreamProcessor {
    public:
        void process(void* out, const void* in, std::uint32_t length) override {
            this->template run<false>(out, in, length);
        }
    };

    // The final classes of the two directions.
    using encryptor = service::CipherMode<Encryptor, encrypt>;
    using decryptor = service::CipherMode<Decryptor, decrypt>;
};

}  // namespace oxacrypt
