/*
 * Converts between raw bytes and their percent-coded or Base64 form. One scan decodes both bytes
 * and UTF-16 units, and one encoder does all the escaping, with the kept set deciding what stays
 * literal. RecodeUrl decodes before it encodes, for URLs that may already hold escapes;
 * EncodeNamePath only encodes, for raw names, so the two are not interchangeable where a "%"
 * occurs. The Base64 functions append to an SByteBlock, whose length marks where the next output
 * goes.
 */
#include "util/places/url_coding.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/oxacrypt/codecs.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// What UrlEncode leaves as it stands beside letters and digits: the reserved
// characters and the marks.
constexpr std::string_view kUrlKept = "$&+/:;=?@!'()*-._";
// A name path's: the same but for "?" and ";", which would end its names.
constexpr std::string_view kNamePathKept = "$&+/:=@!'()*-._";

// Scans as the decoder does: an escape needs its two digits inside the input.
template <class T, class Out>
void Decode(const T* in, std::size_t length, Out&& put) {
    std::size_t p = 0;
    // The length test comes first because length - 3 is unsigned and would wrap for shorter
    // inputs. The last one or two units cannot start an escape and are copied by the loop at the
    // end.
    while (length >= 3 && p <= length - 3) {
        const int hi = in[p] == '%' ? HexDigitValue(in[p + 1]) : -1;
        const int lo = hi >= 0 ? HexDigitValue(in[p + 2]) : -1;
        if (lo >= 0) {
            put(static_cast<T>(hi * 16 + lo));
            p += 3;
        } else {
            // Only the "%" is passed on and the scan moves by one, so an escape right behind it
            // still counts: "%%41" gives "%A". Output is not scanned again, so "%2541" gives
            // "%41".
            put(in[p]);
            ++p;
        }
    }
    for (; p < length; ++p) put(in[p]);
}

}  // namespace

