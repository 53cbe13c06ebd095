#pragma once
// DES: 8-byte blocks read as two big-endian words, 8-byte keys whose parity bits are ignored.
// The direction lies in the key schedule; only the encrypting schedule is offered, through
// Encryptor, since the cipher modes never decrypt a block.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

struct DES {
    class Base : public service::BlockCipherBase<std::uint32_t, 2, oxa::os::big_endian>,
                 public service::KeyValidator<8, 8>,
                 public service::FixedRounds<16> {
    public:
        Base() { reset(); }

        // Zeroes the key schedule.
        void reset() override;
        void process_block(void* out, const void* in) override;

    protected:
        // Sixteen round keys, each as two words of four 6-bit groups; decrypting reverses
        // their order.
        void build_schedule(const std::uint8_t* key, EDirection direction) noexcept;

        std::uint32_t keys_[32];
    };

    class Encryptor : public Base {
    public:
        using BlockCipherBase::set_key;
        bool set_key(const void* key, std::uint32_t key_length) override;
    };

    using encrypting_cipher = service::BlockCipher<Encryptor, encrypt>;
};

}  // namespace oxacrypt
