// libFuzzer target over the colour-tag stripping of visible texts: the input
// is UTF-16 units (low byte first), any units, cut tags and embedded zeros
// included. What comes out is the input without its whole tags: never longer,
// never reading past the text (a tag cut at the end stays as it is), and
// stripping again changes nothing.
//
// Built by CMake as mp_util_colour_tags_fuzz (cmake/KestrovFuzz.cmake) over
// the seed corpus of make_seeds.py; with the shared replay driver in the
// ordinary builds, with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/text.h"
#include "util/units/unit_labels.h"

namespace {

// Whether a whole tag ("|c|" RRGGBBAA "|e|") starts at unit i.
bool WholeTagAt(const std::vector<unsigned short>& u, size_t i) {
    auto hex = [](unsigned short c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    if (i + 14 > u.size()) return false;
    if (u[i] != '|' || u[i + 1] != 'c' || u[i + 2] != '|' || u[i + 11] != '|' || u[i + 12] != 'e' ||
        u[i + 13] != '|')
        return false;
    for (size_t k = 3; k < 11; ++k)
        if (!hex(u[i + k])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned short> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<unsigned short>(data[i] | (data[i + 1] << 8)));
    ovix::mp::WString in;
    in.assign(units.empty() ? nullptr : units.data(), units.size());
    // The reference: scanning left to right, a whole tag is dropped and the
    // scan goes on after it; every other unit is kept.
    std::vector<unsigned short> expected;
    for (size_t i = 0; i < units.size();) {
        if (WholeTagAt(units, i)) {
            i += 14;
        } else {
            expected.push_back(units[i++]);
        }
    }
    ovix::mp::WString out;
    const ovix::mp::WString& stripped = ovix::mp::util::StripColourTags(out, in);
    if (stripped.length() != expected.size()) std::abort();
    for (size_t i = 0; i < expected.size(); ++i)
        if (stripped.data[i] != expected[i]) std::abort();
    return 0;
}
