// The statement builder, the error text holder and the Base16 / Base64 helpers.

#include "ovixsql/query.h"

#include <utf8.h>

#include <cstring>
#include <iterator>

#include "ovixsql/cipher.h"
#include "ovixsql/result.h"
#include "oxalib/format.h"
#include "oxalib/memory.h"
#include "oxalib/oxacrypt/codecs.h"

namespace ovix::sql {

namespace {
// Formatted texts of up to 2046 characters are built on the stack; longer ones take a heap block.
constexpr std::size_t kFormatStackBuffer = 2048;
}  // namespace

// Replaces the text only. Values bound earlier stay in place; Clear drops both.
Query& Query::Set(const char* text) noexcept {
    if (text == nullptr)
        text_.assign(nullptr, 0);
    else
        text_.assign(text, std::strlen(text));
    return *this;
}

Query& Query::Format(const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

// Formats in two passes, first measuring and then writing, so the text is never cut to a fixed
// size. The result replaces the present text, and bound values are kept.
Query& Query::FormatV(const char* format, va_list args) noexcept {
    if (format == nullptr) {
        text_.assign(nullptr, 0);
        return *this;
    }
    va_list measure;
    // Measuring uses up a va_list, so it works on a copy and leaves args intact for the real
    // formatting below.
    va_copy(measure, args);
    const std::size_t n = oxa::strings::vformat_length(format, measure);
    va_end(measure);
    char stack[kFormatStackBuffer];
    char* buffer = stack;
    // Two bytes beyond the text are asked for: a length of 2046 needs 2048 and still fits on the
    // stack, while 2047 goes to the heap.
    if (n + 2 > sizeof(stack)) {
        buffer = static_cast<char*>(oxa::memory::aligned_allocate(n + 2, 16));
        // Without memory the query ends up empty, not with its former text or a shortened one.
        if (buffer == nullptr) {
            text_.assign(nullptr, 0);
            return *this;
        }
    }
    oxa::strings::vformat(buffer, n + 1, format, args);
    buffer[n] = 0;
    text_.assign(buffer, n);
    // The block may go only after the assignment has taken the text, and only if it came from the
    // heap.
    if (buffer != stack) oxa::memory::aligned_free(buffer);
    return *this;
}

Query& Query::operator<<(std::int16_t value) noexcept {
    text_.append_int32(value);
    return *this;
}
Query& Query::operator<<(std::uint16_t value) noexcept {
    text_.append_uint16(value);
    return *this;
}
Query& Query::operator<<(std::int32_t value) noexcept {
    text_.append_int32(value);
    return *this;
}
Query& Query::operator<<(std::uint32_t value) noexcept {
    text_.append_uint32(value);
    return *this;
}
Query& Query::operator<<(std::int64_t value) noexcept {
    text_.append_int64(value);
    return *this;
}
Query& Query::operator<<(float value) noexcept {
    text_.append_float(value);
    return *this;
}
Query& Query::operator<<(bool value) noexcept {
    text_.append_bool(value);
    return *this;
}
Query& Query::operator<<(const char* text) noexcept {
    // A null text adds nothing and does not write a NULL into the statement.
    if (text != nullptr) text_.append(text, std::strlen(text));
    return *this;
}
Query& Query::operator<<(const Query& other) noexcept {
    if (other.text_.data != nullptr) text_.append(other.text_.data, other.text_.length());
    return *this;
}
Query& Query::operator<<(const Field& field) noexcept {
    // The field's own length is used, not a search for the terminator, so zero bytes inside a
    // value do not cut it short.
    if (field.GetText() != nullptr) text_.append(field.GetText(), field.GetLength());
    return *this;
}
Query& Query::operator<<(const QueryCipher& cipher) noexcept {
    if (cipher.GetHexLength() != 0) text_.append(cipher.GetHexText(), cipher.GetHexLength());
    return *this;
}

Query& Query::Append(const char* text, std::size_t length) noexcept {
    text_.append(text, length);
    return *this;
}

// Doubles each single quote and copies the stretches between them whole. O'Brien is appended as
// "O", then two quotes, then "Brien". The quotes around the literal are not added here, so the
// caller writes them.
Query& Query::AppendEscaped(const char* text, std::size_t length) noexcept {
    if (text == nullptr || length == 0) return *this;
    const char* p = text;
    const char* const end = text + length;
    while (p != end) {
        const void* q = std::memchr(p, '\'', static_cast<std::size_t>(end - p));
        if (q == nullptr) {
            text_.append(p, static_cast<std::size_t>(end - p));
            break;
        }
        const char* quote = static_cast<const char*>(q);
        text_.append(p, static_cast<std::size_t>(quote - p));
        text_.append("''", 2);
        // Continues behind the quote. If it was the last character, p now equals end and the loop
        // stops without adding an empty piece.
        p = quote + 1;
    }
    return *this;
}

// The same doubling for UTF-16 input, where count is in 16-bit units and not in characters. Runs
// are cut only at the unit 0x27, which is never half of a surrogate pair, so each pair reaches the
// conversion in one piece.
Query& Query::AppendEscaped16(const std::uint16_t* text, std::size_t count) noexcept {
    if (text == nullptr || count == 0) return *this;
    const auto* units = reinterpret_cast<const unsigned short*>(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i] != 0x27) continue;
        // The run is empty when a quote comes first or directly after another quote.
        if (i > start) text_.append_utf16(units + start, i - start);
        text_.append("''", 2);
        start = i + 1;
    }
    if (start < count) text_.append_utf16(units + start, count - start);
    return *this;
}

