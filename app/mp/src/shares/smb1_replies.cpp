#include "shares/smb1_replies.h"

#include <algorithm>
#include <cstring>

#include "oxalib/fs.h"
#include "shares/wire_bytes.h"
#include "util/text.h"

namespace ovix::mp::smb {

using wire::CReader;

bool ListableName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

// A conformant varying UTF-16 string of NDR; false when it does not fit.
bool ReadNdrString(CReader& r, std::string& out) {
    uint32_t max = 0;
    uint32_t offset = 0;
    uint32_t actual = 0;
    if (!r.Align4() || !r.U32(max) || !r.U32(offset) || !r.U32(actual)) return false;
    // The characters end at the message's end whatever the counts say.
    const size_t units = std::min<size_t>(actual, r.Left() / 2);
    size_t text = units;
    while (text > 0 && r.Here()[2 * (text - 1)] == 0 && r.Here()[2 * (text - 1) + 1] == 0) {
        --text;
    }
    // A terminator inside the string ends the name there.
    for (size_t i = 0; i < text; ++i) {
        if (r.Here()[2 * i] == 0 && r.Here()[2 * i + 1] == 0) {
            text = i;
            break;
        }
    }
    out = util::Utf8OfUtf16LeLossy(r.Here(), text);
    r.Skip(2 * units);
    return units == actual;
}

}  // namespace

bool ParseShareEnumStub(const uint8_t* stub, size_t size, std::vector<std::string>& out) {
    out.clear();
    CReader r(stub, size);
    uint32_t level = 0;
    uint32_t sw = 0;
    uint32_t container = 0;
    if (!r.U32(level) || !r.U32(sw) || !r.U32(container)) return false;
    if (level != 1 || sw != 1) return false;
    if (container == 0) return true;
    uint32_t entries = 0;
    uint32_t buffer = 0;
    if (!r.U32(entries) || !r.U32(buffer)) return false;
    if (buffer == 0) return true;
    uint32_t max = 0;
    if (!r.U32(max)) return false;
    // Each entry takes 12 bytes before its strings: a count beyond that is
    // the peer's, not the data's, and reserves nothing.
    if (max > r.Left() / 12) return false;
    struct SEntry {
        uint32_t name;
        uint32_t type;
        uint32_t remark;
    };
    std::vector<SEntry> list(max);
    for (SEntry& e : list) {
        r.U32(e.name);
        r.U32(e.type);
        r.U32(e.remark);
    }
    std::vector<std::string> names;
    for (const SEntry& e : list) {
        std::string name;
        std::string remark;
        bool ok = true;
        if (e.name != 0) ok = ReadNdrString(r, name);
        if (ok && e.remark != 0) ok = ReadNdrString(r, remark);
        // A shortfall ends the parse; the names read before it stay.
        if (e.name != 0 && (ok || !name.empty())) {
            if ((e.type & 0x7FFFFFFF) == 0 && !name.empty() && name != "ADMIN$" &&
                ListableName(name)) {
                names.erase(std::remove(names.begin(), names.end(), name), names.end());
                names.push_back(name);
            }
        }
        if (!ok) break;
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return oxa::fs::natural_less(a.c_str(), b.c_str());
    });
    out = std::move(names);
    return true;
}

bool ParseRapShareEnum(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                       std::vector<std::string>& out) {
    out.clear();
    CReader p(params.data(), params.size());
    uint32_t status = 0;
    uint32_t converter = 0;
    uint32_t count = 0;
    if (!p.U16(status) || !p.U16(converter) || !p.U16(count)) return false;
    if (status != 0) return false;
    std::vector<std::string> names;
    // Entries of 20 bytes: as many as announced and as fit in the data.
    constexpr size_t kEntry = 20;
    for (size_t i = 0; i < count && (i + 1) * kEntry <= data.size(); ++i) {
        const uint8_t* e = data.data() + i * kEntry;
        const std::string name(reinterpret_cast<const char*>(e),
                               ::strnlen(reinterpret_cast<const char*>(e), 13));
        const uint32_t type = e[14] | (uint32_t{e[15]} << 8);
        if (type == 0 && name != "ADMIN$" && ListableName(name)) {
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
            names.push_back(name);
        }
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return oxa::fs::natural_less(a.c_str(), b.c_str());
    });
    out = std::move(names);
    return true;
}

namespace {

// A RAP string: 8-bit characters up to a zero byte or the data's end, each
// byte above 0x7F taken as Latin-1, so what is kept is always UTF-8.
std::string RapString(const uint8_t* at, size_t size) {
    size_t n = 0;
    while (n < size && at[n] != 0) ++n;
    return util::Utf8OfLatin1({reinterpret_cast<const char*>(at), n});
}

// The string a RAP pointer names: its low 16 bits less the converter count
// from the data's start; empty when that lies outside the data.
std::string RapPointedString(const std::vector<uint8_t>& data, uint32_t pointer,
                             uint32_t converter) {
    const int64_t at = static_cast<int64_t>(pointer & 0xFFFF) - static_cast<int64_t>(converter);
    if (at < 0 || static_cast<uint64_t>(at) >= data.size()) return std::string();
    return RapString(data.data() + at, data.size() - static_cast<size_t>(at));
}

// The level-1 server entry at `at` (26 bytes, which the caller checked).
SRapServer RapServerEntry(const std::vector<uint8_t>& data, size_t at, uint32_t converter) {
    const uint8_t* e = data.data() + at;
    SRapServer s;
    s.name = RapString(e, 16);
    s.major = e[16];
    s.minor = e[17];
    s.type = e[18] | (uint32_t{e[19]} << 8) | (uint32_t{e[20]} << 16) | (uint32_t{e[21]} << 24);
    const uint32_t comment =
        e[22] | (uint32_t{e[23]} << 8) | (uint32_t{e[24]} << 16) | (uint32_t{e[25]} << 24);
    s.comment = RapPointedString(data, comment, converter);
    return s;
}

constexpr size_t kRapServerEntry = 26;

}  // namespace

bool ParseRapServerEnum(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                        std::vector<SRapServer>& out) {
    out.clear();
    CReader p(params.data(), std::min<size_t>(params.size(), 8));
    uint32_t status = 0;
    uint32_t converter = 0;
    uint32_t count = 0;
    if (!p.U16(status) || !p.U16(converter) || !p.U16(count)) return false;
    for (size_t i = 0; i < count && (i + 1) * kRapServerEntry <= data.size(); ++i) {
        out.push_back(RapServerEntry(data, i * kRapServerEntry, converter));
    }
    return true;
}

bool ParseRapServerInfo(const std::vector<uint8_t>& params, const std::vector<uint8_t>& data,
                        SRapServerInfo& out) {
    out = SRapServerInfo();
    CReader p(params.data(), std::min<size_t>(params.size(), 6));
    uint32_t status = 0;
    uint32_t converter = 0;
    if (!p.U16(status) || !p.U16(converter)) return false;
    if (data.size() < kRapServerEntry) return false;
    const SRapServer entry = RapServerEntry(data, 0, converter);
    out.name = entry.name;
    out.comment = entry.comment;
    return true;
}

}  // namespace ovix::mp::smb
