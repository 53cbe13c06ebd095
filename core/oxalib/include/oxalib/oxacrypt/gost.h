#pragma once
// GOST 28147-89 in simple substitution mode: 8-byte blocks read as two little-endian words,
// 32-byte keys taken as eight little-endian words. The S-box is fixed; its four combined
// lookup tables are shared by all instances and built once, by the first constructor.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

struct GOST {
    class Base : public service::BlockCipherBase<std::uint32_t, 2, oxa::os::little_endian>,
                 public service::KeyValidator<32, 32>,
                 protected service::FixedBlock<std::uint32_t, 8, oxa::os::little_endian> {
    public:
        Base();

        using BlockCipherBase::set_key;
        // Zeroes the key.
        void reset() override;
        bool set_key(const void* key, std::uint32_t key_length) override;
    };

    class Encryptor : public Base {
    public:
        void process_block(void* out, const void* in) override;
    };

    using encrypting_cipher = service::BlockCipher<Encryptor, encrypt>;
};

}  // namespace oxacrypt
