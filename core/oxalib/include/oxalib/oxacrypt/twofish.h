#pragma once
// Twofish: 16-byte blocks read as four little-endian words, keys of 4 to 32 bytes, zero-padded
// to 16, 24 or 32 bytes. Only the encrypting direction is offered.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

struct TwoFish {
    class Base : public service::BlockCipherBase<std::uint32_t, 4, oxa::os::little_endian>,
                 public service::KeyValidator<4, 32>,
                 public service::FixedRounds<16> {
    public:
        Base() { reset(); }

        using BlockCipherBase::set_key;
        // Zeroes the round subkeys and the key-dependent tables.
        void reset() override;
        bool set_key(const void* key, std::uint32_t key_length) override;

    protected:
        std::uint32_t k_[40];      // whitening and round subkeys
        std::uint32_t s_[4][256];  // key-dependent S-boxes folded with the MDS matrix
    };

    class Encryptor : public Base {
    public:
        void process_block(void* out, const void* in) override;
    };

    using encrypting_cipher = service::BlockCipher<Encryptor, encrypt>;
};

}  // namespace oxacrypt
