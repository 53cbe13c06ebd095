// The device UDN: the open keeps a stored UDN only while it was made for this
// device's identity, and otherwise makes a new one from the identity and the
// time.
#include <json/json.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/db.h"
#include "db/db_host.h"
#include "db/udn.h"
#include "oxalib/oxacrypt/digests.h"
#include "util/documents/json_text.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Mixed into the check value so that it is not the plain CRC of the identity.
constexpr std::uint8_t kUdnCheckSalt[16] = {0x4b, 0x65, 0x73, 0x74, 0x72, 0x6f, 0x76, 0x2d,
                                            0x55, 0x44, 0x4e, 0x2d, 0x63, 0x72, 0x63, 0x31};

// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X": the first three fields
// are little-endian numbers of bytes 0-3, 4-5 and 6-7, the rest bytes 8-15.
bool ParseUdn(const std::string& text, std::array<std::uint8_t, 16>& raw) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return false;
    std::uint8_t bytes[16];
    std::size_t at = 0;
    for (std::uint8_t& byte : bytes) {
        if (text[at] == '-') ++at;
        const int high = util::HexDigitValue(text[at]);
        const int low = util::HexDigitValue(text[at + 1]);
        if (high < 0 || low < 0) return false;
        byte = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    // The text shows the first three fields most significant byte first.
    const std::uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < 16; ++i) raw[order[i]] = bytes[i];
    return true;
}

bool ParseJsonObject(const char* text, Json::Value& out) {
    return text != nullptr && util::ParseJsonText(text, out) && out.isObject();
}

constexpr std::size_t kHmacBlock = 64;
constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5c;
// 100-nanosecond intervals from 1 January 1601 to 1 January 1970.
constexpr std::uint64_t kUnixEpochIn1601 = 116444736000000000ull;
constexpr std::int32_t kUdnRowVersion = 2;

}  // namespace

namespace db {

Md5Digest HmacMd5(const void* key, std::size_t key_length, const void* data, std::size_t length) {
    std::uint8_t block[kHmacBlock] = {};
    if (key_length > kHmacBlock) {
        oxacrypt::MD5 hashed;
        hashed.update(key, static_cast<std::uint32_t>(key_length));
        hashed.finalize(block);
    } else if (key_length > 0) {
        std::memcpy(block, key, key_length);
    }
    std::uint8_t pad[kHmacBlock];
    Md5Digest inner{};
    Md5Digest outer{};
    oxacrypt::MD5 md5;
    for (std::size_t i = 0; i < kHmacBlock; ++i) pad[i] = block[i] ^ kInnerPad;
    md5.update(pad, kHmacBlock);
    md5.update(data, static_cast<std::uint32_t>(length));
    md5.finalize(inner.data());
    md5.reset();
    for (std::size_t i = 0; i < kHmacBlock; ++i) pad[i] = block[i] ^ kOuterPad;
    md5.update(pad, kHmacBlock);
    md5.update(inner.data(), static_cast<std::uint32_t>(inner.size()));
    md5.finalize(outer.data());
    explicit_bzero(block, sizeof block);
    explicit_bzero(pad, sizeof pad);
    return outer;
}

std::uint64_t UdnTimeCount(std::int64_t seconds, std::int64_t microseconds) {
    return static_cast<std::uint64_t>(seconds) * 10000000ull +
           static_cast<std::uint64_t>(microseconds) * 10ull + kUnixEpochIn1601;
}

Md5Digest MakeUdnDigest(const std::string& identity, std::uint64_t time_count) {
    std::string message = identity;
    for (int i = 0; i < 8; ++i) message += static_cast<char>(time_count >> (8 * i) & 0xff);
    return HmacMd5(kUdnHmacKey.data(), kUdnHmacKey.size(), message.data(), message.size());
}

std::string FormatUdn(const Md5Digest& d) {
    const unsigned first = static_cast<unsigned>(d[0]) | static_cast<unsigned>(d[1]) << 8 |
                           static_cast<unsigned>(d[2]) << 16 | static_cast<unsigned>(d[3]) << 24;
    const unsigned second = static_cast<unsigned>(d[4]) | static_cast<unsigned>(d[5]) << 8;
    const unsigned third = static_cast<unsigned>(d[6]) | static_cast<unsigned>(d[7]) << 8;
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", first,
                  second, third, d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
    return text;
}

}  // namespace db

void CDb::MakeDeviceUdn(const char* identity, std::uint32_t check) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const db::Md5Digest digest = db::MakeUdnDigest(identity != nullptr ? identity : "",
                                                   db::UdnTimeCount(now.tv_sec, now.tv_usec));
    std::copy(digest.begin(), digest.end(), deviceUdnRaw_.begin());
    deviceUdn_ = db::FormatUdn(digest);

    Json::Value row(Json::objectValue);
    row["udn"] = deviceUdn_;
    row["crc"] = Json::UInt64{check};
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string data = Json::writeString(writer, row);
    sql::Query replace;
    replace.Set("REPLACE INTO settings (name, version, data) VALUES (?, ?, ?)")
        .Bind("SETTING__UDN")
        .Bind(kUdnRowVersion)
        .Bind(data.c_str());
    sql::ExecuteQuery(connection_.get(), replace);
}

void CDb::LoadDeviceUdn() {
    const std::string identity = db::Host().GetDeviceIdentity();
    const std::uint32_t check =
        util::Crc32Hash(identity.data(), identity.size(), kUdnCheckSalt, sizeof kUdnCheckSalt);
    auto rows = sql::Select(connection_.get(),
                            "SELECT version, data FROM settings WHERE name = 'SETTING__UDN'");
    if (rows && !rows->IsEmpty()) {
        const sql::Row& row = rows->Next();
        Json::Value stored;
        if (row.IsValid() && row[0].AsInt32() == kUdnRowVersion &&
            ParseJsonObject(row[1].GetText(), stored) && stored.isMember("udn") &&
            stored.isMember("crc")) {
            const Json::Value& udn = stored["udn"];
            const Json::Value& crc = stored["crc"];
            std::array<std::uint8_t, 16> raw{};
            if (udn.isString() && crc.isUInt64() && crc.asUInt64() == check &&
                ParseUdn(udn.asString(), raw)) {
                deviceUdn_ = udn.asString();
                deviceUdnRaw_ = raw;
                return;
            }
        }
    }
    // No row, an old form, or a UDN made for another device: make a new one.
    deviceUdn_.clear();
    deviceUdnRaw_.fill(0);
    MakeDeviceUdn(identity.c_str(), check);
}

}  // namespace ovix::mp
