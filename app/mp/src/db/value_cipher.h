// The library's enciphered values: a secret is stored as hexadecimal text of
// its value-cipher output, never in the clear. Inside the database unit.
//
// Each value is enciphered under its own random vector, stored in front of
// it: "~1", the vector's hexadecimal text, then the cipher text's. Older
// builds enciphered every value under the install's one fixed vector and
// stored only the cipher text's hexadecimal; that form is still read (and
// rewritten in the current form once the library opens), as the leading "~"
// is no hexadecimal digit, the two cannot be mistaken for each other.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ovix::sql {
class QueryCipher;
}  // namespace ovix::sql

namespace ovix::mp::db {

class ValueCipher {
public:
    static constexpr std::uint32_t kKeySize = 16;
    // The cipher's vector: one block of the cipher.
    static constexpr std::uint32_t kVectorSize = 16;

    // `key_and_vector`: the key (kKeySize bytes), then the fixed vector of
    // the older form (kVectorSize bytes). Copied; wiped when the object goes.
    ValueCipher(const std::string& mode_name, const std::uint8_t* key_and_vector);
    ~ValueCipher();
    ValueCipher(const ValueCipher&) = delete;
    ValueCipher& operator=(const ValueCipher&) = delete;

    // False when the mode name or key is refused; such a cipher enciphers
    // nothing and reads every value as empty.
    bool IsValid() const noexcept { return valid_; }

    // The stored text of a value, under a fresh random vector; empty for the
    // empty value and when no random vector could be had.
    std::string Encipher(const std::string& plain) const;
    // The plain value of stored text of either form; empty for anything that
    // is neither (odd length, no hexadecimal, a vector cut short).
    std::string Decipher(const char* text, std::uint32_t length) const;

    // Whether stored text is of the older, fixed-vector form.
    static bool IsOlderForm(const char* text, std::uint32_t length);

private:
    std::string DecipherWith(const std::uint8_t* vector, const char* hex,
                             std::uint32_t length) const;

    std::string name_;
    std::array<std::uint8_t, kKeySize + kVectorSize> key_{};
    bool valid_ = false;
};

// The stored text of a value; the empty value stays empty.
std::string EncipherValue(const ValueCipher& cipher, const std::string& plain);
// The plain value of stored text; empty without a cipher, for the empty text
// and for anything that is not a stored value of either form.
std::string DecipherValue(const ValueCipher* cipher, const char* text, std::uint32_t length);

}  // namespace ovix::mp::db
