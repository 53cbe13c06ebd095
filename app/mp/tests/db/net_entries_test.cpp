// Saved network entries: written by one database object, read back by another
// in a forked child; the sqlite3 program sees only hexadecimal cipher text in
// the credential columns; a database written under another key reads empty;
// a failed insert keeps the old row; nothing secret reaches the log. A library
// source's FTP share password is kept under the same cipher.
#include "db/net_entries.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/value_cipher.h"
#include "db_test_support.h"
#include "kestrov/text_pattern.h"
#include "logged_lines.h"
#include "ovixsql/cipher.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::ReadFile;
using test_support::RunSqlite;

// The network-share layer's map as the test sees it.
class RecordingMap : public db::INetEntryMap {
public:
    void Put(const SNetInfo& entry) override { entries[entry.id] = entry; }
    void Remove(std::uint32_t id) override { entries.erase(id); }
    NetInfoList List() override {
        NetInfoList list;
        for (const auto& [id, entry] : entries) list.push_back(entry);
        return list;
    }
    std::map<std::uint32_t, SNetInfo> entries;
};

std::array<std::uint8_t, 32> Key(std::uint8_t seed) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 13);
    return key;
}

SNetInfo Entry(const char* address, const char* login, const char* password, const char* desc,
               const char* auth, const char* private_key = "", const char* public_key = "") {
    SNetInfo e;
    util::SetNetEntryAddress(e, address);
    e.login = login;
    e.password = password;
    e.desc = desc;
    e.auth = auth;
    e.sshPrivateKey = private_key;
    e.sshPublicKey = public_key;
    return e;
}

// One loaded entry per line, its fields separated by a unit separator.
std::string Serialise(const SNetInfo& e) {
    const std::string sep = "\x1f";
    return std::to_string(e.id) + sep + std::to_string(e.kind) + sep + e.address + sep + e.login +
           sep + e.password + sep + e.desc + sep + e.auth + sep + e.sshPrivateKey + sep +
           e.sshPublicKey + "\x1e";
}

class NetEntries : public DbFolderTest {
protected:
    void TearDown() override {
        db::SetNetEntryMap(nullptr);
        DbFolderTest::TearDown();
    }

    // Opens a database object with `key` and the test's map.
    std::unique_ptr<CDb> OpenDb(const std::array<std::uint8_t, 32>& key) {
        auto db = std::make_unique<CDb>();
        EXPECT_TRUE(db->SetValueCipherKey(key.data(), key.size()));
        EXPECT_TRUE(db->Open());
        return db;
    }

    // What a new process loads from the file with `key`: a forked child opens
    // its own database object and hands its map back through a pipe.
    std::vector<std::string> LoadInChild(const std::array<std::uint8_t, 32>& key) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            RecordingMap map;
            db::SetNetEntryMap(&map);
            std::string out;
            {
                CDb db;
                if (db.SetValueCipherKey(key.data(), key.size()) && db.Open()) {
                    db.LoadNetworkEntries();
                    for (const auto& [id, entry] : map.entries) out += Serialise(entry);
                }
            }
            std::size_t at = 0;
            while (at < out.size()) {
                const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string in;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) in.append(buffer, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<std::string> entries;
        std::size_t start = 0;
        for (std::size_t end; (end = in.find('\x1e', start)) != std::string::npos; start = end + 1)
            entries.push_back(in.substr(start, end - start + 1));
        return entries;
    }

    RecordingMap map_;
};

