#pragma once
// Blowfish: 8-byte blocks read as two big-endian words, keys of 4 to 56 bytes.
//
// The key schedule builds the encrypting or the decrypting schedule from `direction`: the bare
// Base (direction 0) decrypts, the final class service::BlockCipher<Base, encrypt>
// (direction 2) encrypts. The cipher modes use only the latter.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

struct BlowFish {
    class Base : public service::BlockCipherBase<std::uint32_t, 2, oxa::os::big_endian>,
                 public service::KeyValidator<4, 56>,
                 public service::FixedRounds<16> {
    public:
        Base() { reset(); }

        using BlockCipherBase::set_key;
        // Zeroes the whole key schedule.
        void reset() override;
        bool set_key(const void* key, std::uint32_t key_length) override;
        void process_block(void* out, const void* in) override;

    private:
        void encrypt_words(std::uint32_t& l, std::uint32_t& r) const noexcept;

        std::uint32_t p_[18];
        std::uint32_t s_[4][256];
    };

    // The encrypting form, the one the cipher modes run.
    using encrypting_cipher = service::BlockCipher<Base, encrypt>;
};

}  // namespace oxacrypt
