/*
 * RC4 stream cipher over one shared state, a 256-byte permutation and two indices. set_key builds
 * the permutation from the key; process, keystream and skip then advance the same state, so their
 * calls, in whatever mix, consume one continuous stream. set_key has to succeed first, and calling
 * it again restarts the stream.
 */
#include <oxalib/oxacrypt/arc4.h>
#include <string.h>  // explicit_bzero

#include <utility>

namespace oxacrypt {

ARC4::ARC4() noexcept = default;  // State and indices start zeroed.

ARC4::~ARC4() {
    // The permutation is key material: wipe it in a way the compiler keeps.
    explicit_bzero(state_, sizeof(state_));
    explicit_bzero(&i_, sizeof(i_));
    explicit_bzero(&j_, sizeof(j_));
}

bool ARC4::set_key(const void* key, std::uint32_t key_length) {
    // A rejected key returns before anything is written, so the previous state stays as it was.
    if (!valid_key(key, key_length)) return false;
    const auto* k = static_cast<const std::uint8_t*>(key);
    for (unsigned n = 0; n < 256; ++n) state_[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    std::uint32_t at = 0;
    for (unsigned n = 0; n < 256; ++n) {
        j = static_cast<std::uint8_t>(j + state_[n] + k[at]);
        // The key repeats over the 256 steps: with a 5-byte key, step 5 reads k[0] again.
        if (++at == key_length) at = 0;
        std::swap(state_[n], state_[j]);
    }
    // The indices restart before skip, which begins from them and leaves them drop_count() steps
    // into the stream.
    i_ = 0;
    j_ = 0;
    skip(drop_count());
    return true;
}

void ARC4::process(void* out, const void* in, std::uint32_t length) {
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint8_t i = i_, j = j_;
    for (std::uint32_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        const std::uint8_t si = state_[i];
        j = static_cast<std::uint8_t>(j + si);
        const std::uint8_t sj = state_[j];
        state_[i] = sj;
        state_[j] = si;
        // The source byte is read before the output byte is stored, so out may equal in.
        dst[n] = src[n] ^ state_[static_cast<std::uint8_t>(si + sj)];
    }
    i_ = i;
    j_ = j;
}

void ARC4::keystream(void* out, std::uint32_t count) {
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint8_t i = i_, j = j_;
    for (std::uint32_t n = 0; n < count; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        const std::uint8_t si = state_[i];
        j = static_cast<std::uint8_t>(j + si);
        const std::uint8_t sj = state_[j];
        state_[i] = sj;
        state_[j] = si;
        dst[n] = state_[static_cast<std::uint8_t>(si + sj)];
    }
    i_ = i;
    j_ = j;
}

// Makes the same swaps as keystream without forming output bytes.
void ARC4::skip(std::uint32_t count) {
    std::uint8_t i = i_, j = j_;
    for (std::uint32_t n = 0; n < count; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        const std::uint8_t si = state_[i];
        j = static_cast<std::uint8_t>(j + si);
        state_[i] = state_[j];
        state_[j] = si;
    }
    i_ = i;
    j_ = j;
}

}  // namespace oxacrypt
