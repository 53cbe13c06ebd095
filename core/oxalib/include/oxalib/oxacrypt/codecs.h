#pragma once
// Hex and Base64 text codecs. Both are stateless; any thread may use its own instance (or a
// shared one, since they hold nothing).

#include <oxalib/oxacrypt/service.h>

namespace oxacrypt {

// Hex text, upper-case digits "0123456789ABCDEF".
//  encode: each byte becomes two digits, high nibble first; needs 2 x in_length.
//  decode: each pair of characters becomes one byte (upper or lower case digits); a pair is
//          read as a hex number that ends at its first non-digit, so "0G" and "G0" give 0x00.
//          A trailing odd character is ignored. Decoding never reports invalid input.
class Base16 final : public service::StatelessCodec {
public:
    int encode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) override;
    int decode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) override;
};

// Base64 with the standard alphabet and "=" padding, no line breaks on output.
//  encode: an empty input writes nothing and leaves `size` as it was.
//  decode: CR LF pairs and lone LFs are skipped; a lone CR, a byte of 128 or more, any other
//          character outside the alphabet, a third "=" or an alphabet character after an "="
//          is invalid. An incomplete final group of fewer than four characters gives nothing.
class Base64 final : public service::StatelessCodec {
public:
    int encode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) override;
    int decode(void* out, std::int32_t& size, const void* in, std::int32_t in_length) override;
};

}  // namespace oxacrypt
