// The value cipher's shared steps: enciphering to hexadecimal text, deciphering
// it, and the key check every enciphered value depends on.
//
// The cipher runs in output-feedback mode, which cannot tell a wrong key: a
// value written under another install's key deciphers to garbage. So the
// settings row "NETWORK_KEY_CHECK" keeps a one-way check value of the key the
// values were written with; while it names another key, every enciphered
// value reads as empty.
#include "db/value_cipher.h"

#include <cctype>
#include <string>

#include "db/db.h"
#include "db/udn.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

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

}  // namespace

namespace db {

std::string EncipherValue(sql::QueryCipher& cipher, const std::string& plain) {
    if (plain.empty()) return {};
    cipher.SetPlainText(plain.data(), static_cast<std::uint32_t>(plain.size()));
    const char* hex = cipher.GetHexText();
    return hex != nullptr ? std::string(hex, cipher.GetHexLength()) : std::string();
}

std::string DecipherValue(sql::QueryCipher* cipher, const char* text, std::uint32_t length) {
    if (cipher == nullptr || length == 0 || !IsHexText(text, length)) return {};
    cipher->SetCipherText(text, length);
    return cipher->GetPlainText();
}

}  // namespace db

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

sql::QueryCipher* CDb::ValueWriteCipher() {
    sql::QueryCipher* cipher = GetWriteCipher();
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

sql::QueryCipher* CDb::ValueReadCipher() {
    // Values of another key read as empty rather than as garbage.
    return CheckValueKey() == EValueKey::kOther ? nullptr : GetReadCipher();
}

}  // namespace ovix::mp
