// Saved network entries in table network: address, description and method in
// the clear; login, password and the SSH key pair enciphered by the value
// cipher and stored as its hexadecimal text (db/value_cipher.h, whose key
// check makes values of another install's key read as empty). Credentials
// never reach a log.
#include "db/net_entries.h"

#include <json/json.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "db/db.h"
#include "db/udn.h"
#include "db/value_cipher.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/documents/json_text.h"
#include "util/places/net_url.h"

namespace ovix::mp {

namespace {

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

std::string Decipher(const db::ValueCipher* cipher, const sql::Field& field) {
    return db::DecipherValue(cipher, field.GetText(), field.GetLength());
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

// ---- entries -----------------------------------------------------------------------

void CDb::SaveNetworkEntry(const SNetInfo& entry) {
    if (entry.id == 0) return;
    sql::IDevice* connection = connection_.get();
    // The old row goes only together with the new one's insert: a failed insert
    // rolls the deletion back.
    TransactionScope scope(connection);
    DeleteNetworkEntry(entry);

    std::string login, password, data;
    if (const db::ValueCipher* cipher = ValueWriteCipher()) {
        login = db::EncipherValue(*cipher, entry.login);
        password = db::EncipherValue(*cipher, entry.password);
        data = db::EncipherValue(*cipher, SshKeysJson(entry));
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
    const db::ValueCipher* cipher = ValueReadCipher();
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
