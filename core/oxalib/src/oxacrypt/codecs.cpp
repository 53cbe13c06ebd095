/*
 * Converts bytes to and from hexadecimal and Base64 text. On entry size is the output capacity;
 * when it is too small, the call stores the needed size there, writes no output and returns
 * codec_short_output, so the caller can retry with a larger buffer. After a conversion, size holds
 * the number of bytes written, and encoded text gets no terminating zero. Base64 decoding rejects
 * malformed text, while Base16 decoding turns bad digits into values.
 */
#include <oxalib/oxacrypt/codecs.h>

#include <array>
#include <cstdint>

namespace oxacrypt {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 64;

// 128 entries: alphabet characters map to 0..63, "=" to 64, everything else is invalid.
constexpr std::array<std::uint8_t, 128> make_base64_table() {
    std::array<std::uint8_t, 128> t{};
    for (auto& v : t) v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    t['='] = kPad;
    return t;
}
constexpr auto kBase64Table = make_base64_table();

// Value of a hex digit, or -1.
constexpr int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

int Base16::encode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) {
    // A needed size that cannot be expressed in `size` cannot be produced either.
    if (in_length < 0 || in_length > INT32_MAX / 2) return service::codec_invalid_input;
    // At most 2147483646, since the check above caps in_length at 1073741823.
    const std::int32_t needed = 2 * in_length;
    if (size < needed) {
        size = needed;
        return service::codec_short_output;
    }
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<char*>(out);
    for (std::int32_t i = 0; i < in_length; ++i) {
        dst[2 * i] = kHexDigits[src[i] >> 4];
        dst[2 * i + 1] = kHexDigits[src[i] & 0x0F];
    }
    size = needed;
    return service::codec_done;
}

int Base16::decode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) {
    // An odd final character is ignored, so five characters give two bytes. A negative length
    // counts as empty.
    const std::int32_t needed = in_length > 0 ? in_length / 2 : 0;
    if (size < needed) {
        size = needed;
        return service::codec_short_output;
    }
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::int32_t i = 0; i < needed; ++i) {
        // The pair is a number that ends at its first non-digit.
        const int hi = hex_value(src[2 * i]);
        const int lo = hex_value(src[2 * i + 1]);
        std::uint8_t v = 0;
        // "4x" gives 0x04, while "x4" gives 0 because a bad first digit hides the second.
        if (hi >= 0) v = static_cast<std::uint8_t>(lo >= 0 ? (hi << 4) | lo : hi);
        dst[i] = v;
    }
    size = needed;
    return service::codec_done;
}

int Base64::encode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) {
    // Empty input succeeds with size left untouched.
    if (in_length == 0) return service::codec_done;
    // Keeps needed within 32 bits: in_length / 3 may reach 536870910, which gives at most 4 *
    // 536870911 = 2147483644 characters.
    if (in_length < 0 || in_length / 3 > INT32_MAX / 4 - 1) return service::codec_invalid_input;
    const std::int32_t needed = 4 * ((in_length + 2) / 3);
    if (size < needed) {
        size = needed;
        return service::codec_short_output;
    }
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<char*>(out);
    std::int32_t i = 0;
    std::int32_t o = 0;
    for (; in_length - i >= 3; i += 3, o += 4) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indices: "Man" is 0x4D616E,
        // giving 19, 22, 5 and 46, or "TWFu".
        const std::uint32_t v =
            (std::uint32_t{src[i]} << 16) | (std::uint32_t{src[i + 1]} << 8) | src[i + 2];
        dst[o] = kBase64Alphabet[v >> 18];
        dst[o + 1] = kBase64Alphabet[(v >> 12) & 63];
        dst[o + 2] = kBase64Alphabet[(v >> 6) & 63];
        dst[o + 3] = kBase64Alphabet[v & 63];
    }
    const std::int32_t rest = in_length - i;
    // One or two leftover bytes fill the top of a last group with zero bits below them: "M"
    // becomes "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{src[i]} << 16;
        if (rest == 2) v |= std::uint32_t{src[i + 1]} << 8;
        dst[o] = kBase64Alphabet[v >> 18];
        dst[o + 1] = kBase64Alphabet[(v >> 12) & 63];
        dst[o + 2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        dst[o + 3] = '=';
        o += 4;
    }
    size = o;
    return service::codec_done;
}

// Neither out nor size is written until the whole text has passed validation.
int Base64::decode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) {
    if (in_length <= 0) return service::codec_done;
    const auto* src = static_cast<const std::uint8_t*>(in);

    // Pass 1: validate and count the characters that carry data.
    std::int64_t n = 0;
    int pads = 0;
    for (std::int32_t i = 0; i < in_length; ++i) {
        const std::uint8_t c = src[i];
        // A carriage return is accepted only directly before a line feed; a line feed may also
        // stand alone.
        if (c == '\r') {
            if (i + 1 < in_length && src[i + 1] == '\n') {
                ++i;
                continue;
            }
            return service::codec_invalid_input;
        }
        if (c == '\n') continue;
        // The table has 128 entries, so this check must come before the lookup.
        if (c >= 128) return service::codec_invalid_input;
        const std::uint8_t v = kBase64Table[c];
        if (v == kInvalid) return service::codec_invalid_input;
        // At most two pads are allowed, and only line breaks or the second pad may follow the
        // first.
        if (v == kPad) {
            if (++pads > 2) return service::codec_invalid_input;
        } else if (pads > 0) {
            return service::codec_invalid_input;
        }
        // Pads are counted too, so n is 4 for "TQ==".
        ++n;
    }
    if (n == 0) return service::codec_done;

    // The needed size is computed as callers of this codec expect it (it may exceed what is
    // written when the text is padded).
    const std::int64_t needed = (n % 4 == 0 && pads == 0) ? 3 * n / 4 : (6 * n + 7) / 8 - 1;
    // "TWFu" needs 3 bytes. "TQ==" needs (24 + 7) / 8 - 1 = 2, although one byte is written. The
    // sum is 64-bit because 6 * n can exceed 32 bits.
    if (size < needed) {
        size = static_cast<std::int32_t>(needed);
        return service::codec_short_output;
    }

    // Pass 2: decode complete groups of four.
    auto* dst = static_cast<std::uint8_t*>(out);
    std::int32_t written = 0;
    std::uint32_t group = 0;
    int in_group = 0;
    int group_pads = 0;
    for (std::int32_t i = 0; i < in_length; ++i) {
        const std::uint8_t c = src[i];
        if (c == '\r' || c == '\n') continue;  // validated above
        const std::uint8_t v = kBase64Table[c];
        if (v == kPad) {
            ++group_pads;
            // A pad adds six zero bits, which keeps the data bits at the top of the 24-bit group.
            group <<= 6;
        } else {
            group = (group << 6) | v;
        }
        if (++in_group == 4) {
            // Pass 1 allowed at most two pads, so this is 1 to 3: "TQ==" gives 3 - 2 = 1 byte,
            // 0x4D.
            const int produced = 3 - group_pads;
            dst[written++] = static_cast<std::uint8_t>(group >> 16);
            if (produced > 1) dst[written++] = static_cast<std::uint8_t>(group >> 8);
            if (produced > 2) dst[written++] = static_cast<std::uint8_t>(group);
            group = 0;
            in_group = 0;
            group_pads = 0;
        }
    }
    size = written;
    return service::codec_done;
}

}  // namespace oxacrypt
