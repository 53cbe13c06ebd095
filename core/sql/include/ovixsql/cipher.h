#pragma once
// QueryCipher: one value of a table kept enciphered. The caller gives a plain value and
// appends the cipher to a statement (its upper-case hexadecimal text), or gives a stored
// hexadecimal field and reads the plain value back.
//
// The block cipher and mode are chosen by name: "blowfish-ofb", "blowfish-cfb", "gost-ofb",
// "gost-cfb", "twofish-ofb", "twofish-cfb" (the foundation's oxacrypt modes, which differ
// from the textbook modes on purpose; stored values depend on them). Output feedback works
// both ways; cipher feedback enciphers with direction 1 and deciphers otherwise. The mode's
// running state carries from call to call, so make one QueryCipher per value.
//
// A name that is none of these leaves the cipher unusable: IsValid answers false, an error
// is logged, it never yields hexadecimal text and reads every stored value as empty.
//
// Threads: one thread at a time.

#include <cstdint>
#include <memory>

#include "oxalib/fstring.h"

namespace ovix::sql {

class Field;

class QueryCipher {
public:
    QueryCipher(const char* mode_name, const void* key, std::uint32_t key_length,
                const void* vector, std::uint32_t vector_length, int direction);
    ~QueryCipher();
    QueryCipher(const QueryCipher&) = delete;
    QueryCipher& operator=(const QueryCipher&) = delete;

    bool IsValid() const noexcept { return mode_ != nullptr; }

    // Enciphers `length` bytes (0: the text's own length) into the hexadecimal text; a null
    // text empties it.
    void SetPlainText(const char* text, std::uint32_t length = 0);
    // The hexadecimal text becomes a copy of the stored field's text.
    void SetCipherText(const Field& field);
    // The hexadecimal text becomes a copy of `length` bytes of `hex` (null empties it).
    void SetCipherText(const char* hex, std::uint32_t length);
    // Deciphers the hexadecimal text; the empty text when there is none or it does not
    // decode. Lives in the object until the next call or its destruction.
    const char* GetPlainText();
    // Upper-case hexadecimal, two characters per byte; null when unset.
    const char* GetHexText() const noexcept { return hex_.data; }
    std::uint32_t GetHexLength() const noexcept { return hex_.length(); }

    // The mode object behind the name: processes bytes in place.
    class Mode {
    public:
        virtual ~Mode() = default;
        virtual void Process(std::uint8_t* data, std::uint32_t length) = 0;
    };

private:
    oxa::strings::fstring<char> hex_;
    oxa::strings::fstring<char> plain_;
    std::unique_ptr<Mode> mode_;
};

}  // namespace ovix::sql