Query& Query::Clear() noexcept {
    text_.assign(nullptr, 0);
    values_.clear();
    return *this;
}

// The integer overloads share the 64-bit one. Widening an unsigned 32-bit value keeps it positive:
// 4294967295 stays 4294967295.
Query& Query::Bind(std::int32_t value) { return Bind(static_cast<std::int64_t>(value)); }
Query& Query::Bind(std::uint32_t value) { return Bind(static_cast<std::int64_t>(value)); }
Query& Query::Bind(std::int64_t value) {
    BoundValue v;
    v.type = BoundValue::kInt64;
    v.integer = value;
    values_.push_back(std::move(v));
    return *this;
}
Query& Query::Bind(std::uint64_t value) { return Bind(static_cast<std::int64_t>(value)); }
Query& Query::Bind(float value) {
    BoundValue v;
    v.type = BoundValue::kFloat;
    v.real = value;
    values_.push_back(std::move(v));
    return *this;
}
// A null pointer binds SQL NULL, while an empty string binds an empty text.
Query& Query::Bind(const char* text) {
    return text == nullptr ? BindNull() : Bind(text, std::strlen(text));
}
Query& Query::Bind(const char* text, std::size_t length) {
    if (text == nullptr) return BindNull();
    BoundValue v;
    v.type = BoundValue::kText;
    // Text values are stored as valid UTF-8. Bad sequences are replaced, so the stored text can
    // differ from the input in content and length.
    if (utf8::is_valid(text, text + length)) {
        v.text.assign(text, length);
    } else {
        // A replacement character takes three bytes in UTF-8 and may stand for a single bad byte,
        // so some extra room is reserved; the string still grows if that is not enough.
        v.text.reserve(length + 8);
        utf8::replace_invalid(text, text + length, std::back_inserter(v.text));
    }
    values_.push_back(std::move(v));
    return *this;
}
Query& Query::BindBytes(const char* bytes, std::size_t length) {
    if (bytes == nullptr) return BindNull();
    BoundValue v;
    // The type follows from the content: "abc" is bound as text, while a lone byte 0xFF is not
    // UTF-8 and is bound as a blob. Unlike Bind, the bytes are stored unchanged in both cases.
    v.type = utf8::is_valid(bytes, bytes + length) ? BoundValue::kText : BoundValue::kBlob;
    v.text.assign(bytes, length);
    values_.push_back(std::move(v));
    return *this;
}
Query& Query::BindNull() {
    // A null still takes up a position, so the values bound after it keep matching their
    // parameters.
    values_.push_back(BoundValue{});
    return *this;
}

// ---- Base16 / Base64 -----------------------------------------------------------------------

namespace {

// ExactSize: the decoded length must equal the size given (hexadecimal values of known
// length); Base64 answers the length it decoded.
template <class Codec, bool Encode, bool ExactSize = false>
void* Run(void* out, std::uint32_t* size, const void* in, std::uint32_t length) {
    if (out == nullptr || size == nullptr || in == nullptr) return nullptr;
    // The codecs count in signed 32-bit numbers. The input limit also keeps doubled hexadecimal
    // output in range: 2 * 0x3FFFFFFF is 0x7FFFFFFE.
    if (length > 0x3FFFFFFFu || *size > 0x7FFFFFFFu) return nullptr;
    Codec codec;
    // The codec overwrites n with the length it produced, so the caller's size is kept for the
    // exact comparison below.
    const std::uint32_t wanted = *size;
    auto n = static_cast<std::int32_t>(wanted);
    const int rc = Encode ? codec.encode(out, n, in, static_cast<std::int32_t>(length))
                          : codec.decode(out, n, in, static_cast<std::int32_t>(length));
    *size = n < 0 ? 0u : static_cast<std::uint32_t>(n);
    // By now *size holds the codec's count even on failure, so a caller that tries again must set
    // it anew. The argument checks at the top leave it unchanged.
    if (rc != 0) return nullptr;
    // With *size 16, 32 hexadecimal digits pass; 30 digits decode to 15 bytes and answer null,
    // although the bytes may already be in the buffer.
    if (ExactSize && *size != wanted) return nullptr;
    return out;
}

}  // namespace

void* EncodeBase16(void* out, std::uint32_t* size, const void* in, std::uint32_t length) {
    return Run<oxacrypt::Base16, true>(out, size, in, length);
}
void* DecodeBase16(void* out, std::uint32_t* size, const void* in, std::uint32_t length) {
    return Run<oxacrypt::Base16, false, true>(out, size, in, length);
}
void* EncodeBase64(void* out, std::uint32_t* size, const void* in, std::uint32_t length) {
    return Run<oxacrypt::Base64, true>(out, size, in, length);
}
void* DecodeBase64(void* out, std::uint32_t* size, const void* in, std::uint32_t length) {
    return Run<oxacrypt::Base64, false>(out, size, in, length);
}

}  // namespace ovix::sql
