// Fields, rows and the two result kinds.

#include <utf8.h>

#include <cstring>
#include <limits>

#include "database.h"
#include "oxalib/fstring.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "result_impl.h"

namespace ovix::sql {

namespace {
// Allocation and size query must use the same alignment, since GetLength works out an owned text's
// length from its block.
constexpr std::size_t kTextAlignment = 16;
}  // namespace

// ---- Field ---------------------------------------------------------------------------------

const char* Field::EmptyText() noexcept {
    // One shared byte serves all empty fields, so their text can be read without a null check. It
    // is marked as not owned wherever it is set, which keeps it from being freed.
    static const char kEmpty[1] = {0};
    return kEmpty;
}

void Field::FreeText() noexcept {
    if (!not_owned_ && text_ != nullptr) oxa::memory::aligned_free(const_cast<char*>(text_));
    text_ = EmptyText();
    not_owned_ = 1;
    borrowed_length_ = 0;
}

void Field::SetBorrowed(const char* text) noexcept {
    SetBorrowed(text, text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0);
}

// Keeps only the pointer: the text must outlive the field or its next change. A null text leaves
// the field empty.
void Field::SetBorrowed(const char* text, std::uint32_t length) noexcept {
    FreeText();
    if (text == nullptr) return;
    text_ = text;
    borrowed_length_ = length;
}

void Field::SetCopy(const char* text, std::uint32_t length) noexcept {
    FreeText();
    auto* block = static_cast<char*>(oxa::memory::aligned_allocate(length + 1u, kTextAlignment));
    if (block == nullptr) return;  // keeps the shared empty text
    if (length != 0 && text != nullptr) std::memcpy(block, text, length);
    // The terminator is needed because the number conversions read up to it and take no length.
    block[length] = 0;
    text_ = block;
    not_owned_ = 0;
}

void Field::Clear() noexcept {
    FreeText();
    kind_ = kKindUnknown;
}

// A borrowed text is shared, so the copy depends on the same outside memory as the source. An
// owned text is duplicated, and the two fields are then independent.
void Field::CopyFrom(const Field& other) noexcept {
    if (other.not_owned_) {
        FreeText();
        text_ = other.text_;
        borrowed_length_ = other.borrowed_length_;
    } else {
        SetCopy(other.text_, other.GetLength());
    }
    kind_ = other.kind_;
}

std::uint32_t Field::GetLength() const noexcept {
    if (text_ == nullptr) return 0;
    // An owned text stores no length of its own: its block was allocated with one byte more for
    // the terminator, so 5 characters give a block of 6 and a length of 5.
    if (!not_owned_)
        return static_cast<std::uint32_t>(oxa::memory::aligned_size(text_, kTextAlignment) - 1);
    return borrowed_length_;
}

bool Field::AsBool() const noexcept {
    // Only a number above zero is true; "0" and "-1" are both false.
    return text_ != nullptr && oxa::strings::dec_to_int32(text_) > 0;
}
float Field::AsFloat() const noexcept { return text_ ? oxa::strings::to_float(text_) : 0.0f; }
std::uint16_t Field::AsUInt16() const noexcept {
    // Keeps the low 16 bits and does not clamp: "65537" gives 1.
    return text_ ? static_cast<std::uint16_t>(oxa::strings::dec_to_uint32(text_) & 0xFFFFu) : 0;
}
std::uint32_t Field::AsUInt32() const noexcept {
    return text_ ? oxa::strings::dec_to_uint32(text_) : 0;
}
std::int32_t Field::AsInt32() const noexcept {
    return text_ ? oxa::strings::dec_to_int32(text_) : 0;
}

// Reads leading spaces, one sign and then digits, stopping at the first other character.
// Out-of-range numbers are clamped to the nearest limit, and text without digits gives 0.
std::int64_t Field::AsInt64() const noexcept {
    if (text_ == nullptr) return 0;
    const char* p = text_;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 collected,
        // a next digit 5 still fits exactly, while a 6 clamps to the maximum.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            break;
        }
        value = value * 10 + digit;
    }
    constexpr std::uint64_t kLimit = 0x8000000000000000ull;
    if (!negative)
        return value >= kLimit ? std::numeric_limits<std::int64_t>::max()
                               : static_cast<std::int64_t>(value);
    // The magnitude 2^63 is answered here because it has no positive int64 counterpart that could
    // be negated below.
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(value);
}

std::uint32_t Field::GetUTF16(std::uint16_t* buffer, std::uint32_t count) const noexcept {
    if (buffer == nullptr || count == 0) return 0;
    const std::uint32_t length = GetLength();
    if (length == 0) return 0;
    const char* it = text_;
    const char* const end = text_ + length;
    std::uint32_t written = 0;
    while (it != end) {
        std::uint32_t cp = 0;
        // One invalid sequence discards the whole conversion: the buffer becomes an empty string,
        // not the part converted so far.
        if (utf8::internal::validate_next(it, end, cp) != utf8::internal::UTF8_OK) {
            buffer[0] = 0;
            return 0;
        }
        if (cp <= 0xFFFF) {
            if (written + 1 >= count) break;  // one unit must remain for the terminator
            buffer[written++] = static_cast<std::uint16_t>(cp);
        } else {
            // A pair is written whole or not at all. With count 3 it fits with its terminator;
            // with count 2 the text ends before it.
            if (written + 2 >= count) break;
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step.
            // U+1F600 gives 0x7D + 0xD7C0 = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
            buffer[written++] = static_cast<std::uint16_t>((cp >> 10) + 0xD7C0u);
            buffer[written++] = static_cast<std::uint16_t>(0xDC00u | (cp & 0x3FFu));
        }
    }
    const std::uint32_t end_index = written < count - 1 ? written : count - 1;
    buffer[end_index] = 0;
    return end_index;
}

