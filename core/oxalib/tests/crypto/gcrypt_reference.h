#pragma once
// libgcrypt as the independent reference for the cipher tests: raw block encryption (ECB) and
// the RC4 keystream.

#include <gcrypt.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace crypto_test {

inline void init_gcrypt() {
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

class GcryptCipher {
public:
    GcryptCipher(int algo, int mode, const void* key, std::size_t key_length) {
        init_gcrypt();
        if (gcry_cipher_open(&h_, algo, mode, 0) != 0) throw std::runtime_error("gcry open");
        // DES weak keys (the all-zero key among them) are valid keys for the cipher under test.
        if (algo == GCRY_CIPHER_DES) gcry_cipher_ctl(h_, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
        const gcry_error_t e = gcry_cipher_setkey(h_, key, key_length);
        if (e != 0 && gcry_err_code(e) != GPG_ERR_WEAK_KEY) {
            gcry_cipher_close(h_);
            throw std::runtime_error(std::string("gcry setkey: ") + gcry_strerror(e));
        }
    }
    ~GcryptCipher() { gcry_cipher_close(h_); }
    GcryptCipher(const GcryptCipher&) = delete;
    GcryptCipher& operator=(const GcryptCipher&) = delete;

    void encrypt(void* out, const void* in, std::size_t n) {
        if (gcry_cipher_encrypt(h_, out, n, in, n) != 0) throw std::runtime_error("gcry encrypt");
    }

private:
    gcry_cipher_hd_t h_ = nullptr;
};

// RC4 keystream bytes. libgcrypt refuses keys below 5 bytes; RC4 cycles the key over its
// 256 schedule steps, so a key repeated to 5 bytes or more (whole copies) is the same key.
inline std::vector<std::uint8_t> rc4_keystream(const std::uint8_t* key, std::size_t key_length,
                                               std::size_t count) {
    std::vector<std::uint8_t> k(key, key + key_length);
    while (k.size() < 5) k.insert(k.end(), key, key + key_length);
    GcryptCipher c(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, k.data(), k.size());
    std::vector<std::uint8_t> zero(count), out(count);
    c.encrypt(out.data(), zero.data(), count);
    return out;
}

}  // namespace crypto_test
