// The value cipher's shared steps: enciphering each value under its own
// random vector, deciphering both stored forms, the key check every
// enciphered value depends on and the one rewrite of older values.
//
// The cipher runs in output-feedback mode: the same key and vector give the
// same keystream, so two values under one vector XOR to the XOR of their
// plain texts, and one known value would give away the others. Hence a fresh
// vector per value. The mode cannot tell a wrong key either: a value written
// under another install's key deciphers to garbage. So the settings row
// "NETWORK_KEY_CHECK" keeps a one-way check value of the key the values were
// written with; while it names another key, every enciphered value reads as
// empty.
#include "db/value_cipher.h"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "db/db.h"
#include "db/udn.h"
#include "ovixsql/cipher.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kKeyCheckRow = "NETWORK_KEY_CHECK";
constexpr std::int32_t kKeyCheckVersion = 1;
// What the check value is made over, keyed with the cipher's key and vector.
constexpr char kKeyCheckLabel[] = "kestrov network value key";

// Only whole hexadecimal text is cipher text.
bool IsHexText(const char* text, std::uint32_t length) {
    if (text == nullptr || length % 2 != 0) return false;
    for (std::uint32_t i = 0; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The player's settings row and the items in stored texts that hold a value
// of this cipher.
constexpr char kMiscSettingsRow[] = "SETTING__MISC";
constexpr char kFtpPasswordItem[] = "FtpPassword:";
constexpr char kConsoleKeyItem[] = "RConsoleKey:*";

}  // namespace

namespace db {

namespace {

constexpr char kFormLead[] = "~1";
constexpr std::uint32_t kFormLeadLength = sizeof kFormLead - 1;
constexpr std::uint32_t kVectorHexLength = 2 * ValueCipher::kVectorSize;

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
}

bool FillRandom(std::uint8_t* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = getrandom(out + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

ValueCipher::ValueCipher(const std::string& mode_name, const std::uint8_t* key_and_vector)
    : name_(mode_name) {
    if (key_and_vector == nullptr) return;
    std::memcpy(key_.data(), key_and_vector, key_.size());
    // The mode and key are the same for every value: one trial shows both fit.
    sql::QueryCipher trial(name_.c_str(), key_.data(), kKeySize, key_.data() + kKeySize,
                           kVectorSize, 0);
    valid_ = trial.IsValid();
}

ValueCipher::~ValueCipher() { explicit_bzero(key_.data(), key_.size()); }

bool ValueCipher::IsOlderForm(const char* text, std::uint32_t length) {
    return length != 0 && IsHexText(text, length);
}

std::string ValueCipher::Encipher(const std::string& plain) const {
    if (!valid_ || plain.empty()) return {};
    std::array<std::uint8_t, kVectorSize> vector{};
    if (!FillRandom(vector.data(), vector.size())) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_error, "DB", "%s",
                       "no random vector for an enciphered value: the value is not stored");
        return {};
    }
    sql::QueryCipher cipher(name_.c_str(), key_.data(), kKeySize, vector.data(), kVectorSize, 1);
    cipher.SetPlainText(plain.data(), static_cast<std::uint32_t>(plain.size()));
    const char* hex = cipher.GetHexText();
    if (hex == nullptr || cipher.GetHexLength() == 0) return {};
    std::string text = kFormLead;
    AppendHex(text, vector.data(), vector.size());
    text.append(hex, cipher.GetHexLength());
    return text;
}

std::string ValueCipher::DecipherWith(const std::uint8_t* vector, const char* hex,
                                      std::uint32_t length) const {
    if (!IsHexText(hex, length) || length == 0) return {};
    sql::QueryCipher cipher(name_.c_str(), key_.data(), kKeySize, vector, kVectorSize, 0);
    cipher.SetCipherText(hex, length);
    // Each hex pair is one byte of the value, and no value this program
    // stores holds a zero byte: a text whose bytes decipher to one before
    // their end was not written with this key, and reads as none.
    std::string plain = cipher.GetPlainText();
    if (plain.size() != length / 2) return {};
    return plain;
}

std::string ValueCipher::Decipher(const char* text, std::uint32_t length) const {
    if (!valid_ || text == nullptr || length == 0) return {};
    if (IsOlderForm(text, length)) return DecipherWith(key_.data() + kKeySize, text, length);
    if (length <= kFormLeadLength + kVectorHexLength ||
        std::memcmp(text, kFormLead, kFormLeadLength) != 0)
        return {};
    std::array<std::uint8_t, kVectorSize> vector{};
    const char* vectorHex = text + kFormLeadLength;
    for (std::uint32_t i = 0; i < kVectorSize; ++i) {
        const int high = util::HexDigitValue(vectorHex[2 * i]);
        const int low = util::HexDigitValue(vectorHex[2 * i + 1]);
        if (high < 0 || low < 0) return {};
        vector[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    const std::uint32_t head = kFormLeadLength + kVectorHexLength;
    return DecipherWith(vector.data(), text + head, length - head);
}

std::string EncipherValue(const ValueCipher& cipher, const std::string& plain) {
    return cipher.Encipher(plain);
}

std::string DecipherValue(const ValueCipher* cipher, const char* text, std::uint32_t length) {
    return cipher != nullptr ? cipher->Decipher(text, length) : std::string();
}

}  // namespace db

namespace {

// A stored value of the older form, deciphered whole, enciphered again in the
// current form; false (the text unchanged) for anything else.
bool RenewOlderText(const db::ValueCipher& cipher, std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    if (!db::ValueCipher::IsOlderForm(text.data(), length)) return false;
    const std::string plain = cipher.Decipher(text.data(), length);
    // A value with a zero byte in it did not decipher whole: it stays.
    if (plain.size() != text.size() / 2) return false;
    std::string renewed = cipher.Encipher(plain);
    if (renewed.empty()) return false;
    text = std::move(renewed);
    return true;
}

// The value of the item `lead` ("key:") in a text of items split by ";",
// which ends at the next ":" or ";", renewed as above.
bool RenewOlderItem(const db::ValueCipher& cipher, std::string& text, std::string_view lead) {
    bool changed = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start).starts_with(lead)) {
            const std::size_t from = start + lead.size();
            std::size_t to = text.find(':', from);
            if (to == std::string::npos || to > end) to = end;
            std::string value = text.substr(from, to - from);
            if (RenewOlderText(cipher, value)) {
                text.replace(from, to - from, value);
                end = from + value.size() + (end - to);
                changed = true;
            }
        }
        start = end + 1;
    }
    return changed;
}

}  // namespace