// Counts code points, not bytes or UTF-16 units. Invalid text gives 0, the same answer as empty
// text.
std::uint32_t Field::GetCharCount() const noexcept {
    const std::uint32_t length = GetLength();
    if (length == 0) return 0;
    const char* it = text_;
    const char* const end = text_ + length;
    std::uint32_t n = 0;
    while (it != end) {
        std::uint32_t cp = 0;
        if (utf8::internal::validate_next(it, end, cp) != utf8::internal::UTF8_OK) return 0;
        ++n;
    }
    return n;
}

// ---- Row -----------------------------------------------------------------------------------

const Row& Row::Empty() noexcept {
    static const Row kEmpty;
    return kEmpty;
}

const Field& Row::EmptyField() noexcept {
    static const Field kEmpty;
    return kEmpty;
}

const Field& Row::operator[](std::uint32_t index) const noexcept {
    // An index past the end answers a shared empty field, so reading a missing column yields an
    // empty value.
    return index < fields_.size() ? fields_[index] : EmptyField();
}

void Row::Reset() noexcept {
    valid_ = false;
    has_data_ = false;
    fields_.clear();
}

// ---- Result --------------------------------------------------------------------------------

const Row& Result::GetRow(std::int64_t index) {
    // The announced count and the rows really held are both checked, since they are kept
    // separately.
    if (index < 0 || static_cast<std::uint64_t>(index) >= row_count_ ||
        static_cast<std::uint64_t>(index) >= rows_.size())
        return Row::Empty();
    Row& row = *rows_[static_cast<std::size_t>(index)];
    row.SetValid(true);
    return row;
}

void Result::Init(std::uint64_t row_count, std::uint32_t field_count) {
    rows_.clear();
    row_count_ = row_count;
    field_count_ = field_count;
    cursor_ = -1;
    filled_ = true;
    rows_.reserve(static_cast<std::size_t>(row_count));
    // The rows start without fields. Each is its own allocation, so a pointer to a row, such as
    // the one AppendRow returns, survives growth of the vector and ends only with Init or Reset.
    for (std::uint64_t i = 0; i < row_count; ++i) rows_.push_back(std::make_unique<Row>());
    columns_.clear();
    columns_.resize(field_count);
}

Row* Result::AppendRow() {
    auto row = std::make_unique<Row>();
    row->Resize(field_count_);
    row->SetHasData(true);
    rows_.push_back(std::move(row));
    ++row_count_;
    return rows_.back().get();
}

void Result::Reset() {
    rows_.clear();
    row_count_ = 0;
    field_count_ = 0;
    cursor_ = -1;
    filled_ = false;
    columns_.clear();
}

// ---- ResultUse -----------------------------------------------------------------------------

ResultUse::~ResultUse() {
    if (statement_ != nullptr && db_ != nullptr) db_->FinishUse(this);
    row_.Reset();
    ReleaseDatabase();
}

bool ResultUse::Init(IDatabase* db, void* statement, std::uint32_t field_count, bool first_row) {
    db_ = db;
    statement_ = statement;
    field_count_ = field_count;
    first_row_ = first_row;
    cursor_ = -1;
    active_ = db != nullptr && statement != nullptr;
    columns_.clear();
    columns_.resize(field_count);
    // If the columns cannot be read, the result is inactive but keeps its database and statement,
    // so Free or the destructor still finishes the statement and gives up the lock.
    if (active_) active_ = db->ReadColumns(this);
    return active_;
}

// Only forgets the state. It neither finishes the statement nor unlocks the database, which is the
// work of Free.
void ResultUse::Reset() {
    db_ = nullptr;
    statement_ = nullptr;
    field_count_ = 0;
    cursor_ = -1;
    active_ = false;
    first_row_ = false;
    first_step_ = kNeedStep;
    columns_.clear();
}

void ResultUse::ReleaseDatabase() {
    if (db_ == nullptr) return;
    IDatabase* db = db_;
    // Cleared before anything else, so a second call returns at the top and the database is
    // unlocked once per use.
    db_ = nullptr;
    // The registration is removed while the lock is still held, and only if it is this result's
    // own.
    if (db->GetCurrentUse() == this) db->SetCurrentUse(nullptr);
    db->Lock().unlock();
}

// Every call answers the same row object, so the next fetch or Free changes what an earlier
// reference shows. When no row comes, the result frees itself and the returned row is invalid.
const Row& ResultUse::Fetch() {
    if (active_ && db_ != nullptr && statement_ != nullptr && db_->FetchRow(this)) {
        row_.SetValid(true);
        return row_;
    }
    Free(false);
    return row_;
}

void ResultUse::Free(bool skip_rest) {
    if (statement_ != nullptr && db_ != nullptr) {
        if (skip_rest) {
            // The last Fetch finds no row and calls Free(false) itself, which finishes the
            // statement and releases the database. The steps after this loop then find nothing
            // left to release.
            while (Fetch().IsValid()) {
            }
        } else {
            db_->FinishUse(this);
        }
    }
    statement_ = nullptr;
    active_ = false;
    row_.Reset();
    ReleaseDatabase();
}

}  // namespace ovix::sql
