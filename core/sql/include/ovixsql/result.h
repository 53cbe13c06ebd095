#pragma once
// Results of queries: stored results read in any order, row-by-row results that keep their
// statement (and their database's lock) open, their rows and fields.
//
// Threads: a result is used by one thread at a time; its reference count changes atomically.
// A row-by-row result holds its database's recursive lock from the query until it is freed
// or released, so it must be read, freed and released on the thread that opened it, and the
// database must outlive it.

#include <cstdint>
#include <vector>

#include "oxalib/interfaces.h"

namespace ovix::sql {

// Column kinds, as stored with columns and fields. No accessor converts by them.
enum ColumnKind : std::uint32_t {
    kKindUnknown = 0,
    kKindText = 1,  // text or binary
    kKindInteger = 2,
    kKindReal = 3,
    kKindNull = 4,
};

// One column value, kept as text and converted on request. A field either owns its text (a
// copy made from the foundation allocator) or points at text someone else keeps alive: the
// shared empty text, or SQLite's row buffer for row-by-row results (valid until the next
// fetch).
class Field {
public:
    Field() noexcept = default;
    Field(const Field& other) noexcept { CopyFrom(other); }
    Field& operator=(const Field& other) noexcept {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    ~Field() { FreeText(); }

    // Conversions; a field without text gives 0 (false).
    bool AsBool() const noexcept;             // decimal value greater than 0
    float AsFloat() const noexcept;           // "." or "," as the point, optional exponent
    std::uint16_t AsUInt16() const noexcept;  // the unsigned 32-bit value's low 16 bits
    std::uint32_t AsUInt32() const noexcept;
    std::int32_t AsInt32() const noexcept;  // saturating
    std::int64_t AsInt64() const noexcept;  // saturating
    // True only when the field holds no text pointer at all; fields filled by a database
    // always hold a text (a SQL NULL reads as the empty text).
    bool IsNull() const noexcept { return text_ == nullptr; }
    std::uint32_t GetLength() const noexcept;
    // The text converted to UTF-16 with surrogate pairs, always terminated within `count`
    // units; answers the units written before the terminator. Text that is not valid UTF-8
    // gives an empty buffer and 0.
    std::uint32_t GetUTF16(std::uint16_t* buffer, std::uint32_t count) const noexcept;
    // Code points in the text; 0 for text that is not valid UTF-8.
    std::uint32_t GetCharCount() const noexcept;

    const char* GetText() const noexcept { return text_; }
    std::uint16_t GetKind() const noexcept { return kind_; }
    bool IsOwned() const noexcept { return !not_owned_; }

    // Used by the databases.
    void SetKind(std::uint16_t kind) noexcept { kind_ = kind; }
    // Points at text kept alive by someone else (null: the shared empty text), which ends at
    // its first NUL.
    void SetBorrowed(const char* text) noexcept;
    // The same for `length` bytes, which may hold NULs; a NUL follows them.
    void SetBorrowed(const char* text, std::uint32_t length) noexcept;
    // Takes an owned copy of `length` bytes; when no memory is left the field holds the
    // shared empty text.
    void SetCopy(const char* text, std::uint32_t length) noexcept;
    // Back to a new field: kind 0, the shared empty text.
    void Clear() noexcept;

    static const char* EmptyText() noexcept;

private:
    void CopyFrom(const Field& other) noexcept;
    void FreeText() noexcept;

    std::uint16_t kind_ = kKindUnknown;
    std::uint16_t not_owned_ = 1;
    std::uint32_t borrowed_length_ = 0;  // the length of a borrowed text
    const char* text_ = EmptyText();
};

class IResult;

// One row of a result: its fields in column order.
class Row {
public:
    Row() = default;
    Row(const Row& other) = default;
    Row& operator=(const Row& other) = default;

    bool IsValid() const noexcept { return valid_; }
    bool HasData() const noexcept { return has_data_; }
    std::uint32_t GetFieldCount() const noexcept {
        return static_cast<std::uint32_t>(fields_.size());
    }
    // No range check: callers stay below the field count.
    const Field& GetField(std::uint32_t index) const noexcept { return fields_[index]; }
    // The shared empty field for an index at or past the field count.
    const Field& operator[](std::uint32_t index) const noexcept;

    // Used by the results and databases.
    void SetValid(bool valid) noexcept { valid_ = valid; }
    void SetHasData(bool has_data) noexcept { has_data_ = has_data; }
    void Resize(std::uint32_t field_count) { fields_.resize(field_count); }
    Field& FieldAt(std::uint32_t index) noexcept { return fields_[index]; }
    // Invalid, no data, no fields.
    void Reset() noexcept;

    // The shared empty row handed out for reads outside a result: invalid and without
    // fields. Never changed.
    static const Row& Empty() noexcept;
    static const Field& EmptyField() noexcept;

private:
    bool valid_ = false;
    bool has_data_ = false;
    std::vector<Field> fields_;
};

// Virtual-table order is part of the contract: never reorder.
class IResult : public ovix::IRefCounted {
public:
    // 1 for a stored result, 2 for a row-by-row result.
    virtual std::uint32_t GetType() = 0;
    virtual std::uint32_t GetFieldCount() = 0;
    virtual bool IsEmpty() = 0;
};

// Every row at once, read in any order.
class IResultStore : public IResult {
public:
    // The next row (the first call gives row 0); the shared empty row once they are used up.
    virtual const Row& Next() = 0;
    virtual std::uint64_t GetRowCount() = 0;
    // The row at index, or the shared empty row outside 0 .. row count - 1.
    virtual const Row& GetRow(std::int64_t index) = 0;
};

// One row at a time.
class IResultUse : public IResult {
public:
    // The next row, or an invalid row when none is left (the result then finishes its
    // statement and gives the database back). Always the same row object, refreshed by each
    // call; its texts live until the next Fetch or Free.
    virtual const Row& Fetch() = 0;
    // Ends reading early: with skip_rest the remaining rows are read and dropped first.
    virtual void Free(bool skip_rest) = 0;
};

// Holder of one result reference: releases it when destroyed.
template <class T>
class ResultAutoPtrT : public ovix::auto_deref_ptr<T> {
public:
    ResultAutoPtrT() = default;
    explicit ResultAutoPtrT(T* p) : ovix::auto_deref_ptr<T>(p) {}
};

}  // namespace ovix::sql
