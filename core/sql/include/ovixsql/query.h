#pragma once
// Statement building: Query (a growable statement text with appenders, a printf-style
// formatter, quote-doubling appenders, and values bound to "?" parameters), CString (the owned
// error text of the entry points), and Base16 / Base64 helpers over the foundation's codecs.
//
// Text that comes from outside (tags, paths, names, search text) goes into a statement only
// as a bound value (Bind) or through AppendEscaped / AppendEscaped16 inside quotes the caller
// writes; never by plain appending.
//
// Threads: a Query and a CString belong to one thread at a time; nothing is locked.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/debug.h"
#include "oxalib/fstring.h"

namespace ovix::sql {

class Field;
class QueryCipher;

// One value bound to a "?" parameter of a statement, in parameter order.
struct BoundValue {
    enum Type : std::uint8_t { kInt64, kFloat, kText, kNull, kBlob };
    Type type = kNull;
    std::int64_t integer = 0;  // kInt64 (unsigned 64-bit values keep their bits)
    float real = 0.0f;         // kFloat
    std::string text;          // kText: valid UTF-8; kBlob: the bytes
};

class Query {
public:
    Query() noexcept = default;
    Query(const Query& other) = default;
    Query& operator=(const Query& other) = default;
    // A moved query hands its text and values over and is left empty.
    Query(Query&& other) noexcept { other.HandOver(text_, values_); }
    Query& operator=(Query&& other) noexcept {
        if (this != &other) other.HandOver(text_, values_);
        return *this;
    }
    ~Query() = default;

    // Replaces the text with a copy (a null text empties it); bound values are kept.
    Query& Set(const char* text) noexcept;
    // Replaces the text with the formatted text (the foundation's printf engine); a null
    // format empties it. Bound values are kept.
    Query& Format(const char* format, ...) noexcept OXA_PRINTF_FORMAT(2, 3);
    Query& FormatV(const char* format, va_list args) noexcept;

    // Decimal forms, without quotes or separators.
    Query& operator<<(std::int16_t value) noexcept;
    Query& operator<<(std::uint16_t value) noexcept;
    Query& operator<<(std::int32_t value) noexcept;
    Query& operator<<(std::uint32_t value) noexcept;
    Query& operator<<(std::int64_t value) noexcept;
    // The foundation's float text (magnitudes below the float epsilon are written as 0).
    Query& operator<<(float value) noexcept;
    Query& operator<<(bool value) noexcept;  // "1" or "0"
    // Appended unchanged: only for statement text the program wrote itself. A null text
    // appends nothing.
    Query& operator<<(const char* text) noexcept;
    // The other query's text (its bound values are not taken over).
    Query& operator<<(const Query& other) noexcept;
    // The field's text, unchanged.
    Query& operator<<(const Field& field) noexcept;
    // The cipher's hexadecimal text when it has one.
    Query& operator<<(const QueryCipher& cipher) noexcept;

    // Exactly `length` bytes, unchanged.
    Query& Append(const char* text, std::size_t length) noexcept;
    // `length` bytes with every single quote doubled, for a value inside quotes the caller
    // writes. Null or length 0 appends nothing.
    Query& AppendEscaped(const char* text, std::size_t length) noexcept;
    // `count` UTF-16 units as UTF-8, every quote (0x27) doubled.
    Query& AppendEscaped16(const std::uint16_t* text, std::size_t count) noexcept;
    // Empties the text and drops the bound values.
    Query& Clear() noexcept;

    // Values for the statement's "?" parameters, in order. A statement with bound values
    // must be a single statement. Proxy databases refuse bound values.
    Query& Bind(std::int32_t value);
    Query& Bind(std::uint32_t value);
    Query& Bind(std::int64_t value);
    // Stored as the 64-bit signed integer with the same bits.
    Query& Bind(std::uint64_t value);
    Query& Bind(float value);
    // Text; a null text binds SQL NULL. Bytes that are not UTF-8 (a tag or a
    // name as a file held it) are stored with U+FFFD for each bad sequence, so
    // that every text value in a database reads back as UTF-8 in any reader.
    Query& Bind(const char* text);
    Query& Bind(const char* text, std::size_t length);
    // Bytes that must read back unchanged, such as a file path the program
    // opens again: a text value when they are valid UTF-8, else a blob value
    // of the same bytes (a text field reads a blob's bytes as they are). A
    // null text binds SQL NULL. Both ways the same bytes bind the same value,
    // so a lookup by them finds what they stored.
    Query& BindBytes(const char* bytes, std::size_t length);
    Query& BindNull();
    // Room for `count` bound values, so that binding them grows the list once.
    Query& Reserve(std::size_t count) {
        values_.reserve(count);
        return *this;
    }

    // The statement text, or null for an empty query.
    const char* GetText() const noexcept { return text_.data; }
    std::uint32_t GetLength() const noexcept { return text_.length(); }
    bool IsEmpty() const noexcept { return text_.data == nullptr; }
    const std::vector<BoundValue>& GetValues() const noexcept { return values_; }
    // Hands the text and the bound values over, leaving the query empty: a
    // statement kept for later takes them without a copy.
    void HandOver(oxa::strings::fstring<char>& text, std::vector<BoundValue>& values) noexcept {
        text = std::move(text_);
        values = std::move(values_);
        text_ = oxa::strings::fstring<char>();
        values_.clear();
    }

private:
    oxa::strings::fstring<char> text_;
    std::vector<BoundValue> values_;
};

// Owned text through which the entry points hand back a database's last error text.
class CString {
public:
    CString() noexcept = default;
    ~CString() = default;
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;

    // Never null: the empty text when nothing was set.
    const char* GetText() const noexcept { return text_.c_str(); }
    std::uint32_t GetLength() const noexcept { return text_.length(); }
    void Set(const char* text, std::size_t length) noexcept { text_.assign(text, length); }

private:
    oxa::strings::fstring<char> text_;
};

// (output, size in/out, input, input length) -> output, or null on failure (null output,
// size or input; output too small: *size is then the size needed).
// Bytes to upper-case hexadecimal; *size out: characters written.
void* EncodeBase16(void* out, std::uint32_t* size, const void* in, std::uint32_t length);
// Hexadecimal pairs to bytes; succeeds only when exactly *size bytes were decoded.
void* DecodeBase16(void* out, std::uint32_t* size, const void* in, std::uint32_t length);
// The same with the standard Base64 alphabet and "=" padding.
void* EncodeBase64(void* out, std::uint32_t* size, const void* in, std::uint32_t length);
void* DecodeBase64(void* out, std::uint32_t* size, const void* in, std::uint32_t length);

}  // namespace ovix::sql
