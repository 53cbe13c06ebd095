// The IP-to-country table.
//
// The table comes from a file that may be damaged: every field is looked for within its own
// line, numbers beyond 32 bits and ranges that end before they start are skipped, and a range
// starting at 0.0.0.0 gets no gap entry below it (its key would wrap to 255.255.255.255).

#include "ovixnet/geoip.h"

#include <arpa/inet.h>
#include <oxalib/debug.h>
#include <oxalib/module.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ovixnet/module_services.h"
#include "ovixnet/result.h"
#include "ovixnet/services_creators.h"

namespace ovix::net {

namespace {

// Decimal digits from `pos` up to the first non-digit, within [pos, end); false when none
// were read or the number passes 32 bits.
bool read_number(const std::string& text, size_t pos, size_t end, uint32_t* out) {
    // The sum is kept in 64 bits so that a number past 32 bits shows up before it can wrap:
    // 4294967295 is accepted, 4294967296 is refused at its last digit and leaves `out` untouched.
    uint64_t v = 0;
    size_t i = pos;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > 0xFFFFFFFFull) return false;
        ++i;
    }
    *out = static_cast<uint32_t>(v);
    // Without a digit at `pos`, which includes a `pos` at or beyond `end`, `out` becomes 0 and the
    // answer is false.
    return i > pos;
}

}  // namespace

country_ip::country_ip(bool load) {
    if (!load) return;
    std::string text;
    // The path is relative to the working directory. init also answers true for an empty file;
    // parse then leaves an empty table that counts as not loaded.
    if (init(text, "GeoIPCountryWhois.csv")) parse(text);
}

void country_ip::parse(const std::string& text) {
    ranges_.clear();
    uint32_t previous = 0;
    size_t pos = 0;
    for (;;) {
        const size_t start = pos;
        size_t c[4];
        size_t from = pos;
        bool found = true;
        for (size_t& ci : c) {
            ci = text.find(',', from);
            if (ci == std::string::npos) {
                found = false;
                break;
            }
            from = ci + 1;
        }
        // Fewer than four commas left, or no newline after them, ends the table, so a last line
        // counts only when a newline closes it.
        if (!found) break;
        const size_t nl = text.find('\n', c[3]);
        if (nl == std::string::npos) break;
        pos = nl + 1;
        // The fields must lie in this line: a damaged line is skipped, not read across.
        const size_t line_end = text.find('\n', start);
        // The comma search runs across line ends. When the first newline from `start` is not the
        // one after the fourth comma, the commas came from several lines; parsing resumes right
        // after the short line, so the next one is still read whole.
        if (line_end != nl) {
            pos = line_end + 1;
            continue;
        }
        uint32_t first = 0, last = 0;
        // read_number stops at the closing quote. The test on c[3] + 3 makes sure that both
        // letters of the code lie before the newline.
        if (!read_number(text, c[1] + 2, nl, &first) || !read_number(text, c[2] + 2, nl, &last) ||
            last < first || c[3] + 3 >= nl)
            continue;
        if (first != previous + 1 && first != 0) {
            entry gap;
            gap.key = first - 1;
            gap.first = first;
            gap.last = last;
            std::memcpy(gap.code, "??", 3);
            ranges_.emplace(gap.key, gap);
        }
        entry e;
        e.key = last;
        e.first = first;
        e.last = last;
        e.code[0] = text[c[3] + 2];
        e.code[1] = text[c[3] + 3];
        e.code[2] = 0;
        ranges_.emplace(e.key, e);
        previous = last;
    }
    loaded_ = ranges_.empty() ? 0 : 1;
}

const country_ip::entry* country_ip::lookup(uint32_t address) const {
    // The first key not below the address belongs to the range or gap that ends at or after it:
    // 16777300 finds the entry stored under 16777471. The address must be in host byte order. Null
    // means that it lies above the last range or that the table is empty.
    const auto it = ranges_.lower_bound(address);
    return it == ranges_.end() ? nullptr : &it->second;
}

