// URL percent coding and Base64 into a growable byte block.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

namespace ovix::mp::util {

// Appends the bytes to out, each but the letters, the digits and the bytes
// of `kept` written as "%" and two upper-case hex digits.
void AppendPercentEncoded(std::string& out, std::string_view bytes, std::string_view kept);
// Percent-encodes every byte outside letters, digits, the reserved
// "$&+/:;=?@" and the marks "!'()*-._" with upper-case hex digits. With
// `append` the result is appended to out, else it replaces it.
void UrlEncode(std::string& out, const char* in, std::size_t length, bool append);
// Replaces "%" and two hex digits by their byte; anything else, "+" included,
// is copied as it is.
void UrlDecode(std::string& out, const char* in, std::size_t length, bool append);
// A URL given by its user, written anew as UrlEncode writes it: the path
// split at its "/" first, then each segment decoded and encoded again, so
// that a "/" written "%2F" (a title holding one) stays inside its segment,
// and so does, in a web or FTP URL, a "?" written "%3F"; scheme and
// authority as they stand; a query decoded and encoded whole. A upnp:// URL
// is path to its end (its titles may hold "?" and "#").
std::string RecodeUrl(const std::string& url);
// A URL whose path holds names as a folder's listing gave them, a library
// file's: scheme and authority as they stand, every byte of the path
// UrlEncode escapes escaped, and "?" and ";" too, so that a name's "?",
// "#", ";" or "%" reaches the server as part of the name. Nothing is decoded:
// a "%20" of the path is a name's three characters.
std::string EncodeNamePath(const std::string& url);
// The same on UTF-16 units; each escape becomes one unit (0 to 255).
void UrlDecodeWide(WString& out, const unsigned short* in, std::size_t length, bool append);

// A growable buffer of 16-byte-aligned foundation memory.
struct SByteBlock {
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr;

    SByteBlock() = default;
    ~SByteBlock();
    SByteBlock(const SByteBlock&) = delete;
    SByteBlock& operator=(const SByteBlock&) = delete;
    // Capacity at least `size`; on failure the block is freed (capacity and
    // length 0) and false.
    bool Reserve(uint32_t size);
};

// Appends the standard Base64 text of the bytes (with "=" padding). False
// only when the encoder fails; an empty input appends nothing.
bool Base64EncodeAppend(const void* bytes, std::size_t count, SByteBlock& block);
// Appends the decoded bytes; false when the text is not Base64 or the block
// cannot grow. CR and LF are skipped.
bool Base64DecodeAppend(const char* text, std::size_t length, SByteBlock& block);

}  // namespace ovix::mp::util
