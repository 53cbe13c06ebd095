// Stream ciphers and digests by name over the foundation's algorithms.

#include "ovixnet/crypt.h"

#include <oxalib/oxacrypt/arc4.h>
#include <oxalib/oxacrypt/crc.h>
#include <oxalib/oxacrypt/digests.h>
#include <oxalib/oxacrypt/modes.h>
#include <strings.h>

#include <atomic>
#include <new>

#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net {

// Owns one algorithm of any class and shows it through its processing and keying sides.
struct CStreamCipher::Algorithm {
    // The owner deletes through this base, so the destructor has to be virtual. The two interfaces
    // handed out below point into the object and end with it.
    virtual ~Algorithm() = default;
    virtual oxacrypt::service::StreamProcessor* processor() = 0;
    virtual oxacrypt::service::KeyInterface* key() = 0;
    virtual void reset() = 0;
};

namespace {

// T is held by value and must derive from both service interfaces, since each accessor simply
// converts the address of the same member.
template <class T>
struct Held final : CStreamCipher::Algorithm, oxa::memory::class_linker {
    T algorithm;
    oxacrypt::service::StreamProcessor* processor() override { return &algorithm; }
    oxacrypt::service::KeyInterface* key() override { return &algorithm; }
    void reset() override {
        // Resolved at compile time: for a T without a reset() member the call is left out and the
        // state stays as it was.
        if constexpr (requires(T & t) { t.reset(); }) algorithm.reset();
    }
};

// ARC4 has no reset of its own: a fresh generator is an unkeyed one.
template <>
void Held<oxacrypt::ARC4>::reset() {
    // Assigned in place, so the processor and key pointers taken by SetCipher stay valid. A key
    // must be set again before the stream is of use.
    algorithm = oxacrypt::ARC4();
}

template <class Cipher>
CStreamCipher::Algorithm* MakeMode(bool ofb, int32_t direction) {
    // OFB XORs the data with a keystream that does not depend on it, so one class serves both
    // directions. CFB feeds ciphertext back and needs a separate class for each.
    if (ofb) return new (std::nothrow) Held<oxacrypt::OFB_Mode<Cipher>>;
    if (direction == 1)
        return new (std::nothrow) Held<typename oxacrypt::CFB_Mode<Cipher>::encryptor>;
    if (direction == 2)
        return new (std::nothrow) Held<typename oxacrypt::CFB_Mode<Cipher>::decryptor>;
    return nullptr;
}

bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

namespace {
// Counts CStreamCipher objects, not chosen algorithms, so SetCipher leaves it alone. It is atomic
// so that objects may be created and destroyed on different threads.
std::atomic<uint64_t> g_live_ciphers{0};
}  // namespace

CStreamCipher::CStreamCipher() { ++g_live_ciphers; }
CStreamCipher::~CStreamCipher() { --g_live_ciphers; }
uint64_t CStreamCipher::live_count() { return g_live_ciphers.load(); }

// The old algorithm goes first, together with the two pointers into it. A refused name therefore
// leaves the object empty, and SetKey and Process answer missing_out until a later call succeeds.
uint32_t CStreamCipher::SetCipher(const char* name, int32_t direction) {
    algorithm_.reset();
    processor_ = nullptr;
    key_ = nullptr;
    if (name == nullptr) return result::bad_argument;
    Algorithm* a = nullptr;
    if (Is(name, "ARC4")) {
        a = new (std::nothrow) Held<oxacrypt::ARC4>;
    } else if (strncasecmp(name, "OFB:", 4) == 0 || strncasecmp(name, "CFB:", 4) == 0) {
        // Setting bit 0x20 lowers the letter, matching the case-blind prefix test: 'O' (0x4F)
        // becomes 'o' (0x6F). For "CFB:DES", c then points at "DES".
        const bool ofb = (name[0] | 0x20) == 'o';
        const char* c = name + 4;
        // Direction 1 encrypts and 2 decrypts. Only CFB insists on one of them; ARC4 and OFB
        // accept any value.
        if (!ofb && direction != 1 && direction != 2) return result::bad_argument;
        if (Is(c, "TwoFish")) {
            a = MakeMode<oxacrypt::TwoFish>(ofb, direction);
        } else if (Is(c, "BlowFish")) {
            a = MakeMode<oxacrypt::BlowFish>(ofb, direction);
        } else if (Is(c, "GOST_28147-89")) {
            a = MakeMode<oxacrypt::GOST>(ofb, direction);
        } else if (Is(c, "DES")) {
            a = MakeMode<oxacrypt::DES>(ofb, direction);
        } else {
            return result::bad_argument;
        }
    } else {
        return result::bad_argument;
    }
    // A failed allocation gives the same code as an unknown name.
    if (a == nullptr) return result::bad_argument;
    algorithm_.reset(a);
    processor_ = a->processor();
    key_ = a->key();
    return 0;
}

uint32_t CStreamCipher::SetKey(const void* key, uint32_t key_length, const void* vector,
                               uint32_t vector_length) {
    if (key_ == nullptr) return result::missing_out;
    // A non-empty vector is demanded for every cipher, ARC4 included.
    if (key == nullptr || vector == nullptr || key_length == 0 || vector_length == 0)
        return result::bad_argument;
    return key_->set_key(key, key_length, vector, vector_length) ? 0 : 3;
}

uint32_t CStreamCipher::Process(void* out, const void* in, uint32_t length) {
    if (processor_ == nullptr) return result::missing_out;
    // Zero length is an error, not a no-op, so callers have to skip empty bodies themselves.
    if (out == nullptr || in == nullptr || length == 0) return result::bad_argument;
    processor_->process(out, in, length);
    return 0;
}

void CStreamCipher::Reset() {
    if (algorithm_) algorithm_->reset();
}

CHash::CHash() = default;
CHash::~CHash() = default;

// As with SetCipher, the previous digest is dropped even when the new name is refused.
uint32_t CHash::SetHash(const char* name) {
    hash_.reset();
    if (name == nullptr) return result::bad_argument;
    oxacrypt::service::Hash* h = nullptr;
    if (Is(name, "CRC32")) {
        h = new (std::nothrow) oxacrypt::CRC32(0xFFFFFFFFu);
    } else if (Is(name, "CRC64")) {
        h = new (std::nothrow) oxacrypt::CRC64(~uint64_t{0});
    } else if (Is(name, "MD4")) {
        h = new (std::nothrow) oxacrypt::MD4;
    } else if (Is(name, "MD5")) {
        h = new (std::nothrow) oxacrypt::MD5;
    } else if (Is(name, "SHA1")) {
        h = new (std::nothrow) oxacrypt::SHA1;
    } else {
        return result::bad_argument;
    }
    if (h == nullptr) return result::bad_argument;
    hash_.reset(h);
    return 0;
}

uint32_t CHash::Update(const void* data, uint32_t length) {
    if (!hash_) return result::missing_out;
    if (data == nullptr || length == 0) return result::bad_argument;
    hash_->update(data, length);
    return 0;
}

uint32_t CHash::GetDigest(void* out, uint32_t size) {
    // Here 0 means that no hash is chosen, whereas Update reports that case with missing_out.
    if (!hash_) return 0;
    return hash_->digest(out, size);
}

void CHash::Reset() {
    // The chosen algorithm is kept, so the next message needs no new SetHash.
    if (hash_) hash_->reset();
}

namespace detail {
uint32_t CreateStreamCipher(void** out) {
    return CreateAs<crypt::IStreamCipher, CStreamCipher>(out);
}
uint32_t CreateHash(void** out) { return CreateAs<crypt::IHash, CHash>(out); }
}  // namespace detail

}  // namespace ovix::net
