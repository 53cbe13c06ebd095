// Saved network entries in table network: address, description and method in
// the clear; login, password and the SSH key pair enciphered by the value
// cipher and stored as its hexadecimal text. Credentials never reach a log.
//
// The cipher runs in output-feedback mode, which cannot tell a wrong key: a
// value written under another install's key deciphers to garbage. So the
// settings row "NETWORK_KEY_CHECK" keeps a one-way check value of the key the
// entries were written with; while it names another key, every enciphered
// value reads as empty.
#include "db/net_entries.h"

#include <json/json.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "db/db.h"
#include "db/udn.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/json_text.h"
#include "util/net_url.h"

namespace ovix::mp {

namespace {

constexpr const char* kKeyCheckRow = "NETWORK_KEY_CHECK";
constexpr std::int32_t kKeyCheckVersion = 1;
// What the check value is made over, keyed with the cipher's key and vector.
constexpr char kKeyCheckLabel[] = "kestrov network value key";

void LogNetEntries(int level, const char* format, unsigned value) {
    if (oxalcp::CLog* log = util::GetLogger()) log->print(level, "DB", format, value);
}

// The stored method name as one of the six constant texts.
const char* AuthMethodOf(const char* stored) {
    if (stored != nullptr && *stored != '\0') {
        for (const char* name : kNetAuthMethods)
            if (strcasecmp(stored, name) == 0) return name;
    }
    return kNetAuthFallback;
}

// The enciphered hexadecimal text of a value; the empty text stays empty.
std::string Encipher(sql::QueryCipher& cipher, const std::string& plain) {
    if (plain.empty()) return {};
    cipher.SetPlainText(plain.data(), static_cast<std::uint32_t>(plain.size()));
    const char* hex = cipher.GetHexText();
    return hex != nullptr ? std::string(hex, cipher.GetHexLength()) : std::string();
}

// Only whole hexadecimal text is cipher text; anything else reads as empty.
bool IsHexText(const char* text, std::uint32_t length) {
    if (text == nullptr || length % 2 != 0) return false;
    for (std::uint32_t i = 0; i < length; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

std::string Decipher(sql::QueryCipher* cipher, const sql::Field& field) {
    if (cipher == nullptr || field.GetLength() == 0 ||
        !IsHexText(field.GetText(), field.GetLength()))
        return {};
    cipher->SetCipherText(field);
    return cipher->GetPlainText();
}

std::string SshKeysJson(const SNetInfo& entry) {
    if (entry.sshPrivateKey.empty() && entry.sshPublicKey.empty()) return {};
    Json::Value root(Json::objectValue);
    Json::Value& ssh = root["ssh"];
    ssh["ssh_private_key"] = entry.sshPrivateKey;
    ssh["ssh_public_key"] = entry.sshPublicKey;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

void ReadSshKeys(const std::string& text, SNetInfo& entry) {
    Json::Value root;
    if (!util::ParseJsonText(text, root) || !root.isObject() || !root.isMember("ssh") ||
        !root["ssh"].isObject())
        return;
    const Json::Value& ssh = root["ssh"];
    if (ssh["ssh_private_key"].isString()) entry.sshPrivateKey = ssh["ssh_private_key"].asString();
    if (ssh["ssh_public_key"].isString()) entry.sshPublicKey = ssh["ssh_public_key"].asString();
}

}  // namespace

// ---- the network-share layer's map -------------------------------------------------

namespace db {

namespace {
INetEntryMap g_defaultNetEntries;
INetEntryMap* g_netEntries = &g_defaultNetEntries;
}  // namespace

// The default map is the process-wide store the network sources read their
// credentials from (FTP, SFTP and WebDAV sit below the database and cannot
// ask it).
void INetEntryMap::Put(const SNetInfo& entry) { util::PutKnownNetEntry(entry); }

void INetEntryMap::Remove(std::uint32_t id) { util::RemoveKnownNetEntry(id); }

NetInfoList INetEntryMap::List() { return util::KnownNetEntries(); }

INetEntryMap& NetEntries() { return *g_netEntries; }
void SetNetEntryMap(INetEntryMap* map) {
    g_netEntries = map != nullptr ? map : &g_defaultNetEntries;
}

}  // namespace db

SNetInfo GetMailNetEntry() {
    constexpr std::uint32_t kMailKind = 5;
    for (const SNetInfo& entry : db::NetEntries().List())
        if (entry.kind == kMailKind) return entry;
    SNetInfo empty;
    util::ResetNetEntry(empty);
    empty.kind = kMailKind;
    return empty;
}

// ---- the key check -----------------------------------------------------------------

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

// ---- entries -----------------------------------------------------------------------

void CDb::SaveNetworkEntry(const SNetInfo& entry) {
    if (entry.id == 0) return;
    sql::IDevice* connection = connection_.get();
    // The old row goes only together with the new one's insert: a failed insert
    // rolls the deletion back.
    TransactionScope scope(connection);
    DeleteNetworkEntry(entry);

    std::string login, password, data;
    sql::QueryCipher* cipher = GetWriteCipher();
    if (cipher != nullptr) {
        const EValueKey key = CheckValueKey();
        if (key == EValueKey::kOther) {
            // Values of another install's key would decipher to garbage under
            // this one; the check turns to this key, so they are emptied.
            sql::Execute(connection,
                         "UPDATE network SET login = '', password = '', data = '' WHERE "
                         "login != '' OR password != '' OR data != ''");
            LogNetEntries(oxalcp::level_warning,
                          "network entries of another key emptied (%u: new entry)", entry.id);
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
        login = Encipher(*cipher, entry.login);
        password = Encipher(*cipher, entry.password);
        data = Encipher(*cipher, SshKeysJson(entry));
    } else if (!entry.login.empty() || !entry.password.empty() || !entry.sshPrivateKey.empty() ||
               !entry.sshPublicKey.empty()) {
        LogNetEntries(oxalcp::level_error,
                      "no value cipher: network entry %08X stored without its credentials",
                      entry.id);
    }

    sql::Query insert;
    insert
        .Set(
            "INSERT INTO network (guid, address, desc, login, password, data, auth) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(entry.id)
        .Bind(entry.address.c_str())
        .Bind(entry.desc.c_str())
        .Bind(login.c_str())
        .Bind(password.c_str())
        .Bind(data.c_str())
        .Bind(entry.auth != nullptr ? entry.auth : "");
    sql::ExecuteQuery(connection, insert);
    if (scope.End() != sql::result::ok)
        LogNetEntries(oxalcp::level_error, "network entry %08X not saved", entry.id);
    db::NetEntries().Put(entry);
}

void CDb::DeleteNetworkEntry(const SNetInfo& entry) {
    db::NetEntries().Remove(entry.id);
    sql::Query remove;
    remove.Set("DELETE FROM network WHERE UPPER(address) = UPPER(?)").Bind(entry.address.c_str());
    sql::ExecuteQuery(connection_.get(), remove);
}

void CDb::LoadNetworkEntries() {
    sql::IDevice* connection = connection_.get();
    // Values of another key read as empty rather than as garbage.
    sql::QueryCipher* cipher = CheckValueKey() == EValueKey::kOther ? nullptr : GetReadCipher();
    auto rows = sql::SelectUse(connection,
                               "SELECT address, login, password, auth, data, desc FROM network");
    if (!rows || rows->IsEmpty()) return;
    for (const sql::Row* row = &rows->Fetch(); row->IsValid(); row = &rows->Fetch()) {
        SNetInfo entry;
        util::SetNetEntryAddress(entry, (*row)[0].GetText());
        entry.login = Decipher(cipher, (*row)[1]);
        entry.password = Decipher(cipher, (*row)[2]);
        entry.auth = AuthMethodOf((*row)[3].GetText());
        const std::string keys = Decipher(cipher, (*row)[4]);
        if (!keys.empty()) ReadSshKeys(keys, entry);
        entry.desc = (*row)[5].GetText();
        db::NetEntries().Put(entry);
    }
}

}  // namespace ovix::mp