void AppendPercentEncoded(std::string& out, std::string_view bytes, std::string_view kept) {
    // Room for the worst case, three bytes for each input byte. The view must not point into out,
    // since growing it would move the text being read.
    out.reserve(out.size() + bytes.size() * 3);
    for (const char byte : bytes) {
        // Unsigned, so that a byte above 127 gives a valid index into kHex: 0xC3 becomes "%C3",
        // where a negative char would index before the table.
        const auto c = static_cast<unsigned char>(byte);
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alphanumeric || kept.find(byte) != std::string_view::npos) {
            out.push_back(byte);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

void UrlEncode(std::string& out, const char* in, std::size_t length, bool append) {
    // The result is built apart from out, so the input may lie inside out. A null input counts as
    // empty: it clears out, or appends nothing.
    std::string result;
    if (in != nullptr) AppendPercentEncoded(result, std::string_view(in, length), kUrlKept);
    if (append) {
        out += result;
    } else {
        out = std::move(result);
    }
}

void UrlDecode(std::string& out, const char* in, std::size_t length, bool append) {
    std::string result;
    result.reserve(length);
    if (in != nullptr) Decode(in, length, [&](char c) { result.push_back(c); });
    if (append) {
        out += result;
    } else {
        out = std::move(result);
    }
}

std::string RecodeUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    // Without a "/" after the authority, path is the whole length; the loop and the query step
    // then do nothing and the URL comes back unchanged.
    const std::size_t path = std::min(url.find('/', scheme + 3), url.size());
    const bool upnp = HasScheme(url.c_str(), "upnp://");
    // The web and FTP files read a "?" as a query's start; the other kinds'
    // paths are names to their end.
    const bool queries = HasScheme(url.c_str(), "http://") || HasScheme(url.c_str(), "https://") ||
                         fs::IsFtpUrl(url.c_str());
    const std::size_t query =
        upnp ? url.size() : std::min(url.find_first_of("?#", path), url.size());
    std::string out = url.substr(0, path);
    for (std::size_t at = path; at < query;) {
        // `at` stands on a "/".
        const std::size_t next = std::min(url.find('/', at + 1), query);
        out += '/';
        std::string plain, coded;
        // Decoding first makes "a b" and "a%20b" both end as "a%20b", instead of escaping the "%"
        // of the second again.
        UrlDecode(plain, url.data() + at + 1, next - at - 1, false);
        UrlEncode(coded, plain.data(), plain.size(), false);
        // A "?" here was written "%3F": a name's, which must not end the path
        // of a URL that has queries.
        for (const char c : coded) {
            // The segment was cut at each literal "/", so one found here was written "%2F".
            // UrlEncode keeps slashes, so it must be escaped by hand: "AC%2FDC" decodes to "AC/DC"
            // and goes out as "AC%2FDC" again.
            if (c == '/')
                out += "%2F";
            else if (c == '?' && queries)
                out += "%3F";
            else
                out += c;
        }
        at = next;
    }
    if (query < url.size()) {
        std::string plain;
        UrlDecode(plain, url.data() + query, url.size() - query, false);
        UrlEncode(out, plain.data(), plain.size(), true);
    }
    return out;
}

std::string EncodeNamePath(const std::string& url) {
    const std::size_t scheme = url.find("://");
    // A text without a scheme is taken as path from its first byte.
    const std::size_t path =
        scheme == std::string::npos ? 0 : std::min(url.find('/', scheme + 3), url.size());
    std::string out = url.substr(0, path);
    // "%" is not among the kept characters, so "a%20b?" becomes "a%2520b%3F".
    AppendPercentEncoded(out, std::string_view(url).substr(path), kNamePathKept);
    return out;
}

void UrlDecodeWide(WString& out, const unsigned short* in, std::size_t length, bool append) {
    std::vector<unsigned short> result;
    result.reserve(length);
    // Units are not joined into characters: "%C3%A9" gives the two units 0xC3 and 0xA9, not one
    // accented letter.
    if (in != nullptr) Decode(in, length, [&](unsigned short c) { result.push_back(c); });
    if (append) {
        out.append(result.data(), result.size());
    } else if (result.empty()) {
        out.assign(nullptr, 0);
    } else {
        out.assign(result.data(), result.size());
    }
}

SByteBlock::~SByteBlock() { oxa::memory::aligned_free(data); }

bool SByteBlock::Reserve(uint32_t size) {
    if (size <= capacity && data != nullptr) return true;
    // A size of 0 still allocates one byte, so success always means data is not null, though
    // capacity then records 0. Growth is to the exact size, with no slack for later appends.
    void* grown = oxa::memory::aligned_reallocate(data, size == 0 ? 1 : size, 16);
    if (grown == nullptr) {
        // Failure also drops everything appended earlier, so a caller cannot go on with the old
        // content.
        oxa::memory::aligned_free(data);
        data = nullptr;
        capacity = 0;
        length = 0;
        return false;
    }
    data = static_cast<uint8_t*>(grown);
    capacity = size;
    return true;
}

bool Base64EncodeAppend(const void* bytes, std::size_t count, SByteBlock& block) {
    if (count == 0) return true;
    // Every started group of three bytes takes four characters: 3 bytes need 4, 4 bytes need 8.
    const std::size_t encoded = (count + 2) / 3 * 4;
    // Halving the limit keeps the encoded size, a third larger than the input, within the codec's
    // int32_t.
    if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2) ||
        encoded + block.length > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    if (!block.Reserve(static_cast<uint32_t>(encoded + block.length))) return false;
    oxacrypt::Base64 codec;
    // Goes in as the room left behind length and comes back as the number of bytes written.
    int32_t size = static_cast<int32_t>(block.capacity - block.length);
    if (codec.encode(block.data + block.length, size, bytes, static_cast<int32_t>(count)) != 0) {
        return false;
    }
    block.length += static_cast<uint32_t>(size);
    return true;
}

bool Base64DecodeAppend(const char* text, std::size_t length, SByteBlock& block) {
    if (text == nullptr) return false;
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        length + block.length > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    // The text's own length is a sufficient bound, as four characters decode to at most three
    // bytes. An empty text also passes here, so it succeeds with data allocated.
    if (!block.Reserve(static_cast<uint32_t>(length + block.length))) return false;
    if (length == 0) return true;
    oxacrypt::Base64 codec;
    int32_t size = static_cast<int32_t>(block.capacity - block.length);
    if (codec.decode(block.data + block.length, size, text, static_cast<int32_t>(length)) != 0) {
        return false;
    }
    // Length moves only after the codec succeeds, so a text it rejects adds nothing to the block's
    // counted content.
    block.length += static_cast<uint32_t>(size);
    return true;
}

}  // namespace ovix::mp::util
