// The device UDN check of the open: a stored UDN is kept only while it was
// made for this device's identity.
#include <json/json.h>

#include <cstring>
#include <memory>

#include "db/db.h"
#include "db/db_host.h"
#include "util/ids.h"

namespace ovix::mp {

namespace {

// Mixed into the check value so that it is not the plain CRC of the identity.
constexpr std::uint8_t kUdnCheckSalt[16] = {0x4b, 0x65, 0x73, 0x74, 0x72, 0x6f, 0x76, 0x2d,
                                            0x55, 0x44, 0x4e, 0x2d, 0x63, 0x72, 0x63, 0x31};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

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
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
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
    if (text == nullptr) return false;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::size_t length = std::strlen(text);
    return reader->parse(text, text + length, &out, nullptr) && out.isObject();
}

}  // namespace

void CDb::LoadDeviceUdn() {
    const std::string identity = db::Host().GetDeviceIdentity();
    const std::uint32_t check =
        util::Crc32Hash(identity.data(), identity.size(), kUdnCheckSalt, sizeof kUdnCheckSalt);
    auto rows = sql::Select(connection_.get(),
                            "SELECT version, data FROM settings WHERE name = 'SETTING__UDN'");
    if (rows && !rows->IsEmpty()) {
        const sql::Row& row = rows->Next();
        Json::Value stored;
        if (row.IsValid() && row[0].AsInt32() == 2 && ParseJsonObject(row[1].GetText(), stored) &&
            stored.isMember("udn") && stored.isMember("crc")) {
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