std::string CDb::MakeValueKeyCheck() const {
    if (!hasCipherKey_) return {};
    const db::Md5Digest digest = db::HmacMd5(cipherKey_.data(), cipherKey_.size(), kKeyCheckLabel,
                                             sizeof kKeyCheckLabel - 1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

CDb::EValueKey CDb::CheckValueKey() {
    sql::Query select;
    select.Set("SELECT data FROM settings WHERE name = ?").Bind(kKeyCheckRow);
    auto rows = sql::SelectQuery(connection_.get(), select);
    if (!rows || rows->IsEmpty()) return EValueKey::kUnchecked;
    const sql::Row& row = rows->Next();
    const char* stored = row.IsValid() ? row[0].GetText() : nullptr;
    const std::string ours = MakeValueKeyCheck();
    return !ours.empty() && stored != nullptr && ours == stored ? EValueKey::kOurs
                                                                : EValueKey::kOther;
}

const db::ValueCipher* CDb::ValueWriteCipher() {
    const db::ValueCipher* cipher = GetValueCipher();
    if (cipher == nullptr) return nullptr;
    const EValueKey key = CheckValueKey();
    sql::IDevice* connection = connection_.get();
    if (key == EValueKey::kOther) {
        // Values of another install's key would decipher to garbage under
        // this one; the check turns to this key, so they are emptied.
        sql::Execute(connection,
                     "UPDATE network SET login = '', password = '', data = '' WHERE "
                     "login != '' OR password != '' OR data != ''");
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_warning, "DB", "%s",
                       "enciphered values of another key emptied");
    }
    if (key != EValueKey::kOurs) {
        const std::string check = MakeValueKeyCheck();
        sql::Query replace;
        replace.Set("REPLACE INTO settings (name, version, data) VALUES (?, ?, ?)")
            .Bind(kKeyCheckRow)
            .Bind(kKeyCheckVersion)
            .Bind(check.c_str());
        sql::ExecuteQuery(connection, replace);
    }
    return cipher;
}

const db::ValueCipher* CDb::ValueReadCipher() {
    // Values of another key read as empty rather than as garbage.
    return CheckValueKey() == EValueKey::kOther ? nullptr : GetValueCipher();
}

std::string CDb::EncipherSetting(const std::string& plain) {
    const db::ValueCipher* cipher = ValueWriteCipher();
    return cipher != nullptr ? db::EncipherValue(*cipher, plain) : std::string();
}

std::string CDb::DecipherSetting(const char* text, std::uint32_t length) {
    return db::DecipherValue(ValueReadCipher(), text, length);
}

void CDb::RenewOlderValues() {
    const db::ValueCipher* cipher = GetValueCipher();
    sql::IDevice* connection = connection_.get();
    if (cipher == nullptr || connection == nullptr || CheckValueKey() != EValueKey::kOurs) return;
    std::uint32_t renewed = 0;
    TransactionScope scope(connection);

    // The network entries' three enciphered columns.
    {
        sql::Query select;
        select.Set("SELECT rowid, login, password, data FROM network");
        auto rows = sql::SelectQuery(connection, select);
        for (std::uint64_t i = 0; rows && i < rows->GetRowCount(); ++i) {
            const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
            std::string values[3];
            bool changed = false;
            for (int column = 0; column < 3; ++column) {
                const sql::Field& field = row[column + 1];
                values[column].assign(field.GetText() != nullptr ? field.GetText() : "",
                                      field.GetLength());
                changed = RenewOlderText(*cipher, values[column]) || changed;
            }
            if (!changed) continue;
            sql::Query update;
            update.Set("UPDATE network SET login = ?, password = ?, data = ? WHERE rowid = ?")
                .Bind(values[0].data(), values[0].size())
                .Bind(values[1].data(), values[1].size())
                .Bind(values[2].data(), values[2].size())
                .Bind(row[0].AsInt64());
            if (sql::ExecuteQuery(connection, update)) ++renewed;
        }
    }
    // The FTP share's password in a source's options ("FtpPassword:<value>").
    {
        sql::Query select;
        select.Set("SELECT guid, data FROM plist WHERE instr(data, ?) > 0").Bind(kFtpPasswordItem);
        auto rows = sql::SelectQuery(connection, select);
        for (std::uint64_t i = 0; rows && i < rows->GetRowCount(); ++i) {
            const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
            std::string text(row[1].GetText() != nullptr ? row[1].GetText() : "",
                             row[1].GetLength());
            if (!RenewOlderItem(*cipher, text, kFtpPasswordItem)) continue;
            sql::Query update;
            update.Set("UPDATE plist SET data = ? WHERE guid = ?")
                .Bind(text.data(), text.size())
                .Bind(row[0].AsInt64());
            if (sql::ExecuteQuery(connection, update)) ++renewed;
        }
    }
    // The remote console's key in the player's settings row
    // ("RConsoleKey:*<value>").
    {
        sql::Query select;
        select.Set("SELECT data FROM settings WHERE name = ?").Bind(kMiscSettingsRow);
        auto rows = sql::SelectQuery(connection, select);
        if (rows && rows->GetRowCount() != 0) {
            const sql::Row& row = rows->GetRow(0);
            std::string text(row[0].GetText() != nullptr ? row[0].GetText() : "",
                             row[0].GetLength());
            if (RenewOlderItem(*cipher, text, kConsoleKeyItem)) {
                // Only the data changes: version and name stay as the
                // settings wrote them.
                sql::Query update;
                update.Set("UPDATE settings SET data = ? WHERE name = ?")
                    .BindBytes(text.data(), text.size())
                    .Bind(kMiscSettingsRow);
                if (sql::ExecuteQuery(connection, update)) ++renewed;
            }
        }
    }
    if (scope.End() != 0) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_error, "DB", "%s",
                       "enciphered values not stored again in the current form");
        return;
    }
    if (renewed != 0) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "DB",
                       "%u rows of enciphered values stored again in the current form",
                       static_cast<unsigned>(renewed));
    }
}

}  // namespace ovix::mp
