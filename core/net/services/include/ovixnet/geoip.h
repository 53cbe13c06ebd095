#pragma once
// The IP-to-country table: two-letter country codes of IPv4 addresses from the comma-separated
// range table ("GeoIPCountryWhois.csv": six quoted fields per line, of which the first and
// last address as decimal numbers and the country code are used; ranges in ascending order).
//
// Threads: no operation takes a lock. Load builds the table and the lookups read it; loading
// while another thread looks up is not allowed.

#include <oxalib/file.h>
#include <oxalib/interfaces.h>
#include <oxalib/mutex.h>

#include <cstdint>
#include <map>
#include <string>

#include "ovixnet/address.h"

namespace ovix::net {

inline constexpr uint32_t kClassGeoIp = 0xbb583aef;

// The table: ranges keyed by their last address, with "??" entries for the gaps between.
class country_ip {
public:
    struct entry {
        uint32_t key = 0;  // the last address the entry covers
        uint32_t first = 0;
        uint32_t last = 0;
        char code[3] = {};
    };

    // With load, reads "GeoIPCountryWhois.csv" from the working directory.
    explicit country_ip(bool load = false);
    // Replaces the table by what the text holds; lines that are damaged are skipped.
    void parse(const std::string& text);
    // The entry covering a host-order address; null above the last range.
    const entry* lookup(uint32_t address) const;
    bool loaded() const { return loaded_ != 0; }
    size_t size() const { return ranges_.size(); }
    // Reads a whole file into text; reports problems through the foundation's trace output.
    static bool init(std::string& text, const char* path);

private:
    std::map<uint32_t, entry> ranges_;
    uint8_t loaded_ = 0;
};

class IGeoIp : public IDestroyable {
public:
    // 3 without a path; else the first failing step's code (making, opening, Load); 0.
    virtual uint32_t LoadFile(const char* path) = 0;
    // 0 (the file is released); 1 nothing parsed; 2 no memory; 3 no file or size 0; 12 the
    // file could not be read fully. On failure the caller keeps the file.
    virtual uint32_t Load(IFile* file) = 0;
    // country: 3 bytes. address: 4 bytes in network order. 0; 3 no buffer; 8 not found.
    virtual uint32_t LookupIPv4(char* country, const uint32_t* address) = 0;
    // 7 for an address that is not IPv4.
    virtual uint32_t Lookup(char* country, const Address& address) = 0;
};

class CGeoIp : public IGeoIp, public oxa::threads::mutex {
public:
    void Destroy() override { delete this; }
    uint32_t LoadFile(const char* path) override;
    uint32_t Load(IFile* file) override;
    uint32_t LookupIPv4(char* country, const uint32_t* address) override;
    uint32_t Lookup(char* country, const Address& address) override;

private:
    country_ip table_{false};
};

}  // namespace ovix::net