TEST_F(NetEntries, SavedEntriesReadBackInANewProcessAndTheFileHoldsOnlyCipherText) {
    db::SetNetEntryMap(&map_);
    const auto key = Key(3);
    const SNetInfo smb = Entry("smb://nas/music", "alice", "pa55 w\xc3\xb6rd", "NAS", "NTLM2");
    const SNetInfo sftp = Entry("SFTP://host:22/x", "bob", "hunter2", "Box", "PLAIN",
                                "-----BEGIN KEY-----\nsecretkeybytes\n", "ssh-ed25519 AAAApublic");
    const SNetInfo mail = Entry("imap://mail.example", "carol", "", "", kNetAuthDefault);
    {
        auto db = OpenDb(key);
        db->SaveNetworkEntry(Entry("smb://NAS/Music", "old-login", "old-pass", "old", "LM"));
        db->SaveNetworkEntry(sftp);
        db->SaveNetworkEntry(mail);
        // Same address in other letters: replaces the row, keeps the id.
        db->SaveNetworkEntry(smb);
        // An empty address writes nothing and leaves the map alone.
        db->SaveNetworkEntry(Entry("", "x", "y", "z", "LM"));
    }
    EXPECT_EQ(map_.entries.size(), 3u);
    EXPECT_EQ(map_.entries.at(smb.id).password, smb.password);

    const std::vector<std::string> loaded = LoadInChild(key);
    std::vector<std::string> expected;
    for (const SNetInfo* e : {&smb, &sftp, &mail}) expected.push_back(Serialise(*e));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> sorted = loaded;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(sftp.kind, 3u);

    EXPECT_EQ(Query(dir_, DbPath(), "SELECT COUNT(*) FROM network"), "3\n");
    EXPECT_EQ(Query(dir_, DbPath(),
                    "SELECT guid, address, desc, auth, data FROM network WHERE address LIKE "
                    "'smb:%'"),
              std::to_string(smb.id) + "|smb://nas/music|NAS|NTLM2|\n");
    const std::string secrets =
        Query(dir_, DbPath(), "SELECT login || ',' || password || ',' || data FROM network");
    const kestrov::testing::Pattern hexOnly(
        "^((~1[0-9A-F]{32}([0-9A-F]{2})+)?,){2}"
        "(~1[0-9A-F]{32}([0-9A-F]{2})+)?$");
    std::size_t start = 0;
    for (std::size_t end; (end = secrets.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_TRUE(hexOnly.Matches(secrets.substr(start, end - start)))
            << secrets.substr(start, end - start);
    // Neither the columns nor any byte of the files carry a credential.
    const std::string files = ReadFile(DbPath()) + ReadFile(DbPath() + "-wal") + secrets;
    for (const char* plain :
         {"alice", "hunter2", "pa55", "secretkeybytes", "AAAApublic", "carol", "old-pass"})
        EXPECT_EQ(files.find(plain), std::string::npos) << plain;
}

TEST_F(NetEntries, AnotherInstallsKeyReadsEveryValueAsEmpty) {
    const SNetInfo sftp =
        Entry("sftp://h", "bob", "hunter2", "Box", "NTLM", "private-key", "public-key");
    OpenDb(Key(3))->SaveNetworkEntry(sftp);

    SNetInfo unreadable = sftp;
    unreadable.login.clear();
    unreadable.password.clear();
    unreadable.sshPrivateKey.clear();
    unreadable.sshPublicKey.clear();
    EXPECT_EQ(LoadInChild(Key(99)), std::vector<std::string>{Serialise(unreadable)});
    EXPECT_EQ(LoadInChild(Key(3)), std::vector<std::string>{Serialise(sftp)});

    // Saving under the other key turns the check to it: the old entry's values
    // (garbage under this key) are emptied, the new one reads back.
    const SNetInfo ftp = Entry("ftp://h", "dave", "letmein", "", "LM");
    OpenDb(Key(99))->SaveNetworkEntry(ftp);
    std::vector<std::string> expected = {Serialise(ftp), Serialise(unreadable)};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> loaded = LoadInChild(Key(99));
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, expected);
}

// The share password of a source's options: stored as cipher text only, read
// back by a new database object with the key; any stored value that is not a
// password of this key reads as none, the other options still read; without a
// key it is not stored at all.
TEST_F(NetEntries, TheSharePasswordIsStoredEncipheredAndOtherValuesReadAsNone) {
    constexpr const char* kPassword = "Ab3dEf6hIj9K";
    const auto key = Key(3);
    const auto read_password = [&](const std::array<std::uint8_t, 32>* with) {
        CDb db;
        if (with != nullptr) {
            EXPECT_TRUE(db.SetValueCipherKey(with->data(), with->size()));
        }
        EXPECT_TRUE(db.Open());
        SSourceRecord options;
        EXPECT_TRUE(db.GetPlaylistOptions(7, options, false));
        EXPECT_TRUE(options.AutoRefresh);
        return options.FtpPassword;
    };
    {
        auto db = OpenDb(key);
        ASSERT_TRUE(db->AddPlaylist(7, util::WideFromUtf8("shared")));
        SSourceRecord options;
        options.AutoRefresh = true;
        options.FtpPassword = kPassword;
        ASSERT_TRUE(db->SetPlaylistOptions(7, options));
    }
    std::string stored = Query(dir_, DbPath(), "SELECT data FROM plist WHERE guid = 7");
    if (!stored.empty() && stored.back() == '\n') stored.pop_back();
    EXPECT_TRUE(kestrov::testing::MatchesPattern(
        stored, "AutoRefresh:1;.*;FtpPassword:~1[0-9A-F]{32}([0-9A-F]{2})+"))
        << stored;
    const std::string files =
        ReadFile(DbPath()) + ReadFile(DbPath() + "-wal") + RunSqlite(dir_, DbPath(), ".dump", true);
    EXPECT_EQ(files.find(kPassword), std::string::npos);
    EXPECT_EQ(read_password(&key), kPassword);
    // Another install's key reads none.
    const auto other = Key(99);
    EXPECT_EQ(read_password(&other), "");

    const std::string hex = stored.substr(stored.rfind(':') + 1);
    ASSERT_GE(hex.size(), 4u) << stored;
    const std::string values[] = {
        kPassword,                           // the clear text of earlier versions
        "ZZ",                                // not hexadecimal
        hex.substr(0, hex.size() - 2),       // cut short: 11 characters
        hex.substr(1),                       // an odd length
        "00112233445566778899AABBCCDDEEFF",  // deciphers to bytes, not a password
        hex + "00",                          // 13 characters
        hex.substr(0, hex.size() - 1),       // an odd length behind the vector
        "~1" + hex.substr(2, 30),            // a vector cut short, no cipher text
        "~2" + hex.substr(2),                // a form not known
    };
    for (const std::string& value : values) {
        RunSqlite(
            dir_, DbPath(),
            "UPDATE plist SET data = 'AutoRefresh:1;FtpPassword:" + value + "' WHERE guid = 7;");
        EXPECT_EQ(read_password(&key), "") << value;
    }

    // Without a key the password is not stored, and the other options are.
    RunSqlite(dir_, DbPath(), "UPDATE plist SET data = '' WHERE guid = 7;");
    {
        CDb db;
        ASSERT_TRUE(db.Open());
        SSourceRecord options;
        options.AutoRefresh = true;
        options.FtpPassword = kPassword;
        EXPECT_TRUE(db.SetPlaylistOptions(7, options));
    }
    const std::string unkeyed = Query(dir_, DbPath(), "SELECT data FROM plist WHERE guid = 7");
    EXPECT_EQ(unkeyed.find("FtpPassword"), std::string::npos) << unkeyed;
    EXPECT_EQ(read_password(nullptr), "");
    EXPECT_EQ(read_password(&key), "");
}

// Output feedback gives the same keystream for the same key and vector: two
// values under one vector XOR to the XOR of their plain texts, and a known
// login would give the password away. Each value has its own vector.
TEST_F(NetEntries, EachValueIsEncipheredUnderItsOwnVector) {
    const std::string login = "known-login-of-the-user";
    const std::string password = "the-secret-password-123";
    const auto key = Key(3);
    {
        auto db = OpenDb(key);
        db->SaveNetworkEntry(Entry("smb://a/x", login.c_str(), password.c_str(), "", "LM"));
        db->SaveNetworkEntry(Entry("smb://b/y", login.c_str(), password.c_str(), "", "LM"));
    }
    const std::string stored =
        Query(dir_, DbPath(), "SELECT login, password FROM network ORDER BY address");
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t end; (end = stored.find_first_of("|\n", start)) != std::string::npos;
         start = end + 1)
        texts.push_back(stored.substr(start, end - start));
    ASSERT_EQ(texts.size(), 4u) << stored;
    // The same value stored twice: two texts, both read back.
    EXPECT_NE(texts[0], texts[2]);
    EXPECT_NE(texts[1], texts[3]);
    std::vector<std::string> loaded = LoadInChild(key);
    ASSERT_EQ(loaded.size(), 2u);
    for (const std::string& entry : loaded)
        EXPECT_NE(entry.find(login + "\x1f" + password), std::string::npos);

    // The cipher bytes of the login and the password of one entry do not
    // XOR to the XOR of the plain texts.
    const auto cipherBytes = [](const std::string& text) {
        // The vector in front of a value is no cipher text.
        const std::string hex = text.rfind("~1", 0) == 0 ? text.substr(34) : text;
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    for (std::size_t row : {0u, 2u}) {
        const std::string a = cipherBytes(texts[row]);
        const std::string b = cipherBytes(texts[row + 1]);
        ASSERT_EQ(a.size(), login.size());
        ASSERT_EQ(b.size(), password.size());
        std::size_t same = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            same += (a[i] ^ b[i]) == (login[i] ^ password[i]) ? 1 : 0;
        EXPECT_LT(same, a.size() / 2) << texts[row] << " " << texts[row + 1];
    }
}

// Values of the older form, all under the key's fixed vector, read back; the
// first open whose key check names this key stores them again in the current
// form (the network's columns, a source's share password, the remote
// console's key in the settings), once; under another key they stay.
TEST_F(NetEntries, OlderValuesReadBackAndAreStoredAgainInTheCurrentForm) {
    const auto key = Key(3);
    const SNetInfo sftp = Entry("sftp://h", "bob", "hunter2", "Box", "PLAIN",
                                "-----BEGIN KEY-----\nsecretkeybytes\n", "ssh-ed25519 AAAA");
    constexpr const char* kSharePassword = "Ab3dEf6hIj9K";
    constexpr const char* kConsoleKey = "console-key-0123456789";
    {
        auto db = OpenDb(key);
        // A save turns the key check to this key.
        db->SaveNetworkEntry(sftp);
        ASSERT_TRUE(db->AddPlaylist(7, util::WideFromUtf8("shared")));
        sql::QueryCipher* older = db->GetWriteCipher();
        ASSERT_NE(older, nullptr);
        const auto olderText = [&](const std::string& plain) {
            older->SetPlainText(plain.data(), static_cast<std::uint32_t>(plain.size()));
            return std::string(older->GetHexText(), older->GetHexLength());
        };
        const std::string json = "{\"ssh\":{\"ssh_private_key\":\"" +
                                 std::string("-----BEGIN KEY-----\\nsecretkeybytes\\n") +
                                 "\",\"ssh_public_key\":\"ssh-ed25519 AAAA\"}}";
        RunSqlite(dir_, DbPath(),
                  "UPDATE network SET login = '" + olderText(sftp.login) + "', password = '" +
                      olderText(sftp.password) + "', data = '" + olderText(json) +
                      "'; UPDATE plist SET data = 'AutoRefresh:1;FtpPassword:" +
                      olderText(kSharePassword) +
                      "' WHERE guid = 7; REPLACE INTO settings (name, version, data) VALUES "
                      "('SETTING__MISC', 4, 'RConsoleHost:h;RConsoleKey:*" +
                      olderText(kConsoleKey) + ";RConsolePort:33201;');");
    }
    const std::string columns = "SELECT login || ',' || password || ',' || data FROM network";
    const std::string olderNetwork = Query(dir_, DbPath(), columns);
    ASSERT_TRUE(kestrov::testing::MatchesPattern(olderNetwork, "([0-9A-F]{2})+,.*\n"))
        << olderNetwork;

    // Another key reads them as empty and leaves them as they are.
    SNetInfo unreadable = sftp;
    unreadable.login.clear();
    unreadable.password.clear();
    unreadable.sshPrivateKey.clear();
    unreadable.sshPublicKey.clear();
    EXPECT_EQ(LoadInChild(Key(99)), std::vector<std::string>{Serialise(unreadable)});
    EXPECT_EQ(Query(dir_, DbPath(), columns), olderNetwork);

    // This key's open stores them again, and they read the same.
    EXPECT_EQ(LoadInChild(key), std::vector<std::string>{Serialise(sftp)});
    const std::string all = Query(dir_, DbPath(),
                                  columns +
                                      "; SELECT data FROM plist WHERE guid = 7; SELECT data FROM "
                                      "settings WHERE name = 'SETTING__MISC'");
    const std::string value = "~1[0-9A-F]{32}([0-9A-F]{2})+";
    EXPECT_TRUE(kestrov::testing::MatchesPattern(
        all, value + "," + value + "," + value + "\nAutoRefresh:1;FtpPassword:" + value +
                 "\nRConsoleHost:h;RConsoleKey:\\*" + value + ";RConsolePort:33201;\n"))
        << all;
    {
        auto db = OpenDb(key);
        SSourceRecord options;
        EXPECT_TRUE(db->GetPlaylistOptions(7, options, false));
        EXPECT_EQ(options.FtpPassword, kSharePassword);
        const std::string misc =
            Query(dir_, DbPath(), "SELECT data FROM settings WHERE name = 'SETTING__MISC'");
        const std::size_t at = misc.find("RConsoleKey:*") + 13;
        const std::size_t end = misc.find(';', at);
        EXPECT_EQ(db::DecipherValue(db->GetValueCipher(), misc.data() + at,
                                    static_cast<std::uint32_t>(end - at)),
                  kConsoleKey);
    }
    // Once: a later open finds nothing of the older form and changes nothing.
    EXPECT_EQ(Query(dir_, DbPath(),
                    columns + "; SELECT data FROM plist WHERE guid = 7; SELECT data FROM "
                              "settings WHERE name = 'SETTING__MISC'"),
              all);
}

// A secret kept in a settings row (the remote console's key) follows the key
// check as the network's values do: another install's key reads it as empty,
// not as garbage, and that key's first write turns the check to it.
TEST_F(NetEntries, ASettingsSecretFollowsTheKeyCheck) {
    constexpr const char* kSecret = "console-key-0123456789";
    const auto read = [](CDb& db, const std::string& text) {
        return db.DecipherSetting(text.data(), static_cast<std::uint32_t>(text.size()));
    };
    std::string ours;
    {
        auto db = OpenDb(Key(3));
        ours = db->EncipherSetting(kSecret);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(read(*db, ours), kSecret);
    }
    {
        auto db = OpenDb(Key(99));
        EXPECT_EQ(read(*db, ours), "");
        const std::string theirs = db->EncipherSetting(kSecret);
        EXPECT_EQ(read(*db, theirs), kSecret);
    }
    auto db = OpenDb(Key(3));
    EXPECT_EQ(read(*db, ours), "");
}

// Damaged stored texts of either form read as empty.
TEST_F(NetEntries, DamagedStoredTextsReadAsEmpty) {
    auto db = OpenDb(Key(3));
    const db::ValueCipher* cipher = db->GetValueCipher();
    ASSERT_NE(cipher, nullptr);
    const std::string good = db::EncipherValue(*cipher, "a value of some length");
    ASSERT_EQ(db::DecipherValue(cipher, good.data(), static_cast<std::uint32_t>(good.size())),
              "a value of some length");
    std::string badVector = good;
    badVector[5] = 'Z';
    std::string badCipher = good;
    badCipher[40] = 'g';
    // The value's last byte made to decipher to zero (its cipher byte taken
    // back to the keystream's): the value read short would be its start.
    std::string zeroLast = good;
    const auto last =
        static_cast<std::uint8_t>(std::stoi(good.substr(good.size() - 2), nullptr, 16));
    char zero[3];
    std::snprintf(zero, sizeof zero, "%02X", last ^ static_cast<std::uint8_t>('h'));
    zeroLast.replace(zeroLast.size() - 2, 2, zero);
    const std::string texts[] = {
        good.substr(0, good.size() - 1),  // an odd length
        badVector,                        // no hexadecimal in the vector
        badCipher,                        // nor in the cipher text
        zeroLast,                         // a zero byte before its end
        good.substr(0, 20),               // a vector cut short
        good.substr(0, 34),               // a vector, no cipher text
        "~1",                             // the lead alone
        "~",
        "~9" + good.substr(2),  // a form not known
        "ABC",                  // the older form, odd
        "XYZ",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(db::DecipherValue(cipher, text.data(), static_cast<std::uint32_t>(text.size())),
                  "")
            << text;
    EXPECT_EQ(db::DecipherValue(nullptr, good.data(), static_cast<std::uint32_t>(good.size())), "");
}

TEST_F(NetEntries, StoredRowsReadLenientlyByName) {
    { OpenDb(Key(5)); }
    // Rows the sqlite3 program wrote: method names in any case or unknown,
    // credentials that are not hexadecimal.
    RunSqlite(dir_, DbPath(),
              "INSERT INTO network (guid, address, login, password, auth, data, desc) VALUES "
              "(1, 'smb://a', 'zz', 'not hex', 'ntlm2', '', 'a'),"
              "(2, 'smb://b', '', '', 'Kerberos', 'XYZ', 'b'),"
              "(3, 'smb://c', '', '', '', '', 'c'),"
              "(4, 'smb://d', '', '', 'ssl/tls', NULL, 'd');");
    db::SetNetEntryMap(&map_);
    OpenDb(Key(5))->LoadNetworkEntries();
    std::map<std::string, const char*> auth;
    for (const auto& [id, e] : map_.entries) {
        auth[e.address] = e.auth;
        EXPECT_EQ(e.login, "");
        EXPECT_EQ(e.password, "");
        EXPECT_EQ(e.sshPrivateKey, "");
    }
    // The record points at the constant texts themselves.
    EXPECT_EQ(auth["smb://a"], kNetAuthMethods[2]);
    EXPECT_EQ(auth["smb://b"], kNetAuthFallback);
    EXPECT_EQ(auth["smb://c"], kNetAuthFallback);
    EXPECT_EQ(auth["smb://d"], kNetAuthMethods[5]);
    EXPECT_STREQ(kNetAuthFallback, "LM");
}

using test_support::LoggedDuring;

TEST_F(NetEntries, AFailedInsertKeepsTheOldRowAndLogsNoSecret) {
    const auto key = Key(7);
    const std::vector<std::string> lines = LoggedDuring([&] {
        OpenDb(key)->SaveNetworkEntry(Entry("ftp://h", "erin", "first-pass", "one", "LM"));
        RunSqlite(dir_, DbPath(),
                  "CREATE TRIGGER refuse BEFORE INSERT ON network BEGIN SELECT RAISE(ABORT, "
                  "'refused'); END;");
        OpenDb(key)->SaveNetworkEntry(Entry("FTP://H", "erin2", "second-pass", "two", "NTLM"));
    });

    EXPECT_EQ(Query(dir_, DbPath(), "SELECT address, desc, auth FROM network"), "ftp://h|one|LM\n");
    const std::vector<std::string> loaded = LoadInChild(key);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_NE(loaded[0].find("first-pass"), std::string::npos);
    bool failureLogged = false;
    for (const std::string& line : lines) {
        failureLogged |= line.find("not saved") != std::string::npos;
        for (const char* secret : {"erin", "first-pass", "second-pass"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_TRUE(failureLogged);
}

TEST_F(NetEntries, TheMailEntryComesFromTheMapOrIsAnEmptyMailRecord) {
    db::SetNetEntryMap(&map_);
    SNetInfo none = GetMailNetEntry();
    EXPECT_EQ(none.kind, 5u);
    EXPECT_EQ(none.id, 0u);
    EXPECT_TRUE(none.address.empty() && none.login.empty() && none.password.empty());
    EXPECT_EQ(none.auth, kNetAuthDefault);
    const SNetInfo mail = Entry("pop3s://mail", "frank", "pw", "", "PLAIN");
    map_.Put(Entry("smb://a", "", "", "", "LM"));
    map_.Put(mail);
    EXPECT_EQ(Serialise(GetMailNetEntry()), Serialise(mail));
}

}  // namespace
}  // namespace ovix::mp
