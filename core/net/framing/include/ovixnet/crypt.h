#pragma once
// Stream ciphers and digests of the foundation chosen by a text name, for protocol layers,
// and the set-up record through which a framing receives its cipher pair.
//
// An object is used by one thread at a time; AddRef and Release are atomic.

#include <oxalib/interfaces.h>
#include <oxalib/memory.h>
#include <oxalib/reference_counted.h>

#include <cstdint>
#include <memory>

namespace oxacrypt::service {
class StreamProcessor;
class KeyInterface;
class Hash;
}  // namespace oxacrypt::service

namespace ovix::net {

inline constexpr uint32_t kClassStreamCipher = 0x83eb7894;
inline constexpr uint32_t kClassHash = 0xa488c997;

namespace crypt {

// Results: 0 done, 3 refused or bad argument, 4 no algorithm selected.
class IStreamCipher : public IRefCounted {
public:
    // Names (ASCII case ignored): "ARC4", "OFB:<c>" and "CFB:<c>" for <c> one of TwoFish,
    // BlowFish, GOST_28147-89, DES. CFB needs direction 1 (encipher) or 2 (decipher).
    virtual uint32_t SetCipher(const char* name, int32_t direction) = 0;
    virtual uint32_t SetKey(const void* key, uint32_t key_length, const void* vector,
                            uint32_t vector_length) = 0;
    virtual uint32_t Process(void* out, const void* in, uint32_t length) = 0;
    // Drops the selected algorithm's key schedule (unkeyed again); nothing when none.
    virtual void Reset() = 0;
};

class IHash : public IRefCounted {
public:
    // "CRC32", "CRC64", "MD4", "MD5", "SHA1" (ASCII case ignored).
    virtual uint32_t SetHash(const char* name) = 0;
    virtual uint32_t Update(const void* data, uint32_t length) = 0;
    // The digest length for null out; 0 when size is too small or nothing is selected;
    // otherwise writes the digest, restarts and answers its length.
    virtual uint32_t GetDigest(void* out, uint32_t size) = 0;
    virtual void Reset() = 0;
};

}  // namespace crypt

class CStreamCipher : public crypt::IStreamCipher,
                      public oxa::memory::class_linker,
                      public oxa::pointers::reference_counted {
public:
    CStreamCipher();
    ~CStreamCipher() override;
    uint32_t SetCipher(const char* name, int32_t direction) override;
    uint32_t SetKey(const void* key, uint32_t key_length, const void* vector,
                    uint32_t vector_length) override;
    uint32_t Process(void* out, const void* in, uint32_t length) override;
    void Reset() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    // How many ciphers exist now, across threads: ciphers live in the foundation's pools,
    // whose blocks a leak checker never reports, so leaks of them are counted here.
    static uint64_t live_count();

    struct Algorithm;

private:
    std::unique_ptr<Algorithm> algorithm_;
    oxacrypt::service::StreamProcessor* processor_ = nullptr;
    oxacrypt::service::KeyInterface* key_ = nullptr;
};

class CHash : public crypt::IHash,
              public oxa::memory::class_linker,
              public oxa::pointers::reference_counted {
public:
    CHash();
    ~CHash() override;
    uint32_t SetHash(const char* name) override;
    uint32_t Update(const void* data, uint32_t length) override;
    uint32_t GetDigest(void* out, uint32_t size) override;
    void Reset() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    std::unique_ptr<oxacrypt::service::Hash> hash_;
};

// One direction of a cipher pair: a cipher object (may be null), its key and vector.
struct CipherSetup {
    crypt::IStreamCipher* cipher = nullptr;
    const void* key = nullptr;
    uint32_t key_length = 0;
    const void* vector = nullptr;
    uint32_t vector_length = 0;
};

// What a framing's cipher options take: the incoming direction first, then the outgoing.
struct CipherPairSetup {
    CipherSetup incoming;
    CipherSetup outgoing;
};
static_assert(sizeof(CipherPairSetup) == 80);

}  // namespace ovix::net
