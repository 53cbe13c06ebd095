// Runs the test-time Python references (numpy / scipy) on binary data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace filter_test {

// Runs `filter_reference.py MODE in out` under /usr/bin/python3 in a private
// temporary folder; true with `output` filled, or false with `error` set.
bool RunFilterReference(const std::string& mode, const std::vector<uint8_t>& input,
                        std::vector<uint8_t>& output, std::string& error);

// Appends the bytes of a trivially copyable value.
template <class T>
void Put(std::vector<uint8_t>& out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// Reads `count` values of T at byte `pos`, advancing it.
template <class T>
std::vector<T> Take(const std::vector<uint8_t>& in, size_t& pos, size_t count) {
    std::vector<T> v(count);
    if (pos + count * sizeof(T) <= in.size())
        std::memcpy(v.data(), in.data() + pos, count * sizeof(T));
    pos += count * sizeof(T);
    return v;
}

}  // namespace filter_test