bool country_ip::init(std::string& text, const char* path) {
    FILE* f = std::fopen(path, "rt");
    if (f == nullptr) {
        oxa::trace::report(1, "country_ip::init(): could not find/open file[%s]", path);
        return false;
    }
    // Closes the file on every way out below, including the returns from the catch blocks.
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A failed ftell gives -1 and is treated like an empty file.
    if (size <= 0) {
        oxa::trace::report(1, "country_ip::init(): file[%s] is empty", path);
        text.clear();
        return true;
    }
    try {
        text.assign(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        oxa::trace::report(1,
                           "country_ip::init(): file[%s] is too big, faild allocating memory of "
                           "[%llu] bytes",
                           path, static_cast<unsigned long long>(size));
        return false;
    } catch (...) {
        oxa::trace::report(2, "country_ip::init(): failed loading file[%s]: exception is thrown",
                           path);
        return false;
    }
    const size_t got = std::fread(text.data(), 1, static_cast<size_t>(size), f);
    // A short read is not a failure here: the text is cut to what arrived, and parse ignores a
    // last line that lost its newline.
    if (got != static_cast<size_t>(size)) {
        oxa::trace::report(1, "country_ip::init(): could not read file[%s] size[%llu] fully", path,
                           static_cast<unsigned long long>(size));
        text.resize(got);
    }
    return true;
}

// Load releases the file only when it answers 0. This method therefore returns at once on success
// and releases the file itself when opening or loading failed.
uint32_t CGeoIp::LoadFile(const char* path) {
    if (path == nullptr) return result::bad_argument;
    SIdRecord id{ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* out = nullptr;
    const uint32_t made = ovixcore::CreateInstance(&id, &out);
    if (made != 0) return made;
    auto* file = static_cast<IFile*>(out);
    uint32_t r = file->Open(path, "rb", kFileSeekable);
    if (r == 0) {
        r = Load(file);
        if (r == 0) return 0;  // Load released the file
    }
    file->Release();
    return r;
}

// The file is read completely before the table is touched, so a failure while reading keeps the
// previous table. Once parse has run the previous table is gone, even when the new text held no
// usable line and the answer is `failed`. On failure the caller still holds its file reference.
uint32_t CGeoIp::Load(IFile* file) {
    if (file == nullptr) return result::bad_argument;
    int64_t size = file->GetSize();
    if (size <= 0) return result::bad_argument;
    size = file->GetSize();
    if (size <= 0) return result::incomplete;
    std::string text;
    try {
        text.assign(static_cast<size_t>(size), '\0');
    } catch (...) {
        return result::out_of_memory;
    }
    // Reads until the whole size arrived; a short file is refused.
    size_t have = 0;
    while (have < text.size()) {
        // Read takes a 32-bit count, so a large file is fetched in pieces of at most 1 GiB.
        const uint64_t want = text.size() - have;
        const uint32_t n = file->Read(
            text.data() + have, want > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(want));
        if (n == 0) break;
        have += n;
    }
    if (have != text.size()) return result::incomplete;
    table_.parse(text);
    if (!table_.loaded()) return result::failed;
    file->Release();
    return 0;
}

uint32_t CGeoIp::LookupIPv4(char* country, const uint32_t* address) {
    if (country == nullptr || address == nullptr) return result::bad_argument;
    const country_ip::entry* e = table_.lookup(ntohl(*address));
    if (e == nullptr) return result::not_found;
    std::memcpy(country, e->code, 3);
    return 0;
}

uint32_t CGeoIp::Lookup(char* country, const Address& address) {
    if (address.family() != kFamilyIPv4) return result::not_supported;
    uint32_t a;
    // The raw bytes are copied unchanged because LookupIPv4 does the byte order conversion; it
    // also checks `country` for null.
    std::memcpy(&a, address.raw(), 4);
    return LookupIPv4(country, &a);
}

namespace detail {
uint32_t CreateGeoIp(void** out) { return CreateAs<IGeoIp, CGeoIp>(out); }
}  // namespace detail

}  // namespace ovix::net
