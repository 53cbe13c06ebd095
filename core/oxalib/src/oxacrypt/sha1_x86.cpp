// SHA-1 compression with the x86 SHA extensions: four rounds per instruction, the message
// schedule computed four words at a time alongside.

#include "kernels.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace oxacrypt::detail {

#if defined(__x86_64__)

bool have_sha1_extensions() noexcept {
    static const bool have = [] {
        __builtin_cpu_init();
        // The SHA extensions are CPUID leaf 7, EBX bit 29, read directly: not every
        // compiler's __builtin_cpu_supports knows them (clang 14 refuses "sha").
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool sha = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29)) != 0;
        return sha && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    }();
    return have;
}

// Loads four big-endian message words, word 0 into the highest lane.
__attribute__((target("sha,sse4.1,ssse3"))) static inline __m128i load_words(const std::uint8_t* at,
                                                                             __m128i order) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), order);
}

__attribute__((target("sha,sse4.1,ssse3"))) void sha1_blocks_extensions(
    std::uint32_t state[5], const std::uint8_t* p, std::size_t blocks) noexcept {
    const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    __m128i e1;

    for (; blocks != 0; --blocks, p += 64) {
        const __m128i abcd_saved = abcd;
        const __m128i e0_saved = e0;
        __m128i m0 = load_words(p, order);
        __m128i m1 = load_words(p + 16, order);
        __m128i m2 = load_words(p + 32, order);
        __m128i m3 = load_words(p + 48, order);

        // Rounds 0-15: the first four groups consume the loaded words.
        e0 = _mm_add_epi32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);

        e1 = _mm_sha1nexte_epu32(e1, m1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        m0 = _mm_sha1msg1_epu32(m0, m1);

        e0 = _mm_sha1nexte_epu32(e0, m2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        m1 = _mm_sha1msg1_epu32(m1, m2);
        m0 = _mm_xor_si128(m0, m2);

        // From here each group of four rounds (k = 3..19) takes its words from mk and prepares
        // the words of the next groups: mk+1 finished, mk+3 begun, mk+2 updated.
#define OXA_SHA1_GROUP(e_cur, e_other, mk, mk1, mk2, mk3, f) \
    e_cur = _mm_sha1nexte_epu32(e_cur, mk);                  \
    e_other = abcd;                                          \
    mk1 = _mm_sha1msg2_epu32(mk1, mk);                       \
    abcd = _mm_sha1rnds4_epu32(abcd, e_cur, f);              \
    mk3 = _mm_sha1msg1_epu32(mk3, mk);                       \
    mk2 = _mm_xor_si128(mk2, mk)

        OXA_SHA1_GROUP(e1, e0, m3, m0, m1, m2, 0);  // rounds 12-15
        OXA_SHA1_GROUP(e0, e1, m0, m1, m2, m3, 0);  // 16-19
        OXA_SHA1_GROUP(e1, e0, m1, m2, m3, m0, 1);  // 20-23
        OXA_SHA1_GROUP(e0, e1, m2, m3, m0, m1, 1);  // 24-27
        OXA_SHA1_GROUP(e1, e0, m3, m0, m1, m2, 1);  // 28-31
        OXA_SHA1_GROUP(e0, e1, m0, m1, m2, m3, 1);  // 32-35
        OXA_SHA1_GROUP(e1, e0, m1, m2, m3, m0, 1);  // 36-39
        OXA_SHA1_GROUP(e0, e1, m2, m3, m0, m1, 2);  // 40-43
        OXA_SHA1_GROUP(e1, e0, m3, m0, m1, m2, 2);  // 44-47
        OXA_SHA1_GROUP(e0, e1, m0, m1, m2, m3, 2);  // 48-51
        OXA_SHA1_GROUP(e1, e0, m1, m2, m3, m0, 2);  // 52-55
        OXA_SHA1_GROUP(e0, e1, m2, m3, m0, m1, 2);  // 56-59
        OXA_SHA1_GROUP(e1, e0, m3, m0, m1, m2, 3);  // 60-63
        OXA_SHA1_GROUP(e0, e1, m0, m1, m2, m3, 3);  // 64-67
        OXA_SHA1_GROUP(e1, e0, m1, m2, m3, m0, 3);  // 68-71 (words prepared past 79 go unused)
        OXA_SHA1_GROUP(e0, e1, m2, m3, m0, m1, 3);  // 72-75
        OXA_SHA1_GROUP(e1, e0, m3, m0, m1, m2, 3);  // 76-79
#undef OXA_SHA1_GROUP

        e0 = _mm_sha1nexte_epu32(e0, e0_saved);
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

#else

bool have_sha1_extensions() noexcept { return false; }

void sha1_blocks_extensions(std::uint32_t state[5], const std::uint8_t* p,
                            std::size_t blocks) noexcept {
    sha1_blocks_portable(state, p, blocks);
}

#endif

}  // namespace oxacrypt::detail
