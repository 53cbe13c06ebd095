// Random bytes for the fuzz cases of the player's parsers, drawn mostly from
// the characters those parsers look at. Fixed seeds make every run the same.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace ovix::mp::util::testing {

// Up to `max` bytes.
inline std::string Noise(std::mt19937& rng, std::size_t max) {
    static const std::string kInteresting =
        "0123456789()[]{}-_./\\:%+= \t\"'|cehTRACK\xC3\xA9\xEE\x80";
    std::string s(rng() % (max + 1), '\0');
    for (auto& c : s) {
        c = rng() % 4 == 0 ? static_cast<char>(rng()) : kInteresting[rng() % kInteresting.size()];
    }
    return s;
}

}  // namespace ovix::mp::util::testing
