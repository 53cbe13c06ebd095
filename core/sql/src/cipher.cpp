// The value cipher over the foundation's OFB and CFB modes.

#include "ovixsql/cipher.h"

#include <cstring>
#include <vector>

#include "module_services.h"
#include "ovixsql/query.h"
#include "ovixsql/result.h"
#include "oxalib/memory.h"
#include "oxalib/oxacrypt/modes.h"

namespace ovix::sql {

namespace {

// Values of up to 4096 bytes are worked on in a stack buffer; longer ones take an aligned
// allocation that is freed at the end.
constexpr std::uint32_t kStackBuffer = 4096;

// Puts one concrete mode M behind the virtual Mode interface, so QueryCipher needs a single
// pointer whatever the cipher.
template <class M>
class ModeOver final : public QueryCipher::Mode {
public:
    void Process(std::uint8_t* data, std::uint32_t length) override {
        mode_.process(data, data, length);
    }
    // A key the cipher refuses is not reported: such a cipher keeps its unkeyed state.
    void Key(const void* key, std::uint32_t key_length, const void* vector,
             std::uint32_t vector_length) {
        mode_.set_key(key, key_length, vector, vector_length);
    }

private:
    M mode_;
};

template <class M>
std::unique_ptr<QueryCipher::Mode> Make(const void* key, std::uint32_t key_length,
                                        const void* vector, std::uint32_t vector_length) {
    auto m = std::make_unique<ModeOver<M>>();
    m->Key(key, key_length, vector, vector_length);
    return m;
}

// CFB feeds cipher text back, so enciphering and deciphering need different objects: direction 1
// gives the encryptor, every other value the decryptor. OFB only XORs a key stream, so it needs no
// direction.
template <class C>
std::unique_ptr<QueryCipher::Mode> MakeCfb(int direction, const void* key, std::uint32_t key_length,
                                           const void* vector, std::uint32_t vector_length) {
    if (direction == 1)
        return Make<typename oxacrypt::CFB_Mode<C>::encryptor>(key, key_length, vector,
                                                               vector_length);
    return Make<typename oxacrypt::CFB_Mode<C>::decryptor>(key, key_length, vector, vector_length);
}

}  // namespace

// Names are matched exactly, letter case included; a null name counts as an empty one and matches
// nothing. Without a match mode_ stays null, which SetPlainText and GetPlainText test before using
// it. Key and vector are set here only, not again for each value.
QueryCipher::QueryCipher(const char* mode_name, const void* key, std::uint32_t key_length,
                         const void* vector, std::uint32_t vector_length, int direction) {
    const std::string name = mode_name != nullptr ? mode_name : "";
    using namespace oxacrypt;
    if (name == "blowfish-ofb")
        mode_ = Make<OFB_Mode<BlowFish>>(key, key_length, vector, vector_length);
    else if (name == "blowfish-cfb")
        mode_ = MakeCfb<BlowFish>(direction, key, key_length, vector, vector_length);
    else if (name == "gost-ofb")
        mode_ = Make<OFB_Mode<GOST>>(key, key_length, vector, vector_length);
    else if (name == "gost-cfb")
        mode_ = MakeCfb<GOST>(direction, key, key_length, vector, vector_length);
    else if (name == "twofish-ofb")
        mode_ = Make<OFB_Mode<TwoFish>>(key, key_length, vector, vector_length);
    else if (name == "twofish-cfb")
        mode_ = MakeCfb<TwoFish>(direction, key, key_length, vector, vector_length);
    else
        module::Log(2, "value cipher: unknown mode name \"%s\"; values will not be enciphered",
                    name.c_str());
}

QueryCipher::~QueryCipher() = default;

void QueryCipher::SetPlainText(const char* text, std::uint32_t length) {
    // Without a mode the stored value becomes empty, so plain text never stands in hex_ in place
    // of cipher text.
    if (text == nullptr || mode_ == nullptr) {
        hex_.assign(nullptr, 0);
        return;
    }
    // Zero means "up to the first NUL"; a value holding NUL bytes needs its length given.
    if (length == 0) length = static_cast<std::uint32_t>(std::strlen(text));
    // Each byte becomes two digits: 0x3FFFFFFF bytes give 0x7FFFFFFE digits, so the doubled length
    // stays within 32 bits.
    if (length > 0x3FFFFFFFu) {
        hex_.assign(nullptr, 0);
        return;
    }
    std::uint8_t stack[kStackBuffer];
    std::uint8_t* work = stack;
    if (length > kStackBuffer) {
        work = static_cast<std::uint8_t*>(oxa::memory::aligned_allocate(length, 16));
        if (work == nullptr) {
            hex_.assign(nullptr, 0);
            return;
        }
    }
    // The cipher overwrites its input, so it gets a copy and the caller's text stays unchanged.
    std::memcpy(work, text, length);
    mode_->Process(work, length);
    hex_.resize(2u * length);
    std::uint32_t size = 2u * length;
    // A resize that fell short, or an encoding of another size, leaves an empty value rather than
    // part of one.
    if (hex_.length() != 2u * length || EncodeBase16(hex_.data, &size, work, length) == nullptr ||
        size != 2u * length)
        hex_.assign(nullptr, 0);
    if (work != stack) oxa::memory::aligned_free(work);
}

void QueryCipher::SetCipherText(const Field& field) {
    SetCipherText(field.GetText(), field.GetLength());
}

void QueryCipher::SetCipherText(const char* hex, std::uint32_t length) {
    if (hex == nullptr)
        hex_.assign(nullptr, 0);
    else
        hex_.assign(hex, length);
}

// The answer points into plain_, which the next call overwrites; on failure it is an empty text,
// not null.
const char* QueryCipher::GetPlainText() {
    // An odd last digit is dropped: 7 digits give n = 3, and 6 digits are decoded.
    const std::uint32_t n = hex_.length() / 2;
    if (mode_ != nullptr && n != 0) {
        plain_.resize(n);
        std::uint32_t size = n;
        // The cipher runs only after the whole text has decoded, so digits that fail to decode do
        // not touch its state.
        if (plain_.length() == n && DecodeBase16(plain_.data, &size, hex_.data, 2 * n) != nullptr &&
            size == n) {
            plain_.data[n] = 0;
            mode_->Process(reinterpret_cast<std::uint8_t*>(plain_.data), n);
            return plain_.c_str();
        }
    }
    plain_.assign("", 0);
    return plain_.c_str();
}

}  // namespace ovix::sql
